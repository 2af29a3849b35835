// How hard each level is for the mortal test pilot: every level started on
// its own (as the level choice starts it) with a number of seeds; prints
// per level the share of runs that finish it and the spare lives left at
// the end (of the runs that finish), as a Markdown table; also the runs
// lost (game over) and those still running long after the level's length.
// With LEVEL_ODDS_WHY set, where the player's damage came from (stderr).
//
//   level_odds [seeds] [first level] [last level]   (1-based levels)
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"
#include "tests/support/GameRun.h"

namespace fs = std::filesystem;

namespace {

// What most likely took the player's health this frame: the nearest enemy
// bullet ("weapon <id>") or, without one near, the nearest enemy ship.
std::string DamageSource() {
    const D3DXVECTOR2 p = g_Player1Ship->GetPosition();
    float nearest = 60.0f;
    std::string source;
    for (const Bullet& b : g_EnemyBullets) {
        const float d = std::hypot(b.x - p.x, b.y - p.y);
        if (d < nearest) {
            nearest = d;
            source = "weapon " + std::to_string(b.weaponId);
        }
    }
    if (!source.empty()) return source;
    nearest = 1.0e9f;
    for (const CKShip* enemy : g_Enemies) {
        const D3DXVECTOR2 e = enemy->GetPosition();
        const float d = std::hypot(e.x - p.x, e.y - p.y) - enemy->GetRadius();
        if (d < nearest) {
            nearest = d;
            source = "ship " + std::to_string(enemy->GetType());
        }
    }
    return source.empty() ? "?" : source;
}

struct Odds {
    int runs = 0, finished = 0, lives = 0, lost = 0, stuck = 0;
    float lostAt = 0.0f;
    std::map<std::string, float> damage;
};

void PlayLevel(const fs::path& dir, int level, uint32_t seed, float length, bool why, Odds& odds) {
    GameRun run(dir);
    run.SetPilot(CKPilot::kMortal);
    if (!run.StartNewGame(seed, level)) {
        std::fprintf(stderr, "level %d seed %u did not start\n", level + 1, seed);
        return;
    }
    ++odds.runs;
    float clock = 0.0f;
    float health = 0.0f;
    run.RunUntil(
        [&] {
            if (g_CurrentLevel != level || !run.InLevel()) return true;
            clock = CKShipRenderer::GetInstance()->GetClock();
            const float now = g_Player1Ship ? g_Player1Ship->GetHealth() : 0.0f;
            if (why && g_Player1Ship && now < health) odds.damage[DamageSource()] += health - now;
            health = now;
            return false;
        },
        length + 180.0f);
    if (g_CurrentLevel == level + 1) {
        ++odds.finished;
        odds.lives += g_Player1Lives;
    } else if (run.InLevel()) {
        // A kill-all level whose last enemies the pilot never got.
        ++odds.stuck;
        for (CKShip* enemy : g_Enemies)
            std::fprintf(stderr, "level %d seed %u: left type %d at %.0f,%.0f\n", level + 1, seed, enemy->GetType(),
                         enemy->GetPosition().x, enemy->GetPosition().y);
    } else {
        ++odds.lost;
        odds.lostAt += clock;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int first = argc > 2 ? std::atoi(argv[2]) : 1;
    const int last = argc > 3 ? std::atoi(argv[3]) : kLevelCount;
    const bool why = std::getenv("LEVEL_ODDS_WHY") != nullptr;
    const fs::path dir = fs::temp_directory_path() / ("level_odds." + std::to_string(::getpid()));
    std::printf("| level | end | runs | finished | share | spare lives left (mean of finishers) "
                "| lost at (mean s) | not finished in time |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (int level = first - 1; level < last; ++level) {
        const LevelDef file = ReadShippedLevel(level);
        Odds odds;
        for (int seed = 1; seed <= seeds; ++seed)
            PlayLevel(dir, level, static_cast<uint32_t>(seed), file.length, why, odds);
        const std::string lostAt = odds.lost ? std::to_string(static_cast<int>(odds.lostAt / odds.lost)) : "-";
        std::printf("| %d | %s | %d | %d | %.0f%% | %.1f | %s | %d |\n", level + 1,
                    file.endMode == 0 ? "timed" : "kill-all", odds.runs, odds.finished,
                    odds.runs ? 100.0 * odds.finished / odds.runs : 0.0,
                    odds.finished ? static_cast<double>(odds.lives) / odds.finished : 0.0, lostAt.c_str(),
                    odds.stuck);
        for (const auto& [source, amount] : odds.damage)
            std::fprintf(stderr, "level %d: %s took %.0f health\n", level + 1, source.c_str(), amount);
        std::fflush(stdout);
    }
    fs::remove_all(dir);
    return 0;
}
