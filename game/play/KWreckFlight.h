// The wrecks' flight and the players' gravity grab and beam, for the level
// screen that owns the wreck pool and this object: launching a pooled
// wreck, its fall, drift or trail, hits that break debris into fragments, a
// fragment touched by a player scoring a point, the grab that sets wrecks
// orbiting a player and the beam that throws them forward. The screen's
// StartCorpse, UpdateCorpses, ReleaseCorpses and UpdateGravSprite forward
// here, once per frame from the screen's update.
#pragma once
#include <map>
#include <vector>

#include "game/play/KSprite2D.h"
#include "platform/graphics/D3DX9Math.h"

class CKShipRenderer;

// One pooled wreck.
struct Corpse {
    CKSprite2D sprite;
    float x = 0.0f, y = 0.0f;
    int type = 0;
    float vx = 0.0f, vy = 0.0f;
    float radius = 0.0f;
    int hitPoints = -1;  // hits it survives; -1 = cannot be shot
    int hits = 0;
    int explosionType = 0;
    float mass = 0.0f;
    float age = 0.0f;
    int state = 0;  // 0 idle, 1 free, 2 orbiting player 1, 3 orbiting player 2
    float orbitRadius = 0.0f;
    float orbitAngle = 0.0f;
    float angularSpeed = 1.0f;
};

using CorpsePool = std::map<int, std::vector<Corpse>>;

// The launch velocity of a wreck at its current place.
D3DXVECTOR2 CorpseLaunchVelocity(const Corpse& corpse);
// Wreck types that fall along a fixed path with a trail of puffs.
bool IsWreckCorpseType(int type);

class CKWreckFlight {
public:
    // screen: the owner, whose wreck pool this moves and whose explosions,
    // score and sprite windows it uses.
    explicit CKWreckFlight(CKShipRenderer& screen);

    // Launches an idle wreck of the type from pos; none when all are out.
    void Start(int type, const D3DXVECTOR2& pos);
    // The beams, then every wreck of the pool: orbiting, free or idle.
    void Update(float dt);
    // Every wreck in the state (2 or 3: orbiting a player) flies free.
    void Release(int state);
    // The grab's swirl at player 1's ship, or at the flying beam.
    void UpdateGravSprite(float dt);

private:
    void UpdateBeams(float dt, bool ended[2]);
    void UpdateOrbiting(Corpse& corpse, int player, bool beamEnded, float dt);
    void UpdateFree(Corpse& corpse, float dt);
    void Draw(Corpse& corpse);

    CKShipRenderer& m_Screen;
};
