// What the player sees of a level: sprite windows cloned from the templates
// of "ships.int", the ships, bonuses and bullets drawn through them, and the
// head-up display (score, hearts, life bars, help, the debug line and the
// white fade).
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "engine/core/KConfig.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KTextureManager.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KTextBox.h"
#include "engine/ui/KWindow.h"
#include "game/play/KBonus.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"

// Builds the template name from format with one or two ints (argCount 2 with "engine%d_%d", 3 and
// 2 gives "engine3_2"), clones that template and binds the clone to the sprite; for a frame sprite
// it fills the current frame's slot. A sprite that already has a window for its current frame is
// left alone, so each slot is cloned once.
void CKShipRenderer::BindSpriteWindow(CKSprite2D* sprite, const char* format, int a, int b, int argCount) {
    if (!sprite || sprite->GetCurrentWindow()) return;
    // A frame sprite without a slot for its frame could not keep the clone:
    // it would ask for another one at every draw.
    if (sprite->IsAnimated() && (sprite->GetCurrentFrame() < 0 || sprite->GetCurrentFrame() >= sprite->GetFrameCount()))
        return;
    char name[128];
    if (argCount == 1)
        std::snprintf(name, sizeof(name), format, a);
    else
        std::snprintf(name, sizeof(name), format, a, b);
    // With no such template the sprite stays unbound, and the lookup is repeated at its next draw.
    CKWindow* source = FindTemplate(name);
    if (!source) return;
    CKWindow* clone = source->Clone();
    sprite->SetWindow(clone);
    clone->SetVisible(true);
    // The clone joins this screen's window list; CKSprite2D::Release hands it back through
    // ReleaseWindow.
    AddWindow(clone);
    // The clone starts opaque white; the sprite's own colour and rotation are applied by its
    // Animate.
    clone->SetColour(0xFFFFFFFFu);
}

// Draws the body, places it, then the engines, weapon flashes and, while the shield state is not
// -1, the shield, whose template is "shield<state>_<frame>".
void CKShipRenderer::DrawShip(CKShip* ship, float dt) {
    if (!ship) return;
    DrawShipBody(ship);
    PlaceShipSprite(ship);
    DrawShipEngines(ship, dt);
    DrawShipWeapons(ship, dt);
    if (ship->GetShieldState() != -1) {
        CKSprite2D& shield = ship->GetShieldSprite();
        BindSpriteWindow(&shield, "shield%d_%d", ship->GetShieldState(), shield.GetCurrentFrame(), 2);
        shield.SetPosition(ship->GetPosition());
    }
}

void CKShipRenderer::DrawShipBody(CKShip* ship) {
    // The ship is its own sprite; the body template is "ship<type>" and b is ignored because
    // argCount is 1.
    BindSpriteWindow(static_cast<CKSprite2D*>(ship), "ship%d", ship->GetType(), 0, 1);
}

void CKShipRenderer::DrawShipEngines(CKShip* ship, float dt) {
    // Animate runs first so the frame index is current; a slot it left empty is then cloned and
    // shown by DrawEngine before the instance is placed and tinted.
    for (SpriteInstance& instance : ship->GetSpriteInstances()) {
        instance.sprite.Animate(dt);
        DrawEngine(instance);
        PlaceSpriteInstance(ship, instance);
        ApplyBlinkTint(ship, instance.sprite);
    }
}

void CKShipRenderer::DrawEngine(SpriteInstance& instance) {
    BindSpriteWindow(&instance.sprite, "engine%d_%d", instance.templateId, instance.sprite.GetCurrentFrame(), 2);
}

// Each flash is centred at ship position plus the weapon's sprite offset plus the mount offset: a
// ship at (100,200), offset (10,-5) and mount (20,0) gives (130,195).
void CKShipRenderer::DrawShipWeapons(CKShip* ship, float dt) {
    for (WeaponMount& mount : ship->GetWeaponMounts()) {
        CKWeapon* weapon = mount.weapon;
        if (!weapon) continue;
        CKSprite2D& muzzle = weapon->GetSprite();
        muzzle.Animate(dt);
        // A flash that has finished waits for the weapon to fire again.
        if (muzzle.IsOneShot() && !muzzle.IsPlaying()) continue;
        BindSpriteWindow(&muzzle, "engine%d_%d", weapon->GetSpriteId(), muzzle.GetCurrentFrame(), 2);
        const D3DXVECTOR2& offset = weapon->GetSpriteOffset();
        const D3DXVECTOR2& p = ship->GetPosition();
        muzzle.SetPosition(D3DXVECTOR2(p.x + offset.x + mount.x, p.y + offset.y + mount.y));
    }
}

