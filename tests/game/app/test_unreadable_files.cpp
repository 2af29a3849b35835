// Every kind of file the game reads, with something there that cannot be
// read (a named pipe, a UNIX socket, a folder) or one far larger than the
// file can be: the load fails and the log names the file and the true
// reason on one line, with no line that blames something else.
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/audio/KMusic.h"
#include "engine/audio/KWaveFile.h"
#include "engine/core/KApp.h"
#include "engine/core/KArchive.h"
#include "engine/core/KConfig.h"
#include "engine/core/KFile.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KEffectManager.h"
#include "engine/input/KInput.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KFont.h"
#include "engine/ui/KInterface.h"
#include "game/app/Game.h"
#include "game/play/KDefReader.h"
#include "game/play/KWorld.h"
#include "game/screens/KCredits.h"
#include "platform/system/Win32File.h"
#include "tests/SpecialFiles.h"
#include "tests/TestDir.h"
#include "tests/TestFiles.h"
#include "tests/game/app/GameFolder.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadLog;

const char* const kNotRegular = "not a regular file (a named pipe, socket or device)";

// Clears `path` (a link to the shipped file, or nothing) in the scratch
// tree, whose folders are real ones, so that what goes in at `path` never
// reaches the source tree.
void OwnThePlace(const fs::path& path) {
    fs::remove(path);
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
}

// What is put in the file's place, and the reason the log gives for it.
struct Spoiler {
    const char* label;
    std::function<bool(const char*)> put;
    const char* reason;
};

const Spoiler kSpoilers[] = {
    {"a named pipe", [](const char* p) { return ::mkfifo(p, 0600) == 0; }, kNotRegular},
    {"a UNIX socket", [](const char* p) { return testfiles::MakeSocketFile(p); }, kNotRegular},
    {"a folder", [](const char* p) { return fs::create_directory(p); }, "Is a directory"},
};

// Each kind of file: where it lies, the name the log gives it, and its
// load, true when the load failed as it should.
struct Kind {
    const char* label;
    const char* place;
    const char* logged;
    std::function<bool()> load;
    bool foldersSkipped = false;  // a folder by the name is passed over unseen
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"settings", "quillmar.cfg", "quillmar.cfg",
         [] {
             const HRESULT hr = CKLoader().LoadConfig("quillmar.cfg");
             return hr == kFileUnreadable;
         }},
        {"records", "data/records.dat", "data\\records.dat",
         [] {
             CKCredits credits;
             credits.Init();
             return credits.KeepsRecordsFile();
         }},
        {"strings", "data/quillmar.str", "data\\quillmar.str", [] { return CKLoader().LoadStrings() == kFileUnreadable; }},
        {"actions", "data/quillmar.act", "data\\quillmar.act",
         [] { return CKInput().LoadActions("Data\\quillmar.act") == kFileUnreadable; }},
        {"interface", "data/interface/640x480/main.int", "data\\interface\\640x480\\main.int",
         [] {
             CKInterface* definition = CKLoader().LoadInterface("main.int");
             const bool empty = definition->GetWindows().empty() && definition->GetCursors().empty();
             delete definition;
             return empty;
         }},
        {"font", "data/interface/fonts/text.fnt", "data\\interface\\fonts\\text.fnt",
         [] { return CKLoader::LoadFont("text.fnt", "text.tga", "font.fx", 0) == nullptr; }},
        {"effect", "data/effects/font.fx", "data\\effects\\font.fx",
         [] { return CKEffectManager(nullptr).GetEffect("font.fx") == nullptr; }},
        {"music", "data/music/dtf.mp3", "Data\\Music\\dtf.mp3",
         [] {
             const HRESULT hr = g_Music.Load("dtf.mp3", false);
             g_Music.Release();
             return hr == kFileUnreadable;
         }},
        {"game data", "data/ships.txt", "data\\ships.txt",
         [] {
             std::vector<char> bytes;
             return !ReadDataFile("ships.txt", bytes);
         }},
        {"sound", "data/sounds/shot.wav", "data\\sounds\\shot.wav",
         [] { return FAILED(CKWaveFile().Open("Data\\Sounds\\shot.wav", nullptr, WAVEFILE_READ)); }},
        {"archive", "data/game1.dat", "Data\\game1.dat",
         [] {
             const bool refused = MountArchives() == E_FAIL;
             UnmountArchives();
             return refused;
         },
         true},
    };
    return kinds;
}

