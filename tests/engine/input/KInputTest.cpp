// CKInput against a scripted DirectInput: what each frame's device state
// turns into on the "mouse" and "keyboard" channels, the start-up calls and
// their failure reports, the actions file and the key-name table.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/core/KFrameClock.h"
#include "engine/input/KInput.h"
#include "engine/input/KKeyNames.h"
#include "platform/input/DInput8.h"
#include "tests/TestFiles.h"


namespace {

// ------------------------------------------------------------ scripted device

struct Script {
    // Each fake call appends its name here, so a test can compare the exact order of calls against
    // a list; a failing call is logged before it fails.
    std::vector<std::string> calls;
    // Keys are the names Result logs; a call not listed answers S_OK.
    std::map<std::string, HRESULT> fail;  // "kb.Acquire" -> code
    // One entry is taken per mouse GetDeviceState; when the queue is empty the read succeeds with
    // an all-zero state.
    std::deque<std::pair<HRESULT, DIMOUSESTATE>> mouseReads;
    // Any failing code makes the keyboard read fill every byte with 0x80 and return that code
    // instead of copying keys.
    HRESULT keyboardResult = S_OK;
    uint8_t keys[256] = {};
    DWORD version = 0;
    DWORD kbFlags = 0, mouseFlags = 0;
    // axisMode starts at 99, a value the start-up test does not expect, so that test can tell the
    // axis property was really written.
    DWORD bufferSize = 0, axisMode = 99;
    HANDLE event = nullptr;
    // Raised by each fake's constructor and lowered by its destructor; zero after a case means
    // every created object was released down to its last reference.
    int liveObjects = 0;
    // Raised when the window loses the focus: every device acquired before
    // is unacquired, and its next Acquire answers DI_OK instead of
    // DI_NOEFFECT.
    int focusLosses = 0;
};
// One script shared by the fakes and the tests; SetUp and the failure loop replace it whole, so no
// state crosses cases.
Script g_Script;

// Logs the call first, then answers the scripted code, so a failing step still shows in the call
// list.
HRESULT Result(const std::string& call) {
    g_Script.calls.push_back(call);
    auto it = g_Script.fail.find(call);
    return it == g_Script.fail.end() ? S_OK : it->second;
}

// The name, "kb" or "mouse", picks which data format, flags and state the methods check and fill.
class FakeDevice final : public IDirectInputDevice8A {
public:
    explicit FakeDevice(std::string name) : m_Name(std::move(name)) { ++g_Script.liveObjects; }
    ULONG AddRef() override { return ++m_Refs; }
    // Every Release is logged, the last one included, which is how the release-order test sees
    // keyboard before mouse before DirectInput.
    ULONG Release() override {
        g_Script.calls.push_back(m_Name + ".Release");
        if (--m_Refs == 0) {
            delete this;
            return 0;
        }
        return m_Refs;
    }
    // The keyboard must get the standard keyboard format and the mouse the standard mouse format.
    HRESULT SetDataFormat(const DIDATAFORMAT* f) override {
        EXPECT_EQ(f, m_Name == "kb" ? &c_dfDIKeyboard : &c_dfDIMouse);
        return Result(m_Name + ".SetDataFormat");
    }
    HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
        (m_Name == "kb" ? g_Script.kbFlags : g_Script.mouseFlags) = flags;
        return Result(m_Name + ".SetCooperativeLevel");
    }
    // The header checks match a DIPROPDWORD: a 16-byte DIPROPHEADER followed by one DWORD makes 20
    // bytes, addressed to the whole device. Any property other than the buffer size is taken as
    // the axis mode.
    HRESULT SetProperty(REFGUID property, const DIPROPHEADER* h) override {
        EXPECT_EQ(h->dwSize, 20u);
        EXPECT_EQ(h->dwHeaderSize, 16u);
        EXPECT_EQ(h->dwObj, 0u);
        EXPECT_EQ(h->dwHow, DIPH_DEVICE);
        const DWORD value = reinterpret_cast<const DIPROPDWORD*>(h)->dwData;
        if (property == DIPROP_BUFFERSIZE) {
            g_Script.bufferSize = value;
            return Result(m_Name + ".SetProperty(buffer)");
        }
        g_Script.axisMode = value;
        return Result(m_Name + ".SetProperty(axis)");
    }
    HRESULT SetEventNotification(HANDLE e) override {
        g_Script.event = e;
        return Result(m_Name + ".SetEventNotification");
    }
    // A scripted failure wins; otherwise the answer depends on whether the device was acquired
    // since the last focus loss. Example: acquired with focusLosses 0, a test raises it to 1, the
    // next Acquire answers DI_OK and stores 1, and the one after answers DI_NOEFFECT.
    HRESULT Acquire() override {
        const HRESULT hr = Result(m_Name + ".Acquire");
        if (FAILED(hr)) return hr;
        if (m_AcquiredAt == g_Script.focusLosses) return DI_NOEFFECT;
        m_AcquiredAt = g_Script.focusLosses;
        return DI_OK;
    }
    HRESULT Unacquire() override {
        // Forgetting the acquisition makes the next Acquire answer DI_OK even without a focus
        // loss.
        m_AcquiredAt = -1;
        return Result(m_Name + ".Unacquire");
    }
    HRESULT GetDeviceState(DWORD size, void* data) override {
        g_Script.calls.push_back(m_Name + ".GetDeviceState");
        if (m_Name == "mouse") {
            EXPECT_EQ(size, sizeof(DIMOUSESTATE));
            // The default stands for a still mouse with no buttons when a test queued nothing.
            std::pair<HRESULT, DIMOUSESTATE> read{S_OK, DIMOUSESTATE{}};
            if (!g_Script.mouseReads.empty()) {
                read = g_Script.mouseReads.front();
                g_Script.mouseReads.pop_front();
            }
            // A failing device may still scribble over the record.
            std::memcpy(data, &read.second, sizeof(DIMOUSESTATE));
            return read.first;
        }
        // 256 bytes, one per key code, as the keyboard format fills.
        EXPECT_EQ(size, 256u);
        if (FAILED(g_Script.keyboardResult)) {
            // Every byte gets the pressed bit, so a test can check that a failed read is not taken
            // for held keys.
            std::memset(data, 0x80, 256);
            return g_Script.keyboardResult;
        }
        std::memcpy(data, g_Script.keys, 256);
        return S_OK;
    }

private:
    // Private so only Release can end the object, keeping liveObjects tied to the reference count.
    ~FakeDevice() override { --g_Script.liveObjects; }
    std::string m_Name;
    ULONG m_Refs = 1;
    int m_AcquiredAt = -1;  // g_Script.focusLosses when acquired; -1 when not
};

