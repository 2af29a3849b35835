// The application shell: start-up order of the engine, the main window and
// its procedure, one window message per frame, the frame clock, the entity
// list and the settings write at exit.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/KFrameClock.h"
#include "engine/core/KGameEntity.h"
#include "engine/input/KInput.h"
#include "platform/system/Win32.h"
#include "platform/system/Win32Window.h"


// Set by CKApp::Init when a step of the engine start-up failed (and cleared
// when a start-up begins): nothing of such a run may be saved as the
// player's data.
extern bool g_StartUpFailed;

class CKApp {
public:
    CKApp();
    virtual ~CKApp();
    CKApp(const CKApp&) = delete;
    CKApp& operator=(const CKApp&) = delete;

    virtual HRESULT Init(HINSTANCE instance, const std::string& title);
    virtual HRESULT Frame();
    virtual void Shutdown();

    HRESULT CreateAppWindow(HINSTANCE instance, const std::string& title);
    // The window and the graphics device at the configured size: empty, or
    // the log lines of the step that failed (a window that could not be
    // made also says why, naming the display it found none on).
    std::string CreateDisplay(HINSTANCE instance, const std::string& title);
    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HRESULT PumpMessages();
    HRESULT UpdateEntities(float dt);
    // The next frame's delta counts from now: time spent loading between
    // two frames is not played as game time.
    void RestartFrameClock();

    HWND GetWindowHandle() const { return m_hWnd; }
    CKInput& GetInput() { return m_Input; }
    std::vector<CKGameEntity*>& GetEntities() { return m_Entities; }

protected:
    // The first step of the start-up: reads "quillmar.cfg" into g_Config
    // and writes the defaults when the file does not exist. A file that is
    // there but cannot be read is left as it is for the whole run (the
    // game runs on the defaults and SaveSettings writes nothing).
    void LoadSettings();
    // At every exit: writes g_Config to "quillmar.cfg", unless LoadSettings
    // found the file unreadable.
    void SaveSettings();

    MSG m_Msg{};
    LONGLONG m_Frequency = 0;
    LONGLONG m_LastTime = 0;
    bool m_UsePerformanceCounter = false;
    std::vector<CKGameEntity*> m_Entities;
    HWND m_hWnd = nullptr;
    CKInput m_Input;
    // The settings file could not be read at start-up: it is kept as it is.
    bool m_KeepSettingsFile = false;
};
