#include "engine/core/KApp.h"

#include <cstdio>

#include "engine/audio/KAudio.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "engine/loader/KLoader.h"


namespace {
const char* const kConfigFile = "quillmar.cfg";
const char* const kWindowClass = "QuillmarWindowClass";
constexpr UINT kClassStyle = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_VISIBLE;
constexpr DWORD kWindowedStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int kApplicationIcon = 32641;
constexpr DWORD kInactiveWaitMs = 10;

// The listener hears from where the camera looks.
void MoveListenerWithCamera(const D3DXVECTOR3* eye, const D3DXVECTOR3* lookAt) {
    g_Audio.SetListener(*eye, *lookAt);
}
}  // namespace

bool g_StartUpFailed = false;

CKApp::CKApp() = default;

CKApp::~CKApp() {
    CKApp::Shutdown();
    // The settings are written at every exit, also after a failed start-up.
    SaveSettings();
    // The device and everything made on it go while the window that holds
    // its context still exists; the process-wide objects that outlive the
    // shell would otherwise release them after the window is gone.
    g_Graphics.Release();
    if (m_hWnd) {
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
}

HRESULT CKApp::Init(HINSTANCE instance, const std::string& title) {
    CKLoader loader;
    ResetLog();
    g_StartUpFailed = true;
    LoadSettings();
    loader.ChooseInterfaceFolder();

    std::string failure = CreateDisplay(instance, title);
    // Without a window there is no display to try another size on.
    if (!failure.empty() && m_hWnd &&
        (g_Config.ScreenWidth != kDefaultConfig.ScreenWidth || g_Config.ScreenHeight != kDefaultConfig.ScreenHeight)) {
        // A size this display cannot make would stop every later start, as
        // it is written back at exit: the default size gets one more try.
        Log("%s", failure.c_str());
        Log("Screen size %d x %d failed, trying %d x %d\n", g_Config.ScreenWidth, g_Config.ScreenHeight,
            kDefaultConfig.ScreenWidth, kDefaultConfig.ScreenHeight);
        g_Graphics.Release();
        if (m_hWnd) {
            DestroyWindow(m_hWnd);
            m_hWnd = nullptr;
        }
        UnregisterClassA(kWindowClass, instance);
        g_Config.ScreenWidth = kDefaultConfig.ScreenWidth;
        g_Config.ScreenHeight = kDefaultConfig.ScreenHeight;
        failure = CreateDisplay(instance, title);
    }
    if (!failure.empty()) {
        Log("%s", failure.c_str());
        return E_FAIL;
    }
    if (FAILED(m_Input.Init(instance, m_hWnd))) {
        Log("Can't init input\n");
        return E_FAIL;
    }
    if (FAILED(m_Input.LoadActions("Data\\quillmar.act"))) {
        Log("Can't load actions\n");
        return E_FAIL;
    }
    if (FAILED(g_Audio.Init(m_hWnd))) {
        Log("Can't init audio\n");
        return E_FAIL;
    }
    SetCameraListener(&MoveListenerWithCamera);
    if (FAILED(loader.LoadStrings())) {
        Log("Can't load strings\n");
        return E_FAIL;
    }

    LARGE_INTEGER frequency{};
    m_UsePerformanceCounter = QueryPerformanceFrequency(&frequency) != 0 && frequency.QuadPart != 0;
    if (m_UsePerformanceCounter) m_Frequency = frequency.QuadPart;
    RestartFrameClock();
    g_FrameDelta = 0.0f;
    g_TotalTime = 0.0f;
    g_StartUpFailed = false;
    return S_OK;
}

void CKApp::LoadSettings() {
    CKLoader loader;
    const HRESULT hr = loader.LoadConfig(kConfigFile);
    m_KeepSettingsFile = false;
    if (hr == E_FAIL) {
        loader.SaveConfig(kConfigFile);
    } else if (FAILED(hr)) {
        // Writing the defaults over a file that only could not be read
        // (the reader logged why) would lose the player's settings.
        m_KeepSettingsFile = true;
        Log("The settings in %s are not used or saved this run\n", kConfigFile);
    }
}

void CKApp::SaveSettings() {
    if (m_KeepSettingsFile) return;
    CKLoader loader;
    loader.SaveConfig(kConfigFile);
}

std::string CKApp::CreateDisplay(HINSTANCE instance, const std::string& title) {
    if (FAILED(CreateAppWindow(instance, title))) {
        const std::string reason = PlatformGetWindowFailure();
        return reason.empty() ? "Can't create window\n" : "Can't create window\n" + reason + "\n";
    }
    if (FAILED(g_Graphics.Init(m_hWnd))) return "Can't init graphics\n";
    return std::string();
}

HRESULT CKApp::CreateAppWindow(HINSTANCE instance, const std::string& title) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = kClassStyle;
    wc.lpfnWndProc = &CKApp::WindowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(kApplicationIcon));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExA(&wc)) return E_FAIL;

    const DWORD style = g_Config.FullScreen ? kFullScreenStyle : kWindowedStyle;
    // The configured size is the client area here: the picture keeps the
    // resolution the screens are laid out for instead of losing the frame.
    m_hWnd = CreateWindowExA(0, kWindowClass, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                             g_Config.ScreenWidth, g_Config.ScreenHeight, nullptr, nullptr, instance, nullptr);
    return m_hWnd ? S_OK : E_FAIL;
}