void CKShipRenderer::DrawBonuses() {
    // Bonuses without a sprite are skipped; the others use "bonus<id>_<frame>" and are centred on
    // (x, y).
    for (Bonus& bonus : g_Bonuses) {
        if (!bonus.sprite) continue;
        BindSpriteWindow(bonus.sprite, "bonus%d_%d", bonus.id, bonus.sprite->GetCurrentFrame(), 2);
        bonus.sprite->SetPosition(D3DXVECTOR2(bonus.x, bonus.y));
    }
}

void CKShipRenderer::DrawBullets(std::vector<Bullet>& list) {
    for (Bullet& bullet : list) {
        if (!bullet.sprite) continue;
        // Every bullet gets its own clone of "bullet<weaponId>"; SetPosition centres that window
        // on the bullet.
        BindSpriteWindow(bullet.sprite, "bullet%d", bullet.weaponId, 0, 1);
        bullet.sprite->SetPosition(D3DXVECTOR2(bullet.x, bullet.y));
    }
}

// Looks up the HUD windows "<digit>_<position>" and hides them all. Row 4 - position is the column
// SetScore fills from text[4 - position], so position 4 is the leftmost digit: "7_4" lands in
// m_ScoreDigits[0][7].
void CKShipRenderer::InitScoreDigits() {
    for (int position = 4; position >= 0; --position) {
        for (int digit = 0; digit < 10; ++digit) {
            char name[16];
            std::snprintf(name, sizeof(name), "%d_%d", digit, position);
            CKWindow* window = FindDisplayWindow(m_HudScreen, name);
            m_ScoreDigits[4 - position][digit] = window;
            if (window) window->SetVisible(false);
        }
    }
}

// Hides all fifty digit windows, then shows one per column: 1234 becomes "01234", showing digit 0
// in row 0, 1 in row 1, up to 4 in row 4.
void CKShipRenderer::SetScore(int n) {
    for (auto& row : m_ScoreDigits)
        for (CKWindow* digit : row)
            if (digit) digit->SetVisible(false);
    // Only a fragment raises the score; it never shows below zero.
    g_Score = std::clamp(n, 0, kMaxScore);
    // Five digits and the terminator fit in eight chars.
    char text[8];
    std::snprintf(text, sizeof(text), "%05d", g_Score);
    for (int i = 0; i < 5; ++i)
        if (CKWindow* digit = m_ScoreDigits[i][text[i] - '0']) digit->SetVisible(true);
}

// Hearts are the HUD windows format(0) to format(4); heart i shows while i < shown, so 3 shows
// hearts 0 to 2 and zero or less hides all.
void CKShipRenderer::SetLives(const char* format, int shown) {
    for (int i = 0; i < 5; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), format, i);
        if (CKWindow* heart = FindDisplayWindow(m_HudScreen, name)) heart->SetVisible(i < shown);
    }
}

void CKShipRenderer::SetPlayer1Lives(int n) {
    // Capped at 5 because only five heart windows exist.
    g_Player1Lives = std::min(n, 5);
    SetLives("heart%d", g_Player1Lives);
}

void CKShipRenderer::SetPlayer2Lives(int n) {
    g_Player2Lives = std::min(n, 5);
    SetLives("heart%d_2", g_Player2Lives);
}

// A value of zero or less hides both the frame and the fill; otherwise the fill is 117 * f wide,
// so f = 0.4 asks for 46.8.
void CKShipRenderer::SetLifeBar(const char* frame, const char* fill, float f) {
    CKWindow* frameWindow = FindDisplayWindow(m_HudScreen, frame);
    CKWindow* fillWindow = FindDisplayWindow(m_HudScreen, fill);
    const bool shown = f > 0.0f;
    if (frameWindow) frameWindow->SetVisible(shown);
    if (!fillWindow) return;
    fillWindow->SetVisible(shown);
    if (!shown) return;
    // 117 pixels at full health; placed again so the quad takes the width.
    fillWindow->SetWidth(f * 117.0f);
    fillWindow->SetPosition(fillWindow->GetX(), fillWindow->GetTop());
}

