// The scratch folder of a test that runs pieces of the game's start-up on
// the shipped data.
#pragma once
#include <filesystem>

#include "engine/core/KApp.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/loader/KLoader.h"
#include "game/play/KWorld.h"
#include "tests/TestDir.h"
#include "tests/TestFiles.h"

// Enters the test's scratch folder with the shipped data linked in, file by
// file, and no records file (a test writes its own), and sets the globals a
// start-up reads back to their defaults, the strings loaded and the log
// empty.
inline void EnterGameFolder() {
    EnterTestDir();
    testfiles::LinkTree(std::filesystem::path(QM_SOURCE_DIR) / "data", "data", {"records.dat"});
    g_CommandManager.Clear();
    g_Config = kDefaultConfig;
    g_UnlockedLevels = 2;
    g_Score = 0;
    g_StartUpFailed = false;
    g_StringTable.clear();
    CKLoader().LoadStrings();
    ResetLog();
}
