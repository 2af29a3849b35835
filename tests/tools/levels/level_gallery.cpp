// The gallery of the levels: the real game with its window and OpenGL
// device (run it under an X server, e.g. Xvfb) plays the whole game with
// the invulnerable test pilot and saves one picture per level at its
// busiest moment (most enemies and bullets on the screen, after the first
// ten seconds), as level<N>.png in the output folder.
//
//   level_gallery [output folder] [seed]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "engine/core/KConfig.h"
#include "engine/graphics/KGraphics.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"
#include "platform/graphics/D3D9.h"
#include "tests/support/GameRun.h"

namespace fs = std::filesystem;

namespace {
// Seconds of a level before a picture is taken: the level's opening is
// quiet by design.
constexpr float kSettle = 10.0f;

bool OnScreen(float x, float y) {
    return x >= 0.0f && y >= 0.0f && x < static_cast<float>(g_Config.ScreenWidth) &&
           y < static_cast<float>(g_Config.ScreenHeight);
}

// Enemies and bullets on the screen.
int Busyness() {
    int n = 0;
    for (const CKShip* enemy : g_Enemies)
        if (!enemy->IsDead() && OnScreen(enemy->GetPosition().x, enemy->GetPosition().y)) ++n;
    for (const std::vector<Bullet>* list : {&g_EnemyBullets, &g_PlayerBullets})
        for (const Bullet& b : *list)
            if (!b.dead && OnScreen(b.x, b.y)) ++n;
    return n;
}

struct Shot {
    int busyness = -1;
    float clock = 0.0f;
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// What the last frame put into the window.
bool ReadWindow(Shot& shot) {
    const int w = g_Config.ScreenWidth, h = g_Config.ScreenHeight;
    std::vector<D3DCOLOR> argb(static_cast<size_t>(w) * h);
    int dw = 0, dh = 0;
    if (FAILED(PlatformReadWindow(g_Graphics.GetDevice(), 0, 0, w, h, argb.data(), &dw, &dh))) return false;
    shot.width = w;
    shot.height = h;
    shot.rgb.resize(argb.size() * 3);
    for (size_t i = 0; i < argb.size(); ++i) {
        shot.rgb[i * 3 + 0] = static_cast<unsigned char>(argb[i] >> 16);
        shot.rgb[i * 3 + 1] = static_cast<unsigned char>(argb[i] >> 8);
        shot.rgb[i * 3 + 2] = static_cast<unsigned char>(argb[i]);
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    const fs::path out = fs::absolute(argc > 1 ? argv[1] : "gallery");
    const uint32_t seed = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 7u;
    fs::create_directories(out);
    const fs::path dir = fs::path(QM_TOOL_WORK_DIR) / ("level_gallery." + std::to_string(::getpid()));
    int failures = 0;
    {
        GameRun run(dir, {}, true);
        if (!run.IsStarted()) {
            std::fprintf(stderr, "the game did not start (no X server?)\n");
            return 1;
        }
        run.SetPilot(CKPilot::kInvulnerable);
        if (!run.StartNewGame(seed)) {
            std::fprintf(stderr, "no level started\n");
            return 1;
        }
        CKShipRenderer* screen = CKShipRenderer::GetInstance();
        for (int level = 0; level < kLevelCount; ++level) {
            if (!run.RunUntil([&] { return run.InLevel() && !screen->IsFinished(); }, 30.0f) ||
                g_CurrentLevel != level) {
                std::fprintf(stderr, "level %d did not start\n", level + 1);
                return 1;
            }
            Shot best;
            while (g_CurrentLevel == level && run.InLevel()) {
                const int busy = screen->GetClock() >= kSettle ? Busyness() : -1;
                const bool take = busy > best.busyness;
                if (take) PlatformSetWindowCapture(g_Graphics.GetDevice(), true);
                run.Frame();
                if (take) {
                    Shot shot;
                    if (ReadWindow(shot)) {
                        shot.busyness = busy;
                        shot.clock = screen->GetClock();
                        best = std::move(shot);
                    }
                    PlatformSetWindowCapture(g_Graphics.GetDevice(), false);
                }
            }
            const fs::path file = out / ("level" + std::to_string(level + 1) + ".png");
            if (best.rgb.empty() ||
                !stbi_write_png(file.c_str(), best.width, best.height, 3, best.rgb.data(), best.width * 3)) {
                std::fprintf(stderr, "level %d: no picture\n", level + 1);
                ++failures;
                continue;
            }
            std::printf("level %2d: %s at %.1f s, %d enemies and bullets on the screen\n", level + 1,
                        file.filename().c_str(), best.clock, best.busyness);
            std::fflush(stdout);
        }
    }
    fs::remove_all(dir);
    return failures ? 1 : 0;
}
