// Opaque screen rectangles drawn as copies.
//
// The software rasterizer shades every pixel of a textured rectangle at
// every draw, filtering four texels for each, even where the rectangle is
// the same picture frame after frame at another whole-pixel position (a
// level's sky, scrolled by whole pixels). Such a
// rectangle, written without blending (or with a blend that keeps every
// source pixel), opaque white, upright, with its edges on the half-pixel
// lines the engine puts them on, is a pure function of its size and
// texture coordinates: its pixels are shaded once, by the same program and
// state, into a texture of the size it covers, and every draw of it is a
// copy of that picture to the target (glBlitFramebuffer, one texel to one
// pixel without filtering, which Mesa does as a memory copy: on a level's
// sky about 0.25 ms a frame against 1.6 shaded). A picture is kept while
// its source texture's pixels, its size, coordinates and the states that
// shade it stay the same, and given up when no draw has wanted it for a
// while; it is made only for a rectangle drawn again in a later scene,
// whether scrolled or where it was (a screen's background: the main menu's
// frame costs less than half as much with it copied).
// A rectangle at a fractional offset (a shaken screen) is shaded as drawn.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/graphics/D3D9GLDevice.h"

namespace qmgl {

namespace {

// Pictures kept or rectangles noted at once (a level's sky needs one: both
// tiles of a layer show the same picture), and the scenes a picture stays
// unwanted before it is given up (a second at 60 frames a second).
constexpr size_t kMaxCopyPictures = 4;
constexpr unsigned kCopyPictureIdleScenes = 60;

// Rectangles smaller than this are shaded as drawn: a picture for each
// would cost more to keep than the copy saves; larger than this, the
// picture would hold more memory than a frame is worth (a level's sky
// tile is about half a million pixels).
constexpr long long kMinCopyPixels = 64 * 64;
constexpr long long kMaxCopyPixels = 2048 * 1024;

// A rectangle's edge on a half-pixel line, as the engine places windows
// at whole-pixel positions; its first covered pixel in `first`.
bool OnHalfPixel(float edge, int& first) {
    const float whole = edge + 0.5f;
    if (!(std::fabs(whole) < 1e6f) || whole != std::floor(whole)) return false;
    first = (int)whole;
    return true;
}

// Whether the texture bound to the current unit keeps 8 bits in each of
// its colour channels at level 0.
bool HoldsEightBitChannels() {
    for (GLenum channel : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE}) {
        GLint bits = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, channel, &bits);
        if (bits < 8) return false;
    }
    return true;
}

}  // namespace

