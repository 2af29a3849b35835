// The application shell on the real window under X: the start-up order,
// the window's client size and one window message per frame.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/audio/KAudio.h"
#include "engine/core/KApp.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "engine/loader/KLoader.h"
#include "tests/TestDir.h"
#include "tests/TestFiles.h"

namespace {

using testfiles::ReadFile;

class AppDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
        namespace fs = std::filesystem;
        m_Dir = EnterTestDir();
        fs::create_directory("data");
        const fs::path data = fs::path(QM_SOURCE_DIR) / "data";
        fs::create_symlink(data / "quillmar.act", "data/quillmar.act");
        fs::create_symlink(data / "quillmar.str", "data/quillmar.str");
        g_CommandManager.Clear();
        g_Config = kDefaultConfig;
    }
    void TearDown() override {
        g_CommandManager.Clear();
        [[maybe_unused]] int rc = chdir(QM_TEST_WORK_DIR);
    }
    static void ExpectClientSize(const CKApp& app, int width, int height) {
        RECT client{};
        ASSERT_TRUE(GetClientRect(app.GetWindowHandle(), &client));
        EXPECT_EQ(client.right - client.left, width);
        EXPECT_EQ(client.bottom - client.top, height);
    }
    std::filesystem::path m_Dir;
};

// The clock the frame reads, moved only by the test while a
// ClockForTheTest lives.
uint64_t g_Micros = 0;
struct ClockForTheTest {
    ClockForTheTest() { PlatformSetClock([] { return g_Micros; }); }
    ~ClockForTheTest() { PlatformSetClock(nullptr); }
};

}  // namespace

TEST_F(AppDisplay, StartsUpWithTheConfiguredClientSizeAndWritesDefaultSettings) {
    {
        g_Micros = 1000000;
        ClockForTheTest clock;
        CKApp app;
        ASSERT_EQ(app.Init(nullptr, "Astral Heron"), S_OK) << ReadFile("quillmar.log");
        ExpectClientSize(app, 640, 480);
        EXPECT_EQ(g_TotalTime, 0.0f);
        // Written at once when the file could not be read.
        EXPECT_NE(ReadFile("quillmar.cfg").find("ScreenWidth 640"), std::string::npos);
        g_Micros += 20000;
        EXPECT_EQ(app.Frame(), S_OK);
        // The first frame measures the time since the clock base was taken.
        EXPECT_FLOAT_EQ(g_FrameDelta, 0.02f);
        EXPECT_EQ(ReadFile("quillmar.log").find("Can't"), std::string::npos) << ReadFile("quillmar.log");
        g_Config.SoundVolume = 0.75f;
    }
    EXPECT_NE(ReadFile("quillmar.cfg").find("SoundVolume 0.75"), std::string::npos);
}

TEST_F(AppDisplay, AMissingActionsFileStopsStartUpWithItsLine) {
    std::filesystem::remove("data/quillmar.act");
    CKApp app;
    EXPECT_EQ(app.Init(nullptr, "Astral Heron"), E_FAIL);
    const std::string log = ReadFile("quillmar.log");
    EXPECT_NE(log.find("Can't load actions\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Can't load strings"), std::string::npos) << log;
}

TEST_F(AppDisplay, TypedKeysArriveOneWindowMessagePerFrame) {
    CKApp app;
    ASSERT_EQ(app.Init(nullptr, "Astral Heron"), S_OK);
    for (int i = 0; i < 20; ++i) {
        app.Frame();
        g_CommandManager.Update();
    }
    ASSERT_EQ(std::system("xdotool type --delay 0 ab >xdotool.out 2>&1"), 0);
    std::string typed;
    int framesWithKey = 0;
    // However long the X server takes on a busy machine, within reason.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (typed.size() < 2 && std::chrono::steady_clock::now() < limit) {
        Sleep(5);
        app.Frame();
        if (auto* keys = g_CommandManager.GetCommands("interface")) {
            EXPECT_LE(keys->size(), 1u) << "one message per frame";
            for (const CommandRecord& k : *keys) {
                typed += static_cast<char>(std::atoi(k.param.c_str()));
                ++framesWithKey;
            }
        }
        g_CommandManager.Update();
    }
    EXPECT_EQ(typed, "ab");
    EXPECT_EQ(framesWithKey, 2);
}

// Once the engine has started, the camera carries the sound listener.
TEST_F(AppDisplay, TheCameraMovesTheSoundListener) {
    CKApp app;
    ASSERT_EQ(app.Init(nullptr, "Astral Heron"), S_OK) << ReadFile("quillmar.log");
    CameraParams camera;
    camera.eye = D3DXVECTOR3(3.0f, -2.0f, 7.0f);
    camera.lookAt = D3DXVECTOR3(0.0f, 0.0f, 50.0f);
    EXPECT_EQ(g_Graphics.SetCamera(camera), S_OK);
    const DS3DLISTENER& listener = g_Audio.GetListenerParameters();
    EXPECT_EQ(listener.vPosition, camera.eye);
    EXPECT_EQ(listener.vOrientFront, D3DXVECTOR3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(listener.vOrientTop, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
}

namespace {
// A display whose devices are at most 640 pixels wide: the OpenGL device
// below, refusing anything wider.
class NarrowDisplay final : public IDirect3D9 {
public:
    explicit NarrowDisplay(IDirect3D9* real) : m_Real(real) {}
    ULONG AddRef() override { return ++m_Refs; }
    ULONG Release() override {
        if (--m_Refs) return m_Refs;
        m_Real->Release();
        delete this;
        return 0;
    }
    UINT GetAdapterCount() override { return m_Real->GetAdapterCount(); }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        return m_Real->GetAdapterDisplayMode(adapter, mode);
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT a, D3DFORMAT b, BOOL windowed) override {
        return m_Real->CheckDeviceType(adapter, type, a, b, windowed);
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** device) override {
        if (params->BackBufferWidth > 640) return D3DERR_NOTAVAILABLE;
        return m_Real->CreateDevice(adapter, type, window, flags, params, device);
    }

private:
    IDirect3D9* m_Real;
    ULONG m_Refs = 1;
};

IDirect3D9* CreateNarrowDisplay(UINT sdk) { return new NarrowDisplay(PlatformCreateOpenGLDirect3D(sdk)); }
}  // namespace

// A hand-edited size the device cannot make is tried once more at the
// default size, so the game starts, and the exit writes the size it ran at.
TEST_F(AppDisplay, ASizeTheDeviceRefusesIsRetriedAtTheDefaultSize) {
    testfiles::WriteFile("quillmar.cfg", "ScreenWidth 1024\r\nScreenHeight 768\r\nTwoPlayers 1\r\n");
    std::filesystem::create_directories("data/interface/1024x768");  // layouts for the size exist
    PlatformSetDirect3DFactory(&CreateNarrowDisplay);
    {
        CKApp app;
        EXPECT_EQ(app.Init(nullptr, "Astral Heron"), S_OK) << ReadFile("quillmar.log");
        ExpectClientSize(app, 640, 480);
        const std::string log = ReadFile("quillmar.log");
        EXPECT_NE(log.find("Can't init graphics\nScreen size 1024 x 768 failed, trying 640 x 480\n"),
                  std::string::npos)
            << log;
    }
    PlatformSetDirect3DFactory(nullptr);
    const std::string cfg = ReadFile("quillmar.cfg");
    EXPECT_EQ(cfg.rfind("ScreenWidth 640\r\nScreenHeight 480\r\n", 0), 0u) << cfg;
    EXPECT_NE(cfg.find("TwoPlayers 1\r\n"), std::string::npos);
}
