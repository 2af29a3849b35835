// Textures, surfaces, buffers and shaders of the OpenGL device, and the
// device calls that make them.
#include "platform/graphics/D3D9Resources.h"

#include "platform/graphics/D3D9FixedFunction.h"
#include "platform/graphics/D3D9GLDevice.h"
#include "platform/graphics/TextureImage.h"
#include "platform/system/Win32File.h"
#include "platform/system/Win32Window.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>

namespace qmgl {

GLTexture::GLTexture(SharedContext* ctx, int w, int h, int levelCount, DWORD use, D3DFORMAT fmt, D3DPOOL p,
                     std::unique_ptr<TextureSource> from)
    : GLTextureBase(ctx, GL_TEXTURE_2D, fmt, use, p, levelCount), source(std::move(from)) {
    opaque = !HasAlpha(fmt);
    data.resize((size_t)levels);
    int lw = w, lh = h;
    for (int l = 0; l < levels; l++) {
        data[l].width = lw;
        data[l].height = lh;
        lw = std::max(1, lw / 2);
        lh = std::max(1, lh / 2);
    }
    SetUp(!source);
    if (source) user.ctx->sourced.push_back(this);
    if (use & D3DUSAGE_RENDERTARGET) {
        // Render targets start black, as a cleared surface.
        GLFormat gl;
        FormatToGL(fmt, gl);
        std::vector<uint8_t> zero((size_t)w * h * bpp, 0);
        glActiveTexture(kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, gl.format, gl.type, zero.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

GLTexture::~GLTexture() { DropSource(); }

void GLTexture::SetUp(bool allocate) {
    GLFormat gl;
    FormatToGL(format, gl);
    glActiveTexture(kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, id);
    if (allocate) {
        for (int l = 0; l < levels; l++) {
            glTexImage2D(GL_TEXTURE_2D, l, (GLint)gl.internal, data[l].width, data[l].height, 0, gl.format, gl.type,
                         nullptr);
            data[l].allocated = true;
        }
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Levels made from a source come one range at a time; until the lower
    // ones are wanted only the first is sampled, and the driver is told not
    // to reserve room for the others (the samplers' own filters apply).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, allocate ? levels - 1 : 0);
    if (!allocate) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    if (gl.forceOpaque) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    if (format == D3DFMT_A8) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ZERO);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ZERO);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ZERO);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GLTexture::PreLoad() {
    MakeLevels(1);
    lastSetScene = user.ctx->scenes;
}

void GLTexture::MakeLevels(int count) {
    const int first = made;
    FillWith(count, [&, first] { return source->Fill(this, first, std::min(count, levels) - 1); });
}

void GLTexture::FillWith(int count, const std::function<bool()>& write) {
    count = std::min(count, levels);
    if (!source || filling || made >= count) return;
    filling = true;
    const bool ok = write();
    if (!ok) {
        // The file's header was sound but its pixels are not: the texture
        // stays transparent black, and is not decoded again.
        OutputDebugStringA("texture: can't decode the picture's pixels\n");
        for (int l = made; l < count; l++) {
            D3DLOCKED_RECT r;
            if (SUCCEEDED(LockRect((UINT)l, &r, nullptr, 0))) UnlockRect((UINT)l);
        }
    }
    filling = false;
    made = count;
    if (user.ctx->Use()) {
        glActiveTexture(kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, made - 1);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (!ok) DropSource();
}

void GLTexture::DropSource() {
    source.reset();
    auto& list = user.ctx->sourced;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void GLTexture::Evict() {
    if (!source || made == 0 || !source->Unchanged() || !user.ctx->Use()) return;
    glDeleteTextures(1, &id);
    user.ctx->textureDeletions++;
    glGenTextures(1, &id);
    for (Level& l : data) {
        std::vector<uint8_t>().swap(l.bits);
        l.allocated = l.uploaded = l.opaque = false;
        l.unlocks = 0;
        l.clear.clear();
    }
    made = 0;
    opaque = !HasAlpha(format);
    SetUp(false);
}

namespace {
// How often the device looks for pictures gone unused after an explicit
// eviction, and how many times: a picture not set for drawing during one
// whole period gives its pixels up at the next look.
constexpr Uint64 kIdleSweepMs = 2000;
constexpr int kIdleSweeps = 3;
// Pictures that were on screen when the eviction came (the loading screen
// drawing over a level's start) are looked at more often: once the part
// of the game that drew them is gone they are not wanted again soon, and
// held beside the next part's pictures they make the memory's peak.
constexpr Uint64 kLeftBehindSweepMs = 250;
}  // namespace

void GLDevice::ArmIdleSweeps() {
    m_IdleSweepsLeft = kIdleSweeps;
    m_IdleSweepTicks = m_LeftBehindSweepTicks = PlatformMilliseconds();
    m_IdleSweepScene = m_LeftBehindSweepScene = m_Ctx->scenes;
    for (GLTexture* t : m_Ctx->sourced) t->leftBehind = t->lastSetScene != 0 && t->lastSetScene + 1 >= m_Ctx->scenes;
}

void GLDevice::GiveUpIdlePictures() {
    if (m_IdleSweepsLeft == 0) return;
    const Uint64 now = PlatformMilliseconds();
    if (now - m_LeftBehindSweepTicks >= kLeftBehindSweepMs) {
        const unsigned since = m_LeftBehindSweepScene;
        m_LeftBehindSweepTicks = now;
        m_LeftBehindSweepScene = m_Ctx->scenes;
        GiveUpPicturesIdleSince(since, true);
    }
    if (now - m_IdleSweepTicks < kIdleSweepMs) return;
    m_IdleSweepsLeft--;
    const unsigned since = m_IdleSweepScene;
    m_IdleSweepTicks = now;
    m_IdleSweepScene = m_Ctx->scenes;
    GiveUpPicturesIdleSince(since, false);
}

void GLDevice::GiveUpPicturesIdleSince(unsigned since, bool leftBehindOnly) {
    if (since == 0 || !MakeCurrent()) return;
    const std::vector<GLTexture*> sourced = m_Ctx->sourced;
    bool evicted = false;
    for (GLTexture* t : sourced) {
        if (leftBehindOnly && !t->leftBehind) continue;
        // Only a picture drawn before and not since; never one still set
        // on a stage or with a level handed out for writing.
        if (t->lastSetScene == 0 || t->lastSetScene >= since || t->MadeLevels() == 0) continue;
        if (std::find(std::begin(m_Textures), std::end(m_Textures), t) != std::end(m_Textures)) continue;
        if (std::any_of(t->data.begin(), t->data.end(), [](const Level& l) { return l.locked; })) continue;
        t->Evict();
        t->leftBehind = false;
        evicted = true;
    }
    // The pixels go back to the system, not only to the heap's free lists:
    // a level's pictures would otherwise find the menus' pages resident.
    if (evicted) malloc_trim(0);
}

HRESULT GLTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (!desc || level >= (UINT)levels) return D3DERR_INVALIDCALL;
    return DescribeLevel(data[level].width, data[level].height, desc);
}

HRESULT GLTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!surface || level >= (UINT)levels) return D3DERR_INVALIDCALL;
    MakeLevels((int)level + 1);
    *surface = new GLSurface(user.ctx, this, (int)level);
    return S_OK;
}

namespace {

// Whether every pixel of an image in the format has full alpha.
bool AllOpaque(D3DFORMAT format, const uint8_t* p, size_t pixels) {
    switch (format) {
    case D3DFMT_A8R8G8B8:
        for (size_t i = 0; i < pixels; i++)
            if (p[i * 4 + 3] != 0xFF) return false;
        return true;
    case D3DFMT_A8:
        for (size_t i = 0; i < pixels; i++)
            if (p[i] != 0xFF) return false;
        return true;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4: {
        const uint16_t mask = format == D3DFMT_A1R5G5B5 ? 0x8000 : 0xF000;
        for (size_t i = 0; i < pixels; i++) {
            uint16_t v;
            std::memcpy(&v, p + i * 2, 2);
            if ((v & mask) != mask) return false;
        }
        return true;
    }
    default: return true;
    }
}

}  // namespace

namespace {
// Uploads of texture levels so far (GLTextureBase::upload).
uint64_t g_TextureUploads = 0;
}  // namespace

void GLTextureBase::UploadLevel(GLenum image, UINT level, Level& l) {
    upload = ++g_TextureUploads;
    user.ctx->Use();
    GLFormat gl;
    FormatToGL(format, gl);
    glActiveTexture(kUploadUnit);
    glBindTexture(target, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (l.allocated) {
        glTexSubImage2D(image, (GLint)level, 0, 0, l.width, l.height, gl.format, gl.type, l.bits.data());
    } else {
        glTexImage2D(image, (GLint)level, (GLint)gl.internal, l.width, l.height, 0, gl.format, gl.type,
                     l.bits.data());
        l.allocated = true;
    }
    glBindTexture(target, 0);
    l.uploaded = true;
    l.opaque = AllOpaque(format, l.bits.data(), (size_t)l.width * l.height);
    // Only a picture uploaded once is worth the scan (a film's frames are not).
    l.clear.clear();
    if (l.unlocks == 0 && level == 0 && format == D3DFMT_A8R8G8B8 && !l.opaque)
        FindClearCells(l.bits.data(), l.width, l.height, l);
    if (++l.unlocks == 1) std::vector<uint8_t>().swap(l.bits);
}

HRESULT GLTextureBase::LockLevel(GLenum image, UINT level, Level& l, D3DLOCKED_RECT* locked, const RECT* rect) {
    if (!locked || l.locked) return D3DERR_INVALIDCALL;
    LONG x0 = 0, y0 = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > l.width || rect->bottom > l.height ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        x0 = rect->left;
        y0 = rect->top;
    }
    if (l.bits.empty()) {
        l.bits.assign((size_t)l.width * l.height * bpp, 0);
        if (l.uploaded && user.ctx->Use()) {
            GLFormat gl;
            FormatToGL(format, gl);
            glActiveTexture(kUploadUnit);
            glBindTexture(target, id);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(image, (GLint)level, gl.format, gl.type, l.bits.data());
            glBindTexture(target, 0);
        }
    }
    l.locked = true;
    locked->Pitch = (INT)(l.width * bpp);
    locked->pBits = l.bits.data() + ((size_t)y0 * l.width + x0) * bpp;
    return S_OK;
}

HRESULT GLTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= (UINT)levels || (usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    // The caller sees (and may change) the pixels made from the source;
    // changed pixels could not be made again, so the source goes.
    if (source && !filling) {
        MakeLevels(levels);
        DropSource();
    }
    return LockLevel(GL_TEXTURE_2D, level, data[level], locked, rect);
}

HRESULT GLTexture::UnlockRect(UINT level) {
    if (level >= (UINT)levels || !data[level].locked) return D3DERR_INVALIDCALL;
    Level& l = data[level];
    l.locked = false;
    UploadLevel(GL_TEXTURE_2D, level, l);
    // Levels not made yet are not sampled (the highest level sampled is
    // the last one made).
    opaque = !HasAlpha(format) ||
             std::all_of(data.begin(), data.end(), [](const Level& d) { return !d.allocated || d.opaque; });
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
            data[f][l].allocated = true;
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
    return DescribeLevel(data[0][level].width, data[0][level].width, desc);
}

HRESULT GLCubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                DWORD flags) {
    if (face < 0 || face > 5 || level >= (UINT)levels) return D3DERR_INVALIDCALL;
    return LockLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, data[face][level], locked, rect);
}

