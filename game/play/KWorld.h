// The game state shared by the gameplay and the front-end screens: the ship
// lists, lives, respawn timers, score, level numbers and screen shake.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KGameEntity.h"
#include "platform/graphics/D3DX9Math.h"

class CKShip;
class CKSprite2D;

// Enemy-side ships (owned) and those created while the enemies update,
// merged after the enemy update.
extern std::vector<CKShip*> g_Enemies;
extern std::vector<CKShip*> g_PendingEnemies;

// Everything the world keeps of one player. Gameplay that treats both
// players alike works on g_Players[index]; the named globals below are the
// same values under the names the rest of the game uses.
struct PlayerState {
    // The ship; null while the player has no ship (owned).
    CKShip* ship = nullptr;
    // The wingmen, at most 20 (owned).
    std::vector<CKShip*> wingmen;
    // Spare lives.
    int lives = 0;
    // Seconds since the player last had no ship.
    float respawnTimer = 0.0f;
    // Fly-in state of the ship (PlayerFlightState); 0 at every spawn.
    int flightState = 0;
    // Grab flag of the wrecks; cleared at every spawn.
    uint8_t grab = 0;
    // The gravity beam: flying flag, orbit centre and beam head, reach
    // (largest orbit radius plus wreck radius) and carried wreck mass.
    uint8_t beamActive = 0;
    D3DXVECTOR2 beamPos{0.0f, 0.0f};
    float reach = 0.0f;
    float carriedMass = 0.0f;
};
// Player 1 at index 0, player 2 at index 1.
extern PlayerState g_Players[2];
// Player 2's state for 2, player 1's for any other number.
PlayerState& GetPlayerState(int player);
// The fields of g_Players[0] and g_Players[1] by their own names.
extern std::vector<CKShip*>& g_Player1Wingmen;
extern std::vector<CKShip*>& g_Player2Wingmen;
extern CKShip*& g_Player1Ship;
extern CKShip*& g_Player2Ship;
extern int& g_Player1Lives;
extern int& g_Player2Lives;
extern float& g_Player1RespawnTimer;
extern float& g_Player2RespawnTimer;
extern int& g_Player1FlightState;
extern int& g_Player2FlightState;
extern uint8_t& g_Player1Grab;
extern uint8_t& g_Player2Grab;
extern uint8_t& g_Player1BeamActive;
extern uint8_t& g_Player2BeamActive;
extern D3DXVECTOR2& g_Player1BeamPos;
extern D3DXVECTOR2& g_Player2BeamPos;
extern float& g_Player1Reach;
extern float& g_Player2Reach;
extern float& g_Player1CarriedMass;
extern float& g_Player2CarriedMass;

// 0..99999.
extern int g_Score;
// Screen shake, decayed and applied by the game's frame.
extern float g_ShakeAmount;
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
// The most wingmen one player can have.
constexpr size_t kMaxWingmen = 20;

// A group of enemies; nothing in the game creates one.
class CKEnemyGroup : public CKGameEntity {
public:
    CKEnemyGroup() = default;
    ~CKEnemyGroup() override = default;
};

// A new ship of the type: owner 1 or 2 makes it that player's ship (the old
// one is deleted) or, as a wingman, appends it to that player's wingmen
// (null when 20 are there already); any other owner makes an enemy, pending
// while the enemy list is being walked.
CKShip* CreateShip(int type, int owner, bool asWingman, bool pending);
// The world's frame: enemies, then each player's ship and wingmen, lives,
// respawn and game over.
void UpdateShips(float dt);
void UpdateShipList(std::vector<CKShip*>& list, bool isPlayerSide, float dt);
// A new fly-in ship for player 1 or 2 at the left of the screen.
void SpawnPlayer(int ignored, int player);
// Replaces the player's ship by one of another type at the same place,
// keeping health, shield and invulnerability.
void ChangePlayerShip(int player, int type);
void ChangePlayer1Ship(int type);
void ChangePlayer2Ship(int type);
// Takes player 1 or 2 out of a running game: the ship and wingmen go
// without an explosion, no life is left, the head-up display shows none,
// and wrecks the player carried fly free.
void RemovePlayer(int player);
void DeleteShipList(std::vector<CKShip*>& list);
// Every enemy, wingman and player ship (not the pending enemies).
void ClearAllShips();
void MoveShipList(std::vector<CKShip*>& dest, std::vector<CKShip*>& src);
