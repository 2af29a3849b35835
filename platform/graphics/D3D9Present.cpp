// The OpenGL device's targets, Clear, Present and read-back.
//
// The back buffer lives in one of two places. Straight in the window's own
// framebuffer when the window shows it one to one in the same pixel format:
// a frame then costs no copy at all. Otherwise (the window has another size,
// as in full screen where the display could not switch, or a frame drew over
// the previous one, as motion blur does) it is a texture that Present scales
// into the window with its aspect kept and black bars around it. Direct3D
// leaves the back buffer undefined after a discarding Present, but the
// engine's motion blur draws over the last composite: a draw into the back
// buffer that a full clear did not start since the last Present moves the
// back buffer into its texture for good, with the window's pixels copied.
// Textures are stored top row first, as Direct3D addresses them; the window
// is bottom row first, so drawing there mirrors rows (qm_TargetFlip).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/graphics/D3D9GLDevice.h"
#include "platform/system/Win32Window.h"

namespace qmgl {

bool GLDevice::TargetIsWindow() const {
    return m_Direct && m_RenderTarget == m_BackBuffer && (!m_DepthSurface || m_DepthSurface == m_AutoDepth);
}

void GLDevice::BindTargets() {
    if (m_Direct && m_RenderTarget == m_BackBuffer && !TargetIsWindow()) LeaveWindow(true);
    if (TargetIsWindow()) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_FBO);
    if (!m_TargetsDirty) return;
    m_TargetsDirty = false;
    if (m_DepthSurface == m_AutoDepth) StoreAutoDepth(true);
    GLSurface* rt = m_RenderTarget;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt ? rt->texture->id : 0,
                           rt ? rt->level : 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              m_DepthSurface ? m_DepthSurface->depth : 0);
}

void GLDevice::ReadWindowFormat() {
    GLint bits[5] = {};
    const GLenum what[5] = {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                            GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                            GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (int i = 0; i < 5; i++)
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, i < 3 ? GL_BACK_LEFT : i == 3 ? GL_DEPTH : GL_STENCIL,
                                              what[i], &bits[i]);
    glBindFramebuffer(GL_FRAMEBUFFER, m_FBO);
    m_WindowAllowed = m_PP.BackBufferFormat == D3DFMT_X8R8G8B8 && bits[0] == 8 && bits[1] == 8 && bits[2] == 8;
    m_WindowHasDepth = bits[3] >= 16 && bits[4] >= 8;
}

void GLDevice::LeaveWindow(bool forGood) {
    m_Direct = false;
    if (forGood) m_WindowAllowed = false;
    // The window's pixels (and depth) become the texture's, rows mirrored.
    const GLint w = (GLint)m_PP.BackBufferWidth, h = (GLint)m_PP.BackBufferHeight;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_FBO);
    StoreAutoDepth(true);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_BackBufferTexture->id, 0);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              m_AutoDepth ? m_AutoDepth->depth : 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (m_AutoDepth && m_WindowHasDepth) {
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_FBO);
    m_TargetsDirty = true;
    // The masks changed, and draws no longer go to the window.
    ForgetOutputState();
    m_Dirty |= kDirtyTarget;
}

