// The front end's shipped screens drawn on the real OpenGL device under an
// X server: every texture and effect they name loads (no "can't" line in
// the log), each screen fills the frame with a picture, and buttons change
// their look under the mouse. Each frame is also written as a TGA picture
// under the test's working folder (shots/) for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KButton.h"
#include "engine/ui/KFont.h"
#include "engine/ui/KInterface.h"
#include "engine/ui/KTextBox.h"
#include "platform/graphics/D3D9.h"
#include "platform/system/Win32Window.h"
#include "tests/TestDir.h"
#include "tests/platform/TestWindow.h"
#include "tests/TestFiles.h"

namespace fs = std::filesystem;

namespace {


using testfiles::ReadLog;

struct Frame {
    std::vector<D3DCOLOR> pixels;
    int Luma(int x, int y) const {
        const D3DCOLOR c = pixels[static_cast<size_t>(y) * 640 + x];
        return int(((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF)) / 10;
    }
    // Share of pixels brighter than a level.
    double Lit(int level) const {
        size_t n = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) n += Luma(x, y) > level;
        return double(n) / (640.0 * 480.0);
    }
    // Mean absolute difference of two frames inside a rectangle.
    double Diff(const Frame& o, int x0, int y0, int w, int h) const {
        double sum = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) sum += std::abs(Luma(x, y) - o.Luma(x, y));
        return sum / (w * h);
    }
    void Save(const fs::path& path) const {
        std::string t(18, '\0');
        t[2] = 2;
        t[12] = char(640 & 0xFF);
        t[13] = char(640 >> 8);
        t[14] = char(480 & 0xFF);
        t[15] = char(480 >> 8);
        t[16] = 24;
        t[17] = 0x20;  // top row first
        for (D3DCOLOR c : pixels) {
            t += char(c & 0xFF);
            t += char((c >> 8) & 0xFF);
            t += char((c >> 16) & 0xFF);
        }
        std::ofstream(path, std::ios::binary).write(t.data(), static_cast<std::streamsize>(t.size()));
    }
};

class FrontEndDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        m_Dir = EnterTestDir();
        fs::create_directory("shots");
        testfiles::LinkTree(fs::path(QM_SOURCE_DIR) / "data", "data");
        ResetLog();
        g_CommandManager.Clear();
        g_Config = kDefaultConfig;
        m_Window = testwindow::Open(640, 480, 0x90CF0000u, CW_USEDEFAULT, CW_USEDEFAULT);
        ASSERT_NE(m_Window, nullptr) << testwindow::Failure();
        ASSERT_EQ(g_Graphics.Init(m_Window), S_OK) << ReadLog();
        ASSERT_EQ(PlatformSetWindowCapture(g_Graphics.GetDevice(), true), S_OK);
        CKLoader loader;
        ASSERT_EQ(loader.LoadStrings(), S_OK);
    }
    void TearDown() override {
        m_Screen.reset();
        g_Graphics.Release();
        if (m_Window) DestroyWindow(m_Window);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
        g_StringTable.clear();
        g_CommandManager.Clear();
        [[maybe_unused]] int rc = chdir(QM_TEST_WORK_DIR);
    }

    // Loads a screen as the game's screens do: its windows and cursors
    // moved into a screen of its own, the cursor "normal" selected.
    CKInterface& Show(const std::string& file) {
        m_Screen = std::make_unique<CKInterface>();
        CKLoader loader;
        std::unique_ptr<CKInterface> definition(loader.LoadInterface(file));
        definition->TransferTo(m_Screen.get());
        if (m_Screen->GetCursors().count("normal")) m_Screen->SetCursor("normal");
        m_Screen->SetVisible(true);
        return *m_Screen;
    }

    Frame Draw(const char* shot, const char* mouse = nullptr, const char* param = nullptr, float dt = 0.02f) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (mouse) g_CommandManager.PostCommand("mouse", mouse, param, 0);
        EXPECT_EQ(m_Screen->Update(dt), S_OK);
        g_CommandManager.Update();
        EXPECT_GE(g_Graphics.Render(), 0) << ReadLog();
        Frame f;
        f.pixels.assign(640 * 480, 0);
        int w = 0, h = 0;
        EXPECT_EQ(PlatformReadWindow(g_Graphics.GetDevice(), 0, 0, 640, 480, f.pixels.data(), &w, &h), S_OK);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        f.Save(m_Dir / "shots" / (std::string(shot) + ".tga"));
        return f;
    }

    static void SetText(CKInterface& s, const std::string& name, const std::string& text) {
        auto* box = dynamic_cast<CKTextBox*>(s.GetWindow(name));
        ASSERT_NE(box, nullptr) << name;
        box->SetText(text);
    }

    fs::path m_Dir;
    HWND m_Window = nullptr;
    std::unique_ptr<CKInterface> m_Screen;
};

