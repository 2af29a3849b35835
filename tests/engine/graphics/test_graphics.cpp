// The renderer, the texture and effect caches on the recording device.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>
#include <algorithm>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/KArchive.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/K3DObject.h"
#include "engine/graphics/KEffectManager.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KTextureManager.h"
#include "engine/ui/KWindow.h"
#include "tests/engine/core/ArchiveBuilder.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/platform/graphics/FakeD3D9.h"
#include "tests/TestDir.h"

namespace fs = std::filesystem;
using gfxtest::CountOf;
using gfxtest::ReadLog;
using gfxtest::WriteFile;

namespace {

// Both passes bind the same texture, and only the second turns alpha blending on. This lets a test
// check both the number of draws and that the blend state is put back after the effect ends.
const char* kTwoPassEffect = R"(texture tex0;
technique T { pass A { Texture[0] = tex0; } pass B { Texture[0] = tex0; AlphaBlendEnable = true; } }
)";

// Each test starts in a fresh directory on a freshly installed fake device, with the default
// config, an empty log and the effect and texture files below on disk.
class GraphicsFake : public ::testing::Test {
protected:
    void SetUp() override {
        m_Dir = EnterTestDir();
        fake::Install();
        g_Config = kDefaultConfig;
        ResetLog();
        // a.fx and b.fx hold the same effect, so windows using them differ only by effect name,
        // and that alone decides their batches.
        WriteFile("data/effects/a.fx", gfxtest::WindowEffect());
        WriteFile("data/effects/b.fx", gfxtest::WindowEffect());
        WriteFile("data/effects/two.fx", kTwoPassEffect);
        // Three 4 x 4 textures of one colour each, so windows can differ by texture name alone.
        WriteFile("data/textures/t.tga", gfxtest::SolidTga(4, 4, 0xFFFFFFFF));
        WriteFile("data/textures/t1.tga", gfxtest::SolidTga(4, 4, 0xFF0000FF));
        WriteFile("data/textures/t2.tga", gfxtest::SolidTga(4, 4, 0xFF00FF00));
    }
    // The device is released first and the fake is uninstalled last, after which the working
    // directory is left and deleted.
    void TearDown() override {
        g_Graphics.Release();
        g_Graphics.Render();  // without a device: only empties the queues
        fake::Uninstall();
        ASSERT_EQ(0, chdir(QM_TEST_WORK_DIR));
        fs::remove_all(m_Dir);
    }
    // W gives the fake's recorded state: its call log, the calls told to fail and its counters.
    // Dev gives the fake device, whose render, stage and sampler states the tests read back.
    fake::World& W() { return fake::TheWorld(); }
    fake::Device* Dev() { return static_cast<fake::Device*>(g_Graphics.GetDevice()); }

    // A 10 x 10 window at (x, y) drawn with the given effect and texture.
    std::unique_ptr<CKWindow> MakeWindow(const std::string& effect, const std::string& texture, int x = 10,
                                         int y = 10) {
        // Every window gets its own name (w0, w1, ...) from the running count, so no two windows
        // in a test share a name.
        char name[32];
        std::snprintf(name, sizeof name, "w%d", m_Windows++);
        auto w = std::make_unique<CKWindow>(name, 10, 10, 0, 0, 4, 4);
        w->SetEffectName(effect);
        // An empty texture name leaves the window with no texture set.
        if (!texture.empty()) w->SetTexture(texture, 0);
        w->SetPosition(x, y);
        return w;
    }
    // A call counts as a draw when its text begins with "Draw" (an rfind at 0 is a prefix test).
    // This covers both DrawIndexedPrimitive and DrawPrimitiveUP.
    std::vector<std::string> Draws() const {
        std::vector<std::string> out;
        for (const std::string& c : fake::TheWorld().calls)
            if (c.rfind("Draw", 0) == 0) out.push_back(c);
        return out;
    }

    fs::path m_Dir;
    int m_Windows = 0;
};

// ---- Start-up -------------------------------------------------------------------

struct FormatCase {
    // The back buffer formats the fake accepts for full screen.
    std::set<D3DFORMAT> accepted;
    int bitsPerPixel;
    // The format Init must choose for the requested bitsPerPixel.
    D3DFORMAT expected;
};

// Traced cases: 16 bits with X1R5G5B5 on offer takes it, and 32 bits takes A8R8G8B8. When the
// asked depth is not on offer, another accepted format is taken: 32 bits with only R5G6B5 gives
// R5G6B5, and 24 bits gives X8R8G8B8.
TEST_F(GraphicsFake, FullScreenFormatChoice) {
    const FormatCase cases[] = {
        {{D3DFMT_X1R5G5B5, D3DFMT_A8R8G8B8}, 16, D3DFMT_X1R5G5B5},
        {{D3DFMT_X1R5G5B5, D3DFMT_A8R8G8B8}, 32, D3DFMT_A8R8G8B8},
        {{D3DFMT_R5G6B5}, 32, D3DFMT_R5G6B5},
        {{D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8}, 24, D3DFMT_X8R8G8B8},
        {{D3DFMT_X8R8G8B8}, 16, D3DFMT_X1R5G5B5},
        {{D3DFMT_R5G6B5, D3DFMT_A1R5G5B5}, 16, D3DFMT_A1R5G5B5},
    };
    for (const FormatCase& c : cases) {
        // Each case starts on a newly installed fake, so its accepted formats and recorded
        // parameters are its own.
        fake::Install();
        W().fullscreenFormats = c.accepted;
        g_Config.FullScreen = 1;
        g_Config.BitsPerPixel = c.bitsPerPixel;
        ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
        EXPECT_EQ(c.expected, W().lastParams.BackBufferFormat) << "bpp " << c.bitsPerPixel;
        EXPECT_FALSE(W().lastParams.Windowed);
        EXPECT_EQ(D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL, W().lastParams.Flags);
        // Every case asks for a back buffer 640 wide, whatever the depth.
        EXPECT_EQ(640u, W().lastParams.BackBufferWidth);
        g_Graphics.Release();
    }
}

// With no accepted format, Init gives up before calling CreateDevice and logs why.
TEST_F(GraphicsFake, NoFullScreenFormatFailsWithoutDevice) {
    W().fullscreenFormats.clear();
    g_Config.FullScreen = 1;
    EXPECT_EQ(E_FAIL, g_Graphics.Init(nullptr));
    EXPECT_EQ(0u, W().Count("CreateDevice"));
    EXPECT_NE(std::string::npos, ReadLog().find("Can't find backbuffer format\n"));
}

