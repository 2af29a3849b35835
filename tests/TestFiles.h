// Whole-file reads and writes of the tests, and the log the code under test
// wrote into the test's working folder.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace testfiles
