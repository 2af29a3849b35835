// Game archives ("data\game<N>.dat") and the byte-wise file scrambling.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "platform/Win32.h"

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

HRESULT MountArchives();
bool ArchiveNumberGreater(const GameArchive& a, const GameArchive& b);
void Scramble(std::vector<uint8_t>& data);
void Unscramble(std::vector<uint8_t>& data);
void UnscrambleBuffer(uint8_t* data, int n);
