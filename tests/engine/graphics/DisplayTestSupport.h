// The fixture of the graphics tests that draw on the real OpenGL device under
// an X server: a scratch data tree, the default settings and a fresh log;
// Start opens a window at the configured size with the device on it, and
// Pixel reads the back buffer back.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "platform/graphics/D3D9.h"
#include "platform/system/Win32Window.h"
#include "tests/TestDir.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/platform/TestWindow.h"

namespace gfxtest {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Dir = EnterTestDir();
        g_Config = kDefaultConfig;
        ResetLog();
    }
    void TearDown() override {
        g_Graphics.Release();
        g_Graphics.Render();
        if (m_Window) DestroyWindow(m_Window);
        ASSERT_EQ(0, chdir(QM_TEST_WORK_DIR));
        std::filesystem::remove_all(m_Dir);
    }
    void Start() {
        m_Window = testwindow::Open(g_Config.ScreenWidth, g_Config.ScreenHeight);
        ASSERT_NE(nullptr, m_Window) << testwindow::Failure();
        ASSERT_EQ(S_OK, g_Graphics.Init(m_Window)) << ReadLog();
    }
    D3DCOLOR Pixel(int x, int y) {
        D3DCOLOR c = 0;
        EXPECT_EQ(S_OK, PlatformReadRenderTarget(g_Graphics.GetDevice(), x, y, 1, 1, &c));
        return c;
    }
    std::filesystem::path m_Dir;
    HWND m_Window = nullptr;
};

}  // namespace gfxtest
