// Particle systems: emission, motion, ageing, atlas cells, trails and the
// quads the renderer draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "engine/graphics/K3DObject.h"
#include "engine/graphics/KGameObject.h"
#include "engine/graphics/KParticleSystem.h"
#include "platform/system/MsRand.h"
#include "tests/engine/graphics/CameraTestSupport.h"

using scenetest::Dot;
using scenetest::Length;
using scenetest::Pos;
using scenetest::Translation;

namespace {

// What a test may vary; the rest is a plain emitter at the origin.
struct Emitter {
    D3DXVECTOR3 position;
    D3DXVECTOR3 velocity;
    D3DXVECTOR3 direction{0, 0, 1};
    D3DXVECTOR3 wind;
    D3DXVECTOR3 gravity;
    float size = 1.0f;
    int rate = 10;
    float lifetime = 1.0f;
    int spread = 30;
    int columns = 1;
    int rows = 1;
    uint32_t colour = 0xFFFFFFFFu;
    int budget = -1;
    int restart = 50;
    int trail = 0;
};

std::unique_ptr<CKParticleSystem> Make(const Emitter& s) {
    auto p = std::make_unique<CKParticleSystem>("fire", s.position, s.velocity, s.direction, s.wind, s.gravity,
                                                 s.size, s.rate, s.lifetime, s.spread, s.columns, s.rows, s.colour,
                                                 s.budget, s.restart, s.trail);
    p->AddOBB(CKOBB(D3DXVECTOR4(s.position.x, s.position.y, s.position.z, 1), D3DXVECTOR4(0, 0, 0, 1)));
    return p;
}

std::vector<const ParticleRecord*> List(const CKParticleSystem& p) {
    std::vector<const ParticleRecord*> out;
    for (const ParticleRecord* r = p.GetParticles(); r; r = r->next) out.push_back(r);
    return out;
}

class ParticleTest : public scenetest::CameraTest {
protected:
    void SetUp() override {
        scenetest::CameraTest::SetUp();
        MsSrand(1);
        // From the front the billboard is the identity: quads keep the
        // template's shape in x and y.
        LookFrom(D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(0, 0, 0));
    }
    // Advances the clock by dt and updates.
    static void Advance(CKParticleSystem& p, float dt) {
        g_TotalTime += dt;
        p.Update(dt);
    }
};

TEST_F(ParticleTest, ConstructionFixesSpreadAtlasBudgetAndTemplate) {
    g_TotalTime = 3.5f;
    Emitter s;
    s.size = 2.0f;
    s.columns = 4;
    s.rows = 2;
    auto p = Make(s);
    EXPECT_EQ("fire", p->GetName());
    EXPECT_EQ(3.5f, p->GetCreationTime());
    EXPECT_EQ(3.5f, p->GetLastEmissionTime());
    EXPECT_EQ(0, p->GetParticleCount());
    EXPECT_EQ(0, p->GetVertexCount());
    EXPECT_EQ(0, p->GetIndexCount());
    const float table[4][4] = {{-2, 2, 0, 0.5f}, {-2, -2, 0.25f, 0.5f}, {2, -2, 0.25f, 0}, {2, 2, 0, 0}};
    for (int i = 0; i < 4; i++) {
        const MeshVertex& q = p->GetQuadVertex(i);
        EXPECT_VEC3_NEAR(D3DXVECTOR3(table[i][0], table[i][1], 0), Pos(q), 0.0f);
        EXPECT_VEC3_NEAR(D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(q.nx, q.ny, q.nz), 0.0f);
        EXPECT_EQ(table[i][2], q.u0);
        EXPECT_EQ(table[i][3], q.v0);
    }

    struct Case {
        int spread, columns, rows, budget, trail;
        int wantSpread, wantColumns, wantRows;
        bool unlimited;
        int wantTrail;
    } cases[] = {
        {30, 4, 2, -1, 0, 30, 4, 2, true, 0},          {1, 1, 1, 0, 2, 2, 1, 1, false, 2},
        {-5, 0, -3, 7, -1, 2, 1, 1, false, 0},          {2, 8, 8, -2, 3, 2, 8, 8, false, 3},
        {90, 1, 1, -1, 1 << 30, 90, 1, 1, true, 16383},
    };
    for (const Case& c : cases) {
        Emitter t;
        t.spread = c.spread;
        t.columns = c.columns;
        t.rows = c.rows;
        t.budget = c.budget;
        t.trail = c.trail;
        auto q = Make(t);
        EXPECT_EQ(c.wantSpread, q->GetSpread()) << c.spread;
        EXPECT_EQ(c.wantColumns, q->GetColumns());
        EXPECT_EQ(c.wantRows, q->GetRows());
        EXPECT_EQ(c.budget, q->GetEmitCount());
        EXPECT_EQ(c.unlimited, q->IsUnlimited()) << c.budget;
        EXPECT_EQ(c.wantTrail, q->GetTrailSegments()) << c.trail;
        EXPECT_GE(q->GetMaxParticles(), 1);
    }
}

// The cone matrix turns +z onto the start velocity, also straight down -z.
TEST_F(ParticleTest, ConeAxisFollowsTheStartVelocity) {
    const D3DXVECTOR3 cases[] = {{0, 0, 5}, {3, 0, 0}, {0, -2, 0}, {1, 1, 1}, {0, 0, -4}, {0.5f, 0, -4}};
    auto p = Make(Emitter{});
    for (const D3DXVECTOR3& v : cases) {
        p->SetDirection(v);
        EXPECT_EQ(v, p->GetStartVelocity());
        D3DXVECTOR4 z(0, 0, 1, 1), out;
        D3DXVec4Transform(&out, &z, &p->GetConeMatrix());
        D3DXVECTOR3 want;
        D3DXVec3Normalize(&want, &v);
        EXPECT_VEC3_NEAR(want, D3DXVECTOR3(out.x, out.y, out.z), 1e-5f);
    }
}

TEST_F(ParticleTest, EmitsWholeParticlesAndCarriesTheFraction) {
    Emitter s;
    s.rate = 10;
    auto p = Make(s);
    struct Step {
        float dt;
        int count;
        float lastEmission;
    } steps[] = {{0.05f, 0, 0.0f}, {0.2f, 2, 0.25f}, {0.05f, 2, 0.25f}, {0.0625f, 3, 0.3625f}};
    for (const Step& st : steps) {
        Advance(*p, st.dt);
        EXPECT_EQ(st.count, p->GetParticleCount()) << g_TotalTime;
        EXPECT_FLOAT_EQ(st.lastEmission, p->GetLastEmissionTime()) << g_TotalTime;
        EXPECT_EQ(st.count * 4, p->GetVertexCount());
        EXPECT_EQ(st.count * 6, p->GetIndexCount());
    }
    EXPECT_EQ(-4, p->GetEmitCount());  // an unlimited budget still counts down
}

TEST_F(ParticleTest, BudgetLimitsEmissionButParticlesStillAgeAndDie) {
    struct Case {
        int budget;
        int emitted;
        int left;
        int after;  // alive one lifetime later
    } cases[] = {{0, 0, 0, 0}, {3, 3, 0, 3}, {10, 5, 5, 10}, {-1, 5, -6, 10}};
    for (const Case& c : cases) {
        Emitter s;
        s.rate = 10;
        s.budget = c.budget;
        g_TotalTime = 0.0f;
        auto p = Make(s);
        p->Emit(D3DXVECTOR3(), D3DXVECTOR3());  // one particle already in flight
        Advance(*p, 0.5f);
        EXPECT_EQ(c.emitted + 1, p->GetParticleCount()) << c.budget;
        EXPECT_EQ(c.left, p->GetEmitCount()) << c.budget;
        // The particle of time 0 dies at its lifetime, the others after it.
        Advance(*p, 0.5f);
        EXPECT_EQ(c.after, p->GetParticleCount()) << c.budget;
        EXPECT_EQ(p->GetParticleCount() * 4, p->GetVertexCount());
    }
}

TEST_F(ParticleTest, SetEmitCountAndRestartRefillTheBudget) {
    Emitter s;
    s.budget = 0;
    s.restart = 4;
    auto p = Make(s);
    p->SetEmitCount(-1);
    EXPECT_TRUE(p->IsUnlimited());
    p->SetEmitCount(2);
    EXPECT_FALSE(p->IsUnlimited());
    EXPECT_EQ(2, p->GetEmitCount());
    p->RestartEmission();
    EXPECT_EQ(4, p->GetEmitCount());
    Advance(*p, 1.0f);
    EXPECT_EQ(4, p->GetParticleCount());
    EXPECT_EQ(0, p->GetEmitCount());
}

// Spread 2 draws no angle at all; a wider cone stays inside half its angle.
TEST_F(ParticleTest, VelocitiesLieInsideTheCone) {
    struct Case {
        int spread;
        float maxDegrees;
    } cases[] = {{2, 0.0f}, {3, 0.0f}, {30, 14.0f}, {90, 44.0f}};
    for (const Case& c : cases) {
        Emitter s;
        s.direction = D3DXVECTOR3(0, 4, 0);
        s.velocity = D3DXVECTOR3(0, 0, 0);
        s.spread = c.spread;
        s.rate = 200;
        s.lifetime = 10.0f;
        g_TotalTime = 0.0f;
        auto p = Make(s);
        Advance(*p, 0.5f);
        ASSERT_EQ(100, p->GetParticleCount());
        float widest = 0.0f;
        for (const ParticleRecord* r : List(*p)) {
            EXPECT_NEAR(4.0f, Length(r->startVelocity), 1e-4f);
            float cosine = std::clamp(r->startVelocity.y / Length(r->startVelocity), -1.0f, 1.0f);
            widest = std::max(widest, std::acos(cosine) * 180.0f / 3.1415927f);
        }
        EXPECT_LE(widest, c.maxDegrees + 0.01f) << c.spread;
        if (c.maxDegrees > 0) {
            EXPECT_GT(widest, c.maxDegrees / 2) << c.spread;
        }
    }
}

TEST_F(ParticleTest, ParticlesLeaveThePlacedEmitterAndMoveUnderWindAndGravity) {
    Emitter s;
    s.position = D3DXVECTOR3(1, 0, 0);
    s.velocity = D3DXVECTOR3(0, 2, 0);
    s.direction = D3DXVECTOR3(0, 0, 3);
    s.spread = 2;
    s.wind = D3DXVECTOR3(1, 0, 0);
    s.gravity = D3DXVECTOR3(0, -10, 0);
    s.rate = 4;
    auto p = Make(s);
    D3DXMATRIX local = Translation(0, 0, 5), parent = Translation(10, 0, 0);
    p->SetLocalMatrix(&local);
    p->SetParentMatrix(&parent);
    EXPECT_EQ(5.0f, p->GetWorldMatrix().m[3][2]);  // local x parent
    EXPECT_EQ(10.0f, p->GetWorldMatrix().m[3][0]);

    Advance(*p, 0.25f);
    // The emitter drifted by its velocity first: (1, 0.5, 0) placed at
    // (11, 0.5, 5); the particle starts there with cone speed plus the
    // emitter's velocity and moves in the same update.
    ASSERT_EQ(1, p->GetParticleCount());
    const ParticleRecord* r = p->GetParticles();
    EXPECT_VEC3_NEAR(D3DXVECTOR3(11, 0.5f, 5), r->startPosition, 1e-5f);
    EXPECT_VEC3_NEAR(D3DXVECTOR3(0, 2, 3), r->startVelocity, 1e-5f);
    // position += (v + wind + G / 2) dt with G = gravity dt.
    const D3DXVECTOR3 g(0, -2.5f, 0);
    const D3DXVECTOR3 want = r->startPosition + (D3DXVECTOR3(1, 2, 3) + g * 0.5f) * 0.25f;
    EXPECT_VEC3_NEAR(want, r->position, 1e-5f);
    EXPECT_VEC3_NEAR(D3DXVECTOR3(0, -0.5f, 3), r->velocity, 1e-5f);
    EXPECT_EQ(0.25f, r->birth);
    EXPECT_EQ(1.0f, r->alpha);
    EXPECT_VEC3_NEAR(D3DXVECTOR3(1, 0.5f, 0), p->GetEmitterPosition(), 1e-6f);
}

TEST_F(ParticleTest, NewestFirstAndTheOldestDieByAge) {
    Emitter s;
    s.rate = 0;  // only what the test emits
    s.lifetime = 1.0f;
    s.position = D3DXVECTOR3(1, 0, 0);
    auto p = Make(s);
    for (float t : {0.0f, 0.25f, 0.5f}) {
        g_TotalTime = t;
        p->Emit(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(t * 4, 0, 0));
    }
    auto list = List(*p);
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ(0.5f, list[0]->birth);
    EXPECT_EQ(0.0f, list[2]->birth);

    g_TotalTime = 1.0f;  // the first is exactly at its lifetime
    p->Update(0.0f);
    list = List(*p);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(0.5f, list[0]->birth);
    EXPECT_EQ(0.25f, list[1]->birth);
    EXPECT_FLOAT_EQ(0.5f, list[0]->alpha);
    EXPECT_FLOAT_EQ(0.25f, list[1]->alpha);
    EXPECT_EQ(8, p->GetVertexCount());
    EXPECT_EQ(12, p->GetIndexCount());
    // The dead particle's last place (the origin) is still inside the box.
    EXPECT_NEAR(0.0f, p->GetOBBs()[0].GetMin()->x, 1e-5f);
    EXPECT_NEAR(2.0f, p->GetOBBs()[0].GetMax()->x, 1e-5f);
}

// The column advances with age in ten steps; the row stays the one drawn at
// emission; the colour's alpha is the particle's, masked by the system's.
TEST_F(ParticleTest, AtlasCellAndColourFollowTheAge) {
    struct Case {
        float age;  // of a lifetime of 1
        int columns;
        int column;
        uint32_t colour;
        uint32_t diffuse;
    } cases[] = {
        {0.05f, 4, 0, 0xFFFFFFFFu, 0xF2FFFFFFu},  // alpha 0.95: step 0
        {0.95f, 4, 3, 0xFFFFFFFFu, 0x0CFFFFFFu},  // alpha 0.05: step 9 -> column 3
        {0.5f, 4, 2, 0x80FF0000u, 0x00FF0000u},   // 0x7F & 0x80
        {0.5f, 10, 5, 0xFF00FF00u, 0x7F00FF00u},
        {0.0f, 3, 0, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {0.99f, 1, 0, 0xFFFFFFFFu, 0x02FFFFFFu},
    };
    for (const Case& c : cases) {
        Emitter s;
        s.rate = 0;
        s.columns = c.columns;
        s.rows = 3;
        s.colour = c.colour;
        g_TotalTime = 10.0f;
        auto p = Make(s);
        p->Emit(D3DXVECTOR3(), D3DXVECTOR3(2, 3, 0));
        g_TotalTime = 10.0f + c.age;
        p->Update(0.0f);
        ASSERT_EQ(1, p->GetParticleCount());
        const ParticleRecord* r = p->GetParticles();
        ASSERT_GE(r->atlasRow, 0);
        ASSERT_LT(r->atlasRow, 3);
        const MeshVertex* v = p->GetTransformedVertices();
        const float u = (float)c.column / (float)c.columns, vOff = (float)r->atlasRow / 3.0f;
        SCOPED_TRACE(testing::Message() << "age " << c.age << " columns " << c.columns);
        EXPECT_FLOAT_EQ(u + 0.0f, v[0].u0);
        EXPECT_FLOAT_EQ(u + 1.0f / (float)c.columns, v[1].u0);
        EXPECT_FLOAT_EQ(vOff + 1.0f / 3.0f, v[0].v0);
        EXPECT_FLOAT_EQ(vOff, v[3].v0);
        for (int i = 0; i < 4; i++) EXPECT_EQ(c.diffuse, v[i].diffuse) << std::hex << v[i].diffuse;
    }
}

TEST_F(ParticleTest, EveryRowOfTheAtlasIsDrawnAndNoneBeyond) {
    Emitter s;
    s.rate = 0;
    s.rows = 5;
    s.lifetime = 100.0f;
    auto p = Make(s);
    std::set<int> rows;
    for (int i = 0; i < 200; i++) p->Emit(D3DXVECTOR3(), D3DXVECTOR3());
    for (const ParticleRecord* r : List(*p)) rows.insert(r->atlasRow);
    EXPECT_EQ((std::set<int>{0, 1, 2, 3, 4}), rows);
}

// Quads face the camera at each particle: the billboard's rotation with the
// particle's position as translation; six indices per quad, offset by four.
TEST_F(ParticleTest, QuadsAreTheTemplateTurnedByTheBillboard) {
    Emitter s;
    s.rate = 0;
    s.size = 0.5f;
    s.lifetime = 100.0f;
    auto p = Make(s);
    p->Emit(D3DXVECTOR3(), D3DXVECTOR3(1, 2, 3));
    p->Emit(D3DXVECTOR3(), D3DXVECTOR3(-4, 0, 0));
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, 3.1415927f / 2);  // the template's x turns to -z
    turn.m[3][0] = 99.0f;                        // replaced by each particle's place
    p->BuildGeometry(&turn);
    ASSERT_EQ(8, p->GetVertexCount());
    const MeshVertex* v = p->GetTransformedVertices();
    const D3DXVECTOR3 first[4] = {{-4, 0.5f, 0.5f}, {-4, -0.5f, 0.5f}, {-4, -0.5f, -0.5f}, {-4, 0.5f, -0.5f}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_VEC3_NEAR(first[i], Pos(v[i]), 1e-5f);
    }
    EXPECT_VEC3_NEAR(D3DXVECTOR3(1, 2.5f, 3.5f), Pos(v[4]), 1e-5f);
    const WORD want[12] = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
    ASSERT_EQ(12, p->GetIndexCount());
    for (int i = 0; i < 12; i++) EXPECT_EQ(want[i], p->GetIndices()[i]);

    // Update uses the renderer's camera: from the side the quads stand
    // across the x axis.
    LookFrom(D3DXVECTOR3(10, 2, 3), D3DXVECTOR3(0, 2, 3));
    p->Update(0.0f);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(-4.0f, p->GetTransformedVertices()[i].x, 1e-5f);
}

TEST_F(ParticleTest, TrailCopiesFadeAndStepAwayFromTheOwner) {
    Emitter s;
    s.rate = 0;
    s.size = 0.5f;
    s.trail = 3;
    s.lifetime = 1.0f;
    CKGameObject owner("smoke");
    auto* p = new CKParticleSystem("trail", s.position, s.velocity, s.direction, s.wind, s.gravity, s.size, s.rate,
                                   s.lifetime, s.spread, s.columns, s.rows, s.colour, s.budget, s.restart, s.trail);
    p->AddOBB(CKOBB());
    owner.AddObject(p);
    owner.GetPosition()[0] = 1.0f;  // the trail points from (1, 0, 0) to the particle
    p->Emit(D3DXVECTOR3(), D3DXVECTOR3(5, 0, 0));
    EXPECT_EQ(16, p->GetVertexCount());
    EXPECT_EQ(24, p->GetIndexCount());
    g_TotalTime = 0.5f;  // alpha 0.5
    p->Update(0.0f);
    const MeshVertex* v = p->GetTransformedVertices();
    // alpha x 255, then x 3/4, 2/4 and 1/4 of it, truncated; each copy one
    // size further back along the line from the owner.
    const uint32_t alphas[4] = {127, 95, 63, 31};
    const float centres[4] = {5.0f, 4.5f, 4.0f, 3.5f};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(alphas[k], v[4 * k].diffuse >> 24) << k;
        EXPECT_NEAR(centres[k], (v[4 * k].x + v[4 * k + 2].x) / 2, 1e-5f) << k;
        EXPECT_NEAR(0.0f, (v[4 * k].y + v[4 * k + 2].y) / 2, 1e-5f) << k;
    }
    const WORD* idx = p->GetIndices();
    EXPECT_EQ(12, idx[18]);  // the last copy's first index
    // The owner's bounds cover the emitter and the particle.
    EXPECT_NEAR(5.0f, owner.GetBoundsMax().x, 1e-3f);
    EXPECT_NEAR(0.0f, owner.GetBoundsMin().x, 1e-3f);
}