class FakeDirectInput final : public IDirectInput8A {
public:
    FakeDirectInput() { ++g_Script.liveObjects; }
    ULONG AddRef() override { return ++m_Refs; }
    ULONG Release() override {
        g_Script.calls.push_back("di.Release");
        if (--m_Refs == 0) {
            delete this;
            return 0;
        }
        return m_Refs;
    }
    // Any GUID other than the system keyboard makes the mouse; on failure *out is left unset and
    // no device is counted.
    HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8A** out, void*) override {
        const std::string name = guid == GUID_SysKeyboard ? "kb" : "mouse";
        const HRESULT hr = Result(name + ".Create");
        if (FAILED(hr)) return hr;
        *out = new FakeDevice(name);
        return S_OK;
    }

private:
    ~FakeDirectInput() override { --g_Script.liveObjects; }
    ULONG m_Refs = 1;
};

// Installed through PlatformSetDirectInput8Create in SetUp, so CKInput::Init reaches this creator;
// it records the requested version for the start-up test.
HRESULT FakeCreate(HINSTANCE, DWORD version, REFIID iid, void** out, void*) {
    g_Script.version = version;
    EXPECT_TRUE(iid == IID_IDirectInput8A);
    const HRESULT hr = Result("Create");
    if (FAILED(hr)) return hr;
    *out = static_cast<IDirectInput8A*>(new FakeDirectInput);
    return S_OK;
}

// 0x80 is the high bit DirectInput sets in rgbButtons for a pressed button; x, y and z are
// relative counts.
DIMOUSESTATE Mouse(LONG x, LONG y, LONG z = 0, bool b0 = false, bool b1 = false, bool b2 = false) {
    DIMOUSESTATE s{};
    s.lX = x;
    s.lY = y;
    s.lZ = z;
    s.rgbButtons[0] = b0 ? 0x80 : 0;
    s.rgbButtons[1] = b1 ? 0x80 : 0;
    s.rgbButtons[2] = b2 ? 0x80 : 0;
    return s;
}

using Records = std::vector<std::pair<std::string, std::string>>;

// A copy of what was posted on one channel, taken before EndFrame so the frame's records can be
// compared afterwards; a channel with no list reads as empty.
Records Channel(const std::string& channel) {
    Records out;
    if (auto* list = g_CommandManager.GetCommands(channel))
        for (const CommandRecord& r : *list) out.emplace_back(r.name, r.param);
    return out;
}

// The command manager's Update, run once per simulated frame after the channels are read, as the
// game loop does.
void EndFrame() { g_CommandManager.Update(); }

// CTest runs the cases of this program in parallel in one folder: each case
// writes its files under its own name.
std::string Scratch(const std::string& name) {
    // Example: keys.act in KInputKeysTest.HeldKeyPostsDownEveryFrameAndUpOnce becomes
    // "KInputKeysTest.HeldKeyPostsDownEveryFrameAndUpOnce.keys.act" in the working folder.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name() + "." + name;
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before
    // LoadActions opens it; binary mode keeps "\n" as written.
    std::ofstream(Scratch(path), std::ios::binary) << text;
}

using testfiles::ReadFile;

class KInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The script is reset before the fake creator is installed, so Init in this case sees no
        // failures or reads left by the last one.
        g_Script = Script{};
        PlatformSetDirectInput8Create(FakeCreate);
        g_Config = ConfigBlock();
        g_Config.ScreenWidth = 640;
        g_Config.ScreenHeight = 480;
        // The cursor cases expect deltas scaled by 1 + Mouse, so 0.5 turns 10 counts into 15
        // pixels.
        g_Config.Mouse = 0.5f;
        g_AppActive = 1;
        EndFrame();
        EndFrame();
    }
    void TearDown() override {
        // Restoring the platform creator and the active flag keeps later cases in the same program
        // from running against this fake or an inactive application.
        PlatformSetDirectInput8Create(nullptr);
        g_AppActive = 1;
        EndFrame();
    }
    // Init, then forget its calls.
    void Start(CKInput& input) {
        // An ASSERT failure here returns only from Start; clearing the calls leaves the list to
        // the frames the case runs.
        ASSERT_EQ(input.Init(nullptr, nullptr), S_OK);
        g_Script.calls.clear();
    }
    // One frame: the device states, Update, the posted records, expiry.
    HRESULT Frame(CKInput& input, const DIMOUSESTATE& m, Records* mouse = nullptr,
                  Records* keyboard = nullptr, HRESULT mouseResult = S_OK) {
        // Queues this frame's mouse state for the one GetDeviceState that Update makes; the
        // keyboard reads g_Script.keys as the case left it.
        g_Script.mouseReads.push_back({mouseResult, m});
        const HRESULT hr = input.Update();
        if (mouse) *mouse = Channel("mouse");
        if (keyboard) *keyboard = Channel("keyboard");
        EndFrame();
        return hr;
    }
};

// ----------------------------------------------------------------- start-up

TEST_F(KInputTest, InitCreatesAndAcquiresBothDevicesInOrder) {
    CKInput input;
    ASSERT_EQ(input.Init(nullptr, nullptr), S_OK);
    EXPECT_EQ(g_Script.version, 0x0800u);
    // The keyboard is fully set up and acquired before the mouse is created; the mouse gets its
    // event, buffer size and axis mode before its Acquire.
    const std::vector<std::string> expected = {
        "Create", "kb.Create", "kb.SetDataFormat", "kb.SetCooperativeLevel", "kb.Acquire",
        "mouse.Create", "mouse.SetDataFormat", "mouse.SetCooperativeLevel",
        "mouse.SetEventNotification", "mouse.SetProperty(buffer)", "mouse.SetProperty(axis)",
        "mouse.Acquire",
    };
    EXPECT_EQ(g_Script.calls, expected);
    EXPECT_EQ(g_Script.kbFlags, 6u);
    EXPECT_EQ(g_Script.mouseFlags, 5u);
    EXPECT_EQ(g_Script.bufferSize, 2u);
    EXPECT_EQ(g_Script.axisMode, DIPROPAXISMODE_REL);
    EXPECT_NE(g_Script.event, nullptr);
}

TEST_F(KInputTest, EachFailingStartUpCallIsReportedWithItsLine) {
    // Each call is paired with the line KInput is expected to name in its log report when that
    // call fails.
    const struct { const char* call; int line; } cases[] = {
        {"Create", 39}, {"kb.Create", 41}, {"kb.SetDataFormat", 42},
        {"kb.SetCooperativeLevel", 43}, {"kb.Acquire", 44}, {"mouse.Create", 45},
        {"mouse.SetDataFormat", 46}, {"mouse.SetCooperativeLevel", 47},
        {"mouse.SetEventNotification", 54}, {"mouse.SetProperty(buffer)", 63},
        {"mouse.SetProperty(axis)", 75}, {"mouse.Acquire", 77},
    };
    // Each pass fails one call with DIERR_INPUTLOST on a fresh script and log, so the report and
    // the object count belong to that call alone.
    for (const auto& c : cases) {
        g_Script = Script{};
        g_Script.fail[c.call] = DIERR_INPUTLOST;
        ResetLog();
        {
            // The inner scope destroys the object before liveObjects is checked.
            CKInput input;
            EXPECT_EQ(input.Init(nullptr, nullptr), DIERR_INPUTLOST) << c.call;
        }
        const std::string expected = "DXError if .\\KINPUT on line " + std::to_string(c.line) +
                                     "\nDIERR_INPUTLOST\n";
        EXPECT_NE(ReadFile("quillmar.log").find(expected), std::string::npos) << c.call;
        // Whatever was created before the failure is released with the object.
        EXPECT_EQ(g_Script.liveObjects, 0) << c.call;
    }
}

TEST_F(KInputTest, ReleaseUnacquiresAndReleasesKeyboardThenMouseThenDirectInput) {
    {
        CKInput input;
        Start(input);
    }
    // The destructor does the releasing: each device is unacquired just before its release, and
    // the DirectInput object goes last.
    const std::vector<std::string> expected = {"kb.Unacquire", "kb.Release", "mouse.Unacquire",
                                               "mouse.Release", "di.Release"};
    EXPECT_EQ(g_Script.calls, expected);
    EXPECT_EQ(g_Script.liveObjects, 0);
}

