// Weapons and bullets. Every weapon mount of a ship holds a CKWeapon; the
// ship places it and sets its firing flag each frame, and the weapon counts
// its interval and then fires a bullet into one of the two bullet lists or
// launches a ship (a missile) into the enemy side of the world.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/core/KGameEntity.h"
#include "game/play/KSprite2D.h"
#include "platform/graphics/D3DX9Math.h"

struct WeaponDef {
    float bulletSpeed = 0.0f;
    float damage = 0.0f;
    float interval = 0.0f;
    int hitEffectType = 0;
    int spriteId = 0;
    float spriteOffsetX = 0.0f;
    float spriteOffsetY = 0.0f;
    float spriteFrameTime = 0.0f;
    int spriteFrameCount = 0;
    int launchShipType = 0;
    int homing = 0;
    // Read from the weapons file; false for the all-zero definition that a
    // lookup of a missing id adds.
    bool fromFile = false;
};

extern std::map<int, WeaponDef> g_WeaponDefs;

struct Bullet {
    float x = 0.0f, y = 0.0f;
    float prevX = 0.0f, prevY = 0.0f;  // the point before the last move
    float dirX = 0.0f, dirY = 0.0f;
    float speed = 0.0f;
    float damage = 0.0f;
    int weaponId = 0;
    float age = 0.0f;
    bool dead = false;
    CKSprite2D* sprite = nullptr;  // owned; its window is bound when drawn
    int hitEffectType = 0;
};

// Fired by player-side weapons (tested by enemies) and by enemy-side ones
// (tested by players and wingmen).
extern std::vector<Bullet> g_PlayerBullets;
extern std::vector<Bullet> g_EnemyBullets;

class CKWeapon : public CKGameEntity {
public:
    CKWeapon(int weaponId, bool isPlayer);
    ~CKWeapon() override;
    CKWeapon(const CKWeapon&) = delete;
    CKWeapon& operator=(const CKWeapon&) = delete;

    HRESULT Update(float dt) override;

    void SetPlacement(const D3DXVECTOR2& position, const D3DXVECTOR2& direction) {
        m_Position = position;
        m_Direction = direction;
    }
    // When the flag changes the timer is set to the interval, so that the
    // next update fires.
    void SetFiring(bool firing);
    bool IsFiring() const { return m_Firing; }

    // Rebuilds g_WeaponDefs from "Data\<name>"; a file that cannot be read
    // leaves no definitions.
    static void LoadWeapons(const std::string& name);
    static void LoadWeaponsFromMemory(const char* text, size_t size);

    CKSprite2D& GetSprite() { return m_Sprite; }
    int GetSpriteId() const { return m_SpriteId; }
    const D3DXVECTOR2& GetSpriteOffset() const { return m_SpriteOffset; }
    int GetWeaponId() const { return m_WeaponId; }
    float GetInterval() const { return m_Interval; }
    float GetTimer() const { return m_Timer; }
    const D3DXVECTOR2& GetPosition() const { return m_Position; }
    const D3DXVECTOR2& GetDirection() const { return m_Direction; }
    int GetLaunchShipType() const { return m_LaunchShipType; }
    int GetHoming() const { return m_Homing; }
    // False for a weapon built without a definition (no weapons file, or an
    // id the file lacks). Such a weapon never fires: with its zero interval
    // it would fire a motionless bullet, or launch a ship of type 0, in
    // every update.
    bool IsDefined() const { return m_Defined; }

private:
    float m_Timer = 0.0f;
    D3DXVECTOR2 m_Direction{0.0f, 0.0f};
    D3DXVECTOR2 m_Position{0.0f, 0.0f};
    float m_BulletSpeed = 0.0f;
    float m_Damage = 0.0f;
    float m_Interval = 0.0f;
    int m_WeaponId = 0;
    bool m_Firing = false;
    bool m_IsPlayer = false;
    CKSprite2D m_Sprite;
    D3DXVECTOR2 m_SpriteOffset{0.0f, 0.0f};
    int m_SpriteId = 0;
    int m_HitEffectType = 0;
    int m_LaunchShipType = -1;
    int m_Homing = 0;
    bool m_Defined = false;
};

// Bullets and bonuses are gone this far beyond an edge of the screen.
constexpr float kPlayAreaMargin = 80.0f;
// Beyond the margin (a point on it is inside), or not a number at all.
bool IsOutsidePlayArea(float x, float y);
// Gives the sprite's windows back to the level screen and deletes it.
void DeleteSprite(CKSprite2D*& sprite);

void UpdateBullets(std::vector<Bullet>& list, float dt);
void UpdateAllBullets(float dt);
void ClearBullets(std::vector<Bullet>& list);
// Both bullet lists and the bonuses.
void ClearBulletsAndBonuses();
