#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/core/KLog.h"
#include "platform/system/DXErr.h"
#include "platform/system/Win32File.h"
#include "tests/TestFiles.h"

namespace {

using testfiles::ReadLog;

TEST(Log, ResetKeepsOnlyThisRunsMessages) {
    Log("previous run\n");
    ResetLog();
    EXPECT_EQ(ReadLog(), "");
    Log("Can't init %s\n", "graphics");
    Log("second %d\n", 2);
    EXPECT_EQ(ReadLog(), "Can't init graphics\nsecond 2\n");
}

// What is logged before the start-up truncates the log (the archive
// mounting) reaches the log of that run, and only once.
TEST(Log, MessagesKeptBeforeTheStartUpSurviveItsReset) {
    Log("previous run\n");
    KeepLogUntilReset();
    Log("Cannot read game archive\n");
    ResetLog();
    Log("Can't init graphics\n");
    EXPECT_EQ(ReadLog(), "Cannot read game archive\nCan't init graphics\n");
    ResetLog();
    EXPECT_EQ(ReadLog(), "");
}

TEST(Log, LongMessageIsCutAt511Characters) {
    ResetLog();
    std::string big(5000, 'a');
    Log("%s%s\n", big.c_str(), "tail");
    std::string log = ReadLog();
    EXPECT_EQ(log, std::string(511, 'a'));
    Log("next\n");
    EXPECT_EQ(ReadLog(), std::string(511, 'a') + "next\n");
}

TEST(Log, DXErrorLineNamesModuleLineAndCode) {
    ResetLog();
    LogDXError(".\\KGRAPHICS", 123, E_OUTOFMEMORY);
    EXPECT_EQ(ReadLog(), std::string("DXError if .\\KGRAPHICS on line 123\nE_OUTOFMEMORY\n") +
                             DXGetErrorDescription9A(E_OUTOFMEMORY) + "\n");
}

// A file that is there but cannot be read has a code and words of its own,
// not those of a lost input device that once shared its value.
TEST(Log, UnreadableFileHasItsOwnNameAndDescription) {
    ResetLog();
    LogDXError(".\\KLOADER", 642, kFileUnreadable);
    EXPECT_EQ(ReadLog(), "DXError if .\\KLOADER on line 642\nkFileUnreadable\n"
                         "The file is there but cannot be read (no permission, an I/O error, not a regular file, "
                         "or larger than it may be); a line above names it and the reason.\n");
    EXPECT_NE(kFileUnreadable, static_cast<HRESULT>(0x8007001Eu));  // DIERR_INPUTLOST
}

TEST(Log, UnknownCodeGetsGenericText) {
    ResetLog();
    LogDXError(".\\KAPP", 7, static_cast<HRESULT>(0x8123ABCDu));
    EXPECT_EQ(ReadLog(), "DXError if .\\KAPP on line 7\nUnknown\nn/a\n");
}

TEST(Log, RegisteredTablesAreFound) {
    static const DXErrorInfo table[] = {{static_cast<HRESULT>(0x88760868u), "D3DERR_DEVICELOST",
                                         "The device has been lost."}};
    PlatformRegisterErrors(table, 1);
    EXPECT_STREQ(DXGetErrorString9A(static_cast<HRESULT>(0x88760868u)), "D3DERR_DEVICELOST");
    EXPECT_STREQ(DXGetErrorString9A(E_FAIL), "E_FAIL");
    EXPECT_STREQ(DXGetErrorString9A(S_OK), "S_OK");
}

}  // namespace
