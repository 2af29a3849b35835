#include "game/play/KWorld.h"

std::vector<CKShip*> g_Enemies;
std::vector<CKShip*> g_PendingEnemies;
std::vector<CKShip*> g_Player1Wingmen;
std::vector<CKShip*> g_Player2Wingmen;
CKShip* g_Player1Ship = nullptr;
CKShip* g_Player2Ship = nullptr;

int g_Player1Lives = 0;
int g_Player2Lives = 0;
float g_Player1RespawnTimer = 0.0f;
float g_Player2RespawnTimer = 0.0f;
int g_Score = 0;
float g_ShakeAmount = 0.0f;
int g_Player1FlightState = 0;
int g_Player2FlightState = 0;
uint8_t g_Player1Grab = 0;
uint8_t g_Player2Grab = 0;
int g_CurrentLevel = 0;
// The default records file offers the first two levels; the records file
// read at start-up sets the real value.
int g_UnlockedLevels = 2;
CKSprite2D* g_GravSprite = nullptr;
uint8_t g_InMenus = 1;
uint8_t g_Player1BeamActive = 0;
uint8_t g_Player2BeamActive = 0;
D3DXVECTOR2 g_Player1BeamPos{0.0f, 0.0f};
D3DXVECTOR2 g_Player2BeamPos{0.0f, 0.0f};
float g_Player1Reach = 0.0f;
float g_Player2Reach = 0.0f;
float g_Player1CarriedMass = 0.0f;
float g_Player2CarriedMass = 0.0f;

// Placeholder bodies: the world operations are being written.
CKShip* CreateShip(int type, int owner, bool asWingman, bool pending) { return nullptr; }
void UpdateShips(float dt) {}
void UpdateShipList(std::vector<CKShip*>& list, bool isPlayerSide, float dt) {}
void SpawnPlayer(int ignored, int player) {}
void ChangePlayer1Ship(int type) {}
void ChangePlayer2Ship(int type) {}
void DeleteShipList(std::vector<CKShip*>& list) {}
void ClearAllShips() {}
void MoveShipList(std::vector<CKShip*>& dest, std::vector<CKShip*>& src) {}
