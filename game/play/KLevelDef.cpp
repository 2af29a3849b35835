/*
 * Reads a level file in a fixed order: length, end mode, a counted list of layer starts, drop
 * chance, most drops, a counted list of bonus weights, and a counted wave schedule. Each list is a
 * count followed by its entries, and every value after a list is read from where that list
 * stopped.
 */
#include "game/play/KLevelDef.h"

#include <cmath>

#include "game/play/KDefReader.h"

LevelDef ReadLevelDef(const char* text, size_t size) {
    // Null text is read as empty text, so the level keeps all its defaults.
    CKDefReader reader(text ? text : "", text ? size : 0u);
    LevelDef level;
    // Both a NaN length and a negative length become 0.
    level.length = reader.Float();
    // A length that is not a number would keep a timed level from ending.
    if (!std::isfinite(level.length) || level.length < 0.0f) level.length = 0.0f;
    level.endMode = reader.Int();
    reader.List([&] {
        LayerStart layer;
        layer.setId = reader.Int();
        layer.startFraction = reader.Float();
        level.layers.push_back(layer);
    });
    level.dropChance = reader.Float();
    level.maxDrops = reader.Int();
    reader.List([&] {
        BonusWeight weight;
        weight.id = reader.Int();
        weight.weight = reader.Float();
        level.bonuses.push_back(weight);
    });
    reader.List([&] {
        WaveSpawn spawn;
        spawn.time = reader.Float();
        spawn.waveId = reader.Int();
        spawn.shipCount = reader.Int();
        spawn.interval = reader.Float();
        spawn.shipType = reader.Int();
        level.schedule.push_back(spawn);
    });
    return level;
}
