// A level of the real game under real X input: the ship flies in and
// answers the keys and the mouse, enemies come, bullets fly, a kill raises
// the score on the display, Esc pauses into the dialog whose "yes" ends the
// game; and after a game with a score, the name typed into the high-score
// table with real keys ends up in the records file with the level the game
// unlocked.
//
// The level is a fixture in the run's copy of the data: for the control
// tests it is black (a background set without layers), so that the ship can
// be told apart on a screenshot; a stream of darts that die of one shot and
// do the ship no harm flies in on a fixed line; their wreck is a fragment
// whose reach covers the screen, so that every kill scores at once. The
// levels and the stream last far longer than each test needs of them on an
// idle machine, so that a slow one meets them in the same state.
#include <functional>
#include <regex>

#include "tests/e2e/E2ESupport.h"

using namespace e2e;

namespace {

// The play field between the top row of the display and the life bars.
constexpr int kFieldTop = 60, kFieldHeight = 380;

std::string Replace(std::string text, const std::string& pattern, const std::string& with) {
    return std::regex_replace(text, std::regex(pattern), with, std::regex_constants::format_first_only);
}

// One row of the records file and its reader: the unlocked level count,
// then name and score records; an empty table when the file is short.
struct Record {
    std::string name;
    int score = 0;
};

std::vector<Record> ReadRecords(const fs::path& file, int* unlocked = nullptr) {
    const std::string raw = ReadFile(file);
    std::vector<uint8_t> data(raw.begin(), raw.end());
    if (data.size() < 4) return {};
    Unscramble(data);
    if (unlocked) *unlocked = data[0];
    auto word = [&](size_t at) {
        return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | uint32_t(data[at + 3]) << 24;
    };
    std::vector<Record> table;
    for (size_t pos = 4; pos + 4 <= data.size();) {
        const uint32_t len = word(pos);
        if (len > data.size() || pos + 8 + len > data.size()) break;
        const size_t at = pos + 4 + len;
        table.push_back({std::string(data.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                                     data.begin() + static_cast<std::ptrdiff_t>(at)),
                         static_cast<int>(word(at))});
        pos = at + 4;
    }
    return table;
}

bool Named(const std::vector<Record>& table, const std::string& name) {
    return std::any_of(table.begin(), table.end(), [&](const Record& r) { return r.name == name; });
}

class LevelPlay : public EndToEnd {
protected:
    // The fixture level: black or on the first background set, `length`
    // seconds long, and a dart every half second from `dartsAt` seconds for
    // `darts` darts, flying in at the height `dartY`.
    void WriteLevel(bool black, double dartsAt, int dartY, double length, int darts = 12) {
        const fs::path data = m_Dir / "data";
        const char* layerSets = black ? "layers: 1\nset: 99\nstart: 0.0\n" : "layers: 1\nset: 0\nstart: 0.0\n";
        char level[512];
        std::snprintf(level, sizeof(level),
                      "length: %.1f\nend: 0\n%sdropchance: 0.0\nmaxdrops: 0\n"
                      "bonuses: 0\nwaves: 1\ntime: %.1f\nwave: 99\nships: %d\ninterval: 0.5\ntype: 1\n",
                      length, layerSets, dartsAt, darts);
        testfiles::WriteFile(data / "levels" / "level0.txt", level);
        // Layer set 99: nothing but black.
        if (black) {
            std::string layers = ReadFile(data / "layers.txt");
            const int sets = std::atoi(layers.substr(layers.find("count:") + 6).c_str());
            layers = Replace(layers, "count: [0-9]+", "count: " + std::to_string(sets + 1)) + "set: 99\nlayers: 0\n";
            testfiles::WriteFile(data / "layers.txt", layers);
        }
        // Wave 99: straight ahead from a fixed point off the right edge.
        std::string waves = ReadFile(data / "waves.txt");
        const int count = std::atoi(waves.substr(waves.find("count:") + 6).c_str());
        waves = Replace(waves, "count: [0-9]+", "count: " + std::to_string(count + 1));
        waves += "id: 99\nbehaviour: 0\npath: none\nacceleration: 0.0\nthreshold: 0.3\ncorner1: 700.0 " +
                 std::to_string(dartY) + ".0\ncorner2: 700.0 " + std::to_string(dartY) + ".0\nfixed: 1\n";
        testfiles::WriteFile(data / "waves.txt", waves);
        // The dart dies of one shot, does no harm when it rams the ship (a
        // busy machine's long frames let more of them through) and leaves a
        // fragment...
        std::string ships = ReadFile(data / "ships.txt");
        const size_t dart = ships.find("\nid: 1\n");
        ASSERT_NE(dart, std::string::npos);
        ships = ships.substr(0, dart) + Replace(Replace(Replace(ships.substr(dart), "health: [0-9.]+", "health: 1.0"),
                                                        "collision: [0-9.]+", "collision: 0.0"),
                                                "wreck: [0-9]+", "wreck: 5");
        testfiles::WriteFile(data / "ships.txt", ships);
        // ... that reaches the player's ship wherever it is.
        std::string corpses = ReadFile(data / "corpse.txt");
        const size_t fragment = corpses.find("\nid: 5\n");
        ASSERT_NE(fragment, std::string::npos);
        corpses = corpses.substr(0, fragment) + Replace(corpses.substr(fragment), "radius: [0-9.]+", "radius: 900.0");
        testfiles::WriteFile(data / "corpse.txt", corpses);
    }