TEST_F(FrontEndDisplay, MenusDrawTheirPicturesAndLightTheButtonUnderTheMouse) {
    struct Case {
        const char* file;
        const char* button;  // hovered and pressed in turn
    };
    for (const Case& c : {Case{"main.int", "new_game"}, Case{"credits.int", "menu"}, Case{"options.int", "max_music"},
                          Case{"load.int", "menu"}, Case{"select.int", "experienced"}, Case{"sure.int", "no"},
                          Case{"authors.int", "menu"}}) {
        SCOPED_TRACE(c.file);
        CKInterface& s = Show(c.file);
        CKWindow* b = s.GetWindow(c.button);
        ASSERT_NE(b, nullptr);
        const std::string name = fs::path(c.file).stem().string();
        const Frame normal = Draw((name + "_normal").c_str(), "move", "2,2");
        // A screen is a picture, not an empty frame.
        EXPECT_GT(normal.Lit(12), c.file == std::string("sure.int") ? 0.1 : 0.3);
        const std::string centre =
            std::to_string(b->GetX() + b->GetWidth() / 2) + "," + std::to_string(b->GetTop() + b->GetHeight() / 2);
        const Frame lit = Draw((name + "_lit").c_str(), "move", centre.c_str());
        EXPECT_EQ(dynamic_cast<CKButton*>(b)->GetState(), CKButton::kLit);
        EXPECT_GT(lit.Diff(normal, b->GetX(), b->GetTop(), b->GetWidth(), b->GetHeight()), 4.0);
        const Frame pressed = Draw((name + "_pressed").c_str(), "down", ("0," + centre).c_str());
        EXPECT_EQ(dynamic_cast<CKButton*>(b)->GetState(), CKButton::kPressed);
        EXPECT_GT(pressed.Diff(lit, b->GetX(), b->GetTop(), b->GetWidth(), b->GetHeight()), 4.0);
        g_CommandManager.Clear();
    }
    EXPECT_EQ(ReadLog().find("can't"), std::string::npos) << ReadLog();
}

TEST_F(FrontEndDisplay, TextsDrawInTheirFonts) {
    // The high-score rows as the table fills them.
    CKInterface& credits = Show("credits.int");
    const Frame empty = Draw("credits_empty");
    for (int i = 1; i <= 10; ++i) {
        char row[64], score[16];
        std::snprintf(row, sizeof row, "%02d. %s", i, GetString("player").c_str());
        std::snprintf(score, sizeof score, "%05d", 1100 - 100 * i);
        SetText(credits, "save" + std::to_string(i), row);
        SetText(credits, "rec" + std::to_string(i), score);
    }
    const Frame table = Draw("credits");
    CKWindow* first = credits.GetWindow("save1");
    CKWindow* last = credits.GetWindow("rec10");
    EXPECT_GT(table.Diff(empty, first->GetX(), first->GetTop(), 120, first->GetHeight()), 8.0);
    EXPECT_GT(table.Diff(empty, last->GetX(), last->GetTop(), last->GetWidth(), last->GetHeight()), 8.0);

    // Level slots: the first two selectable, the others in the locked look.
    CKInterface& load = Show("load.int");
    for (int n = 3; n <= 11; ++n) {
        auto* slot = dynamic_cast<CKTextBox*>(load.GetWindow("save" + std::to_string(n)));
        ASSERT_NE(slot, nullptr);
        ASSERT_NE(slot->GetNormalFont(), nullptr);
        slot->GetNormalFont()->SetTexture("derby3.tga", 0);
        slot->SetActive(false);
    }
    const Frame levels = Draw("load");
    EXPECT_GT(levels.Lit(12), 0.3);

    // The loading screen with a level title, the credits page, the
    // start-up picture and the final picture with its text.
    CKInterface& loading = Show("loading.int");
    SetText(loading, "text", GetString("clevel5"));
    EXPECT_GT(Draw("loading").Lit(12), 0.3);
    Show("authors.int");
    // Ten seconds in one step: the typed text is revealed in full.
    EXPECT_GT(Draw("authors", nullptr, nullptr, 10.0f).Lit(12), 0.3);
    CKInterface& splash = Show("splash.int");
    const Frame developer = Draw("splash_developer");
    EXPECT_GT(developer.Lit(40), 0.02);
    for (const char* picture : {"publisher.tga", "final.tga"}) {
        splash.GetWindow("splash")->SetTexture(picture, 0);
        if (std::string(picture) == "final.tga") {
            splash.GetWindow("text")->SetVisible(true);
            SetText(splash, "text", GetString("final"));
        }
        const std::string shot = std::string("splash_") + fs::path(picture).stem().string();
        EXPECT_GT(Draw(shot.c_str(), nullptr, nullptr, 10.0f).Lit(40), 0.02);
    }
    EXPECT_EQ(ReadLog().find("can't"), std::string::npos) << ReadLog();
}

TEST_F(FrontEndDisplay, TheFadeOverlayCoversTheScreenInBlack) {
    // The main menu under the fade overlay at full alpha is black.
    CKInterface& fade = Show("fade.int");
    CKInterface main;
    {
        CKLoader loader;
        std::unique_ptr<CKInterface> d(loader.LoadInterface("main.int"));
        d->TransferTo(&main);
    }
    main.SetVisible(true);
    auto step = [&]() {
        EXPECT_EQ(main.Update(0.02f), S_OK);
        EXPECT_EQ(fade.Update(0.02f), S_OK);
        g_CommandManager.Update();
        EXPECT_GE(g_Graphics.Render(), 0);
        Frame f;
        f.pixels.assign(640 * 480, 0);
        int w = 0, h = 0;
        EXPECT_EQ(PlatformReadWindow(g_Graphics.GetDevice(), 0, 0, 640, 480, f.pixels.data(), &w, &h), S_OK);
        return f;
    };
    fade.GetWindow("fade")->SetVisible(false);
    EXPECT_GT(step().Lit(12), 0.3);
    fade.GetWindow("fade")->SetVisible(true);
    // The overlay as loaded: the moving texture's alpha starts at 255 with
    // fading off, so the vertex colour is the window's opaque white and
    // the black texture covers everything.
    const Frame covered = step();
    EXPECT_LT(covered.Lit(8), 0.001);
    // The video screen draws the player's texture, which no file backs.
    Show("video.int");
    Draw("video");
    EXPECT_EQ(ReadLog().find("can't"), std::string::npos) << ReadLog();
}

}  // namespace
