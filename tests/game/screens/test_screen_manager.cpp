// The screen manager's states, fades, pause and end of game, frame by frame.
#include <cmath>

#include "engine/ui/KTextBox.h"
#include "engine/ui/KWindow.h"
#include "game/screens/KAuthors.h"
#include "game/screens/KCredits.h"
#include "game/screens/KLoading.h"
#include "game/screens/KMainMenu.h"
#include "game/screens/KOptions.h"
#include "game/screens/KSplash.h"
#include "game/screens/KSure.h"
#include "ScreenTestSupport.h"
#include "tests/platform/graphics/FakeD3D9.h"

using namespace screentest;

namespace {
// Adds two timed input helpers on top of FrontEndTest's frame loop: an Esc press of a chosen
// length and the wait for the revealed start-up picture.
class ScreenManager : public FrontEndTest {
protected:
    // Esc held down for some frames, then released in the next one.
    void HoldEsc(int frames) {
        // Each frame gets its own "down" record; frames = 1 makes a tap of one down frame followed
        // by one up frame.
        for (int i = 0; i < frames; ++i) {
            Key("esc", "down");
            Frame();
        }
        Key("esc", "up");
        Frame();
    }
    // Frames until the developer picture has been revealed (timer 0).
    void ToRevealedPicture() {
        // Waits only for the reveal to end, then asserts that the picture is still up. The counts
        // restart, so later checks count fades from this point.
        ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }));
        ASSERT_EQ(m_Gi->GetState(), kStateDeveloperPicture);
        ResetCounts();
    }
};
}  // namespace

// The menu is already current and visible behind the overlay. The picture shows with a hidden
// cursor while the overlay fades out from black.
TEST_F(ScreenManager, StartsOnTheDeveloperPictureRevealedFromBlackWithTheMenuBehind) {
    EXPECT_EQ(m_Gi->GetState(), kStateDeveloperPicture);
    EXPECT_TRUE(m_Gi->GetFade()->IsFadingOut());
    EXPECT_TRUE(m_Gi->GetSplash()->IsVisible());
    EXPECT_EQ(m_Gi->GetSplash()->GetWindow("splash")->GetTextureName(0), "developer.tga");
    EXPECT_EQ(m_Gi->GetCurrentScreen(), m_Gi->GetMainMenu());
    EXPECT_TRUE(m_Gi->GetMainMenu()->IsVisible());
    EXPECT_EQ(m_Gi->GetSplash()->GetCursorName(), "hidden");
    // 255 / 700 s of reveal, announced one frame after the overlay is clear.
    ASSERT_TRUE(RunUntil([&] { return m_FadeOuts == 1; }));
    // 255 / 700 ≈ 0.364 s, plus the one 0.02 s frame before fade_out is counted, gives about 0.384
    // s. The tolerance is just over one frame.
    EXPECT_NEAR(m_Time, 0.38f, 0.021f);
    // ToRevealedPicture relies on the timer being 0 at this point.
    EXPECT_EQ(m_Gi->GetStateTimer(), 0.0f);
    EXPECT_FALSE(m_Gi->GetFade()->IsVisible());
}

TEST_F(ScreenManager, PictureStaysFourSecondsThenFadesToTheMenus) {
    ToRevealedPicture();
    m_Time = 0.0f;
    ASSERT_TRUE(RunUntil([&] { return m_Gi->GetState() != kStateDeveloperPicture; }));
    // The tolerance of 0.03 s is about one and a half frames of kDt.
    EXPECT_NEAR(m_Time, 4.0f, 0.03f);
    // AfterIntro is the fade to black. One fade_in at black and one fade_out at the reveal then
    // lead to Running with the menu unlocked.
    EXPECT_EQ(m_Gi->GetState(), kStateAfterIntro);
    ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }));
    EXPECT_EQ(m_Gi->GetState(), kStateRunning);
    EXPECT_EQ(m_FadeIns, 1);
    EXPECT_EQ(m_FadeOuts, 1);
    EXPECT_TRUE(m_Gi->GetMainMenu()->IsVisible());
    EXPECT_FALSE(m_Gi->GetMainMenu()->IsLocked());
}

// Each case posts one command a set time after the reveal and says whether it should cut the
// picture short.
struct SkipCase {
    const char* label;
    float at;          // seconds after the reveal
    const char* channel;
    const char* name;
    const char* param;
    bool skips;
};

// gtest finds this overload and prints the label in place of the struct's raw bytes.
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.label; }

