/*
 * Moves the level screen's pooled wrecks (corpses) each frame, together with the gravity beam that
 * carries them. A corpse's state drives it: 0 is an idle pool slot, 1 flies free, and 2 or 3
 * orbits player 1 or 2 after that player's grab caught it. Update advances both beams first, then
 * moves every corpse according to its state, then animates and draws the free ones; orbiting ones
 * draw themselves as they move. The per-player values are reached through a Grabber of references
 * into the world's globals, so writes here change the world.
 */
#include "game/play/KWreckFlight.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KConfig.h"
#include "engine/core/KParser.h"
#include "engine/ui/KWindow.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"
#include "platform/system/MsRand.h"

namespace {

// Gives 0 for a MsRand result of 0 and 1 for 32767.
float Random01() { return static_cast<float>(MsRand() / 32767.0); }

// The per-player globals of the grab and the beam.
struct Grabber {
    // The ship pointer is a copy taken when the Grabber is built. Every other world value is a
    // reference, so assigning g.mass or g.beam writes the global.
    CKShip* ship;
    uint8_t& grab;
    uint8_t& beam;
    D3DXVECTOR2& beamPos;
    float& reach;
    float& mass;
    std::vector<CKShip*>& wingmen;
    float lift;  // the orbit centre above the ship
    int state;   // the wreck state of a wreck orbiting this player
};

// Player 2's orbit centre sits on the ship (lift 0) and player 1's 10 units above it. Any number
// other than 2 gives player 1.
Grabber PlayerGrabber(int player) {
    if (player == 2)
        return {g_Player2Ship, g_Player2Grab,  g_Player2BeamActive, g_Player2BeamPos, g_Player2Reach,
                g_Player2CarriedMass, g_Player2Wingmen, 0.0f, 3};
    return {g_Player1Ship, g_Player1Grab,  g_Player1BeamActive, g_Player1BeamPos, g_Player1Reach,
            g_Player1CarriedMass, g_Player1Wingmen, 10.0f, 2};
}

// A fragment touching the side: the wingmen first, then the ship.
bool TouchesSide(std::vector<CKShip*>& wingmen, CKShip* ship, const D3DXVECTOR2& pos, float radius) {
    for (CKShip* wingman : wingmen)
        if (wingman && CollideWithShip(wingman, &pos, radius, 0.0f) > 0.0f) return true;
    return ship && CollideWithShip(ship, &pos, radius, 0.0f) != 0.0f;
}

}  // namespace

// Both components scale with the corpse's y, and type 1 halves them. For example, with y = 200, u
// = 0 and a type other than 1: vx = -100 and vy = -600. With u = 1, vy is -540; type 1 gives -50
// and -300.
D3DXVECTOR2 CorpseLaunchVelocity(const Corpse& corpse) {
    const double u = MsRand() / 32767.0;
    const double k = corpse.type == 1 ? 2.0 : 1.0;
    const double y = corpse.y;
    return D3DXVECTOR2(static_cast<float>((-0.5 * y) / k),
                       static_cast<float>(-((0.5 * y + 500.0) * (1.0 - 0.1 * u)) / k));
}

// These types burn as they fly: UpdateFree moves them on a fixed path with explosions, and neither
// gravity nor bullets affect them.
bool IsWreckCorpseType(int type) { return type == 3 || (type >= 6 && type <= 16); }

CKWreckFlight::CKWreckFlight(CKShipRenderer& screen) : m_Screen(screen) {}

// Takes the first idle corpse in the type's pool and launches it from pos. A missing pool, or one
// with every corpse busy, starts nothing. Type 2 starts at rest.
void CKWreckFlight::Start(int type, const D3DXVECTOR2& pos) {
    auto it = m_Screen.GetCorpses().find(type);
    if (it == m_Screen.GetCorpses().end()) return;
    for (Corpse& corpse : it->second) {
        if (corpse.state != 0) continue;
        corpse.sprite.SetRotation(0.0f);
        corpse.state = 1;
        corpse.age = 0.0f;
        corpse.hits = 0;
        corpse.x = pos.x;
        corpse.y = pos.y;
        if (type == 2) {
            corpse.vx = corpse.vy = 0.0f;
        } else {
            const D3DXVECTOR2 v = CorpseLaunchVelocity(corpse);
            corpse.vx = v.x;
            corpse.vy = v.y;
        }
        return;
    }
}

