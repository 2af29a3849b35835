// The level screen's windows: templates and clones, giving windows back, the
// score digits, hearts, life bars, help panel, debug line and the white fade,
// missing windows, and what a level start and Unload leave behind.
#include <string>

#include <gtest/gtest.h>

#include "engine/core/KParser.h"
#include "engine/ui/KTextBox.h"
#include "tests/game/play/LevelTestSupport.h"

namespace {

using leveltest::LevelTest;

// Each test starts from an initialized screen running a level read from memory with length 1000
// and no layers, bonuses or waves, so updates draw the display without spawning anything.
class LevelDisplay : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        m_Screen->Init();
        // A long level, so that updates never reach its end.
        const std::string level = "length: 1000\nmode: 0\nlayers: 0\nchance: 0\nmax: 0\nweights: 0\nwaves: 0\n";
        m_Screen->LoadLevelFromMemory(level.data(), level.size());
    }
    int ClonesOf(const std::string& prefix) const {
        int n = 0;
        // rfind from position 0 matches only at the start, so this counts windows whose names
        // begin with prefix.
        for (CKWindow* w : m_Screen->GetWindows()) n += w->GetName().rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    CKWindow* Hud(const std::string& name) const { return m_Screen->GetHudScreen()->GetWindow(name); }
    // Lists every visible score digit window from position 4 down to 0, as "digit_position "; a
    // score of 123 shows "0_4 0_3 1_2 2_1 3_0 ".
    std::string ShownDigits() const {
        std::string shown;
        for (int position = 4; position >= 0; --position)
            for (int digit = 0; digit < 10; ++digit)
                if (Hud(std::to_string(digit) + "_" + std::to_string(position))->IsVisible())
                    shown += std::to_string(digit) + "_" + std::to_string(position) + " ";
        return shown;
    }
    int HeartsShown(const std::string& suffix) const {
        int shown = 0;
        // Hearts are heart0 to heart4, with suffix "" for player 1 and "_2" for player 2.
        for (int i = 0; i < 5; ++i) shown += Hud("heart" + std::to_string(i) + suffix)->IsVisible() ? 1 : 0;
        return shown;
    }
    static int Count(const std::string& text, const std::string& part) {
        int n = 0;
        // Searching again from at + 1 counts overlapping matches too.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(LevelDisplay, InitTakesTheTemplatesHiddenAndLoadsTheFourScreens) {
    // Init leaves the windows at the templates plus one more, all hidden, and starts with fade
    // state 1 and its timer at 0.
    EXPECT_EQ(m_Screen->GetWindows().size(), leveltest::TemplateNames().size() + 1);
    for (CKWindow* w : m_Screen->GetWindows()) EXPECT_FALSE(w->IsVisible()) << w->GetName();
    ASSERT_NE(m_Screen->GetFadeScreen(), nullptr);
    ASSERT_NE(m_Screen->GetHudScreen(), nullptr);
    ASSERT_NE(m_Screen->GetBacksScreen(), nullptr);
    ASSERT_NE(m_Screen->GetWallScreen(), nullptr);
    EXPECT_EQ(m_Screen->GetFadeState(), 1);
    EXPECT_FLOAT_EQ(m_Screen->GetFadeTimer(), 0.0f);
    EXPECT_EQ(testfiles::ReadLog().find("Missing"), std::string::npos) << testfiles::ReadLog();
}

TEST_F(LevelDisplay, AFrameSpriteGetsOneClonePerFrameAsItsFramesComeUp) {
    CKSprite2D sprite;
    sprite.SetFrameCount(4);
    sprite.SetFrameTime(0.1f);
    sprite.SetCurrentFrame(0);
    const size_t before = m_Screen->GetWindows().size();
    // Four frames of 0.1 s animated eight times run through every frame twice, and each frame is
    // bound twice; yet only one clone per frame is made, so the windows grow by exactly four.
    for (int i = 0; i < 8; ++i) {
        sprite.Animate(0.1f);
        m_Screen->BindSpriteWindow(&sprite, "boom%d_%d", 1, sprite.GetCurrentFrame() % 4, 2);
        m_Screen->BindSpriteWindow(&sprite, "boom%d_%d", 1, sprite.GetCurrentFrame() % 4, 2);
    }
    EXPECT_EQ(m_Screen->GetWindows().size(), before + 4);
    CKWindow* clone = sprite.GetCurrentWindow();
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->IsVisible());
    // A bound clone is shown in opaque white and named after its template with a suffix.
    EXPECT_EQ(clone->GetColour(), 0xFFFFFFFFu);
    EXPECT_EQ(clone->GetName().rfind("boom1_", 0), 0u);
    // Releasing the sprite gives back all four of its clones but keeps its frame count.
    sprite.Release();
    EXPECT_EQ(m_Screen->GetWindows().size(), before);
    EXPECT_EQ(sprite.GetFrameCount(), 4);
}

