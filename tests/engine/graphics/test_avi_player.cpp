// CPAVIPlayer: a real film decoded by the streaming layer into the texture
// of the recording Direct3D device, on a film clock the test steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KTextureManager.h"
#include "engine/graphics/PAVIPlayer.h"
#include "platform/video/DShowVideo.h"
#include "platform/video/FilmDecoder.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/platform/graphics/FakeD3D9.h"
#include "tests/TestDir.h"
#include "tests/TestFiles.h"
#include "tests/platform/ColorsFilm.h"

namespace fs = std::filesystem;

namespace {

// The film clock the player reads. Tests move it by hand, and SetUp resets it to 50 s, so film
// times run from that start, not from zero.
double g_Now = 50.0;
double TestClock() { return g_Now; }

using colorsfilm::Rgb;

TEST(NextPowerOfTwo, StrictlyGreaterAndAtLeastTwo) {
    // Each row is {n, expected}. The result is the smallest power of two strictly above n, and at
    // least 2: 256 gives 512, and 0 or a negative gives 2.
    const int cases[][2] = {{320, 512}, {256, 512}, {240, 256}, {480, 512}, {64, 128}, {2, 4}, {1, 2}, {0, 2}, {-5, 2}};
    for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

// Each test gets a scratch Data/Video holding the colour test film and the game's intro film, a
// fresh player, the fake device, and the player's clock pointed at g_Now before the renderer
// starts.
class AviPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        dir = EnterTestDir();
        fs::create_directories("Data/Video");
        fs::copy_file(fs::path(QM_SOURCE_DIR) / "tests/platform/data/colors.avi", "Data/Video/colors.avi");
        fs::copy_file(fs::path(QM_SOURCE_DIR) / "data/video/intro.avi", "Data/Video/intro.avi");
        fake::Install();
        g_Config = kDefaultConfig;
        ResetLog();
        g_Now = 50.0;
        PlatformSetVideoClock(TestClock);
        ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    }
    void TearDown() override {
        // The player is destroyed first, while the renderer and the fake it drew on still exist.
        player.reset();
        g_Graphics.Release();
        fake::Uninstall();
        // Unhooking the clock stops later tests from reading this file's g_Now.
        PlatformSetVideoClock(nullptr);
        ASSERT_EQ(0, chdir(QM_TEST_WORK_DIR));
        fs::remove_all(dir);
    }
    // Meaningful only after a successful Open has given the player a texture.
    fake::Texture* Tex() { return static_cast<fake::Texture*>(player->GetTexture()); }
    // The texel at (x, y) of level 0 as 8-bit colour, by the texture's format.
    Rgb Texel(int x, int y) {
        fake::Level& l = Tex()->data[0];
        const uint8_t* row = l.bits.data() + (size_t)y * l.w * 4;
        if (Tex()->format == D3DFMT_X8R8G8B8) {
            const uint8_t* p = row + x * 4;
            // X8R8G8B8 is stored little-endian as B, G, R, X, so red is p[2].
            return {p[2], p[1], p[0]};
        }
        const uint8_t* p = row + x * 2;
        uint16_t v = (uint16_t)(p[0] | (p[1] << 8));
        // R5G6B5: red is the top 5 bits, green the middle 6, blue the low 5, each scaled to
        // 0..255; for example, 0xF800 gives (255, 0, 0).
        return {((v >> 11) & 31) * 255 / 31, ((v >> 5) & 63) * 255 / 63, (v & 31) * 255 / 31};
    }
    void ExpectFrame(int i, int tolerance) {
        namespace film = colorsfilm;
        // Compares two sample points of the texture with frame i of the colour film, within
        // tolerance per channel.
        film::ExpectFrame(i, Texel(film::kTopX, film::kTopY), Texel(film::kBottomX, film::kBottomY), tolerance);
    }
    // The texture the player registered under "video"; nullptr when nothing is registered.
    IDirect3DTexture9* Registered() { return g_Graphics.GetTextureManager()->GetTexture("video"); }

    fs::path dir;
    std::unique_ptr<CPAVIPlayer> player = std::make_unique<CPAVIPlayer>();
};

