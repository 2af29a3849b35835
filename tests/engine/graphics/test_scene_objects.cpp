// Mesh parts and game objects: transforms, boxes, cloning, collision and
// their way into the renderer's buckets.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/K3DObject.h"
#include "engine/graphics/KGameObject.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KVertexEffect.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/platform/graphics/FakeD3D9.h"
#include "tests/TestDir.h"

namespace fs = std::filesystem;

namespace {

// Builds a vertex at x, y, z with normal (0, 0, -1) and the given diffuse colour; all other fields
// are zero, so u0 starts at 0 for the vertex-effect test.
MeshVertex V(float x, float y, float z, uint32_t diffuse = 0xFFFFFFFF) {
    return MeshVertex{x, y, z, 0, 0, -1, diffuse, 0, 0, 0, 0, 0};
}

// A unit square in the x-y plane at (x, y, z).
CK3DObject* Quad(const std::string& name, float x = 0, float y = 0, float z = 0) {
    // Corners run (-1, -1), (1, -1), (1, 1), (-1, 1) around the given point, split into triangles
    // 0-1-2 and 0-2-3. Corner 0 at (x - 1, y - 1) is the vertex the transform tests read.
    std::vector<MeshVertex> v = {V(x - 1, y - 1, z), V(x + 1, y - 1, z), V(x + 1, y + 1, z), V(x - 1, y + 1, z)};
    return new CK3DObject(name, v, {0, 1, 2, 0, 2, 3});
}

// A cube of half-extent e around the centre; Box(4, 0, 0, 1) spans x 3..5.
CKOBB Box(float cx, float cy, float cz, float e) {
    return CKOBB(D3DXVECTOR4(cx, cy, cz, 1), D3DXVECTOR4(e, e, e, 1));
}

// The vertex-effect tests rely only on this effect changing u0 of the transformed vertices.
CKVertexEffect* Scroll() { return CreateVertexEffect("movingtex", {"1", "0"}); }

// ---- Mesh parts --------------------------------------------------------------------------------

TEST(MeshPart, ConstructionDefaults) {
    std::unique_ptr<CK3DObject> part(Quad("q"));
    EXPECT_EQ(4, part->GetVertexCount());
    EXPECT_EQ(6, part->GetIndexCount());
    EXPECT_TRUE(part->IsVisible());
    EXPECT_TRUE(part->IsCollidable());
    EXPECT_EQ(0, part->GetRenderType());
    EXPECT_TRUE(part->GetOBBs().empty());
    EXPECT_TRUE(D3DXMatrixIsIdentity(&part->GetLocalMatrix()));
    EXPECT_EQ(nullptr, part->GetVertexEffect());
    CK3DObject empty("e");
    EXPECT_EQ(nullptr, empty.GetVertices());
    EXPECT_EQ(nullptr, empty.GetTransformedVertices());
    EXPECT_EQ(nullptr, empty.GetIndices());
}

TEST(MeshPart, WithoutBoxesGetsAPointBoxMergedWithItsChildren) {
    std::unique_ptr<CK3DObject> part(Quad("q"));
    std::unique_ptr<CK3DObject> child(Quad("c"));
    child->SetOBBs({Box(4, 0, 0, 1)});
    part->GetChildren().push_back(child.get());
    // A part without boxes gets one of half-extent 0.001 at its origin, and its bounding box
    // merges its children's. With the child's box at x 3..5, the bounds run from -0.001 to 5.
    part->UpdateBounds();
    ASSERT_EQ(1u, part->GetOBBs().size());
    EXPECT_FLOAT_EQ(0.001f, part->GetOBBs()[0].GetExtents()->x);
    EXPECT_NEAR(-0.001f, part->GetBoundingBox().GetMin()->x, 1e-6f);
    EXPECT_FLOAT_EQ(5.0f, part->GetBoundingBox().GetMax()->x);
    part->GetChildren().clear();
}

TEST(MeshPart, TransformWritesPositionsAndNormalsOnly) {
    std::unique_ptr<CK3DObject> part(Quad("q"));
    CK3DObject* child = Quad("c");
    child->SetOBBs({Box(0, 0, 0, 1)});
    part->GetChildren().push_back(child);
    D3DXMATRIX local, parent;
    D3DXMatrixScaling(&local, 2, 2, 2);
    D3DXMatrixTranslation(&parent, 10, 0, 0);
    part->SetLocalMatrix(&local);
    part->SetParentMatrix(&parent);
    // The combined matrix applies local, then parent. Corner 0 at x -1 is scaled to -2, then moved
    // by 10 to 8, while y -1 only scales to -2.
    const MeshVertex* t = part->GetTransformedVertices();
    EXPECT_FLOAT_EQ(8.0f, t[0].x);  // -1 scaled, then moved
    EXPECT_FLOAT_EQ(-2.0f, t[0].y);
    EXPECT_FLOAT_EQ(-2.0f, t[0].nz);  // normals are not renormalised
    EXPECT_EQ(0xFFFFFFFFu, t[0].diffuse);
    EXPECT_FLOAT_EQ(-1.0f, part->GetVertices()[0].x);  // the source stays
    // The child is placed by the part's combined matrix.
    EXPECT_FLOAT_EQ(8.0f, child->GetTransformedVertices()[0].x);
    // Boxes follow: the child's box spans x 8..12.
    EXPECT_FLOAT_EQ(12.0f, part->GetBoundingBox().GetMax()->x);
    // The scaled transform leaves boxes and children alone.
    part->TransformVertices(0.5f);
    // The scaled variant puts corner 0 at 9 instead of 8.
    EXPECT_FLOAT_EQ(9.0f, part->GetTransformedVertices()[0].x);
    EXPECT_FLOAT_EQ(8.0f, child->GetTransformedVertices()[0].x);
    delete child;
}

TEST(MeshPart, TextureSlotsFillInOrder) {
    CK3DObject part("p");
    part.SetTextureName("a.tga", 0);
    // Slot 0 is taken, so a name asked for slot 5 lands in the next free slot, 1, and slot 5 stays
    // empty. An occupied slot is simply overwritten.
    part.SetTextureName("b.tga", 5);
    EXPECT_EQ("b.tga", part.GetTextureName(1));
    EXPECT_EQ("", part.GetTextureName(5));
    part.SetTextureName("c.tga", 0);
    EXPECT_EQ("c.tga", part.GetTextureName(0));
    part.SetCubeTexture(3, 1);
    EXPECT_EQ(1u, part.GetTextureType(0));
    EXPECT_EQ(0u, part.GetTextureType(1));
}

TEST(MeshPart, CloneMovesTheVertexEffectAndCopiesTheTree) {
    std::unique_ptr<CK3DObject> part(Quad("q"));
    CK3DObject* child = Quad("c");
    part->GetChildren().push_back(child);
    part->SetVertexEffect(Scroll());
    ASSERT_NE(nullptr, part->GetVertexEffect());
    part->SetTextureName("sky.dds", 0);
    part->SetCubeTexture(0, 1);
    part->SetEffectName("m.fx");
    part->SetRenderType(1);
    part->SetCollidable(0);
    D3DXMATRIX local;
    D3DXMatrixTranslation(&local, 0, 3, 0);
    part->SetLocalMatrix(&local);
    // Clone hands the vertex effect over: the source loses it, the copy owns it, and cloning the
    // copy moves it again. All other state is copied, except that the parent matrix becomes
    // identity and the owner null.
    std::unique_ptr<CK3DObject> copy(part->Clone());
    EXPECT_EQ(nullptr, part->GetVertexEffect());
    ASSERT_NE(nullptr, copy->GetVertexEffect());
    std::unique_ptr<CK3DObject> second(copy->Clone());
    EXPECT_EQ(nullptr, copy->GetVertexEffect());
    EXPECT_NE(nullptr, second->GetVertexEffect());
    EXPECT_EQ("sky.dds", copy->GetTextureName(0));
    EXPECT_EQ(1u, copy->GetTextureType(0));
    EXPECT_EQ("m.fx", copy->GetEffectName());
    EXPECT_EQ(1, copy->GetRenderType());
    EXPECT_FALSE(copy->IsCollidable());
    EXPECT_FLOAT_EQ(3.0f, copy->GetLocalMatrix().m[3][1]);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&copy->GetParentMatrix()));
    EXPECT_EQ(nullptr, copy->GetOwner());
    ASSERT_EQ(1u, copy->GetChildren().size());
    // Children are deep-copied: each copy is a new object with the same name.
    EXPECT_NE(child, copy->GetChildren()[0]);
    EXPECT_EQ("c", copy->GetChildren()[0]->GetName());
    for (CK3DObject* p : {part.get(), copy.get(), second.get()}) {
        for (CK3DObject* c : p->GetChildren()) delete c;
        p->GetChildren().clear();
    }
}

