// Scene objects: parts by name, the world matrix, bounds, collision and
// per-frame submission.
#include "engine/graphics/KGameObject.h"
#include <algorithm>
#include <cfloat>
#include "engine/core/KLog.h"
#include "engine/graphics/K3DObject.h"
#include "engine/graphics/KGraphics.h"

namespace {
const char* const kModule = ".\\KGAMEOBJECT";

ObjectFileLoader g_ObjectFileLoader = nullptr;

// Children are deleted before their parent, recursively, since a part's own destructor deletes
// only its vertex effect.
void DeleteObjectTree(CK3DObject* part) {
    for (CK3DObject* child : part->GetChildren()) DeleteObjectTree(child);
    delete part;
}
}  // namespace

// One loader serves the whole program and the last call wins; with none installed
// AddObjectFromFile returns E_FAIL.
void SetObjectFileLoader(ObjectFileLoader loader) { g_ObjectFileLoader = loader; }

CKGameObject::CKGameObject(const std::string& name) : m_Name(name) { D3DXMatrixIdentity(&m_World); }

// The copy starts with an identity world matrix rather than the source's; the parts keep their
// local matrices.
CKGameObject::CKGameObject(CKGameObject* source, bool deleteSource) : m_Name(source->m_Name) {
    D3DXMatrixIdentity(&m_World);
    for (auto& entry : source->m_Parts) {
        // Clone moves each part's vertex effect out of the source, so the source's parts lose
        // their effects even when the source is kept.
        CK3DObject* copy = entry.second->Clone();
        copy->SetOwner(this);
        // Keyed by the copy's own name, which can differ from the source's map key.
        CK3DObject*& slot = m_Parts[copy->GetName()];
        // Two source parts whose own names agree: the later copy wins.
        if (slot) DeleteObjectTree(slot);
        slot = copy;
    }
    RecomputeBounds();
    if (deleteSource) delete source;
}

CKGameObject::~CKGameObject() {
    for (auto& entry : m_Parts) DeleteObjectTree(entry.second);
}

HRESULT CKGameObject::Update(float dt) {
    // Parts run their vertex effects before the object is submitted, so the renderer gets this
    // frame's vertices.
    for (auto& entry : m_Parts) entry.second->Update(dt);
    g_Graphics.SubmitGameObject(this);
    return S_OK;
}

CK3DObject* CKGameObject::FindObject(const std::string& name) const {
    auto it = m_Parts.find(name);
    return it == m_Parts.end() ? nullptr : it->second;
}

CK3DObject* CKGameObject::CreateObject(const std::string& name, const std::vector<MeshVertex>& vertices,
                                       const std::vector<WORD>& indices, const std::vector<CKOBB>* boxes) {
    CK3DObject* part = new CK3DObject(name, vertices, indices);
    if (boxes) {
        part->SetOBBs(*boxes);
    } else {
        D3DXVECTOR3 mn, mx;
        // At creation both matrices are identity, so these are the source bounds: x from -1 to 3
        // gives centre 1 and half-extent 2.
        ComputeVertexBounds(&mn, &mx, part);
        D3DXVECTOR3 e((mx.x - mn.x) * 0.5f, (mx.y - mn.y) * 0.5f, (mx.z - mn.z) * 0.5f);
        part->AddOBB(CKOBB(D3DXVECTOR4(mn.x + e.x, mn.y + e.y, mn.z + e.z, 1.0f), D3DXVECTOR4(e.x, e.y, e.z, 1.0f)));
    }
    return part;
}

CK3DObject* CKGameObject::AddMesh(const std::string& name, std::vector<CK3DObject*>* parentChildren,
                                  const std::vector<MeshVertex>& vertices, const std::vector<WORD>& indices,
                                  const std::vector<CKOBB>* boxes) {
    CK3DObject* part = CreateObject(name, vertices, indices, boxes);
    if (parentChildren) {
        // A child part gets no owner and no parent matrix here; it is placed when its parent is
        // next transformed.
        parentChildren->push_back(part);
    } else {
        // A file may repeat a top-level name; the part it displaces would
        // otherwise be owned by nobody.
        CK3DObject*& slot = m_Parts[name];
        if (slot) DeleteObjectTree(slot);
        slot = part;
    }
    RecomputeBounds();
    return part;
}

void CKGameObject::AddObject(CK3DObject* part) {
    std::string name = part->GetName();
    while (m_Parts.count(name)) name += "_";
    part->SetName(name);
    m_Parts[name] = part;
    part->SetOwner(this);
    part->SetParentMatrix(&m_World);
    RecomputeBounds();
}

HRESULT CKGameObject::AddObjectFromFile(const std::string& file, const std::string& partName,
                                        const std::string& newName) {
    // A taken newName fails before anything is loaded.
    if (m_Parts.count(newName)) return E_FAIL;
    CKGameObject* object = nullptr;
    HRESULT hr = g_ObjectFileLoader ? g_ObjectFileLoader(file, &object) : E_FAIL;
    if (FAILED(hr)) {
        LogDXError(kModule, 206, hr);
        // The loader may have built an object before failing; deleting null does nothing.
        delete object;
        return hr;
    }
    CK3DObject* source = object ? object->FindObject(partName) : nullptr;
    if (!source) {
        // Nothing of that name to copy: the object stays as it was.
        delete object;
        return E_FAIL;
    }
    CK3DObject* copy = source->Clone();
    // Stored under newName while the part keeps its own name; unlike AddObject, the part is not
    // placed by m_World here.
    m_Parts[newName] = copy;
    RecomputeBounds();
    copy->SetOwner(this);
    // Deleting the loaded object deletes its parts; the clone was built as a separate object.
    delete object;
    return hr;
}

