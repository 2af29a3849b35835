// The level choice: eleven level boxes, the unlocked ones selectable.
#pragma once
#include <string>

#include "game/screens/KMenuScreen.h"

// The level number n of a window named "save<n>"; 0 when the name is no
// such window or n lies outside 1..11.
int ParseLevelSlot(const std::string& window);

class CKLoadGame : public CKMenuScreen {
public:
    CKLoadGame();
    ~CKLoadGame() override;
    // Selectable and locked looks of the eleven boxes, from
    // g_UnlockedLevels and the AllLevels setting.
    void RefreshSlots();

protected:
    void OnLoaded() override { RefreshSlots(); }
    void OnRelease(const std::string& window) override;
};
