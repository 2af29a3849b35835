// Levels 1 and 7 played twice on the real window with the same seed and
// frame time, once with the opaque sky drawn as a copy of its picture and
// once shaded at every draw: the frames read back at the same moments (the
// sky at several scroll positions, and shaken by a fraction of a pixel)
// are the same within 1/255 in every channel of every pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/KConfig.h"
#include "engine/core/KFrameClock.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KTextureManager.h"
#include "game/screens/KGameInterface.h"
#include "game/play/KWorld.h"
#include "platform/graphics/D3D9.h"
#include "platform/graphics/D3D9Resources.h"
#include "tests/TestDir.h"
#include "tests/support/GameRun.h"

namespace {

// Frames read back from a run of a level, and its rectangles drawn as copies.
struct Played {
    std::vector<std::vector<D3DCOLOR>> frames;
    unsigned copied = 0;
};

// Plays 200 frames of the level (4 s of game time), reading every 40th
// back; the screen shakes from frame 150 on. The shake's phase follows the
// game's total time, which the way into the level leaves different from
// run to run: it is set the same in both.
void Play(int level, bool copies, Played& out) {
    GameRun run(TestDirPath() / (copies ? "copies" : "shaded"), {}, true);
    ASSERT_TRUE(run.IsStarted());
    run.SetPilot(CKPilot::kInvulnerable);
    ASSERT_TRUE(run.StartNewGame(7, level));
    IDirect3DDevice9* device = g_Graphics.GetDevice();
    ASSERT_EQ(S_OK, PlatformSetDrawCopies(device, copies));
    unsigned before = 0, made = 0;
    ASSERT_EQ(S_OK, PlatformGetDrawCopies(device, &before, &made));
    for (int frame = 1; frame <= 200; ++frame) {
        if (frame == 150) {
            g_ShakeAmount = 1.0f;
            g_TotalTime = 100.0f;
        }
        const bool read = frame % 40 == 0;
        if (read) PlatformSetWindowCapture(device, true);
        run.Frame();
        if (!read) continue;
        const int w = g_Config.ScreenWidth, h = g_Config.ScreenHeight;
        std::vector<D3DCOLOR> pixels(static_cast<size_t>(w) * h);
        int dw = 0, dh = 0;
        ASSERT_EQ(S_OK, PlatformReadWindow(device, 0, 0, w, h, pixels.data(), &dw, &dh));
        out.frames.push_back(std::move(pixels));
        PlatformSetWindowCapture(device, false);
    }
    ASSERT_EQ(S_OK, PlatformGetDrawCopies(device, &out.copied, &made));
    out.copied -= before;
}

TEST(LevelSkyFrames, CopiedAndShadedTheSkyGivesTheSameLevelFrames) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    for (int level : {0, 6}) {
        Played shaded, copied;
        ASSERT_NO_FATAL_FAILURE(Play(level, false, shaded));
        ASSERT_NO_FATAL_FAILURE(Play(level, true, copied));
        EXPECT_EQ(shaded.copied, 0u);
        EXPECT_GT(copied.copied, 100u) << "level " << level + 1;
        ASSERT_EQ(shaded.frames.size(), copied.frames.size());
        for (size_t f = 0; f < shaded.frames.size(); ++f) {
            int beyond = 0, worst = 0;
            for (size_t i = 0; i < shaded.frames[f].size(); ++i)
                for (int shift = 0; shift < 24; shift += 8) {
                    const int a = (shaded.frames[f][i] >> shift) & 0xFF, b = (copied.frames[f][i] >> shift) & 0xFF;
                    worst = std::max(worst, std::abs(a - b));
                    beyond += std::abs(a - b) > 1;
                }
            EXPECT_EQ(beyond, 0) << "level " << level + 1 << ", frame " << (f + 1) * 40 << ": worst " << worst;
        }
    }
}

// Which upload of all textures' was the picture's last; 0 while undecoded.
uint64_t LastUpload(const char* name) {
    IDirect3DTexture9* texture = g_Graphics.GetTextureManager()->GetTexture(name);
    qmgl::GLTexture* gl = texture ? qmgl::AsFlatGL(texture) : nullptr;
    return gl && gl->MadeLevels() > 0 ? gl->upload : 0;
}

