// Helpers shared by the user-interface tests: the log, the "window" events
// and a scratch data tree in the test's working folder.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/KCommandManager.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "tests/TestDir.h"
#include "tests/TestFiles.h"

namespace uitest {

using testfiles::ReadLog;

// Every command of a channel as "name:param", in posting order.
inline std::vector<std::string> Commands(const std::string& channel) {
    std::vector<std::string> out;
    if (auto* list = g_CommandManager.GetCommands(channel))
        for (const CommandRecord& c : *list) out.push_back(c.name + ":" + c.param);
    return out;
}

inline void ClearCommands() { g_CommandManager.Clear(); }

using testfiles::WriteFile;

// The sample screen's data tree in the current folder: its interface file,
// font, textures and strings, and the game's effects.
inline void LinkSampleData() {
    namespace fs = std::filesystem;
    const fs::path tests = fs::path(QM_SOURCE_DIR) / "tests/engine/ui/data";
    fs::create_directories("data");
    testfiles::LinkTree(tests / "interface", "data/interface");
    testfiles::LinkTree(tests / "textures", "data/textures");
    testfiles::LinkTree(fs::path(QM_SOURCE_DIR) / "data/effects", "data/effects");
    fs::create_symlink(tests / "quillmar.str", "data/quillmar.str");
}

// Without a device the renderer only empties its queues; headless tests
// start and end with an empty window queue.
inline void DrainWindowQueue() {
    if (!g_Graphics.GetDevice()) g_Graphics.Render();
}

// Each test runs in a folder of its own under the test's working folder, so
// that tests of one program run in parallel never share a log or a file.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Dir = EnterTestDir();
        ResetLog();
        ClearCommands();
        DrainWindowQueue();
    }
    void TearDown() override {
        ClearCommands();
        DrainWindowQueue();
        [[maybe_unused]] int rc = chdir(QM_TEST_WORK_DIR);
    }
    std::filesystem::path m_Dir;
};

}  // namespace uitest
