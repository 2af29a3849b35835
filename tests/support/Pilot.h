// A test pilot for player 1: it steers the ship with the same "keyboard"
// commands the input posts for a player, fires all the time as a player
// does, and either cannot die (to prove a level can be finished) or dodges
// bullets and ships and lines up with enemies (to measure difficulty). A
// collecting pilot also lines up with wrecks it can shoot and flies into
// the fragments they throw, when that is safe (to measure the score).
// Test code only: the game never links it.
#pragma once
#include <array>

#include "platform/graphics/D3DX9Math.h"

class CKPilot {
public:
    enum Mode { kInvulnerable, kMortal };

    explicit CKPilot(Mode mode, bool collects = false);

    // Posts this frame's commands; call between two frames (a command
    // posted there is seen during the next frame). The keyboard must be
    // player 1's device (UseMouse 0).
    void Steer();
    // Releases every held key.
    void Release();

    Mode GetMode() const { return m_Mode; }
    bool Collects() const { return m_Collects; }

private:
    // The height the ship should fly at: in line with an enemy ahead and,
    // for a mortal pilot, clear of what is coming.
    float ChooseHeight() const;
    // What threatens a ship of the radius that heads from its height to y
    // at the given speed (0: stays at y) within the look-ahead.
    float Danger(float x, float y, float radius, float fromY = 0.0f, float speed = 0.0f) const;
    // The height to fly at to shoot the wreck it can hit first, if any.
    bool AimAtWreck(float& y) const;
    // Where the ship should go to meet the fragment it can reach first, if
    // any it can reach safely.
    bool ChooseFragment(D3DXVECTOR2& target) const;
    void Hold(int key, bool held);

    Mode m_Mode;
    bool m_Collects;
    // left, right, up, down
    std::array<bool, 4> m_Held{};
};
