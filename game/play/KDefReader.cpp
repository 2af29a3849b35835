/*
 * Wraps CKParser for the definition files, holds frame counts to a bound, looks ahead with a copy
 * of the parser, and loads data files into memory.
 */
#include "game/play/KDefReader.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/KFile.h"

// A size above UINT32_MAX is cut to fit the parser's 32-bit length.
CKDefReader::CKDefReader(const char* text, size_t size)
    : m_Parser(text, static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX))) {}

int CKDefReader::FrameCount() { return std::clamp(Int(), 0, kMaxSpriteFrames); }

bool CKDefReader::HasMore() const {
    // A copy of the parser looks ahead without moving this one.
    CKParser probe(m_Parser);
    std::string line;
    return probe.ReadLine(line);
}

bool ReadDataFile(const std::string& name, std::vector<char>& out) {
    out.clear();
    CKFileReader reader("Data\\" + name, false);
    // A failed load and a load with no data both return false, and the output stays cleared.
    if (FAILED(reader.Load()) || !reader.GetData()) return false;
    const char* data = reinterpret_cast<const char*>(reader.GetData());
    out.assign(data, data + reader.GetSize());
    return true;
}
