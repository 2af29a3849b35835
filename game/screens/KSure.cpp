#include "game/screens/KSure.h"

#include "engine/core/KApp.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KLog.h"
#include "game/play/KWorld.h"
#include "game/screens/KScreenFile.h"

CKSure::CKSure() = default;
CKSure::~CKSure() = default;

HRESULT CKSure::Init() {
    screens::LoadScreenFile(this, "sure.int");
    SetCursor("normal");
    return S_OK;
}

HRESULT CKSure::Update(float) {
    if (!IsVisible()) return S_OK;
    g_TimeScale = 0.0f;
    HRESULT hr = CKInterface::Update(g_FrameDelta);
    if (FAILED(hr)) {
        LogDXError(".\\KSure", 70, hr);
        return hr;
    }
    screens::ForEachMouseUp([this](const std::string& window) {
        if (window == "no") {
            g_CommandManager.PostCommand("change_game_mode", "game_on", "1", 0);
            g_CommandManager.PostCommand("change_game_mode", "in_game", "1", 0);
            g_TimeScale = 1.0f;
        } else if (window == "yes") {
            g_CommandManager.PostCommand("change_game_mode", "end_game", "", 0);
            g_CommandManager.PostCommand("change_game_mode", "game_on", "1", 0);
            g_CommandManager.PostCommand("change_game_mode", "in_game", "1", 0);
            g_TimeScale = 1.0f;
            // The level after the one left becomes selectable.
            if (g_CurrentLevel + 1 >= g_UnlockedLevels) g_UnlockedLevels = g_CurrentLevel + 2;
        } else if (window == "options") {
            g_CommandManager.PostCommand("change_interface", "options", screens::MousePositionText(this), 0);
        }
    });
    return hr;
}
