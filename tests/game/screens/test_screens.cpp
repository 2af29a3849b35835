// The single screens: option sliders, level slots, the records file and
// the name entry.
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/KArchive.h"
#include "engine/core/KFile.h"
#include "engine/ui/KFont.h"
#include "engine/ui/KTextBox.h"
#include "engine/ui/KWindow.h"
#include "game/screens/KCredits.h"
#include "game/screens/KDifficultyLevel.h"
#include "game/screens/KFade.h"
#include "game/screens/KLoadGame.h"
#include "game/screens/KMainMenu.h"
#include "game/screens/KOptions.h"
#include "game/screens/KSure.h"
#include "RecordsTestSupport.h"
#include "ScreenTestSupport.h"

using namespace screentest;

namespace {

// A screen of its own, shown, with its "window" events scripted.
template <typename Screen>
class SingleScreen : public ScratchTest {
protected:
    // Builds the screen in a fixed order. First the base setup runs, and the fixture stops there
    // if that setup failed fatally. Next the BeforeInit hook runs, so subclasses can seed globals
    // before the screen exists. Then the screen is made, Init must return S_OK, and the screen is
    // shown.
    void SetUp() override {
        ScratchTest::SetUp();
        if (HasFatalFailure()) return;
        // The hook runs before construction so that values it sets in g_Config are already in
        // place when Init and the first showing read them. OptionsWithSavedSettings depends on
        // this.
        BeforeInit();
        m_Screen = std::make_unique<Screen>();
        ASSERT_EQ(m_Screen->Init(), S_OK);
        // The screen must be visible for its buttons to react. AHiddenScreenIgnoresItsButtons
        // shows that a hidden screen leaves the settings alone.
        m_Screen->SetVisible(true);
    }
    void TearDown() override {
        // The screen is destroyed first, before the base fixture tears down what its SetUp
        // prepared.
        m_Screen.reset();
        ScratchTest::TearDown();
    }
    virtual void BeforeInit() {}
    // Scripts one button release by posting a "window" mouse_up command that names the window. It
    // then runs exactly one screen Update to handle it, and finishes the frame with an optional
    // render and g_CommandManager.Update.
    void Release(const std::string& window) {
        g_CommandManager.PostCommand("window", "mouse_up", window, 0);
        m_Screen->Update(kDt);
        if (!g_Graphics.GetDevice()) g_Graphics.Render();
        g_CommandManager.Update();
    }
    // Same as Release, except the channel is read between the screen's Update and
    // g_CommandManager.Update. Whatever the screen posted while handling the release is returned
    // as "command:argument" strings, for example "select_level:5,6".
    std::vector<std::string> ReleaseAndCollect(const std::string& window, const std::string& channel) {
        g_CommandManager.PostCommand("window", "mouse_up", window, 0);
        m_Screen->Update(kDt);
        std::vector<std::string> out = Commands(channel);
        if (!g_Graphics.GetDevice()) g_Graphics.Render();
        g_CommandManager.Update();
        return out;
    }
    // Counts the visible windows among prefix1 to prefix6. Each must exist, and the visible ones
    // must form an unbroken run from the first. With 1, 2 and 3 visible the result is 3. With 1
    // and 3 visible, the check fails at i = 3 because n = 1, not 2.
    int VisibleSegments(const char* prefix) const {
        int n = 0;
        for (int i = 1; i <= 6; ++i) {
            CKWindow* w = m_Screen->GetWindow(prefix + std::to_string(i));
            EXPECT_NE(w, nullptr);
            if (w && w->IsVisible()) {
                EXPECT_EQ(n, i - 1) << "segments are shown from the first on";
                ++n;
            }
        }
        return n;
    }
    std::unique_ptr<Screen> m_Screen;
};

// Gives "P0" to "P12" for the thirteen-record test. Sixteen bytes leave ample room for these short
// names.
std::string PilotName(int i) {
    char name[16];
    std::snprintf(name, sizeof(name), "P%d", i);
    return name;
}

}  // namespace

// ------------------------------------------------------------------ options

using Options = SingleScreen<CKOptions>;

TEST(SliderSegments, CountFollowsTheValue) {
    const struct {
        float value;
        int segments;
    } cases[] = {{0.0f, 0},        {0.01f, 1},       {1.0f / 6, 1},    {2.0f / 6, 2}, {0.5f, 3},
                 {4.0f / 6, 4},    {5.0f / 6, 5},    {1.0f, 6},        {1.5f, 6},     {-0.1f, 1},
                 {-0.5f, 0},       {1e30f, 6},       {-1e30f, 0}};
    for (const auto& c : cases) EXPECT_EQ(CKOptions::SegmentCount(c.value), c.segments) << c.value;
}

