#include "game/app/Game.h"

#include <cmath>
#include <cstdio>

#include "engine/audio/KMusic.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KSpline.h"
#include "engine/ui/KInterface.h"
#include "engine/ui/KWindow.h"
#include "game/play/KBackLayers.h"
#include "game/play/KBonus.h"
#include "game/play/KEnemyWave.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KSprite2D.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"
#include "game/screens/KGameInterface.h"
#include "platform/system/MsRand.h"

Game::Game() : m_SeenUseMouse(g_Config.UseMouse), m_SeenTwoPlayers(g_Config.TwoPlayers) {}

Game::~Game() {
    // The flight paths live as long as the game object.
    for (CKSpline*& spline : m_Splines) {
        delete spline;
        spline = nullptr;
    }
}

namespace {
// The pictures that the part of the game just left drew with give up their
// pixels; whatever is drawn next is decoded again. A level thus holds the
// background set it shows, not those of every level that its screen names.
void EvictTextures() {
    if (IDirect3DDevice9* device = g_Graphics.GetDevice()) device->EvictManagedResources();
}

}  // namespace

HRESULT Game::Init(HINSTANCE instance, const std::string& title) {
    HRESULT result = S_OK;
    if (FAILED(CKApp::Init(instance, title))) {
        Log("Can't init application\n");
        result = E_FAIL;
    }
    InitGame();
    return result;
}

void Game::InitGame() {
    MsSrand(timeGetTime());
    for (int i = 1; i <= kSplineCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "spline%d.spl", i);
        delete m_Splines[i - 1];
        m_Splines[i - 1] = new CKSpline();
        m_Splines[i - 1]->Load(name);
    }
    g_InMenus = 1;
    m_Interface = new CKGameInterface();
    // The start-up picture is on screen before the menus, their fonts and
    // the film screen are loaded; the reveal then starts with the first
    // frame of the loop, not with the loading's time already spent.
    if (SUCCEEDED(m_Interface->InitFirstPicture())) {
        PresentFirstPicture();
        m_Interface->InitScreens();
    }
    m_SeenUseMouse = g_Config.UseMouse;
    m_SeenTwoPlayers = g_Config.TwoPlayers;
    RestartFrameClock();
    // The device was made with the value read from the settings.
    g_Config.MotionBlur = 0.0f;
}

void Game::PresentFirstPicture() {
    // An inactive window draws nothing, as in the frame.
    if (!g_AppActive || !m_Interface) return;
    m_Interface->QueueFirstPicture();
    g_Graphics.Render();
}

HRESULT Game::Frame() {
    if (FAILED(CKApp::Frame())) return E_FAIL;
    if (!g_AppActive) return S_OK;

    g_ShakeAmount = std::max(g_ShakeAmount - g_FrameDelta, 0.0f);
    g_ShakeOffset = static_cast<float>(std::sin(g_TotalTime * 60.0f) * 10.0f * g_ShakeAmount);

    m_Input.Update();
    FollowSettings();

    UpdatePlayer1(g_FrameDelta);
    if (g_Config.TwoPlayers) UpdatePlayer2(g_FrameDelta);

    HRESULT hr = UpdateEntities(g_FrameDelta);
    if (FAILED(hr)) {
        LogDXError(".\\GAME", 957, hr);
        return hr;
    }

    if (!g_InMenus) {
        UpdateShips(g_FrameDelta);
        UpdateAllBullets(g_FrameDelta);
        UpdateBonuses(g_FrameDelta);
        // Under the loading screen (opaque, the whole screen) the level
        // already runs but is not drawn: its pictures are decoded once the
        // loading screen's have been given up at the black frame between them.
        g_Graphics.HoldSubmissions(m_Interface && m_Interface->IsLoadingShown());
        CKShipRenderer::GetInstance()->Update(g_FrameDelta);
        g_Graphics.HoldSubmissions(false);
    }

    if (m_Interface) m_Interface->Update(g_FrameDelta);

    g_Graphics.Render();

    bool levelStarted = false;
    if (std::vector<CommandRecord>* modes = g_CommandManager.GetCommands("change_game_mode")) {
        for (size_t i = 0; i < modes->size(); ++i) {
            const CommandRecord& record = (*modes)[i];
            if (record.name == "in_game2" && record.param == "1") {
                g_InMenus = 0;
                StartGame(g_CurrentLevel);
                levelStarted = true;
            } else if (record.name == "in_game" && record.param == "0") {
                g_InMenus = 1;
                EvictTextures();
            }
        }
    }
    if (levelStarted) g_CommandManager.PostCommand("change_game_mode", "game_loaded", "", 1);

    g_Music.Update();
    g_CommandManager.Update();

    // A ship spawned in this frame starts flying in with the next one. A
    // level's start (the flight state set, no ship yet) forgets the last
    // level's control.
    for (int player = 1; player <= 2; ++player) {
        PlayerState& p = GetPlayerState(player);
        if ((player == 2 && !g_Config.TwoPlayers) || p.flightState != kFlightSpawned) continue;
        p.flightState = kFlightFlyIn;
        if (p.ship)
            StartNewShipControl(player);
        else
            ResetPlayerControl(player);
    }
    return S_OK;
}

