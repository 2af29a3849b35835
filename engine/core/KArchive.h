// Game archives ("data\game<N>.dat") and the byte-wise file scrambling.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "platform/system/Win32.h"

struct ArchiveEntry {
    uint32_t offset = 0;  // absolute offset of the first byte in the archive file
    uint32_t size = 0;
};

struct GameArchive {
    std::map<std::string, ArchiveEntry> files;  // lower-case "data\..." paths
    int32_t number = 0;
    std::string path;  // "Data\" + file name
};

extern std::vector<GameArchive> g_Archives;

// Length of the scrambling key, its terminating zero included.
constexpr int kScrambleKeyLength = 1933;
extern const char g_ScrambleKey[kScrambleKeyLength];

// The magic number at the start of every archive file.
constexpr uint32_t kArchiveMagic = 0xAF1627C4u;
// Folders nested deeper than this make a directory unreadable.
constexpr int kArchiveMaxDepth = 64;

// Finds "data\game*dat" archives and maps their directories into
// g_Archives (highest number first). E_FAIL when one of them could not be
// read ("Cannot read game archive" is logged and its map stays empty); the
// others are mounted all the same.
HRESULT MountArchives();

// Mounts one archive file (any path) under `number` and sorts g_Archives
// again; the same checks and message as MountArchives.
HRESULT MountArchive(const std::string& path, int32_t number);

// Forgets every mounted archive.
void UnmountArchives();

// True when a file name names a game archive ("game", a number, ".dat";
// case-sensitive); the number goes to *number.
bool ParseArchiveName(const std::string& name, int32_t* number);

// A read position in an unscrambled archive directory.
struct ArchiveDirCursor {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

// Reads one directory entry at the cursor and, for a folder, its children,
// adding every file to `files` under lower-case(prefix + name) with the
// absolute offset dataBase + offset. Every read stays inside the directory;
// false (and the cursor left where reading stopped) when the directory
// ends early, nests deeper than kArchiveMaxDepth, or a file lies outside
// the first `fileSize` bytes of the archive.
bool ParseArchiveDirectory(ArchiveDirCursor& cursor, const std::string& prefix,
                           uint64_t dataBase, uint64_t fileSize,
                           std::map<std::string, ArchiveEntry>& files, int depth = 0);

// The whole directory of an archive of `fileSize` bytes whose directory
// (already unscrambled) is `directory`: one root entry. On failure `files`
// is left empty.
bool ParseArchiveDirectoryBuffer(const uint8_t* directory, size_t size, uint64_t fileSize,
                                 std::map<std::string, ArchiveEntry>& files);

bool ArchiveNumberGreater(const GameArchive& a, const GameArchive& b);
void Scramble(std::vector<uint8_t>& data);
void Unscramble(std::vector<uint8_t>& data);
void UnscrambleBuffer(uint8_t* data, int n);
void ScrambleBuffer(uint8_t* data, size_t n);
