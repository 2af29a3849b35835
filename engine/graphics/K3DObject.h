// One named part of a scene object: an indexed triangle mesh with its
// transformed vertices, child parts, texture names, effect name and flags.
// This is the part of the class that the renderer draws from; transforms,
// boxes and collision build on it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "engine/graphics/KGraphics.h"
#include "platform/D3DX9Math.h"

class CKGameObject;

class CK3DObject {
public:
    CK3DObject(const std::string& name, const std::vector<MeshVertex>& vertices,
               const std::vector<WORD>& indices);
    explicit CK3DObject(const std::string& name);
    virtual ~CK3DObject();

    virtual const WORD* GetIndices();
    virtual const MeshVertex* GetTransformedVertices();
    virtual const MeshVertex* GetVertices();
    virtual int GetIndexCount();
    virtual int GetVertexCount();
    virtual void SetParentMatrix(const D3DXMATRIX* matrix);
    virtual CK3DObject* Clone();
    virtual void SetLocalMatrix(const D3DXMATRIX* matrix);
    virtual void Update(float dt);

    void SetGeometry(const std::vector<MeshVertex>& vertices, const std::vector<WORD>& indices);
    // Replaces slot index when it exists, otherwise appends.
    void SetTextureName(const std::string& file, int index);
    void SetCubeTexture(int index, uint32_t isCube);
    // The name in slot index, empty outside the list.
    const std::string& GetTextureName(int index) const;
    // Non-zero when slot index names a cube texture.
    uint32_t GetTextureType(int index) const;

    const std::string& GetName() const { return m_Name; }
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
    // Rewrites positions and normals of the transformed array from the
    // source by local x parent.
    void Transform();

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
    std::vector<std::string> m_TextureNames;
    std::vector<uint32_t> m_CubeFlags;
    std::string m_EffectName;
    D3DXMATRIX m_Local;
    D3DXMATRIX m_Parent;
    std::string m_Empty;
};
