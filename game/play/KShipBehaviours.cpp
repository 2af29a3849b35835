// The movement rules of enemy ships: each behaviour is a row of how the ship
// moves and when it fires, run once per update.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/core/KConfig.h"
#include "engine/core/KParser.h"
#include "engine/graphics/KSpline.h"
#include "game/play/KShip.h"
#include "game/play/KWorld.h"
#include "platform/system/MsRand.h"

namespace {
enum class FireRule { Off, On, InLine };

// A player farther than this counts as absent when a ship picks its target.
constexpr float kNoPlayerDistance = 2000.0f;
// A ship turns toward a player only while the player lies within about 37
// degrees of straight ahead (left).
constexpr float kAimCone = -0.8f;
// Behaviour 14 patrols this far inside the right edge and turns this far
// from the top and bottom edges.
constexpr float kHoldMargin = 256.0f;

float RandomSigned() { return 2.0f * static_cast<float>(MsRand()) / 32767.0f - 1.0f; }

D3DXVECTOR2 Normalized(float x, float y) {
    D3DXVECTOR2 v(x, y);
    D3DXVec2Normalize(&v, &v);
    return v;
}

bool IsRotatingType(int type) { return type == 21 || type == 35 || type == 38; }

float DistanceTo(const CKShip* ship, const D3DXVECTOR2& from) {
    if (!ship) return kNoPlayerDistance;
    const D3DXVECTOR2 d = ship->GetPosition() - from;
    return D3DXVec2Length(&d);
}

// The position of the nearer player, or (0, y) straight left of the point
// when no player is nearer than the other or within reach.
D3DXVECTOR2 NearestPlayerTarget(const D3DXVECTOR2& from) {
    const float d1 = DistanceTo(g_Player1Ship, from);
    const float d2 = DistanceTo(g_Player2Ship, from);
    // An absent player stands at the reach distance, so a player beyond it
    // may be "farther" than a missing one: that is no target either.
    if (d1 < d2 && g_Player1Ship) return g_Player1Ship->GetPosition();
    if (d2 < d1 && g_Player2Ship) return g_Player2Ship->GetPosition();
    return D3DXVECTOR2(0.0f, from.y);
}
}  // namespace

namespace {
// What a behaviour does each update: how the ship moves, and whether it
// fires always, never, or while a player is straight ahead in its line.
struct BehaviourRule {
    ShipBehaviour behaviour;
    void (CKShip::*motion)(float dt);
    FireRule fire;
};

// One row per behaviour, each naming its own number: None (18) has none, and
// a new behaviour's row names the number it was given after the last one.
constexpr BehaviourRule kBehaviours[] = {
    {kStraight, &CKShip::Move, FireRule::Off},
    {kDash, &CKShip::Dash, FireRule::Off},
    {kSpline, &CKShip::FollowSpline, FireRule::Off},
    {kAim, &CKShip::AimAndTurn, FireRule::Off},
    {kStraightFiring, &CKShip::Move, FireRule::On},
    {kDashFiring, &CKShip::Dash, FireRule::On},
    {kAimFiring, &CKShip::AimAndFly, FireRule::On},
    {kSplineFiring, &CKShip::FollowSpline, FireRule::On},
    {kRoamFireInLine, &CKShip::Roam, FireRule::InLine},
    {kSeekTarget, &CKShip::SeekTarget, FireRule::Off},
    {kStraightFireInLine, &CKShip::Move, FireRule::InLine},
    {kDashFireInLine, &CKShip::Dash, FireRule::InLine},
    {kDashAimFireInLine, &CKShip::DashAiming, FireRule::InLine},
    {kSplineFireInLine, &CKShip::FollowSpline, FireRule::InLine},
    {kHoldRightFireInLine, &CKShip::HoldRight, FireRule::InLine},
    {kHoming, &CKShip::HomeIn, FireRule::Off},
    {kStraightToRandomPoint, &CKShip::Move, FireRule::Off},
    {kRoamFiring, &CKShip::Roam, FireRule::On},
};

// The row of a behaviour number; null for None and for numbers no
// behaviour has.
constexpr const BehaviourRule* FindRule(int behaviour) {
    for (const BehaviourRule& rule : kBehaviours)
        if (rule.behaviour == behaviour) return &rule;
    return nullptr;
}

constexpr bool EachNumberHasOneRow() {
    for (size_t i = 0; i < std::size(kBehaviours); ++i)
        for (size_t j = i + 1; j < std::size(kBehaviours); ++j)
            if (kBehaviours[i].behaviour == kBehaviours[j].behaviour) return false;
    for (int b = kStraight; b < kBehaviourEnd; ++b)
        if (b != kNoBehaviour && !FindRule(b)) return false;
    return !FindRule(kNoBehaviour) && !FindRule(kBehaviourEnd);
}
static_assert(EachNumberHasOneRow(), "one row for each behaviour number, none for None");
}  // namespace

void CKShip::RunBehaviour(float dt) {
    // No behaviour of that number: the ship keeps still and its fire flag.
    const BehaviourRule* rule = FindRule(m_Behaviour);
    if (!rule) return;
    if (rule->fire == FireRule::InLine) UpdateFireInLine();
    else m_Fire = rule->fire == FireRule::On;
    (this->*rule->motion)(dt);
}

