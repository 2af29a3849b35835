#include "game/screens/KMainMenu.h"

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "game/play/KWorld.h"

namespace {
// The buttons that open the screen of their own name.
constexpr const char* kScreenButtons[] = {"load_game", "options", "credits", "authors"};
}  // namespace

CKMainMenu::CKMainMenu() : CKMenuScreen(".\\KMainMenu", 88, "main.int", false) {}
CKMainMenu::~CKMainMenu() = default;

void CKMainMenu::SetVisible(bool visible) {
    CKInterface::SetVisible(visible);
    if (visible) g_Score = 0;
}

void CKMainMenu::OnRelease(const std::string& window) {
    if (window == "new_game") {
        g_CurrentLevel = 0;
        g_Config.Difficulty = 0;
        g_CommandManager.PostCommand("change_interface", "loading", Position(), 0);
        return;
    }
    if (window == "exit") {
        g_CommandManager.PostCommand("change_game_mode", "exit_game", "", 0);
        return;
    }
    for (const char* screen : kScreenButtons) {
        if (window == screen) {
            g_CommandManager.PostCommand("change_interface", window, Position(), 0);
            return;
        }
    }
}

void CKMainMenu::AfterReleases() {
    if (std::vector<CommandRecord>* keys = g_CommandManager.GetCommands("keyboard")) {
        for (size_t i = 0; i < keys->size(); ++i)
            if ((*keys)[i].name == "esc" && (*keys)[i].param == "up")
                g_CommandManager.PostCommand("change_game_mode", "exit_game", "", 0);
    }
}