// When the Direct3D instance cannot be created, Init returns E_FAIL and the log holds exactly that
// one line.
TEST_F(GraphicsFake, NoDirect3DIsLogged) {
    W().failCreateD3D = true;
    EXPECT_EQ(E_FAIL, g_Graphics.Init(nullptr));
    EXPECT_EQ("Can't create Direct3D instance\n", ReadLog());
}

// The device's own error code comes back from Init unchanged. The log begins with a DXError line
// naming the source file, followed by the code's name.
TEST_F(GraphicsFake, FailedDeviceIsReportedWithItsLine) {
    W().failing.insert("CreateDevice");
    EXPECT_EQ(D3DERR_NOTAVAILABLE, g_Graphics.Init(nullptr));
    std::string log = ReadLog();
    EXPECT_EQ(0u, log.find("DXError if .\\KGRAPHICS on line 70\nD3DERR_NOTAVAILABLE\n")) << log;
}

// In a window the back buffer format is left D3DFMT_UNKNOWN, which in Direct3D 9 means the
// desktop's format. The depth buffer is 16-bit and frames are presented without waiting.
TEST_F(GraphicsFake, WindowedStartUpBuffersAndDefaults) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    EXPECT_TRUE(W().lastParams.Windowed);
    EXPECT_EQ(D3DFMT_UNKNOWN, W().lastParams.BackBufferFormat);
    EXPECT_EQ(D3DFMT_D16, W().lastParams.AutoDepthStencilFormat);
    EXPECT_EQ(D3DPRESENT_INTERVAL_IMMEDIATE, W().lastParams.PresentationInterval);
    // Keeps every Create call except CreateDevice, in the order they were made.
    std::vector<std::string> created;
    for (const std::string& c : W().calls)
        if (c.rfind("Create", 0) == 0 && c.rfind("CreateDevice", 0) != 0) created.push_back(c);
    // 3145728 bytes is 65536 vertices of 48 bytes, the vb3d stride, and 1835008 bytes is 65536
    // vertices of 28 bytes, the vb2d stride. Each index buffer holds 524288 / 2 = 262144 16-bit
    // indices. These are the limits named in the overflow log line.
    const std::vector<std::string> expected = {
        "CreateVertexBuffer 3145728 fvf 0x2d2 usage 0x208", "CreateIndexBuffer 524288 fmt 101 usage 0x208",
        "CreateVertexBuffer 1835008 fvf 0x144 usage 0x208", "CreateIndexBuffer 524288 fmt 101 usage 0x208"};
    EXPECT_EQ(expected, created);
    // Init clears the back buffer once, to opaque black.
    EXPECT_EQ(1u, W().Count("Clear 3 0xFF000000 1 target backbuffer"));
    EXPECT_EQ(D3DCULL_CCW, (int)Dev()->rs[D3DRS_CULLMODE]);
    EXPECT_EQ(0xFF808080u, Dev()->rs[D3DRS_AMBIENT]);
    EXPECT_EQ(D3DTOP_DISABLE, (int)Dev()->tss[0 * 100 + D3DTSS_ALPHAOP]);
    EXPECT_EQ(D3DTADDRESS_CLAMP, (int)Dev()->ss[0 * 100 + D3DSAMP_ADDRESSU]);
    EXPECT_EQ(20.0f, Dev()->material.Power);
    // 640 / 480, the size of the back buffer.
    EXPECT_FLOAT_EQ(640.0f / 480.0f, g_Graphics.GetAspectRatio());
    EXPECT_EQ(0, g_Graphics.GetBlurMode());
    EXPECT_NE(nullptr, g_Graphics.GetTextureManager());
    EXPECT_NE(nullptr, g_Graphics.GetEffectManager());
}

// Motion blur is turned on so that Release must also free the blur texture. liveObjects counts the
// fake's device objects still alive, so reaching zero means nothing leaked.
TEST_F(GraphicsFake, ReleaseFreesEveryDeviceObject) {
    g_Config.MotionBlur = 0.5f;
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    auto w = MakeWindow("a.fx", "t.tga");
    g_Graphics.SubmitWindow(w.get());
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_GT(W().liveObjects, 0);
    g_Graphics.Release();
    EXPECT_EQ(0, W().liveObjects);
    std::string log = ReadLog();
    // One effect, a.fx. The two textures are t.tga and the "video" entry the manager always
    // counts.
    EXPECT_NE(std::string::npos, log.find("1 effects found in memory\neffects unloaded from memory successfully\n"));
    EXPECT_NE(std::string::npos, log.find("2 textures found in memory\ntextures unloaded from memory successfully\n"));
}

// The MotionBlur amount, the blur mode it gives, and the quad alpha expected when blur is on.
struct BlurCase {
    float amount;
    int mode;
    int alpha;
};

TEST_F(GraphicsFake, MotionBlurSetUpAndAlpha) {
    // Traced cases: 0 turns blur off, and 0.4 gives alpha 152. 1 and above, and 0.999, give alpha
    // 1. A negative amount or NaN still turns blur on, but at alpha 255.
    const BlurCase cases[] = {{0.0f, 0, 255}, {0.4f, 1, 152}, {-0.5f, 1, 255},
                              {2.0f, 1, 1},   {1.0f, 1, 1},   {0.999f, 1, 1},   {std::nanf(""), 1, 255}};
    for (const BlurCase& c : cases) {
        fake::Install();
        g_Config.MotionBlur = c.amount;
        ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
        EXPECT_EQ(c.mode, g_Graphics.GetBlurMode()) << c.amount;
        // The alpha is only meaningful, and only checked, when blur is on.
        if (c.mode) {
            EXPECT_EQ(c.alpha, g_Graphics.GetBlurAlpha()) << c.amount;
        }
        g_Graphics.Release();
    }
}

// If the blur texture cannot be created, blur is turned off, Init still succeeds and nothing is
// logged.
TEST_F(GraphicsFake, BlurTextureFailureTurnsBlurOffQuietly) {
    g_Config.MotionBlur = 0.4f;
    W().failing.insert("CreateTexture");
    EXPECT_EQ(S_OK, g_Graphics.Init(nullptr));
    EXPECT_EQ(0, g_Graphics.GetBlurMode());
    EXPECT_EQ("", ReadLog());
}

