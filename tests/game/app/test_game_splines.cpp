// The game's start-up loads its ten flight paths from Data\Splines and keeps
// them until the game object goes; on the real window under X.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KSpline.h"
#include "game/app/Game.h"
#include "tests/TestFiles.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadFile;

}  // namespace

TEST(GameSplines, InitLoadsTheTenFlightPaths) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
    const fs::path dir = fs::path(QM_TEST_WORK_DIR) / "init";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    testfiles::LinkTree(fs::path(QM_SOURCE_DIR) / "data", "data");
    g_CommandManager.Clear();
    g_Config = kDefaultConfig;
    {
        Game game;
        for (int i = 1; i <= Game::kSplineCount; ++i) EXPECT_EQ(game.GetSpline(i), nullptr);
        EXPECT_EQ(game.Init(nullptr, "Astral Heron"), S_OK) << ReadFile("quillmar.log");
        int looping = 0;
        for (int i = 1; i <= Game::kSplineCount; ++i) {
            const CKSpline* path = game.GetSpline(i);
            ASSERT_NE(path, nullptr) << i;
            EXPECT_GT(path->GetTotalLength(), 0.0f) << i;
            EXPECT_GT(path->GetSegmentCount(), 0u) << i;
            looping += path->IsLooping() ? 1 : 0;
        }
        EXPECT_EQ(looping, 1);
        EXPECT_EQ(game.GetSpline(0), nullptr);
        EXPECT_EQ(game.GetSpline(11), nullptr);
        game.Shutdown();
        // Kept past the shutdown, for the life of the game object.
        EXPECT_NE(game.GetSpline(1), nullptr);
    }
    g_CommandManager.Clear();
    EXPECT_EQ(ReadFile("quillmar.log").find("Can't"), std::string::npos) << ReadFile("quillmar.log");
    fs::current_path(QM_TEST_WORK_DIR);
}
