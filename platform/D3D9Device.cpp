// Direct3D 9 on OpenGL 3.3 core (epoxy) in an SDL2 window.
//
// The device keeps Direct3D's state block (render, stage and sampler
// states, transforms, material, lights, textures, shaders, constants) and
// turns it into GL state and the uniforms of a fixed-function program at
// each draw. Everything is drawn into framebuffer objects: the back buffer
// is a texture of the configured size that Present stretches onto the
// window. Render targets are stored top row first, as Direct3D addresses
// them, so textures rendered to and textures loaded from files read alike.
#include <epoxy/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/D3D9.h"
#include "platform/DXErr.h"
#include "platform/RefCounted.h"
#include "platform/Win32Window.h"

namespace {

// ---- Error strings ----------------------------------------------------------------
const DXErrorInfo kD3DErrors[] = {
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT", "Wrong texture format"},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND", "Not found"},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA", "More data"},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST", "Device lost"},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE", "Not available"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL", "Invalid call"},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY", "Out of video memory"},
    {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING", "Was still drawing"},
    {MAKE_HRESULT(1, 0x877, 2900), "D3DXERR_CANNOTMODIFYINDEXBUFFER", "Index buffer cannot be modified"},
    {MAKE_HRESULT(1, 0x877, 2905), "D3DXERR_INVALIDDATA", "Data is invalid"},
};
// Hands the table to a registrar object that is built during static initialisation, before main
// runs. The last two codes are put together with MAKE_HRESULT from a severity, a facility and a
// code number.
const DXErrorRegistrar g_Registrar(kD3DErrors);

// Set through PlatformSetDirect3DFactory. While it is null, Direct3DCreate9 makes the OpenGL
// implementation below.
PlatformDirect3DFactory g_Factory = nullptr;
// Holds the compile or link log of the last shader failure on this thread. Shader creation, device
// creation and program linking write it. PlatformGetLastShaderLog returns a pointer into it, which
// lasts until the next write on the same thread.
thread_local std::string g_ShaderLog;

// Texture uploads bind on a unit that drawing never uses, so that the
// drawing units keep what the device last bound there.
constexpr GLenum kUploadUnit = GL_TEXTURE0 + 16;

// The GL context outlives the device while any of its resources lives:
// Direct3D lets resources be released after their device, and the engine
// does so (the blur surfaces go after the device).
struct SharedContext {
    // Use compares the window and its id, so a destroyed window is never taken for the one the
    // context was made on.
    SDL_Window* window = nullptr;
    Uint32 windowId = 0;
    SDL_GLContext context = nullptr;
    // Starts at 1 for the device that creates it. Each ContextUser adds one, and the last Release
    // deletes the GL context and then this object.
    int refs = 1;
    // Counts deleted textures: a deleted texture leaves the units it was
    // bound to, so the device's record of bound textures goes stale.
    unsigned textureDeletions = 0;
    // Makes the context current; false once the window or the video
    // subsystem is gone (then GL objects are left to the process's end).
    bool Use() {
        // With no context (device creation stopped early) or with SDL video shut down, there is
        // nothing to make current.
        if (!context || !(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) return false;
        if (SDL_GetWindowFromID(windowId) != window) return false;
        // Skips the switch when this context is already current.
        if (SDL_GL_GetCurrentContext() != context) SDL_GL_MakeCurrent(window, context);
        return true;
    }
    void AddRef() { refs++; }
    void Release() {
        if (--refs > 0) return;
        // The context is deleted only while SDL video is still up. It is first unbound if it is
        // current on its still-existing window, so no deleted context stays current.
        if (context && (SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) {
            if (SDL_GL_GetCurrentContext() == context && SDL_GetWindowFromID(windowId) == window)
                SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(context);
        }
        // Created with new by GLDevice and freed only here, once the count reaches zero.
        delete this;
    }
};

// Held by every GL object: keeps the context alive until the object's own
// destructor has run.
class ContextUser {
public:
    // Takes a reference when the GL object is constructed.
    explicit ContextUser(SharedContext* c) : ctx(c) { ctx->AddRef(); }
    // Members are destroyed after the owner's destructor body, so that body's GL deletes still
    // find a live context.
    ~ContextUser() { ctx->Release(); }
    ContextUser(const ContextUser&) = delete;
    ContextUser& operator=(const ContextUser&) = delete;
    SharedContext* ctx;
};

struct GLFormat {
    // internal is the GL storage format. format and type describe the system-memory bytes handed
    // to glTexSubImage2D. forceOpaque marks formats whose alpha bits carry no data.
    GLenum internal = 0, format = 0, type = 0;
    bool forceOpaque = false;
};

// Maps a Direct3D texel format to GL upload parameters and returns false for any format not
// listed. Texture creation and device creation reject those formats. Example: D3DFMT_X8R8G8B8 is
// stored as GL_RGBA8 from BGRA bytes, and its unused top byte is made to read as 1.
bool FormatToGL(D3DFORMAT f, GLFormat& out) {
    switch (f) {
    case D3DFMT_A8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false}; return true;
    case D3DFMT_X8R8G8B8: out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, true}; return true;
    case D3DFMT_R5G6B5: out = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false}; return true;
    // X1R5G5B5 shares A1R5G5B5's layout. Only forceOpaque tells them apart.
    case D3DFMT_X1R5G5B5: out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true}; return true;
    case D3DFMT_A1R5G5B5: out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false}; return true;
    case D3DFMT_A4R4G4B4: out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false}; return true;
    // A8 goes into the red channel; GLTexture's constructor then swizzles it to alpha.
    case D3DFMT_A8: out = {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false}; return true;
    default: return false;
    }
}

class GLDevice;

// ---- Textures and surfaces ------------------------------------------------------------
// One mip level (or cube face level) with its system-memory copy.
struct Level {
    // bits stays empty until the first lock, which sizes it width x height x bytes per texel.
    // locked refuses a second lock before the unlock.
    int width = 0, height = 0;
    std::vector<uint8_t> bits;
    bool locked = false;
};

// What plain and cube textures share: the GL texture object, its format and
// the description and upload of a level.
class GLTextureBase {
public:
    // Makes the GL texture and leaves it bound on the upload unit.
    GLTextureBase(SharedContext* c, GLenum t, D3DFORMAT fmt, DWORD use, D3DPOOL p, int levelCount)
        : user(c), target(t), format(fmt), usage(use), pool(p), levels(levelCount), bpp(PlatformFormatBytes(fmt)) {
        // The new texture is left bound on unit 16 so that the derived constructor's glTexImage2D
        // calls define it without touching drawing units 0..15.
        glGenTextures(1, &id);
        glActiveTexture(kUploadUnit);
        glBindTexture(target, id);
    }
    ~GLTextureBase() {
        // Counted even when GL is gone. PrepareDraw forgets its record of bound units whenever any
        // texture dies: a deleted texture leaves its units holding 0, and GL may hand the same
        // name to a new texture, so a record that matches by name could otherwise skip a needed
        // bind.
        user.ctx->textureDeletions++;
        if (user.ctx->Use()) glDeleteTextures(1, &id);
    }
    GLTextureBase(const GLTextureBase&) = delete;
    GLTextureBase& operator=(const GLTextureBase&) = delete;

    // Fills format, type, usage, pool and size. Every other field, multisampling included, is
    // zeroed.
    HRESULT DescribeLevel(int width, int height, D3DSURFACE_DESC* desc) const {
        std::memset(desc, 0, sizeof *desc);
        desc->Format = format;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = usage;
        desc->Pool = pool;
        desc->Width = (UINT)width;
        desc->Height = (UINT)height;
        return S_OK;
    }
    // Copies a level's system-memory bits into the GL image (the texture's
    // target, or a face of a cube).
    void UploadLevel(GLenum image, UINT level, const Level& l) {
        // Binds on the upload unit and unbinds afterwards, so each drawing unit keeps what
        // PrepareDraw's record says it holds.
        user.ctx->Use();
        GLFormat gl;
        FormatToGL(format, gl);
        glActiveTexture(kUploadUnit);
        glBindTexture(target, id);
        // Rows are packed at width x bytes per texel with no padding. A 3-texel R5G6B5 row is 6
        // bytes, which the default 4-byte alignment would misread.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The whole level is sent even when only a rectangle was locked, because LockLevel hands
        // out a pointer into the full level copy.
        glTexSubImage2D(image, (GLint)level, 0, 0, l.width, l.height, gl.format, gl.type, l.bits.data());
        glBindTexture(target, 0);
    }

    // Declared first, so it is constructed before, and destroyed after, this object's GL work.
    ContextUser user;
    GLuint id = 0;
    GLenum target = GL_TEXTURE_2D;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    int levels = 1;
    // Comes from PlatformFormatBytes, which returns 0 for formats it does not list.
    UINT bpp = 4;
};

class GLSurface;

class GLTexture final : public RefCounted<IDirect3DTexture9>, public GLTextureBase {
public:
    GLTexture(SharedContext* ctx, int w, int h, int levelCount, DWORD use, D3DFORMAT fmt, D3DPOOL p);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return (DWORD)levels; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    bool Valid() const { return id != 0; }
    // One Level per mip level, with level 0 at full size. Sizes halve and stop at 1: 8x2 gives
    // 8x2, 4x1, 2x1, 1x1.
    std::vector<Level> data;
};

class GLCubeTexture final : public RefCounted<IDirect3DCubeTexture9>, public GLTextureBase {
public:
    GLCubeTexture(SharedContext* ctx, int edge, int levelCount, DWORD use, D3DFORMAT fmt, D3DPOOL p);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override { return (DWORD)levels; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    // Indexed data[face][level], with faces in the order of GL_TEXTURE_CUBE_MAP_POSITIVE_X + face.
    std::vector<Level> data[6];
    int edge;
};

// Formats whose alpha is not stored: it reads as opaque.
bool HasAlpha(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_A4R4G4B4 || f == D3DFMT_A8; }

// Chooses the cast by GetType. Going through the concrete class moves the pointer from its
// interface base to its GLTextureBase base, which sit at different offsets. Any other resource
// type gives null, and SetTexture rejects it.
GLTextureBase* AsGL(IDirect3DBaseTexture9* t) {
    if (!t) return nullptr;
    if (t->GetType() == D3DRTYPE_TEXTURE) return static_cast<GLTexture*>(static_cast<IDirect3DTexture9*>(t));
    if (t->GetType() == D3DRTYPE_CUBETEXTURE)
        return static_cast<GLCubeTexture*>(static_cast<IDirect3DCubeTexture9*>(t));
    return nullptr;
}

// A colour surface is a level of a texture (the back buffer is a texture of
// the device's own); a depth surface is a renderbuffer.
class GLSurface final : public RefCounted<IDirect3DSurface9> {
public:
    // A colour surface holds a reference on its texture, so the texture outlives every surface
    // taken from it.
    GLSurface(SharedContext* c, GLTexture* tex, int lvl) : user(c), texture(tex), level(lvl) { texture->AddRef(); }
    // A depth surface owns its renderbuffer and has no texture.
    GLSurface(SharedContext* c, GLuint renderbuffer, int w, int h) : user(c), depth(renderbuffer), width(w), height(h) {}
    ~GLSurface() override {
        if (texture) texture->Release();
        // The texture reference is dropped whatever the context state. The renderbuffer is deleted
        // only while the context can still be made current.
        if (depth && user.ctx->Use()) glDeleteRenderbuffers(1, &depth);
    }
    ContextUser user;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        if (texture) return texture->GetLevelDesc((UINT)level, desc);
        std::memset(desc, 0, sizeof *desc);
        // The description always names D3DFMT_D16 with depth-stencil usage, whatever format
        // CreateDepthStencilSurface was given.
        desc->Format = D3DFMT_D16;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = D3DUSAGE_DEPTHSTENCIL;
        desc->Pool = D3DPOOL_DEFAULT;
        desc->Width = (UINT)width;
        desc->Height = (UINT)height;
        return S_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        // Depth surfaces have no system-memory copy to lock.
        if (!texture) return D3DERR_INVALIDCALL;
        return texture->LockRect((UINT)level, locked, rect, flags);
    }
    HRESULT UnlockRect() override {
        if (!texture) return D3DERR_INVALIDCALL;
        return texture->UnlockRect((UINT)level);
    }
    // Colour surfaces take their size from the texture level, depth surfaces from the size they
    // stored.
    int Width() const { return texture ? texture->data[level].width : width; }
    int Height() const { return texture ? texture->data[level].height : height; }

    GLTexture* texture = nullptr;
    int level = 0;
    GLuint depth = 0;
    int width = 0, height = 0;
};

