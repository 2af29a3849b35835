// The ship definitions reader on arbitrary text, then a ship of every
// definition read (the first few) built and flown for a few updates.
#include <cstddef>
#include <cstdint>

#include "engine/core/KCommandManager.h"
#include "engine/core/KLog.h"
#include "game/play/KShip.h"
#include "game/play/KWeapon.h"
#include "game/play/KWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int runs = 0;
    if (++runs % 500 == 0) ResetLog();
    if (size > (1u << 20)) return 0;
    CKShip::LoadShipsFromMemory(reinterpret_cast<const char*>(data), size);
    int built = 0;
    for (const auto& [type, def] : g_ShipDefs) {
        if (++built > 8) break;
        CKShip* ship = CreateShip(type, 0, false, false);
        ship->SetPosition(320.0f, 240.0f);
        ship->SetBehaviour(built % 19);
    }
    for (int i = 0; i < 3; ++i) UpdateShips(0.05f);
    ClearAllShips();
    DeleteShipList(g_PendingEnemies);
    ClearBulletsAndBonuses();
    g_ShipDefs.clear();
    g_Player1RespawnTimer = 0.0f;
    g_CommandManager.Clear();
    return 0;
}