    // The player's forms in flight (the first, and those it turns into)
    // move at `speed` pixels a second instead of their own.
    void SetPlayerSpeed(double speed) {
        const fs::path file = m_Dir / "data" / "ships.txt";
        std::string ships = ReadFile(file);
        for (int id : {0, 6, 7, 8, 9, 10}) {
            const size_t at = ships.find("\nid: " + std::to_string(id) + "\n");
            ASSERT_NE(at, std::string::npos) << id;
            char line[32];
            std::snprintf(line, sizeof(line), "speed: %.1f", speed);
            ships = ships.substr(0, at) + Replace(ships.substr(at), "speed: [0-9.]+", line);
        }
        testfiles::WriteFile(file, ships);
    }

    // From the start-up picture through the main menu into the level.
    void StartLevel(GameProcess& game) {
        ASSERT_TRUE(FindWindow()) << "the game window did not appear; " << GameLog();
        m_Screen = WaitSettled(nullptr);
        ASSERT_FALSE(m_Screen.samples.empty()) << "no picture";
        Key("space");
        Settle("skip");
        m_Menu = m_Screen;
        Click("main.int", "new_game");
        // The loading screen, then the level: neither holds still.
        bool left = false;
        for (const auto end = Deadline(); !left && Before(end);) {
            std::this_thread::sleep_for(100ms);
            const std::vector<Frame> frames = ReadSwapLog(m_SwapLog);
            left = !frames.empty() && !Similar(frames.back(), m_Menu);
        }
        ASSERT_TRUE(left) << "new game left no main menu";
        ASSERT_TRUE(game.Running());
    }

