// Weapons and bullets: the definitions file, firing by interval, the bullet
// lists and the mended faults (a weapon without a definition stays silent;
// a bullet that cannot leave the area still dies).
#include <cmath>
#include <limits>

#include "tests/game/play/ArmsTestSupport.h"

namespace {

using armstest::ArmsTest;

// Three records; the comment line before the first is passed over, the first has no homing line,
// and only the second is a launcher with homing.
const std::string kWeapons =
    "count: 3\n"
    "// a plain gun\n"
    "id: 1\ndamage: 5\ninterval: 0.2\nspeed: 600\nhit: 2\nsprite: 7\nframes: 3\noffset: 10 -4\n"
    "frametime: 0.05\nlaunch: -1\n"
    "id: 2\ndamage: 0\ninterval: 1.5\nspeed: 0\nhit: 0\nsprite: 0\nframes: 1\noffset: 0 0\n"
    "frametime: 0.1\nlaunch: 21\nhoming: 1\n"
    "id: 3\ndamage: 1\ninterval: 0.5\nspeed: 100\nhit: 4\nsprite: 1\nframes: 2\noffset: 1 2\n"
    "frametime: 0.1\nlaunch: -1\n";

class Weapons : public ArmsTest {
protected:
    void SetUp() override {
        ArmsTest::SetUp();
        // Runs after the base setup, so every test starts from these three definitions.
        CKWeapon::LoadWeaponsFromMemory(kWeapons.data(), kWeapons.size());
    }
};

TEST_F(Weapons, FileValuesInTheirOrderAndHomingOnlyForLaunchers) {
    ASSERT_EQ(g_WeaponDefs.size(), 3u);
    const WeaponDef& gun = g_WeaponDefs[1];
    EXPECT_FLOAT_EQ(gun.damage, 5.0f);
    EXPECT_FLOAT_EQ(gun.interval, 0.2f);
    EXPECT_FLOAT_EQ(gun.bulletSpeed, 600.0f);
    EXPECT_EQ(gun.hitEffectType, 2);
    EXPECT_EQ(gun.spriteId, 7);
    EXPECT_EQ(gun.spriteFrameCount, 3);
    EXPECT_FLOAT_EQ(gun.spriteOffsetX, 10.0f);
    EXPECT_FLOAT_EQ(gun.spriteOffsetY, -4.0f);
    EXPECT_FLOAT_EQ(gun.spriteFrameTime, 0.05f);
    EXPECT_EQ(gun.launchShipType, -1);
    EXPECT_EQ(gun.homing, 0);
    EXPECT_EQ(g_WeaponDefs[2].launchShipType, 21);
    EXPECT_EQ(g_WeaponDefs[2].homing, 1);
    // The gun read no homing line: the next record starts right after it.
    EXPECT_FLOAT_EQ(g_WeaponDefs[3].bulletSpeed, 100.0f);
    EXPECT_EQ(g_WeaponDefs[3].hitEffectType, 4);
}

TEST_F(Weapons, DamagedFilesReadWhatTheyHold) {
    struct Case {
        const char* label;
        std::string text;
        size_t defs;
    } cases[] = {
        {"repeated id replaces", "count: 2\nid: 4\ndamage: 1\nid: 4\ndamage: 9\n", 1},
        {"count beyond the data stops at its end", "count: 2000000000\nid: 5\ndamage: 1\n", 1},
        {"negative count", "count: -3\nid: 5\n", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        // Each load replaces the definitions from the load before, so the size checks only this
        // case's text.
        CKWeapon::LoadWeaponsFromMemory(c.text.data(), c.text.size());
        EXPECT_EQ(g_WeaponDefs.size(), c.defs) << c.label;
    }
    // The five bare lines hold damage through sprite by their position, so the frames line lands
    // in its place and is held to kMaxSpriteFrames.
    const std::string huge = "count: 1\nid: 6\n1\n1\n1\n1\n1\nframes: 99999999\n";
    CKWeapon::LoadWeaponsFromMemory(huge.data(), huge.size());
    EXPECT_EQ(g_WeaponDefs[6].spriteFrameCount, kMaxSpriteFrames);
}

TEST_F(Weapons, ConstructionCopiesTheDefinitionAndHidesTheMuzzle) {
    CKWeapon weapon(1, true);
    EXPECT_TRUE(weapon.IsDefined());
    EXPECT_FLOAT_EQ(weapon.GetInterval(), 0.2f);
    EXPECT_EQ(weapon.GetSpriteId(), 7);
    EXPECT_FLOAT_EQ(weapon.GetSpriteOffset().x, 10.0f);
    EXPECT_EQ(weapon.GetLaunchShipType(), -1);
    EXPECT_EQ(weapon.GetSprite().GetFrameCount(), 3);
    EXPECT_EQ(weapon.GetSprite().GetCurrentFrame(), 0);
    // The muzzle sprite is a one-shot that waits on frame 0 until a shot starts it.
    EXPECT_TRUE(weapon.GetSprite().IsOneShot());
    EXPECT_FALSE(weapon.GetSprite().IsPlaying());
}

TEST_F(Weapons, FiresWhenTheFlagTurnsOnThenOncePerIntervalNeverTwiceInOneUpdate) {
    CKWeapon weapon(1, true);
    weapon.SetPlacement(D3DXVECTOR2(100.0f, 50.0f), D3DXVECTOR2(1.0f, 0.0f));
    weapon.Update(0.1f);
    EXPECT_TRUE(g_PlayerBullets.empty()) << "not firing: the timer does not run";
    weapon.SetFiring(true);
    // Turning the flag on puts the timer straight to the interval, so the Update(0) that follows
    // fires at once.
    EXPECT_FLOAT_EQ(weapon.GetTimer(), 0.2f);
    weapon.Update(0.0f);
    ASSERT_EQ(g_PlayerBullets.size(), 1u);
    EXPECT_TRUE(weapon.GetSprite().IsPlaying());
    const Bullet& b = g_PlayerBullets[0];
    EXPECT_FLOAT_EQ(b.x, 100.0f);
    EXPECT_FLOAT_EQ(b.prevX, 100.0f);
    EXPECT_FLOAT_EQ(b.prevY, 50.0f);
    EXPECT_FLOAT_EQ(b.dirX, 1.0f);
    EXPECT_FLOAT_EQ(b.speed, 600.0f);
    EXPECT_FLOAT_EQ(b.damage, 5.0f);
    EXPECT_EQ(b.weaponId, 1);
    EXPECT_EQ(b.hitEffectType, 2);
    EXPECT_NE(b.sprite, nullptr);
    EXPECT_TRUE(g_EnemyBullets.empty());

    const float steps[] = {0.1f, 0.1f, 0.1f, 5.0f, 0.05f};
    // With a 0.2 s interval, two 0.1 s steps fire the second bullet, the third does not, and the 5
    // s step fires only once however many intervals it spans.
    const size_t expected[] = {1, 2, 2, 3, 3};
    for (size_t i = 0; i < std::size(steps); ++i) {
        weapon.Update(steps[i]);
        EXPECT_EQ(g_PlayerBullets.size(), expected[i]) << "step " << i;
    }
    // Setting the same flag again does not restart the interval.
    weapon.SetFiring(true);
    weapon.Update(0.05f);
    EXPECT_EQ(g_PlayerBullets.size(), 3u);
}

TEST_F(Weapons, EnemyWeaponsFillTheEnemyList) {
    CKWeapon weapon(3, false);
    weapon.SetFiring(true);
    weapon.Update(0.01f);
    EXPECT_EQ(g_EnemyBullets.size(), 1u);
    EXPECT_TRUE(g_PlayerBullets.empty());
}

// Both a weapon whose id is absent from the map and one built after the map is cleared report
// IsDefined false and add nothing to any list.
TEST_F(Weapons, AWeaponWithoutADefinitionNeverFires) {
    // An id the file lacks: a zero definition is added (launch type 0),
    // but the weapon launches nothing.
    CKWeapon unknown(99, true);
    EXPECT_FALSE(unknown.IsDefined());
    EXPECT_EQ(g_WeaponDefs.count(99), 1u);
    EXPECT_EQ(unknown.GetLaunchShipType(), 0);
    unknown.SetFiring(true);
    for (int i = 0; i < 10; ++i) unknown.Update(0.016f);
    EXPECT_TRUE(g_PlayerBullets.empty());
    EXPECT_TRUE(g_PendingEnemies.empty());
    // A later weapon of that id finds the added zero definition in the map,
    // and is just as silent.
    CKWeapon later(99, false);
    EXPECT_FALSE(later.IsDefined());
    later.SetFiring(true);
    for (int i = 0; i < 10; ++i) later.Update(0.016f);
    EXPECT_TRUE(g_EnemyBullets.empty());
    EXPECT_TRUE(g_PendingEnemies.empty());

    // No weapons file at all: zero values, and silent as well.
    g_WeaponDefs.clear();
    CKWeapon bare(1, false);
    EXPECT_FALSE(bare.IsDefined());
    EXPECT_FLOAT_EQ(bare.GetInterval(), 0.0f);
    EXPECT_EQ(bare.GetSpriteId(), 0);
    EXPECT_EQ(bare.GetHoming(), 0);
    bare.SetFiring(true);
    bare.Update(0.016f);
    EXPECT_TRUE(g_EnemyBullets.empty());
    EXPECT_TRUE(g_WeaponDefs.empty());
}

// Start and previous point are the same, as in a freshly fired bullet; each test bullet carries
// its own sprite.
Bullet MakeBullet(float x, float y, float dirX, float dirY, float speed) {
    Bullet b;
    b.x = b.prevX = x;
    b.y = b.prevY = y;
    b.dirX = dirX;
    b.dirY = dirY;
    b.speed = speed;
    b.sprite = new CKSprite2D();
    return b;
}

TEST_F(Weapons, BulletsDieBeyondTheMarginAndAreRemovedInTheNextUpdate) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* label;
        float x, y;
        bool dead;
    } cases[] = {
        {"right boundary stays", 720.0f, 100.0f, false},
        {"beyond the right", 720.5f, 100.0f, true},
        {"left boundary stays", -80.0f, 100.0f, false},
        {"beyond the left", -80.5f, 100.0f, true},
        {"beyond the top", 10.0f, -81.0f, true},
        {"bottom boundary stays", 10.0f, 560.0f, false},
        {"beyond the bottom", 10.0f, 561.0f, true},
        {"not a number", nan, 100.0f, true},
        {"endless", 10.0f, inf, true},
    };
    // The bounds are x from -80 to 720 and y from -80 to 560, edges included; NaN and infinite
    // positions count as outside.
    for (const Case& c : cases) {
        // Speed 0: the update keeps the place; the test is on the point.
        g_EnemyBullets.push_back(MakeBullet(c.x, c.y, 1.0f, 0.0f, 0.0f));
        // The first update only marks a bullet dead and the second removes it, so the list still
        // holds one bullet here.
        UpdateBullets(g_EnemyBullets, 0.016f);
        ASSERT_EQ(g_EnemyBullets.size(), 1u) << c.label;
        EXPECT_EQ(g_EnemyBullets[0].dead, c.dead) << c.label;
        UpdateBullets(g_EnemyBullets, 0.016f);
        EXPECT_EQ(g_EnemyBullets.size(), c.dead ? 0u : 1u) << c.label;
        ClearBullets(g_EnemyBullets);
    }
}

