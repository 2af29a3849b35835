/*
 * Sets up and drives a test run of the game. The constructor empties a scratch folder, links a
 * data tree into it and moves the process there. It then resets the process-wide game state and
 * installs a fake clock before starting the game, with or without a window. Frame advances that
 * clock by kDt and runs one game frame, letting the pilot steer first while a level is up, and
 * RunUntil, ClickNewGame and StartNewGame are all built on Frame. Override and Remove change the
 * run's data tree without writing through its links, and the destructor undoes the clock, command
 * queue, sound device and working folder.
 */
#include "tests/support/GameRun.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "engine/audio/KAudio.h"
#include "engine/core/KApp.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/loader/KLoader.h"
#include "game/play/KWorld.h"
#include "game/screens/KGameInterface.h"
#include "game/screens/KMainMenu.h"
#include "platform/system/MsRand.h"
#include "platform/system/Win32Window.h"
#include "tests/TestFiles.h"

namespace fs = std::filesystem;

namespace {
// The fake clock's time: Frame adds 20000 to it for each 20 ms frame.
uint64_t g_Now = 0;
uint64_t FakeClock() { return g_Now; }

// The game object's own start-up minus the engine's (no window, device or
// input devices).
class HeadlessGame : public Game {
public:
    void Start() { InitGame(); }
};
}  // namespace

GameRun::GameRun(const fs::path& dir, const fs::path& data, bool window) : m_Dir(dir) {
    // Every run starts from an empty folder, so anything an earlier run left there is deleted.
    fs::remove_all(m_Dir);
    fs::create_directories(m_Dir / "data");
    const fs::path source = data.empty() ? fs::path(QM_SOURCE_DIR) / "data" : data;
    testfiles::LinkTree(source, m_Dir / "data", {"records.dat"});
    // From here on the game's relative paths resolve below the scratch folder; the destructor
    // changes back.
    [[maybe_unused]] int rc = chdir(m_Dir.c_str());
    ResetLog();
    g_CommandManager.Clear();
    g_Config = kDefaultConfig;
    g_Config.UseMouse = 0;
    g_AppActive = 1;
    g_TimeScale = 1.0f;
    g_Score = 0;
    g_CurrentLevel = 0;
    g_StringTable.clear();
    CKLoader loader;
    loader.LoadStrings();
    g_Now = 1000000;
    PlatformSetClock(&FakeClock);
    if (window) {
        m_Game = std::make_unique<Game>();
        // Only this path can leave m_Started false, when the windowed start-up fails.
        m_Started = SUCCEEDED(m_Game->Init(nullptr, "Astral Heron"));
        // The settings file the start-up wrote gives mouse control.
        g_Config.UseMouse = 0;
        return;
    }
    // Without a window only the game's own start-up runs, and m_Started keeps its default, true.
    auto game = std::make_unique<HeadlessGame>();
    game->Start();
    m_Game = std::move(game);
}

GameRun::~GameRun() {
    m_Pilot.reset();
    m_Game->Shutdown();
    m_Game.reset();
    // The process-wide sound device goes with the run, as at a process
    // exit: a later run in the same test starts its own.
    g_Audio.Release();
    PlatformSetClock(nullptr);
    g_CommandManager.Clear();
    [[maybe_unused]] int rc = chdir(QM_TEST_WORK_DIR);
}

void GameRun::Override(const std::string& path, const std::string& content) {
    fs::path at = m_Dir / "data";
    const fs::path relative(path);
    // Walks the path from data/ one component at a time. Every folder on the way that is a link
    // becomes a real folder of links, so only the last component is written.
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        const fs::path next = at / *part;
        if (std::next(part) == relative.end()) {
            // The old entry, possibly a link into the source, is removed first so that the stream
            // creates a new file instead of writing through the link.
            fs::remove(next);
            std::ofstream(next, std::ios::binary) << content;
            return;
        }
        if (fs::is_symlink(next)) {
            const fs::path target = fs::read_symlink(next);
            fs::remove(next);
            fs::create_directory(next);
            // For "levels/level0.txt" with levels a link, levels becomes a folder holding a link
            // to each entry of its target; the level0.txt link is then replaced by a file.
            for (const fs::directory_entry& entry : fs::directory_iterator(target))
                fs::create_symlink(entry.path(), next / entry.path().filename());
        } else if (!fs::exists(next)) {
            fs::create_directory(next);
        }
        at = next;
    }
}

void GameRun::Remove(const std::string& path) {
    // Override turns the linked folders on the way into folders of links and writes an empty file,
    // which is then removed, so the source is never touched.
    Override(path, "");
    fs::remove(m_Dir / "data" / path);
}

void GameRun::SetPilot(CKPilot::Mode mode, bool collects) {
    m_Pilot = std::make_unique<CKPilot>(mode, collects);
}

void GameRun::Frame() {
    // The pilot's commands are posted before the game frame below, which is the frame that sees
    // them.
    if (m_Pilot && InLevel()) m_Pilot->Steer();
    // With kDt 0.02 this is 20 * 1000 = 20000 per frame; the + 0.5 rounds, so a float product such
    // as 19.9999 does not truncate to 19.
    g_Now += static_cast<uint64_t>(kDt * 1000.0f + 0.5f) * 1000;
    m_Game->Frame();
    m_Time += kDt;
}

bool GameRun::RunUntil(const std::function<bool()>& pred, float seconds) {
    const float end = m_Time + seconds;
    // pred is checked before each frame and once more when the time is up, so a pred that already
    // holds costs no frame.
    while (m_Time < end) {
        if (pred()) return true;
        Frame();
    }
    return pred();
}

bool GameRun::InLevel() const {
    CKGameInterface* gi = m_Game->GetInterface();
    return !g_InMenus && gi && gi->IsGameOn() && gi->IsRunning();
}

bool GameRun::StartNewGame(uint32_t seed, int level) {
    return ClickNewGame(seed, level) && RunUntil([&] { return InLevel(); }, 20.0f);
}

bool GameRun::ClickNewGame(uint32_t seed, int level) {
    CKGameInterface* gi = m_Game->GetInterface();
    // Skip the start-up pictures and the film with a key until the menu is up.
    const bool menu = RunUntil(
        [&] {
            if (gi->GetState() == kStateRunning && gi->GetCurrentScreen() == gi->GetMainMenu())
                return true;
            // For every frame the menu is not up, a confirm key release is posted to skip the
            // start-up pictures and the film.
            g_CommandManager.PostCommand("keyboard", "confirm", "up", 0);
            return false;
        },
        60.0f);
    if (!menu) return false;
    // A pred that never holds runs the full time: about a second of frames before the click.
    RunUntil([] { return false; }, 1.0f);  // the menu's reveal
    // Seeding just before the click makes the random draws from there on follow from seed.
    MsSrand(seed);
    g_CommandManager.PostCommand("window", "mouse_up", "new_game", 0);
    Frame();  // the menu takes the click and sets the first level
    // Set after the frame in which the menu sets the first level, so the requested level replaces
    // it.
    g_CurrentLevel = level;
    return true;
}

LevelDef ReadShippedLevel(int index) {
    // Reads the source tree rather than the run's scratch copy, so Override has no effect here. A
    // missing file gives empty text to ReadLevelDef.
    const fs::path path = fs::path(QM_SOURCE_DIR) / "data" / "levels" / ("level" + std::to_string(index) + ".txt");
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ReadLevelDef(text.data(), text.size());
}