// With the settings the fixture starts from, the music and mouse sliders each light three of their
// six segments.
TEST_F(Options, MusicAndMouseSlidersAreDrawnAtStart) {
    EXPECT_EQ(VisibleSegments("m"), 3);
    EXPECT_EQ(VisibleSegments("b"), 3);
}

// Seeds g_Config through the BeforeInit hook, so the screen is built from these values rather than
// from whatever a previous test left behind.
class OptionsWithSavedSettings : public Options {
    void BeforeInit() override {
        g_Config.SoundVolume = 1.0f;
        g_Config.MusicVolume = 0.0f;
        g_Config.Mouse = 2.0f / 6;
        g_Config.UseMouse = 0;
        g_Config.TwoPlayers = 1;
    }
};

// Follows SegmentCount: 1.0 gives all 6 sound segments, 0.0 gives no music segments and 2/6 gives
// 2 mouse segments.
TEST_F(OptionsWithSavedSettings, EverySliderShowsTheSavedValueAtStart) {
    EXPECT_EQ(VisibleSegments("ss"), 6);
    EXPECT_EQ(VisibleSegments("m"), 0);
    EXPECT_EQ(VisibleSegments("b"), 2);
}

// Each mark mirrors its setting: UseMouse 0 leaves control_mark clear and TwoPlayers 1 ticks
// invert_y_mark. Both buttons of a pair flip the same setting, so each release inverts the mark.
// After the four releases each setting has flipped twice and is back at its start value.
TEST_F(OptionsWithSavedSettings, TheTickBoxesShowTheSavedTogglesAndFollowEveryRelease) {
    auto ticked = [this](const char* mark) { return m_Screen->GetWindow(mark)->IsVisible(); };
    ASSERT_NE(m_Screen->GetWindow("control_mark"), nullptr);
    ASSERT_NE(m_Screen->GetWindow("invert_y_mark"), nullptr);
    EXPECT_FALSE(ticked("control_mark"));
    EXPECT_TRUE(ticked("invert_y_mark"));
    const struct {
        const char* button;
        const char* mark;
        bool after;
    } releases[] = {{"control", "control_mark", true},  {"control2", "control_mark", false},
                    {"invert_y", "invert_y_mark", false}, {"invert_y2", "invert_y_mark", true}};
    for (const auto& r : releases) {
        Release(r.button);
        EXPECT_EQ(ticked(r.mark), r.after) << r.button;
    }
    EXPECT_EQ(g_Config.UseMouse, 0);
    EXPECT_EQ(g_Config.TwoPlayers, 1);
}

// Each button is released five times from 0.5. The expected value moves one kStep per release and
// is clamped to [0, 1] only on the side it moves toward. The segment count is checked after every
// step, so the slider must redraw on each release, not only at the end.
TEST_F(Options, EachReleaseStepsOneSixthAndRedrawsItsSlider) {
    struct Step {
        const char* button;
        float* setting;
        const char* prefix;
    };
    const Step steps[] = {{"min_sound", &g_Config.SoundVolume, "ss"}, {"max_sound", &g_Config.SoundVolume, "ss"},
                          {"min_music", &g_Config.MusicVolume, "m"},  {"max_music", &g_Config.MusicVolume, "m"},
                          {"min_blur", &g_Config.Mouse, "b"},         {"max_blur", &g_Config.Mouse, "b"}};
    for (const Step& s : steps) {
        // The direction comes from the button name: "max_" buttons raise the setting and "min_"
        // buttons lower it.
        const bool up = std::strncmp(s.button, "max", 3) == 0;
        *s.setting = 0.5f;
        float expected = 0.5f;
        for (int i = 0; i < 5; ++i) {
            Release(s.button);
            expected = up ? std::min(expected + CKOptions::kStep, 1.0f) : std::max(expected - CKOptions::kStep, 0.0f);
            EXPECT_FLOAT_EQ(*s.setting, expected) << s.button << " step " << i;
            EXPECT_EQ(VisibleSegments(s.prefix), CKOptions::SegmentCount(*s.setting)) << s.button;
        }
        // Exact equality is intended: after the clamp the setting must land on exactly 1.0 or 0.0,
        // not merely near it.
        EXPECT_EQ(*s.setting, up ? 1.0f : 0.0f) << s.button;
        EXPECT_EQ(VisibleSegments(s.prefix), up ? 6 : 0) << s.button;
    }
}

