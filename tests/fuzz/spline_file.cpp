// Any bytes as a path file, then the queries a path follower and the
// nearest-point searches make: nothing may read beyond the data, hang or
// leave the node ring broken.
#include <cstddef>
#include <cstdint>

#include "engine/graphics/KSpline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CKSpline path;
    path.LoadFromMemory(data, size);
    if (path.GetRingSize() > CKSpline::kMaxNodes) __builtin_trap();

    const float total = path.GetTotalLength();
    D3DXVECTOR3 position(0.0f, 0.0f, 0.0f), direction(0.0f, 0.0f, 0.0f);
    const float distances[] = {0.0f, 1.0f, total * 0.5f, total, total * 2.5f + 3.0f, -4.0f, 1.0e30f};
    for (float d : distances) path.GetPoint(d, &position, &direction);

    // The sampling search steps half a unit at a time: kept to paths of
    // playfield size so that each input stays quick.
    const float point[3] = {320.0f, 240.0f, 0.0f};
    if (total < 5000.0f) {
        float offset = 0.0f;
        path.FindNearest(point, &offset);
    }
    if (SplineNode* node = path.GetFirstNode()) {
        float value = 40.0f;
        path.FindNearestNode(point, &value, 2, &node);
        if (!node) __builtin_trap();
    }
    return 0;
}
