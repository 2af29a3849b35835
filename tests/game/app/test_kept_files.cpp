// The player's files that are there but cannot be read, and named pipes in
// the place of any file the game opens, through the game's own start-up
// and exit without a window: nothing is written over, nothing waits for a
// writer that never comes, and the log names the file and the reason.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/KMusic.h"
#include "engine/audio/KWaveFile.h"
#include "engine/core/KArchive.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KFile.h"
#include "engine/core/KLog.h"
#include "engine/loader/KLoader.h"
#include "game/app/Game.h"
#include "game/play/KWorld.h"
#include "game/screens/KCredits.h"
#include "game/screens/KGameInterface.h"
#include "platform/system/Win32File.h"
#include "tests/SpecialFiles.h"
#include "tests/TestDir.h"
#include "tests/TestFiles.h"
#include "tests/game/app/GameFolder.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadFile;
using testfiles::ReadLog;
using testfiles::WriteFile;

const char* const kSettings = "quillmar.cfg";
const char* const kRecords = "data/records.dat";

// The game's start-up without a window: the settings, then the game's own
// part; the exit (the destructor) writes what it may.
class WindowlessGame : public Game {
public:
    void Start() {
        LoadSettings();
        InitGame();
    }
};

// A player's records: three levels open and ten named rows.
std::string PlayersRecords() {
    std::vector<uint8_t> plain;
    const auto put = [&](int32_t v) {
        for (int i = 0; i < 4; ++i) plain.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    put(3);
    for (int i = 0; i < 10; ++i) {
        const std::string name = "Ace" + std::to_string(i);
        put(static_cast<int32_t>(name.size()));
        plain.insert(plain.end(), name.begin(), name.end());
        put(9000 - i * 100);
    }
    Scramble(plain);
    return std::string(plain.begin(), plain.end());
}

const std::string kPlayersSettings = "ScreenWidth 800\r\nScreenHeight 600\r\nMusicVolume 0.10\r\nAllLevels 1\r\n";

// What stands at a path: its bytes for a regular file, else its kind.
std::string Contents(const char* path) {
    if (fs::is_fifo(path)) return "<pipe>";
    if (fs::is_directory(path)) return "<folder>";
    return ReadFile(path);
}

int g_FaultError = 0;
int FailPlayersFiles(const char* path) {
    return std::strcmp(path, kSettings) == 0 || std::strcmp(path, kRecords) == 0 ? g_FaultError : 0;
}

// Whatever a test leaves when an assertion ends it early is undone: the
// injected open fault, and the working folder inside its scratch tree.
class KeptFiles : public ::testing::Test {
protected:
    void TearDown() override {
        SetOpenFault(nullptr);
        g_FaultError = 0;
        fs::current_path(QM_TEST_WORK_DIR);
    }
};

}  // namespace

// The settings and the records are there but cannot be read: the game runs
// on the defaults and leaves both files byte for byte, at start-up, after a
// high score is entered and at exit.
TEST_F(KeptFiles, UnreadableSettingsAndRecordsAreNeverWrittenOver) {
    const struct {
        const char* label;
        int error;                                    // injected at their open; 0: none
        std::function<void(const char*)> spoil;       // what stands in their place instead
        const char* reason;
    } cases[] = {
        {"no permission", EACCES, nullptr, "Permission denied"},
        {"an I/O error", EIO, nullptr, "Input/output error"},
        {"a folder", 0, [](const char* p) { fs::remove(p); fs::create_directory(p); }, "Is a directory"},
        {"a named pipe", 0, [](const char* p) { fs::remove(p); ASSERT_EQ(::mkfifo(p, 0600), 0); },
         "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EnterGameFolder();
        WriteFile(kSettings, kPlayersSettings);
        WriteFile(kRecords, PlayersRecords());
        if (c.spoil) {
            c.spoil(kSettings);
            c.spoil(kRecords);
        }
        const std::string settings = Contents(kSettings), records = Contents(kRecords);
        g_FaultError = c.error;
        SetOpenFault(&FailPlayersFiles);
        {
            testfiles::PipeWatch watch({kSettings, kRecords});
            WindowlessGame game;
            game.Start();
            EXPECT_EQ(g_Config.ScreenWidth, 640);
            EXPECT_EQ(g_Config.AllLevels, 0);
            EXPECT_EQ(g_UnlockedLevels, 2);
            EXPECT_EQ(Contents(kSettings), settings);
            EXPECT_EQ(Contents(kRecords), records);
            // A high score entered with its name.
            CKCredits* credits = game.GetInterface()->GetCredits();
            ASSERT_NE(credits, nullptr);
            EXPECT_TRUE(credits->KeepsRecordsFile());
            credits->AddRecord("", 50000);
            ASSERT_EQ(credits->GetEditIndex(), 0);
            credits->SetVisible(true);
            for (const char* key : {"65", "13"}) g_CommandManager.PostCommand("interface", "key", key, 0);
            credits->Update(0.02f);
            g_CommandManager.Update();
            EXPECT_EQ(credits->GetEditIndex(), -1);
            EXPECT_EQ(Contents(kRecords), records);
            game.Shutdown();
        }
        SetOpenFault(nullptr);
        EXPECT_EQ(Contents(kSettings), settings);
        EXPECT_EQ(Contents(kRecords), records);
        EXPECT_FALSE(fs::exists(std::string(kSettings) + ".tmp"));
        EXPECT_FALSE(fs::exists(std::string(kRecords) + ".tmp"));
        const std::string log = ReadLog();
        EXPECT_NE(log.find(std::string("Can't open quillmar.cfg: ") + c.reason), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("Can't open data\\records.dat: ") + c.reason), std::string::npos) << log;
        EXPECT_EQ(log.find("not found"), std::string::npos) << log;
        g_CommandManager.Clear();
    }
}