// Lowering from 1.5 gives 1.5 - 1/6 ≈ 1.3333 and is not pulled down to 1. Raising from 1.5 is
// clamped to exactly 1.0. Raising from -0.5 gives ≈ -0.3333 and is not lifted to 0. So min buttons
// clamp only at 0 and max buttons only at 1.
TEST_F(Options, EachStepClampsOnItsOwnSideOnly) {
    g_Config.MusicVolume = 1.5f;
    Release("min_music");
    EXPECT_NEAR(g_Config.MusicVolume, 1.3333333f, 1e-6f);
    g_Config.MusicVolume = 1.5f;
    Release("max_music");
    EXPECT_EQ(g_Config.MusicVolume, 1.0f);
    g_Config.MusicVolume = -0.5f;
    Release("max_music");
    EXPECT_NEAR(g_Config.MusicVolume, -0.3333333f, 1e-6f);
}

// A toggle sends any non-zero value to 0 and 0 to 1. The value 5 becomes 0, not 4 or -5.
TEST_F(Options, TogglesFlipBetweenZeroAndOne) {
    g_Config.UseMouse = 1;
    Release("control");
    EXPECT_EQ(g_Config.UseMouse, 0);
    Release("control2");
    EXPECT_EQ(g_Config.UseMouse, 1);
    g_Config.TwoPlayers = 5;
    Release("invert_y2");
    EXPECT_EQ(g_Config.TwoPlayers, 0);
    Release("invert_y");
    EXPECT_EQ(g_Config.TwoPlayers, 1);
}

// The menu button posts return_interface with an empty command part and the stored mouse position
// after the colon.
TEST_F(Options, MenuReturnsWithTheMousePosition) {
    m_Screen->SetMousePosition(17, 29);
    EXPECT_EQ(ReleaseAndCollect("menu", "return_interface"), std::vector<std::string>{":17,29"});
}

// With the screen hidden, the release of max_sound must leave the volume untouched at 0.5.
TEST_F(Options, AHiddenScreenIgnoresItsButtons) {
    m_Screen->SetVisible(false);
    g_Config.SoundVolume = 0.5f;
    Release("max_sound");
    EXPECT_EQ(g_Config.SoundVolume, 0.5f);
}

// --------------------------------------------------------------- level slots

class LevelSlots : public SingleScreen<CKLoadGame> {
protected:
    // A slot counts as pickable when its window is active.
    bool Open(int n) const { return m_Screen->GetWindow("save" + std::to_string(n))->IsActive(); }
    // Locked and open slots differ in font texture. Returning "" when the window is no text box or
    // has no font makes the comparison fail instead of dereferencing null.
    std::string FontTexture(int n) const {
        auto* box = dynamic_cast<CKTextBox*>(m_Screen->GetWindow("save" + std::to_string(n)));
        EXPECT_NE(box, nullptr);
        if (!box || !box->GetNormalFont()) return "";
        return box->GetNormalFont()->GetTextureName(0);
    }
};

// With the default unlock count, slots 1 and 2 are open and 3 to 11 are locked. AllLevels opens
// all eleven. Raising g_UnlockedLevels to 7 opens slots 1 to 7. The slots update only after
// RefreshSlots, so each change of the globals is followed by a call to it.
TEST_F(LevelSlots, TheUnlockedLevelsArePickableTheOthersLocked) {
    for (int n = 1; n <= 11; ++n) {
        EXPECT_EQ(Open(n), n <= 2) << n;
        EXPECT_EQ(FontTexture(n), n <= 2 ? "derby.tga" : "derby3.tga") << n;
    }
    g_Config.AllLevels = 1;
    m_Screen->RefreshSlots();
    for (int n = 1; n <= 11; ++n) {
        EXPECT_TRUE(Open(n)) << n;
        EXPECT_EQ(FontTexture(n), "derby.tga") << n;
    }
    g_Config.AllLevels = 0;
    g_UnlockedLevels = 7;
    m_Screen->RefreshSlots();
    for (int n = 1; n <= 11; ++n) EXPECT_EQ(Open(n), n <= 7) << n;
}

