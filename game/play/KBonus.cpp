/*
 * Bonus definitions are read from a file into g_BonusDefs, and DropBonus copies one of them into
 * g_Bonuses at a given point. UpdateBonuses walks g_Bonuses once per frame: it moves and animates
 * each bonus, retires those that leave the play area, and lets player 1 and then player 2 pick it
 * up. A pickup goes through ApplyBonus, which works on a PlayerSide bundle of the player's state,
 * owner number and lives setter. A taken bonus stays in the list until the next update, which
 * deletes its sprite and erases it.
 */
#include "game/play/KBonus.h"

#include <iterator>

#include "engine/ui/KWindow.h"
#include "game/play/KDefReader.h"
#include "game/play/KEraseWalk.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KSprite2D.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"
#include "platform/system/MsRand.h"

std::map<int, BonusDef> g_BonusDefs;
// Each entry owns its sprite, which is freed by UpdateBonuses one update after the bonus is taken,
// or by ClearBonuses.
std::vector<Bonus> g_Bonuses;

namespace {

// A fresh drop cannot be collected at once.
constexpr float kPickupDelay = 0.5f;
// Bonus 3 gives a plain shield for kShieldTime; bonus 4 gives a strong shield for
// kStrongShieldTime.
constexpr float kShieldTime = 10.0f;
constexpr float kStrongShieldTime = 3.0f;
// New wingmen orbit at this multiple of the player's radius.
constexpr float kWingmanOrbitFactor = 1.8f;
constexpr float kPi = 3.14159265358979f;

// bonus.txt, in file order.
void ReadBonus(CKDefReader& r, int id, BonusDef& d) {
    d.id = id;
    // FrameCount holds the count to 0..kMaxSpriteFrames, so a damaged file cannot ask for an
    // unbounded number of frames.
    d.frameCount = r.FrameCount();
    d.frameTime = r.Float();
    d.driftSpeed = r.Float();
    d.radius = r.Float();
    // The file stores the effect as a float, and TruncToInt turns it into the explosion type.
    d.effect = TruncToInt(r.Float());
}

// What the bonus rules touch of one player: the world's share of it, the
// owner number that CreateShip takes and the display of its lives.
struct PlayerSide {
    PlayerState& state;
    int owner;
    // A member pointer, so that ApplyBonus calls the right renderer setter without testing the
    // owner again.
    void (CKShipRenderer::*setLives)(int n);
};

// Only owner 2 gets player 2's lives setter; any other owner number gets player 1's.
PlayerSide Player(int owner) {
    return {GetPlayerState(owner), owner,
            owner == 2 ? &CKShipRenderer::SetPlayer2Lives : &CKShipRenderer::SetPlayer1Lives};
}

// A wingman, or else the ship itself, touches the bonus (only ships with a
// positive collision damage collect; the zero damage leaves them unharmed).
bool IsTouched(const PlayerSide& side, D3DXVECTOR2 position, float radius) {
    // A player with no ship, or whose ship is still invulnerable, collects nothing, not even
    // through its wingmen.
    if (!side.state.ship || side.state.ship->GetInvulnerability() > 0.0f) return false;
    float sum = 0.0f;
    // Stops at the first wingman that reports contact. The damage passed is 0, so touching a bonus
    // never harms the ship.
    for (size_t i = 0; i < side.state.wingmen.size() && sum <= 0.0f; ++i)
        sum += CollideWithShip(side.state.wingmen[i], &position, radius, 0.0f);
    // The player's own ship is tested only when no wingman touched the bonus.
    return sum > 0.0f || CollideWithShip(side.state.ship, &position, radius, 0.0f) > 0.0f;
}

// Replaces the first live wingman of an upgradable type by the next type, or
// adds a new wingman of the first type when none qualifies.
void UpgradeWingmen(const PlayerSide& side, int firstType, int lastType) {
    // Only the first wingman that qualifies is upgraded: the loop returns after replacing it.
    for (size_t i = 0; i < side.state.wingmen.size(); ++i) {
        CKShip* old = side.state.wingmen[i];
        if (!old || old->IsDead() || old->GetType() < firstType || old->GetType() > lastType) continue;
        const int type = old->GetType();
        const float angle = old->GetOrbitAngle();
        const float radius = old->GetOrbitRadius();
        const int shield = old->GetShieldState();
        const float shieldTime = old->GetShieldTime();
        // The old wingman is deleted and erased before the new form is created, and the new one
        // keeps the old orbit angle, orbit radius and any shield (state -1 means none).
        delete old;
        side.state.wingmen.erase(side.state.wingmen.begin() + static_cast<std::ptrdiff_t>(i));
        if (CKShip* next = CreateShip(type + 1, side.owner, true, false)) {
            next->SetOrbit(true, radius, angle);
            if (shield != -1) next->SetShield(shield, shieldTime);
        }
        return;
    }
    // The kMaxWingmen limit applies only to adding a wingman; an upgrade replaces one in place.
    if (side.state.wingmen.size() >= kMaxWingmen) return;
    if (CKShip* added = CreateShip(firstType, side.owner, true, false)) {
        // A random start angle: MsRand() is scaled by 32767 to 0..1 and then to a full turn, so
        // 16383 gives about pi.
        const float angle = 2.0f * kPi * static_cast<float>(MsRand()) / 32767.0f;
        // With a ship radius of 20, the new wingman orbits at 36.
        added->SetOrbit(true, kWingmanOrbitFactor * side.state.ship->GetRadius(), angle);
    }
}

// The type a ship upgrade or transformation turns the player's ship into;
// -1 when the table has no entry.
int NextType(const int (*table)[2], size_t rows, int type) {
    // A linear search where the first matching row wins. For example, type 9 in kUpgrades gives
    // 10, and a type absent from the table gives -1.
    for (size_t i = 0; i < rows; ++i)
        if (table[i][0] == type) return table[i][1];
    return -1;
}

constexpr int kUpgrades[][2] = {{0, 7}, {6, 9}, {7, 8}, {9, 10}, {11, 12}, {12, 13}};
constexpr int kTransforms[][2] = {{6, 11}, {9, 12}, {10, 13}};

void ApplyBonus(const PlayerSide& side, int bonusId) {
    // An extra life is added even when the player has no ship; the count goes through the
    // renderer's lives setter.
    if (bonusId == 2) {
        (CKShipRenderer::GetInstance()->*side.setLives)(side.state.lives + 1);
        return;
    }
    CKShip* ship = side.state.ship;
    if (!ship) return;
    const int type = ship->GetType();
    const int shield = ship->GetShieldState();
    switch (bonusId) {
        case 0:
            if (int next = NextType(kUpgrades, std::size(kUpgrades), type); next != -1)
                ChangePlayerShip(side.owner, next);
            else
                UpgradeWingmen(side, 14, 15);
            break;
        case 1:
            // For these three types the ship is not swapped here: flight state 2 hands the change
            // to the player control.
            if (type == 0 || type == 7 || type == 8)
                side.state.flightState = 2;  // the player control runs the transformation
            else if (int next = NextType(kTransforms, std::size(kTransforms), type); next != -1)
                ChangePlayerShip(side.owner, next);
            else
                UpgradeWingmen(side, 17, 17);
            break;
        case 3:
            // The ship shields itself (state 0) when it has no shield or no wingmen, unless it
            // already holds state 2. Otherwise each live wingman without a shield gets state 1.
            // For example, a shielded ship with two wingmen shields both wingmen.
            if ((shield == -1 || side.state.wingmen.empty()) && shield != 2) {
                ship->SetShield(0, kShieldTime);
            } else {
                for (CKShip* w : side.state.wingmen)
                    if (w && !w->IsDead() && w->GetShieldState() == -1) w->SetShield(1, kShieldTime);
            }
            break;
        case 4:
            // With the strong shield already up and wingmen present, each live wingman not in
            // state 3 gets it. Otherwise the ship takes state 2.
            if (shield == 2 && !side.state.wingmen.empty()) {
                for (CKShip* w : side.state.wingmen)
                    if (w && !w->IsDead() && w->GetShieldState() != 3) w->SetShield(3, kStrongShieldTime);
            } else {
                ship->SetShield(2, kStrongShieldTime);
            }
            break;
        default:
            break;
    }
}

}  // namespace

