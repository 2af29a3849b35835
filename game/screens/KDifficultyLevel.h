// The difficulty choice that starts the loading of the chosen level.
#pragma once
#include "engine/ui/KInterface.h"

class CKDifficultyLevel : public CKInterface {
public:
    CKDifficultyLevel();
    ~CKDifficultyLevel() override;
    HRESULT Init() override;
    HRESULT Update(float dt) override;
};
