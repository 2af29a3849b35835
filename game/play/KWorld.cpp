/*
 * Keeps the world's ship lists and per-player state and runs them each frame. UpdateShips walks
 * the enemy list, then merges in the ships created while it ran (CreateShip with pending set),
 * then updates each player side. A player side is in one of three cases: a live ship with its
 * wingmen, a dead ship turned into explosions, or no ship, which counts towards respawn or game
 * over. Every ship in these lists is owned here and is freed through DeleteShip, which hands its
 * windows back first. The named per-player globals are references into g_Players, so both names
 * always reach the same value.
 */
#include "game/play/KWorld.h"

#include <algorithm>

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "game/play/KBonus.h"
#include "game/play/KEraseWalk.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"

std::vector<CKShip*> g_Enemies;
std::vector<CKShip*> g_PendingEnemies;
PlayerState g_Players[2];
// Each reference binds to a field of g_Players, so a write through g_Player1Ship and one through
// g_Players[0].ship change the same pointer.
std::vector<CKShip*>& g_Player1Wingmen = g_Players[0].wingmen;
std::vector<CKShip*>& g_Player2Wingmen = g_Players[1].wingmen;
CKShip*& g_Player1Ship = g_Players[0].ship;
CKShip*& g_Player2Ship = g_Players[1].ship;
int& g_Player1Lives = g_Players[0].lives;
int& g_Player2Lives = g_Players[1].lives;
float& g_Player1RespawnTimer = g_Players[0].respawnTimer;
float& g_Player2RespawnTimer = g_Players[1].respawnTimer;
int& g_Player1FlightState = g_Players[0].flightState;
int& g_Player2FlightState = g_Players[1].flightState;
uint8_t& g_Player1Grab = g_Players[0].grab;
uint8_t& g_Player2Grab = g_Players[1].grab;
uint8_t& g_Player1BeamActive = g_Players[0].beamActive;
uint8_t& g_Player2BeamActive = g_Players[1].beamActive;
D3DXVECTOR2& g_Player1BeamPos = g_Players[0].beamPos;
D3DXVECTOR2& g_Player2BeamPos = g_Players[1].beamPos;
float& g_Player1Reach = g_Players[0].reach;
float& g_Player2Reach = g_Players[1].reach;
float& g_Player1CarriedMass = g_Players[0].carriedMass;
float& g_Player2CarriedMass = g_Players[1].carriedMass;
int g_Score = 0;
float g_ShakeAmount = 0.0f;
int g_CurrentLevel = 0;
// The default records file offers the first two levels; the records file
// read at start-up sets the real value.
int g_UnlockedLevels = 2;
CKSprite2D* g_GravSprite = nullptr;
uint8_t g_InMenus = 1;

