// One named part of a scene object: an indexed triangle mesh whose vertices
// are transformed on the CPU into a second array whenever one of its two
// matrices changes, with its own collision boxes, child parts, texture
// names, effect name and an optional owned vertex effect. Sprites, beams
// and particle systems derive from it and build their vertices themselves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KOBB.h"
#include "platform/graphics/D3DX9Math.h"

class CKGameObject;
class CKVertexEffect;

class CK3DObject {
public:
    // Copies the vertices into the source and the transformed arrays.
    // Computes no bounds: the merged box is a default box until boxes are set.
    CK3DObject(const std::string& name, const std::vector<MeshVertex>& vertices,
               const std::vector<WORD>& indices);
    explicit CK3DObject(const std::string& name);
    // Deletes the vertex effect; children belong to the game object.
    virtual ~CK3DObject();
    CK3DObject(const CK3DObject&) = delete;
    CK3DObject& operator=(const CK3DObject&) = delete;

    // Null for empty arrays.
    virtual const WORD* GetIndices();
    virtual const MeshVertex* GetTransformedVertices();
    virtual const MeshVertex* GetVertices();
    virtual int GetIndexCount();
    virtual int GetVertexCount();
    // Re-transforms the vertices, children and boxes, then UpdateBounds.
    virtual void SetParentMatrix(const D3DXMATRIX* matrix);
    // A plain part of the same source geometry; the vertex effect moves to
    // the copy.
    virtual CK3DObject* Clone();
    // Re-transforms like SetParentMatrix and lets the owner recompute its
    // bounds.
    virtual void SetLocalMatrix(const D3DXMATRIX* matrix);
    // Runs the vertex effect, then the children's Update.
    virtual void Update(float dt);

    // Replaces the geometry; the transformed array is a plain copy until the
    // next matrix call.
    void SetGeometry(const std::vector<MeshVertex>& vertices, const std::vector<WORD>& indices);
    void AddOBB(const CKOBB& box);
    void SetOBBs(const std::vector<CKOBB>& boxes);
    // Merged box = own boxes and the children's merged boxes; a part without
    // boxes first gets one zero-size box at the origin.
    void UpdateBounds();
    const std::vector<CKOBB>& GetOBBs() const { return m_OBBs; }
    const CKOBB& GetBoundingBox() const { return m_Bounds; }

    // Replaces slot index when it exists, otherwise appends.
    void SetTextureName(const std::string& file, int index);
    void SetCubeTexture(int index, uint32_t isCube);
    // The name in slot index, empty outside the list.
    const std::string& GetTextureName(int index) const;
    // Non-zero when slot index names a cube texture.
    uint32_t GetTextureType(int index) const;
    // Takes ownership; the previous effect is deleted.
    void SetVertexEffect(CKVertexEffect* effect);
    CKVertexEffect* GetVertexEffect() const { return m_pVertexEffect; }

    // A moving sphere against the own boxes, then the visible, collidable
    // children; the first hit ends the search.
    bool Collide(const float* centre, float radius, const float* velocity, float* inOutTime, float* outContact);
    // Transformed positions = source positions x scale, then local x parent.
    void TransformVertices(float scale);

    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetEffectName() const { return m_EffectName; }
    void SetEffectName(const std::string& name) { m_EffectName = name; }
    bool IsVisible() const { return m_Visible != 0; }
    void SetVisible(bool visible) { m_Visible = visible ? 1 : 0; }
    uint8_t GetRenderType() const { return m_RenderType; }
    void SetRenderType(uint8_t type) { m_RenderType = type; }
    bool IsCollidable() const { return m_Collidable != 0; }
    void SetCollidable(uint8_t collidable) { m_Collidable = collidable; }
    void SetOwner(CKGameObject* owner) { m_pOwner = owner; }
    CKGameObject* GetOwner() const { return m_pOwner; }
    std::vector<CK3DObject*>& GetChildren() { return m_Children; }
    const D3DXMATRIX& GetLocalMatrix() const { return m_Local; }
    const D3DXMATRIX& GetParentMatrix() const { return m_Parent; }

protected:
    // Gives a copy this part's placement, flags, effect and textures, hands
    // it the vertex effect and clones the children into it: what every kind
    // of part's clone shares once the copy has its geometry and boxes.
    void CopyStateInto(CK3DObject& copy);
    // Positions and normals of the transformed array from the source by
    // local x parent (scaled positions first), then the children and the
    // boxes follow.
    void Transform(float scale = 1.0f);

    std::string m_Name;
    std::vector<MeshVertex> m_Vertices;
    std::vector<WORD> m_Indices;
    std::vector<MeshVertex> m_Transformed;
    int32_t m_IndexCount = 0;
    int32_t m_VertexCount = 0;
    std::vector<CK3DObject*> m_Children;
    CKGameObject* m_pOwner = nullptr;
    uint8_t m_Visible = 1;
    uint8_t m_Collidable = 1;
    uint8_t m_RenderType = 0;
    std::vector<CKOBB> m_OBBs;
    CKOBB m_Bounds;
    std::vector<std::string> m_TextureNames;
    std::vector<uint32_t> m_CubeFlags;
    std::string m_EffectName;
    D3DXMATRIX m_Local;
    D3DXMATRIX m_Parent;
    CKVertexEffect* m_pVertexEffect = nullptr;
    std::string m_Empty;
};
