// Any bytes as "layers.txt", then every set built on a screen that holds
// only some of its windows and scrolled: nothing may read beyond the data,
// hang on an endless offset, or place a window beyond the int range.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/ui/KInterface.h"
#include "engine/ui/KWindow.h"
#include "game/play/KBackLayers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CKBackLayers::LoadLayersFromMemory(reinterpret_cast<const char*>(data), size);
    CKInterface screen;
    for (const char* name : {"a", "a_1", "b", "b_1", "sky", "sky_1"})
        screen.AddWindow(new CKWindow(name, 1024, 64, 0, 0, 1024, 64));
    std::vector<int> ids;
    for (const auto& [id, layers] : g_LayerDefs) ids.push_back(id);
    for (size_t i = 0; i < ids.size() && i < 64; ++i) {
        CKBackLayers set(ids[i], &screen);
        set.SetVisible(true);
        set.SetOffset(i % 2 ? 2560 : 0);
        for (int step = 0; step < 20; ++step) set.Update(0.1f);
        for (const BackLayerTile& tile : set.GetTiles())
            if (!(tile.offset == tile.offset)) __builtin_trap();
    }
    g_LayerDefs.clear();
    return 0;
}
