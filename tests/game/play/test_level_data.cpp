// The shipped level files, explosions and wrecks read through the level
// screen: every level loads a script whose layer sets, waves, bonuses and
// ship types exist; every pooled explosion and wreck finds a template for
// each of its frames; the display finds all its windows.
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "game/play/KBackLayers.h"
#include "game/play/KEnemyWave.h"
#include "tests/game/play/LevelTestSupport.h"
#include "tests/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// SetUp links the shipped levels directory and each data file under data, clears the world, loads
// weapons, bonuses, ships, layer sets and waves into their globals, then has the renderer
// singleton Init itself.
class ShippedLevels : public screentest::ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        const fs::path data = fs::path(QM_SOURCE_DIR) / "data";
        testfiles::LinkTree(data / "levels", "data/levels");
        for (const char* file : {"ships.txt", "weapons.txt", "bonus.txt", "boom.txt", "corpse.txt", "waves.txt",
                                 "layers.txt"})
            fs::create_symlink(data / file, fs::path("data") / file);
        leveltest::ResetWorld();
        CKWeapon::LoadWeapons("weapons.txt");
        LoadBonuses("bonus.txt");
        CKShip::LoadShips("ships.txt");
        CKBackLayers::LoadLayers("layers.txt");
        CKEnemyWave::LoadWaves("waves.txt");
        m_Screen = CKShipRenderer::GetInstance();
        m_Screen->Init();
    }
    void TearDown() override {
        // TearDown clears the world first, then unloads the renderer and the waves, so nothing
        // loaded here carries into the next test.
        leveltest::ResetWorld();
        m_Screen->Unload();
        CKEnemyWave::ClearWaves();
        ScratchTest::TearDown();
    }
    // Formats a template name from up to two numbers; a format with fewer conversions ignores the
    // rest, so "ship%d" uses only a and "grav" neither.
    bool HasTemplate(const char* format, int a, int b) const {
        char name[64];
        std::snprintf(name, sizeof(name), format, a, b);
        return m_Screen->GetWindow(name) != nullptr;
    }
    CKShipRenderer* m_Screen = nullptr;
};

TEST_F(ShippedLevels, EveryLevelLoadsAScriptOfKnownParts) {
    // For each level in turn: it loads with a positive length, its first layer set starts at
    // fraction 0, and every layer set, bonus, wave and ship type it names is defined.
    for (int level = 0; level < kLevelCount; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        ASSERT_TRUE(m_Screen->LoadLevel(level));
        EXPECT_GT(m_Screen->GetLength(), 0.0f);
        ASSERT_FALSE(m_Screen->GetLayers().empty());
        EXPECT_FLOAT_EQ(m_Screen->GetLayers()[0]->GetStartFraction(), 0.0f);
        for (CKBackLayers* set : m_Screen->GetLayers()) EXPECT_EQ(g_LayerDefs.count(set->GetSetId()), 1u);
        float weights = 0.0f;
        for (const BonusWeight& w : m_Screen->GetBonusWeights()) {
            EXPECT_EQ(g_BonusDefs.count(w.id), 1u) << "bonus " << w.id;
            weights += w.weight;
        }
        // The bonus weights may sum to at most 1; the extra 0.0001 allows for float rounding in
        // the sum.
        EXPECT_LE(weights, 1.0001f);
        ASSERT_FALSE(m_Screen->GetSchedule().empty());
        for (const WaveSpawn& spawn : m_Screen->GetSchedule()) {
            EXPECT_EQ(g_WaveDefs.count(spawn.waveId), 1u) << "wave " << spawn.waveId;
            EXPECT_EQ(g_ShipDefs.count(spawn.shipType), 1u) << "ship " << spawn.shipType;
            EXPECT_GT(spawn.shipCount, 0);
        }
    }
    // Any load failure written to the log with "Can't" fails the test, and the whole log is
    // printed with it.
    EXPECT_EQ(testfiles::ReadLog().find("Can't"), std::string::npos) << testfiles::ReadLog();
}

TEST_F(ShippedLevels, EveryPooledFrameHasItsTemplateAndTheDisplayItsWindows) {
    ASSERT_FALSE(m_Screen->GetExplosions().empty());
    ASSERT_FALSE(m_Screen->GetCorpses().empty());
    for (auto& [type, pool] : m_Screen->GetExplosions()) {
        ASSERT_FALSE(pool.empty()) << "explosion " << type;
        // A pool's frame count comes from its first wreck's sprite; an explosion of type 3 with
        // four frames needs boom3_0 through boom3_3.
        for (int frame = 0; frame < pool[0].sprite.GetFrameCount(); ++frame)
            EXPECT_TRUE(HasTemplate("boom%d_%d", type, frame)) << type << "_" << frame;
    }
    for (auto& [type, pool] : m_Screen->GetCorpses()) {
        ASSERT_FALSE(pool.empty()) << "wreck " << type;
        for (int frame = 0; frame < pool[0].sprite.GetFrameCount(); ++frame)
            EXPECT_TRUE(HasTemplate("corpse%d_%d", type, frame)) << type << "_" << frame;
        // Each wreck's own explosion type must be pooled as well.
        EXPECT_EQ(m_Screen->GetExplosions().count(pool[0].explosionType), 1u) << "wreck " << type;
    }
    // Fragments, which every shot wreck throws.
    EXPECT_EQ(m_Screen->GetCorpses().count(5), 1u);
    for (const auto& [type, def] : g_ShipDefs) {
        // Every defined ship needs a "ship<type>" template and a pooled explosion.
        EXPECT_TRUE(HasTemplate("ship%d", type, 0)) << "ship " << type;
        EXPECT_EQ(m_Screen->GetExplosions().count(def.explosionType), 1u) << "ship " << type;
        // Wreck -1: the ship leaves none (drones, missiles).
        EXPECT_TRUE(def.corpseType == -1 || m_Screen->GetCorpses().count(def.corpseType) == 1u) << "ship " << type;
    }
    EXPECT_TRUE(HasTemplate("grav", 0, 0));
    EXPECT_NE(m_Screen->GetWindow("info"), nullptr);
    // Drawing the first frames of a level asks for every display window.
    ASSERT_TRUE(m_Screen->LoadLevel(0));
    // Ten updates of 0.1 s draw one second of level 0; the log must then hold no "Missing" window.
    for (int i = 0; i < 10; ++i) m_Screen->Update(0.1f);
    EXPECT_EQ(testfiles::ReadLog().find("Missing"), std::string::npos) << testfiles::ReadLog();
}

}  // namespace