// The lines of the log that hold `text`.
std::vector<std::string> LinesWith(const std::string& log, const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) lines.push_back(line);
    return lines;
}

// The file is named once with the reason, and nothing in the log says
// something untrue about it.
void ExpectOneTrueLine(const std::string& name, const std::string& reason) {
    const std::string log = ReadLog();
    EXPECT_EQ(LinesWith(log, name + ": " + reason).size(), 1u) << log;
    for (const char* untrue : {"Access to the input device", "undetermined", "Unknown error", "quillmar.dat"})
        EXPECT_EQ(log.find(untrue), std::string::npos) << untrue << " in\n" << log;
}

}  // namespace

TEST(UnreadableFiles, EachKindIsNamedOnceWithItsReason) {
    for (const Kind& kind : Kinds()) {
        for (const Spoiler& spoiler : kSpoilers) {
            if (kind.foldersSkipped && std::strcmp(spoiler.label, "a folder") == 0) continue;
            SCOPED_TRACE(std::string(kind.label) + ", " + spoiler.label);
            EnterGameFolder();
            OwnThePlace(kind.place);
            ASSERT_TRUE(spoiler.put(kind.place));
            {
                // A load that blocks on the named pipe fails the test in
                // seconds instead of hanging it.
                testfiles::PipeWatch watch({kind.place});
                EXPECT_TRUE(kind.load());
            }
            ExpectOneTrueLine(kind.logged, spoiler.reason);
        }
    }
    fs::current_path(QM_TEST_WORK_DIR);
}

// The game's settings start-up and its exit, which saves them unless the
// file was kept; true when the load was refused.
class SettingsOnlyGame : public Game {
public:
    bool Start() {
        g_Config.ScreenWidth = 1;  // a refused file leaves what was there
        LoadSettings();
        return g_Config.ScreenWidth == 1;
    }
};

bool StartAndLeave() {
    SettingsOnlyGame game;
    return game.Start();
}

// A settings or records file far larger than the game ever writes (sparse,
// so it takes no room) is refused before it is read, named with its size,
// and kept: the game runs on the defaults and writes neither file over it.
TEST(UnreadableFiles, FilesLargerThanTheyCanBeAreRefusedUnread) {
    const struct {
        const char* place;
        const char* logged;
        off_t size;
        uint32_t limit;
        std::function<bool()> kept;
    } cases[] = {
        {"quillmar.cfg", "quillmar.cfg", (off_t{1} << 20) + 1, kMaxSettingsFileSize, &StartAndLeave},
        {"quillmar.cfg", "quillmar.cfg", off_t{1} << 32, kMaxSettingsFileSize, &StartAndLeave},
        {"data/records.dat", "data\\records.dat", off_t{2} << 20, kMaxRecordsFileSize,
         [] {
             CKCredits credits;
             credits.Init();
             credits.SaveRecords();
             return credits.KeepsRecordsFile() && credits.GetRecords().size() == 10u && g_UnlockedLevels == 2;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.place) + " of " + std::to_string(c.size) + " bytes");
        EnterGameFolder();
        {
            const int fd = ::open(c.place, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, c.size), 0);
            ::close(fd);
        }
        EXPECT_TRUE(c.kept());
        EXPECT_EQ(fs::file_size(c.place), static_cast<uintmax_t>(c.size));
        EXPECT_FALSE(fs::exists(std::string(c.place) + ".tmp"));
        ExpectOneTrueLine(c.logged, std::to_string(c.size) + " bytes, more than the " + std::to_string(c.limit) +
                                        " it may hold");
    }
    fs::current_path(QM_TEST_WORK_DIR);
}