// Two copies fade to 2/3 and 1/3 of the particle's alpha.
TEST_F(ParticleTest, TwoTrailSegmentsMakeThreeQuads) {
    Emitter s;
    s.rate = 0;
    s.trail = 2;
    CKGameObject owner("smoke");
    CKParticleSystem* p = Make(s).release();
    owner.AddObject(p);
    p->Emit(D3DXVECTOR3(), D3DXVECTOR3(0, 0, 9));
    g_TotalTime = 0.25f;  // alpha 0.75
    p->Update(0.0f);
    ASSERT_EQ(12, p->GetVertexCount());
    const uint32_t alphas[3] = {191, 127, 63};  // of 191.25, 127.5 and 63.75
    for (int k = 0; k < 3; k++) EXPECT_EQ(alphas[k], p->GetTransformedVertices()[4 * k].diffuse >> 24) << k;
}

// The trail streams away from the owner: a system without one draws only
// its particles, and gets its trail once an object takes it in.
TEST_F(ParticleTest, WithoutAnOwnerNoTrailIsDrawn) {
    Emitter s;
    s.rate = 0;
    s.trail = 1;
    CKParticleSystem* p = Make(s).release();
    p->Emit(D3DXVECTOR3(), D3DXVECTOR3(0, 3, 0));
    p->Update(0.0f);
    ASSERT_EQ(4, p->GetVertexCount());
    EXPECT_EQ(6, p->GetIndexCount());
    const MeshVertex* v = p->GetTransformedVertices();
    EXPECT_NEAR(3.0f, (v[0].y + v[2].y) / 2, 1e-5f);
    CKGameObject owner("smoke");
    owner.AddObject(p);
    p->Update(0.0f);
    ASSERT_EQ(8, p->GetVertexCount());
    v = p->GetTransformedVertices();
    EXPECT_NEAR(2.0f, (v[4].y + v[6].y) / 2, 1e-5f);
    EXPECT_EQ(127u, v[4].diffuse >> 24);
}