// The 64 x 32 test film needs a 128 x 64 texture because the size rounds up strictly. At the
// default depth the format is R5G6B5. Open does not start playback, and the second Open finds
// "INTRO.AVI" in capitals.
TEST_F(AviPlayer, OpenMakesAndRegistersThePowerOfTwoTexture) {
    ASSERT_EQ(player->Reset(), S_OK);
    ASSERT_EQ(player->Open("colors.avi", true), S_OK);
    EXPECT_EQ(player->GetTextureWidth(), 128);
    EXPECT_EQ(player->GetTextureHeight(), 64);
    EXPECT_EQ(player->GetVideoRect().right, 64);
    EXPECT_EQ(player->GetVideoRect().bottom, 32);
    ASSERT_NE(player->GetTexture(), nullptr);
    EXPECT_EQ(Tex()->format, D3DFMT_R5G6B5);
    EXPECT_EQ(Registered(), player->GetTexture());
    EXPECT_FALSE(player->IsPlaying());

    // The game's own film: 510 x 254 in a 512 x 256 texture.
    ASSERT_EQ(player->Open("INTRO.AVI", true), S_OK);
    EXPECT_EQ(player->GetTextureWidth(), 512);
    EXPECT_EQ(player->GetTextureHeight(), 256);
    EXPECT_EQ(Registered(), player->GetTexture());
}

// After Play at 50 s, each Update shows the latest frame whose time has passed, frames being 0.1 s
// apart: at 0.35 s that is frame 3. A tolerance of 9 covers 16-bit rounding.
TEST_F(AviPlayer, FramesArriveConvertedAtTheirTimes16Bit) {
    ASSERT_EQ(player->Open("colors.avi", true), S_OK);
    EXPECT_TRUE(player->Play());
    player->Update();
    ExpectFrame(0, 9);
    g_Now += 0.1;
    player->Update();
    ExpectFrame(1, 9);
    g_Now += 0.25;  // 0.35 s: frame 3
    player->Update();
    ExpectFrame(3, 9);
    // Only the video rectangle is written; the rest of the texture stays.
    EXPECT_EQ(Texel(64, 0).r, 0);
    EXPECT_EQ(Texel(10, 32).r, 0);
}

// At 32 bits the format is X8R8G8B8, so the tolerance drops to 3; at 0.5 s the frame is 5.
TEST_F(AviPlayer, FramesArriveConverted32Bit) {
    g_Config.BitsPerPixel = 32;
    ASSERT_EQ(player->Open("colors.avi", true), S_OK);
    EXPECT_EQ(Tex()->format, D3DFMT_X8R8G8B8);
    player->Play();
    g_Now += 0.5;
    player->Update();
    ExpectFrame(5, 3);
    // Byte 3 of the first texel is its X byte.
    EXPECT_EQ(Tex()->data[0].bits[3], 0xFF);  // opaque
}

// Eight updates, at 0.0 to 0.7 s, show frames 0 to 7. The ninth, at 0.8 s, reaches the end and
// stops playback, and later updates leave frame 7 in the texture.
TEST_F(AviPlayer, WithoutLoopTheFilmStopsAtItsEnd) {
    ASSERT_EQ(player->Open("colors.avi", true), S_OK);
    player->Play();
    for (int i = 0; i < 8; ++i) {
        player->Update();
        g_Now += 0.1;
    }
    ExpectFrame(7, 9);
    EXPECT_TRUE(player->IsPlaying());
    player->Update();  // 0.8 s: the end
    EXPECT_FALSE(player->IsPlaying());
    g_Now += 1.0;
    player->Update();
    ExpectFrame(7, 9);  // nothing more is copied
}

TEST_F(AviPlayer, WithLoopTheFilmStartsAgainAfterItsEnd) {
    ASSERT_EQ(player->Open("colors.avi", true), S_OK);
    player->SetLoop(true);
    player->Play();
    for (int i = 0; i < 8; ++i) {
        player->Update();
        g_Now += 0.1;
    }
    player->Update();  // the end: rewound and running again
    EXPECT_TRUE(player->IsPlaying());
    player->Update();
    ExpectFrame(0, 9);
    g_Now += 0.2;
    player->Update();
    ExpectFrame(2, 9);
}

