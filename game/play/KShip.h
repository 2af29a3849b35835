// Every flying body of the game: the players' ships, their wingmen, the
// enemies and the missiles that weapons launch. A ship is built from its
// definition in "ships.txt", carries its weapons, engine and decoration
// sprites, an optional shield overlay and its collision circles, and each
// frame moves, fires, takes hits and counts down its invulnerability and
// shield. Its body is the sprite it derives from ("ship<type>").
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/core/KGameEntity.h"
#include "game/play/KSprite2D.h"
#include "platform/graphics/D3DX9Math.h"

class CKSpline;
class CKWeapon;
struct Bullet;

struct CollisionCircle {
    float x = 0.0f, y = 0.0f;  // offset from the ship position
    float radius = 0.0f;
};

struct WeaponMount {
    CKWeapon* weapon = nullptr;  // owned by the ship
    float x = 0.0f, y = 0.0f;    // offset from the ship position
    float dirX = 0.0f, dirY = 0.0f;
};

struct ShipSpriteDef {
    int spriteId = 0;
    float offsetX = 0.0f, offsetY = 0.0f;
    float frameTime = 0.0f;
    int frameCount = 0;
};

struct WeaponMountDef {
    int weaponId = 0;
    float x = 0.0f, y = 0.0f;
    float dirX = 0.0f, dirY = 0.0f;
};

struct ShipDef {
    std::vector<ShipSpriteDef> sprites;
    std::vector<WeaponMountDef> weapons;
    std::vector<CollisionCircle> circles;
    int id = 0;
    float health = 0.0f;
    float speed = 0.0f;
    float radius = 0.0f;
    float collisionDamage = 0.0f;
    int explosionType = 0;
    int corpseType = 0;
};

// Ship definitions by type, rebuilt by CKShip::LoadShips at every game start.
extern std::map<int, ShipDef> g_ShipDefs;

// Movement rules of enemy ships; None leaves the motion to the ship update.
// The waves name behaviours by number (waves.txt), so a number, once given,
// is never changed: a new behaviour takes the next free number after the
// last one (19 for the first), written just before kBehaviourEnd and
// pinned below, never a place before kNoBehaviour.
enum ShipBehaviour {
    kStraight = 0,
    kDash = 1,
    kSpline = 2,
    kAim = 3,
    kStraightFiring = 4,
    kDashFiring = 5,
    kAimFiring = 6,
    kSplineFiring = 7,
    kRoamFireInLine = 8,
    kSeekTarget = 9,
    kStraightFireInLine = 10,
    kDashFireInLine = 11,
    kDashAimFireInLine = 12,
    kSplineFireInLine = 13,
    kHoldRightFireInLine = 14,
    kHoming = 15,
    kStraightToRandomPoint = 16,
    kRoamFiring = 17,
    kNoBehaviour = 18,
    // Stays last, one past the highest number: the behaviour table checks
    // every number below it for its row.
    kBehaviourEnd
};
static_assert(kStraight == 0 && kDash == 1 && kSpline == 2 && kAim == 3 && kStraightFiring == 4 &&
                  kDashFiring == 5 && kAimFiring == 6 && kSplineFiring == 7 && kRoamFireInLine == 8 &&
                  kSeekTarget == 9 && kStraightFireInLine == 10 && kDashFireInLine == 11 &&
                  kDashAimFireInLine == 12 && kSplineFireInLine == 13 && kHoldRightFireInLine == 14 &&
                  kHoming == 15 && kStraightToRandomPoint == 16 && kRoamFiring == 17 && kNoBehaviour == 18 &&
                  kBehaviourEnd == 19,
              "the data files name behaviours by these numbers: they never move");

class CKShip : public CKGameEntity, public CKSprite2D {
public:
    CKShip(int type, bool isPlayer);
    ~CKShip() override;
    CKShip(const CKShip&) = delete;
    CKShip& operator=(const CKShip&) = delete;

    HRESULT Update(float dt) override;