// Slot N sets the zero-based g_CurrentLevel to N - 1, so save2 gives 1 and save11 gives 10. It
// then posts select_level with the mouse position.
TEST_F(LevelSlots, PickingALevelSetsItsIndexAndAsksForTheDifficulty) {
    m_Screen->SetMousePosition(5, 6);
    EXPECT_EQ(ReleaseAndCollect("save2", "change_interface"), std::vector<std::string>{"select_level:5,6"});
    EXPECT_EQ(g_CurrentLevel, 1);
    EXPECT_EQ(ReleaseAndCollect("save11", "change_interface"), std::vector<std::string>{"select_level:5,6"});
    EXPECT_EQ(g_CurrentLevel, 10);
}

// Only 1 to 11 after "save" are accepted; 0, 12, negatives, no digits, letters, an overflowing
// number and another prefix all leave g_CurrentLevel and the channel untouched. The last three
// checks show that ParseLevelSlot also accepts a blank or a plus sign before the number.
TEST_F(LevelSlots, NamesOutsideTheElevenSlotsAreIgnored) {
    g_CurrentLevel = 3;
    for (const char* name : {"save0", "save12", "save-1", "save", "savex", "save99999999999", "slot1"}) {
        EXPECT_TRUE(ReleaseAndCollect(name, "change_interface").empty()) << name;
        EXPECT_EQ(g_CurrentLevel, 3) << name;
    }
    EXPECT_EQ(ParseLevelSlot("save 5"), 5);
    EXPECT_EQ(ParseLevelSlot("save+3"), 3);
    EXPECT_EQ(ParseLevelSlot("save7"), 7);
}

// Drives the real mouse rather than a scripted window event. It moves to the centre of save5,
// which is locked with the default two unlocked levels, then presses and releases there. No window
// or change_interface command may appear at any step. The down and up arguments carry an extra
// leading "0," field in front of the position.
TEST_F(LevelSlots, ALockedLevelReleasedUnderTheMousePostsNothing) {
    CKWindow* locked = m_Screen->GetWindow("save5");
    const int x = locked->GetX() + locked->GetWidth() / 2;
    const int y = locked->GetTop() + locked->GetHeight() / 2;
    const std::string at = std::to_string(x) + "," + std::to_string(y);
    for (const char* step : {"move", "down", "up"}) {
        g_CommandManager.PostCommand("mouse", step, std::string(step) == "move" ? at : "0," + at, 0);
        m_Screen->Update(kDt);
        EXPECT_TRUE(Commands("window").empty()) << step;
        EXPECT_TRUE(Commands("change_interface").empty()) << step;
        if (!g_Graphics.GetDevice()) g_Graphics.Render();
        g_CommandManager.Update();
    }
    // An unlocked one under the same road posts its release.
    CKWindow* open = m_Screen->GetWindow("save1");
    // The same move, down and up sequence over open slot save1 must produce a "mouse_up:save1"
    // window event. This proves the locked case above is silent because of the lock, not because
    // of a faulty mouse script.
    const std::string openAt =
        std::to_string(open->GetX() + open->GetWidth() / 2) + "," + std::to_string(open->GetTop() + open->GetHeight() / 2);
    std::vector<std::string> windowEvents;
    for (const char* step : {"move", "down", "up"}) {
        g_CommandManager.PostCommand("mouse", step, std::string(step) == "move" ? openAt : "0," + openAt, 0);
        m_Screen->Update(kDt);
        for (const std::string& e : Commands("window")) windowEvents.push_back(e);
        if (!g_Graphics.GetDevice()) g_Graphics.Render();
        g_CommandManager.Update();
    }
    EXPECT_NE(std::find(windowEvents.begin(), windowEvents.end(), "mouse_up:save1"), windowEvents.end());
}

using Difficulty = SingleScreen<CKDifficultyLevel>;

// The four buttons give difficulty 0 to 3 in order, and each posts exactly one change_interface.
// Resetting to -1 before each release shows that the value was actually written.
TEST_F(Difficulty, EachChoiceSetsTheDifficultyAndStartsLoading) {
    const std::pair<const char*, int> choices[] = {
        {"novice", 0}, {"experienced", 1}, {"professional", 2}, {"superman", 3}};
    for (const auto& [button, value] : choices) {
        g_Config.Difficulty = -1;
        EXPECT_EQ(ReleaseAndCollect(button, "change_interface").size(), 1u) << button;
        EXPECT_EQ(g_Config.Difficulty, value) << button;
    }
    g_CurrentLevel = 4;
    // Going back through the menu posts one return_interface and keeps the chosen level.
    EXPECT_EQ(ReleaseAndCollect("menu", "return_interface").size(), 1u);
    EXPECT_EQ(g_CurrentLevel, 4);
}

