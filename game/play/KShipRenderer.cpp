#include "game/play/KShipRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/KFrameClock.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KFile.h"
#include "engine/core/KLog.h"
#include "engine/core/KParser.h"
#include "engine/graphics/KVertexEffect.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KWindow.h"
#include "game/play/KBackLayers.h"
#include "game/play/KEnemyWave.h"
#include "game/play/KShip.h"
#include "game/play/KWorld.h"
#include "platform/system/MsRand.h"

CKShipRenderer* CKShipRenderer::GetInstance() {
    static CKShipRenderer* instance = new CKShipRenderer();
    return instance;
}

CKShipRenderer::CKShipRenderer() = default;

CKShipRenderer::~CKShipRenderer() { Unload(); }

HRESULT CKShipRenderer::Init() {
    Unload();
    {
        CKLoader loader;
        CKInterface* templates = loader.LoadInterface("ships.int");
        templates->TransferTo(this);
        delete templates;
    }
    for (CKWindow* window : m_Windows)
        if (window) m_Templates.emplace(window->GetName(), window);
    FindSheets();
    if (CKWindow* info = GetWindow("info")) m_InfoWindow = info;

    LoadExplosions("boom.txt");
    LoadCorpses("corpse.txt");

    CKLoader loader;
    m_FadeScreen = loader.LoadInterface("fade.int");
    m_HudScreen = loader.LoadInterface("interface.int");
    m_BacksScreen = loader.LoadInterface("backs.int");
    m_WallScreen = loader.LoadInterface("stenka.int");
    // The front end's copy of "fade.int" fades to black; the level's copy
    // flashes white. The colour comes from the window, so its moving
    // texture must not take the vertex colour over.
    if (CKWindow* fade = FindDisplayWindow(m_FadeScreen, "fade")) {
        fade->SetTexture("white.png", 0);
        if (auto* effect = dynamic_cast<CKMovingTexture*>(fade->GetVertexEffect())) effect->SetFade(false, 0.0f);
    }

    InitScoreDigits();
    SetScore(g_Score);
    SetPlayer1Lives(g_Player1Lives);
    SetPlayer2Lives(g_Player2Lives);
    SetPlayer1LifeBar(1.0f);
    SetPlayer2LifeBar(g_Config.TwoPlayers ? 1.0f : 0.0f);
    m_FadeTimer = 0.0f;
    m_FadeState = 1;
    return S_OK;
}

void CKShipRenderer::Unload() {
    // The pooled sprites give their clones back first, so that the window
    // list below is the only owner left of what it deletes.
    ReleasePools();
    DeleteWindows();
    // DeleteWindows leaves empty slots; a level start must not add to them.
    m_Windows.clear();
    m_Templates.clear();
    m_Sheets.clear();
    m_InfoWindow = nullptr;
    m_DebugLine.clear();
    ClearLevelScript();
    m_TransitionNew = nullptr;
    m_TransitionOld = nullptr;
    for (auto& row : m_ScoreDigits)
        for (CKWindow*& digit : row) digit = nullptr;
    delete m_FadeScreen;
    m_FadeScreen = nullptr;
    delete m_HudScreen;
    m_HudScreen = nullptr;
    delete m_BacksScreen;
    m_BacksScreen = nullptr;
    delete m_OwnedLayers;
    m_OwnedLayers = nullptr;
    delete m_WallScreen;
    m_WallScreen = nullptr;
}

void CKShipRenderer::ClearLevelScript() {
    for (CKBackLayers* set : m_Layers) delete set;
    m_Layers.clear();
    // The layer change referred to sets of the list.
    m_TransitionNew = nullptr;
    m_TransitionOld = nullptr;
    m_Schedule.clear();
    m_BonusWeights.clear();
    for (CKEnemyWave* wave : m_Waves) delete wave;
    m_Waves.clear();
}

