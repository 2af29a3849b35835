// The widget base of the user interface: a named, textured screen quad that
// queues itself for drawing and reports hover and clicks as "window" events.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/KGameEntity.h"
#include "engine/graphics/KGraphics.h"
#include "platform/system/Win32.h"

class CKVertexEffect;

// A float truncated toward zero to an int, with values outside the int
// range held at its ends and NaN read as 0 (the plain conversion is
// undefined for those, and widths come from data files).
inline int TruncToInt(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483520.0f) return 2147483520;
    if (value <= -2147483520.0f) return -2147483520;
    return static_cast<int>(value);
}

// Horizontal screen-shake offset of this frame (pixels), added to the x of
// every window corner when a quad is built; written by the game.
extern float g_ShakeOffset;
// Window updates since the game last reset the count (debug line).
extern int g_AllWindowsCount;

class CKWindow : public CKGameEntity {
public:
    CKWindow(const std::string& name, int width, int height, int sourceX, int sourceY, int textureWidth,
             int textureHeight);
    // Name only: inactive, no quad of its own (text boxes and fonts).
    explicit CKWindow(const std::string& name);
    ~CKWindow() override;
    CKWindow(const CKWindow&) = delete;
    CKWindow& operator=(const CKWindow&) = delete;

    // Init is the entity's (S_OK).
    HRESULT Update(float dt) override;
    virtual const uint16_t* GetIndices() const;
    virtual const ScreenVertex* GetTransformedVertices() const;
    virtual const ScreenVertex* GetVertices() const;
    virtual int GetIndexCount() const;
    virtual int GetVertexCount() const;
    virtual void SetPosition(int x, int y);
    virtual void HandleMouseOver(int x, int y, CKWindow** hit);
    virtual void HandleMouseOut(int x, int y);
    virtual void HandleMouseDown(int button);
    virtual void HandleMouseUp(int button);
    virtual void OnMouseOver(int x, int y);
    virtual void OnMouseOut(int x, int y);
    virtual void OnMouseDown(int button);
    virtual void OnMouseUp(int button);
    virtual bool HitTest(int x, int y) const;

    // Replaces the name at index when it exists, else appends; the texture
    // is loaded (and cached) at once.
    void SetTexture(const std::string& file, int index);
    const std::string& GetTextureName(int index) const;
    int GetTextureCount() const { return static_cast<int>(m_TextureNames.size()); }
    const std::string& GetEffectName() const { return m_EffectName; }
    void SetEffectName(const std::string& name) { m_EffectName = name; }

    // Takes ownership; the previous effect is deleted.
    void SetVertexEffect(CKVertexEffect* effect);
    CKVertexEffect* GetVertexEffect() const { return m_VertexEffect; }

    // A plain window named "<name>_<n>" with this one's size, source,
    // texture names and effect; owned by the caller.
    CKWindow* Clone();

    // Rebuilds the drawn quad from the stored rectangle and the given
    // source origin.
    void BuildQuad(int sourceX, int sourceY);

    bool IsVisible() const { return m_Visible != 0; }
    void SetVisible(bool visible) { m_Visible = visible ? 1 : 0; }
    bool IsActive() const { return m_Active != 0; }
    void SetActive(bool active) { m_Active = active ? 1 : 0; }
    const std::string& GetName() const { return m_Name; }
    int GetX() const { return m_X; }
    int GetTop() const { return m_Y; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    void SetWidth(float w) { m_Width = TruncToInt(w); }
    void SetHeight(int h) { m_Height = h; }
    float GetRotation() const { return m_Rotation; }
    void SetRotation(float radians) { m_Rotation = radians; }
    uint32_t GetColour() const { return m_Colour; }
    void SetColour(uint32_t argb) { m_Colour = argb; }
    int GetSourceX() const { return m_SourceX; }
    int GetSourceY() const { return m_SourceY; }
    void SetSource(int x, int y) { m_SourceX = x; m_SourceY = y; }
    int GetTextureWidth() const { return m_TextureWidth; }
    int GetTextureHeight() const { return m_TextureHeight; }
    int GetCloneCounter() const { return m_CloneCounter; }
    uint8_t GetSubmitFlag() const { return m_SubmitFlag; }

protected:
    // Appends a quad in the window colour to the drawn vertices: top left,
    // top right, bottom right, bottom left, with the texture rectangle
    // (u1, v1)-(u2, v2).
    void AppendQuad(float left, float top, float right, float bottom, float u1, float v1, float u2, float v2);

    uint8_t m_SubmitFlag = 0;
    std::string m_Name;
    std::vector<ScreenVertex> m_Vertices;       // source array; window code never fills it
    std::vector<uint16_t> m_Indices;
    std::vector<ScreenVertex> m_Transformed;    // what the renderer copies
    int32_t m_IndexCount = 0;
    int32_t m_VertexCount = 0;
    uint8_t m_Visible = 1;
    uint8_t m_Active = 1;
    uint8_t m_Flag3 = 0;
    std::vector<std::string> m_TextureNames;
    std::string m_EmptyName;
    std::string m_EffectName;
    CKVertexEffect* m_VertexEffect = nullptr;
    int32_t m_X = 0, m_Y = 0, m_Width = 0, m_Height = 0;
    int32_t m_SourceX = 0, m_SourceY = 0;
    int32_t m_TextureWidth = 0, m_TextureHeight = 0;
    int32_t m_CloneCounter = 0;
    float m_Rotation = 0.0f;
    uint32_t m_Colour = 0xFFFFFFFFu;

private:
    // The quad as last built; each update starts the drawn quad from it so
    // that a rotation or a texture animation is applied once per frame
    // rather than compounding on the previous frame's result.
    std::vector<ScreenVertex> m_Built;
    bool m_ReportedTextureSize = false;
};
