// Explosions and wrecks: the two pools of the level screen, filled at every
// level start from "boom.txt" and "corpse.txt", and the wrecks' flight,
// hits, fragments, scoring and the gravity grab and beam.
#include <algorithm>
#include <cmath>

#include "engine/core/KConfig.h"
#include "engine/core/KParser.h"
#include "engine/ui/KWindow.h"
#include "game/play/KDefReader.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"
#include "platform/system/MsRand.h"

namespace {

float Random01() { return static_cast<float>(MsRand() / 32767.0); }

// The per-player globals of the grab and the beam.
struct Grabber {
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

D3DXVECTOR2 CorpseLaunchVelocity(const Corpse& corpse) {
    const double u = MsRand() / 32767.0;
    const double k = corpse.type == 1 ? 2.0 : 1.0;
    const double y = corpse.y;
    return D3DXVECTOR2(static_cast<float>((-0.5 * y) / k),
                       static_cast<float>(-((0.5 * y + 500.0) * (1.0 - 0.1 * u)) / k));
}

bool IsWreckCorpseType(int type) { return type == 3 || (type >= 6 && type <= 16); }

void CKShipRenderer::LoadExplosions(const std::string& name) {
    std::vector<char> text;
    if (ReadDataFile(name, text)) LoadExplosionsFromMemory(text.data(), text.size());
}

size_t CKShipRenderer::PoolRoom(size_t pooled, int asked, const std::string& what) {
    const size_t room = kMaxPoolSize - std::min(pooled, kMaxPoolSize);
    const size_t size = static_cast<size_t>(std::max(asked, 0));
    if (size > room) ReportOnce(what + " held to the pool limit");
    return std::min(size, room);
}

void CKShipRenderer::LoadExplosionsFromMemory(const char* text, size_t size) {
    CKDefReader reader(text ? text : "", text ? size : 0u);
    size_t pooled = 0;
    reader.List([&] {
        SpriteInstance instance;
        instance.templateId = reader.Int();
        const int frames = reader.FrameCount();
        const float frameTime = reader.Float();
        const size_t copies = PoolRoom(pooled, reader.Int(), "Explosion " + std::to_string(instance.templateId));
        instance.sprite.SetFrameCount(frames);
        instance.sprite.SetFrameTime(frameTime);
        // Every pooled explosion plays once from the start of the level.
        instance.sprite.SetOneShot(true, true);
        std::vector<SpriteInstance>& pool = m_Explosions[instance.templateId];
        pool.insert(pool.end(), copies, instance);
        pooled += copies;
    });
}

void CKShipRenderer::LoadCorpses(const std::string& name) {
    std::vector<char> text;
    if (ReadDataFile(name, text)) LoadCorpsesFromMemory(text.data(), text.size());
}

void CKShipRenderer::LoadCorpsesFromMemory(const char* text, size_t size) {
    CKDefReader reader(text ? text : "", text ? size : 0u);
    size_t pooled = 0;
    reader.List([&] {
        Corpse corpse;
        corpse.type = reader.Int();
        const int frames = reader.FrameCount();
        const float frameTime = reader.Float();
        corpse.radius = reader.Float();
        corpse.hitPoints = reader.Int();
        corpse.explosionType = reader.Int();
        corpse.mass = reader.Float();
        const size_t copies = PoolRoom(pooled, reader.Int(), "Wreck " + std::to_string(corpse.type));
        corpse.sprite.SetFrameCount(frames);
        corpse.sprite.SetFrameTime(frameTime);
        corpse.x = 0.0f;
        corpse.y = static_cast<float>(g_Config.ScreenHeight) + 301.0f;
        corpse.state = 0;
        std::vector<Corpse>& pool = m_Corpses[corpse.type];
        pool.insert(pool.end(), copies, corpse);
        pooled += copies;
    });
}

void CKShipRenderer::ReleasePools() {
    for (auto& [type, pool] : m_Explosions)
        for (SpriteInstance& instance : pool) instance.sprite.Release();
    for (auto& [type, pool] : m_Corpses)
        for (Corpse& corpse : pool) corpse.sprite.Release();
    m_Explosions.clear();
    m_Corpses.clear();
}

void CKShipRenderer::StartExplosion(int type, const D3DXVECTOR2& pos) {
    auto it = m_Explosions.find(type);
    if (it == m_Explosions.end()) return;
    for (SpriteInstance& instance : it->second) {
        if (instance.sprite.IsPlaying()) continue;
        instance.x = pos.x;
        instance.y = pos.y;
        instance.sprite.SetOneShot(true, true);
        return;
    }
}

void CKShipRenderer::StartCorpse(int type, const D3DXVECTOR2& pos) {
    auto it = m_Corpses.find(type);
    if (it == m_Corpses.end()) return;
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

void CKShipRenderer::DrawExplosions(float dt) {
    for (auto& [type, pool] : m_Explosions) {
        for (SpriteInstance& instance : pool) {
            // An explosion that ends in this update still shows its last
            // frame, at its own place, for this update; one that had ended
            // before has hidden itself, and binding it would show a fresh
            // clone.
            const bool wasPlaying = instance.sprite.IsPlaying();
            instance.sprite.Animate(dt);
            if (instance.sprite.IsOneShot() && !wasPlaying) continue;
            BindSpriteWindow(&instance.sprite, "boom%d_%d", type, instance.sprite.GetCurrentFrame(), 2);
            instance.sprite.SetPosition(D3DXVECTOR2(instance.x, instance.y));
        }
    }
}

void CKShipRenderer::ReleaseCorpses(int state) {
    for (auto& [type, pool] : m_Corpses)
        for (Corpse& corpse : pool)
            if (corpse.state == state) corpse.state = 1;
}

void CKShipRenderer::UpdateBeams(float dt, bool ended[2]) {
    const float width = static_cast<float>(g_Config.ScreenWidth);
    for (int player = 1; player <= 2; ++player) {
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
            if (!enemy || CollideWithShip(enemy, &g.beamPos, g.reach, g.mass) == 0.0f) continue;
            // The first orbiting wreck flies off; the reach shrinks to the
            // wrecks still orbiting after it.
            bool released = false;
            float reach = 0.0f;
            for (auto& [type, pool] : m_Corpses) {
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

void CKShipRenderer::UpdateOrbitingCorpse(Corpse& corpse, int player, bool beamEnded, float dt) {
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
    DrawCorpse(corpse);
    if (beamEnded || (!flying && !g.ship)) corpse.state = 1;
}

void CKShipRenderer::UpdateFreeCorpse(Corpse& corpse, float dt) {
    corpse.age += dt;
    if (corpse.type == 2) {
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
        if (corpse.age > 0.05f) {
            g_ShakeAmount = std::min(g_ShakeAmount + 0.1f, 1.0f);
            const float u = Random01();
            const float v = Random01();
            StartExplosion(corpse.explosionType, D3DXVECTOR2(corpse.x + (2.0f * u - 1.0f) * corpse.radius,
                                                             corpse.y + (2.0f * v - 1.0f) * corpse.radius));
            corpse.age = 0.0f;
        }
        return;
    }

    const D3DXVECTOR2 pos(corpse.x, corpse.y);
    bool skipGravity = false;
    for (int player = 1; player <= 2 && !skipGravity; ++player) {
        Grabber g = PlayerGrabber(player);
        if (!g.ship || !g.grab || g.beam || corpse.type == 5 || corpse.age <= 0.2f) continue;
        if (CollideWithShip(g.ship, &pos, corpse.radius, 0.0f) == 0.0f) continue;
        g.mass += corpse.mass;
        corpse.state = g.state;
        const D3DXVECTOR2 d = g.ship->GetPosition() - pos;
        corpse.orbitRadius = std::sqrt(d.x * d.x + d.y * d.y);
        corpse.orbitAngle = SafeAcos(corpse.orbitRadius > 0.0f ? d.y / corpse.orbitRadius : 0.0f);
        g.reach = std::max(g.reach, corpse.radius + corpse.orbitRadius);
        corpse.angularSpeed = 1.0f + Random01();
        skipGravity = true;
    }
    if (!skipGravity && corpse.hitPoints != -1 && corpse.age > 0.2f &&
        CollideBullets(g_PlayerBullets, &pos, corpse.radius, nullptr, &pos) != 0.0f) {
        corpse.age = 0.0f;
        const D3DXVECTOR2 v = CorpseLaunchVelocity(corpse);
        corpse.vx = v.x;
        corpse.vy = v.y;
        corpse.hits += 1;
        if (corpse.hits > corpse.hitPoints) {
            StartExplosion(corpse.explosionType, pos);
            corpse.y = 10000.0f;
        }
        StartCorpse(5, pos);
        skipGravity = true;
    }
    if (!skipGravity) corpse.vy += dt * (corpse.type == 5 ? 700.0f : 900.8f);
    corpse.x += corpse.vx * dt;
    corpse.y += corpse.vy * dt;

    if (corpse.type != 5) return;
    const D3DXVECTOR2 now(corpse.x, corpse.y);
    bool scored = TouchesSide(g_Player1Wingmen, g_Player1Ship, now, corpse.radius);
    if (!scored && g_Config.TwoPlayers) scored = TouchesSide(g_Player2Wingmen, g_Player2Ship, now, corpse.radius);
    if (scored) {
        StartExplosion(corpse.explosionType, now);
        corpse.y = 10000.0f;
        SetScore(g_Score + 1);
    }
}

void CKShipRenderer::DrawCorpse(Corpse& corpse) {
    BindSpriteWindow(&corpse.sprite, "corpse%d_%d", corpse.type, corpse.sprite.GetCurrentFrame(), 2);
    corpse.sprite.SetPosition(D3DXVECTOR2(corpse.x, corpse.y));
    if (CKWindow* window = corpse.sprite.GetCurrentWindow()) window->SetVisible(true);
}

void CKShipRenderer::UpdateCorpses(float dt) {
    bool ended[2];
    UpdateBeams(dt, ended);
    const float width = static_cast<float>(g_Config.ScreenWidth);
    const float height = static_cast<float>(g_Config.ScreenHeight);
    for (auto& [type, pool] : m_Corpses) {
        for (Corpse& corpse : pool) {
            if (corpse.state == 2 || corpse.state == 3) {
                const int player = corpse.state == 2 ? 1 : 2;
                UpdateOrbitingCorpse(corpse, player, ended[player - 1], dt);
            } else if (corpse.y > height + 300.0f || corpse.x > width + 300.0f || corpse.state != 1) {
                if (CKWindow* window = corpse.sprite.GetCurrentWindow()) window->SetVisible(false);
                corpse.state = 0;
            } else {
                UpdateFreeCorpse(corpse, dt);
            }
        }
    }
    for (auto& [type, pool] : m_Corpses) {
        for (Corpse& corpse : pool) {
            if (corpse.state != 1) continue;
            corpse.sprite.Animate(dt);
            DrawCorpse(corpse);
        }
    }
}

void CKShipRenderer::UpdateGravSprite(float dt) {
    if (!g_GravSprite) return;
    if (g_Player1Grab && g_Player1Ship) {
        BindSpriteWindow(g_GravSprite, "grav", 0, 0, 1);
        g_GravSprite->SetRotation(g_GravSprite->GetRotation() + 6.0f * dt);
        const D3DXVECTOR2& p = g_Player1Ship->GetPosition();
        g_GravSprite->SetPosition(D3DXVECTOR2(p.x, p.y - 10.0f));
        g_GravSprite->Animate(dt);
    } else if (g_Player1BeamActive && g_Player1CarriedMass > 0.0f) {
        BindSpriteWindow(g_GravSprite, "grav", 0, 0, 1);
        g_GravSprite->SetRotation(g_GravSprite->GetRotation() + 10.0f * dt);
        g_GravSprite->SetPosition(g_Player1BeamPos);
        g_GravSprite->Animate(dt);
    } else {
        g_GravSprite->SetPosition(D3DXVECTOR2(-100.0f, 0.0f));
    }
}
