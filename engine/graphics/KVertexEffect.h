// Vertex effects: per-frame animation of the texture coordinates (and
// optionally the alpha) of a window's or mesh part's vertices. A flip-book
// over a texture atlas ("anim") or a scrolling, fading texture
// ("movingtex").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/KGraphics.h"

class CKVertexEffect {
public:
    CKVertexEffect(const std::string& type, const std::vector<std::string>& params);
    virtual ~CKVertexEffect();
    virtual void Update(float dt) = 0;
    virtual void Apply2D(const ScreenVertex* src, ScreenVertex* dst, int count) = 0;
    virtual void Apply3D(const MeshVertex* src, MeshVertex* dst, int count) = 0;

    const std::string& GetType() const { return m_Type; }
    const std::vector<std::string>& GetParams() const { return m_Params; }

protected:
    std::string m_Type;
    std::vector<std::string> m_Params;
};

class CKAnimatedTexture : public CKVertexEffect {
public:
    // Columns and rows below 1 are taken as 1 (one cell, no animation).
    CKAnimatedTexture(const std::string& type, const std::vector<std::string>& params, int columns, int rows,
                      float fps);
    ~CKAnimatedTexture() override;
    CKAnimatedTexture(const CKAnimatedTexture&) = delete;
    CKAnimatedTexture& operator=(const CKAnimatedTexture&) = delete;

    void Update(float dt) override;
    void Apply2D(const ScreenVertex* src, ScreenVertex* dst, int count) override;
    void Apply3D(const MeshVertex* src, MeshVertex* dst, int count) override;

    int GetColumns() const { return m_Columns; }
    int GetRows() const { return m_Rows; }
    float GetFps() const { return m_Fps; }
    float GetElapsed() const { return m_Elapsed; }
    int GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetFrameCount() const { return m_FrameCount; }
    float GetUOffset(int frame) const;
    float GetVOffset(int frame) const;
    bool IsFinished() const { return m_Finished != 0; }
    // Stops on the last frame instead of looping (nothing in the game asks).
    void SetPlayOnce(bool once) { m_PlayOnce = once ? 1 : 0; }

private:
    int32_t m_Columns;
    int32_t m_Rows;
    float m_Fps;
    float m_Elapsed = 0.0f;
    float* m_UOffsets = nullptr;
    float* m_VOffsets = nullptr;
    float m_UScale;
    float m_VScale;
    int32_t m_CurrentFrame = 0;
    uint32_t m_FrameCount;
    uint8_t m_PlayOnce = 0;
    uint8_t m_Finished = 0;
};

class CKMovingTexture : public CKVertexEffect {
public:
    CKMovingTexture(const std::string& type, const std::vector<std::string>& params, float uSpeed, float vSpeed);
    ~CKMovingTexture() override;

    void Update(float dt) override;
    void Apply2D(const ScreenVertex* src, ScreenVertex* dst, int count) override;
    void Apply3D(const MeshVertex* src, MeshVertex* dst, int count) override;

    void SetFade(bool on, float speed);
    float GetAlpha() const { return m_Alpha; }
    void SetAlpha(float alpha);
    void SetAlphaMax(float max) { m_AlphaMax = max; }
    float GetAlphaMax() const { return m_AlphaMax; }
    bool IsFading() const { return m_Fade != 0; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetUSpeed() const { return m_USpeed; }
    float GetVSpeed() const { return m_VSpeed; }
    float GetUOffset() const { return m_UOffset; }
    float GetVOffset() const { return m_VOffset; }
    // White with the current alpha, as written to faded vertices.
    uint32_t GetColour() const;

private:
    float m_USpeed;
    float m_VSpeed;
    float m_UOffset = 0.0f;
    float m_VOffset = 0.0f;
    uint8_t m_Fade = 0;
    float m_FadeSpeed = 100.0f;
    float m_Alpha = 255.0f;
    float m_AlphaMax = 255.0f;
};

// "movingtex" (u speed, v speed) or "anim" (columns, rows, frames per
// second), the type word in any letter case; null for any other word, for
// too few parameters and for an atlas of less than one column or row. The
// caller owns the effect.
CKVertexEffect* CreateVertexEffect(const std::string& type, const std::vector<std::string>& params);
