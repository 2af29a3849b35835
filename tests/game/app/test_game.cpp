// The game's frame order without a window: level start and return on the
// "change_game_mode" records, the "game_loaded" answer, the inactive
// window, the player values a level start sets, and the start-up picture
// presented before the screens it does not show are loaded.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/KApp.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KWindow.h"
#include "game/app/Game.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWorld.h"
#include "game/screens/KAuthors.h"
#include "game/screens/KCredits.h"
#include "game/screens/KDifficultyLevel.h"
#include "game/screens/KFade.h"
#include "game/screens/KGameInterface.h"
#include "game/screens/KLoadGame.h"
#include "game/screens/KLoading.h"
#include "game/screens/KMainMenu.h"
#include "game/screens/KOptions.h"
#include "game/screens/KSplash.h"
#include "game/screens/KSure.h"
#include "game/screens/KVideo.h"
#include "platform/system/Win32Window.h"
#include "tests/TestDir.h"
#include "tests/TestFiles.h"
#include "tests/platform/graphics/FakeD3D9.h"

namespace {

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
    static bool Has(const char* channel, const char* name) {
        if (auto* list = g_CommandManager.GetCommands(channel))
            for (const CommandRecord& c : *list)
                if (c.name == name) return true;
        return false;
    }
    std::filesystem::path m_Dir;
};

}  // namespace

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

TEST_F(GameFrame, ALevelStartKeepsTheShownPicturesAndReturningToTheMenusGivesThemUp) {
    // The level starts under the loading screen, which still draws: its
    // pictures were decoded with the menus' given up at the black frame
    // before it, and are given up at the black frame after it. Returning
    // to the menus gives the level's up: only what is drawn afterwards is
    // decoded again.
    fake::Install();
    ASSERT_EQ(g_Graphics.Init(nullptr), S_OK);
    const auto evictions = [] {
        const auto& calls = fake::TheWorld().calls;
        return std::count(calls.begin(), calls.end(), "EvictManagedResources");
    };
    {
        Game game;
        g_CommandManager.PostCommand("change_game_mode", "in_game2", "1", 0);
        ASSERT_EQ(game.Frame(), S_OK);
        EXPECT_EQ(evictions(), 0) << "the loading screen's pictures would only be decoded again";
        ASSERT_EQ(game.Frame(), S_OK);
        EXPECT_EQ(evictions(), 0);
        g_CommandManager.PostCommand("change_game_mode", "in_game", "0", 0);
        ASSERT_EQ(game.Frame(), S_OK);
        EXPECT_EQ(evictions(), 1);
    }
    g_Graphics.Release();
    fake::Uninstall();
}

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

TEST_F(GameFrame, TwoPlayersStartWithFourLivesEach) {
    Game game;
    g_Config.TwoPlayers = 1;
    g_CommandManager.PostCommand("change_game_mode", "in_game2", "1", 0);
    game.Frame();
    EXPECT_EQ(g_Player1Lives, 4);
    EXPECT_EQ(g_Player2Lives, 4);
    EXPECT_EQ(g_Player2FlightState, 1);
}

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

TEST_F(GameFrame, ExitEndsTheLoop) {
    Game game;
    EXPECT_EQ(game.Frame(), S_OK);
    g_CommandManager.PostCommand("exit", "", "", 0);
    EXPECT_EQ(game.Frame(), E_FAIL);
}

namespace {

uint64_t g_Clock = 0;  // microseconds
uint64_t TestClock() { return g_Clock; }

// The eleven screens, in the order they are created.
std::vector<CKInterface*> Screens(const CKGameInterface& gi) {
    return {gi.GetFade(),    gi.GetSplash(),  gi.GetMainMenu(), gi.GetCredits(),
            gi.GetOptions(), gi.GetLoadGame(), gi.GetAuthors(), gi.GetLoading(),
            gi.GetVideo(),   gi.GetDifficulty(), gi.GetSure()};
}

// What a player could tell apart: which screens exist and show, the current
// one, the start-up state and the fade.
struct FrontEndState {
    std::vector<int> screens;  // -1 missing, 0 hidden, 1 visible
    int current = -1;
    int state = -1;
    float timer = 0.0f;
    bool fadingOut = false;
    float fadeAlpha = -1.0f;
    std::string picture;

