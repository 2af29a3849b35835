// A scene object: named parts under one world matrix with axis-aligned
// bounds; the renderer culls it by its bounds and draws its parts.
#pragma once
#include <map>
#include <string>
#include "engine/core/KGameEntity.h"
#include "platform/D3DX9Math.h"

class CK3DObject;

class CKGameObject : public CKGameEntity {
public:
    explicit CKGameObject(const std::string& name);
    ~CKGameObject() override;
    // Every part's Update, then the object is handed to the renderer.
    HRESULT Update(float dt) override;

    // Stores the part under its name; the object owns it from then on.
    void AddPart(CK3DObject* part);
    CK3DObject* FindObject(const std::string& name) const;
    const std::map<std::string, CK3DObject*>& GetParts() const { return m_Parts; }
    const std::string& GetName() const { return m_Name; }
    bool IsVisible() const { return m_Visible != 0; }
    void SetVisible(bool visible) { m_Visible = visible ? 1 : 0; }
    // Axis-aligned bounds of the parts' transformed vertices and children.
    void RecomputeBounds();
    const D3DXVECTOR3& GetBoundsMin() const { return m_Min; }
    const D3DXVECTOR3& GetBoundsMax() const { return m_Max; }

private:
    std::map<std::string, CK3DObject*> m_Parts;
    std::string m_Name;
    D3DXVECTOR3 m_Min;
    D3DXVECTOR3 m_Max;
    uint8_t m_Visible = 1;
};
