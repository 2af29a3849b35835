// The difficulty choice that starts the loading of the chosen level.
#pragma once
#include "game/screens/KMenuScreen.h"

class CKDifficultyLevel : public CKMenuScreen {
public:
    CKDifficultyLevel();
    ~CKDifficultyLevel() override;

protected:
    void OnRelease(const std::string& window) override;
};
