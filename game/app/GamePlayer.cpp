// Player control: the arrival and transformation of each player's ship, and
// moving it by keyboard or mouse. Both players run the same machine on their
// own state; one steers with the mouse and the other with the keyboard.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KParser.h"
#include "game/app/Game.h"
#include "game/play/KShip.h"
#include "game/play/KWorld.h"

namespace {
// The fly-in ends, and the landing form takes over, at this x.
constexpr float kArrivalX = 200.0f;
constexpr float kMaxFlyInStep = 0.1f;
// Ship types of the arrival and transformation.
constexpr int kLandingType = 4;
constexpr int kPlayingType = 0;
constexpr int kTransformingType = 5;

// A player's flight state machine: the player, the world's share and the
// saved form.
struct PlayerControl {
    int player;
    PlayerState& side;
    int& savedType;
};

// Plays the ship's second sprite (the arrival or transformation) once.
void PlaySpriteOnce(CKShip* ship) {
    std::vector<SpriteInstance>& sprites = ship->GetSpriteInstances();
    if (sprites.size() >= 2) sprites[1].sprite.SetOneShot(true, true);
}

// The second sprite has played to its end. A ship without one has nothing
// to wait for.
bool HasSpriteFinished(CKShip* ship) {
    std::vector<SpriteInstance>& sprites = ship->GetSpriteInstances();
    return sprites.size() < 2 || !sprites[1].sprite.IsPlaying();
}

int TransformedType(int savedType) {
    switch (savedType) {
        case 7: return 9;
        case 8: return 10;
        default: return 6;
    }
}

// Returns true when the player's device is read and the ship moved.
bool StepFlightState(PlayerControl control, float dt) {
    PlayerState& p = control.side;
    CKShip* ship = p.ship;
    if (!ship) return false;
    switch (p.flightState) {
        case kFlightFlyIn: {
            const D3DXVECTOR2 pos = ship->GetPosition();
            const float x = pos.x + ship->GetSpeed() * std::min(dt, kMaxFlyInStep);
            ship->SetPosition(x, pos.y);
            if (x < kArrivalX) return false;
            p.flightState = kFlightArriving;
            ship->SetPosition(kArrivalX, pos.y);
            ChangePlayerShip(control.player, kLandingType);
            PlaySpriteOnce(p.ship);
            return false;
        }
        case kFlightTransformRequested: {
            const int type = ship->GetType();
            if (type == 0 || type == 7 || type == 8) {
                p.flightState = kFlightTransforming;
                control.savedType = type;
                ChangePlayerShip(control.player, kTransformingType);
                PlaySpriteOnce(p.ship);
            }
            return true;
        }
        case kFlightArriving:
            if (HasSpriteFinished(ship)) {
                p.flightState = kFlightPlaying;
                ChangePlayerShip(control.player, kPlayingType);
            }
            return false;
        case kFlightPlaying:
        case kFlightPlayingTransformed:
            return true;
        case kFlightTransforming:
            if (HasSpriteFinished(ship)) {
                p.flightState = kFlightPlayingTransformed;
                ChangePlayerShip(control.player, TransformedType(control.savedType));
            }
            return true;
        default:
            return false;
    }
}

void SetFire(PlayerState& p, bool fire) {
    if (!p.ship) return;
    p.ship->SetFire(fire);
    for (CKShip* wingman : p.wingmen) wingman->SetFire(fire);
}

void SetWingmenCentre(PlayerState& p) {
    if (!p.ship) return;
    for (CKShip* wingman : p.wingmen) wingman->SetOrbitCentre(p.ship->GetPosition());
}

// Keeps the ship's circle on the screen; when the ship is wider than the
// screen the far bound wins.
void PlaceOnScreen(PlayerState& p, float x, float y) {
    const float r = p.ship->GetRadius();
    x = std::min(std::max(x, r), static_cast<float>(g_Config.ScreenWidth) - r);
    y = std::min(std::max(y, r), static_cast<float>(g_Config.ScreenHeight) - r);
    p.ship->SetPosition(x, y);
    SetWingmenCentre(p);
}

void MoveByKeys(PlayerState& player, int ax, int ay, float dt) {
    if (!player.ship) return;
    const D3DXVECTOR2 p = player.ship->GetPosition();
    const float s = player.ship->GetSpeed();
    PlaceOnScreen(player, p.x + (static_cast<float>(ax) * dt) * s, p.y + (static_cast<float>(ay) * dt) * s);
}

// An exponential approach to the pointer. The share of the offset covered
// in one step is capped at all of it: beyond that the ship would overshoot
// the pointer and, past twice, swing ever wider.
void MoveToPoint(PlayerState& player, int tx, int ty, float dt) {
    if (!player.ship) return;
    const D3DXVECTOR2 p = player.ship->GetPosition();
    const float s = player.ship->GetSpeed();
    const float ox = static_cast<float>(tx) - p.x;
    const float oy = static_cast<float>(ty) - p.y;
    const float f = std::min(std::sqrt(ox * ox + oy * oy), 0.2f);
    const float share = dt * s * 0.1f * f;
    float x = static_cast<float>(tx), y = static_cast<float>(ty);
    if (share < 1.0f) {
        x = p.x + ox * dt * s * 0.1f * f;
        y = p.y + oy * dt * s * 0.1f * f;
    }
    PlaceOnScreen(player, x, y);
}

void ReadKeys(float& x, float& y) {
    std::vector<CommandRecord>* list = g_CommandManager.GetCommands("keyboard");
    if (!list) return;
    for (const CommandRecord& record : *list) {
        const bool down = record.param == "down";
        if (!down && record.param != "up") continue;
        if (record.name == "left") x = down ? -1.0f : 0.0f;
        else if (record.name == "right") x = down ? 1.0f : 0.0f;
        else if (record.name == "up") y = down ? -1.0f : 0.0f;
        else if (record.name == "down") y = down ? 1.0f : 0.0f;
    }
}

void ReadMouse(float& x, float& y) {
    std::vector<CommandRecord>* list = g_CommandManager.GetCommands("mouse");
    if (!list) return;
    for (const CommandRecord& record : *list) {
        if (record.name != "move") continue;
        std::vector<std::string> pieces;
        SplitList(record.param, pieces);
        // A position without both coordinates is no position.
        if (pieces.size() < 2) continue;
        x = static_cast<float>(std::atoi(pieces[0].c_str()));
        y = static_cast<float>(std::atoi(pieces[1].c_str()));
    }
}
}  // namespace