// The fake's creation counter shows reuse: reopening at the same size and depth creates nothing,
// while a larger film, or the same film at 32 bits, creates one texture each.
TEST_F(AviPlayer, SameSizeKeepsTheTextureAndAnotherSizeReplacesIt) {
    ASSERT_EQ(player->Open("colors.avi", true), S_OK);
    IDirect3DTexture9* first = player->GetTexture();
    int created = fake::TheWorld().texturesCreated;
    ASSERT_EQ(player->Open("colors.avi", false), S_OK);
    EXPECT_EQ(player->GetTexture(), first);
    EXPECT_EQ(fake::TheWorld().texturesCreated, created);
    ASSERT_EQ(player->Open("intro.avi", true), S_OK);
    EXPECT_EQ(fake::TheWorld().texturesCreated, created + 1);
    // A different colour depth also makes a new one.
    g_Config.BitsPerPixel = 32;
    ASSERT_EQ(player->Open("intro.avi", true), S_OK);
    EXPECT_EQ(fake::TheWorld().texturesCreated, created + 2);
}

// With CreateTexture failing on the fake, Open returns E_FAIL, releases the old texture and its
// "video" registration rather than leaving it registered, and logs a DXError from PAVIPlayer.
TEST_F(AviPlayer, FailedTextureLeavesNoStaleRegistration) {
    ASSERT_EQ(player->Open("colors.avi", true), S_OK);
    ASSERT_NE(Registered(), nullptr);
    int live = fake::TheWorld().liveObjects;
    fake::TheWorld().failing.insert("CreateTexture");
    EXPECT_EQ(player->Open("intro.avi", true), E_FAIL);
    EXPECT_EQ(Registered(), nullptr);
    EXPECT_EQ(player->GetTexture(), nullptr);
    EXPECT_LT(fake::TheWorld().liveObjects, live);  // the old texture is gone
    EXPECT_NE(gfxtest::ReadLog().find("DXError if .\\PAVIPlayer on line 123"), std::string::npos);
}

// A missing file gives VFW_E_NOT_FOUND and a log entry. Play still returns true and Update
// registers nothing, so a caller that ignores the error just shows no film.
TEST_F(AviPlayer, MissingFilmIsNotShown) {
    EXPECT_EQ(player->Open("nothing.avi", true), VFW_E_NOT_FOUND);
    EXPECT_NE(gfxtest::ReadLog().find("DXError if .\\PAVIPlayer on line 77\nVFW_E_NOT_FOUND"), std::string::npos)
        << gfxtest::ReadLog();
    EXPECT_TRUE(player->Play());
    player->Update();
    EXPECT_EQ(Registered(), nullptr);
}

// Without the decoder plugin a film is reported, with the reason, and not
// shown, as a missing film is not; once the plugin is found films play.
TEST_F(AviPlayer, WithoutTheDecoderPluginTheFilmIsNotShown) {
    struct Case {
        const char* label;
        const char* plugin;
        const char* reason;
    };
    // One plugin path does not exist. The other is a real shared library, the math library, with
    // no decoder in it; the log has to carry the reason for each.
    const Case cases[] = {
        {"missing", "/nonexistent/libqm_film.so", "/nonexistent/libqm_film.so: cannot open shared object file"},
        {"not a film decoder", "libm.so.6", "libm.so.6: no film decoder in it"},
    };
    for (const Case& c : cases) {
        ResetLog();
        PlatformSetFilmDecoderPaths({c.plugin});
        EXPECT_EQ(player->Open("colors.avi", false), VFW_E_CANNOT_LOAD_SOURCE_FILTER) << c.label;
        const std::string log = gfxtest::ReadLog();
        EXPECT_NE(log.find("DXError if .\\PAVIPlayer on line 77\nVFW_E_CANNOT_LOAD_SOURCE_FILTER\n"
                           "The source filter for this file could not be loaded: "),
                  std::string::npos)
            << c.label << ": " << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << c.label << ": " << log;
        player->Play();
        player->Update();
        EXPECT_EQ(Registered(), nullptr) << c.label;
    }
    // With the path list emptied, the same film opens again and its texture is registered.
    PlatformSetFilmDecoderPaths({});
    ASSERT_EQ(player->Open("colors.avi", false), S_OK);
    EXPECT_EQ(Registered(), player->GetTexture());
}

