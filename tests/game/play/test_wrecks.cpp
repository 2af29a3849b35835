// Wrecks against the ships and bullets: shot debris throws fragments and
// breaks, a fragment touching a player's side scores one point, and the
// gravity grab and beam when their flags are set.
#include <string>

#include <gtest/gtest.h>

#include "tests/game/play/LevelTestSupport.h"

namespace {

using leveltest::LevelTest;

// Fixture on LevelTest's screen: SetUp defines ship type 1 for ShipAt, and the helpers read the
// screen's corpse containers by type index. In these tests type 4 is the debris that can be shot
// and grabbed and type 5 is its fragments. State 1 is the free state: a grabbed wreck goes to 2
// and back to 1 when it is let go, and to 0 once it breaks or scores.
class Wrecks : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        m_Screen->Init();
        for (int i = 0; i < 10; ++i) m_Screen->DrawExplosions(0.1f);
        // A ship type that touches: radius 10, contact damage 5.
        ShipDef& def = g_ShipDefs[1];
        def.id = 1;
        def.health = 100.0f;
        def.radius = 10.0f;
        def.collisionDamage = 5.0f;
    }
    void TearDown() override {
        LevelTest::TearDown();
        // The ship table is shared, so type 1 is removed here to keep it out of later tests.
        g_ShipDefs.clear();
    }
    // Allocated with new; the test hands the pointer to a global slot or list. Invulnerability is
    // zeroed so that contact and beam damage can land in the first update.
    static CKShip* ShipAt(float x, float y, bool player) {
        CKShip* ship = new CKShip(1, player);
        ship->SetPosition(x, y);
        ship->SetInvulnerability(0.0f);
        return ship;
    }
    // Element i of the container for this type; every test here reads slot 0 of a freshly started
    // wreck.
    Corpse& Wreck(int type, size_t i = 0) { return m_Screen->GetCorpses()[type][i]; }
    int Free(int type) {
        int n = 0;
        // Counts only state 1, so wrecks that are broken (0) or orbiting (2) are left out.
        for (Corpse& c : m_Screen->GetCorpses()[type]) n += c.state == 1 ? 1 : 0;
        return n;
    }
    int Booming() {
        int n = 0;
        // Explosion group 1: one sprite plays when debris breaks and one when a fragment scores.
        for (SpriteInstance& s : m_Screen->GetExplosions()[1]) n += s.sprite.IsPlaying() ? 1 : 0;
        return n;
    }
    // A live player bullet right on the point.
    static void BulletAt(float x, float y) {
        Bullet bullet;
        // With prev equal to the position the bullet has no path this step, so only a hit on the
        // point itself counts.
        bullet.x = bullet.prevX = x;
        bullet.y = bullet.prevY = y;
        bullet.damage = 1.0f;
        bullet.hitEffectType = 99;
        g_PlayerBullets.push_back(bullet);
    }
    // Player 1 at (300, 200) grabbing a debris wreck started dy below it.
    Corpse& Grabbed(float dy) {
        // The ship's radius of 10 comes from type 1, and reach adds it to the orbit radius.
        g_Player1Ship = ShipAt(300, 200, true);
        g_Player1Grab = 1;
        m_Screen->StartCorpse(4, D3DXVECTOR2(300, 200 + dy));
        Corpse& c = Wreck(4);
        // An age of 0.3 s is past the 0.2 s quiet time, so this single 0.01 s update can capture
        // the wreck.
        c.age = 0.3f;
        m_Screen->UpdateCorpses(0.01f);
        return c;
    }
    // One hit on the wreck after the quiet time.
    bool Shoot(Corpse& c) {
        // Both are reset before every shot: a hit sets age to 0 and knocks the wreck upward, so
        // without the reset a second shot would fall in the quiet time or miss.
        c.age = 0.3f;
        c.y = 200.0f;
        // The index is taken before the push, so the dead flag read back belongs to this bullet
        // even when older bullets are still in the list.
        const size_t i = g_PlayerBullets.size();
        BulletAt(c.x, c.y);
        m_Screen->UpdateCorpses(0.01f);
        return g_PlayerBullets[i].dead;
    }
};

