// The renderer on the OpenGL device under an X server: queued windows, their
// batches and passes, the motion-blur composite, read back as pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/K3DObject.h"
#include "engine/graphics/KEffectManager.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KTextureManager.h"
#include "engine/ui/KWindow.h"
#include "platform/graphics/D3DX9.h"
#include "platform/system/Win32Window.h"
#include "tests/engine/graphics/DisplayTestSupport.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/TestDir.h"
#include "tests/platform/TestWindow.h"
#include "tests/TestFiles.h"

namespace fs = std::filesystem;
using gfxtest::ReadLog;
using gfxtest::WriteFile;

namespace {


// Two identical additive passes (SrcBlend and DestBlend both One), each modulating the texture by
// the diffuse colour, so a colour drawn through it lands twice on the target.
const char* kAddTwice = R"(texture tex0;
technique T {
    pass A { CullMode = None; ZEnable = false; AlphaBlendEnable = true; SrcBlend = One; DestBlend = One;
             Texture[0] = tex0; ColorOp[0] = Modulate; ColorArg1[0] = Texture; ColorArg2[0] = Diffuse; }
    pass B { CullMode = None; ZEnable = false; AlphaBlendEnable = true; SrcBlend = One; DestBlend = One;
             Texture[0] = tex0; ColorOp[0] = Modulate; ColorArg1[0] = Texture; ColorArg2[0] = Diffuse; }
}
)";

// Fixture for the display tests: SetUp writes the effects and textures into data before each test,
// and Start opens the device; tests that need other files (the DDS and mesh tests) write them
// before calling Start.
class GraphicsDisplay : public gfxtest::DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        WriteFile("data/effects/window.fx", gfxtest::WindowEffect());
        WriteFile("data/effects/add2.fx", kAddTwice);
        WriteFile("data/textures/white.tga", gfxtest::SolidTga(8, 8, 0xFFFFFFFF));
        // ARGB with alpha 0x80: drawn over black it should give about 0x80 in red only.
        WriteFile("data/textures/red.tga", gfxtest::SolidTga(8, 8, 0x80FF0000));
    }
    void Start() {
        DisplayTest::Start();
        // A failed base start ends the test here, before the device check.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(PlatformIsOpenGLDevice(g_Graphics.GetDevice()));
    }
    // The window draws its texture in slot 0, tinted by colour; the opaque-white default leaves
    // the texture's own colour.
    std::unique_ptr<CKWindow> Window(const std::string& effect, const std::string& texture, int x, int y, int w, int h,
                                     DWORD colour = 0xFFFFFFFF) {
        auto win = std::make_unique<CKWindow>("w", w, h, 0, 0, 8, 8);
        win->SetEffectName(effect);
        win->SetTexture(texture, 0);
        win->SetColour(colour);
        win->SetPosition(x, y);
        return win;
    }
};

// Compares each of the four 8-bit channels (shifts 0, 8, 16, 24) on its own; e.g. expected
// 0xFF800000 against 0xFF7F0000 differs by 1 in red and passes at tolerance 2.
void ExpectNear(D3DCOLOR expected, D3DCOLOR got, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        int e = (expected >> shift) & 0xff, g = (got >> shift) & 0xff;
        EXPECT_LE(std::abs(e - g), tolerance) << std::hex << "expected 0x" << expected << " got 0x" << got;
    }
}

TEST_F(GraphicsDisplay, EmptyFrameIsOpaqueBlackAtTheConfiguredSize) {
    // Nothing is submitted, so the whole 640x480 back buffer should hold only the clear colour.
    Start();
    const D3DPRESENT_PARAMETERS& pp = g_Graphics.GetPresentParams();
    EXPECT_EQ(640u, pp.BackBufferWidth);
    EXPECT_EQ(480u, pp.BackBufferHeight);
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(0xFF000000u, Pixel(0, 0));
    EXPECT_EQ(0xFF000000u, Pixel(639, 479));
}

TEST_F(GraphicsDisplay, QueuedWindowsDrawWithTheirEffectsAndTextures) {
    Start();
    auto a = Window("window.fx", "white.tga", 10, 10, 20, 20, 0xFF00FF00);
    auto b = Window("window.fx", "white.tga", 40, 10, 20, 20, 0xFF0000FF);
    auto c = Window("window.fx", "red.tga", 70, 10, 20, 20);
    auto d = Window("window.fx", "white.tga", 75, 15, 5, 5, 0xFFFFFF00);  // over c: drawn after it
    // Submission order is draw order, which is why d lands on top of c.
    for (CKWindow* w : {a.get(), b.get(), c.get(), d.get()}) g_Graphics.SubmitWindow(w);
    ASSERT_EQ(S_OK, g_Graphics.Render());
    // One count per submitted window.
    EXPECT_EQ(4, g_RenderWindowsCount);
    EXPECT_EQ(0xFF00FF00u, Pixel(10, 10));
    // These two pixels bound a's drawn area: (28,28) is inside it, (29,29) is not.
    EXPECT_EQ(0xFF00FF00u, Pixel(28, 28));
    EXPECT_EQ(0xFF000000u, Pixel(29, 29));
    EXPECT_EQ(0xFF0000FFu, Pixel(45, 15));
    ExpectNear(0xFF800000, Pixel(72, 25), 2);  // half-transparent red over black
    EXPECT_EQ(0xFFFFFF00u, Pixel(77, 17));
    // An empty log means rendering reported nothing.
    EXPECT_EQ("", ReadLog());
}

