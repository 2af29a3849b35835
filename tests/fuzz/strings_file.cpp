// The strings file reader.
#include <cstdint>
#include <string>

#include "engine/loader/KLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CKLoader loader;
    loader.ReadStrings(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    // Only an empty key holding text leads to a lookup of "missing".
    for (const auto& [key, text] : g_StringTable)
        if (key.empty() && !text.empty()) GetString("missing");
    // The table is global, so one input's strings must not carry into the next.
    g_StringTable.clear();
    return 0;
}
