// Mesh parts: geometry, the CPU transform, boxes, collision and cloning.
#include "engine/graphics/K3DObject.h"
#include <algorithm>
#include "engine/graphics/KGameObject.h"
#include "engine/graphics/KVertexEffect.h"

// Both matrices start as identity, so until SetParentMatrix or SetLocalMatrix runs the transformed
// array is an unchanged copy of the source vertices.
CK3DObject::CK3DObject(const std::string& name, const std::vector<MeshVertex>& vertices,
                       const std::vector<WORD>& indices)
    : m_Name(name) {
    D3DXMatrixIdentity(&m_Local);
    D3DXMatrixIdentity(&m_Parent);
    SetGeometry(vertices, indices);
}

CK3DObject::CK3DObject(const std::string& name) : m_Name(name) {
    D3DXMatrixIdentity(&m_Local);
    D3DXMatrixIdentity(&m_Parent);
}

CK3DObject::~CK3DObject() { delete m_pVertexEffect; }

const WORD* CK3DObject::GetIndices() { return m_Indices.empty() ? nullptr : m_Indices.data(); }
const MeshVertex* CK3DObject::GetTransformedVertices() {
    return m_Transformed.empty() ? nullptr : m_Transformed.data();
}
const MeshVertex* CK3DObject::GetVertices() { return m_Vertices.empty() ? nullptr : m_Vertices.data(); }
int CK3DObject::GetIndexCount() { return m_IndexCount; }
int CK3DObject::GetVertexCount() { return m_VertexCount; }

// Transform hands local x parent to each child's SetParentMatrix, so one call re-transforms the
// whole subtree, and each level's UpdateBounds then merges its children's boxes again.
void CK3DObject::SetParentMatrix(const D3DXMATRIX* matrix) {
    m_Parent = *matrix;
    Transform();
    UpdateBounds();
}

void CK3DObject::SetLocalMatrix(const D3DXMATRIX* matrix) {
    m_Local = *matrix;
    Transform();
    if (m_pOwner) m_pOwner->RecomputeBounds();
}

// Uses the row-vector order local then parent: with scale 2, an identity local and a parent
// translating by (5,0,0), source (1,0,0) becomes (7,0,0). Normals skip the scale and the
// translation and are not renormalised, and the loop stops at the shorter of the two arrays.
void CK3DObject::TransformVertices(float scale) {
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &m_Local, &m_Parent);
    for (size_t i = 0; i < m_Vertices.size() && i < m_Transformed.size(); i++) {
        const MeshVertex& s = m_Vertices[i];
        MeshVertex& d = m_Transformed[i];
        D3DXVECTOR4 p(s.x * scale, s.y * scale, s.z * scale, 1.0f), tp;
        D3DXVec4Transform(&tp, &p, &m);
        D3DXVECTOR3 n(s.nx, s.ny, s.nz), tn;
        D3DXVec3TransformNormal(&tn, &n, &m);
        d.x = tp.x;
        d.y = tp.y;
        d.z = tp.z;
        d.nx = tn.x;
        d.ny = tn.y;
        d.nz = tn.z;
    }
}

void CK3DObject::Transform(float scale) {
    TransformVertices(scale);
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &m_Local, &m_Parent);
    for (CK3DObject* child : m_Children) child->SetParentMatrix(&m);
    // The boxes take the same matrix but not the scale, which reaches only the vertices.
    for (CKOBB& box : m_OBBs) box.Transform(&m);
}

void CK3DObject::Update(float dt) {
    if (m_pVertexEffect) {
        m_pVertexEffect->Update(dt);
        // The count is clamped to m_VertexCount and both array sizes, so the effect is never given
        // more vertices than either array holds.
        int count = std::min<int>(m_VertexCount, (int)std::min(m_Vertices.size(), m_Transformed.size()));
        if (count > 0) m_pVertexEffect->Apply3D(m_Vertices.data(), m_Transformed.data(), count);
    }
    for (CK3DObject* child : m_Children) child->Update(dt);
}