// A sprite whose frame count is never set gets no clone, however often it animates and is bound.
TEST_F(LevelDisplay, AFrameSpriteWithoutASlotForItsFrameGetsNoClone) {
    CKSprite2D sprite;
    sprite.SetFrameTime(0.1f);
    for (int i = 0; i < 5; ++i) {
        sprite.Animate(0.1f);
        m_Screen->BindSpriteWindow(&sprite, "boom%d_%d", 1, 0, 2);
    }
    EXPECT_EQ(CloneCount(), 0);
}

TEST_F(LevelDisplay, ReleaseWindowErasesItsSlotAndIgnoresStrangers) {
    CKSprite2D sprite;
    m_Screen->BindSpriteWindow(&sprite, "bullet%d", 1, 0, 1);
    const size_t bound = m_Screen->GetWindows().size();
    CKWindow stranger("stranger", 1, 1, 0, 0, 1, 1);
    // Giving back a window the screen never cloned, or null, leaves the list unchanged; releasing
    // the sprite then removes its one clone and leaves no null slot behind.
    m_Screen->ReleaseWindow(&stranger);
    m_Screen->ReleaseWindow(nullptr);
    EXPECT_EQ(m_Screen->GetWindows().size(), bound);
    sprite.Release();
    EXPECT_EQ(m_Screen->GetWindows().size(), bound - 1);
    for (CKWindow* w : m_Screen->GetWindows()) EXPECT_NE(w, nullptr);
}

TEST_F(LevelDisplay, LevelStartsLeaveOnlyTemplatesAndPoolClones) {
    for (int level = 0; level < 3; ++level) {
        // Each Init drops the clones of the previous start, so the count is back to the templates
        // plus one before this start binds a loose sprite and draws an explosion.
        m_Screen->Init();
        EXPECT_EQ(m_Screen->GetWindows().size(), leveltest::TemplateNames().size() + 1);
        CKSprite2D loose;
        m_Screen->BindSpriteWindow(&loose, "ship%d", 1, 0, 1);
        m_Screen->StartExplosion(1, D3DXVECTOR2(50, 50));
        for (int i = 0; i < 3; ++i) m_Screen->DrawExplosions(0.05f);
    }
    // Three pooled explosions of four frames each: at most twelve clones,
    // plus the loose sprite of the last start.
    EXPECT_LE(CloneCount(), 13);
    for (CKWindow* w : m_Screen->GetWindows()) EXPECT_NE(w, nullptr);
    m_Screen->Unload();
    // Unload empties the windows, the four screens and both pools.
    EXPECT_TRUE(m_Screen->GetWindows().empty());
    EXPECT_EQ(m_Screen->GetHudScreen(), nullptr);
    EXPECT_EQ(m_Screen->GetFadeScreen(), nullptr);
    EXPECT_EQ(m_Screen->GetBacksScreen(), nullptr);
    EXPECT_EQ(m_Screen->GetWallScreen(), nullptr);
    EXPECT_TRUE(m_Screen->GetExplosions().empty());
    EXPECT_TRUE(m_Screen->GetCorpses().empty());
}