LRESULT CKApp::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATE:
        if (wParam) {
            g_AppActive = 1;
            ShowCursor(FALSE);
        } else {
            g_AppActive = 0;
            ShowCursor(TRUE);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_CHAR: {
        char text[16];
        std::snprintf(text, sizeof(text), "%u", static_cast<unsigned>(wParam));
        g_CommandManager.PostCommand("interface", "key", text, 0);
        break;
    }
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void CKApp::RestartFrameClock() {
    if (m_UsePerformanceCounter) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        m_LastTime = now.QuadPart;
    } else {
        m_LastTime = static_cast<LONGLONG>(static_cast<int32_t>(timeGetTime()));
    }
}

HRESULT CKApp::Frame() {
    double rawDelta = 0.0;
    if (m_UsePerformanceCounter) {
        HANDLE thread = GetCurrentThread();
        DWORD_PTR previous = SetThreadAffinityMask(thread, 1);
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        SetThreadAffinityMask(thread, previous);
        rawDelta = static_cast<double>(now.QuadPart - m_LastTime) / static_cast<double>(m_Frequency);
        m_LastTime = now.QuadPart;
    } else {
        LONGLONG now = static_cast<LONGLONG>(static_cast<int32_t>(timeGetTime()));
        rawDelta = static_cast<double>(now - m_LastTime) / 1000.0;
        m_LastTime = now;
    }
    g_FrameDelta = g_TimeScale * static_cast<float>(rawDelta);
    g_TotalTime += g_FrameDelta;
    return PumpMessages();
}

HRESULT CKApp::PumpMessages() {
    // An inactive window draws nothing: rather than spin, the frame waits a
    // little for the next window message (activation among them).
    if (!g_AppActive) MsgWaitForMultipleObjects(0, nullptr, FALSE, kInactiveWaitMs, QS_ALLINPUT);
    if (PeekMessageA(&m_Msg, nullptr, 0, 0, PM_REMOVE)) {
        if (m_Msg.message == WM_QUIT) return E_FAIL;
        TranslateMessage(&m_Msg);
        DispatchMessageA(&m_Msg);
    }
    // Once anything was posted to "exit" the run is over, whatever the
    // channel holds now.
    if (g_CommandManager.GetCommands("exit")) return E_FAIL;
    return S_OK;
}

HRESULT CKApp::UpdateEntities(float dt) {
    for (CKGameEntity* entity : m_Entities) {
        if (!entity) continue;
        HRESULT hr = entity->Update(dt);
        if (FAILED(hr)) {
            LogDXError(".\\KAPP", 270, hr);
            return hr;
        }
    }
    return S_OK;
}

void CKApp::Shutdown() {
    for (CKGameEntity*& entity : m_Entities) {
        delete entity;
        entity = nullptr;
    }
}