class PictureSkip : public ScreenManager, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(PictureSkip, OnlyWithinTheFirstSecondAndOnlyByKeyCharacterOrRelease) {
    const SkipCase& c = GetParam();
    ToRevealedPicture();
    // RunFor rounds to whole frames: 0.98 s is 49 frames and 1.5 s is 75, so KeyReleased still
    // falls inside the first second.
    RunFor(c.at);
    Post(c.channel, c.name, c.param);
    Frame();
    if (c.skips) {
        // A skip goes to AfterIntro, and the fade to black starts in the same frame.
        EXPECT_EQ(m_Gi->GetState(), kStateAfterIntro);
        EXPECT_TRUE(m_Gi->GetFade()->IsFadingIn());
    } else {
        EXPECT_EQ(m_Gi->GetState(), kStateDeveloperPicture);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureSkip,
    ::testing::Values(SkipCase{"KeyHeld", 0.5f, "keyboard", "fire", "down", true},
                      SkipCase{"KeyReleased", 0.98f, "keyboard", "esc", "up", true},
                      SkipCase{"TypedCharacter", 0.2f, "interface", "key", "97", true},
                      SkipCase{"MouseRelease", 0.5f, "mouse", "up", "0,10,10", true},
                      SkipCase{"MousePressOnly", 0.5f, "mouse", "down", "0,10,10", false},
                      SkipCase{"MouseMove", 0.5f, "mouse", "move", "10,10", false},
                      SkipCase{"KeyAfterOneSecond", 1.5f, "keyboard", "fire", "down", false},
                      SkipCase{"KeyAtThreeSeconds", 3.0f, "keyboard", "fire", "up", false}),
    [](const ::testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.label); });

// Ten frames (0.2 s) of key-down fall inside the roughly 0.36 s reveal. They neither skip it nor
// are remembered after it, so the picture is still up once the overlay is clear.
TEST_F(ScreenManager, KeysDuringTheRevealDoNotShortenIt) {
    for (int i = 0; i < 10; ++i) {
        Key("fire", "down");
        Frame();
    }
    EXPECT_EQ(m_Gi->GetState(), kStateDeveloperPicture);
    ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }));
    EXPECT_EQ(m_Gi->GetState(), kStateDeveloperPicture);
}

// button is the main-menu window that is released; screen serves only to name the test.
struct RoadCase {
    const char* button;
    const char* screen;
};

void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.button; }

class ScreenRoad : public ScreenManager, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(ScreenRoad, EveryChangePassesThroughOneFadeEachWayAndComesBack) {
    const RoadCase& c = GetParam();
    ToMenus();
    CKInterface* menu = m_Gi->GetMainMenu();
    // Set on the menu, so the test can check below that the new screen takes over the cursor
    // position.
    menu->SetMousePosition(123, 321);
    Release(c.button);
    Frame();
    EXPECT_TRUE(menu->IsVisible());
    // The menu stays shown but locked while the overlay darkens, and it swaps out only at black.
    EXPECT_TRUE(menu->IsLocked());
    // Frame runs the command manager's update at its end, so the record is gone by the time the
    // test looks.
    EXPECT_EQ(Commands("change_interface").size(), 0u);  // expired with the frame
    ASSERT_TRUE(RunUntil([&] { return m_FadeIns == 1; }));
    CKInterface* target = m_Gi->GetCurrentScreen();
    EXPECT_NE(target, menu);
    EXPECT_TRUE(target->IsVisible());
    EXPECT_FALSE(menu->IsVisible());
    int x = 0, y = 0;
    target->GetMousePosition(&x, &y);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 321);
    ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }));
    EXPECT_EQ(m_FadeIns, 1);
    EXPECT_EQ(m_FadeOuts, 1);

    // Back to the remembered screen the same way.
    ResetCounts();
    // "menu" returns to the remembered screen, again through one fade each way.
    ReleaseAndSettle("menu");
    EXPECT_EQ(m_FadeIns, 1);
    EXPECT_EQ(m_FadeOuts, 1);
    EXPECT_EQ(m_Gi->GetCurrentScreen(), menu);
    EXPECT_TRUE(menu->IsVisible());
    EXPECT_FALSE(target->IsVisible());
}

INSTANTIATE_TEST_SUITE_P(Buttons, ScreenRoad,
                         ::testing::Values(RoadCase{"options", "options"}, RoadCase{"credits", "credits"},
                                           RoadCase{"load_game", "load_game"}, RoadCase{"authors", "authors"}),
                         [](const ::testing::TestParamInfo<RoadCase>& info) {
                             return std::string(info.param.screen);
                         });

// The two records are posted in one frame, and only authors is used: options never shows, and
// there is a single fade.
TEST_F(ScreenManager, OnlyTheFirstChangeInterfaceRecordOfAFrameIsUsed) {
    ToMenus();
    Post("change_interface", "authors", "1,2");
    Post("change_interface", "options", "3,4");
    Frame();
    ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }));
    EXPECT_EQ(m_FadeIns, 1);
    EXPECT_EQ(m_Gi->GetCurrentScreen(), static_cast<CKInterface*>(m_Gi->GetAuthors()));
    EXPECT_FALSE(m_Gi->GetOptions()->IsVisible());
}