TEST(MeshPart, UpdateRunsTheVertexEffectOnTheTransformedCopy) {
    std::unique_ptr<CK3DObject> part(Quad("q"));
    part->SetVertexEffect(Scroll());
    // The effect writes only the transformed copy: the source u0 stays 0 while the transformed u0
    // changes.
    part->Update(0.25f);
    EXPECT_FLOAT_EQ(0.0f, part->GetVertices()[0].u0);
    EXPECT_NE(0.0f, part->GetTransformedVertices()[0].u0);
    part->SetVertexEffect(nullptr);  // deletes the old one
    EXPECT_EQ(nullptr, part->GetVertexEffect());
}

TEST(MeshPart, CollideSkipsHiddenAndSolidlessChildrenWithTheirChildren) {
    std::unique_ptr<CK3DObject> part(Quad("q"));
    part->SetOBBs({Box(100, 100, 0, 1)});  // out of the way
    CK3DObject* child = Quad("c");
    CK3DObject* grandchild = Quad("g");
    grandchild->SetOBBs({Box(0, 0, 0, 1)});
    child->SetOBBs({Box(50, 50, 0, 1)});
    child->GetChildren().push_back(grandchild);
    part->GetChildren().push_back(child);
    const float centre[3] = {-5, 0, 0}, velocity[3] = {1, 0, 0};
    float time = 100.0f, contact[3] = {0, 0, 0};
    // The sphere of radius 1 from x -5 meets only the grandchild's box at the origin, its front
    // reaching x -1 after time 3. The part's and the child's boxes lie far off.
    EXPECT_TRUE(part->Collide(centre, 1.0f, velocity, &time, contact));
    EXPECT_FLOAT_EQ(3.0f, time);
    // First the child is hidden, then shown but made non-collidable. Either way its grandchild is
    // skipped along with it, and the sphere hits nothing.
    for (int hide = 0; hide < 2; hide++) {
        if (hide == 0) child->SetVisible(false);
        else {
            child->SetVisible(true);
            child->SetCollidable(0);
        }
        time = 100.0f;
        EXPECT_FALSE(part->Collide(centre, 1.0f, velocity, &time, contact)) << hide;
    }
    delete grandchild;
    delete child;
    part->GetChildren().clear();
}