HRESULT GLCubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    if (face < 0 || face > 5 || level >= (UINT)levels || !data[face][level].locked) return D3DERR_INVALIDCALL;
    Level& l = data[face][level];
    l.locked = false;
    UploadLevel(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, l);
    return S_OK;
}

// ---- Buffers ---------------------------------------------------------------------------
namespace {
size_t MappedBytes(size_t length) { return std::max<size_t>(length, 1); }

uint8_t* MapZeroed(size_t length) {
    void* p = mmap(nullptr, MappedBytes(length), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}
}  // namespace

template <class Base>
void GLBuffer<Base>::Unmap::operator()(uint8_t* p) const {
    munmap(p, bytes);
}

template <class Base>
GLBuffer<Base>::GLBuffer(SharedContext* c, GLenum target, UINT length, D3DRESOURCETYPE type)
    : user(c), m_Target(target), m_Type(type), m_Shadow(MapZeroed(length), Unmap{MappedBytes(length)}), m_Size(length) {
    // The GL store is made by the first draw that reads the buffer, as
    // large as the draws have needed (Sync): the renderer's buffers are
    // sized for the most a frame may hold, and llvmpipe keeps a store in
    // malloc'd memory, all of it whether used or not.
    glGenBuffers(1, &id);
}

template <class Base>
GLBuffer<Base>::~GLBuffer() {
    user.ctx->bufferDeletions++;
    if (user.ctx->Use()) glDeleteBuffers(1, &id);
}

template <class Base>
HRESULT GLBuffer<Base>::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    if (!data || !m_Shadow || m_Locked || offset > m_Size) return D3DERR_INVALIDCALL;
    if (size == 0) size = (UINT)m_Size - offset;
    if (size > m_Size - offset) return D3DERR_INVALIDCALL;
    m_Locked = true;
    m_LockOffset = offset;
    m_LockSize = size;
    m_Discard = (flags & D3DLOCK_DISCARD) != 0;
    m_ReadOnly = (flags & D3DLOCK_READONLY) != 0;
    *data = m_Shadow.get() + offset;
    return S_OK;
}

