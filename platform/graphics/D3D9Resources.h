// The OpenGL device's resources: textures (plain and cube) with their
// system-memory levels, surfaces (a texture level or a depth renderbuffer),
// vertex and index buffers, and compiled shaders. Internal to the platform
// layer; the device (D3D9GLDevice.h) creates them and draws with them.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/D3D9GL.h"
#include "platform/system/RefCounted.h"

namespace qmgl {

// One mip level (or cube face level) with its system-memory copy while it
// is locked. A level filled once (a texture loaded from a file) gives its
// copy up after the upload, so that its pixels are not held twice; a later
// lock reads them back from GL and the copy then stays, as for a level
// rewritten every frame (a film).
struct Level {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;
    bool locked = false;
    // GL holds storage for the level (a texture made from a source makes
    // it with the level's first upload).
    bool allocated = false;
    bool uploaded = false;
    int unlocks = 0;
    // Every pixel of the last upload has full alpha.
    bool opaque = false;
    // Of a level uploaded once, one flag per kClearCell x kClearCell cell:
    // no texel in the cell or beside it has alpha (a filtered sample there
    // is fully transparent). Empty for levels rewritten or without alpha.
    std::vector<uint8_t> clear;
    int clearColumns = 0, clearRows = 0;
};

constexpr int kClearCell = 16;

// The clear-cell flags of an A8R8G8B8 image (see Level::clear).
void FindClearCells(const uint8_t* bgra, int width, int height, Level& l);

// What plain and cube textures share: the GL texture object, its format and
// the description and upload of a level.
class GLTextureBase {
public:
    // Makes the GL texture and leaves it bound on the upload unit.
    GLTextureBase(SharedContext* c, GLenum t, D3DFORMAT fmt, DWORD use, D3DPOOL p, int levelCount)
        : user(c), target(t), format(fmt), usage(use), pool(p), levels(levelCount), bpp(PlatformFormatBytes(fmt)) {
        glGenTextures(1, &id);
        glActiveTexture(kUploadUnit);
        glBindTexture(target, id);
    }
    ~GLTextureBase() {
        user.ctx->textureDeletions++;
        if (user.ctx->Use()) glDeleteTextures(1, &id);
    }
    GLTextureBase(const GLTextureBase&) = delete;
    GLTextureBase& operator=(const GLTextureBase&) = delete;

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
    void UploadLevel(GLenum image, UINT level, Level& l);
    // Hands out a level's pixels for writing (and reading).
    HRESULT LockLevel(GLenum image, UINT level, Level& l, D3DLOCKED_RECT* locked, const RECT* rect);

    ContextUser user;
    GLuint id = 0;
    GLenum target = GL_TEXTURE_2D;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    int levels = 1;
    UINT bpp = 4;
    // Every level uploaded and opaque, or a format without alpha: the
    // texture samples with alpha 1 everywhere.
    bool opaque = false;
    // Which upload of any texture was this one's last (numbered across all
    // textures from 1; 0 before the first): a picture made from its pixels
    // is current while this stays the same.
    uint64_t upload = 0;
};

class GLSurface;

// Pixels that a texture can make again whenever they are wanted: a picture
// loaded from a file keeps the file and decodes it when the texture is
// first set for drawing or locked, and makes the lower levels only when a
// sampler with a mip filter reads it.
class TextureSource {
public:
    virtual ~TextureSource() = default;
    // Writes levels [first, last] through the texture's LockRect and
    // UnlockRect; false when the pixels cannot be made.
    virtual bool Fill(IDirect3DTexture9* texture, int first, int last) = 0;
    // Whether Fill would still make the pixels made before: a texture whose
    // source has changed keeps the pixels it has rather than be evicted.
    virtual bool Unchanged() { return true; }
};

class GLTexture final : public RefCounted<IDirect3DTexture9>, public GLTextureBase {
public:
    // With a source, no level has storage until the source fills it.
    GLTexture(SharedContext* ctx, int w, int h, int levelCount, DWORD use, D3DFORMAT fmt, D3DPOOL p,
              std::unique_ptr<TextureSource> from = nullptr);
    ~GLTexture() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return (DWORD)levels; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    bool Valid() const { return id != 0; }
    // Makes the first level from the source now, as setting the texture for
    // drawing would, and counts as set in the current scene: a picture
    // brought in ahead of its first draw is not given up as idle before it.
    void PreLoad() override;
    // Makes the first `count` levels from the source (nothing without one).
    void MakeLevels(int count);
    // The same with `write` filling the levels not made yet (a loader that
    // has the picture decoded already); false from it leaves them blank.
    void FillWith(int count, const std::function<bool()>& write);
    // Gives up the pixels made from the source; they are made again when
    // next wanted (a managed texture evicted). A source that could no
    // longer make the same pixels keeps them.
    void Evict();
    bool FromSource() const { return source != nullptr; }
    // Levels made from the source so far.
    int MadeLevels() const { return made; }
    std::vector<Level> data;
    // The device's scene count when the texture was last set for drawing
    // (0: never).
    unsigned lastSetScene = 0;
    // On screen when the device's managed textures were last evicted.
    bool leftBehind = false;

private:
    // The GL texture's parameters, and with `allocate` storage for every level.
    void SetUp(bool allocate);
    void DropSource();

