// The shipped levels play everything the game offers: every enemy behaviour
// (but the seeking one, whose target no data file sets), every bonus effect,
// every kind of wreck and every chain of next forms occurs in some level.
// Read through the game's own loaders from the shipped data tree.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/game/play/ArmsTestSupport.h"
#include "tests/support/GameRun.h"
#include "tests/TestFiles.h"

namespace fs = std::filesystem;

namespace {

using armstest::ArmsTest;

// Each test starts from the shipped data tree linked in as "data", with weapons, bonuses, ships
// and waves loaded into their global tables and every one of the kLevelCount levels read into
// levels, in level order.
class ShippedLevels : public ArmsTest {
protected:
    void SetUp() override {
        ArmsTest::SetUp();
        testfiles::LinkTree(fs::path(QM_SOURCE_DIR) / "data", "data");
        CKWeapon::LoadWeapons("weapons.txt");
        LoadBonuses("bonus.txt");
        CKShip::LoadShips("ships.txt");
        CKEnemyWave::LoadWaves("waves.txt");
        for (int i = 0; i < kLevelCount; ++i) levels.push_back(ReadShippedLevel(i));
    }
    void TearDown() override {
        // The renderer is a singleton and ClassesInPlay loads wrecks into it, so unloading here
        // keeps one test's pools from carrying into the next.
        CKShipRenderer::GetInstance()->Unload();
        ArmsTest::TearDown();
    }

    // Every ship type that can fly in some level: the scheduled ones, their
    // next forms and whatever their weapons launch.
    std::set<int> ShipsInPlay() const {
        // A worklist walk: types is the visited set and open the stack still to expand, so a type
        // reached twice, or a chain that loops back, is expanded only once. For example a
        // scheduled 22 adds its next form 23, which adds 24, whose NextShipForm of -1 ends the
        // chain.
        std::set<int> types;
        std::vector<int> open;
        for (const LevelDef& level : levels)
            for (const WaveSpawn& spawn : level.schedule) open.push_back(spawn.shipType);
        while (!open.empty()) {
            const int type = open.back();
            open.pop_back();
            if (!types.insert(type).second) continue;
            const auto def = g_ShipDefs.find(type);
            // A type without a definition stays in the set but adds nothing further.
            if (def == g_ShipDefs.end()) continue;
            for (const WeaponMountDef& mount : def->second.weapons) {
                const auto weapon = g_WeaponDefs.find(mount.weaponId);
                if (weapon != g_WeaponDefs.end() && weapon->second.launchShipType != -1)
                    open.push_back(weapon->second.launchShipType);
            }
            // A throwaway ship is built only to ask for its next form; -1 means there is none.
            CKShip ship(type, false);
            if (NextShipForm(&ship) != -1) open.push_back(NextShipForm(&ship));
        }
        return types;
    }

