#include "game/play/KWeapon.h"

// Placeholder bodies: weapons and bullets are being written.
std::map<int, WeaponDef> g_WeaponDefs;
std::vector<Bullet> g_PlayerBullets;
std::vector<Bullet> g_EnemyBullets;

CKWeapon::CKWeapon(int weaponId, bool isPlayer) : m_WeaponId(weaponId), m_IsPlayer(isPlayer) {}
CKWeapon::~CKWeapon() = default;
HRESULT CKWeapon::Update(float dt) { return S_OK; }
void CKWeapon::SetFiring(bool firing) { m_Firing = firing; }
void CKWeapon::LoadWeapons(const std::string& name) {}
void CKWeapon::LoadWeaponsFromMemory(const char* text, size_t size) {}
void UpdateBullets(std::vector<Bullet>& list, float dt) {}
void UpdateAllBullets(float dt) {}
void ClearBullets(std::vector<Bullet>& list) {}
void ClearBulletsAndBonuses() {}
