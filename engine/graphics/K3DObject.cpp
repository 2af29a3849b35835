// Mesh parts: geometry, names and the CPU transform.
#include "engine/graphics/K3DObject.h"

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

CK3DObject::~CK3DObject() = default;

const WORD* CK3DObject::GetIndices() { return m_Indices.data(); }
const MeshVertex* CK3DObject::GetTransformedVertices() { return m_Transformed.data(); }
const MeshVertex* CK3DObject::GetVertices() { return m_Vertices.data(); }
int CK3DObject::GetIndexCount() { return m_IndexCount; }
int CK3DObject::GetVertexCount() { return m_VertexCount; }

void CK3DObject::SetParentMatrix(const D3DXMATRIX* matrix) {
    m_Parent = *matrix;
    Transform();
}

void CK3DObject::SetLocalMatrix(const D3DXMATRIX* matrix) {
    m_Local = *matrix;
    Transform();
}

CK3DObject* CK3DObject::Clone() {
    CK3DObject* copy = new CK3DObject(m_Name, m_Transformed, m_Indices);
    copy->m_TextureNames = m_TextureNames;
    copy->m_CubeFlags = m_CubeFlags;
    copy->m_EffectName = m_EffectName;
    copy->m_Visible = m_Visible;
    copy->m_Collidable = m_Collidable;
    copy->m_RenderType = m_RenderType;
    return copy;
}

void CK3DObject::Update(float dt) {}

void CK3DObject::SetGeometry(const std::vector<MeshVertex>& vertices, const std::vector<WORD>& indices) {
    m_Vertices = vertices;
    m_Transformed = vertices;
    m_Indices = indices;
    m_VertexCount = (int32_t)m_Vertices.size();
    m_IndexCount = (int32_t)m_Indices.size();
}

void CK3DObject::SetTextureName(const std::string& file, int index) {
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

void CK3DObject::Transform() {
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &m_Local, &m_Parent);
    for (size_t i = 0; i < m_Vertices.size() && i < m_Transformed.size(); i++) {
        const MeshVertex& s = m_Vertices[i];
        MeshVertex& d = m_Transformed[i];
        D3DXVECTOR3 p(s.x, s.y, s.z), n(s.nx, s.ny, s.nz);
        D3DXVec3TransformCoord(&p, &p, &m);
        D3DXVec3TransformNormal(&n, &n, &m);
        d.x = p.x;
        d.y = p.y;
        d.z = p.z;
        d.nx = n.x;
        d.ny = n.y;
        d.nz = n.z;
    }
}