    // Rebuilds g_ShipDefs from "Data\<name>" (every ship of the world is
    // deleted first). A file that cannot be read leaves no definitions.
    static void LoadShips(const std::string& name);
    // The same from text already in memory (tests, fuzzing).
    static void LoadShipsFromMemory(const char* text, size_t size);

    void SetShield(int state, float seconds);

    // Behaviours (KShipBehaviours.cpp): the fire rule and the motion of the
    // ship's behaviour, once per update.
    void RunBehaviour(float dt);
    // The motions the behaviours are made of.
    void Move(float dt);
    // Straight on, speeding up once past the threshold.
    void Dash(float dt);
    // As Dash, turning toward a player ahead once past the threshold.
    void DashAiming(float dt);
    // Turning toward a player ahead, then on; AimAndTurn also turns the
    // picture of a missile, torpedo or dart to its heading.
    void AimAndFly(float dt);
    void AimAndTurn(float dt);
    // Toward the target point (the nearer player's place when given none).
    void SeekTarget(float dt);
    // Speeding up and turning toward a player ahead.
    void HomeIn(float dt);
    // Bouncing about between the threshold and the screen's edges.
    void Roam(float dt);
    // Patrolling near the right edge, turning away from the top and bottom.
    void HoldRight(float dt);
    void Accelerate(float dt);
    bool IsPastThreshold() const;
    void UpdateFireInLine();
    void Aim(bool atPlayers);
    void FollowSpline(float dt);
    void RotateToDirection();

    int GetType() const { return m_Type; }
    const D3DXVECTOR2& GetPosition() const { return m_Position; }
    void SetPosition(float x, float y) { m_Position = D3DXVECTOR2(x, y); }
    const D3DXVECTOR2& GetDirection() const { return m_Direction; }
    void SetDirection(const D3DXVECTOR2& d) { m_Direction = d; }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }
    float GetRadius() const { return m_Radius; }
    float GetHealth() const { return m_Health; }
    void SetHealth(float health) { m_Health = health; }
    float GetMaxHealth() const { return m_MaxHealth; }
    void Damage(float amount) { m_Health -= amount; }
    bool GetFire() const { return m_Fire; }
    void SetFire(bool fire) { m_Fire = fire; }
    bool IsDead() const { return m_Dead; }
    bool IsPlayer() const { return m_IsPlayer; }
    bool IsBlinking() const { return m_Blink; }
    float GetCollisionDamage() const { return m_CollisionDamage; }
    int GetExplosionType() const { return m_ExplosionType; }
    int GetCorpseType() const { return m_CorpseType; }
    int GetShieldState() const { return m_ShieldState; }
    float GetShieldTime() const { return m_ShieldTime; }
    CKSprite2D& GetShieldSprite() { return m_ShieldSprite; }
    std::vector<WeaponMount>& GetWeaponMounts() { return m_WeaponMounts; }
    std::vector<SpriteInstance>& GetSpriteInstances() { return m_Sprites; }
    const std::vector<CollisionCircle>& GetCircles() const { return m_Circles; }
    float GetInvulnerability() const { return m_Invulnerability; }
    void SetInvulnerable(float seconds) {
        m_Invulnerability = seconds;
        m_Blink = true;
        m_BlinkTimer = 0.0f;
    }
    void SetInvulnerability(float seconds) { m_Invulnerability = seconds; }
    void SetBehaviour(int behaviour) { m_Behaviour = behaviour; }
    int GetBehaviour() const { return m_Behaviour; }
    void SetThreshold(float threshold) { m_Threshold = threshold; }
    float GetThreshold() const { return m_Threshold; }
    void SetAcceleration(float a) { m_Acceleration = a; }
    float GetAcceleration() const { return m_Acceleration; }
    void SetProjectile(bool projectile) { m_Projectile = projectile; }
    bool IsProjectile() const { return m_Projectile; }
    void SetSpline(CKSpline* spline) { m_Spline = spline; }
    CKSpline* GetSpline() const { return m_Spline; }
    float GetPathDistance() const { return m_PathDistance; }
    // The point behaviour 9 steers to. A ship that was given none takes the
    // nearest player's position (or the point straight left of it) the first
    // time it seeks.
    void SetTargetPoint(const D3DXVECTOR2& p) {
        m_TargetPoint = p;
        m_HasTarget = true;
    }
    const D3DXVECTOR2& GetTargetPoint() const { return m_TargetPoint; }
    bool HasTargetPoint() const { return m_HasTarget; }
    // A ship that left the play area: the world removes it without
    // explosion, wreck or bonus.
    void SetDeparted() {
        m_Departed = true;
        m_Health = -100.0f;
    }
    bool IsDeparted() const { return m_Departed; }
    void SetOrbit(bool on, float radius, float angle) {
        m_OrbitMode = on;
        if (on) {
            m_OrbitRadius = radius;
            m_OrbitAngle = angle;
        }
    }
    bool IsOrbiting() const { return m_OrbitMode; }
    void SetOrbitCentre(const D3DXVECTOR2& centre) { m_OrbitCentre = centre; }
    void SetOrbitAngle(float angle) { m_OrbitAngle = angle; }
    float GetOrbitAngle() const { return m_OrbitAngle; }
    float GetOrbitRadius() const { return m_OrbitRadius; }