    static FrontEndState Of(const CKGameInterface& gi) {
        FrontEndState s;
        const std::vector<CKInterface*> all = Screens(gi);
        for (size_t i = 0; i < all.size(); ++i) {
            s.screens.push_back(all[i] ? all[i]->IsVisible() : -1);
            if (all[i] && all[i] == gi.GetCurrentScreen()) s.current = static_cast<int>(i);
        }
        s.state = gi.GetState();
        s.timer = gi.GetStateTimer();
        if (CKFade* fade = gi.GetFade()) {
            s.fadingOut = fade->IsFadingOut();
            s.fadeAlpha = fade->GetAlpha();
        }
        if (CKSplash* splash = gi.GetSplash())
            if (CKWindow* window = splash->GetWindow("splash")) s.picture = window->GetTextureName(0);
        return s;
    }
    bool operator==(const FrontEndState& o) const {
        return screens == o.screens && current == o.current && state == o.state && timer == o.timer &&
               fadingOut == o.fadingOut && fadeAlpha == o.fadeAlpha && picture == o.picture;
    }
};

void PrintTo(const FrontEndState& s, std::ostream* os) {
    *os << "screens";
    for (int v : s.screens) *os << ' ' << v;
    *os << ", current " << s.current << ", state " << s.state << ", timer " << s.timer << ", fading out "
        << s.fadingOut << ", alpha " << s.fadeAlpha << ", picture " << s.picture;
}

// The game's own start-up without the engine's: what the screen manager
// holds when the start-up picture is presented, with loading that takes a
// long half second after it.
class FirstPictureGame : public Game {
public:
    void Start() { InitGame(); }
    int m_Presents = 0;
    FrontEndState m_AtPresent;

protected:
    void PresentFirstPicture() override {
        ++m_Presents;
        m_AtPresent = FrontEndState::Of(*GetInterface());
        Game::PresentFirstPicture();
        g_Clock += 500000;
    }
};

class FirstPicture : public GameFrame {
protected:
    void SetUp() override {
        GameFrame::SetUp();
        const std::filesystem::path source = std::filesystem::path(QM_SOURCE_DIR) / "data";
        std::filesystem::create_directories("data");
        testfiles::LinkTree(source, "data", {"records.dat"});
        g_StringTable.clear();
        CKLoader loader;
        loader.LoadStrings();
        g_Score = 0;
        g_Clock = 1000000;
        PlatformSetClock(&TestClock);
    }
    void TearDown() override {
        PlatformSetClock(nullptr);
        GameFrame::TearDown();
    }
};

}  // namespace

