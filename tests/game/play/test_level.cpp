// The level script: reading the level file, the clock, the wave schedule,
// the end rules with their commands and unlock, the layer changes behind
// the wall, bonus-drop choice, and the level file that cannot be read.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/KCommandManager.h"
#include "game/play/KBackLayers.h"
#include "game/play/KEnemyWave.h"
#include "tests/game/play/LevelTestSupport.h"

namespace {

using leveltest::LevelTest;
using screentest::Commands;

// A level file: length, end mode, layer sets, drops, weights and waves.
std::string LevelFile(float length, int endMode, const std::string& layers = "layers: 0\n",
                      const std::string& waves = "waves: 0\n",
                      const std::string& drops = "chance: 0.5\nmax: 3\nweights: 0\n") {
    // The fields are joined in the order length, mode, layers, drops, waves, which is the order
    // the reader takes them in. The defaults give no layers, no waves, chance 0.5, a limit of 3
    // drops and no weights.
    return "length: " + std::to_string(length) + "\nmode: " + std::to_string(endMode) + "\n" + layers + drops + waves;
}

class LevelScript : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        m_Screen->Init();
    }
    // ASSERT_TRUE inside this void helper ends only the helper. A failed load still fails the
    // test, but the test body goes on.
    void Load(const std::string& text) { ASSERT_TRUE(m_Screen->LoadLevelFromMemory(text.data(), text.size())); }
    // Updates of the level script; the frame's commands expire after each.
    void Run(int updates, float dt = 0.1f) {
        // Runs one Step per update and discards the posted commands.
        for (int i = 0; i < updates; ++i) Step(dt);
    }
    // Returns the change_game_mode records and the change_interface records (prefixed "interface
    // ") posted by this update. Calling g_CommandManager.Update afterwards expires them, so each
    // Step reports only its own.
    std::vector<std::string> Step(float dt = 0.1f) {
        m_Screen->UpdateLevel(dt);
        std::vector<std::string> posted = Commands("change_game_mode");
        for (const std::string& c : Commands("change_interface")) posted.push_back("interface " + c);
        g_CommandManager.Update();
        return posted;
    }
};

// Two layer sets, two weights and two waves read in file order. The layers start hidden, and a
// fresh script is unfinished with its clock at 0.
TEST_F(LevelScript, ReadsEveryFieldInFileOrder) {
    Load("length: 60\nmode: 1\nlayers: 2\nset: 3\nstart: 0\nset: 4\nstart: 0.5\nchance: 0.25\nmax: 7\n"
         "weights: 2\nid: 1\nweight: 0.5\nid: 3\nweight: 0.5\n"
         "waves: 2\ntime: 1.5\nwave: 9\ncount: 5\ninterval: 0.5\ntype: 22\ntime: 4\nwave: 2\ncount: 1\n"
         "interval: 0\ntype: 1\n");
    EXPECT_FLOAT_EQ(m_Screen->GetLength(), 60.0f);
    EXPECT_EQ(m_Screen->GetEndMode(), 1);
    ASSERT_EQ(m_Screen->GetLayers().size(), 2u);
    EXPECT_EQ(m_Screen->GetLayers()[1]->GetSetId(), 4);
    EXPECT_FLOAT_EQ(m_Screen->GetLayers()[1]->GetStartFraction(), 0.5f);
    EXPECT_FALSE(m_Screen->GetLayers()[0]->IsVisible());
    EXPECT_FLOAT_EQ(m_Screen->GetDropChance(), 0.25f);
    EXPECT_FLOAT_EQ(m_Screen->GetMaxDrops(), 7.0f);
    ASSERT_EQ(m_Screen->GetBonusWeights().size(), 2u);
    EXPECT_EQ(m_Screen->GetBonusWeights()[1].id, 3);
    ASSERT_EQ(m_Screen->GetSchedule().size(), 2u);
    const WaveSpawn& first = m_Screen->GetSchedule()[0];
    EXPECT_FLOAT_EQ(first.time, 1.5f);
    EXPECT_EQ(first.waveId, 9);
    EXPECT_EQ(first.shipCount, 5);
    EXPECT_FLOAT_EQ(first.interval, 0.5f);
    EXPECT_EQ(first.shipType, 22);
    EXPECT_FALSE(m_Screen->IsFinished());
    EXPECT_FLOAT_EQ(m_Screen->GetClock(), 0.0f);
}