TEST_F(Weapons, BulletsMoveByCappedTimeAndKeepTheirPreviousPoint) {
    g_PlayerBullets.push_back(MakeBullet(100.0f, 100.0f, 0.6f, 0.8f, 100.0f));
    // 0.1 s at speed 100 along (0.6, 0.8) moves the bullet by 6 and 8 from (100, 100).
    UpdateAllBullets(0.5f);  // held to 0.1 s
    const Bullet& b = g_PlayerBullets[0];
    EXPECT_FLOAT_EQ(b.prevX, 100.0f);
    EXPECT_FLOAT_EQ(b.prevY, 100.0f);
    EXPECT_FLOAT_EQ(b.x, 106.0f);
    EXPECT_FLOAT_EQ(b.y, 108.0f);
    EXPECT_FLOAT_EQ(b.age, 0.1f);
}

TEST_F(Weapons, AMotionlessBulletDiesOfAge) {
    g_PlayerBullets.push_back(MakeBullet(300.0f, 200.0f, 0.0f, 0.0f, 0.0f));
    int updates = 0;
    // The 1000-update cap turns a bullet that never dies into a failure instead of an endless
    // loop; since each update is capped at 0.1 s, over 150 updates means the bullet lived more
    // than 15 s.
    while (!g_PlayerBullets.empty() && updates < 1000) {
        UpdateAllBullets(0.1f);
        ++updates;
    }
    EXPECT_TRUE(g_PlayerBullets.empty());
    EXPECT_GT(updates, 150) << "a slow bullet still has time to cross the screen";
}