void CKGameObject::RecomputeBounds() {
    if (m_Parts.empty()) return;
    // The first part in map order, which is the one with the smallest name.
    CK3DObject* first = m_Parts.begin()->second;
    // A part that arrived without boxes gets its zero-size one first.
    if (first->GetOBBs().empty()) first->UpdateBounds();
    m_Bounds = first->GetOBBs().front();
    for (auto& entry : m_Parts) m_Bounds.Merge(entry.second->GetBoundingBox());
}

void CKGameObject::UpdateWorldMatrix() {
    // Rebuilds only after SetDirty. Rotation [0] turns about X, [1] about Y and [2] about Z,
    // applied after the scale and before the translation.
    if (!m_Dirty) return;
    D3DXMATRIX s, r, t;
    D3DXMatrixScaling(&s, m_Scale, m_Scale, m_Scale);
    D3DXMatrixRotationYawPitchRoll(&r, m_Rotation[1], m_Rotation[0], m_Rotation[2]);
    D3DXMatrixTranslation(&t, m_Position[0], m_Position[1], m_Position[2]);
    D3DXMatrixMultiply(&m_World, &s, &r);
    D3DXMatrixMultiply(&m_World, &m_World, &t);
    for (auto& entry : m_Parts) entry.second->SetParentMatrix(&m_World);
    RecomputeBounds();
    m_Dirty = 0;
}

// Leaves m_Dirty and the position, rotation and scale alone, so a later dirty UpdateWorldMatrix
// replaces this matrix.
void CKGameObject::SetWorldMatrix(const D3DXMATRIX* matrix) {
    m_World = *matrix;
    for (auto& entry : m_Parts) entry.second->SetParentMatrix(&m_World);
    RecomputeBounds();
}

void CKGameObject::SetRenderType(bool alternate) {
    for (auto& entry : m_Parts) entry.second->SetRenderType(alternate ? 1 : 0);
}

bool CKGameObject::Collide(const float* centre, float radius, const float* velocity, float* inOutTime,
                           float* outContact) {
    // The whole-object test works on copies, so a miss there leaves the caller's time and contact
    // untouched.
    float time = *inOutTime;
    float contact[3] = {outContact[0], outContact[1], outContact[2]};
    if (!m_Bounds.SweepSphere(centre, radius, velocity, &time, contact)) return false;
    bool hit = false;
    // Every part is tried rather than stopping at the first hit, and each part sees the time and
    // contact that earlier parts left.
    for (auto& entry : m_Parts) {
        CK3DObject* part = entry.second;
        if (part->IsVisible() && part->IsCollidable() &&
            part->Collide(centre, radius, velocity, inOutTime, outContact))
            hit = true;
    }
    return hit;
}

void ComputeVertexBounds(D3DXVECTOR3* min, D3DXVECTOR3* max, CK3DObject* part) {
    const MeshVertex* v = part->GetTransformedVertices();
    int count = part->GetVertexCount();
    if (!v || count < 1) {
        *min = *max = D3DXVECTOR3(0, 0, 0);
        return;
    }
    // Starting at the extremes lets the first vertex set both corners.
    D3DXVECTOR3 mn(FLT_MAX, FLT_MAX, FLT_MAX), mx(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int i = 0; i < count; i++) {
        mn = D3DXVECTOR3(std::min(mn.x, v[i].x), std::min(mn.y, v[i].y), std::min(mn.z, v[i].z));
        mx = D3DXVECTOR3(std::max(mx.x, v[i].x), std::max(mx.y, v[i].y), std::max(mx.z, v[i].z));
    }
    *min = mn;
    *max = mx;
}

// These helpers replace the parent matrix, which UpdateWorldMatrix and SetWorldMatrix overwrite
// with the world matrix.
void SetObjectTranslation(CK3DObject* part, float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    part->SetParentMatrix(&m);
}

void SetObjectRotationX(CK3DObject* part, float angle) {
    D3DXMATRIX m;
    D3DXMatrixRotationX(&m, angle);
    part->SetParentMatrix(&m);
}

// Sets the local matrix as scale, then rotation about X, then translation.
void SetObjectTransform(CK3DObject* part, float sx, float sy, float sz, float angle, float x, float y, float z) {
    D3DXMATRIX s, r, t, m;
    D3DXMatrixScaling(&s, sx, sy, sz);
    D3DXMatrixRotationX(&r, angle);
    D3DXMatrixTranslation(&t, x, y, z);
    D3DXMatrixMultiply(&m, &s, &r);
    D3DXMatrixMultiply(&m, &m, &t);
    part->SetLocalMatrix(&m);
}