// ---- Buffers ---------------------------------------------------------------------------
template <class Base>
class GLBuffer final : public RefCounted<Base> {
public:
    // m_Shadow is a zeroed system-memory copy of length bytes. The GL store is allocated empty
    // through GL_COPY_WRITE_BUFFER, so creating it changes neither the array-buffer binding nor
    // the element-array binding held by the bound vertex array.
    GLBuffer(SharedContext* c, GLenum target, UINT length, D3DRESOURCETYPE type)
        : user(c), m_Target(target), m_Type(type), m_Shadow(length) {
        glGenBuffers(1, &id);
        glBindBuffer(GL_COPY_WRITE_BUFFER, id);
        glBufferData(GL_COPY_WRITE_BUFFER, length, nullptr, GL_DYNAMIC_DRAW);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    }
    ~GLBuffer() override {
        if (user.ctx->Use()) glDeleteBuffers(1, &id);
    }
    ContextUser user;
    D3DRESOURCETYPE GetType() override { return m_Type; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        // Refuses nested locks and offsets past the end. An offset equal to the size with size 0
        // locks zero bytes.
        if (!data || m_Locked || offset > m_Shadow.size()) return D3DERR_INVALIDCALL;
        // Size 0 means to the end: offset 100 on a 256-byte buffer locks 156 bytes.
        if (size == 0) size = (UINT)m_Shadow.size() - offset;
        // Compares against the bytes remaining rather than offset + size, which could wrap for
        // large values.
        if (size > m_Shadow.size() - offset) return D3DERR_INVALIDCALL;
        m_Locked = true;
        m_LockOffset = offset;
        m_LockSize = size;
        m_Discard = (flags & D3DLOCK_DISCARD) != 0;
        m_ReadOnly = (flags & D3DLOCK_READONLY) != 0;
        *data = m_Shadow.data() + offset;
        return S_OK;
    }
    HRESULT Unlock() override {
        if (!m_Locked) return D3DERR_INVALIDCALL;
        m_Locked = false;
        // A read-only lock changes nothing, so the upload mark stays where it was.
        if (m_ReadOnly) return S_OK;
        // The bytes reach GL when a draw needs them (Sync), so that a
        // buffer locked whole but filled only in part costs only its part.
        if (m_Discard) {
            // Discard: the next Sync re-creates the GL store and sends every byte again from 0.
            m_Orphan = true;
            m_Uploaded = 0;
        } else {
            // Otherwise the upload mark falls back to the lock's offset. Example: marked up to
            // 400, locked at 128, so the next Sync resends from 128 on. Bytes past offset + size
            // are resent too, because the mark is a single end.
            m_Uploaded = std::min(m_Uploaded, (size_t)m_LockOffset);
        }
        return S_OK;
    }
    // Makes bytes [0, end) current in the GL buffer; binds it to target.
    void Sync(GLenum target, size_t end) {
        glBindBuffer(target, id);
        // A caller asking past the end uploads only what the buffer holds.
        end = std::min(end, m_Shadow.size());
        if (m_Orphan) {
            // Re-specifying the store with null data lets GL drop the old contents without waiting
            // for earlier draws that still read them.
            glBufferData(target, (GLsizeiptr)m_Shadow.size(), nullptr, GL_DYNAMIC_DRAW);
            m_Orphan = false;
        }
        if (end > m_Uploaded) {
            // Sends only the stale tail [m_Uploaded, end). Example: with the mark at 0, a draw
            // needing 96 bytes sends 96, and a later draw needing 192 sends bytes 96..192.
            glBufferSubData(target, (GLintptr)m_Uploaded, (GLsizeiptr)(end - m_Uploaded), m_Shadow.data() + m_Uploaded);
            m_Uploaded = end;
        }
    }
    size_t Size() const { return m_Shadow.size(); }
    GLuint id = 0;

private:
    GLenum m_Target;
    D3DRESOURCETYPE m_Type;
    std::vector<uint8_t> m_Shadow;
    bool m_Locked = false, m_Discard = false, m_ReadOnly = false, m_Orphan = false;
    UINT m_LockOffset = 0, m_LockSize = 0;
    // Bytes [0, m_Uploaded) of the GL store match m_Shadow.
    size_t m_Uploaded = 0;
};
typedef GLBuffer<IDirect3DVertexBuffer9> GLVertexBuffer;
typedef GLBuffer<IDirect3DIndexBuffer9> GLIndexBuffer;

// ---- Shaders -----------------------------------------------------------------------------
class GLVertexShader final : public RefCounted<IDirect3DVertexShader9> {
public:
    // Owns a compiled GL shader object. GetProgram links it with a pixel stage and keys the
    // program by its id.
    GLVertexShader(SharedContext* c, GLuint s) : user(c), id(s) {}
    ~GLVertexShader() override {
        if (user.ctx->Use()) glDeleteShader(id);
    }
    ContextUser user;
    GLuint id;
};
class GLPixelShader final : public RefCounted<IDirect3DPixelShader9> {
public:
    GLPixelShader(SharedContext* c, GLuint s) : user(c), id(s) {}
    ~GLPixelShader() override {
        if (user.ctx->Use()) glDeleteShader(id);
    }
    ContextUser user;
    GLuint id;
};

const char* const kVertexPrelude = R"(#version 330 core
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inDiffuse;
layout(location = 3) in vec4 inSpecular;
layout(location = 4) in vec2 inTex0;
layout(location = 5) in vec2 inTex1;
out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vTex0;
out vec2 vTex1;
out vec3 vNormal;
out vec3 vView;
uniform vec4 qm_Viewport;
uniform vec4 qm_VC[256];
vec4 mul(vec4 v, mat4 m) { return m * v; }
vec4 mul(mat4 m, vec4 v) { return v * m; }
vec3 mul(vec3 v, mat3 m) { return m * v; }
vec3 mul(mat3 m, vec3 v) { return v * m; }
#define main qm_main
#line 1
)";

// 1/width in normalised x is half a pixel, since that range spans 2 units over width pixels: for
// 800 pixels, 1/800 is 0.5 pixel.
const char* const kVertexEpilogue = R"(
#undef main
void main()
{
    qm_main();
    // Direct3D clip space to GL: rows stored top first, the half-pixel
    // centre offset, depth 0..w to -w..w.
    gl_Position.y = -gl_Position.y;
    gl_Position.xy += vec2(1.0 / qm_Viewport.z, 1.0 / qm_Viewport.w) * gl_Position.w;
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}
)";

// Declares 2-D samplers 0..7 and cube samplers 0..7. GetProgram ties them to units 0..7 and 8..15,
// so a stage may hold either kind without a clash.
const char* const kPixelPrelude = R"(#version 330 core
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTex0;
in vec2 vTex1;
in vec3 vNormal;
in vec3 vView;
out vec4 oColor;
uniform vec4 qm_PC[256];
uniform sampler2D Sampler0;
uniform sampler2D Sampler1;
uniform sampler2D Sampler2;
uniform sampler2D Sampler3;
uniform sampler2D Sampler4;
uniform sampler2D Sampler5;
uniform sampler2D Sampler6;
uniform sampler2D Sampler7;
uniform samplerCube CubeSampler0;
uniform samplerCube CubeSampler1;
uniform samplerCube CubeSampler2;
uniform samplerCube CubeSampler3;
uniform samplerCube CubeSampler4;
uniform samplerCube CubeSampler5;
uniform samplerCube CubeSampler6;
uniform samplerCube CubeSampler7;
uniform int qm_AlphaTest;
uniform int qm_AlphaFunc;
uniform int qm_AlphaRef;
vec4 mul(vec4 v, mat4 m) { return m * v; }
vec4 mul(mat4 m, vec4 v) { return v * m; }
#define main qm_main
#line 1
)";

// qm_Compare follows Direct3D's comparison numbering, 1 never through 8 always. Alpha is rounded
// to 0..255 before the test: 0.5 gives int(128.0) = 128, which a GREATEREQUAL test with reference
// 128 passes.
const char* const kPixelEpilogue = R"(
#undef main
bool qm_Compare(int func, int a, int ref)
{
    if (func == 1) return false;
    if (func == 2) return a < ref;
    if (func == 3) return a == ref;
    if (func == 4) return a <= ref;
    if (func == 5) return a > ref;
    if (func == 6) return a != ref;
    if (func == 7) return a >= ref;
    return true;
}
void main()
{
    qm_main();
    if (qm_AlphaTest != 0 && !qm_Compare(qm_AlphaFunc, int(clamp(oColor.a, 0.0, 1.0) * 255.0 + 0.5), qm_AlphaRef))
        discard;
}
)";

// The fixed-function vertex stage: transforms and lighting, or
// pre-transformed pixel positions.
const char* const kFixedVertex = R"(
uniform int qm_PreTransformed;
uniform int qm_HasNormal;
uniform int qm_HasDiffuse;
uniform int qm_HasSpecular;
uniform mat4 qm_World;
uniform mat4 qm_View;
uniform mat4 qm_Projection;
uniform int qm_Lighting;
uniform int qm_NormalizeNormals;
uniform int qm_ColorVertex;
uniform ivec4 qm_MaterialSource; // diffuse, ambient, specular, emissive
uniform int qm_SpecularEnable;
uniform vec4 qm_GlobalAmbient;
uniform vec4 qm_MatDiffuse;
uniform vec4 qm_MatAmbient;
uniform vec4 qm_MatSpecular;
uniform vec4 qm_MatEmissive;
uniform float qm_MatPower;
uniform int qm_LightCount;
uniform int qm_LightType[8];
uniform vec4 qm_LightDiffuse[8];
uniform vec4 qm_LightSpecular[8];
uniform vec4 qm_LightAmbient[8];
uniform vec3 qm_LightPosition[8];   // camera space
uniform vec3 qm_LightDirection[8];  // camera space
uniform vec4 qm_LightAtten[8];      // range, a0, a1, a2

vec4 qm_Source(int source, vec4 material, vec4 diffuse, vec4 specular)
{
    if (qm_ColorVertex != 0) {
        if (source == 1 && qm_HasDiffuse != 0) return diffuse;
        if (source == 2 && qm_HasSpecular != 0) return specular;
    }
    return material;
}

void main()
{
    vec4 diffuse = qm_HasDiffuse != 0 ? inDiffuse : vec4(1.0);
    vec4 specular = qm_HasSpecular != 0 ? inSpecular : vec4(0.0);
    vTex0 = inTex0;
    vTex1 = inTex1;
    if (qm_PreTransformed != 0) {
        float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;
        vec2 ndc = vec2((inPosition.x - qm_Viewport.x) / qm_Viewport.z * 2.0 - 1.0,
                        1.0 - (inPosition.y - qm_Viewport.y) / qm_Viewport.w * 2.0);
        gl_Position = vec4(ndc * w, inPosition.z * w, w);
        vDiffuse = diffuse;
        vSpecular = specular;
        vNormal = vec3(0.0);
        vView = vec3(0.0);
        return;
    }
    vec4 world = mul(vec4(inPosition.xyz, 1.0), qm_World);
    vec4 view = mul(world, qm_View);
    gl_Position = mul(view, qm_Projection);
    vec3 n = qm_HasNormal != 0 ? mat3(qm_View) * (mat3(qm_World) * inNormal) : vec3(0.0);
    if (length(n) > 0.0) n = normalize(n);
    vNormal = n;
    vView = view.xyz;
    if (qm_Lighting == 0) {
        vDiffuse = diffuse;
        vSpecular = specular;
        return;
    }
    vec4 md = qm_Source(qm_MaterialSource.x, qm_MatDiffuse, diffuse, specular);
    vec4 ma = qm_Source(qm_MaterialSource.y, qm_MatAmbient, diffuse, specular);
    vec4 ms = qm_Source(qm_MaterialSource.z, qm_MatSpecular, diffuse, specular);
    vec4 me = qm_Source(qm_MaterialSource.w, qm_MatEmissive, diffuse, specular);
    vec3 colour = me.rgb + qm_GlobalAmbient.rgb * ma.rgb;
    vec3 spec = vec3(0.0);
    vec3 toEye = -normalize(view.xyz);
    for (int i = 0; i < 8; i++) {
        if (i >= qm_LightCount) break;
        vec3 l;
        float atten = 1.0;
        if (qm_LightType[i] == 3) {
            l = -normalize(qm_LightDirection[i]);
        } else {
            vec3 d = qm_LightPosition[i] - view.xyz;
            float dist = length(d);
            if (dist > qm_LightAtten[i].x) continue;
            l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);
            float f = qm_LightAtten[i].y + qm_LightAtten[i].z * dist + qm_LightAtten[i].w * dist * dist;
            atten = f > 0.0 ? 1.0 / f : 1.0;
        }
        float nl = max(dot(n, l), 0.0);
        colour += atten * (qm_LightAmbient[i].rgb * ma.rgb + qm_LightDiffuse[i].rgb * md.rgb * nl);
        if (qm_SpecularEnable != 0 && nl > 0.0) {
            vec3 h = normalize(l + toEye);
            spec += atten * qm_LightSpecular[i].rgb * ms.rgb * pow(max(dot(n, h), 0.0), qm_MatPower);
        }
    }
    vDiffuse = vec4(clamp(colour, 0.0, 1.0), md.a);
    vSpecular = vec4(clamp(spec, 0.0, 1.0), ms.a);
}
)";

// The fixed-function pixel stage: four texture stages, specular add.
const char* const kFixedPixel = R"(
uniform ivec4 qm_ColorOp;
uniform ivec4 qm_ColorArg0;
uniform ivec4 qm_ColorArg1;
uniform ivec4 qm_ColorArg2;
uniform ivec4 qm_AlphaOp;
uniform ivec4 qm_AlphaArg0;
uniform ivec4 qm_AlphaArg1;
uniform ivec4 qm_AlphaArg2;
uniform ivec4 qm_ResultArg;
uniform ivec4 qm_TexKind;     // 0 none, 1 2-D, 2 cube
uniform ivec4 qm_TexCoord;
uniform vec4 qm_TextureFactor;
uniform vec4 qm_StageConstant[4];
uniform int qm_SpecularAdd;

vec4 qm_Sample(int stage, vec2 uv, vec3 dir)
{
    int kind = qm_TexKind[stage];
    if (kind == 0) return vec4(0.0, 0.0, 0.0, 1.0);
    if (stage == 0) return kind == 1 ? texture(Sampler0, uv) : texture(CubeSampler0, dir);
    if (stage == 1) return kind == 1 ? texture(Sampler1, uv) : texture(CubeSampler1, dir);
    if (stage == 2) return kind == 1 ? texture(Sampler2, uv) : texture(CubeSampler2, dir);
    return kind == 1 ? texture(Sampler3, uv) : texture(CubeSampler3, dir);
}

vec4 qm_Arg(int a, int stage, vec4 current, vec4 tex, vec4 temp)
{
    int which = a & 15;
    vec4 v;
    if (which == 0) v = vDiffuse;
    else if (which == 1) v = current;
    else if (which == 2) v = tex;
    else if (which == 3) v = qm_TextureFactor;
    else if (which == 4) v = vSpecular;
    else if (which == 5) v = temp;
    else v = qm_StageConstant[stage];
    if ((a & 16) != 0) v = vec4(1.0) - v;
    if ((a & 32) != 0) v = vec4(v.a);
    return v;
}