// With blur on, the frame is drawn into the blur texture, which is cleared first. The back buffer
// then becomes the target again, and one screen quad, a strip of 2 triangles at stride 28, lays
// the texture over it before Present.
TEST_F(GraphicsFake, BlurFrameDrawsIntoTextureAndComposites) {
    g_Config.MotionBlur = 0.4f;
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    W().calls.clear();
    ASSERT_EQ(S_OK, g_Graphics.Render());
    const auto& calls = W().calls;
    // Gives the position of the first recorded call equal to the text, or -1 if there is none.
    auto at = [&](const std::string& what) {
        for (size_t i = 0; i < calls.size(); i++)
            if (calls[i] == what) return (int)i;
        return -1;
    };
    int toBlur = at("SetRenderTarget texture");
    int clear = at("Clear 3 0xFF000000 1 target texture");
    int toBack = at("SetRenderTarget backbuffer");
    int quad = at("DrawPrimitiveUP 5 2 28");
    int present = at("Present");
    // Only the first switch is asserted to exist; any later call missing gives -1 and fails the
    // ordering checks that follow.
    ASSERT_GE(toBlur, 0);
    EXPECT_LT(toBlur, clear);
    EXPECT_LT(clear, toBack);
    EXPECT_LT(toBack, quad);
    EXPECT_LT(quad, present);
    // The quad's colour: alpha 152 over white, in every vertex.
    ASSERT_EQ(4u * sizeof(ScreenVertex), Dev()->lastUP.size());
    // The last user-pointer draw's bytes, read back as its four vertices.
    const ScreenVertex* v = reinterpret_cast<const ScreenVertex*>(Dev()->lastUP.data());
    // 0x98 is 152, the blur alpha, with white in the colour bytes.
    for (int i = 0; i < 4; i++) EXPECT_EQ(0x98FFFFFFu, v[i].diffuse);
    EXPECT_EQ(640.0f, v[0].x);
    EXPECT_EQ(-1.0f, v[0].y);
    EXPECT_EQ(480.0f, v[3].y);
}

TEST_F(GraphicsFake, NoBlurMeansNoTargetSwitchAndPresentEveryFrame) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    W().calls.clear();
    for (int i = 0; i < 3; i++) ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(0u, W().Count("SetRenderTarget"));
    EXPECT_EQ(3u, W().Count("Present"));
}

TEST_F(GraphicsFake, EmptyFrameClearsToOpaqueBlackAndPresents) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    W().calls.clear();
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(1u, W().Count("Clear 3 0xFF000000 1"));
    EXPECT_EQ(1u, W().Count("Present"));
    EXPECT_TRUE(Draws().empty());
}

// ---- Window queue and batches -------------------------------------------------------------

TEST_F(GraphicsFake, ConsecutiveEqualWindowsShareABatch) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    // The windows of a case as (effect, texture) pairs, submitted in this order, and the number of
    // batches they must give.
    struct Case {
        std::vector<std::pair<std::string, std::string>> items;
        size_t batches;
    };
    // A window joins the batch before it only when both its effect and its texture match. So the
    // second case, where a.fx comes back after b.fx, needs 3 batches. In the fourth case the
    // window with no effect name does not make a batch of its own: every batch has a name and
    // there are only 2.
    const Case cases[] = {
        {{{"a.fx", "t.tga"}, {"a.fx", "t.tga"}, {"b.fx", "t.tga"}}, 2},
        {{{"a.fx", "t.tga"}, {"b.fx", "t.tga"}, {"a.fx", "t.tga"}}, 3},
        {{{"a.fx", "t.tga"}, {"a.fx", "t1.tga"}, {"a.fx", "t1.tga"}}, 2},
        {{{"a.fx", "t.tga"}, {"", "t.tga"}, {"a.fx", "t.tga"}}, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<CKWindow>> windows;
        for (const auto& item : c.items) windows.push_back(MakeWindow(item.first, item.second));
        for (auto& w : windows) g_Graphics.SubmitWindow(w.get());
        // FillDynamicBuffers builds the batches without drawing, so they can be looked at before
        // Render.
        ASSERT_EQ(S_OK, g_Graphics.FillDynamicBuffers());
        const auto& batches = g_Graphics.GetWindowBatches();
        ASSERT_EQ(c.batches, batches.size());
        // All three windows were placed, even when they fall into fewer batches.
        EXPECT_EQ(3, g_RenderWindowsCount);
        int vertex = 0, index = 0;
        // The batches lie in the buffers in order and never overlap: each one starts at or after
        // the end of the one before it.
        for (const Window2DBatch& b : batches) {
            EXPECT_FALSE(b.effectName.empty());
            EXPECT_GE(b.firstVertex, vertex);
            EXPECT_GE(b.startIndex, index);
            vertex = b.firstVertex + b.vertexCount;
            index = b.startIndex + b.indexCount;
        }
        W().calls.clear();
        // Render makes one draw per batch and leaves the queue empty for the next frame.
        ASSERT_EQ(S_OK, g_Graphics.Render());
        EXPECT_EQ(c.batches, Draws().size());
        EXPECT_TRUE(g_Graphics.GetWindowQueue().empty());
    }
}

// a and b share one batch: 8 vertices, 4 triangles and indices from 0. c comes next, with its
// indices already pointing at vertex 8, starting at index 12 (two windows of 6) and drawing 2
// triangles. The base vertex stays 0.
TEST_F(GraphicsFake, BatchDrawsRebasedIndicesOfItsWindows) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    auto a = MakeWindow("a.fx", "t.tga"), b = MakeWindow("a.fx", "t.tga", 30, 30), c = MakeWindow("b.fx", "t.tga");
    for (CKWindow* w : {a.get(), b.get(), c.get()}) g_Graphics.SubmitWindow(w);
    W().calls.clear();
    ASSERT_EQ(S_OK, g_Graphics.Render());
    const std::vector<std::string> expected = {"DrawIndexedPrimitive 4 0 0 8 0 4",
                                               "DrawIndexedPrimitive 4 0 8 4 12 2"};
    EXPECT_EQ(expected, Draws());
    // The window stream, format and index buffer are set once for all the window batches of a
    // frame.
    EXPECT_EQ(1u, W().Count("SetFVF 0x144"));
    EXPECT_EQ(1u, W().Count("SetStreamSource vb2d 28"));
    EXPECT_EQ(1u, W().Count("SetIndices ib2d"));
}

