#include "game/screens/KDifficultyLevel.h"

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "game/screens/KScreenFile.h"

namespace {
struct DifficultyButton {
    const char* window;
    int difficulty;
};
constexpr DifficultyButton kDifficulties[] = {
    {"novice", 0}, {"experienced", 1}, {"professional", 2}, {"superman", 3}};
}  // namespace

CKDifficultyLevel::CKDifficultyLevel() = default;
CKDifficultyLevel::~CKDifficultyLevel() = default;

HRESULT CKDifficultyLevel::Init() {
    screens::LoadScreenFile(this, "select.int");
    SetCursor("normal");
    return S_OK;
}

HRESULT CKDifficultyLevel::Update(float dt) {
    if (!IsVisible()) return S_OK;
    HRESULT hr = CKInterface::Update(dt);
    if (FAILED(hr)) {
        LogDXError(".\\KDifficultyLevel", 87, hr);
        return hr;
    }
    screens::ForEachMouseUp([this](const std::string& window) {
        const std::string position = screens::MousePositionText(this);
        if (window == "menu") {
            g_CommandManager.PostCommand("return_interface", "", position, 0);
            return;
        }
        for (const DifficultyButton& button : kDifficulties) {
            if (window == button.window) {
                g_Config.Difficulty = button.difficulty;
                g_CommandManager.PostCommand("change_interface", "loading", position, 0);
                return;
            }
        }
    });
    return hr;
}
