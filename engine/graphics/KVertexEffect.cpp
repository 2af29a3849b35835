/*
 * Animates the texture coordinates, and optionally the vertex alpha, of a batch of vertices each
 * frame. The factory builds an effect from a type word and its text parameters. The owner then
 * calls Update with the frame time to advance the effect's clock, and Apply2D or Apply3D to
 * rewrite screen or mesh vertices from the current state. CKAnimatedTexture steps through the
 * cells of a columns-by-rows atlas using per-cell offset tables built once. CKMovingTexture
 * scrolls the coordinates by a wrapped offset and can fade a white colour's alpha.
 */
#include "engine/graphics/KVertexEffect.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/KParser.h"

CKVertexEffect::CKVertexEffect(const std::string& type, const std::vector<std::string>& params)
    : m_Type(type), m_Params(params) {}

CKVertexEffect::~CKVertexEffect() = default;

// ------------------------------------------------------------ CKAnimatedTexture

CKAnimatedTexture::CKAnimatedTexture(const std::string& type, const std::vector<std::string>& params, int columns,
                                     int rows, float fps)
    : CKVertexEffect(type, params),
      m_Columns(columns < 1 ? 1 : columns),
      m_Rows(rows < 1 ? 1 : rows),
      m_Fps(fps) {
    m_UScale = 1.0f / static_cast<float>(m_Columns);
    m_VScale = 1.0f / static_cast<float>(m_Rows);
    m_FrameCount = static_cast<uint32_t>(m_Columns) * static_cast<uint32_t>(m_Rows);
    // One offset pair per cell, in row-major order: with 4 columns and 2 rows, cell 5 is row 1,
    // column 1, at u 0.25 and v 0.5.
    m_UOffsets = new float[m_FrameCount];
    m_VOffsets = new float[m_FrameCount];
    for (int r = 0; r < m_Rows; ++r)
        for (int c = 0; c < m_Columns; ++c) {
            const int k = r * m_Columns + c;
            m_UOffsets[k] = static_cast<float>(c) * (1.0f / static_cast<float>(m_Columns));
            m_VOffsets[k] = static_cast<float>(r) * (1.0f / static_cast<float>(m_Rows));
        }
}

CKAnimatedTexture::~CKAnimatedTexture() {
    delete[] m_UOffsets;
    delete[] m_VOffsets;
}

float CKAnimatedTexture::GetUOffset(int frame) const {
    // Frames outside 0 to FrameCount-1 read as offset 0 rather than indexing past the tables.
    return frame >= 0 && static_cast<uint32_t>(frame) < m_FrameCount ? m_UOffsets[frame] : 0.0f;
}

float CKAnimatedTexture::GetVOffset(int frame) const {
    return frame >= 0 && static_cast<uint32_t>(frame) < m_FrameCount ? m_VOffsets[frame] : 0.0f;
}

void CKAnimatedTexture::Update(float dt) {
    if (!m_Finished) {
        m_Elapsed += dt;
        const float product = m_Elapsed * m_Fps;  // single precision, as stored
        // At 10 fps after 1.3 s the product is 13, and fmod(13, 8) gives frame 5 of an 8-cell
        // atlas; at -10 fps after 0.3 s, fmod gives -3 and the next step adds 8, again giving 5.
        const double frames = static_cast<double>(product);
        // Far out of range (a huge clock or a negative rate) the frame
        // number would not fit an integer; fold it into the cycle first.
        const double cycle = std::fmod(std::trunc(frames), static_cast<double>(m_FrameCount));
        int frame = std::isfinite(cycle) ? static_cast<int>(cycle) : 0;
        if (frame < 0) frame += static_cast<int>(m_FrameCount);
        m_CurrentFrame = frame;
    }
    // Tested after the frame is set, so a play-once effect stops once the clock reaches the last
    // frame: 8 cells at 10 fps finish at 0.7 s, and from then on the clock no longer advances.
    if (m_PlayOnce && static_cast<float>(m_FrameCount - 1) <= m_Elapsed * m_Fps) m_Finished = 1;
}

void CKAnimatedTexture::Apply2D(const ScreenVertex*, ScreenVertex* dst, int count) {
    // src is not read, so dst must already hold the whole-quad coordinates; they are scaled into
    // one cell and shifted to it, so u 1.0 on 4 columns at frame 5 becomes 0.25 + 0.25 = 0.5.
    if (m_Finished) m_CurrentFrame = static_cast<int32_t>(m_FrameCount) - 1;
    const float uo = m_UOffsets[m_CurrentFrame], vo = m_VOffsets[m_CurrentFrame];
    for (int i = 0; i < count; ++i) {
        dst[i].u = dst[i].u * (1.0f / static_cast<float>(m_Columns)) + uo;
        dst[i].v = dst[i].v * (1.0f / static_cast<float>(m_Rows)) + vo;
    }
}

