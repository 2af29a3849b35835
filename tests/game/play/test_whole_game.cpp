// Whole games on the real frame loop without a window: a fixed frame time,
// a seeded generator, the shipped data and the test pilot at the controls.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/KConfig.h"
#include "game/play/KWorld.h"
#include "tests/TestFiles.h"
#include "tests/support/GameRun.h"

namespace fs = std::filesystem;

namespace {
fs::path RunDir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return fs::path(QM_TEST_WORK_DIR) / info->name();
}
}  // namespace

TEST(WholeGame, NewGameFromTheMainMenuStartsTheFirstLevel) {
    GameRun run(RunDir());
    ASSERT_TRUE(run.StartNewGame(1));
    EXPECT_EQ(g_CurrentLevel, 0);
    EXPECT_EQ(g_InMenus, 0);
    printf("in level after %.2f s of game time\n", run.GetTime());
}
