// Player control: the fly-in, arrival and transformation states, keyboard
// and mouse steering with the screen clamp, the device of each player, the
// fire flags and the wingmen's orbit centre.
#include "game/app/Game.h"
#include "platform/system/Win32Window.h"
#include "tests/game/play/ShipTestSupport.h"

namespace {

class PlayerControl : public ShipTest {
protected:
    // Gives ten ship types a definition through MakeDef. The tests below move 10 px in 0.1 s,
    // which is the speed these definitions give. Types 3, 4 and 5 also get two sprites, because
    // arrival and transformation wait on a second sprite.
    void SetUp() override {
        ShipTest::SetUp();
        for (int type : {0, 3, 4, 5, 6, 7, 8, 9, 10, 14}) g_ShipDefs[type] = MakeDef(type, 100, 100, 10, 5);
        for (int type : {3, 4, 5}) AddSprites(type, 2);
    }
    // Creates a ship for `player` and places it at (x, y). It sets that player's flight state:
    // player 2 gets g_Player2FlightState, any other number gets player 1's. The tests then read
    // the ship back through g_Player1Ship or g_Player2Ship.
    static CKShip* Player(int player, int type, float x, float y, int state) {
        CKShip* ship = CreateShip(type, player, false, false);
        ship->SetPosition(x, y);
        (player == 2 ? g_Player2FlightState : g_Player1FlightState) = state;
        return ship;
    }
    // Index 1 is the second sprite instance, so the ship's type must have at least two sprites, as
    // types 3 to 5 do after SetUp.
    static bool SecondSpritePlaying(CKShip* ship) { return ship->GetSpriteInstances()[1].sprite.IsPlaying(); }
    static void FinishSecondSprite(CKShip* ship) { ship->GetSpriteInstances()[1].sprite.SetPlaying(false); }
    // Posts one keyboard record, with `state` "down" or "up", into the current frame's records.
    static void Key(const char* action, const char* state) {
        g_CommandManager.PostCommand("keyboard", action, state, 0);
    }
    Game m_Game;
};

TEST_F(PlayerControl, TheFlyInAdvancesByAtMostATenthOfASecond) {
    // Half a second is given, but only 0.1 s counts: at 100 px/s the ship goes from -200 to -190,
    // not -150.
    Player(1, 3, -200, 160, kFlightFlyIn);
    m_Game.UpdatePlayer1(0.5f);
    EXPECT_FLOAT_EQ(g_Player1Ship->GetPosition().x, -190.0f);
    EXPECT_EQ(g_Player1FlightState, kFlightFlyIn);
}

TEST_F(PlayerControl, ArrivalLandsAndBecomesThePlayingForm) {
    // From x 195, a 0.1 s step would pass 200, so the ship lands at exactly 200. It becomes type 4
    // with its second sprite playing, and it stays arriving until that sprite stops.
    Player(1, 3, 195, 160, kFlightFlyIn);
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_EQ(g_Player1FlightState, kFlightArriving);
    EXPECT_EQ(g_Player1Ship->GetType(), 4);
    EXPECT_EQ(g_Player1Ship->GetPosition(), D3DXVECTOR2(200, 160));
    EXPECT_TRUE(SecondSpritePlaying(g_Player1Ship));
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_EQ(g_Player1FlightState, kFlightArriving);
    FinishSecondSprite(g_Player1Ship);
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_EQ(g_Player1FlightState, kFlightPlaying);
    EXPECT_EQ(g_Player1Ship->GetType(), 0);
}

TEST_F(PlayerControl, FormsWithoutASecondSpriteMoveOnAtOnce) {
    // With no second sprite to wait on, arrival and the transformation each finish in the next
    // update.
    g_ShipDefs[4].sprites.clear();
    g_ShipDefs[5].sprites.resize(1);
    Player(1, 4, 200, 160, kFlightArriving);
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_EQ(g_Player1FlightState, kFlightPlaying);
    EXPECT_EQ(g_Player1Ship->GetType(), 0);
    g_Player1FlightState = kFlightTransformRequested;
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_EQ(g_Player1FlightState, kFlightTransforming);
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_EQ(g_Player1FlightState, kFlightPlayingTransformed);
    EXPECT_EQ(g_Player1Ship->GetType(), 6);
}

TEST_F(PlayerControl, TransformationOfEachForm) {
    // Each pair runs from a form to its transformed form through type 5. The form being left is
    // kept as the saved type while the type 5 sprite plays.
    for (auto [from, to] : {std::pair{0, 6}, std::pair{7, 9}, std::pair{8, 10}}) {
        Player(1, from, 300, 200, kFlightTransformRequested);
        m_Game.UpdatePlayer1(0.1f);
        EXPECT_EQ(g_Player1FlightState, kFlightTransforming);
        EXPECT_EQ(m_Game.GetPlayer1SavedType(), from);
        EXPECT_EQ(g_Player1Ship->GetType(), 5);
        EXPECT_TRUE(SecondSpritePlaying(g_Player1Ship));
        m_Game.UpdatePlayer1(0.1f);
        EXPECT_EQ(g_Player1Ship->GetType(), 5);
        FinishSecondSprite(g_Player1Ship);
        m_Game.UpdatePlayer1(0.1f);
        EXPECT_EQ(g_Player1FlightState, kFlightPlayingTransformed);
        EXPECT_EQ(g_Player1Ship->GetType(), to);
    }
    // Another form keeps the request and stays under control.
    g_Config.UseMouse = 0;
    // Type 14 is not among the forms that transform, so the request stays pending while "right"
    // still moves it 10 px.
    Player(1, 14, 300, 200, kFlightTransformRequested);
    Key("right", "down");
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_EQ(g_Player1FlightState, kFlightTransformRequested);
    EXPECT_FLOAT_EQ(g_Player1Ship->GetPosition().x, 310.0f);
}

TEST_F(PlayerControl, OnlyTheControlledStatesReadTheDevice) {
    g_Config.UseMouse = 0;
    Key("right", "down");
    // In states 0, 3 and 9 the held key neither moves the ship nor sets its fire flag. In states 4
    // and 6 it does both.
    for (int state : {0, 3, 9}) {
        Player(1, 0, 300, 200, state);
        m_Game.UpdatePlayer1(0.1f);
        EXPECT_FLOAT_EQ(g_Player1Ship->GetPosition().x, 300.0f) << state;
        EXPECT_FALSE(g_Player1Ship->GetFire()) << state;
    }
    for (int state : {4, 6}) {
        Player(1, 0, 300, 200, state);
        m_Game.UpdatePlayer1(0.1f);
        EXPECT_FLOAT_EQ(g_Player1Ship->GetPosition().x, 310.0f) << state;
        EXPECT_TRUE(g_Player1Ship->GetFire()) << state;
    }
}

TEST_F(PlayerControl, KeysMoveAtTheShipSpeedDiagonalsIncluded) {
    g_Config.UseMouse = 0;
    Player(1, 0, 300, 200, kFlightPlaying);
    Key("right", "down");
    Key("up", "down");
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_EQ(g_Player1Ship->GetPosition(), D3DXVECTOR2(310, 190));
    // Within one frame the last record of an axis wins; "up" zeroes it.
    g_CommandManager.Update();
    Key("left", "down");
    Key("right", "up");
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_EQ(g_Player1Ship->GetPosition(), D3DXVECTOR2(310, 180));
    EXPECT_EQ(m_Game.GetPlayer1X(), 0.0f);
    EXPECT_EQ(m_Game.GetPlayer1Y(), -1.0f);
    // Released keys stop the ship, in that frame and after it.
    g_CommandManager.Update();
    // Releasing both keys zeroes both axes. The position is checked after a second frame with no
    // records, to show nothing is still held.
    Key("left", "up");
    Key("up", "up");
    m_Game.UpdatePlayer1(0.1f);
    g_CommandManager.Update();
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_EQ(g_Player1Ship->GetPosition(), D3DXVECTOR2(310, 180));
}

// Each action alone: held, it moves the ship; released, the ship stops in
// that frame and stays stopped.
TEST_F(PlayerControl, ReleasingEachKeyStopsTheShip) {
    g_Config.UseMouse = 0;
    const struct {
        const char* action;
        D3DXVECTOR2 held;  // after one frame of 0.1 s held, from (300, 200)
    } cases[] = {
        {"left", {290, 200}}, {"right", {310, 200}}, {"up", {300, 190}}, {"down", {300, 210}},
    };
    for (const auto& c : cases) {
        // Clears the records left by the previous case, so each action is tested alone.
        g_CommandManager.Clear();
        Player(1, 0, 300, 200, kFlightPlaying);
        Key(c.action, "down");
        m_Game.UpdatePlayer1(0.1f);
        EXPECT_EQ(g_Player1Ship->GetPosition(), c.held) << c.action;
        g_CommandManager.Update();
        Key(c.action, "up");
        m_Game.UpdatePlayer1(0.1f);
        EXPECT_EQ(g_Player1Ship->GetPosition(), c.held) << c.action << " released";
        g_CommandManager.Update();
        m_Game.UpdatePlayer1(0.1f);
        EXPECT_EQ(g_Player1Ship->GetPosition(), c.held) << c.action << " after the release";
        EXPECT_EQ(m_Game.GetPlayer1X(), 0.0f) << c.action;
        EXPECT_EQ(m_Game.GetPlayer1Y(), 0.0f) << c.action;
    }
}

TEST_F(PlayerControl, TheShipStaysOnScreenAndAHugeOneSitsAtTheFarBound) {
    g_Config.UseMouse = 0;
    // Left and down take (12, 475) to (2, 485), which is clamped to (10, 470).
    Player(1, 0, 12, 475, kFlightPlaying);
    Key("left", "down");
    Key("down", "down");
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_EQ(g_Player1Ship->GetPosition(), D3DXVECTOR2(10, 470));
    // A radius of 400 makes the low bound exceed the high one. The ship ends at the far bound
    // (240, 80), and the "left" and "down" records are still there in this frame.
    g_ShipDefs[0].radius = 400;
    Player(1, 0, 300, 200, kFlightPlaying);
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_EQ(g_Player1Ship->GetPosition(), D3DXVECTOR2(240, 80));
}

TEST_F(PlayerControl, TheMouseIsApproachedExponentially) {
    Player(1, 0, 100, 100, kFlightPlaying);
    g_CommandManager.PostCommand("mouse", "move", "300,200", 0);
    m_Game.UpdatePlayer1(0.1f);
    // 0.1 s * 100 px/s * 0.1 * 0.2: a fifth of the offset.
    EXPECT_FLOAT_EQ(g_Player1Ship->GetPosition().x, 140.0f);
    EXPECT_FLOAT_EQ(g_Player1Ship->GetPosition().y, 120.0f);
    // No "move" record: the target stays, the ship keeps approaching.
    g_CommandManager.Update();
    // The offset left is 300 - 140 = 160, and a fifth of it is 32, so x becomes 172.
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_FLOAT_EQ(g_Player1Ship->GetPosition().x, 172.0f);
}

TEST_F(PlayerControl, AMovePositionWithoutBothCoordinatesIsIgnored) {
    Player(1, 0, 100, 100, kFlightPlaying);
    // Only "300,200" has both coordinates. "50" and "" are ignored, and the "down" record is not a
    // move, so the target stays (300, 200).
    g_CommandManager.PostCommand("mouse", "move", "300,200", 0);
    g_CommandManager.PostCommand("mouse", "move", "50", 0);
    g_CommandManager.PostCommand("mouse", "move", "", 0);
    g_CommandManager.PostCommand("mouse", "down", "0,7,7", 0);
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_EQ(m_Game.GetPlayer1X(), 300.0f);
    EXPECT_EQ(m_Game.GetPlayer1Y(), 200.0f);
}

TEST_F(PlayerControl, AFastShipLandsOnThePointerInsteadOfOvershooting) {
    // The fifth-of-offset rule would overshoot here: at 600 px/s the fraction is 0.1 * 600 * 0.1 *
    // 0.2 = 1.2. Even at 400 px/s (0.8), five frames leave 200 * 0.2^5 = 0.064 px, which is within
    // 0.1.
    for (float speed : {400.0f, 600.0f, 1000.0f, 5000.0f}) {
        g_ShipDefs[0].speed = speed;
        Player(1, 0, 100, 100, kFlightPlaying);
        g_CommandManager.PostCommand("mouse", "move", "300,200", 0);
        for (int i = 0; i < 5; ++i) {
            m_Game.UpdatePlayer1(0.1f);
            EXPECT_LE(g_Player1Ship->GetPosition().x, 300.0f) << speed;
            EXPECT_GE(g_Player1Ship->GetPosition().x, 100.0f) << speed;
        }
        EXPECT_NEAR(g_Player1Ship->GetPosition().x, 300.0f, 0.1f) << speed;
        g_CommandManager.Update();
    }
}

TEST_F(PlayerControl, EachPlayerUsesTheOtherDevice) {
    g_Config.TwoPlayers = 1;
    // With UseMouse 1, player 1 follows the mouse and player 2 the keys; with 0 it is the other
    // way round. The mouse ship keeps x 300, because the pointer's x is 300, and moves in y toward
    // 200.
    for (int useMouse : {1, 0}) {
        g_Config.UseMouse = useMouse;
        g_CommandManager.Clear();
        Player(1, 0, 300, 100, kFlightPlaying);
        Player(2, 0, 300, 300, kFlightPlaying);
        Key("right", "down");
        g_CommandManager.PostCommand("mouse", "move", "300,200", 0);
        Game game;
        game.UpdatePlayer1(0.1f);
        game.UpdatePlayer2(0.1f);
        CKShip* keyboard = useMouse ? g_Player2Ship : g_Player1Ship;
        CKShip* mouse = useMouse ? g_Player1Ship : g_Player2Ship;
        EXPECT_FLOAT_EQ(keyboard->GetPosition().x, 310.0f) << useMouse;
        EXPECT_FLOAT_EQ(mouse->GetPosition().x, 300.0f) << useMouse;
        EXPECT_NE(mouse->GetPosition().y, useMouse ? 100.0f : 300.0f) << useMouse;
    }
}

TEST_F(PlayerControl, FireFlagsAndWingmenFollowThePlayer) {
    g_Config.UseMouse = 0;
    Player(1, 0, 300, 200, kFlightPlaying);
    CKShip* wingman = CreateShip(14, 1, true, false);
    Key("down", "down");
    // The held "down" moves the player to (300, 210) and sets the fire flag of both the player and
    // the wingman. The orbit of radius 50 at angle 0 then puts the wingman 50 px above that point,
    // at (300, 160).
    m_Game.UpdatePlayer1(0.1f);
    EXPECT_TRUE(g_Player1Ship->GetFire());
    EXPECT_TRUE(wingman->GetFire());
    wingman->SetOrbit(true, 50, 0);
    wingman->Update(0.0f);
    EXPECT_EQ(wingman->GetPosition(), D3DXVECTOR2(300, 160));
    StopPlayer1Fire();
    EXPECT_FALSE(g_Player1Ship->GetFire());
    EXPECT_FALSE(wingman->GetFire());
    // Without a ship nothing happens.
    StartPlayer2Fire();
    SetPlayer2WingmenCentre();
    MovePlayer2ByKeys(1, 1, 0.1f);
    m_Game.MovePlayer2ToPoint(1, 1, 0.1f);
    m_Game.UpdatePlayer2(0.1f);
    EXPECT_EQ(g_Player2Ship, nullptr);
}

// Whole frames of the game: what a device said to one ship does not steer
// the next one, nor does it carry over into the other control mode.
class PlayerFrames : public PlayerControl {
protected:
    void SetUp() override {
        PlayerControl::SetUp();
        // Clock times are in microseconds (20000 per 20 ms frame). A first frame is run at the
        // starting time so the steps that follow are measured from it.
        s_Clock = 1000000;
        PlatformSetClock(&Clock);
        m_Game.Frame();
    }
    void TearDown() override {
        // The game's clock is restored before the base teardown.
        PlatformSetClock(nullptr);
        PlayerControl::TearDown();
    }
    // One frame of 20 ms with the given input records.
    void Frame(const std::vector<std::pair<std::string, std::string>>& keys = {}, const char* move = nullptr) {
        // Records are posted before the clock moves, so the frame that follows reads them.
        for (const auto& [action, state] : keys) Key(action.c_str(), state.c_str());
        if (move) g_CommandManager.PostCommand("mouse", "move", move, 0);
        s_Clock += 20000;
        m_Game.Frame();
    }
    static uint64_t Clock() { return s_Clock; }
    // Static, because PlatformSetClock takes a plain function, and Clock can only read state that
    // belongs to no object.
    static inline uint64_t s_Clock = 0;
};

TEST_F(PlayerFrames, ANewShipOrAnotherControlModeStartsFromRest) {
    enum How { kRespawn, kModeChange, kModeChangeWithoutShip, kLevelStart };
    const struct {
        const char* label;
        int useMouse;      // the mode while the device is read
        How how;           // what happens before the device is read again
        D3DXVECTOR2 rest;  // where the ship then stays without input
        bool toPointer;    // instead, it keeps heading for the last pointer position
    } cases[] = {
        {"key held when the ship is lost", 0, kRespawn, {200, 160}, false},
        {"pointer aimed when the ship is lost", 1, kRespawn, {}, true},
        {"keys, then the mouse", 0, kModeChange, {300, 200}, false},
        {"pointer, then the keys", 1, kModeChange, {300, 200}, false},
        {"pointer, the mode changed while no ship flies", 1, kModeChangeWithoutShip, {200, 160}, false},
        {"pointer aimed in the level before", 1, kLevelStart, {200, 160}, false},
    };
    const D3DXVECTOR2 pointer(600, 400);
    for (const auto& c : cases) {
        g_Config.UseMouse = c.useMouse;
        g_CommandManager.Clear();
        Player(1, 0, 300, 200, kFlightPlaying);
        // Both keys and a pointer position are posted, so the ship moves whichever mode is active;
        // the assertion below checks that it did.
        Frame({{"right", "down"}, {"down", "down"}}, "600,400");
        ASSERT_GT(g_Player1Ship->GetPosition().x, 300.0f) << c.label;
        switch (c.how) {
            case kModeChange:
                // The options, opened from the pause, change the mode.
                g_Config.UseMouse = 1 - c.useMouse;
                // The ship goes back to (300, 200). After the mode change it must stay there:
                // neither the keys held nor the pointer aimed before may steer it.
                g_Player1Ship->SetPosition(300, 200);
                break;
            case kModeChangeWithoutShip:
                // The ship is lost; the options change the mode and back
                // before the next one comes.
                ClearAllShips();
                g_Config.UseMouse = 1 - c.useMouse;
                Frame();
                g_Config.UseMouse = c.useMouse;
                Frame();
                SpawnPlayer(1, 1);
                break;
            case kLevelStart:
                // The next level starts without ships; its first one comes.
                ClearAllShips();
                g_Player1FlightState = kFlightSpawned;
                Frame();
                SpawnPlayer(1, 1);
                break;
            case kRespawn:
                // The key is released, or the pointer stays, while no ship
                // flies; a new one spawns and comes in to land at x 200.
                SpawnPlayer(1, 1);
                break;
        }
        Frame();
        // Except after a mode change, a playing ship is put straight at the landing point (200,
        // 160) rather than waiting for the fly-in. The ten frames that follow, 200 ms in all, show
        // whether any old input still moves it.
        if (c.how != kModeChange) Player(1, 0, 200, 160, kFlightPlaying);
        for (int i = 0; i < 10; ++i) Frame();
        const D3DXVECTOR2 pos = g_Player1Ship->GetPosition();
        if (c.toPointer) {
            // From the landing point (200, 160) along the way to the pointer.
            const D3DXVECTOR2 left = pointer - pos;
            const D3DXVECTOR2 start = pointer - D3DXVECTOR2(200, 160);
            EXPECT_LT(D3DXVec2Length(&left), 0.9f * D3DXVec2Length(&start)) << c.label;
            EXPECT_NEAR((pos.y - 160.0f) / (pos.x - 200.0f), 240.0f / 400.0f, 0.01f) << c.label;
        } else {
            EXPECT_EQ(pos, c.rest) << c.label;
        }
    }
}

}  // namespace
