// The rules of a whole level on the real frame loop without a window: a
// fixed frame time, a seeded generator, the shipped data with small
// fixture levels where a rule is to be shown, and the test pilot.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/loader/KLoader.h"
#include "engine/ui/KInterface.h"
#include "engine/ui/KWindow.h"
#include "game/play/KBonus.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"
#include "game/screens/KFade.h"
#include "game/screens/KGameInterface.h"
#include "tests/TestDir.h"
#include "tests/TestFiles.h"
#include "tests/support/GameRun.h"

namespace fs = std::filesystem;

namespace {

// A level file: its length and end mode, the shipped first layer set, no
// bonus drops, and the given schedule lines (time, wave, count, interval,
// ship type).
std::string Level(float length, int endMode, const std::vector<std::string>& waves = {}) {
    std::ostringstream out;
    out << "length: " << length << "\nend: " << endMode << "\nlayers: 1\nset: 0\nstart: 0\n"
        << "dropchance: 0\nmaxdrops: 0\nbonuses: 0\nwaves: " << waves.size() << "\n";
    for (const std::string& w : waves) out << w;
    return out.str();
}

std::string Wave(float time, int wave, int count, float interval, int type) {
    std::ostringstream out;
    out << "time: " << time << "\nwave: " << wave << "\nships: " << count << "\ninterval: " << interval
        << "\ntype: " << type << "\n";
    return out.str();
}

// One wave definition: straight flight left from a fixed point right of
// the screen, at the height of player 1's spawn.
const char* const kStraightWaves =
    "count: 1\nid: 0\nbehaviour: 0\nspline: none\naccel: 0\nthreshold: 0.3\n"
    "a: 700 160\nb: 700 160\nfixed: 1\n";

CKShipRenderer* Screen() { return CKShipRenderer::GetInstance(); }

bool FadeStarted(GameRun& run) {
    CKFade* fade = run.GetGame().GetInterface()->GetFade();
    return fade && fade->IsFadingIn();
}

}  // namespace

TEST(WholeLevels, ATimedLevelEndsOnceAtItsLengthAndTheNextIsUnlocked) {
    GameRun run(TestDirPath());
    run.Override("levels/level0.txt", Level(4.0f, 0));
    run.Override("levels/level1.txt", Level(3.0f, 0));
    ASSERT_TRUE(run.StartNewGame(2));
    ASSERT_EQ(g_UnlockedLevels, 2);  // the default records file
    float endClock = -1.0f;
    ASSERT_TRUE(run.RunUntil(
        [&] {
            if (Screen()->IsFinished() && endClock < 0.0f) endClock = Screen()->GetClock();
            return endClock >= 0.0f;
        },
        6.0f));
    EXPECT_GE(endClock, 4.0f);
    EXPECT_LT(endClock, 4.0f + GameRun::kDt + 1e-4f);
    EXPECT_EQ(g_CurrentLevel, 1);
    EXPECT_EQ(g_UnlockedLevels, 2);  // the first two were open already
    // The loading screen comes and the next level starts, once.
    ASSERT_TRUE(run.RunUntil([&] { return run.InLevel() && !Screen()->IsFinished(); }, 10.0f));
    EXPECT_EQ(g_CurrentLevel, 1);
    ASSERT_TRUE(run.RunUntil([&] { return Screen()->IsFinished(); }, 5.0f));
    EXPECT_EQ(g_CurrentLevel, 2);
    EXPECT_EQ(g_UnlockedLevels, 3);
    run.RunUntil([] { return false; }, 0.5f);
    EXPECT_EQ(g_CurrentLevel, 2);
}

TEST(WholeLevels, AKillAllLevelEndsThreeSecondsAfterItsLastEnemy) {
    GameRun run(TestDirPath());
    run.Override("waves.txt", kStraightWaves);
    run.Override("levels/level0.txt", Level(1.0f, 1, {Wave(0.0f, 0, 3, 0.5f, 1)}));
    ASSERT_TRUE(run.StartNewGame(3));
    float lastEnemyGone = -1.0f;
    float ended = -1.0f;
    bool seenEnemy = false;
    ASSERT_TRUE(run.RunUntil(
        [&] {
            if (!g_Enemies.empty()) {
                seenEnemy = true;
                lastEnemyGone = -1.0f;
            } else if (seenEnemy && lastEnemyGone < 0.0f) {
                lastEnemyGone = Screen()->GetClock();
            }
            if (Screen()->IsFinished()) ended = Screen()->GetClock();
            return ended >= 0.0f;
        },
        60.0f));
    ASSERT_TRUE(seenEnemy);
    // Past the file's length of 1 s the level waited for its enemies.
    EXPECT_GT(lastEnemyGone, 1.0f);
    EXPECT_NEAR(ended - lastEnemyGone, 3.0f, 2 * GameRun::kDt);
}

TEST(WholeLevels, TheGameIsOverTwoSecondsAfterTheLastShipIsLost) {
    GameRun run(TestDirPath());
    run.Override("levels/level0.txt", Level(100.0f, 0));
    ASSERT_TRUE(run.StartNewGame(4));
    ASSERT_TRUE(run.RunUntil([] { return g_Player1Ship != nullptr; }, 3.0f));
    g_Player1Lives = 0;
    g_Player1Ship->SetHealth(-1.0f);
    ASSERT_TRUE(run.RunUntil([] { return g_Player1Ship == nullptr; }, 1.0f));
    const float lost = run.GetTime();
    // The level fades to white, and the front end fades to black from the
    // white picture.
    ASSERT_TRUE(run.RunUntil([] { return Screen()->GetFadeState() == 0; }, 5.0f));
    EXPECT_NEAR(run.GetTime() - lost, 2.0f, 2 * GameRun::kDt);
    ASSERT_TRUE(run.RunUntil([&] { return FadeStarted(run); }, 5.0f));
    EXPECT_NEAR(run.GetTime() - lost, 2.5f, 3 * GameRun::kDt);
    EXPECT_EQ(Screen()->GetFadeState(), 3);
    // Back in the menus; the level was not finished, nothing was unlocked.
    ASSERT_TRUE(run.RunUntil([] { return g_InMenus == 1; }, 5.0f));
    EXPECT_EQ(g_CurrentLevel, 0);
    EXPECT_EQ(g_UnlockedLevels, 2);
}

