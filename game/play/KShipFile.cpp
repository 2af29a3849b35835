// The ship definitions file "ships.txt": per ship its weapon mounts, its
// values, its sprites and its collision circles.
#include <string>

#include "game/play/KDefReader.h"
#include "game/play/KShip.h"
#include "game/play/KWorld.h"

namespace {
// Fields are read in a fixed order: the weapon mount list, then health, speed, radius, collision
// damage, explosion type and corpse type, then the sprite list and the circle list, so each entry
// in the file must follow that order.
void ReadShip(CKDefReader& in, int id, ShipDef& def) {
    def.id = id;
    in.List([&] {
        WeaponMountDef w;
        w.weaponId = in.Int();
        const D3DXVECTOR2 offset = in.Point();
        D3DXVECTOR2 dir = in.Point();
        // Mount directions are stored scaled to unit length, whatever length the file gives.
        D3DXVec2Normalize(&dir, &dir);
        w.x = offset.x;
        w.y = offset.y;
        w.dirX = dir.x;
        w.dirY = dir.y;
        def.weapons.push_back(w);
    });
    def.health = in.Float();
    def.speed = in.Float();
    def.radius = in.Float();
    def.collisionDamage = in.Float();
    def.explosionType = in.Int();
    def.corpseType = in.Int();
    in.List([&] {
        ShipSpriteDef s;
        s.spriteId = in.Int();
        // The frame count comes before the offset in the file, unlike the field order of
        // ShipSpriteDef.
        s.frameCount = in.FrameCount();
        const D3DXVECTOR2 offset = in.Point();
        s.offsetX = offset.x;
        s.offsetY = offset.y;
        s.frameTime = in.Float();
        def.sprites.push_back(s);
    });
    in.List([&] {
        CollisionCircle c;
        const D3DXVECTOR2 offset = in.Point();
        c.x = offset.x;
        c.y = offset.y;
        c.radius = in.Float();
        def.circles.push_back(c);
    });
}
}  // namespace

void CKShip::LoadShips(const std::string& name) {
    ClearAllShips();
    g_ShipDefs.clear();
    LoadDefinitions(name, g_ShipDefs, ReadShip);
}

void CKShip::LoadShipsFromMemory(const char* text, size_t size) {
    // Unlike LoadShips, existing ships are kept; a null text leaves g_ShipDefs empty.
    g_ShipDefs.clear();
    if (text) ReadDefinitions(text, size, g_ShipDefs, ReadShip);
}