TEST_F(LevelScript, CountsBeyondTheFileReadNoFurtherThanItsLines) {
    // A layers count of 2000000000 with no lines after it reads at most the few lines there are,
    // and the waves are never reached.
    Load("length: 10\nmode: 0\nlayers: 2000000000\n");
    EXPECT_LE(m_Screen->GetLayers().size(), 4u);
    EXPECT_TRUE(m_Screen->GetSchedule().empty());
}

TEST_F(LevelScript, AFrameLongerThanATenthAdvancesTheClockByATenth) {
    Load(LevelFile(60, 0));
    // The clock's step is held to 0.1 s, so a 0.5 s frame moves it only 0.1.
    Step(0.5f);
    EXPECT_FLOAT_EQ(m_Screen->GetClock(), 0.1f);
}

TEST_F(LevelScript, DueScheduleEntriesBecomeRunningWavesInFileOrder) {
    Load(LevelFile(60, 0, "layers: 0\n",
                   "waves: 3\ntime: 0\nwave: 7\ncount: 2\ninterval: 1\ntype: 5\n"
                   "time: 0.05\nwave: 8\ncount: 1\ninterval: 1\ntype: 6\n"
                   "time: 1\nwave: 9\ncount: 1\ninterval: 1\ntype: 7\n"));
    // After one 0.1 s update the entries at 0 and 0.05 are due and become running waves in file
    // order. The entry at time 1 stays in the schedule.
    Step();
    ASSERT_EQ(m_Screen->GetWaves().size(), 2u);
    EXPECT_EQ(m_Screen->GetWaves()[0]->GetShipType(), 5);
    EXPECT_EQ(m_Screen->GetWaves()[0]->GetCount(), 2);
    EXPECT_EQ(m_Screen->GetWaves()[1]->GetShipType(), 6);
    ASSERT_EQ(m_Screen->GetSchedule().size(), 1u);
    EXPECT_EQ(m_Screen->GetSchedule()[0].waveId, 9);
}

TEST_F(LevelScript, ATimedLevelEndsOnceWithItsCommandsAndUnlock) {
    // Length 1 with 0.1 s steps reaches the end on the tenth update. Across thirty updates the end
    // commands are posted only once.
    Load(LevelFile(1.0f, 0));
    g_CurrentLevel = 2;
    g_UnlockedLevels = 3;
    g_TimeScale = 0.0f;
    int endings = 0;
    for (int i = 0; i < 30; ++i) {
        const std::vector<std::string> posted = Step();
        if (posted.empty()) continue;
        ++endings;
        EXPECT_GE(m_Screen->GetClock(), 1.0f - 1e-5f);
        EXPECT_EQ(posted, (std::vector<std::string>{"game_on:1", "in_game:1", "interface loading:0,0"}));
    }
    EXPECT_EQ(endings, 1);
    EXPECT_TRUE(m_Screen->IsFinished());
    // Level 2 becomes 3 and the unlock becomes 4. The time scale, set to 0 before, is restored to
    // 1.
    EXPECT_EQ(g_CurrentLevel, 3);
    EXPECT_EQ(g_UnlockedLevels, 4);
    EXPECT_FLOAT_EQ(g_TimeScale, 1.0f);
}

TEST_F(LevelScript, UnlockAndLastLevelTable) {
    struct Case {
        int level, unlocked, expectUnlocked;
        const char* last;
    } cases[] = {
        {2, 3, 4, "interface loading:0,0"},
        {2, 5, 5, "interface loading:0,0"},
        {0, 0, 2, "interface loading:0,0"},
        {10, 11, 12, "end_game:0,0"},
    };
    // The unlocks in the table agree with max(unlocked, level + 2): level 2 gives max(3, 4) = 4
    // and max(5, 4) = 5, level 0 gives 2, and level 10 gives 12. After level 10 the last command
    // is end_game instead of loading.
    for (const Case& c : cases) {
        Load(LevelFile(0.0f, 0));
        g_CurrentLevel = c.level;
        g_UnlockedLevels = c.unlocked;
        const std::vector<std::string> posted = Step();
        ASSERT_EQ(posted.size(), 3u) << c.level;
        EXPECT_EQ(posted[2], c.last) << c.level;
        EXPECT_EQ(g_UnlockedLevels, c.expectUnlocked) << c.level;
        EXPECT_EQ(g_CurrentLevel, c.level + 1);
    }
}