// "", "7" and "7," each fail to give two numbers, so x stays at 40. An x beyond the int range
// becomes 2147483647, and a negative y is kept. The indicators record follows the same rule: "12"
// is ignored and "12,34" sets both.
TEST_F(ScreenManager, APositionWithoutTwoPiecesLeavesTheCursorWhereItWas) {
    ToMenus();
    CKInterface* options = m_Gi->GetOptions();
    options->SetMousePosition(40, 50);
    for (const char* param : {"", "7", "7,"}) {
        m_Gi->ChangeInterface("options", param);
        int x = 0, y = 0;
        options->GetMousePosition(&x, &y);
        EXPECT_EQ(x, 40) << param;
    }
    m_Gi->ChangeInterface("options", "99999999999999,-5");
    int x = 0, y = 0;
    options->GetMousePosition(&x, &y);
    EXPECT_EQ(x, 2147483647);
    EXPECT_EQ(y, -5);
    Post("game_interface", "indicators", "12");
    Frame();
    EXPECT_EQ(m_Gi->GetIndicatorX(), 0);
    Post("game_interface", "indicators", "12,34");
    Frame();
    EXPECT_EQ(m_Gi->GetIndicatorX(), 12);
    EXPECT_EQ(m_Gi->GetIndicatorY(), 34);
}

// The level index goes back to 0 in the frame of the release. The loading screen shows level 0's
// title with the sound muted, and the level starts only after the reveal. The game_loaded record
// that Frame posts then costs a second fade pair, which hides the loading screen.
TEST_F(ScreenManager, NewGameShowsTheLevelTitleMutedThenStartsTheLevelAfterTheReveal) {
    ToMenus();
    g_CurrentLevel = 5;
    Release("new_game");
    Frame();
    EXPECT_EQ(g_CurrentLevel, 0);
    ASSERT_TRUE(RunUntil([&] { return m_FadeIns == 1; }));
    CKLoading* loading = m_Gi->GetLoading();
    EXPECT_EQ(m_Gi->GetCurrentScreen(), static_cast<CKInterface*>(loading));
    auto* title = dynamic_cast<CKTextBox*>(loading->GetWindow("text"));
    ASSERT_NE(title, nullptr);
    ASSERT_FALSE(title->GetLines().empty());
    EXPECT_EQ(title->GetLines()[0], "First Light");
    EXPECT_EQ(g_Config.SoundVolume, 0.0f);
    EXPECT_EQ(m_LevelStarts, 0);
    ASSERT_TRUE(RunUntil([&] { return m_LevelStarts == 1; }));
    EXPECT_EQ(g_InMenus, 0);
    // "game_loaded": one more fade that hides the loading screen.
    ASSERT_TRUE(RunUntil([&] { return m_Gi->IsLevelShown(); }));
    EXPECT_TRUE(m_Gi->IsGameOn());
    EXPECT_TRUE(m_Gi->IsRunning());
    EXPECT_FALSE(loading->IsVisible());
    EXPECT_EQ(m_FadeIns, 2);
    EXPECT_EQ(m_FadeOuts, 2);
}

namespace {
// The screen manager drawing on the recording device.
class ScreenPictures : public ScreenManager {
protected:
    // The fake device is installed and graphics are set up before the interface Init in
    // FrontEndTest::SetUp, so screens load onto it.
    void BeforeInit() override {
        fake::Install();
        ASSERT_EQ(g_Graphics.Init(nullptr), S_OK);
    }
    // The base TearDown destroys the interface first, and only then are graphics released and the
    // fake removed.
    void TearDown() override {
        ScreenManager::TearDown();
        g_Graphics.Release();
        fake::Uninstall();
    }
    // Counts EvictManagedResources calls the fake device has seen, one per black frame that gives
    // pictures up.
    static size_t Evictions() { return fake::TheWorld().Count("EvictManagedResources"); }
};
}  // namespace

TEST_F(ScreenPictures, EachBlackFrameGivesThePicturesUpAndTheLevelStartsHiddenUnderTheLoadingScreen) {
    // No two screens' pictures are held at once: the start-up pictures go
    // at the black frame before the menus, the menus' before the loading
    // screen's, the loading screen's before the level's.
    ToMenus();
    EXPECT_EQ(Evictions(), 1u);
    EXPECT_FALSE(m_Gi->IsLoadingShown());
    Release("new_game");
    CKLoading* loading = m_Gi->GetLoading();
    ASSERT_TRUE(RunUntil([&] { return m_Gi->GetCurrentScreen() == static_cast<CKInterface*>(loading); }));
    EXPECT_EQ(Evictions(), 2u);
    EXPECT_TRUE(m_Gi->IsLoadingShown());
    ASSERT_TRUE(RunUntil([&] { return m_LevelStarts == 1; }));
    // The level has started but is still hidden, so the loading screen keeps its pictures and the
    // count stays at 2.
    Frame();
    EXPECT_TRUE(m_Gi->IsLoadingShown()) << "the level runs under the loading screen, not drawn";
    EXPECT_EQ(Evictions(), 2u) << "the loading screen still draws its pictures";
    ASSERT_TRUE(RunUntil([&] { return !m_Gi->IsLoadingShown(); }));
    EXPECT_EQ(Evictions(), 3u) << "given up in the black frame that hides the loading screen";
    EXPECT_TRUE(m_Gi->IsGameOn());
}

