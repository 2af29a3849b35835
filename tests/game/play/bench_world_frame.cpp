// Frame cost of the world: one frame of the ships (UpdateShips), the bullets
// (UpdateAllBullets), the bonuses (UpdateBonuses), the level screen's Update
// (its wrecks, explosions, display and background layers) and the render
// queue fill of CKGraphics::Render on the recording device with its
// recording off.
//
// The load is the busiest the shipped levels reach: before the benchmarks
// run, the whole game is played headless by the invulnerable test pilot and
// the peak counts of enemies, bullets, bonuses, active wrecks and active
// explosions are taken, each with the objects present at its peak. The
// benchmarks rebuild that load before every frame (untimed), play one frame
// untimed so that every sprite is bound to its window as in a running game,
// then time the next. "x4" places four copies of every object, with pools
// four times the shipped size for the wrecks and explosions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/KConfig.h"
#include "engine/core/KFile.h"
#include "engine/graphics/KGraphics.h"
#include "engine/ui/KWindow.h"
#include "game/app/Game.h"
#include "game/play/KBonus.h"
#include "game/play/KEnemyWave.h"
#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"
#include "platform/system/MsRand.h"
#include "tests/platform/graphics/FakeD3D9.h"
#include "tests/support/GameRun.h"

namespace fs = std::filesystem;

