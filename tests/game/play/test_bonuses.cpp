// Bonuses: the definitions file, drops and their spacing, the drift and the
// drop given back at the edge, and the effects on the player's ship and
// wingmen.
#include <cmath>
#include <limits>

#include "tests/game/play/ArmsTestSupport.h"

namespace {

using armstest::ArmsTest;

// The three definitions every test in this file starts from. The effects 3.9 and -2.5 show that
// the effect is cut toward zero. The ids 0, 3 and 4 are not contiguous, so g_BonusDefs is indexed
// by id and not by position.
const std::string kBonuses =
    "count: 3\n"
    "id: 0\nframes: 4\nframetime: 0.1\ndrift: 50\nradius: 10\neffect: 3.9\n"
    "id: 3\nframes: 2\nframetime: 0.2\ndrift: 0\nradius: 12\neffect: 1\n"
    "id: 4\nframes: 1\nframetime: 0.2\ndrift: 20\nradius: 8\neffect: -2.5\n";

// Every test gets ArmsTest's fresh world and then these definitions, loaded from memory so that no
// file is read.
class Bonuses : public ArmsTest {
protected:
    void SetUp() override {
        ArmsTest::SetUp();
        LoadBonusesFromMemory(kBonuses.data(), kBonuses.size());
    }
    // DropBonus takes the place by pointer. The vector here lives only for the call.
    static void Drop(int id, float x, float y) {
        const D3DXVECTOR2 p(x, y);
        DropBonus(id, &p);
    }
};

// Truncation goes toward zero: 3.9 gives 3 and -2.5 gives -2. Flooring would give -3. The
// definition with id 3 sits at key 3 even though it is the second entry read.
TEST_F(Bonuses, FileValuesInTheirOrderWithTheEffectTruncated) {
    ASSERT_EQ(g_BonusDefs.size(), 3u);
    const BonusDef& d = g_BonusDefs[0];
    EXPECT_EQ(d.id, 0);
    EXPECT_EQ(d.frameCount, 4);
    EXPECT_FLOAT_EQ(d.frameTime, 0.1f);
    EXPECT_FLOAT_EQ(d.driftSpeed, 50.0f);
    EXPECT_FLOAT_EQ(d.radius, 10.0f);
    EXPECT_EQ(d.effect, 3);
    EXPECT_EQ(g_BonusDefs[4].effect, -2);
    EXPECT_EQ(g_BonusDefs[3].id, 3);
}

// LoadBonuses with a path that does not exist still empties the placed bonuses, the player's
// bullets and the definitions. The Drop afterwards shows that a drop needs a definition.
TEST_F(Bonuses, LoadingEmptiesTheBulletsAndBonuses) {
    Drop(0, 100.0f, 100.0f);
    Bullet b;
    b.sprite = new CKSprite2D();
    g_PlayerBullets.push_back(b);
    LoadBonuses("bonus.txt");  // no such file
    EXPECT_TRUE(g_Bonuses.empty());
    EXPECT_TRUE(g_PlayerBullets.empty());
    EXPECT_TRUE(g_BonusDefs.empty());
    Drop(0, 100.0f, 100.0f);
    EXPECT_TRUE(g_Bonuses.empty()) << "without definitions nothing drops";
}

// Id -1 is the "no drop" answer and id 7 has no definition; both are ignored. A placed bonus
// copies drift, radius and effect from its definition, and its sprite takes the definition's frame
// count and frame time.
TEST_F(Bonuses, DropsTakeTheirDefinitionAndKeepTheirDistance) {
    Drop(-1, 100.0f, 100.0f);
    Drop(7, 100.0f, 100.0f);
    EXPECT_TRUE(g_Bonuses.empty()) << "no drop and an unknown id place nothing";
    Drop(0, 100.0f, 100.0f);
    ASSERT_EQ(g_Bonuses.size(), 1u);
    const Bonus& b = g_Bonuses[0];
    EXPECT_FLOAT_EQ(b.x, 100.0f);
    EXPECT_FLOAT_EQ(b.driftSpeed, 50.0f);
    EXPECT_FLOAT_EQ(b.radius, 10.0f);
    EXPECT_EQ(b.effect, 3);
    EXPECT_FALSE(b.taken);
    EXPECT_FLOAT_EQ(b.age, 0.0f);
    EXPECT_EQ(b.sprite->GetFrameCount(), 4);
    EXPECT_FLOAT_EQ(b.sprite->GetFrameTime(), 0.1f);

    // The spacing check uses the placed bonus's radius, 10. At x 120 the distance is 20, and 20^2
    // = 400 is not below 400, so the second bonus goes in. With the new definition's 12, 400 <
    // 24^2 would have refused it.
    Drop(3, 119.0f, 100.0f);  // 19^2 < (2 * 10)^2
    EXPECT_EQ(g_Bonuses.size(), 1u);
    Drop(3, 120.0f, 100.0f);
    EXPECT_EQ(g_Bonuses.size(), 2u);
    g_Bonuses[0].taken = true;
    // The drop at 90 is 10 px from the taken bonus and 30 px from the one at 120 (30^2 = 900,
    // above 24^2 = 576). It is placed only because the taken bonus no longer counts.
    Drop(4, 90.0f, 100.0f);  // a taken bonus keeps no distance
    EXPECT_EQ(g_Bonuses.size(), 3u);
}

// Drift 50 px/s moves the bonus left. The 1.0 s step is held to 0.1 s, so x goes from -75 to -80
// and age becomes 0.1.
TEST_F(Bonuses, DriftLeftAndGiveTheDropBackWhenLeavingUncollected) {
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    screen->SetDrops(2.0f);
    Drop(0, -75.0f, 200.0f);
    UpdateBonuses(1.0f);  // held to 0.1 s: 5 px
    ASSERT_EQ(g_Bonuses.size(), 1u);
    EXPECT_FLOAT_EQ(g_Bonuses[0].x, -80.0f);
    EXPECT_FLOAT_EQ(g_Bonuses[0].y, 200.0f);
    EXPECT_FLOAT_EQ(g_Bonuses[0].age, 0.1f);
    EXPECT_FALSE(g_Bonuses[0].taken) << "on the boundary it stays";
    // The next 0.1 s carries it to -85, past the boundary, uncollected. It is marked taken and the
    // level's drop count goes back from 2 to 1.
    UpdateBonuses(0.1f);
    EXPECT_TRUE(g_Bonuses[0].taken);
    EXPECT_FLOAT_EQ(screen->GetDrops(), 1.0f);
    // A taken bonus is removed in the following update, without handing back a second drop.
    UpdateBonuses(0.1f);
    EXPECT_TRUE(g_Bonuses.empty());
    EXPECT_FLOAT_EQ(screen->GetDrops(), 1.0f);
}

// Every comparison with NaN is false, yet one update marks the bonus as taken. A place that is not
// a number counts as having left.
TEST_F(Bonuses, ABonusAtANonNumberPlaceLeaves) {
    Drop(0, std::numeric_limits<float>::quiet_NaN(), 10.0f);
    ASSERT_EQ(g_Bonuses.size(), 1u);
    UpdateBonuses(0.1f);
    EXPECT_TRUE(g_Bonuses[0].taken);
}

// The shields a bonus gives, by the player's shield and wingmen.
TEST_F(Bonuses, ShieldBonusesOnTheShipOrItsWingmen) {
    // A playerShield of -1 means SetShield is never called. The wingman column is checked only
    // when the case has wingmen. Example: the third row gives shield bonus 3 to a ship with shield
    // 0 and two wingmen, the first of which has shield 1. The ship keeps 0 and the 5 s that
    // SetShield gave it, and the last wingman goes from -1 to 1.
    struct Case {
        const char* label;
        int bonus;
        int playerShield;
        int wingmen;  // each with shield -1, the first with shield 1 when 2 or more
        int playerAfter;
        float playerTime;
        int wingmanAfter;  // shield of the last wingman
    } cases[] = {
        {"shield, none yet", 3, -1, 0, 0, 10.0f, -9},
        {"shield, none yet, wingmen", 3, -1, 1, 0, 10.0f, -1},
        {"shield on a shielded ship goes to the wingmen", 3, 0, 2, 0, 5.0f, 1},
        {"shield on a shielded ship without wingmen renews", 3, 0, 0, 0, 10.0f, -9},
        {"shield on a strong shield and no wingmen does nothing", 3, 2, 0, 2, 5.0f, -9},
        {"strong shield on the ship", 4, -1, 1, 2, 3.0f, -1},
        {"strong shield on a strong shield goes to the wingmen", 4, 2, 2, 2, 5.0f, 3},
        {"strong shield on a strong shield without wingmen renews", 4, 2, 0, 2, 3.0f, -9},
    };
    // Each case builds its own ship and wingmen. Afterwards it resets the world and reloads the
    // definitions, so the next case starts as SetUp left it.
    for (const Case& c : cases) {
        g_Player1Ship = new CKShip(0, true);
        if (c.playerShield != -1) g_Player1Ship->SetShield(c.playerShield, 5.0f);
        for (int i = 0; i < c.wingmen; ++i) {
            g_Player1Wingmen.push_back(new CKShip(14, true));
            if (i == 0 && c.wingmen >= 2) g_Player1Wingmen.back()->SetShield(1, 2.0f);
        }
        ApplyBonusToPlayer1(c.bonus);
        EXPECT_EQ(g_Player1Ship->GetShieldState(), c.playerAfter) << c.label;
        EXPECT_FLOAT_EQ(g_Player1Ship->GetShieldTime(), c.playerTime) << c.label;
        if (c.wingmen > 0) {
            EXPECT_EQ(g_Player1Wingmen.back()->GetShieldState(), c.wingmanAfter) << c.label;
        }
        armstest::ResetWorld();
        LoadBonusesFromMemory(kBonuses.data(), kBonuses.size());
    }
}

// Base types 0, 7 and 8 in flight state 1 are all moved to state 2 by bonus 1 on player 2. Player
// 1's flight state stays 0. The ship is deleted and the pointer cleared on each pass.
TEST_F(Bonuses, TransformationIsRequestedForTheBaseForms) {
    const int types[] = {0, 7, 8};
    for (int type : types) {
        g_Player2Ship = new CKShip(type, true);
        g_Player2FlightState = 1;
        ApplyBonusToPlayer2(1);
        EXPECT_EQ(g_Player2FlightState, 2) << type;
        delete g_Player2Ship;
        g_Player2Ship = nullptr;
    }
    EXPECT_EQ(g_Player1FlightState, 0);
}

// With a ship of type 3 and twenty wingmen of type 16, bonus 0 adds no wingman and changes no
// type.
TEST_F(Bonuses, NothingChangesWithTwentyWingmenOfTheLastForm) {
    g_Player1Ship = new CKShip(3, true);
    for (int i = 0; i < 20; ++i) g_Player1Wingmen.push_back(new CKShip(16, true));
    ApplyBonusToPlayer1(0);
    ASSERT_EQ(g_Player1Wingmen.size(), 20u);
    for (CKShip* w : g_Player1Wingmen) EXPECT_EQ(w->GetType(), 16);
    EXPECT_EQ(g_Player1Ship->GetType(), 3);
}

// The first two calls run before any ship is made. Ids 9 and -1 have no definition, and the ship
// keeps shield -1 with no wingmen added.
TEST_F(Bonuses, UnknownIdsAndAMissingShipChangeNothing) {
    ApplyBonusToPlayer1(0);
    ApplyBonusToPlayer1(3);
    g_Player1Ship = new CKShip(0, true);
    ApplyBonusToPlayer1(9);
    ApplyBonusToPlayer1(-1);
    EXPECT_EQ(g_Player1Ship->GetShieldState(), -1);
    EXPECT_TRUE(g_Player1Wingmen.empty());
}

// ClearBonuses is given the list itself and leaves it empty, with one drifting bonus and one still
// bonus in it.
TEST_F(Bonuses, ClearingGivesEverySpriteBack) {
    Drop(0, 10.0f, 10.0f);
    Drop(3, 300.0f, 10.0f);
    ClearBonuses(g_Bonuses);
    EXPECT_TRUE(g_Bonuses.empty());
}

}  // namespace
