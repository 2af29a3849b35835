#include "game/play/KShip.h"

#include "game/play/KWeapon.h"

// Placeholder bodies: the ship module is being written.
std::map<int, ShipDef> g_ShipDefs;

CKShip::CKShip(int type, bool isPlayer) : m_Type(type), m_IsPlayer(isPlayer) {}
CKShip::~CKShip() {
    for (WeaponMount& mount : m_WeaponMounts) delete mount.weapon;
}
HRESULT CKShip::Update(float dt) { return S_OK; }
void CKShip::LoadShips(const std::string& name) {}
void CKShip::LoadShipsFromMemory(const char* text, size_t size) {}
void CKShip::SetShield(int state, float seconds) {
    m_ShieldState = state;
    m_ShieldTime = seconds;
}

float CollideWithShip(CKShip* ship, const D3DXVECTOR2* pos, float radius, float damage) { return 0.0f; }
float CollideBullets(std::vector<Bullet>& list, const D3DXVECTOR2* centre, float radius,
                     const std::vector<CollisionCircle>* circles, const D3DXVECTOR2* pos) {
    return 0.0f;
}
float CollideBulletsWithCircles(std::vector<Bullet>& list, const std::vector<CollisionCircle>& circles,
                                const D3DXVECTOR2* pos) {
    return 0.0f;
}
bool IsBulletInCircleBand(const std::vector<CollisionCircle>& circles, const D3DXVECTOR2* pos,
                          const Bullet* bullet) {
    return false;
}
int NextShipForm(const CKShip* ship) { return -1; }
void PlaceShipSprite(CKShip* ship) {}
void PlaceSpriteInstance(CKShip* ship, SpriteInstance& instance) {}
void ApplyBlinkTint(CKShip* ship, CKSprite2D& sprite) {}