// Stop ends playback and drops the stream but keeps the texture and its registration; the Update
// after Stop must still run. Only destroying the player removes the registration.
TEST_F(AviPlayer, StopReleasesTheStreamButKeepsTheTexture) {
    ASSERT_EQ(player->Open("colors.avi", true), S_OK);
    player->Play();
    player->Update();
    player->Stop();
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_FALSE(player->HasStream());
    ASSERT_NE(player->GetTexture(), nullptr);
    EXPECT_EQ(Registered(), player->GetTexture());
    player->Update();
    // Destroying the player gives the registration back.
    player.reset();
    EXPECT_EQ(Registered(), nullptr);
}

// Films in YUV 4:2:0 of widths that are not a multiple of 8, made with
// ffmpeg at test time, show every column in the texture at both colour
// depths, as ffmpeg's own decoder shows the first frame (bytes B, G, R, X)
// with the same chroma filter.
TEST_F(AviPlayer, EveryColumnOfA420FilmReachesTheTexture) {
    struct Case {
        const char* codec;
        int width;
    };
    // Widths 321, 322 and 324 are not multiples of 8, and 2050 tests a wide picture; three codecs
    // produce the 4:2:0 data.
    const Case cases[] = {{"mpeg4", 320}, {"mpeg4", 321},     {"mpeg4", 322},   {"mpeg4", 324},
                          {"mpeg4", 2050}, {"msmpeg4v2", 321}, {"libx264", 322}};
    const int height = 24;
    // No part of the picture is black, so a column left unwritten shows.
    const std::string picture = "color=s=%dx24:r=10,format=rgb24,"
                                "geq=r='64+150*X/W':g='64+6*Y':b='224-150*X/W'";
    for (const Case& c : cases) {
        std::string label = std::string(c.codec) + " " + std::to_string(c.width);
        std::string name = std::string(c.codec) + std::to_string(c.width);
        char source[256];
        // The width is put into the lavfi source description.
        std::snprintf(source, sizeof source, picture.c_str(), c.width);
        std::string film = "Data/Video/" + name + ".avi", reference = name + ".bgr0";
        // Needs ffmpeg on the PATH. Makes a two-frame film with the case's codec in yuv420p.
        ASSERT_EQ(0, std::system(("ffmpeg -loglevel error -y -f lavfi -i \"" + std::string(source) +
                                  "\" -frames:v 2 -c:v " + c.codec + " -pix_fmt yuv420p " + film)
                                     .c_str()))
            << label;
        // Decodes the first frame back with bilinear, accurately rounded chroma to raw bgr0, as
        // the reference.
        ASSERT_EQ(0, std::system(("ffmpeg -loglevel error -y -i " + film +
                                  " -frames:v 1 -sws_flags bilinear+accurate_rnd -f rawvideo -pix_fmt bgr0 " +
                                  reference)
                                     .c_str()))
            << label;
        const std::string expected = testfiles::ReadFile(reference);
        // Four bytes per pixel; for example, width 321 gives 321 * 24 * 4 = 30816 bytes.
        ASSERT_EQ(expected.size(), (size_t)c.width * height * 4) << label;
        for (int bpp : {16, 32}) {
            g_Config.BitsPerPixel = bpp;
            ASSERT_EQ(player->Open(name + ".avi", true), S_OK) << label;
            ASSERT_EQ(player->GetVideoRect().right, c.width) << label;
            player->Play();
            player->Update();
            // R5G6B5 keeps 5 or 6 bits of each channel, dithered.
            const int tolerance = bpp == 16 ? 12 : 2;
            int wrong = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    // Offset (y * width + x) * 4 into the reference; its bytes are B, G, R, X, so
                    // want[2] is red.
                    const uint8_t* want = reinterpret_cast<const uint8_t*>(&expected[((size_t)y * c.width + x) * 4]);
                    Rgb got = Texel(x, y);
                    if (std::abs(got.r - want[2]) > tolerance || std::abs(got.g - want[1]) > tolerance ||
                        std::abs(got.b - want[0]) > tolerance) {
                        // Every mismatch is counted, but only the first three are reported, so one
                        // bad case doesn't flood the output.
                        if (wrong++ < 3)
                            ADD_FAILURE() << label << " at " << bpp << " bits: (" << x << ", " << y << ") is " << got.r
                                          << "," << got.g << "," << got.b << ", not " << (int)want[2] << ","
                                          << (int)want[1] << "," << (int)want[0];
                    }
                }
            EXPECT_EQ(wrong, 0) << label << " at " << bpp << " bits";
        }
    }
}

}  // namespace
