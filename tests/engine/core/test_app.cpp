// The application shell without a window: the window procedure, the "exit"
// test, the frame clock's scale, the entity walk and the settings write.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/core/KApp.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "tests/TestDir.h"
#include "tests/TestFiles.h"

namespace {

using testfiles::ReadFile;

// Each test starts in its own directory from EnterTestDir with an empty log, no posted commands,
// default settings, a time scale of 1, a total time of 0 and the app marked active. These are all
// globals that earlier tests may have changed.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Dir = EnterTestDir();
        ResetLog();
        g_CommandManager.Clear();
        g_Config = kDefaultConfig;
        g_TimeScale = 1.0f;
        g_TotalTime = 0.0f;
        g_AppActive = 1;
    }
    void TearDown() override {
        g_CommandManager.Clear();
        // Returning to QM_TEST_WORK_DIR puts the next test's EnterTestDir at the same starting
        // point; chdir's result is discarded.
        [[maybe_unused]] int rc = chdir(QM_TEST_WORK_DIR);
    }
    std::filesystem::path m_Dir;
};

// An entity that counts its updates and deletions and fails on request.
struct Probe : CKGameEntity {
    // The counters live in the test rather than in the probe, so they can still be read after the
    // app has deleted the probe.
    int* updates;
    int* deleted;
    HRESULT result;
    Probe(int* u, int* d, HRESULT r) : updates(u), deleted(d), result(r) {}
    ~Probe() override { ++*deleted; }
    HRESULT Update(float) override {
        ++*updates;
        return result;
    }
};

}  // namespace

TEST_F(AppTest, ATypedCharacterIsPostedAsItsDecimalCode) {
    // 'a' arrives as "97", and 233 arrives as "233", so a code above 127 is posted as an unsigned
    // decimal rather than as a negative char value.
    CKApp::WindowProc(nullptr, WM_CHAR, 'a', 1);
    CKApp::WindowProc(nullptr, WM_CHAR, 233, 1);
    auto* keys = g_CommandManager.GetCommands("interface");
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->size(), 2u);
    EXPECT_EQ((*keys)[0].name, "key");
    EXPECT_EQ((*keys)[0].param, "97");
    EXPECT_EQ((*keys)[0].delay, 0);
    EXPECT_EQ((*keys)[1].param, "233");
}

TEST_F(AppTest, ActivationFollowsTheWindowAndTogglesTheCursor) {
    EXPECT_EQ(CKApp::WindowProc(nullptr, WM_ACTIVATE, WA_INACTIVE, 0), 0);
    EXPECT_EQ(g_AppActive, 0);
    // ShowCursor returns the display counter, so each probe raises it with TRUE and then lowers it
    // again with FALSE to leave it as it was.
    const int shownWhileInactive = ShowCursor(TRUE);
    ShowCursor(FALSE);
    EXPECT_EQ(CKApp::WindowProc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0), 0);
    EXPECT_EQ(g_AppActive, 1);
    const int shownWhileActive = ShowCursor(TRUE);
    ShowCursor(FALSE);
    // The counter after activation is one below the counter after deactivation, so activating
    // hides the cursor one step more than deactivating does.
    EXPECT_EQ(shownWhileActive, shownWhileInactive - 1);
}

TEST_F(AppTest, AnythingPostedToExitEndsEveryLaterFrameEvenOnceExpired) {
    CKApp app;
    EXPECT_EQ(app.Frame(), S_OK);
    // With a delay of 0 the exit record lives only until the next Update.
    g_CommandManager.PostCommand("exit", "", "", 0);
    EXPECT_EQ(app.Frame(), E_FAIL);
    // After Update the exit channel still exists but is empty, yet Frame goes on returning E_FAIL.
    g_CommandManager.Update();
    ASSERT_NE(g_CommandManager.GetCommands("exit"), nullptr);
    EXPECT_TRUE(g_CommandManager.GetCommands("exit")->empty());
    EXPECT_EQ(app.Frame(), E_FAIL);
    EXPECT_EQ(app.Frame(), E_FAIL);
}

// The clock the frame reads, moved only by the test.
uint64_t g_Micros = 0;
// Frame reads microseconds from here once PlatformSetClock installs this function.
uint64_t TestClock() { return g_Micros; }

TEST_F(AppTest, AZeroTimeScaleStopsTheClock) {
    g_Micros = 1000000;
    PlatformSetClock(TestClock);
    CKApp app;
    // This first frame, at 1,000,000 µs, sets the base that later frames measure from.
    app.Frame();
    g_TimeScale = 0.0f;
    const float total = g_TotalTime;
    for (int i = 0; i < 3; ++i) {
        g_Micros += 2000;
        EXPECT_EQ(app.Frame(), S_OK);
        EXPECT_EQ(g_FrameDelta, 0.0f);
    }
    EXPECT_EQ(g_TotalTime, total);
    g_TimeScale = 1.0f;
    // Three zero-scaled frames of 2000 µs each added nothing, and 5000 µs at scale 1 gives a delta
    // of exactly 0.005 s, so the stopped time is not released later.
    g_Micros += 5000;
    app.Frame();
    PlatformSetClock(nullptr);
    EXPECT_FLOAT_EQ(g_FrameDelta, 0.005f);
    EXPECT_FLOAT_EQ(g_TotalTime, total + 0.005f);
}

TEST_F(AppTest, TheFirstFailingEntityStopsTheWalkWithItsReport) {
    int updates[3] = {0, 0, 0};
    int deleted = 0;
    {
        CKApp app;
        // The app owns these raw pointers and deletes them in Shutdown.
        app.GetEntities().push_back(new Probe(&updates[0], &deleted, S_OK));
        app.GetEntities().push_back(new Probe(&updates[1], &deleted, E_FAIL));
        app.GetEntities().push_back(new Probe(&updates[2], &deleted, S_OK));
        EXPECT_EQ(app.UpdateEntities(0.01f), E_FAIL);
        EXPECT_EQ(updates[0], 1);
        EXPECT_EQ(updates[1], 1);
        EXPECT_EQ(updates[2], 0);
        EXPECT_NE(ReadFile("quillmar.log").find("DXError if .\\KAPP on line 270\n"), std::string::npos);
        // Shutdown deletes all three probes and sets their slots to null without shrinking the
        // list. UpdateEntities then skips the null slots and returns S_OK, and the destructor at
        // the end of the block deletes nothing more, so deleted stays at 3.
        app.Shutdown();
        EXPECT_EQ(deleted, 3);
        EXPECT_EQ(app.GetEntities().size(), 3u);
        for (CKGameEntity* e : app.GetEntities()) EXPECT_EQ(e, nullptr);
        EXPECT_EQ(app.UpdateEntities(0.01f), S_OK);
    }
    EXPECT_EQ(deleted, 3);
}

TEST_F(AppTest, TheSettingsAreWrittenWhenTheShellGoesEvenWithoutStartUp) {
    {
        CKApp app;
        // The change is made after construction and without Init, so the only write that can store
        // 0.25 is the one done when the app is destroyed.
        g_Config.MusicVolume = 0.25f;
    }
    const std::string cfg = ReadFile("quillmar.cfg");
    EXPECT_NE(cfg.find("MusicVolume 0.25"), std::string::npos) << cfg;
}
