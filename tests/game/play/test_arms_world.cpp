// Weapons, bonuses and waves together with real ships: launched missiles,
// pickups by ships and wingmen, the ship and wingman upgrades, and the
// ships a wave creates and places.
#include <cmath>
#include <string>

#include "engine/graphics/KSpline.h"
#include "tests/game/play/ArmsTestSupport.h"

namespace {

using armstest::ArmsTest;

// A ship record without weapons, sprites or circles.
std::string ShipText(int id, float radius, float collisionDamage) {
    // Every ship record has health 100 and speed 50; only the radius and the collision damage vary
    // between types.
    return "id: " + std::to_string(id) + "\nweapons: 0\nhealth: 100\nspeed: 50\nradius: " + std::to_string(radius) +
           "\ndamage: " + std::to_string(collisionDamage) + "\nexplosion: 0\ncorpse: 0\nsprites: 0\ncircles: 0\n";
}

// The count of 17 matches the records that follow. Types 0 and 6 to 13 are the player forms the
// upgrade test walks through, 14 to 18 the smaller wingman forms, 21 the launched missile, 22 the
// wave ship of radius 20, and 30 the one type with zero collision damage.
const std::string kShips = "count: 17\n" + ShipText(0, 16, 10) + ShipText(6, 16, 10) + ShipText(7, 16, 10) +
                           ShipText(8, 16, 10) + ShipText(9, 16, 10) + ShipText(10, 16, 10) + ShipText(11, 16, 10) +
                           ShipText(12, 16, 10) + ShipText(13, 16, 10) + ShipText(14, 8, 5) + ShipText(15, 8, 5) +
                           ShipText(16, 8, 5) + ShipText(17, 8, 5) + ShipText(18, 8, 5) + ShipText(21, 4, 5) +
                           ShipText(22, 20, 5) + ShipText(30, 12, 0);

// Ids 0 to 4 are all the ids the tests drop or apply. The records differ only in id, so whatever
// differs in a test comes from the id's effect.
const std::string kBonuses =
    "count: 5\n"
    "id: 0\nframes: 1\nframetime: 0.1\ndrift: 0\nradius: 10\neffect: 0\n"
    "id: 1\nframes: 1\nframetime: 0.1\ndrift: 0\nradius: 10\neffect: 0\n"
    "id: 2\nframes: 1\nframetime: 0.1\ndrift: 0\nradius: 10\neffect: 0\n"
    "id: 3\nframes: 1\nframetime: 0.1\ndrift: 0\nradius: 10\neffect: 0\n"
    "id: 4\nframes: 1\nframetime: 0.1\ndrift: 0\nradius: 10\neffect: 0\n";

// Each test starts with the in-memory ships and bonuses loaded on top of the base fixture's setup.
class ArmsWorld : public ArmsTest {
protected:
    void SetUp() override {
        ArmsTest::SetUp();
        CKShip::LoadShipsFromMemory(kShips.data(), kShips.size());
        LoadBonusesFromMemory(kBonuses.data(), kBonuses.size());
    }
    // Invulnerability is zeroed because an invulnerable ship collects nothing, as WhoCollects
    // checks.
    static CKShip* Player1(int type, float x, float y) {
        CKShip* ship = CreateShip(type, 1, false, false);
        ship->SetPosition(x, y);
        ship->SetInvulnerability(0.0f);
        return ship;
    }
    // The third argument of CreateShip makes the ship a wingman of player 1, so it lands in
    // g_Player1Wingmen.
    static CKShip* Wingman1(int type, float x, float y) {
        CKShip* ship = CreateShip(type, 1, true, false);
        ship->SetPosition(x, y);
        return ship;
    }
    static void Drop(int id, float x, float y) {
        const D3DXVECTOR2 p(x, y);
        DropBonus(id, &p);
    }
};

// Both weapons have speed 0 and launch type 21. Homing 1 or 0 decides the missile's behaviour, and
// the player flag differs between the two cases.
TEST_F(ArmsWorld, ALauncherPutsAMissileIntoThePendingEnemies) {
    const std::string weapons =
        "count: 2\n"
        "id: 1\ndamage: 0\ninterval: 1\nspeed: 0\nhit: 0\nsprite: 0\nframes: 1\noffset: 0 0\nframetime: 0.1\n"
        "launch: 21\nhoming: 1\n"
        "id: 2\ndamage: 0\ninterval: 1\nspeed: 0\nhit: 0\nsprite: 0\nframes: 1\noffset: 0 0\nframetime: 0.1\n"
        "launch: 21\nhoming: 0\n";
    CKWeapon::LoadWeaponsFromMemory(weapons.data(), weapons.size());
    struct Case {
        int weapon;
        bool player;
        int behaviour;
    } cases[] = {{1, true, kHoming}, {2, false, kStraight}};
    for (const Case& c : cases) {
        CKWeapon weapon(c.weapon, c.player);
        weapon.SetPlacement(D3DXVECTOR2(200.0f, 150.0f), D3DXVECTOR2(0.0f, 1.0f));
        weapon.SetFiring(true);
        // A zero step already fires once, so the first shot does not wait for the 1 s interval.
        weapon.Update(0.0f);
        // The missile goes into g_PendingEnemies, not g_Enemies, and no bullets are made.
        ASSERT_EQ(g_PendingEnemies.size(), 1u) << c.weapon;
        const CKShip* missile = g_PendingEnemies[0];
        EXPECT_EQ(missile->GetType(), 21);
        EXPECT_FLOAT_EQ(missile->GetPosition().x, 200.0f);
        EXPECT_FLOAT_EQ(missile->GetPosition().y, 150.0f);
        EXPECT_FLOAT_EQ(missile->GetDirection().y, 1.0f);
        EXPECT_TRUE(missile->IsProjectile());
        // The launcher gives the acceleration of 400; neither record holds it.
        EXPECT_FLOAT_EQ(missile->GetAcceleration(), 400.0f);
        EXPECT_EQ(missile->GetBehaviour(), c.behaviour);
        EXPECT_TRUE(g_Enemies.empty());
        EXPECT_TRUE(g_PlayerBullets.empty() && g_EnemyBullets.empty());
        // The pending list is emptied so the next case's missile is again at index 0.
        armstest::DeleteShips(g_PendingEnemies);
    }
}

TEST_F(ArmsWorld, APickupWaitsHalfASecondThenAppliesItsEffect) {
    // The ship is 5 units from the bonus, well inside their radii of 16 and 10.
    Player1(0, 100.0f, 100.0f);
    Drop(3, 105.0f, 100.0f);
    // Five steps of 0.1 bring the age to 0.5, and a pickup needs strictly more than 0.5.
    for (int i = 0; i < 5; ++i) UpdateBonuses(0.1f);
    EXPECT_FALSE(g_Bonuses[0].taken) << "0.5 s is not yet more than 0.5 s";
    EXPECT_EQ(g_Player1Ship->GetShieldState(), -1);
    // The sixth step takes the age to 0.6, so the pickup happens, and bonus 3 moves the shield
    // state from -1 to 0.
    UpdateBonuses(0.1f);
    EXPECT_TRUE(g_Bonuses[0].taken);
    EXPECT_EQ(g_Player1Ship->GetShieldState(), 0);
    // A taken bonus lasts one more update and is then removed.
    UpdateBonuses(0.1f);
    EXPECT_TRUE(g_Bonuses.empty());
}

TEST_F(ArmsWorld, WhoCollects) {
    struct Case {
        const char* label;
        int playerType;
        float invulnerability;
        bool wingmanOnBonus;
        bool playerOnBonus;
        bool taken;
        int owner = 1;  // the player whose ship and wingman fly
    } cases[] = {
        {"the ship", 0, 0.0f, false, true, true},
        {"a wingman", 0, 0.0f, true, false, true},
        {"an invulnerable ship, not even through its wingmen", 0, 1.0f, true, true, false},
        {"a ship without collision damage", 30, 0.0f, false, true, false},
        {"nobody near", 0, 0.0f, false, false, false},
        {"player 2's ship alone", 0, 0.0f, false, true, true, 2},
        {"player 2's wingman alone", 0, 0.0f, true, false, true, 2},
    };
    for (const Case& c : cases) {
        // The other player flies far away.
        Player1(0, 50.0f, 50.0f);
        CKShip* player = CreateShip(c.playerType, c.owner, false, false);
        // Touching means x 300 at the bonus's height. In the invulnerable case the bonus lies at
        // the wingman (300, 300), 100 units from the ship, so only the wingman touches it.
        player->SetPosition(c.playerOnBonus ? 300.0f : 50.0f, 200.0f);
        player->SetInvulnerability(c.invulnerability);
        CKShip* wingman = CreateShip(16, c.owner, true, false);
        wingman->SetPosition(c.wingmanOnBonus ? 300.0f : 50.0f, 300.0f);
        Drop(4, 300.0f, c.wingmanOnBonus ? 300.0f : 200.0f);
        // An age of 1.0 skips the half-second wait, so this single 0.01 step decides the pickup.
        g_Bonuses[0].age = 1.0f;
        UpdateBonuses(0.01f);
        EXPECT_EQ(g_Bonuses[0].taken, c.taken) << c.label;
        // The shield goes to the collecting player's ship, and only to it.
        EXPECT_EQ(player->GetShieldState(), c.taken ? 2 : -1) << c.label;
        EXPECT_EQ(g_Player1Ship->GetShieldState(), c.owner == 1 && c.taken ? 2 : -1) << c.label;
        // Each case starts from an empty world, with the definitions loaded again as in SetUp.
        armstest::ResetWorld();
        CKShip::LoadShipsFromMemory(kShips.data(), kShips.size());
        LoadBonusesFromMemory(kBonuses.data(), kBonuses.size());
    }
}

TEST_F(ArmsWorld, BothPlayersTouchingGoesToPlayerOne) {
    Player1(0, 300.0f, 200.0f);
    CKShip* second = CreateShip(0, 2, false, false);
    second->SetPosition(300.0f, 205.0f);
    second->SetInvulnerability(0.0f);
    // The bonus is 2 units from player 1 and 3 from player 2, so both touch it; player 1 gets the
    // shield.
    Drop(3, 300.0f, 202.0f);
    g_Bonuses[0].age = 1.0f;
    UpdateBonuses(0.01f);
    EXPECT_EQ(g_Player1Ship->GetShieldState(), 0);
    EXPECT_EQ(g_Player2Ship->GetShieldState(), -1);
}

TEST_F(ArmsWorld, ShipUpgradeAndTransformationByType) {
    struct Case {
        int bonus;
        int type;
        int after;
        int player = 1;
        int flightState = 0;  // 2: the transformation was asked for
    } cases[] = {
        {0, 0, 7},  {0, 7, 8},  {0, 6, 9},  {0, 9, 10},    {0, 11, 12},   {0, 12, 13},
        {1, 6, 11}, {1, 9, 12}, {1, 10, 13}, {1, 0, 0, 1, 2}, {1, 7, 7, 1, 2},
        {0, 9, 10, 2}, {1, 10, 13, 2}, {1, 8, 8, 2, 2},
    };
    for (const Case& c : cases) {
        // Both flight states are reset so a 2 left over from an earlier case cannot pass.
        g_Player1FlightState = g_Player2FlightState = 0;
        CKShip* ship = CreateShip(c.type, c.player, false, false);
        ship->SetPosition(100.0f, 100.0f);
        if (c.player == 1)
            ApplyBonusToPlayer1(c.bonus);
        else
            ApplyBonusToPlayer2(c.bonus);
        // The ship is read back from the player's global after the bonus, not through ship.
        CKShip* now = c.player == 1 ? g_Player1Ship : g_Player2Ship;
        const std::string label = "player " + std::to_string(c.player) + ": bonus " + std::to_string(c.bonus) +
                                  " on " + std::to_string(c.type);
        ASSERT_NE(now, nullptr) << label;
        EXPECT_EQ(now->GetType(), c.after) << label;
        EXPECT_EQ(c.player == 1 ? g_Player1FlightState : g_Player2FlightState, c.flightState) << label;
        // A type that can change never earns a wingman from these bonuses.
        EXPECT_TRUE(g_Player1Wingmen.empty() && g_Player2Wingmen.empty()) << label;
    }
}

TEST_F(ArmsWorld, WingmenAreAddedThenUpgradedOneAtATime) {
    CKShip* player = Player1(8, 100.0f, 100.0f);
    ApplyBonusToPlayer1(0);  // type 8 has no ship upgrade: a new wingman
    ASSERT_EQ(g_Player1Wingmen.size(), 1u);
    CKShip* first = g_Player1Wingmen[0];
    EXPECT_EQ(first->GetType(), 14);
    EXPECT_TRUE(first->IsOrbiting());
    // The orbit radius is 1.8 times the player's radius: 1.8 × 16 = 28.8. The angle is drawn
    // within one turn, 0 to about 2π.
    EXPECT_FLOAT_EQ(first->GetOrbitRadius(), 1.8f * player->GetRadius());
    EXPECT_GE(first->GetOrbitAngle(), 0.0f);
    EXPECT_LE(first->GetOrbitAngle(), 6.2832f);

    // A custom orbit and shield are set so the upgrade can be shown to keep them.
    first->SetOrbit(true, 33.0f, 1.25f);
    first->SetShield(1, 4.0f);
    // Wingman type 14 becomes 15 and keeps its orbit radius 33, angle 1.25, shield state 1 and
    // shield time 4.
    ApplyBonusToPlayer1(0);
    ASSERT_EQ(g_Player1Wingmen.size(), 1u);
    const CKShip* upgraded = g_Player1Wingmen[0];
    EXPECT_EQ(upgraded->GetType(), 15);
    EXPECT_FLOAT_EQ(upgraded->GetOrbitRadius(), 33.0f);
    EXPECT_FLOAT_EQ(upgraded->GetOrbitAngle(), 1.25f);
    EXPECT_TRUE(upgraded->IsOrbiting());
    EXPECT_EQ(upgraded->GetShieldState(), 1);
    EXPECT_FLOAT_EQ(upgraded->GetShieldTime(), 4.0f);

    ApplyBonusToPlayer1(0);
    ApplyBonusToPlayer1(0);  // 16 is the last form: a second wingman
    ASSERT_EQ(g_Player1Wingmen.size(), 2u);
    EXPECT_EQ(g_Player1Wingmen[0]->GetType(), 16);
    EXPECT_EQ(g_Player1Wingmen[1]->GetType(), 14);

    ApplyBonusToPlayer1(1);  // type 8 transforms through its flight state
    EXPECT_EQ(g_Player1FlightState, 2);
    EXPECT_EQ(g_Player1Wingmen.size(), 2u);
    ChangePlayer1Ship(16);  // a form without a transformation: wingmen of the second line
    ApplyBonusToPlayer1(1);
    ApplyBonusToPlayer1(1);
    // After two bonus-1 pickups on type 16 there are three wingmen, the last of type 18.
    ASSERT_EQ(g_Player1Wingmen.size(), 3u);
    EXPECT_EQ(g_Player1Wingmen[2]->GetType(), 18);
}

// A dying ship explodes and leaves its wreck where it died; only an enemy
// that is not a launched projectile rolls for a bonus and so spends the
// level's drop budget.
TEST_F(ArmsWorld, ADeadShipExplodesLeavesAWreckAndOnlyAnEnemyRollsForABonus) {
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    // A chance of 1 and a single weighted id 2 make each enemy roll drop bonus 2. The drop count
    // from GetDrops goes up by one per roll.
    const std::string level =
        "length: 60\nmode: 0\nlayers: 0\nchance: 1\nmax: 5\nweights: 1\nid: 2\nweight: 1\nwaves: 0\n";
    struct Case {
        const char* label;
        bool projectile;
        bool wingman;
        bool bonus;
    } cases[] = {
        {"an enemy", false, false, true},
        {"a launched projectile", true, false, false},
        {"a wingman", false, true, false},
    };
    for (const Case& c : cases) {
        screen->LoadLevelFromMemory(level.data(), level.size());
        // Two-slot pools of type 0 serve every record here, since all of them name explosion 0 and
        // corpse 0. Slot 1 staying idle shows exactly one effect started.
        screen->GetExplosions()[0].assign(2, SpriteInstance{});
        screen->GetCorpses()[0].assign(2, Corpse{});
        // The wingman case uses type 14 under player 1; the others use enemy type 30, owned by 0.
        // Health -1 makes the next update flag the ship dead.
        CKShip* ship = CreateShip(c.wingman ? 14 : 30, c.wingman ? 1 : 0, c.wingman, false);
        ship->SetPosition(300.0f, 200.0f);
        ship->SetProjectile(c.projectile);
        ship->SetHealth(-1.0f);
        std::vector<CKShip*>& list = c.wingman ? g_Player1Wingmen : g_Enemies;
        UpdateShipList(list, c.wingman, 0.0f);  // flagged dead
        UpdateShipList(list, c.wingman, 0.0f);  // gone, with its effects
        EXPECT_TRUE(list.empty()) << c.label;
        const SpriteInstance& boom = screen->GetExplosions()[0][0];
        EXPECT_TRUE(boom.sprite.IsPlaying()) << c.label;
        EXPECT_EQ(D3DXVECTOR2(boom.x, boom.y), D3DXVECTOR2(300.0f, 200.0f)) << c.label;
        EXPECT_FALSE(screen->GetExplosions()[0][1].sprite.IsPlaying()) << c.label;
        const Corpse& wreck = screen->GetCorpses()[0][0];
        EXPECT_EQ(wreck.state, 1) << c.label;
        EXPECT_EQ(D3DXVECTOR2(wreck.x, wreck.y), D3DXVECTOR2(300.0f, 200.0f)) << c.label;
        EXPECT_EQ(screen->GetCorpses()[0][1].state, 0) << c.label;
        ASSERT_EQ(g_Bonuses.size(), c.bonus ? 1u : 0u) << c.label;
        if (c.bonus) {
            EXPECT_EQ(g_Bonuses[0].id, 2);
            EXPECT_EQ(D3DXVECTOR2(g_Bonuses[0].x, g_Bonuses[0].y), D3DXVECTOR2(300.0f, 200.0f));
        }
        // Only the enemy's roll counts as a drop; the projectile and the wingman leave the count
        // at 0.
        EXPECT_FLOAT_EQ(screen->GetDrops(), c.bonus ? 1.0f : 0.0f) << c.label;
        ClearBonuses(g_Bonuses);
    }
    // The level script and both pools are cleared so nothing from this test remains.
    screen->ClearLevelScript();
    screen->GetExplosions().clear();
    screen->GetCorpses().clear();
}

TEST_F(ArmsWorld, ALifeBonusAddsALifeUpToFive) {
    Player1(0, 100.0f, 100.0f);
    g_Player1Lives = 3;
    g_Player2Lives = 5;
    // Bonus 2 adds a life: 3 becomes 4, while 5 stays at 5.
    ApplyBonusToPlayer1(2);
    ApplyBonusToPlayer2(2);
    EXPECT_EQ(g_Player1Lives, 4);
    EXPECT_EQ(g_Player2Lives, 5);
}

TEST_F(ArmsWorld, TwentyWingmenTakeNoMore) {
    Player1(16, 100.0f, 100.0f);
    // Twenty wingmen of type 18 fill the wing, so neither bonus 1 nor bonus 0 adds another.
    for (int i = 0; i < 20; ++i) Wingman1(18, 0.0f, 0.0f);
    ApplyBonusToPlayer1(1);
    ApplyBonusToPlayer1(0);
    EXPECT_EQ(g_Player1Wingmen.size(), 20u);
}

std::string WaveText(int id, int behaviour, const char* spline, const char* c1, const char* c2) {
    // Every wave here gets acceleration 30 and threshold 0.5, and with fixed 0 the start place is
    // drawn inside the from/to area.
    return "id: " + std::to_string(id) + "\nbehaviour: " + std::to_string(behaviour) + "\nspline: " + spline +
           "\naccel: 30\nthreshold: 0.5\nfrom: " + c1 + "\nto: " + c2 + "\nfixed: 0\n";
}

TEST_F(ArmsWorld, AWaveCreatesItsShipsWithTheDefinitionsValuesOffScreen) {
    // The area runs from x 700 to 800. A type-22 ship of radius 20 must start at or beyond 640 + 2
    // × 20 = 680, which every point of the area satisfies.
    const std::string waves = "count: 2\n" + WaveText(1, 2, "path.spl", "700 100", "800 300") +
                              WaveText(2, 16, "none", "700 100", "800 300");
    CKEnemyWave::LoadWavesFromMemory(waves.data(), waves.size());
    CKEnemyWave wave(1);
    wave.Start(2, 0.0f, 22);
    wave.Update(0.016f);
    ASSERT_EQ(g_Enemies.size(), 1u);
    const CKShip* ship = g_Enemies[0];
    EXPECT_EQ(ship->GetType(), 22);
    EXPECT_EQ(ship->GetBehaviour(), 2);
    // The ship takes the spline the wave loaded from "path.spl".
    EXPECT_EQ(ship->GetSpline(), g_WaveDefs[1].spline);
    EXPECT_FLOAT_EQ(ship->GetAcceleration(), 30.0f);
    EXPECT_FLOAT_EQ(ship->GetThreshold(), 0.5f);
    EXPECT_GE(ship->GetPosition().x, 640.0f + 2.0f * ship->GetRadius());

    // Behaviour 16 heads for a random point left of the threshold.
    CKEnemyWave seeker(2);
    seeker.Start(1, 0.0f, 22);
    seeker.Update(0.016f);
    ASSERT_EQ(g_Enemies.size(), 2u);
    const CKShip* s = g_Enemies[1];
    // The direction is a unit vector, and it points left, toward the drawn point.
    EXPECT_NEAR(std::hypot(s->GetDirection().x, s->GetDirection().y), 1.0f, 1e-5f);
    EXPECT_LT(s->GetDirection().x, 0.0f);
    EXPECT_EQ(s->GetSpline(), nullptr) << "no path named: the type's own stays";
}

// Behaviour 16 heads for (u * threshold * W, v * H), u drawn before v. A
// fixed-position wave draws nothing for the place, so the target's two
// draws are the first after the seed.
TEST_F(ArmsWorld, TheRandomPointOfBehaviour16LiesLeftOfTheThresholdDrawnXFirst) {
    for (float threshold : {0.5f, 0.25f}) {
        const std::string waves = "count: 1\nid: 3\nbehaviour: 16\nspline: none\naccel: 0\nthreshold: " +
                                  std::to_string(threshold) + "\nfrom: 700 240\nto: 700 240\nfixed: 1\n";
        CKEnemyWave::LoadWavesFromMemory(waves.data(), waves.size());
        // The two draws are taken with seed 11, and the generator is reseeded so the wave gets the
        // same sequence. Dividing by 32767 puts each draw in 0..1.
        MsSrand(11);
        const float u = static_cast<float>(MsRand()) / 32767.0f;
        const float v = static_cast<float>(MsRand()) / 32767.0f;
        MsSrand(11);
        CKEnemyWave wave(3);
        wave.Start(1, 0.0f, 22);
        wave.Update(0.016f);
        ASSERT_EQ(g_Enemies.size(), 1u);
        const CKShip* ship = g_Enemies[0];
        // With fixed 1 the ship starts exactly at the from point, and no draw is spent on it.
        ASSERT_EQ(ship->GetPosition(), D3DXVECTOR2(700.0f, 240.0f));
        // For example, with threshold 0.5 and u = 0.2 the target x is 0.2 × 0.5 × 640 = 64, left
        // of the screen's middle.
        const D3DXVECTOR2 target(u * threshold * 640.0f, v * 480.0f);
        // Swapped uses the same two draws in the opposite order; the assertion below needs the two
        // directions to differ so the test can tell the orders apart.
        const D3DXVECTOR2 swapped(v * threshold * 640.0f, u * 480.0f);
        D3DXVECTOR2 toTarget = target - ship->GetPosition(), expected, other;
        D3DXVec2Normalize(&expected, &toTarget);
        toTarget = swapped - ship->GetPosition();
        D3DXVec2Normalize(&other, &toTarget);
        ASSERT_GT(std::abs(expected.y - other.y), 0.01f) << "the seed tells the orders apart";
        EXPECT_NEAR(ship->GetDirection().x, expected.x, 1e-5f) << threshold;
        EXPECT_NEAR(ship->GetDirection().y, expected.y, 1e-5f) << threshold;
        // The enemies are deleted so the next threshold's ship is again at index 0.
        armstest::DeleteShips(g_Enemies);
    }
}

}  // namespace
