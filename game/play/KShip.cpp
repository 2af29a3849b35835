/*
 * Ships are built from g_ShipDefs (health, weapon mounts, collision circles and sprites), and
 * Update runs them one frame at a time: motion, weapons, bullet and contact damage, blinking,
 * shield fade and death. The free functions run the circle tests that ships and bonus pickups
 * share, pick the next form of some types, and place and tint ship sprites. Shots land in
 * g_PlayerBullets or g_EnemyBullets by side, and enemies test contact against the global player
 * ships and wingmen.
 */
#include "game/play/KShip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/KConfig.h"
#include "engine/ui/KWindow.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"

std::map<int, ShipDef> g_ShipDefs;

namespace {
// Frame times above this are treated as this long, so that a stalled frame
// does not throw ships across the screen.
constexpr float kMaxShipStep = 0.1f;
// A hit leaves a ship blinking (and a player ship protected) at least this long.
constexpr float kHitInvulnerability = 0.2f;
constexpr float kBlinkPeriod = 0.1f;
// The shield fades out over its last seconds.
constexpr float kShieldFadeTime = 2.5f;

// True when the sprite holds a window of its own or any frame window, which means it has something
// to release.
bool HoldsWindow(const CKSprite2D& sprite) {
    if (sprite.GetWindow()) return true;
    for (CKWindow* window : sprite.GetFrames())
        if (window) return true;
    return false;
}
}  // namespace

CKShip::CKShip(int type, bool isPlayer) : m_Type(type), m_IsPlayer(isPlayer) {
    // Without any definitions (no ships file) the ship keeps its zero values:
    // it has no health and leaves in its first update.
    if (g_ShipDefs.empty()) return;
    // For a type not in the file, operator[] adds a default entry, so the ship gets zero values.
    const ShipDef& def = g_ShipDefs[type];
    m_MaxHealth = m_Health = def.health;
    m_Speed = def.speed;
    m_Radius = def.radius;
    m_CollisionDamage = def.collisionDamage;
    m_ExplosionType = def.explosionType;
    m_CorpseType = def.corpseType;
    for (const WeaponMountDef& w : def.weapons) {
        WeaponMount mount;
        // The ship owns each weapon and deletes it in its destructor.
        mount.weapon = new CKWeapon(w.weaponId, isPlayer);
        mount.x = w.x;
        mount.y = w.y;
        mount.dirX = w.dirX;
        mount.dirY = w.dirY;
        m_WeaponMounts.push_back(mount);
    }
    m_Circles = def.circles;
    for (const ShipSpriteDef& s : def.sprites) {
        SpriteInstance instance;
        instance.x = s.offsetX;
        instance.y = s.offsetY;
        instance.templateId = s.spriteId;
        instance.sprite.SetFrameTime(s.frameTime);
        instance.sprite.SetFrameCount(s.frameCount);
        m_Sprites.push_back(instance);
    }
    // Only player ships get a shield sprite, with 6 frames of 0.1 s each.
    if (isPlayer) {
        m_ShieldSprite.SetFrameCount(6);
        m_ShieldSprite.SetFrameTime(0.1f);
    }
}

CKShip::~CKShip() {
    for (WeaponMount& mount : m_WeaponMounts) delete mount.weapon;
    m_WeaponMounts.clear();
    for (SpriteInstance& instance : m_Sprites) instance.sprite.Release();
    CKSprite2D::Release();
    m_ShieldSprite.Release();
}