// A hidden window, and one made from a name alone that has no indices, are left out of the queue,
// and no window is counted.
TEST_F(GraphicsFake, InvisibleOrIndexlessWindowsAreNotQueued) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    auto hidden = MakeWindow("a.fx", "t.tga");
    hidden->SetVisible(false);
    CKWindow nameOnly("text");
    nameOnly.SetEffectName("a.fx");
    g_Graphics.SubmitWindow(hidden.get());
    g_Graphics.SubmitWindow(&nameOnly);
    EXPECT_TRUE(g_Graphics.GetWindowQueue().empty());
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(0, g_RenderWindowsCount);
}

// Held submissions are dropped, not kept for later: only the window submitted after the hold ends
// is queued. u.tga has no file, yet that window is still queued and drawn.
TEST_F(GraphicsFake, HeldSubmissionsAreNotQueuedAndNotDrawn) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    auto hidden = MakeWindow("a.fx", "t.tga"), shown = MakeWindow("a.fx", "u.tga");
    g_Graphics.HoldSubmissions(true);
    EXPECT_TRUE(g_Graphics.AreSubmissionsHeld());
    g_Graphics.SubmitWindow(hidden.get());
    g_Graphics.HoldSubmissions(false);
    g_Graphics.SubmitWindow(shown.get());
    ASSERT_EQ(1u, g_Graphics.GetWindowQueue().size());
    EXPECT_EQ("u.tga", g_Graphics.GetWindowQueue()[0].textureName);
    W().calls.clear();
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(1u, Draws().size());
}

// GiveUpPicturesAfterFrame only asks. EvictManagedResources runs after the next Present and only
// once per request.
TEST_F(GraphicsFake, PicturesAreGivenUpOnceAfterTheNextPresent) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(0u, W().Count("EvictManagedResources"));
    g_Graphics.GiveUpPicturesAfterFrame();
    EXPECT_EQ(0u, W().Count("EvictManagedResources")) << "not before the frame is drawn";
    W().calls.clear();
    auto w = MakeWindow("a.fx", "t.tga");
    g_Graphics.SubmitWindow(w.get());
    ASSERT_EQ(S_OK, g_Graphics.Render());
    // The frame draws with its pictures; they are given up after it is shown.
    const auto& calls = W().calls;
    const auto present = std::find(calls.begin(), calls.end(), "Present");
    const auto evict = std::find(calls.begin(), calls.end(), "EvictManagedResources");
    ASSERT_NE(calls.end(), present);
    ASSERT_NE(calls.end(), evict);
    EXPECT_LT(present, evict);
    EXPECT_EQ(1u, Draws().size());
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(1u, W().Count("EvictManagedResources")) << "once per request";
}

// Each pass of two.fx draws the batch again, so one window gives two draws.
TEST_F(GraphicsFake, EveryPassDrawsTheBatchAgain) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    auto w = MakeWindow("two.fx", "t.tga");
    g_Graphics.SubmitWindow(w.get());
    W().calls.clear();
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(2u, Draws().size());
    // The effect's End put the blend state back as Begin found it.
    EXPECT_EQ(0u, Dev()->rs[D3DRS_ALPHABLENDENABLE]);
}

// A window that was never placed still makes a batch, but with 0 indices, and an empty batch is
// not drawn.
TEST_F(GraphicsFake, WindowWithoutQuadYetIsSkippedNotDrawnFromOthersVertices) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    // Six indices but no vertices until its first SetPosition.
    CKWindow early("early", 10, 10, 0, 0, 4, 4);
    early.SetEffectName("a.fx");
    g_Graphics.SubmitWindow(&early);
    ASSERT_EQ(S_OK, g_Graphics.FillDynamicBuffers());
    ASSERT_EQ(1u, g_Graphics.GetWindowBatches().size());
    EXPECT_EQ(0, g_Graphics.GetWindowBatches()[0].indexCount);
    W().calls.clear();
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_TRUE(Draws().empty());
}

// 16384 quads of 4 vertices fill the 65536 vertices exactly, using 98304 of the 262144 indices.
// The 16385th window is skipped. x runs through 0 to 599, so every window starts inside the
// screen.
TEST_F(GraphicsFake, WindowsBeyondTheBufferCapacityAreSkippedAndLoggedOnce) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    // 16,385 quads need 65,540 vertices: the last one does not fit.
    std::vector<std::unique_ptr<CKWindow>> windows;
    for (int i = 0; i < 16385; i++) windows.push_back(MakeWindow("a.fx", "t.tga", i % 600, 10));
    for (int frame = 0; frame < 2; frame++) {
        for (auto& w : windows) g_Graphics.SubmitWindow(w.get());
        ASSERT_EQ(S_OK, g_Graphics.FillDynamicBuffers());
        ASSERT_EQ(1u, g_Graphics.GetWindowBatches().size());
        EXPECT_EQ(65536, g_Graphics.GetWindowBatches()[0].vertexCount);
        EXPECT_EQ(16384 * 6, g_Graphics.GetWindowBatches()[0].indexCount);
        ASSERT_EQ(S_OK, g_Graphics.Render());
    }
    EXPECT_EQ(1u, CountOf(ReadLog(), "windows exceed 65536 vertices or 262144 indices in one frame"));
}

// A frame that fails at BeginScene still empties the queue, so the three failed frames do not pile
// up windows. Afterwards one window gives one draw of 4 vertices and 2 triangles.
TEST_F(GraphicsFake, FailedFrameEmptiesTheQueues) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    auto w = MakeWindow("a.fx", "t.tga");
    W().failing.insert("BeginScene");
    for (int i = 0; i < 3; i++) {
        g_Graphics.SubmitWindow(w.get());
        EXPECT_EQ(E_FAIL, g_Graphics.Render());
        EXPECT_TRUE(g_Graphics.GetWindowQueue().empty());
    }
    EXPECT_NE(std::string::npos, ReadLog().find("DXError if .\\KGRAPHICS on line 441\n"));
    W().failing.clear();
    g_Graphics.SubmitWindow(w.get());
    W().calls.clear();
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(std::vector<std::string>{"DrawIndexedPrimitive 4 0 0 4 0 2"}, Draws());
}

