#include "game/play/KBonus.h"

// Placeholder bodies: bonuses are being written.
std::map<int, BonusDef> g_BonusDefs;
std::vector<Bonus> g_Bonuses;

void LoadBonuses(const std::string& name) {}
void LoadBonusesFromMemory(const char* text, size_t size) {}
void DropBonus(int bonusId, const D3DXVECTOR2* position) {}
void UpdateBonuses(float dt) {}
void ApplyBonusToPlayer1(int bonusId) {}
void ApplyBonusToPlayer2(int bonusId) {}
void ClearBonuses(std::vector<Bonus>& list) {}
