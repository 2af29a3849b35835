// What every part of the OpenGL device shares: the GL context that its
// objects keep alive, the pixel formats, the shader compiler and the last
// shader log. Internal to the platform layer.
#pragma once
#include <epoxy/gl.h>
#include <SDL.h>

#include <string>
#include <vector>

#include "platform/graphics/D3D9.h"

namespace qmgl {

// The log of the last failed shader compile or link (PlatformGetLastShaderLog).
extern thread_local std::string g_ShaderLog;

// Texture uploads bind on a unit that drawing never uses, so that the
// drawing units keep what the device last bound there.
constexpr GLenum kUploadUnit = GL_TEXTURE0 + 16;

// The GL context outlives the device while any of its resources lives:
// Direct3D lets resources be released after their device, and the engine
// does so (the blur surfaces go after the device).
class GLTexture;

struct SharedContext {
    SDL_Window* window = nullptr;
    Uint32 windowId = 0;
    SDL_GLContext context = nullptr;
    int refs = 1;
    // Counts deleted textures: a deleted texture leaves the units it was
    // bound to, so the device's record of bound textures goes stale.
    unsigned textureDeletions = 0;
    // Counts deleted buffers: GL detaches a deleted buffer from the vertex
    // array, and a new buffer may take its name.
    unsigned bufferDeletions = 0;
    // The live textures made from a source, which the device can evict.
    std::vector<GLTexture*> sourced;
    // Scenes the device has ended so far (from 1, so that 0 marks a texture
    // never set); a texture brought in on its own counts itself in the
    // current one.
    unsigned scenes = 1;
    // Makes the context current; false once the window or the video
    // subsystem is gone (then GL objects are left to the process's end).
    bool Use() {
        if (!context || !(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) return false;
        if (SDL_GetWindowFromID(windowId) != window) return false;
        if (SDL_GL_GetCurrentContext() != context) SDL_GL_MakeCurrent(window, context);
        return true;
    }
    void AddRef() { refs++; }
    void Release() {
        if (--refs > 0) return;
        if (context && (SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) {
            if (SDL_GL_GetCurrentContext() == context && SDL_GetWindowFromID(windowId) == window)
                SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
        }
        delete this;
    }
};

// Held by every GL object: keeps the context alive until the object's own
// destructor has run.
class ContextUser {
public:
    explicit ContextUser(SharedContext* c) : ctx(c) { ctx->AddRef(); }
    ~ContextUser() { ctx->Release(); }
    ContextUser(const ContextUser&) = delete;
    ContextUser& operator=(const ContextUser&) = delete;
    SharedContext* ctx;
};

struct GLFormat {
    GLenum internal = 0, format = 0, type = 0;
    bool forceOpaque = false;
};

inline bool FormatToGL(D3DFORMAT f, GLFormat& out) {
    switch (f) {
    case D3DFMT_A8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false}; return true;
    case D3DFMT_X8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, true}; return true;
    case D3DFMT_R5G6B5: out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false}; return true;
    case D3DFMT_X1R5G5B5: out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true}; return true;
    case D3DFMT_A1R5G5B5: out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false}; return true;
    case D3DFMT_A4R4G4B4: out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false}; return true;
    case D3DFMT_A8: out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false}; return true;
    default: return false;
    }
}

// Formats whose samples lie within 0..1 in every channel (normalized
// unsigned: every format the device stores today), so that clamping a
// sample to that range changes nothing.
inline bool SamplesWithinUnitRange(D3DFORMAT f) {
    GLFormat gl;
    return FormatToGL(f, gl);
}

// Formats whose alpha is not stored: it reads as opaque.
inline bool HasAlpha(D3DFORMAT f) {
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_A4R4G4B4 || f == D3DFMT_A8;
}

inline void ColorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 0xff) / 255.0f;
    out[1] = ((c >> 8) & 0xff) / 255.0f;
    out[2] = (c & 0xff) / 255.0f;
    out[3] = ((c >> 24) & 0xff) / 255.0f;
}

// Compiles one shader; 0 with the driver's log on failure.
GLuint CompileShader(GLenum type, const std::string& source, std::string& log);

}  // namespace qmgl