HRESULT CKShip::Update(float dt) {
    dt = std::min(dt, kMaxShipStep);

    // Motion.
    if (m_Behaviour != kNoBehaviour) {
        RunBehaviour(dt);
    } else {
        if (m_Spline) {
            FollowSpline(dt);
        } else if (m_OrbitMode) {
            // The angle advances by m_Speed × dt. The position is the centre plus (r·sin a, −r·cos
            // a), so with r 36 and a = pi/2 the ship sits 36 to the right of the centre.
            m_OrbitAngle += m_Speed * dt;
            m_Position = m_OrbitCentre + D3DXVECTOR2(m_OrbitRadius * std::sin(m_OrbitAngle),
                                                     -m_OrbitRadius * std::cos(m_OrbitAngle));
        } else if (!m_IsPlayer) {
            // Player ships are not moved here.
            m_Position += m_Direction * (m_Speed * dt);
        }
        if (!m_IsPlayer) UpdateFireInLine();
    }

    // Weapons.
    for (WeaponMount& mount : m_WeaponMounts) {
        // Mounts are placed relative to the ship's current position, so weapons follow the ship in
        // the same frame.
        mount.weapon->SetPlacement(m_Position + D3DXVECTOR2(mount.x, mount.y),
                                   D3DXVECTOR2(mount.dirX, mount.dirY));
        mount.weapon->SetFiring(m_Fire);
        mount.weapon->Update(dt);
    }

    // Bullet hits.
    float damage = 0.0f;
    // Projectiles are tested only for type 35. Enemies are always tested, and player ships only
    // when their invulnerability has run out.
    const bool tested = m_Projectile ? m_Type == 35 : (!m_IsPlayer || m_Invulnerability <= 0.0f);
    if (tested) {
        // Player ships are hit by enemy bullets, and everything else by player bullets.
        std::vector<Bullet>& list = m_IsPlayer ? g_EnemyBullets : g_PlayerBullets;
        if (m_Circles.empty()) {
            damage = CollideBullets(list, &m_Position, m_Radius, nullptr, nullptr);
        } else {
            damage = CollideBulletsWithCircles(list, m_Circles, &m_Position);
            // Bullets within the radius that miss every circle's band are
            // absorbed without damage.
            CollideBullets(list, &m_Position, m_Radius, &m_Circles, &m_Position);
        }
    }

    // Contact with the players' side.
    if (!m_IsPlayer) {
        // Contact harms each player ship or wingman touched by this ship's collision damage,
        // unless it is protected, and this ship takes their collision damage in return. Player 2's
        // side counts only in two-player mode.
        for (CKShip* s : g_Player1Wingmen) damage += CollideWithShip(s, &m_Position, m_Radius, m_CollisionDamage);
        damage += CollideWithShip(g_Player1Ship, &m_Position, m_Radius, m_CollisionDamage);
        if (g_Config.TwoPlayers) {
            for (CKShip* s : g_Player2Wingmen)
                damage += CollideWithShip(s, &m_Position, m_Radius, m_CollisionDamage);
            damage += CollideWithShip(g_Player2Ship, &m_Position, m_Radius, m_CollisionDamage);
        }
    }

    // The arrival, landing and transformation forms cannot be hurt.
    if (damage > 0.0f && m_ShieldState == -1 && m_Type != 3 && m_Type != 4 && m_Type != 5) {
        // Each hit extends the blink window to at least 0.2 s; it does not add to a longer one.
        m_Invulnerability = std::max(m_Invulnerability, kHitInvulnerability);
        m_Health -= damage;
    }

    // While invulnerable, the ship's blink flips every 0.1 s, so 0.2 s of invulnerability gives
    // about two flips.
    if (m_Invulnerability > 0.0f) {
        m_BlinkTimer += dt;
        if (m_BlinkTimer >= kBlinkPeriod) {
            m_BlinkTimer = 0.0f;
            m_Blink = !m_Blink;
        }
    } else {
        m_Blink = false;
    }
    m_Invulnerability = std::max(m_Invulnerability - dt, 0.0f);

    // The shield counts down. At zero it is switched off and its window hidden. During the last
    // 2.5 s its alpha falls linearly: 1.25 s left gives 1.25 × 255 / 2.5 = 127, which is 0x7F.
    if (m_ShieldState != -1) {
        m_ShieldTime -= dt;
        CKWindow* window = m_ShieldSprite.GetCurrentWindow();
        if (m_ShieldTime <= 0.0f) {
            m_ShieldState = -1;
            if (window) window->SetVisible(false);
        } else if (window) {
            if (m_ShieldTime > kShieldFadeTime) {
                window->SetColour(0xFFFFFFFFu);
            } else {
                const auto alpha = static_cast<uint32_t>(static_cast<int>(m_ShieldTime * 255.0f / kShieldFadeTime));
                window->SetColour(((alpha & 0xFFu) << 24) | 0xFFFFFFu);
            }
        }
    }

    // Death is only flagged here; health may stay below zero.
    if (m_Health <= 0.0f) m_Dead = true;
    return S_OK;
}

void CKShip::SetShield(int state, float seconds) {
    // Setting state -1 switches the shield off but leaves the sprite bound.
    m_ShieldState = state;
    m_ShieldTime = seconds;
    // The next draw binds the template of the new state.
    if (state != -1 && HoldsWindow(m_ShieldSprite)) m_ShieldSprite.Release();
}