TEST_F(KInputTest, UpdateWithoutDevicesPostsNothing) {
    // Update before Init has no device to read, fails, and posts nothing.
    CKInput input;
    EXPECT_TRUE(FAILED(input.Update()));
    EXPECT_TRUE(Channel("mouse").empty());
}

// -------------------------------------------------------------------- mouse

TEST_F(KInputTest, PrimaryButtonRepeatsDownWhileTheOthersPostOnceEachWay) {
    CKInput input;
    Start(input);
    Records m;
    std::vector<Records> frames;
    // All three buttons held for three frames, then all let go.
    const DIMOUSESTATE held = Mouse(0, 0, 0, true, true, true);
    for (int i = 0; i < 3; ++i) {
        Frame(input, held, &m);
        frames.push_back(m);
        EXPECT_TRUE(input.IsLeftButtonDown() && input.IsRightButtonDown() && input.IsMiddleButtonDown());
    }
    Frame(input, Mouse(0, 0), &m);
    frames.push_back(m);
    EXPECT_TRUE(input.IsLeftButtonUp() && input.IsRightButtonUp() && input.IsMiddleButtonUp());

    // Posts carry "button,x,y". Only button 0 repeats its "down" while held; buttons 1 and 2 post
    // once on press and once on release.
    const Records first = {{"down", "0,0,0"}, {"down", "1,0,0"}, {"down", "2,0,0"}};
    const Records held0 = {{"down", "0,0,0"}};
    const Records released = {{"up", "0,0,0"}, {"up", "1,0,0"}, {"up", "2,0,0"}};
    EXPECT_EQ(frames[0], first);
    EXPECT_EQ(frames[1], held0);
    EXPECT_EQ(frames[2], held0);
    EXPECT_EQ(frames[3], released);
}

TEST_F(KInputTest, OneFrameCarriesWheelButtonsMoveInThatOrder) {
    CKInput input;
    Start(input);
    input.SetMousePosition(100, 100);
    Records m;
    Frame(input, Mouse(0, 0, 0, false, true, false), &m);  // button 1 now held
    // Worked: from 100,100, deltas 10 and -4 at scale 1.5 give 15 and -6, so 115,94. The wheel
    // comes first, then buttons by index with the new position, then the move; button 1, held the
    // frame before, is released here.
    Frame(input, Mouse(10, -4, -120, true, false, true), &m);
    // x 100 + 15, y 100 - 6; the wheel delta is not scaled.
    const Records expected = {{"wheel", "-120"}, {"down", "0,115,94"}, {"up", "1,115,94"},
                              {"down", "2,115,94"}, {"move", "115,94"}};
    EXPECT_EQ(m, expected);
    int dx, dy, dz;
    // The deltas are the raw counts of the last read, before scaling.
    input.GetMouseDeltas(&dx, &dy, &dz);
    EXPECT_EQ(dx, 10);
    EXPECT_EQ(dy, -4);
    EXPECT_EQ(dz, -120);
}

TEST_F(KInputTest, CursorScalesTruncatesAndClamps) {
    // Worked: 630 plus 100 times 1.5 is 780, clamped to 639; sensitivity -0.5 gives scale 0.5, so
    // one count is half a pixel and truncates to no move.
    const struct {
        int x, y;
        LONG dx, dy;
        float sensitivity;
        int ex, ey;
        bool moved;
    } cases[] = {
        {0, 0, 1, 1, 0.5f, 1, 1, true},          // 1.5 truncated
        {1, 1, -1, -1, 0.5f, 0, 0, true},        // -1.5 from 1 stops at 0
        {639, 479, 5, 7, 0.5f, 639, 479, false}, // held at the last pixel
        {0, 0, -3, -3, 0.5f, 0, 0, false},       // held at 0
        {630, 470, 100, 100, 0.5f, 639, 479, true},
        {10, 10, 1, 1, 0.0f, 11, 11, true},
        {10, 10, 0, 0, 0.5f, 10, 10, false},
        {10, 10, 1, 0, -0.5f, 10, 10, false},     // half a pixel is lost
        {10, 10, 2, 0, 0.5f, 13, 10, true},       // x alone moves
        {10, 10, 0, -2, 0.5f, 10, 7, true},       // y alone moves
        {639, 100, 5, 2, 0.5f, 639, 103, true},   // x held at the edge, y moves
    };
    // Each case starts fresh, sets the sensitivity after Start, places the cursor and runs one
    // frame; a "move" is expected only when the position changed.
    for (const auto& c : cases) {
        CKInput input;
        Start(input);
        g_Config.Mouse = c.sensitivity;
        input.SetMousePosition(c.x, c.y);
        Records m;
        Frame(input, Mouse(c.dx, c.dy), &m);
        int x, y;
        input.GetMousePosition(&x, &y);
        EXPECT_EQ(x, c.ex) << c.x << "," << c.dx;
        EXPECT_EQ(y, c.ey) << c.y << "," << c.dy;
        const std::string pos = std::to_string(c.ex) + "," + std::to_string(c.ey);
        const Records expected = c.moved ? Records{{"move", pos}} : Records{};
        EXPECT_EQ(m, expected) << c.x << "," << c.y << " by " << c.dx << "," << c.dy;
    }
}