// For example, Release(2) sets all of player 1's orbiting wrecks flying free.
void CKWreckFlight::Release(int state) {
    for (auto& [type, pool] : m_Screen.GetCorpses())
        for (Corpse& corpse : pool)
            if (corpse.state == state) corpse.state = 1;
}

// Each flying beam moves right at 800 per second and ends once its head is beyond the right edge
// by its reach. With a width of 640 and a reach of 60, it ends at x >= 700.
void CKWreckFlight::UpdateBeams(float dt, bool ended[2]) {
    const float width = static_cast<float>(g_Config.ScreenWidth);
    for (int player = 1; player <= 2; ++player) {
        // Cleared for both players first, so a skipped player 2 reads false in Update.
        ended[player - 1] = false;
        if (player == 2 && !g_Config.TwoPlayers) continue;
        Grabber g = PlayerGrabber(player);
        if (!g.beam) continue;
        g.beamPos.x += 800.0f * dt;
        if (g.beamPos.x >= width + g.reach) {
            g.mass = 0.0f;
            g.beam = 0;
            if (player == 1 && g_GravSprite) g_GravSprite->SetPosition(D3DXVECTOR2(-100.0f, 0.0f));
            ended[player - 1] = true;
        }
        for (CKShip* enemy : g_Enemies) {
            // Each enemy the beam touches frees the first orbiting wreck in map order and removes
            // its mass. The reach becomes the largest orbit radius plus radius among the wrecks
            // left, or 0 when none remain.
            if (!enemy || CollideWithShip(enemy, &g.beamPos, g.reach, g.mass) == 0.0f) continue;
            // The first orbiting wreck flies off; the reach shrinks to the
            // wrecks still orbiting after it.
            bool released = false;
            float reach = 0.0f;
            for (auto& [type, pool] : m_Screen.GetCorpses()) {
                for (Corpse& corpse : pool) {
                    if (corpse.state != g.state) continue;
                    if (!released) {
                        corpse.state = 1;
                        g.mass -= corpse.mass;
                        released = true;
                    } else {
                        reach = std::max(reach, corpse.orbitRadius + corpse.radius);
                    }
                }
            }
            if (released) g.reach = reach;
        }
    }
}

// While the wreck is carried, the orbit centre follows the ship at lift above it. With the beam
// flying, the centre is the beam head, the wreck turns twice as fast, and its radius swings with
// sin(5·age). Angle 0 rotates (0,-1) to itself, which puts the wreck straight above the centre.
void CKWreckFlight::UpdateOrbiting(Corpse& corpse, int player, bool beamEnded, float dt) {
    Grabber g = PlayerGrabber(player);
    const bool flying = g.beam != 0;
    const float k = flying ? 2.0f : 1.0f;
    if (g.ship && !flying && !beamEnded) {
        const D3DXVECTOR2& p = g.ship->GetPosition();
        g.beamPos = D3DXVECTOR2(p.x, p.y - g.lift);
    }
    const float turn = 5.0f * dt * k * corpse.angularSpeed;
    corpse.orbitAngle += turn;
    D3DXMATRIX rotation;
    D3DXMatrixRotationZ(&rotation, corpse.orbitAngle);
    const D3DXVECTOR3 up(0.0f, -1.0f, 0.0f);
    D3DXVECTOR3 dir;
    D3DXVec3TransformCoord(&dir, &up, &rotation);
    const float s = flying ? std::sin(5.0f * corpse.age) : 1.0f;
    corpse.x = g.beamPos.x + s * corpse.orbitRadius * dir.x;
    corpse.y = g.beamPos.y + s * corpse.orbitRadius * dir.y;
    corpse.sprite.SetRotation(corpse.sprite.GetRotation() + turn);
    corpse.age += dt;
    corpse.sprite.Animate(0.0f);
    Draw(corpse);
    // The wreck goes free after being drawn at its orbit place this frame.
    if (beamEnded || (!flying && !g.ship)) corpse.state = 1;
}

