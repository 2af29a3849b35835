// The shipped head-up display leaves a player's ship in sight wherever the
// ship is held against the screen's edges: for every form a player flies,
// at every place along each edge (corners included), most of the ship's
// solid pixels lie where the display, with every piece it can show at once,
// is less than half opaque. The display's pixels come from its interface
// file and its picture, the ships' sizes and looks from their templates and
// their radius from the ship definitions, as the game reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KConfig.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KInterface.h"
#include "engine/ui/KWindow.h"
#include "game/play/KShip.h"
#include "tests/data/DataFiles.h"

namespace {

// The alpha a window shows at its own pixel (x, y), its cut read from its
// picture in the ratio of the picture's real size to the stated one.
float WindowAlpha(const CKWindow& w, int x, int y) {
    const datafiles::Picture* p = datafiles::Decode(w.GetTextureName(0));
    if (!p || w.GetTextureWidth() <= 0 || w.GetTextureHeight() <= 0) return 0.0f;
    const int u = (w.GetSourceX() + x) * p->width / w.GetTextureWidth();
    const int v = (w.GetSourceY() + y) * p->height / w.GetTextureHeight();
    return p->AlphaAt(std::min(u, p->width - 1), std::min(v, p->height - 1));
}

constexpr int kWidth = 640, kHeight = 480;

// How opaque the display is at each screen pixel with everything it can
// show at once: both players' bars at full health and five hearts each,
// and at every score position whichever digit is most opaque there. The
// help panel is left out: the level hides it at every start.
std::vector<float> DisplayCover(const CKInterface& hud) {
    std::map<std::string, std::vector<float>> layers;  // a score position's digits share one layer
    for (const CKWindow* w : hud.GetWindows()) {
        const std::string name = w->GetName();
        if (name == "menu" || name == "text") continue;
        int digit = 0, position = 0;
        char tail = 0;
        const bool isDigit = std::sscanf(name.c_str(), "%d_%d%c", &digit, &position, &tail) == 2;
        std::vector<float>& layer = layers[isDigit ? "digit " + std::to_string(position) : name];
        layer.resize(static_cast<size_t>(kWidth) * kHeight, 0.0f);
        for (int y = 0; y < w->GetHeight(); ++y)
            for (int x = 0; x < w->GetWidth(); ++x) {
                const int sx = w->GetX() + x, sy = w->GetTop() + y;
                if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight) continue;
                float& a = layer[static_cast<size_t>(sy) * kWidth + sx];
                a = std::max(a, WindowAlpha(*w, x, y));
            }
    }
    std::vector<float> clear(static_cast<size_t>(kWidth) * kHeight, 1.0f);
    for (const auto& [name, layer] : layers)
        for (size_t i = 0; i < clear.size(); ++i) clear[i] *= 1.0f - layer[i];
    for (float& c : clear) c = 1.0f - c;
    return clear;
}

// The share of a ship's solid on-screen pixels that the display hides, its
// template centred on (cx, cy) as the game places a sprite.
double HiddenShare(const CKWindow& ship, const std::vector<float>& cover, float cx, float cy) {
    const int left = static_cast<int>(cx - 0.5f * ship.GetWidth());
    const int top = static_cast<int>(cy - 0.5f * ship.GetHeight());
    int solid = 0, hidden = 0;
    for (int y = 0; y < ship.GetHeight(); ++y)
        for (int x = 0; x < ship.GetWidth(); ++x) {
            const int sx = left + x, sy = top + y;
            if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight || WindowAlpha(ship, x, y) < 0.5f) continue;
            ++solid;
            hidden += cover[static_cast<size_t>(sy) * kWidth + sx] >= 0.5f ? 1 : 0;
        }
    return solid ? double(hidden) / solid : 0.0;
}

class HudLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() { datafiles::EnterDataTree("hud"); }
    static std::unique_ptr<CKInterface> Load(const std::string& file) {
        CKLoader loader;
        return std::unique_ptr<CKInterface>(loader.LoadInterface(file));
    }
};

TEST_F(HudLayout, AShipHeldAtAnyEdgeStaysInSight) {
    ASSERT_EQ(g_Config.ScreenWidth, kWidth);
    ASSERT_EQ(g_Config.ScreenHeight, kHeight);
    auto hud = Load("interface.int");
    auto templates = Load("ships.int");
    ASSERT_FALSE(hud->GetWindows().empty());
    const std::vector<float> cover = DisplayCover(*hud);
    CKShip::LoadShips("ships.txt");
    // The playing form, the transforming one and every upgrade and
    // transformation of it.
    for (int type : {0, 5, 6, 7, 8, 9, 10, 11, 12, 13}) {
        SCOPED_TRACE("ship type " + std::to_string(type));
        ASSERT_EQ(g_ShipDefs.count(type), 1u);
        const CKWindow* ship = templates->GetWindow("ship" + std::to_string(type));
        ASSERT_NE(ship, nullptr);
        const float r = g_ShipDefs[type].radius, right = kWidth - r, bottom = kHeight - r;
        double worst = 0.0;
        std::string where;
        auto check = [&](float x, float y) {
            const double share = HiddenShare(*ship, cover, x, y);
            if (share > worst) worst = share, where = std::to_string(int(x)) + "," + std::to_string(int(y));
        };
        for (float y = r; y <= bottom; y += 1.0f) check(r, y), check(right, y);
        for (float x = r; x <= right; x += 1.0f) check(x, r), check(x, bottom);
        check(right, bottom);
        EXPECT_LE(worst, 0.5) << "hidden most at " << where;
    }
    CKShip::LoadShipsFromMemory(nullptr, 0);
}

}  // namespace