TEST_F(LevelDisplay, ScoreDigitsTable) {
    // The stored score stays between 0 and 99999 and is shown as five digits with leading zeros:
    // 250000 is stored as 99999 and a negative score as 0. The lowest int is written as
    // -2147483647 - 1 because 2147483648 does not fit in an int.
    struct Case {
        int score, stored;
        const char* shown;
    } cases[] = {
        {123, 123, "0_4 0_3 1_2 2_1 3_0 "},
        {99999, 99999, "9_4 9_3 9_2 9_1 9_0 "},
        {250000, 99999, "9_4 9_3 9_2 9_1 9_0 "},
        {-7, 0, "0_4 0_3 0_2 0_1 0_0 "},
        {-2147483647 - 1, 0, "0_4 0_3 0_2 0_1 0_0 "},
    };
    for (const Case& c : cases) {
        m_Screen->SetScore(c.score);
        EXPECT_EQ(g_Score, c.stored) << c.score;
        EXPECT_EQ(ShownDigits(), c.shown) << c.score;
    }
}

TEST_F(LevelDisplay, HeartsTable) {
    // Lives of 7 are stored as 5, while -2 is stored as given yet shows no hearts, so the hearts
    // shown stay between 0 and 5.
    struct Case {
        int lives, stored, shown;
    } cases[] = {{7, 5, 5}, {3, 3, 3}, {0, 0, 0}, {-2, -2, 0}};
    for (const Case& c : cases) {
        m_Screen->SetPlayer1Lives(c.lives);
        EXPECT_EQ(g_Player1Lives, c.stored);
        EXPECT_EQ(HeartsShown(""), c.shown);
        m_Screen->SetPlayer2Lives(c.lives);
        EXPECT_EQ(g_Player2Lives, c.stored);
        EXPECT_EQ(HeartsShown("_2"), c.shown);
    }
}

TEST_F(LevelDisplay, LifeBarsTakeTheirWidthOrHide) {
    m_Screen->SetPlayer1LifeBar(0.5f);
    // A full bar is 117 wide, so half a bar is 58.5, cut to 58.
    EXPECT_EQ(Hud("lifebar2")->GetWidth(), 58);
    EXPECT_TRUE(Hud("lifebar2")->IsVisible());
    EXPECT_TRUE(Hud("lifebar")->IsVisible());
    // The drawn quad follows the new width.
    const ScreenVertex* quad = Hud("lifebar2")->GetTransformedVertices();
    ASSERT_NE(quad, nullptr);
    EXPECT_FLOAT_EQ(quad[1].x - quad[0].x, 57.0f);
    m_Screen->SetPlayer1LifeBar(0.0f);
    // A bar of 0 hides both the fill and its frame.
    EXPECT_FALSE(Hud("lifebar2")->IsVisible());
    EXPECT_FALSE(Hud("lifebar")->IsVisible());
    m_Screen->SetPlayer2LifeBar(1.0f);
    // Player 2's bar uses the lifebard windows.
    EXPECT_EQ(Hud("lifebard2")->GetWidth(), 117);
    EXPECT_TRUE(Hud("lifebard")->IsVisible());
}

// Every update of the level screen sets each life bar from its player's
// health, capped at 100, and hides it while the player has no ship.
TEST_F(LevelDisplay, TheLifeBarsFollowTheShipsHealth) {
    g_Config.TwoPlayers = 1;
    g_ShipDefs[1].health = 100.0f;
    struct Case {
        float health;  // below 0: no ship
        int width;     // 0: hidden
    } cases[] = {{50.0f, 58}, {100.0f, 117}, {250.0f, 117}, {1.0f, 1}, {-1.0f, 0}, {30.0f, 35}};
    for (const Case& c : cases) {
        for (int player : {1, 2}) {
            CKShip*& ship = player == 1 ? g_Player1Ship : g_Player2Ship;
            if (c.health >= 0.0f) {
                CreateShip(1, player, false, false)->SetHealth(c.health);
            } else {
                // The ship is released and deleted, and the global is nulled, so the update sees a
                // player without a ship.
                ship->Release();
                delete ship;
                ship = nullptr;
            }
        }
        m_Screen->Update(0.1f);
        for (const char* fill : {"lifebar2", "lifebard2"}) {
            EXPECT_EQ(Hud(fill)->IsVisible(), c.width > 0) << fill << " " << c.health;
            if (c.width > 0) {
                EXPECT_EQ(Hud(fill)->GetWidth(), c.width) << fill << " " << c.health;
            }
        }
    }
    // The definition added above is dropped so other tests start without it.
    g_ShipDefs.clear();
}