// ---------------------------------------------------------------- main menu

using MainMenu = SingleScreen<CKMainMenu>;

// Showing the menu clears the score even though SetUp already showed it, so the reset happens on
// every SetVisible(true). Hiding the menu leaves the score as it is.
TEST_F(MainMenu, ShowingTheMenuClearsTheScore) {
    g_Score = 77;
    m_Screen->SetVisible(true);
    EXPECT_EQ(g_Score, 0);
    g_Score = 5;
    m_Screen->SetVisible(false);
    EXPECT_EQ(g_Score, 5);
}

// Starting a new game clears both the level and the difficulty before posting "loading" with the
// mouse position. Exit posts exit_game with an empty argument on the game-mode channel.
TEST_F(MainMenu, NewGameStartsTheFirstLevelAtDifficultyZero) {
    g_CurrentLevel = 6;
    g_Config.Difficulty = 3;
    m_Screen->SetMousePosition(8, 9);
    EXPECT_EQ(ReleaseAndCollect("new_game", "change_interface"), std::vector<std::string>{"loading:8,9"});
    EXPECT_EQ(g_CurrentLevel, 0);
    EXPECT_EQ(g_Config.Difficulty, 0);
    EXPECT_EQ(ReleaseAndCollect("exit", "change_game_mode"), std::vector<std::string>{"exit_game:"});
}

using Sure = SingleScreen<CKSure>;

// Every case fits the rule that the new count is the larger of the old count and level + 2. Level
// 1 with 2 unlocked gives 3, and level 0 with 2 gives 2. Level 4 with 3 gives 6, and level 10 with
// 11 gives 12. Each "yes" also posts the same three mode changes in order and leaves the time
// scale at 1.
TEST_F(Sure, YesRaisesTheUnlockedLevelsOnlyFromTheLastUnlockedLevel) {
    const struct {
        int level, unlocked, after;
    } cases[] = {{1, 2, 3}, {0, 2, 2}, {4, 3, 6}, {10, 11, 12}};
    for (const auto& c : cases) {
        g_CurrentLevel = c.level;
        g_UnlockedLevels = c.unlocked;
        std::vector<std::string> modes = ReleaseAndCollect("yes", "change_game_mode");
        EXPECT_EQ(modes, (std::vector<std::string>{"end_game:", "game_on:1", "in_game:1"}));
        EXPECT_EQ(g_UnlockedLevels, c.after) << c.level << "/" << c.unlocked;
        EXPECT_EQ(g_TimeScale, 1.0f);
    }
}

// ------------------------------------------------------------- records file

using Records = SingleScreen<CKCredits>;

// The file present after SetUp holds an unlock count of 2, then ten "Pilot" rows scoring 1000 down
// to 100. Its unscrambled content equals this layout while its raw bytes differ. On screen the
// rank has two digits, as in "01. Pilot", and the score is padded to five digits, as in "00100".
TEST_F(Records, TheDefaultFileHasTheExactLayout) {
    std::vector<uint8_t> expected;
    PutInt(expected, 2);
    for (int score = 1000; score >= 100; score -= 100) PutRecord(expected, "Pilot", score);
    EXPECT_EQ(ReadUnscrambled("data/records.dat"), expected);
    EXPECT_NE(Bytes(ReadFile("data/records.dat")), expected) << "stored scrambled";
    EXPECT_EQ(g_UnlockedLevels, 2);
    ASSERT_EQ(m_Screen->GetRecords().size(), 10u);
    EXPECT_EQ(m_Screen->GetLowestScore(), 100);
    auto* first = dynamic_cast<CKTextBox*>(m_Screen->GetWindow("save1"));
    auto* score = dynamic_cast<CKTextBox*>(m_Screen->GetWindow("rec10"));
    ASSERT_TRUE(first && score);
    EXPECT_EQ(first->GetLines().at(0), "01. Pilot");
    EXPECT_EQ(score->GetLines().at(0), "00100");
}

