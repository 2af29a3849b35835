// Camera-facing sprites and beams.
#include "engine/graphics/KSprite.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KFrameClock.h"
#include "engine/graphics/KGameObject.h"
#include "engine/graphics/KVertexEffect.h"

namespace {

constexpr int kCorners = 4;

MeshVertex Corner(float x, float y, float z, float u, float v) {
    MeshVertex m{};
    m.x = x;
    m.y = y;
    m.z = z;
    m.diffuse = 0xFFFFFFFFu;
    m.specular = 0xFFFFFFFFu;
    m.u0 = u;
    m.v0 = v;
    return m;
}

// Sprite corners: position signs (x, y) and texture coordinates.
const float kSpriteCorners[kCorners][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};

// The positions of the four sprite corners about the origin (of as many
// as the array holds).
void SpriteCorners(std::vector<MeshVertex>& out, float w, float h) {
    for (size_t i = 0; i < out.size() && i < (size_t)kCorners; i++) {
        out[i].x = kSpriteCorners[i][0] * w;
        out[i].y = kSpriteCorners[i][1] * h;
        out[i].z = 0.0f;
    }
}

CKOBB SpriteBox(float w, float h) {
    float m = std::max(w, h);
    return CKOBB(D3DXVECTOR4(0, 0, 0, 1), D3DXVECTOR4(m, m, m, 1));
}

}  // namespace

// ---- CKSprite ---------------------------------------------------------------------

CKSprite::CKSprite(float w, float h) : CK3DObject("sprite"), m_HalfWidth(w), m_HalfHeight(h) {
    std::vector<MeshVertex> corners;
    for (const float* c : kSpriteCorners) {
        corners.push_back(Corner(0, 0, 0, c[2], c[3]));
        corners.back().nz = 1.0f;
    }
    SpriteCorners(corners, w, h);
    SetGeometry(corners, {0, 2, 1, 0, 3, 2});
    AddOBB(SpriteBox(w, h));
}

CKSprite::~CKSprite() = default;

void CKSprite::SetSize(float w, float h) {
    SpriteCorners(m_Vertices, w, h);
    float m = std::max(w, h);
    if (m_OBBs.empty()) m_OBBs.emplace_back();
    m_OBBs[0].Set(D3DXVECTOR4(0, 0, 0, 1), D3DXVECTOR4(m, m, m, 1));
    m_Bounds = m_OBBs[0];
    if (m_pOwner) m_pOwner->RecomputeBounds();
}

void CKSprite::SetParentMatrix(const D3DXMATRIX* matrix) {
    m_Parent = *matrix;
    FaceCamera();
}

void CKSprite::SetLocalMatrix(const D3DXMATRIX* matrix) {
    m_Local = *matrix;
    FaceCamera();
}

void CKSprite::Update(float /*dt*/) {
    if (!m_Updated) {
        D3DXMATRIX local = m_Local;
        SetLocalMatrix(&local);
    }
    m_Updated = 0;
}

void CKSprite::FaceCamera() {
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &m_Local, &m_Parent);
    // The camera's rotation turned back, standing at the sprite's place;
    // the fourth column is the renderer's.
    D3DXMATRIX b = g_Graphics.GetInverseViewMatrix();
    b.m[3][0] = m.m[3][0];
    b.m[3][1] = m.m[3][1];
    b.m[3][2] = m.m[3][2];
    // Only the four corners exist in a sprite; geometry replaced from
    // outside may hold fewer.
    size_t n = std::min({(size_t)kCorners, m_Vertices.size(), m_Transformed.size()});
    for (size_t i = 0; i < n; i++) {
        m_Transformed[i] = m_Vertices[i];
        D3DXVECTOR4 p(m_Vertices[i].x, m_Vertices[i].y, m_Vertices[i].z, 1.0f), out;
        D3DXVec4Transform(&out, &p, &b);
        m_Transformed[i].x = out.x;
        m_Transformed[i].y = out.y;
        m_Transformed[i].z = out.z;
    }
    // Boxes follow the part's own placement, not the camera.
    for (CKOBB& box : m_OBBs) box.Transform(&m);
    UpdateBounds();
    m_Updated = 1;
    if (m_pVertexEffect) {
        // Advanced by the frame clock: a sprite may be re-faced more than
        // once in a frame through its matrices.
        m_pVertexEffect->Update(g_FrameDelta);
        m_pVertexEffect->Apply3D(m_Vertices.data(), m_Transformed.data(), (int)n);
    }
}

CK3DObject* CKSprite::CloneSprite() {
    CKSprite* copy = new CKSprite(m_HalfWidth, m_HalfHeight);
    copy->SetOBBs(m_OBBs);
    CopyStateInto(*copy);
    return copy;
}

// ---- CKAutoSprite2 ----------------------------------------------------------------

CKAutoSprite2::CKAutoSprite2(const D3DXVECTOR3& p0, const D3DXVECTOR3& p1, float halfWidth)
    : CK3DObject("autosprite"), m_P0(p0), m_P1(p1), m_HalfWidth(halfWidth) {
    // The long edges run p0-p1 (vertices 0-1 and 2-3 in opposite senses);
    // the normal is not used by beams.
    SetGeometry({Corner(p0.x, p0.y, p0.z, 0, 0), Corner(p1.x, p1.y, p1.z, 1, 0), Corner(p0.x, p0.y, p0.z, 1, 1),
                 Corner(p1.x, p1.y, p1.z, 0, 1)},
                {0, 1, 2, 0, 2, 3});
    D3DXVECTOR3 c = (p0 + p1) * 0.5f;
    D3DXVECTOR3 e = p0 - p1;
    AddOBB(CKOBB(D3DXVECTOR4(c.x, c.y, c.z, 1.0f),
                 D3DXVECTOR4(std::fabs(e.x) * 0.5f, std::fabs(e.y) * 0.5f, std::fabs(e.z) * 0.5f, 1.0f)));
}

CKAutoSprite2::~CKAutoSprite2() = default;

void CKAutoSprite2::Update(float /*dt*/) {
    if (m_Transformed.size() < (size_t)kCorners) return;
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &m_Local, &m_Parent);
    D3DXVECTOR4 a4, b4;
    D3DXVec3Transform(&a4, &m_P0, &m);
    D3DXVec3Transform(&b4, &m_P1, &m);
    D3DXVECTOR3 a(a4.x, a4.y, a4.z), b(b4.x, b4.y, b4.z);
    const D3DXVECTOR3& eye = g_Graphics.GetEye();
    // Each end turns its edge across the plane through the eye and the
    // axis, so the flat side faces the camera.
    D3DXVECTOR3 ae = a - eye, ba = b - a, ab = a - b, be = b - eye, n, k;
    D3DXVec3Cross(&n, &ae, &ba);
    D3DXVec3Normalize(&n, &n);
    D3DXVec3Cross(&k, &ab, &be);
    D3DXVec3Normalize(&k, &k);
    const float w = m_HalfWidth;
    const D3DXVECTOR3 p[kCorners] = {a - n * w, a + n * w, b + k * w, b - k * w};
    for (int i = 0; i < kCorners; i++) {
        m_Transformed[i].x = p[i].x;
        m_Transformed[i].y = p[i].y;
        m_Transformed[i].z = p[i].z;
    }
}

CK3DObject* CKAutoSprite2::CloneBeam() {
    CKAutoSprite2* copy = new CKAutoSprite2(m_P0, m_P1, m_HalfWidth);
    copy->SetOBBs(m_OBBs);
    CopyStateInto(*copy);
    return copy;
}