void CKAnimatedTexture::Apply3D(const MeshVertex*, MeshVertex* dst, int count) {
    if (m_Finished) m_CurrentFrame = static_cast<int32_t>(m_FrameCount) - 1;
    const float uo = m_UOffsets[m_CurrentFrame], vo = m_VOffsets[m_CurrentFrame];
    for (int i = 0; i < count; ++i) {
        dst[i].u0 = dst[i].u0 * (1.0f / static_cast<float>(m_Columns)) + uo;
        dst[i].v0 = dst[i].v0 * (1.0f / static_cast<float>(m_Rows)) + vo;
    }
}

// -------------------------------------------------------------- CKMovingTexture

CKMovingTexture::CKMovingTexture(const std::string& type, const std::vector<std::string>& params, float uSpeed,
                                 float vSpeed)
    : CKVertexEffect(type, params), m_USpeed(uSpeed), m_VSpeed(vSpeed) {}

CKMovingTexture::~CKMovingTexture() = default;

// The flag decides both whether Update moves the alpha and whether Apply writes the colour;
// SetAlpha also turns it on.
void CKMovingTexture::SetFade(bool on, float speed) {
    m_Fade = on ? 1 : 0;
    m_FadeSpeed = speed;
}

void CKMovingTexture::SetAlpha(float alpha) {
    m_Alpha = alpha;
    m_Fade = 1;
}

namespace {
// Keeps an offset within [0, 1]; exactly 0 and 1 stay. Offsets that are not
// finite (an absurd speed) restart at 0 rather than looping forever.
float Wrap(float offset) {
    if (!std::isfinite(offset)) return 0.0f;
    // For example, 2.3 loses ceil(1.3) = 2 and becomes 0.3.
    if (offset > 1.0f || offset < 0.0f) {
        // Whole turns at once: the same result as subtracting 1 until the
        // value is in range, without a loop whose length depends on it.
        if (offset > 1.0f) offset -= std::ceil(offset - 1.0f);
        // For example, -0.25 gains ceil(0.25) = 1 and becomes 0.75.
        if (offset < 0.0f) offset += std::ceil(-offset);
    }
    return offset;
}
}  // namespace

void CKMovingTexture::Update(float dt) {
    if (m_Fade) {
        // Alpha moves by FadeSpeed per second, clamped to 0..AlphaMax: at speed -100, 255 falls to
        // 205 after 0.5 s, while the default positive speed leaves a full alpha where it is.
        m_Alpha = m_Alpha + m_FadeSpeed * dt;
        if (m_Alpha < 0.0f) m_Alpha = 0.0f;
        if (m_Alpha > m_AlphaMax) m_Alpha = m_AlphaMax;
    }
    m_UOffset = Wrap(m_UOffset + m_USpeed * dt);
    m_VOffset = Wrap(m_VOffset + m_VSpeed * dt);
}

uint32_t CKMovingTexture::GetColour() const {
    float a = m_Alpha;
    // A NaN alpha fails this comparison and becomes 0; 128.7 truncates to 128, giving 0x80FFFFFF,
    // with the alpha in the top byte.
    if (!(a >= 0.0f)) a = 0.0f;
    if (a > 255.0f) a = 255.0f;
    return (static_cast<uint32_t>(static_cast<int>(a)) << 24) | 0x00FFFFFFu;
}

void CKMovingTexture::Apply2D(const ScreenVertex* src, ScreenVertex* dst, int count) {
    const uint32_t colour = GetColour();
    for (int i = 0; i < count; ++i) {
        // Output is always source plus offset, so the shift never builds up in the vertices;
        // diffuse is replaced only while fading.
        dst[i].u = src[i].u + m_UOffset;
        dst[i].v = src[i].v + m_VOffset;
        if (m_Fade) dst[i].diffuse = colour;
    }
}

void CKMovingTexture::Apply3D(const MeshVertex* src, MeshVertex* dst, int count) {
    const uint32_t colour = GetColour();
    for (int i = 0; i < count; ++i) {
        dst[i].u0 = src[i].u0 + m_UOffset;
        dst[i].v0 = src[i].v0 + m_VOffset;
        if (m_Fade) dst[i].diffuse = colour;
    }
}

// ------------------------------------------------------------------- factory

CKVertexEffect* CreateVertexEffect(const std::string& type, const std::vector<std::string>& params) {
    // Matched on a lower-cased copy while the effect keeps the type as given; parameters go
    // through atof and atoi, so non-numeric text reads as 0.
    std::string word = type;
    ToLower(word);
    if (word == "movingtex") {
        if (params.size() < 2) return nullptr;
        return new CKMovingTexture(type, params, static_cast<float>(std::atof(params[0].c_str())),
                                   static_cast<float>(std::atof(params[1].c_str())));
    }
    if (word == "anim") {
        if (params.size() < 3) return nullptr;
        const int columns = std::atoi(params[0].c_str());
        const int rows = std::atoi(params[1].c_str());
        // An atlas of no cells would divide by zero in every frame.
        if (columns < 1 || rows < 1) return nullptr;
        // The offset tables hold columns x rows entries.
        if (static_cast<long long>(columns) * rows > (1 << 20)) return nullptr;
        return new CKAnimatedTexture(type, params, columns, rows,
                                     static_cast<float>(std::atof(params[2].c_str())));
    }
    return nullptr;
}
