// Background layers: the layers file, the tiles a set takes from its
// screen, the scrolling with its wrap, and the mended faults (missing
// windows, offsets that are endless or not a number, sets that do not
// scroll and still come in behind the transition wall).
#include <cmath>
#include <limits>

#include "engine/ui/KInterface.h"
#include "engine/ui/KWindow.h"
#include "tests/game/play/ArmsTestSupport.h"

namespace {

using armstest::ArmsTest;

// Set 3 names a window "gone" that the screen lacks. Set 2 does not scroll, and set 4's negative
// speed scrolls it right.
const std::string kLayers =
    "count: 4\n"
    "set: 1\nlayers: 2\nwindow: sky\nspeed: 100\nwindow: hills\nspeed: 250\n"
    "set: 2\nlayers: 1\nwindow: still\nspeed: 0\n"
    "set: 3\nlayers: 2\nwindow: gone\nspeed: 40\nwindow: sky\nspeed: 30\n"
    "set: 4\nlayers: 1\nwindow: hills\nspeed: -100\n";

class Layers : public ArmsTest {
protected:
    void SetUp() override {
        ArmsTest::SetUp();
        CKBackLayers::LoadLayersFromMemory(kLayers.data(), kLayers.size());
        // Each layer uses a window and the same name with "_1" as its two tiles. The windows are
        // 1024 wide, hidden, and placed at x 5 with tops 10, 20, … 60, so each tile's height can
        // be checked.
        const char* names[] = {"sky", "sky_1", "hills", "hills_1", "still", "still_1"};
        int y = 0;
        for (const char* name : names) {
            auto* window = new CKWindow(name, 1024, 100, 0, 0, 1024, 128);
            window->SetPosition(5, y += 10);
            window->SetVisible(false);
            m_Screen.AddWindow(window);
        }
    }
    CKWindow* Window(const char* name) { return m_Screen.GetWindow(name); }
    CKInterface m_Screen;
};

TEST_F(Layers, FileSetsInOrder) {
    ASSERT_EQ(g_LayerDefs.size(), 4u);
    ASSERT_EQ(g_LayerDefs[1].size(), 2u);
    EXPECT_EQ(g_LayerDefs[1][0].windowName, "sky");
    EXPECT_FLOAT_EQ(g_LayerDefs[1][0].speed, 100.0f);
    EXPECT_EQ(g_LayerDefs[1][1].windowName, "hills");
    EXPECT_FLOAT_EQ(g_LayerDefs[1][1].speed, 250.0f);
    // The counted list of set 4 reads no further than the data. The repeated "set: 4" leaves a
    // single set in the map.
    const std::string damaged = "count: 2\nset: 4\nlayers: 2000000000\nwindow: a\nspeed: 1\nset: 4\n";
    CKBackLayers::LoadLayersFromMemory(damaged.data(), damaged.size());
    ASSERT_EQ(g_LayerDefs.size(), 1u);
    EXPECT_EQ(g_LayerDefs[4].size(), 2u) << "the counted list stops where the data ends";
}

TEST_F(Layers, ASetShowsItsTilesAndKnowsItsHighestSpeed) {
    // Set 1 pairs sky with sky_1 and hills with hills_1. Its highest speed, and so its wall speed,
    // is hills' 250.
    CKBackLayers set(1, &m_Screen);
    ASSERT_EQ(set.GetTiles().size(), 2u);
    EXPECT_EQ(set.GetTiles()[0].a, Window("sky"));
    EXPECT_EQ(set.GetTiles()[0].b, Window("sky_1"));
    EXPECT_TRUE(Window("hills_1")->IsVisible());
    EXPECT_FLOAT_EQ(set.GetMaxSpeed(), 250.0f);
    EXPECT_FLOAT_EQ(set.GetWallSpeed(), 250.0f);
    EXPECT_FALSE(set.IsVisible());
    set.SetVisible(false);
    EXPECT_FALSE(Window("sky")->IsVisible());
    EXPECT_FALSE(Window("hills_1")->IsVisible());

    // An unknown set has no tiles and speed 0, yet the lookup leaves an entry for id 8 in
    // g_LayerDefs.
    CKBackLayers absent(8, &m_Screen);
    EXPECT_TRUE(absent.GetTiles().empty());
    EXPECT_FLOAT_EQ(absent.GetMaxSpeed(), 0.0f);
    EXPECT_EQ(g_LayerDefs.count(8), 1u);
}

// Sky scrolls left at 100 px/s, 10 px per 0.1 s. The second window sits 1023 px from the first, so
// -10 pairs with 1013. Offsets are kept in (-1024, 1024]: -1030 becomes 1018 by adding 2048, and
// exactly -1024 becomes 1024. An offset above the range, such as 2560, is still coming in and is
// not wrapped. With dt 0, -100000 + 49 * 2048 gives 352.
TEST_F(Layers, ScrollingAndTheWrap) {
    struct Case {
        const char* label;
        int offset;
        float dt;
        float after;
        int ax, bx;
    } cases[] = {
        {"a step left", 0, 0.1f, -10.0f, -10, 1013},
        {"the wrap", -1020, 0.1f, 1018.0f, 1018, -5},
        {"exactly -1024 wraps", -1014, 0.1f, 1024.0f, 1024, 1},
        {"coming in", 2570, 0.1f, 2560.0f, 2560, 1537},
        {"far off", -100000, 0.0f, 352.0f, 352, -671},
    };
    CKBackLayers set(1, &m_Screen);
    set.SetVisible(true);
    for (const Case& c : cases) {
        set.SetOffset(c.offset);
        set.Update(c.dt);
        const BackLayerTile& sky = set.GetTiles()[0];
        EXPECT_FLOAT_EQ(sky.offset, c.after) << c.label;
        EXPECT_EQ(sky.a->GetX(), c.ax) << c.label;
        EXPECT_EQ(sky.b->GetX(), c.bx) << c.label;
        // Each window keeps its own height from the interface file.
        EXPECT_EQ(sky.a->GetTop(), 10) << c.label;
        EXPECT_EQ(sky.b->GetTop(), 20) << c.label;
    }
    set.SetVisible(false);
    set.SetOffset(0);
    set.Update(0.1f);
    EXPECT_FLOAT_EQ(set.GetTiles()[0].offset, 0.0f) << "a hidden set does not scroll";
}

// Hills scroll right at 100 px/s, so the second window trails at a - 1023. Thus 1030 wraps down to
// -1018 and exactly 1024 stays. While coming in from 2560 the set still moves left, at
// kMinWallSpeed, because its own speed is not leftward.
TEST_F(Layers, ALayerScrollingRightWrapsAtTheOtherEnd) {
    struct Case {
        const char* label;
        int offset;
        float after;
        int ax, bx;
    } cases[] = {
        {"a step right", 0, 10.0f, 10, -1013},
        {"the wrap", 1020, -1018.0f, -1018, 5},
        {"exactly 1024 stays", 1014, 1024.0f, 1024, 1},
        {"coming in at the wall's speed", 2560, 2560.0f - kMinWallSpeed * 0.1f, 2553, 1530},
    };
    CKBackLayers set(4, &m_Screen);
    set.SetVisible(true);
    for (const Case& c : cases) {
        set.SetOffset(c.offset);
        set.Update(0.1f);
        const BackLayerTile& hills = set.GetTiles()[0];
        EXPECT_FLOAT_EQ(hills.offset, c.after) << c.label;
        EXPECT_EQ(hills.a->GetX(), c.ax) << c.label;
        EXPECT_EQ(hills.b->GetX(), c.bx) << c.label;
    }
    // A long run never leaves the range.
    set.SetOffset(0);
    for (int i = 0; i < 500; ++i) {
        set.Update(0.1f);
        ASSERT_GT(set.GetTiles()[0].offset, -1024.0f) << i;
        ASSERT_LE(set.GetTiles()[0].offset, 1024.0f) << i;
    }
}

// Set 3 loses its missing "gone" layer and so runs at sky's 30. Sets with no leftward layer (the
// still set, the rightward set and the unknown set) get the floor kMinWallSpeed.
TEST_F(Layers, TheWallMovesAtTheHighestLayerSpeedOrAtItsFloorWhenNoneScrollsLeft) {
    struct Case {
        int set;
        float wall;
    } cases[] = {{1, 250.0f}, {3, 30.0f}, {2, kMinWallSpeed}, {4, kMinWallSpeed}, {8, kMinWallSpeed}};
    for (const Case& c : cases) {
        CKBackLayers set(c.set, &m_Screen);
        EXPECT_FLOAT_EQ(set.GetWallSpeed(), c.wall) << "set " << c.set;
    }
}

// The test writes the tile's offset directly. A zero-length update must bring infinities, NaN and
// -3e38 back into range, with the two windows no more than 1023 px apart.
TEST_F(Layers, EndlessOrNonNumberOffsetsStartAgain) {
    CKBackLayers set(1, &m_Screen);
    set.SetVisible(true);
    const float values[] = {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), -3.0e38f};
    for (float v : values) {
        auto& tile = const_cast<BackLayerTile&>(set.GetTiles()[0]);
        tile.offset = v;
        set.Update(0.0f);
        EXPECT_GT(tile.offset, -1024.0f) << v;
        EXPECT_LE(tile.offset, 1024.0f) << v;
        EXPECT_LE(std::abs(tile.a->GetX() - tile.b->GetX()), 1023) << v;
    }
    // The largest int offset counts as coming in, so it is not wrapped and stays far to the right.
    set.SetOffset(2147483647);
    set.Update(0.1f);
    EXPECT_GT(set.GetTiles()[0].a->GetX(), 2000000000);
}

