// Enemy waves: the definitions file with its paths, the spawn schedule, the
// placement off screen and its bound.
#include <cmath>

#include "engine/graphics/KSpline.h"
#include "tests/game/play/ArmsTestSupport.h"

namespace {

using armstest::ArmsTest;

std::string WaveText(int id, const char* spline, const char* corner1, const char* corner2, int fixed,
                     int behaviour = 2) {
    return "id: " + std::to_string(id) + "\nbehaviour: " + std::to_string(behaviour) + "\nspline: " + spline +
           "\naccel: 12.5\nthreshold: 0.4\nfrom: " + corner1 + "\nto: " + corner2 +
           "\nfixed: " + std::to_string(fixed) + "\n";
}

class Waves : public ArmsTest {
protected:
    void Load(const std::string& text) { CKEnemyWave::LoadWavesFromMemory(text.data(), text.size()); }
};

TEST_F(Waves, FileValuesInTheirOrderAndOnePathPerFileName) {
    Load("count: 4\n" + WaveText(1, "none", "700 100", "800 300", 0) +
         WaveText(2, "  spline3.spl  ", "650 -10", "660 490", 1, 16) + WaveText(3, "None", "1 2", "3 4", 0) +
         WaveText(4, "spline3.spl", "1 2", "3 4", 0));
    ASSERT_EQ(g_WaveDefs.size(), 4u);
    const WaveDef& w = g_WaveDefs[1];
    EXPECT_EQ(w.id, 1);
    EXPECT_EQ(w.behaviour, 2);
    EXPECT_EQ(w.spline, nullptr);
    EXPECT_FLOAT_EQ(w.acceleration, 12.5f);
    EXPECT_FLOAT_EQ(w.threshold, 0.4f);
    EXPECT_FLOAT_EQ(w.x1, 700.0f);
    EXPECT_FLOAT_EQ(w.y1, 100.0f);
    EXPECT_FLOAT_EQ(w.x2, 800.0f);
    EXPECT_FLOAT_EQ(w.y2, 300.0f);
    EXPECT_EQ(w.fixedPosition, 0);
    EXPECT_EQ(g_WaveDefs[2].behaviour, 16);
    EXPECT_EQ(g_WaveDefs[2].fixedPosition, 1);
    // "None" is a file name; each distinct name gets one path, loaded or
    // not, which every definition naming it shares.
    ASSERT_EQ(g_WaveSplines.size(), 2u);
    EXPECT_EQ(g_WaveDefs[2].spline, g_WaveSplines[0]);
    EXPECT_EQ(g_WaveDefs[3].spline, g_WaveSplines[1]);
    EXPECT_EQ(g_WaveDefs[4].spline, g_WaveSplines[0]);
    EXPECT_EQ(g_WaveSplines[0]->GetSegmentCount(), 0u);

    CKEnemyWave::ClearWaves();
    EXPECT_TRUE(g_WaveSplines.empty());
    EXPECT_TRUE(g_WaveDefs.empty());
}

TEST_F(Waves, ARepeatedIdReplacesAndACutFileEndsEarly) {
    Load("count: 900000000\n" + WaveText(5, "none", "1 1", "2 2", 0, 3) + WaveText(5, "none", "1 1", "2 2", 0, 4));
    ASSERT_EQ(g_WaveDefs.size(), 1u);
    EXPECT_EQ(g_WaveDefs[5].behaviour, 4);
}

TEST_F(Waves, RecordsNamingOnePathHoldOneCopyOfIt) {
    // A large file of records that all name the same path (many of them
    // replacing each other) keeps one path, not one per record.
    std::string text = "count: 3000\n";
    for (int i = 0; i < 3000; ++i) text += WaveText(i % 7, i % 2 ? "spline1.spl" : "spline2.spl", "1 1", "2 2", 0);
    Load(text);
    EXPECT_EQ(g_WaveDefs.size(), 7u);
    ASSERT_EQ(g_WaveSplines.size(), 2u);
    for (const auto& [id, def] : g_WaveDefs) EXPECT_NE(def.spline, nullptr) << id;
}

TEST_F(Waves, AMissingFileLeavesNoDefinitionsAndWavesGetZeroFields) {
    CKEnemyWave::LoadWaves("waves.txt");
    EXPECT_TRUE(g_WaveDefs.empty());
    CKEnemyWave wave(7);
    EXPECT_EQ(wave.GetDef().id, 0);
    EXPECT_EQ(wave.GetDef().behaviour, 0);
    EXPECT_EQ(wave.GetDef().spline, nullptr);
    EXPECT_FLOAT_EQ(wave.GetDef().x2, 0.0f);
    EXPECT_EQ(wave.GetCount(), 0);
    EXPECT_FALSE(wave.IsActive());
    EXPECT_TRUE(g_WaveDefs.empty());
}

TEST_F(Waves, AnIdAbsentFromTheFileGetsAZeroDefinition) {
    Load("count: 1\n" + WaveText(1, "none", "700 100", "800 300", 0));
    CKEnemyWave wave(9);
    EXPECT_EQ(g_WaveDefs.count(9), 1u);
    EXPECT_EQ(wave.GetDef().behaviour, 0);
    EXPECT_FLOAT_EQ(wave.GetDef().threshold, 0.0f);
}

TEST_F(Waves, SpawnsOneShipWhenTheSummedFrameTimeReachesTheInterval) {
    Load("count: 1\n" + WaveText(1, "none", "700 100", "800 300", 0));
    CKEnemyWave wave(1);
    wave.Start(3, 0.25f, 22);
    EXPECT_TRUE(wave.IsActive());
    std::vector<int> spawnedAt;
    for (int update = 1; update <= 12; ++update) {
        const int before = wave.GetSpawned();
        wave.Update(0.1f);
        if (wave.GetSpawned() != before) spawnedAt.push_back(update);
    }
    EXPECT_EQ(spawnedAt, (std::vector<int>{3, 6, 9}));
    EXPECT_TRUE(wave.IsDone());

    CKEnemyWave none(1);
    none.Start(0, 0.1f, 22);
    EXPECT_TRUE(none.IsDone());
    none.Update(1.0f);
    EXPECT_EQ(none.GetSpawned(), 0);
}

TEST_F(Waves, PlacementOffScreenByTwoRadii) {
    Load("count: 3\n" + WaveText(1, "none", "700 100", "800 300", 0) + WaveText(2, "none", "100 50", "200 60", 1) +
         WaveText(3, "none", "0 0", "600 400", 0));
    // (700, 100)-(800, 300) with r = 20: every point has x >= 680, so the
    // first pair of draws is taken, x drawn first.
    MsSrand(11);
    const float u = static_cast<float>(MsRand()) / 32767.0f, v = static_cast<float>(MsRand()) / 32767.0f;
    MsSrand(11);
    const D3DXVECTOR2 p = CKEnemyWave(1).ChoosePosition(20.0f);
    EXPECT_FLOAT_EQ(p.x, 700.0f + 100.0f * u);
    EXPECT_FLOAT_EQ(p.y, 100.0f + 200.0f * v);

    // A fixed position is taken as it stands, even on screen.
    const D3DXVECTOR2 fixed = CKEnemyWave(2).ChoosePosition(20.0f);
    EXPECT_FLOAT_EQ(fixed.x, 100.0f);
    EXPECT_FLOAT_EQ(fixed.y, 50.0f);

    // An area wholly on screen can never give a point: after a bounded
    // number of draws the ship starts right of the screen at a drawn height.
    const D3DXVECTOR2 fallback = CKEnemyWave(3).ChoosePosition(20.0f);
    EXPECT_FLOAT_EQ(fallback.x, 680.0f);
    EXPECT_GE(fallback.y, 0.0f);
    EXPECT_LE(fallback.y, 400.0f);

    // No definitions at all: the zero area, still bounded.
    CKEnemyWave::ClearWaves();
    const D3DXVECTOR2 zero = CKEnemyWave(4).ChoosePosition(5.0f);
    EXPECT_FLOAT_EQ(zero.x, 650.0f);
    EXPECT_FLOAT_EQ(zero.y, 0.0f);
}

TEST_F(Waves, PlacementAboveOrBelowTheScreen) {
    Load("count: 1\n" + WaveText(1, "none", "0 -100", "600 -100", 0));
    const D3DXVECTOR2 p = CKEnemyWave(1).ChoosePosition(10.0f);
    EXPECT_FLOAT_EQ(p.y, -100.0f);
    EXPECT_LE(p.x, 600.0f);
}

}  // namespace
