// The world: creating ships on either side, the wingman limit, updating the
// lists, deaths and next forms, ships leaving the play area, respawn with
// lives, game over, screen shake and the player ship changes.
#include "tests/game/play/ShipTestSupport.h"

namespace {

class World : public ShipTest {
protected:
    void SetUp() override {
        ShipTest::SetUp();
        for (int type : {0, 3, 4, 5, 6, 14}) g_ShipDefs[type] = MakeDef(type, 100, 100, 10, 5);
        for (int type : {1, 22, 23, 24}) g_ShipDefs[type] = MakeDef(type, 10, 100, 10, 1);
    }
    // Frames of a tenth of a second: the ships, then the level screen's fade
    // (the posts stay, to be counted).
    static void RunLevel(int frames) {
        for (int i = 0; i < frames; ++i) {
            UpdateShips(0.1f);
            CKShipRenderer::GetInstance()->UpdateFade(0.1f);
        }
    }
    static void Kill(CKShip* ship) {
        ship->SetHealth(-1);
        ship->Update(0.0f);
        ASSERT_TRUE(ship->IsDead());
    }
};

TEST_F(World, CreateShipPutsShipsOnTheirSide) {
    CKShip* p1 = CreateShip(0, 1, false, false);
    EXPECT_EQ(g_Player1Ship, p1);
    EXPECT_TRUE(p1->IsPlayer());
    CKShip* again = CreateShip(0, 1, false, false);  // the old ship is deleted
    EXPECT_EQ(g_Player1Ship, again);
    CKShip* wingman = CreateShip(14, 2, true, false);
    EXPECT_EQ(g_Player2Wingmen.back(), wingman);
    CKShip* enemy = CreateShip(1, 0, false, false);
    EXPECT_FALSE(enemy->IsPlayer());
    EXPECT_EQ(g_Enemies.back(), enemy);
    CKShip* pending = CreateShip(1, 7, false, true);
    EXPECT_EQ(g_PendingEnemies.back(), pending);
}

TEST_F(World, TheTwentyFirstWingmanIsRefused) {
    for (size_t i = 0; i < kMaxWingmen; ++i) ASSERT_NE(CreateShip(14, 1, true, false), nullptr);
    EXPECT_EQ(CreateShip(14, 1, true, false), nullptr);
    EXPECT_EQ(g_Player1Wingmen.size(), kMaxWingmen);
}

TEST_F(World, ADeadEnemyIsRemovedInTheUpdateAfterItsDeath) {
    CKShip* enemy = Enemy(1, 300, 200);
    enemy->SetHealth(-1);
    UpdateShips(0.01f);  // flagged dead
    ASSERT_EQ(g_Enemies.size(), 1u);
    UpdateShips(0.01f);  // removed
    EXPECT_TRUE(g_Enemies.empty());
}

TEST_F(World, NextFormsReplaceTheDeadShipInPlace) {
    CKShip* enemy = Enemy(22, 300, 200);
    enemy->SetBehaviour(kDash);
    enemy->SetThreshold(0.5f);
    enemy->SetDirection(D3DXVECTOR2(0, 1));
    Kill(enemy);
    UpdateShipList(g_Enemies, false, 0.01f);
    ASSERT_EQ(g_Enemies.size(), 1u);
    CKShip* next = g_Enemies[0];
    EXPECT_EQ(next->GetType(), 23);
    EXPECT_EQ(next->GetPosition(), D3DXVECTOR2(300, 200));
    EXPECT_EQ(next->GetDirection(), D3DXVECTOR2(0, 1));
    EXPECT_EQ(next->GetBehaviour(), kDash);
    EXPECT_FLOAT_EQ(next->GetThreshold(), 0.5f);
    EXPECT_FALSE(next->IsDead());
    EXPECT_FLOAT_EQ(next->GetHealth(), 10.0f);  // its own definition
    Kill(next);
    UpdateShipList(g_Enemies, false, 0.01f);
    ASSERT_EQ(g_Enemies[0]->GetType(), 24);
    Kill(g_Enemies[0]);
    UpdateShipList(g_Enemies, false, 0.01f);
    EXPECT_TRUE(g_Enemies.empty());
}

TEST_F(World, TheLeftEdgeRule) {
    CKShip* at = Enemy(1, -200, 200);
    at->SetSpeed(0);
    CKShip* beyond = Enemy(1, -200.5f, 200);
    beyond->SetSpeed(0);
    UpdateShips(0.01f);
    EXPECT_FLOAT_EQ(at->GetHealth(), 10.0f);
    EXPECT_FLOAT_EQ(beyond->GetHealth(), -100.0f);
    EXPECT_TRUE(beyond->IsDeparted());
    UpdateShips(0.01f);
    UpdateShips(0.01f);
    ASSERT_EQ(g_Enemies.size(), 1u);
    EXPECT_EQ(g_Enemies[0], at);
}

TEST_F(World, ATwoFormShipLeavingLeftComesBackAsItsNextFormAndLeavesToo) {
    Enemy(22, -250, 200)->SetSpeed(0);
    for (int i = 0; i < 3; ++i) UpdateShips(0.01f);
    ASSERT_EQ(g_Enemies.size(), 1u);
    EXPECT_EQ(g_Enemies[0]->GetType(), 23);
    for (int i = 0; i < 6; ++i) UpdateShips(0.01f);
    EXPECT_TRUE(g_Enemies.empty());
}

// Ships well beyond the other edges are removed only while moving away
// (player missiles fly right; enemies may enter from any side).
TEST_F(World, ShipsLeavingRightTopOrBottomAreRemoved) {
    struct Case {
        D3DXVECTOR2 pos, dir;
        bool removed;
    } cases[] = {
        {{841, 200}, {1, 0}, true},    {{841, 200}, {-1, 0}, false}, {{839, 200}, {1, 0}, false},
        {{300, -201}, {0, -1}, true},  {{300, -201}, {0, 1}, false}, {{300, 681}, {0, 1}, true},
        {{300, 681}, {0, -1}, false},  {{300, 679}, {0, 1}, false},
    };
    for (const Case& c : cases) {
        ResetWorld();
        SetUp();
        CKShip* ship = Enemy(1, c.pos.x, c.pos.y);
        ship->SetSpeed(0);
        ship->SetDirection(c.dir);
        ship->SetProjectile(true);
        for (int i = 0; i < 3; ++i) UpdateShips(0.01f);
        EXPECT_EQ(g_Enemies.empty(), c.removed) << c.pos.x << "," << c.pos.y;
    }
}

TEST_F(World, PendingShipsJoinAfterTheEnemyUpdate) {
    CKShip* pending = CreateShip(1, 0, false, true);
    pending->SetPosition(300, 100);
    UpdateShips(0.1f);
    // Not updated in the frame it joined.
    EXPECT_EQ(pending->GetPosition(), D3DXVECTOR2(300, 100));
    ASSERT_EQ(g_Enemies.size(), 1u);
    EXPECT_TRUE(g_PendingEnemies.empty());
    UpdateShips(0.1f);
    EXPECT_FLOAT_EQ(pending->GetPosition().x, 290.0f);
}

TEST_F(World, ALostPlayerComesBackAfterTwoSecondsForALife) {
    // The last spare life gives a ship too.
    for (int lives : {2, 1}) {
        ResetWorld();
        SetUp();
        g_Player1Lives = lives;
        CKShip* p1 = CreateShip(0, 1, false, false);
        CreateShip(14, 1, true, false);
        Kill(p1);
        UpdateShips(0.1f);
        EXPECT_EQ(g_Player1Ship, nullptr) << lives;
        EXPECT_TRUE(g_Player1Wingmen.empty()) << lives;
        EXPECT_FLOAT_EQ(g_ShakeAmount, 0.3f) << lives;
        for (int i = 0; i < 7; ++i) UpdateShips(0.25f);
        EXPECT_EQ(g_Player1Ship, nullptr) << lives;
        g_Player1FlightState = 4;
        g_Player1Grab = 1;
        UpdateShips(0.25f);
        ASSERT_NE(g_Player1Ship, nullptr) << lives;
        EXPECT_EQ(g_Player1Lives, lives - 1);
        EXPECT_EQ(g_Player1Ship->GetType(), 3) << lives;
        EXPECT_EQ(g_Player1Ship->GetPosition(), D3DXVECTOR2(-200, 160)) << lives;
        EXPECT_EQ(g_Player1Ship->GetDirection(), D3DXVECTOR2(1, 0)) << lives;
        EXPECT_FLOAT_EQ(g_Player1Ship->GetInvulnerability(), 2.0f) << lives;
        EXPECT_TRUE(g_Player1Ship->IsBlinking()) << lives;
        EXPECT_EQ(g_Player1FlightState, 0) << lives;
        EXPECT_EQ(g_Player1Grab, 0) << lives;
        EXPECT_EQ(g_Player1RespawnTimer, 0.0f) << lives;
        EXPECT_NE(testfiles::ReadLog().find("1111111111111\n"), std::string::npos) << lives;
    }
}

// Ships a player flies before the game is lost: one for each spare life
// (a game starts with four).
TEST_F(World, EverySpareLifeIsAShip) {
    const struct {
        int lives, ships;
    } cases[] = {{4, 4}, {1, 1}, {0, 0}};
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    for (const auto& c : cases) {
        ResetWorld();
        SetUp();
        g_Player1Lives = c.lives;
        int ships = 0;
        for (int frame = 0; frame < 1000 && CountPosted("change_game_mode") == 0; ++frame) {
            if (g_Player1Ship) {
                ++ships;
                Kill(g_Player1Ship);
            }
            UpdateShips(0.1f);
            screen->UpdateFade(0.1f);
        }
        EXPECT_EQ(ships, c.ships) << c.lives;
        EXPECT_EQ(CountPosted("change_game_mode"), 3u) << c.lives;
    }
}

TEST_F(World, WithoutLivesTheLevelFadesToWhiteThenTheGameOverIsPostedEveryTwoSeconds) {
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    screen->SetFadeState(2);
    for (int i = 0; i < 7; ++i) UpdateShips(0.25f);
    EXPECT_EQ(CountPosted("change_game_mode"), 0u);
    EXPECT_EQ(screen->GetFadeState(), 2);
    // Two seconds without a ship: the fade to white starts, and the game
    // is given up only once the picture is white.
    UpdateShips(0.25f);
    EXPECT_EQ(screen->GetFadeState(), 0);
    EXPECT_EQ(screen->GetFadeTimer(), 0.0f);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(CountPosted("change_game_mode"), 0u) << i;
        screen->UpdateFade(0.1f);
        UpdateShips(0.1f);
    }
    EXPECT_EQ(screen->GetFadeState(), 3);
    auto* list = g_CommandManager.GetCommands("change_game_mode");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].name, "end_game");
    EXPECT_EQ((*list)[0].param, "");
    EXPECT_EQ((*list)[1].name, "game_on");
    EXPECT_EQ((*list)[1].param, "1");
    EXPECT_EQ((*list)[2].name, "in_game");
    EXPECT_EQ((*list)[2].param, "1");
    EXPECT_EQ((*list)[2].delay, 0);
    g_CommandManager.Update();
    for (int i = 0; i < 7; ++i) UpdateShips(0.25f);
    EXPECT_EQ(CountPosted("change_game_mode"), 0u);
    UpdateShips(0.25f);
    EXPECT_EQ(CountPosted("change_game_mode"), 3u);
    EXPECT_EQ(screen->GetFadeState(), 3);
}

