// Any bytes as "waves.txt", then the placement of a ship of every wave:
// nothing may read beyond the data, hang on an area that has no off-screen
// point, or lose a path.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/play/KEnemyWave.h"
#include "platform/system/MsRand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MsSrand(1);
    CKEnemyWave::LoadWavesFromMemory(reinterpret_cast<const char*>(data), size);
    std::vector<int> ids;
    for (const auto& [id, def] : g_WaveDefs) ids.push_back(id);
    for (size_t i = 0; i < ids.size() && i < 64; ++i) {
        CKEnemyWave wave(ids[i]);
        const D3DXVECTOR2 p = wave.ChoosePosition(16.0f);
        if (wave.GetDef().fixedPosition == 0 && std::isnan(p.y) && std::isfinite(wave.GetDef().y1) &&
            std::isfinite(wave.GetDef().y2))
            __builtin_trap();
    }
    CKEnemyWave::ClearWaves();
    return 0;
}