void Game::UpdatePlayer1(float dt) {
    if (StepFlightState({1, GetPlayerState(1), m_Player1SavedType}, dt)) ControlPlayer1(dt);
}

void Game::UpdatePlayer2(float dt) {
    if (StepFlightState({2, GetPlayerState(2), m_Player2SavedType}, dt)) ControlPlayer2(dt);
}

void Game::ControlPlayer1(float dt) {
    if (g_Config.UseMouse == 0) {
        ReadPlayer1Keys();
        MovePlayer1ByKeys(static_cast<int>(m_Player1X), static_cast<int>(m_Player1Y), dt);
    } else {
        ReadPlayer1Mouse();
        MovePlayer1ToPoint(static_cast<int>(m_Player1X), static_cast<int>(m_Player1Y), dt);
    }
}

void Game::ControlPlayer2(float dt) {
    if (g_Config.UseMouse != 0) {
        ReadPlayer2Keys();
        MovePlayer2ByKeys(static_cast<int>(m_Player2X), static_cast<int>(m_Player2Y), dt);
    } else {
        ReadPlayer2Mouse();
        MovePlayer2ToPoint(static_cast<int>(m_Player2X), static_cast<int>(m_Player2Y), dt);
    }
}

namespace {
// Player 1 steers with the mouse when UseMouse is set, player 2 then with
// the keyboard.
bool UsesMouse(int player) { return (player == 2) == (g_Config.UseMouse == 0); }
}  // namespace

void Game::ResetPlayerControl(int player) {
    float& x = player == 2 ? m_Player2X : m_Player1X;
    float& y = player == 2 ? m_Player2Y : m_Player1Y;
    bool& kept = m_PointerKept[player == 2 ? 1 : 0];
    x = 0.0f;
    y = 0.0f;
    const PlayerState& p = GetPlayerState(player);
    kept = UsesMouse(player) && p.ship;
    if (!kept) return;
    const D3DXVECTOR2 pos = p.ship->GetPosition();
    const bool arriving = p.flightState == kFlightSpawned || p.flightState == kFlightFlyIn;
    x = arriving ? kArrivalX : pos.x;
    y = pos.y;
}

void Game::StartNewShipControl(int player) {
    // Without a "move" the ship keeps approaching the last pointer position,
    // as the mouse player left it when the ship before was lost.
    if (UsesMouse(player) && m_PointerKept[player == 2 ? 1 : 0]) return;
    ResetPlayerControl(player);
}

void Game::ReadPlayer1Keys() {
    StartPlayer1Fire();
    ReadKeys(m_Player1X, m_Player1Y);
}

void Game::ReadPlayer2Keys() {
    StartPlayer2Fire();
    ReadKeys(m_Player2X, m_Player2Y);
}

void Game::ReadPlayer1Mouse() {
    StartPlayer1Fire();
    ReadMouse(m_Player1X, m_Player1Y);
}

void Game::ReadPlayer2Mouse() {
    StartPlayer2Fire();
    ReadMouse(m_Player2X, m_Player2Y);
}

void Game::MovePlayer1ToPoint(int x, int y, float dt) { MoveToPoint(GetPlayerState(1), x, y, dt); }
void Game::MovePlayer2ToPoint(int x, int y, float dt) { MoveToPoint(GetPlayerState(2), x, y, dt); }
void MovePlayer1ByKeys(int axisX, int axisY, float dt) { MoveByKeys(GetPlayerState(1), axisX, axisY, dt); }
void MovePlayer2ByKeys(int axisX, int axisY, float dt) { MoveByKeys(GetPlayerState(2), axisX, axisY, dt); }
void StartPlayer1Fire() { SetFire(GetPlayerState(1), true); }
void StartPlayer2Fire() { SetFire(GetPlayerState(2), true); }
void StopPlayer1Fire() { SetFire(GetPlayerState(1), false); }
void StopPlayer2Fire() { SetFire(GetPlayerState(2), false); }
void SetPlayer1WingmenCentre() { SetWingmenCentre(GetPlayerState(1)); }
void SetPlayer2WingmenCentre() { SetWingmenCentre(GetPlayerState(2)); }