// With the default hit points each of hits 1 and 2 throws one fragment, and hit 3 breaks the
// wreck. Every hit resets age to 0 and gives vy < 0.
TEST_F(Wrecks, DebrisOfTwoHitPointsThrowsAFragmentAtEveryHitAndBreaksOnTheThird) {
    m_Screen->StartCorpse(4, D3DXVECTOR2(300, 200));
    Corpse& c = Wreck(4);
    for (int hit = 1; hit <= 3; ++hit) {
        EXPECT_TRUE(Shoot(c)) << hit;
        EXPECT_EQ(c.hits, hit);
        EXPECT_EQ(Free(5), hit) << "a fragment per hit";
        EXPECT_FLOAT_EQ(c.age, 0.0f);
        EXPECT_LT(c.vy, 0.0f) << "knocked up";
    }
    EXPECT_EQ(Booming(), 1);
    // A broken wreck is moved far out of the field (y > 9000), and the next update retires it to
    // state 0.
    EXPECT_GT(c.y, 9000.0f);
    m_Screen->UpdateCorpses(0.01f);
    EXPECT_EQ(c.state, 0);
}

TEST_F(Wrecks, HitPointsTable) {
    struct Case {
        int hitPoints;
        bool consumed;
        bool broken;
    } cases[] = {{0, true, true}, {-1, false, false}, {5, true, false}};
    for (const Case& k : cases) {
        m_Screen->StartCorpse(4, D3DXVECTOR2(300, 200));
        Corpse& c = Wreck(4);
        c.hitPoints = k.hitPoints;
        EXPECT_EQ(Shoot(c), k.consumed) << k.hitPoints;
        EXPECT_EQ(c.y > 9000.0f, k.broken) << k.hitPoints;
        // The wreck and the bullets are cleared before the next case starts its own wreck.
        c.state = 0;
        g_PlayerBullets.clear();
    }
}

TEST_F(Wrecks, ASecondHitWithinAFifthOfASecondDoesNotCount) {
    m_Screen->StartCorpse(4, D3DXVECTOR2(300, 200));
    Corpse& c = Wreck(4);
    ASSERT_TRUE(Shoot(c));
    // Shoot left age at 0, and this 0.1 s update brings it only to 0.1 s, which is still inside
    // the quiet time. The bullet lives on and hits stays 1.
    BulletAt(c.x, c.y);
    m_Screen->UpdateCorpses(0.1f);
    EXPECT_FALSE(g_PlayerBullets.back().dead);
    EXPECT_EQ(c.hits, 1);
}

// A resting fragment on a wingman at the same point scores: 41 becomes 42 and the score windows
// named 4_1 and 2_0 show. Five more updates add nothing, since the fragment is spent (state 0).
TEST_F(Wrecks, AFragmentTouchingAWingmanScoresOnceAndTheDisplayRises) {
    g_Player1Wingmen.push_back(ShipAt(300, 200, false));
    m_Screen->SetScore(41);
    m_Screen->StartCorpse(5, D3DXVECTOR2(300, 200));
    Corpse& f = Wreck(5);
    f.vx = f.vy = 0.0f;
    m_Screen->UpdateCorpses(0.001f);
    EXPECT_EQ(g_Score, 42);
    EXPECT_TRUE(m_Screen->GetHudScreen()->GetWindow("4_1")->IsVisible());
    EXPECT_TRUE(m_Screen->GetHudScreen()->GetWindow("2_0")->IsVisible());
    EXPECT_EQ(Booming(), 1);
    for (int i = 0; i < 5; ++i) m_Screen->UpdateCorpses(0.001f);
    EXPECT_EQ(g_Score, 42);
    EXPECT_EQ(f.state, 0);
}

TEST_F(Wrecks, AFragmentScoresForPlayerTwoOnlyInATwoPlayerGame) {
    g_Player2Ship = ShipAt(300, 200, true);
    // two = 0 leaves the score at 0 and two = 1 adds one point, so the expected score equals the
    // flag.
    for (int two : {0, 1}) {
        g_Config.TwoPlayers = two;
        m_Screen->SetScore(0);
        m_Screen->StartCorpse(5, D3DXVECTOR2(300, 200));
        Corpse& f = Wreck(5);
        f.vx = f.vy = 0.0f;
        m_Screen->UpdateCorpses(0.001f);
        EXPECT_EQ(g_Score, two) << two;
        f.state = 0;
    }
}