    std::vector<LevelDef> levels;
};

TEST_F(ShippedLevels, EveryBehaviourButSeekingIsScheduled) {
    std::set<int> used;
    for (const LevelDef& level : levels)
        for (const WaveSpawn& spawn : level.schedule) {
            // The asserts stop at the first unknown wave or ship, before the wave iterator is
            // dereferenced.
            const auto wave = g_WaveDefs.find(spawn.waveId);
            ASSERT_NE(wave, g_WaveDefs.end()) << "wave " << spawn.waveId;
            ASSERT_EQ(g_ShipDefs.count(spawn.shipType), 1u) << "ship " << spawn.shipType;
            used.insert(wave->second.behaviour);
        }
    for (int behaviour = kStraight; behaviour < kBehaviourEnd; ++behaviour) {
        if (behaviour == kSeekTarget) continue;
        EXPECT_EQ(used.count(behaviour), 1u) << "behaviour " << behaviour;
    }
}

TEST_F(ShippedLevels, EveryBonusEffectCanDrop) {
    std::set<int> droppable;
    for (const LevelDef& level : levels) {
        // A level that can never drop anything adds no effects, and within a level only ids with a
        // positive weight and a bonus definition count.
        if (level.dropChance <= 0.0f || level.maxDrops <= 0) continue;
        for (const BonusWeight& weight : level.bonuses)
            if (weight.weight > 0.0f && g_BonusDefs.count(weight.id)) droppable.insert(weight.id);
    }
    // Effects are the ids 0 through 4; each must be droppable in at least one level.
    for (int effect = 0; effect < 5; ++effect) EXPECT_EQ(droppable.count(effect), 1u) << "bonus " << effect;
}

// The wreck classes the shipped levels leave: a ship in play whose wreck
// type the pool holds, or fragments thrown by debris that can be shot.
struct WreckClasses {
    // Each flag is raised by ClassesInPlay once some ship in play yields that class of wreck.
    bool drifting = false, trail = false, debris = false, fragment = false;
};

// Loads the wreck pools into the renderer singleton, then classes the wreck type of each ship in
// play.
WreckClasses ClassesInPlay(const std::set<int>& ships) {
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    screen->LoadCorpses("corpse.txt");
    const CorpsePool& corpses = screen->GetCorpses();
    // Wreck type 5 holds the fragments; they count only where that pool exists and holds at least
    // one wreck.
    const bool fragments = corpses.count(5) && !corpses.at(5).empty();
    WreckClasses found;
    for (int type : ships) {
        const int corpse = g_ShipDefs[type].corpseType;
        const auto pool = corpses.find(corpse);
        // Ships whose wreck type has no pool, or an empty one, leave nothing and are skipped.
        if (pool == corpses.end() || pool->second.empty()) continue;
        found.drifting |= corpse == 2;
        found.trail |= IsWreckCorpseType(corpse);
        found.fragment |= corpse == 5 && fragments;
        // Any pooled type that is neither 2, 5 nor a trail wreck is debris; it throws fragments
        // only when its first template has hit points other than -1, that is when it can be shot.
        if (corpse != 2 && corpse != 5 && !IsWreckCorpseType(corpse)) {
            found.debris = true;
            found.fragment |= pool->second.front().hitPoints != -1 && fragments;
        }
    }
    return found;
}

TEST_F(ShippedLevels, EveryWreckClassButTheDriftingHulkOccurs) {
    const WreckClasses found = ClassesInPlay(ShipsInPlay());
    EXPECT_TRUE(found.trail);
    EXPECT_TRUE(found.debris);
    EXPECT_TRUE(found.fragment);
}

// The drifting hulk is checked by its own test, so its absence is reported apart from the other
// classes.
TEST_F(ShippedLevels, SomeShipInPlayLeavesADriftingHulk) {
    EXPECT_TRUE(ClassesInPlay(ShipsInPlay()).drifting);
}

// Each chain lists a first form and its successors: the first must be scheduled, each link must be
// a defined ship whose NextShipForm is the following entry, and the last must return -1, as 31
// gives 32 and 32 gives -1.
TEST_F(ShippedLevels, EveryNextFormChainIsScheduled) {
    const std::vector<std::vector<int>> chains = {
        {22, 23, 24}, {25, 26, 27}, {28, 29, 30}, {31, 32}, {40, 41, 42}};
    std::set<int> scheduled;
    for (const LevelDef& level : levels)
        for (const WaveSpawn& spawn : level.schedule) scheduled.insert(spawn.shipType);
    for (const std::vector<int>& chain : chains) {
        EXPECT_EQ(scheduled.count(chain.front()), 1u) << "chain of " << chain.front();
        for (size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(g_ShipDefs.count(chain[i]), 1u) << "ship " << chain[i];
            CKShip ship(chain[i], false);
            EXPECT_EQ(NextShipForm(&ship), i + 1 < chain.size() ? chain[i + 1] : -1) << "ship " << chain[i];
        }
    }
}

}  // namespace