// A failed draw makes Render return E_FAIL, but the scene is still ended, so the next frame can
// begin and succeed.
TEST_F(GraphicsFake, FailureInsideTheSceneStillEndsIt) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    auto w = MakeWindow("a.fx", "t.tga");
    W().failing.insert("DrawIndexedPrimitive");
    g_Graphics.SubmitWindow(w.get());
    EXPECT_EQ(E_FAIL, g_Graphics.Render());
    EXPECT_FALSE(Dev()->inScene);
    EXPECT_NE(std::string::npos, ReadLog().find("DXError if .\\KGRAPHICS on line 556\n"));
    W().failing.clear();
    g_Graphics.SubmitWindow(w.get());
    EXPECT_EQ(S_OK, g_Graphics.Render());
}

// missing.fx has no file and notex.fx has no tex0, so their batches are skipped every frame and
// only a.fx's window is drawn.
TEST_F(GraphicsFake, BatchWithoutLoadableEffectIsSkipped) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    WriteFile("data/effects/notex.fx", "technique T { pass P { ZEnable = false; } }");
    auto missing = MakeWindow("missing.fx", "t.tga");
    auto notex = MakeWindow("notex.fx", "t.tga");
    auto good = MakeWindow("a.fx", "t.tga");
    for (int frame = 0; frame < 2; frame++) {
        for (CKWindow* w : {missing.get(), notex.get(), good.get()}) g_Graphics.SubmitWindow(w);
        W().calls.clear();
        ASSERT_EQ(S_OK, g_Graphics.Render());
        EXPECT_EQ(1u, Draws().size());
    }
    std::string log = ReadLog();
    // Tried every frame, reported once.
    EXPECT_EQ(1u, CountOf(log, "can't open \"Data\\Effects\\missing.fx\" effect\n"));
    EXPECT_EQ(1u, CountOf(log, "effect \"notex.fx\" has no \"tex0\" parameter"));
}

// With no frame set, "video" gives null. A window on it binds null to stage 0 and nothing else
// (every SetTexture recorded is "SetTexture 0 0"), and nothing about video is logged.
TEST_F(GraphicsFake, VideoPlaceholderNeverReachesTheDevice) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    CKTextureManager* textures = g_Graphics.GetTextureManager();
    EXPECT_EQ(nullptr, textures->GetTexture("video"));
    auto film = MakeWindow("a.fx", "video");
    g_Graphics.SubmitWindow(film.get());
    W().calls.clear();
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(0u, W().Count("SetTexture 0 -"));
    EXPECT_GE(W().Count("SetTexture 0 0"), 1u);
    EXPECT_EQ(W().Count("SetTexture "), W().Count("SetTexture 0 0"));
    EXPECT_EQ(std::string::npos, ReadLog().find("video"));
    IDirect3DTexture9* frame = nullptr;
    ASSERT_EQ(S_OK, Dev()->CreateTexture(512, 256, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &frame, nullptr));
    // Once a frame is set, the name "video" serves it. The manager is cleared before the test
    // releases its own reference.
    textures->SetVideoTexture(frame);
    EXPECT_EQ(frame, textures->GetTexture("video"));
    textures->SetVideoTexture(nullptr);
    frame->Release();
}

// ---- Mesh buckets ---------------------------------------------------------------------------

std::unique_ptr<CK3DObject> MakePart(const std::string& name, const std::string& effect, const std::string& texture,
                                     int triangles) {
    // Each triangle has its own three vertices, and the indices run 0, 1, 2, ... in order.
    std::vector<MeshVertex> v(3 * triangles, MeshVertex{});
    std::vector<WORD> idx;
    for (int i = 0; i < 3 * triangles; i++) idx.push_back((WORD)i);
    auto part = std::make_unique<CK3DObject>(name, v, idx);
    part->SetEffectName(effect);
    part->SetTextureName(texture, 0);
    return part;
}

// Parts are bucketed by effect and then texture name. A bucket draws its parts in the order they
// were submitted, with one draw each. A hidden part is not drawn, but its visible children are.
TEST_F(GraphicsFake, MeshBucketsDrawInNameOrder) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    auto p1 = MakePart("p1", "b.fx", "t1.tga", 1);
    auto p2 = MakePart("p2", "a.fx", "t2.tga", 2);
    auto p3 = MakePart("p3", "a.fx", "t1.tga", 3);
    auto p4 = MakePart("p4", "a.fx", "t1.tga", 4);
    auto hidden = MakePart("hidden", "a.fx", "t.tga", 5);
    hidden->SetVisible(false);
    auto child = MakePart("child", "b.fx", "t2.tga", 6);
    hidden->GetChildren().push_back(child.get());
    for (CK3DObject* p : {p1.get(), p2.get(), p3.get(), p4.get(), hidden.get()}) g_Graphics.SubmitMesh(p);
    W().calls.clear();
    ASSERT_EQ(S_OK, g_Graphics.Render());
    // (a, t1): p3 then p4 = 21 vertices; (a, t2): p2 = 6; (b, t1): p1 = 3;
    // (b, t2): the hidden part's visible child = 18.
    const std::vector<std::string> expected = {
        "DrawIndexedPrimitive 4 0 0 21 0 7", "DrawIndexedPrimitive 4 0 21 6 21 2",
        "DrawIndexedPrimitive 4 0 27 3 27 1", "DrawIndexedPrimitive 4 0 30 18 30 6"};
    EXPECT_EQ(expected, Draws());
    // All the mesh buckets share the vb3d stream, set once with a 48-byte stride.
    EXPECT_EQ(1u, W().Count("SetStreamSource vb3d 48"));
}

