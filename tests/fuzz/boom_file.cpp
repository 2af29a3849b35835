// The explosion file reader on any bytes: pools and frame counts stay within
// their limits, and every pooled explosion can be started and given back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/play/KDefReader.h"
#include "game/play/KShipRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<char> copy(data, data + size);
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    screen->Unload();
    screen->LoadExplosionsFromMemory(copy.data(), copy.size());
    size_t total = 0;
    for (auto& [type, pool] : screen->GetExplosions()) {
        total += pool.size();
        for (SpriteInstance& instance : pool) {
            const int frames = instance.sprite.GetFrameCount();
            if (frames < 1 || frames > kMaxSpriteFrames) __builtin_trap();
            instance.sprite.Animate(0.05f);
        }
        screen->StartExplosion(type, D3DXVECTOR2(1.0f, 2.0f));
    }
    if (total > static_cast<size_t>(CKShipRenderer::kMaxPoolSize)) __builtin_trap();
    screen->Unload();
    return 0;
}
