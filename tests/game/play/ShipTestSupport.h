// Shared set-up of the ship, behaviour, world and player-control tests: the
// gameplay globals back to a known empty state, a fixed random seed, and
// ship definitions made in code.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/ui/KWindow.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"
#include "platform/system/MsRand.h"
#include "tests/TestDir.h"
#include "tests/TestFiles.h"

// Runs both before and after each test, so every test starts from, and leaves behind, the same
// empty world; pending enemies are deleted before the remaining ships are cleared.
inline void ResetWorld() {
    DeleteShipList(g_PendingEnemies);
    ClearAllShips();
    g_ShipDefs.clear();
    g_WeaponDefs.clear();
    // Each bullet's sprite is released and then deleted, bullets without a sprite are skipped, and
    // the list is emptied so no pointer to a freed sprite stays behind.
    for (std::vector<Bullet>* list : {&g_PlayerBullets, &g_EnemyBullets}) {
        for (Bullet& b : *list) {
            if (!b.sprite) continue;
            b.sprite->Release();
            delete b.sprite;
        }
        list->clear();
    }
    g_Config = kDefaultConfig;
    g_CommandManager.Clear();
    for (PlayerState& player : g_Players) player = PlayerState{};
    g_ShakeAmount = 0.0f;
    // The renderer is a shared instance, so its finished flag and fade state (set to 1) must be
    // reset here or one test's level end would leak into the next.
    CKShipRenderer::GetInstance()->SetFinished(false);
    CKShipRenderer::GetInstance()->SetFadeState(1);
    // Seed 1 makes the random draws the same in every test.
    MsSrand(1);
}

// A definition with only the values most tests care about.
inline ShipDef MakeDef(int id, float health, float speed, float radius, float collisionDamage = 0.0f) {
    // Every field not set here keeps its default; explosion type 1 and wreck type 2 are fixed for
    // all tests.
    ShipDef def;
    def.id = id;
    def.health = health;
    def.speed = speed;
    def.radius = radius;
    def.collisionDamage = collisionDamage;
    def.explosionType = 1;
    def.corpseType = 2;
    return def;
}

inline void AddSprites(int id, int count) {
    // Appends rather than replaces: count 3 adds sprite ids 100, 101 and 102, each two frames of
    // 0.1 s.
    for (int i = 0; i < count; ++i) {
        ShipSpriteDef s;
        s.spriteId = 100 + i;
        s.frameCount = 2;
        s.frameTime = 0.1f;
        g_ShipDefs[id].sprites.push_back(s);
    }
}

inline Bullet MakeBullet(float x, float y, float prevX, float prevY, float damage) {
    Bullet b;
    b.x = x;
    b.y = y;
    b.prevX = prevX;
    b.prevY = prevY;
    b.damage = damage;
    return b;
}

class ShipTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnterTestDir();
        ResetLog();
        ResetWorld();
    }
    void TearDown() override {
        ResetWorld();
        [[maybe_unused]] int rc = chdir(QM_TEST_WORK_DIR);
    }
    // A non-player enemy of the type placed at (x, y).
    static CKShip* Enemy(int type, float x, float y) {
        CKShip* ship = CreateShip(type, 0, false, false);
        // The position is set after creation, so it replaces wherever the ship was first placed.
        ship->SetPosition(x, y);
        return ship;
    }
    static bool Posted(const char* channel, const char* name) {
        // A channel with no list counts as nothing posted, so the result is false.
        if (auto* list = g_CommandManager.GetCommands(channel))
            for (const CommandRecord& c : *list)
                if (c.name == name) return true;
        return false;
    }
    static size_t CountPosted(const char* channel) {
        auto* list = g_CommandManager.GetCommands(channel);
        return list ? list->size() : 0;
    }
};
