// The first screen after the start-up picture: new game, level choice,
// options, high scores, authors and exit.
#pragma once
#include "engine/ui/KInterface.h"

class CKMainMenu : public CKInterface {
public:
    CKMainMenu();
    ~CKMainMenu() override;
    HRESULT Init() override;
    HRESULT Update(float dt) override;
    // Showing the menu clears the last game's score.
    void SetVisible(bool visible) override;
};