// Esc released in a running level opens the dialog at once, with no fade, and sets the time scale
// to 0.
TEST_F(ScreenManager, EscPausesStraightIntoTheSureDialogAndBack) {
    ToRunningLevel();
    Key("esc", "up");
    Frame();
    EXPECT_TRUE(m_Gi->GetSure()->IsVisible());
    EXPECT_FALSE(m_Gi->IsRunning());
    EXPECT_EQ(g_TimeScale, 0.0f);
    EXPECT_FALSE(m_Gi->GetFade()->IsVisible());
    // The dialog holds the level still in every frame it is shown.
    g_TimeScale = 1.0f;
    Frame();
    EXPECT_EQ(g_TimeScale, 0.0f);
    // A press alone does not close the dialog; the release after it does, and it restores a time
    // scale of 1.
    Key("esc", "down");
    Frame();
    EXPECT_TRUE(m_Gi->GetSure()->IsVisible());
    Key("esc", "up");
    Frame();
    EXPECT_FALSE(m_Gi->GetSure()->IsVisible());
    EXPECT_TRUE(m_Gi->IsRunning());
    EXPECT_EQ(g_TimeScale, 1.0f);
    EXPECT_EQ(m_FadeIns, 0);
    // "no" resumes as well.
    Key("esc", "up");
    Frame();
    Release("no");
    Frame();
    EXPECT_FALSE(m_Gi->GetSure()->IsVisible());
    EXPECT_TRUE(m_Gi->IsRunning());
    EXPECT_EQ(g_TimeScale, 1.0f);
    EXPECT_EQ(m_FadeIns, 0);
}

// In the menus a press does nothing. The release starts the fade to black and exit follows.
// Nothing is revealed afterwards: no fade_out over 0.5 s, and alpha stays at or above 255.
TEST_F(ScreenManager, EscDoesNothingWhileNoGameIsOnButTheMainMenuQuitsOnRelease) {
    ToMenus();
    Key("esc", "down");
    Frame();
    EXPECT_FALSE(m_Gi->GetFade()->IsVisible());
    Key("esc", "up");
    Frame();
    EXPECT_TRUE(m_Gi->GetFade()->IsFadingIn());
    ASSERT_TRUE(RunUntil([&] { return m_Exit; }));
    EXPECT_EQ(m_FadeIns, 1);
    // The run ends on black: nothing is revealed.
    RunFor(0.5f);
    EXPECT_EQ(m_FadeOuts, 0);
    EXPECT_GE(m_Gi->GetFade()->GetAlpha(), 255.0f);
}

// From the pause dialog, options and the way back both swap within one frame, without a fade.
TEST_F(ScreenManager, OptionsDuringAPauseOpenAndCloseWithoutAFade) {
    ToRunningLevel();
    Key("esc", "up");
    Frame();
    Release("options");
    Frame();
    EXPECT_TRUE(m_Gi->GetOptions()->IsVisible());
    EXPECT_FALSE(m_Gi->GetSure()->IsVisible());
    Release("menu");
    Frame();
    EXPECT_TRUE(m_Gi->GetSure()->IsVisible());
    EXPECT_FALSE(m_Gi->GetOptions()->IsVisible());
    EXPECT_EQ(m_FadeIns, 0);
}

struct EndCase {
    const char* label;
    int score;
    bool credits;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.label; }

class EndOfGame : public ScreenManager, public ::testing::WithParamInterface<EndCase> {};

// "yes" restores a time scale of 1 at once and fades to the menus, ending the game with the score
// reset to 0. Only a score strictly above the table's lowest of 100 opens the entry: 101 and 5000
// do, while 100 and 0 land on the main menu with edit index -1.
TEST_P(EndOfGame, YesLeadsToTheHighScoreEntryOnlyForAScoreAboveTheLowest) {
    const EndCase& c = GetParam();
    ToRunningLevel();
    g_Score = c.score;
    Key("esc", "up");
    Frame();
    Release("yes");
    Frame();
    EXPECT_EQ(g_TimeScale, 1.0f);
    EXPECT_FALSE(m_Gi->GetSure()->IsVisible());
    EXPECT_TRUE(m_Gi->GetFade()->IsFadingIn());
    ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }));
    EXPECT_FALSE(m_Gi->IsGameOn());
    EXPECT_FALSE(m_Gi->IsRunning());
    EXPECT_EQ(g_InMenus, 1);
    EXPECT_EQ(m_FadeIns, 1);
    EXPECT_EQ(m_FadeOuts, 1);
    EXPECT_EQ(g_Score, 0);
    CKCredits* credits = m_Gi->GetCredits();
    if (c.credits) {
        EXPECT_EQ(m_Gi->GetCurrentScreen(), static_cast<CKInterface*>(credits));
        EXPECT_GE(credits->GetEditIndex(), 0);
        EXPECT_EQ(credits->GetCursorName(), "hidden");
    } else {
        EXPECT_EQ(m_Gi->GetCurrentScreen(), static_cast<CKInterface*>(m_Gi->GetMainMenu()));
        EXPECT_EQ(credits->GetEditIndex(), -1);
    }
    // The first level left: the second stays the last one offered.
    EXPECT_EQ(g_UnlockedLevels, 2);
}

