// The game's frame order without a window: level start and return on the
// "change_game_mode" records, the "game_loaded" answer, the inactive
// window and the player values a level start sets.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/KApp.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "game/play/Game.h"
#include "game/play/KWorld.h"
#include "tests/TestDir.h"

namespace {

// SetUp runs each test in a fresh directory with an empty log, no commands and the default config.
// Lives of -1 and flight states of 7 show which values a level start overwrote. TearDown clears
// the commands, makes the app active again and returns to the work directory.
class GameFrame : public ::testing::Test {
protected:
    void SetUp() override {
        m_Dir = EnterTestDir();
        ResetLog();
        g_CommandManager.Clear();
        g_Config = kDefaultConfig;
        g_AppActive = 1;
        g_InMenus = 1;
        g_TimeScale = 1.0f;
        g_Player1Lives = g_Player2Lives = -1;
        g_Player1FlightState = g_Player2FlightState = 7;
    }
    void TearDown() override {
        g_CommandManager.Clear();
        g_AppActive = 1;
        [[maybe_unused]] int rc = chdir(QM_TEST_WORK_DIR);
    }
    // Looks for a record of that name among the channel's commands. A channel with no list gives
    // false.
    static bool Has(const char* channel, const char* name) {
        if (auto* list = g_CommandManager.GetCommands(channel))
            for (const CommandRecord& c : *list)
                if (c.name == name) return true;
        return false;
    }
    std::filesystem::path m_Dir;
};

}  // namespace

// The first frame starts the level: player 1 has 4 lives, and player 2, absent in a one-player
// game, has 0 lives and flight state 0. "game_loaded" is posted in that frame and has expired by
// the end of the next, so other code sees it for one frame.
TEST_F(GameFrame, InGame2StartsTheLevelAndGameLoadedIsSeenDuringTheNextFrame) {
    Game game;
    g_CommandManager.PostCommand("change_game_mode", "in_game2", "1", 0);
    ASSERT_EQ(game.Frame(), S_OK);
    EXPECT_EQ(g_InMenus, 0);
    EXPECT_EQ(g_Player1Lives, 4);
    EXPECT_EQ(g_Player2Lives, 0);
    // Set to 0 by the level start, then stepped to 1 at the end of the frame.
    EXPECT_EQ(g_Player1FlightState, 1);
    EXPECT_EQ(g_Player2FlightState, 0);
    EXPECT_TRUE(Has("change_game_mode", "game_loaded"));
    ASSERT_EQ(game.Frame(), S_OK);
    EXPECT_FALSE(Has("change_game_mode", "game_loaded"));
}

// Neither in_game "1" nor in_game2 "0" leaves the game, and no "game_loaded" is posted. Only
// in_game with "0" brings back the menus.
TEST_F(GameFrame, OnlyInGameZeroReturnsToTheMenus) {
    Game game;
    g_InMenus = 0;
    g_CommandManager.PostCommand("change_game_mode", "in_game", "1", 0);
    g_CommandManager.PostCommand("change_game_mode", "in_game2", "0", 0);
    game.Frame();
    EXPECT_EQ(g_InMenus, 0);
    EXPECT_FALSE(Has("change_game_mode", "game_loaded"));
    g_CommandManager.PostCommand("change_game_mode", "in_game", "0", 0);
    game.Frame();
    EXPECT_EQ(g_InMenus, 1);
}

// With TwoPlayers set, player 2 also gets 4 lives, and its flight state is stepped from 0 to 1
// like player 1's.
TEST_F(GameFrame, TwoPlayersStartWithFourLivesEach) {
    Game game;
    g_Config.TwoPlayers = 1;
    g_CommandManager.PostCommand("change_game_mode", "in_game2", "1", 0);
    game.Frame();
    EXPECT_EQ(g_Player1Lives, 4);
    EXPECT_EQ(g_Player2Lives, 4);
    EXPECT_EQ(g_Player2FlightState, 1);
}

// An inactive frame still returns S_OK but acts on nothing. The one record stays queued, and the
// first active frame starts the level from it.
TEST_F(GameFrame, AnInactiveWindowStopsTheGameAndKeepsTheCommands) {
    Game game;
    g_AppActive = 0;
    g_CommandManager.PostCommand("change_game_mode", "in_game2", "1", 0);
    EXPECT_EQ(game.Frame(), S_OK);
    EXPECT_EQ(g_InMenus, 1);
    ASSERT_NE(g_CommandManager.GetCommands("change_game_mode"), nullptr);
    EXPECT_EQ(g_CommandManager.GetCommands("change_game_mode")->size(), 1u);
    g_AppActive = 1;
    game.Frame();
    EXPECT_EQ(g_InMenus, 0);
}

// An "exit" record turns the frame's result into E_FAIL, which ends the loop.
TEST_F(GameFrame, ExitEndsTheLoop) {
    Game game;
    EXPECT_EQ(game.Frame(), S_OK);
    g_CommandManager.PostCommand("exit", "", "", 0);
    EXPECT_EQ(game.Frame(), E_FAIL);
}