void CKShip::Dash(float dt) {
    if (IsPastThreshold()) Accelerate(dt);
    Move(dt);
}

void CKShip::DashAiming(float dt) {
    if (IsPastThreshold()) {
        Accelerate(dt);
        Aim(true);
    }
    Move(dt);
}

void CKShip::AimAndFly(float dt) {
    Aim(true);
    Move(dt);
}

void CKShip::AimAndTurn(float dt) {
    AimAndFly(dt);
    if (IsRotatingType(m_Type)) RotateToDirection();
}

void CKShip::SeekTarget(float dt) {
    Aim(false);
    Move(dt);
}

void CKShip::HomeIn(float dt) {
    Accelerate(dt);
    AimAndTurn(dt);
}

void CKShip::Roam(float dt) {
    Move(dt);
    const float w = static_cast<float>(g_Config.ScreenWidth);
    const float h = static_cast<float>(g_Config.ScreenHeight);
    const float m = 1.5f * m_Radius;
    D3DXVECTOR2& p = m_Position;
    D3DXVECTOR2& d = m_Direction;
    if ((p.x + m > w && d.x > 0.0f) || (p.x - m < m_Threshold * w && d.x < 0.0f)) d = Normalized(-d.x, RandomSigned());
    if ((p.y + m > h && d.y > 0.0f) || (p.y - m < 0.0f && d.y < 0.0f)) d = Normalized(RandomSigned(), -d.y);
}

void CKShip::HoldRight(float dt) {
    Move(dt);
    const float w = static_cast<float>(g_Config.ScreenWidth);
    const float h = static_cast<float>(g_Config.ScreenHeight);
    D3DXVECTOR2& p = m_Position;
    D3DXVECTOR2& d = m_Direction;
    if (p.x + kHoldMargin > w && d.x > 0.0f) {
        d = Normalized(-d.x, RandomSigned());
    } else if (p.x + kHoldMargin < w && d.x < 0.0f) {
        // Raised in whole pixels until x + 256 is no longer below the
        // width (at least one): the step count is worked out at once,
        // since a far-off or huge x would take endless single steps.
        const double steps = std::max(1.0, std::ceil(static_cast<double>(w - kHoldMargin) - p.x));
        const double x = static_cast<double>(p.x) + steps;
        p.x = std::isfinite(x) && x + kHoldMargin >= w ? static_cast<float>(x) : w - kHoldMargin;
        d = Normalized(0.0f, RandomSigned());
    }
    if ((p.y + kHoldMargin > h && d.y > 0.0f) || (p.y - kHoldMargin < 0.0f && d.y < 0.0f)) d = Normalized(0.0f, -d.y);
}

void CKShip::Move(float dt) { m_Position += m_Direction * (m_Speed * dt); }

void CKShip::Accelerate(float dt) { m_Speed += m_Acceleration * dt; }

bool CKShip::IsPastThreshold() const { return m_Position.x < m_Threshold * static_cast<float>(g_Config.ScreenWidth); }

void CKShip::UpdateFireInLine() {
    for (const CKShip* player : {g_Player1Ship, g_Player2Ship}) {
        if (!player) continue;
        const D3DXVECTOR2& p = player->GetPosition();
        if (std::fabs(p.y - m_Position.y) < player->GetRadius() + m_Radius && p.x < m_Position.x) {
            m_Fire = true;
            return;
        }
    }
    m_Fire = false;
}

void CKShip::Aim(bool atPlayers) {
    if (!atPlayers) {
        if (!m_HasTarget) SetTargetPoint(NearestPlayerTarget(m_Position));
        const D3DXVECTOR2 v = Normalized(m_TargetPoint.x - m_Position.x, m_TargetPoint.y - m_Position.y);
        // On the target itself there is no way to go: keep the heading.
        if (v.x != 0.0f || v.y != 0.0f) m_Direction = v;
        return;
    }
    const D3DXVECTOR2 target = NearestPlayerTarget(m_Position);
    const D3DXVECTOR2 v = Normalized(target.x - m_Position.x, target.y - m_Position.y);
    if (v.x < kAimCone) m_Direction = v;
}

void CKShip::FollowSpline(float dt) {
    if (!m_Spline) return;
    m_PathDistance += m_Speed * dt;
    D3DXVECTOR3 point(m_Position.x, m_Position.y, 0.0f);
    D3DXVECTOR3 tangent(m_Direction.x, m_Direction.y, 0.0f);
    if (!m_Spline->GetPoint(m_PathDistance, &point, &tangent)) {
        // Past the end of a path that does not loop: fly on along the last
        // heading, so that the ship leaves the screen.
        Move(dt);
    } else {
        m_Position = D3DXVECTOR2(point.x, point.y);
        tangent.z = 0.0f;
        D3DXVec3Normalize(&tangent, &tangent);
        if (tangent.x != 0.0f || tangent.y != 0.0f) m_Direction = D3DXVECTOR2(tangent.x, tangent.y);
    }
    if (IsRotatingType(m_Type)) RotateToDirection();
}

void CKShip::RotateToDirection() {
    if (m_Sprites.empty()) return;
    float angle = SafeAcos(-m_Direction.x);
    if (m_Direction.y > 0.0f) angle = -angle;
    m_Sprites.front().sprite.SetRotation(angle);
}
