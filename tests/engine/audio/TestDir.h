// Each test runs in a scratch folder of its own, so that tests of one
// program running side by side never share a log or an output file.
#pragma once
#include <gtest/gtest.h>
#include <filesystem>
#include <string>

inline void EnterTestDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    std::filesystem::path dir = std::filesystem::path(QM_TEST_WORK_DIR) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
}