// Labels name the tests; EqualToLowest pins the strict comparison.
INSTANTIATE_TEST_SUITE_P(Scores, EndOfGame,
                         ::testing::Values(EndCase{"Above", 101, true}, EndCase{"EqualToLowest", 100, false},
                                           EndCase{"Nothing", 0, false}, EndCase{"Best", 5000, true}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.label);
                         });

// Esc released while the level fades: the fade goes on to its end; a
// pause would stop the clock that drives it.
TEST_F(ScreenManager, EscDuringAFadeOfTheLevelDoesNotFreezeIt) {
    // Each case's Esc comes at a different point of the same fade to the menus.
    const struct {
        const char* label;
        float after;  // seconds into the fade to the menus
    } cases[] = {{"early", 0.05f}, {"half-way", 0.2f}, {"nearly black", 0.3f}};
    for (const auto& c : cases) {
        ToRunningLevel();
        Key("esc", "up");
        Frame();
        Release("yes");
        Frame();
        RunFor(c.after);
        // A pause here would set the time scale to 0 and stall the fade, so the release must leave
        // it at 1. The fade then ends within 100 frames (2 s).
        Key("esc", "up");
        Frame();
        EXPECT_EQ(g_TimeScale, 1.0f) << c.label;
        ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }, 100)) << c.label;
        EXPECT_EQ(g_TimeScale, 1.0f) << c.label;
        EXPECT_FALSE(m_Gi->GetSure()->IsVisible()) << c.label;
        EXPECT_FALSE(m_Gi->IsGameOn()) << c.label;
        EXPECT_EQ(m_Gi->GetCurrentScreen(), static_cast<CKInterface*>(m_Gi->GetMainMenu())) << c.label;
    }
    // The end of a level and the reveal of the next one take no pause
    // either; once the level shows, Esc pauses again.
    ToRunningLevel();
    // Posted directly as the move from the level to the loading screen. An Esc 0.1 s into that
    // fade, and another 0.1 s into the next level's reveal, must not pause either.
    Post("change_interface", "loading", "0,0");
    Frame();
    RunFor(0.1f);
    Key("esc", "up");
    Frame();
    EXPECT_EQ(g_TimeScale, 1.0f);
    ASSERT_TRUE(RunUntil([&] { return m_Gi->IsGameOn() && m_Gi->GetFade()->IsFadingOut(); }));
    RunFor(0.1f);
    Key("esc", "up");
    Frame();
    EXPECT_EQ(g_TimeScale, 1.0f);
    ASSERT_TRUE(RunUntil([&] { return m_Gi->IsLevelShown() && FadeIdle(); }, 100));
    EXPECT_TRUE(m_Gi->IsRunning());
    EXPECT_FALSE(m_Gi->GetSure()->IsVisible());
    // Once the level is shown and the overlay is clear, the same release opens the dialog again.
    Key("esc", "up");
    Frame();
    EXPECT_TRUE(m_Gi->GetSure()->IsVisible());
}

// Esc pressed while the level fades out after "yes" (abandon) belongs to
// the level: released once the main menu shows, it must not quit the game.
// A press made on the main menu itself still does.
TEST_F(ScreenManager, EscPressedDuringTheAbandonFadeDoesNotActOnTheMainMenu) {
    // Each case gives a press time within the fade to black and a hold length. With 15 or 40
    // frames held, the release comes during or after the menu's reveal.
    const struct {
        const char* label;
        float pressedAfter;  // seconds into the fade to black
        int heldFrames;      // frames the key is held down
    } cases[] = {
        {"tap early", 0.05f, 1},      {"tap nearly black", 0.34f, 1}, {"short press nearly black", 0.34f, 4},
        {"held into the reveal", 0.34f, 15}, {"held past the reveal", 0.2f, 40},
    };
    for (const auto& c : cases) {
        ToRunningLevel();
        // Reset for each case, because Frame only ever sets m_Exit and never clears it.
        m_Exit = false;
        Key("esc", "up");
        Frame();
        Release("yes");
        Frame();
        ASSERT_TRUE(m_Gi->GetFade()->IsFadingIn()) << c.label;
        RunFor(c.pressedAfter);
        HoldEsc(c.heldFrames);
        ASSERT_TRUE(RunUntil([&] { return !m_Gi->IsGameOn() && FadeIdle(); })) << c.label;
        // Half a second on the clear menu. The held key's late release must neither quit nor leave
        // the menu locked.
        RunFor(0.5f);
        EXPECT_FALSE(m_Exit) << c.label;
        EXPECT_FALSE(m_Gi->GetFade()->IsVisible()) << c.label;
        EXPECT_EQ(m_Gi->GetCurrentScreen(), static_cast<CKInterface*>(m_Gi->GetMainMenu())) << c.label;
        EXPECT_FALSE(m_Gi->GetMainMenu()->IsLocked()) << c.label;
    }
    // A press and a release, both made on the clear menu, still quit.
    Key("esc", "down");
    Frame();
    Key("esc", "up");
    Frame();
    EXPECT_TRUE(m_Gi->GetFade()->IsFadingIn());
    EXPECT_TRUE(RunUntil([&] { return m_Exit; }));
}

