// The frame-animated 2-D sprite: frame steps, one-shot end, wrap, placement,
// release back to the level screen, and counts and times from bad data.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/ui/KWindow.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KSprite2D.h"
#include "platform/system/MsRand.h"

namespace {

// Each test seeds the generator with 1 so a sprite's random starting frame repeats from run to
// run, and empties the level screen before and after so windows added by one test never reach the
// next.
class Sprite2D : public ::testing::Test {
protected:
    void SetUp() override {
        MsSrand(1);
        m_Screen = CKShipRenderer::GetInstance();
        m_Screen->Unload();
    }
    void TearDown() override { m_Screen->Unload(); }
    // A frame sprite on frame 0 whose slots hold windows of the level screen.
    void MakeFrameSprite(CKSprite2D& sprite, int frames, float frameTime, bool bind = true) {
        // SetFrameCount picks a random starting frame (see the frame count test), so the frame is
        // set to 0 after it.
        sprite.SetFrameCount(frames);
        sprite.SetFrameTime(frameTime);
        sprite.SetCurrentFrame(0);
        // Unbound slots stay empty, for tests that check a frame sprite with no windows.
        if (!bind) return;
        for (int i = 0; i < frames; ++i) {
            // SetWindow fills the current frame's slot, so the loop steps the current frame to
            // each slot in turn before giving it a window.
            sprite.SetCurrentFrame(i);
            sprite.SetWindow(NewWindow(33, 20));
        }
        // Back to frame 0, so every test starts its timing from a known frame.
        sprite.SetCurrentFrame(0);
    }
    CKWindow* NewWindow(int w, int h) {
        CKWindow* window = new CKWindow("w", w, h, 0, 0, 64, 64);
        // Registering the window with the level screen lets the release test count the windows
        // coming and going.
        m_Screen->AddWindow(window);
        return window;
    }
    CKShipRenderer* m_Screen = nullptr;
};

// The calls between the checks have no window to act on; they are run only to show they pass
// without failing.
TEST_F(Sprite2D, ANewSpriteIsASingleWindowSpriteWithoutWindow) {
    CKSprite2D sprite;
    EXPECT_EQ(sprite.GetWindow(), nullptr);
    EXPECT_EQ(sprite.GetCurrentFrame(), -1);
    EXPECT_EQ(sprite.GetColor(), 0xFFFFFFFFu);
    EXPECT_FALSE(sprite.IsOneShot());
    sprite.Animate(0.1f);
    sprite.SetPosition(D3DXVECTOR2(5, 5));
    sprite.SetColor(0x80FFFFFFu);
    sprite.Release();
    EXPECT_EQ(sprite.GetWindow(), nullptr);
}

// A count of zero or below still gives one slot, and the frame stays inside the slots after steps
// larger than the frame time.
TEST_F(Sprite2D, FrameCountStartsOnARandomFrameAndIsAtLeastOne) {
    struct Case {
        int n, slots;
    } cases[] = {{4, 4}, {1, 1}, {0, 1}, {-5, 1}};
    for (const Case& c : cases) {
        CKSprite2D sprite;
        sprite.SetFrameCount(c.n);
        EXPECT_EQ(sprite.GetFrameCount(), c.slots) << c.n;
        sprite.SetFrameTime(0.1f);
        EXPECT_GE(sprite.GetCurrentFrame(), 0);
        EXPECT_LT(sprite.GetCurrentFrame(), c.slots);
        for (int i = 0; i < 5; ++i) sprite.Animate(0.3f);
        EXPECT_LT(sprite.GetCurrentFrame(), c.slots);
    }
}

TEST_F(Sprite2D, EmptySlotsShowNothingAndTheFrameStillAdvances) {
    CKSprite2D sprite;
    MakeFrameSprite(sprite, 4, 0.1f, false);
    // As the timing test shows, each call uses the time passed in the call before, so two steps of
    // 0.1 s reach frame 1, and an empty slot yields no window.
    sprite.Animate(0.1f);
    sprite.Animate(0.1f);
    EXPECT_EQ(sprite.GetCurrentFrame(), 1);
    EXPECT_EQ(sprite.GetWindow(), nullptr);
}

TEST_F(Sprite2D, TheTimeOfAnUpdateCountsInTheNextCall) {
    CKSprite2D sprite;
    MakeFrameSprite(sprite, 4, 0.1f);
    // With a frame time of 0.1 s, the 0.25 s is only stored here; the next call spends it as two
    // frame steps (0 to 2) and keeps 0.05 s.
    sprite.Animate(0.25f);
    EXPECT_EQ(sprite.GetCurrentFrame(), 0);
    sprite.Animate(0.0f);
    EXPECT_EQ(sprite.GetCurrentFrame(), 2);
    EXPECT_NEAR(sprite.GetTime(), 0.05f, 1e-5f);
    // Only the current frame's window is shown.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sprite.GetFrames()[i]->IsVisible(), i == 2) << i;
}

TEST_F(Sprite2D, AOneShotStopsOnItsLastFrameAndHidesOnTheNextCall) {
    CKSprite2D sprite;
    MakeFrameSprite(sprite, 4, 0.1f);
    // The five calls reach frames 0, 1, 2, 3 and then stay on 3. The sixth call hides that last
    // window but keeps the frame.
    sprite.SetOneShot(true, true);
    for (int i = 0; i < 5; ++i) sprite.Animate(0.1f);
    EXPECT_FALSE(sprite.IsPlaying());
    EXPECT_EQ(sprite.GetCurrentFrame(), 3);
    EXPECT_TRUE(sprite.GetFrames()[3]->IsVisible());
    sprite.Animate(0.1f);
    EXPECT_FALSE(sprite.GetFrames()[3]->IsVisible());
    EXPECT_EQ(sprite.GetCurrentFrame(), 3);
}

TEST_F(Sprite2D, ALoopingSpriteWrapsToFrameZero) {
    CKSprite2D sprite;
    MakeFrameSprite(sprite, 3, 0.1f);
    int seen[4] = {};
    // With a frame time of 0.1 s, the four calls leave frames 0, 1, 2 and then 0, because each
    // step uses the time from the call before.
    for (int i = 0; i < 4; ++i) {
        sprite.Animate(0.1f);
        seen[i] = sprite.GetCurrentFrame();
    }
    EXPECT_EQ(seen[3], 0);
    EXPECT_EQ(seen[2], 2);
}

TEST_F(Sprite2D, FrameTimesThatWouldNeverUseUpTheTimeKeepTheFrame) {
    // Zero, negative, NaN and tiny frame times against steps of 1e6 and infinity; a 1e-30 frame
    // time would take about 1e36 single steps, so the test checks only that the frame ends in
    // range.
    const float times[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1e-30f};
    for (float t : times) {
        CKSprite2D sprite;
        MakeFrameSprite(sprite, 4, t);
        sprite.Animate(1e6f);
        sprite.Animate(std::numeric_limits<float>::infinity());
        sprite.Animate(0.1f);
        EXPECT_GE(sprite.GetCurrentFrame(), 0) << t;
        EXPECT_LT(sprite.GetCurrentFrame(), 4) << t;
        sprite.Release();
    }
}

TEST_F(Sprite2D, HugeTimeStepsEndQuickly) {
    CKSprite2D looping, once;
    MakeFrameSprite(looping, 4, 0.001f);
    MakeFrameSprite(once, 4, 0.001f);
    once.SetOneShot(true, true);
    // 1e9 s over a 0.001 s frame time would be 1e12 steps; the one-shot must end and the looping
    // frame must stay within its four slots.
    for (float dt : {1e9f, std::numeric_limits<float>::infinity(), 0.0f}) {
        looping.Animate(dt);
        once.Animate(dt);
    }
    EXPECT_FALSE(once.IsPlaying());
    EXPECT_LT(looping.GetCurrentFrame(), 4);
    looping.Release();
    once.Release();
}

TEST_F(Sprite2D, AFrameSpriteWithoutSlotsStaysOnFrameZeroWhateverTheTime) {
    for (bool oneShot : {false, true}) {
        CKSprite2D sprite;
        // SetFrameTime alone turns a new sprite (frame -1) into a frame sprite with no slots, on
        // frame 0, and no step moves it from there.
        sprite.SetFrameTime(0.001f);
        sprite.SetOneShot(oneShot, true);
        for (float dt : {1e9f, std::numeric_limits<float>::infinity(), 0.0f, 0.5f}) sprite.Animate(dt);
        EXPECT_EQ(sprite.GetCurrentFrame(), 0);
        EXPECT_EQ(sprite.GetFrameCount(), 0);
        EXPECT_EQ(sprite.GetWindow(), nullptr);
    }
}

TEST_F(Sprite2D, SetPositionCentresTheWindowTruncatingTowardZero) {
    CKSprite2D sprite;
    sprite.SetWindow(NewWindow(33, 20));
    // The 33 by 20 window is centred on the point: 100 - 16.5 = 83.5 gives 83, and 50 - 10 = 40.
    sprite.SetPosition(D3DXVECTOR2(100, 50));
    EXPECT_EQ(sprite.GetWindow()->GetX(), 83);
    EXPECT_EQ(sprite.GetWindow()->GetTop(), 40);
    sprite.SetPosition(D3DXVECTOR2(10, 5));
    // -6.5 and -5 truncated toward zero.
    EXPECT_EQ(sprite.GetWindow()->GetX(), -6);
    EXPECT_EQ(sprite.GetWindow()->GetTop(), -5);
}

TEST_F(Sprite2D, AnimateCopiesRotationAndColourToTheShownWindow) {
    CKSprite2D sprite;
    sprite.SetWindow(NewWindow(8, 8));
    sprite.GetWindow()->SetVisible(false);
    sprite.SetRotation(1.5f);
    // The colour reaches the window at once, whereas visibility and rotation are set on the window
    // only by Animate.
    sprite.SetColor(0x40FF0000u);
    EXPECT_EQ(sprite.GetWindow()->GetColour(), 0x40FF0000u);
    sprite.Animate(0.1f);
    EXPECT_TRUE(sprite.GetWindow()->IsVisible());
    EXPECT_FLOAT_EQ(sprite.GetWindow()->GetRotation(), 1.5f);
}

TEST_F(Sprite2D, ReleaseGivesEveryWindowBackAndKeepsSlotsAndFrame) {
    CKSprite2D sprite;
    const size_t before = m_Screen->GetWindows().size();
    MakeFrameSprite(sprite, 4, 0.1f);
    sprite.SetCurrentFrame(2);
    // The four windows from MakeFrameSprite were added to the level screen; Release takes all four
    // off it but keeps the slot count and the frame.
    EXPECT_EQ(m_Screen->GetWindows().size(), before + 4);
    sprite.Release();
    EXPECT_EQ(m_Screen->GetWindows().size(), before);
    EXPECT_EQ(sprite.GetFrameCount(), 4);
    EXPECT_EQ(sprite.GetCurrentFrame(), 2);
    for (CKWindow* w : sprite.GetFrames()) EXPECT_EQ(w, nullptr);
    EXPECT_EQ(sprite.GetWindow(), nullptr);
}

TEST_F(Sprite2D, ACopySharesTheWindows) {
    CKSprite2D sprite;
    MakeFrameSprite(sprite, 2, 0.1f);
    // The copy holds the same window pointers, so only the original is released.
    CKSprite2D copy(sprite);
    EXPECT_EQ(copy.GetFrames(), sprite.GetFrames());
    EXPECT_EQ(copy.GetFrameCount(), 2);
    sprite.Release();
}

}  // namespace
