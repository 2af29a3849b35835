// Shared fixture of the weapon, bonus, wave and layer tests: each test in a
// folder of its own, default settings, a seeded rand and an empty world,
// bullet lists, bonus list and definition maps before and after.
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "game/play/KBackLayers.h"
#include "game/play/KBonus.h"
#include "game/play/KDefReader.h"
#include "game/play/KEnemyWave.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"
#include "platform/system/MsRand.h"
#include "tests/TestDir.h"
#include "tests/TestFiles.h"

namespace armstest {

inline void DeleteShips(std::vector<CKShip*>& list) {
    for (CKShip* ship : list) delete ship;
    list.clear();
}

// Everything the arms modules and their callers leave behind.
inline void ResetWorld() {
    ClearBulletsAndBonuses();
    g_WeaponDefs.clear();
    g_BonusDefs.clear();
    g_ShipDefs.clear();
    CKEnemyWave::ClearWaves();
    g_LayerDefs.clear();
    DeleteShips(g_Enemies);
    DeleteShips(g_PendingEnemies);
    DeleteShips(g_Player1Wingmen);
    DeleteShips(g_Player2Wingmen);
    delete g_Player1Ship;
    delete g_Player2Ship;
    for (PlayerState& player : g_Players) player = PlayerState{};
    CKShipRenderer::GetInstance()->SetDrops(0.0f);
}

class ArmsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnterTestDir();
        ResetLog();
        g_Config = kDefaultConfig;
        MsSrand(1);
        ResetWorld();
    }
    void TearDown() override {
        ResetWorld();
        [[maybe_unused]] int rc = chdir(QM_TEST_WORK_DIR);
    }
};

// Reads a definition text through the loader's in-memory entry point.
template <class Fn>
void LoadText(Fn load, const std::string& text) {
    load(text.data(), text.size());
}

}  // namespace armstest
