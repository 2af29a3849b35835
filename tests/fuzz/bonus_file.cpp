// Any bytes as "bonus.txt", then a drop of every definition left to drift:
// nothing may read beyond the data, hang, or leave a bonus that never goes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/play/KBonus.h"
#include "game/play/KShipRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoadBonusesFromMemory(reinterpret_cast<const char*>(data), size);
    float x = 0.0f;
    for (const auto& [id, def] : g_BonusDefs) {
        if (x > 640.0f) break;
        const D3DXVECTOR2 position(x += 40.0f, 240.0f);
        DropBonus(id, &position);
    }
    for (int step = 0; step < 50; ++step) UpdateBonuses(0.1f);
    ClearBonuses(g_Bonuses);
    g_BonusDefs.clear();
    CKShipRenderer::GetInstance()->SetDrops(0.0f);
    return 0;
}
