// The level file reader on any bytes: every count is held to what the text
// can hold, and the script the level screen builds from it is cleared again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/play/KLevelDef.h"
#include "game/play/KShipRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // An exact-size copy, so that any read past the end is caught.
    std::vector<char> copy(data, data + size);
    const LevelDef level = ReadLevelDef(copy.data(), copy.size());
    // Every entry takes at least one line of at least one byte.
    const size_t most = size + 1;
    if (level.layers.size() > most || level.schedule.size() > most || level.bonuses.size() > most)
        __builtin_trap();
    if (!(level.length >= 0.0f)) __builtin_trap();
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    screen->StartLevelScript(level);
    if (screen->GetLayers().size() != level.layers.size() || screen->GetSchedule().size() != level.schedule.size())
        __builtin_trap();
    screen->ClearLevelScript();
    return 0;
}