void CKShipRenderer::SetPlayer1LifeBar(float f) { SetLifeBar("lifebar", "lifebar2", f); }

void CKShipRenderer::SetPlayer2LifeBar(float f) { SetLifeBar("lifebard", "lifebard2", f); }

// Zero hides the help menu and text; any other n shows both and, when the text window is a text
// box, gives it the string "help<n>", such as "help2".
void CKShipRenderer::ShowHelp(int n) {
    CKWindow* menu = FindDisplayWindow(m_HudScreen, "menu");
    CKWindow* text = FindDisplayWindow(m_HudScreen, "text");
    if (menu) menu->SetVisible(n != 0);
    if (text) text->SetVisible(n != 0);
    if (n == 0) return;
    if (auto* box = dynamic_cast<CKTextBox*>(text)) box->SetText(GetString("help" + std::to_string(n)));
}

void CKShipRenderer::RebuildFadeWindow(CKWindow* fade, uint32_t colour) {
    fade->SetVisible(true);
    fade->SetColour(colour);
    // The colour reaches the drawn quad when it is built again.
    fade->SetPosition(fade->GetX(), fade->GetTop());
}

// State 0 fades to white and then holds white (3); state 1 fades out of white and then clears (2).
// A fade takes 0.5 seconds of timer, and dt is capped at 0.1 so one long frame cannot skip it: at
// least five updates pass. SetFadeState restarts the timer.
void CKShipRenderer::UpdateFade(float dt) {
    dt = std::min(dt, 0.1f);
    m_FadeTimer = std::min(m_FadeTimer + dt, 0.5f);
    CKWindow* fade = FindDisplayWindow(m_FadeScreen, "fade");
    const bool done = m_FadeTimer >= 0.5f;
    switch (m_FadeState) {
        case 0: {
            // Alpha rises with the timer: at 0.25 s it is 2 * 0.25 * 255 = 127.5, truncated to
            // 127; at 0.5 s it is 255.
            const uint32_t alpha = static_cast<uint32_t>(TruncToInt(2.0f * m_FadeTimer * 255.0f));
            if (fade) RebuildFadeWindow(fade, (alpha << 24) | 0xFFFFFFu);
            if (done) m_FadeState = 3;
            break;
        }
        case 1: {
            // Alpha falls from 255: at 0.1 s it is 0.8 * 255 = 204.
            const uint32_t alpha = static_cast<uint32_t>(TruncToInt((1.0f - 2.0f * m_FadeTimer) * 255.0f));
            if (fade) RebuildFadeWindow(fade, (alpha << 24) | 0xFFFFFFu);
            if (done) m_FadeState = 2;
            break;
        }
        case 2:
            // Clear: nothing to draw.
            if (fade) fade->SetVisible(false);
            break;
        case 3:
            // The quad is rebuilt only when the colour is not already opaque white, not at every
            // update of the held state.
            if (fade && fade->GetColour() != 0xFFFFFFFFu) RebuildFadeWindow(fade, 0xFFFFFFFFu);
            if (fade) fade->SetVisible(true);
            break;
        default:
            break;
    }
}

void CKShipRenderer::UpdateDebugLine() {
    if (auto* info = dynamic_cast<CKTextBox*>(m_InfoWindow)) {
        char text[160];
        std::snprintf(text, sizeof(text),
                      "PlayerBullets: %d EnemyBullets: %d RenderWindowsCount: %d AllWindowsCount: %d",
                      static_cast<int>(g_PlayerBullets.size()), static_cast<int>(g_EnemyBullets.size()),
                      static_cast<int>(g_RenderWindowsCount), g_AllWindowsCount);
        // Wrapping the same text again every frame would change nothing.
        if (m_DebugLine != text) {
            m_DebugLine = text;
            info->SetText(m_DebugLine);
        }
    }
    // The all-windows count is zeroed at every call, whether or not an info box exists.
    g_AllWindowsCount = 0;
}

