// Builds game-archive bytes for tests, with hooks to damage them, and the
// fixture of the file and archive tests.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/KArchive.h"
#include "engine/core/KLog.h"

namespace testarchive {

// Each test starts with an empty "data" folder, no archive mounted and an
// empty log, and leaves no archive mounted.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all("data");
        std::filesystem::create_directories("data");
        UnmountArchives();
        ResetLog();
    }
    void TearDown() override { UnmountArchives(); }
};

struct Node {
    std::string name;
    bool folder = false;
    std::string data;           // a file's bytes
    std::vector<Node> children;  // a folder's entries
    int32_t childCountOverride = INT32_MIN;  // written instead of the real count
};

inline Node File(const std::string& name, const std::string& data) {
    Node n;
    n.name = name;
    n.data = data;
    return n;
}
inline Node Folder(const std::string& name, std::vector<Node> children) {
    Node n;
    n.name = name;
    n.folder = true;
    n.children = std::move(children);
    return n;
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Directory bytes (unscrambled) and the file data blobs in order.
inline void Emit(const Node& n, std::vector<uint8_t>& dir, std::vector<uint8_t>& data) {
    PutU32(dir, static_cast<uint32_t>(n.name.size()));
    dir.insert(dir.end(), n.name.begin(), n.name.end());
    if (n.folder) {
        PutU32(dir, 0xffffffffu);
        PutU32(dir, 0);
        int32_t count = n.childCountOverride != INT32_MIN ? n.childCountOverride
                                                          : static_cast<int32_t>(n.children.size());
        PutU32(dir, static_cast<uint32_t>(count));
        for (const Node& c : n.children) Emit(c, dir, data);
    } else {
        PutU32(dir, static_cast<uint32_t>(data.size()));
        PutU32(dir, static_cast<uint32_t>(n.data.size()));
        PutU32(dir, 0);
        std::vector<uint8_t> blob(n.data.begin(), n.data.end());
        Scramble(blob);
        data.insert(data.end(), blob.begin(), blob.end());
    }
}

// The unscrambled directory of a tree.
inline std::vector<uint8_t> Directory(const Node& root) {
    std::vector<uint8_t> dir, data;
    Emit(root, dir, data);
    return dir;
}

// A whole archive file from an unscrambled directory and the data area.
inline std::vector<uint8_t> ArchiveBytes(std::vector<uint8_t> dir, const std::vector<uint8_t>& data,
                                         uint32_t magic = kArchiveMagic) {
    std::vector<uint8_t> out;
    PutU32(out, magic);
    PutU32(out, static_cast<uint32_t>(dir.size()));
    Scramble(dir);
    out.insert(out.end(), dir.begin(), dir.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline std::vector<uint8_t> Build(const Node& root, uint32_t magic = kArchiveMagic) {
    std::vector<uint8_t> dir, data;
    Emit(root, dir, data);
    return ArchiveBytes(dir, data, magic);
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace testarchive