// A lost player comes back after two seconds for one of its spare lives:
// the hearts show one life less and the level's drop count starts again.
TEST_F(LevelDisplay, ARespawnShowsTheLivesLeftAndResetsTheDrops) {
    g_Config.TwoPlayers = 1;
    g_ShipDefs[3].health = 100.0f;
    for (int player : {1, 2}) {
        // The other player flies meanwhile.
        CreateShip(3, 3 - player, false, false);
        g_Player1RespawnTimer = g_Player2RespawnTimer = 0.0f;
        if (player == 1)
            m_Screen->SetPlayer1Lives(3);
        else
            m_Screen->SetPlayer2Lives(3);
        m_Screen->SetDrops(2.0f);
        const std::string hearts = player == 1 ? "" : "_2";
        // With both timers at 0, seven updates of 0.25 s reach 1.75 s, short of the two seconds,
        // so the hearts and drops are unchanged; the eighth reaches 2 s and brings the ship back.
        for (int i = 0; i < 7; ++i) UpdateShips(0.25f);
        EXPECT_EQ(HeartsShown(hearts), 3) << player;
        EXPECT_FLOAT_EQ(m_Screen->GetDrops(), 2.0f) << player;
        UpdateShips(0.25f);
        ASSERT_NE(player == 1 ? g_Player1Ship : g_Player2Ship, nullptr) << player;
        EXPECT_EQ(player == 1 ? g_Player1Lives : g_Player2Lives, 2) << player;
        EXPECT_EQ(HeartsShown(hearts), 2) << player;
        EXPECT_FLOAT_EQ(m_Screen->GetDrops(), 0.0f) << player;
        // The world is reset between passes so the second starts without the first's ships.
        leveltest::ResetWorld();
    }
    g_ShipDefs.clear();
}

TEST_F(LevelDisplay, HelpPanelShowsTheNumberedText) {
    // ShowHelp(n) fills the text box from the string help<n>; ShowHelp(0) hides the panel and the
    // text.
    g_StringTable["help3"] = "Fly";
    m_Screen->ShowHelp(3);
    EXPECT_TRUE(Hud("menu")->IsVisible());
    auto* text = dynamic_cast<CKTextBox*>(Hud("text"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->IsVisible());
    ASSERT_FALSE(text->GetLines().empty());
    EXPECT_EQ(text->GetLines()[0], "Fly");
    m_Screen->ShowHelp(0);
    EXPECT_FALSE(Hud("menu")->IsVisible());
    EXPECT_FALSE(text->IsVisible());
}

TEST_F(LevelDisplay, TheLevelFadeIsWhiteFromItsOwnCopyOfTheOverlay) {
    CKWindow* fade = m_Screen->GetFadeScreen()->GetWindow("fade");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->GetTextureName(0), "white.png");
    // From white at a level start: alpha falls to 0 in five updates of 0.1 s.
    const int expected[] = {204, 153, 102, 51, 0};
    for (int alpha : expected) {
        m_Screen->Update(0.1f);
        // What is drawn, after the overlay's own vertex effect.
        const ScreenVertex* quad = fade->GetTransformedVertices();
        ASSERT_NE(quad, nullptr);
        EXPECT_NEAR(static_cast<int>(quad[0].diffuse >> 24), alpha, 1);
        EXPECT_EQ(quad[0].diffuse & 0xFFFFFFu, 0xFFFFFFu);
    }
    // State 2 marks the fade-in finished; one more update hides the overlay.
    EXPECT_EQ(m_Screen->GetFadeState(), 2);
    m_Screen->Update(0.1f);
    EXPECT_FALSE(fade->IsVisible());
    // To white, as the world does when a game is lost.
    m_Screen->SetFadeState(0);
    for (int i = 0; i < 5; ++i) m_Screen->Update(0.1f);
    // Fading to white also takes five updates and ends in state 3; the next update shows the
    // overlay fully opaque white.
    EXPECT_EQ(m_Screen->GetFadeState(), 3);
    m_Screen->Update(0.1f);
    EXPECT_TRUE(fade->IsVisible());
    EXPECT_EQ(fade->GetTransformedVertices()[2].diffuse, 0xFFFFFFFFu);
}