TEST_F(World, AfterTheLevelEndedNobodyRespawnsAndTheGameIsNotLost) {
    g_Player1Lives = 3;
    CKShipRenderer::GetInstance()->SetFinished(true);
    for (int i = 0; i < 50; ++i) UpdateShips(0.1f);
    EXPECT_EQ(g_Player1Ship, nullptr);
    EXPECT_EQ(g_Player1Lives, 3);
    g_Player1Lives = 0;
    for (int i = 0; i < 50; ++i) UpdateShips(0.1f);
    EXPECT_EQ(CountPosted("change_game_mode"), 0u);
}

TEST_F(World, TwoPlayers) {
    g_Config.TwoPlayers = 1;
    // Player 2 still has a spare life: player 1 without ship or life waits.
    // The level screen's fade runs as in a level, so that a game over would
    // reach its posts.
    g_Player2Lives = 1;
    CreateShip(0, 2, false, false);
    RunLevel(30);
    EXPECT_EQ(CountPosted("change_game_mode"), 0u);
    // Fading from white (1) or clear (2), never to white (0) or white (3).
    EXPECT_GE(CKShipRenderer::GetInstance()->GetFadeState(), 1) << "no fade to white while player 2 has a life";
    EXPECT_LE(CKShipRenderer::GetInstance()->GetFadeState(), 2) << "no fade to white while player 2 has a life";
    // Player 2 on the last ship, no spare life left: player 1's two seconds
    // are long over, so the game is lost now, though player 2 still flies:
    // the half-second fade to white, then the posts, again every two seconds.
    g_Player2Lives = 0;
    RunLevel(5);
    EXPECT_EQ(CountPosted("change_game_mode"), 0u);
    RunLevel(1);
    EXPECT_EQ(CountPosted("change_game_mode"), 3u) << "player 2's last ship keeps no game on";
    EXPECT_NE(g_Player2Ship, nullptr);
    RunLevel(19);
    EXPECT_EQ(CountPosted("change_game_mode"), 3u);
    RunLevel(2);
    EXPECT_EQ(CountPosted("change_game_mode"), 6u);
}

