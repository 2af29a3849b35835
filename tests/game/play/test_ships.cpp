// Ships: the definitions file, construction, the frame update (motion,
// weapons, bullet hits, contact damage, blink and shield), the next forms
// and the drawing placement.
#include <chrono>
#include <cmath>
#include <fstream>

#include "game/play/KDefReader.h"
#include "tests/game/play/ShipTestSupport.h"

namespace {

// Two definitions: id 7 uses every field with one weapon, two sprites and one circle, and id 8 has
// no weapons, sprites or circles, so reading must go on past empty lists. The line starting with
// // is part of the input and must be skipped to reach id 7.
const char kShipsFile[] =
    "count: 2\n"
    "// the first ship\n"
    "id: 7\n"
    "weapons: 1\n"
    "weapon: 3\n"
    "mount: 10 -4\n"
    "direction: -3 4\n"
    "health: 50\n"
    "speed: 120.5\n"
    "radius: 16\n"
    "damage: 5\n"
    "explosion: 2\n"
    "corpse: 6\n"
    "sprites: 2\n"
    "sprite: 11\n"
    "frames: 4\n"
    "offset: -12 3\n"
    "time: 0.05\n"
    "sprite: 12\n"
    "frames: 3\n"
    "offset: 0 0\n"
    "time: 0.1\n"
    "circles: 1\n"
    "centre: 4 -2\n"
    "radius: 9\n"
    "id: 8\n"
    "weapons: 0\n"
    "health: 1\n"
    "speed: 2\n"
    "radius: 3\n"
    "damage: 4\n"
    "explosion: 5\n"
    "corpse: 6\n"
    "sprites: 0\n"
    "circles: 0\n";

using ShipFile = ShipTest;
using Ship = ShipTest;

TEST_F(ShipFile, ReadsEveryValueInOrder) {
    // sizeof minus one leaves out the literal's closing null.
    CKShip::LoadShipsFromMemory(kShipsFile, sizeof(kShipsFile) - 1);
    ASSERT_EQ(g_ShipDefs.size(), 2u);
    const ShipDef& d = g_ShipDefs.at(7);
    ASSERT_EQ(d.weapons.size(), 1u);
    EXPECT_EQ(d.weapons[0].weaponId, 3);
    EXPECT_FLOAT_EQ(d.weapons[0].x, 10.0f);
    EXPECT_FLOAT_EQ(d.weapons[0].y, -4.0f);
    // The mount direction is normalised when read.
    EXPECT_FLOAT_EQ(d.weapons[0].dirX, -0.6f);
    EXPECT_FLOAT_EQ(d.weapons[0].dirY, 0.8f);
    EXPECT_FLOAT_EQ(d.health, 50.0f);
    EXPECT_FLOAT_EQ(d.speed, 120.5f);
    EXPECT_FLOAT_EQ(d.radius, 16.0f);
    EXPECT_FLOAT_EQ(d.collisionDamage, 5.0f);
    EXPECT_EQ(d.explosionType, 2);
    EXPECT_EQ(d.corpseType, 6);
    ASSERT_EQ(d.sprites.size(), 2u);
    EXPECT_EQ(d.sprites[0].spriteId, 11);
    EXPECT_EQ(d.sprites[0].frameCount, 4);
    EXPECT_FLOAT_EQ(d.sprites[0].offsetX, -12.0f);
    EXPECT_FLOAT_EQ(d.sprites[0].offsetY, 3.0f);
    EXPECT_FLOAT_EQ(d.sprites[0].frameTime, 0.05f);
    ASSERT_EQ(d.circles.size(), 1u);
    EXPECT_FLOAT_EQ(d.circles[0].x, 4.0f);
    EXPECT_FLOAT_EQ(d.circles[0].y, -2.0f);
    EXPECT_FLOAT_EQ(d.circles[0].radius, 9.0f);
    EXPECT_FLOAT_EQ(g_ShipDefs.at(8).collisionDamage, 4.0f);
    EXPECT_EQ(g_ShipDefs.at(8).explosionType, 5);
}

TEST_F(ShipFile, ARepeatedIdReplacesTheEarlierDefinition) {
    // Both definitions carry id 4; the second, with health 9 and no sprites, must replace the
    // first whole rather than merge into it.
    const std::string text = "count: 2\nid: 4\nweapons: 0\nhealth: 1\nspeed: 1\nradius: 1\ndamage: 1\n"
                             "explosion: 0\ncorpse: 0\nsprites: 1\nsprite: 1\nframes: 1\noffset: 0 0\ntime: 1\n"
                             "circles: 0\nid: 4\nweapons: 0\nhealth: 9\nspeed: 1\nradius: 1\ndamage: 1\n"
                             "explosion: 0\ncorpse: 0\nsprites: 0\ncircles: 0\n";
    CKShip::LoadShipsFromMemory(text.data(), text.size());
    ASSERT_EQ(g_ShipDefs.size(), 1u);
    EXPECT_FLOAT_EQ(g_ShipDefs.at(4).health, 9.0f);
    EXPECT_TRUE(g_ShipDefs.at(4).sprites.empty());
}

TEST_F(ShipFile, HugeCountsInAShortFileEndWithTheText) {
    // The text ends right after the huge counts; the load must stop at the end of the text and
    // leave no more than two definitions.
    const std::string text = "count: 2000000000\nid: 1\nweapons: 2000000000\n";
    const auto start = std::chrono::steady_clock::now();
    CKShip::LoadShipsFromMemory(text.data(), text.size());
    // A hang detector (a count read as a length to walk), not a timing.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_LE(g_ShipDefs.size(), 2u);
    // A frame count far beyond any animation is held to the most a sprite has.
    const std::string frames = "count: 1\nid: 1\nweapons: 0\nhealth: 1\nspeed: 1\nradius: 1\ndamage: 1\n"
                               "explosion: 0\ncorpse: 0\nsprites: 1\nsprite: 1\nframes: 2000000000\n"
                               "offset: 0 0\ntime: 1\ncircles: 0\n";
    CKShip::LoadShipsFromMemory(frames.data(), frames.size());
    EXPECT_EQ(g_ShipDefs.at(1).sprites.at(0).frameCount, kMaxSpriteFrames);
}

TEST_F(ShipFile, AMissingFileLeavesNoDefinitionsAndDeletesEveryShip) {
    // A definition, an enemy and a player ship exist before the load, so the test can see that the
    // failed load clears all three.
    g_ShipDefs[1] = MakeDef(1, 1, 1, 1);
    Enemy(1, 0, 0);
    CreateShip(1, 1, false, false);
    CKShip::LoadShips("ships.txt");
    EXPECT_TRUE(g_ShipDefs.empty());
    EXPECT_TRUE(g_Enemies.empty());
    EXPECT_EQ(g_Player1Ship, nullptr);
}

TEST_F(ShipFile, LoadsFromTheDataFolder) {
    std::filesystem::create_directories("data");
    // The file is written under data, while LoadShips gets the bare name, so the loader looks in
    // that folder.
    std::ofstream("data/ships.txt") << kShipsFile;
    CKShip::LoadShips("ships.txt");
    EXPECT_EQ(g_ShipDefs.size(), 2u);
}

TEST_F(Ship, ConstructionCopiesTheDefinition) {
    CKShip::LoadShipsFromMemory(kShipsFile, sizeof(kShipsFile) - 1);
    // The second argument true makes a player ship, which the shield check below relies on.
    CKShip ship(7, true);
    EXPECT_FLOAT_EQ(ship.GetHealth(), 50.0f);
    EXPECT_FLOAT_EQ(ship.GetMaxHealth(), 50.0f);
    EXPECT_FLOAT_EQ(ship.GetSpeed(), 120.5f);
    EXPECT_EQ(ship.GetExplosionType(), 2);
    EXPECT_EQ(ship.GetCorpseType(), 6);
    ASSERT_EQ(ship.GetWeaponMounts().size(), 1u);
    EXPECT_EQ(ship.GetWeaponMounts()[0].weapon->GetWeaponId(), 3);
    ASSERT_EQ(ship.GetSpriteInstances().size(), 2u);
    EXPECT_EQ(ship.GetSpriteInstances()[0].templateId, 11);
    EXPECT_EQ(ship.GetSpriteInstances()[0].sprite.GetFrameCount(), 4);
    EXPECT_FLOAT_EQ(ship.GetSpriteInstances()[1].sprite.GetFrameTime(), 0.1f);
    EXPECT_EQ(ship.GetCircles().size(), 1u);
    // Only player ships get the six-frame shield overlay.
    EXPECT_EQ(ship.GetShieldSprite().GetFrameCount(), 6);
    EXPECT_EQ(CKShip(7, false).GetShieldSprite().GetFrameCount(), 0);
    // Defaults: heading left, no behaviour, threshold 0.3 and shield state -1, the state a shield
    // also ends in below.
    EXPECT_EQ(ship.GetDirection(), D3DXVECTOR2(-1.0f, 0.0f));
    EXPECT_EQ(ship.GetBehaviour(), kNoBehaviour);
    EXPECT_FLOAT_EQ(ship.GetThreshold(), 0.3f);
    EXPECT_EQ(ship.GetShieldState(), -1);
}

TEST_F(Ship, WithoutDefinitionsAShipHasZeroValuesAndDiesAtOnce) {
    // With no definitions the constructor adds none, as the empty map shows, and the zero health
    // kills the ship on its first update.
    CKShip ship(3, false);
    EXPECT_EQ(ship.GetHealth(), 0.0f);
    EXPECT_EQ(ship.GetSpeed(), 0.0f);
    EXPECT_EQ(ship.GetRadius(), 0.0f);
    EXPECT_EQ(ship.GetCollisionDamage(), 0.0f);
    EXPECT_EQ(ship.GetExplosionType(), 0);
    EXPECT_EQ(ship.GetCorpseType(), 0);
    EXPECT_TRUE(g_ShipDefs.empty());
    ship.Update(0.01f);
    EXPECT_TRUE(ship.IsDead());
}

TEST_F(Ship, AnUnknownTypeAddsAnEmptyDefinition) {
    g_ShipDefs[1] = MakeDef(1, 1, 1, 1);
    // With a non-empty map an unknown type 99 does get an entry, unlike the empty map above, and
    // the ship starts at health 0.
    CKShip ship(99, false);
    EXPECT_EQ(g_ShipDefs.count(99), 1u);
    EXPECT_EQ(ship.GetHealth(), 0.0f);
}

TEST_F(Ship, ALongFrameMovesAsFarAsATenthOfASecond) {
    g_ShipDefs[1] = MakeDef(1, 10, 100, 5);
    CKShip a(1, false), b(1, false);
    a.SetPosition(300, 200);
    b.SetPosition(300, 200);
    // The 0.25 frame is cut to 0.1, so both ships move 100 × 0.1 = 10 left, to 290.
    a.Update(0.25f);
    b.Update(0.1f);
    EXPECT_EQ(a.GetPosition(), b.GetPosition());
    EXPECT_FLOAT_EQ(a.GetPosition().x, 290.0f);
}

TEST_F(Ship, OrbitAndPlayerMotion) {
    g_ShipDefs[1] = MakeDef(1, 10, 2.0f, 5);
    CKShip wingman(1, true);
    // Radius 50 around (100, 100); the type's speed 2 serves as the angle rate. Position is centre
    // plus (r sin a, -r cos a), so angle 0 is straight above the centre.
    wingman.SetOrbit(true, 50.0f, 0.0f);
    wingman.SetOrbitCentre(D3DXVECTOR2(100, 100));
    wingman.Update(0.1f);  // angle 0.2 rad
    EXPECT_NEAR(wingman.GetPosition().x, 100 + 50 * std::sin(0.2f), 1e-4);
    EXPECT_NEAR(wingman.GetPosition().y, 100 - 50 * std::cos(0.2f), 1e-4);
    // A player ship with no orbit stays where placed, though its type has speed 2.
    CKShip player(1, true);
    player.SetPosition(30, 40);
    player.Update(0.1f);
    EXPECT_EQ(player.GetPosition(), D3DXVECTOR2(30, 40));
}

TEST_F(Ship, WeaponsArePlacedAndFollowTheFireFlag) {
    CKShip::LoadShipsFromMemory(kShipsFile, sizeof(kShipsFile) - 1);
    CKShip ship(7, true);
    ship.SetPosition(100, 50);
    ship.SetFire(true);
    ship.Update(0.01f);
    CKWeapon* weapon = ship.GetWeaponMounts()[0].weapon;
    // Mount (10, -4) added to the ship at (100, 50) gives (110, 46); the weapon takes the
    // normalised mount direction.
    EXPECT_EQ(weapon->GetPosition(), D3DXVECTOR2(110, 46));
    EXPECT_FLOAT_EQ(weapon->GetDirection().x, -0.6f);
    EXPECT_TRUE(weapon->IsFiring());
}

// Bullets at the radius, inside it, and crossing it between two updates.
TEST_F(Ship, BulletHitsUseStrictDistancesAndThePreviousPoint) {
    struct Case {
        Bullet bullet;
        bool hit;
    } cases[] = {
        {MakeBullet(110, 100, 110, 100, 3), false},  // exactly at the radius
        {MakeBullet(109.9f, 100, 109.9f, 100, 3), true},
        {MakeBullet(90, 100, 105, 100, 3), true},    // previous point inside
        {MakeBullet(130, 100, 125, 100, 3), false},
    };
    // CollideBullets returns the summed damage of hits and marks each hit bullet dead. In the
    // third case the current point at 90 is exactly 10 away and misses, but the previous point at
    // 105 is 5 away and hits; in the fourth both points are 25 or more away.
    for (const Case& c : cases) {
        g_PlayerBullets = {c.bullet};
        const D3DXVECTOR2 centre(100, 100);
        EXPECT_EQ(CollideBullets(g_PlayerBullets, &centre, 10, nullptr, nullptr), c.hit ? 3.0f : 0.0f);
        EXPECT_EQ(g_PlayerBullets[0].dead, c.hit);
    }
    g_PlayerBullets = {MakeBullet(100, 100, 100, 100, 3)};
    // A bullet already dead is skipped even though it sits on the centre.
    g_PlayerBullets[0].dead = true;
    const D3DXVECTOR2 centre(100, 100);
    EXPECT_EQ(CollideBullets(g_PlayerBullets, &centre, 10, nullptr, nullptr), 0.0f);
}

TEST_F(Ship, CirclesTakeTheHitsAndTheRestOfTheRadiusAbsorbsBullets) {
    g_ShipDefs[1] = MakeDef(1, 100, 0, 40);
    // One circle of radius 5 at (20, 0) from the ship's centre, well inside its radius 40.
    g_ShipDefs[1].circles.push_back({20, 0, 5});
    CKShip ship(1, false);
    ship.SetPosition(200, 200);
    g_PlayerBullets = {MakeBullet(221, 201, 221, 201, 7),   // in a circle
                       MakeBullet(200, 230, 200, 230, 50),  // in the radius, outside every band
                       MakeBullet(200, 202, 200, 202, 50)}; // in the radius, in the band, in no circle
    ship.Update(0.0f);
    // Only the circle hit deals damage, 100 - 7 = 93; the bullet at y 230 is absorbed without
    // damage, and the one at y 202 stays alive.
    EXPECT_FLOAT_EQ(ship.GetHealth(), 93.0f);
    EXPECT_TRUE(g_PlayerBullets[0].dead);
    EXPECT_TRUE(g_PlayerBullets[1].dead);
    EXPECT_FALSE(g_PlayerBullets[2].dead);
}

TEST_F(Ship, ShieldsAndInvulnerabilityAgainstBulletsAndContact) {
    struct Case {
        int shield;
        float invulnerability;
        float bulletDamage, contactDamage, enemyDamage;
    } cases[] = {
        {-1, 0.0f, 4, 6, 2}, {0, 0.0f, 0, 6, 2}, {1, 0.0f, 0, 6, 2},
        {2, 0.0f, 0, 0, 2},  {3, 0.0f, 0, 0, 2}, {-1, 1.0f, 0, 0, 2},
    };
    // Shield -1 takes both hits, 0 and 1 stop the bullet only, 2 and 3 stop both, as does
    // invulnerability; the enemy always takes the player's 2.
    for (const Case& c : cases) {
        ResetWorld();
        // Player type 0 has collision damage 2 and enemy type 20 has 6; at x 100 and 115 they are
        // 15 apart, under the radii sum 20, so they touch.
        g_ShipDefs[0] = MakeDef(0, 100, 0, 10, 2);
        g_ShipDefs[20] = MakeDef(20, 100, 0, 10, 6);
        CKShip* player = CreateShip(0, 1, false, false);
        player->SetPosition(100, 100);
        player->SetShield(c.shield, 10.0f);
        player->SetInvulnerability(c.invulnerability);
        CKShip* enemy = Enemy(20, 115, 100);
        // The enemy's update applies the contact to both ships; the player's update with dt 0 then
        // applies the bullet.
        enemy->Update(0.0f);
        EXPECT_FLOAT_EQ(player->GetHealth(), 100 - c.contactDamage) << c.shield;
        g_EnemyBullets = {MakeBullet(100, 100, 100, 100, 4)};
        player->Update(0.0f);
        EXPECT_FLOAT_EQ(player->GetHealth(), 100 - c.bulletDamage - c.contactDamage) << c.shield;
        EXPECT_FLOAT_EQ(enemy->GetHealth(), 100 - c.enemyDamage) << c.shield;
    }
}

// An enemy touches every ship of the players' side: player 1's wingmen and
// ship, and player 2's when two play. Each touched ship takes the enemy's
// collision damage, and the enemy takes the sum of theirs.
TEST_F(Ship, AnEnemyTouchesWingmenAndPlayerTwoToo) {
    struct Case {
        const char* label;
        int owner;
        bool wingman;
        bool twoPlayers;
        float touchedDamage, enemyDamage;
    } cases[] = {
        {"player 1's wingman", 1, true, false, 6, 3},
        {"player 2's ship", 2, false, true, 6, 2},
        {"player 2's wingman", 2, true, true, 6, 3},
        {"player 2's ship in a one-player game", 2, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        ResetWorld();
        g_Config.TwoPlayers = c.twoPlayers ? 1 : 0;
        g_ShipDefs[0] = MakeDef(0, 100, 0, 10, 2);
        // Wingman type 14 has radius 5 and collision damage 3, so it touches the enemy's radius 10
        // under 15; the enemy at 110 is 10 away.
        g_ShipDefs[14] = MakeDef(14, 100, 0, 5, 3);
        g_ShipDefs[20] = MakeDef(20, 100, 0, 10, 6);
        // Player 2's ship is touched only with TwoPlayers set; in the last case neither side takes
        // damage.
        CKShip* touched = CreateShip(c.wingman ? 14 : 0, c.owner, c.wingman, false);
        touched->SetPosition(100, 100);
        touched->SetInvulnerability(0.0f);
        CKShip* enemy = Enemy(20, 110, 100);
        enemy->Update(0.0f);
        EXPECT_FLOAT_EQ(touched->GetHealth(), 100 - c.touchedDamage) << c.label;
        EXPECT_FLOAT_EQ(enemy->GetHealth(), 100 - c.enemyDamage) << c.label;
    }
    // Touching a player's ship and its wingman at once: both damages add up.
    ResetWorld();
    g_ShipDefs[0] = MakeDef(0, 100, 0, 10, 2);
    g_ShipDefs[14] = MakeDef(14, 100, 0, 5, 3);
    g_ShipDefs[20] = MakeDef(20, 100, 0, 10, 6);
    CreateShip(0, 1, false, false)->SetPosition(100, 100);
    // The player at distance 10 (under 20) and the wingman at 10 (under 15) both touch, so the
    // enemy loses 2 + 3 = 5, ending at 95.
    CreateShip(14, 1, true, false)->SetPosition(120, 100);
    CKShip* enemy = Enemy(20, 110, 100);
    enemy->Update(0.0f);
    EXPECT_FLOAT_EQ(enemy->GetHealth(), 95.0f);
}

TEST_F(Ship, ShipsTouchOnlyCloserThanTheirRadii) {
    g_ShipDefs[0] = MakeDef(0, 100, 0, 10, 2);
    CKShip* player = CreateShip(0, 1, false, false);
    player->SetPosition(100, 100);
    const D3DXVECTOR2 atSum(120, 100), closer(119.9f, 100);
    // Distance 20 equals 10 + 10 and does not touch; 19.9 does. The call returns the touched
    // ship's damage 2 and deals the passed damage 5 to it.
    EXPECT_EQ(CollideWithShip(player, &atSum, 10, 5), 0.0f);
    EXPECT_EQ(CollideWithShip(player, &closer, 10, 5), 2.0f);
    EXPECT_FLOAT_EQ(player->GetHealth(), 95.0f);
    // A null ship gives 0.
    EXPECT_EQ(CollideWithShip(nullptr, &closer, 10, 5), 0.0f);
    // Touching neither blinks nor protects the touched ship.
    EXPECT_FALSE(player->IsBlinking());
    EXPECT_EQ(player->GetInvulnerability(), 0.0f);
}

TEST_F(Ship, AHitKeepsALongerInvulnerabilityAndRaisesAShorterOne) {
    g_ShipDefs[1] = MakeDef(1, 100, 0, 10);
    // A hit keeps 0.5 but lifts 0.1 to 0.2.
    for (auto [before, after] : {std::pair{0.5f, 0.5f}, std::pair{0.1f, 0.2f}}) {
        CKShip ship(1, false);
        ship.SetPosition(100, 100);
        ship.SetInvulnerability(before);
        g_PlayerBullets = {MakeBullet(100, 100, 100, 100, 0.05f)};
        ship.Update(0.0f);  // no countdown with dt 0
        EXPECT_FLOAT_EQ(ship.GetInvulnerability(), after);
        // The hit still deals its damage: 100 - 0.05 = 99.95.
        EXPECT_FLOAT_EQ(ship.GetHealth(), 99.95f);
    }
}

TEST_F(Ship, ArrivalAndTransformationFormsTakeNoDamage) {
    // Types 3, 4 and 5 take no bullet damage, yet the bullet still dies against them.
    for (int type : {3, 4, 5}) {
        g_ShipDefs[type] = MakeDef(type, 100, 0, 10);
        CKShip* player = CreateShip(type, 1, false, false);
        player->SetPosition(100, 100);
        g_EnemyBullets = {MakeBullet(100, 100, 100, 100, 30)};
        player->Update(0.0f);
        EXPECT_FLOAT_EQ(player->GetHealth(), 100.0f) << type;
        EXPECT_TRUE(g_EnemyBullets[0].dead);
    }
}

TEST_F(Ship, ProjectilesAreHitOnlyAsType35) {
    // Both ships are marked as projectiles; only type 35 takes the 3 damage, 10 - 3 = 7, while
    // type 21 stays at 10.
    for (auto [type, health] : {std::pair{21, 10.0f}, std::pair{35, 7.0f}}) {
        g_ShipDefs[type] = MakeDef(type, 10, 0, 10);
        CKShip ship(type, false);
        ship.SetProjectile(true);
        ship.SetPosition(50, 50);
        g_PlayerBullets = {MakeBullet(50, 50, 50, 50, 3)};
        ship.Update(0.0f);
        EXPECT_FLOAT_EQ(ship.GetHealth(), health) << type;
    }
}

TEST_F(Ship, BlinkTogglesEveryTenthWhileInvulnerable) {
    g_ShipDefs[1] = MakeDef(1, 100, 0, 10);
    CKShip ship(1, true);
    // Five steps of 0.1 outlast 0.35; the timer must end at exactly 0, not below.
    ship.SetInvulnerable(0.35f);
    std::vector<bool> seen;
    for (int i = 0; i < 5; ++i) {
        ship.Update(0.1f);
        seen.push_back(ship.IsBlinking());
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true, false}));
    EXPECT_EQ(ship.GetInvulnerability(), 0.0f);
}

