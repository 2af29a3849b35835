#include "tests/support/Pilot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"

namespace {
const char* const kKeyNames[4] = {"left", "right", "up", "down"};
// How far ahead (seconds) a mortal pilot looks for bullets and ships.
constexpr float kLookAhead = 0.8f;
constexpr float kLookStep = 0.05f;
// Where the pilot keeps the ship across the screen: near the left edge,
// where it has the most time to see what comes.
constexpr float kCruiseX = 90.0f;
constexpr float kDeadBand = 4.0f;
// A collector waits further in, where the fragments thrown up and to the
// left come down.
constexpr float kCollectorCruiseX = 200.0f;
// The wrecks as the level screen flies them: the fragment's type and fall,
// the fall of debris that can be shot.
constexpr int kFragmentType = 5;
constexpr int kDriftingType = 2;
constexpr float kFragmentGravity = 700.0f;
constexpr float kDebrisGravity = 900.8f;
// How far ahead (seconds) a collecting pilot plans to meet a fragment, and
// how fast it reckons its bullets fly when it lines up with a wreck.
constexpr float kChaseAhead = 1.5f;
constexpr float kBulletSpeed = 950.0f;
// A wreck can be hit again this long after a hit.
constexpr float kWreckRest = 0.2f;
// A mortal collector stays in the left part of the screen, away from where
// the enemies come in.
constexpr float kChaseWidthShare = 0.7f;

bool IsDebris(const Corpse& corpse) {
    return corpse.state == 1 && corpse.hitPoints != -1 && corpse.type != kFragmentType &&
           corpse.type != kDriftingType && !IsWreckCorpseType(corpse.type);
}
}  // namespace

CKPilot::CKPilot(Mode mode, bool collects) : m_Mode(mode), m_Collects(collects) {}

void CKPilot::Hold(int key, bool held) {
    if (held)
        g_CommandManager.PostCommand("keyboard", kKeyNames[key], "down", 0);
    else if (m_Held[key])
        g_CommandManager.PostCommand("keyboard", kKeyNames[key], "up", 0);
    m_Held[key] = held;
}

void CKPilot::Release() {
    for (int key = 0; key < 4; ++key) Hold(key, false);
}

float CKPilot::Danger(float x, float targetY, float radius, float fromY, float speed) const {
    // Where the ship is at time t on its way to the height: a dodge that
    // crosses a bullet's path is no dodge.
    const auto at = [&](float t) {
        if (speed <= 0.0f) return targetY;
        const float step = speed * t;
        return targetY > fromY ? std::min(targetY, fromY + step) : std::max(targetY, fromY - step);
    };
    float danger = 0.0f;
    for (const Bullet& b : g_EnemyBullets) {
        if (b.dead) continue;
        for (float t = 0.0f; t <= kLookAhead; t += kLookStep) {
            const float bx = b.x + b.dirX * b.speed * t;
            const float by = b.y + b.dirY * b.speed * t;
            const float y = at(t);
            if (std::fabs(bx - x) < radius + 24.0f && std::fabs(by - y) < radius + 14.0f) {
                danger += (kLookAhead + 0.2f - t) * 10.0f;
                break;
            }
        }
    }
    for (CKShip* enemy : g_Enemies) {
        if (enemy->IsDead()) continue;
        const D3DXVECTOR2 p = enemy->GetPosition();
        const D3DXVECTOR2 d = enemy->GetDirection();
        const float enemySpeed =
            enemy->GetBehaviour() == kNoBehaviour && enemy->GetSpline() ? 0.0f : enemy->GetSpeed();
        const float reach = radius + enemy->GetRadius() + 12.0f;
        for (float t = 0.0f; t <= kLookAhead; t += kLookStep) {
            const float y = at(t);
            const float ex = p.x + d.x * enemySpeed * t;
            const float ey = p.y + d.y * enemySpeed * t;
            if (std::fabs(ex - x) < reach && std::fabs(ey - y) < reach) {
                danger += (kLookAhead + 0.2f - t) * 12.0f;
                break;
            }
        }
    }
    return danger;
}

float CKPilot::ChooseHeight() const {
    const CKShip* ship = g_Player1Ship;
    const D3DXVECTOR2 p = ship->GetPosition();
    const float r = ship->GetRadius();
    const float h = static_cast<float>(g_Config.ScreenHeight);
    // The enemy to line up with: the nearest one ahead of the ship.
    float aimY = p.y;
    float nearest = std::numeric_limits<float>::max();
    for (CKShip* enemy : g_Enemies) {
        if (enemy->IsDead() || enemy->IsProjectile()) continue;
        const D3DXVECTOR2 e = enemy->GetPosition();
        if (e.x < p.x || e.x > static_cast<float>(g_Config.ScreenWidth) + 40.0f) continue;
        if (e.y < 0.0f || e.y > h) continue;
        const float d = (e.x - p.x) + 0.5f * std::fabs(e.y - p.y);
        if (d < nearest) {
            nearest = d;
            aimY = e.y;
        }
    }
    // A collector lines up with the wreck it can shoot first.
    float wreckY = 0.0f;
    if (m_Collects && nearest == std::numeric_limits<float>::max() && AimAtWreck(wreckY)) aimY = wreckY;
    if (m_Mode == kInvulnerable) return aimY;
    float best = p.y;
    float bestCost = std::numeric_limits<float>::max();
    for (float y = r; y <= h - r; y += 8.0f) {
        const float cost = Danger(p.x, y, r, p.y, ship->GetSpeed()) * 4.0f + std::fabs(y - aimY) / h +
                           0.5f * std::fabs(y - p.y) / h;
        if (cost < bestCost) {
            bestCost = cost;
            best = y;
        }
    }
    return best;
}