bool GLDevice::StateDrawsCopies() const {
    if (!m_DrawCopies || m_VS || m_PS || m_FVF != (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1) || !m_RenderTarget)
        return false;
    // The picture is copied over the whole covered area: the viewport must
    // not clip it, nor depth, stencil, the alpha test or a write mask.
    const D3DFORMAT format = m_RenderTarget->texture->format;
    if (m_Viewport.X != 0 || m_Viewport.Y != 0 || (int)m_Viewport.Width != m_RenderTarget->Width() ||
        (int)m_Viewport.Height != m_RenderTarget->Height() ||
        (format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8))
        return false;
    if (m_RS[D3DRS_ALPHATESTENABLE] || m_RS[D3DRS_FOGENABLE] || m_RS[D3DRS_STENCILENABLE] ||
        (m_RS[D3DRS_ZENABLE] && m_DepthSurface) || m_RS[D3DRS_CULLMODE] != D3DCULL_NONE ||
        m_RS[D3DRS_FILLMODE] != D3DFILL_SOLID || (m_RS[D3DRS_COLORWRITEENABLE] & 0xF) != 0xF)
        return false;
    // One texture through stage 0 by the draw's own coordinates.
    const DWORD* st = m_TSS[0];
    if (st[D3DTSS_COLOROP] == D3DTOP_DISABLE || st[D3DTSS_TEXCOORDINDEX] != 0 ||
        st[D3DTSS_TEXTURETRANSFORMFLAGS] != 0 || m_TSS[1][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        return false;
    const GLTexture* t = AsFlatGL(m_Textures[0]);
    return t && t->upload != 0 && !(t->usage & D3DUSAGE_RENDERTARGET) && t != m_RenderTarget->texture &&
           (t->levels == 1 || m_SS[0][D3DSAMP_MIPFILTER] == D3DTEXF_NONE);
}

const CopyPicture* GLDevice::FindCopyPicture(const CopyRect& r) {
    CopyPicture::Key key;
    std::memset(&key, 0, sizeof key);
    key.upload = AsFlatGL(m_Textures[0])->upload;
    key.width = r.x1 - r.x0;
    key.height = r.y1 - r.y0;
    key.u[0] = r.shape.u0, key.u[1] = r.shape.u1, key.v[0] = r.shape.v0, key.v[1] = r.shape.v1;
    std::memcpy(key.sampler, m_SS[0], sizeof key.sampler);
    std::memcpy(key.stages, m_TSS, sizeof key.stages);
    key.textureFactor = m_RS[D3DRS_TEXTUREFACTOR];
    for (CopyPicture& p : m_CopyPictures) {
        if (std::memcmp(&p.key, &key, sizeof key) != 0) continue;
        // Drawn again in a later scene: worth a picture now.
        const bool again = p.lastScene != m_Ctx->scenes;
        p.lastScene = m_Ctx->scenes;
        if (p.texture || !again) return p.texture ? &p : nullptr;
        if (MakeCopyPicture(p, r)) return &p;
        DropCopyPicture(p);
        return nullptr;
    }
    if (m_CopyPictures.size() >= kMaxCopyPictures) {
        auto oldest =
            std::min_element(m_CopyPictures.begin(), m_CopyPictures.end(),
                             [](const CopyPicture& a, const CopyPicture& b) { return a.lastScene < b.lastScene; });
        // Never one this draw holds already.
        if (oldest->lastScene == m_Ctx->scenes) return nullptr;
        DropCopyPicture(*oldest);
        m_CopyPictures.erase(oldest);
    }
    // A rectangle drawn once (a fade's single frame) would cost its picture
    // and more: the first sighting is only noted, and shaded as drawn, until
    // it is drawn again in a later scene.
    CopyPicture& p = m_CopyPictures.emplace_back();
    p.key = key;
    p.lastScene = m_Ctx->scenes;
    return nullptr;
}

void GLDevice::DropCopyPicture(CopyPicture& p) {
    if (!p.texture) return;
    // A texture still attached to a framebuffer keeps its storage after it
    // is deleted, until the attachment goes.
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_CopyFBO);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read);
    glDeleteTextures(1, &p.texture);
    p.texture = 0;
}

bool GLDevice::MakeCopyPicture(CopyPicture& p, const CopyRect& r) {
    m_CopyPicturesMade++;
    const int width = p.key.width, height = p.key.height;
    glGenTextures(1, &p.texture);
    glActiveTexture(kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, p.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Stored blue first, as the window's pixels are, and in the very layout
    // of the window: Mesa copies a picture into the window as memory only
    // where the two layouts agree, and runs a compiled sampling program for
    // every pixel otherwise. The base format with the layout given lets the
    // driver take the given one (llvmpipe then keeps blue first); the sized
    // GL_RGBA8 makes it red first. Channels of fewer than 8 bits would
    // not hold the shaded picture: then the sized format is asked for.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    if (!HoldsEightBitChannels())
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);

    // The draw's own corners, moved by whole pixels to the picture's
    // corner, shaded by the program and states the draw itself would use.
    std::vector<uint8_t> corners(6 * kScreenVertexStride);
    for (int i = 0; i < 6; i++) {
        uint8_t* v = corners.data() + i * kScreenVertexStride;
        std::memcpy(v, r.corner[i], kScreenVertexStride);
        float xy[2];
        std::memcpy(xy, v, 8);
        xy[0] -= (float)r.x0;
        xy[1] -= (float)r.y0;
        std::memcpy(v, xy, 8);
    }
    glBindBuffer(GL_ARRAY_BUFFER, m_UPBuffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)corners.size(), corners.data(), GL_STREAM_DRAW);
    bool shaded = PrepareDraw(m_UPBuffer, 0, kScreenVertexStride, VertexSpan{corners.data(), 6});
    auto prog = std::find_if(m_Programs.begin(), m_Programs.end(),
                             [&](const auto& entry) { return entry.second.id == m_CurrentProgram; });
    // Without the program's entry its target uniforms cannot be set: the
    // picture is not made and the rectangle is shaded as drawn.
    shaded = shaded && prog != m_Programs.end();
    if (shaded) {
        if (!m_CopyFBO) glGenFramebuffers(1, &m_CopyFBO);
        glBindFramebuffer(GL_FRAMEBUFFER, m_CopyFBO);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, p.texture, 0);
        glViewport(0, 0, width, height);
        glDisable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Rows top first, as in a texture target.
        const float viewport[4] = {0, 0, (float)width, (float)height}, flip = 1.0f;
        GLint at = prog->second.Changed("qm_Viewport", viewport, sizeof viewport);
        if (at >= 0) glUniform4fv(at, 1, viewport);
        at = prog->second.Changed("qm_TargetFlip", &flip, sizeof flip);
        if (at >= 0) glUniform1f(at, flip);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    ForgetOutputState();
    m_Dirty |= kDirtyVertexUniforms;
    BindTargets();
    return shaded;
}

