/*
 * Lets the player pick a level from the boxes named "save<n>". After its interface file loads, the
 * screen dims the locked boxes and leaves the open ones selectable. A release on an open box sets
 * the current level and asks for the "select_level" screen. Locked boxes are set inactive.
 */
#include "game/screens/KLoadGame.h"

#include <cctype>
#include <cstdio>

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/ui/KFont.h"
#include "engine/ui/KTextBox.h"
#include "game/play/KWorld.h"
#include "game/screens/KScreenFile.h"

int ParseLevelSlot(const std::string& window) {
    if (window.compare(0, 4, "save") != 0) return 0;
    // "save" and a decimal number, as a scan with "save%d" reads it.
    size_t pos = 4;
    while (pos < window.size() && std::isspace(static_cast<unsigned char>(window[pos]))) ++pos;
    // Parsing starts after any spaces; for example, "save 3" gives pos 5 and the digit '3' there.
    size_t digits = pos;
    if (digits < window.size() && (window[digits] == '+' || window[digits] == '-')) ++digits;
    // The name must have a digit after the optional sign, so a bare "save" returns 0.
    if (digits >= window.size() || !std::isdigit(static_cast<unsigned char>(window[digits]))) return 0;
    const int n = screens::ParseInt(window.substr(pos));
    return (n >= 1 && n <= kLevelCount) ? n : 0;
}

CKLoadGame::CKLoadGame() : CKMenuScreen(".\\KLoadGame", 88, "load.int", true) {}
CKLoadGame::~CKLoadGame() = default;

void CKLoadGame::RefreshSlots() {
    char name[16];
    for (int n = 1; n <= kLevelCount; ++n) {
        std::snprintf(name, sizeof(name), "save%d", n);
        CKWindow* window = GetWindow(name);
        // A level without its box in the interface file is skipped.
        if (!window) continue;
        // For example, g_UnlockedLevels 2 opens save1 and save2 only.
        const bool open = n <= g_UnlockedLevels || g_Config.AllLevels != 0;
        window->SetActive(open);
        if (auto* box = dynamic_cast<CKTextBox*>(window)) {
            if (CKFont* font = box->GetNormalFont()) font->SetTexture(open ? "derby.tga" : "derby3.tga", 0);
        }
    }
}

void CKLoadGame::OnRelease(const std::string& window) {
    // Only the eleven level boxes choose a level.
    const int level = ParseLevelSlot(window);
    if (level == 0) return;
    // g_CurrentLevel counts from zero, so "save1" stores 0.
    g_CurrentLevel = level - 1;
    g_CommandManager.PostCommand("change_interface", "select_level", Position(), 0);
}
