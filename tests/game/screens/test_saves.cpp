// The two files the game rewrites, quillmar.cfg and Data\records.dat, are
// saved whole or not at all: a save that fails at any step (a full disk, an
// injected failure of the file layer) or whose process is killed in the
// middle leaves the previous file byte for byte.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/KConfig.h"
#include "engine/loader/KLoader.h"
#include "game/play/KWorld.h"
#include "game/screens/KCredits.h"
#include "platform/system/Win32File.h"
#include "RecordsTestSupport.h"
#include "ScreenTestSupport.h"

using namespace screentest;

namespace {

// One of the saved files: where it lies, and a save of new content.
struct SavedFile {
    const char* label;
    const char* path;
    std::function<void()> save;
};

class Saves : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        if (HasFatalFailure()) return;
        // The previous files: the settings of an earlier run and the
        // default table written by the first start.
        g_Config.ScreenWidth = 800;
        g_Config.ScreenHeight = 600;
        m_Loader.SaveConfig("quillmar.cfg");
        m_Credits.Init();
        g_Config = kDefaultConfig;
        g_Config.MusicVolume = 1.0f;
        m_Credits.AddRecord("", 5000);
        m_Files = {{"settings", "quillmar.cfg", [this] { m_Loader.SaveConfig("quillmar.cfg"); }},
                   {"records", "data/records.dat", [this] { m_Credits.SaveRecords(); }}};
        for (const SavedFile& f : m_Files) {
            m_Previous.push_back(ReadFile(f.path));
            ASSERT_GT(m_Previous.back().size(), 16u) << f.label;
        }
    }
    void TearDown() override {
        SetReplaceFault(nullptr);
        ScratchTest::TearDown();
    }
    // The file holds its previous bytes and no temporary file is left.
    void ExpectPrevious(size_t i, bool tempGone = true) {
        EXPECT_EQ(ReadFile(m_Files[i].path), m_Previous[i]) << m_Files[i].label;
        if (tempGone) {
            EXPECT_FALSE(std::filesystem::exists(std::string(m_Files[i].path) + ".tmp")) << m_Files[i].label;
        }
    }
    // Runs the save in a child process set up by `prepare`; its wait status.
    int SaveInChild(size_t i, const std::function<void()>& prepare) {
        const pid_t pid = fork();
        if (pid == 0) {
            prepare();
            m_Files[i].save();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    CKLoader m_Loader;
    CKCredits m_Credits;
    std::vector<SavedFile> m_Files;
    std::vector<std::string> m_Previous;
};

ReplaceStep g_FailAt = ReplaceStep::Create;
int g_FailWith = 0;

int FailOneStep(ReplaceStep step, int, const void*, size_t) { return step == g_FailAt ? g_FailWith : 0; }

// Writes half of the new bytes, then the process dies.
int KillMidWrite(ReplaceStep step, int fd, const void* data, size_t size) {
    if (step == ReplaceStep::Write) {
        [[maybe_unused]] ssize_t n = ::write(fd, data, size / 2);
        ::raise(SIGKILL);
    }
    return 0;
}

TEST_F(Saves, AFailureAtAnyStepKeepsThePreviousFileAndLogsOneLine) {
    const struct {
        ReplaceStep step;
        int error;
        const char* logged;
    } cases[] = {
        {ReplaceStep::Create, ENOENT, "not found"},
        {ReplaceStep::Create, EACCES, "creating the temporary file failed (Permission denied)"},
        {ReplaceStep::Create, EROFS, "creating the temporary file failed (Read-only file system)"},
        {ReplaceStep::Write, ENOSPC, "writing failed (No space left on device)"},
        {ReplaceStep::Sync, EIO, "flushing to disk failed (Input/output error)"},
        {ReplaceStep::Rename, EXDEV, "replacing the old file failed"},
    };
    for (size_t i = 0; i < m_Files.size(); ++i) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(m_Files[i].label) + " " + c.logged);
            ResetLog();
            g_FailAt = c.step;
            g_FailWith = c.error;
            SetReplaceFault(&FailOneStep);
            m_Files[i].save();
            SetReplaceFault(nullptr);
            ExpectPrevious(i);
            const std::string log = ReadFile("quillmar.log");
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        }
        // Without a failure the new content arrives whole.
        m_Files[i].save();
        EXPECT_NE(ReadFile(m_Files[i].path), m_Previous[i]) << m_Files[i].label;
    }
    EXPECT_NE(ReadFile("quillmar.cfg").find("MusicVolume 1.00\r\n"), std::string::npos);
    CKCredits saved;
    saved.Init();
    EXPECT_EQ(saved.GetRecords().front().score, 5000);
}

TEST_F(Saves, AProcessKilledInTheMiddleOfASaveLeavesThePreviousFile) {
    for (size_t i = 0; i < m_Files.size(); ++i) {
        const int status = SaveInChild(i, [] { SetReplaceFault(&KillMidWrite); });
        ASSERT_TRUE(WIFSIGNALED(status)) << m_Files[i].label;
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        // The half-written bytes went into the temporary file only.
        ExpectPrevious(i, false);
        // The next start reads the previous content.
        if (i == 0) {
            g_Config = kDefaultConfig;
            ASSERT_EQ(m_Loader.LoadConfig("quillmar.cfg"), S_OK);
            EXPECT_EQ(g_Config.ScreenWidth, 800);
            g_Config.MusicVolume = 1.0f;
        } else {
            CKCredits next;
            next.Init();
            EXPECT_EQ(next.GetRecords().size(), 10u);
            EXPECT_EQ(next.GetRecords().front().score, 1000);
        }
        // A later save replaces the left-over temporary file and succeeds.
        m_Files[i].save();
        EXPECT_NE(ReadFile(m_Files[i].path), m_Previous[i]) << m_Files[i].label;
        EXPECT_FALSE(std::filesystem::exists(std::string(m_Files[i].path) + ".tmp"));
    }
}

// A real write failure from the kernel: the process may write no file
// longer than 16 bytes, as on a file system that is full.
TEST_F(Saves, AFileSystemWithNoRoomLeavesThePreviousFile) {
    for (size_t i = 0; i < m_Files.size(); ++i) {
        const int status = SaveInChild(i, [] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{16, 16};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        ASSERT_TRUE(WIFEXITED(status)) << m_Files[i].label;
        ExpectPrevious(i);
    }
}

}  // namespace
