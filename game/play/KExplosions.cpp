// Explosions and wrecks: the two pools of the level screen, filled at every
// level start from "boom.txt" and "corpse.txt" through one pool reader, and
// the explosions' playing. The wrecks' flight is in KWreckFlight.cpp.
#include <algorithm>

#include "engine/core/KConfig.h"
#include "game/play/KDefReader.h"
#include "game/play/KShipRenderer.h"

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

template <class Item, class ReadFields, class Prepare>
void CKShipRenderer::LoadPool(const char* text, size_t size, std::map<int, std::vector<Item>>& pools,
                              const char* what, ReadFields readFields, Prepare prepare) {
    CKDefReader reader(text ? text : "", text ? size : 0u);
    size_t pooled = 0;
    reader.List([&] {
        Item item;
        const int id = reader.Int();
        const int frames = reader.FrameCount();
        const float frameTime = reader.Float();
        readFields(reader, item);
        const size_t copies = PoolRoom(pooled, reader.Int(), what + std::string(" ") + std::to_string(id));
        item.sprite.SetFrameCount(frames);
        item.sprite.SetFrameTime(frameTime);
        prepare(item, id);
        std::vector<Item>& pool = pools[id];
        pool.insert(pool.end(), copies, item);
        pooled += copies;
    });
}

void CKShipRenderer::LoadExplosionsFromMemory(const char* text, size_t size) {
    LoadPool(
        text, size, m_Explosions, "Explosion", [](CKDefReader&, SpriteInstance&) {},
        [](SpriteInstance& instance, int id) {
            instance.templateId = id;
            // Every pooled explosion plays once from the start of the level.
            instance.sprite.SetOneShot(true, true);
        });
}

void CKShipRenderer::LoadCorpses(const std::string& name) {
    std::vector<char> text;
    if (ReadDataFile(name, text)) LoadCorpsesFromMemory(text.data(), text.size());
}

void CKShipRenderer::LoadCorpsesFromMemory(const char* text, size_t size) {
    LoadPool(
        text, size, m_Corpses, "Wreck",
        [](CKDefReader& reader, Corpse& corpse) {
            corpse.radius = reader.Float();
            corpse.hitPoints = reader.Int();
            corpse.explosionType = reader.Int();
            corpse.mass = reader.Float();
        },
        [](Corpse& corpse, int id) {
            corpse.type = id;
            corpse.x = 0.0f;
            corpse.y = static_cast<float>(g_Config.ScreenHeight) + 301.0f;
            corpse.state = 0;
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