template <class Base>
HRESULT GLBuffer<Base>::Unlock() {
    if (!m_Locked) return D3DERR_INVALIDCALL;
    m_Locked = false;
    if (m_ReadOnly) return S_OK;
    // The bytes reach GL when a draw needs them (Sync), so that a
    // buffer locked whole but filled only in part costs only its part. A
    // discarding lock does not make a new store: the frame that drew from
    // the old contents has been handed to the driver, which keeps the
    // order of the upload and the draws, and a store of megabytes made
    // anew every frame costs more than the bytes written.
    m_Uploaded = m_Discard ? 0 : std::min(m_Uploaded, (size_t)m_LockOffset);
    return S_OK;
}

template <class Base>
void GLBuffer<Base>::Sync(GLenum target, size_t end) {
    glBindBuffer(target, id);
    end = std::min(end, m_Shadow ? m_Size : 0);
    if (end > m_Store) {
        // A larger store, in steps of powers of two: draws already made
        // keep reading the old one, and this one gets every byte up to end.
        size_t store = kFirstStore;
        while (store < end) store *= 2;
        m_Store = std::min(store, m_Size);
        glBufferData(target, (GLsizeiptr)m_Store, nullptr, GL_DYNAMIC_DRAW);
        m_Uploaded = 0;
    }
    if (end > m_Uploaded) {
        glBufferSubData(target, (GLintptr)m_Uploaded, (GLsizeiptr)(end - m_Uploaded), m_Shadow.get() + m_Uploaded);
        m_Uploaded = end;
    }
}

