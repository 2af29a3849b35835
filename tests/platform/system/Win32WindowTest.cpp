// Window-layer calls that need no display: the clock, the thread affinity,
// the code-page helpers, the class registry and the quit message.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/system/Win32Window.h"

namespace {

LRESULT NullProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

TEST(Win32WindowClock, PerformanceCounterAdvancesAtItsFrequency) {
    LARGE_INTEGER freq{}, a{}, b{};
    ASSERT_TRUE(QueryPerformanceFrequency(&freq));
    EXPECT_GT(freq.QuadPart, 1000);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    const double seconds = double(b.QuadPart - a.QuadPart) / double(freq.QuadPart);
    EXPECT_GE(seconds, 0.019);
    EXPECT_LT(seconds, 1.0);
}

TEST(Win32WindowClock, TimeGetTimeCountsMilliseconds) {
    const DWORD a = timeGetTime();
    Sleep(30);
    const DWORD b = timeGetTime();
    EXPECT_GE(b - a, 29u);
    EXPECT_LT(b - a, 1000u);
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
    PostQuitMessage(3);
    start = timeGetTime();
    EXPECT_EQ(WAIT_OBJECT_0, MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT));
    EXPECT_LT(timeGetTime() - start, 1000u);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(WM_QUIT, msg.message);
    EXPECT_EQ(static_cast<DWORD>(-1), MsgWaitForMultipleObjects(1, nullptr, FALSE, 0, QS_ALLINPUT));
}