TEST_F(KInputTest, WheelAloneIsNoMove) {
    CKInput input;
    Start(input);
    Records m;
    // A wheel delta with no motion posts only "wheel"; the position is unchanged, so there is no
    // "move".
    Frame(input, Mouse(0, 0, 120), &m);
    EXPECT_EQ(m, (Records{{"wheel", "120"}}));
}

TEST_F(KInputTest, LostMouseReacquiresAndFailsTheFrameWithoutTouchingState) {
    CKInput input;
    Start(input);
    // Key 200 is held, but no actions are loaded here, so the keyboard channel stays empty
    // whatever is read.
    g_Script.keys[200] = 0x80;
    Frame(input, Mouse(0, 0, 0, true), nullptr);
    input.SetMousePosition(50, 60);
    g_Script.calls.clear();
    Records m, k;
    // The read fails with DIERR_INPUTLOST after writing motion, a wheel and a release into the
    // record; the frame answers E_FAIL and none of it is taken.
    EXPECT_EQ(Frame(input, Mouse(30, 30, 120, false), &m, &k, DIERR_INPUTLOST), E_FAIL);
    EXPECT_TRUE(m.empty());
    EXPECT_TRUE(k.empty());
    // Both devices are acquired first (answering DI_NOEFFECT), the mouse read fails, both are
    // acquired again, and the keyboard read is skipped.
    const std::vector<std::string> expected = {"mouse.Acquire", "kb.Acquire",
                                               "mouse.GetDeviceState", "mouse.Acquire",
                                               "kb.Acquire"};
    EXPECT_EQ(g_Script.calls, expected);  // the keyboard is not read
    int x, y;
    input.GetMousePosition(&x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 60);
    EXPECT_TRUE(input.IsLeftButtonDown());
    // The next good read sees the release.
    Frame(input, Mouse(0, 0), &m);
    EXPECT_EQ(m, (Records{{"up", "0,50,60"}}));
}

TEST_F(KInputTest, OtherFailedMouseReadCountsAsStillWithNoButtons) {
    CKInput input;
    Start(input);
    input.SetMousePosition(50, 60);
    Records m;
    Frame(input, Mouse(0, 0, 0, true, true), &m);
    // The device fails and leaves motion, wheel and held buttons in the record.
    EXPECT_EQ(Frame(input, Mouse(40, 40, 120, true, true, true), &m, nullptr, DIERR_NOTACQUIRED),
              S_OK);
    EXPECT_EQ(m, (Records{{"up", "0,50,60"}, {"up", "1,50,60"}}));
    EXPECT_FALSE(input.IsLeftButtonDown() || input.IsRightButtonDown());
    int x, y;
    input.GetMousePosition(&x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 60);
}

// ----------------------------------------------------------------- keyboard

class KInputKeysTest : public KInputTest {
protected:
    void SetUp() override {
        KInputTest::SetUp();
        // Binds four actions by key name; the cases below set the device bytes for these keys by
        // code.
        WriteFile("keys.act",
                  "left;Move left;Left\n"
                  "right;Move right;Right\n"
                  "esc;Menu;Esc\n"
                  "fire;Fire;Space\n");
        Start(m_Input);
        // Scratch gives back the name WriteFile used.
        ASSERT_EQ(m_Input.LoadActions(Scratch("keys.act")), S_OK);
    }
    CKInput m_Input;
};

TEST_F(KInputKeysTest, HeldKeyPostsDownEveryFrameAndUpOnce) {
    Records k;
    std::vector<Records> frames;
    g_Script.keys[203] = 0x80;  // Left
    for (int i = 0; i < 3; ++i) {
        Frame(m_Input, Mouse(0, 0), nullptr, &k);
        frames.push_back(k);
        EXPECT_TRUE(m_Input.IsKeyDown(203));
    }
    g_Script.keys[203] = 0;
    Frame(m_Input, Mouse(0, 0), nullptr, &k);
    frames.push_back(k);
    // The fifth frame shows the release is posted once, not repeated.
    Frame(m_Input, Mouse(0, 0), nullptr, &k);
    frames.push_back(k);
    const Records down = {{"left", "down"}};
    EXPECT_EQ(frames[0], down);
    EXPECT_EQ(frames[1], down);
    EXPECT_EQ(frames[2], down);
    EXPECT_EQ(frames[3], (Records{{"left", "up"}}));
    EXPECT_TRUE(frames[4].empty());
    EXPECT_FALSE(m_Input.IsKeyDown(203));
}