vec4 qm_Op(int op, vec4 a0, vec4 a1, vec4 a2, vec4 diffuse, vec4 tex, vec4 current)
{
    if (op == 2) return a1;
    if (op == 3) return a2;
    if (op == 4) return a1 * a2;
    if (op == 5) return a1 * a2 * 2.0;
    if (op == 6) return a1 * a2 * 4.0;
    if (op == 7) return a1 + a2;
    if (op == 8) return a1 + a2 - 0.5;
    if (op == 9) return (a1 + a2 - 0.5) * 2.0;
    if (op == 10) return a1 - a2;
    if (op == 11) return a1 + a2 - a1 * a2;
    if (op == 12) return mix(a2, a1, diffuse.a);
    if (op == 13) return mix(a2, a1, tex.a);
    if (op == 14) return mix(a2, a1, qm_TextureFactor.a);
    if (op == 16) return mix(a2, a1, current.a);
    if (op == 24) return vec4(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0));
    if (op == 25) return a0 + a1 * a2;
    if (op == 26) return mix(a2, a1, a0);
    return a1;
}

void main()
{
    vec4 current = vDiffuse;
    vec4 temp = vec4(0.0);
    for (int s = 0; s < 4; s++) {
        if (qm_ColorOp[s] == 1) break;
        vec2 uv = qm_TexCoord[s] == 1 ? vTex1 : vTex0;
        vec3 dir = length(vNormal) > 0.0 ? reflect(normalize(vView), normalize(vNormal)) : vec3(uv * 2.0 - 1.0, 1.0);
        vec4 tex = qm_Sample(s, uv, dir);
        vec4 c0 = qm_Arg(qm_ColorArg0[s], s, current, tex, temp);
        vec4 c1 = qm_Arg(qm_ColorArg1[s], s, current, tex, temp);
        vec4 c2 = qm_Arg(qm_ColorArg2[s], s, current, tex, temp);
        vec3 rgb = clamp(qm_Op(qm_ColorOp[s], c0, c1, c2, vDiffuse, tex, current).rgb, 0.0, 1.0);
        float alpha = current.a;
        if (qm_AlphaOp[s] != 1) {
            vec4 x0 = qm_Arg(qm_AlphaArg0[s], s, current, tex, temp);
            vec4 x1 = qm_Arg(qm_AlphaArg1[s], s, current, tex, temp);
            vec4 x2 = qm_Arg(qm_AlphaArg2[s], s, current, tex, temp);
            alpha = clamp(qm_Op(qm_AlphaOp[s], x0, x1, x2, vDiffuse, tex, current).a, 0.0, 1.0);
        }
        if ((qm_ResultArg[s] & 15) == 5) temp = vec4(rgb, alpha);
        else current = vec4(rgb, alpha);
    }
    if (qm_SpecularAdd != 0) current.rgb = clamp(current.rgb + vSpecular.rgb, 0.0, 1.0);
    oColor = current;
}
)";

// A linked pair of vertex and pixel shaders. fixedVertex and fixedPixel tell PrepareDraw which
// uniform sets to feed.
struct Program {
    GLuint id = 0;
    bool fixedVertex = false, fixedPixel = false;
    // Keyed by the address of the (literal) name.
    std::map<const char*, GLint> locations;
    GLint Loc(const char* name) {
        auto it = locations.find(name);
        if (it != locations.end()) return it->second;
        GLint l = glGetUniformLocation(id, name);
        locations[name] = l;
        return l;
    }
};

// Returns 0 on failure, with the info log in log, and deletes the failed shader.
GLuint CompileShader(GLenum type, const std::string& source, std::string& log) {
    GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // At least one byte, so data() is writable for an empty log. c_str() then cuts the copy at
        // GL's terminating NUL.
        std::string text2(std::max(1, len), '\0');
        glGetShaderInfoLog(s, len, nullptr, text2.data());
        log = text2.c_str();
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// D3DCOLOR is 0xAARRGGBB: 0x80FF0000 gives r 1.0, g 0, b 0 and a 128/255, about 0.502.
void ColorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 0xff) / 255.0f;
    out[1] = ((c >> 8) & 0xff) / 255.0f;
    out[2] = (c & 0xff) / 255.0f;
    out[3] = ((c >> 24) & 0xff) / 255.0f;
}

