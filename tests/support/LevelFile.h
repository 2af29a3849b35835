// A shipped level file read the way the level screen reads it, for tests
// and test tools that need to know what a level schedules without starting
// it: length, end rule, bonus weights and the wave schedule.
#pragma once
#include <filesystem>
#include <vector>

#include "game/play/KBonus.h"
#include "game/play/KShipRenderer.h"

struct LevelFile {
    float length = 0.0f;
    int endMode = 0;  // 0 timed, otherwise kill-all
    float dropChance = 0.0f;
    int maxDrops = 0;
    std::vector<BonusWeight> bonuses;
    std::vector<WaveSpawn> schedule;

    // "levels/level<index>.txt" below the data folder; an empty level when
    // the file cannot be read.
    static LevelFile Read(const std::filesystem::path& data, int index);
};