template class GLBuffer<IDirect3DVertexBuffer9>;
template class GLBuffer<IDirect3DIndexBuffer9>;

GLuint GLPixelShader::Variant(bool alphaTest) {
    if (!alphaTest) return id;
    if (!tested && !testedFailed) {
        std::string log;
        tested = CompileShader(GL_FRAGMENT_SHADER, PixelText(body, true), log);
        if (!tested) {
            testedFailed = true;
            g_ShaderLog = log;
        }
    }
    return tested;
}

// ---- Creation by the device -------------------------------------------------------------
HRESULT GLDevice::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    // The largest texture promised is the largest picture D3DX makes one
    // of (its decoders refuse larger sides); CreateTexture itself takes
    // more, for targets of the back buffer's size.
    *caps = D3DCAPS9{D3DDEVTYPE_HAL, 0, (DWORD)kMaxImageSide, (DWORD)kMaxImageSide};
    return S_OK;
}

HRESULT GLDevice::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                      IDirect3DTexture9** texture, HANDLE* shared) {
    if (shared) return D3DERR_INVALIDCALL;
    return CreateTextureFromSource(w, h, levels, usage, format, pool, nullptr, texture);
}

HRESULT GLDevice::CreateTextureFromSource(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                          std::unique_ptr<TextureSource> source, IDirect3DTexture9** texture) {
    if (!texture || w == 0 || h == 0 || w > 16384 || h > 16384) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    GLFormat gl;
    if (!FormatToGL(format, gl)) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || source)) return D3DERR_INVALIDCALL;
    int maxLevels = 1;
    for (UINT a = w, b = h; a > 1 || b > 1; a = std::max(1u, a / 2), b = std::max(1u, b / 2)) maxLevels++;
    int n = levels == 0 ? maxLevels : std::min((int)levels, maxLevels);
    if (usage & D3DUSAGE_RENDERTARGET) n = 1;
    MakeCurrent();
    GLTexture* t = new GLTexture(m_Ctx, (int)w, (int)h, n, usage, format, pool, std::move(source));
    if (!t->Valid()) {
        t->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = t;
    return S_OK;
}

