// The video player on the OpenGL device under an X server: a film decoded
// into the "video" texture shows in a window that draws that texture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KTextureManager.h"
#include "engine/graphics/PAVIPlayer.h"
#include "engine/ui/KWindow.h"
#include "platform/graphics/D3D9.h"
#include "platform/video/DShowVideo.h"
#include "platform/system/Win32Window.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/TestDir.h"
#include "tests/platform/TestWindow.h"

namespace fs = std::filesystem;

namespace {

// The film's clock for every test here. SetUp puts it at 10 s and hands TestClock to the player,
// so a new frame is due only when the test moves this value forward.
double g_Now = 10.0;
double TestClock() { return g_Now; }

class AviPlayerDisplay : public ::testing::Test {
protected:
    // The steps run in order: a fresh working directory holding colors.avi and window.fx, then the
    // config and log are reset and the clock is installed, then a real X window is opened and the
    // device is started on it. Either assertion failing stops the test and shows the reason.
    void SetUp() override {
        dir = EnterTestDir();
        fs::create_directories("data/video");
        fs::copy_file(fs::path(QM_SOURCE_DIR) / "tests/platform/data/colors.avi", "data/video/colors.avi");
        gfxtest::WriteFile("data/effects/window.fx", gfxtest::WindowEffect());
        g_Config = kDefaultConfig;
        ResetLog();
        g_Now = 10.0;
        PlatformSetVideoClock(TestClock);
        window = testwindow::Open();
        ASSERT_NE(nullptr, window) << testwindow::Failure();
        ASSERT_EQ(S_OK, g_Graphics.Init(window)) << gfxtest::ReadLog();
    }
    // The film window and the player go before the device is released, so nothing they hold
    // outlives it. The clock hook is cleared before the working directory is left and removed.
    void TearDown() override {
        film.reset();
        player.reset();
        g_Graphics.Release();
        g_Graphics.Render();
        if (window) DestroyWindow(window);
        PlatformSetVideoClock(nullptr);
        ASSERT_EQ(0, chdir(QM_TEST_WORK_DIR));
        fs::remove_all(dir);
    }
    // Draws the film's rectangle of the texture 1:1 at (100, 100).
    void Draw() {
        // The window is built on the first Draw because its texture rectangle is the player's
        // texture size, known only after Open. The test resets film at the end of each bit depth,
        // so the next round builds it again.
        if (!film) {
            film = std::make_unique<CKWindow>("film", 64, 32, 0, 0, player->GetTextureWidth(),
                                              player->GetTextureHeight());
            film->SetEffectName("window.fx");
            film->SetTexture("video", 0);
            film->SetColour(0xFFFFFFFF);
            film->SetPosition(100, 100);
        }
        // A window is drawn only in the frame it was submitted to, so each Draw submits it again
        // before Render.
        g_Graphics.SubmitWindow(film.get());
        ASSERT_EQ(S_OK, g_Graphics.Render());
    }
    // Reads one pixel of what the last Render drew. A failed read counts as a test failure and
    // gives 0.
    D3DCOLOR Pixel(int x, int y) {
        D3DCOLOR c = 0;
        EXPECT_EQ(S_OK, PlatformReadRenderTarget(g_Graphics.GetDevice(), x, y, 1, 1, &c));
        return c;
    }
    // Only the three low bytes of the D3DCOLOR are compared, each within tolerance; the top byte
    // is ignored. For example, 0xC86432 against 0xC56534 differs by 3, 1 and 2, so it passes at
    // tolerance 3.
    void ExpectNear(D3DCOLOR expected, D3DCOLOR got, int tolerance) {
        for (int shift = 0; shift < 24; shift += 8) {
            int e = (expected >> shift) & 0xff, g = (got >> shift) & 0xff;
            EXPECT_LE(std::abs(e - g), tolerance) << std::hex << "expected 0x" << expected << " got 0x" << got;
        }
    }

    fs::path dir;
    HWND window = nullptr;
    std::unique_ptr<CPAVIPlayer> player = std::make_unique<CPAVIPlayer>();
    std::unique_ptr<CKWindow> film;
};

TEST_F(AviPlayerDisplay, FramesShowInTheVideoTextureAndLoop) {
    for (int bits : {16, 32}) {
        SCOPED_TRACE(bits);
        g_Config.BitsPerPixel = bits;
        // A 16-bit target keeps only 5 or 6 bits of each channel, so the colours may be off by
        // more.
        const int tolerance = bits == 16 ? 8 : 3;
        // The second argument asks for the film without its sound, as the sound tests pass it. The
        // same player is opened again for each bit depth.
        ASSERT_EQ(S_OK, player->Open("colors.avi", true));
        // The window draws the texture named "video", so the player's frames must land in the very
        // texture the manager serves under that name.
        ASSERT_EQ(g_Graphics.GetTextureManager()->GetTexture("video"), player->GetTexture());
        player->SetLoop(true);
        player->Play();
        player->Update();
        Draw();
        ExpectNear(0xFF0000, Pixel(110, 105), tolerance);  // frame 0: red over black
        ExpectNear(0x000000, Pixel(150, 125), tolerance);
        g_Now += 0.2;
        player->Update();
        Draw();
        ExpectNear(0x0000FF, Pixel(110, 105), tolerance);  // frame 2: blue over (200, 100, 50)
        ExpectNear(0xC86432, Pixel(150, 125), tolerance);
        g_Now += 0.7;  // past the end
        player->Update();  // the late last frame
        player->Update();  // the end: rewound and running again
        player->Update();  // the first frame
        Draw();
        ExpectNear(0xFF0000, Pixel(110, 105), tolerance);
        // With looping on, reaching the end rewinds the film rather than stopping it.
        EXPECT_TRUE(player->IsPlaying());
        player->Stop();
        // The next bit depth needs a window sized on its own newly opened texture.
        film.reset();
    }
    // Neither round may log anything.
    EXPECT_EQ("", gfxtest::ReadLog());
}

}  // namespace
