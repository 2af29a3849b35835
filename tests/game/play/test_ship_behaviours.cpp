// The enemy behaviours: fire flags, acceleration past the threshold,
// aiming, seeking, roaming, holding the right side, following a path
// (also past its end) and turning the rotating missiles.
#include <chrono>
#include <cmath>
#include <limits>

#include "engine/graphics/KSpline.h"
#include "tests/game/play/ShipTestSupport.h"

namespace {

using Behaviour = ShipTest;

// Writes the four bytes of v lowest first, so the buffer holds a little-endian 32-bit integer
// whatever the host's byte order.
void AppendInt(std::vector<uint8_t>& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
// Copies the float's bit pattern into an integer with memcpy and writes it through AppendInt, so a
// float takes the same four little-endian bytes as its raw representation.
void AppendFloat(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    AppendInt(out, static_cast<int32_t>(v));
}

// A path of one straight segment from (x0, y) to (x1, y).
void LoadStraightPath(CKSpline& spline, float x0, float x1, float y) {
    std::vector<uint8_t> bytes;
    AppendInt(bytes, 0);
    AppendInt(bytes, 0);  // no name
    AppendInt(bytes, 0);  // not looping
    AppendInt(bytes, 1);
    // The two control points sit one and two thirds of the way from x0 to x1 on the same line, so
    // the curve stays straight; for 600 to 300 the third is -100, giving controls at 500 and 400.
    const float third = (x1 - x0) / 3.0f;
    // Each point is written as x, y and a zero third coordinate, twelve bytes a point.
    for (float x : {x0, x1, x0 + third, x0 + 2 * third}) {  // start, end, two controls
        AppendFloat(bytes, x);
        AppendFloat(bytes, y);
        AppendFloat(bytes, 0.0f);
    }
    spline.LoadFromMemory(bytes.data(), bytes.size());
}

// Type 0 serves the players: health 100, speed 0, radius 10. Types 1 and 21 have health 100, speed
// 100 and radius 10, and type 21 gets one sprite so the rotation tests have a sprite to read.
class BehaviourTest : public ShipTest {
protected:
    void SetUp() override {
        ShipTest::SetUp();
        g_ShipDefs[0] = MakeDef(0, 100, 0, 10);
        g_ShipDefs[1] = MakeDef(1, 100, 100, 10);
        g_ShipDefs[21] = MakeDef(21, 100, 100, 10);
        AddSprites(21, 1);
    }
    // Creates an enemy of the given type at (x, y) and sets its behaviour; at speed 100 an update
    // of 0.1 moves it 10 units.
    static CKShip* Ship(int behaviour, float x, float y, int type = 1) {
        CKShip* ship = Enemy(type, x, y);
        ship->SetBehaviour(behaviour);
        return ship;
    }
    // Player 1 is of type 0, whose speed 0 keeps it where it is placed.
    static CKShip* Player1(float x, float y) {
        CKShip* p = CreateShip(0, 1, false, false);
        p->SetPosition(x, y);
        return p;
    }
};

TEST_F(BehaviourTest, FireFlags) {
    Player1(100, 200);  // straight ahead of ships at y 200
    struct Case {
        int behaviour;
        float y;
        bool fire;
    } cases[] = {
        {kStraight, 200, false},      {kStraightFiring, 300, true},  {kStraightFireInLine, 200, true},
        {kStraightFireInLine, 300, false}, {kDashFiring, 300, true},  {kDashFireInLine, 215, true},
        {kAimFiring, 300, true},      {kSplineFiring, 300, true},    {kRoamFiring, 300, true},
        {kSeekTarget, 200, false},    {kHoming, 200, false},         {kHoldRightFireInLine, 200, true},
        {kNoBehaviour, 200, true},    {kStraightToRandomPoint, 200, false},
    };
    for (const Case& c : cases) {
        CKShip* ship = Ship(c.behaviour, 500, c.y);
        // Presetting the opposite of the expected flag means a behaviour that leaves the flag
        // alone fails the case rather than passing by chance.
        ship->SetFire(!c.fire);
        ship->Update(0.01f);
        EXPECT_EQ(ship->GetFire(), c.fire) << c.behaviour;
    }
}

TEST_F(BehaviourTest, FireInLineNeedsThePlayerAheadWithinBothRadii) {
    Player1(100, 200);
    // Both radii are 10, so their sum is 20: an offset of 19.9 in y fires and exactly 20 does not;
    // a ship at x 50 has the player at x 100 behind it and holds fire.
    for (auto [x, y, fire] : {std::tuple{500.0f, 219.9f, true}, std::tuple{500.0f, 220.0f, false},
                              std::tuple{50.0f, 200.0f, false}}) {
        CKShip* ship = Ship(kStraightFireInLine, x, y);
        ship->UpdateFireInLine();
        EXPECT_EQ(ship->GetFire(), fire) << x << "," << y;
    }
}

TEST_F(BehaviourTest, DashAcceleratesOnlyPastTheThreshold) {
    // With the default threshold 0.3 of a width of 640, the line is at 192: at 191 the speed grows
    // by 100 × 0.1 to 110, at 192 it stays 100.
    for (auto [x, speed] : {std::pair{191.0f, 110.0f}, std::pair{192.0f, 100.0f}}) {
        CKShip* ship = Ship(kDash, x, 100);
        ship->SetAcceleration(100);
        ship->Update(0.1f);
        EXPECT_FLOAT_EQ(ship->GetSpeed(), speed) << x;
    }
}

// Behaviour 12 flies straight on at its own speed until it passes the
// threshold; then it accelerates, turns toward a player ahead, and moves.
TEST_F(BehaviourTest, DashAimFliesStraightBeforeTheThresholdThenAcceleratesAndAims) {
    Player1(0, 150);
    // From the ship at (191, 100) to the player at (0, 150) the offset is (-191, 50), normalised
    // here.
    const D3DXVECTOR2 toPlayer = D3DXVECTOR2(-191.0f, 50.0f) / std::hypot(191.0f, 50.0f);
    struct Case {
        float x;
        float speed;
        D3DXVECTOR2 direction;
    } cases[] = {
        {192.0f, 100.0f, {-1.0f, 0.0f}},
        {191.0f, 110.0f, toPlayer},
    };
    for (const Case& c : cases) {
        CKShip* ship = Ship(kDashAimFireInLine, c.x, 100);
        // 0.3 of 640 puts the threshold at 192, between the two cases.
        ship->SetThreshold(0.3f);
        ship->SetAcceleration(100);
        ship->SetDirection(D3DXVECTOR2(-1.0f, 0.0f));
        ship->Update(0.1f);
        EXPECT_FLOAT_EQ(ship->GetSpeed(), c.speed) << c.x;
        EXPECT_NEAR(ship->GetDirection().x, c.direction.x, 1e-5f) << c.x;
        EXPECT_NEAR(ship->GetDirection().y, c.direction.y, 1e-5f) << c.x;
        // Moved after the turn, at the new speed.
        EXPECT_NEAR(ship->GetPosition().x, c.x + c.direction.x * c.speed * 0.1f, 1e-3f) << c.x;
        EXPECT_NEAR(ship->GetPosition().y, 100.0f + c.direction.y * c.speed * 0.1f, 1e-3f) << c.x;
    }
}

TEST_F(BehaviourTest, AimTurnsOnlyTowardAPlayerAheadWithinTheCone) {
    struct Case {
        float px, py;  // player 1, or none when px < 0
        D3DXVECTOR2 start, direction;
    } cases[] = {
        {300, 400, {-1, 0}, {-1, 0}},        // straight below: v.x = 0
        {-1, 0, {0, 1}, {-1, 0}},            // no player: straight left
        {150, 400, {-1, 0}, {-1, 0}},  // outside the cone (v = (-0.6, 0.8))
        {0, 300, {0, 1}, {-0.9486833f, 0.3162278f}},
    };
    // In the last case the offset from (300, 200) to (0, 300) is (-300, 100), of length about
    // 316.2, which normalises to (-0.9487, 0.3162).
    for (const Case& c : cases) {
        // ResetWorld and a second SetUp give each case an empty world with the fixture's
        // definitions, so no player from an earlier case is aimed at.
        ResetWorld();
        SetUp();
        if (c.px >= 0) Player1(c.px, c.py);
        CKShip* ship = Ship(kAim, 300, 200);
        ship->SetDirection(c.start);
        ship->Aim(true);
        EXPECT_NEAR(ship->GetDirection().x, c.direction.x, 1e-5) << c.px;
        EXPECT_NEAR(ship->GetDirection().y, c.direction.y, 1e-5) << c.px;
    }
}

TEST_F(BehaviourTest, EqualDistancesOrFarPlayersAimStraightLeft) {
    // Player 2 counts only with TwoPlayers set; players at (100, 100) and (100, 300) are equally
    // far from the ship at (500, 200), so neither is nearer.
    g_Config.TwoPlayers = 1;
    Player1(100, 100);
    CKShip* p2 = CreateShip(0, 2, false, false);
    p2->SetPosition(100, 300);
    CKShip* ship = Ship(kAim, 500, 200);
    ship->SetDirection(D3DXVECTOR2(0, 1));
    ship->Aim(true);
    EXPECT_EQ(ship->GetDirection(), D3DXVECTOR2(-1, 0));
    // Player 1 beyond the reach of 2000 and no player 2.
    ResetWorld();
    SetUp();
    // A player at x -3000 is 3500 from the ship, past the reach.
    Player1(-3000, 200);
    CKShip* far = Ship(kAim, 500, 210);
    far->SetDirection(D3DXVECTOR2(0, 1));
    far->Aim(true);
    EXPECT_EQ(far->GetDirection(), D3DXVECTOR2(-1, 0));
}

TEST_F(BehaviourTest, SeekingAShipWithoutTargetTakesTheNearestPlayerOnce) {
    CKShip* player = Player1(100, 300);
    CKShip* ship = Ship(kSeekTarget, 400, 300);
    // The first update copies the nearest player's position into the target point.
    ship->Update(0.1f);
    EXPECT_TRUE(ship->HasTargetPoint());
    EXPECT_EQ(ship->GetTargetPoint(), D3DXVECTOR2(100, 300));
    // Moving the player after the target is set must not change it: the target is taken once.
    player->SetPosition(100, 100);
    ship->Update(0.1f);
    EXPECT_EQ(ship->GetTargetPoint(), D3DXVECTOR2(100, 300));
    // Two updates at speed 100 over 0.1 each move the ship 10 left twice, from 400 to 380.
    EXPECT_FLOAT_EQ(ship->GetPosition().x, 380.0f);
}

TEST_F(BehaviourTest, SeekingStopsTurningOnTheTargetItself) {
    CKShip* ship = Ship(kSeekTarget, 400, 300);
    // A target on the ship itself gives a zero-length offset; the direction must stay as set,
    // since normalising a zero vector would give NaN, which the isnan check looks for.
    ship->SetTargetPoint(D3DXVECTOR2(400, 300));
    ship->SetDirection(D3DXVECTOR2(0, -1));
    ship->Update(0.1f);
    EXPECT_EQ(ship->GetDirection(), D3DXVECTOR2(0, -1));
    EXPECT_FALSE(std::isnan(ship->GetPosition().x));
}

TEST_F(BehaviourTest, HoldRightSnapsToItsLineAndTurnsVertical) {
    CKShip* ship = Ship(kHoldRightFireInLine, 640 - 300, 200);
    // Speed 0 shows that the jump to x 384 comes from the snap, not from flying; 384 is 0.6 of
    // 640.
    ship->SetSpeed(0);
    ship->Update(0.1f);
    EXPECT_FLOAT_EQ(ship->GetPosition().x, 384.0f);
    EXPECT_EQ(ship->GetDirection().x, 0.0f);
    EXPECT_FLOAT_EQ(std::fabs(ship->GetDirection().y), 1.0f);
}

TEST_F(BehaviourTest, HoldRightFromFarOffOrHugeValuesEndsAtOnce) {
    const float inf = std::numeric_limits<float>::infinity();
    // -1e30, negative infinity and -3e9 all lie far left of the line; each must still end exactly
    // on 384 in one update.
    for (float x : {-1e30f, -inf, -3e9f}) {
        CKShip* ship = Ship(kHoldRightFireInLine, x, 200);
        ship->SetSpeed(0);
        const auto start = std::chrono::steady_clock::now();
        ship->Update(0.1f);
        // A hang detector (the fault was a pixel-by-pixel loop), not a timing.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_FLOAT_EQ(ship->GetPosition().x, 384.0f) << x;
    }
}

TEST_F(BehaviourTest, HoldRightTurnsAwayFromTheTopAndBottom) {
    // At y 300 heading down the ship turns up; at y 100 heading up it turns down.
    CKShip* down = Ship(kHoldRightFireInLine, 384, 300);
    down->SetDirection(D3DXVECTOR2(0, 1));
    down->Update(0.01f);
    EXPECT_EQ(down->GetDirection(), D3DXVECTOR2(0, -1));
    CKShip* up = Ship(kHoldRightFireInLine, 384, 100);
    up->SetDirection(D3DXVECTOR2(0, -1));
    up->Update(0.01f);
    EXPECT_EQ(up->GetDirection(), D3DXVECTOR2(0, 1));
}

// At a height of 480 the two turning rules overlap between 224 and 256: a
// patrolling ship there turns in every update and stays in that band.
TEST_F(BehaviourTest, HoldRightJittersWhereTheTurningRulesOverlap) {
    CKShip* ship = Ship(kHoldRightFireInLine, 384, 240);
    ship->SetDirection(D3DXVECTOR2(0, 1));
    // Speed 100 over 0.01 moves one unit an update, so twenty flips keep y within 1.5 of 240.
    for (int i = 0; i < 20; ++i) {
        const float before = ship->GetDirection().y;
        ship->Update(0.01f);
        EXPECT_EQ(ship->GetDirection().y, -before) << i;
        EXPECT_NEAR(ship->GetPosition().y, 240.0f, 1.5f);
    }
}

TEST_F(BehaviourTest, RoamingBouncesInsideItsBand) {
    // The ship sits 10 right of 192, nearer the band edge than 1.5 radii, so its first update must
    // turn it to head right.
    CKShip* left = Ship(kRoamFireInLine, 640 * 0.3f + 10, 240);  // 1.5 r = 15 inside the band edge
    left->Update(0.01f);
    EXPECT_GT(left->GetDirection().x, 0.0f);
    EXPECT_NEAR(D3DXVec2Length(&left->GetDirection()), 1.0f, 1e-5);
    // With radius 10, y 470 puts the ship's edge on 480, the bottom; heading down, it must turn
    // up.
    CKShip* bottom = Ship(kRoamFiring, 400, 470);
    bottom->SetDirection(D3DXVECTOR2(0, 1));
    bottom->Update(0.01f);
    EXPECT_LT(bottom->GetDirection().y, 0.0f);
}

TEST_F(BehaviourTest, AnUnknownBehaviourLeavesTheShipAlone) {
    // 19 is the next free number: the first new behaviour takes it.
    for (int behaviour : {19, 1000, -1}) {
        CKShip* ship = Ship(behaviour, 300, 200);
        ship->SetFire(true);
        ship->Update(0.1f);
        // Each of these values must leave both the position and the fire flag as they were.
        EXPECT_EQ(ship->GetPosition(), D3DXVECTOR2(300, 200)) << behaviour;
        EXPECT_TRUE(ship->GetFire()) << behaviour;
    }
}

TEST_F(BehaviourTest, HomingAcceleratesAimsAndRotatesTheMissile) {
    Player1(100, 300);
    // Type 21 has a sprite, so its rotation can be read back.
    CKShip* missile = Ship(kHoming, 400, 200, 21);
    missile->SetAcceleration(400);
    missile->Update(0.1f);
    // Speed 100 plus acceleration 400 over 0.1 gives 140.
    EXPECT_FLOAT_EQ(missile->GetSpeed(), 140.0f);
    const D3DXVECTOR2 d = missile->GetDirection();
    // The offset from (400, 200) to the player at (100, 300) is (-300, 100), whose normalised x is
    // -0.9487.
    EXPECT_NEAR(d.x, -0.9486833f, 1e-5);
    // Pointing down-left: a negative angle from straight left.
    EXPECT_NEAR(missile->GetSpriteInstances()[0].sprite.GetRotation(), -std::acos(0.9486833f), 1e-5);
}

TEST_F(BehaviourTest, RotationOfADirectionJustOutsideTheUnitRangeIsANumber) {
    CKShip* missile = Ship(kAim, 400, 200, 21);
    // A component just past -1, as rounding can leave, must still give rotation 0 for straight
    // left.
    missile->SetDirection(D3DXVECTOR2(-1.0000001f, 0.0f));
    missile->RotateToDirection();
    EXPECT_EQ(missile->GetSpriteInstances()[0].sprite.GetRotation(), 0.0f);
    // Just past 1, the rotation must be pi for straight right.
    missile->SetDirection(D3DXVECTOR2(1.0000001f, -0.0f));
    missile->RotateToDirection();
    EXPECT_FLOAT_EQ(missile->GetSpriteInstances()[0].sprite.GetRotation(), 3.14159265f);
}

TEST_F(BehaviourTest, APathIsFollowedAndBeyondItsEndTheShipFliesOn) {
    CKSpline spline;
    // A path from (600, 100) to (300, 100), 300 long, running leftward.
    LoadStraightPath(spline, 600, 300, 100);
    ASSERT_GT(spline.GetTotalLength(), 0.0f);
    CKShip* ship = Ship(kSpline, 0, 0);
    ship->SetSpline(&spline);
    // The first update moves the ship from (0, 0) onto the path at height 100, left of the path's
    // start, heading left.
    ship->Update(0.1f);
    EXPECT_NEAR(ship->GetPosition().y, 100.0f, 1e-3);
    EXPECT_LT(ship->GetPosition().x, 600.0f);
    EXPECT_NEAR(ship->GetDirection().x, -1.0f, 1e-4);
    // Far beyond the end: the path has no point there, the ship keeps going
    // left at its speed and so leaves the screen.
    for (int i = 0; i < 100; ++i) ship->Update(0.1f);
    EXPECT_LT(ship->GetPosition().x, -100.0f);
    EXPECT_NEAR(ship->GetPosition().y, 100.0f, 1e-3);
    const float lastX = ship->GetPosition().x;
    ship->Update(0.1f);
    // Past the end each update still moves 100 × 0.1 = 10 units left.
    EXPECT_NEAR(ship->GetPosition().x, lastX - 10.0f, 1e-3);
}

TEST_F(BehaviourTest, AShipWithoutBehaviourFollowsItsPathToo) {
    CKSpline spline;
    LoadStraightPath(spline, 600, 300, 100);
    CKShip* ship = Ship(kNoBehaviour, 0, 0);
    ship->SetSpline(&spline);
    ship->Update(0.1f);
    EXPECT_NEAR(ship->GetPosition().y, 100.0f, 1e-3);
    // The path distance grows by speed times time, 100 × 0.1 = 10, even with no behaviour set.
    EXPECT_FLOAT_EQ(ship->GetPathDistance(), 10.0f);
}

}  // namespace