TEST_F(ParticleTest, ResetEmptiesTheSystemUntilNewParticlesCome) {
    Emitter s;
    s.gravity = D3DXVECTOR3(0, -1, 0);
    s.wind = D3DXVECTOR3(1, 0, 0);
    s.position = D3DXVECTOR3(4, 0, 0);
    s.velocity = D3DXVECTOR3(0, 1, 0);
    s.budget = 100;
    auto p = Make(s);
    Advance(*p, 0.5f);
    ASSERT_EQ(5, p->GetParticleCount());
    const D3DXMATRIX cone = p->GetConeMatrix();
    g_TotalTime = 7.0f;
    p->Reset();
    EXPECT_EQ(nullptr, p->GetParticles());
    EXPECT_EQ(0, p->GetParticleCount());
    EXPECT_EQ(0, p->GetVertexCount());
    EXPECT_EQ(0, p->GetIndexCount());
    EXPECT_EQ(nullptr, p->GetTransformedVertices());
    EXPECT_EQ(nullptr, p->GetIndices());
    EXPECT_EQ(D3DXVECTOR3(), p->GetEmitterPosition());
    EXPECT_EQ(D3DXVECTOR3(), p->GetEmitterVelocity());
    EXPECT_EQ(D3DXVECTOR3(), p->GetStartVelocity());
    EXPECT_EQ(D3DXVECTOR3(), p->GetWind());
    EXPECT_EQ(D3DXVECTOR3(0, -1, 0), p->GetGravity());
    EXPECT_EQ(0, std::memcmp(&cone, &p->GetConeMatrix(), sizeof cone));
    EXPECT_EQ(7.0f, p->GetCreationTime());
    EXPECT_EQ(7.0f, p->GetLastEmissionTime());
    EXPECT_EQ(0, p->GetEmitCount());
    Advance(*p, 1.0f);
    EXPECT_EQ(0, p->GetParticleCount());
    EXPECT_EQ(nullptr, p->GetTransformedVertices());
    p->SetEmitCount(1);
    Advance(*p, 1.0f);
    EXPECT_EQ(1, p->GetParticleCount());
    EXPECT_EQ(4, p->GetVertexCount());
}