// ---- Game objects ------------------------------------------------------------------------------

TEST(GameObject, AddObjectFindsAFreeName) {
    CKGameObject object("o");
    CK3DObject* a = Quad("wing");
    CK3DObject* b = Quad("wing");
    CK3DObject* c = Quad("wing");
    // Each repeat of a taken name gets one more underscore until the name is free. Lookups by name
    // are case-sensitive, so "Wing" finds nothing.
    object.AddObject(a);
    object.AddObject(b);
    object.AddObject(c);
    EXPECT_EQ("wing", a->GetName());
    EXPECT_EQ("wing_", b->GetName());
    EXPECT_EQ("wing__", c->GetName());
    EXPECT_EQ(c, object.FindObject("wing__"));
    EXPECT_EQ(&object, b->GetOwner());
    EXPECT_EQ(nullptr, object.FindObject("Wing"));
}

TEST(GameObject, CreateObjectBoxesAndAddMesh) {
    CKGameObject object("o");
    // With a null box list, one box is built from the vertex bounds: (0, 0, 0) to (4, 2, 6) gives
    // centre x 2 and half-extent z 3. CreateObject does not add the part, so its owner stays null.
    std::unique_ptr<CK3DObject> boxed(object.CreateObject("b", {V(0, 0, 0), V(4, 2, 6)}, {0, 1, 0}, nullptr));
    ASSERT_EQ(1u, boxed->GetOBBs().size());
    EXPECT_FLOAT_EQ(2.0f, boxed->GetOBBs()[0].GetCentre()->x);
    EXPECT_FLOAT_EQ(3.0f, boxed->GetOBBs()[0].GetExtents()->z);
    EXPECT_EQ(nullptr, boxed->GetOwner());
    std::vector<CKOBB> given = {Box(1, 1, 1, 1), Box(-1, -1, -1, 1)};
    // A given list is used as it is: two boxes, the first reaching x 2.
    std::unique_ptr<CK3DObject> listed(object.CreateObject("l", {V(0, 0, 0)}, {}, &given));
    EXPECT_EQ(2u, listed->GetOBBs().size());
    EXPECT_FLOAT_EQ(2.0f, listed->GetBoundingBox().GetMax()->x);
    // AddMesh: top level into the map, a child into the list given.
    CK3DObject* top = object.AddMesh("top", nullptr, {V(0, 0, 0), V(1, 1, 1)}, {}, nullptr);
    EXPECT_EQ(top, object.FindObject("top"));
    CK3DObject* sub = object.AddMesh("sub", &top->GetChildren(), {V(5, 5, 5)}, {}, nullptr);
    EXPECT_EQ(nullptr, object.FindObject("sub"));
    EXPECT_EQ(sub, top->GetChildren().at(0));
    // A repeated name replaces the part (the earlier one is freed).
    CK3DObject* again = object.AddMesh("top", nullptr, {V(0, 0, 0)}, {}, nullptr);
    EXPECT_EQ(again, object.FindObject("top"));
    // top was replaced, so the map still holds one part.
    EXPECT_EQ(1u, object.GetParts().size());
}

