// Camera-facing sprites and beams on the recording device.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "engine/graphics/KGameObject.h"
#include "engine/graphics/KSprite.h"
#include "engine/graphics/KVertexEffect.h"
#include "tests/engine/graphics/CameraTestSupport.h"

using scenetest::Dot;
using scenetest::Length;
using scenetest::Pos;
using scenetest::Translation;

namespace {

// Adds nothing to scenetest::CameraTest; the unqualified LookFrom calls below set the camera that
// the sprites and beams face.
class SpriteTest : public scenetest::CameraTest {};

// ---- CKSprite ---------------------------------------------------------------------

TEST_F(SpriteTest, BuildsFourCornersTwoTrianglesAndOneBox) {
    CKSprite s(2.0f, 1.0f);
    EXPECT_EQ("sprite", s.GetName());
    ASSERT_EQ(4, s.GetVertexCount());
    ASSERT_EQ(6, s.GetIndexCount());
    // Rows are x, y, u0, v0 of corners 0 to 3. The constructor's 2 and 1 act as half width and
    // half height, so the quad spans -2..2 by -1..1, running counter-clockwise from the lower left
    // with v rising upward.
    const float table[4][4] = {{-2, -1, 0, 0}, {2, -1, 1, 0}, {2, 1, 1, 1}, {-2, 1, 0, 1}};
    for (int i = 0; i < 4; i++) {
        const MeshVertex& v = s.GetVertices()[i];
        EXPECT_VEC3_NEAR(D3DXVECTOR3(table[i][0], table[i][1], 0), Pos(v), 0.0f);
        EXPECT_VEC3_NEAR(D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(v.nx, v.ny, v.nz), 0.0f);
        EXPECT_EQ(0xFFFFFFFFu, v.diffuse);
        EXPECT_EQ(0xFFFFFFFFu, v.specular);
        EXPECT_EQ(table[i][2], v.u0);
        EXPECT_EQ(table[i][3], v.v0);
        EXPECT_EQ(0.0f, v.u1);
        EXPECT_EQ(0.0f, v.v1);
    }
    // Two triangles, 0-2-1 and 0-3-2, sharing the diagonal from corner 0 to corner 2.
    const WORD expected[6] = {0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 6; i++) EXPECT_EQ(expected[i], s.GetIndices()[i]);
    ASSERT_EQ(1u, s.GetOBBs().size());
    // Every extent is the larger half size, max(2, 1) = 2, not the quad's own 2 by 1 by 0; the
    // SetSize test below shows the same rule with 3 and 4 giving 4.
    EXPECT_EQ(D3DXVECTOR4(2, 2, 2, 1), *s.GetOBBs()[0].GetExtents());
    EXPECT_EQ(D3DXVECTOR4(0, 0, 0, 1), *s.GetOBBs()[0].GetCentre());
    // A new sprite has had no matrix call this frame, so its next Update will face it.
    EXPECT_FALSE(s.IsUpdated());
}

// Wherever the camera stands, the corners lie in the plane across the line
// of sight through the sprite's place, keep their distances and keep the
// sprite's up along the camera's up.
TEST_F(SpriteTest, FacesTheCameraFromEverySide) {
    // The fifth case looks straight down, so its up is z: y would lie along the line of sight.
    struct Case {
        D3DXVECTOR3 eye;
        D3DXVECTOR3 up;
    } cases[] = {{{0, 0, -10}, {0, 1, 0}}, {{10, 0, 0}, {0, 1, 0}},  {{0, 0, 10}, {0, 1, 0}},
                 {{3, 4, -5}, {0, 1, 0}},  {{0, 10, 0.1f}, {0, 0, 1}}, {{-7, -2, 6}, {0, 1, 0}}};
    // The parent translation puts the sprite here, away from the origin the camera looks at, so
    // each case sees it off the line of sight.
    const D3DXVECTOR3 at(1, 2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "eye " << c.eye.x << "," << c.eye.y << "," << c.eye.z);
        LookFrom(c.eye, D3DXVECTOR3(0, 0, 0), c.up);
        CKSprite s(2.0f, 1.0f);
        D3DXMATRIX parent = Translation(at.x, at.y, at.z);
        s.SetParentMatrix(&parent);
        // No Update runs: the parent-matrix call has already faced the corners to the current
        // camera.
        const MeshVertex* t = s.GetTransformedVertices();
        // Corners 0 and 2 are opposite, so their midpoint is the quad's centre.
        D3DXVECTOR3 centre = (Pos(t[0]) + Pos(t[2])) * 0.5f;
        EXPECT_VEC3_NEAR(at, centre, 1e-4f);
        // The view direction of the camera (its z axis).
        const D3DXMATRIX& inv = g_Graphics.GetInverseViewMatrix();
        // Rows 2 and 1 of the inverse view matrix are the camera's z and y axes in world space.
        D3DXVECTOR3 forward(inv.m[2][0], inv.m[2][1], inv.m[2][2]), up(inv.m[1][0], inv.m[1][1], inv.m[1][2]);
        for (int i = 0; i < 4; i++) EXPECT_NEAR(0.0f, Dot(Pos(t[i]) - at, forward), 1e-4f) << i;
        // 4 and 2 are twice the half sizes 2 and 1; the edge from corner 0 to 3 measures its full
        // 2 along the camera's up, so none of it leans sideways.
        EXPECT_NEAR(4.0f, Length(Pos(t[1]) - Pos(t[0])), 1e-4f);
        EXPECT_NEAR(2.0f, Length(Pos(t[2]) - Pos(t[1])), 1e-4f);
        EXPECT_NEAR(2.0f, Dot(Pos(t[3]) - Pos(t[0]), up), 1e-4f);
        // Everything but the position is the source's.
        EXPECT_EQ(s.GetVertices()[2].u0, t[2].u0);
        EXPECT_EQ(s.GetVertices()[2].nz, t[2].nz);
    }
}