namespace {
// Seconds a player waits without a ship before a life is spent (or the game
// is lost).
constexpr float kRespawnDelay = 2.0f;
// Ships this far beyond an edge of the screen, moving away, have left the
// play area for good.
constexpr float kDepartMargin = 200.0f;
// The level screen's white overlay: fading to white, then white.
constexpr int kFadeToWhite = 0;
constexpr int kFadeWhite = 3;
constexpr float kShakePerLoss = 0.3f;
constexpr float kMaxShake = 1.0f;

// The qualified call gives the sprite's windows back to the level screen before the ship is freed.
// Every caller here passes a non-null ship.
void DeleteShip(CKShip* ship) {
    ship->CKSprite2D::Release();
    delete ship;
}

// Off the left edge any ship is gone; beyond the other edges only one that
// keeps moving away (ships enter from the right, top and bottom).
bool HasLeftThePlayArea(const CKShip* ship) {
    // For example, on a screen 640 wide, a ship at x = 850 moving right has left. The same ship at
    // x = 850 moving left is still on its way in and stays.
    const D3DXVECTOR2& p = ship->GetPosition();
    const D3DXVECTOR2& d = ship->GetDirection();
    const float w = static_cast<float>(g_Config.ScreenWidth);
    const float h = static_cast<float>(g_Config.ScreenHeight);
    return p.x < -kDepartMargin || (p.x > w + kDepartMargin && d.x > 0.0f) ||
           (p.y < -kDepartMargin && d.y < 0.0f) || (p.y > h + kDepartMargin && d.y > 0.0f);
}

void PostGameOver() {
    g_CommandManager.PostCommand("change_game_mode", "end_game", "", 0);
    g_CommandManager.PostCommand("change_game_mode", "game_on", "1", 0);
    g_CommandManager.PostCommand("change_game_mode", "in_game", "1", 0);
}

// Handles one player for one frame. A dead ship becomes explosions and is deleted along with all
// its wingmen, and nothing else runs for that player until the next frame.
void UpdatePlayerSide(int player, float dt) {
    PlayerState& side = GetPlayerState(player);
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    if (!side.ship) {
        // Once the level has ended its fade and the next level's start run
        // on their own: a respawn or a game over now would play into them.
        if (screen->IsFinished()) return;
        // The timer only counts while there is no ship. At 60 updates per second, a life is spent
        // about 120 updates after the ship was lost.
        side.respawnTimer += dt;
        if (side.respawnTimer < kRespawnDelay) return;
        if (side.lives > 0) {
            side.respawnTimer = 0.0f;
            --side.lives;
            // The display shows the lives left after this one is spent: with 3 spare lives the new
            // ship flies and the display shows 2.
            if (player == 2) screen->SetPlayer2Lives(side.lives);
            else screen->SetPlayer1Lives(side.lives);
            // SpawnPlayer creates the ship through CreateShip, which stores it in side.ship, so
            // the next frame takes the live-ship branch.
            SpawnPlayer(1, player);
            screen->SetDrops(0.0f);
        } else if (player == 1 && !(g_Config.TwoPlayers && g_Player2Lives > 0)) {
            // The game is lost, even while player 2 still flies a last ship:
            // only a spare life of player 2 keeps it on. (Player 2 out of
            // ships and lives ends nothing; the game ends through player 1.)
            // The level fades to white first, and the front end takes over
            // from the white picture.
            if (screen->GetFadeState() == kFadeWhite) {
                // Resetting the timer makes the next frame wait the full delay again. Without it,
                // every later frame on the white picture would post the game-over commands again.
                side.respawnTimer = 0.0f;
                PostGameOver();
            } else if (screen->GetFadeState() != kFadeToWhite) {
                screen->SetFadeState(kFadeToWhite);
            }
        }
        return;
    }
    if (side.ship->IsDead()) {
        Log(player == 2 ? "22222222222\n" : "1111111111111\n");
        // Each lost player ship adds 0.3 to the shake, capped at 1.0. For example, from 0.9 the
        // shake becomes 1.0, not 1.2.
        g_ShakeAmount = std::min(g_ShakeAmount + kShakePerLoss, kMaxShake);
        const D3DXVECTOR2 pos = side.ship->GetPosition();
        screen->StartExplosion(side.ship->GetExplosionType(), pos);
        screen->StartCorpse(side.ship->GetCorpseType(), pos);
        // Clearing side.ship sends the next frame into the no-ship branch, where the respawn count
        // starts.
        DeleteShip(side.ship);
        side.ship = nullptr;
        // Wingmen explode with the ship but leave no corpse.
        for (CKShip* wingman : side.wingmen) {
            screen->StartExplosion(wingman->GetExplosionType(), wingman->GetPosition());
            DeleteShip(wingman);
        }
        side.wingmen.clear();
        return;
    }
    side.ship->Update(dt);
    if (side.ship->GetShieldState() != -1) side.ship->GetShieldSprite().Animate(dt);
    // Wingmen go through the same walk as enemies. With isPlayerSide set, their deaths drop no
    // bonus.
    UpdateShipList(side.wingmen, true, dt);
}

}  // namespace

PlayerState& GetPlayerState(int player) { return g_Players[player == 2 ? 1 : 0]; }

CKShip* CreateShip(int type, int owner, bool asWingman, bool pending) {
    // The second argument is true for every non-zero owner.
    auto* ship = new CKShip(type, owner != 0);
    if (owner == 1 || owner == 2) {
        PlayerState& side = GetPlayerState(owner);
        if (!asWingman) {
            // The previous ship is deleted at once, so a caller that still needs its values must
            // read them before this call (ChangePlayerShip does).
            if (side.ship) DeleteShip(side.ship);
            side.ship = ship;
        } else if (side.wingmen.size() >= kMaxWingmen) {
            delete ship;
            return nullptr;
        } else {
            side.wingmen.push_back(ship);
        }
    } else {
        (pending ? g_PendingEnemies : g_Enemies).push_back(ship);
    }
    return ship;
}

