// Explosion and wreck pools: reading boom.txt and corpse.txt, starting from
// the pools, the wreck classes' flight, leaving the screen, the trail's
// shake, and the gravity sprite while nothing grabs.
#include <string>

#include <gtest/gtest.h>

#include "game/play/KDefReader.h"
#include "tests/game/play/LevelTestSupport.h"

namespace {

using leveltest::LevelTest;

// Init starts every pooled explosion. Ten 0.1 s draws let that run end, so each test begins with
// nothing playing.
class Explosions : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        m_Screen->Init();
        // Let the start-of-level run of every pooled explosion finish.
        for (int i = 0; i < 10; ++i) m_Screen->DrawExplosions(0.1f);
    }
    // Both helpers return references into the renderer's live maps: Booms is the pool of template
    // 1 and Wrecks the pool of one wreck type. Writes through them change what the renderer
    // updates.
    std::vector<SpriteInstance>& Booms() { return m_Screen->GetExplosions()[1]; }
    std::vector<Corpse>& Wrecks(int type) { return m_Screen->GetCorpses()[type]; }
    // Counts the explosions in pool 1 whose sprite is still playing.
    int Playing() {
        int n = 0;
        for (SpriteInstance& s : Booms()) n += s.sprite.IsPlaying() ? 1 : 0;
        return n;
    }
};

// Pool 1 holds three one-shot explosions of four frames. The type 4 wreck pool holds two wrecks,
// idle (state 0) and parked at y 781, that is 480 + 301, below the screen.
TEST_F(Explosions, ThePoolsHoldTheFileEntries) {
    ASSERT_EQ(Booms().size(), 3u);
    EXPECT_EQ(Booms()[0].templateId, 1);
    EXPECT_EQ(Booms()[0].sprite.GetFrameCount(), 4);
    EXPECT_TRUE(Booms()[0].sprite.IsOneShot());
    ASSERT_EQ(Wrecks(4).size(), 2u);
    const Corpse& debris = Wrecks(4)[0];
    EXPECT_FLOAT_EQ(debris.radius, 10.0f);
    EXPECT_EQ(debris.hitPoints, 2);
    EXPECT_EQ(debris.explosionType, 1);
    EXPECT_FLOAT_EQ(debris.mass, 3.0f);
    EXPECT_EQ(debris.state, 0);
    EXPECT_FLOAT_EQ(debris.y, 480.0f + 301.0f);
    EXPECT_EQ(Wrecks(5).size(), 4u);
}

// A second Init starts all three again, and ten draws of 0.1 s play their four frames out.
TEST_F(Explosions, EveryPooledExplosionPlaysOnceAtTheLevelStart) {
    m_Screen->Init();
    EXPECT_EQ(Playing(), 3);
    for (int i = 0; i < 10; ++i) m_Screen->DrawExplosions(0.1f);
    EXPECT_EQ(Playing(), 0);
}

// Starts at x 0, 10 and 20 fill the three slots, so slot 2 keeps x 20 and the fourth start (x 30)
// is dropped. Template 42 has no pool and does nothing.
TEST_F(Explosions, AFourthExplosionOfAPoolOfThreeIsDropped) {
    for (int i = 0; i < 4; ++i) m_Screen->StartExplosion(1, D3DXVECTOR2(10.0f * i, 20.0f));
    EXPECT_EQ(Playing(), 3);
    EXPECT_FLOAT_EQ(Booms()[2].x, 20.0f);
    m_Screen->StartExplosion(42, D3DXVECTOR2(0, 0));
    // Drawn centred on their place, and hidden again once they have played.
    m_Screen->DrawExplosions(0.0f);
    // Slot 1 sits at (10, 20) and its window at x 0, top 15. Centring puts the frame's half size
    // at 10 by 5.
    CKWindow* w = Booms()[1].sprite.GetCurrentWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetX(), 0);
    EXPECT_EQ(w->GetTop(), 15);
    EXPECT_TRUE(w->IsVisible());
    // Six more 0.1 s draws end every explosion in the pool.
    for (int i = 0; i < 6; ++i) m_Screen->DrawExplosions(0.1f);
    EXPECT_EQ(Playing(), 0);
    // The last frame shows for the update in which the explosion ended.
    m_Screen->DrawExplosions(0.1f);
    for (SpriteInstance& s : Booms())
        for (CKWindow* frame : s.sprite.GetFrames())
            EXPECT_TRUE(frame == nullptr || !frame->IsVisible());
}

