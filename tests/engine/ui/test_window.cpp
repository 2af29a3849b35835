/*
 * Tests the plain window and the button on their own: the quad each builds from its size, source
 * rectangle and texture size, the hit area, textures, clones, rotation, vertex effects and the
 * window commands the mouse handlers post. A window has no quad until its first placement. Each
 * placement or update rebuilds the transformed vertices, which the tests read corner by corner,
 * while the source vertex array stays empty. Some tests set the global shake offset, and TearDown
 * resets it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KVertexEffect.h"
#include "engine/ui/KButton.h"
#include "engine/ui/KWindow.h"
#include "tests/engine/ui/UiTestSupport.h"

namespace {

using uitest::Commands;

class UiWindow : public uitest::ScratchTest {
protected:
    void TearDown() override {
        // The shake offset is global; left set, it would shift the quads of every later test.
        g_ShakeOffset = 0.0f;
        uitest::ScratchTest::TearDown();
    }
};

struct Corner {
    float x, y, u, v;
};

// Besides the place and texture coordinate that each test expects, every corner must have z and
// rhw at 1 and a diffuse colour of opaque white.
void ExpectQuad(const CKWindow& w, const Corner (&c)[4]) {
    ASSERT_EQ(w.GetVertexCount(), 4);
    const ScreenVertex* v = w.GetTransformedVertices();
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].x, c[i].x);
        EXPECT_FLOAT_EQ(v[i].y, c[i].y);
        EXPECT_FLOAT_EQ(v[i].u, c[i].u);
        EXPECT_FLOAT_EQ(v[i].v, c[i].v);
        EXPECT_FLOAT_EQ(v[i].z, 1.0f);
        EXPECT_FLOAT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
    }
}

TEST_F(UiWindow, BuildsItsQuadOnHalfPixelsWithFarEdgesInside) {
    // The arguments are width, height, source x, source y, texture width and texture height, in
    // that order, as the clone test's getters confirm.
    CKWindow w("back", 10, 10, 0, 0, 64, 64);
    EXPECT_EQ(w.GetIndexCount(), 6);
    EXPECT_EQ(w.GetVertexCount(), 0);  // no quad before the first placement
    // The two triangles share the diagonal from corner 0 to corner 2.
    const uint16_t expected[6] = {0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w.GetIndices()[i], expected[i]);

    w.SetPosition(100, 50);
    // The near edges are the position minus 0.5; the far edges are position + size - 1 - 0.5, so
    // 100 + 10 - 1.5 = 108.5. The texture span still covers the full 10 pixels: 10 / 64 = 0.15625.
    ExpectQuad(w, {{99.5f, 49.5f, 0.0f, 0.0f},
                   {108.5f, 49.5f, 0.15625f, 0.0f},
                   {108.5f, 58.5f, 0.15625f, 0.15625f},
                   {99.5f, 58.5f, 0.0f, 0.15625f}});
    EXPECT_EQ(w.GetVertices(), nullptr);  // the source array stays empty
}

TEST_F(UiWindow, SourceOriginAndShakeOffsetMoveTheQuad) {
    CKWindow w("w", 16, 8, 32, 16, 64, 32);
    g_ShakeOffset = 3.0f;
    w.SetPosition(0, 0);
    // The shake moves only x: 0 + 3 - 0.5 = 2.5, while y stays at -0.5. The source origin 32,16 in
    // a 64 x 32 texture gives u from 0.5 to 48 / 64 = 0.75 and v from 0.5 to 24 / 32 = 0.75.
    ExpectQuad(w, {{2.5f, -0.5f, 0.5f, 0.5f},
                   {17.5f, -0.5f, 0.75f, 0.5f},
                   {17.5f, 6.5f, 0.75f, 0.75f},
                   {2.5f, 6.5f, 0.5f, 0.75f}});
}

TEST_F(UiWindow, HitTestCoversTheStoredRectangleOnly) {
    CKWindow w("w", 20, 10, 0, 0, 64, 64);
    w.SetPosition(30, 40);
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {{30, 40, true},  {49, 49, true},  {50, 40, false}, {30, 50, false},
                 {29, 40, false}, {30, 39, false}, {40, 45, true}};
    for (const Case& c : cases) EXPECT_EQ(w.HitTest(c.x, c.y), c.inside) << c.x << "," << c.y;
    w.SetRotation(1.0f);  // rotation and shake do not move the hit area
    g_ShakeOffset = 5.0f;
    EXPECT_TRUE(w.HitTest(30, 40));
    EXPECT_FALSE(w.HitTest(50, 40));
}

TEST_F(UiWindow, HitTestDoesNotOverflowAtTheEdgeOfTheIntRange) {
    CKWindow w("far", 2000000000, 10, 0, 0, 64, 64);
    w.SetPosition(2000000000, 0);
    // The right edge 2e9 + 2e9 does not fit in an int, yet a point inside is still found, so the
    // test uses no sum that overflows.
    EXPECT_TRUE(w.HitTest(2100000000, 5));
    EXPECT_FALSE(w.HitTest(0, 5));
}

TEST_F(UiWindow, SetTextureReplacesOrAppends) {
    CKWindow w("w", 1, 1, 0, 0, 1, 1);
    w.SetTexture("a.png", 0);
    // An index past the end of the list appends the name instead of leaving a gap.
    w.SetTexture("b.png", 5);  // beyond the list: appended as index 1
    EXPECT_EQ(w.GetTextureCount(), 2);
    EXPECT_EQ(w.GetTextureName(1), "b.png");
    w.SetTexture("c.png", 0);
    EXPECT_EQ(w.GetTextureName(0), "c.png");
    // An index out of range, negative ones included, yields an empty name.
    EXPECT_EQ(w.GetTextureName(2), "");
    EXPECT_EQ(w.GetTextureName(-1), "");
}

TEST_F(UiWindow, ClonesAreNumberedAndShareLookButNotPlace) {
    CKWindow boom("boom", 32, 16, 8, 4, 128, 64);
    boom.SetTexture("boom.png", 0);
    boom.SetEffectName("additive.fx");
    boom.SetColour(0x80FFFFFF);
    boom.SetPosition(10, 10);
    CKWindow* a = boom.Clone();
    CKWindow* b = boom.Clone();
    EXPECT_EQ(a->GetName(), "boom_0");
    EXPECT_EQ(b->GetName(), "boom_1");
    // Each clone takes the next value of the source's counter as its name suffix.
    EXPECT_EQ(boom.GetCloneCounter(), 2);
    EXPECT_EQ(a->GetTextureName(0), "boom.png");
    EXPECT_EQ(a->GetEffectName(), "additive.fx");
    EXPECT_EQ(a->GetWidth(), 32);
    EXPECT_EQ(a->GetSourceX(), 8);
    EXPECT_EQ(a->GetTextureHeight(), 64);
    // The colour, the quad and the position are not copied, so a clone starts white and unplaced
    // at 0.
    EXPECT_EQ(a->GetColour(), 0xFFFFFFFFu);
    EXPECT_EQ(a->GetVertexCount(), 0);
    EXPECT_EQ(a->GetX(), 0);
    delete a;
    delete b;
}

TEST_F(UiWindow, RotationIsAppliedOncePerFrameAboutTheCentre) {
    CKWindow w("turn", 10, 20, 0, 0, 16, 32);
    w.SetPosition(100, 100);
    w.SetRotation(0.1f);
    // The centre is the position plus half the size: 100 + 10 / 2 and 100 + 20 / 2.
    const float cx = 105.0f, cy = 110.0f;
    const float c = std::cos(0.1f), s = std::sin(0.1f);
    // Row vectors: (x, y) -> (x cos + y (-sin), x sin + y cos) for D3DX's
    // rotation about z.
    auto turned = [&](float x, float y) {
        float dx = x - cx, dy = y - cy;
        return std::pair<float, float>(cx + dx * c - dy * s, cy + dx * s + dy * c);
    };
    for (int frame = 0; frame < 3; ++frame) {
        // Three frames must give the same corners; a rotation applied to the previous frame's
        // output would turn further every frame.
        ASSERT_EQ(w.Update(0.016f), S_OK);
        const ScreenVertex* v = w.GetTransformedVertices();
        auto [x0, y0] = turned(99.5f, 99.5f);
        EXPECT_NEAR(v[0].x, x0, 1e-3) << "frame " << frame;
        EXPECT_NEAR(v[0].y, y0, 1e-3) << "frame " << frame;
        auto [x2, y2] = turned(108.5f, 118.5f);
        EXPECT_NEAR(v[2].x, x2, 1e-3);
        EXPECT_NEAR(v[2].y, y2, 1e-3);
    }
}

TEST_F(UiWindow, TextureAnimationDoesNotCompound) {
    CKWindow w("anim", 8, 8, 0, 0, 8, 8);
    w.SetPosition(0, 0);
    // Each update starts from the unanimated coordinates: three quarter-second updates leave frame
    // 0 spanning u 0..0.5, rather than shrinking the span again on each call.
    w.SetVertexEffect(new CKAnimatedTexture("anim", {"2", "1", "1"}, 2, 1, 1.0f));
    for (int frame = 0; frame < 3; ++frame) {
        w.Update(0.25f);  // stays on frame 0
        const ScreenVertex* v = w.GetTransformedVertices();
        EXPECT_FLOAT_EQ(v[0].u, 0.0f);
        EXPECT_FLOAT_EQ(v[1].u, 0.5f) << "frame " << frame;
        EXPECT_FLOAT_EQ(v[2].v, 1.0f);
    }
    // The updates add up to 0.75 + 0.75 = 1.5 s, which moves to the second frame, u 0.5..1.
    w.Update(0.75f);  // 1.5 s: frame 1
    EXPECT_FLOAT_EQ(w.GetTransformedVertices()[0].u, 0.5f);
    EXPECT_FLOAT_EQ(w.GetTransformedVertices()[1].u, 1.0f);
}

TEST_F(UiWindow, InvisibleWindowRunsItsEffectAndIsCountedButNotQueued) {
    CKWindow w("ghost", 4, 4, 0, 0, 4, 4);
    w.SetPosition(0, 0);
    auto* fade = new CKMovingTexture("movingtex", {"0", "0"}, 0.0f, 0.0f);
    fade->SetAlpha(0.0f);
    fade->SetFade(true, 100.0f);
    w.SetVertexEffect(fade);
    w.SetVisible(false);
    const size_t queued = g_Graphics.GetWindowQueue().size();
    const int counted = g_AllWindowsCount;
    // An update of a hidden window still counts it in g_AllWindowsCount and still runs the effect,
    // but queues nothing.
    w.Update(0.5f);
    EXPECT_EQ(g_AllWindowsCount, counted + 1);
    EXPECT_EQ(g_Graphics.GetWindowQueue().size(), queued);
    EXPECT_FLOAT_EQ(fade->GetAlpha(), 50.0f);
    // Fading at 100 per second for 0.5 s from 0 gives alpha 50, which is 0x32 in the colour's top
    // byte.
    EXPECT_EQ(w.GetTransformedVertices()[0].diffuse, 0x32FFFFFFu);

    w.SetVisible(true);
    w.Update(0.0f);
    ASSERT_EQ(g_Graphics.GetWindowQueue().size(), queued + 1);
    EXPECT_EQ(g_Graphics.GetWindowQueue().back().window, &w);
}

TEST_F(UiWindow, ReplacingTheVertexEffectDeletesTheOldOne) {
    CKWindow w("w", 4, 4, 0, 0, 4, 4);
    w.SetVertexEffect(new CKMovingTexture("movingtex", {}, 0, 0));
    w.SetVertexEffect(new CKMovingTexture("movingtex", {}, 1, 0));  // the sanitizer build sees a leak otherwise
    // The speed of 1 shows that the second effect is the one kept.
    EXPECT_FLOAT_EQ(static_cast<CKMovingTexture*>(w.GetVertexEffect())->GetUSpeed(), 1.0f);
    w.SetVertexEffect(nullptr);
    EXPECT_EQ(w.GetVertexEffect(), nullptr);
}

TEST_F(UiWindow, MissingTextureSizeIsReportedOnceAndTreatedAsOne) {
    // A texture size of 0 x 0 is treated as 1 x 1, so u runs to 4 / 1 and v to 2 / 1; two
    // placements still log the message only once.
    CKWindow w("plain", 4, 2, 0, 0, 0, 0);
    w.SetPosition(0, 0);
    w.SetPosition(1, 1);
    const ScreenVertex* v = w.GetTransformedVertices();
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(v[i].u));
        EXPECT_TRUE(std::isfinite(v[i].v));
    }
    EXPECT_FLOAT_EQ(v[2].u, 4.0f);
    EXPECT_FLOAT_EQ(v[2].v, 2.0f);
    EXPECT_EQ(uitest::ReadLog(), "window \"plain\" has no texture size (0 x 0)\n");
}

TEST_F(UiWindow, MouseHandlersPostWindowEvents) {
    CKWindow w("ok", 10, 10, 0, 0, 16, 16);
    w.SetPosition(0, 0);
    CKWindow* hit = nullptr;
    // A miss leaves the out parameter untouched; a hit stores the window in it.
    w.HandleMouseOver(50, 50, &hit);  // outside: nothing
    EXPECT_EQ(hit, nullptr);
    w.HandleMouseOver(5, 5, &hit);
    EXPECT_EQ(hit, &w);
    // A mouse-out posts only once the point lies outside the hit area.
    w.HandleMouseOut(5, 5);  // still inside: nothing
    w.HandleMouseDown(1);
    w.HandleMouseUp(1);
    w.HandleMouseOut(-1000, -1000);
    EXPECT_EQ(Commands("window"),
              (std::vector<std::string>{"mouse_over:ok", "mouse_down:ok", "mouse_up:ok", "mouse_out:ok"}));
}

TEST_F(UiWindow, NameOnlyWindowHasNoQuadAndTakesNoMouse) {
    // A window built from a name alone is inactive, has no indices, and an update queues nothing.
    CKWindow w("text");
    EXPECT_FALSE(w.IsActive());
    EXPECT_TRUE(w.IsVisible());
    EXPECT_EQ(w.GetIndexCount(), 0);
    EXPECT_EQ(w.GetIndices(), nullptr);
    const size_t queued = g_Graphics.GetWindowQueue().size();
    w.Update(0.0f);
    EXPECT_EQ(g_Graphics.GetWindowQueue().size(), queued);
}

// ------------------------------------------------------------------ buttons

class UiButton : public uitest::ScratchTest {};

// These helpers read the texture coordinate of the first corner, which moves with the button's
// look.
float FirstU(const CKWindow& w) { return w.GetTransformedVertices()[0].u; }
float FirstV(const CKWindow& w) { return w.GetTransformedVertices()[0].v; }

TEST_F(UiButton, ShowsNormalLitPressedAndLitAgain) {
    // normal (0, 0), lit (0, 16), pressed (0, 32) in a 64 x 64 texture
    CKButton b("start", 40, 16, 0, 0, 0, 16, 0, 32, 64, 64);
    b.SetPosition(20, 30);
    EXPECT_FLOAT_EQ(FirstV(b), 0.0f);
    CKWindow* hit = nullptr;
    b.HandleMouseOver(25, 35, &hit);
    EXPECT_EQ(b.GetState(), CKButton::kLit);
    EXPECT_FLOAT_EQ(FirstV(b), 0.25f);
    b.HandleMouseDown(0);
    EXPECT_EQ(b.GetState(), CKButton::kPressed);
    EXPECT_FLOAT_EQ(FirstV(b), 0.5f);
    b.HandleMouseUp(0);
    // Releasing the button while the point is still over it returns to the lit look, not to the
    // normal one.
    EXPECT_FLOAT_EQ(FirstV(b), 0.25f);
    b.HandleMouseOut(-1000, -1000);
    EXPECT_FLOAT_EQ(FirstV(b), 0.0f);
    EXPECT_FLOAT_EQ(FirstU(b), 0.0f);
    // Every look keeps the place and size.
    EXPECT_FLOAT_EQ(b.GetTransformedVertices()[0].x, 19.5f);
    // The quad keeps its place in every look: 20 + 40 - 1.5 = 58.5 and 30 + 16 - 1.5 = 44.5.
    EXPECT_FLOAT_EQ(b.GetTransformedVertices()[2].x, 58.5f);
    EXPECT_FLOAT_EQ(b.GetTransformedVertices()[2].y, 44.5f);
    EXPECT_EQ(Commands("window"), (std::vector<std::string>{"mouse_over:start", "mouse_down:start",
                                                             "mouse_up:start", "mouse_out:start"}));
}

TEST_F(UiButton, UnknownStateKeepsTheQuad) {
    CKButton b("b", 10, 10, 0, 0, 10, 0, 20, 0, 32, 32);
    b.SetPosition(0, 0);
    // State 7 is none of the button's looks, so the next placement stores the new position but
    // leaves the quad from 0,0 as it was.
    b.SetState(7);
    b.SetPosition(50, 50);
    EXPECT_EQ(b.GetX(), 50);
    EXPECT_FLOAT_EQ(b.GetTransformedVertices()[0].x, -0.5f);
}

}  // namespace