void GLDevice::StoreAutoDepth(bool store) {
    if (!m_AutoDepth || store == m_AutoDepthStored) return;
    // A renderbuffer's storage is given anew (its contents undefined): it
    // is dropped only while the back buffer is the window's, where nothing
    // has ever drawn into it, and a whole clear waits for the first draw
    // that tests depth anyway.
    m_AutoDepthStored = store;
    glBindRenderbuffer(GL_RENDERBUFFER, m_AutoDepth->depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, store ? (GLsizei)m_PP.BackBufferWidth : 0,
                          store ? (GLsizei)m_PP.BackBufferHeight : 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

void GLDevice::NoteBackBufferRead() {
    if (m_Direct && !m_BackBufferFresh && TargetIsWindow()) {
        LeaveWindow(true);
        BindTargets();
    }
}

int GLDevice::TargetRow(int y, int height) const {
    return TargetIsWindow() ? (int)m_PP.BackBufferHeight - y - height : y;
}

void GLDevice::LeaveWindowForDepth() {
    if (m_WindowHasDepth || !TargetIsWindow()) return;
    LeaveWindow(true);
    BindTargets();
}

void GLDevice::ClearDepthNow(GLSurface* depth) {
    if (!depth || !depth->clearPending) return;
    if (depth == m_AutoDepth) LeaveWindowForDepth();
    depth->clearPending = false;
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearDepth(depth->clearZ);
    glClearStencil((GLint)depth->clearStencil);
    glDisable(GL_SCISSOR_TEST);
    glClear(depth->clearMask);
    ForgetOutputState();
}

HRESULT GLDevice::Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if (!(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return D3DERR_INVALIDCALL;
    if (((flags & D3DCLEAR_ZBUFFER) || (flags & D3DCLEAR_STENCIL)) && !m_DepthSurface) return D3DERR_INVALIDCALL;
    MakeCurrent();
    const RECT* r = static_cast<const RECT*>(rects);
    const bool whole = (count == 0 || !r) && m_Viewport.X == 0 && m_Viewport.Y == 0 && m_RenderTarget &&
                       (int)m_Viewport.Width >= m_RenderTarget->Width() &&
                       (int)m_Viewport.Height >= m_RenderTarget->Height();
    // A partial clear of depth or stencil writes them now, so they must have
    // a buffer.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !whole && m_DepthSurface == m_AutoDepth)
        LeaveWindowForDepth();
    if (m_RenderTarget == m_BackBuffer && (flags & D3DCLEAR_TARGET)) {
        // A whole clear starts a frame that needs nothing of the last one.
        if (whole) m_BackBufferFresh = true;
        else NoteBackBufferRead();
    }
    BindTargets();
    GLbitfield depthMask = 0;
    if (flags & D3DCLEAR_ZBUFFER) depthMask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL) depthMask |= GL_STENCIL_BUFFER_BIT;
    if (depthMask && whole) {
        // Depth and stencil are cleared when a draw first tests or writes
        // them: a frame that never does costs no clear.
        if (m_DepthSurface->clearPending && m_DepthSurface->clearMask != depthMask) ClearDepthNow(m_DepthSurface);
        m_DepthSurface->clearPending = true;
        m_DepthSurface->clearMask = depthMask;
        m_DepthSurface->clearZ = z;
        m_DepthSurface->clearStencil = stencil;
        depthMask = 0;
    } else if (depthMask) {
        ClearDepthNow(m_DepthSurface);
    }
    GLbitfield mask = depthMask | ((flags & D3DCLEAR_TARGET) ? GL_COLOR_BUFFER_BIT : 0);
    if (!mask) return S_OK;
    float c[4];
    ColorToFloats(color, c);
    bool alpha = m_RenderTarget && HasAlpha(m_RenderTarget->texture->format);
    glClearColor(c[0], c[1], c[2], alpha ? c[3] : 1.0f);
    glClearDepth(z);
    glClearStencil((GLint)stencil);
    ForgetOutputState();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    if (whole) {
        glDisable(GL_SCISSOR_TEST);
        glClear(mask);
        return S_OK;
    }
    glEnable(GL_SCISSOR_TEST);
    if (count == 0 || !r) {
        glScissor((GLint)m_Viewport.X, TargetRow((int)m_Viewport.Y, (int)m_Viewport.Height),
                  (GLsizei)m_Viewport.Width, (GLsizei)m_Viewport.Height);
        glClear(mask);
    } else {
        for (DWORD i = 0; i < count; i++) {
            if (r[i].right <= r[i].left || r[i].bottom <= r[i].top) continue;
            glScissor(r[i].left, TargetRow(r[i].top, r[i].bottom - r[i].top), r[i].right - r[i].left,
                      r[i].bottom - r[i].top);
            glClear(mask);
        }
    }
    glDisable(GL_SCISSOR_TEST);
    return S_OK;
}

HRESULT GLDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    if (m_InScene) return D3DERR_INVALIDCALL;
    // Without its window there is nothing to show the picture in.
    if (!MakeCurrent()) return S_OK;
    const int bw = (int)m_PP.BackBufferWidth, bh = (int)m_PP.BackBufferHeight;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_Window, &dw, &dh);
    // A window that no longer matches takes the picture into the texture
    // while the driver still holds the window's old buffer.
    if (m_Direct && (dw != bw || dh != bh)) LeaveWindow(false);
    if (dw != m_DrawableW || dh != m_DrawableH) {
        // Binding the context again makes the GL driver take the window's
        // new size for the default framebuffer.
        SDL_GL_MakeCurrent(m_Window, nullptr);
        SDL_GL_MakeCurrent(m_Window, m_Context);
        m_DrawableW = dw;
        m_DrawableH = dh;
    }
    if (!m_Direct) {
        // The whole picture, as large as the window allows with its aspect
        // kept, centred on black.
        const double scale = std::min((double)dw / bw, (double)dh / bh);
        const int sw = std::max(1, (int)std::lround(bw * scale)), sh = std::max(1, (int)std::lround(bh * scale));
        const int x0 = (dw - sw) / 2, y0 = (dh - sh) / 2;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_FBO);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_BackBufferTexture->id, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (sw != dw || sh != dh) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glBlitFramebuffer(0, 0, bw, bh, x0, y0 + sh, x0 + sw, y0, GL_COLOR_BUFFER_BIT,
                          sw == bw && sh == bh ? GL_NEAREST : GL_LINEAR);
        // Whoever reads the window at the swap reads the window.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        m_TargetsDirty = true;
        PlatformSetPointerScale((float)bw / (float)sw);
    } else {
        PlatformSetPointerScale(1.0f);
    }
    if (m_Capture) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        std::vector<uint8_t> rgba((size_t)dw * dh * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, dw, dh, GL_BGRA, GL_UNSIGNED_BYTE, rgba.data());
        m_WindowPixels.assign((size_t)dw * dh, 0);
        for (int y = 0; y < dh; y++)
            std::memcpy(&m_WindowPixels[(size_t)y * dw], &rgba[(size_t)(dh - 1 - y) * dw * 4], (size_t)dw * 4);
        m_WindowW = dw;
        m_WindowH = dh;
    }
    SDL_GL_SwapWindow(m_Window);
    m_BackBufferFresh = false;
    // The next frame goes straight into the window when it shows the back
    // buffer one to one.
    if (!m_Direct && m_WindowAllowed && dw == bw && dh == bh) m_Direct = true;
    // The blit changed the masks, and the target may have moved.
    ForgetOutputState();
    m_Dirty |= kDirtyTarget;
    BindTargets();
    return S_OK;
}