// Two players without spare lives: the game is lost two seconds after player
// 1's last ship, whatever player 2's last ship does meanwhile; player 2 out
// first ends nothing, and player 1 flies on.
TEST_F(World, TwoPlayersWithoutSpareLivesTheGameIsLostTwoSecondsAfterPlayerOnesLastShip) {
    const struct {
        const char* label;
        int player2LostAt;  // frame after player 1's loss; -1 never
        bool player2OutBefore;
    } cases[] = {
        {"player 2 flies on", -1, false},
        {"player 2 lost a second later", 10, false},
        {"player 2 out long before", -1, true},
    };
    for (const auto& c : cases) {
        ResetWorld();
        SetUp();
        g_Config.TwoPlayers = 1;
        CreateShip(0, 1, false, false);
        CKShip* player2 = CreateShip(0, 2, false, false);
        if (c.player2OutBefore) {
            Kill(player2);
            RunLevel(40);
            EXPECT_EQ(CountPosted("change_game_mode"), 0u) << c.label;
            EXPECT_EQ(g_Player2Ship, nullptr) << c.label;
            ASSERT_NE(g_Player1Ship, nullptr) << c.label;
        }
        Kill(g_Player1Ship);
        // Nothing for two seconds, then the fade to white and the posts.
        for (int frame = 0; frame < 31; ++frame) {
            if (frame == c.player2LostAt) Kill(g_Player2Ship);
            if (frame == 19) {
                EXPECT_EQ(CountPosted("change_game_mode"), 0u) << c.label;
            }
            RunLevel(1);
        }
        EXPECT_EQ(CountPosted("change_game_mode"), 3u) << c.label;
    }
}