TEST_F(LevelDisplay, TheDebugLineCountsBulletsAndWindowsAndResetsTheCount) {
    g_PlayerBullets.resize(3);
    g_EnemyBullets.resize(2);
    g_AllWindowsCount = 9;
    // The line reports the sizes of both bullet lists and the window count, then resets the count
    // to 0.
    m_Screen->UpdateDebugLine();
    auto* info = dynamic_cast<CKTextBox*>(m_Screen->GetWindow("info"));
    ASSERT_NE(info, nullptr);
    std::string all;
    for (const std::string& line : info->GetLines()) all += line + " ";
    EXPECT_NE(all.find("PlayerBullets: 3 EnemyBullets: 2"), std::string::npos) << all;
    EXPECT_NE(all.find("AllWindowsCount: 9"), std::string::npos) << all;
    EXPECT_EQ(g_AllWindowsCount, 0);
}

TEST_F(LevelDisplay, MissingTemplatesAndDisplayWindowsAreSkippedAndLoggedOnceEach) {
    CKSprite2D a, b;
    for (int i = 0; i < 3; ++i) {
        // With no ship99 template neither sprite gets a window, yet six bindings log the name only
        // once.
        m_Screen->BindSpriteWindow(&a, "ship%d", 99, 0, 1);
        m_Screen->BindSpriteWindow(&b, "ship%d", 99, 0, 1);
    }
    EXPECT_EQ(a.GetCurrentWindow(), nullptr);
    EXPECT_EQ(CloneCount(), 0);
    // A display without its windows.
    WriteInterface("interface.int", leveltest::Window("0_4"));
    WriteInterface("stenka.int", "");
    m_Screen->Init();
    for (int i = 0; i < 3; ++i) {
        m_Screen->SetPlayer1Lives(3);
        m_Screen->SetScore(5);
        m_Screen->SetPlayer1LifeBar(0.5f);
        m_Screen->Update(0.1f);
    }
    const std::string log = testfiles::ReadLog();
    EXPECT_EQ(Count(log, "\"ship99\""), 1) << log;
    EXPECT_EQ(Count(log, "\"heart2\""), 1) << log;
    EXPECT_EQ(Count(log, "\"lifebar2\""), 1) << log;
    EXPECT_EQ(Count(log, "\"1_4\""), 1) << log;
    // The score is still stored though its digits cannot be shown.
    EXPECT_EQ(g_Score, 5);
}

TEST_F(LevelDisplay, ShipsBulletsAndBonusesAreDrawnThroughClones) {
    g_Enemies.push_back(new CKShip(1, false));
    Bullet bullet;
    bullet.weaponId = 1;
    bullet.x = 100;
    bullet.y = 60;
    bullet.sprite = new CKSprite2D();
    g_EnemyBullets.push_back(bullet);
    Bonus bonus;
    bonus.id = 0;
    bonus.x = 200;
    bonus.y = 100;
    bonus.sprite = new CKSprite2D();
    bonus.sprite->SetFrameCount(1);
    bonus.sprite->SetFrameTime(0.1f);
    g_Bonuses.push_back(bonus);
    // Two updates of 0.02 s draw one enemy, one enemy bullet at (100, 60) and one bonus at (200,
    // 100), each through a single clone.
    m_Screen->Update(0.02f);
    m_Screen->Update(0.02f);
    EXPECT_EQ(ClonesOf("ship1_"), 1);
    EXPECT_EQ(ClonesOf("bullet1_"), 1);
    EXPECT_EQ(ClonesOf("bonus0_0_"), 1);
    CKWindow* bulletWindow = g_EnemyBullets[0].sprite->GetCurrentWindow();
    ASSERT_NE(bulletWindow, nullptr);
    // The bullet's window is placed 10 left of and 5 above its position.
    EXPECT_EQ(bulletWindow->GetX(), 90);
    EXPECT_EQ(bulletWindow->GetTop(), 55);
    CKWindow* bonusWindow = g_Bonuses[0].sprite->GetCurrentWindow();
    ASSERT_NE(bonusWindow, nullptr);
    EXPECT_EQ(bonusWindow->GetName().rfind("bonus0_0_", 0), 0u);
    EXPECT_NE(static_cast<CKSprite2D*>(g_Enemies[0])->GetWindow(), nullptr);
}

}  // namespace

