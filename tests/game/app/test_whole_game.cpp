// Whole games on the real frame loop without a window: a fixed frame time,
// a seeded generator, the shipped data and the test pilot at the controls.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/KConfig.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"
#include "game/screens/KGameInterface.h"
#include "tests/TestDir.h"
#include "tests/TestFiles.h"
#include "tests/support/GameRun.h"

namespace fs = std::filesystem;

namespace {
// What a level leaves behind for the next one if it forgets to release
// it: the level screen's windows, ships, bullets, bonuses and the pools.
struct Counts {
    size_t windows = 0;
    size_t enemies = 0;
    size_t wingmen = 0;
    size_t bullets = 0;
    size_t bonuses = 0;
    size_t explosions = 0;
    size_t corpses = 0;

    static Counts Take() {
        CKShipRenderer* screen = CKShipRenderer::GetInstance();
        Counts c;
        c.windows = screen->GetWindows().size();
        c.enemies = g_Enemies.size() + g_PendingEnemies.size();
        c.wingmen = g_Player1Wingmen.size() + g_Player2Wingmen.size();
        c.bullets = g_PlayerBullets.size() + g_EnemyBullets.size();
        c.bonuses = g_Bonuses.size();
        for (const auto& [type, pool] : screen->GetExplosions()) c.explosions += pool.size();
        for (const auto& [type, pool] : screen->GetCorpses()) c.corpses += pool.size();
        return c;
    }
    std::vector<size_t> All() const { return {windows, enemies, wingmen, bullets, bonuses, explosions, corpses}; }
};
const char* const kCountNames[] = {"windows", "enemies", "wingmen", "bullets", "bonuses", "explosions", "corpses"};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
}  // namespace

TEST(WholeGame, NewGameFromTheMainMenuStartsTheFirstLevel) {
    GameRun run(TestDirPath());
    ASSERT_TRUE(run.StartNewGame(1));
    EXPECT_EQ(g_CurrentLevel, 0);
    EXPECT_EQ(g_InMenus, 0);
    printf("in level after %.2f s of game time\n", run.GetTime());
}

// A level whose file is missing has nothing to play: it ends by its own
// rule at once and the game goes on with the next level, through the
// loading screen as after any level.
TEST(WholeGame, AMissingLevelFileIsPassedOverAndPlayGoesOnWithTheNextLevel) {
    GameRun run(TestDirPath());
    run.Remove("levels/level0.txt");
    ASSERT_TRUE(run.StartNewGame(3));
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    CKGameInterface* gi = run.GetGame().GetInterface();
    ASSERT_TRUE(run.RunUntil([&] { return g_CurrentLevel == 1 && run.InLevel() && !screen->IsFinished(); }, 30.0f));
    EXPECT_NE(testfiles::ReadLog().find("level0.txt"), std::string::npos);
    // The next level plays: its clock runs and its first waves come.
    EXPECT_TRUE(run.RunUntil([] { return !g_Enemies.empty(); }, 30.0f));
    EXPECT_GT(screen->GetClock(), 0.0f);
    EXPECT_TRUE(gi->IsGameOn());
    EXPECT_EQ(g_CurrentLevel, 1);
}

// The invulnerable pilot plays the whole game from a fresh records file:
// every level ends by its own rule, unlocks the next, and leaves nothing
// behind for the next one; after the last level the game returns to the
// front end.
TEST(WholeGame, TheInvulnerablePilotFinishesEveryLevelInOrder) {
    GameRun run(TestDirPath());
    run.SetPilot(CKPilot::kInvulnerable);
    ASSERT_TRUE(run.StartNewGame(7));
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    CKGameInterface* gi = run.GetGame().GetInterface();
    std::vector<Counts> starts;
    for (int level = 0; level < kLevelCount; ++level) {
        SCOPED_TRACE("level " + std::to_string(level + 1));
        ASSERT_TRUE(run.RunUntil([&] { return run.InLevel() && !screen->IsFinished(); }, 30.0f));
        ASSERT_EQ(g_CurrentLevel, level);
        starts.push_back(Counts::Take());
        const LevelDef file = ReadShippedLevel(level);
        ASSERT_GT(file.length, 0.0f);
        // The clock of the last frame that still had an enemy.
        float lastEnemy = 0.0f;
        float clock = 0.0f;
        const bool finished = run.RunUntil(
            [&] {
                if (g_CurrentLevel != level) return true;
                clock = screen->GetClock();
                if (!g_Enemies.empty()) lastEnemy = clock;
                return false;
            },
            file.length + 120.0f);
        ASSERT_TRUE(finished) << "still running after " << clock << " s";
        // The finishing frame advanced the clock once more.
        clock += GameRun::kDt;
        if (file.endMode == 0) {
            EXPECT_NEAR(clock, file.length, 1.5f * GameRun::kDt) << "timed level";
        } else {
            EXPECT_NEAR(clock, lastEnemy + GameRun::kDt + 3.0f, 1.5f * GameRun::kDt) << "kill-all level";
        }
        printf("level %2d: %s, ended at %6.2f s (file length %6.1f), %d spare lives\n", level + 1,
               file.endMode == 0 ? "timed   " : "kill-all", clock, file.length, g_Player1Lives);
        if (level + 1 < kLevelCount) {
            EXPECT_EQ(g_UnlockedLevels, std::max(2, level + 2));
        }
    }
    // After the last level the front end leaves the game.
    EXPECT_TRUE(run.RunUntil([&] { return g_InMenus != 0 && !gi->IsGameOn(); }, 30.0f));
    EXPECT_FALSE(run.InLevel());

    for (size_t i = 1; i < starts.size(); ++i) {
        const std::vector<size_t> first = starts[0].All();
        const std::vector<size_t> now = starts[i].All();
        for (size_t k = 0; k < now.size(); ++k) {
            EXPECT_LE(now[k], first[k]) << kCountNames[k] << " at the start of level " << i + 1;
        }
    }
    std::istringstream log(testfiles::ReadLog());
    for (std::string line; std::getline(log, line);) {
        EXPECT_EQ(Lower(line).find("can't"), std::string::npos) << line;
    }
    printf("game time %.1f s; at each level start: windows %zu, explosions %zu, corpses %zu\n", run.GetTime(),
           starts[0].windows, starts[0].explosions, starts[0].corpses);
}