// Esc reaching the main menu while it is locked in a fade: leaving it for a
// new game, for another screen, or coming back to it after a game over or
// after the start-up picture. The menu quits only on an Esc both pressed and
// released while it is clear.
TEST_F(ScreenManager, EscWhileTheMainMenuFadesDoesNotQuit) {
    // The four ways the main menu can be mid-fade: leaving it for a new game or for options, or
    // coming back after a game over or after the start-up picture.
    enum class Road { NewGame, Options, GameOver, StartUp };
    const struct {
        const char* label;
        Road road;
        float pressedAfter;  // seconds into the fade
        int heldFrames;
    } cases[] = {
        {"a quarter second after new game", Road::NewGame, 0.25f, 2},
        {"a quarter second after options", Road::Options, 0.25f, 2},
        {"tap while the menu fades in after a game over", Road::GameOver, 0.1f, 1},
        {"held from the game over's fade-in past it", Road::GameOver, 0.2f, 20},
        {"tap while the menu fades in after the start-up picture", Road::StartUp, 0.1f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case has a new interface, and assigning it destroys the old one. A case that quit
        // and stayed black therefore does not hold up the next.
        m_Gi = std::make_unique<CKGameInterface>();
        ASSERT_EQ(m_Gi->Init(), S_OK);
        m_Exit = false;
        CKInterface* expected = m_Gi->GetMainMenu();
        if (c.road == Road::StartUp) {
            // Running is reached while the menu's reveal is still going, and FadeIdle is asserted
            // false below.
            ASSERT_TRUE(RunUntil([&] { return m_Gi->GetState() == kStateRunning; }));
        } else if (c.road == Road::GameOver) {
            ToRunningLevel();
            Post("change_game_mode", "end_game", "");
            Frame();
            // The end_game fade is counted at black, where the menus are swapped in. The menu's
            // own reveal comes after that.
            ASSERT_TRUE(RunUntil([&] { return m_FadeIns == 1; }));
        } else {
            ToMenus();
            Release(c.road == Road::NewGame ? "new_game" : "options");
            Frame();
            // On these two roads the fade ends on the new screen, not on the menu.
            expected = c.road == Road::NewGame ? static_cast<CKInterface*>(m_Gi->GetLoading())
                                               : static_cast<CKInterface*>(m_Gi->GetOptions());
        }
        ASSERT_FALSE(FadeIdle());
        RunFor(c.pressedAfter);
        HoldEsc(c.heldFrames);
        // A run that quits stays black: the case is lost, the next one runs.
        EXPECT_TRUE(RunUntil([&] { return m_Gi->GetState() == kStateRunning && FadeIdle(); }, 200));
        RunFor(0.2f);
        EXPECT_FALSE(m_Exit);
        EXPECT_EQ(m_Gi->GetCurrentScreen(), expected);
        EXPECT_TRUE(expected->IsVisible());
        // A new game must still start its level exactly once; on the other roads the screen
        // reached must be unlocked.
        if (c.road == Road::NewGame) EXPECT_EQ(m_LevelStarts, 1);
        else EXPECT_FALSE(expected->IsLocked());
    }
    // Esc pressed and released on the clear menu still quits.
    Key("esc", "down");
    Frame();
    Key("esc", "up");
    Frame();
    EXPECT_TRUE(RunUntil([&] { return m_Exit; }));
}

// A screen shown behind the overlay takes no mouse until it is clear.
TEST_F(ScreenManager, AScreenFadingInTakesNoMouseUntilClear) {
    // Options is swapped in and visible at black, but it stays locked, and so takes no mouse,
    // until the overlay is clear.
    ToMenus();
    Release("options");
    Frame();
    ASSERT_TRUE(RunUntil([&] { return m_FadeIns == 1; }));
    CKInterface* options = m_Gi->GetOptions();
    EXPECT_TRUE(options->IsVisible());
    EXPECT_TRUE(options->IsLocked());
    ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }));
    EXPECT_FALSE(options->IsLocked());
}

