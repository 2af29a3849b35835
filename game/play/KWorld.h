// The game state shared by the gameplay and the front-end screens: the ship
// lists, lives, respawn timers, score, level numbers and screen shake.
#pragma once
#include <cstdint>
#include <vector>

class CKShip;
class CKSprite2D;

// Enemy-side ships (owned) and those created while the enemies update,
// merged after the enemy update.
extern std::vector<CKShip*> g_Enemies;
extern std::vector<CKShip*> g_PendingEnemies;
// Each player's wingmen, at most 20 per player (owned).
extern std::vector<CKShip*> g_Player1Wingmen;
extern std::vector<CKShip*> g_Player2Wingmen;
// The players' ships; null while a player has no ship (owned).
extern CKShip* g_Player1Ship;
extern CKShip* g_Player2Ship;

// Spare lives of each player.
extern int g_Player1Lives;
extern int g_Player2Lives;
// Seconds since the player last had no ship.
extern float g_Player1RespawnTimer;
extern float g_Player2RespawnTimer;
// 0..99999.
extern int g_Score;
// Screen shake, decayed and applied by the game's frame.
extern float g_ShakeAmount;
// Fly-in state of each player's ship; 0 at every spawn.
extern int g_Player1FlightState;
extern int g_Player2FlightState;
// Grab flags of the wrecks; cleared at every spawn.
extern uint8_t g_Player1Grab;
extern uint8_t g_Player2Grab;
// Index of the level being played, 0 to 10.
extern int g_CurrentLevel;
// Highest 1-based level number the level choice offers; kept in the
// records file.
extern int g_UnlockedLevels;
// The sprite of the gravity bonus; made anew at every level start.
extern CKSprite2D* g_GravSprite;
// 1 while the front-end screens run and the world is not updated.
extern uint8_t g_InMenus;

// Highest level index and score the game knows.
constexpr int kLevelCount = 11;
constexpr int kMaxScore = 99999;