TEST_F(SpriteTest, BoxesFollowTheMatricesNotTheCamera) {
    // The camera looks along -x, so a facing sprite turns its flat side across the x axis.
    LookFrom(D3DXVECTOR3(10, 0, 0), D3DXVECTOR3(0, 0, 0));
    CKSprite s(2.0f, 1.0f);
    D3DXMATRIX local = Translation(0, 1, 0), parent = Translation(5, 0, 0);
    s.SetLocalMatrix(&local);
    s.SetParentMatrix(&parent);
    // The box is the OBB's cube of extent 2, moved by local then parent to (5, 1, 0): its minimum
    // is 5-2, 1-2, 0-2 and its maximum 5+2, 1+2, 0+2, whatever the camera does.
    EXPECT_VEC3_NEAR(D3DXVECTOR3(3, -1, -2), *s.GetBoundingBox().GetMin(), 1e-5f);
    EXPECT_VEC3_NEAR(D3DXVECTOR3(7, 3, 2), *s.GetBoundingBox().GetMax(), 1e-5f);
    // The corners stand at local x parent = (5, 1, 0), across the x axis.
    for (int i = 0; i < 4; i++) EXPECT_NEAR(5.0f, s.GetTransformedVertices()[i].x, 1e-5f);
}

// A moving texture shows each re-facing: it advances by the frame clock,
// not by the dt handed to Update.
TEST_F(SpriteTest, UpdateRefacesOnlyWithoutAMatrixCallThisFrame) {
    CKSprite s(1.0f, 1.0f);
    s.SetVertexEffect(new CKMovingTexture("movingtex", {"1", "0"}, 1.0f, 0.0f));
    g_FrameDelta = 0.125f;
    // u rises by one g_FrameDelta, 0.125, per step. On the third step the matrix call faces the
    // sprite and sets IsUpdated, so Update skips its own re-facing and u rises once, to 0.375;
    // facing twice would give 0.5.
    struct Step {
        bool matrixCall;
        float u;  // u of corner 0 after the step
    } steps[] = {{false, 0.125f}, {false, 0.25f}, {true, 0.375f}, {false, 0.5f}};
    for (const Step& st : steps) {
        if (st.matrixCall) {
            D3DXMATRIX m = Translation(1, 0, 0);
            s.SetParentMatrix(&m);
            EXPECT_TRUE(s.IsUpdated());
        }
        s.Update(100.0f);
        // Update clears the flag, so the next step's Update re-faces again unless another matrix
        // call comes first.
        EXPECT_FALSE(s.IsUpdated());
        EXPECT_FLOAT_EQ(st.u, s.GetTransformedVertices()[0].u0);
    }
}