HRESULT GLDevice::ReadTarget(int x, int y, int w, int h, D3DCOLOR* out) {
    if (!out || w <= 0 || h <= 0 || !m_RenderTarget) return D3DERR_INVALIDCALL;
    if (x < 0 || y < 0 || x + w > m_RenderTarget->Width() || y + h > m_RenderTarget->Height())
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    BindTargets();
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (TargetIsWindow()) {
        glReadBuffer(GL_BACK);
        std::vector<D3DCOLOR> rows((size_t)w * h);
        glReadPixels(x, TargetRow(y, h), w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
        for (int r = 0; r < h; r++) std::memcpy(out + (size_t)r * w, &rows[(size_t)(h - 1 - r) * w], (size_t)w * 4);
    } else {
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out);
    }
    if (!HasAlpha(m_RenderTarget->texture->format))
        for (int i = 0; i < w * h; i++) out[i] |= 0xFF000000u;
    return S_OK;
}

HRESULT GLDevice::ReadWindow(int x, int y, int w, int h, D3DCOLOR* out, int* dw, int* dh) {
    if (dw) *dw = m_WindowW;
    if (dh) *dh = m_WindowH;
    if (!out || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > m_WindowW || y + h > m_WindowH) return E_FAIL;
    for (int r = 0; r < h; r++)
        std::memcpy(out + (size_t)r * w, &m_WindowPixels[(size_t)(y + r) * m_WindowW + x], (size_t)w * 4);
    return S_OK;
}

}  // namespace qmgl
