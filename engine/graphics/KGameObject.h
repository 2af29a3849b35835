// A scene object: named parts under one world matrix, with one box that
// covers all parts. Updated once per frame as an entity, which also hands it
// to the renderer; the renderer culls it by the bounds of that box.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "engine/core/KGameEntity.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KOBB.h"
#include "platform/graphics/D3DX9Math.h"

class CK3DObject;
class CKGameObject;

// Reads an object-definition file into a new object. The resource loader
// sits above the graphics library, so it installs itself here when linked.
typedef HRESULT (*ObjectFileLoader)(const std::string& file, CKGameObject** out);
void SetObjectFileLoader(ObjectFileLoader loader);

class CKGameObject : public CKGameEntity {
public:
    explicit CKGameObject(const std::string& name);
    // A copy of every part of source (their vertex effects move to the
    // copies); source is deleted afterwards when deleteSource is true.
    CKGameObject(CKGameObject* source, bool deleteSource);
    // Deletes every part with all its children.
    ~CKGameObject() override;
    CKGameObject(const CKGameObject&) = delete;
    CKGameObject& operator=(const CKGameObject&) = delete;

    // Every part's Update, then the object is handed to the renderer.
    HRESULT Update(float dt) override;

    // The top-level part of that exact name, or null.
    CK3DObject* FindObject(const std::string& name) const;
    // A new unowned part with the given boxes, or one box around its vertices.
    CK3DObject* CreateObject(const std::string& name, const std::vector<MeshVertex>& vertices,
                             const std::vector<WORD>& indices, const std::vector<CKOBB>* boxes);
    // CreateObject, then the part goes into parentChildren when given, else
    // into the part map under name (a part it displaces there is deleted).
    CK3DObject* AddMesh(const std::string& name, std::vector<CK3DObject*>* parentChildren,
                        const std::vector<MeshVertex>& vertices, const std::vector<WORD>& indices,
                        const std::vector<CKOBB>* boxes);
    // Inserts a ready part under a free name (its name, then "_" appended
    // until free), owned and placed by the world matrix.
    void AddObject(CK3DObject* part);
    // Copies the part partName of an object-definition file in as newName.
    HRESULT AddObjectFromFile(const std::string& file, const std::string& partName, const std::string& newName);
    // Bounds = first part's first box merged with every part's merged box;
    // nothing changes without parts.
    void RecomputeBounds();
    // Rebuilds the world matrix from scale, rotation and position when dirty.
    void UpdateWorldMatrix();
    void SetWorldMatrix(const D3DXMATRIX* matrix);
    void SetRenderType(bool alternate);
    bool Collide(const float* centre, float radius, const float* velocity, float* inOutTime, float* outContact);

    float* GetPosition() { return m_Position; }
    float* GetRotation() { return m_Rotation; }
    float GetScale() const { return m_Scale; }
    void SetScale(float scale) { m_Scale = scale; }
    void SetDirty() { m_Dirty = 1; }
    const D3DXMATRIX& GetWorldMatrix() const { return m_World; }
    const CKOBB& GetBounds() const { return m_Bounds; }
    const std::map<std::string, CK3DObject*>& GetParts() const { return m_Parts; }
    const std::string& GetName() const { return m_Name; }
    bool IsVisible() const { return m_Visible != 0; }
    void SetVisible(bool visible) { m_Visible = visible ? 1 : 0; }
    // Axis-aligned bounds of the bounding box, as the renderer culls by them.
    const D3DXVECTOR3& GetBoundsMin() const { return *m_Bounds.GetMin(); }
    const D3DXVECTOR3& GetBoundsMax() const { return *m_Bounds.GetMax(); }

private:
    std::map<std::string, CK3DObject*> m_Parts;
    std::string m_Name;
    CKOBB m_Bounds;
    D3DXMATRIX m_World;
    float m_Rotation[3] = {0, 0, 0};
    float m_Position[3] = {0, 0, 0};
    uint8_t m_Dirty = 0;
    uint8_t m_Visible = 1;
    float m_Scale = 1.0f;
};

// Component-wise bounds of the part's transformed vertices (zero when it
// has none).
void ComputeVertexBounds(D3DXVECTOR3* min, D3DXVECTOR3* max, CK3DObject* part);
void SetObjectTranslation(CK3DObject* part, float x, float y, float z);
void SetObjectRotationX(CK3DObject* part, float angle);
void SetObjectTransform(CK3DObject* part, float sx, float sy, float sz, float angle, float x, float y, float z);