// Unlisted blend factors become GL_ONE.
GLenum BlendToGL(DWORD b) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// Unlisted blend operations add.
GLenum BlendOpToGL(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// Unlisted functions, D3DCMP_ALWAYS among them, become GL_ALWAYS.
GLenum CmpToGL(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// Mirror-once clamps to the edge. Wrap and any unlisted mode repeat.
GLenum AddressToGL(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}


// Builds the GLSL text of one stage argument for a generated shader. The select bits pick a local
// (diffuse, current, tex, factor, specular, temp in Direct3D's numbering), and any higher value
// picks the stage constant. Complement is applied before alpha replication. Example: texture with
// complement gives "(vec4(1.0) - tex)".
std::string StageArg(DWORD a, int stage) {
    static const char* const base[] = {"vDiffuse", "current", "tex", "qm_TextureFactor", "vSpecular", "temp"};
    DWORD which = a & D3DTA_SELECTMASK;
    std::string x = which < 6 ? base[which] : "qm_StageConstant[" + std::to_string(stage) + "]";
    if (a & D3DTA_COMPLEMENT) x = "(vec4(1.0) - " + x + ")";
    if (a & D3DTA_ALPHAREPLICATE) x = "vec4((" + x + ").a)";
    return x;
}

// GLSL text for a stage operation on argument texts that are already built. It follows qm_Op in
// the uniform-driven shader, and unlisted operations select arg1. BLENDTEXTUREALPHA names the
// local tex that FixedPixelShader declares.
std::string StageOp(DWORD op, const std::string& a0, const std::string& a1, const std::string& a2) {
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return "(" + a1 + " * " + a2 + ")";
    case D3DTOP_MODULATE2X: return "(" + a1 + " * " + a2 + " * 2.0)";
    case D3DTOP_MODULATE4X: return "(" + a1 + " * " + a2 + " * 4.0)";
    case D3DTOP_ADD: return "(" + a1 + " + " + a2 + ")";
    case D3DTOP_ADDSIGNED: return "(" + a1 + " + " + a2 + " - 0.5)";
    case D3DTOP_ADDSIGNED2X: return "((" + a1 + " + " + a2 + " - 0.5) * 2.0)";
    case D3DTOP_SUBTRACT: return "(" + a1 + " - " + a2 + ")";
    case D3DTOP_ADDSMOOTH: return "(" + a1 + " + " + a2 + " - " + a1 + " * " + a2 + ")";
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", vDiffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", qm_TextureFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_DOTPRODUCT3:
        return "vec4(clamp(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5), 0.0, 1.0))";
    case D3DTOP_MULTIPLYADD: return "(" + a0 + " + " + a1 + " * " + a2 + ")";
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return a1;
    }
}

// Which arguments an operation reads: bit 0 = arg0, 1 = arg1, 2 = arg2.
int OpArgs(DWORD op) {
    // Example: SELECTARG1 reads only arg1 (2), MULTIPLYADD and LERP read all three (7), and every
    // other operation reads arg1 and arg2 (6). FixedPixelShader uses this so that an argument an
    // operation never reads cannot force a texture sample.
    switch (op) {
    case D3DTOP_SELECTARG1: return 2;
    case D3DTOP_SELECTARG2: return 4;
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP: return 7;
    default: return 6;
    }
}

// ---- Direct3D object ---------------------------------------------------------------------
class GLDirect3D final : public RefCounted<IDirect3D9> {
public:
    GLDirect3D() {
        // SDL video is started only if nothing else has started it. m_StartedVideo records this,
        // so the destructor shuts down only what it started.
        if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) {
            m_StartedVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        }
    }
    ~GLDirect3D() override {
        if (m_StartedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    UINT GetAdapterCount() override {
        int n = SDL_GetNumVideoDisplays();
        // A negative SDL count (an error) reads as no adapters.
        return n > 0 ? (UINT)n : 0;
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (!mode) return D3DERR_INVALIDCALL;
        SDL_DisplayMode dm;
        // The adapter index serves as the SDL display index.
        if (SDL_GetDesktopDisplayMode((int)adapter, &dm) != 0) return D3DERR_NOTAVAILABLE;
        mode->Width = (UINT)dm.w;
        mode->Height = (UINT)dm.h;
        mode->RefreshRate = (UINT)dm.refresh_rate;
        mode->Format = FromSDL(dm.format);
        return S_OK;
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override {
        // Only the hardware device type, on a display that exists, is offered.
        if (type != D3DDEVTYPE_HAL || adapter >= GetAdapterCount()) return D3DERR_NOTAVAILABLE;
        GLFormat gl;
        // A8 and A4R4G4B4 have GL mappings for textures but are refused as back buffers.
        if (!FormatToGL(backBufferFormat, gl) || backBufferFormat == D3DFMT_A8 || backBufferFormat == D3DFMT_A4R4G4B4)
            return D3DERR_NOTAVAILABLE;
        if (windowed) return S_OK;
        // Full screen: the adapter format must be one the display offers
        // and the back buffer the same layout (alpha or not).
        auto base = [](D3DFORMAT f) {
            // Example: an A8R8G8B8 back buffer over an X8R8G8B8 adapter passes. An A8R8G8B8
            // adapter format fails the first test, and R5G6B5 over X8R8G8B8 fails the second.
            if (f == D3DFMT_A8R8G8B8) return D3DFMT_X8R8G8B8;
            if (f == D3DFMT_A1R5G5B5) return D3DFMT_X1R5G5B5;
            return f;
        };
        // A display mode has no alpha: the alpha formats serve only as
        // back-buffer formats over their opaque twin.
        if (adapterFormat != base(adapterFormat) || adapterFormat != base(backBufferFormat))
            return D3DERR_NOTAVAILABLE;
        // Any listed mode of the adapter in that format is enough; sizes are not compared. A
        // negative count skips the loop.
        int modes = SDL_GetNumDisplayModes((int)adapter);
        for (int i = 0; i < modes; i++) {
            SDL_DisplayMode dm;
            if (SDL_GetDisplayMode((int)adapter, i, &dm) == 0 && FromSDL(dm.format) == base(adapterFormat)) return S_OK;
        }
        // The desktop mode is tried last.
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode((int)adapter, &desktop) == 0 && FromSDL(desktop.format) == base(adapterFormat))
            return S_OK;
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override;

    // Several 32-bit SDL layouts become X8R8G8B8, as display modes carry no alpha. Any other
    // format of 24 or more bits per pixel does too, and narrower unlisted ones are unknown.
    static D3DFORMAT FromSDL(Uint32 f) {
        switch (f) {
        case SDL_PIXELFORMAT_RGB888:
        case SDL_PIXELFORMAT_ARGB8888:
        case SDL_PIXELFORMAT_BGR888:
        case SDL_PIXELFORMAT_RGBX8888: return D3DFMT_X8R8G8B8;
        case SDL_PIXELFORMAT_RGB565: return D3DFMT_R5G6B5;
        case SDL_PIXELFORMAT_RGB555: return D3DFMT_X1R5G5B5;
        default: return SDL_BITSPERPIXEL(f) >= 24 ? D3DFMT_X8R8G8B8 : D3DFMT_UNKNOWN;
        }
    }

private:
    bool m_StartedVideo = false;
};

// ---- Device ---------------------------------------------------------------------------------
class GLDevice final : public RefCounted<IDirect3DDevice9> {
public:
    // Holds a reference on its Direct3D object until the end of the destructor, so SDL video stays
    // up while the device lives.
    GLDevice(GLDirect3D* d3d) : m_D3D(d3d) { m_D3D->AddRef(); }
    ~GLDevice() override;

    HRESULT Create(HWND window, D3DPRESENT_PARAMETERS* pp);

    // Always reports the device usable.
    HRESULT TestCooperativeLevel() override { return S_OK; }
    HRESULT GetDirect3D(IDirect3D9** d3d) override {
        if (!d3d) return D3DERR_INVALIDCALL;
        m_D3D->AddRef();
        *d3d = m_D3D;
        return S_OK;
    }

    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override {
        // Shared handles are refused, and each side must be 1..16384.
        if (!texture || shared || w == 0 || h == 0 || w > 16384 || h > 16384) return D3DERR_INVALIDCALL;
        *texture = nullptr;
        GLFormat gl;
        if (!FormatToGL(format, gl)) return D3DERR_INVALIDCALL;
        if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
        int maxLevels = 1;
        // Counts mip levels down to 1x1. 256x64 halves to 128x32, 64x16, 32x8, 16x4, 8x2, 4x1, 2x1
        // and 1x1, giving 9 levels.
        for (UINT a = w, b = h; a > 1 || b > 1; a = std::max(1u, a / 2), b = std::max(1u, b / 2)) maxLevels++;
        // 0 asks for the full chain; a larger request is cut to it.
        int n = levels == 0 ? maxLevels : std::min((int)levels, maxLevels);
        if (usage & D3DUSAGE_RENDERTARGET) n = 1;
        // The texture constructor issues GL calls, so this device's context must be current.
        MakeCurrent();
        GLTexture* t = new GLTexture(m_Ctx, (int)w, (int)h, n, usage, format, pool);
        // Only a zero texture name counts as failure. The reference from construction is dropped.
        if (!t->Valid()) {
            t->Release();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        *texture = t;
        return S_OK;
    }
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared) override {
        if (!texture || shared || edge == 0 || edge > 16384) return D3DERR_INVALIDCALL;
        *texture = nullptr;
        GLFormat gl;
        if (!FormatToGL(format, gl) || (usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
        int maxLevels = 1;
        // Edge 64 gives 7 levels, 64 down to 1.
        for (UINT a = edge; a > 1; a /= 2) maxLevels++;
        int n = levels == 0 ? maxLevels : std::min((int)levels, maxLevels);
        MakeCurrent();
        *texture = new GLCubeTexture(m_Ctx, (int)edge, n, usage, format, pool);
        return S_OK;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override {
        // Buffers are limited to 256 MiB. Usage, FVF and pool are ignored, and every buffer is
        // dynamic.
        if (!buffer || shared || length == 0 || length > (256u << 20)) return D3DERR_INVALIDCALL;
        MakeCurrent();
        *buffer = new GLVertexBuffer(m_Ctx, GL_ARRAY_BUFFER, length, D3DRTYPE_VERTEXBUFFER);
        return S_OK;
    }
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared) override {
        if (!buffer || shared || length == 0 || length > (256u << 20)) return D3DERR_INVALIDCALL;
        if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
        MakeCurrent();
        GLIndexBuffer* b = new GLIndexBuffer(m_Ctx, GL_ELEMENT_ARRAY_BUFFER, length, D3DRTYPE_INDEXBUFFER);
        // DrawIndexedPrimitive reads the index width from here, keyed by buffer address, since
        // GLBuffer does not store it.
        m_IndexFormats[b] = format;
        *buffer = b;
        return S_OK;
    }
    HRESULT CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality,
                                      BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) override {
        if (!surface || shared || w == 0 || h == 0 || w > 16384 || h > 16384) return D3DERR_INVALIDCALL;
        MakeCurrent();
        GLuint rb = 0;
        glGenRenderbuffers(1, &rb);
        glBindRenderbuffer(GL_RENDERBUFFER, rb);
        // Whatever format is asked for, storage is 24-bit depth with 8-bit stencil. Multisampling
        // and discard are ignored.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, (GLsizei)w, (GLsizei)h);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        *surface = new GLSurface(m_Ctx, rb, (int)w, (int)h);
        return S_OK;
    }
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override {
        if (!function || !shader) return D3DERR_INVALIDCALL;
        MakeCurrent();
        std::string log;
        // The function pointer is read as NUL-terminated GLSL text and wrapped in the prelude and
        // epilogue. On failure the log goes to g_ShaderLog and E_FAIL is returned.
        GLuint s = CompileShader(GL_VERTEX_SHADER,
                                 std::string(kVertexPrelude) + reinterpret_cast<const char*>(function) + kVertexEpilogue,
                                 log);
        if (!s) {
            g_ShaderLog = log;
            return E_FAIL;
        }
        *shader = new GLVertexShader(m_Ctx, s);
        return S_OK;
    }
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override {
        if (!function || !shader) return D3DERR_INVALIDCALL;
        MakeCurrent();
        std::string log;
        GLuint s = CompileShader(GL_FRAGMENT_SHADER,
                                 std::string(kPixelPrelude) + reinterpret_cast<const char*>(function) + kPixelEpilogue,
                                 log);
        if (!s) {
            g_ShaderLog = log;
            return E_FAIL;
        }
        *shader = new GLPixelShader(m_Ctx, s);
        return S_OK;
    }

    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
        // Only slot 0, and only surfaces of render-target textures.
        if (index != 0 || !surface) return D3DERR_INVALIDCALL;
        GLSurface* s = static_cast<GLSurface*>(surface);
        if (!s->texture || !(s->texture->usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
        // Adding the new reference before releasing the old one means that setting the current
        // target again cannot free it.
        surface->AddRef();
        SafeRelease(m_RenderTarget);
        m_RenderTarget = s;
        // The viewport resets to cover the whole new target. The attachments change at the next
        // BindTargets.
        m_Viewport = {0, 0, (DWORD)s->Width(), (DWORD)s->Height(), 0.0f, 1.0f};
        m_TargetsDirty = true;
        return S_OK;
    }
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override {
        if (index != 0 || !surface || !m_RenderTarget) return D3DERR_INVALIDCALL;
        m_RenderTarget->AddRef();
        *surface = m_RenderTarget;
        return S_OK;
    }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override {
        // Only renderbuffer surfaces count as depth surfaces. Null detaches depth.
        if (surface && !static_cast<GLSurface*>(surface)->depth) return D3DERR_INVALIDCALL;
        if (surface) surface->AddRef();
        SafeRelease(m_DepthSurface);
        m_DepthSurface = static_cast<GLSurface*>(surface);
        m_TargetsDirty = true;
        return S_OK;
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override {
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        // The out pointer is already null when no depth surface is set.
        if (!m_DepthSurface) return D3DERR_NOTFOUND;
        m_DepthSurface->AddRef();
        *surface = m_DepthSurface;
        return S_OK;
    }
    HRESULT GetBackBuffer(UINT swapChain, UINT index, int type, IDirect3DSurface9** surface) override {
        if (swapChain != 0 || index != 0 || !surface) return D3DERR_INVALIDCALL;
        // The back buffer exists from Create on, so only the indices are checked.
        m_BackBuffer->AddRef();
        *surface = m_BackBuffer;
        return S_OK;
    }
    HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT BeginScene() override {
        // Scenes do not nest, and Present refuses to run inside one.
        if (m_InScene) return D3DERR_INVALIDCALL;
        m_InScene = true;
        return S_OK;
    }
    HRESULT EndScene() override {
        if (!m_InScene) return D3DERR_INVALIDCALL;
        m_InScene = false;
        return S_OK;
    }
    HRESULT Present(const RECT* src, const RECT* dst, HWND override_, const RGNDATA* dirty) override;
    HRESULT SetViewport(const D3DVIEWPORT9* vp) override {
        // Zero-size viewports are refused. The viewport is applied at the next draw and bounds a
        // full Clear.
        if (!vp || vp->Width == 0 || vp->Height == 0) return D3DERR_INVALIDCALL;
        m_Viewport = *vp;
        return S_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9* vp) override {
        if (!vp) return D3DERR_INVALIDCALL;
        *vp = m_Viewport;
        return S_OK;
    }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override {
        // Null for any state without a slot, which both methods turn into D3DERR_INVALIDCALL.
        D3DXMATRIX* slot = Transform(state);
        if (!slot || !m) return D3DERR_INVALIDCALL;
        *slot = *m;
        return S_OK;
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) override {
        D3DXMATRIX* slot = Transform(state);
        if (!slot || !m) return D3DERR_INVALIDCALL;
        *m = *slot;
        return S_OK;
    }
    HRESULT SetMaterial(const D3DMATERIAL9* m) override {
        if (!m) return D3DERR_INVALIDCALL;
        m_Material = *m;
        return S_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL9* m) override {
        if (!m) return D3DERR_INVALIDCALL;
        *m = m_Material;
        return S_OK;
    }
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override {
        // 64 slots. Spot lights are accepted, and the vertex stage treats every light that is not
        // directional as a point light.
        if (!light || index >= 64) return D3DERR_INVALIDCALL;
        if (light->Type != D3DLIGHT_POINT && light->Type != D3DLIGHT_SPOT && light->Type != D3DLIGHT_DIRECTIONAL)
            return D3DERR_INVALIDCALL;
        m_Lights[index].light = *light;
        m_Lights[index].set = true;
        return S_OK;
    }
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override {
        auto it = m_Lights.find(index);
        if (!light || it == m_Lights.end() || !it->second.set) return D3DERR_INVALIDCALL;
        *light = it->second.light;
        return S_OK;
    }
    HRESULT LightEnable(DWORD index, BOOL enable) override {
        if (index >= 64) return D3DERR_INVALIDCALL;
        // Creates the slot if it is absent.
        LightSlot& slot = m_Lights[index];
        if (!slot.set) {
            // Direct3D enables a default white directional light.
            std::memset(&slot.light, 0, sizeof slot.light);
            slot.light.Type = D3DLIGHT_DIRECTIONAL;
            slot.light.Diffuse = {1, 1, 1, 0};
            slot.light.Direction = {0, 0, 1};
            slot.set = true;
        }
        slot.enabled = enable != 0;
        return S_OK;
    }
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override {
        auto it = m_Lights.find(index);
        if (!enable || it == m_Lights.end() || !it->second.set) return D3DERR_INVALIDCALL;
        *enable = it->second.enabled ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
        // The s < 0 test covers an enum whose underlying type is signed.
        if (s < 0 || s >= D3D_RENDERSTATE_COUNT) return D3DERR_INVALIDCALL;
        m_RS[s] = v;
        return S_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override {
        if (s < 0 || s >= D3D_RENDERSTATE_COUNT || !v) return D3DERR_INVALIDCALL;
        *v = m_RS[s];
        return S_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
        if (stage >= (DWORD)D3D_MAX_STAGES || t < 0 || t >= D3D_TSS_COUNT) return D3DERR_INVALIDCALL;
        m_TSS[stage][t] = v;
        return S_OK;
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD* v) override {
        if (stage >= (DWORD)D3D_MAX_STAGES || t < 0 || t >= D3D_TSS_COUNT || !v) return D3DERR_INVALIDCALL;
        *v = m_TSS[stage][t];
        return S_OK;
    }
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE t, DWORD v) override {
        if (sampler >= (DWORD)D3D_MAX_STAGES || t < 0 || t >= D3D_SAMP_COUNT) return D3DERR_INVALIDCALL;
        // Marks the sampler dirty only on a real change, so PrepareDraw reprograms GL sampler
        // objects only when needed.
        if (m_SS[sampler][t] != v) m_SamplerDirty[sampler] = true;
        m_SS[sampler][t] = v;
        return S_OK;
    }
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE t, DWORD* v) override {
        if (sampler >= (DWORD)D3D_MAX_STAGES || t < 0 || t >= D3D_SAMP_COUNT || !v) return D3DERR_INVALIDCALL;
        *v = m_SS[sampler][t];
        return S_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override {
        if (stage >= (DWORD)D3D_MAX_STAGES) return D3DERR_INVALIDCALL;
        // Only textures AsGL recognises are accepted; null clears the stage.
        if (texture && !AsGL(texture)) return D3DERR_INVALIDCALL;
        if (texture) texture->AddRef();
        SafeRelease(m_Textures[stage]);
        m_Textures[stage] = texture;
        return S_OK;
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override {
        if (stage >= (DWORD)D3D_MAX_STAGES || !texture) return D3DERR_INVALIDCALL;
        if (m_Textures[stage]) m_Textures[stage]->AddRef();
        *texture = m_Textures[stage];
        return S_OK;
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* s) override {
        if (s) s->AddRef();
        SafeRelease(m_VS);
        m_VS = static_cast<GLVertexShader*>(s);
        return S_OK;
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9** s) override {
        if (!s) return D3DERR_INVALIDCALL;
        if (m_VS) m_VS->AddRef();
        *s = m_VS;
        return S_OK;
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* s) override {
        if (s) s->AddRef();
        SafeRelease(m_PS);
        m_PS = static_cast<GLPixelShader*>(s);
        return S_OK;
    }
    HRESULT GetPixelShader(IDirect3DPixelShader9** s) override {
        if (!s) return D3DERR_INVALIDCALL;
        if (m_PS) m_PS->AddRef();
        *s = m_PS;
        return S_OK;
    }
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override {
        // Written as count > max - start so that start + count cannot wrap.
        if (!data || start > D3D_MAX_SHADER_CONSTANTS || count > D3D_MAX_SHADER_CONSTANTS - start)
            return D3DERR_INVALIDCALL;
        std::memcpy(&m_VC[start * 4], data, sizeof(float) * 4 * count);
        // Keeps the highest register written; PrepareDraw uploads registers 0 up to it. Writing 4
        // registers at 10 gives 14.
        m_VCUsed = std::max(m_VCUsed, start + count);
        return S_OK;
    }
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override {
        if (!data || start > D3D_MAX_SHADER_CONSTANTS || count > D3D_MAX_SHADER_CONSTANTS - start)
            return D3DERR_INVALIDCALL;
        std::memcpy(&m_PC[start * 4], data, sizeof(float) * 4 * count);
        m_PCUsed = std::max(m_PCUsed, start + count);
        return S_OK;
    }

    HRESULT SetFVF(DWORD fvf) override {
        m_FVF = fvf;
        return S_OK;
    }
    HRESULT GetFVF(DWORD* fvf) override {
        if (!fvf) return D3DERR_INVALIDCALL;
        *fvf = m_FVF;
        return S_OK;
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override {
        // Only stream 0 exists. Offset and stride are kept for the draw calls.
        if (stream != 0) return D3DERR_INVALIDCALL;
        if (buffer) buffer->AddRef();
        SafeRelease(m_Stream);
        m_Stream = static_cast<GLVertexBuffer*>(buffer);
        m_StreamOffset = offset;
        m_StreamStride = stride;
        return S_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override {
        if (buffer) buffer->AddRef();
        SafeRelease(m_Indices);
        m_Indices = static_cast<GLIndexBuffer*>(buffer);
        return S_OK;
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT count) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) override;

    void MakeCurrent() {
        // GL calls act on whatever context is current, so every entry point that touches GL calls
        // this first.
        m_Ctx->Use();
    }
    void BindTargets();
    HRESULT ReadTarget(int x, int y, int w, int h, D3DCOLOR* out);
    HRESULT ReadWindow(int x, int y, int w, int h, D3DCOLOR* out, int* dw, int* dh);
    // While this is on, each Present copies the window's pixels for ReadWindow.
    void SetCapture(bool on) { m_Capture = on; }

private:
    struct LightSlot {
        D3DLIGHT9 light{};
        bool set = false;
        bool enabled = false;
    };

    // Returns null for any transform state without a slot.
    D3DXMATRIX* Transform(D3DTRANSFORMSTATETYPE s) {
        if (s == D3DTS_WORLD) return &m_World;
        if (s == D3DTS_VIEW) return &m_View;
        if (s == D3DTS_PROJECTION) return &m_Projection;
        if (s >= D3DTS_TEXTURE0 && s < D3DTS_TEXTURE0 + 8) return &m_TexTransform[s - D3DTS_TEXTURE0];
        return nullptr;
    }
    void SetDefaults();
    Program* GetProgram();
    GLuint FixedPixelShader();
    bool PrepareDraw(GLuint vertexBuffer, UINT offset, UINT stride);
    static GLenum PrimitiveMode(D3DPRIMITIVETYPE type, UINT count, GLsizei& vertices);

    GLDirect3D* m_D3D;
    SDL_Window* m_Window = nullptr;
    SDL_GLContext m_Context = nullptr;
    // The device holds one reference and each resource one more, so the GL context can outlive the
    // device.
    SharedContext* m_Ctx = new SharedContext;
    D3DPRESENT_PARAMETERS m_PP{};
    bool m_Fullscreen = false;
    // m_FBO carries every render target. m_VAO is the only vertex array. m_UPBuffer holds
    // DrawPrimitiveUP data.
    GLuint m_FBO = 0, m_VAO = 0, m_UPBuffer = 0;
    // One GL sampler object per stage, bound to both the 2-D unit s and the cube unit 8+s.
    GLuint m_Samplers[D3D_MAX_STAGES] = {};
    bool m_SamplerDirty[D3D_MAX_STAGES] = {};
    // What the drawing units hold (2-D on 0..7, cube on 8..15); ~0 unknown.
    GLuint m_BoundUnits[16];
    // Starts at ~0, so the first PrepareDraw sees a mismatch with the deletion count and marks
    // every unit unknown. This also fills m_BoundUnits before it is read.
    unsigned m_BoundGeneration = ~0u;
    // m_BackBufferTexture and m_BackBuffer each own a reference. m_RenderTarget and m_DepthSurface
    // hold their own, and m_AutoDepth one more on the surface made at creation.
    GLTexture* m_BackBufferTexture = nullptr;
    GLSurface* m_BackBuffer = nullptr;
    GLSurface* m_AutoDepth = nullptr;
    GLSurface* m_RenderTarget = nullptr;
    GLSurface* m_DepthSurface = nullptr;
    // Set whenever the target or depth surface changes and after Present, so BindTargets attaches
    // them again.
    bool m_TargetsDirty = true;
    bool m_InScene = false;
    D3DVIEWPORT9 m_Viewport{};

    DWORD m_RS[D3D_RENDERSTATE_COUNT] = {};
    DWORD m_TSS[D3D_MAX_STAGES][D3D_TSS_COUNT] = {};
    DWORD m_SS[D3D_MAX_STAGES][D3D_SAMP_COUNT] = {};
    D3DXMATRIX m_World, m_View, m_Projection, m_TexTransform[8];
    D3DMATERIAL9 m_Material{};
    std::map<DWORD, LightSlot> m_Lights;
    IDirect3DBaseTexture9* m_Textures[D3D_MAX_STAGES] = {};
    GLVertexShader* m_VS = nullptr;
    GLPixelShader* m_PS = nullptr;
    float m_VC[D3D_MAX_SHADER_CONSTANTS * 4] = {};
    float m_PC[D3D_MAX_SHADER_CONSTANTS * 4] = {};
    UINT m_VCUsed = 0, m_PCUsed = 0;
    DWORD m_FVF = 0;
    GLVertexBuffer* m_Stream = nullptr;
    UINT m_StreamOffset = 0, m_StreamStride = 0;
    GLIndexBuffer* m_Indices = nullptr;
    std::map<GLIndexBuffer*, D3DFORMAT> m_IndexFormats;

    GLuint m_FixedVS = 0, m_FixedPS = 0;
    // Fixed-function pixel stages compiled for each combination of stage
    // states met, so that a frame runs only the operations it uses.
    std::map<std::vector<DWORD>, GLuint> m_FixedPixelShaders;
    // The last key and its shader answer consecutive draws with unchanged stage states without a
    // map lookup.
    std::vector<DWORD> m_LastPixelKey;
    GLuint m_LastPixelShader = 0;
    // One program per (vertex id, pixel id). A failed link is cached with id 0 and never retried.
    std::map<std::pair<GLuint, GLuint>, Program> m_Programs;

    bool m_Capture = false;
    // The last captured window image, top row first, of size m_WindowW x m_WindowH. m_DrawableW
    // and m_DrawableH track the drawable size Present saw last.
    std::vector<D3DCOLOR> m_WindowPixels;
    int m_WindowW = 0, m_WindowH = 0;
    int m_DrawableW = 0, m_DrawableH = 0;
};

// ---- Texture implementation ----------------------------------------------------------------
GLTexture::GLTexture(SharedContext* ctx, int w, int h, int levelCount, DWORD use, D3DFORMAT fmt, D3DPOOL p)
    : GLTextureBase(ctx, GL_TEXTURE_2D, fmt, use, p, levelCount) {
    // Relies on the base constructor leaving the new texture bound on the upload unit.
    GLFormat gl;
    FormatToGL(fmt, gl);
    data.resize((size_t)levels);
    int lw = w, lh = h;
    for (int l = 0; l < levels; l++) {
        data[l].width = lw;
        data[l].height = lh;
        // Each level is allocated without data; its contents stay undefined until an upload.
        glTexImage2D(GL_TEXTURE_2D, l, (GLint)gl.internal, lw, lh, 0, gl.format, gl.type, nullptr);
        lw = std::max(1, lw / 2);
        lh = std::max(1, lh / 2);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Sampling is limited to the allocated levels, so a partial chain is still complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    // For X formats, alpha reads as 1 however the stored bits are set.
    if (gl.forceOpaque) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    // A8 samples as black, with the stored byte as alpha.
    if (fmt == D3DFMT_A8) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ZERO);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ZERO);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ZERO);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    if (use & D3DUSAGE_RENDERTARGET) {
        // Render targets start black, as a cleared surface.
        std::vector<uint8_t> zero((size_t)w * h * bpp, 0);
        glActiveTexture(kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, gl.format, gl.type, zero.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

HRESULT GLTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= (UINT)levels) return D3DERR_INVALIDCALL;
    return DescribeLevel(data[level].width, data[level].height, desc);
}

HRESULT GLTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface || level >= (UINT)levels) return D3DERR_INVALIDCALL;
    *surface = new GLSurface(user.ctx, this, (int)level);
    return S_OK;
}

// Hands out a pointer into the level's system-memory copy, which is allocated zeroed on the first
// lock. The pitch is always the full row, so a rect only moves the start: rect (2,3)-(6,5) on a
// 16-wide four-byte level gives pitch 64 and a start at byte (3*16+2)*4 = 200.
HRESULT LockLevel(Level& l, UINT bpp, D3DLOCKED_RECT* locked, const RECT* rect) {
    if (!locked || l.locked) return D3DERR_INVALIDCALL;
    LONG x0 = 0, y0 = 0;
    if (rect) {
        // The rect must be non-empty and lie inside the level. Right and bottom are exclusive.
        if (rect->left < 0 || rect->top < 0 || rect->right > l.width || rect->bottom > l.height ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        x0 = rect->left;
        y0 = rect->top;
    }
    if (l.bits.empty()) l.bits.assign((size_t)l.width * l.height * bpp, 0);
    l.locked = true;
    locked->Pitch = (INT)(l.width * bpp);
    locked->pBits = l.bits.data() + ((size_t)y0 * l.width + x0) * bpp;
    return S_OK;
}

HRESULT GLTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // Render-target textures refuse locks; their contents exist only in GL.
    if (level >= (UINT)levels || (usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    return LockLevel(data[level], bpp, locked, rect);
}

HRESULT GLTexture::UnlockRect(UINT level) {
    if (level >= (UINT)levels || !data[level].locked) return D3DERR_INVALIDCALL;
    Level& l = data[level];
    l.locked = false;
    // Unlocking uploads the whole level at once.
    UploadLevel(GL_TEXTURE_2D, level, l);
    return S_OK;
}

GLCubeTexture::GLCubeTexture(SharedContext* ctx, int edgeLength, int levelCount, DWORD use, D3DFORMAT fmt,
                             D3DPOOL p)
    : GLTextureBase(ctx, GL_TEXTURE_CUBE_MAP, fmt, use, p, levelCount), edge(edgeLength) {
    GLFormat gl;
    FormatToGL(fmt, gl);
    for (int f = 0; f < 6; f++) {
        data[f].resize((size_t)levels);
        int e = edge;
        for (int l = 0; l < levels; l++) {
            data[f][l].width = data[f][l].height = e;
            // Face f of data matches GL_TEXTURE_CUBE_MAP_POSITIVE_X + f.
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, l, (GLint)gl.internal, e, e, 0, gl.format, gl.type, nullptr);
            e = std::max(1, e / 2);
        }
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, levels - 1);
    if (gl.forceOpaque) glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

HRESULT GLCubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= (UINT)levels) return D3DERR_INVALIDCALL;
    // Cube levels are square, so the width serves for both sides.
    return DescribeLevel(data[0][level].width, data[0][level].width, desc);
}

HRESULT GLCubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                DWORD flags) {
    // The face < 0 test covers a signed enum.
    if (face < 0 || face > 5 || level >= (UINT)levels) return D3DERR_INVALIDCALL;
    return LockLevel(data[face][level], bpp, locked, rect);
}

HRESULT GLCubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    if (face < 0 || face > 5 || level >= (UINT)levels || !data[face][level].locked) return D3DERR_INVALIDCALL;
    Level& l = data[face][level];
    l.locked = false;
    UploadLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, l);
    return S_OK;
}

// ---- Device implementation -------------------------------------------------------------------
HRESULT GLDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    // The device window falls back to the focus window. On failure the half-built device is
    // released, and its destructor undoes whatever Create reached.
    if (!params || !device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (type != D3DDEVTYPE_HAL || adapter >= GetAdapterCount()) return D3DERR_NOTAVAILABLE;
    GLDevice* d = new GLDevice(this);
    HRESULT hr = d->Create(params->hDeviceWindow ? params->hDeviceWindow : focusWindow, params);
    if (FAILED(hr)) {
        d->Release();
        return hr;
    }
    *device = d;
    return S_OK;
}

// Steps run in order: find the SDL window, which must have been made with SDL_WINDOW_OPENGL,
// settle the back-buffer format and size, go full screen, create a 3.3 core context, compile the
// fixed-function stages, make the GL objects and the back buffer, then attach the targets.
HRESULT GLDevice::Create(HWND window, D3DPRESENT_PARAMETERS* pp) {
    m_Window = PlatformGetSDLWindow(window);
    if (!m_Window || !(SDL_GetWindowFlags(m_Window) & SDL_WINDOW_OPENGL)) return D3DERR_INVALIDCALL;
    // An unknown format is allowed only windowed, and then means X8R8G8B8.
    if (pp->BackBufferFormat == D3DFMT_UNKNOWN) {
        if (!pp->Windowed) return D3DERR_INVALIDCALL;
        pp->BackBufferFormat = D3DFMT_X8R8G8B8;
    }
    GLFormat gl;
    if (!FormatToGL(pp->BackBufferFormat, gl)) return D3DERR_INVALIDCALL;
    // A zero width or height takes the window's size, at least 1.
    if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) {
        int w = 0, h = 0;
        SDL_GetWindowSize(m_Window, &w, &h);
        if (pp->BackBufferWidth == 0) pp->BackBufferWidth = (UINT)std::max(1, w);
        if (pp->BackBufferHeight == 0) pp->BackBufferHeight = (UINT)std::max(1, h);
    }
    if (pp->BackBufferWidth > 16384 || pp->BackBufferHeight > 16384) return D3DERR_INVALIDCALL;
    if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
    // The filled-in values are written back into the caller's parameters before they are copied.
    m_PP = *pp;
    if (!pp->Windowed) {
        SDL_DisplayMode want{}, got{};
        want.w = (int)pp->BackBufferWidth;
        want.h = (int)pp->BackBufferHeight;
        SDL_SetWindowSize(m_Window, want.w, want.h);
        int display = std::max(0, SDL_GetWindowDisplayIndex(m_Window));
        // The closest display mode is chosen before going full screen. If there is none, the
        // current mode stays.
        if (SDL_GetClosestDisplayMode(display, &want, &got)) SDL_SetWindowDisplayMode(m_Window, &got);
        if (SDL_SetWindowFullscreen(m_Window, SDL_WINDOW_FULLSCREEN) != 0) return D3DERR_NOTAVAILABLE;
        m_Fullscreen = true;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_Context = SDL_GL_CreateContext(m_Window);
    if (!m_Context) return D3DERR_NOTAVAILABLE;
    m_Ctx->window = m_Window;
    m_Ctx->windowId = SDL_GetWindowID(m_Window);
    m_Ctx->context = m_Context;
    SDL_GL_MakeCurrent(m_Window, m_Context);
    // epoxy reports 10 x major + minor, so 33 means GL 3.3.
    if (epoxy_gl_version() < 33) return D3DERR_NOTAVAILABLE;
    // Immediate presentation turns vsync off; every other interval waits for one refresh.
    SDL_GL_SetSwapInterval(pp->PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

    std::string log;
    // The fixed-function stages are compiled once. FixedPixelShader later builds specialised pixel
    // stages and falls back to m_FixedPS when one fails to compile.
    m_FixedVS = CompileShader(GL_VERTEX_SHADER, std::string(kVertexPrelude) + kFixedVertex + kVertexEpilogue, log);
    if (!m_FixedVS) {
        g_ShaderLog = log;
        return D3DERR_NOTAVAILABLE;
    }
    m_FixedPS = CompileShader(GL_FRAGMENT_SHADER, std::string(kPixelPrelude) + kFixedPixel + kPixelEpilogue, log);
    if (!m_FixedPS) {
        g_ShaderLog = log;
        return D3DERR_NOTAVAILABLE;
    }

    glGenFramebuffers(1, &m_FBO);
    glGenVertexArrays(1, &m_VAO);
    glGenBuffers(1, &m_UPBuffer);
    // Each sampler object is bound to units s and 8+s and never bound again, so PrepareDraw only
    // edits its parameters.
    glGenSamplers(D3D_MAX_STAGES, m_Samplers);
    for (int i = 0; i < D3D_MAX_STAGES; i++) {
        glBindSampler((GLuint)i, m_Samplers[i]);
        glBindSampler((GLuint)(8 + i), m_Samplers[i]);
    }
    // A single-level render-target texture of the configured size. The surface adds a reference to
    // it, and m_RenderTarget adds one to the surface.
    m_BackBufferTexture = new GLTexture(m_Ctx, (int)pp->BackBufferWidth, (int)pp->BackBufferHeight, 1,
                                        D3DUSAGE_RENDERTARGET, pp->BackBufferFormat, D3DPOOL_DEFAULT);
    m_BackBuffer = new GLSurface(m_Ctx, m_BackBufferTexture, 0);
    m_RenderTarget = m_BackBuffer;
    m_RenderTarget->AddRef();
    if (pp->EnableAutoDepthStencil) {
        IDirect3DSurface9* depth = nullptr;
        // Made through the public method, so the auto depth surface is also 24-bit depth with
        // 8-bit stencil.
        CreateDepthStencilSurface(pp->BackBufferWidth, pp->BackBufferHeight, pp->AutoDepthStencilFormat,
                                  D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr);
        m_AutoDepth = static_cast<GLSurface*>(depth);
        m_DepthSurface = m_AutoDepth;
        m_DepthSurface->AddRef();
    }
    SetDefaults();
    BindTargets();
    // An incomplete framebuffer fails creation.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return D3DERR_NOTAVAILABLE;
    return S_OK;
}

GLDevice::~GLDevice() {
    // The context is made current first, since the resources released here issue GL deletes.
    MakeCurrent();
    for (auto& t : m_Textures) SafeRelease(t);
    SafeRelease(m_VS);
    SafeRelease(m_PS);
    SafeRelease(m_Stream);
    SafeRelease(m_Indices);
    SafeRelease(m_RenderTarget);
    SafeRelease(m_DepthSurface);
    SafeRelease(m_AutoDepth);
    SafeRelease(m_BackBuffer);
    SafeRelease(m_BackBufferTexture);
    // If the window or SDL video is gone, the device's own GL objects are left for the process's
    // end.
    bool alive = m_Ctx->Use();
    if (m_Context && alive) {
        for (auto& p : m_Programs) glDeleteProgram(p.second.id);
        if (m_FixedVS) glDeleteShader(m_FixedVS);
        if (m_FixedPS) glDeleteShader(m_FixedPS);
        for (auto& f : m_FixedPixelShaders)
            if (f.second) glDeleteShader(f.second);
        if (m_FBO) glDeleteFramebuffers(1, &m_FBO);
        if (m_VAO) glDeleteVertexArrays(1, &m_VAO);
        if (m_UPBuffer) glDeleteBuffers(1, &m_UPBuffer);
        glDeleteSamplers(D3D_MAX_STAGES, m_Samplers);
    }
    if (m_Fullscreen && alive) SDL_SetWindowFullscreen(m_Window, 0);
    // Released near the end, so the GL context survives while any resource outside the device
    // still holds it.
    m_Ctx->Release();
    m_D3D->Release();
}

// Start values for the state block: identity transforms, and depth testing only with an auto depth
// surface. Stage 0 modulates texture by diffuse and takes alpha from the texture; later stages are
// off. Samplers are point-sampled and wrap, and the viewport covers the back buffer.
void GLDevice::SetDefaults() {
    D3DXMatrixIdentity(&m_World);
    D3DXMatrixIdentity(&m_View);
    D3DXMatrixIdentity(&m_Projection);
    for (auto& m : m_TexTransform) D3DXMatrixIdentity(&m);
    m_RS[D3DRS_ZENABLE] = m_PP.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    m_RS[D3DRS_FILLMODE] = D3DFILL_SOLID;
    m_RS[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    m_RS[D3DRS_ZWRITEENABLE] = TRUE;
    m_RS[D3DRS_ALPHATESTENABLE] = FALSE;
    m_RS[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    m_RS[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    m_RS[D3DRS_CULLMODE] = D3DCULL_CCW;
    m_RS[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    m_RS[D3DRS_ALPHAREF] = 0;
    m_RS[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    m_RS[D3DRS_DITHERENABLE] = FALSE;
    m_RS[D3DRS_ALPHABLENDENABLE] = FALSE;
    m_RS[D3DRS_FOGENABLE] = FALSE;
    m_RS[D3DRS_SPECULARENABLE] = FALSE;
    m_RS[D3DRS_STENCILENABLE] = FALSE;
    m_RS[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    m_RS[D3DRS_CLIPPING] = TRUE;
    m_RS[D3DRS_LIGHTING] = TRUE;
    m_RS[D3DRS_AMBIENT] = 0;
    m_RS[D3DRS_COLORVERTEX] = TRUE;
    m_RS[D3DRS_NORMALIZENORMALS] = FALSE;
    m_RS[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    m_RS[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    m_RS[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    m_RS[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    m_RS[D3DRS_COLORWRITEENABLE] = 0xF;
    m_RS[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    m_RS[D3DRS_SEPARATEALPHABLENDENABLE] = FALSE;
    m_RS[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    m_RS[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    m_RS[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    for (int s = 0; s < D3D_MAX_STAGES; s++) {
        m_TSS[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        m_TSS[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        m_TSS[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        m_TSS[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
        m_TSS[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        m_TSS[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        m_TSS[s][D3DTSS_COLORARG0] = D3DTA_CURRENT;
        m_TSS[s][D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        m_TSS[s][D3DTSS_RESULTARG] = D3DTA_CURRENT;
        // Stage s reads texture coordinate set s.
        m_TSS[s][D3DTSS_TEXCOORDINDEX] = (DWORD)s;
        m_SS[s][D3DSAMP_ADDRESSU] = m_SS[s][D3DSAMP_ADDRESSV] = m_SS[s][D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        m_SS[s][D3DSAMP_MAGFILTER] = m_SS[s][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        m_SS[s][D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        m_SS[s][D3DSAMP_MAXANISOTROPY] = 1;
        // Every sampler is marked dirty, so the first draw programs each GL sampler object.
        m_SamplerDirty[s] = true;
    }
    m_Viewport = {0, 0, m_PP.BackBufferWidth, m_PP.BackBufferHeight, 0.0f, 1.0f};
}

void GLDevice::BindTargets() {
    // m_FBO is always bound, so draws never reach the window directly. Attachments are redone only
    // when marked dirty.
    glBindFramebuffer(GL_FRAMEBUFFER, m_FBO);
    if (!m_TargetsDirty) return;
    m_TargetsDirty = false;
    GLSurface* rt = m_RenderTarget;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt ? rt->texture->id : 0,
                           rt ? rt->level : 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              m_DepthSurface ? m_DepthSurface->depth : 0);
}

HRESULT GLDevice::Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if (!(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return D3DERR_INVALIDCALL;
    // Clearing depth or stencil needs a depth surface.
    if (((flags & D3DCLEAR_ZBUFFER) || (flags & D3DCLEAR_STENCIL)) && !m_DepthSurface) return D3DERR_INVALIDCALL;
    MakeCurrent();
    BindTargets();
    float c[4];
    ColorToFloats(color, c);
    bool alpha = m_RenderTarget && HasAlpha(m_RenderTarget->texture->format);
    // Targets without alpha are cleared to alpha 1, so blending on destination alpha sees them as
    // opaque.
    glClearColor(c[0], c[1], c[2], alpha ? c[3] : 1.0f);
    glClearDepth(z);
    glClearStencil((GLint)stencil);
    // Clear writes every channel, depth and stencil bit whatever the stored masks say. PrepareDraw
    // sets the masks again before each draw.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    glEnable(GL_SCISSOR_TEST);
    const RECT* r = static_cast<const RECT*>(rects);
    if (count == 0 || !r) {
        // With no rectangles, the viewport bounds the clear.
        glScissor((GLint)m_Viewport.X, (GLint)m_Viewport.Y, (GLsizei)m_Viewport.Width, (GLsizei)m_Viewport.Height);
        glClear(mask);
    } else {
        for (DWORD i = 0; i < count; i++) {
            // Empty or inverted rectangles are skipped. The scissor takes Direct3D's rectangle
            // unflipped, which works because targets store their top row first: (0,0)-(100,50)
            // clears the top 100x50 pixels.
            if (r[i].right <= r[i].left || r[i].bottom <= r[i].top) continue;
            glScissor(r[i].left, r[i].top, r[i].right - r[i].left, r[i].bottom - r[i].top);
            glClear(mask);
        }
    }
    glDisable(GL_SCISSOR_TEST);
    return S_OK;
}

// The rectangles, the override window and the dirty region are ignored.
HRESULT GLDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    if (m_InScene) return D3DERR_INVALIDCALL;
    MakeCurrent();
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_Window, &dw, &dh);
    if (dw != m_DrawableW || dh != m_DrawableH) {
        // Binding the context again makes the GL driver take the window's
        // new size for the default framebuffer.
        SDL_GL_MakeCurrent(m_Window, nullptr);
        SDL_GL_MakeCurrent(m_Window, m_Context);
        m_DrawableW = dw;
        m_DrawableH = dh;
    }
    // The back buffer keeps its size; the window shows it stretched, top
    // row at the top.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_FBO);
    // Attaches the back buffer for reading whatever the current render target is, so Present
    // always shows the back buffer.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_BackBufferTexture->id, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Destination rows run from dh down to 0, since the window's origin is at the bottom and the
    // back buffer stores its top row first. Linear filtering smooths the stretch, for example
    // 800x600 onto 1600x1200.
    glBlitFramebuffer(0, 0, (GLint)m_PP.BackBufferWidth, (GLint)m_PP.BackBufferHeight, 0, dh, dw, 0,
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Reads the window's back buffer after the blit and before the swap, flipping rows so that
    // m_WindowPixels is top row first.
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
    // The read attachment replaced m_FBO's colour attachment with the back buffer, so the targets
    // are marked dirty and attached again.
    m_TargetsDirty = true;
    glBindFramebuffer(GL_FRAMEBUFFER, m_FBO);
    BindTargets();
    return S_OK;
}

// Returns a pixel stage built for the current stage states. The key lists, for each enabled stage
// up to four, its operations, arguments, result, coordinate index and texture kind, then the
// specular flag. The generated code holds only the operations in use. A failed compile is cached
// as 0 and answered with the uniform-driven m_FixedPS.
GLuint GLDevice::FixedPixelShader() {
    std::vector<DWORD> key;
    key.reserve(48);
    int stages = 0;
    int kinds[4] = {0, 0, 0, 0};
    for (int s = 0; s < 4; s++) {
        // The first disabled colour operation ends the stages, so later stages never enter the
        // key.
        if (m_TSS[s][D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        GLTextureBase* t = AsGL(m_Textures[s]);
        kinds[s] = t ? (t->target == GL_TEXTURE_CUBE_MAP ? 2 : 1) : 0;
        for (D3DTEXTURESTAGESTATETYPE k : {D3DTSS_COLOROP, D3DTSS_COLORARG0, D3DTSS_COLORARG1, D3DTSS_COLORARG2,
                                           D3DTSS_ALPHAOP, D3DTSS_ALPHAARG0, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2,
                                           D3DTSS_RESULTARG, D3DTSS_TEXCOORDINDEX})
            key.push_back(m_TSS[s][k]);
        key.push_back((DWORD)kinds[s]);
        stages++;
    }
    bool specular = m_RS[D3DRS_SPECULARENABLE] != 0;
    key.push_back(specular ? 1 : 0);
    // Same key as the previous call.
    if (m_LastPixelShader && key == m_LastPixelKey) return m_LastPixelShader;
    auto found = m_FixedPixelShaders.find(key);
    if (found != m_FixedPixelShaders.end()) {
        m_LastPixelKey = key;
        m_LastPixelShader = found->second ? found->second : m_FixedPS;
        return m_LastPixelShader;
    }

    std::string src = "uniform vec4 qm_TextureFactor;\nuniform vec4 qm_StageConstant[4];\nvoid main()\n{\n"
                      "    vec4 current = vDiffuse;\n    vec4 temp = vec4(0.0);\n    vec4 tex;\n";
    for (int s = 0; s < stages; s++) {
        const DWORD* st = m_TSS[s];
        DWORD cop = st[D3DTSS_COLOROP], aop = st[D3DTSS_ALPHAOP];
        DWORD cargs[3] = {st[D3DTSS_COLORARG0], st[D3DTSS_COLORARG1], st[D3DTSS_COLORARG2]};
        DWORD aargs[3] = {st[D3DTSS_ALPHAARG0], st[D3DTSS_ALPHAARG1], st[D3DTSS_ALPHAARG2]};
        // A stage samples only if its operations read the texture: BLENDTEXTUREALPHA reads tex.a,
        // and otherwise an argument the operation reads must select the texture. SELECTARG1 with
        // arg1 diffuse and arg2 texture samples nothing, since OpArgs gives 2.
        bool needTex = cop == D3DTOP_BLENDTEXTUREALPHA || aop == D3DTOP_BLENDTEXTUREALPHA;
        for (int i = 0; i < 3; i++) {
            if ((OpArgs(cop) >> i & 1) && (cargs[i] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) needTex = true;
            if (aop != D3DTOP_DISABLE && (OpArgs(aop) >> i & 1) && (aargs[i] & D3DTA_SELECTMASK) == D3DTA_TEXTURE)
                needTex = true;
        }
        std::string n = std::to_string(s);
        // The low 16 bits are the coordinate set. Only set 1 picks vTex1; any other set reads
        // vTex0.
        std::string uv = (st[D3DTSS_TEXCOORDINDEX] & 0xffff) == 1 ? "vTex1" : "vTex0";
        src += "    {\n";
        // With no texture, or none needed, tex is opaque black, as qm_Sample gives for an empty
        // stage.
        if (!needTex || kinds[s] == 0) {
            src += "        tex = vec4(0.0, 0.0, 0.0, 1.0);\n";
        } else if (kinds[s] == 1) {
            src += "        tex = texture(Sampler" + n + ", " + uv + ");\n";
        } else {
            // Cube stages sample the view vector reflected about the normal. Without a normal, the
            // coordinates map from 0..1 to -1..1, with z at 1.
            src += "        vec3 dir = length(vNormal) > 0.0 ? reflect(normalize(vView), normalize(vNormal)) : vec3(" +
                   uv + " * 2.0 - 1.0, 1.0);\n        tex = texture(CubeSampler" + n + ", dir);\n";
        }
        std::string c = StageOp(cop, StageArg(cargs[0], s), StageArg(cargs[1], s), StageArg(cargs[2], s));
        src += "        vec3 rgb = clamp((" + c + ").rgb, 0.0, 1.0);\n";
        if (aop == D3DTOP_DISABLE) {
            src += "        float alpha = current.a;\n";
        } else {
            std::string a = StageOp(aop, StageArg(aargs[0], s), StageArg(aargs[1], s), StageArg(aargs[2], s));
            src += "        float alpha = clamp((" + a + ").a, 0.0, 1.0);\n";
        }
        // A stage whose result goes to temp leaves current as it was for the next stage.
        src += (st[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP ? "        temp = vec4(rgb, alpha);\n"
                                                                       : "        current = vec4(rgb, alpha);\n";
        src += "    }\n";
    }
    if (specular) src += "    current.rgb = clamp(current.rgb + vSpecular.rgb, 0.0, 1.0);\n";
    src += "    oColor = current;\n}\n";
    std::string log;
    GLuint shader = CompileShader(GL_FRAGMENT_SHADER, std::string(kPixelPrelude) + src + kPixelEpilogue, log);
    // Failures are cached too, as 0, so the same key is not compiled again.
    m_FixedPixelShaders[key] = shader;
    m_LastPixelKey = key;
    m_LastPixelShader = shader ? shader : m_FixedPS;
    return m_LastPixelShader;
}

// The vertex side is the bound shader or the fixed-function one; the pixel side is the bound
// shader or the specialised stage. Each pair links once and is cached, failures included. A
// failure returns null and leaves the log in g_ShaderLog.
Program* GLDevice::GetProgram() {
    GLuint vs = m_VS ? m_VS->id : m_FixedVS;
    GLuint ps = m_PS ? m_PS->id : FixedPixelShader();
    auto key = std::make_pair(vs, ps);
    auto it = m_Programs.find(key);
    if (it != m_Programs.end()) return it->second.id ? &it->second : nullptr;
    Program p;
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, ps);
    glLinkProgram(p.id);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p.id, GL_INFO_LOG_LENGTH, &len);
        std::string text(std::max(1, len), '\0');
        glGetProgramInfoLog(p.id, len, nullptr, text.data());
        g_ShaderLog = text.c_str();
        glDeleteProgram(p.id);
        p.id = 0;
        m_Programs[key] = p;
        return nullptr;
    }
    p.fixedVertex = !m_VS;
    p.fixedPixel = !m_PS;
    // Sampler uniforms are set once, at link time: SamplerN to unit N and CubeSamplerN to unit
    // 8+N.
    glUseProgram(p.id);
    char name[32];
    for (int i = 0; i < 8; i++) {
        std::snprintf(name, sizeof name, "Sampler%d", i);
        GLint l = glGetUniformLocation(p.id, name);
        if (l >= 0) glUniform1i(l, i);
        std::snprintf(name, sizeof name, "CubeSampler%d", i);
        l = glGetUniformLocation(p.id, name);
        if (l >= 0) glUniform1i(l, 8 + i);
    }
    m_Programs[key] = p;
    // A pointer into the map; std::map keeps it valid across later insertions.
    return &m_Programs[key];
}

// Turns the stored state into GL state for one draw: targets, program, viewport, blending, masks,
// depth, culling, textures and samplers, uniforms, then the vertex layout from the FVF. Returns
// false when no program links or the FVF has no position.
bool GLDevice::PrepareDraw(GLuint vertexBuffer, UINT offset, UINT stride) {
    MakeCurrent();
    BindTargets();
    Program* prog = GetProgram();
    if (!prog) return false;
    glUseProgram(prog->id);
    glViewport((GLint)m_Viewport.X, (GLint)m_Viewport.Y, (GLsizei)m_Viewport.Width, (GLsizei)m_Viewport.Height);
    glDepthRange(m_Viewport.MinZ, m_Viewport.MaxZ);

    // Output merger.
    if (m_RS[D3DRS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        if (m_RS[D3DRS_SEPARATEALPHABLENDENABLE]) {
            glBlendFuncSeparate(BlendToGL(m_RS[D3DRS_SRCBLEND]), BlendToGL(m_RS[D3DRS_DESTBLEND]),
                                BlendToGL(m_RS[D3DRS_SRCBLENDALPHA]), BlendToGL(m_RS[D3DRS_DESTBLENDALPHA]));
            glBlendEquationSeparate(BlendOpToGL(m_RS[D3DRS_BLENDOP]), BlendOpToGL(m_RS[D3DRS_BLENDOPALPHA]));
        } else {
            glBlendFunc(BlendToGL(m_RS[D3DRS_SRCBLEND]), BlendToGL(m_RS[D3DRS_DESTBLEND]));
            glBlendEquation(BlendOpToGL(m_RS[D3DRS_BLENDOP]));
        }
    } else {
        glDisable(GL_BLEND);
    }
    DWORD cw = m_RS[D3DRS_COLORWRITEENABLE];
    bool targetAlpha = m_RenderTarget && HasAlpha(m_RenderTarget->texture->format);
    // Alpha writes are masked off for targets without alpha, so their stored alpha stays at the 1
    // that Clear wrote.
    glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0 && targetAlpha);
    // Depth testing needs both the state and an attached depth surface, and depth is written only
    // while it is tested.
    bool depth = m_RS[D3DRS_ZENABLE] != 0 && m_DepthSurface;
    if (depth) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CmpToGL(m_RS[D3DRS_ZFUNC]));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(depth && m_RS[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    // Rows are stored top first, so a triangle clockwise on the Direct3D
    // screen is counter-clockwise to GL.
    glFrontFace(GL_CCW);
    if (m_RS[D3DRS_CULLMODE] == D3DCULL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        // Clockwise Direct3D triangles are counter-clockwise to GL, which is front here, so
        // D3DCULL_CW culls GL_FRONT and D3DCULL_CCW culls GL_BACK.
        glCullFace(m_RS[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
    }
    glPolygonMode(GL_FRONT_AND_BACK, m_RS[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                     : m_RS[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                               : GL_FILL);

    // Textures and samplers (samplers stay bound to their units).
    int kinds[4] = {0, 0, 0, 0};
    // A texture was deleted since the last draw, so nothing is assumed about any unit.
    if (m_BoundGeneration != m_Ctx->textureDeletions) {
        m_BoundGeneration = m_Ctx->textureDeletions;
        for (GLuint& b : m_BoundUnits) b = ~0u;
    }
    for (int s = 0; s < D3D_MAX_STAGES; s++) {
        GLTextureBase* t = AsGL(m_Textures[s]);
        bool cube = t && t->target == GL_TEXTURE_CUBE_MAP;
        GLuint flat = t && !cube ? t->id : 0, round = cube ? t->id : 0;
        // Each stage binds its texture on one unit and 0 on the other, so a stage that changes
        // between 2-D and cube leaves nothing stale behind.
        if (m_BoundUnits[s] != flat) {
            glActiveTexture(GL_TEXTURE0 + s);
            glBindTexture(GL_TEXTURE_2D, flat);
            m_BoundUnits[s] = flat;
        }
        if (m_BoundUnits[8 + s] != round) {
            glActiveTexture(GL_TEXTURE0 + 8 + s);
            glBindTexture(GL_TEXTURE_CUBE_MAP, round);
            m_BoundUnits[8 + s] = round;
        }
        if (s < 4) kinds[s] = t ? (cube ? 2 : 1) : 0;
        if (m_SamplerDirty[s]) {
            m_SamplerDirty[s] = false;
            GLuint sm = m_Samplers[s];
            DWORD mag = m_SS[s][D3DSAMP_MAGFILTER], min = m_SS[s][D3DSAMP_MINFILTER], mip = m_SS[s][D3DSAMP_MIPFILTER];
            bool linMin = min != D3DTEXF_POINT && min != D3DTEXF_NONE;
            GLenum minFilter;
            // Mip NONE uses the base level only, POINT picks the nearest level and anything else
            // blends two. Min filters other than POINT and NONE count as linear, so min LINEAR
            // with mip POINT gives GL_LINEAR_MIPMAP_NEAREST.
            if (mip == D3DTEXF_NONE) minFilter = linMin ? GL_LINEAR : GL_NEAREST;
            else if (mip == D3DTEXF_POINT) minFilter = linMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else minFilter = linMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, (GLint)minFilter);
            glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER,
                                mag == D3DTEXF_POINT || mag == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR);
            glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, (GLint)AddressToGL(m_SS[s][D3DSAMP_ADDRESSU]));
            glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, (GLint)AddressToGL(m_SS[s][D3DSAMP_ADDRESSV]));
            glSamplerParameteri(sm, GL_TEXTURE_WRAP_R, (GLint)AddressToGL(m_SS[s][D3DSAMP_ADDRESSW]));
            float border[4];
            ColorToFloats(m_SS[s][D3DSAMP_BORDERCOLOR], border);
            glSamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, border);
        }
    }

    // Uniforms.
    glUniform4f(prog->Loc("qm_Viewport"), (float)m_Viewport.X, (float)m_Viewport.Y, (float)m_Viewport.Width,
                (float)m_Viewport.Height);
    glUniform1i(prog->Loc("qm_AlphaTest"), m_RS[D3DRS_ALPHATESTENABLE] ? 1 : 0);
    glUniform1i(prog->Loc("qm_AlphaFunc"), (GLint)m_RS[D3DRS_ALPHAFUNC]);
    // Only the low byte of the reference is kept, matching the 0..255 value the epilogue compares.
    glUniform1i(prog->Loc("qm_AlphaRef"), (GLint)(m_RS[D3DRS_ALPHAREF] & 0xff));
    // Constants go only to engine shaders, and only registers up to the highest ever written.
    if (!prog->fixedVertex && m_VCUsed) glUniform4fv(prog->Loc("qm_VC"), (GLsizei)m_VCUsed, m_VC);
    if (!prog->fixedPixel && m_PCUsed) glUniform4fv(prog->Loc("qm_PC"), (GLsizei)m_PCUsed, m_PC);
    bool pre = (m_FVF & D3DFVF_XYZRHW) != 0;
    if (prog->fixedVertex) {
        glUniform1i(prog->Loc("qm_PreTransformed"), pre ? 1 : 0);
        glUniform1i(prog->Loc("qm_HasNormal"), (m_FVF & D3DFVF_NORMAL) ? 1 : 0);
        glUniform1i(prog->Loc("qm_HasDiffuse"), (m_FVF & D3DFVF_DIFFUSE) ? 1 : 0);
        glUniform1i(prog->Loc("qm_HasSpecular"), (m_FVF & D3DFVF_SPECULAR) ? 1 : 0);
        // Matrices are uploaded untransposed; the shader's mul overloads account for Direct3D's
        // row-major layout.
        glUniformMatrix4fv(prog->Loc("qm_World"), 1, GL_FALSE, &m_World.m[0][0]);
        glUniformMatrix4fv(prog->Loc("qm_View"), 1, GL_FALSE, &m_View.m[0][0]);
        glUniformMatrix4fv(prog->Loc("qm_Projection"), 1, GL_FALSE, &m_Projection.m[0][0]);
        // Lighting needs untransformed vertices that carry normals. Otherwise the vertex colours
        // pass straight through.
        bool lighting = m_RS[D3DRS_LIGHTING] && !pre && (m_FVF & D3DFVF_NORMAL);
        glUniform1i(prog->Loc("qm_Lighting"), lighting ? 1 : 0);
        if (lighting) {
            glUniform1i(prog->Loc("qm_ColorVertex"), m_RS[D3DRS_COLORVERTEX] ? 1 : 0);
            glUniform4i(prog->Loc("qm_MaterialSource"), (GLint)m_RS[D3DRS_DIFFUSEMATERIALSOURCE],
                        (GLint)m_RS[D3DRS_AMBIENTMATERIALSOURCE], (GLint)m_RS[D3DRS_SPECULARMATERIALSOURCE],
                        (GLint)m_RS[D3DRS_EMISSIVEMATERIALSOURCE]);
            glUniform1i(prog->Loc("qm_SpecularEnable"), m_RS[D3DRS_SPECULARENABLE] ? 1 : 0);
            float amb[4];
            ColorToFloats(m_RS[D3DRS_AMBIENT], amb);
            glUniform4fv(prog->Loc("qm_GlobalAmbient"), 1, amb);
            glUniform4fv(prog->Loc("qm_MatDiffuse"), 1, &m_Material.Diffuse.r);
            glUniform4fv(prog->Loc("qm_MatAmbient"), 1, &m_Material.Ambient.r);
            glUniform4fv(prog->Loc("qm_MatSpecular"), 1, &m_Material.Specular.r);
            glUniform4fv(prog->Loc("qm_MatEmissive"), 1, &m_Material.Emissive.r);
            glUniform1f(prog->Loc("qm_MatPower"), m_Material.Power);
            int n = 0;
            GLint types[8];
            float diff[32], spec[32], ambl[32], pos[24], dir[24], att[32];
            // Enabled lights are taken in slot order, at most eight; any further lights are
            // skipped.
            for (auto& entry : m_Lights) {
                if (!entry.second.enabled || n >= 8) continue;
                const D3DLIGHT9& L = entry.second.light;
                types[n] = L.Type;
                std::memcpy(&diff[n * 4], &L.Diffuse, 16);
                std::memcpy(&spec[n * 4], &L.Specular, 16);
                std::memcpy(&ambl[n * 4], &L.Ambient, 16);
                D3DXVECTOR3 p(L.Position.x, L.Position.y, L.Position.z), d(L.Direction.x, L.Direction.y, L.Direction.z);
                // Positions and directions are moved into camera space by the view matrix, where
                // the shader lights.
                D3DXVec3TransformCoord(&p, &p, &m_View);
                D3DXVec3TransformNormal(&d, &d, &m_View);
                pos[n * 3] = p.x;
                pos[n * 3 + 1] = p.y;
                pos[n * 3 + 2] = p.z;
                dir[n * 3] = d.x;
                dir[n * 3 + 1] = d.y;
                dir[n * 3 + 2] = d.z;
                // A range of 0 or less counts as unlimited.
                att[n * 4] = L.Range > 0 ? L.Range : 1e30f;
                att[n * 4 + 1] = L.Attenuation0;
                att[n * 4 + 2] = L.Attenuation1;
                att[n * 4 + 3] = L.Attenuation2;
                n++;
            }
            glUniform1i(prog->Loc("qm_LightCount"), n);
            if (n) {
                glUniform1iv(prog->Loc("qm_LightType"), n, types);
                glUniform4fv(prog->Loc("qm_LightDiffuse"), n, diff);
                glUniform4fv(prog->Loc("qm_LightSpecular"), n, spec);
                glUniform4fv(prog->Loc("qm_LightAmbient"), n, ambl);
                glUniform3fv(prog->Loc("qm_LightPosition"), n, pos);
                glUniform3fv(prog->Loc("qm_LightDirection"), n, dir);
                glUniform4fv(prog->Loc("qm_LightAtten"), n, att);
            }
        }
    }
    if (prog->fixedPixel) {
        GLint v[9][4];
        const D3DTEXTURESTAGESTATETYPE which[9] = {D3DTSS_COLOROP,   D3DTSS_COLORARG0, D3DTSS_COLORARG1,
                                                   D3DTSS_COLORARG2, D3DTSS_ALPHAOP,   D3DTSS_ALPHAARG0,
                                                   D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_RESULTARG};
        // The uniform-driven stage gets the states of all four stages, each state as an ivec4
        // indexed by stage.
        for (int k = 0; k < 9; k++)
            for (int s = 0; s < 4; s++) v[k][s] = (GLint)m_TSS[s][which[k]];
        const char* names[9] = {"qm_ColorOp",  "qm_ColorArg0", "qm_ColorArg1", "qm_ColorArg2", "qm_AlphaOp",
                                "qm_AlphaArg0", "qm_AlphaArg1", "qm_AlphaArg2", "qm_ResultArg"};
        for (int k = 0; k < 9; k++) glUniform4iv(prog->Loc(names[k]), 1, v[k]);
        glUniform4iv(prog->Loc("qm_TexKind"), 1, kinds);
        GLint tci[4];
        for (int s = 0; s < 4; s++) tci[s] = (GLint)(m_TSS[s][D3DTSS_TEXCOORDINDEX] & 0xffff);
        glUniform4iv(prog->Loc("qm_TexCoord"), 1, tci);
        float tf[4];
        ColorToFloats(m_RS[D3DRS_TEXTUREFACTOR], tf);
        glUniform4fv(prog->Loc("qm_TextureFactor"), 1, tf);
        float sc[16];
        for (int s = 0; s < 4; s++) ColorToFloats(m_TSS[s][D3DTSS_CONSTANT], &sc[s * 4]);
        glUniform4fv(prog->Loc("qm_StageConstant"), 4, sc);
        glUniform1i(prog->Loc("qm_SpecularAdd"), m_RS[D3DRS_SPECULARENABLE] ? 1 : 0);
    }

    // Vertex layout from the FVF.
    glBindVertexArray(m_VAO);
    // The array buffer is bound first, since each glVertexAttribPointer records the buffer bound
    // at the time.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    uintptr_t at = offset;
    // All six attributes start disabled; absent ones get constant values instead.
    for (GLuint i = 0; i < 6; i++) glDisableVertexAttribArray(i);
    // The FVF order is position, normal, diffuse, specular, then texture sets, each following the
    // last. XYZ | DIFFUSE | TEX1 puts position at 0, diffuse at 12 and uv at 16, 24 bytes in all.
    if (m_FVF & D3DFVF_XYZRHW) {
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, (GLsizei)stride, (const void*)at);
        at += 16;
    } else if (m_FVF & D3DFVF_XYZ) {
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, (GLsizei)stride, (const void*)at);
        at += 12;
    } else {
        return false;
    }
    if (m_FVF & D3DFVF_NORMAL) {
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, (GLsizei)stride, (const void*)at);
        at += 12;
    } else {
        // A missing normal, diffuse or specular falls back to zero, white or black.
        glVertexAttrib3f(1, 0, 0, 0);
    }
    if (m_FVF & D3DFVF_DIFFUSE) {
        glEnableVertexAttribArray(2);
        // Size GL_BGRA reads the colour's bytes B, G, R, A into r, g, b, a, normalised to 0..1.
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, (GLsizei)stride, (const void*)at);
        at += 4;
    } else {
        glVertexAttrib4f(2, 1, 1, 1, 1);
    }
    if (m_FVF & D3DFVF_SPECULAR) {
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, (GLsizei)stride, (const void*)at);
        at += 4;
    } else {
        glVertexAttrib4f(3, 0, 0, 0, 0);
    }
    // Only two texture sets reach the shader, each as two floats.
    int texCount = (int)((m_FVF & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    for (int t = 0; t < 2; t++) {
        if (t < texCount) {
            glEnableVertexAttribArray(4 + t);
            glVertexAttribPointer(4 + t, 2, GL_FLOAT, GL_FALSE, (GLsizei)stride, (const void*)at);
            at += 8;
        } else {
            glVertexAttrib2f(4 + t, 0, 0);
        }
    }
    return true;
}

// Turns a primitive count into a vertex count: 10 triangles as a list need 30 vertices and as a
// strip or fan 12; 10 lines as a strip need 11.
GLenum GLDevice::PrimitiveMode(D3DPRIMITIVETYPE type, UINT count, GLsizei& vertices) {
    switch (type) {
    case D3DPT_POINTLIST: vertices = (GLsizei)count; return GL_POINTS;
    case D3DPT_LINELIST: vertices = (GLsizei)(count * 2); return GL_LINES;
    case D3DPT_LINESTRIP: vertices = (GLsizei)(count + 1); return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: vertices = (GLsizei)(count * 3); return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: vertices = (GLsizei)(count + 2); return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: vertices = (GLsizei)(count + 2); return GL_TRIANGLE_FAN;
    default: vertices = 0; return 0;
    }
}

HRESULT GLDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) {
    GLsizei n = 0;
    GLenum mode = PrimitiveMode(type, count, n);
    // Counts above ten million are refused.
    if (!mode || !m_Stream || m_StreamStride == 0 || count == 0 || count > 10000000) return D3DERR_INVALIDCALL;
    // The last byte the draw reads, counted from the stream offset: offset 0, stride 32, start 4
    // and 6 vertices give 320. Only that prefix is uploaded, and a draw past the buffer fails.
    size_t end = m_StreamOffset + ((size_t)startVertex + (size_t)n) * m_StreamStride;
    if (end > m_Stream->Size()) return D3DERR_INVALIDCALL;
    MakeCurrent();
    m_Stream->Sync(GL_ARRAY_BUFFER, end);
    if (!PrepareDraw(m_Stream->id, m_StreamOffset, m_StreamStride)) return D3DERR_INVALIDCALL;
    // The offset is already in the attribute pointers, so startVertex is the first vertex.
    glDrawArrays(mode, (GLint)startVertex, n);
    return S_OK;
}

HRESULT GLDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                       UINT startIndex, UINT count) {
    GLsizei n = 0;
    GLenum mode = PrimitiveMode(type, count, n);
    if (!mode || !m_Stream || !m_Indices || m_StreamStride == 0 || count == 0 || count > 10000000)
        return D3DERR_INVALIDCALL;
    bool wide = m_IndexFormats[m_Indices] == D3DFMT_INDEX32;
    // Index bytes begin at startIndex times 2 or 4. With 16-bit indices, start 30 and 12
    // triangles, the offset is 60 and the end 60 + 36 x 2 = 132.
    uintptr_t offset = (uintptr_t)startIndex * (wide ? 4 : 2);
    size_t indexEnd = offset + (size_t)n * (wide ? 4 : 2);
    // Vertices from 0 up to baseVertex + minIndex + numVertices are uploaded, covering the range
    // the caller says its indices use.
    long long lastVertex = (long long)baseVertex + minIndex + numVertices;
    if (indexEnd > m_Indices->Size() || baseVertex < 0 || lastVertex < 0) return D3DERR_INVALIDCALL;
    MakeCurrent();
    m_Stream->Sync(GL_ARRAY_BUFFER, m_StreamOffset + (size_t)lastVertex * m_StreamStride);
    if (!PrepareDraw(m_Stream->id, m_StreamOffset, m_StreamStride)) return D3DERR_INVALIDCALL;
    // Synced after PrepareDraw, because the element-array binding belongs to m_VAO, which
    // PrepareDraw binds.
    m_Indices->Sync(GL_ELEMENT_ARRAY_BUFFER, indexEnd);
    // GL adds baseVertex to every index.
    glDrawElementsBaseVertex(mode, n, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, (const void*)offset, baseVertex);
    return S_OK;
}

HRESULT GLDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
    GLsizei n = 0;
    GLenum mode = PrimitiveMode(type, count, n);
    // Here the limit is one million primitives.
    if (!mode || !data || stride == 0 || count == 0 || count > 1000000) return D3DERR_INVALIDCALL;
    MakeCurrent();
    glBindBuffer(GL_ARRAY_BUFFER, m_UPBuffer);
    // The caller's vertices, n x stride bytes, are copied into m_UPBuffer each call. Re-specifying
    // the store keeps earlier draws' data intact.
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)n * stride, data, GL_STREAM_DRAW);
    if (!PrepareDraw(m_UPBuffer, 0, stride)) return D3DERR_INVALIDCALL;
    glDrawArrays(mode, 0, n);
    // Direct3D unbinds the stream after a user-pointer draw.
    SafeRelease(m_Stream);
    return S_OK;
}

// Reads the current render target into w x h colours. y is passed unflipped, which matches
// Direct3D rows because targets store their top row first.
HRESULT GLDevice::ReadTarget(int x, int y, int w, int h, D3DCOLOR* out) {
    if (!out || w <= 0 || h <= 0 || !m_RenderTarget) return D3DERR_INVALIDCALL;
    if (x < 0 || y < 0 || x + w > m_RenderTarget->Width() || y + h > m_RenderTarget->Height())
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    BindTargets();
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // On a little-endian machine, BGRA bytes land as 0xAARRGGBB colours.
    glReadPixels(x, y, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out);
    if (!HasAlpha(m_RenderTarget->texture->format))
        for (int i = 0; i < w * h; i++) out[i] |= 0xFF000000u;
    return S_OK;
}

// Copies from the last captured window image, not the live window. The sizes are reported even
// when the read fails, and are 0 before any capture.
HRESULT GLDevice::ReadWindow(int x, int y, int w, int h, D3DCOLOR* out, int* dw, int* dh) {
    if (dw) *dw = m_WindowW;
    if (dh) *dh = m_WindowH;
    if (!out || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > m_WindowW || y + h > m_WindowH) return E_FAIL;
    for (int r = 0; r < h; r++)
        std::memcpy(out + (size_t)r * w, &m_WindowPixels[(size_t)(y + r) * m_WindowW + x], (size_t)w * 4);
    return S_OK;
}

IDirect3D9* CreateGL(UINT sdkVersion) {
    // Refuses a mismatched SDK version and a system with no display.
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    GLDirect3D* d3d = new GLDirect3D();
    if (d3d->GetAdapterCount() == 0) {
        d3d->Release();
        return nullptr;
    }
    return d3d;
}

}  // namespace

IDirect3D9* PlatformCreateOpenGLDirect3D(UINT sdkVersion) { return CreateGL(sdkVersion); }

// Installs a factory and returns the previous one; null restores the OpenGL default.
PlatformDirect3DFactory PlatformSetDirect3DFactory(PlatformDirect3DFactory factory) {
    PlatformDirect3DFactory old = g_Factory;
    g_Factory = factory;
    return old;
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    return g_Factory ? g_Factory(sdkVersion) : PlatformCreateOpenGLDirect3D(sdkVersion);
}

// Bytes per texel, 0 for unlisted formats.
UINT PlatformFormatBytes(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4: return 2;
    case D3DFMT_A8: return 1;
    default: return 0;
    }
}

// The pointer stays valid until this thread's next log write.
const char* PlatformGetLastShaderLog() { return g_ShaderLog.c_str(); }
// Null clears the log.
void PlatformSetLastShaderLog(const char* text) { g_ShaderLog = text ? text : ""; }

// The dynamic_cast tells this device apart from one made by an installed factory.
bool PlatformIsOpenGLDevice(IDirect3DDevice9* device) { return dynamic_cast<GLDevice*>(device) != nullptr; }

HRESULT PlatformReadRenderTarget(IDirect3DDevice9* device, int x, int y, int width, int height, D3DCOLOR* out) {
    GLDevice* d = dynamic_cast<GLDevice*>(device);
    // Devices not made here give E_FAIL.
    return d ? d->ReadTarget(x, y, width, height, out) : E_FAIL;
}

HRESULT PlatformSetWindowCapture(IDirect3DDevice9* device, bool capture) {
    GLDevice* d = dynamic_cast<GLDevice*>(device);
    if (!d) return E_FAIL;
    // Takes effect at the next Present.
    d->SetCapture(capture);
    return S_OK;
}

HRESULT PlatformReadWindow(IDirect3DDevice9* device, int x, int y, int width, int height, D3DCOLOR* out,
                           int* drawableWidth, int* drawableHeight) {
    GLDevice* d = dynamic_cast<GLDevice*>(device);
    return d ? d->ReadWindow(x, y, width, height, out, drawableWidth, drawableHeight) : E_FAIL;
}
