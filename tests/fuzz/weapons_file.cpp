// Any bytes as "weapons.txt", then a weapon of every definition fired on
// both sides: nothing may read beyond the data, hang, or leave a bullet
// that never dies.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/play/KBonus.h"
#include "game/play/KShip.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CKWeapon::LoadWeaponsFromMemory(reinterpret_cast<const char*>(data), size);
    std::vector<int> ids;
    for (const auto& [id, def] : g_WeaponDefs) ids.push_back(id);
    for (size_t i = 0; i < ids.size() && i < 64; ++i) {
        CKWeapon weapon(ids[i], i % 2 == 0);
        weapon.SetPlacement(D3DXVECTOR2(320.0f, 240.0f), D3DXVECTOR2(1.0f, 0.0f));
        weapon.SetFiring(true);
        for (int step = 0; step < 4; ++step) weapon.Update(0.1f);
    }
    // Every bullet is gone within the longest life a bullet has.
    for (int step = 0; step < 300; ++step) UpdateAllBullets(0.1f);
    if (!g_PlayerBullets.empty() || !g_EnemyBullets.empty()) __builtin_trap();
    ClearBulletsAndBonuses();
    // Launched ships wait in the pending list.
    for (CKShip* ship : g_PendingEnemies) delete ship;
    g_PendingEnemies.clear();
    g_WeaponDefs.clear();
    return 0;
}