void CKWreckFlight::UpdateFree(Corpse& corpse, float dt) {
    corpse.age += dt;
    if (corpse.type == 2) {
        // Type 2's motion depends only on its position. At y = 100, x grows by 50·dt and y by
        // 200·dt.
        corpse.x += dt * 0.5f * corpse.y;
        corpse.y += dt * (0.5f * corpse.y + 150.0f);
        return;
    }
    if (IsWreckCorpseType(corpse.type)) {
        if (corpse.type == 16) {
            corpse.x += 300.0f * dt;
        } else {
            corpse.x += dt * (-0.5f * corpse.y);
            corpse.y += dt * (corpse.y / 3.0f + 100.0f);
        }
        // Every 0.05 s of age, a burning wreck adds 0.1 shake and an explosion at a random point
        // within its radius square. Age is reset after each explosion.
        if (corpse.age > 0.05f) {
            g_ShakeAmount = std::min(g_ShakeAmount + 0.1f, 1.0f);
            const float u = Random01();
            const float v = Random01();
            m_Screen.StartExplosion(corpse.explosionType, D3DXVECTOR2(corpse.x + (2.0f * u - 1.0f) * corpse.radius,
                                                             corpse.y + (2.0f * v - 1.0f) * corpse.radius));
            corpse.age = 0.0f;
        }
        return;
    }

    const D3DXVECTOR2 pos(corpse.x, corpse.y);
    bool skipGravity = false;
    for (int player = 1; player <= 2 && !skipGravity; ++player) {
        Grabber g = PlayerGrabber(player);
        // A ship catches a corpse only while its grab flag is set and no beam flies, never for
        // type 5, and only after 0.2 s of flight. Player 1 is tried first, and the first catch
        // ends the loop.
        if (!g.ship || !g.grab || g.beam || corpse.type == 5 || corpse.age <= 0.2f) continue;
        if (CollideWithShip(g.ship, &pos, corpse.radius, 0.0f) == 0.0f) continue;
        g.mass += corpse.mass;
        corpse.state = g.state;
        const D3DXVECTOR2 d = g.ship->GetPosition() - pos;
        corpse.orbitRadius = std::sqrt(d.x * d.x + d.y * d.y);
        // A zero radius passes 0 here instead of dividing by zero.
        corpse.orbitAngle = SafeAcos(corpse.orbitRadius > 0.0f ? d.y / corpse.orbitRadius : 0.0f);
        g.reach = std::max(g.reach, corpse.radius + corpse.orbitRadius);
        corpse.angularSpeed = 1.0f + Random01();
        skipGravity = true;
    }
    // Bullets never stop a wreck with hitPoints -1. A hit relaunches the wreck and sends a type 5
    // fragment from the same point. Past hitPoints hits, the wreck explodes and is moved to y
    // 10000, which the next Update treats as gone.
    if (!skipGravity && corpse.hitPoints != -1 && corpse.age > 0.2f &&
        CollideBullets(g_PlayerBullets, &pos, corpse.radius, nullptr, &pos) != 0.0f) {
        corpse.age = 0.0f;
        const D3DXVECTOR2 v = CorpseLaunchVelocity(corpse);
        corpse.vx = v.x;
        corpse.vy = v.y;
        corpse.hits += 1;
        if (corpse.hits > corpse.hitPoints) {
            m_Screen.StartExplosion(corpse.explosionType, pos);
            corpse.y = 10000.0f;
        }
        Start(5, pos);
        skipGravity = true;
    }
    // With vy at 0 and 60 updates per second, one update leaves vy at about 15.0.
    if (!skipGravity) corpse.vy += dt * (corpse.type == 5 ? 700.0f : 900.8f);
    corpse.x += corpse.vx * dt;
    corpse.y += corpse.vy * dt;

    // A type 5 fragment that touches player 1's wingmen or ship, or player 2's in a two-player
    // game, explodes, leaves at y 10000 and adds 1 to the score.
    if (corpse.type != 5) return;
    const D3DXVECTOR2 now(corpse.x, corpse.y);
    bool scored = TouchesSide(g_Player1Wingmen, g_Player1Ship, now, corpse.radius);
    if (!scored && g_Config.TwoPlayers) scored = TouchesSide(g_Player2Wingmen, g_Player2Ship, now, corpse.radius);
    if (scored) {
        m_Screen.StartExplosion(corpse.explosionType, now);
        corpse.y = 10000.0f;
        m_Screen.SetScore(g_Score + 1);
    }
}