// Esc (or any key) typed while the high-score entry fades in is not taken
// for the name: the entry begins once the screen is clear.
TEST_F(ScreenManager, KeysTypedWhileTheHighScoreEntryFadesInAreNotTaken) {
    // 950 makes row 1 the one to edit. The two keys typed during the fade leave the entry open;
    // after it, the first key gives the name "B" and the second ends the entry.
    ToRunningLevel();
    g_Score = 950;
    Post("change_game_mode", "end_game", "");
    Frame();
    ASSERT_TRUE(RunUntil([&] { return m_FadeIns == 1; }));
    CKCredits* credits = m_Gi->GetCredits();
    ASSERT_EQ(credits->GetEditIndex(), 1);
    for (const char* code : {"65", "27"}) Post("interface", "key", code);
    Frame();
    EXPECT_EQ(credits->GetEditIndex(), 1);
    ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }));
    for (const char* code : {"66", "13"}) Post("interface", "key", code);
    Frame();
    EXPECT_EQ(credits->GetEditIndex(), -1);
    EXPECT_EQ(credits->GetRecords()[1].name, "B");
}

TEST_F(ScreenManager, TheHighScoreNameIsTypedAndStored) {
    ToRunningLevel();
    g_Score = 950;
    Post("change_game_mode", "end_game", "");
    Frame();
    ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }));
    CKCredits* credits = m_Gi->GetCredits();
    ASSERT_EQ(credits->GetEditIndex(), 1);
    // All eight codes arrive in one frame. Only A, c, e and the space remain, so the row reads
    // "02. Ace ".
    for (int code : {int{'A'}, int{'c'}, int{'e'}, int{'1'}, 195, int{' '}, int{'x'}, 8}) Post("interface", "key", std::to_string(code));
    Frame();
    auto* row = dynamic_cast<CKTextBox*>(credits->GetWindow("save2"));
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->GetLines().empty());
    EXPECT_EQ(row->GetLines()[0].rfind("02. Ace ", 0), 0u) << row->GetLines()[0];
    // This code ends the entry and brings the normal cursor back.
    Post("interface", "key", "13");
    Frame();
    EXPECT_EQ(credits->GetEditIndex(), -1);
    EXPECT_EQ(credits->GetCursorName(), "normal");
    EXPECT_EQ(credits->GetRecords()[1].name, "Ace ");
    EXPECT_EQ(credits->GetRecords()[1].score, 950);
    // Written at once: a new screen reads it back.
    CKCredits reread;
    // A new CKCredits reads the file from disk, so the save happened on entry. 950 pushed the
    // lowest score out, which leaves 200 in row 9.
    reread.Init();
    ASSERT_EQ(reread.GetRecords().size(), 10u);
    EXPECT_EQ(reread.GetRecords()[1].name, "Ace ");
    EXPECT_EQ(reread.GetRecords()[9].score, 200);
    ReleaseAndSettle("menu");
    EXPECT_EQ(m_Gi->GetCurrentScreen(), static_cast<CKInterface*>(m_Gi->GetMainMenu()));
}

// The exit button locks the menu and fades to black before exit is posted. There is no reveal
// afterwards.
TEST_F(ScreenManager, ExitGameFadesToBlackAndPostsExit) {
    ToMenus();
    Release("exit");
    Frame();
    EXPECT_TRUE(m_Gi->GetMainMenu()->IsLocked());
    ASSERT_TRUE(RunUntil([&] { return m_Exit; }));
    EXPECT_EQ(m_FadeIns, 1);
    EXPECT_EQ(m_FadeOuts, 0);
}

// ------------------------------------------------------------ sound volume

class SoundVolume : public ScreenManager {
protected:
    // Set before the interface's Init, so start-up sees a player volume other than the default.
    void BeforeInit() override { g_Config.SoundVolume = 0.83f; }
};

TEST_F(SoundVolume, TheConfiguredVolumeSurvivesStartUp) {
    EXPECT_FLOAT_EQ(g_Config.SoundVolume, 0.83f);
    ToMenus();
    EXPECT_FLOAT_EQ(g_Config.SoundVolume, 0.83f);
}

TEST_F(SoundVolume, ThePlayersVolumeSurvivesAGameThePauseDialogAndTheOptions) {
    ToRunningLevel();
    // A running level sets the live volume to 0 and keeps the player's volume aside.
    EXPECT_EQ(g_Config.SoundVolume, 0.0f);  // the level runs muted
    Key("esc", "up");
    Frame();
    EXPECT_FLOAT_EQ(m_Gi->GetSavedSoundVolume(), 0.83f);
    // The first release closes the dialog, the next opens it again, and "yes" then ends the game.
    // The menus restore the kept 0.83.
    Key("esc", "up");
    Frame();
    Key("esc", "up");
    Frame();
    Release("yes");
    Frame();
    ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }));
    EXPECT_FLOAT_EQ(g_Config.SoundVolume, 0.83f);
}