TEST_F(GraphicsFake, CameraFrustumAndBoxes) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    D3DXVECTOR3 mn(-1, -1, -1), mx(1, 1, 1);
    EXPECT_FALSE(g_Graphics.IsBoxVisible(&mx, &mn));  // no camera yet: every plane is zero
    CameraParams cam;
    cam.eye = D3DXVECTOR3(0, 0, -10);
    cam.lookAt = D3DXVECTOR3(0, 0, 0);
    // SetCamera sets one transform on the device and fills the planes that IsBoxVisible tests
    // against.
    ASSERT_EQ(S_OK, g_Graphics.SetCamera(cam));
    EXPECT_TRUE(g_Graphics.IsBoxVisible(&mx, &mn));
    D3DXVECTOR3 bmn(-1, -1, -30), bmx(1, 1, -20);  // behind the eye
    EXPECT_FALSE(g_Graphics.IsBoxVisible(&bmx, &bmn));
    D3DXVECTOR3 fmn(-1, -1, 2000), fmx(1, 1, 2001);  // beyond the far plane
    EXPECT_FALSE(g_Graphics.IsBoxVisible(&fmx, &fmn));
    EXPECT_EQ(1u, W().Count("SetTransform 256"));
}

// Traced cases: at x -15 a 10-wide rectangle ends at -5 and is off, while at -5 it reaches 5 and
// is on. A rectangle starting at x 640 or at y 480 is off.
TEST_F(GraphicsFake, RectanglesOnScreen) {
    struct Case {
        int x, y, w, h;
        bool on;
    } cases[] = {
        {0, 0, 10, 10, true},       {630, 470, 20, 20, true},  {-15, 5, 10, 10, false}, {-5, 5, 10, 10, true},
        {-10, -10, 700, 10, false},  // overhangs both sides of x
        {-10, 10, 1100, 10, true},   // wider than 1024 counts as on screen
        {640, 10, 10, 10, false},   {10, 480, 10, 10, false},
    };
    for (const Case& c : cases) {
        CKWindow w("r", c.w, c.h, 0, 0, 8, 8);
        w.SetPosition(c.x, c.y);
        EXPECT_EQ(c.on, IsRectOnScreen(&w)) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

// The normal is (b - a) x (c - a) = (2,0,0) x (0,3,0) = (0,0,6), and d = -(n · a) = -12. It stays
// at length 6, not 1.
TEST_F(GraphicsFake, PlaneFromPointsIsNotNormalised) {
    const float a[3] = {0, 0, 2}, b[3] = {2, 0, 2}, c[3] = {0, 3, 2};
    D3DXPLANE p;
    PlaneFromPoints(&p, a, b, c);
    EXPECT_EQ(0.0f, p.a);
    EXPECT_EQ(0.0f, p.b);
    EXPECT_EQ(6.0f, p.c);
    EXPECT_EQ(-12.0f, p.d);
}

// A point light at index 0 makes no device call; index 0 is where SetDirectionalLight writes. The
// direction keeps its length of 2, and an ambient red of 0.2 comes from a colour red of 1.
TEST_F(GraphicsFake, LightsOnTheDevice) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    W().calls.clear();
    D3DXVECTOR3 pos(1, 2, 3);
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    EXPECT_EQ(S_OK, g_Graphics.SetPointLight(0, &pos, colour, 10, 0.1f));
    EXPECT_TRUE(W().calls.empty());
    EXPECT_EQ(S_OK, g_Graphics.SetPointLight(2, &pos, colour, 10, 0.1f));
    EXPECT_EQ(1u, W().Count("SetLight 2 type 1"));
    EXPECT_EQ(1u, W().Count("LightEnable 2 1"));
    EXPECT_EQ(0.1f, Dev()->lights[2].Attenuation1);
    const float dir[3] = {0, -2, 0};
    EXPECT_EQ(S_OK, g_Graphics.SetDirectionalLight(dir, colour));
    EXPECT_EQ(-2.0f, Dev()->lights[0].Direction.y);
    EXPECT_FLOAT_EQ(0.2f, Dev()->lights[0].Ambient.r);
    D3DXVECTOR3 moved(7, 8, 9);
    EXPECT_EQ(S_OK, g_Graphics.SetLightPosition(2, &moved));
    EXPECT_EQ(7.0f, Dev()->lights[2].Position.x);
}

// ---- Texture and effect caches ----------------------------------------------------------------

TEST_F(GraphicsFake, TexturesLoadOnceByExactName) {
    // Names are cached exactly as spelled: asking for t.tga again creates nothing.
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    CKTextureManager* textures = g_Graphics.GetTextureManager();
    int before = W().texturesCreated;
    IDirect3DTexture9* a = textures->GetTexture("t.tga");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, textures->GetTexture("t.tga"));
    EXPECT_EQ(before + 1, W().texturesCreated);
    // A different spelling is another entry (the file layer finds the file
    // whatever its case).
    IDirect3DTexture9* b = textures->GetTexture("T.TGA");
    EXPECT_NE(nullptr, b);
    EXPECT_NE(a, b);
    // Three entries: t.tga, T.TGA and the "video" entry.
    EXPECT_EQ(3u, textures->GetTextureCount());
    D3DSURFACE_DESC desc;
    a->GetLevelDesc(0, &desc);
    EXPECT_EQ(4u, desc.Width);
}