TEST_F(Ship, TheShieldFadesOverItsLastSecondsAndEnds) {
    g_ShipDefs[1] = MakeDef(1, 100, 0, 10);
    CKShip ship(1, true);
    // Shield 0 for 3 s; after 0.1 s, with 2.9 s left, the window stays opaque white.
    ship.SetShield(0, 3.0f);
    CKWindow window("shield0_0");
    ship.GetShieldSprite().SetCurrentFrame(0);
    ship.GetShieldSprite().SetWindow(&window);
    ship.Update(0.1f);
    EXPECT_EQ(window.GetColour(), 0xFFFFFFFFu);
    ship.SetShield(0, 1.35f);  // gives the window back: bind it again
    ship.GetShieldSprite().SetWindow(&window);
    ship.Update(0.1f);
    EXPECT_EQ(window.GetColour(), 0x7FFFFFFFu);  // 1.25 s: alpha 127
    window.SetVisible(true);
    // Making the window visible first shows that the shield's end, 0.05 s left and a step of 0.1,
    // hides it and sets state -1.
    ship.SetShield(0, 0.05f);
    ship.GetShieldSprite().SetWindow(&window);
    ship.Update(0.1f);
    EXPECT_EQ(ship.GetShieldState(), -1);
    EXPECT_FALSE(window.IsVisible());
    // The window is a local declared after the ship, so it is destroyed first; unbinding leaves
    // the sprite no pointer to it.
    ship.GetShieldSprite().SetWindow(nullptr);
}