TEST_F(SpriteTest, SetSizeRewritesCornersAndBoxButNotTheHalfSizes) {
    CKGameObject owner("o");
    auto* s = new CKSprite(1.0f, 1.0f);
    // AddObject places the sprite, which counts as its matrix call for this frame.
    owner.AddObject(s);
    s->Update(0.0f);  // ends the frame of the placement
    // SetSize takes half sizes like the constructor: corner 2 moves to (3, 4) and the box extent
    // becomes max(3, 4) = 4, while the half sizes read back stay 1.
    s->SetSize(3.0f, 4.0f);
    EXPECT_EQ(1.0f, s->GetHalfWidth());
    EXPECT_EQ(1.0f, s->GetHalfHeight());
    EXPECT_VEC3_NEAR(D3DXVECTOR3(3, 4, 0), Pos(s->GetVertices()[2]), 0.0f);
    // Not re-faced yet.
    EXPECT_NEAR(1.0f, s->GetTransformedVertices()[2].y, 1e-5f);
    EXPECT_EQ(D3DXVECTOR4(4, 4, 4, 1), *s->GetOBBs()[0].GetExtents());
    // The owner's bounds follow the new box at once, before any re-facing.
    EXPECT_VEC3_NEAR(D3DXVECTOR3(4, 4, 4), owner.GetBoundsMax(), 1e-5f);
    // With no matrix call this frame, Update re-faces from the new corners, so corner 2 now sits 4
    // up.
    s->Update(0.0f);
    EXPECT_NEAR(4.0f, s->GetTransformedVertices()[2].y, 1e-5f);
    // A sprite copy keeps the half sizes it was built with.
    std::unique_ptr<CK3DObject> copy(s->CloneSprite());
    // The copy reports half width 1, not the 3 that SetSize gave the corners.
    EXPECT_EQ(1.0f, static_cast<CKSprite*>(copy.get())->GetHalfWidth());
}

TEST_F(SpriteTest, CloneSpriteTakesTheEffectAndCopiesTheMaterial) {
    CKSprite s(2.0f, 1.0f);
    auto* effect = new CKMovingTexture("movingtex", {"1", "0"}, 1.0f, 0.0f);
    s.SetVertexEffect(effect);
    s.SetEffectName("glow.fx");
    s.SetTextureName("spark.dds", 0);
    s.SetRenderType(1);
    s.SetCollidable(0);
    s.SetVisible(false);
    D3DXMATRIX local = Translation(0, 0, 4);
    s.SetLocalMatrix(&local);
    auto* child = new CK3DObject("child", {MeshVertex{}}, {0, 0, 0});
    // The child goes straight into the children vector, without AddObject.
    s.GetChildren().push_back(child);

    std::unique_ptr<CK3DObject> copy(s.CloneSprite());
    auto* cs = dynamic_cast<CKSprite*>(copy.get());
    ASSERT_NE(nullptr, cs);
    // CloneSprite moves the effect: the copy holds the very pointer and the source is left with
    // none, so the effect has a single holder.
    EXPECT_EQ(effect, cs->GetVertexEffect());
    EXPECT_EQ(nullptr, s.GetVertexEffect());
    EXPECT_EQ("glow.fx", cs->GetEffectName());
    EXPECT_EQ("spark.dds", cs->GetTextureName(0));
    EXPECT_EQ(1, cs->GetRenderType());
    EXPECT_FALSE(cs->IsCollidable());
    EXPECT_FALSE(cs->IsVisible());
    EXPECT_EQ(4.0f, cs->GetLocalMatrix().m[3][2]);
    EXPECT_EQ(2.0f, cs->GetHalfWidth());
    ASSERT_EQ(1u, cs->GetChildren().size());
    // The child is copied as a new object with the same name, not shared.
    EXPECT_NE(child, cs->GetChildren()[0]);
    EXPECT_EQ("child", cs->GetChildren()[0]->GetName());
    EXPECT_EQ(s.GetOBBs().size(), cs->GetOBBs().size());

    // The virtual Clone is a plain part of the current corners.
    std::unique_ptr<CK3DObject> plain(s.Clone());
    // Clone keeps only the CK3DObject part, while CloneSprite and CloneBeam make copies of their
    // own type.
    EXPECT_EQ(typeid(CK3DObject), typeid(*plain));

    // Parts do not own their children.
    for (CK3DObject* c : {cs->GetChildren()[0], plain->GetChildren()[0], child}) delete c;
}

