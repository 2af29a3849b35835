// Particle emitter parts.
#include "engine/graphics/KParticleSystem.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/KFrameClock.h"
#include "engine/graphics/KGameObject.h"
#include "platform/system/MsRand.h"

namespace {

constexpr float kPi = 3.1415927f;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

D3DXVECTOR3 Min3(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

D3DXVECTOR3 Max3(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// The alpha byte of a particle or trail copy over white, masked by the
// system colour.
DWORD QuadColour(float alpha, DWORD mask) {
    int a = std::clamp((int)(alpha * 255.0f), 0, 255);
    return (((DWORD)a << 24) | 0x00FFFFFFu) & mask;
}

}  // namespace

CKParticleSystem::CKParticleSystem(const std::string& name, const D3DXVECTOR3& emitterPosition,
                                   const D3DXVECTOR3& emitterVelocity, const D3DXVECTOR3& startVelocity,
                                   const D3DXVECTOR3& wind, const D3DXVECTOR3& gravity, float size, int rate,
                                   float lifetime, int spread, int columns, int rows, uint32_t colour,
                                   int emitCount, int restartCount, int trailSegments)
    : CK3DObject(name),
      m_EmitterPosition(emitterPosition),
      m_EmitterVelocity(emitterVelocity),
      m_CreationTime(g_TotalTime),
      m_Wind(wind),
      m_Gravity(gravity),
      m_StartVelocity(startVelocity),
      m_Rate(rate),
      m_LastEmission(g_TotalTime),
      m_Lifetime(lifetime),
      // The emission angle is drawn below half the spread, which must not
      // be zero.
      m_Spread(std::max(spread, 2)),
      // An atlas has at least one cell; the cell size divides by both.
      m_Columns(std::max(columns, 1)),
      m_Rows(std::max(rows, 1)),
      m_EmitCount(emitCount),
      m_Colour(colour),
      m_Unlimited(emitCount == -1 ? 1 : 0),
      m_Size(size),
      m_RestartCount(restartCount),
      // At least one particle with its trail must fit the 16-bit indices.
      m_TrailSegments(std::clamp(trailSegments, 0, kMaxVertices / 4 - 1)) {
    D3DXMatrixIdentity(&m_World);
    const float s = size, u = 1.0f / (float)m_Columns, v = 1.0f / (float)m_Rows;
    const float corners[4][4] = {{-s, s, 0, v}, {-s, -s, u, v}, {s, -s, u, 0}, {s, s, 0, 0}};
    for (int i = 0; i < 4; i++) {
        MeshVertex& q = m_Quad[i];
        q = MeshVertex{};
        q.x = corners[i][0];
        q.y = corners[i][1];
        q.nx = q.ny = q.nz = 1.0f;
        q.diffuse = 0xFFFFFFFFu;
        q.specular = 0xFFFFFFFFu;
        q.u0 = corners[i][2];
        q.v0 = corners[i][3];
    }
    SetDirection(startVelocity);
}

CKParticleSystem::~CKParticleSystem() { FreeParticles(); }

void CKParticleSystem::FreeParticles() {
    while (m_pParticles) {
        ParticleRecord* next = m_pParticles->next;
        delete m_pParticles;
        m_pParticles = next;
    }
    m_ParticleCount = 0;
}

int CKParticleSystem::GetMaxParticles() const { return kMaxVertices / (4 * (m_TrailSegments + 1)); }

void CKParticleSystem::Recount() {
    // The trail streams away from the owner: without one it is not drawn.
    const int copies = m_pOwner ? m_TrailSegments + 1 : 1;
    m_VertexCount = copies * m_ParticleCount * 4;
    m_IndexCount = copies * m_ParticleCount * 6;
    // The renderer may read the part before the next BuildGeometry: new
    // quads stay degenerate (all zero) until then.
    if (m_Transformed.size() < (size_t)m_VertexCount) m_Transformed.resize(m_VertexCount);
    if (m_Indices.size() < (size_t)m_IndexCount) m_Indices.resize(m_IndexCount);
}

void CKParticleSystem::SetDirection(const D3DXVECTOR3& v) {
    m_StartVelocity = v;
    D3DXVECTOR3 d;
    D3DXVec3Normalize(&d, &v);
    D3DXVECTOR3 axis(-d.y, d.x, 0.0f);
    float angle = std::acos(std::clamp(d.z, -1.0f, 1.0f));
    // Straight down -z the axis vanishes; any axis across z turns the cone
    // round, where a zero axis would leave it pointing up +z.
    if (axis.x == 0.0f && axis.y == 0.0f && d.z < 0.0f) axis = D3DXVECTOR3(1.0f, 0.0f, 0.0f);
    D3DXMatrixRotationAxis(&m_Cone, &axis, angle);
}

void CKParticleSystem::Emit(const D3DXVECTOR3& velocity, const D3DXVECTOR3& position) {
    if (m_ParticleCount >= GetMaxParticles()) return;
    ParticleRecord* p = new ParticleRecord{};
    p->position = position;
    p->startPosition = position;
    p->velocity = velocity + m_EmitterVelocity;
    p->startVelocity = p->velocity;
    p->birth = g_TotalTime;
    p->alpha = 1.0f;
    p->atlasRow = MsRand() % m_Rows;
    p->next = m_pParticles;
    m_pParticles = p;
    m_ParticleCount++;
    Recount();
}

void CKParticleSystem::SetEmitCount(int n) {
    m_EmitCount = n;
    m_Unlimited = n == -1 ? 1 : 0;
}

void CKParticleSystem::RestartEmission() {
    m_EmitCount = m_RestartCount;
    m_Unlimited = m_RestartCount == -1 ? 1 : 0;
}

void CKParticleSystem::Reset() {
    FreeParticles();
    m_EmitterPosition = D3DXVECTOR3();
    m_EmitterVelocity = D3DXVECTOR3();
    m_StartVelocity = D3DXVECTOR3();
    m_Wind = D3DXVECTOR3();
    m_CreationTime = g_TotalTime;
    m_LastEmission = g_TotalTime;
    m_EmitCount = 0;
    m_Transformed.clear();
    m_Indices.clear();
    m_VertexCount = 0;
    m_IndexCount = 0;
}

void CKParticleSystem::SetParentMatrix(const D3DXMATRIX* matrix) { D3DXMatrixMultiply(&m_World, &m_Local, matrix); }

void CKParticleSystem::Update(float dt) {
    const float now = g_TotalTime;

    // Whole particles due since the last emission; the fraction carries
    // over. A long pause or a huge rate cannot ask for more than fit.
    const int room = GetMaxParticles();
    const float due = (now - m_LastEmission) * (float)m_Rate;
    int n = 0;
    if (due >= 1.0f) {
        n = due >= (float)room ? room : (int)due;
        m_LastEmission = now;
    }

    m_EmitterPosition += m_EmitterVelocity * dt;
    D3DXVECTOR4 emitter(m_EmitterPosition.x, m_EmitterPosition.y, m_EmitterPosition.z, 1.0f), placed;
    D3DXVec4Transform(&placed, &emitter, &m_World);
    const D3DXVECTOR3 origin(placed.x, placed.y, placed.z);

    const float speed = D3DXVec3Length(&m_StartVelocity);
    for (int i = 0; i < n && (m_Unlimited || m_EmitCount > 0) && m_ParticleCount < room; i++) {
        const float theta = Radians((float)(MsRand() % (m_Spread / 2)));
        const float phi = Radians((float)((MsRand() % 3600) / 10.0));
        D3DXVECTOR4 local(std::cos(phi) * std::sin(theta) * speed, std::sin(phi) * std::sin(theta) * speed,
                          std::cos(theta) * speed, 1.0f),
            dir;
        D3DXVec4Transform(&dir, &local, &m_Cone);
        Emit(D3DXVECTOR3(dir.x, dir.y, dir.z), origin);
        if (m_EmitCount > INT_MIN) m_EmitCount--;
    }

    const D3DXVECTOR3 g = m_Gravity * dt;
    D3DXVECTOR3 lo = origin, hi = origin;
    for (ParticleRecord** link = &m_pParticles; *link;) {
        ParticleRecord* p = *link;
        const D3DXVECTOR3 v = p->velocity + m_Wind;
        p->position += (v + g * 0.5f) * dt;
        lo = Min3(lo, p->position);
        hi = Max3(hi, p->position);
        p->velocity += g;
        const float age = now - p->birth;
        if (age < m_Lifetime) {
            // Only a clock set back gives a young particle a lifetime of 0
            // or less: it counts as just born.
            p->alpha = m_Lifetime > 0.0f ? 1.0f - age / m_Lifetime : 1.0f;
            link = &p->next;
        } else {
            *link = p->next;
            delete p;
            m_ParticleCount--;
            Recount();
        }
    }

    // The first box covers the emitter and every particle.
    if (m_OBBs.empty()) m_OBBs.emplace_back();
    const D3DXVECTOR3 half = (hi - lo) * 0.5f, centre = lo + half;
    m_OBBs[0].Set(D3DXVECTOR4(centre.x, centre.y, centre.z, 1.0f), D3DXVECTOR4(half.x, half.y, half.z, 1.0f));
    m_Bounds = m_OBBs[0];
    if (m_pOwner) m_pOwner->RecomputeBounds();

    BuildGeometry(&g_Graphics.GetInverseViewMatrix());
}

void CKParticleSystem::BuildGeometry(const D3DXMATRIX* billboard) {
    if (m_ParticleCount <= 0) return;
    Recount();

    // Trails stream away from the owner's position; a system without an
    // owner draws none.
    D3DXVECTOR3 reference;
    if (m_pOwner) {
        const float* at = m_pOwner->GetPosition();
        reference = D3DXVECTOR3(at[0], at[1], at[2]);
    }

    D3DXMATRIX b = *billboard;
    int q = 0;
    auto quad = [&](const D3DXVECTOR3& at, DWORD colour, float uOffset, float vOffset) {
        b.m[3][0] = at.x;
        b.m[3][1] = at.y;
        b.m[3][2] = at.z;
        for (int i = 0; i < 4; i++) {
            MeshVertex& out = m_Transformed[q + i];
            out = m_Quad[i];
            D3DXVECTOR4 corner(m_Quad[i].x, m_Quad[i].y, m_Quad[i].z, 1.0f), placed;
            D3DXVec4Transform(&placed, &corner, &b);
            out.x = placed.x;
            out.y = placed.y;
            out.z = placed.z;
            out.diffuse = colour;
            out.u0 += uOffset;
            out.v0 += vOffset;
        }
        WORD* idx = &m_Indices[(size_t)q / 4 * 6];
        for (int i = 0; i < 6; i++) idx[i] = (WORD)(m_QuadIndices[i] + q);
        q += 4;
    };

    const int segments = m_pOwner ? m_TrailSegments : 0;
    for (const ParticleRecord* p = m_pParticles; p && q + 4 <= m_VertexCount; p = p->next) {
        // A clock set back would push alpha past 1: the cell and colour
        // stay those of a new particle.
        const float alpha = std::clamp(p->alpha, 0.0f, 1.0f);
        const int step = (int)((1.0f - alpha) * 10.0f);
        const int column = std::clamp(step * m_Columns / 10, 0, m_Columns - 1);
        const float uOffset = (float)column / (float)m_Columns;
        const float vOffset = (float)p->atlasRow / (float)m_Rows;
        quad(p->position, QuadColour(alpha, m_Colour), uOffset, vOffset);
        if (segments <= 0) continue;
        D3DXVECTOR3 d = p->position - reference;
        D3DXVec3Normalize(&d, &d);
        d *= m_Size;
        for (int j = 1; j <= segments; j++) {
            const float fade = 1.0f - (float)j / (float)(segments + 1);
            quad(p->position - d * (float)j, QuadColour(fade * alpha, m_Colour), uOffset, vOffset);
        }
    }
}
