#include "game/play/KWeapon.h"

#include <cmath>

#include "engine/core/KConfig.h"
#include "game/play/KBonus.h"
#include "game/play/KDefReader.h"
#include "game/play/KEraseWalk.h"
#include "game/play/KShip.h"
#include "game/play/KWorld.h"

std::map<int, WeaponDef> g_WeaponDefs;
std::vector<Bullet> g_PlayerBullets;
std::vector<Bullet> g_EnemyBullets;

namespace {

// A bullet too slow to leave the area (speed 0, no direction) would stay
// for ever; no shot of the game flies this long.
constexpr float kMaxBulletAge = 20.0f;
// Launched missiles accelerate at this rate.
constexpr float kLaunchAcceleration = 400.0f;

// weapons.txt, in file order.
void ReadWeapon(CKDefReader& r, int /*id*/, WeaponDef& d) {
    d.damage = r.Float();
    d.interval = r.Float();
    d.bulletSpeed = r.Float();
    d.hitEffectType = r.Int();
    d.spriteId = r.Int();
    d.spriteFrameCount = r.FrameCount();
    const D3DXVECTOR2 offset = r.Point();
    d.spriteOffsetX = offset.x;
    d.spriteOffsetY = offset.y;
    d.spriteFrameTime = r.Float();
    d.launchShipType = r.Int();
    d.homing = d.launchShipType != -1 ? r.Int() : 0;
    d.fromFile = true;
}

}  // namespace

bool IsOutsidePlayArea(float x, float y) {
    // Not-a-number coordinates compare false everywhere: they count as outside.
    if (!std::isfinite(x) || !std::isfinite(y)) return true;
    return x > static_cast<float>(g_Config.ScreenWidth) + kPlayAreaMargin || x < -kPlayAreaMargin ||
           y > static_cast<float>(g_Config.ScreenHeight) + kPlayAreaMargin || y < -kPlayAreaMargin;
}

void DeleteSprite(CKSprite2D*& sprite) {
    if (!sprite) return;
    sprite->Release();
    delete sprite;
    sprite = nullptr;
}

CKWeapon::CKWeapon(int weaponId, bool isPlayer) : m_WeaponId(weaponId), m_IsPlayer(isPlayer) {
    if (g_WeaponDefs.empty()) return;
    // An id the file lacks gets an all-zero definition, which later weapons
    // of that id find in the map as well; every one of them stays silent
    // (see IsDefined).
    const WeaponDef& def = g_WeaponDefs[weaponId];
    m_Defined = def.fromFile;
    m_BulletSpeed = def.bulletSpeed;
    m_Damage = def.damage;
    m_Interval = def.interval;
    m_HitEffectType = def.hitEffectType;
    m_SpriteId = def.spriteId;
    m_SpriteOffset = D3DXVECTOR2(def.spriteOffsetX, def.spriteOffsetY);
    m_LaunchShipType = def.launchShipType;
    m_Homing = def.homing;
    m_Sprite.SetFrameTime(def.spriteFrameTime);
    m_Sprite.SetFrameCount(def.spriteFrameCount);
    // Shows nothing until the first shot.
    m_Sprite.SetTime(0.0f);
    m_Sprite.SetCurrentFrame(0);
    m_Sprite.SetOneShot(true, false);
}

CKWeapon::~CKWeapon() { m_Sprite.Release(); }

void CKWeapon::SetFiring(bool firing) {
    if (firing != m_Firing) m_Timer = m_Interval;
    m_Firing = firing;
}

HRESULT CKWeapon::Update(float dt) {
    if (!m_Firing || !m_Defined) return S_OK;
    m_Timer += dt;
    if (m_Timer < m_Interval) return S_OK;
    if (!m_Sprite.IsPlaying()) {
        m_Sprite.SetTime(0.0f);
        m_Sprite.SetOneShot(true, true);
    }
    // At most one shot per update: the surplus of a long frame is dropped.
    m_Timer = 0.0f;
    if (m_LaunchShipType == -1) {
        Bullet bullet;
        bullet.x = bullet.prevX = m_Position.x;
        bullet.y = bullet.prevY = m_Position.y;
        bullet.dirX = m_Direction.x;
        bullet.dirY = m_Direction.y;
        bullet.speed = m_BulletSpeed;
        bullet.damage = m_Damage;
        bullet.weaponId = m_WeaponId;
        bullet.sprite = new CKSprite2D();
        bullet.hitEffectType = m_HitEffectType;
        (m_IsPlayer ? g_PlayerBullets : g_EnemyBullets).push_back(bullet);
        return S_OK;
    }
    // Launched ships wait in the pending list whichever side fired them.
    if (CKShip* ship = CreateShip(m_LaunchShipType, 0, false, true)) {
        ship->SetPosition(m_Position.x, m_Position.y);
        ship->SetDirection(m_Direction);
        ship->SetProjectile(true);
        ship->SetAcceleration(kLaunchAcceleration);
        ship->SetBehaviour(m_Homing != 0 ? kHoming : kStraight);
    }
    return S_OK;
}

void CKWeapon::LoadWeapons(const std::string& name) {
    g_WeaponDefs.clear();
    LoadDefinitions(name, g_WeaponDefs, ReadWeapon);
}

void CKWeapon::LoadWeaponsFromMemory(const char* text, size_t size) {
    g_WeaponDefs.clear();
    ReadDefinitions(text, size, g_WeaponDefs, ReadWeapon);
}

void UpdateBullets(std::vector<Bullet>& list, float dt) {
    if (dt > 0.1f) dt = 0.1f;
    // A bullet marked dead (by a hit, or by this move) leaves at the next walk.
    EraseWalk(list, [&](size_t i) {
        Bullet& bullet = list[i];
        if (bullet.dead) {
            DeleteSprite(bullet.sprite);
            return false;
        }
        bullet.prevX = bullet.x;
        bullet.prevY = bullet.y;
        bullet.x += bullet.dirX * bullet.speed * dt;
        bullet.y += bullet.dirY * bullet.speed * dt;
        bullet.age += dt;
        if (IsOutsidePlayArea(bullet.x, bullet.y) || bullet.age > kMaxBulletAge) bullet.dead = true;
        return true;
    });
}

void UpdateAllBullets(float dt) {
    UpdateBullets(g_PlayerBullets, dt);
    UpdateBullets(g_EnemyBullets, dt);
}

void ClearBullets(std::vector<Bullet>& list) {
    for (Bullet& bullet : list) DeleteSprite(bullet.sprite);
    list.clear();
}

void ClearBulletsAndBonuses() {
    ClearBullets(g_PlayerBullets);
    ClearBullets(g_EnemyBullets);
    ClearBonuses(g_Bonuses);
}