// A records file too short to hold even its level count is moved aside, with
// a log line, before the default table goes in.
TEST_F(KeptFiles, ARecordsFileThatCannotBeParsedIsMovedAside) {
    EnterGameFolder();
    WriteFile(kRecords, "ab");
    {
        WindowlessGame game;
        game.Start();
        EXPECT_FALSE(game.GetInterface()->GetCredits()->KeepsRecordsFile());
        game.Shutdown();
    }
    EXPECT_EQ(ReadFile("data/records.dat.damaged"), "ab");
    EXPECT_EQ(ReadFile(kRecords).size(), 4u + 10u * (4u + 5u + 4u));  // the default table
    const std::string log = ReadLog();
    EXPECT_NE(log.find("moved to data/records.dat.damaged"), std::string::npos) << log;
}

// A named pipe in the place of each kind of file the game opens: refused at
// once with a line that names it, the game going on as without the file,
// and the pipe left as it is.
TEST_F(KeptFiles, ANamedPipeInPlaceOfAnyFileIsRefusedAtOnce) {
    const struct {
        const char* label;
        const char* pipe;     // where the pipe stands
        const char* logged;   // the line the log gives it, up to the reason
        std::function<bool()> refused;
    } cases[] = {
        {"settings", kSettings, "Can't open quillmar.cfg: not a regular file",
         [] {
             WindowlessGame game;
             game.Start();
             const bool defaults = g_Config.ScreenWidth == 640;
             game.Shutdown();
             return defaults;  // and the exit writes nothing
         }},
        {"records", kRecords, "Can't open data\\records.dat: not a regular file",
         [] {
             CKCredits credits;
             credits.Init();
             credits.SaveRecords();
             return credits.KeepsRecordsFile() && credits.GetRecords().size() == 10u;
         }},
        {"definitions", "data/ships.txt", "Can't open data\\ships.txt: not a regular file",
         [] { return CKFileReader("Data\\ships.txt", false).Load() == kFileUnreadable; }},
        {"picture", "data/textures/bg_main.png", "Can't open data\\textures\\bg_main.png: not a regular file",
         [] {
             CKFileReader picture("Data\\Textures\\bg_main.png", false);
             uint64_t size = 0;
             return !picture.QuerySize(&size) && picture.Load() == kFileUnreadable;
         }},
        {"sound", "data/sounds/shot.wav", "Can't open data\\sounds\\shot.wav: not a regular file",
         [] { return FAILED(CKWaveFile().Open("Data\\Sounds\\shot.wav", nullptr, WAVEFILE_READ)); }},
        {"archive", "data/game1.dat", "Cannot read game archive\nCan't open Data\\game1.dat: not a regular file",
         [] { return MountArchives() == E_FAIL; }},
        {"music", "data/music/theme.mp3", "Can't open Data\\Music\\theme.mp3: not a regular file",
         [] { return FAILED(g_Music.Load("theme.mp3", false)); }},
        {"a save over it", "data/saved.dat", "Can't save Data\\saved.dat: creating the temporary file failed (not a regular file",
         [] { return SaveWholeFile("Data\\saved.dat", "x", 1) == E_FAIL; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EnterGameFolder();
        // The pipe goes into a folder of the scratch tree, never the source's.
        const fs::path folder = fs::path(c.pipe).parent_path();
        if (!folder.empty() && fs::is_symlink(folder)) fs::remove(folder);
        if (!folder.empty()) fs::create_directories(folder);
        if (fs::is_symlink(c.pipe)) fs::remove(c.pipe);
        ASSERT_EQ(::mkfifo(c.pipe, 0600), 0);
        {
            testfiles::PipeWatch watch({c.pipe});
            EXPECT_TRUE(c.refused());
        }
        EXPECT_TRUE(fs::is_fifo(c.pipe));
        const std::string log = ReadLog();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        UnmountArchives();
        g_Music.Release();
    }
}

// With a pipe for the log itself every message still reaches the error
// output, and the pipe is never opened to wait for a reader.
TEST_F(KeptFiles, ALogThatIsAPipeLeavesTheErrorOutputAlone) {
    EnterTestDir();
    ASSERT_EQ(::mkfifo("quillmar.log", 0600), 0);
    testing::internal::CaptureStderr();
    {
        testfiles::PipeWatch watch({"quillmar.log"});
        ResetLog();
        Log("first\n");
        Log("second\n");
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Can't write quillmar.log: not a regular file (a named pipe, socket or device); the log goes "
                   "to the error output only\nfirst\nsecond\n");
    EXPECT_TRUE(fs::is_fifo("quillmar.log"));
    fs::remove("quillmar.log");
    ResetLog();
}
