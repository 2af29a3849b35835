// The reader of the game's definition files ("ships.txt", "weapons.txt",
// "bonus.txt", "waves.txt", "layers.txt", "boom.txt", "corpse.txt"): one
// "key: value" per line, the key ignored and the values taken in a fixed
// order; most files are a count and then, per record, an id and the record's
// values. Counts come from the file, so every counted walk also stops where
// the data ends: a count of two billion in a ten-line file reads ten lines.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "engine/core/KParser.h"
#include "platform/graphics/D3DX9Math.h"

// The most frames a sprite of a definition file may have; a larger count is
// a damaged file (each frame is a window of its own).
constexpr int kMaxSpriteFrames = 256;

class CKDefReader {
public:
    CKDefReader(const char* text, size_t size);

    int Int() { return ReadValueInt(m_Parser); }
    float Float() { return ReadValueFloat(m_Parser); }
    std::string Text() { return ReadValueString(m_Parser); }
    D3DXVECTOR2 Point() { return ReadValuePoint(m_Parser); }
    // A frame count held to 0..kMaxSpriteFrames.
    int FrameCount();
    // True while a value line remains.
    bool HasMore() const;
    // Reads a count, then calls readEntry once per entry while lines remain.
    template <class Fn>
    void List(Fn readEntry) {
        const int count = Int();
        for (int i = 0; i < count && HasMore(); ++i) readEntry();
    }

private:
    CKParser m_Parser;
};

// The bytes of "Data\<name>" (unscrambled loose file, or the archives);
// false, without a message, when it cannot be read.
bool ReadDataFile(const std::string& name, std::vector<char>& out);

// A count, then per record an id and the values readRecord(reader, def)
// takes; a repeated id replaces the earlier record.
template <class Def, class ReadFn>
void ReadDefinitions(const char* text, size_t size, std::map<int, Def>& defs, ReadFn readRecord) {
    CKDefReader reader(text, size);
    reader.List([&] {
        const int id = reader.Int();
        Def def{};
        readRecord(reader, id, def);
        defs[id] = std::move(def);
    });
}

// ReadDefinitions over "Data\<name>"; a missing file adds nothing.
template <class Def, class ReadFn>
void LoadDefinitions(const std::string& name, std::map<int, Def>& defs, ReadFn readRecord) {
    std::vector<char> text;
    if (ReadDataFile(name, text)) ReadDefinitions(text.data(), text.size(), defs, readRecord);
}
