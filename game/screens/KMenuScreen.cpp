/*
 * Init loads the file before calling OnLoaded. Update passes WindowDelta to the window update,
 * then handles releases, then AfterReleases.
 */
#include "game/screens/KMenuScreen.h"

#include "engine/core/KCommandManager.h"
#include "engine/core/KLog.h"
#include "game/screens/KScreenFile.h"

CKMenuScreen::CKMenuScreen(const char* module, int logLine, const char* file, bool menuGoesBack)
    : m_Module(module), m_LogLine(logLine), m_File(file), m_MenuGoesBack(menuGoesBack) {}
CKMenuScreen::~CKMenuScreen() = default;

HRESULT CKMenuScreen::Init() {
    screens::LoadScreenFile(this, m_File);
    SetCursor("normal");
    OnLoaded();
    return S_OK;
}

HRESULT CKMenuScreen::Update(float dt) {
    if (!IsVisible()) return S_OK;
    HRESULT hr = CKInterface::Update(WindowDelta(dt));
    // A failed window update returns before any release is read, so OnRelease and AfterReleases
    // are skipped that frame.
    if (FAILED(hr)) {
        LogDXError(m_Module, m_LogLine, hr);
        return hr;
    }
    screens::ForEachMouseUp([this](const std::string& window) {
        // Without menuGoesBack, "menu" reaches OnRelease like any other window.
        if (m_MenuGoesBack && window == "menu") g_CommandManager.PostCommand("return_interface", "", Position(), 0);
        else OnRelease(window);
    });
    AfterReleases();
    return hr;
}

std::string CKMenuScreen::Position() const { return screens::MousePositionText(this); }