// Bytes this process has read through system calls so far.
uint64_t BytesRead() {
    // Reads the rchar line of Linux's /proc/self/io, the bytes read by the process so far. It
    // gives 0 if the line is not there.
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// A name that fails to load is remembered for the run. A hundred requests read it at most once,
// create no texture and log once, and a good file put there later is still refused.
TEST_F(GraphicsFake, AFailedTextureIsReadAndLoggedOnceForTheRun) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    CKTextureManager* textures = g_Graphics.GetTextureManager();
    // The PNG signature followed by 4000 filler bytes, so the decoder starts on it and then
    // refuses it.
    const std::string damagedPng = "\x89PNG\r\n\x1a\n" + std::string(4000, '\x5a');
    struct Case {
        const char* label;
        std::string name;
        const char* file;  // null: no file
        std::string bytes;
    } cases[] = {
        {"missing", "gone.tga", nullptr, ""},
        {"empty name", "", nullptr, ""},
        {"not a picture", "broken.png", "data/textures/broken.png", "not an image"},
        {"damaged PNG", "damaged.png", "data/textures/damaged.png", damagedPng},
    };
    for (const Case& c : cases) {
        if (c.file) WriteFile(c.file, c.bytes);
        const int created = W().texturesCreated;
        const uint64_t before = BytesRead();
        for (int i = 0; i < 100; i++) EXPECT_EQ(nullptr, textures->GetTexture(c.name)) << c.label;
        // Read once: its bytes, not a hundred times its bytes.
        EXPECT_LT(BytesRead() - before, 2 * c.bytes.size() + 4096) << c.label;
        EXPECT_EQ(created, W().texturesCreated) << c.label;
        const std::string line = "can't load \"Data\\Textures\\" + c.name + "\" texture\n";
        EXPECT_EQ(1u, CountOf(ReadLog(), line)) << c.label;
        // A file that was read but refused says why, naming it.
        const std::string why = "\"Data\\Textures\\" + c.name + "\": ";
        EXPECT_EQ(c.file ? 1u : 0u, CountOf(ReadLog(), why)) << c.label << "\n" << ReadLog();
        // A good picture put there later is not seen: the name is not tried again.
        if (!c.name.empty()) WriteFile("data/textures/" + c.name, gfxtest::SolidTga(2, 2, 0xFFFFFFFF));
        EXPECT_EQ(nullptr, textures->GetTexture(c.name)) << c.label;
    }
    // After all cases, only the "video" entry is left.
    EXPECT_EQ(1u, textures->GetTextureCount());
    // Cube maps remember their failures the same way.
    for (int i = 0; i < 100; i++) EXPECT_EQ(nullptr, textures->GetCubeTexture("sky.dds"));
    // A file appearing after a failed cube map request is not tried either, so no reason line is
    // logged for it.
    WriteFile("data/textures/sky.dds", gfxtest::SolidTga(6, 1, 0xFFFFFFFF));
    EXPECT_EQ(nullptr, textures->GetCubeTexture("sky.dds"));
    EXPECT_EQ(1u, CountOf(ReadLog(), "can't load \"Data\\Textures\\sky.dds\" texture\n"));
    EXPECT_EQ(0u, CountOf(ReadLog(), "\"Data\\Textures\\sky.dds\": "));
    // and a refused one says why under its line, as a flat one does.
    WriteFile("data/textures/damaged_sky.png", damagedPng);
    // stderr is captured to check that nothing about the cube map is printed apart from the logged
    // lines.
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, textures->GetCubeTexture("damaged_sky.png"));
    EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStderr().find("cube map"));  // none without its name
    EXPECT_EQ(1u, CountOf(ReadLog(), "can't load \"Data\\Textures\\damaged_sky.png\" texture\n"
                                     "\"Data\\Textures\\damaged_sky.png\": PNG: "));
    EXPECT_EQ(0u, textures->GetCubeTextureCount());
}

// A named pipe in the place of a texture, flat or cube map, is refused at
// once with a line that names it and says why.
TEST_F(GraphicsFake, ATextureThatIsANamedPipeIsLoggedWithItsReason) {
    // A named pipe in a texture's place is turned down without being read. The reason line comes
    // just before the usual "can't load" line, and the pipe is left as it was.
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    CKTextureManager* textures = g_Graphics.GetTextureManager();
    fs::create_directories("data/textures");
    for (const bool cube : {false, true}) {
        const std::string name = cube ? "pipe_sky.dds" : "pipe.png";
        SCOPED_TRACE(name);
        ASSERT_EQ(0, ::mkfifo(("data/textures/" + name).c_str(), 0600));
        EXPECT_EQ(nullptr, cube ? (void*)textures->GetCubeTexture(name) : (void*)textures->GetTexture(name));
        const std::string log = ReadLog();
        EXPECT_EQ(1u, CountOf(log, "Can't open data\\textures\\" + name +
                                       ": not a regular file (a named pipe, socket or device)\n"
                                       "can't load \"Data\\Textures\\" + name + "\" texture\n"))
            << log;
        EXPECT_TRUE(fs::is_fifo("data/textures/" + name));
    }
}

// A file larger than any picture of the device's largest texture size is
// refused from its size alone, loose or in an archive, flat or cube map,
// under one bound and one reason: its bytes are not read (a sparse file of
// gigabytes costs no disk here).
TEST_F(GraphicsFake, ATextureFileLargerThanTheDeviceCanHoldIsRefusedUnread) {
    // resize_file makes a 2 GiB file, sparse as the test's comment says. Both the flat and the
    // cube map request refuse it after reading less than 1 MiB, and each logs both lines, so every
    // line is counted twice.
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    CKTextureManager* textures = g_Graphics.GetTextureManager();
    WriteFile("data/textures/huge.png", "\x89PNG\r\n\x1a\n");
    fs::resize_file("data/textures/huge.png", 2ull << 30);
    const std::string why = PlatformPictureFileTooLarge(PlatformLargestPictureFile(4096));
    uint64_t before = BytesRead();
    EXPECT_EQ(nullptr, textures->GetTexture("huge.png"));
    EXPECT_EQ(nullptr, textures->GetCubeTexture("huge.png"));
    EXPECT_LT(BytesRead() - before, 1u << 20);
    EXPECT_EQ(2u, CountOf(ReadLog(), "can't load \"Data\\Textures\\huge.png\" texture\n"));
    EXPECT_EQ(2u, CountOf(ReadLog(), "\"Data\\Textures\\huge.png\": " + why + "\n"));
    // Past 256 MiB, within what any picture of 4096 x 4096 may take.
    EXPECT_LT(256ull << 20, PlatformLargestPictureFile(4096));
    EXPECT_GE(640ull << 20, PlatformLargestPictureFile(4096));
    // The bound is the same for 4096 and 16384, so it stops growing with the texture size.
    EXPECT_EQ(PlatformLargestPictureFile(4096), PlatformLargestPictureFile(16384));

    // With 16 x 16 textures at most the bound is far smaller.
    W().maxTextureSide = 16;
    // A valid 4 x 4 TGA padded with zeros up to the bound.
    std::string atTheBound = gfxtest::SolidTga(4, 4, 0xFFFFFFFF);
    atTheBound.resize(PlatformLargestPictureFile(16), '\0');
    const std::string overIt = atTheBound + '\0';
    WriteFile("data/textures/loose_fits.tga", atTheBound);
    WriteFile("data/textures/loose_over.tga", overIt);
    testarchive::WriteBytes(
        "data/game1.dat",
        testarchive::Build(testarchive::Folder(
            "data", {testarchive::Folder("textures", {testarchive::File("packed_fits.tga", atTheBound),
                                                      testarchive::File("packed_over.tga", overIt)})})));
    ASSERT_EQ(S_OK, MountArchives());
    struct Case {
        const char* name;
        bool loads;
        bool cube = false;
    } cases[] = {{"loose_fits.tga", true},  {"loose_over.tga", false},        {"packed_fits.tga", true},
                 {"packed_over.tga", false}, {"loose_fits.tga", true, true}, {"loose_over.tga", false, true}};
    for (const Case& c : cases) {
        before = BytesRead();
        EXPECT_EQ(c.loads, c.cube ? textures->GetCubeTexture(c.name) != nullptr : textures->GetTexture(c.name) != nullptr)
            << c.name << (c.cube ? " as a cube map" : "");
        if (c.loads)
            EXPECT_GE(BytesRead() - before, atTheBound.size()) << c.name;
        else
            EXPECT_LT(BytesRead() - before, atTheBound.size()) << c.name;
    }
    // Three refusals at the 16 bound: the loose file, the packed file, and the loose file as a
    // cube map.
    EXPECT_EQ(3u, CountOf(ReadLog(), PlatformPictureFileTooLarge(PlatformLargestPictureFile(16)) + "\n"));
    UnmountArchives();
}

