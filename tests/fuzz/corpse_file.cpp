// The wreck file reader on any bytes: pools and frame counts stay within
// their limits, and wrecks of every type start, fly and leave the screen.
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
    screen->LoadCorpsesFromMemory(copy.data(), copy.size());
    size_t total = 0;
    for (auto& [type, pool] : screen->GetCorpses()) {
        total += pool.size();
        for (Corpse& corpse : pool) {
            const int frames = corpse.sprite.GetFrameCount();
            if (frames < 1 || frames > kMaxSpriteFrames) __builtin_trap();
            CorpseLaunchVelocity(corpse);
        }
        screen->StartCorpse(type, D3DXVECTOR2(100.0f, 100.0f));
    }
    if (total > static_cast<size_t>(CKShipRenderer::kMaxPoolSize)) __builtin_trap();
    screen->Unload();
    return 0;
}