TEST(GameObject, BoundsCoverEveryPartAndStayWithoutParts) {
    CKGameObject object("o");
    D3DXVECTOR3 before = object.GetBoundsMax();
    object.RecomputeBounds();
    EXPECT_FLOAT_EQ(before.x, object.GetBoundsMax().x);
    CK3DObject* a = Quad("a");
    a->SetOBBs({Box(-3, 0, 0, 1)});
    CK3DObject* b = Quad("b");
    b->SetOBBs({Box(5, 0, 0, 1)});
    object.AddObject(a);
    object.AddObject(b);
    // The bounds span the parts' boxes, from -3 - 1 to 5 + 1.
    EXPECT_FLOAT_EQ(-4.0f, object.GetBoundsMin().x);
    EXPECT_FLOAT_EQ(6.0f, object.GetBoundsMax().x);
}

TEST(GameObject, WorldMatrixFromScaleRotationPosition) {
    CKGameObject object("o");
    CK3DObject* part = Quad("p");
    part->SetOBBs({Box(0, 0, 0, 1)});
    object.AddObject(part);
    // Writing position and scale through the accessors does not mark the object dirty.
    object.GetPosition()[0] = 10;
    object.SetScale(2);
    object.UpdateWorldMatrix();  // not dirty: nothing happens
    EXPECT_TRUE(D3DXMatrixIsIdentity(&object.GetWorldMatrix()));
    EXPECT_FLOAT_EQ(-1.0f, part->GetTransformedVertices()[0].x);
    object.SetDirty();
    // Once dirty, scale 2 then position 10 puts corner 0 at -1 × 2 + 10 = 8 and the box's top x at
    // 1 × 2 + 10 = 12.
    object.UpdateWorldMatrix();
    EXPECT_FLOAT_EQ(10.0f, object.GetWorldMatrix().m[3][0]);
    EXPECT_FLOAT_EQ(8.0f, part->GetTransformedVertices()[0].x);
    EXPECT_FLOAT_EQ(12.0f, object.GetBoundsMax().x);
    // Yaw a quarter turn: +x goes to -z.
    object.GetRotation()[1] = 1.5707963f;
    object.SetScale(1);
    object.GetPosition()[0] = 0;
    object.SetDirty();
    object.UpdateWorldMatrix();
    EXPECT_NEAR(-1.0f, object.GetWorldMatrix().m[0][2], 1e-6f);
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 0, -7, 0);
    // SetWorldMatrix takes effect at once, without SetDirty: corner 0 drops to y -1 - 7 = -8 and
    // the bounds top to 1 - 7 = -6.
    object.SetWorldMatrix(&m);
    EXPECT_FLOAT_EQ(-8.0f, part->GetTransformedVertices()[0].y);
    EXPECT_FLOAT_EQ(-6.0f, object.GetBoundsMax().y);
    // A part's own matrix updates the object's bounds too.
    D3DXMATRIX up;
    D3DXMatrixTranslation(&up, 0, 20, 0);
    // The part's own translation of 20 combines with the object's -7, giving 1 + 20 - 7 = 14.
    part->SetLocalMatrix(&up);
    EXPECT_FLOAT_EQ(14.0f, object.GetBoundsMax().y);
}