bool CKShipRenderer::LoadLevel(int level) {
    ClearLevelScript();
    char path[64];
    std::snprintf(path, sizeof(path), "Data\\levels\\level%d.txt", level);
    CKFileReader reader(path, false);
    const bool loaded = SUCCEEDED(reader.Load());
    if (loaded) {
        LoadLevelFromMemory(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize());
    } else {
        // An empty script: a timed level of no length, which ends by its
        // rule in its first update, so that play goes on with the next one.
        Log("Can't read level file %s\n", path);
        m_Length = 0.0f;
        m_EndMode = 0;
        m_KillAllArmed = false;
        m_DropChance = 0.0f;
        m_MaxDrops = 0.0f;
        m_Drops = 0.0f;
    }
    m_Clock = 0.0f;
    m_Finished = false;
    ShowHelp(0);
    return loaded;
}

bool CKShipRenderer::LoadLevelFromMemory(const char* text, size_t size) {
    return StartLevelScript(ReadLevelDef(text, size));
}

bool CKShipRenderer::StartLevelScript(const LevelDef& level) {
    ClearLevelScript();
    m_Length = level.length;
    m_EndMode = level.endMode;
    m_KillAllArmed = false;
    for (const LayerStart& layer : level.layers) {
        CKBackLayers* set = new CKBackLayers(layer.setId, m_BacksScreen);
        set->SetStartFraction(layer.startFraction);
        set->SetVisible(false);
        m_Layers.push_back(set);
    }
    m_DropChance = level.dropChance;
    m_MaxDrops = static_cast<float>(level.maxDrops);
    m_Drops = 0.0f;
    m_BonusWeights = level.bonuses;
    m_Schedule = level.schedule;
    m_Clock = 0.0f;
    m_Finished = false;
    return true;
}

void CKShipRenderer::UpdateLevel(float dt) {
    dt = std::min(dt, 0.1f);
    for (size_t i = 0; i < m_Layers.size(); ++i) {
        CKBackLayers* set = m_Layers[i];
        if (set->IsVisible() || set->IsStarted()) continue;
        // A level of length 0 starts all its sets at once rather than
        // dividing by zero.
        const bool due = m_Length > 0.0f ? set->GetStartFraction() <= m_Clock / m_Length : true;
        if (!due) continue;
        set->SetVisible(true);
        set->SetStarted(true);
        if (i > 0) BeginLayerTransition(set, m_Layers[i - 1]);
    }
    for (CKBackLayers* set : m_Layers) set->Update(dt);
    if (m_TransitionNew && m_TransitionOld) UpdateLayerTransition(dt);

    m_Clock += dt;

    for (auto it = m_Schedule.begin(); it != m_Schedule.end();) {
        if (it->time <= m_Clock) {
            CKEnemyWave* wave = new CKEnemyWave(it->waveId);
            wave->Start(it->shipCount, it->interval, it->shipType);
            m_Waves.push_back(wave);
            it = m_Schedule.erase(it);
        } else {
            ++it;
        }
    }
    bool allSpawned = true;
    for (CKEnemyWave* wave : m_Waves) {
        wave->Update(dt);
        if (!wave->IsDone()) allSpawned = false;
    }

    bool canEnd = true;
    if (m_EndMode != 0 && !m_KillAllArmed) {
        canEnd = false;
        if (g_Enemies.empty() && m_Schedule.empty() && allSpawned) {
            m_KillAllArmed = true;
            canEnd = true;
            m_Length = m_Clock + 3.0f;
        }
    }
    if (m_Length <= m_Clock && !m_Finished && canEnd) {
        g_CommandManager.PostCommand("change_game_mode", "game_on", "1", 0);
        g_CommandManager.PostCommand("change_game_mode", "in_game", "1", 0);
        g_TimeScale = 1.0f;
        if (g_UnlockedLevels <= g_CurrentLevel + 1) g_UnlockedLevels = g_CurrentLevel + 2;
        g_CurrentLevel += 1;
        m_Finished = true;
        if (g_CurrentLevel == kLevelCount)
            g_CommandManager.PostCommand("change_game_mode", "end_game", "0,0", 0);
        else
            g_CommandManager.PostCommand("change_interface", "loading", "0,0", 0);
    }
}