TEST_F(LevelScript, AKillAllLevelEndsThreeSecondsAfterItsLastEnemy) {
    // In kill-all mode a living enemy holds the level open. Fifty updates (5 s, past the length of
    // 1) post nothing.
    Load(LevelFile(1.0f, 1, "layers: 0\n", "waves: 1\ntime: 0\nwave: 1\ncount: 0\ninterval: 1\ntype: 1\n"));
    g_Enemies.push_back(new CKShip(1, false));
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(Step().empty()) << "past its length with an enemy alive";
    EXPECT_FALSE(m_Screen->IsKillAllArmed());
    leveltest::DeleteAll(g_Enemies);
    // Once the enemies are gone, the next update arms the end and sets the length to that update's
    // clock plus 3 s, which is roughly thirty 0.1 s updates away.
    const float gone = m_Screen->GetClock();
    Step();
    EXPECT_TRUE(m_Screen->IsKillAllArmed());
    EXPECT_NEAR(m_Screen->GetLength(), gone + 0.1f + 3.0f, 1e-4f);
    int updates = 1;
    while (Step().empty() && updates < 100) ++updates;
    EXPECT_NEAR(updates, 30, 1);
    EXPECT_GE(m_Screen->GetClock(), m_Screen->GetLength());
    EXPECT_NEAR(m_Screen->GetClock(), m_Screen->GetLength(), 0.1f);
}

TEST_F(LevelScript, KillAllWaitsForEveryScheduledWave) {
    // The only wave is due at 2 s. Fifteen updates reach 1.5 s without arming; six more pass 2 s,
    // and then the end is armed.
    Load(LevelFile(1.0f, 1, "layers: 0\n", "waves: 1\ntime: 2\nwave: 1\ncount: 0\ninterval: 1\ntype: 1\n"));
    Run(15);
    EXPECT_FALSE(m_Screen->IsKillAllArmed());
    Run(6);
    EXPECT_TRUE(m_Screen->IsKillAllArmed());
}

TEST_F(LevelScript, ALevelOfLengthZeroEndsAtOnceWithoutDividingByZero) {
    // With length 0, start fractions 0.5 and 1 are both reached on the first update, and the end
    // commands come in that same update.
    Load(LevelFile(0.0f, 0, "layers: 2\nset: 1\nstart: 0.5\nset: 2\nstart: 1\n"));
    const std::vector<std::string> posted = Step();
    EXPECT_EQ(posted.size(), 3u);
    EXPECT_TRUE(m_Screen->GetLayers()[0]->IsStarted());
    EXPECT_TRUE(m_Screen->GetLayers()[1]->IsStarted());
}

TEST_F(LevelScript, AnUnreadableLevelFileGivesAnEmptyScriptThatEndsAndLoadsTheNextLevel) {
    // Values of an earlier level must not survive.
    Load(LevelFile(60, 1, "layers: 1\nset: 1\nstart: 0\n",
                   "waves: 1\ntime: 0\nwave: 1\ncount: 3\ninterval: 1\ntype: 1\n"));
    g_CurrentLevel = 4;
    g_UnlockedLevels = 1;
    EXPECT_FALSE(m_Screen->LoadLevel(7));
    // The path logged for level 7 is "levels\level7.txt". A failed load posts nothing by itself.
    EXPECT_NE(testfiles::ReadLog().find("levels\\level7.txt"), std::string::npos) << testfiles::ReadLog();
    EXPECT_TRUE(Commands("change_game_mode").empty()) << "the game is not ended";
    EXPECT_TRUE(m_Screen->GetLayers().empty());
    EXPECT_TRUE(m_Screen->GetSchedule().empty());
    EXPECT_FLOAT_EQ(m_Screen->GetLength(), 0.0f);
    EXPECT_EQ(m_Screen->GetEndMode(), 0);
    EXPECT_FALSE(m_Screen->IsFinished());
    // The first update ends the level by its rule, once.
    EXPECT_EQ(Step(), (std::vector<std::string>{"game_on:1", "in_game:1", "interface loading:0,0"}));
    EXPECT_TRUE(m_Screen->IsFinished());
    EXPECT_EQ(g_CurrentLevel, 5);
    EXPECT_EQ(g_UnlockedLevels, 6);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(Step().empty());
}

