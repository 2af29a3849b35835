// The level screen on small fixture data of its own: template windows,
// head-up display, background tiles, the wall, the explosion and wreck
// files, written into each test's scratch folder; the real fade overlay,
// fonts, textures and strings are linked in. Every global the level screen
// touches is reset before and after each test.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/KFrameClock.h"
#include "engine/ui/KWindow.h"
#include "game/play/KBonus.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"
#include "platform/system/MsRand.h"
#include "tests/game/screens/ScreenTestSupport.h"
#include "tests/TestFiles.h"

namespace leveltest {

// One hidden window block of an interface file.
inline std::string Window(const std::string& name, int width = 20, int height = 10, int x = 0, int y = 0,
                          bool visible = false) {
    char text[512];
    std::snprintf(text, sizeof(text),
                  "[window]\nname = %s\nwidth = %d\nheight = %d\ntx = 0\nty = 0\ntwidth = 64\ntheight = 64\n"
                  "x = %d\ny = %d\neffect = window.fx\ntexture1 = ui.png\nactive = false\nvisible = %s\n"
                  "[/window]\n",
                  name.c_str(), width, height, x, y, visible ? "true" : "false");
    return text;
}

inline std::string TextBox(const std::string& name) {
    return "[textbox]\nname = " + name +
           "\nwidth = 400\nheight = 40\nnormal = small\nlinespace = 0\ncentered = 0\ntyping = 0\nspeed = 0.0\n"
           "x = 0\ny = 0\neffect = font.fx\ntexture1 = small.tga\nactive = false\nvisible = false\n[/textbox]\n";
}

// The sprite templates of the fixture: every name the tests draw with.
inline std::vector<std::string> TemplateNames() {
    return {"ship1",   "engine1_0", "engine1_1", "shield0_0", "bonus0_0", "bullet1",   "boom1_0",
            "boom1_1", "boom1_2",   "boom1_3",   "corpse2_0", "corpse4_0", "corpse4_1", "corpse5_0",
            "corpse6_0", "grav"};
}

// Explosion type 1: 4 frames of 0.1 s, 3 pooled.
constexpr const char* kBoomFile =
    "count: 1\n"
    "// type 1\n"
    "id: 1\nframes: 4\nframetime: 0.1\npool: 3\n";

// Wrecks: 2 drifting, 4 debris of 2 hit points, 5 fragments, 6 a trail.
constexpr const char* kCorpseFile =
    "count: 4\n"
    "id: 2\nframes: 1\nframetime: 0.1\nradius: 10\nhitpoints: -1\nexplosion: 1\nmass: 1\npool: 2\n"
    "id: 4\nframes: 2\nframetime: 0.1\nradius: 10\nhitpoints: 2\nexplosion: 1\nmass: 3\npool: 2\n"
    "id: 5\nframes: 1\nframetime: 0.1\nradius: 5\nhitpoints: -1\nexplosion: 1\nmass: 0\npool: 4\n"
    "id: 6\nframes: 1\nframetime: 0.1\nradius: 8\nhitpoints: -1\nexplosion: 1\nmass: 1\npool: 1\n";

inline void DeleteAll(std::vector<CKShip*>& list) {
    for (CKShip* ship : list) delete ship;
    list.clear();
}

inline void DeleteSprites(std::vector<Bullet>& list) {
    for (Bullet& bullet : list) delete bullet.sprite;
    list.clear();
}

// Every global of the gameplay that the level screen reads or writes.
inline void ResetWorld() {
    DeleteAll(g_Enemies);
    DeleteAll(g_PendingEnemies);
    DeleteAll(g_Player1Wingmen);
    DeleteAll(g_Player2Wingmen);
    delete g_Player1Ship;
    delete g_Player2Ship;
    for (PlayerState& player : g_Players) player = PlayerState{};
    DeleteSprites(g_PlayerBullets);
    DeleteSprites(g_EnemyBullets);
    for (Bonus& bonus : g_Bonuses) delete bonus.sprite;
    g_Bonuses.clear();
    delete g_GravSprite;
    g_GravSprite = nullptr;
    g_Score = 0;
    g_ShakeAmount = 0.0f;
    g_CurrentLevel = 0;
    g_UnlockedLevels = 2;
    g_AllWindowsCount = 0;
    g_TimeScale = 1.0f;
    MsSrand(1);
}

class LevelTest : public screentest::ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        namespace fs = std::filesystem;
        const fs::path data = fs::path(QM_SOURCE_DIR) / "data";
        fs::create_directories("data/interface/640x480");
        testfiles::LinkTree(data / "interface" / "fonts", "data/interface/fonts");
        fs::create_symlink(data / "interface" / "640x480" / "fade.int", "data/interface/640x480/fade.int");
        WriteFixture();
        ResetWorld();
        m_Screen = CKShipRenderer::GetInstance();
        m_Screen->Unload();
    }
    void TearDown() override {
        ResetWorld();
        m_Screen->Unload();
        ScratchTest::TearDown();
    }
    bool LinkInterfaces() const override { return false; }

    static void WriteInterface(const std::string& name, const std::string& text) {
        screentest::WriteFile("data/interface/640x480/" + name, text);
    }

    virtual void WriteFixture() {
        std::string ships;
        for (const std::string& name : TemplateNames()) ships += Window(name);
        ships += TextBox("info");
        WriteInterface("ships.int", ships);

        std::string hud;
        for (int position = 4; position >= 0; --position)
            for (int digit = 0; digit < 10; ++digit)
                hud += Window(std::to_string(digit) + "_" + std::to_string(position), 16, 16);
        for (int i = 0; i < 5; ++i) {
            const std::string heart = "heart" + std::to_string(i);
            hud += Window(heart) + Window(heart + "_2");
        }
        hud += Window("lifebar", 121, 12, 10, 450) + Window("lifebar2", 117, 8, 12, 452);
        hud += Window("lifebard", 121, 12, 500, 450) + Window("lifebard2", 117, 8, 502, 452);
        hud += Window("menu", 300, 200) + TextBox("text");
        WriteInterface("interface.int", hud);

        WriteInterface("backs.int", Window("sky", 1024, 480, 0, 0, true) + Window("sky_1", 1024, 480, 1023, 0, true));
        WriteInterface("stenka.int", Window("back00", 1024, 480) + Window("back01", 1024, 480));
        screentest::WriteFile("data/boom.txt", kBoomFile);
        screentest::WriteFile("data/corpse.txt", kCorpseFile);
    }

    // The number of windows of the level screen that are clones, not
    // templates.
    int CloneCount() const {
        return static_cast<int>(m_Screen->GetWindows().size()) - static_cast<int>(TemplateNames().size()) - 1;
    }

    CKShipRenderer* m_Screen = nullptr;
};

}  // namespace leveltest