CK3DObject* CK3DObject::Clone() {
    // The copy starts from the source vertices with an identity parent matrix; CopyStateInto
    // neither copies m_Parent nor re-transforms, so the copy's transformed array equals its source
    // vertices until a matrix call.
    CK3DObject* copy = new CK3DObject(m_Name, m_Vertices, m_Indices);
    copy->m_OBBs = m_OBBs;
    // Gives an empty box list its zero-size box; the merged box computed here is then replaced by
    // the source's in CopyStateInto.
    copy->UpdateBounds();
    CopyStateInto(*copy);
    return copy;
}

void CK3DObject::CopyStateInto(CK3DObject& copy) {
    copy.m_Local = m_Local;
    copy.m_Bounds = m_Bounds;
    copy.m_Visible = m_Visible;
    copy.m_Collidable = m_Collidable;
    copy.m_RenderType = m_RenderType;
    copy.m_EffectName = m_EffectName;
    copy.m_TextureNames = m_TextureNames;
    // The renderer binds a slot without a cube flag as a flat texture, so
    // the flags travel with the names.
    copy.m_CubeFlags = m_CubeFlags;
    // The effect pointer moves rather than being shared, so only the copy's destructor deletes it
    // and the source part is left without an effect.
    copy.m_pVertexEffect = m_pVertexEffect;
    m_pVertexEffect = nullptr;
    for (CK3DObject* child : m_Children) copy.m_Children.push_back(child->Clone());
}

void CK3DObject::SetGeometry(const std::vector<MeshVertex>& vertices, const std::vector<WORD>& indices) {
    m_Vertices = vertices;
    m_Transformed = vertices;
    m_Indices = indices;
    m_VertexCount = (int32_t)m_Vertices.size();
    m_IndexCount = (int32_t)m_Indices.size();
}

void CK3DObject::AddOBB(const CKOBB& box) {
    m_OBBs.push_back(box);
    UpdateBounds();
}

void CK3DObject::SetOBBs(const std::vector<CKOBB>& boxes) {
    m_OBBs = boxes;
    UpdateBounds();
}

void CK3DObject::UpdateBounds() {
    if (m_OBBs.empty()) m_OBBs.push_back(CKOBB(D3DXVECTOR4(0, 0, 0, 1), D3DXVECTOR4(0, 0, 0, 1)));
    m_Bounds = m_OBBs.front();
    for (const CKOBB& box : m_OBBs) m_Bounds.Merge(box);
    // Each child refreshes its own merged box before it is merged in.
    for (CK3DObject* child : m_Children) {
        child->UpdateBounds();
        m_Bounds.Merge(child->GetBoundingBox());
    }
}

void CK3DObject::SetTextureName(const std::string& file, int index) {
    // Any index outside the list, negative included, appends: with two names, index 5 writes slot
    // 2. Names and cube flags grow separately, so their lengths can differ.
    if (index >= 0 && index < (int)m_TextureNames.size()) m_TextureNames[index] = file;
    else m_TextureNames.push_back(file);
}

void CK3DObject::SetCubeTexture(int index, uint32_t isCube) {
    if (index >= 0 && index < (int)m_CubeFlags.size()) m_CubeFlags[index] = isCube;
    else m_CubeFlags.push_back(isCube);
}

const std::string& CK3DObject::GetTextureName(int index) const {
    if (index < 0 || index >= (int)m_TextureNames.size()) return m_Empty;
    return m_TextureNames[index];
}

uint32_t CK3DObject::GetTextureType(int index) const {
    if (index < 0 || index >= (int)m_CubeFlags.size()) return 0;
    return m_CubeFlags[index];
}

void CK3DObject::SetVertexEffect(CKVertexEffect* effect) {
    // Passing the current effect again does nothing; without this check it would be deleted and
    // then kept.
    if (effect == m_pVertexEffect) return;
    delete m_pVertexEffect;
    m_pVertexEffect = effect;
}

bool CK3DObject::Collide(const float* centre, float radius, const float* velocity, float* inOutTime,
                         float* outContact) {
    for (const CKOBB& box : m_OBBs)
        if (box.SweepSphere(centre, radius, velocity, inOutTime, outContact)) return true;
    // Own boxes come first, then children in list order; an invisible or non-collidable child is
    // skipped together with its whole subtree.
    for (CK3DObject* child : m_Children)
        if (child->IsVisible() && child->IsCollidable() &&
            child->Collide(centre, radius, velocity, inOutTime, outContact))
            return true;
    return false;
}