    // Waits for the black of the fixture level's start: most of the
    // sampled points of the presented frames dark.
    void WaitForBlackLevel() {
        for (const auto end = Deadline(); Before(end);) {
            const std::vector<Frame> frames = ReadSwapLog(m_SwapLog);
            if (!frames.empty() && frames.back().samples.size() == 9) {
                int dark = 0;
                for (const auto& c : frames.back().samples) dark += c[0] < 16 && c[1] < 16 && c[2] < 16;
                if (dark >= 7) return;
            }
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "the level did not start";
    }

    // The ship on the black before the background: its bright pixels in the
    // left part of the play field (its shots fly off to the right).
    Blob Ship(const std::string& name, int width = 640) {
        const fs::path file = Screenshot(name);
        const Gray field = ReadGray(file, 0, kFieldTop, width, kFieldHeight);
        const Blob all = Bright(field, 0, kFieldTop);
        if (!all.count) return all;
        // The height from the ship's own length, not from its shots.
        Gray ship = field;
        for (int y = 0; y < ship.h; ++y)
            for (int x = 0; x < ship.w; ++x)
                if (x > all.minX + 90) ship.px[static_cast<size_t>(y * ship.w + x)] = 0;
        Blob b = Bright(ship, 0, kFieldTop);
        b.maxX = all.maxX;
        return b;
    }

    // Waits for the ship to have flown in and come to rest: alike on three
    // screenshots in a row, each after frames of its own.
    Blob WaitForShip() {
        WaitForBlackLevel();
        Blob last;
        int still = 0;
        for (const auto end = Deadline(); Before(end);) {
            const Blob b = Ship("arrival", 400);
            // The engine flame flickers: the left edge moves by a few pixels.
            if (b.count > 60 && last.count > 60 && std::abs(b.minX - last.minX) <= 8 && std::abs(b.cy - last.cy) <= 3)
                ++still;
            else
                still = 0;
            if (still >= 3 && b.minX > 60) return b;
            last = b;
            WaitFrames(2);
        }
        ADD_FAILURE() << "the ship did not arrive";
        return Blob{};
    }

    // A relative motion of the pointer, in counts (1.5 picture pixels each
    // at the mouse setting 0.5).
    void Motion(int dx, int dy) {
        Xdo("mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy));
        WaitFrames(kFramesToRead);
    }
    // The ship once two screenshots in a row, a quarter of a second and
    // some frames apart, agree on its place.
    Blob ShipAtRest(const std::string& name, int width = 640) {
        WaitFrames(kFramesToRead);
        Blob last = Ship(name, width);
        for (const auto end = Deadline(); Before(end);) {
            std::this_thread::sleep_for(250ms);
            WaitFrames(kFramesToRead);
            const Blob b = Ship(name, width);
            if (std::abs(b.minX - last.minX) <= 8 && std::abs(b.cy - last.cy) <= 3) return b;
            last = b;
        }
        return last;
    }

    // Holds a key until the ship on the screenshots has gone where `there`
    // asks (or the limit has passed), lets go, and gives the ship once the
    // game has read the key up.
    Blob HoldUntil(const std::string& key, const std::string& name, const std::function<bool(const Blob&)>& there) {
        Xdo("keydown " + key);
        for (const auto end = Deadline(); Before(end);) {
            WaitFrames(1);
            if (there(Ship(name))) break;
        }
        Xdo("keyup " + key);
        WaitFrames(kFramesToRead);
        return Ship(name);
    }

    // Esc pauses the level into the dialog; its "yes" ends the game.
    void LeaveByPause() {
        Pause();
        Shot("pause_dialog");
        Click("sure.int", "yes");
        Settle("end of the game");
    }

    void ExpectCleanLog() {
        const std::string log = ReadFile(m_Dir / "quillmar.log");
        std::string lower = log;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_EQ(lower.find("can't"), std::string::npos) << log;
        EXPECT_EQ(lower.find("dxerror"), std::string::npos) << log;
    }

    // Esc, "yes", the main menu back; Esc there ends the game, whose log
    // holds no failure.
    void LeaveToTheMainMenuAndQuit(GameProcess& game) {
        LeaveByPause();
        EXPECT_TRUE(Similar(m_Screen, m_Menu)) << "the main menu is not back";
        QuitFromTheMenu(game);
        ExpectCleanLog();
    }

    Frame m_Menu;
};

}  // namespace

// Keyboard control (UseMouse 0): the ship flies in, then follows the arrow
// keys held for a few frames, as read back from screenshots.
TEST_F(LevelPlay, TheShipFliesInAndAnswersTheKeys) {
    testfiles::WriteFile(m_Dir / "quillmar.cfg", "UseMouse 0\r\nTwoPlayers 0\r\n");
    WriteLevel(true, 290.0, 240, 300.0);  // no dart comes, the level does not end
    // A slow ship: a key is held until a screenshot shows the ship has gone
    // far enough, and however long a busy machine takes to shoot the
    // screen, the ship has not gone off the play field meanwhile.
    SetPlayerSpeed(60.0);
    m_SwapLog = m_Dir / "frames.txt";
    GameProcess game(m_Dir, m_SwapLog);
    StartLevel(game);
    const Blob arrived = WaitForShip();
    ASSERT_GT(arrived.count, 0);
    std::printf("ship at rest: left edge %d, centre y %.1f\n", arrived.minX, arrived.cy);

    const Blob down = HoldUntil("Down", "keys_down", [&](const Blob& b) { return b.cy > arrived.cy + 60; });
    EXPECT_GT(down.cy, arrived.cy + 60) << "Down did not move the ship down";
    const Blob up = HoldUntil("Up", "keys_up", [&](const Blob& b) { return b.cy < down.cy - 40; });
    EXPECT_LT(up.cy, down.cy - 40) << "Up did not move the ship up";
    const Blob right = HoldUntil("Right", "keys_right", [&](const Blob& b) { return b.minX > up.minX + 50; });
    EXPECT_GT(right.minX, up.minX + 50) << "Right did not move the ship right";
    const Blob left = HoldUntil("Left", "keys_left", [&](const Blob& b) { return b.minX < right.minX - 30; });
    EXPECT_LT(left.minX, right.minX - 30) << "Left did not move the ship left";
    // Nothing held: the ship stays, however many frames go by.
    std::this_thread::sleep_for(300ms);
    WaitFrames(10);
    const Blob rest = Ship("keys_rest");
    EXPECT_NEAR(rest.minX, left.minX, 10);  // the engine flame flickers
    EXPECT_NEAR(rest.cy, left.cy, 6);

    LeaveToTheMainMenuAndQuit(game);
}

// Mouse control (UseMouse 1): the ship approaches the pointer; its shots
// fly; darts come in on their line; flown into that line, the ship shoots
// them and the score on the display rises; Esc, "yes" and the main menu is
// back (a score this small opens no name entry).
TEST_F(LevelPlay, TheMouseFliesTheShipIntoEnemiesAndAKillScores) {
    testfiles::WriteFile(m_Dir / "quillmar.cfg", "UseMouse 1\r\nTwoPlayers 0\r\nMouse 0.50\r\n");
    constexpr int kDartY = 120;
    // The darts come once the ship has followed the pointer about, and keep
    // coming for half a minute.
    WriteLevel(true, 20.0, kDartY, 120.0, 60);
    m_SwapLog = m_Dir / "frames.txt";
    GameProcess game(m_Dir, m_SwapLog);
    StartLevel(game);
    // The ship flies in and lands, and stays where it landed until the
    // pointer first moves (it does not head for the corner under the
    // display).
    WaitForBlackLevel();
    auto landed = [&] {
        const Blob b = Ship("mouse_arrival");
        return b.count > 60 && b.minX > 100 && b.minX < 250 && std::abs(b.cy - 160) < 25;
    };
    bool arrived = false;
    for (const auto end = Deadline(); !arrived && Before(end);) {
        arrived = landed();
        if (!arrived) WaitFrames(1);
    }
    ASSERT_TRUE(arrived) << "the ship did not land";
    // Heading for the corner, it would be gone from there within a second,
    // and within a few frames, however long they take.
    const auto stay = std::chrono::steady_clock::now() + 1500ms;
    const size_t framesThen = ReadSwapLog(m_SwapLog).size();
    while (std::chrono::steady_clock::now() < stay || ReadSwapLog(m_SwapLog).size() < framesThen + 10)
        ASSERT_TRUE(landed()) << "the ship did not stay where it landed";
    // The pointer pushed into the corner, then out to (150, 150): the ship
    // follows it into the play field.
    for (int i = 0; i < 6; ++i) Motion(-100, -100);
    Motion(100, 100);
    const Blob start = ShipAtRest("mouse_start");
    ASSERT_GT(start.count, 60) << "no ship";
    EXPECT_NEAR(start.cy, 150, 25) << "the ship did not follow the pointer";
    // Down, then right: the ship follows, the pointer moved down by an
    // absolute move (a tablet, a touch screen, a virtual machine).
    const int dy = 80, dx = 80;
    AbsoluteMotion(0, dy);
    const Blob vertical = ShipAtRest("mouse_vertical");
    EXPECT_NEAR(vertical.cy - start.cy, 1.5 * dy, 30) << "the ship did not follow the pointer";
    EXPECT_NEAR(vertical.minX, start.minX, 15);
    Motion(dx, 0);
    const Blob horizontal = ShipAtRest("mouse_horizontal");
    EXPECT_NEAR(horizontal.minX - vertical.minX, 1.5 * dx, 30) << "the ship did not follow the pointer";
    EXPECT_NEAR(horizontal.cy, vertical.cy, 15);
    // Its shots fly off to the right along its line.
    const int right = std::min(horizontal.minX + 160, 600);
    const int lineY = static_cast<int>(horizontal.cy);
    const Gray line = ReadGray(m_Dir / "mouse_horizontal.png", right, lineY - 12, 640 - right, 24);
    EXPECT_GT(Bright(line, right, lineY - 12).count, 4) << "no shots in flight";

    // The darts come in on their line, well above the ship.
    bool darts = false;
    for (const auto end = Deadline(); !darts && Before(end);) {
        const fs::path shot = Screenshot("darts");
        darts = Bright(ReadGray(shot, 300, kDartY - 25, 340, 50), 300, kDartY - 25).count > 30;
        if (!darts) WaitFrames(1);
    }
    ASSERT_TRUE(darts) << "no enemies came";
    EXPECT_FALSE(ScoreShown(m_Dir / "darts.png")) << "a score before any kill";

    // Flown onto the darts' line, the pointer now at (270, 270), the ship
    // shoots them.
    Motion(-80, (kDartY - 270) * 2 / 3);
    EXPECT_TRUE(WaitForScore("score")) << "no kill raised the score on the display";

    ASSERT_TRUE(game.Running());

    LeaveToTheMainMenuAndQuit(game);
}

// After a game with a score: the name typed with real keys into the table,
// and the records file holding it with the level the game unlocked.
TEST_F(LevelPlay, AScoreIsNamedWithRealKeysAndStoredWithTheUnlockedLevel) {
    testfiles::WriteFile(m_Dir / "quillmar.cfg", "UseMouse 0\r\nTwoPlayers 0\r\n");
    // A short first level with the darts on the ship's line from the start.
    WriteLevel(false, 2.5, 160, 15.0, 60);
    {
        // A table of low scores, one level unlocked, as the game stores it.
        std::vector<uint8_t> records;
        auto put = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) records.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        put(1);
        for (int i = 0; i < 10; ++i) {
            put(6);
            for (char c : std::string("Nobody")) records.push_back(static_cast<uint8_t>(c));
            put(0);
        }
        Scramble(records);
        testfiles::WriteFile(m_Dir / "data" / "records.dat", std::string(records.begin(), records.end()));
    }
    m_SwapLog = m_Dir / "frames.txt";
    GameProcess game(m_Dir, m_SwapLog);
    StartLevel(game);
    ASSERT_TRUE(WaitForScore("first_level")) << "no kill raised the score";
    const double inPlay = ReadSwapLog(m_SwapLog).back().t;
    Shot("first_level_in_play");
    // The level ends after its 15 s: the picture goes black before the
    // title of the next level (seen in the log of presented frames, as the
    // moment is too short for screenshots on a busy machine), then the next
    // level shows the score carried over.
    bool ended = false;
    for (const auto end = Deadline(); !ended && Before(end);) {
        std::this_thread::sleep_for(50ms);
        for (const Frame& f : ReadSwapLog(m_SwapLog)) ended = ended || (f.t > inPlay && Dark(f));
    }
    ASSERT_TRUE(ended) << "the first level did not end";
    ASSERT_TRUE(WaitForScore("second_level")) << "the second level did not start";
    Shot("second_level_in_play", false);
    ASSERT_TRUE(game.Running());

    LeaveByPause();
    Shot("name_entry");
    Xdo("type --delay 120 Ada");
    WaitFrames(kFramesToRead);
    Key("Return");
    // Return ends the entry and stores the table.
    std::vector<Record> table;
    for (const auto end = Deadline(); Before(end) && !Named(table, "Ada"); WaitFrames(1))
        table = ReadRecords(m_Dir / "data" / "records.dat");
    Shot("named");
    Click("credits.int", "menu");
    Settle("back from the high scores");
    EXPECT_TRUE(Similar(m_Screen, m_Menu)) << "the main menu is not back";
    QuitFromTheMenu(game);
    ExpectCleanLog();

    int unlocked = 0;
    table = ReadRecords(m_Dir / "data" / "records.dat", &unlocked);
    // The first level, finished, opened the second; the second, left by
    // the pause dialog, opens the third.
    EXPECT_EQ(unlocked, 3) << "the levels played are not unlocked";
    ASSERT_TRUE(Named(table, "Ada")) << "the typed name is not in the records file";
    for (const Record& r : table) {
        if (r.name == "Ada") {
            EXPECT_GT(r.score, 0);
        }
    }
}