bool CKPilot::AimAtWreck(float& aimY) const {
    const CKShip* ship = g_Player1Ship;
    const D3DXVECTOR2 p = ship->GetPosition();
    const float r = ship->GetRadius();
    const float w = static_cast<float>(g_Config.ScreenWidth);
    const float h = static_cast<float>(g_Config.ScreenHeight);
    float soonest = std::numeric_limits<float>::max();
    for (const auto& [type, pool] : CKShipRenderer::GetInstance()->GetCorpses()) {
        for (const Corpse& corpse : pool) {
            if (!IsDebris(corpse)) continue;
            for (float t = 0.0f; t <= kChaseAhead && t < soonest; t += kLookStep) {
                // A wreck just hit cannot be hit again at once.
                if (corpse.age + t <= kWreckRest) continue;
                const float x = corpse.x + corpse.vx * t;
                const float y = corpse.y + corpse.vy * t + 0.5f * kDebrisGravity * t * t;
                if (x < p.x + r || x > w || y < r || y > h - r) continue;
                // In line in time for a bullet fired from there to meet it.
                if (std::fabs(y - p.y) / ship->GetSpeed() + (x - p.x) / kBulletSpeed > t) continue;
                soonest = t;
                aimY = y;
            }
        }
    }
    return soonest < std::numeric_limits<float>::max();
}

bool CKPilot::ChooseFragment(D3DXVECTOR2& target) const {
    const CorpsePool& pools = CKShipRenderer::GetInstance()->GetCorpses();
    const auto fragments = pools.find(kFragmentType);
    if (fragments == pools.end()) return false;
    const CKShip* ship = g_Player1Ship;
    const D3DXVECTOR2 p = ship->GetPosition();
    const float r = ship->GetRadius();
    const float w = static_cast<float>(g_Config.ScreenWidth);
    const float h = static_cast<float>(g_Config.ScreenHeight);
    const bool mortal = m_Mode == kMortal;
    float soonest = std::numeric_limits<float>::max();
    for (const Corpse& fragment : fragments->second) {
        if (fragment.state != 1 || fragment.y > h + 300.0f) continue;
        // A little inside the touching distance, so that arriving counts.
        const float touch = r + fragment.radius - 3.0f;
        for (float t = kLookStep; t <= kChaseAhead && t < soonest; t += kLookStep) {
            const float fx = fragment.x + fragment.vx * t;
            const float fy = fragment.y + fragment.vy * t + 0.5f * kFragmentGravity * t * t;
            // The nearest place the ship can be on the screen.
            const float sx = std::clamp(fx, r, w - r);
            const float sy = std::clamp(fy, r, h - r);
            if (std::hypot(sx - fx, sy - fy) > touch) continue;
            // Keys move the ship at its speed along each axis at once.
            const float way = std::max(std::fabs(sx - p.x), std::fabs(sy - p.y));
            if (way > ship->GetSpeed() * t + 0.5f * touch) continue;
            if (mortal && (sx > w * kChaseWidthShare || Danger(sx, sy, r) > 0.0f ||
                           Danger(0.5f * (sx + p.x), 0.5f * (sy + p.y), r) > 0.0f))
                break;
            soonest = t;
            target = D3DXVECTOR2(sx, sy);
            break;
        }
    }
    return soonest < std::numeric_limits<float>::max();
}

void CKPilot::Steer() {
    CKShip* ship = g_Player1Ship;
    if (!ship || ship->IsDead()) {
        Release();
        return;
    }
    // An invulnerable pilot never runs out of health; it still collects
    // bonuses and fragments as any player does.
    if (m_Mode == kInvulnerable && ship->GetHealth() < 1.0e6f) ship->SetHealth(1.0e6f);
    const D3DXVECTOR2 p = ship->GetPosition();
    float targetY = ChooseHeight();
    float targetX = m_Collects ? kCollectorCruiseX : kCruiseX;
    D3DXVECTOR2 fragment;
    if (m_Collects && ChooseFragment(fragment)) {
        targetX = fragment.x;
        targetY = fragment.y;
    } else if (m_Mode == kMortal && Danger(p.x, p.y, ship->GetRadius()) > 0.0f &&
               Danger(p.x - 40.0f, p.y, ship->GetRadius()) < Danger(p.x, p.y, ship->GetRadius())) {
        // A mortal pilot backs away from what is about to hit it.
        targetX = p.x - 40.0f;
    }
    Hold(0, targetX < p.x - kDeadBand);
    Hold(1, targetX > p.x + kDeadBand);
    Hold(2, targetY < p.y - kDeadBand);
    Hold(3, targetY > p.y + kDeadBand);
}