TEST(WholeLevels, TheEleventhLevelEndsTheGame) {
    GameRun run(TestDirPath());
    for (int i = 0; i < 11; ++i) run.Override("levels/level" + std::to_string(i) + ".txt", Level(1.0f, 0));
    ASSERT_TRUE(run.StartNewGame(5));
    for (int level = 0; level < 11; ++level) {
        ASSERT_TRUE(run.RunUntil([&] { return run.InLevel() && !Screen()->IsFinished(); }, 10.0f)) << level;
        EXPECT_EQ(g_CurrentLevel, level);
        ASSERT_TRUE(run.RunUntil([] { return Screen()->IsFinished(); }, 3.0f)) << level;
    }
    EXPECT_EQ(g_CurrentLevel, 11);
    // No twelfth level: the game leaves for the menus.
    ASSERT_TRUE(run.RunUntil([] { return g_InMenus == 1; }, 10.0f));
    run.RunUntil([] { return false; }, 3.0f);
    EXPECT_EQ(g_InMenus, 1);
    EXPECT_FALSE(run.GetGame().GetInterface()->IsGameOn());
}

TEST(WholeLevels, TheSameSeedPlaysTheSameGame) {
    auto play = [](const fs::path& dir) {
        GameRun run(dir);
        run.SetPilot(CKPilot::kMortal);
        if (!run.StartNewGame(42)) return std::string("no level");
        run.RunUntil([] { return false; }, 40.0f);
        std::ostringstream state;
        state << g_Score << " " << g_Player1Lives << " " << g_Enemies.size() << " " << g_EnemyBullets.size() << " "
              << g_PlayerBullets.size() << " " << g_Bonuses.size() << " " << Screen()->GetClock();
        for (CKShip* s : g_Enemies) state << " " << s->GetType() << "@" << s->GetPosition().x << "," << s->GetPosition().y;
        if (g_Player1Ship) state << " p" << g_Player1Ship->GetPosition().x << "," << g_Player1Ship->GetPosition().y;
        return state.str();
    };
    const std::string first = play(TestDirPath("_a"));
    const std::string second = play(TestDirPath("_b"));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, "no level");
}

TEST(WholeLevels, AfterALevelOnlyTheTemplatesAndThePoolsKeepWindows) {
    GameRun run(TestDirPath());
    run.SetPilot(CKPilot::kInvulnerable);
    ASSERT_TRUE(run.StartNewGame(6));
    ASSERT_TRUE(run.RunUntil([] { return Screen()->IsFinished(); }, 300.0f));
    // The level's objects gone, as at the start of the next level...
    ClearAllShips();
    DeleteShipList(g_PendingEnemies);
    ClearBulletsAndBonuses();
    if (g_GravSprite) g_GravSprite->Release();
    // ...the windows left are the templates of "ships.int" and the clones
    // the explosion and wreck pools keep while idle.
    CKLoader loader;
    std::unique_ptr<CKInterface> templates(loader.LoadInterface("ships.int"));
    ASSERT_TRUE(templates);
    size_t pooled = 0;
    auto count = [&](const CKSprite2D& sprite) {
        if (!sprite.IsAnimated()) {
            pooled += sprite.GetWindow() ? 1 : 0;
            return;
        }
        for (CKWindow* w : sprite.GetFrames()) pooled += w ? 1 : 0;
    };
    for (auto& [type, list] : Screen()->GetExplosions())
        for (SpriteInstance& e : list) count(e.sprite);
    for (auto& [type, list] : Screen()->GetCorpses())
        for (Corpse& c : list) count(c.sprite);
    EXPECT_GT(pooled, 0u);
    EXPECT_EQ(Screen()->GetWindows().size(), templates->GetWindows().size() + pooled);
}

// A pilot who shoots the wrecks and flies into their fragments scores in
// the first level, and the score goes on into the next level: from the
// first level's end to the moment the second one runs it never falls below
// what the first level earned (fragments still flying during the fade may
// add to it).
TEST(WholeLevels, FragmentsScoreAndTheScoreIsKeptIntoTheNextLevel) {
    GameRun run(TestDirPath());
    run.Override("waves.txt", kStraightWaves);
    run.Override("levels/level0.txt", Level(30.0f, 0, {Wave(1.0f, 0, 20, 1.0f, 1)}));
    run.Override("levels/level1.txt", Level(5.0f, 0));
    run.SetPilot(CKPilot::kInvulnerable, true);
    ASSERT_TRUE(run.StartNewGame(3));
    int earned = 0;
    int lowest = std::numeric_limits<int>::max();
    ASSERT_TRUE(run.RunUntil(
        [&] {
            if (g_CurrentLevel == 0) {
                earned = g_Score;
                return false;
            }
            lowest = std::min(lowest, g_Score);
            return run.InLevel() && !Screen()->IsFinished();
        },
        40.0f));
    EXPECT_EQ(g_CurrentLevel, 1);
    EXPECT_GT(earned, 0);
    EXPECT_GE(lowest, earned);
}
