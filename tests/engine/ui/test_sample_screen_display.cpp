// The sample screen drawn for real on the OpenGL device under an X server:
// text in the baked font and a button whose look follows the mouse
// commands, checked on the pixels read back from the window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KConfig.h"
#include "engine/graphics/KGraphics.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KButton.h"
#include "engine/ui/KInterface.h"
#include "engine/ui/KTextBox.h"
#include "platform/graphics/D3D9.h"
#include "platform/system/Win32Window.h"
#include "tests/engine/ui/UiTestSupport.h"
#include "tests/platform/TestWindow.h"

namespace {

struct Rgb {
    int r, g, b;
};
Rgb ToRgb(D3DCOLOR c) { return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)}; }
bool Near(Rgb a, Rgb b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

constexpr Rgb kBackground{0, 0, 64};
constexpr Rgb kNormal{200, 0, 0};
constexpr Rgb kLit{0, 200, 0};
constexpr Rgb kPressed{0, 0, 200};

class UiSampleScreenDisplay : public uitest::ScratchTest {
protected:
    void SetUp() override {
        uitest::ScratchTest::SetUp();
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        uitest::LinkSampleData();
        g_Config = kDefaultConfig;
        m_Window = testwindow::Open(640, 480, 0x90CF0000u, CW_USEDEFAULT, CW_USEDEFAULT);
        ASSERT_NE(m_Window, nullptr) << testwindow::Failure();
        ASSERT_EQ(g_Graphics.Init(m_Window), S_OK) << uitest::ReadLog();
        ASSERT_EQ(PlatformSetWindowCapture(g_Graphics.GetDevice(), true), S_OK);
        CKLoader loader;
        ASSERT_EQ(loader.LoadStrings(), S_OK);
        CKInterface* definition = loader.LoadInterface("sample.int");
        definition->TransferTo(&m_Screen);
        delete definition;
        m_Screen.SetCursor("normal");
        m_Screen.SetVisible(true);
    }
    void TearDown() override {
        m_Screen.DeleteWindows();
        g_Graphics.Release();
        if (m_Window) DestroyWindow(m_Window);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
        g_StringTable.clear();
        uitest::ScratchTest::TearDown();
    }
    // One frame: the mouse command, the screen's update, drawing, and the
    // window's pixels read back.
    void Frame(const char* name, const char* param) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (name) g_CommandManager.PostCommand("mouse", name, param, 0);
        ASSERT_EQ(m_Screen.Update(0.02f), S_OK);
        g_CommandManager.Update();
        ASSERT_GE(g_Graphics.Render(), 0) << uitest::ReadLog();
        m_Pixels.assign(640 * 480, 0);
        int w = 0, h = 0;
        ASSERT_EQ(PlatformReadWindow(g_Graphics.GetDevice(), 0, 0, 640, 480, m_Pixels.data(), &w, &h), S_OK);
        ASSERT_EQ(w, 640);
        ASSERT_EQ(h, 480);
        // QM_SCREENSHOT_DIR=<folder> keeps every frame as a PPM picture.
        if (const char* dir = std::getenv("QM_SCREENSHOT_DIR")) {
            std::string path = std::string(dir) + "/ui_sample_" + std::to_string(m_Frames) + ".ppm";
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fprintf(f, "P6\n640 480\n255\n");
                for (D3DCOLOR c : m_Pixels) {
                    const unsigned char rgb[3] = {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                                  static_cast<unsigned char>(c)};
                    std::fwrite(rgb, 1, 3, f);
                }
                std::fclose(f);
            }
        }
        ++m_Frames;
    }
    Rgb At(int x, int y) const { return ToRgb(m_Pixels[static_cast<size_t>(y) * 640 + x]); }
    // Pixels of a rectangle that are near white (the sample font's letters).
    int WhitePixels(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (Near(At(x, y), {255, 255, 255}, 40)) ++n;
        return n;
    }

    HWND m_Window = nullptr;
    CKInterface m_Screen;
    std::vector<D3DCOLOR> m_Pixels;
    int m_Frames = 0;
};

TEST_F(UiSampleScreenDisplay, DrawsTextInTheBakedFontOverTheBackground) {
    Frame("move", "10,400");
    EXPECT_TRUE(Near(At(600, 20), kBackground)) << At(600, 20).r << "," << At(600, 20).g << "," << At(600, 20).b;
    // The title box spans 120..520 x 100..200; its two centred lines are
    // white letters, the space around them background.
    const int text = WhitePixels(120, 100, 520, 200);
    EXPECT_GT(text, 400);
    EXPECT_EQ(WhitePixels(0, 0, 640, 90), 0);
    EXPECT_EQ(WhitePixels(120, 60, 520, 99), 0);
    // Both lines are drawn: letters in the upper and in the lower half.
    EXPECT_GT(WhitePixels(120, 100, 520, 123), 100);
    EXPECT_GT(WhitePixels(120, 123, 520, 146), 100);
    // Centred: as much ink left of the middle as right of it, roughly.
    const int left = WhitePixels(120, 100, 320, 200), right = WhitePixels(320, 100, 520, 200);
    EXPECT_GT(left, text / 4);
    EXPECT_GT(right, text / 4);
    // The cursor (yellow) sits at the mouse point.
    Rgb cursor = At(11, 403);
    EXPECT_TRUE(Near(cursor, {255, 255, 0}, 30)) << cursor.r << "," << cursor.g << "," << cursor.b;
    EXPECT_EQ(uitest::ReadLog().find("can't"), std::string::npos) << uitest::ReadLog();
}

TEST_F(UiSampleScreenDisplay, ButtonFollowsTheMouseCommands) {
    auto sample = [this] { return At(320, 320); };  // middle of the button (220..419 x 300..339)
    Frame("move", "10,400");
    EXPECT_TRUE(Near(sample(), kNormal)) << sample().r << "," << sample().g << "," << sample().b;
    Frame("move", "225,305");  // the cursor covers the corner, not the middle
    EXPECT_TRUE(Near(sample(), kLit)) << sample().r << "," << sample().g << "," << sample().b;
    Frame("down", "0,225,305");
    EXPECT_TRUE(Near(sample(), kPressed)) << sample().r << "," << sample().g << "," << sample().b;
    Frame("up", "0,225,305");
    EXPECT_TRUE(Near(sample(), kLit));
    Frame("move", "10,400");
    EXPECT_TRUE(Near(sample(), kNormal));
    // The button keeps its rectangle in every look (2 pixels in from each
    // edge, 3 out: no test of the rasteriser's edge rule).
    EXPECT_TRUE(Near(At(222, 302), kNormal));
    EXPECT_TRUE(Near(At(416, 336), kNormal));
    EXPECT_TRUE(Near(At(216, 320), kBackground));
    EXPECT_TRUE(Near(At(423, 320), kBackground));
    EXPECT_TRUE(Near(At(320, 343), kBackground));
    EXPECT_TRUE(Near(At(320, 296), kBackground));
}

}  // namespace