void CKShipRenderer::PlaceWall(int x, bool visible) {
    if (CKWindow* wall = FindDisplayWindow(m_WallScreen, "back00")) {
        wall->SetVisible(visible);
        if (visible) wall->SetPosition(x, 0);
    }
    if (CKWindow* wall = FindDisplayWindow(m_WallScreen, "back01")) {
        wall->SetVisible(visible);
        if (visible) wall->SetPosition(x + 1023, 0);
    }
}

void CKShipRenderer::BeginLayerTransition(CKBackLayers* incoming, CKBackLayers* outgoing) {
    // A change that begins while another runs: the set the first one was
    // taking out would otherwise stay on screen for good.
    if (m_TransitionOld && m_TransitionOld != outgoing) m_TransitionOld->SetVisible(false);
    incoming->SetOffset(2560);
    m_TransitionNew = incoming;
    m_TransitionOld = outgoing;
    if (CKWindow* wall = FindDisplayWindow(m_WallScreen, "back00")) {
        wall->SetVisible(true);
        wall->SetPosition(1024, 0);
    }
    if (CKWindow* wall = FindDisplayWindow(m_WallScreen, "back01")) {
        wall->SetVisible(true);
        wall->SetPosition(2048, 0);
    }
    m_WallX = 1024.0f;
}

void CKShipRenderer::UpdateLayerTransition(float dt) {
    if (!m_TransitionNew || !m_TransitionOld) return;
    // The wall's own x is wallX truncated; kept here so that a missing wall
    // window still ends the change.
    if (TruncToInt(m_WallX) < -2047) {
        m_TransitionOld->SetVisible(false);
        m_TransitionNew = nullptr;
        m_TransitionOld = nullptr;
        PlaceWall(0, false);
        return;
    }
    const float speed = m_TransitionNew->GetWallSpeed();
    m_WallX -= speed * dt;
    PlaceWall(TruncToInt(m_WallX), true);
}

void CKShipRenderer::SetBackLayers(int layerSet) {
    delete m_OwnedLayers;
    m_OwnedLayers = new CKBackLayers(layerSet, m_BacksScreen);
    m_OwnedLayers->SetVisible(true);
}

void CKShipRenderer::ReleaseWindow(CKWindow* window) {
    if (!window) return;
    // Clones are appended, so the one given back is usually near the end.
    auto it = std::find(m_Windows.rbegin(), m_Windows.rend(), window);
    if (it == m_Windows.rend()) return;
    if (m_Hovered == window) m_Hovered = nullptr;
    auto known = m_Templates.find(window->GetName());
    if (known != m_Templates.end() && known->second == window) m_Templates.erase(known);
    m_Windows.erase(std::next(it).base());
    delete window;
}

int CKShipRenderer::ChooseBonusToDrop() {
    if (m_Drops >= m_MaxDrops) return -1;
    const float p = 1.0f - static_cast<float>(MsRand() / 32767.0);
    if (m_DropChance < p) return -1;
    const float u = static_cast<float>(MsRand() / 32767.0);
    float acc = 0.0f;
    int result = 0;
    for (const BonusWeight& weight : m_BonusWeights) {
        if (acc <= u && u < acc + weight.weight) {
            result = weight.id;
            break;
        }
        acc += weight.weight;
    }
    m_Drops += 1.0f;
    return result;
}

void CKShipRenderer::ReportOnce(const std::string& text) {
    if (m_Reported.insert(text).second) Log("%s\n", text.c_str());
}

CKWindow* CKShipRenderer::FindDisplayWindow(CKInterface* screen, const std::string& name) {
    CKWindow* window = screen ? screen->GetWindow(name) : nullptr;
    if (!window) ReportOnce("Missing window \"" + name + "\"");
    return window;
}

CKWindow* CKShipRenderer::FindTemplate(const std::string& name) {
    auto it = m_Templates.find(name);
    if (it != m_Templates.end()) return it->second;
    // Not among the templates read at Init: looked up once, and a missing
    // one is remembered as missing so that it is neither searched for nor
    // logged again.
    CKWindow* window = GetWindow(name);
    m_Templates.emplace(name, window);
    if (!window) ReportOnce("Missing template window \"" + name + "\"");
    return window;
}