TEST_F(FirstPicture, OnlyTheFadeAndTheSplashExistWhenItIsPresented) {
    FirstPictureGame game;
    game.Start();
    ASSERT_EQ(game.m_Presents, 1);
    const FrontEndState& shown = game.m_AtPresent;
    EXPECT_EQ(shown.screens, (std::vector<int>{1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(shown.state, kStateDeveloperPicture);
    EXPECT_TRUE(shown.fadingOut);
    EXPECT_EQ(shown.picture, "developer.tga");

    // Once started, the front end is the one a single Init builds.
    FrontEndState started = FrontEndState::Of(*game.GetInterface());
    game.Shutdown();
    {
        CKGameInterface whole;
        ASSERT_EQ(whole.Init(), S_OK);
        EXPECT_EQ(started, FrontEndState::Of(whole));
    }
    EXPECT_EQ(started.current, 2);  // the main menu, behind the picture
    EXPECT_EQ(std::count(started.screens.begin(), started.screens.end(), -1), 0);
}

TEST_F(FirstPicture, TheLoadingAfterItIsNotPlayedAsGameTime) {
    FirstPictureGame game;
    game.Start();
    const float alpha = game.GetInterface()->GetFade()->GetAlpha();
    g_Clock += 20000;
    ASSERT_EQ(game.Frame(), S_OK);
    // The half second of loading is not in the first frame: the reveal
    // advances by 20 ms, as if the loading had taken no time.
    EXPECT_NEAR(g_FrameDelta, 0.02f, 1e-4f);
    EXPECT_EQ(game.GetInterface()->GetState(), kStateDeveloperPicture);
    EXPECT_LE(game.GetInterface()->GetFade()->GetAlpha(), alpha);
    game.Shutdown();
}

// The screen shake loses the frame's time at every frame, never going below
// 0 (a paused frame takes nothing off), and swings the windows by
// sin(60 t) x 10 x the amount left.
TEST_F(FirstPicture, TheScreenShakeDecaysWithTheFrameTime) {
    Game game;
    g_Clock += 20000;
    game.Frame();  // the clock's first reading
    struct Case {
        const char* label;
        float shake;
        int ms;
        float timeScale;
        float after;
    } cases[] = {
        {"a tenth of a second", 1.0f, 100, 1.0f, 0.9f},
        {"never below 0", 0.05f, 100, 1.0f, 0.0f},
        {"paused", 0.6f, 100, 0.0f, 0.6f},
        {"a long frame ends it", 0.8f, 2000, 1.0f, 0.0f},
        {"a short frame", 0.3f, 20, 1.0f, 0.28f},
    };
    for (const Case& c : cases) {
        g_TimeScale = c.timeScale;
        g_ShakeAmount = c.shake;
        g_Clock += static_cast<uint64_t>(c.ms) * 1000;
        ASSERT_EQ(game.Frame(), S_OK);
        EXPECT_NEAR(g_ShakeAmount, c.after, 1e-5f) << c.label;
        EXPECT_NEAR(g_ShakeOffset, std::sin(g_TotalTime * 60.0f) * 10.0f * c.after, 1e-4f) << c.label;
        EXPECT_LE(std::abs(g_ShakeOffset), 10.0f * c.after + 1e-5f) << c.label;
    }
    g_TimeScale = 1.0f;
    g_ShakeAmount = g_ShakeOffset = 0.0f;
    game.Shutdown();
}

namespace {
// A level of the real data played frame by frame, 20 ms each.
class LevelFrames : public FirstPicture {
protected:
    void TearDown() override {
        ClearAllShips();
        CKShipRenderer::GetInstance()->Unload();
        FirstPicture::TearDown();
    }
    static void Step(Game& game, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            g_Clock += 20000;
            game.Frame();
        }
    }
    static bool HeartShown(const char* name) {
        CKInterface* hud = CKShipRenderer::GetInstance()->GetHudScreen();
        CKWindow* heart = hud ? hud->GetWindow(name) : nullptr;
        return heart && heart->IsVisible();
    }
};
}  // namespace

TEST_F(LevelFrames, LeavingTwoPlayerModeDuringALevelTakesPlayerTwoOut) {
    Game game;
    g_Config.TwoPlayers = 1;
    g_CommandManager.PostCommand("change_game_mode", "in_game2", "1", 0);
    Step(game);
    ASSERT_EQ(g_InMenus, 0);
    // Both ships come in after two seconds; player 2 also has a wingman.
    Step(game, 110);
    ASSERT_NE(g_Player2Ship, nullptr);
    ASSERT_NE(CreateShip(g_Player2Ship->GetType(), 2, true, false), nullptr);
    Step(game);
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    const size_t windows = screen->GetWindows().size();
    EXPECT_TRUE(HeartShown("heart0_2"));
    // Unticked in the options of the pause dialog.
    g_Config.TwoPlayers = 0;
    Step(game);
    EXPECT_EQ(g_Player2Ship, nullptr);
    EXPECT_TRUE(g_Player2Wingmen.empty());
    EXPECT_EQ(g_Player2Lives, 0);
    EXPECT_FALSE(HeartShown("heart0_2"));
    EXPECT_LT(screen->GetWindows().size(), windows);  // their windows are gone
    EXPECT_NE(g_Player1Ship, nullptr);
    EXPECT_TRUE(HeartShown("heart0"));
    // Ticked again during the level: nothing comes back.
    g_Config.TwoPlayers = 1;
    Step(game, 150);
    EXPECT_EQ(g_Player2Ship, nullptr);
    EXPECT_FALSE(HeartShown("heart0_2"));
    game.Shutdown();
}