// One debris adds a carried mass of 3. The orbit radius follows the 15 px start offset, and reach
// is that radius plus the ship's 10. After the ship moves to (100, 300), the beam point is (100,
// 290), 10 above it. The wreck stays on its circle around that point, and the grav sprite window
// lands at x 90.
TEST_F(Wrecks, TheGrabCapturesDebrisIntoOrbitAndTheBeamHurlsIt) {
    g_GravSprite = new CKSprite2D();
    Corpse& c = Grabbed(15.0f);
    ASSERT_EQ(c.state, 2);
    EXPECT_FLOAT_EQ(g_Player1CarriedMass, 3.0f);
    EXPECT_NEAR(c.orbitRadius, 15.0f, 0.5f);
    EXPECT_NEAR(g_Player1Reach, c.orbitRadius + 10.0f, 1e-4f);
    // The orbit follows the ship.
    g_Player1Ship->SetPosition(100, 300);
    for (int i = 0; i < 5; ++i) m_Screen->UpdateCorpses(0.01f);
    EXPECT_NEAR(g_Player1BeamPos.x, 100.0f, 1e-4f);
    EXPECT_NEAR(g_Player1BeamPos.y, 290.0f, 1e-4f);
    const float dx = c.x - 100.0f, dy = c.y - 290.0f;
    EXPECT_NEAR(dx * dx + dy * dy, c.orbitRadius * c.orbitRadius, 1.0f);
    m_Screen->UpdateGravSprite(0.1f);
    ASSERT_NE(g_GravSprite->GetWindow(), nullptr);
    EXPECT_EQ(g_GravSprite->GetWindow()->GetX(), 90);
    // Hurled: the beam flies right and lets go beyond the right edge.
    g_Player1Grab = 0;
    g_Player1BeamActive = 1;
    // At most 200 × 0.02 s = 4 s. The loop stops as soon as the beam lets go.
    for (int i = 0; i < 200 && g_Player1BeamActive; ++i) m_Screen->UpdateCorpses(0.02f);
    EXPECT_EQ(g_Player1BeamActive, 0);
    EXPECT_FLOAT_EQ(g_Player1CarriedMass, 0.0f);
    EXPECT_EQ(c.state, 1);
}

TEST_F(Wrecks, AWreckLetsGoWhenItsPlayerHasNeitherShipNorBeam) {
    // With no ship and no active beam, the next update frees the orbiting wreck.
    Corpse& c = Grabbed(5.0f);
    ASSERT_EQ(c.state, 2);
    delete g_Player1Ship;
    g_Player1Ship = nullptr;
    m_Screen->UpdateCorpses(0.01f);
    EXPECT_EQ(c.state, 1);
}

// Two debris at ±5 px from the ship are both captured, for a mass of 6. Once the beam touches the
// enemy at (110, 190), only slot 0 is released. The mass drops to 3 and reach is rebuilt from the
// wreck that is still orbiting.
TEST_F(Wrecks, ABeamHittingAnEnemyReleasesTheFirstOrbitingWreck) {
    g_Player1Ship = ShipAt(100, 200, true);
    g_Player1Grab = 1;
    m_Screen->StartCorpse(4, D3DXVECTOR2(100, 205));
    m_Screen->StartCorpse(4, D3DXVECTOR2(100, 195));
    Wreck(4, 0).age = Wreck(4, 1).age = 0.3f;
    m_Screen->UpdateCorpses(0.001f);
    ASSERT_EQ(Wreck(4, 0).state, 2);
    ASSERT_EQ(Wreck(4, 1).state, 2);
    EXPECT_FLOAT_EQ(g_Player1CarriedMass, 6.0f);
    // The orbit centre follows the ship from the next update on.
    m_Screen->UpdateCorpses(0.001f);
    g_Enemies.push_back(ShipAt(110, 190, false));
    g_Player1Grab = 0;
    g_Player1BeamActive = 1;
    m_Screen->UpdateCorpses(0.001f);
    EXPECT_EQ(Wreck(4, 0).state, 1);
    EXPECT_EQ(Wreck(4, 1).state, 2);
    EXPECT_FLOAT_EQ(g_Player1CarriedMass, 3.0f);
    EXPECT_NEAR(g_Player1Reach, Wreck(4, 1).orbitRadius + 10.0f, 1e-4f);
    // The enemy took the carried mass as damage.
    EXPECT_LT(g_Enemies[0]->GetHealth(), 100.0f);
}

}  // namespace
