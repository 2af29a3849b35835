#include "tests/support/Pilot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "game/play/KShip.h"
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
}  // namespace

CKPilot::CKPilot(Mode mode) : m_Mode(mode) {}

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
    const float targetY = ChooseHeight();
    float targetX = kCruiseX;
    // A mortal pilot backs away from what is about to hit it.
    if (m_Mode == kMortal && Danger(p.x, p.y, ship->GetRadius()) > 0.0f &&
        Danger(p.x - 40.0f, p.y, ship->GetRadius()) < Danger(p.x, p.y, ship->GetRadius()))
        targetX = p.x - 40.0f;
    Hold(0, targetX < p.x - kDeadBand);
    Hold(1, targetX > p.x + kDeadBand);
    Hold(2, targetY < p.y - kDeadBand);
    Hold(3, targetY > p.y + kDeadBand);
}