TEST_F(LevelScript, TheLevelFileIsReadFromTheLevelsFolder) {
    // The file is written under the test's own data folder, so LoadLevel finds
    // "data/levels/level3.txt".
    screentest::WriteFile("data/levels/level3.txt", LevelFile(42, 0));
    EXPECT_TRUE(m_Screen->LoadLevel(3));
    EXPECT_FLOAT_EQ(m_Screen->GetLength(), 42.0f);
    EXPECT_FALSE(m_Screen->IsFinished());
    EXPECT_TRUE(Commands("change_game_mode").empty());
}

TEST_F(LevelScript, TheSecondLayerSetComesInBehindTheWallAndTheFirstIsHiddenAfterIt) {
    // The second set starts at fraction 0.5 of a 10 s level, that is at clock 5. Until then no
    // transition runs.
    Load(LevelFile(10.0f, 0, "layers: 2\nset: 1\nstart: 0\nset: 2\nstart: 0.5\n"));
    Step();
    CKBackLayers* first = m_Screen->GetLayers()[0];
    CKBackLayers* second = m_Screen->GetLayers()[1];
    EXPECT_TRUE(first->IsVisible());
    EXPECT_FALSE(second->IsVisible());
    EXPECT_EQ(m_Screen->GetTransitionNew(), nullptr);
    while (!second->IsStarted()) Step();
    EXPECT_GE(m_Screen->GetClock() + 1e-4f, 5.0f);
    EXPECT_EQ(m_Screen->GetTransitionNew(), second);
    EXPECT_EQ(m_Screen->GetTransitionOld(), first);
    // The wall is the pair back00 and back01, 1023 px apart like a layer's two tiles.
    CKWindow* wall = m_Screen->GetWallScreen()->GetWindow("back00");
    CKWindow* wall1 = m_Screen->GetWallScreen()->GetWindow("back01");
    ASSERT_NE(wall, nullptr);
    EXPECT_TRUE(wall->IsVisible());
    EXPECT_EQ(wall1->GetX(), wall->GetX() + 1023);
    // These sets do not scroll: the wall still crosses at its least speed
    // and the old set goes once it has passed -2048.
    int updates = 0;
    while (m_Screen->GetTransitionNew() && updates < 2000) {
        EXPECT_TRUE(first->IsVisible());
        Step();
        ++updates;
    }
    // The wall runs from 1024 to -2048, 3072 px at kMinWallSpeed * 0.1 per update, plus the update
    // in which it starts. The old set stays visible until then.
    const int expected = static_cast<int>((1024.0f + 2048.0f) / (CKShipRenderer::kMinWallSpeed * 0.1f)) + 1;
    EXPECT_NEAR(updates, expected, 2);
    EXPECT_FALSE(first->IsVisible());
    EXPECT_TRUE(second->IsVisible());
    EXPECT_FALSE(wall->IsVisible());
    EXPECT_FALSE(wall1->IsVisible());
}

