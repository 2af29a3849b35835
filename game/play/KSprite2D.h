// The game's frame-animated two-dimensional sprite. It draws nothing itself:
// each frame is shown through a window that the level screen clones from a
// template of "ships.int" and binds to it; the sprite only picks which of its
// windows is visible, where it stands and with which rotation and colour.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/graphics/D3DX9Math.h"

class CKWindow;

class CKSprite2D {
public:
    CKSprite2D();
    // Copies every field; the copy's frame slots hold the same windows
    // (records holding sprites are copied when the game's vectors grow).
    CKSprite2D(const CKSprite2D&);
    CKSprite2D& operator=(const CKSprite2D&);
    // Frees the slot vector only: the windows belong to the level screen.
    virtual ~CKSprite2D();

    // Puts the sprite into frame mode.
    void SetFrameTime(float seconds);
    // n empty slots; the current frame becomes a random one of them.
    void SetFrameCount(int n);
    void SetWindow(CKWindow* window);
    void SetColor(uint32_t argb);
    // Centres the current window on the point.
    void SetPosition(const D3DXVECTOR2& centre);
    void Animate(float dt);
    // Gives every window back to the level screen; frame slots stay, empty.
    void Release();

    // Sets the one-shot flag; when set also restarts the animation at frame
    // 0 with the playing flag as given.
    void SetOneShot(bool oneShot, bool play);
    bool IsOneShot() const { return m_OneShot; }
    bool IsPlaying() const { return m_Playing; }
    void SetPlaying(bool playing) { m_Playing = playing; }
    void SetRotation(float radians) { m_Rotation = radians; }
    float GetRotation() const { return m_Rotation; }
    // -1 when the sprite is not in frame mode.
    int GetCurrentFrame() const { return m_Animated ? m_Frame : -1; }
    void SetCurrentFrame(int frame) { m_Frame = frame; }
    void SetTime(float time) { m_Time = time; }
    float GetTime() const { return m_Time; }
    float GetFrameTime() const { return m_FrameTime; }
    int GetFrameCount() const { return static_cast<int>(m_Frames.size()); }
    bool IsAnimated() const { return m_Animated; }
    uint32_t GetColor() const { return m_Colour; }
    // The window of the current frame (frame mode) or the only window.
    CKWindow* GetCurrentWindow() const;
    CKWindow* GetWindow() const { return m_Window; }
    const std::vector<CKWindow*>& GetFrames() const { return m_Frames; }

private:
    CKWindow* m_Window = nullptr;
    bool m_Animated = false;
    std::vector<CKWindow*> m_Frames;
    int m_Frame = 0;
    float m_Time = 0.0f;
    float m_FrameTime = 0.0f;
    bool m_OneShot = false;
    bool m_Playing = false;
    float m_Rotation = 0.0f;
    uint32_t m_Colour = 0xFFFFFFFFu;
};

// A sprite with a position (or an offset from its owner) and the template
// id it is drawn from: a ship's engines and decorations, a weapon's muzzle
// flash, a pooled explosion.
struct SpriteInstance {
    CKSprite2D sprite;
    float x = 0.0f;
    float y = 0.0f;
    int templateId = 0;
};
