// Bonuses: pickups that destroyed enemies may leave. They drift left and are
// collected by touching them with a player's ship or one of its wingmen;
// the five kinds upgrade the ship, add or upgrade wingmen, add a life or
// give shields.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/graphics/D3DX9Math.h"

class CKSprite2D;

struct BonusDef {
    int id = 0;
    float frameTime = 0.0f;
    int frameCount = 0;
    float driftSpeed = 0.0f;  // pixels per second to the left
    float radius = 0.0f;
    int effect = 0;  // explosion started where it is picked up
};

struct Bonus {
    CKSprite2D* sprite = nullptr;  // owned
    float x = 0.0f, y = 0.0f;
    int id = 0;
    float driftSpeed = 0.0f;
    float radius = 0.0f;
    bool taken = false;
    int effect = 0;
    float age = 0.0f;
};

// A weighted entry of the level's drop table.
struct BonusWeight {
    int id = 0;
    float weight = 0.0f;
};

extern std::map<int, BonusDef> g_BonusDefs;
extern std::vector<Bonus> g_Bonuses;

// Empties both bullet lists and the bonuses, then rebuilds g_BonusDefs from
// "Data\<name>".
void LoadBonuses(const std::string& name);
void LoadBonusesFromMemory(const char* text, size_t size);
void DropBonus(int bonusId, const D3DXVECTOR2* position);
void UpdateBonuses(float dt);
void ApplyBonusToPlayer1(int bonusId);
void ApplyBonusToPlayer2(int bonusId);
void ClearBonuses(std::vector<Bonus>& list);