void CKWreckFlight::Draw(Corpse& corpse) {
    // Binding comes first because SetPosition centres the current window. The frame is -1 when the
    // sprite is not in frame mode.
    m_Screen.BindSpriteWindow(&corpse.sprite, "corpse%d_%d", corpse.type, corpse.sprite.GetCurrentFrame(), 2);
    corpse.sprite.SetPosition(D3DXVECTOR2(corpse.x, corpse.y));
    if (CKWindow* window = corpse.sprite.GetCurrentWindow()) window->SetVisible(true);
}

void CKWreckFlight::Update(float dt) {
    bool ended[2];
    UpdateBeams(dt, ended);
    const float width = static_cast<float>(g_Config.ScreenWidth);
    const float height = static_cast<float>(g_Config.ScreenHeight);
    for (auto& [type, pool] : m_Screen.GetCorpses()) {
        for (Corpse& corpse : pool) {
            if (corpse.state == 2 || corpse.state == 3) {
                const int player = corpse.state == 2 ? 1 : 2;
                UpdateOrbiting(corpse, player, ended[player - 1], dt);
            } else if (corpse.y > height + 300.0f || corpse.x > width + 300.0f || corpse.state != 1) {
                if (CKWindow* window = corpse.sprite.GetCurrentWindow()) window->SetVisible(false);
                corpse.state = 0;
            } else {
                UpdateFree(corpse, dt);
            }
        }
    }
    // A separate pass, so that corpses started during the first pass, such as type 5 fragments,
    // are drawn this frame too.
    for (auto& [type, pool] : m_Screen.GetCorpses()) {
        for (Corpse& corpse : pool) {
            if (corpse.state != 1) continue;
            corpse.sprite.Animate(dt);
            Draw(corpse);
        }
    }
}

// Only player 1 has the grav sprite. It spins above the ship at 6 radians per second while the
// grab is held, and follows the beam head at 10 per second while a loaded beam flies. Otherwise it
// is parked at (-100, 0).
void CKWreckFlight::UpdateGravSprite(float dt) {
    if (!g_GravSprite) return;
    if (g_Player1Grab && g_Player1Ship) {
        m_Screen.BindSpriteWindow(g_GravSprite, "grav", 0, 0, 1);
        g_GravSprite->SetRotation(g_GravSprite->GetRotation() + 6.0f * dt);
        const D3DXVECTOR2& p = g_Player1Ship->GetPosition();
        g_GravSprite->SetPosition(D3DXVECTOR2(p.x, p.y - 10.0f));
        g_GravSprite->Animate(dt);
    } else if (g_Player1BeamActive && g_Player1CarriedMass > 0.0f) {
        m_Screen.BindSpriteWindow(g_GravSprite, "grav", 0, 0, 1);
        g_GravSprite->SetRotation(g_GravSprite->GetRotation() + 10.0f * dt);
        g_GravSprite->SetPosition(g_Player1BeamPos);
        g_GravSprite->Animate(dt);
    } else {
        g_GravSprite->SetPosition(D3DXVECTOR2(-100.0f, 0.0f));
    }
}
