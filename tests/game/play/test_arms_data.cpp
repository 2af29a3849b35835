// The shipped weapons, bonus, waves and layers files read through the game's
// own loaders: every record the count announces arrives, every named path
// loads, every layer set finds both windows of each layer in "backs.int",
// and every random spawn area gives an off-screen point.
#include <filesystem>
#include <memory>

#include "engine/graphics/KSpline.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KInterface.h"
#include "tests/game/play/ArmsTestSupport.h"
#include "tests/TestFiles.h"

namespace fs = std::filesystem;

namespace {

using armstest::ArmsTest;

class ShippedArms : public ArmsTest {
protected:
    void SetUp() override {
        ArmsTest::SetUp();
        testfiles::LinkTree(fs::path(QM_SOURCE_DIR) / "data", "data");
    }
    // The count the file announces on its first value line.
    static int DeclaredCount(const char* file) {
        const std::string text = testfiles::ReadFile(fs::path("data") / file);
        CKDefReader reader(text.data(), text.size());
        return reader.Int();
    }
};

TEST_F(ShippedArms, EveryAnnouncedRecordIsRead) {
    CKWeapon::LoadWeapons("weapons.txt");
    LoadBonuses("bonus.txt");
    CKEnemyWave::LoadWaves("waves.txt");
    CKBackLayers::LoadLayers("layers.txt");
    EXPECT_EQ(g_WeaponDefs.size(), static_cast<size_t>(DeclaredCount("weapons.txt")));
    EXPECT_EQ(g_BonusDefs.size(), static_cast<size_t>(DeclaredCount("bonus.txt")));
    EXPECT_EQ(g_WaveDefs.size(), static_cast<size_t>(DeclaredCount("waves.txt")));
    EXPECT_EQ(g_LayerDefs.size(), static_cast<size_t>(DeclaredCount("layers.txt")));
    for (int id = 0; id < 5; ++id) EXPECT_EQ(g_BonusDefs.count(id), 1u) << "bonus " << id;
    for (const auto& [id, def] : g_WeaponDefs) {
        EXPECT_GT(def.interval, 0.0f) << "weapon " << id;
        if (def.launchShipType == -1) {
            EXPECT_GT(def.bulletSpeed, 0.0f) << "weapon " << id;
        }
    }
}

TEST_F(ShippedArms, EveryPathLoadsAndEveryAreaGivesAnOffScreenPoint) {
    CKEnemyWave::LoadWaves("waves.txt");
    ASSERT_FALSE(g_WaveDefs.empty());
    for (const CKSpline* spline : g_WaveSplines) EXPECT_GT(spline->GetSegmentCount(), 0u);
    const float right = static_cast<float>(g_Config.ScreenWidth) + 2.0f * 30.0f;
    for (const auto& [id, def] : g_WaveDefs) {
        if (def.fixedPosition != 0) continue;
        // A ship of radius 30 from an area that reaches beyond the screen:
        // the bounded draw never has to fall back.
        const bool beyondRight = std::max(def.x1, def.x2) >= right;
        const bool aboveOrBelow = std::min(def.y1, def.y2) <= -60.0f ||
                                  std::max(def.y1, def.y2) >= static_cast<float>(g_Config.ScreenHeight) + 60.0f;
        EXPECT_TRUE(beyondRight || aboveOrBelow) << "wave " << id;
    }
}

TEST_F(ShippedArms, EveryLayerSetFindsAllItsWindows) {
    CKBackLayers::LoadLayers("layers.txt");
    CKLoader loader;
    std::unique_ptr<CKInterface> backs(loader.LoadInterface("backs.int"));
    ASSERT_NE(backs, nullptr);
    std::vector<int> ids;
    for (const auto& [id, layers] : g_LayerDefs) ids.push_back(id);
    for (int id : ids) {
        CKBackLayers set(id, backs.get());
        EXPECT_EQ(set.GetTiles().size(), g_LayerDefs[id].size()) << "set " << id;
        EXPECT_GT(set.GetMaxSpeed(), 0.0f) << "set " << id;
    }
    EXPECT_EQ(testfiles::ReadLog().find("can't"), std::string::npos) << testfiles::ReadLog();
}

}  // namespace