TEST_F(Ship, NextForms) {
    // Each pair is a type and its next form, with -1 ending a chain: 22 to 23 to 24, 25 to 26 to
    // 27, 28 to 29 to 30, 31 to 32, 40 to 41 to 42; 0 and 21 have none.
    const std::pair<int, int> forms[] = {{22, 23}, {23, 24}, {24, -1}, {25, 26}, {26, 27}, {27, -1},
                                         {28, 29}, {29, 30}, {31, 32}, {32, -1}, {40, 41}, {41, 42},
                                         {42, -1}, {0, -1},  {21, -1}};
    for (auto [type, next] : forms) {
        CKShip ship(type, false);
        EXPECT_EQ(NextShipForm(&ship), next) << type;
    }
}

TEST_F(Ship, BlinkTintAndPlacement) {
    g_ShipDefs[1] = MakeDef(1, 100, 0, 10);
    AddSprites(1, 1);
    g_ShipDefs[1].sprites[0].offsetX = 10;
    CKShip player(1, true), enemy(1, false);
    CKWindow body("ship1", 20, 10, 0, 0, 64, 64), engine("engine", 4, 4, 0, 0, 64, 64), other("ship1b", 20, 10, 0, 0, 64, 64);
    player.SetWindow(&body);
    enemy.SetWindow(&other);
    player.SetPosition(100, 50);
    PlaceShipSprite(&player);
    EXPECT_EQ(body.GetX(), 90);
    // A player ship without invulnerability is drawn untinted white.
    EXPECT_EQ(body.GetColour(), 0xFFFFFFFFu);
    player.SetInvulnerable(1.0f);
    PlaceShipSprite(&player);
    // While invulnerable a player ship is tinted grey, and an enemy red as checked next.
    EXPECT_EQ(body.GetColour(), 0xFF808080u);
    enemy.SetInvulnerable(1.0f);
    PlaceShipSprite(&enemy);
    EXPECT_EQ(other.GetColour(), 0xFFFF8080u);
    SpriteInstance& instance = player.GetSpriteInstances()[0];
    instance.sprite.SetWindow(&engine);
    PlaceSpriteInstance(&player, instance);
    EXPECT_EQ(engine.GetX(), 108);
    instance.sprite.SetWindow(nullptr);
    // The windows are locals declared after the ships and destroyed before them, so every binding
    // is cleared first.
    player.SetWindow(nullptr);
    enemy.SetWindow(nullptr);
}

}  // namespace