// Sets whose layers scroll: the incoming set starts at offset 2560 and
// scrolls at its own speeds from its first update; the wall in front of it
// moves at its highest layer speed, also when that is slow, and the fastest
// layer stays behind the wall until the wall has gone.
TEST_F(LevelScript, TheWallMovesAtTheIncomingSetsTopSpeedAndTheSetComesInFrom2560) {
    // The interface provides 1024 by 480 windows for every layer the cases name. Init is called
    // again so the renderer sees them.
    std::string backs;
    for (const char* name : {"far", "far_1", "slow", "slow_1", "fast", "fast_1"}) backs += leveltest::Window(name, 1024, 480);
    WriteInterface("backs.int", backs);
    m_Screen->Init();
    struct Case {
        const char* label;
        std::string layers;
        float wallSpeed;
    } cases[] = {
        {"a slow set", "layers: 1\nwindow: slow\nspeed: 30\n", 30.0f},
        {"a fast layer over a slow one", "layers: 2\nwindow: slow\nspeed: 30\nwindow: fast\nspeed: 120\n", 120.0f},
    };
    for (const Case& c : cases) {
        // Set 1 is always the slow "far" layer, and set 2 is the case's incoming set.
        const std::string sets = "count: 2\nset: 1\nlayers: 1\nwindow: far\nspeed: 20\nset: 2\n" + c.layers;
        CKBackLayers::LoadLayersFromMemory(sets.data(), sets.size());
        Load(LevelFile(10.0f, 0, "layers: 2\nset: 1\nstart: 0\nset: 2\nstart: 0.5\n"));
        CKBackLayers* first = m_Screen->GetLayers()[0];
        CKBackLayers* second = m_Screen->GetLayers()[1];
        while (!second->IsStarted()) Step();
        EXPECT_FLOAT_EQ(second->GetMaxSpeed(), c.wallSpeed) << c.label;
        // On its first update each incoming tile has already moved one step from 2560 at its own
        // speed.
        for (const BackLayerTile& tile : second->GetTiles()) {
            EXPECT_FLOAT_EQ(tile.offset, 2560.0f - tile.speed * 0.1f) << c.label;
            EXPECT_EQ(tile.a->GetX(), TruncToInt(2560.0f - tile.speed * 0.1f)) << c.label;
        }
        EXPECT_NEAR(m_Screen->GetWallX(), 1024.0f - c.wallSpeed * 0.1f, 1e-3f) << c.label;
        CKWindow* wall = m_Screen->GetWallScreen()->GetWindow("back00");
        const BackLayerTile& fastest = second->GetTiles().back();
        // The wall needs 3072 / (speed * 0.1) updates: 1024 at 30 px/s and 256 at 120 px/s.
        // Throughout, neither window of the fastest layer may pass left of the wall.
        int updates = 1;
        while (m_Screen->GetTransitionNew() && updates < 5000) {
            EXPECT_GE(std::min(fastest.a->GetX(), fastest.b->GetX()), wall->GetX()) << c.label;
            Step();
            ++updates;
        }
        EXPECT_NEAR(updates, (1024.0f + 2048.0f) / (c.wallSpeed * 0.1f), 2.0f) << c.label;
        EXPECT_FALSE(first->IsVisible()) << c.label;
        EXPECT_TRUE(second->IsVisible()) << c.label;
    }
    // The cases replaced the layer definitions, so they are cleared here.
    g_LayerDefs.clear();
}

TEST_F(LevelScript, ASecondLayerChangeDuringTheFirstHidesTheFirstOldSetAtOnce) {
    // The third set starts at clock 3, while the wall from set 2's change at clock 2 is still
    // crossing.
    Load(LevelFile(10.0f, 0, "layers: 3\nset: 1\nstart: 0\nset: 2\nstart: 0.2\nset: 3\nstart: 0.3\n"));
    CKBackLayers* first = m_Screen->GetLayers()[0];
    while (!m_Screen->GetLayers()[2]->IsStarted()) Step();
    EXPECT_FALSE(first->IsVisible());
    EXPECT_EQ(m_Screen->GetTransitionOld(), m_Screen->GetLayers()[1]);
    // The wall starts again at 1024 and moves in the same update.
    EXPECT_NEAR(m_Screen->GetWallX(), 1024.0f - CKShipRenderer::kMinWallSpeed * 0.1f, 1e-3f);
}

// With chance 1, weight 0 gives id 3 no share, so id 4 is chosen twice. That fills the limit of 2,
// and the next choice gives -1.
TEST_F(LevelScript, BonusDropChoiceFollowsChanceWeightsAndLimit) {
    Load(LevelFile(60, 0, "layers: 0\n", "waves: 0\n",
                   "chance: 1\nmax: 2\nweights: 2\nid: 3\nweight: 0\nid: 4\nweight: 1.5\n"));
    // Chance 1: always a drop, and the weights choose id 4.
    EXPECT_EQ(m_Screen->ChooseBonusToDrop(), 4);
    EXPECT_EQ(m_Screen->ChooseBonusToDrop(), 4);
    EXPECT_FLOAT_EQ(m_Screen->GetDrops(), 2.0f);
    EXPECT_EQ(m_Screen->ChooseBonusToDrop(), -1);
    m_Screen->SetDrops(0.0f);
    // Weights that cover nothing give id 0.
    Load(LevelFile(60, 0, "layers: 0\n", "waves: 0\n", "chance: 1\nmax: 5\nweights: 1\nid: 3\nweight: 0\n"));
    EXPECT_EQ(m_Screen->ChooseBonusToDrop(), 0);
    // A chance below every draw never drops and counts nothing.
    Load(LevelFile(60, 0, "layers: 0\n", "waves: 0\n", "chance: -1\nmax: 5\nweights: 0\n"));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(m_Screen->ChooseBonusToDrop(), -1);
    EXPECT_FLOAT_EQ(m_Screen->GetDrops(), 0.0f);
}