TEST_F(SoundVolume, TheOptionsDuringAPauseShowThePlayersVolumeAndKeepTheChange) {
    ToRunningLevel();
    Key("esc", "up");
    Frame();
    Release("options");
    Frame();
    EXPECT_FLOAT_EQ(g_Config.SoundVolume, 0.83f);
    // One step down is applied to the live volume while the options are shown.
    Release("min_sound");
    Frame();
    const float chosen = 0.83f - CKOptions::kStep;
    EXPECT_FLOAT_EQ(g_Config.SoundVolume, chosen);
    Release("menu");
    Frame();
    // Back in the pause dialog the level's sound is muted again, as the
    // pause found it, and the chosen volume is kept for later.
    EXPECT_EQ(g_Config.SoundVolume, 0.0f);
    EXPECT_TRUE(m_Gi->IsSoundMuted());
    EXPECT_FLOAT_EQ(m_Gi->GetSavedSoundVolume(), chosen);
    Release("yes");
    Frame();
    ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }));
    EXPECT_FLOAT_EQ(g_Config.SoundVolume, chosen);
}

TEST_F(SoundVolume, ARunThatEndsDuringALevelWritesThePlayersVolume) {
    ToRunningLevel();
    EXPECT_EQ(g_Config.SoundVolume, 0.0f);
    // Destroying the interface during a level puts the kept volume back into g_Config, so it is
    // the one written.
    m_Gi.reset();
    EXPECT_FLOAT_EQ(g_Config.SoundVolume, 0.83f);
}

TEST_F(SoundVolume, AVolumeChosenInTheMenusIsKept) {
    ToMenus();
    ReleaseAndSettle("options");
    // Outside a game the change goes straight into g_Config and stays after leaving options.
    Release("max_sound");
    Frame();
    ReleaseAndSettle("menu");
    EXPECT_FLOAT_EQ(g_Config.SoundVolume, 0.83f + CKOptions::kStep);
}

// --------------------------------------------------- screens that failed

class EmptyScreens : public FrontEndTest {
protected:
    // No interface files are linked in, so every screen loads empty.
    bool LinkInterfaces() const override { return false; }
};

TEST_F(EmptyScreens, ScreensWithoutTheirFilesNeitherCrashNorStopTheFades) {
    // Without its files the fade has no effect object, yet it still counts out its fades, so the
    // change to options completes.
    EXPECT_EQ(m_Gi->GetFade()->GetEffect(), nullptr);
    ToMenus();
    EXPECT_EQ(m_Gi->GetCurrentScreen(), static_cast<CKInterface*>(m_Gi->GetMainMenu()));
    Post("change_interface", "options", "1,1");
    Frame();
    ASSERT_TRUE(RunUntil([&] { return m_FadeIns == 1 && FadeIdle(); }));
    EXPECT_EQ(m_Gi->GetCurrentScreen(), static_cast<CKInterface*>(m_Gi->GetOptions()));
    EXPECT_EQ(m_FadeOuts, 1);
}

TEST_F(ScreenManager, TheFinalPictureShowsItsTextThenLeavesTheGameForTheMenus) {
    ToRunningLevel();
    Post("change_interface", "final", "");
    Frame();
    // From a running level, "final" leads to the final picture with its text box filled.
    ASSERT_TRUE(RunUntil([&] { return m_Gi->GetState() == kStateFinalPicture; }));
    CKSplash* splash = m_Gi->GetSplash();
    EXPECT_EQ(splash->GetWindow("splash")->GetTextureName(0), "final.tga");
    CKWindow* text = splash->GetWindow("text");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->IsVisible());
    auto* box = dynamic_cast<CKTextBox*>(text);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->GetLines().empty());
    ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }));
    ResetCounts();
    // Ten seconds, or a key, lead back: the game is left behind a fade.
    m_Time = 0.0f;
    // After about 10 s (±0.05) without a key, the game is left and the menus run.
    ASSERT_TRUE(RunUntil([&] { return m_Gi->GetState() == kStateRunning; }));
    EXPECT_NEAR(m_Time, 10.0f, 0.05f);
    EXPECT_EQ(g_InMenus, 1);
    EXPECT_FALSE(m_Gi->IsGameOn());
}

TEST_F(ScreenManager, NewGameAndStartLoadGameRecordsAreHandled) {
    ToMenus();
    // Both records in one frame: the options screen is swapped in, and the level start waits for
    // the reveal.
    Post("game_interface", "start_load_game", "");
    Post("change_interface", "options", "5,5");
    Frame();
    ASSERT_TRUE(RunUntil([&] { return FadeIdle(); }));
    // The pending level start goes out with the reveal.
    EXPECT_EQ(m_LevelStarts, 1);
    // new_game turns the game on and running within this same frame.
    Post("change_game_mode", "new_game", "");
    Frame();
    EXPECT_TRUE(m_Gi->IsGameOn());
    EXPECT_TRUE(m_Gi->IsRunning());
}
