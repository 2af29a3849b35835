// Each test runs in a scratch folder of its own, <work dir>/<suite>.<test>,
// emptied and made the working directory, so that no two tests share a log,
// a settings file or an output file and each starts from nothing.
#pragma once
#include <gtest/gtest.h>
#include <filesystem>
#include <string>

inline std::filesystem::path EnterTestDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    std::filesystem::path dir = std::filesystem::path(QM_TEST_WORK_DIR) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    return dir;
}