TEST(LevelPictures, TheSpriteSheetsAreDecodedBeforeTheLevelsOtherPictures) {
    // The sprite sheets, largest first, then the backgrounds: each decoded
    // while as little else as can be is held. Before, the ships' sheet came
    // only with the first ship, beside all of the level's other pictures.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    GameRun run(TestDirPath() / "run", {}, true);
    ASSERT_TRUE(run.IsStarted());
    run.SetPilot(CKPilot::kInvulnerable);
    ASSERT_TRUE(run.StartNewGame(7, 0));
    g_Graphics.GetDevice()->EvictManagedResources();
    ASSERT_EQ(0u, LastUpload("back_far0.png"));
    run.Frame();
    const uint64_t ships = LastUpload("game_ships.png"), fx = LastUpload("game_fx.png"),
                   sky = LastUpload("back_far0.png");
    ASSERT_NE(0u, sky) << "the level draws its sky in its first frame";
    EXPECT_NE(0u, ships);
    EXPECT_LT(ships, fx) << "the larger sheet first";
    EXPECT_LT(fx, sky);
}

// Level 1's pictures: its sprite sheets, largest first, then the rest.
constexpr const char* kLevelPictures[] = {"game_ships.png", "game_fx.png",  "game_hud.png",
                                          "back_far0.png",  "back_mid0.png", "back_near0.png"};
// The loading screen's own pictures.
constexpr const char* kLoadingPictures[] = {"bg_loading.png", "loading.png"};

// Whether any of the pictures is decoded, and which one.
bool AnyDecoded(const char* const* names, size_t count, std::string& which) {
    for (size_t i = 0; i < count; ++i)
        if (LastUpload(names[i]) != 0) return which = names[i], true;
    return false;
}

TEST(LevelPictures, UnderTheLoadingScreenNothingOfTheLevelIsDecoded) {
    // As a player starts a game: "new game", the loading screen while the
    // level is loaded and already runs, then the level. Nothing of the
    // level's is decoded while the loading screen shows, nor in the black
    // frame that ends it; then the ships' sheet comes first, with the
    // loading screen's pictures already given up and nothing else of the
    // level's held beside it.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    GameRun run(TestDirPath() / "run", {}, true);
    ASSERT_TRUE(run.IsStarted());
    run.SetPilot(CKPilot::kInvulnerable);
    ASSERT_TRUE(run.ClickNewGame(7, 0));
    CKGameInterface* gi = run.GetGame().GetInterface();
    int loadingFrames = 0;
    bool shown = false, loadingHeld = true;  // as the last frame left them
    std::string which, held;
    const bool decoded = run.RunUntil(
        [&] {
            // The level's pictures are asked for only once it is loaded:
            // asking would load them.
            const bool began = shown;
            shown = gi->IsLoadingShown();
            loadingFrames += shown;
            if (g_InMenus) return false;
            if (LastUpload(kLevelPictures[0]) != 0) {
                EXPECT_FALSE(began) << "the ships' sheet was decoded in a frame begun under the loading screen";
                return true;
            }
            loadingHeld = AnyDecoded(kLoadingPictures, std::size(kLoadingPictures), held);
            EXPECT_FALSE(AnyDecoded(kLevelPictures, std::size(kLevelPictures), which))
                << which << " decoded " << (began ? "under the loading screen" : "before the ships' sheet");
            return false;
        },
        30.0f);
    ASSERT_TRUE(decoded) << "the level never decoded its ships' sheet";
    EXPECT_GT(loadingFrames, 0) << "the level was loaded under the loading screen";
    EXPECT_FALSE(loadingHeld) << held << " was still held in the frame before the ships' sheet came";
    EXPECT_FALSE(AnyDecoded(kLoadingPictures, std::size(kLoadingPictures), which)) << which;
    const uint64_t ships = LastUpload(kLevelPictures[0]);
    for (const char* name : kLevelPictures) {
        const uint64_t upload = LastUpload(name);
        if (name != kLevelPictures[0] && upload != 0) {
            EXPECT_GT(upload, ships) << name;
        }
    }
}

}  // namespace