TEST_F(Weapons, ClearingEmptiesBothListsAndTheBonuses) {
    g_PlayerBullets.push_back(MakeBullet(1.0f, 1.0f, 1.0f, 0.0f, 1.0f));
    g_EnemyBullets.push_back(MakeBullet(1.0f, 1.0f, 1.0f, 0.0f, 1.0f));
    Bonus bonus;
    bonus.sprite = new CKSprite2D();
    g_Bonuses.push_back(bonus);
    // One call empties both bullet lists and the bonus list.
    ClearBulletsAndBonuses();
    EXPECT_TRUE(g_PlayerBullets.empty());
    EXPECT_TRUE(g_EnemyBullets.empty());
    EXPECT_TRUE(g_Bonuses.empty());
}

TEST_F(Weapons, AMissingFileLeavesNoDefinitions) {
    CKWeapon::LoadWeapons("weapons.txt");
    EXPECT_TRUE(g_WeaponDefs.empty());
    // LoadWeapons looks for the name under data/; loading from there must log nothing mentioning
    // the weapons file.
    testfiles::WriteFile("data/weapons.txt", kWeapons);
    CKWeapon::LoadWeapons("weapons.txt");
    EXPECT_EQ(g_WeaponDefs.size(), 3u);
    EXPECT_EQ(testfiles::ReadLog().find("weapons"), std::string::npos);
}

}  // namespace