TEST_F(KInputKeysTest, KeysPostInAscendingCodeOrderAndUnboundKeysPostNothing) {
    Records k;
    g_Script.keys[205] = 0x80;  // Right
    g_Script.keys[57] = 0x80;   // Space
    g_Script.keys[1] = 0x80;    // Esc
    g_Script.keys[30] = 0x80;   // A, unbound
    Frame(m_Input, Mouse(0, 0), nullptr, &k);
    // Posted in ascending key code: Esc 1, Space 57, Right 205; key 30 has no action and posts
    // nothing.
    EXPECT_EQ(k, (Records{{"esc", "down"}, {"fire", "down"}, {"right", "down"}}));
    g_Script.keys[1] = 0;
    g_Script.keys[57] = 0;
    Frame(m_Input, Mouse(0, 0), nullptr, &k);
    // Released keys post "up" and the still-held key posts "down", all in the same code order.
    EXPECT_EQ(k, (Records{{"esc", "up"}, {"fire", "up"}, {"right", "down"}}));
}

TEST_F(KInputKeysTest, KeyReleasedWhileInactivePostsUpInTheFirstActiveFrame) {
    Records m, k;
    g_Script.keys[203] = 0x80;
    Frame(m_Input, Mouse(0, 0, 0, true), nullptr, &k);
    EXPECT_EQ(k, (Records{{"left", "down"}}));

    g_AppActive = 0;
    // Raising focusLosses makes the next Acquire answer DI_OK, as after a real loss of focus.
    ++g_Script.focusLosses;
    g_Script.keys[203] = 0;
    g_Script.calls.clear();
    for (int i = 0; i < 2; ++i) {
        // While inactive, Update answers S_OK without reading or acquiring, so the queued mouse
        // reads are left unused.
        EXPECT_EQ(Frame(m_Input, Mouse(5, 5, 0, false), &m, &k), S_OK);
        EXPECT_TRUE(m.empty());
        EXPECT_TRUE(k.empty());
    }
    EXPECT_TRUE(g_Script.calls.empty());  // no device is touched while inactive
    EXPECT_TRUE(m_Input.IsLeftButtonDown());
    // The unused reads are dropped so the next active frame takes the state queued for it.
    g_Script.mouseReads.clear();

    g_AppActive = 1;
    Frame(m_Input, Mouse(0, 0, 0, false), &m, &k);
    // The key and the button let go while inactive post their "up" in the first active frame,
    // which starts by acquiring the mouse.
    EXPECT_EQ(k, (Records{{"left", "up"}}));
    EXPECT_EQ(m, (Records{{"up", "0,0,0"}}));
    EXPECT_EQ(g_Script.calls.front(), "mouse.Acquire");
}

// The focus lost and regained between two reads (the devices taken back):
// a button let go meanwhile posts its "up", one still held goes on.
TEST_F(KInputTest, RegainedFocusReleasesTheButtonsLetGoMeanwhileAndKeepsTheOnesStillHeld) {
    // heldOnReturn says whether button 0 is still held at the first read after the focus loss;
    // button 1 is let go in both cases.
    const struct {
        bool heldOnReturn;
        Records expected, after;
    } cases[] = {
        {false, {{"up", "0,0,0"}, {"up", "1,0,0"}}, {}},
        {true, {{"down", "0,0,0"}, {"up", "1,0,0"}}, {{"up", "0,0,0"}}},
    };
    for (const auto& c : cases) {
        CKInput input;
        Start(input);
        Records m;
        // Two reads with buttons 0 and 1 held, so both are known to be down before the loss.
        Frame(input, Mouse(0, 0, 0, true, true), &m);
        Frame(input, Mouse(0, 0, 0, true, true), &m);
        ++g_Script.focusLosses;
        // This read follows the raised focusLosses, so Acquire answers DI_OK and the read is the
        // first after the return.
        Frame(input, Mouse(0, 0, 0, c.heldOnReturn), &m);
        EXPECT_EQ(m, c.expected) << c.heldOnReturn;
        EXPECT_EQ(input.IsLeftButtonDown(), c.heldOnReturn);
        // With button 0 still held, it now posts its single "up"; otherwise nothing is left to
        // post.
        Frame(input, Mouse(0, 0), &m);
        EXPECT_EQ(m, c.after) << c.heldOnReturn;
    }
}

TEST_F(KInputKeysTest, LostKeyboardReacquiresAndPostsNoKeyThatFrame) {
    Records m, k;
    g_Script.keys[203] = 0x80;
    Frame(m_Input, Mouse(0, 0), nullptr, &k);
    // From here the keyboard read fails and fills every byte with 0x80.
    g_Script.keyboardResult = DIERR_INPUTLOST;
    g_Script.calls.clear();
    // The frame stays S_OK, the mouse is read and posted, and the keyboard is acquired again as
    // the last call.
    EXPECT_EQ(Frame(m_Input, Mouse(0, 0, 0, true), &m, &k), S_OK);
    EXPECT_TRUE(k.empty());
    EXPECT_EQ(m, (Records{{"down", "0,0,0"}}));  // the mouse still got through
    EXPECT_EQ(g_Script.calls.back(), "kb.Acquire");
    // The garbage the failed read left behind is not taken for keys.
    EXPECT_FALSE(m_Input.IsKeyDown(30));
    // The held Left keeps its state from the last good read, though the failed frame posts no
    // "down" for it.
    EXPECT_TRUE(m_Input.IsKeyDown(203));
    // The next good read sees the release.
    g_Script.keyboardResult = S_OK;
    g_Script.keys[203] = 0;
    Frame(m_Input, Mouse(0, 0), nullptr, &k);
    EXPECT_EQ(k, (Records{{"left", "up"}}));
}