void LoadBonuses(const std::string& name) {
    // Live bullets and bonuses go first, then the whole table is replaced; a missing file leaves
    // g_BonusDefs empty.
    ClearBulletsAndBonuses();
    g_BonusDefs.clear();
    LoadDefinitions(name, g_BonusDefs, ReadBonus);
}

void LoadBonusesFromMemory(const char* text, size_t size) {
    ClearBulletsAndBonuses();
    g_BonusDefs.clear();
    ReadDefinitions(text, size, g_BonusDefs, ReadBonus);
}

void DropBonus(int bonusId, const D3DXVECTOR2* position) {
    auto found = g_BonusDefs.find(bonusId);
    // An unknown id or a null position drops nothing.
    if (found == g_BonusDefs.end() || !position) return;
    // Drops are spaced out: a point closer than twice the radius of any untaken bonus is refused.
    // With radius 10, a drop 15 pixels away is skipped and one 25 away is kept.
    for (const Bonus& other : g_Bonuses) {
        if (other.taken) continue;
        const float dx = position->x - other.x, dy = position->y - other.y;
        const float reach = 2.0f * other.radius;
        if (dx * dx + dy * dy < reach * reach) return;
    }
    const BonusDef& def = found->second;
    Bonus bonus;
    // The sprite is owned by the Bonus copy placed in g_Bonuses and is freed through DeleteSprite.
    bonus.sprite = new CKSprite2D();
    bonus.sprite->SetFrameCount(def.frameCount);
    bonus.sprite->SetFrameTime(def.frameTime);
    bonus.x = position->x;
    bonus.y = position->y;
    bonus.id = bonusId;
    bonus.driftSpeed = def.driftSpeed;
    bonus.radius = def.radius;
    bonus.effect = def.effect;
    g_Bonuses.push_back(bonus);
}

