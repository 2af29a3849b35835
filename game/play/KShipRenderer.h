// The level screen: the in-game screen and the level object in one. Its
// window list holds the templates of "ships.int" and every clone made from
// them for the game's sprites; it owns the fade overlay, the head-up
// display, the background tiles and the transition wall; it runs the level
// script (layer changes, the wave schedule, bonus drops and the end rule),
// owns the explosion and wreck pools and draws every game object.
#pragma once
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/ui/KInterface.h"
#include "game/play/KBackLayers.h"
#include "game/play/KBonus.h"
#include "game/play/KLevelDef.h"
#include "game/play/KSprite2D.h"
#include "game/play/KWreckFlight.h"
#include "platform/graphics/D3DX9Math.h"

class CKBackLayers;
class CKEnemyWave;
class CKShip;
class CKWindow;
struct Bullet;

using ExplosionPool = std::map<int, std::vector<SpriteInstance>>;

class CKShipRenderer : public CKInterface {
public:
    static CKShipRenderer* GetInstance();

    CKShipRenderer();
    ~CKShipRenderer() override;

    HRESULT Init() override;
    HRESULT Update(float dt) override;

    // Level script (KShipRenderer.cpp).
    void Unload();
    void ClearLevelScript();
    // False, with a log line, when the level file cannot be read: the level
    // then has an empty script and ends in its first update.
    bool LoadLevel(int level);
    bool LoadLevelFromMemory(const char* text, size_t size);
    // Runs the given script from its start; true.
    bool StartLevelScript(const LevelDef& level);
    void UpdateLevel(float dt);
    void UpdateLayerTransition(float dt);
    void SetBackLayers(int layerSet);
    void ReleaseWindow(CKWindow* window);
    void SetFadeState(int state) {
        m_FadeState = state;
        m_FadeTimer = 0.0f;
    }
    int ChooseBonusToDrop();

    // Explosions and the wreck pool (KExplosions.cpp); the wrecks' flight
    // and the gravity beam are m_Wrecks' (KWreckFlight.cpp).
    void LoadExplosions(const std::string& name);
    void LoadExplosionsFromMemory(const char* text, size_t size);
    void LoadCorpses(const std::string& name);
    void LoadCorpsesFromMemory(const char* text, size_t size);
    void StartExplosion(int type, const D3DXVECTOR2& pos);
    void StartCorpse(int type, const D3DXVECTOR2& pos) { m_Wrecks.Start(type, pos); }
    void DrawExplosions(float dt);
    void UpdateCorpses(float dt) { m_Wrecks.Update(dt); }
    void ReleaseCorpses(int state) { m_Wrecks.Release(state); }
    void UpdateGravSprite(float dt) { m_Wrecks.UpdateGravSprite(dt); }

    // Sprite windows and the head-up display (KShipRendererDraw.cpp).
    void BindSpriteWindow(CKSprite2D* sprite, const char* format, int a, int b, int argCount);
    void DrawShip(CKShip* ship, float dt);
    void DrawShipBody(CKShip* ship);
    void DrawShipEngines(CKShip* ship, float dt);
    void DrawEngine(SpriteInstance& instance);
    void DrawShipWeapons(CKShip* ship, float dt);
    void DrawBonuses();
    void DrawBullets(std::vector<Bullet>& list);
    void InitScoreDigits();
    void SetScore(int n);
    void SetPlayer1Lives(int n);
    void SetPlayer2Lives(int n);
    void SetPlayer1LifeBar(float f);
    void SetPlayer2LifeBar(float f);
    void ShowHelp(int n);
    void UpdateFade(float dt);
    void UpdateDebugLine();
    void FindSheets();
    void PreLoadSheets();

