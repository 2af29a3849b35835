// A scratch folder for fuzz targets whose reader finds files by relative
// path: made beside where the fuzzer was started (under CTest, the target's
// run folder in the build), entered, and removed again when the run ends.
// A run that stops on a failure (crash, timeout) leaves it for a look, never
// in /tmp. Paths on the command line are made absolute first, so that the
// corpus, the seeds and the artifacts stay where they were named; without
// an -artifact_prefix, artifacts land where the fuzzer was started, as they
// do for every other target.
#pragma once
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fuzzscratch {

inline std::string& Folder() {
    static std::string folder;
    return folder;
}

inline void RemoveFolder() {
    std::error_code ignored;
    if (!Folder().empty()) std::filesystem::remove_all(Folder(), ignored);
}

// The arguments with every path made absolute against `from`.
inline void AbsoluteArguments(int* argc, char*** argv, const std::string& from) {
    static std::vector<std::string> text;
    static std::vector<char*> pointers;
    auto absolute = [&](const std::string& path) { return path.empty() || path[0] == '/' ? path : from + "/" + path; };
    bool prefix = false;
    text.assign(*argv, *argv + *argc);
    for (size_t i = 1; i < text.size(); ++i) {
        std::string& a = text[i];
        if (a[0] != '-') {
            a = absolute(a);
            continue;
        }
        for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-seed_inputs="}) {
            const size_t n = std::strlen(flag);
            if (a.compare(0, n, flag) == 0) {
                a = flag + absolute(a.substr(n));
                prefix = prefix || a.compare(0, 17, "-artifact_prefix=") == 0;
            }
        }
    }
    if (!prefix) text.push_back("-artifact_prefix=" + from + "/");
    pointers.clear();
    for (std::string& a : text) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(text.size());
    *argv = pointers.data();
}

// Called from LLVMFuzzerInitialize; `name` becomes the folder's prefix.
inline void Enter(int* argc, char*** argv, const std::string& name) {
    const std::string from = std::filesystem::current_path().string();
    AbsoluteArguments(argc, argv, from);
    std::string pattern = from + "/" + name + "_XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
    Folder() = pattern;
    std::atexit(RemoveFolder);
}

}  // namespace fuzzscratch