TEST_F(KInputKeysTest, OtherFailedKeyboardReadPostsNothing) {
    Records k;
    // A failure other than DIERR_INPUTLOST: nothing is posted and the 0x80 fill is not taken for
    // held keys.
    g_Script.keyboardResult = DIERR_NOTACQUIRED;
    Frame(m_Input, Mouse(0, 0), nullptr, &k);
    EXPECT_TRUE(k.empty());
    EXPECT_FALSE(m_Input.IsKeyDown(1));
}

// ------------------------------------------------------------------ actions

TEST_F(KInputTest, ActionsFileBindsByExactKeyName) {
    WriteFile("a.act",
              "// the player's keys\n"
              "left;x;Left\n"
              "ctrl;x;LCtrl\n"
              "lower;x;lctrl\n"
              "/*\n"
              "hidden;x;Up\n"
              "*/\n"
              "left;y;NumPad 4\n"
              "  pad = ; \"a;b\" ; Numpad ,  \n"
              "none;x;undefined key\n"
              "slash;x;\\\n"
              "short;only\n"
              "bare\n"
              ";x;Del\n");
    CKInput input;
    ASSERT_EQ(input.LoadActions(Scratch("a.act")), S_OK);
    const auto& b = input.GetBindings();
    struct Expect { const char* action; int code; const char* name; const char* second; };
    // The key name is kept as written even when no table entry matches it; the code is then 0.
    const Expect expected[] = {
        {"", 211, "Del", "x"},
        {"bare", 0, "", ""},
        {"ctrl", 29, "LCtrl", "x"},
        {"left", 75, "NumPad 4", "y"},  // the later line wins
        {"lower", 0, "lctrl", "x"},     // case matters
        {"none", 0, "undefined key", "x"},
        {"pad =", 179, "Numpad ,", "a;b"},
        {"short", 0, "", "only"},
        {"slash", 43, "\\", "x"},
    };
    // An equal size shows that no comment line, hidden line or duplicate became an entry.
    ASSERT_EQ(b.size(), std::size(expected));
    for (const Expect& e : expected) {
        auto it = b.find(e.action);
        ASSERT_NE(it, b.end()) << e.action;
        EXPECT_EQ(it->second.KeyCode, e.code) << e.action;
        EXPECT_EQ(it->second.KeyName, e.name) << e.action;
        EXPECT_EQ(it->second.SecondField, e.second) << e.action;
    }
    EXPECT_EQ(b.count("hidden"), 0u);
}

TEST_F(KInputTest, LoadingAgainReplacesTheMapAndAMissingFileKeepsIt) {
    WriteFile("one.act", "left;;Left\nright;;Right\n");
    WriteFile("two.act", "up;;Up\n");
    CKInput input;
    ASSERT_EQ(input.LoadActions(Scratch("one.act")), S_OK);
    // A second load replaces the first map rather than adding to it.
    ASSERT_EQ(input.LoadActions(Scratch("two.act")), S_OK);
    EXPECT_EQ(input.GetBindings().size(), 1u);
    // A missing file fails and leaves the last map as it was, while an empty file succeeds and
    // empties it.
    EXPECT_TRUE(FAILED(input.LoadActions(Scratch("missing.act"))));
    EXPECT_EQ(input.GetBindings().size(), 1u);
    WriteFile("empty.act", "");
    EXPECT_EQ(input.LoadActions(Scratch("empty.act")), S_OK);
    EXPECT_TRUE(input.GetBindings().empty());
}

TEST_F(KInputTest, ASectionLineDoesNotEndTheFile) {
    // Neither an empty nor a named section line stops the reading.
    WriteFile("s.act", "left;;Left\n[]\n[keys]\nright;;Right\n");
    CKInput input;
    ASSERT_EQ(input.LoadActions(Scratch("s.act")), S_OK);
    EXPECT_EQ(input.GetBindings().count("right"), 1u);
}

TEST_F(KInputTest, SharedKeyReportsTheFirstActionByName) {
    WriteFile("s.act", "left;;Down\ndown;;Down\nzeta;;Up\n");
    CKInput input;
    ASSERT_EQ(input.LoadActions(Scratch("s.act")), S_OK);
    // Two actions share Down (208); the answer is "down", not "left" though left comes first in
    // the file, so the lookup goes by action name.
    EXPECT_EQ(input.GetActionName(208), "down");
    EXPECT_EQ(input.GetActionName(200), "zeta");
    // Left (203) has no action here and 255 is past the table; both answer an empty name.
    EXPECT_EQ(input.GetActionName(203), "");
    EXPECT_EQ(input.GetActionName(255), "");
}

