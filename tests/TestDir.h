// Each test runs in a scratch folder of its own, <work dir>/<suite>.<test>,
// emptied and made the working directory, so that no two tests share a log,
// a settings file or an output file and each starts from nothing.
#pragma once
#include <gtest/gtest.h>
#include <filesystem>
#include <string>

// The running test's scratch folder (with a suffix, another one of its own),
// without making it.
inline std::filesystem::path TestDirPath(const std::string& suffix = "") {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + suffix;
    for (char& c : name)
        if (c == '/') c = '_';
    return std::filesystem::path(QM_TEST_WORK_DIR) / name;
}

inline std::filesystem::path EnterTestDir() {
    std::filesystem::path dir = TestDirPath();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    return dir;
}