private:
    std::vector<WeaponMount> m_WeaponMounts;
    std::vector<SpriteInstance> m_Sprites;
    float m_MaxHealth = 0.0f;
    float m_Radius = 0.0f;
    int m_Type = 0;
    float m_Health = 0.0f;
    float m_Speed = 0.0f;
    D3DXVECTOR2 m_Position{0.0f, 0.0f};
    D3DXVECTOR2 m_Direction{-1.0f, 0.0f};
    bool m_IsPlayer = false;
    bool m_Fire = false;
    bool m_Dead = false;
    float m_CollisionDamage = 0.0f;
    int m_ExplosionType = 0;
    float m_Invulnerability = 0.0f;
    int m_CorpseType = 0;
    CKSpline* m_Spline = nullptr;
    float m_PathDistance = 0.0f;
    CKSprite2D m_ShieldSprite;
    int m_ShieldState = -1;
    float m_ShieldTime = 0.0f;
    float m_OrbitAngle = 0.0f;
    float m_OrbitRadius = 0.0f;
    D3DXVECTOR2 m_OrbitCentre{0.0f, 0.0f};
    bool m_OrbitMode = false;
    int m_Behaviour = kNoBehaviour;
    float m_Acceleration = 0.0f;
    float m_Threshold = 0.3f;
    D3DXVECTOR2 m_TargetPoint{0.0f, 0.0f};
    bool m_HasTarget = false;
    bool m_Departed = false;
    std::vector<CollisionCircle> m_Circles;
    bool m_Projectile = false;
    bool m_Blink = false;
    float m_BlinkTimer = 0.0f;
};

// Contact of a ship with a circle: the ship's collision damage when they
// touch (and the ship takes damage unless shielded or invulnerable), else 0.
float CollideWithShip(CKShip* ship, const D3DXVECTOR2* pos, float radius, float damage);
// Bullets of the list that hit the circle are flagged dead with their hit
// effect; returns their summed damage. With circles, bullets inside the
// vertical band of a circle are skipped.
float CollideBullets(std::vector<Bullet>& list, const D3DXVECTOR2* centre, float radius,
                     const std::vector<CollisionCircle>* circles, const D3DXVECTOR2* pos);
float CollideBulletsWithCircles(std::vector<Bullet>& list, const std::vector<CollisionCircle>& circles,
                                const D3DXVECTOR2* pos);
bool IsBulletInCircleBand(const std::vector<CollisionCircle>& circles, const D3DXVECTOR2* pos,
                          const Bullet* bullet);
// The type that replaces a dead ship, or -1.
int NextShipForm(const CKShip* ship);

// Drawing helpers of the level screen.
void PlaceShipSprite(CKShip* ship);
void PlaceSpriteInstance(CKShip* ship, SpriteInstance& instance);
void ApplyBlinkTint(CKShip* ship, CKSprite2D& sprite);