// DDS textures, block-compressed as the object-file example's "hull.dds",
// reach the device decoded and draw their colours and alpha.
TEST_F(GraphicsDisplay, DdsTexturesDrawDecoded) {
    // DXT1: every texel the block's first colour, green (0x07e0). DXT5: alpha
    // 0x80 throughout over the colour red (0xf800).
    const std::string green = {(char)0xe0, 0x07, (char)0xe0, 0x07, 0, 0, 0, 0};
    // A DXT1 block is two little-endian 16-bit colours followed by four index bytes; with all
    // indices zero every texel takes the first colour.
    const std::string red = {(char)0x00, (char)0xf8, (char)0x00, (char)0xf8, 0, 0, 0, 0};
    // A DXT5 alpha block: both endpoint alphas 0x80 and all indices zero, so all 16 texels get
    // alpha 0x80.
    const std::string halfAlpha = {(char)0x80, (char)0x80, 0, 0, 0, 0, 0, 0};
    std::string dxt1, dxt5;
    // An 8x8 texture is 2x2 blocks of 4x4 texels, hence four blocks; each DXT5 block is the 8-byte
    // alpha block followed by the 8-byte colour block.
    for (int i = 0; i < 4; i++) {
        dxt1 += green;
        dxt5 += halfAlpha + red;
    }
    WriteFile("data/textures/hull.dds", gfxtest::MakeDds(8, 8, 1, gfxtest::DdsFourCC("DXT1"), dxt1));
    WriteFile("data/textures/glow.dds", gfxtest::MakeDds(8, 8, 1, gfxtest::DdsFourCC("DXT5"), dxt5));
    Start();
    auto a = Window("window.fx", "hull.dds", 10, 10, 20, 20);
    auto b = Window("window.fx", "glow.dds", 40, 10, 20, 20);
    g_Graphics.SubmitWindow(a.get());
    g_Graphics.SubmitWindow(b.get());
    ASSERT_EQ(S_OK, g_Graphics.Render());
    // Pixels are sampled at the centre of each window.
    EXPECT_EQ(0xFF00FF00u, Pixel(20, 20));
    ExpectNear(0xFF800000, Pixel(50, 20), 2);  // half-transparent red over black
    EXPECT_EQ("", ReadLog());
}

TEST_F(GraphicsDisplay, EveryPassOfTheEffectDraws) {
    Start();
    auto w = Window("add2.fx", "white.tga", 100, 100, 10, 10, 0xFF404040);
    g_Graphics.SubmitWindow(w.get());
    ASSERT_EQ(S_OK, g_Graphics.Render());
    // 0x40 added twice over black gives 0x80 per channel.
    ExpectNear(0xFF808080, Pixel(104, 104), 1);
}

TEST_F(GraphicsDisplay, MotionBlurBlendsTheFrameOverThePreviousComposite) {
    g_Config.MotionBlur = 0.4f;
    Start();
    // A non-zero MotionBlur setting is expected to select blur mode 1.
    ASSERT_EQ(1, g_Graphics.GetBlurMode());
    auto w = Window("window.fx", "white.tga", 0, 0, 101, 101);
    g_Graphics.SubmitWindow(w.get());
    ASSERT_EQ(S_OK, g_Graphics.Render());
    // White at alpha 152 over the black start: 152.
    ExpectNear(0xFF989898, Pixel(50, 50), 1);
    // Outside the 101x101 window the composite stays black.
    EXPECT_EQ(0xFF000000u, Pixel(200, 200));
    // Next frame without the window: the black frame over it keeps 40%.
    ASSERT_EQ(S_OK, g_Graphics.Render());
    // The composite keeps 40%: 152 x 0.4 is about 61, which is 0x3D.
    ExpectNear(0xFF3D3D3D, Pixel(50, 50), 2);
}

