// The game's application object: the engine shell plus the game's start-up,
// the order of everything in one frame, the start of a level and the
// shutdown of the screen manager.
#pragma once
#include <cstdint>
#include <string>

#include "engine/core/KApp.h"

class CKGameInterface;
class CKSpline;

// The player flight states: spawned, flying in, transformation requested,
// arriving (landing form), playing, transforming, playing transformed.
enum PlayerFlightState {
    kFlightSpawned = 0,
    kFlightFlyIn = 1,
    kFlightTransformRequested = 2,
    kFlightArriving = 3,
    kFlightPlaying = 4,
    kFlightTransforming = 5,
    kFlightPlayingTransformed = 6,
};

// Keyboard movement of a player's ship by whole axes (-1, 0, +1).
void MovePlayer1ByKeys(int axisX, int axisY, float dt);
void MovePlayer2ByKeys(int axisX, int axisY, float dt);
// Fire flag on (or off) for the player's ship and every one of its wingmen.
void StartPlayer1Fire();
void StartPlayer2Fire();
void StopPlayer1Fire();
void StopPlayer2Fire();
// Every wingman of the player orbits the player ship's position.
void SetPlayer1WingmenCentre();
void SetPlayer2WingmenCentre();

class Game : public CKApp {
public:
    static constexpr int kSplineCount = 10;

    Game();
    ~Game() override;

    HRESULT Init(HINSTANCE instance, const std::string& title) override;
    HRESULT Frame() override;
    void Shutdown() override;

    static void StartGame(int level);

    // Player control (GamePlayer.cpp): the flight-state step of each player,
    // then reading the device and moving the ship.
    void UpdatePlayer1(float dt);
    void UpdatePlayer2(float dt);
    void ControlPlayer1(float dt);
    void ControlPlayer2(float dt);
    void ReadPlayer1Keys();
    void ReadPlayer2Keys();
    void ReadPlayer1Mouse();
    void ReadPlayer2Mouse();
    void MovePlayer1ToPoint(int x, int y, float dt);
    void MovePlayer2ToPoint(int x, int y, float dt);
    // Forgets what the player's device said last: no key held, and the
    // pointer target on the ship (on its landing point while it flies in).
    // Used when the control mode changes and when a level starts, so that
    // nothing read for the other device or in an earlier level steers it.
    void ResetPlayerControl(int player);
    // A ship spawned: the keyboard's axes start from rest, as a key may
    // have been let go while no ship flew; the pointer target stays where
    // the mouse last pointed in this level and mode, and is the landing
    // point only when no ship has flown in them yet.
    void StartNewShipControl(int player);

    float GetPlayer1X() const { return m_Player1X; }
    float GetPlayer1Y() const { return m_Player1Y; }
    float GetPlayer2X() const { return m_Player2X; }
    float GetPlayer2Y() const { return m_Player2Y; }
    int GetPlayer1SavedType() const { return m_Player1SavedType; }
    int GetPlayer2SavedType() const { return m_Player2SavedType; }

    CKGameInterface* GetInterface() const { return m_Interface; }
    // The i-th flight path, "spline<i>.spl" for i from 1 to 10; null before
    // Init and for any other number.
    CKSpline* GetSpline(int i) const { return i >= 1 && i <= kSplineCount ? m_Splines[i - 1] : nullptr; }

protected:
    // Follows the settings that the options screen changes during a paused
    // level: the control mode, and leaving two-player mode.
    void FollowSettings();
    // What the game adds to the engine's start-up: the random seed, the
    // flight paths and the screen manager with its screens.
    void InitGame();
    // Draws and presents the start-up picture alone, between the loading of
    // the screens it needs and of the others.
    virtual void PresentFirstPicture();

private:
    CKGameInterface* m_Interface = nullptr;
    float m_Player1X = 0.0f, m_Player1Y = 0.0f;
    float m_Player2X = 0.0f, m_Player2Y = 0.0f;
    CKSpline* m_Splines[kSplineCount] = {};
    int m_Player1SavedType = 0;
    int m_Player2SavedType = 0;
    // The pointer target of each player is one the mouse aimed in this
    // level and control mode (player 1 at index 0).
    bool m_PointerKept[2] = {};
    // The control mode and player count the last frame ran with.
    int32_t m_SeenUseMouse = 1;
    int32_t m_SeenTwoPlayers = 0;
};
