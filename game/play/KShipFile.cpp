// The ship definitions file "ships.txt": one "key: value" line per value,
// read in a fixed order (the keys only label the lines for the reader).
#include <algorithm>
#include <string>

#include "engine/core/KFile.h"
#include "engine/core/KParser.h"
#include "game/play/KShip.h"
#include "game/play/KWorld.h"

namespace {
// The value readers, with a budget of the lines the text holds: every value
// takes at least one line, so once the budget is spent the text is exhausted
// and no count from a damaged file can keep the reader looping.
class ValueReader {
public:
    ValueReader(const char* text, size_t size)
        : m_Parser(text, static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX))),
          m_Lines(1 + static_cast<long long>(std::count(text, text + size, '\n')) +
                  static_cast<long long>(std::count(text, text + size, '\0'))) {}
    bool More() const { return m_Lines > 0; }
    int Int() {
        --m_Lines;
        return ReadValueInt(m_Parser);
    }
    float Float() {
        --m_Lines;
        return ReadValueFloat(m_Parser);
    }
    D3DXVECTOR2 Point() {
        --m_Lines;
        return ReadValuePoint(m_Parser);
    }

private:
    CKParser m_Parser;
    long long m_Lines;
};

constexpr int kMaxSpriteFrames = 1024;

ShipDef ReadShip(ValueReader& in) {
    ShipDef def;
    def.id = in.Int();
    const int weapons = in.Int();
    for (int i = 0; i < weapons && in.More(); ++i) {
        WeaponMountDef w;
        w.weaponId = in.Int();
        const D3DXVECTOR2 offset = in.Point();
        D3DXVECTOR2 dir = in.Point();
        D3DXVec2Normalize(&dir, &dir);
        w.x = offset.x;
        w.y = offset.y;
        w.dirX = dir.x;
        w.dirY = dir.y;
        def.weapons.push_back(w);
    }
    def.health = in.Float();
    def.speed = in.Float();
    def.radius = in.Float();
    def.collisionDamage = in.Float();
    def.explosionType = in.Int();
    def.corpseType = in.Int();
    const int sprites = in.Int();
    for (int i = 0; i < sprites && in.More(); ++i) {
        ShipSpriteDef s;
        s.spriteId = in.Int();
        // Every frame is a window of its own: a count beyond any real
        // animation is a damaged file, not a reason to reserve gigabytes.
        s.frameCount = std::min(in.Int(), kMaxSpriteFrames);
        const D3DXVECTOR2 offset = in.Point();
        s.offsetX = offset.x;
        s.offsetY = offset.y;
        s.frameTime = in.Float();
        def.sprites.push_back(s);
    }
    const int circles = in.Int();
    for (int i = 0; i < circles && in.More(); ++i) {
        CollisionCircle c;
        const D3DXVECTOR2 offset = in.Point();
        c.x = offset.x;
        c.y = offset.y;
        c.radius = in.Float();
        def.circles.push_back(c);
    }
    return def;
}
}  // namespace

void CKShip::LoadShips(const std::string& name) {
    ClearAllShips();
    g_ShipDefs.clear();
    CKFileReader reader("Data\\" + name, false);
    if (FAILED(reader.Load()) || !reader.GetData()) return;
    LoadShipsFromMemory(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize());
}

void CKShip::LoadShipsFromMemory(const char* text, size_t size) {
    g_ShipDefs.clear();
    if (!text) return;
    ValueReader in(text, size);
    const int count = in.Int();
    for (int i = 0; i < count && in.More(); ++i) {
        ShipDef def = ReadShip(in);
        g_ShipDefs[def.id] = std::move(def);
    }
}
