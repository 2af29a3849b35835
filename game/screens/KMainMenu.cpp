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
    // Shown or hidden, the menu has not seen the keyboard since.
    m_Esc = EscSeen::Unknown;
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
    bool down = false, up = false;
    if (std::vector<CommandRecord>* keys = g_CommandManager.GetCommands("keyboard")) {
        for (const CommandRecord& key : *keys) {
            if (key.name != "esc") continue;
            if (key.param == "down") down = true;
            if (key.param == "up") up = true;
        }
    }
    // The input posts "down" in every frame the key is held and "up" once.
    // While the menu is locked in a fade it takes no Esc, as it takes no
    // mouse: a press seen then is no press on the menu, even when the key
    // is let go once the menu is unlocked.
    const bool locked = IsLocked();
    if (up) {
        if (m_Esc == EscSeen::Pressed && !locked)
            g_CommandManager.PostCommand("change_game_mode", "exit_game", "", 0);
        m_Esc = EscSeen::Up;
    } else if (down) {
        const bool pressedHere = !locked && (m_Esc == EscSeen::Up || m_Esc == EscSeen::Pressed);
        m_Esc = pressedHere ? EscSeen::Pressed : EscSeen::HeldFromBefore;
    } else {
        m_Esc = EscSeen::Up;
    }
}