TEST_F(GraphicsFake, DestructorCountsTheVideoEntry) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    // The log is emptied so that it holds only this manager's destructor lines: two textures plus
    // the "video" entry make 3.
    ResetLog();
    {
        CKTextureManager textures(g_Graphics.GetDevice());
        textures.GetTexture("t1.tga");
        textures.GetTexture("t2.tga");
    }
    EXPECT_EQ("3 textures found in memory\ntextures unloaded from memory successfully\n", ReadLog());
}

TEST_F(GraphicsFake, EffectsCompileOnceAndListTheirTextureParameters) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    CKEffectManager* effects = g_Graphics.GetEffectManager();
    WriteFile("data/effects/gap.fx",
              "texture tex0; texture tex1; texture tex3; technique T { pass P { Texture[0] = tex0; } }");
    WriteFile("data/effects/none.fx", "texture tex1; technique T { pass P { ZEnable = false; } }");
    // gap.fx declares three textures but lists 2, and none.fx declares tex1 but lists none.
    EffectRecord* gap = effects->GetEffect("gap.fx");
    ASSERT_NE(nullptr, gap);
    EXPECT_EQ(2u, gap->textureParams.size());
    EXPECT_EQ(gap, effects->GetEffect("gap.fx"));
    EffectRecord* none = effects->GetEffect("none.fx");
    ASSERT_NE(nullptr, none);
    EXPECT_TRUE(none->textureParams.empty());
    EXPECT_EQ(2u, effects->GetEffectCount());
    EXPECT_EQ("", ReadLog());
}

// Effects that fail are tried again on every request, yet each name is logged only once. The
// compiler's message comes under the "can't create" line.
TEST_F(GraphicsFake, BrokenEffectsAreLoggedWithTheCompilersWords) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    CKEffectManager* effects = g_Graphics.GetEffectManager();
    WriteFile("data/effects/syntax.fx", "texture tex0;\ntechnique T {\n pass P { Blend = One; }\n}\n");
    WriteFile("data/effects/noglsl.fx",
              "texture tex0; technique T { pass P { PixelShader = glsl { #error no } ; } }");
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(nullptr, effects->GetEffect("syntax.fx"));
        EXPECT_EQ(nullptr, effects->GetEffect("noglsl.fx"));
    }
    EXPECT_EQ(0u, effects->GetEffectCount());
    std::string log = ReadLog();
    // Each failing name is reported once, though every request tries again.
    EXPECT_EQ(1u, CountOf(log, "can't create \"Data\\Effects\\syntax.fx\" effect\nline 3: unknown state 'Blend'\n"
                               "DXError if .\\KEFFECTMANAGER on line 77\nD3DXERR_INVALIDDATA\n"));
    EXPECT_EQ(1u, CountOf(log, "can't create \"Data\\Effects\\noglsl.fx\" effect\n"));
    EXPECT_EQ(1u, CountOf(log, "pixel shader: 0:1(1): error: rejected by the test device\nno valid technique\n"));
}

TEST_F(GraphicsFake, LaterTechniqueIsChosenWhenTheFirstCannotRun) {
    ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
    WriteFile("data/effects/fallback.fx",
              "texture tex0; technique Fancy { pass P { PixelShader = glsl { #error x }; } }"
              "technique Plain { pass P { Texture[0] = tex0; } }");
    // Fancy's shader is refused by the device, so Plain, the next technique, becomes the current
    // one.
    EffectRecord* r = g_Graphics.GetEffectManager()->GetEffect("fallback.fx");
    ASSERT_NE(nullptr, r);
    EXPECT_STREQ("Plain", r->effect->GetCurrentTechnique());
}

// Every example of the effect guide named after a shipped effect file is
// that file, byte for byte.
TEST(EffectGuide, ExamplesOfShippedEffectsAreTheShippedFiles) {
    // For each "### " heading, a name of the form "(`x.fx`)" on the same line is compared with the
    // first ``` block after it. For "### W (`window.fx`)" the substring runs from after "(`"
    // through ".fx", giving window.fx.
    const std::string root = QM_SOURCE_DIR;
    const std::string doc = testfiles::ReadFile(root + "/docs/effects.md");
    int compared = 0;
    for (size_t at = doc.find("### "); at != std::string::npos; at = doc.find("### ", at + 4)) {
        const size_t open = doc.find("(`", at), close = doc.find(".fx`)", at), end = doc.find('\n', at);
        // close > end means the ".fx`)" belongs to a later line, not this heading.
        if (open == std::string::npos || close == std::string::npos || close > end) continue;
        const std::string name = doc.substr(open + 2, close + 3 - (open + 2));
        const std::string shipped = testfiles::ReadFile(root + "/data/effects/" + name);
        // A heading whose file is not shipped, read as empty, is only an example and is not
        // compared.
        if (shipped.empty()) continue;  // an example only
        const size_t start = doc.find("```\n", at) + 4;
        EXPECT_EQ(doc.substr(start, doc.find("```", start) - start), shipped) << name;
        ++compared;
    }
    // Exactly four headings must have been compared.
    EXPECT_EQ(compared, 4);
}

}  // namespace