// ---- CKAutoSprite2 ----------------------------------------------------------------

TEST_F(SpriteTest, BeamBuildsItsQuadAndBoxBetweenTheEnds) {
    // A beam from (0, 0, 0) to (4, 2, 0) with half width 0.5; before any Update its corners hold
    // first end, second end, first end, second end.
    CKAutoSprite2 b(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(4, 2, 0), 0.5f);
    EXPECT_EQ("autosprite", b.GetName());
    ASSERT_EQ(4, b.GetVertexCount());
    const D3DXVECTOR3 ends[4] = {{0, 0, 0}, {4, 2, 0}, {0, 0, 0}, {4, 2, 0}};
    // u runs across the beam and v along it: once Update has run, corners 0 and 1 sit at the first
    // end with u 0 and 1.
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
        EXPECT_VEC3_NEAR(ends[i], Pos(b.GetVertices()[i]), 0.0f);
        EXPECT_EQ(uv[i][0], b.GetVertices()[i].u0);
        EXPECT_EQ(uv[i][1], b.GetVertices()[i].v0);
        EXPECT_EQ(0xFFFFFFFFu, b.GetVertices()[i].diffuse);
    }
    // Winding 0-1-2 and 0-2-3 shares the diagonal from corner 0 to 2, unlike the sprite's 0-2-1
    // and 0-3-2.
    const WORD expected[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; i++) EXPECT_EQ(expected[i], b.GetIndices()[i]);
    ASSERT_EQ(1u, b.GetOBBs().size());
    // The centre is the ends' midpoint (2, 1, 0). Extents are half the span on each axis, 4/2 = 2
    // and 2/2 = 1, with 0.001 for z, where the ends do not differ; the half width plays no part.
    EXPECT_EQ(D3DXVECTOR4(2, 1, 0, 1), *b.GetOBBs()[0].GetCentre());
    EXPECT_EQ(D3DXVECTOR4(2, 1, 0.001f, 1), *b.GetOBBs()[0].GetExtents());
}

TEST_F(SpriteTest, BeamTurnsItsFlatSideToTheCamera) {
    struct Case {
        D3DXVECTOR3 eye;
        // World corners after Update: 0 and 1 at the first end, 2 and 3 at the second. Each lies
        // 1, the half width, off the axis, across both the axis and the line of sight.
        D3DXVECTOR3 v[4];
    } cases[] = {
        // From the front the width lies along y ...
        {{5, 0, -10}, {{0, -1, 0}, {0, 1, 0}, {10, 1, 0}, {10, -1, 0}}},
        // ... from above along z, and from behind mirrored.
        {{5, 10, 0}, {{0, 0, -1}, {0, 0, 1}, {10, 0, 1}, {10, 0, -1}}},
        {{5, 0, 10}, {{0, 1, 0}, {0, -1, 0}, {10, -1, 0}, {10, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "eye " << c.eye.x << "," << c.eye.y << "," << c.eye.z);
        LookFrom(c.eye, D3DXVECTOR3(5, 0, 0));
        CKAutoSprite2 b(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0), 1.0f);
        // The beam is not faced until Update builds its corners from the current camera.
        b.Update(0.0f);
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE(i);
            EXPECT_VEC3_NEAR(c.v[i], Pos(b.GetTransformedVertices()[i]), 1e-5f);
        }
    }
}