    std::unique_ptr<TextureSource> source;
    int made = 0;
    bool filling = false;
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
    std::vector<Level> data[6];
    int edge;
};


inline GLTexture* AsFlatGL(IDirect3DBaseTexture9* t) {
    return t && t->GetType() == D3DRTYPE_TEXTURE ? static_cast<GLTexture*>(static_cast<IDirect3DTexture9*>(t))
                                                 : nullptr;
}

inline GLTextureBase* AsGL(IDirect3DBaseTexture9* t) {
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
    GLSurface(SharedContext* c, GLTexture* tex, int lvl) : user(c), texture(tex), level(lvl) { texture->AddRef(); }
    GLSurface(SharedContext* c, GLuint renderbuffer, int w, int h) : user(c), depth(renderbuffer), width(w), height(h) {}
    ~GLSurface() override {
        if (texture) texture->Release();
        if (depth && user.ctx->Use()) glDeleteRenderbuffers(1, &depth);
    }
    ContextUser user;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        if (!desc) return D3DERR_INVALIDCALL;
        if (texture) return texture->GetLevelDesc((UINT)level, desc);
        std::memset(desc, 0, sizeof *desc);
        desc->Format = D3DFMT_D16;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = D3DUSAGE_DEPTHSTENCIL;
        desc->Pool = D3DPOOL_DEFAULT;
        desc->Width = (UINT)width;
        desc->Height = (UINT)height;
        return S_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        if (!texture) return D3DERR_INVALIDCALL;
        return texture->LockRect((UINT)level, locked, rect, flags);
    }
    HRESULT UnlockRect() override {
        if (!texture) return D3DERR_INVALIDCALL;
        return texture->UnlockRect((UINT)level);
    }
    int Width() const { return texture ? texture->data[level].width : width; }
    int Height() const { return texture ? texture->data[level].height : height; }

    GLTexture* texture = nullptr;
    int level = 0;
    GLuint depth = 0;
    int width = 0, height = 0;
    // A depth surface's whole clear waits for the first draw that uses it.
    bool clearPending = false;
    GLbitfield clearMask = 0;
    float clearZ = 1.0f;
    DWORD clearStencil = 0;
};

// ---- Buffers ---------------------------------------------------------------------------
// A vertex or index buffer: a system-memory copy that Lock hands out, and
// the GL buffer that draws read, brought up to date when a draw needs it.
template <class Base>
class GLBuffer final : public RefCounted<Base> {
public:
    GLBuffer(SharedContext* c, GLenum target, UINT length, D3DRESOURCETYPE type);
    ~GLBuffer() override;
    ContextUser user;
    D3DRESOURCETYPE GetType() override { return m_Type; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    // Makes bytes [0, end) current in the GL buffer; binds it to target.
    void Sync(GLenum target, size_t end);
    size_t Size() const { return m_Size; }
    const uint8_t* Data() const { return m_Shadow.get(); }
    bool Valid() const { return m_Shadow != nullptr; }
    GLuint id = 0;

private:
    GLenum m_Target;
    D3DRESOURCETYPE m_Type;
    // Mapped zeroed pages of its own, outside the malloc heap: the
    // renderer's buffers are sized for the most a frame may hold and a
    // frame writes the first few pages, so the pages no lock ever writes
    // cost no memory and are not counted as heap in use either.
    struct Unmap {
        size_t bytes = 0;
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, Unmap> m_Shadow;
    size_t m_Size;
    bool m_Locked = false, m_Discard = false, m_ReadOnly = false;
    UINT m_LockOffset = 0, m_LockSize = 0;
    size_t m_Uploaded = 0;
    // Bytes of the GL store (0 until a draw first reads the buffer).
    size_t m_Store = 0;
    static constexpr size_t kFirstStore = 64 * 1024;
};
typedef GLBuffer<IDirect3DVertexBuffer9> GLVertexBuffer;
typedef GLBuffer<IDirect3DIndexBuffer9> GLIndexBuffer;

// ---- Shaders -----------------------------------------------------------------------------
class GLVertexShader final : public RefCounted<IDirect3DVertexShader9> {
public:
    GLVertexShader(SharedContext* c, GLuint s) : user(c), id(s) {}
    ~GLVertexShader() override {
        if (user.ctx->Use()) glDeleteShader(id);
    }
    ContextUser user;
    GLuint id;
};
// A pixel shader keeps its text: the variant with the alpha test is
// compiled the first time a draw needs it.
class GLPixelShader final : public RefCounted<IDirect3DPixelShader9> {
public:
    GLPixelShader(SharedContext* c, GLuint s, std::string text) : user(c), id(s), body(std::move(text)) {}
    ~GLPixelShader() override {
        if (!user.ctx->Use()) return;
        glDeleteShader(id);
        if (tested) glDeleteShader(tested);
    }
    // The shader for a draw with the alpha test on or off (0 on failure).
    GLuint Variant(bool alphaTest);
    ContextUser user;
    GLuint id;
    GLuint tested = 0;
    bool testedFailed = false;
    std::string body;
};

}  // namespace qmgl
