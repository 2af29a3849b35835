// Window-layer calls that need no display: the clock, the thread affinity,
// the code-page helpers, the class registry and the quit message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/system/Win32Window.h"

namespace {

LRESULT NullProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Seconds on the test's own reference clock.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A span the window layer's clock measured, held against the reference clock
// read just inside and just outside it: the clock's span can be no shorter
// than the inner one and no longer than the outer one, however long the
// machine kept the test from running in between.
struct Bracket {
    double inner, outer;
};

template <typename Read>
Bracket Measure(Read read, DWORD sleepMs) {
    const double t0 = Now();
    read(0);
    const double t1 = Now();
    Sleep(sleepMs);
    const double t2 = Now();
    read(1);
    const double t3 = Now();
    return {t2 - t1, t3 - t0};
}

TEST(Win32WindowClock, PerformanceCounterAdvancesAtItsFrequency) {
    LARGE_INTEGER freq{}, at[2]{};
    ASSERT_TRUE(QueryPerformanceFrequency(&freq));
    EXPECT_GT(freq.QuadPart, 1000);
    const Bracket real = Measure([&](int i) { QueryPerformanceCounter(&at[i]); }, 20);
    const double seconds = double(at[1].QuadPart - at[0].QuadPart) / double(freq.QuadPart);
    EXPECT_GE(real.inner, 0.019);  // the sleep
    // The counter may run on the raw monotonic clock, which the reference's
    // may be slewed against by up to a twentieth of a percent.
    const double slack = 1.0 / double(freq.QuadPart) + 0.001 * real.outer;
    EXPECT_GE(seconds, real.inner - slack);
    EXPECT_LE(seconds, real.outer + slack);
}

TEST(Win32WindowClock, TimeGetTimeCountsMilliseconds) {
    DWORD at[2]{};
    const Bracket real = Measure([&](int i) { at[i] = timeGetTime(); }, 30);
    const double ms = double(at[1] - at[0]);
    EXPECT_GE(real.inner, 0.029);
    // Whole milliseconds: each reading is up to one short.
    EXPECT_GE(ms, real.inner * 1000.0 - 1.0);
    EXPECT_LE(ms, real.outer * 1000.0 + 1.0);
}

// A clock the test sets replaces both readings, at the counter's fixed
// frequency of a million.
TEST(Win32WindowClock, ASetClockDrivesBothReadings) {
    static uint64_t micros = 0;
    PlatformSetClock([] { return micros; });
    LARGE_INTEGER freq{}, c{};
    micros = 5'000'123;
    EXPECT_TRUE(QueryPerformanceFrequency(&freq));
    EXPECT_EQ(freq.QuadPart, 1000000);
    EXPECT_TRUE(QueryPerformanceCounter(&c));
    EXPECT_EQ(c.QuadPart, 5000123);
    EXPECT_EQ(timeGetTime(), 5000u);
    micros += 16'667;
    QueryPerformanceCounter(&c);
    EXPECT_EQ(c.QuadPart, 5016790);
    EXPECT_EQ(timeGetTime(), 5016u);
    PlatformSetClock(nullptr);
    QueryPerformanceCounter(&c);
    EXPECT_NE(c.QuadPart, 5016790);  // the real counter again
}

TEST(Win32WindowClock, AffinityRoundTripReturnsThePreviousMask) {
    const DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), 1);
    ASSERT_NE(previous, 0u);
    const DWORD_PTR pinned = SetThreadAffinityMask(GetCurrentThread(), previous);
    // Pinned to the first processor, or left alone where it is not ours.
    EXPECT_TRUE(pinned == 1 || pinned == previous);
    // Restored: a further pin reports the original mask again.
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 1), previous);
    SetThreadAffinityMask(GetCurrentThread(), previous);
    EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), 0), 0u);
}

TEST(Win32WindowCom, InitialiseAndReleaseSucceed) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

