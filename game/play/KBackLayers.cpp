#include "game/play/KBackLayers.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/KLog.h"
#include "engine/ui/KInterface.h"
#include "engine/ui/KWindow.h"
#include "game/play/KDefReader.h"

std::map<int, std::vector<LayerDef>> g_LayerDefs;

namespace {

// The two windows of a tile stand this far apart; an offset runs through
// (-kTileWrap / 2, kTileWrap / 2] and jumps by kTileWrap.
constexpr float kTileSpacing = 1023.0f;
constexpr float kTileWrap = 2048.0f;
constexpr float kHalfWrap = 1024.0f;

// Missing tile windows are reported once per name per game start.
std::set<std::string> g_ReportedWindows;

// layers.txt: per set a counted list of window names and speeds.
void ReadLayerSet(CKDefReader& r, int /*id*/, std::vector<LayerDef>& layers) {
    r.List([&] {
        LayerDef def;
        def.windowName = r.Text();
        def.speed = r.Float();
        layers.push_back(def);
    });
}

CKWindow* FindTileWindow(CKInterface* screen, const std::string& name) {
    CKWindow* window = screen ? screen->GetWindow(name) : nullptr;
    if (!window && g_ReportedWindows.insert(name).second) Log("can't find background window %s\n", name.c_str());
    return window;
}

// The offset brought into (-1024, 1024]; an offset that is not a number
// or endless starts again at 0.
float WrapOffset(float offset) {
    if (!std::isfinite(offset)) return 0.0f;
    if (offset <= -kHalfWrap) offset = std::fmod(offset - kHalfWrap, kTileWrap) + kHalfWrap;
    return offset;
}

}  // namespace

CKBackLayers::CKBackLayers(int setId, CKInterface* screen) : m_Screen(screen), m_SetId(setId) {
    if (g_LayerDefs.empty()) return;
    for (const LayerDef& def : g_LayerDefs[setId]) {
        BackLayerTile tile;
        tile.a = FindTileWindow(screen, def.windowName);
        tile.b = FindTileWindow(screen, def.windowName + "_1");
        if (!tile.a || !tile.b) continue;
        tile.a->SetVisible(true);
        tile.b->SetVisible(true);
        tile.speed = def.speed;
        m_Tiles.push_back(tile);
        m_MaxSpeed = std::max(m_MaxSpeed, def.speed);
    }
}

CKBackLayers::~CKBackLayers() = default;

void CKBackLayers::LoadLayers(const std::string& name) {
    g_LayerDefs.clear();
    g_ReportedWindows.clear();
    LoadDefinitions(name, g_LayerDefs, ReadLayerSet);
}

void CKBackLayers::LoadLayersFromMemory(const char* text, size_t size) {
    g_LayerDefs.clear();
    g_ReportedWindows.clear();
    ReadDefinitions(text, size, g_LayerDefs, ReadLayerSet);
}

void CKBackLayers::SetVisible(bool visible) {
    for (BackLayerTile& tile : m_Tiles) {
        tile.a->SetVisible(visible);
        tile.b->SetVisible(visible);
    }
    m_Visible = visible;
}

void CKBackLayers::SetOffset(int x) {
    for (BackLayerTile& tile : m_Tiles) tile.offset = static_cast<float>(x);
}

float CKBackLayers::GetWallSpeed() const { return std::max(m_MaxSpeed, kMinWallSpeed); }

void CKBackLayers::Update(float dt) {
    if (!m_Visible) return;
    for (BackLayerTile& tile : m_Tiles) {
        // A layer that does not scroll left would stay behind the right
        // edge for ever after coming in behind the wall: it comes in at the
        // wall's speed and then keeps its own.
        const bool arriving = tile.offset > kHalfWrap && !(tile.speed > 0.0f);
        const float speed = arriving ? GetWallSpeed() : tile.speed;
        float offset = WrapOffset(tile.offset - speed * dt);
        if (arriving && offset < kHalfWrap) offset = kHalfWrap;
        // Scrolling right wraps at the other end.
        if (!arriving && tile.speed < 0.0f && offset > kHalfWrap)
            offset = kHalfWrap - std::fmod(kHalfWrap - offset, kTileWrap);
        tile.offset = offset;
        const int x = TruncToInt(offset);
        const int partnerX = x <= 0 ? x + static_cast<int>(kTileSpacing) : x - static_cast<int>(kTileSpacing);
        tile.a->SetPosition(x, tile.a->GetTop());
        tile.b->SetPosition(partnerX, tile.b->GetTop());
    }
}