// Two draws of 0.5 s end the explosion on frame 3, its last. That frame is placed at (290, 195),
// which is (300, 200) less the same half size of 10 by 5.
TEST_F(Explosions, OneEndingInALongUpdateShowsItsLastFrameInItsOwnPlaceForThatUpdate) {
    // The level-start run left a clone of every frame near the top-left
    // corner. At a low frame rate an explosion skips its middle frames.
    m_Screen->StartExplosion(1, D3DXVECTOR2(300.0f, 200.0f));
    SpriteInstance& boom = Booms()[0];
    m_Screen->DrawExplosions(0.5f);
    ASSERT_TRUE(boom.sprite.IsPlaying());
    m_Screen->DrawExplosions(0.5f);
    EXPECT_FALSE(boom.sprite.IsPlaying());
    EXPECT_EQ(boom.sprite.GetCurrentFrame(), 3);
    CKWindow* last = boom.sprite.GetCurrentWindow();
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->IsVisible());
    EXPECT_EQ(last->GetX(), 290) << "not at the spot of an earlier explosion";
    EXPECT_EQ(last->GetTop(), 195);
    // Gone in the next update, and not placed again.
    m_Screen->DrawExplosions(0.5f);
    EXPECT_FALSE(last->IsVisible());

    // A fresh pool has no clone of the last frame yet: the ending update
    // makes it, in place.
    m_Screen->Init();
    // After a second Init the frames of slot 1 are still null. Its place is set by hand to (100,
    // 50), and the ending draw builds the last frame at x 90.
    SpriteInstance& fresh = Booms()[1];
    for (CKWindow* frame : fresh.sprite.GetFrames()) EXPECT_EQ(frame, nullptr);
    fresh.x = 100.0f;
    fresh.y = 50.0f;
    m_Screen->DrawExplosions(1.0f);
    m_Screen->DrawExplosions(1.0f);
    ASSERT_NE(fresh.sprite.GetCurrentWindow(), nullptr);
    EXPECT_TRUE(fresh.sprite.GetCurrentWindow()->IsVisible());
    EXPECT_EQ(fresh.sprite.GetCurrentWindow()->GetX(), 90);
}

// MsSrand(5) fixes the random draw. Type 4 launches with vx -100. At y 200 the factor 0.5 * 200 +
// 500 = 600, and scaling by 1 - 0.1u keeps vy between -600 and -540.
TEST_F(Explosions, WrecksLaunchFromWhereTheyStart) {
    MsSrand(5);
    m_Screen->StartCorpse(4, D3DXVECTOR2(300, 200));
    const Corpse& c = Wrecks(4)[0];
    EXPECT_EQ(c.state, 1);
    EXPECT_FLOAT_EQ(c.vx, -100.0f);
    // -(0.5 y + 500)(1 - 0.1 u) lies between -600 and -540.
    EXPECT_LE(c.vy, -540.0f);
    EXPECT_GE(c.vy, -600.0f);
    // A copy of type 1 gets half the launch: vx -50 and vy no lower than -300.
    Corpse light = c;
    light.type = 1;
    const D3DXVECTOR2 half = CorpseLaunchVelocity(light);
    EXPECT_FLOAT_EQ(half.x, -50.0f);
    EXPECT_GE(half.y, -300.0f);
    // A pool with no idle wreck drops the request.
    m_Screen->StartCorpse(4, D3DXVECTOR2(1, 1));
    m_Screen->StartCorpse(4, D3DXVECTOR2(2, 2));
    EXPECT_FLOAT_EQ(Wrecks(4)[1].x, 1.0f);
    m_Screen->StartCorpse(99, D3DXVECTOR2(0, 0));
}

// Type 2 starts with no horizontal speed. One 0.01 s update still moves it 0.5 px right and 2 px
// down, rates of 50 and 200 px/s, and leaves its frame shown.
TEST_F(Explosions, ADriftingWreckMovesRightAndDown) {
    m_Screen->StartCorpse(2, D3DXVECTOR2(100, 100));
    const Corpse& c = Wrecks(2)[0];
    EXPECT_FLOAT_EQ(c.vx, 0.0f);
    m_Screen->UpdateCorpses(0.01f);
    EXPECT_NEAR(c.x, 100.0f + 0.5f, 1e-4f);
    EXPECT_NEAR(c.y, 100.0f + 2.0f, 1e-4f);
    CKWindow* w = c.sprite.GetCurrentWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsVisible());
}

// Over 0.1 s debris (type 4) gains 90.08 in vy, that is 900.8 px/s², while type 5 gains 70.
TEST_F(Explosions, DebrisFallsUnderItsGravity) {
    m_Screen->StartCorpse(4, D3DXVECTOR2(300, 200));
    Corpse& c = Wrecks(4)[0];
    const float vy = c.vy;
    m_Screen->UpdateCorpses(0.1f);
    EXPECT_NEAR(c.vy, vy + 90.08f, 1e-3f);
    m_Screen->StartCorpse(5, D3DXVECTOR2(300, 200));
    Corpse& f = Wrecks(5)[0];
    const float fvy = f.vy;
    m_Screen->UpdateCorpses(0.1f);
    EXPECT_NEAR(f.vy, fvy + 70.0f, 1e-3f);
}