TEST(GameObject, PartHelpersPlaceTheirPart) {
    std::unique_ptr<CK3DObject> part(Quad("p"));
    // Each helper sets the part's matrix and rewrites its transformed vertices at once.
    SetObjectTranslation(part.get(), 0, 0, 5);
    EXPECT_FLOAT_EQ(5.0f, part->GetTransformedVertices()[0].z);
    SetObjectRotationX(part.get(), 3.14159265f);
    // A half-turn about x takes corner 0's y of -1 to 1.
    EXPECT_NEAR(1.0f, part->GetTransformedVertices()[0].y, 1e-5f);
    SetObjectTransform(part.get(), 3, 3, 3, 0, 1, 0, 0);
    EXPECT_NEAR(-2.0f, part->GetTransformedVertices()[0].x, 1e-5f);  // -1 x 3 + 1, then the half-turn
    D3DXVECTOR3 mn, mx;
    // ComputeVertexBounds reads the transformed vertices, so the maximum x is 4 rather than the
    // source's 1. A part without vertices gets zero bounds.
    ComputeVertexBounds(&mn, &mx, part.get());
    EXPECT_NEAR(4.0f, mx.x, 1e-5f);
    CK3DObject empty("e");
    ComputeVertexBounds(&mn, &mx, &empty);
    EXPECT_FLOAT_EQ(0.0f, mx.x);
}

TEST(GameObject, CopyTakesTheVertexEffects) {
    CKGameObject* source = new CKGameObject("src");
    CK3DObject* part = Quad("p");
    part->SetVertexEffect(Scroll());
    source->AddObject(part);
    {
        // A copy built with false leaves the source alive but still takes its vertex effect, as
        // Clone does.
        CKGameObject copy(source, false);
        EXPECT_EQ("src", copy.GetName());
        CK3DObject* copied = copy.FindObject("p");
        ASSERT_NE(nullptr, copied);
        EXPECT_NE(part, copied);
        EXPECT_EQ(&copy, copied->GetOwner());
        EXPECT_NE(nullptr, copied->GetVertexEffect());
        EXPECT_EQ(nullptr, part->GetVertexEffect());
    }
    CKGameObject taken(source, true);  // deletes source (the leak checker sees it)
    EXPECT_NE(nullptr, taken.FindObject("p"));
}

TEST(GameObject, CollideMissesWithoutLookingAtThePartsWhenTheBoundsMiss) {
    CKGameObject object("o");
    CK3DObject* a = Quad("a");
    a->SetOBBs({Box(0, 0, 0, 1)});
    CK3DObject* b = Quad("b");
    b->SetOBBs({Box(0, 5, 0, 1)});
    object.AddObject(a);
    object.AddObject(b);
    const float centre[3] = {-5, 0, 0}, velocity[3] = {1, 0, 0};
    float time = 100.0f, contact[3] = {0, 0, 0};
    // Part a at the origin is hit after time 3, as in the part-level collide test.
    EXPECT_TRUE(object.Collide(centre, 1.0f, velocity, &time, contact));
    EXPECT_FLOAT_EQ(3.0f, time);
    // Move a part's box far out without telling the object: the parts would
    // be hit, the stale bounds are not.
    a->SetOBBs({Box(0, 100, 0, 1)});
    const float high[3] = {-5, 100, 0};
    time = 100.0f;
    // The bounds still describe the old layout and miss the sphere at y 100, so no part is asked
    // and time stays 100.
    EXPECT_FALSE(object.Collide(high, 1.0f, velocity, &time, contact));
    EXPECT_FLOAT_EQ(100.0f, time);
    object.RecomputeBounds();
    // RecomputeBounds picks up the moved box, and the sweep reaches a.
    EXPECT_TRUE(object.Collide(high, 1.0f, velocity, &time, contact));
    // A hidden part is not asked.
    a->SetVisible(false);
    time = 100.0f;
    EXPECT_FALSE(object.Collide(high, 1.0f, velocity, &time, contact));
}