void Game::FollowSettings() {
    if (g_Config.UseMouse != m_SeenUseMouse) {
        // The keyboard's axes are no pointer target, nor the reverse.
        ResetPlayerControl(1);
        ResetPlayerControl(2);
    }
    // Leaving two-player mode during a level takes player 2 out of it;
    // joining in the middle of one does nothing until the next game.
    if (m_SeenTwoPlayers != 0 && g_Config.TwoPlayers == 0 && !g_InMenus) RemovePlayer(2);
    m_SeenUseMouse = g_Config.UseMouse;
    m_SeenTwoPlayers = g_Config.TwoPlayers;
}

namespace {
// The gravity sprite gives its windows back to the level screen and goes.
void ReleaseGravSprite() {
    if (g_GravSprite) {
        g_GravSprite->Release();
        delete g_GravSprite;
        g_GravSprite = nullptr;
    }
}

// Everything a level leaves behind: the ships (also those launched in the
// last frame), bullets, bonuses, the wave paths, the gravity sprite and the
// level screen's windows, screens and layer sets.
void ReleaseGameObjects() {
    ClearAllShips();
    DeleteShipList(g_PendingEnemies);
    ClearBulletsAndBonuses();
    CKEnemyWave::ClearWaves();
    ReleaseGravSprite();
    CKShipRenderer::GetInstance()->Unload();
}
}  // namespace

void Game::StartGame(int level) {
    // The pictures of the menus were given up at the black frame before the
    // loading screen, which is still shown: giving its pictures up here
    // would only decode them again for its next frame.
    g_Config.MotionBlur = 0.0f;
    ReleaseGravSprite();
    g_RenderWindowsCount = 0;
    g_AllWindowsCount = 0;
    for (PlayerState& player : g_Players) {
        player.respawnTimer = 0.0f;
        player.flightState = 0;
    }
    g_Player1Lives = 4;
    g_Player2Lives = g_Config.TwoPlayers > 0 ? 4 : 0;
    // Ships launched in the last frame of the previous level were never
    // merged into the enemy list; they do not fly into this one.
    DeleteShipList(g_PendingEnemies);
    CKWeapon::LoadWeapons("weapons.txt");
    LoadBonuses("bonus.txt");
    CKShip::LoadShips("ships.txt");
    CKBackLayers::LoadLayers("layers.txt");
    CKEnemyWave::LoadWaves("waves.txt");
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    screen->Init();
    screen->LoadLevel(level);
    g_Music.Play("dtf.mp3", true);
    g_Music.Run();
    g_GravSprite = new CKSprite2D();
}

void Game::Shutdown() {
    delete m_Interface;
    m_Interface = nullptr;
    ReleaseGameObjects();
    CKApp::Shutdown();
}
