/*
 * Reads level<index>.txt below a data folder into a LevelFile, taking the fields in the file's
 * order with CKDefReader. The order is length, end mode, a list that is read and dropped, drop
 * chance, max drops, the bonus weights and the wave schedule. A file that cannot be opened gives
 * the reader empty text.
 */
#include "tests/support/LevelFile.h"

#include <fstream>
#include <iterator>
#include <string>

#include "game/play/KDefReader.h"

LevelFile LevelFile::Read(const std::filesystem::path& data, int index) {
    std::ifstream in(data / "levels" / ("level" + std::to_string(index) + ".txt"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    CKDefReader reader(text.data(), text.size());
    LevelFile level;
    level.length = reader.Float();
    level.endMode = reader.Int();
    // Each entry of this list is an int and a float, read only to move the reader past them to the
    // drop chance.
    reader.List([&] {
        reader.Int();
        reader.Float();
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