// Five 0.06 s updates give a shake of 0.5 and three explosions from pool 1. Resetting y to 100
// before each later update keeps the trail on screen, and the shake stops growing at 1.0.
TEST_F(Explosions, ATrailShakesTheScreenAtEveryPuffUpToOne) {
    m_Screen->StartCorpse(6, D3DXVECTOR2(300, 100));
    for (int i = 0; i < 5; ++i) m_Screen->UpdateCorpses(0.06f);
    EXPECT_NEAR(g_ShakeAmount, 0.5f, 1e-5f);
    EXPECT_EQ(Playing(), 3);
    for (int i = 0; i < 20; ++i) {
        Wrecks(6)[0].y = 100.0f;
        m_Screen->UpdateCorpses(0.06f);
    }
    EXPECT_FLOAT_EQ(g_ShakeAmount, 1.0f);
}

// The cases are one pixel past 640 + 300 on the right, one past 480 + 300 below, and a place on
// screen. Only the first two send the wreck idle and hide its frame.
TEST_F(Explosions, WrecksLeavingTheScreenGoIdle) {
    struct Case {
        float x, y;
        int state;
    } cases[] = {{641.0f + 300.0f, 100.0f, 0}, {100.0f, 481.0f + 300.0f, 0}, {100.0f, 100.0f, 1}};
    for (const Case& c : cases) {
        // The first zero-length update gives the sprite a window. The test then moves the wreck
        // and updates again. Setting state back to 0 frees slot 0 for the next case.
        m_Screen->StartCorpse(2, D3DXVECTOR2(100, 100));
        Corpse& w = Wrecks(2)[0];
        m_Screen->UpdateCorpses(0.0f);
        w.x = c.x;
        w.y = c.y;
        m_Screen->UpdateCorpses(0.0f);
        EXPECT_EQ(w.state, c.state) << c.x << "," << c.y;
        if (c.state == 0) {
            ASSERT_NE(w.sprite.GetCurrentWindow(), nullptr);
            EXPECT_FALSE(w.sprite.GetCurrentWindow()->IsVisible());
        }
        w.state = 0;
    }
}

// With a ship and a grav sprite present but no grab or beam, thirty updates keep every wreck in
// state 0 or 1. The grav sprite never gets a window.
TEST_F(Explosions, WithoutGrabOrBeamNothingOrbitsAndTheGravSpriteStaysAway) {
    g_GravSprite = new CKSprite2D();
    g_Player1Ship = new CKShip(1, true);
    m_Screen->StartCorpse(4, D3DXVECTOR2(0, 0));
    for (int i = 0; i < 30; ++i) {
        m_Screen->UpdateCorpses(0.05f);
        m_Screen->UpdateGravSprite(0.05f);
        for (auto& [type, pool] : m_Screen->GetCorpses())
            for (Corpse& c : pool) EXPECT_LE(c.state, 1);
    }
    EXPECT_EQ(g_GravSprite->GetWindow(), nullptr);
}

// ReleaseCorpses(2) turns the wreck in state 2 back into a flying one (state 1) and leaves state 3
// alone.
TEST_F(Explosions, ReleaseCorpsesFreesTheOrbitingOnes) {
    m_Screen->StartCorpse(4, D3DXVECTOR2(0, 0));
    Wrecks(4)[0].state = 2;
    Wrecks(4)[1].state = 3;
    m_Screen->ReleaseCorpses(2);
    EXPECT_EQ(Wrecks(4)[0].state, 1);
    EXPECT_EQ(Wrecks(4)[1].state, 3);
}

// A frame count of 2000000000 is held to kMaxSpriteFrames and the pool to kMaxPoolSize. Negative
// frames and pool give an empty pool. A count of 1000000 reads only the one entry present, and its
// pool of 100000 is held to the limit.
TEST_F(Explosions, PoolsAndFramesAreHeldToTheirLimits) {
    m_Screen->Unload();
    const std::string boom = "count: 2\nid: 7\nframes: 2000000000\nframetime: 0.1\npool: 2000000000\n"
                             "id: 8\nframes: -3\nframetime: 0\npool: -4\n";
    m_Screen->LoadExplosionsFromMemory(boom.data(), boom.size());
    auto& pools = m_Screen->GetExplosions();
    ASSERT_EQ(pools[7].size(), static_cast<size_t>(CKShipRenderer::kMaxPoolSize));
    EXPECT_EQ(pools[7][0].sprite.GetFrameCount(), kMaxSpriteFrames);
    EXPECT_TRUE(pools[8].empty());
    const std::string corpse = "count: 1000000\nid: 1\nframes: 1\nframetime: 0.1\nradius: 1\nhp: 0\nexpl: 0\n"
                               "mass: 0\npool: 100000\n";
    m_Screen->LoadCorpsesFromMemory(corpse.data(), corpse.size());
    EXPECT_EQ(m_Screen->GetCorpses()[1].size(), static_cast<size_t>(CKShipRenderer::kMaxPoolSize));
}

}  // namespace
