// The first screen after the start-up picture: new game, level choice,
// options, high scores, authors and exit.
#pragma once
#include "game/screens/KMenuScreen.h"

class CKMainMenu : public CKMenuScreen {
public:
    CKMainMenu();
    ~CKMainMenu() override;
    // Showing the menu clears the last game's score.
    void SetVisible(bool visible) override;

protected:
    void OnRelease(const std::string& window) override;
    // Esc released leaves the game.
    void AfterReleases() override;
};
