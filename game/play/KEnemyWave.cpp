#include "game/play/KEnemyWave.h"

#include <cmath>

#include "engine/core/KConfig.h"
#include "engine/graphics/KSpline.h"
#include "game/play/KDefReader.h"
#include "game/play/KShip.h"
#include "game/play/KWorld.h"
#include "platform/system/MsRand.h"

std::map<int, WaveDef> g_WaveDefs;
std::vector<CKSpline*> g_WaveSplines;

namespace {

// Random placement gives up after this many draws (an area that lies wholly
// on screen or left of it never gives an off-screen point) and then takes
// the screen's right edge plus two radii at the last drawn height.
constexpr int kMaxPlacementDraws = 100;

float Draw() { return static_cast<float>(MsRand()) / 32767.0f; }

// The paths of g_WaveSplines by the name the file gives them.
std::map<std::string, CKSpline*> g_WaveSplinesByName;

// The one path of that name, loaded at its first mention. Definitions that
// name the same file share it, so that the memory stays bounded by the
// distinct names however many records (or repeated ids) the file holds.
CKSpline* WaveSpline(const std::string& name) {
    auto [entry, added] = g_WaveSplinesByName.try_emplace(name, nullptr);
    if (!added) return entry->second;
    auto* spline = new CKSpline();
    g_WaveSplines.push_back(spline);
    entry->second = spline;
    // Paths live in the splines folder: a name that climbs out of it gives
    // an empty path.
    if (name.find("..") == std::string::npos) spline->Load(name);
    return spline;
}

// waves.txt, in file order. A named path is kept by g_WaveSplines also when
// the file cannot be read.
void ReadWave(CKDefReader& r, int id, WaveDef& d) {
    d.id = id;
    d.behaviour = r.Int();
    const std::string splineName = r.Text();
    if (splineName != "none") d.spline = WaveSpline(splineName);
    d.acceleration = r.Float();
    d.threshold = r.Float();
    const D3DXVECTOR2 first = r.Point();
    const D3DXVECTOR2 second = r.Point();
    d.x1 = first.x;
    d.y1 = first.y;
    d.x2 = second.x;
    d.y2 = second.y;
    d.fixedPosition = r.Int();
}

}  // namespace

CKEnemyWave::CKEnemyWave(int waveId) {
    // Without a waves file the definition keeps its zero values.
    if (!g_WaveDefs.empty()) m_Def = g_WaveDefs.try_emplace(waveId).first->second;
}

CKEnemyWave::~CKEnemyWave() = default;

void CKEnemyWave::Start(int count, float interval, int shipType) {
    m_Count = count;
    m_Interval = interval;
    m_ShipType = shipType;
    m_Spawned = 0;
    m_Timer = 0.0f;
    m_Active = true;
}

D3DXVECTOR2 CKEnemyWave::ChoosePosition(float radius) const {
    if (m_Def.fixedPosition != 0) return D3DXVECTOR2(m_Def.x1, m_Def.y1);
    const float width = static_cast<float>(g_Config.ScreenWidth);
    const float height = static_cast<float>(g_Config.ScreenHeight);
    const float margin = 2.0f * radius;
    float x = 0.0f, y = 0.0f;
    for (int i = 0; i < kMaxPlacementDraws; ++i) {
        x = m_Def.x1 + (m_Def.x2 - m_Def.x1) * Draw();
        y = m_Def.y1 + (m_Def.y2 - m_Def.y1) * Draw();
        if (x >= width + margin || y <= -margin || y >= height + margin) return D3DXVECTOR2(x, y);
    }
    x = width + margin;
    if (!std::isfinite(x)) x = width;
    if (!std::isfinite(y)) y = 0.5f * height;
    return D3DXVECTOR2(x, y);
}

void CKEnemyWave::Update(float dt) {
    if (m_Count <= 0 || m_Spawned >= m_Count) return;
    m_Timer += dt;
    if (m_Timer < m_Interval) return;
    // One ship per update; the rest of the frame's time is dropped.
    m_Timer = 0.0f;
    ++m_Spawned;
    CKShip* ship = CreateShip(m_ShipType, 0, false, false);
    if (!ship) return;
    ship->SetBehaviour(m_Def.behaviour);
    if (m_Def.spline) ship->SetSpline(m_Def.spline);
    ship->SetAcceleration(m_Def.acceleration);
    ship->SetThreshold(m_Def.threshold);
    const D3DXVECTOR2 position = ChoosePosition(ship->GetRadius());
    ship->SetPosition(position.x, position.y);
    if (m_Def.behaviour == kStraightToRandomPoint) {
        const float width = static_cast<float>(g_Config.ScreenWidth);
        const float tx = Draw() * m_Def.threshold * width;
        const float ty = Draw() * static_cast<float>(g_Config.ScreenHeight);
        D3DXVECTOR2 toTarget(tx - position.x, ty - position.y), direction;
        D3DXVec2Normalize(&direction, &toTarget);
        ship->SetDirection(direction);
    }
}

void CKEnemyWave::LoadWaves(const std::string& name) {
    ClearWaves();
    LoadDefinitions(name, g_WaveDefs, ReadWave);
}

void CKEnemyWave::LoadWavesFromMemory(const char* text, size_t size) {
    ClearWaves();
    ReadDefinitions(text, size, g_WaveDefs, ReadWave);
}

void CKEnemyWave::ClearWaves() {
    for (CKSpline* spline : g_WaveSplines) delete spline;
    g_WaveSplines.clear();
    g_WaveSplinesByName.clear();
    g_WaveDefs.clear();
}