namespace {

TEST_F(LevelDisplay, AShipIsDrawnWithEnginesMuzzleFlashAndShield) {
    // The setup gives the ship an engine sprite of two frames, a weapon mounted 20 right and 4 up
    // whose one-shot flash is not yet playing, and shield 0 for 5 s.
    g_WeaponDefs[1].spriteId = 1;
    CKShip* ship = new CKShip(1, false);
    g_Enemies.push_back(ship);
    ship->SetPosition(300, 200);
    SpriteInstance engine;
    engine.templateId = 1;
    engine.sprite.SetFrameCount(2);
    engine.sprite.SetFrameTime(0.1f);
    ship->GetSpriteInstances().push_back(engine);
    WeaponMount mount;
    mount.weapon = new CKWeapon(1, false);
    mount.x = 20.0f;
    mount.y = -4.0f;
    ship->GetWeaponMounts().push_back(mount);
    CKSprite2D& muzzle = mount.weapon->GetSprite();
    muzzle.SetFrameCount(2);
    muzzle.SetFrameTime(0.05f);
    muzzle.SetOneShot(true, false);
    ship->SetShield(0, 5.0f);
    ship->GetShieldSprite().SetFrameCount(1);
    ship->GetShieldSprite().SetFrameTime(0.1f);

    // The first drawing clones the hull and one engine frame, skips the idle flash and places the
    // shield 10 left of and 5 above the ship at (300, 200).
    m_Screen->DrawShip(ship, 0.02f);
    EXPECT_EQ(ClonesOf("ship1_"), 1);
    EXPECT_EQ(ClonesOf("engine1_0_") + ClonesOf("engine1_1_"), 1) << "the engine; the finished flash is not drawn";
    EXPECT_EQ(muzzle.GetCurrentWindow(), nullptr);
    CKWindow* shield = ship->GetShieldSprite().GetCurrentWindow();
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(shield->GetName().rfind("shield0_0_", 0), 0u);
    EXPECT_EQ(shield->GetX(), 290);
    EXPECT_EQ(shield->GetTop(), 195);

    // The weapon fires: its flash is drawn at the mount until it has played.
    muzzle.SetOneShot(true, true);
    m_Screen->DrawShip(ship, 0.02f);
    CKWindow* flash = muzzle.GetCurrentWindow();
    ASSERT_NE(flash, nullptr);
    EXPECT_TRUE(flash->IsVisible());
    // The flash sits at the ship plus the mount offset, less 10 and 5: x 310, top 191.
    EXPECT_EQ(flash->GetX(), 300 + 20 - 10);
    EXPECT_EQ(flash->GetTop(), 200 - 4 - 5);
    // Six drawings of 0.05 s outlast the flash's two frames of 0.05 s, after which it stops and is
    // hidden.
    for (int i = 0; i < 6; ++i) m_Screen->DrawShip(ship, 0.05f);
    EXPECT_FALSE(muzzle.IsPlaying());
    EXPECT_FALSE(flash->IsVisible());
    // A second drawing of the same frames clones nothing.
    const size_t windows = m_Screen->GetWindows().size();
    m_Screen->DrawShip(ship, 0.02f);
    EXPECT_EQ(m_Screen->GetWindows().size(), windows);
    // The weapon definition set above is cleared for later tests.
    g_WeaponDefs.clear();
}

}  // namespace