namespace {

struct ShipShot {
    int type = 0;
    D3DXVECTOR2 pos, dir;
    float speed = 0.0f, health = 0.0f, threshold = 0.0f, acceleration = 0.0f;
    int behaviour = 0;
    int spline = -1;  // index into the wave paths
    bool projectile = false;
};
struct Placed {
    int type = 0;
    D3DXVECTOR2 pos;
};

// The objects of the busiest frames, each kind taken at its own peak.
struct Load {
    std::vector<ShipShot> enemies;
    std::vector<Bullet> playerBullets, enemyBullets;  // without sprites
    std::vector<Placed> bonuses, wrecks, explosions;
    int level = 0;  // where the enemies peaked
    float seconds = 0.0f;  // game time of the whole run
};

Load g_Load;

size_t ActiveWrecks() {
    size_t n = 0;
    for (auto& [type, pool] : CKShipRenderer::GetInstance()->GetCorpses())
        for (const Corpse& c : pool) n += c.state != 0;
    return n;
}

size_t ActiveExplosions() {
    size_t n = 0;
    for (auto& [type, pool] : CKShipRenderer::GetInstance()->GetExplosions())
        for (const SpriteInstance& e : pool) n += e.sprite.IsPlaying();
    return n;
}

std::vector<Bullet> Copy(const std::vector<Bullet>& list) {
    std::vector<Bullet> out;
    for (const Bullet& b : list)
        if (!b.dead) {
            out.push_back(b);
            out.back().sprite = nullptr;
        }
    return out;
}

// Plays the eleven shipped levels with the invulnerable pilot and keeps
// the objects of each kind's busiest frame.
void Measure(const fs::path& work) {
    GameRun run(work / "measure");
    run.SetPilot(CKPilot::kInvulnerable);
    if (!run.StartNewGame(1)) return;
    Load& load = g_Load;
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    run.RunUntil(
        [&] {
            if (!run.InLevel()) return g_CurrentLevel >= kLevelCount;
            if (g_Enemies.size() > load.enemies.size()) {
                load.enemies.clear();
                load.level = g_CurrentLevel;
                for (CKShip* s : g_Enemies) {
                    ShipShot shot{s->GetType(), s->GetPosition(), s->GetDirection(), s->GetSpeed(), s->GetHealth(),
                                  s->GetThreshold(), s->GetAcceleration(), s->GetBehaviour(), -1, s->IsProjectile()};
                    for (size_t i = 0; i < g_WaveSplines.size(); ++i)
                        if (g_WaveSplines[i] == s->GetSpline()) shot.spline = static_cast<int>(i);
                    load.enemies.push_back(shot);
                }
            }
            if (g_PlayerBullets.size() + g_EnemyBullets.size() >
                load.playerBullets.size() + load.enemyBullets.size()) {
                load.playerBullets = Copy(g_PlayerBullets);
                load.enemyBullets = Copy(g_EnemyBullets);
            }
            if (g_Bonuses.size() > load.bonuses.size()) {
                load.bonuses.clear();
                for (const Bonus& b : g_Bonuses) load.bonuses.push_back({b.id, {b.x, b.y}});
            }
            if (ActiveWrecks() > load.wrecks.size()) {
                load.wrecks.clear();
                for (auto& [type, pool] : screen->GetCorpses())
                    for (const Corpse& c : pool)
                        if (c.state != 0) load.wrecks.push_back({type, {c.x, c.y}});
            }
            if (ActiveExplosions() > load.explosions.size()) {
                load.explosions.clear();
                for (auto& [type, pool] : screen->GetExplosions())
                    for (const SpriteInstance& e : pool)
                        if (e.sprite.IsPlaying()) load.explosions.push_back({type, {e.x, e.y}});
            }
            return false;
        },
        11 * 400.0f);
    load.seconds = run.GetTime();
}

std::string ReadText(const fs::path& path) {
    CKFileReader reader(path.string().c_str(), false);
    if (FAILED(reader.Load())) return {};
    return std::string(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize());
}

// The level screen with the measured load on it: the first level replaced
// by a long timed one with the backgrounds of the level where the enemies
// peaked and no waves of its own.
class World {
public:
    World(const fs::path& work, int copies) : m_Copies(copies) {
        fake::Install();
        fake::TheWorld().recording = false;
        g_Graphics.Init(nullptr);
        m_Run = std::make_unique<GameRun>(work / ("frame_x" + std::to_string(copies)));
        const fs::path data = fs::path(QM_SOURCE_DIR) / "data";
        std::string level = ReadText(data / "levels" / ("level" + std::to_string(g_Load.level) + ".txt"));
        level = std::regex_replace(level, std::regex("length: [^\n]*"), "length: 100000.0");
        level = std::regex_replace(level, std::regex("end: [^\n]*"), "end: 0");
        level = level.substr(0, level.find("waves:")) + "waves: 0\n";
        m_Run->Override("levels/level0.txt", level);
        if (copies > 1) {
            // Room in the pools for every copy.
            for (const char* file : {"boom.txt", "corpse.txt"}) {
                std::string text = ReadText(data / file), out;
                std::smatch m;
                while (std::regex_search(text, m, std::regex("pool: ([0-9]+)"))) {
                    out += m.prefix().str() + "pool: " + std::to_string(copies * std::stoi(m[1].str()));
                    text = m.suffix().str();
                }
                m_Run->Override(file, out + text);
            }
        }
        m_Ready = m_Run->StartNewGame(1) &&
                  m_Run->RunUntil([] { return g_Player1FlightState == kFlightPlaying; }, 10.0f);
    }
    ~World() {
        m_Run.reset();
        g_Graphics.Release();
        fake::Uninstall();
    }
    bool Ready() const { return m_Ready; }