bool GLDevice::DrawAsCopies(INT baseVertex, size_t indexOffset, GLsizei count, bool wide) {
    if (count <= 0 || count % 6 != 0 || m_StreamStride != kScreenVertexStride || !StateDrawsCopies()) return false;
    const uint8_t* indices = m_Indices->Data() + indexOffset;
    const uint8_t* vertices = m_Stream->Data() + m_StreamOffset;
    const size_t available = (m_Stream->Size() - m_StreamOffset) / kScreenVertexStride;
    std::vector<CopyRect> rects((size_t)count / 6);
    for (size_t q = 0; q < rects.size(); q++) {
        CopyRect& r = rects[q];
        for (int i = 0; i < 6; i++) {
            const size_t x = ReadIndex(indices, q * 6 + (size_t)i, wide) + (size_t)baseVertex;
            if (x >= available) return false;
            r.corner[i] = vertices + x * kScreenVertexStride;
        }
        float zw[2];
        std::memcpy(zw, r.corner[0] + 8, 8);
        const VertexSpan one{r.corner[0], 1};
        if (!ReadUprightRect(r.corner, r.shape) || !OnHalfPixel(r.shape.x0, r.x0) || !OnHalfPixel(r.shape.x1, r.x1) ||
            !OnHalfPixel(r.shape.y0, r.y0) || !OnHalfPixel(r.shape.y1, r.y1) || !(zw[0] >= 0.0f && zw[0] <= 1.0f) ||
            !(zw[1] > 0.0f && std::isfinite(zw[1])) || !DiffuseIsWhite(one, kScreenVertexStride) ||
            (m_RS[D3DRS_ALPHABLENDENABLE] && !BlendKeepsSource(one, kScreenVertexStride)))
            return false;
        const long long pixels = (long long)(r.x1 - r.x0) * (r.y1 - r.y0);
        if (pixels < kMinCopyPixels || pixels > kMaxCopyPixels) return false;
    }

    const int targetW = m_RenderTarget->Width(), targetH = m_RenderTarget->Height();
    // Every rectangle's picture first: a draw is copied whole or shaded whole.
    std::vector<const CopyPicture*> pictures;
    for (const CopyRect& r : rects) pictures.push_back(FindCopyPicture(r));
    if (std::find(pictures.begin(), pictures.end(), nullptr) != pictures.end()) return false;
    if (m_RenderTarget == m_BackBuffer) NoteBackBufferRead();
    BindTargets();
    for (size_t i = 0; i < rects.size(); i++) {
        const CopyRect& r = rects[i];
        const CopyPicture* p = pictures[i];
        m_CopiedRects++;
        const int x0 = std::max(r.x0, 0), x1 = std::min(r.x1, targetW);
        const int y0 = std::max(r.y0, 0), y1 = std::min(r.y1, targetH);
        if (x0 >= x1 || y0 >= y1) continue;
        // The picture's rows are top first, the window's bottom first: there
        // the copy names its target rows mirrored.
        const bool window = TargetIsWindow();
        const int from = y0 - r.y0, rows = y1 - y0;
        const int to0 = window ? targetH - y0 : y0, to1 = window ? targetH - y1 : y1;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_CopyFBO);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, p->texture, 0);
        glBlitFramebuffer(x0 - r.x0, from, x1 - r.x0, from + rows, x0, to0, x1, to1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    BindTargets();
    return true;
}

void GLDevice::ForgetIdleCopyPictures() {
    if (m_CopyPictures.empty() || !MakeCurrent()) return;
    auto idle = [&](const CopyPicture& p) { return m_Ctx->scenes - p.lastScene > kCopyPictureIdleScenes; };
    for (CopyPicture& p : m_CopyPictures)
        if (idle(p)) DropCopyPicture(p);
    m_CopyPictures.remove_if(idle);
}

}  // namespace qmgl