// In the EraseWalk callback, returning false removes the entry and returning true keeps it. A dead
// ship is either deleted or replaced in its own slot by its next form, so the order of the list is
// kept.
void UpdateShipList(std::vector<CKShip*>& list, bool isPlayerSide, float dt) {
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    EraseWalk(list, [&](size_t i) {
        CKShip* ship = list[i];
        if (!ship->IsDead()) {
            ship->Update(dt);
            // The departed flag makes the ship's later death silent: no explosion, corpse or
            // bonus.
            if (HasLeftThePlayArea(ship)) ship->SetDeparted();
            if (ship->GetShieldState() != -1) ship->GetShieldSprite().Animate(dt);
            return true;
        }
        const D3DXVECTOR2 pos = ship->GetPosition();
        // A ship that dies beyond the left margin or after departing leaves nothing behind. For
        // example, at x = -250 with the margin 200 there is no explosion.
        if (pos.x > -kDepartMargin && !ship->IsDeparted()) {
            screen->StartExplosion(ship->GetExplosionType(), pos);
            screen->StartCorpse(ship->GetCorpseType(), pos);
            // Only enemy-side ships that are not projectiles drop a bonus, so launched missiles
            // and wingmen never do.
            if (!isPlayerSide && !ship->IsProjectile()) DropBonus(screen->ChooseBonusToDrop(), &pos);
        }
        const int next = NextShipForm(ship);
        // -1 means the ship has no next form.
        if (next == -1) {
            DeleteShip(ship);
            return false;
        }
        // The replacement keeps the place, direction, behaviour and threshold of the dead ship,
        // and is built with the player-side flag false.
        auto* replacement = new CKShip(next, false);
        replacement->SetPosition(pos.x, pos.y);
        replacement->SetDirection(ship->GetDirection());
        replacement->SetBehaviour(ship->GetBehaviour());
        replacement->SetThreshold(ship->GetThreshold());
        delete ship;
        list[i] = replacement;
        return true;
    });
}

void UpdateShips(float dt) {
    UpdateShipList(g_Enemies, false, dt);
    // Ships created during any update wait in the pending list. Each one is first updated in the
    // enemy walk that follows its merge.
    MoveShipList(g_Enemies, g_PendingEnemies);
    UpdatePlayerSide(1, dt);
    if (g_Config.TwoPlayers) UpdatePlayerSide(2, dt);
}

// Ship type 3 starts 200 units left of the screen, heading right. Player 2 starts at two thirds of
// the height and any other player at one third. With a height of 480, integer division gives y =
// 320 or 160.
void SpawnPlayer(int /*ignored*/, int player) {
    CKShip* ship = CreateShip(3, player, false, false);
    const int third = g_Config.ScreenHeight / 3;
    ship->SetPosition(-200.0f, static_cast<float>(player == 2 ? 2 * g_Config.ScreenHeight / 3 : third));
    ship->SetDirection(D3DXVECTOR2(1.0f, 0.0f));
    ship->SetInvulnerable(2.0f);
    PlayerState& side = GetPlayerState(player);
    side.flightState = 0;
    side.grab = 0;
}

// The old ship's values are copied before CreateShip, because that call deletes the old ship.
// Direction is not carried over. With no ship, nothing changes.
void ChangePlayerShip(int player, int type) {
    CKShip* old = GetPlayerState(player).ship;
    if (!old) return;
    const D3DXVECTOR2 pos = old->GetPosition();
    const float health = old->GetHealth();
    const int shieldState = old->GetShieldState();
    const float shieldTime = old->GetShieldTime();
    const float invulnerability = old->GetInvulnerability();
    CKShip* ship = CreateShip(type, player, false, false);
    ship->SetPosition(pos.x, pos.y);
    ship->SetHealth(health);
    ship->SetShield(shieldState, shieldTime);
    ship->SetInvulnerable(invulnerability);
}

void ChangePlayer1Ship(int type) { ChangePlayerShip(1, type); }
void ChangePlayer2Ship(int type) { ChangePlayerShip(2, type); }

void RemovePlayer(int player) {
    PlayerState& side = GetPlayerState(player);
    if (side.ship) DeleteShip(side.ship);
    side.ship = nullptr;
    DeleteShipList(side.wingmen);
    side.lives = 0;
    side.respawnTimer = 0.0f;
    side.flightState = 0;
    side.grab = 0;
    side.beamActive = 0;
    side.carriedMass = 0.0f;
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    if (player == 2) {
        screen->SetPlayer2Lives(0);
        screen->SetPlayer2LifeBar(0.0f);
        // The argument is the wreck state of wrecks orbiting that player in the wreck flight: 3
        // for player 2, 2 for player 1.
        screen->ReleaseCorpses(3);
    } else {
        screen->SetPlayer1Lives(0);
        screen->SetPlayer1LifeBar(0.0f);
        screen->ReleaseCorpses(2);
    }
}

void DeleteShipList(std::vector<CKShip*>& list) {
    for (CKShip* ship : list) DeleteShip(ship);
    list.clear();
}

void ClearAllShips() {
    DeleteShipList(g_Enemies);
    for (PlayerState& player : g_Players) {
        DeleteShipList(player.wingmen);
        if (player.ship) DeleteShip(player.ship);
        // The pointer is nulled so later updates see no ship.
        player.ship = nullptr;
    }
}

// Appends in order and leaves src empty. Passing the same vector as both arguments is not allowed,
// since inserting a vector's own range into itself is undefined.
void MoveShipList(std::vector<CKShip*>& dest, std::vector<CKShip*>& src) {
    dest.insert(dest.end(), src.begin(), src.end());
    src.clear();
}