// The weights are a running sum: with 0.2 and 0.3, a draw below 0.2 picks
// the first, one in [0.2, 0.5) the second, and one of 0.5 or more (0.7, say)
// falls past both and drops bonus 0. Every drop is counted.
TEST_F(LevelScript, BonusWeightsAreARunningSum) {
    // The limit of 1000 is never reached in 300 choices, so each choice is settled by its draws
    // alone.
    const std::string level = LevelFile(60, 0, "layers: 0\n", "waves: 0\n",
                                        "chance: 1\nmax: 1000\nweights: 2\nid: 3\nweight: 0.2\nid: 4\nweight: 0.3\n");
    Load(level);
    int seen[3] = {};
    // The generator is seeded and run ahead to compute the draw that the weights will read. It is
    // then seeded again so the choice sees the same sequence. MsRand() / 32767 maps the draw into
    // [0, 1].
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        // The second draw of a choice is the one the weights read.
        MsSrand(seed);
        MsRand();
        const float u = static_cast<float>(MsRand() / 32767.0);
        const int expected = u < 0.2f ? 3 : u < 0.5f ? 4 : 0;
        MsSrand(seed);
        EXPECT_EQ(m_Screen->ChooseBonusToDrop(), expected) << "u " << u;
        ++seen[expected == 3 ? 0 : expected == 4 ? 1 : 2];
    }
    EXPECT_FLOAT_EQ(m_Screen->GetDrops(), 300.0f);
    // Over 300 seeds each of the three outcomes appears at least once.
    for (int n : seen) EXPECT_GT(n, 0);
}

TEST_F(LevelScript, SameSeedSameScript) {
    // The limit of 100 is above the 50 picks, so it cuts neither run short. The same seed must
    // give the same picks.
    auto run = [&] {
        MsSrand(77);
        Load(LevelFile(60, 0, "layers: 0\n", "waves: 0\n",
                       "chance: 0.5\nmax: 100\nweights: 2\nid: 1\nweight: 0.5\nid: 2\nweight: 0.5\n"));
        std::string picks;
        for (int i = 0; i < 50; ++i) picks += std::to_string(m_Screen->ChooseBonusToDrop()) + ",";
        return picks;
    };
    EXPECT_EQ(run(), run());
}

}  // namespace

namespace {

TEST_F(LevelScript, ALayerChangeWithoutWallWindowsStillEndsAndLogsEachOnce) {
    // An empty "stenka.int" leaves the wall without windows.
    WriteInterface("stenka.int", "");
    m_Screen->Init();
    Load(LevelFile(10.0f, 0, "layers: 3\nset: 1\nstart: 0\nset: 2\nstart: 0.1\nset: 3\nstart: 0.2\n"));
    // Three changes at fractions 0, 0.1 and 0.2 must still finish, each with its old set hidden
    // and the new one shown. Each missing window is logged only once, even across two changes.
    for (int i = 0; i < 1500 && (m_Screen->GetTransitionNew() || !m_Screen->GetLayers()[2]->IsStarted()); ++i) Step();
    EXPECT_EQ(m_Screen->GetTransitionNew(), nullptr);
    EXPECT_FALSE(m_Screen->GetLayers()[1]->IsVisible());
    EXPECT_TRUE(m_Screen->GetLayers()[2]->IsVisible());
    const std::string log = testfiles::ReadLog();
    EXPECT_EQ(log.find("\"back00\""), log.rfind("\"back00\"")) << log;
    EXPECT_NE(log.find("\"back01\""), std::string::npos) << log;
}

}  // namespace