TEST_F(SpriteTest, BeamEndsArePlacedByLocalTimesParent) {
    LookFrom(D3DXVECTOR3(2, 3, -10), D3DXVECTOR3(2, 3, 0));
    CKAutoSprite2 b(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 0, 0), 0.25f);
    D3DXMATRIX local = Translation(0, 3, 0), parent = Translation(1, 0, 0);
    b.SetLocalMatrix(&local);
    b.SetParentMatrix(&parent);
    // Copied before Update so the box can be compared after it.
    const CKOBB box = b.GetOBBs()[0];
    b.Update(0.0f);
    const MeshVertex* t = b.GetTransformedVertices();
    // The ends go to (0,0,0)+(0,3,0)+(1,0,0) = (1, 3, 0) and (2,0,0)+(0,3,0)+(1,0,0) = (3, 3, 0).
    // With the camera looking along +z, the 0.25 half width sets corner 0 at y 2.75 and corner 2
    // at y 3.25.
    EXPECT_VEC3_NEAR(D3DXVECTOR3(1, 2.75f, 0), Pos(t[0]), 1e-5f);
    EXPECT_VEC3_NEAR(D3DXVECTOR3(3, 3.25f, 0), Pos(t[2]), 1e-5f);
    // Update rebuilds only the positions: uv and boxes stay.
    EXPECT_EQ(1.0f, t[2].u0);
    EXPECT_EQ(*box.GetMin(), *b.GetOBBs()[0].GetMin());
}

// A zero cross product normalises to zero: the quad collapses onto the axis.
TEST_F(SpriteTest, DegenerateBeamsCollapseOntoTheirAxis) {
    LookFrom(D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(0, 0, 0));
    // Both ends are at (1, 1, 1): the axis is zero, so the width offset is zero and all four
    // corners stay on the point.
    CKAutoSprite2 point(D3DXVECTOR3(1, 1, 1), D3DXVECTOR3(1, 1, 1), 2.0f);
    point.Update(0.0f);
    for (int i = 0; i < 4; i++) EXPECT_VEC3_NEAR(D3DXVECTOR3(1, 1, 1), Pos(point.GetTransformedVertices()[i]), 0.0f);

    // This axis runs along the line of sight, so its cross product with the view is zero too:
    // corners 0 and 1 stay on the first end and 2 and 3 on the second.
    CKAutoSprite2 atCamera(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 5), 2.0f);
    atCamera.Update(0.0f);
    const MeshVertex* t = atCamera.GetTransformedVertices();
    EXPECT_VEC3_NEAR(D3DXVECTOR3(0, 0, 0), Pos(t[0]), 0.0f);
    EXPECT_VEC3_NEAR(D3DXVECTOR3(0, 0, 0), Pos(t[1]), 0.0f);
    EXPECT_VEC3_NEAR(D3DXVECTOR3(0, 0, 5), Pos(t[2]), 0.0f);
    EXPECT_VEC3_NEAR(D3DXVECTOR3(0, 0, 5), Pos(t[3]), 0.0f);
}

TEST_F(SpriteTest, CloneBeamTakesTheEffect) {
    CKAutoSprite2 b(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(3, 0, 0), 0.5f);
    auto* effect = new CKMovingTexture("movingtex", {"1", "0"}, 1.0f, 0.0f);
    b.SetVertexEffect(effect);
    b.SetTextureName("beam.dds", 0);
    std::unique_ptr<CK3DObject> copy(b.CloneBeam());
    auto* cb = dynamic_cast<CKAutoSprite2*>(copy.get());
    ASSERT_NE(nullptr, cb);
    // CloneBeam moves the effect as CloneSprite does, and copies the ends, half width and texture.
    EXPECT_EQ(effect, cb->GetVertexEffect());
    EXPECT_EQ(nullptr, b.GetVertexEffect());
    EXPECT_EQ(D3DXVECTOR3(3, 0, 0), cb->GetP1());
    EXPECT_EQ(0.5f, cb->GetHalfWidth());
    EXPECT_EQ("beam.dds", cb->GetTextureName(0));
}

}  // namespace
