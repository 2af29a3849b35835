#include "game/screens/KMainMenu.h"

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "game/play/KWorld.h"
#include "game/screens/KScreenFile.h"

CKMainMenu::CKMainMenu() = default;
CKMainMenu::~CKMainMenu() = default;

HRESULT CKMainMenu::Init() {
    screens::LoadScreenFile(this, "main.int");
    SetCursor("normal");
    return S_OK;
}

void CKMainMenu::SetVisible(bool visible) {
    CKInterface::SetVisible(visible);
    if (visible) g_Score = 0;
}

HRESULT CKMainMenu::Update(float dt) {
    if (!IsVisible()) return S_OK;
    HRESULT hr = CKInterface::Update(dt);
    if (FAILED(hr)) {
        LogDXError(".\\KMainMenu", 88, hr);
        return hr;
    }
    screens::ForEachMouseUp([this](const std::string& window) {
        const std::string position = screens::MousePositionText(this);
        if (window == "new_game") {
            g_CurrentLevel = 0;
            g_Config.Difficulty = 0;
            g_CommandManager.PostCommand("change_interface", "loading", position, 0);
        } else if (window == "load_game" || window == "options" || window == "credits" ||
                   window == "authors") {
            g_CommandManager.PostCommand("change_interface", window, position, 0);
        } else if (window == "exit") {
            g_CommandManager.PostCommand("change_game_mode", "exit_game", "", 0);
        }
    });
    if (std::vector<CommandRecord>* keys = g_CommandManager.GetCommands("keyboard")) {
        for (size_t i = 0; i < keys->size(); ++i)
            if ((*keys)[i].name == "esc" && (*keys)[i].param == "up")
                g_CommandManager.PostCommand("change_game_mode", "exit_game", "", 0);
    }
    return hr;
}