TEST(Win32WindowText, AlphaNumericFollowsWindows1251) {
    struct Case { unsigned char c; bool alnum; } cases[] = {
        {'a', true}, {'Z', true}, {'0', true}, {'9', true}, {' ', false}, {'_', false},
        {'@', false}, {'~', false}, {0xC0, true}, {0xDF, true}, {0xE0, true}, {0xFF, true},
        {0xA8, true}, {0xB8, true}, {0x80, true}, {0xBF, true}, {0xB5, true},
        {0xB9, false}, {0xAB, false}, {0x85, false}, {0xA0, false}, {0x98, false},
        {0x00, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCharAlphaNumericA(static_cast<char>(c.c)) != 0, c.alnum) << int(c.c);
}

TEST(Win32WindowText, Utf8ConvertsToWindows1251AndDropsTheRest) {
    EXPECT_EQ(PlatformUtf8ToCp1251("abc"), "abc");
    // "Ёж" and "ё": Cyrillic letters map to their code-page bytes.
    EXPECT_EQ(PlatformUtf8ToCp1251("\xD0\x81\xD0\xB6\xD1\x91"), "\xA8\xE6\xB8");
    // CJK and emoji have no byte in the code page and vanish.
    EXPECT_EQ(PlatformUtf8ToCp1251("a\xE4\xB8\xAD" "b\xF0\x9F\x98\x80" "c"), "abc");
    // Broken sequences lose only their own bytes.
    EXPECT_EQ(PlatformUtf8ToCp1251("a\x80\xD0" "b"), "ab");
    EXPECT_EQ(PlatformUtf8ToCp1251(nullptr), "");
    EXPECT_EQ(PlatformCp1251ToUtf8("\xC0\xFF"), "\xD0\x90\xD1\x8F");
    EXPECT_EQ(PlatformCp1251ToUtf8("\x98"), "");
}

TEST(Win32WindowMessages, QuitIsHandedOutOnceWithItsCode) {
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    PostQuitMessage(3);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(Win32WindowMessages, RangeFilterHidesQuit) {
    MSG msg{};
    PostQuitMessage(0);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_CHAR, PM_REMOVE));
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST(Win32WindowClass, RegistrationNeedsNameAndProcedure) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.lpszClassName = "HeadlessClass";
    EXPECT_EQ(RegisterClassExA(&wc), 0);
    wc.lpfnWndProc = NullProc;
    const ATOM atom = RegisterClassExA(&wc);
    EXPECT_NE(atom, 0);
    // Registering again keeps the atom so that a second start-up works.
    EXPECT_EQ(RegisterClassExA(&wc), atom);
    EXPECT_TRUE(UnregisterClassA("HeadlessClass", nullptr));
    EXPECT_FALSE(UnregisterClassA("HeadlessClass", nullptr));
    EXPECT_EQ(RegisterClassExA(nullptr), 0);
}

TEST(Win32WindowClass, UnknownClassMakesNoWindow) {
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr),
              nullptr);
    EXPECT_EQ(PlatformGetSDLWindow(nullptr), nullptr);
    RECT r{};
    EXPECT_FALSE(GetClientRect(nullptr, &r));
    MSG m{};
    EXPECT_EQ(DispatchMessageA(&m), 0);
}

TEST(Win32WindowCursor, ShowCursorKeepsTheDisplayCounter) {
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
}

TEST(Win32WindowListeners, AddAndRemoveGiveDistinctIds) {
    const int a = PlatformAddEventListener([](const void*) {});
    const int b = PlatformAddEventListener([](const void*) {});
    EXPECT_NE(a, b);
    PlatformRemoveEventListener(a);
    PlatformRemoveEventListener(b);
    PlatformRemoveEventListener(12345);  // unknown ids are ignored
    PlatformPumpEvents();
}

}  // namespace

TEST(Win32WindowMessages, WaitingEndsAtOnceForAQueuedMessageAndTimesOutWithoutOne) {
    DWORD start = timeGetTime();
    EXPECT_EQ(WAIT_TIMEOUT, MsgWaitForMultipleObjects(0, nullptr, FALSE, 30, QS_ALLINPUT));
    EXPECT_GE(timeGetTime() - start, 25u);
    // With a message queued it returns at once: far sooner than the minute
    // it was given, however busy the machine.
    PostQuitMessage(3);
    start = timeGetTime();
    EXPECT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(0, nullptr, FALSE, 60000, QS_ALLINPUT));
    EXPECT_LT(timeGetTime() - start, 30000u);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_QUIT, msg.message);
    EXPECT_EQ(static_cast<DWORD>(-1), MsgWaitForMultipleObjects(1, nullptr, FALSE, 0, QS_ALLINPUT));
}