TEST_F(KInputTest, SetBindingTakesTheKeyFromTheFirstOtherHolder) {
    WriteFile("s.act", "esc;e;LCtrl\nfire;f;LCtrl\nleft;l;Left\n");
    CKInput input;
    ASSERT_EQ(input.LoadActions(Scratch("s.act")), S_OK);
    // Key 29 is held by esc and fire; only esc, the first of them by action name, loses it,
    // becoming code 0 with the no-key name while its second field stays.
    input.SetBinding("left", 29);
    const auto& b = input.GetBindings();
    EXPECT_EQ(b.at("esc").KeyCode, 0);
    EXPECT_EQ(b.at("esc").KeyName, "undefined key");
    EXPECT_EQ(b.at("esc").SecondField, "e");
    EXPECT_EQ(b.at("fire").KeyCode, 29);  // only the first holder is changed
    EXPECT_EQ(b.at("left").KeyCode, 29);
    EXPECT_EQ(b.at("left").KeyName, "LCtrl");
    EXPECT_EQ(b.at("left").SecondField, "l");

    // An unknown action is not added.
    input.SetBinding("missing", 203);
    EXPECT_EQ(b.size(), 3u);
    EXPECT_EQ(b.count("missing"), 0u);

    // Codes past the name table get the name of no key.
    for (int code : {212, 219, 255}) {
        // Codes 212 and up are past the 212-entry table; the binding keeps the code but names no
        // key.
        input.SetBinding("left", static_cast<uint8_t>(code));
        EXPECT_EQ(b.at("left").KeyCode, code);
        EXPECT_EQ(b.at("left").KeyName, "undefined key");
    }
    // The constructor applies the same rule.
    EXPECT_EQ(KeyBinding(uint8_t(250), "s").KeyName, "undefined key");
}

// ---------------------------------------------------------------- key names

TEST(KKeyNames, TableHas212EntriesWith118Named) {
    EXPECT_EQ(std::size(g_KeyNames), 212u);
    int named = 0;
    // Counts the entries not holding the no-key name.
    for (const std::string& n : g_KeyNames)
        if (n != "undefined key") ++named;
    EXPECT_EQ(named, 118);
    const std::pair<int, const char*> samples[] = {
        {0, "undefined key"}, {84, "undefined key"}, {206, "undefined key"}, {1, "Esc"},
        {29, "LCtrl"}, {40, "'"}, {41, "`"}, {43, "\\"}, {72, "NumPad 8"}, {141, "Numpad ="},
        {144, "CircumFlex"}, {156, "NumPad Enter"}, {179, "Numpad ,"}, {181, "Numpad /"},
        {200, "Up"}, {211, "Del"},
    };
    for (const auto& [code, name] : samples) EXPECT_EQ(g_KeyNames[code], name) << code;
    // Every gap in the code range reads as the no-key name.
    const int undefinedCodes[] = {0, 84, 85, 86, 89, 99, 103, 111, 113, 120, 122, 124, 126, 140,
                                  142, 143, 152, 155, 158, 178, 180, 182, 185, 196, 198, 202,
                                  204, 206};
    for (int code : undefinedCodes) EXPECT_EQ(g_KeyNames[code], "undefined key") << code;
}

TEST(KKeyNames, EveryNamedKeyOfAPcKeyboardHasAnSdlScancode) {
    // Keys of the NEC PC-98 keyboard that no SDL scancode stands for.
    const std::string absent[] = {"@", ":", "_", "Ax", "Unlabeled"};
    // Code 0 is skipped: it names no key.
    for (int code = 1; code < 212; ++code) {
        const std::string& name = g_KeyNames[code];
        if (name == "undefined key" || std::find(std::begin(absent), std::end(absent), name) != std::end(absent))
            continue;
        // Each remaining key maps to an SDL scancode and back to the same code.
        const int scancode = PlatformScancodeFromKeyCode(static_cast<BYTE>(code));
        EXPECT_NE(scancode, SDL_SCANCODE_UNKNOWN) << name;
        EXPECT_EQ(PlatformKeyCodeFromScancode(scancode), code) << name;
    }
}

TEST(KKeyNames, ShippedActionsFileBindsEveryActionTheGameReads) {
    CKInput input;
    // QM_SOURCE_DIR points at the source tree, so this reads the file in data, not a scratch copy.
    ASSERT_EQ(input.LoadActions(QM_SOURCE_DIR "/data/quillmar.act"), S_OK);
    const auto& b = input.GetBindings();
    const std::pair<const char*, int> expected[] = {
        {"left", 203}, {"right", 205}, {"up", 200}, {"down", 208}, {"esc", 1},
    };
    for (const auto& [action, code] : expected) {
        auto it = b.find(action);
        ASSERT_NE(it, b.end()) << action;
        EXPECT_EQ(it->second.KeyCode, code) << action;
    }
    // Every binding names a real key, and no key serves two actions.
    std::map<int, std::string> owner;
    // emplace answers false when the code already has an owner, which fails the check for a key
    // shared by two actions; a code of 0 means the key name matched no table entry.
    for (const auto& [action, binding] : b) {
        EXPECT_NE(binding.KeyCode, 0) << action;
        EXPECT_TRUE(owner.emplace(binding.KeyCode, action).second) << action;
    }
}

}  // namespace
