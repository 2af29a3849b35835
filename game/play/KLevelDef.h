// What a level file ("Data\levels\level<n>.txt") holds, as plain data: the
// length and end rule, the background layer sets with the share of the
// length at which each starts, the bonus drops and the wave schedule. The
// level screen runs a level from it; tests, test tools and the fuzzer read
// the shipped files through the same ReadLevelDef.
#pragma once
#include <cstddef>
#include <vector>

#include "game/play/KBonus.h"

// One line of the level's wave schedule.
struct WaveSpawn {
    float time = 0.0f;
    int waveId = 0;
    int shipCount = 0;
    float interval = 0.0f;
    int shipType = 0;
};

// A background layer set of the level and the share of the level's length
// (0..1) at which it comes in.
struct LayerStart {
    int setId = 0;
    float startFraction = 0.0f;
};

struct LevelDef {
    float length = 0.0f;  // seconds, never negative or no number
    int endMode = 0;      // 0 timed, otherwise kill-all
    std::vector<LayerStart> layers;
    float dropChance = 0.0f;
    int maxDrops = 0;
    std::vector<BonusWeight> bonuses;
    std::vector<WaveSpawn> schedule;  // in file order
};

// The level file's bytes in the order the file holds them; text may be null
// (an empty level). Counts stop where the text ends.
LevelDef ReadLevelDef(const char* text, size_t size);