// The still set has no speed of its own but takes kMinWallSpeed as its wall speed, so it can still
// come in.
TEST_F(Layers, ASetThatDoesNotScrollStillComesInBehindTheWall) {
    CKBackLayers still(2, &m_Screen);
    EXPECT_FLOAT_EQ(still.GetMaxSpeed(), 0.0f);
    EXPECT_FLOAT_EQ(still.GetWallSpeed(), kMinWallSpeed);
    still.SetVisible(true);
    still.SetOffset(2560);
    // The wall starts at 1024 and moves at the set's wall speed; the still
    // layer keeps its place 1536 px behind the wall's left edge.
    float wall = 1024.0f;
    int updates = 0;
    while (still.GetTiles()[0].offset > 1024.0f && updates < 10000) {
        still.Update(0.1f);
        wall -= still.GetWallSpeed() * 0.1f;
        ++updates;
        EXPECT_GE(still.GetTiles()[0].b->GetX(), static_cast<int>(wall)) << "never ahead of the wall";
    }
    // It stops with its second window on the left edge: no column of the
    // screen is left uncovered.
    EXPECT_FLOAT_EQ(still.GetTiles()[0].offset, 1023.0f);
    EXPECT_NEAR(updates, 1537.0f / (kMinWallSpeed * 0.1f), 1.0f);
    EXPECT_EQ(still.GetTiles()[0].b->GetX(), 0);
    EXPECT_EQ(still.GetTiles()[0].a->GetX(), 1023);
    // Once in, it stands still and covers the screen.
    still.Update(0.1f);
    EXPECT_FLOAT_EQ(still.GetTiles()[0].offset, 1023.0f);
}

// Two sets built from set 3 and one update log the missing window once only. The log line also
// names "gone_1".
TEST_F(Layers, MissingWindowsAreSkippedAndReportedOnce) {
    CKBackLayers first(3, &m_Screen);
    CKBackLayers second(3, &m_Screen);
    ASSERT_EQ(first.GetTiles().size(), 1u);
    EXPECT_EQ(first.GetTiles()[0].a, Window("sky"));
    EXPECT_FLOAT_EQ(first.GetMaxSpeed(), 30.0f);
    first.SetVisible(true);
    first.Update(0.1f);
    const std::string log = testfiles::ReadLog();
    const std::string line = "can't find background window gone\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line));
    EXPECT_NE(log.find("gone_1"), std::string::npos);

    // Without a screen no window can be found, so the set has no tiles.
    CKBackLayers noScreen(1, nullptr);
    EXPECT_TRUE(noScreen.GetTiles().empty());
}

}  // namespace
