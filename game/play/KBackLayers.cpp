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
// Where a layer that does not scroll left stops after coming in: window a
// just off the right of a 1024-pixel screen, window b at x 0.
constexpr float kArrivedOffset = kTileSpacing;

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

// The offset brought into (-1024, 1024], from either side; an offset that
// is not a number or endless starts again at 0.
float WrapOffset(float offset) {
    if (!std::isfinite(offset)) return 0.0f;
    if (offset > -kHalfWrap && offset <= kHalfWrap) return offset;
    // fmod keeps the sign of its first argument: bring the remainder into
    // (-kTileWrap, 0] before moving it back.
    float rest = std::fmod(offset - kHalfWrap, kTileWrap);
    if (rest > 0.0f) rest -= kTileWrap;
    return rest + kHalfWrap;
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

float CKBackLayers::GetWallSpeed() const { return m_MaxSpeed > 0.0f ? m_MaxSpeed : kMinWallSpeed; }

void CKBackLayers::Update(float dt) {
    if (!m_Visible) return;
    for (BackLayerTile& tile : m_Tiles) {
        // An offset that is not a number or endless starts again at 0.
        float offset = std::isfinite(tile.offset) ? tile.offset : 0.0f;
        if (offset > kHalfWrap) {
            // Coming in behind the transition wall. A layer that does not
            // scroll left would stay behind the right edge for ever: it
            // comes in at the wall's speed and stops where its second
            // window covers the left edge, then keeps its own speed.
            if (tile.speed > 0.0f) {
                offset -= tile.speed * dt;
                if (!(offset > kHalfWrap)) offset = WrapOffset(offset);
            } else {
                offset = std::max(offset - GetWallSpeed() * dt, kArrivedOffset);
            }
        } else {
            offset = WrapOffset(offset - tile.speed * dt);
        }
        tile.offset = offset;
        const int x = TruncToInt(offset);
        const int partnerX = x <= 0 ? x + static_cast<int>(kTileSpacing) : x - static_cast<int>(kTileSpacing);
        tile.a->SetPosition(x, tile.a->GetTop());
        tile.b->SetPosition(partnerX, tile.b->GetTop());
    }
}