// The circles must overlap strictly: radii 10 and 20 hit at distance 29 and miss at 30. The other
// ship's collision damage is returned even when it is protected; protection (shield state 2 or
// more, or a player's invulnerability) only spares it from being damaged. A null ship returns 0.
float CollideWithShip(CKShip* ship, const D3DXVECTOR2* pos, float radius, float damage) {
    if (!ship) return 0.0f;
    const D3DXVECTOR2& p = ship->GetPosition();
    const float dx = p.x - pos->x;
    const float dy = p.y - pos->y;
    const float reach = ship->GetRadius() + radius;
    if (!(dx * dx + dy * dy < reach * reach)) return 0.0f;
    const bool protectedShip =
        ship->GetShieldState() >= 2 || (ship->IsPlayer() && ship->GetInvulnerability() > 0.0f);
    if (!protectedShip) ship->Damage(damage);
    return ship->GetCollisionDamage();
}

float CollideBullets(std::vector<Bullet>& list, const D3DXVECTOR2* centre, float radius,
                     const std::vector<CollisionCircle>* circles, const D3DXVECTOR2* pos) {
    float damage = 0.0f;
    const float r2 = radius * radius;
    for (Bullet& bullet : list) {
        if (bullet.dead) continue;
        // Bullets inside a circle's band are left to the per-circle test, so that the wider radius
        // cannot stop them.
        if (circles && IsBulletInCircleBand(*circles, pos, &bullet)) continue;
        const float dx = bullet.x - centre->x, dy = bullet.y - centre->y;
        const float px = bullet.prevX - centre->x, py = bullet.prevY - centre->y;
        // A bullet is hit when its current or its previous position lies strictly within the
        // radius.
        if (dx * dx + dy * dy < r2 || px * px + py * py < r2) {
            bullet.dead = true;
            damage += bullet.damage;
            CKShipRenderer::GetInstance()->StartExplosion(bullet.hitEffectType, D3DXVECTOR2(bullet.x, bullet.y));
        }
    }
    return damage;
}

float CollideBulletsWithCircles(std::vector<Bullet>& list, const std::vector<CollisionCircle>& circles,
                                const D3DXVECTOR2* pos) {
    float damage = 0.0f;
    for (const CollisionCircle& c : circles) {
        // Circle offsets are relative to the ship's position.
        const D3DXVECTOR2 centre = *pos + D3DXVECTOR2(c.x, c.y);
        damage += CollideBullets(list, &centre, c.radius, nullptr, nullptr);
    }
    return damage;
}

// Only y is compared, so each band is a horizontal strip. With pos.y 100, c.y −10 and radius 15,
// the band is the open interval 75..105.
bool IsBulletInCircleBand(const std::vector<CollisionCircle>& circles, const D3DXVECTOR2* pos,
                          const Bullet* bullet) {
    for (const CollisionCircle& c : circles) {
        const float centreY = pos->y + c.y;
        if (centreY - c.radius < bullet->y && bullet->y < centreY + c.radius) return true;
    }
    return false;
}

int NextShipForm(const CKShip* ship) {
    switch (ship->GetType()) {
        case 22: return 23;
        case 23: return 24;
        case 25: return 26;
        case 26: return 27;
        case 28: return 29;
        case 29: return 30;
        case 31: return 32;
        case 40: return 41;
        case 41: return 42;
        // Types with no further form give -1.
        default: return -1;
    }
}

void PlaceShipSprite(CKShip* ship) {
    // The cast calls the sprite base's SetPosition, which takes a vector.
    static_cast<CKSprite2D*>(ship)->SetPosition(ship->GetPosition());
    ApplyBlinkTint(ship, *ship);
}

void PlaceSpriteInstance(CKShip* ship, SpriteInstance& instance) {
    instance.sprite.SetPosition(ship->GetPosition() + D3DXVECTOR2(instance.x, instance.y));
}

// Nothing is tinted without a current window. A blinking ship takes the player tint or the enemy
// tint; otherwise the colour is reset to full white.
void ApplyBlinkTint(CKShip* ship, CKSprite2D& sprite) {
    if (!sprite.GetCurrentWindow()) return;
    if (!ship->IsBlinking()) sprite.SetColor(0xFFFFFFFFu);
    else sprite.SetColor(ship->IsPlayer() ? 0xFF808080u : 0xFFFF8080u);
}
