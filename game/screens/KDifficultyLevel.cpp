/*
 * Maps the four difficulty buttons of select.int to the values 0 to 3; releasing one stores its
 * value in the settings and asks for the loading screen.
 */
#include "game/screens/KDifficultyLevel.h"

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"

namespace {
struct DifficultyButton {
    const char* window;
    int difficulty;
};
constexpr DifficultyButton kDifficulties[] = {
    {"novice", 0}, {"experienced", 1}, {"professional", 2}, {"superman", 3}};
}  // namespace

CKDifficultyLevel::CKDifficultyLevel() : CKMenuScreen(".\\KDifficultyLevel", 87, "select.int", true) {}
CKDifficultyLevel::~CKDifficultyLevel() = default;

// A release over any other window does nothing; the first matching button stores its value and
// ends the search.
void CKDifficultyLevel::OnRelease(const std::string& window) {
    for (const DifficultyButton& button : kDifficulties) {
        if (window == button.window) {
            g_Config.Difficulty = button.difficulty;
            g_CommandManager.PostCommand("change_interface", "loading", Position(), 0);
            return;
        }
    }
}