// A long pause or a huge rate asks for more particles than 16-bit indices
// can draw: the system fills up to what fits and every index stays inside.
TEST_F(ParticleTest, EmissionStopsWhereTheIndicesWouldOverflow) {
    struct Case {
        int rate;
        float pause;
        int trail;
    } cases[] = {{1000000000, 1000.0f, 0}, {100000, 1.0f, 3}, {50, 1e30f, 1 << 20}};
    for (const Case& c : cases) {
        Emitter s;
        s.rate = c.rate;
        s.trail = c.trail;
        s.lifetime = 1e9f;
        g_TotalTime = 0.0f;
        auto p = Make(s);
        Advance(*p, c.pause);
        const int most = p->GetMaxParticles();
        EXPECT_EQ(most, p->GetParticleCount()) << c.rate;
        EXPECT_LE(p->GetVertexCount(), CKParticleSystem::kMaxVertices);
        const WORD* idx = p->GetIndices();
        WORD highest = 0;
        for (int i = 0; i < p->GetIndexCount(); i++) highest = std::max(highest, idx[i]);
        EXPECT_EQ(p->GetVertexCount() - 1, (int)highest);
        // Further emission is refused, also by hand.
        p->Emit(D3DXVECTOR3(), D3DXVECTOR3());
        Advance(*p, 1.0f);
        EXPECT_EQ(most, p->GetParticleCount());
    }
}

