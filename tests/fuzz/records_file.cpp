// The high-score file reader on arbitrary bytes: the unscrambled layout
// directly, and the same bytes read as a stored (scrambled) file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KArchive.h"
#include "game/screens/KCredits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    int32_t unlocked = 0;
    std::vector<HighScoreRecord> records;
    // An exact-size copy, so that any read past the end is caught.
    std::vector<uint8_t> copy(data, data + size);
    ParseRecords(copy.empty() ? nullptr : copy.data(), static_cast<uint32_t>(copy.size()), &unlocked, &records);
    size_t total = 0;
    for (const HighScoreRecord& r : records) total += r.name.size() + 4;
    if (total + 4 > size && !records.empty()) __builtin_trap();

    Unscramble(copy);
    records.clear();
    ParseRecords(copy.empty() ? nullptr : copy.data(), static_cast<uint32_t>(copy.size()), &unlocked, &records);
    return 0;
}