TEST_F(GraphicsDisplay, FullScreenAtTheConfiguredSize) {
    // Xvfb's 24-bit screen offers no 16-bit mode: 16 bits per pixel falls
    // back to X1R5G5B5, drawn at that depth.
    struct Case {
        int bits;
        D3DFORMAT format;
    } cases[] = {{32, D3DFMT_X8R8G8B8}, {16, D3DFMT_X1R5G5B5}};
    // Each case starts a fresh device with its own depth, then tears it down so the next Start
    // begins from nothing.
    for (const Case& c : cases) {
        g_Config.FullScreen = 1;
        g_Config.BitsPerPixel = c.bits;
        Start();
        EXPECT_FALSE(g_Graphics.GetPresentParams().Windowed);
        EXPECT_EQ(640u, g_Graphics.GetPresentParams().BackBufferWidth);
        EXPECT_EQ(c.format, g_Graphics.GetPresentParams().BackBufferFormat);
        auto w = Window("window.fx", "white.tga", 10, 10, 20, 20, 0xFF00FF00);
        g_Graphics.SubmitWindow(w.get());
        ASSERT_EQ(S_OK, g_Graphics.Render());
        EXPECT_EQ(0xFF00FF00u, Pixel(12, 12)) << c.bits;
        g_Graphics.Release();
        DestroyWindow(m_Window);
        // Nulled after destroying, so no stale handle is left in the fixture.
        m_Window = nullptr;
    }
}

// The effect guide's mesh example: GLSL with the engine's matrices and
// light, drawing MeshVertex geometry from the mesh buckets.
TEST_F(GraphicsDisplay, MeshPartsDrawThroughTheirGlslEffect) {
    // The effect text is taken from the guide itself, so the documented example is what gets
    // compiled.
    std::ifstream f(std::string(QM_SOURCE_DIR) + "/docs/effects.md");
    std::string doc((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t at = doc.find("### Mesh with GLSL");
    ASSERT_NE(std::string::npos, at);
    // Skips the opening fence line ("```" plus newline, four characters); the effect runs up to
    // the next fence.
    size_t start = doc.find("```\n", at) + 4;
    WriteFile("data/effects/mesh.fx", doc.substr(start, doc.find("```", start) - start));
    Start();
    CameraParams cam;
    // Camera on the negative z axis looking at the origin; the quad lies in z=0 with normal
    // (0,0,-1), facing it.
    cam.eye = D3DXVECTOR3(0, 0, -5);
    cam.lookAt = D3DXVECTOR3(0, 0, 0);
    ASSERT_EQ(S_OK, g_Graphics.SetCamera(cam));
    const float colour[4] = {1, 1, 1, 1};
    const float intoScreen[3] = {0, 0, 1};
    // Light travelling into the screen strikes the face head-on, opposite its normal, for full
    // white.
    g_Graphics.SetDirectionalLight(intoScreen, colour);
    auto v = [](float x, float y, float u, float w) {
        // Position, normal (0,0,-1) and white vertex colour; u and w are each corner's texture
        // coordinates, from 0 to 1 across the quad.
        return MeshVertex{x, y, 0, 0, 0, -1, 0xFFFFFFFF, 0, u, w, 0, 0};
    };
    std::vector<MeshVertex> verts = {v(-1, 1, 0, 0), v(1, 1, 1, 0), v(1, -1, 1, 1), v(-1, -1, 0, 1)};
    // Two triangles, 0-1-2 and 0-2-3, cover the quad.
    CK3DObject part("quad", verts, {0, 1, 2, 0, 2, 3});
    part.SetEffectName("mesh.fx");
    part.SetTextureName("white.tga", 0);
    g_Graphics.SubmitMesh(&part);
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(0xFFFFFFFFu, Pixel(320, 240));
    // The corner pixel lies outside the projected quad.
    EXPECT_EQ(0xFF000000u, Pixel(20, 20));
    // Light from the side: only the effect's ambient quarter remains.
    const float sideways[3] = {1, 0, 0};
    g_Graphics.SetDirectionalLight(sideways, colour);
    // Submitted again: a submission lasts one Render, as the blur test's second frame shows.
    g_Graphics.SubmitMesh(&part);
    ASSERT_EQ(S_OK, g_Graphics.Render());
    // Light perpendicular to the normal gives no diffuse term, so only the ambient quarter remains
    // (255/4 is about 0x40).
    ExpectNear(0xFF404040, Pixel(320, 240), 1);
    EXPECT_EQ("", ReadLog());
}

TEST_F(GraphicsDisplay, GameEffectsCompileOnTheDevice) {
    Start();
    // Clears the files written in SetUp so the linked tree can take their place.
    fs::remove_all("data/effects");
    testfiles::LinkTree(fs::path(QM_SOURCE_DIR) / "data/effects", "data/effects");
    int count = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(QM_SOURCE_DIR) / "data/effects")) {
        if (entry.path().extension() != ".fx") continue;
        count++;
        // Loading by file name through the effect manager compiles the effect; null means it
        // failed, and the log is printed to show why.
        EffectRecord* r = g_Graphics.GetEffectManager()->GetEffect(entry.path().filename().string());
        EXPECT_NE(nullptr, r) << entry.path() << "\n" << ReadLog();
        if (r) {
            // Each game effect must expose at least one texture parameter.
            EXPECT_FALSE(r->textureParams.empty()) << entry.path();
        }
    }
    // Guards against an empty or missing directory passing without checking any effect.
    EXPECT_GT(count, 0);
}

}  // namespace
