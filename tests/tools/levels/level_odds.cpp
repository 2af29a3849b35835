// How hard each level is for the mortal test pilot: every level started on
// its own (as the level choice starts it) with a number of seeds; prints
// per level the share of runs that finish it and the spare lives left at
// the end (of the runs that finish), as a Markdown table; also the runs
// lost (game over) and those still running long after the level's length.
// The same seeds again with the collecting mortal pilot, who shoots wrecks
// and flies into fragments when it is safe: its share of finished runs and
// its median score in the level. Then, as a second table, the collecting
// invulnerable pilot's score through a whole game, level by level.
// With LEVEL_ODDS_WHY set, where the player's damage came from (stderr).
// With LEVEL_ODDS_DATA set to a data tree, the runs play that tree instead
// of the shipped one, so that a candidate tuning can be measured beside
// another (the levels' lengths still come from the shipped tree).
//
//   level_odds [seeds] [first level] [last level] [whole-game seeds]
//   (1-based levels; whole-game seeds 1 by default, 0 for none)
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/play/KShip.h"
#include "game/play/KShipRenderer.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"
#include "tests/support/GameRun.h"

namespace fs = std::filesystem;

namespace {

// The data tree the runs play: LEVEL_ODDS_DATA, else the shipped one.
fs::path DataTree() {
    const char* data = std::getenv("LEVEL_ODDS_DATA");
    return data ? fs::path(data) : fs::path();
}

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
    std::vector<int> scores;
};

int Median(std::vector<int> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void PlayLevel(const fs::path& dir, int level, uint32_t seed, float length, bool collects, bool why, Odds& odds) {
    GameRun run(dir, DataTree());
    run.SetPilot(CKPilot::kMortal, collects);
    if (!run.StartNewGame(seed, level)) {
        std::fprintf(stderr, "level %d seed %u did not start\n", level + 1, seed);
        return;
    }
    ++odds.runs;
    float clock = 0.0f;
    float health = 0.0f;
    // The score as the level left it: a lost game hands it to the
    // high-score table, which clears it.
    int score = 0;
    run.RunUntil(
        [&] {
            if (g_CurrentLevel != level || !run.InLevel()) return true;
            score = std::max(score, g_Score);
            clock = CKShipRenderer::GetInstance()->GetClock();
            const float now = g_Player1Ship ? g_Player1Ship->GetHealth() : 0.0f;
            if (why && g_Player1Ship && now < health) odds.damage[DamageSource()] += health - now;
            health = now;
            return false;
        },
        length + 180.0f);
    odds.scores.push_back(score);
    if (g_CurrentLevel == level + 1) {
        ++odds.finished;
        odds.lives += g_Player1Lives;
    } else if (run.InLevel()) {
        // A kill-all level whose last enemies the pilot never got.
        ++odds.stuck;
        for (CKShip* enemy : g_Enemies)
            std::fprintf(stderr, "level %d seed %u: left type %d (health %.0f) at %.0f,%.0f\n", level + 1, seed, enemy->GetType(), enemy->GetHealth(),
                         enemy->GetPosition().x, enemy->GetPosition().y);
    } else {
        ++odds.lost;
        odds.lostAt += clock;
    }
}

// The collecting invulnerable pilot plays the whole game; the score at the
// end of every level, as one row of the second table.
void PlayWholeGame(const fs::path& dir, uint32_t seed) {
    GameRun run(dir, DataTree());
    run.SetPilot(CKPilot::kInvulnerable, true);
    if (!run.StartNewGame(seed)) {
        std::fprintf(stderr, "whole game seed %u did not start\n", seed);
        return;
    }
    std::printf("| %u |", seed);
    int score = 0;
    for (int level = 0; level < kLevelCount; ++level) {
        run.RunUntil(
            [&] {
                if (g_CurrentLevel != level) return true;
                score = std::max(score, g_Score);
                return false;
            },
            600.0f);
        std::printf(" %d |", score);
    }
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int seeds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int first = argc > 2 ? std::atoi(argv[2]) : 1;
    const int last = argc > 3 ? std::atoi(argv[3]) : kLevelCount;
    const int wholeGames = argc > 4 ? std::atoi(argv[4]) : 1;
    const bool why = std::getenv("LEVEL_ODDS_WHY") != nullptr;
    const fs::path dir = fs::path(QM_TOOL_WORK_DIR) / ("level_odds." + std::to_string(::getpid()));
    std::printf("| level | end | runs | finished | share | spare lives left (mean of finishers) "
                "| lost at (mean s) | not finished in time | collector finished | collector's median score |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (int level = first - 1; level < last; ++level) {
        const LevelDef file = ReadShippedLevel(level);
        Odds odds, collector;
        for (int seed = 1; seed <= seeds; ++seed) {
            PlayLevel(dir, level, static_cast<uint32_t>(seed), file.length, false, why, odds);
            PlayLevel(dir, level, static_cast<uint32_t>(seed), file.length, true, false, collector);
        }
        const std::string lostAt = odds.lost ? std::to_string(static_cast<int>(odds.lostAt / odds.lost)) : "-";
        std::printf("| %d | %s | %d | %d | %.0f%% | %.1f | %s | %d | %.0f%% | %d |\n", level + 1,
                    file.endMode == 0 ? "timed" : "kill-all", odds.runs, odds.finished,
                    odds.runs ? 100.0 * odds.finished / odds.runs : 0.0,
                    odds.finished ? static_cast<double>(odds.lives) / odds.finished : 0.0, lostAt.c_str(),
                    odds.stuck, collector.runs ? 100.0 * collector.finished / collector.runs : 0.0,
                    Median(collector.scores));
        for (const auto& [source, amount] : odds.damage)
            std::fprintf(stderr, "level %d: %s took %.0f health\n", level + 1, source.c_str(), amount);
        std::fflush(stdout);
    }
    if (wholeGames > 0) {
        std::printf("\n| seed |");
        for (int level = 1; level <= kLevelCount; ++level) std::printf(" after level %d |", level);
        std::printf("\n|---|");
        for (int level = 1; level <= kLevelCount; ++level) std::printf("---|");
        std::printf("\n");
        for (int seed = 1; seed <= wholeGames; ++seed) PlayWholeGame(dir, static_cast<uint32_t>(seed));
    }
    fs::remove_all(dir);
    return 0;
}
