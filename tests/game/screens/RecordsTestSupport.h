// Records files built and read byte by byte: the unscrambled layout of
// Data\records.dat and its scrambled form on disk.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/KArchive.h"
#include "tests/TestFiles.h"

namespace screentest {

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline void PutInt(std::vector<uint8_t>& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

inline void PutRecord(std::vector<uint8_t>& out, const std::string& name, int32_t score) {
    PutInt(out, static_cast<int32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    PutInt(out, score);
}

inline void WriteScrambled(const std::string& path, std::vector<uint8_t> plain) {
    Scramble(plain);
    testfiles::WriteFile(path, std::string(plain.begin(), plain.end()));
}

inline std::vector<uint8_t> ReadUnscrambled(const std::string& path) {
    std::vector<uint8_t> data = Bytes(testfiles::ReadFile(path));
    Unscramble(data);
    return data;
}

}  // namespace screentest