TEST_F(World, BothPlayersLostInOneFrameShakeTheScreenCappedAtOne) {
    g_Config.TwoPlayers = 1;
    g_ShakeAmount = 0.5f;
    Kill(CreateShip(0, 1, false, false));
    Kill(CreateShip(0, 2, false, false));
    UpdateShips(0.01f);
    EXPECT_FLOAT_EQ(g_ShakeAmount, 1.0f);
    EXPECT_NE(testfiles::ReadLog().find("22222222222\n"), std::string::npos);
}

TEST_F(World, PlayerTwoSpawnsLowerDown) {
    g_Config.TwoPlayers = 1;
    SpawnPlayer(1, 2);
    ASSERT_NE(g_Player2Ship, nullptr);
    EXPECT_EQ(g_Player2Ship->GetPosition(), D3DXVECTOR2(-200, 320));
}

TEST_F(World, ChangingTheShipKeepsPositionHealthShieldAndInvulnerability) {
    CKShip* p1 = CreateShip(0, 1, false, false);
    p1->SetPosition(250, 120);
    p1->SetHealth(42);
    p1->SetShield(3, 4.5f);
    p1->SetInvulnerability(0.7f);
    ChangePlayer1Ship(6);
    ASSERT_NE(g_Player1Ship, p1);
    EXPECT_EQ(g_Player1Ship->GetType(), 6);
    EXPECT_EQ(g_Player1Ship->GetPosition(), D3DXVECTOR2(250, 120));
    EXPECT_FLOAT_EQ(g_Player1Ship->GetHealth(), 42.0f);
    EXPECT_FLOAT_EQ(g_Player1Ship->GetMaxHealth(), 100.0f);
    EXPECT_EQ(g_Player1Ship->GetShieldState(), 3);
    EXPECT_FLOAT_EQ(g_Player1Ship->GetShieldTime(), 4.5f);
    EXPECT_FLOAT_EQ(g_Player1Ship->GetInvulnerability(), 0.7f);
    EXPECT_TRUE(g_Player1Ship->IsBlinking());
    ChangePlayer2Ship(6);  // no ship: nothing to change
    EXPECT_EQ(g_Player2Ship, nullptr);
}

TEST_F(World, ClearAllShipsLeavesThePendingShips) {
    Enemy(1, 0, 0);
    CreateShip(0, 1, false, false);
    CreateShip(14, 1, true, false);
    CreateShip(0, 2, false, false);
    CreateShip(14, 2, true, false);
    CreateShip(1, 0, false, true);
    ClearAllShips();
    EXPECT_TRUE(g_Enemies.empty());
    EXPECT_TRUE(g_Player1Wingmen.empty());
    EXPECT_TRUE(g_Player2Wingmen.empty());
    EXPECT_EQ(g_Player1Ship, nullptr);
    EXPECT_EQ(g_Player2Ship, nullptr);
    EXPECT_EQ(g_PendingEnemies.size(), 1u);
}

}  // namespace
