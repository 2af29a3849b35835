/*
 * Checks the vertex-effect factory and its two effects. CreateVertexEffect turns a type word and
 * string parameters into one of two effects, or returns null. CKMovingTexture scrolls u and v and
 * can fade the diffuse alpha. CKAnimatedTexture steps through the cells of a columns-by-rows
 * atlas. Each effect advances its own clock in Update, and Apply2D or Apply3D then writes the
 * shifted coordinates, and for a fading moving texture the colour, from source vertices into
 * destination ones, which may be the same array.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/graphics/KVertexEffect.h"

namespace {

// Wraps the factory's raw pointer so a null result compares with nullptr and a made effect is
// freed at scope end.
std::unique_ptr<CKVertexEffect> Make(const std::string& type, std::vector<std::string> params) {
    return std::unique_ptr<CKVertexEffect>(CreateVertexEffect(type, params));
}

// The x and diffuse set here let tests check that effects leave them as they were.
ScreenVertex Vertex(float u, float v, DWORD diffuse = 0xFF102030u) {
    ScreenVertex s{};
    s.u = u;
    s.v = v;
    s.diffuse = diffuse;
    s.x = 7.0f;
    return s;
}

// The factory matches "movingtex" and "anim" in any case. A moving texture's two parameters are u
// speed and v speed; an atlas's three are columns, rows and frames per second.
TEST(VertexEffectFactory, KnowsTwoTypeWordsInAnyCase) {
    auto moving = Make("MovingTex", {"0.5", "-0.25"});
    ASSERT_NE(dynamic_cast<CKMovingTexture*>(moving.get()), nullptr);
    EXPECT_EQ(moving->GetType(), "MovingTex");  // kept as passed
    EXPECT_EQ(moving->GetParams(), (std::vector<std::string>{"0.5", "-0.25"}));
    auto* m = static_cast<CKMovingTexture*>(moving.get());
    EXPECT_FLOAT_EQ(m->GetUSpeed(), 0.5f);
    EXPECT_FLOAT_EQ(m->GetVSpeed(), -0.25f);
    // Defaults: alpha 255, fade speed 100, fading off.
    EXPECT_FLOAT_EQ(m->GetAlpha(), 255.0f);
    EXPECT_FLOAT_EQ(m->GetFadeSpeed(), 100.0f);
    EXPECT_FALSE(m->IsFading());

    auto anim = Make("ANIM", {"4", "2", "10"});
    auto* a = dynamic_cast<CKAnimatedTexture*>(anim.get());
    ASSERT_NE(a, nullptr);
    // 4 columns by 2 rows give 8 frames.
    EXPECT_EQ(a->GetFrameCount(), 8u);
    EXPECT_FLOAT_EQ(a->GetFps(), 10.0f);

    // Other type words, and the empty one, give null.
    EXPECT_EQ(Make("scroll", {"1", "1"}), nullptr);
    EXPECT_EQ(Make("", {}), nullptr);
}

TEST(VertexEffectFactory, RefusesTooFewParametersAndEmptyAtlases) {
    struct Case {
        const char* type;
        std::vector<std::string> params;
    } cases[] = {{"movingtex", {}},          {"movingtex", {"1"}},        {"anim", {"0", "0"}},
                 {"anim", {"4", "2"}},       {"anim", {"0", "2", "10"}}, {"anim", {"4", "-1", "10"}},
                 {"anim", {"x", "y", "z"}},  {"anim", {"100000", "100000", "1"}}};
    // Each case is refused: too few moving-texture or atlas parameters, zero columns, negative
    // rows, words that are not numbers, and a 100000 by 100000 atlas.
    for (const Case& c : cases) EXPECT_EQ(Make(c.type, c.params), nullptr) << c.type << " " << c.params.size();
}

TEST(AnimatedTexture, FlipsThroughTheAtlasRowByRow) {
    CKAnimatedTexture a("anim", {}, 4, 2, 10.0f);
    // Frame 7 sits at column 7 % 4 = 3 and row 7 / 4 = 1, so its cell starts at u 3/4 and v 1/2.
    EXPECT_FLOAT_EQ(a.GetUOffset(7), 0.75f);
    EXPECT_FLOAT_EQ(a.GetVOffset(7), 0.5f);
    // The frame is floor(elapsed x 10) modulo 8: elapsed 0.05 and 0.09 give 0, 0.75 gives 7, 0.85
    // wraps 8 to 0 and 0.95 gives 1.
    struct Step {
        float dt;
        int frame;
    } steps[] = {{0.05f, 0}, {0.04f, 0}, {0.66f, 7}, {0.10f, 0}, {0.10f, 1}};
    for (const Step& s : steps) {
        a.Update(s.dt);
        EXPECT_EQ(a.GetCurrentFrame(), s.frame) << "at " << a.GetElapsed();
    }
}

TEST(AnimatedTexture, MapsTheUnitQuadOntoOneCell) {
    CKAnimatedTexture a("anim", {}, 4, 2, 10.0f);
    a.Update(0.75f);  // frame 7: column 3, row 1
    ScreenVertex v[4] = {Vertex(0, 0), Vertex(1, 0), Vertex(1, 1), Vertex(0, 1)};
    // Each coordinate is scaled by the cell size, 1/4 by 1/2, and offset to the cell, so (1, 1)
    // maps to 0.75 + 0.25 = 1 and 0.5 + 0.5 = 1; colour and position pass through.
    a.Apply2D(v, v, 4);
    EXPECT_FLOAT_EQ(v[0].u, 0.75f);
    EXPECT_FLOAT_EQ(v[0].v, 0.5f);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f);
    EXPECT_FLOAT_EQ(v[2].v, 1.0f);
    EXPECT_EQ(v[2].diffuse, 0xFF102030u);
    EXPECT_FLOAT_EQ(v[2].x, 7.0f);

    MeshVertex m{};
    m.u0 = 1.0f;
    m.v0 = 0.0f;
    m.u1 = 0.3f;
    // Apply3D remaps only the first texture set: u0 1 becomes 1, v0 0 becomes 0.5, and u1 stays.
    a.Apply3D(&m, &m, 1);
    EXPECT_FLOAT_EQ(m.u0, 1.0f);
    EXPECT_FLOAT_EQ(m.v0, 0.5f);
    EXPECT_FLOAT_EQ(m.u1, 0.3f);
}

TEST(AnimatedTexture, PlayOnceStopsOnTheLastFrame) {
    // Four frames at 4 per second; with play once, the last frame, 3, is reached when elapsed x 4
    // reaches 3.
    CKAnimatedTexture a("anim", {}, 2, 2, 4.0f);
    a.SetPlayOnce(true);
    a.Update(0.5f);
    EXPECT_FALSE(a.IsFinished());
    a.Update(0.3f);  // 0.8 s x 4 = 3.2 >= 3
    EXPECT_TRUE(a.IsFinished());
    // Once finished the clock stops, so elapsed stays at 0.8 however much time is added.
    a.Update(10.0f);
    EXPECT_FLOAT_EQ(a.GetElapsed(), 0.8f);
    ScreenVertex v = Vertex(0, 0);
    a.Apply2D(&v, &v, 1);
    // Frame 3 is column 1, row 1 of the 2 by 2 atlas, so corner (0, 0) maps to (0.5, 0.5).
    EXPECT_EQ(a.GetCurrentFrame(), 3);
    EXPECT_FLOAT_EQ(v.u, 0.5f);
    EXPECT_FLOAT_EQ(v.v, 0.5f);
}

TEST(AnimatedTexture, HugeOrNegativeClocksStayInTheTable) {
    // A negative rate, and a huge rate with a huge step, still give a frame from 0 to 2.
    CKAnimatedTexture a("anim", {}, 3, 1, -7.0f);
    a.Update(1.0f);
    EXPECT_GE(a.GetCurrentFrame(), 0);
    EXPECT_LT(a.GetCurrentFrame(), 3);
    CKAnimatedTexture b("anim", {}, 3, 1, 1e30f);
    b.Update(1e10f);
    EXPECT_GE(b.GetCurrentFrame(), 0);
    EXPECT_LT(b.GetCurrentFrame(), 3);
    // The constructor accepts counts the factory refuses and yields a single frame.
    CKAnimatedTexture c("anim", {}, 0, -2, 1.0f);  // built directly: one cell
    EXPECT_EQ(c.GetFrameCount(), 1u);
}

TEST(MovingTexture, OffsetsWrapIntoTheUnitRangeKeepingOne) {
    CKMovingTexture m("movingtex", {}, 0.5f, 0.0f);
    // The u offset goes 0.5, 1.0, 1.5: exactly 1 is kept, and only above 1 does it wrap, to 0.5.
    m.Update(1.0f);
    EXPECT_FLOAT_EQ(m.GetUOffset(), 0.5f);
    m.Update(1.0f);
    EXPECT_FLOAT_EQ(m.GetUOffset(), 1.0f);  // not above 1: stays
    m.Update(1.0f);
    EXPECT_FLOAT_EQ(m.GetUOffset(), 0.5f);

    CKMovingTexture back("movingtex", {}, -0.3f, -2.5f);
    // Negative speeds wrap upward: -0.3 becomes 0.7 and -2.5 becomes 0.5.
    back.Update(1.0f);
    EXPECT_NEAR(back.GetUOffset(), 0.7f, 1e-6);
    EXPECT_NEAR(back.GetVOffset(), 0.5f, 1e-6);
    CKMovingTexture wild("movingtex", {}, 3e38f, -3e38f);
    wild.Update(1e30f);  // infinite offsets restart at 0 instead of looping
    EXPECT_GE(wild.GetUOffset(), 0.0f);
    EXPECT_LE(wild.GetUOffset(), 1.0f);
}

TEST(MovingTexture, ScrollsCoordinatesAndFadesTheColourWhenFading) {
    CKMovingTexture m("movingtex", {}, 0.25f, 0.5f);
    m.Update(1.0f);
    ScreenVertex src[2] = {Vertex(0, 0, 0xFF00FF00u), Vertex(1, 1, 0x12345678u)};
    ScreenVertex dst[2] = {Vertex(9, 9, 0xAAAAAAAAu), Vertex(9, 9, 0xBBBBBBBBu)};
    m.Apply2D(src, dst, 2);
    // Apply2D adds the offsets to the source coordinates without wrapping the result: v 1 plus 0.5
    // gives 1.5.
    EXPECT_FLOAT_EQ(dst[0].u, 0.25f);
    EXPECT_FLOAT_EQ(dst[1].v, 1.5f);
    EXPECT_EQ(dst[0].diffuse, 0xAAAAAAAAu);  // fade off: colour untouched
    // An alpha under 255 by itself turns fading on.
    m.SetAlpha(254.9f);
    EXPECT_TRUE(m.IsFading());
    m.SetFade(true, 0.0f);
    m.Update(0.0f);
    m.Apply2D(dst, dst, 2);  // in place
    // A fading effect replaces the diffuse with white at the alpha truncated to a byte, 254.9
    // giving 0xFE, whatever colour was there.
    EXPECT_EQ(dst[0].diffuse, 0xFEFFFFFFu);
    EXPECT_EQ(dst[1].diffuse, 0xFEFFFFFFu);
}

TEST(MovingTexture, FadeRunsBetweenZeroAndTheMaximum) {
    CKMovingTexture m("movingtex", {}, 0, 0);
    m.SetAlpha(0.0f);
    m.SetFade(true, 700.0f);
    // Alpha moves by speed x dt and is clamped: 0 + 700 x 0.2 = 140, then 280 is held at 255.
    // Lowering the maximum to 100 clamps at the next Update, and -700 over a second stops at 0.
    m.Update(0.2f);
    EXPECT_FLOAT_EQ(m.GetAlpha(), 140.0f);
    m.Update(0.2f);
    EXPECT_FLOAT_EQ(m.GetAlpha(), 255.0f);
    m.SetAlphaMax(100.0f);
    m.Update(0.0f);
    EXPECT_FLOAT_EQ(m.GetAlpha(), 100.0f);
    m.SetFade(true, -700.0f);
    m.Update(1.0f);
    EXPECT_FLOAT_EQ(m.GetAlpha(), 0.0f);
    EXPECT_EQ(m.GetColour(), 0x00FFFFFFu);

    MeshVertex v{};
    v.diffuse = 0xFFFFFFFFu;
    m.Apply3D(&v, &v, 1);
    // Apply3D writes the same colour into the mesh vertex's diffuse.
    EXPECT_EQ(v.diffuse, 0x00FFFFFFu);
}

}  // namespace