void UpdateBonuses(float dt) {
    // The step is capped at 0.1 s, so a stalled frame moves a bonus at most 0.1 × driftSpeed.
    if (dt > 0.1f) dt = 0.1f;
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    // By index: a pickup creates and deletes ships, which may drop bonuses.
    EraseWalk(g_Bonuses, [&](size_t i) {
        // A bonus taken in an earlier update is removed here, one update after it was taken.
        if (g_Bonuses[i].taken) {
            DeleteSprite(g_Bonuses[i].sprite);
            return false;
        }
        {
            // The reference lives in its own block and ends before ApplyBonus runs, since a pickup
            // may append to g_Bonuses and move its storage.
            Bonus& b = g_Bonuses[i];
            b.age += dt;
            b.x -= b.driftSpeed * dt;
            if (b.sprite) b.sprite->Animate(dt);
            if (IsOutsidePlayArea(b.x, b.y)) {
                b.taken = true;
                screen->SetDrops(screen->GetDrops() - 1.0f);  // an uncollected drop is given back
            }
        }
        // Player 1 is tested first, so when both players touch the bonus in the same update,
        // player 1 gets it.
        const PlayerSide sides[] = {Player(1), Player(2)};
        for (const PlayerSide& side : sides) {
            // The bonus is copied again on each pass, so a pickup by player 1 is seen as taken
            // when player 2's turn comes.
            const Bonus b = g_Bonuses[i];
            // A bonus can be collected only once its age exceeds kPickupDelay; the break ends the
            // tests for both players.
            if (b.taken || b.age <= kPickupDelay) break;
            const D3DXVECTOR2 position(b.x, b.y);
            if (!IsTouched(side, position, b.radius)) continue;
            g_Bonuses[i].taken = true;
            ApplyBonus(side, b.id);
            screen->StartExplosion(b.effect, position);
        }
        return true;
    });
}

// Applies the bonus effect at once, with no touch test and no explosion.
void ApplyBonusToPlayer1(int bonusId) { ApplyBonus(Player(1), bonusId); }

void ApplyBonusToPlayer2(int bonusId) { ApplyBonus(Player(2), bonusId); }

void ClearBonuses(std::vector<Bonus>& list) {
    // Frees each sprite before emptying the list; the list is the caller's, so any vector of
    // bonuses can be cleared.
    for (Bonus& bonus : list) DeleteSprite(bonus.sprite);
    list.clear();
}