// The renderer draws a system straight after Emit, before any Update:
// the drawn counts never reach past the arrays (the sanitizer build checks).
TEST_F(ParticleTest, TheRendererDrawsWhatTheCountsSay) {
    Emitter s;
    s.rate = 0;
    s.trail = 1;
    CKGameObject owner("smoke");
    CKParticleSystem* p = Make(s).release();
    owner.AddObject(p);
    p->SetEffectName("none.fx");
    p->Emit(D3DXVECTOR3(), D3DXVECTOR3());
    p->Update(0.0f);
    p->Emit(D3DXVECTOR3(), D3DXVECTOR3(1, 0, 0));
    g_Graphics.SubmitMesh(p);
    EXPECT_EQ(S_OK, g_Graphics.FillDynamicBuffers());
    const std::vector<MeshBatch>& batches = g_Graphics.GetMeshBatches(false);
    ASSERT_EQ(1u, batches.size());
    EXPECT_EQ(16, batches[0].vertexCount);
    EXPECT_EQ(24, batches[0].indexCount);
}

TEST_F(ParticleTest, WithoutBoxesUpdateGivesItOne) {
    Emitter s;
    auto p = std::make_unique<CKParticleSystem>("bare", s.position, s.velocity, s.direction, s.wind, s.gravity,
                                                 s.size, 10, s.lifetime, s.spread, 1, 1, s.colour, -1, 0, 0);
    ASSERT_TRUE(p->GetOBBs().empty());
    Advance(*p, 0.5f);
    EXPECT_EQ(1u, p->GetOBBs().size());
    EXPECT_EQ(5, p->GetParticleCount());
}

}  // namespace
