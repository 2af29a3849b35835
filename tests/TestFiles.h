// Whole-file reads and writes of the tests, the log the code under test
// wrote into the test's working folder, and shipped data linked into it.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testfiles {

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline std::string ReadLog() { return ReadFile("quillmar.log"); }

// Writes the bytes as the whole file, making its folders first.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Makes `to` a tree of real folders mirroring `from`, each file in it a link
// to the file in `from` (the names in `skip` left out at its top): the code
// under test reads the files in place, while whatever it creates, renames
// or removes there stays in the scratch folder.
inline void LinkTree(const std::filesystem::path& from, const std::filesystem::path& to,
                     const std::vector<std::string>& skip = {}) {
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        const std::filesystem::path name = entry.path().filename();
        if (std::find(skip.begin(), skip.end(), name.string()) != skip.end()) continue;
        if (entry.is_directory())
            LinkTree(entry.path(), to / name);
        else
            std::filesystem::create_symlink(entry.path(), to / name);
    }
}

}  // namespace testfiles
