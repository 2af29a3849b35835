// The level choice: eleven level boxes, the unlocked ones selectable.
#pragma once
#include <string>

#include "engine/ui/KInterface.h"

// The level number n of a window named "save<n>"; 0 when the name is no
// such window or n lies outside 1..11.
int ParseLevelSlot(const std::string& window);

class CKLoadGame : public CKInterface {
public:
    CKLoadGame();
    ~CKLoadGame() override;
    HRESULT Init() override;
    HRESULT Update(float dt) override;
    // Selectable and locked looks of the eleven boxes, from
    // g_UnlockedLevels and the AllLevels setting.
    void RefreshSlots();
};