TEST(GameObject, AddObjectFromFileRefusesATakenName) {
    CKGameObject object("o");
    object.AddObject(Quad("taken"));
    EXPECT_EQ(E_FAIL, object.AddObjectFromFile("x.txt", "p", "taken"));
    EXPECT_EQ(1u, object.GetParts().size());
}

// ---- Into the renderer -------------------------------------------------------------------------

class SceneSubmit : public ::testing::Test {
protected:
    // Each test runs in its own directory with the fake Direct3D, the default config and a fresh
    // log. The camera looks from z -10 toward the origin, so parts near the origin are in view.
    void SetUp() override {
        m_Dir = EnterTestDir();
        fake::Install();
        g_Config = kDefaultConfig;
        ResetLog();
        ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
        CameraParams cam;
        cam.eye = D3DXVECTOR3(0, 0, -10);
        cam.lookAt = D3DXVECTOR3(0, 0, 0);
        ASSERT_EQ(S_OK, g_Graphics.SetCamera(cam));
    }
    void TearDown() override {
        g_Graphics.Release();
        g_Graphics.Render();  // without a device: only empties the queues
        fake::Uninstall();
        ASSERT_EQ(0, chdir(QM_TEST_WORK_DIR));
        fs::remove_all(m_Dir);
    }
    // Buckets map effect name to texture name to a list of parts; this counts every part queued in
    // the normal or the alternate bucket.
    static size_t Queued(bool alternate) {
        size_t n = 0;
        for (const auto& effect : g_Graphics.GetBucket(alternate))
            for (const auto& texture : effect.second) n += texture.second.size();
        return n;
    }
    fs::path m_Dir;
};

TEST_F(SceneSubmit, PartsGoToTheirBucketsAndCulledObjectsToNone) {
    CKGameObject object("o");
    CK3DObject* a = Quad("a");
    a->SetEffectName("m.fx");
    a->SetTextureName("t1.tga", 0);
    CK3DObject* b = Quad("b");
    b->SetEffectName("m.fx");
    b->SetTextureName("t2.tga", 0);
    b->SetRenderType(1);
    CK3DObject* hidden = Quad("h");
    hidden->SetVisible(false);
    CK3DObject* child = Quad("c");
    child->SetEffectName("n.fx");
    hidden->GetChildren().push_back(child);
    for (CK3DObject* p : {a, b, hidden}) object.AddObject(p);
    // Update queues parts by effect name, then texture name, and render type 1 sends b to the
    // alternate bucket. The hidden part is skipped, but its child, which has no texture set, lands
    // under the empty texture name.
    EXPECT_EQ(S_OK, object.Update(0.016f));
    const RenderBucket& normal = g_Graphics.GetBucket(false);
    ASSERT_EQ(1u, normal.count("m.fx"));
    EXPECT_EQ(a, normal.at("m.fx").at("t1.tga").at(0));
    EXPECT_EQ(child, normal.at("n.fx").at("").at(0));  // the hidden part's child is still drawn
    EXPECT_EQ(b, g_Graphics.GetBucket(true).at("m.fx").at("t2.tga").at(0));
    EXPECT_EQ(2u, Queued(false));
    g_Graphics.Render();

    // Behind the camera: culled by the bounds.
    D3DXMATRIX behind;
    D3DXMatrixTranslation(&behind, 0, 0, -50);
    // Moved 50 behind the camera, the object's bounds fall out of view and none of its parts are
    // queued.
    object.SetWorldMatrix(&behind);
    object.Update(0.016f);
    EXPECT_EQ(0u, Queued(false) + Queued(true));
    // Back in view but hidden as a whole.
    D3DXMATRIX home;
    D3DXMatrixIdentity(&home);
    object.SetWorldMatrix(&home);
    object.SetVisible(false);
    object.Update(0.016f);
    EXPECT_EQ(0u, Queued(false) + Queued(true));
    object.SetVisible(true);
    // The object's render type sends its parts to the alternate bucket.
    object.SetRenderType(true);
    object.Update(0.016f);
    // The subtraction is on size_t, so this passes only when exactly one part is left in the
    // normal bucket.
    EXPECT_EQ(0u, Queued(false) - 1);  // only the hidden part's child keeps its own flag
    EXPECT_EQ(2u, Queued(true));
}

}  // namespace