    bool IsFinished() const { return m_Finished; }
    void SetFinished(bool finished) { m_Finished = finished; }
    int GetFadeState() const { return m_FadeState; }
    float GetFadeTimer() const { return m_FadeTimer; }
    float GetClock() const { return m_Clock; }
    float GetLength() const { return m_Length; }
    int GetEndMode() const { return m_EndMode; }
    bool IsKillAllArmed() const { return m_KillAllArmed; }
    float GetDropChance() const { return m_DropChance; }
    float GetMaxDrops() const { return m_MaxDrops; }
    float GetDrops() const { return m_Drops; }
    void SetDrops(float drops) { m_Drops = drops; }
    const std::vector<CKEnemyWave*>& GetWaves() const { return m_Waves; }
    const std::vector<CKBackLayers*>& GetLayers() const { return m_Layers; }
    const std::vector<BonusWeight>& GetBonusWeights() const { return m_BonusWeights; }
    const std::vector<WaveSpawn>& GetSchedule() const { return m_Schedule; }
    ExplosionPool& GetExplosions() { return m_Explosions; }
    CorpsePool& GetCorpses() { return m_Corpses; }
    CKInterface* GetFadeScreen() const { return m_FadeScreen; }
    CKInterface* GetHudScreen() const { return m_HudScreen; }
    CKInterface* GetBacksScreen() const { return m_BacksScreen; }
    CKInterface* GetWallScreen() const { return m_WallScreen; }
    CKBackLayers* GetTransitionNew() const { return m_TransitionNew; }
    CKBackLayers* GetTransitionOld() const { return m_TransitionOld; }
    float GetWallX() const { return m_WallX; }

    // Slowest the transition wall moves, so that a layer set that does not
    // scroll still gets its old set out of the way; the incoming set's still
    // layers arrive at the same speed (CKBackLayers::GetWallSpeed).
    static constexpr float kMinWallSpeed = ::kMinWallSpeed;
    // The most explosions, and the most wrecks, a level pools.
    static constexpr size_t kMaxPoolSize = 4096;

private:
    // A window of the screen by name; a missing one is logged once.
    CKWindow* FindDisplayWindow(CKInterface* screen, const std::string& name);
    CKWindow* FindTemplate(const std::string& name);
    // Logs the text once for the whole run.
    void ReportOnce(const std::string& text);
    void BeginLayerTransition(CKBackLayers* incoming, CKBackLayers* outgoing);
    void PlaceWall(int x, bool visible);
    void ReleasePools();
    // How many of the copies asked for still fit in a pool that holds
    // pooled elements; a cut is logged once.
    size_t PoolRoom(size_t pooled, int asked, const std::string& what);
    // Reads a pool file ("boom.txt", "corpse.txt"): a count, then per record
    // an id, a frame count, a frame time, the fields of its kind
    // (readFields) and how many copies to pool; prepare(item, id) finishes
    // a record before its copies go into pools[id]. what names the kind in
    // the log.
    template <class Item, class ReadFields, class Prepare>
    void LoadPool(const char* text, size_t size, std::map<int, std::vector<Item>>& pools, const char* what,
                  ReadFields readFields, Prepare prepare);
    void SetLifeBar(const char* frame, const char* fill, float f);
    void SetLives(const char* format, int shown);
    void RebuildFadeWindow(CKWindow* fade, uint32_t colour);

    std::set<std::string> m_Reported;
    std::unordered_map<std::string, CKWindow*> m_Templates;
    // The sprite sheets the templates draw from, largest first.
    std::vector<std::string> m_Sheets;
    CKWindow* m_InfoWindow = nullptr;
    std::string m_DebugLine;  // the text the debug line shows

    bool m_Finished = false;
    std::vector<CKEnemyWave*> m_Waves;
    int m_FadeState = 1;
    CKInterface* m_FadeScreen = nullptr;
    CKInterface* m_HudScreen = nullptr;
    CKInterface* m_BacksScreen = nullptr;
    CKInterface* m_WallScreen = nullptr;
    CKBackLayers* m_OwnedLayers = nullptr;
    CKWindow* m_ScoreDigits[5][10] = {};
    float m_FadeTimer = 0.0f;
    ExplosionPool m_Explosions;
    CorpsePool m_Corpses;
    CKWreckFlight m_Wrecks{*this};
    CKBackLayers* m_TransitionNew = nullptr;
    CKBackLayers* m_TransitionOld = nullptr;
    float m_WallX = 0.0f;
    float m_Length = 0.0f;
    std::vector<CKBackLayers*> m_Layers;
    std::vector<BonusWeight> m_BonusWeights;
    std::vector<WaveSpawn> m_Schedule;
    float m_Clock = 0.0f;
    float m_DropChance = 0.0f;
    float m_MaxDrops = 0.0f;
    float m_Drops = 0.0f;
    int m_EndMode = 0;
    bool m_KillAllArmed = false;
};
