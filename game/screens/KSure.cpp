/*
 * The pause dialog's behaviour. While the dialog updates it holds g_TimeScale at 0 and runs on the
 * frame clock. Releasing "no" turns game_on and in_game back on. Releasing "yes" posts end_game
 * first and may raise g_UnlockedLevels. Both restore a time scale of 1. Releasing "options" opens
 * the options screen with the mouse position as its parameter.
 */
#include "game/screens/KSure.h"

#include "engine/core/KCommandManager.h"
#include "engine/core/KFrameClock.h"
#include "game/play/KWorld.h"

CKSure::CKSure() : CKMenuScreen(".\\KSure", 70, "sure.int", false) {}
CKSure::~CKSure() = default;

// Every call sets the scale to 0 again, so the level stays frozen for as long as the dialog is
// updated.
float CKSure::WindowDelta(float) {
    g_TimeScale = 0.0f;
    return g_FrameDelta;
}

void CKSure::OnRelease(const std::string& window) {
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
        g_CommandManager.PostCommand("change_interface", "options", Position(), 0);
    }
}