// The unlock count, the row order and an empty name all survive a load. Deleting the file before
// SaveRecords proves the bytes checked afterwards were written by the save.
TEST_F(Records, AHandBuiltFileIsReadAndWrittenBackByteForByte) {
    std::vector<uint8_t> plain;
    PutInt(plain, 6);
    const std::pair<std::string, int> rows[] = {{"Zed", 5000}, {"Ann", 4000}, {"", 3000}, {"Bob", 2000}};
    for (const auto& [name, score] : rows) PutRecord(plain, name, score);
    WriteScrambled("data/records.dat", plain);
    CKCredits credits;
    credits.Init();
    EXPECT_EQ(g_UnlockedLevels, 6);
    ASSERT_EQ(credits.GetRecords().size(), 4u);
    EXPECT_EQ(credits.GetRecords()[0].name, "Zed");
    EXPECT_EQ(credits.GetRecords()[3].score, 2000);
    std::filesystem::remove("data/records.dat");
    credits.SaveRecords();
    EXPECT_EQ(ReadUnscrambled("data/records.dat"), plain);
}

// Scores are written in rising order 100 to 1300 but come back highest first, so the load sorts
// them. All thirteen are kept in memory, while the save writes only the top ten (P12 down to P3)
// after the unlock count.
TEST_F(Records, AFileWithMoreThanTenRecordsIsReadWholeAndSavedAsTen) {
    std::vector<uint8_t> plain;
    PutInt(plain, 3);
    for (int i = 0; i < 13; ++i) PutRecord(plain, PilotName(i), 100 * (i + 1));
    WriteScrambled("data/records.dat", plain);
    CKCredits credits;
    credits.Init();
    ASSERT_EQ(credits.GetRecords().size(), 13u);
    EXPECT_EQ(credits.GetRecords()[0].score, 1300);
    credits.SaveRecords();
    std::vector<uint8_t> expected;
    PutInt(expected, 3);
    for (int i = 12; i >= 3; --i) PutRecord(expected, PilotName(i), 100 * (i + 1));
    EXPECT_EQ(ReadUnscrambled("data/records.dat"), expected);
}

// Each record is a 4-byte length, the name bytes and a 4-byte score, after a leading 4-byte unlock
// count. For "One" the first record therefore ends at 4 + 4 + 3 + 4 = 15. Fewer than 4 bytes fails
// the parse; otherwise it succeeds with the unlock count and every record that is complete.
TEST(RecordsParser, DamagedDataKeepsTheCompleteRecordsAndNeverReadsPastTheEnd) {
    std::vector<uint8_t> full;
    PutInt(full, 4);
    PutRecord(full, "One", 300);
    PutRecord(full, "Two", 200);
    const size_t secondStart = 4 + 4 + 3 + 4;
    struct Case {
        const char* label;
        size_t size;
        bool ok;
        size_t records;
    };
    const Case cases[] = {{"Empty", 0, false, 0},
                          {"CountCut", 3, false, 0},
                          {"CountOnly", 4, true, 0},
                          {"FirstLengthCut", 6, true, 0},
                          {"FirstNameCut", 10, true, 0},
                          {"FirstScoreCut", secondStart - 1, true, 0},
                          {"OneComplete", secondStart, true, 1},
                          {"SecondLengthCut", secondStart + 2, true, 1},
                          {"SecondScoreCut", full.size() - 1, true, 1},
                          {"Whole", full.size(), true, 2}};
    for (const Case& c : cases) {
        // An exact-size copy, so that a read past its end is caught.
        std::vector<uint8_t> data(full.begin(), full.begin() + static_cast<long>(c.size));
        int32_t unlocked = -1;
        std::vector<HighScoreRecord> records;
        // An empty copy is passed as nullptr, so the parser must rely on the size of 0 and never
        // touch the pointer.
        EXPECT_EQ(ParseRecords(data.empty() ? nullptr : data.data(), static_cast<uint32_t>(data.size()), &unlocked,
                               &records),
                  c.ok)
            << c.label;
        EXPECT_EQ(records.size(), c.records) << c.label;
        if (c.ok) {
            EXPECT_EQ(unlocked, 4) << c.label;
        }
    }
    // A length far beyond the data.
    std::vector<uint8_t> huge;
    // Unlock count 1 is followed by a length of -1 and then four bytes. The parser must not take
    // that length as a readable name: the record is dropped and the parse still succeeds.
    PutInt(huge, 1);
    PutInt(huge, -1);
    PutInt(huge, 5);
    int32_t unlocked = 0;
    std::vector<HighScoreRecord> records;
    EXPECT_TRUE(ParseRecords(huge.data(), static_cast<uint32_t>(huge.size()), &unlocked, &records));
    EXPECT_TRUE(records.empty());
}

