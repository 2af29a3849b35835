// The binary reads of CKFileReader over any bytes, in an order the bytes
// choose: nothing may read beyond the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first bytes pick the operations, the rest is the file.
    size_t ops = data[0] % 16 + 1;
    if (size < 1 + ops) return 0;
    const uint8_t* script = data + 1;
    CKFileReader reader("fuzz.bin", false);
    reader.LoadFromMemory(data + 1 + ops, size - 1 - ops);
    std::vector<uint8_t> buffer;
    for (size_t i = 0; i < ops; ++i) {
        switch (script[i] % 5) {
            case 0: reader.ReadInt(); break;
            case 1: reader.ReadFloat(); break;
            case 2: reader.ReadString(); break;
            case 3:
                buffer.resize(script[i] / 5 * 3);
                reader.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
                break;
            case 4: {
                // A count read from the file drives further reads, as the
                // mesh and record loaders do.
                int32_t count = reader.ReadInt();
                for (int32_t k = 0; k < count && !reader.Failed(); ++k) reader.ReadString();
                break;
            }
        }
        if (reader.GetCursor() > reader.GetSize()) __builtin_trap();
    }
    return 0;
}