    // Everything back to the measured load; the player's ship full of health
    // in the middle of the left half.
    void Rebuild() {
        CKShipRenderer* screen = CKShipRenderer::GetInstance();
        DeleteShipList(g_Enemies);
        DeleteShipList(g_PendingEnemies);
        ClearBulletsAndBonuses();
        for (auto& [type, pool] : screen->GetCorpses())
            for (Corpse& c : pool) {
                if (CKWindow* w = c.sprite.GetCurrentWindow()) w->SetVisible(false);
                c.state = 0;
            }
        for (auto& [type, pool] : screen->GetExplosions())
            for (SpriteInstance& e : pool) {
                if (CKWindow* w = e.sprite.GetCurrentWindow()) w->SetVisible(false);
                e.sprite.SetPlaying(false);
            }
        if (g_Player1Ship) {
            g_Player1Ship->SetHealth(100.0f);
            g_Player1Ship->SetPosition(160.0f, 240.0f);
        }
        MsSrand(7);
        for (int k = 0; k < m_Copies; ++k) {
            const D3DXVECTOR2 shift(static_cast<float>(k) * 7.0f, static_cast<float>(k % 2 ? k : -k) * 9.0f);
            for (const ShipShot& s : g_Load.enemies) {
                CKShip* ship = CreateShip(s.type, 0, false, false);
                ship->SetPosition(s.pos.x + shift.x, s.pos.y + shift.y);
                ship->SetDirection(s.dir);
                ship->SetSpeed(s.speed);
                ship->SetHealth(s.health);
                ship->SetThreshold(s.threshold);
                ship->SetAcceleration(s.acceleration);
                ship->SetBehaviour(s.behaviour);
                ship->SetProjectile(s.projectile);
                if (s.spline >= 0 && static_cast<size_t>(s.spline) < g_WaveSplines.size())
                    ship->SetSpline(g_WaveSplines[static_cast<size_t>(s.spline)]);
            }
            auto addBullets = [&](const std::vector<Bullet>& from, std::vector<Bullet>& to) {
                for (Bullet b : from) {
                    b.x += shift.x;
                    b.y += shift.y;
                    b.prevX += shift.x;
                    b.prevY += shift.y;
                    b.sprite = new CKSprite2D();
                    to.push_back(b);
                }
            };
            addBullets(g_Load.playerBullets, g_PlayerBullets);
            addBullets(g_Load.enemyBullets, g_EnemyBullets);
            for (const Placed& b : g_Load.bonuses) {
                // A copy too close to another one is not dropped: spread them.
                const D3DXVECTOR2 at(b.pos.x + static_cast<float>(k) * 60.0f, b.pos.y);
                DropBonus(b.type, &at);
            }
            for (const Placed& w : g_Load.wrecks) screen->StartCorpse(w.type, w.pos + shift);
            for (const Placed& e : g_Load.explosions) screen->StartExplosion(e.type, e.pos + shift);
        }
        fake::TheWorld().calls.clear();
    }

    static void Frame() {
        const float dt = GameRun::kDt;
        UpdateShips(dt);
        UpdateAllBullets(dt);
        UpdateBonuses(dt);
        CKShipRenderer::GetInstance()->Update(dt);
        g_Graphics.Render();
    }

private:
    std::unique_ptr<GameRun> m_Run;
    int m_Copies = 1;
    bool m_Ready = false;
};

fs::path WorkDir() { return fs::path(QM_TEST_WORK_DIR) / "bench_world_frame"; }

void BM_WorldFrame(benchmark::State& state) {
    const int copies = static_cast<int>(state.range(0));
    World world(WorkDir(), copies);
    if (!world.Ready()) {
        state.SkipWithError("the level did not start");
        return;
    }
    size_t enemies = 0, bullets = 0, bonuses = 0, wrecks = 0, explosions = 0, windows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.Rebuild();
        World::Frame();
        enemies = g_Enemies.size();
        bullets = g_PlayerBullets.size() + g_EnemyBullets.size();
        bonuses = g_Bonuses.size();
        wrecks = ActiveWrecks();
        explosions = ActiveExplosions();
        state.ResumeTiming();
        World::Frame();
    }
    windows = static_cast<size_t>(g_RenderWindowsCount);
    state.counters["enemies"] = static_cast<double>(enemies);
    state.counters["bullets"] = static_cast<double>(bullets);
    state.counters["bonuses"] = static_cast<double>(bonuses);
    state.counters["wrecks"] = static_cast<double>(wrecks);
    state.counters["explosions"] = static_cast<double>(explosions);
    state.counters["windows"] = static_cast<double>(windows);
}

BENCHMARK(BM_WorldFrame)->Arg(1)->Arg(4)->ArgName("load_x")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    fs::remove_all(WorkDir());
    Measure(WorkDir());
    std::printf("peak load of the shipped levels (%.0f s of play): %zu enemies (level %d), %zu bullets "
                "(%zu player, %zu enemy), %zu bonuses, %zu wrecks, %zu explosions\n",
                g_Load.seconds, g_Load.enemies.size(), g_Load.level + 1,
                g_Load.playerBullets.size() + g_Load.enemyBullets.size(), g_Load.playerBullets.size(),
                g_Load.enemyBullets.size(), g_Load.bonuses.size(), g_Load.wrecks.size(), g_Load.explosions.size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(WorkDir());
    return 0;
}