HRESULT GLDevice::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DCubeTexture9** texture, HANDLE* shared) {
    if (!texture || shared || edge == 0 || edge > 16384) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    GLFormat gl;
    if (!FormatToGL(format, gl) || (usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    int maxLevels = 1;
    for (UINT a = edge; a > 1; a /= 2) maxLevels++;
    int n = levels == 0 ? maxLevels : std::min((int)levels, maxLevels);
    MakeCurrent();
    *texture = new GLCubeTexture(m_Ctx, (int)edge, n, usage, format, pool);
    return S_OK;
}

HRESULT GLDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                           HANDLE* shared) {
    if (!buffer || shared || length == 0 || length > (256u << 20)) return D3DERR_INVALIDCALL;
    MakeCurrent();
    GLVertexBuffer* b = new GLVertexBuffer(m_Ctx, GL_ARRAY_BUFFER, length, D3DRTYPE_VERTEXBUFFER);
    if (!b->Valid()) {
        b->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *buffer = b;
    return S_OK;
}

HRESULT GLDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DIndexBuffer9** buffer, HANDLE* shared) {
    if (!buffer || shared || length == 0 || length > (256u << 20)) return D3DERR_INVALIDCALL;
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    MakeCurrent();
    GLIndexBuffer* b = new GLIndexBuffer(m_Ctx, GL_ELEMENT_ARRAY_BUFFER, length, D3DRTYPE_INDEXBUFFER);
    if (!b->Valid()) {
        b->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    m_IndexFormats[b] = format;
    *buffer = b;
    return S_OK;
}

HRESULT GLDevice::CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality,
                                  BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) {
    if (!surface || shared || w == 0 || h == 0 || w > 16384 || h > 16384) return D3DERR_INVALIDCALL;
    MakeCurrent();
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, (GLsizei)w, (GLsizei)h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    *surface = new GLSurface(m_Ctx, rb, (int)w, (int)h);
    return S_OK;
}

HRESULT GLDevice::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    if (!function || !shader) return D3DERR_INVALIDCALL;
    MakeCurrent();
    std::string log;
    GLuint s = CompileShader(GL_VERTEX_SHADER, VertexText(reinterpret_cast<const char*>(function)), log);
    if (!s) {
        g_ShaderLog = log;
        return E_FAIL;
    }
    *shader = new GLVertexShader(m_Ctx, s);
    return S_OK;
}

HRESULT GLDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    if (!function || !shader) return D3DERR_INVALIDCALL;
    MakeCurrent();
    std::string log;
    std::string body = reinterpret_cast<const char*>(function);
    GLuint s = CompileShader(GL_FRAGMENT_SHADER, PixelText(body, false), log);
    if (!s) {
        g_ShaderLog = log;
        return E_FAIL;
    }
    *shader = new GLPixelShader(m_Ctx, s, std::move(body));
    return S_OK;
}

}  // namespace qmgl
