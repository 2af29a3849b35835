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
    // Esc released leaves the game, when the menu saw it pressed and
    // released while shown and unlocked.
    void AfterReleases() override;

private:
    // Esc as this menu has seen it. A key already held when the menu came
    // up was pressed for what was shown before (the level fading out after
    // "yes", the start-up picture it skipped): its release is no Esc on the
    // menu.
    enum class EscSeen { Unknown, Up, Pressed, HeldFromBefore };
    EscSeen m_Esc = EscSeen::Unknown;
};
