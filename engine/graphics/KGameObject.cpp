// Scene objects: parts by name, bounds, per-frame submission.
#include "engine/graphics/KGameObject.h"
#include <algorithm>
#include <cfloat>
#include "engine/graphics/K3DObject.h"
#include "engine/graphics/KGraphics.h"

namespace {
void DeleteTree(CK3DObject* part) {
    for (CK3DObject* child : part->GetChildren()) DeleteTree(child);
    delete part;
}

void Grow(CK3DObject* part, D3DXVECTOR3& mn, D3DXVECTOR3& mx, bool& any) {
    const MeshVertex* v = part->GetTransformedVertices();
    for (int i = 0; v && i < part->GetVertexCount(); i++) {
        mn = D3DXVECTOR3(std::min(mn.x, v[i].x), std::min(mn.y, v[i].y), std::min(mn.z, v[i].z));
        mx = D3DXVECTOR3(std::max(mx.x, v[i].x), std::max(mx.y, v[i].y), std::max(mx.z, v[i].z));
        any = true;
    }
    for (CK3DObject* child : part->GetChildren()) Grow(child, mn, mx, any);
}
}  // namespace

CKGameObject::CKGameObject(const std::string& name) : m_Name(name) {}

CKGameObject::~CKGameObject() {
    for (auto& entry : m_Parts) DeleteTree(entry.second);
}

HRESULT CKGameObject::Update(float dt) {
    for (auto& entry : m_Parts) entry.second->Update(dt);
    g_Graphics.SubmitGameObject(this);
    return S_OK;
}

void CKGameObject::AddPart(CK3DObject* part) {
    auto it = m_Parts.find(part->GetName());
    if (it != m_Parts.end() && it->second != part) DeleteTree(it->second);
    m_Parts[part->GetName()] = part;
    part->SetOwner(this);
    RecomputeBounds();
}

CK3DObject* CKGameObject::FindObject(const std::string& name) const {
    auto it = m_Parts.find(name);
    return it == m_Parts.end() ? nullptr : it->second;
}

void CKGameObject::RecomputeBounds() {
    D3DXVECTOR3 mn(FLT_MAX, FLT_MAX, FLT_MAX), mx(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    bool any = false;
    for (auto& entry : m_Parts) Grow(entry.second, mn, mx, any);
    if (!any) mn = mx = D3DXVECTOR3(0, 0, 0);
    m_Min = mn;
    m_Max = mx;
}
