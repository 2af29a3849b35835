// A headless front end driven frame by frame with a fixed frame time and
// scripted commands: the screens load the game's own interface files, the
// graphics object has no device (texture look-ups find nothing) and the
// game's part of the frame is played by the harness.
#pragma once
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/KApp.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KInterface.h"
#include "game/play/KWorld.h"
#include "game/screens/KFade.h"
#include "game/screens/KGameInterface.h"
#include "tests/TestDir.h"
#include "tests/TestFiles.h"

namespace screentest {

constexpr float kDt = 0.02f;

using testfiles::ReadFile;

using testfiles::WriteFile;

// Every record of a channel as "name:param", in posting order.
inline std::vector<std::string> Commands(const std::string& channel) {
    std::vector<std::string> out;
    if (auto* list = g_CommandManager.GetCommands(channel))
        for (const CommandRecord& c : *list) out.push_back(c.name + ":" + c.param);
    return out;
}

// Each test in a folder of its own, with the game's interface files,
// textures, effects and strings linked in and the records file written
// there, never into the source tree.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        m_Dir = EnterTestDir();
        fs::create_directory("data");
        const fs::path data = fs::path(QM_SOURCE_DIR) / "data";
        if (LinkInterfaces()) testfiles::LinkTree(data / "interface", "data/interface");
        testfiles::LinkTree(data / "textures", "data/textures");
        testfiles::LinkTree(data / "effects", "data/effects");
        fs::create_symlink(data / "quillmar.str", "data/quillmar.str");
        ResetLog();
        g_CommandManager.Clear();
        if (!g_Graphics.GetDevice()) g_Graphics.Render();
        g_Config = kDefaultConfig;
        g_Score = 0;
        g_CurrentLevel = 0;
        g_UnlockedLevels = 2;
        g_InMenus = 1;
        g_TimeScale = 1.0f;
        g_FrameDelta = 0.0f;
        g_StringTable.clear();
        CKLoader loader;
        loader.LoadStrings();
    }
    void TearDown() override {
        g_CommandManager.Clear();
        if (!g_Graphics.GetDevice()) g_Graphics.Render();
        [[maybe_unused]] int rc = chdir(QM_TEST_WORK_DIR);
    }
    virtual bool LinkInterfaces() const { return true; }
    std::filesystem::path m_Dir;
};

// The screen manager and the game's side of the frame.
class FrontEndTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        if (HasFatalFailure()) return;
        BeforeInit();
        m_Gi = std::make_unique<CKGameInterface>();
        ASSERT_EQ(m_Gi->Init(), S_OK);
    }
    void TearDown() override {
        m_Gi.reset();
        ScratchTest::TearDown();
    }
    virtual void BeforeInit() {}

    // One frame: the scripted input, the screen manager, then what
    // Game::Frame does after it (level start, back to the menus) and the
    // expiry of the frame's commands.
    void Frame(float dt = kDt) {
        g_FrameDelta = dt * g_TimeScale;
        for (auto& post : m_Script) post();
        m_Script.clear();
        m_Gi->Update(g_FrameDelta);
        if (auto* list = g_CommandManager.GetCommands("game_interface")) {
            for (const CommandRecord& c : *list) {
                if (c.name == "fade_in") ++m_FadeIns;
                if (c.name == "fade_out") ++m_FadeOuts;
            }
        }
        bool started = false;
        if (auto* modes = g_CommandManager.GetCommands("change_game_mode")) {
            for (const CommandRecord& c : *modes) {
                if (c.name == "in_game2" && c.param == "1") {
                    g_InMenus = 0;
                    started = true;
                    ++m_LevelStarts;
                } else if (c.name == "in_game" && c.param == "0") {
                    g_InMenus = 1;
                }
            }
        }
        if (started) g_CommandManager.PostCommand("change_game_mode", "game_loaded", "", 1);
        m_Exit = m_Exit || g_CommandManager.GetCommands("exit") != nullptr;
        // Drawn on the recording device when a test installs one.
        g_Graphics.Render();
        g_CommandManager.Update();
        m_Time += dt;
    }

    // Frames until pred holds (true) or maxFrames have run (false).
    bool RunUntil(const std::function<bool()>& pred, int maxFrames = 2000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (pred()) return true;
            Frame();
        }
        return pred();
    }
    void RunFor(float seconds) {
        const int frames = static_cast<int>(seconds / kDt + 0.5f);
        for (int i = 0; i < frames; ++i) Frame();
    }

    void Post(const std::string& channel, const std::string& name, const std::string& param) {
        m_Script.push_back([=] { g_CommandManager.PostCommand(channel, name, param, 0); });
    }
    void Release(const std::string& window) { Post("window", "mouse_up", window); }
    void Key(const std::string& action, const std::string& state) { Post("keyboard", action, state); }

    bool FadeIdle() const {
        CKFade* fade = m_Gi->GetFade();
        return !fade->IsVisible() && !fade->IsFadingIn() && !fade->IsFadingOut();
    }
    // The start-up picture left by itself and the menus shown and clear.
    void ToMenus() {
        ASSERT_TRUE(RunUntil([&] { return m_Gi->GetState() == kStateRunning && FadeIdle(); }));
        ResetCounts();
    }
    // A button released, and the frames until the next screen is clear.
    void ReleaseAndSettle(const std::string& window) {
        Release(window);
        Frame();
        ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }));
    }
    // New game from the main menu up to a level that runs and is shown.
    void ToRunningLevel() {
        ToMenus();
        Release("new_game");
        Frame();
        ASSERT_TRUE(RunUntil([&] { return m_Gi->IsGameOn() && m_Gi->IsLevelShown() && FadeIdle(); }));
        ResetCounts();
    }
    void ResetCounts() {
        m_FadeIns = 0;
        m_FadeOuts = 0;
        m_LevelStarts = 0;
    }

    std::unique_ptr<CKGameInterface> m_Gi;
    std::vector<std::function<void()>> m_Script;
    int m_FadeIns = 0;
    int m_FadeOuts = 0;
    int m_LevelStarts = 0;
    bool m_Exit = false;
    float m_Time = 0.0f;
};

}  // namespace screentest