// The name stops at its first zero byte ("Ab"). The score is still read after all five bytes the
// length gives, which is why it comes out as 10. Bytes above 127 are kept unchanged.
TEST(RecordsParser, AZeroByteEndsANameAndOtherBytesAreKept) {
    std::vector<uint8_t> data;
    PutInt(data, 2);
    PutRecord(data, std::string("Ab\0cd", 5), 10);
    PutRecord(data, "\xC0\xE9!", 20);
    int32_t unlocked = 0;
    std::vector<HighScoreRecord> records;
    ASSERT_TRUE(ParseRecords(data.data(), static_cast<uint32_t>(data.size()), &unlocked, &records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "Ab");
    EXPECT_EQ(records[0].score, 10);
    EXPECT_EQ(records[1].name, "\xC0\xE9!");
}

// Removing two bytes cuts the second record's score. Only "Kept" is loaded, along with the unlock
// count of 5. A two-byte file cannot even hold the count, so it fails to parse and is replaced by
// the default ten-row table with 2 unlocked levels.
TEST_F(Records, ACutFileKeepsItsCompleteRecordsAndAnUnreadableOneIsReplaced) {
    std::vector<uint8_t> plain;
    PutInt(plain, 5);
    PutRecord(plain, "Kept", 700);
    PutRecord(plain, "Lost", 600);
    plain.pop_back();
    plain.pop_back();
    WriteScrambled("data/records.dat", plain);
    {
        CKCredits credits;
        credits.Init();
        ASSERT_EQ(credits.GetRecords().size(), 1u);
        EXPECT_EQ(credits.GetRecords()[0].name, "Kept");
        EXPECT_EQ(g_UnlockedLevels, 5);
    }
    WriteScrambled("data/records.dat", {1, 2});
    CKCredits replaced;
    replaced.Init();
    EXPECT_EQ(replaced.GetRecords().size(), 10u);
    EXPECT_EQ(g_UnlockedLevels, 2);
}

// With no rows the lowest score reports 0, and any new record takes index 0.
TEST_F(Records, AnEmptyTablesLowestScoreIsZero) {
    std::vector<uint8_t> plain;
    PutInt(plain, 3);
    WriteScrambled("data/records.dat", plain);
    CKCredits credits;
    credits.Init();
    EXPECT_TRUE(credits.GetRecords().empty());
    EXPECT_EQ(credits.GetLowestScore(), 0);
    credits.AddRecord("", 1);
    EXPECT_EQ(credits.GetEditIndex(), 0);
}

// In the full default table, 150 beats only the 100 row. It takes index 9, pushes that row out and
// becomes the new lowest. Right after the add, the cursor reports "hidden".
TEST_F(Records, AnAddedRecordPushesTheTenthOut) {
    m_Screen->AddRecord("", 150);
    ASSERT_EQ(m_Screen->GetRecords().size(), 10u);
    EXPECT_EQ(m_Screen->GetEditIndex(), 9);
    EXPECT_EQ(m_Screen->GetLowestScore(), 150);
    EXPECT_EQ(m_Screen->GetCursorName(), "hidden");
}

// A table with room left keeps every row and gains one; the tenth row of
// the screen shows it.
TEST_F(Records, AnAddedRecordTakesItsPlaceInATableOfNine) {
    struct Case {
        int score;
        int editIndex;
        const char* tenth;
    } cases[] = {{50, 9, "00050"}, {450, 6, "00200"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> plain;
        PutInt(plain, 3);
        for (int score = 1000; score >= 200; score -= 100) PutRecord(plain, "Pilot", score);
        WriteScrambled("data/records.dat", plain);
        CKCredits credits;
        credits.Init();
        ASSERT_EQ(credits.GetRecords().size(), 9u);
        credits.AddRecord("", c.score);
        ASSERT_EQ(credits.GetRecords().size(), 10u) << c.score;
        EXPECT_EQ(credits.GetEditIndex(), c.editIndex) << c.score;
        EXPECT_EQ(credits.GetRecords()[static_cast<size_t>(c.editIndex)].score, c.score);
        auto* tenth = dynamic_cast<CKTextBox*>(credits.GetWindow("rec10"));
        ASSERT_NE(tenth, nullptr);
        ASSERT_FALSE(tenth->GetLines().empty());
        EXPECT_EQ(tenth->GetLines()[0], c.tenth) << c.score;
    }
}

// Over the byte range only A to Z, a to z and the blank are accepted. Larger values are judged by
// their low byte: 256 + 'a' counts as 'a', and -1 has low byte 255, which is no letter.
TEST(NameCharacters, OnlyLettersAndTheBlankJoinTheName) {
    for (int code = 0; code < 256; ++code) {
        const bool letter = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
        EXPECT_EQ(IsNameCharacter(code), letter || code == ' ') << code;
    }
    // Values beyond a byte are taken by their low eight bits.
    EXPECT_TRUE(IsNameCharacter(256 + 'a'));
    EXPECT_FALSE(IsNameCharacter(-1));
}

// All keys are queued before a single Update, so one frame handles the whole queue. Twenty 'x'
// (code 120) and a blank (32) stop at sixteen characters. Next, 8 erases one and 'B' (66) fills
// the free place. Key 200 and key -56, whose low byte is also 200, are rejected along with the
// unparsable codes. Esc (27) ends editing with index -1 and keeps the typed name in row 0.
TEST_F(Records, TheTypedNameStopsAtSixteenCharactersAndTheEraseKeyStillWorks) {
    m_Screen->AddRecord("", 5000);
    ASSERT_EQ(m_Screen->GetEditIndex(), 0);
    for (int i = 0; i < 20; ++i) g_CommandManager.PostCommand("interface", "key", "120", 0);
    g_CommandManager.PostCommand("interface", "key", "32", 0);
    m_Screen->Update(kDt);
    g_CommandManager.Update();
    EXPECT_EQ(m_Screen->GetTypedName(), std::string(16, 'x'));
    for (const char* code : {"8", "66", "200", "-56", "99999999999999999999", "garbage"})
        g_CommandManager.PostCommand("interface", "key", code, 0);
    m_Screen->Update(kDt);
    g_CommandManager.Update();
    EXPECT_EQ(m_Screen->GetTypedName(), std::string(15, 'x') + "B");
    g_CommandManager.PostCommand("interface", "key", "27", 0);
    m_Screen->Update(kDt);
    g_CommandManager.Update();
    EXPECT_EQ(m_Screen->GetEditIndex(), -1);
    EXPECT_EQ(m_Screen->GetRecords()[0].name, std::string(15, 'x') + "B");
    EXPECT_TRUE(m_Screen->IsVisible()) << "Esc ends the entry, not the screen";
}

// ---------------------------------------------------------------------- fade

using Fade = SingleScreen<CKFade>;

// FadeIn is followed frame by frame until the first game_interface command appears. The limit of
// 100 frames stops the loop if none ever comes. Five further quiet frames prove that fade_in is
// announced only once.
TEST_F(Fade, AnnouncesBlackAndClearOnceEachOneFrameAfterReachingThem) {
    ASSERT_NE(m_Screen->GetEffect(), nullptr);
    m_Screen->FadeIn();
    int frames = 0;
    std::vector<std::string> seen;
    while (seen.empty() && frames < 100) {
        m_Screen->Update(kDt);
        seen = Commands("game_interface");
        g_Graphics.Render();
        g_CommandManager.Update();
        ++frames;
    }
    EXPECT_EQ(seen, std::vector<std::string>{"fade_in:"});
    EXPECT_EQ(frames, 20);  // 255 / (700 x 0.02) = 18.2 frames, then the announcement
    for (int i = 0; i < 5; ++i) {
        m_Screen->Update(kDt);
        EXPECT_TRUE(Commands("game_interface").empty());
        g_CommandManager.Update();
    }
    // Reversing to FadeOut one frame after FadeIn must produce only fade_out within forty frames
    // and end at alpha 0. A fade cut short is never announced.
    m_Screen->FadeIn();
    m_Screen->Update(kDt);
    m_Screen->FadeOut();
    seen.clear();
    for (int i = 0; i < 40; ++i) {
        m_Screen->Update(kDt);
        for (const std::string& s : Commands("game_interface")) seen.push_back(s);
        g_Graphics.Render();
        g_CommandManager.Update();
    }
    EXPECT_EQ(seen, std::vector<std::string>{"fade_out:"});
    EXPECT_EQ(m_Screen->GetAlpha(), 0.0f);
}