// Gathers every texture the templates name and records its top level's area; textures that cannot
// be found or described are left out. The map keeps names in order, and the stable sort by area
// then puts 1024x1024 (1048576 texels) before 512x512, with ties staying in name order.
void CKShipRenderer::FindSheets() {
    CKTextureManager* textures = g_Graphics.GetTextureManager();
    std::map<std::string, UINT> texels;
    for (const auto& entry : m_Templates) {
        CKWindow* window = entry.second;
        for (int i = 0; i < window->GetTextureCount(); i++) {
            const std::string& name = window->GetTextureName(i);
            IDirect3DTexture9* texture = textures && !name.empty() ? textures->GetTexture(name) : nullptr;
            D3DSURFACE_DESC desc;
            if (texture && SUCCEEDED(texture->GetLevelDesc(0, &desc))) texels[name] = desc.Width * desc.Height;
        }
    }
    m_Sheets.clear();
    for (const auto& sheet : texels) m_Sheets.push_back(sheet.first);
    std::stable_sort(m_Sheets.begin(), m_Sheets.end(),
                     [&](const std::string& a, const std::string& b) { return texels[a] > texels[b]; });
}

// The sprite sheets are the level's largest pictures. Brought in before the
// level draws anything, each is decoded beside the least else: not beside
// all of the level's other pictures when the first ship appears, which made
// the memory's peak. Under the loading screen nothing is drawn and nothing
// is brought in: the loading screen's pictures are given up first.
void CKShipRenderer::PreLoadSheets() {
    CKTextureManager* textures = g_Graphics.GetTextureManager();
    if (!textures || g_Graphics.AreSubmissionsHeld()) return;
    for (const std::string& sheet : m_Sheets)
        if (IDirect3DTexture9* texture = textures->GetTexture(sheet)) texture->PreLoad();
}

// Runs the level script, then draws the players (skipping dead ones; player 2 only in two-player
// mode), wingmen, enemies, bonuses, bullets, explosions, wrecks and the beam. It then updates the
// back, wall, own, HUD and fade screens in that order, the fade last.
HRESULT CKShipRenderer::Update(float dt) {
    PreLoadSheets();
    UpdateLevel(dt);

    if (g_Player1Ship && !g_Player1Ship->IsDead()) DrawShip(g_Player1Ship, dt);
    for (CKShip* wingman : g_Player1Wingmen) DrawShip(wingman, dt);
    if (g_Config.TwoPlayers) {
        if (g_Player2Ship && !g_Player2Ship->IsDead()) DrawShip(g_Player2Ship, dt);
        for (CKShip* wingman : g_Player2Wingmen) DrawShip(wingman, dt);
    }
    for (CKShip* enemy : g_Enemies) DrawShip(enemy, dt);

    DrawBonuses();
    DrawBullets(g_PlayerBullets);
    DrawBullets(g_EnemyBullets);
    DrawExplosions(dt);
    UpdateCorpses(dt);
    UpdateGravSprite(dt);
    UpdateDebugLine();

    if (m_BacksScreen) m_BacksScreen->Update(dt);
    if (m_WallScreen) m_WallScreen->Update(dt);
    CKInterface::Update(dt);
    if (m_HudScreen) m_HudScreen->Update(dt);

    UpdateFade(dt);
    if (m_FadeScreen) {
        // Clear (state 2) draws nothing: the window stays hidden then.
        if (CKWindow* fade = m_FadeScreen->GetWindow("fade")) fade->SetVisible(m_FadeState != 2);
        m_FadeScreen->Update(dt);
    }

    // Health is capped at 100 and scaled to 0..1, so 150 fills the bar and 40 gives 0.4; a missing
    // ship gives 0, which hides its bar.
    auto lifeOf = [](CKShip* ship) { return ship ? std::min(ship->GetHealth(), 100.0f) / 100.0f : 0.0f; };
    SetPlayer1LifeBar(lifeOf(g_Player1Ship));
    SetPlayer2LifeBar(lifeOf(g_Player2Ship));
    return S_OK;
}
