#include "game/play/Game.h"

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
#include "game/play/KWorld.h"
#include "game/screens/KGameInterface.h"
#include "game/screens/KLoading.h"
#include "platform/MsRand.h"

Game::Game() = default;

Game::~Game() {
    // The flight paths live as long as the game object.
    for (CKSpline*& spline : m_Splines) {
        delete spline;
        spline = nullptr;
    }
}

HRESULT Game::Init(HINSTANCE instance, const std::string& title) {
    HRESULT result = S_OK;
    if (FAILED(CKApp::Init(instance, title))) {
        Log("Can't init application\n");
        result = E_FAIL;
    }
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
    m_Interface->Init();
    // The device was made with the value read from the settings.
    g_Config.MotionBlur = 0.0f;
    return result;
}

HRESULT Game::Frame() {
    if (FAILED(CKApp::Frame())) return E_FAIL;
    if (!g_AppActive) return S_OK;

    g_ShakeAmount = std::max(g_ShakeAmount - g_FrameDelta, 0.0f);
    g_ShakeOffset = static_cast<float>(std::sin(g_TotalTime * 60.0f) * 10.0f * g_ShakeAmount);

    m_Input.Update();

    // Player control (keyboard or mouse steering, transformation, fire)
    // joins with the player ships.

    HRESULT hr = UpdateEntities(g_FrameDelta);
    if (FAILED(hr)) {
        LogDXError(".\\GAME", 957, hr);
        return hr;
    }

    if (!g_InMenus) UpdateLevel(g_FrameDelta);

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
            }
        }
    }
    if (levelStarted) g_CommandManager.PostCommand("change_game_mode", "game_loaded", "", 1);

    g_Music.Update();
    g_CommandManager.Update();

    if (g_Player1FlightState == 0) g_Player1FlightState = 1;
    if (g_Config.TwoPlayers && g_Player2FlightState == 0) g_Player2FlightState = 1;
    return S_OK;
}

void Game::UpdateLevel(float dt) {
    // The world's ships, the bullets, the bonuses and the level screen are
    // updated here; until they exist the level's title stays on screen.
    if (!m_Interface) return;
    // While the screen manager still shows the title itself, it draws it.
    CKLoading* loading = m_Interface->GetLoading();
    if (loading && !loading->IsVisible()) loading->CKInterface::Update(dt);
}

void Game::StartGame(int) {
    g_Config.MotionBlur = 0.0f;
    g_Player1RespawnTimer = 0.0f;
    g_Player2RespawnTimer = 0.0f;
    g_RenderWindowsCount = 0;
    g_AllWindowsCount = 0;
    g_Player1FlightState = 0;
    g_Player2FlightState = 0;
    g_Player1Lives = 4;
    g_Player2Lives = g_Config.TwoPlayers > 0 ? 4 : 0;
    // The game's data files, the level screen with its level file and the
    // "grav" sprite join with the gameplay modules.
    g_Music.Play("dtf.mp3", true);
    g_Music.Run();
}

void Game::Shutdown() {
    delete m_Interface;
    m_Interface = nullptr;
    CKApp::Shutdown();
}
