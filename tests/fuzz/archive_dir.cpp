// Archive directories straight from the bytes, as unscrambled directory
// buffers and as whole scrambled archive files.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/KArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::map<std::string, ArchiveEntry> files;
    // The directory as given, in an archive a little larger than it.
    uint64_t fileSize = 8 + size + 256;
    bool ok = ParseArchiveDirectoryBuffer(data, size, fileSize, files);
    if (!ok && !files.empty()) __builtin_trap();
    for (const auto& [path, entry] : files) {
        (void)path;
        if (static_cast<uint64_t>(entry.offset) + entry.size > fileSize) __builtin_trap();
    }
    // The same bytes as an archive file: magic and size, then a scrambled
    // directory, the way MountArchives reads it.
    if (size >= 8) {
        uint32_t magic, dirSize;
        std::memcpy(&magic, data, 4);
        std::memcpy(&dirSize, data + 4, 4);
        if (dirSize <= size - 8) {
            std::vector<uint8_t> dir(data + 8, data + 8 + dirSize);
            Unscramble(dir);
            ParseArchiveDirectoryBuffer(dir.data(), dir.size(), size, files);
        }
    }
    int32_t number;
    ParseArchiveName(std::string(reinterpret_cast<const char*>(data), size < 64 ? size : 64), &number);
    return 0;
}
