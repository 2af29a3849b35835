// A recording Direct3D 9 for headless tests: it keeps the state a real
// device keeps (so Get* calls and effects' state saving work), records the
// calls that matter as text, counts live objects and fails chosen calls on
// request. Install it with FakeD3D9::Install(); Uninstall restores OpenGL.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "platform/graphics/D3D9.h"

namespace fake {

// Shared state for one test: the call log, which calls should fail, and the counters the fake
// objects update. It is reset by assigning a fresh World.
struct World {
    std::vector<std::string> calls;
    // In fullscreen, CheckDeviceType accepts a mode only when the adapter format is in this set
    // and equals the back-buffer format.
    std::set<D3DFORMAT> fullscreenFormats{D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5};
    // Each name must match the string passed to Fails exactly, such as "Lock", "CreateTexture" or
    // "BeginScene".
    std::set<std::string> failing;  // method names that return E_FAIL
    // CreateVertexShader and CreatePixelShader fail when their input, read as a C string, contains
    // this text.
    std::string rejectShaderContaining = "#error";
    // When set, Factory returns null, so the Direct3D object cannot be created.
    bool failCreateD3D = false;
    bool recording = true;  // off: the device only keeps state (benchmarks)
    // Each Obj constructor raises this and each destructor lowers it. Comparing it before and
    // after a test shows objects left unreleased.
    int liveObjects = 0;
    // Each new Texture takes the next value as its id, so the first texture made after a reset has
    // id 1.
    int texturesCreated = 0;
    DWORD maxTextureSide = 4096;  // what GetDeviceCaps reports
    // A copy of the parameters given to the latest CreateDevice, kept even when that call is made
    // to fail.
    D3DPRESENT_PARAMETERS lastParams{};
    bool Fails(const char* name) const { return failing.count(name) != 0; }
    // Formats one log line. vsnprintf cuts the text at 255 characters, so a longer entry is stored
    // truncated.
    void Record(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (!recording) return;
        char buf[256];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        calls.push_back(buf);
    }
    // Matches on a prefix, so "Lock" counts "Lock vb2d 0 64 discard" but not "Unlock vb2d".
    // "SetRenderState" counts every render-state line, whatever its values.
    size_t Count(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) n++;
        return n;
    }
};

// There is one World per process, made on first use. Install and test fixtures reset it by
// assignment.
inline World& TheWorld() {
    static World w;
    return w;
}

// Reference counting for every fake object: the count starts at 1 for the creator, and the Release
// that brings it to 0 deletes the object.
template <class Base>
class Obj : public Base {
public:
    Obj() { TheWorld().liveObjects++; }
    ~Obj() override { TheWorld().liveObjects--; }
    ULONG AddRef() override { return ++m_Refs; }
    ULONG Release() override {
        ULONG r = --m_Refs;
        // After delete only the local r is used, because the members are gone.
        if (r == 0) delete this;
        return r;
    }
    ULONG m_Refs = 1;
};

// One mip level of a Texture: its size, and 4 bytes per texel whatever the declared format.
struct Level {
    int w, h;
    std::vector<uint8_t> bits;
};

class Texture final : public Obj<IDirect3DTexture9> {
public:
    // Each level halves both sides, stopping at 1. For example, 8 x 2 with 3 levels gives 8x2, 4x1
    // and 2x1.
    Texture(int w, int h, int levels, DWORD usage, D3DFORMAT f) : usage(usage), format(f) {
        id = ++TheWorld().texturesCreated;
        for (int l = 0; l < levels; l++) {
            data.push_back({w, h, std::vector<uint8_t>((size_t)w * h * 4)});
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return (DWORD)data.size(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* d) override {
        if (level >= data.size()) return D3DERR_INVALIDCALL;
        std::memset(d, 0, sizeof *d);
        d->Format = format;
        d->Usage = usage;
        d->Width = (UINT)data[level].w;
        d->Height = (UINT)data[level].h;
        return S_OK;
    }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** s) override;
    // The rectangle and flags are ignored. The lock always exposes the whole level, with a pitch
    // of width * 4.
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lr, const RECT*, DWORD) override {
        if (level >= data.size()) return D3DERR_INVALIDCALL;
        lr->Pitch = data[level].w * 4;
        lr->pBits = data[level].bits.data();
        return S_OK;
    }
    HRESULT UnlockRect(UINT) override { return S_OK; }
    int id;
    DWORD usage;
    D3DFORMAT format;
    std::vector<Level> data;
};

// Keeps level 0 of each of the six faces, so tests can read written texels back through Texel.
class CubeTexture final : public Obj<IDirect3DCubeTexture9> {
public:
    explicit CubeTexture(int e) : edge(e) {
        for (auto& f : faces) f.assign((size_t)e * e * 4, 0);
        scratch.assign((size_t)e * e * 4, 0);
    }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override { return 1; }
    HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC* d) override {
        std::memset(d, 0, sizeof *d);
        d->Width = d->Height = (UINT)edge;
        return S_OK;
    }
    // Level 0 of each face is kept; smaller levels go to a scratch area.
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* lr, const RECT*, DWORD) override {
        // Only face values 0 to 5 are accepted.
        if (face < 0 || face > 5) return D3DERR_INVALIDCALL;
        // The edge halves per level and is clamped to 1 for the pitch. An edge of 16 gives pitch
        // 16 at level 2; at level 6 the edge shifts to 0, which gives pitch 4.
        int e = edge >> level;
        lr->Pitch = (e > 0 ? e : 1) * 4;
        lr->pBits = level == 0 ? faces[face].data() : scratch.data();
        return S_OK;
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES, UINT) override { return S_OK; }
    // Reads one 32-bit texel of level 0 in host byte order from offset (y * edge + x) * 4.
    DWORD Texel(int face, int x, int y) const {
        DWORD v;
        std::memcpy(&v, &faces[face][((size_t)y * edge + x) * 4], 4);
        return v;
    }
    int edge;
    std::vector<uint8_t> faces[6];
    std::vector<uint8_t> scratch;
};

// A surface with no pixels. Its name shows in recorded SetRenderTarget and Clear lines, so tests
// can tell which surface was used.
class Surface final : public Obj<IDirect3DSurface9> {
public:
    Surface(const char* n, int w, int h) : name(n), width(w), height(h) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* d) override {
        std::memset(d, 0, sizeof *d);
        d->Format = D3DFMT_X8R8G8B8;
        d->Width = (UINT)width;
        d->Height = (UINT)height;
        return S_OK;
    }
    // Locking is refused, so code that tries to read a surface's pixels gets a failure.
    HRESULT LockRect(D3DLOCKED_RECT*, const RECT*, DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT UnlockRect() override { return D3DERR_INVALIDCALL; }
    std::string name;
    int width, height;
};

// Each call makes a new Surface sized like the level, with one reference that the caller owns.
inline HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** s) {
    *s = new Surface("texture", data[level].w, data[level].h);
    return S_OK;
}

// Vertex and index buffers share this class, and GetType reports a vertex buffer for both.
template <class Base>
class Buffer final : public Obj<Base> {
public:
    Buffer(const char* n, UINT len) : name(n), bytes(len) {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    // The failure check comes before recording, so a failed Lock leaves no line. An out-of-range
    // request is recorded and then refused: with 100 bytes, offset 96 and size 8 fail because 8 >
    // 100 - 96. Because offset is checked first, the subtraction cannot underflow.
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        if (TheWorld().Fails("Lock")) return E_FAIL;
        TheWorld().Record("Lock %s %u %u %s", name.c_str(), offset, size,
                          (flags & D3DLOCK_DISCARD) ? "discard" : "");
        if (offset > bytes.size() || size > bytes.size() - offset) return D3DERR_INVALIDCALL;
        *data = bytes.data() + offset;
        return S_OK;
    }
    HRESULT Unlock() override {
        TheWorld().Record("Unlock %s", name.c_str());
        return S_OK;
    }
    std::string name;
    std::vector<uint8_t> bytes;
};

class VertexShader final : public Obj<IDirect3DVertexShader9> {};
class PixelShader final : public Obj<IDirect3DPixelShader9> {};

// Stores what each Set call receives, so the matching Get call returns it. Every object pointer it
// keeps holds one reference, which the destructor releases.
class Device final : public Obj<IDirect3DDevice9> {
public:
    // The back buffer starts with two references: one held by backBuffer and one by target.
    explicit Device(const D3DPRESENT_PARAMETERS& pp) {
        backBuffer = new Surface("backbuffer", (int)pp.BackBufferWidth, (int)pp.BackBufferHeight);
        depth = new Surface("depth", (int)pp.BackBufferWidth, (int)pp.BackBufferHeight);
        target = backBuffer;
        target->AddRef();
    }
    // Releases the references taken by the constructor and by the Set calls for textures, targets
    // and shaders.
    ~Device() override {
        for (auto* t : textures) SafeRelease(t);
        SafeRelease(target);
        SafeRelease(depthTarget);
        SafeRelease(backBuffer);
        SafeRelease(depth);
        SafeRelease(vs);
        SafeRelease(ps);
    }
    World& W() { return TheWorld(); }
    // Turns a name listed in World::failing into E_FAIL. Methods that return it do their recording
    // and state changes first, so a failing SetDepthStencilSurface still replaces depthTarget.
    HRESULT Maybe(const char* name) { return W().Fails(name) ? E_FAIL : S_OK; }

    HRESULT TestCooperativeLevel() override { return S_OK; }
    HRESULT GetDirect3D(IDirect3D9**) override { return E_NOTIMPL; }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override {
        if (!caps) return D3DERR_INVALIDCALL;
        *caps = D3DCAPS9{D3DDEVTYPE_HAL, 0, W().maxTextureSide, W().maxTextureSide};
        return S_OK;
    }
    HRESULT EvictManagedResources() override {
        W().Record("EvictManagedResources");
        return S_OK;
    }
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL, IDirect3DTexture9** t,
                          HANDLE*) override {
        if (W().Fails("CreateTexture")) return E_FAIL;
        W().Record("CreateTexture %ux%u usage %u", w, h, usage);
        *t = new Texture((int)w, (int)h, levels == 0 ? 1 : (int)levels, usage, f);
        return S_OK;
    }
    HRESULT CreateCubeTexture(UINT e, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9** t, HANDLE*) override {
        *t = new CubeTexture((int)e);
        return S_OK;
    }
    HRESULT CreateVertexBuffer(UINT len, DWORD usage, DWORD fvf, D3DPOOL, IDirect3DVertexBuffer9** b,
                               HANDLE*) override {
        if (W().Fails("CreateVertexBuffer")) return E_FAIL;
        W().Record("CreateVertexBuffer %u fvf 0x%x usage 0x%x", len, fvf, usage);
        *b = new Buffer<IDirect3DVertexBuffer9>(fvf == 0x2D2 ? "vb3d" : "vb2d", len);
        return S_OK;
    }
    HRESULT CreateIndexBuffer(UINT len, DWORD usage, D3DFORMAT f, D3DPOOL, IDirect3DIndexBuffer9** b,
                              HANDLE*) override {
        W().Record("CreateIndexBuffer %u fmt %d usage 0x%x", len, (int)f, usage);
        *b = new Buffer<IDirect3DIndexBuffer9>(indexBuffers++ == 0 ? "ib3d" : "ib2d", len);
        return S_OK;
    }
    HRESULT CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                      IDirect3DSurface9** s, HANDLE*) override {
        *s = new Surface("depth", (int)w, (int)h);
        return S_OK;
    }
    HRESULT CreateVertexShader(const DWORD* f, IDirect3DVertexShader9** s) override {
        // The input is scanned as text up to its first zero byte. If it contains
        // rejectShaderContaining, a compiler-style log is stored and creation fails.
        if (std::strstr(reinterpret_cast<const char*>(f), W().rejectShaderContaining.c_str())) {
            PlatformSetLastShaderLog("0:1(1): error: rejected by the test device");
            return E_FAIL;
        }
        *s = new VertexShader;
        return S_OK;
    }
    HRESULT CreatePixelShader(const DWORD* f, IDirect3DPixelShader9** s) override {
        if (std::strstr(reinterpret_cast<const char*>(f), W().rejectShaderContaining.c_str())) {
            PlatformSetLastShaderLog("0:1(1): error: rejected by the test device");
            return E_FAIL;
        }
        *s = new PixelShader;
        return S_OK;
    }
    // The new surface is AddRef'd before the old one is released, so setting the current target
    // again never drops its count to 0 in between.
    HRESULT SetRenderTarget(DWORD, IDirect3DSurface9* s) override {
        W().Record("SetRenderTarget %s", s ? static_cast<Surface*>(s)->name.c_str() : "null");
        if (s) s->AddRef();
        SafeRelease(target);
        target = s;
        return S_OK;
    }
    HRESULT GetRenderTarget(DWORD, IDirect3DSurface9** s) override {
        // Hands out an extra reference, which the caller must release.
        target->AddRef();
        *s = target;
        return S_OK;
    }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* s) override {
        W().Record("SetDepthStencilSurface");
        if (s) s->AddRef();
        SafeRelease(depthTarget);
        depthTarget = s;
        return Maybe("SetDepthStencilSurface");
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** s) override {
        // Always returns the device's own depth surface, not the one last passed to
        // SetDepthStencilSurface.
        depth->AddRef();
        *s = depth;
        return S_OK;
    }
    HRESULT GetBackBuffer(UINT, UINT, int, IDirect3DSurface9** s) override {
        backBuffer->AddRef();
        *s = backBuffer;
        return S_OK;
    }
    // Records the current target's name, so tests can check which surface was cleared.
    HRESULT Clear(DWORD, const void*, DWORD flags, D3DCOLOR c, float z, DWORD) override {
        W().Record("Clear %u 0x%08X %g target %s", flags, c, z,
                   target ? static_cast<Surface*>(target)->name.c_str() : "null");
        return Maybe("Clear");
    }
    // Recording comes before the failure check, so a failed BeginScene still shows in the log. A
    // second BeginScene without EndScene is refused and leaves inScene true.
    HRESULT BeginScene() override {
        W().Record("BeginScene");
        if (W().Fails("BeginScene")) return E_FAIL;
        if (inScene) return D3DERR_INVALIDCALL;
        inScene = true;
        return S_OK;
    }
    HRESULT EndScene() override {
        W().Record("EndScene");
        // An EndScene with no open scene is refused.
        if (!inScene) return D3DERR_INVALIDCALL;
        inScene = false;
        return S_OK;
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
        W().Record("Present");
        return Maybe("Present");
    }
    HRESULT SetViewport(const D3DVIEWPORT9*) override { return S_OK; }
    HRESULT GetViewport(D3DVIEWPORT9*) override { return S_OK; }
    // Copies the matrix for GetTransform. A transform never set reads back as a zeroed matrix,
    // because operator[] inserts one.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) override {
        W().Record("SetTransform %d", (int)s);
        transforms[s] = *m;
        return S_OK;
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE s, D3DMATRIX* m) override {
        *m = transforms[s];
        return S_OK;
    }
    HRESULT SetMaterial(const D3DMATERIAL9* m) override {
        material = *m;
        W().Record("SetMaterial");
        return S_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL9* m) override {
        *m = material;
        return S_OK;
    }
    HRESULT SetLight(DWORD i, const D3DLIGHT9* l) override {
        W().Record("SetLight %u type %d", i, (int)l->Type);
        lights[i] = *l;
        return S_OK;
    }
    // A light never set is refused, where an unset render state reads back as 0.
    HRESULT GetLight(DWORD i, D3DLIGHT9* l) override {
        if (!lights.count(i)) return D3DERR_INVALIDCALL;
        *l = lights[i];
        return S_OK;
    }
    HRESULT LightEnable(DWORD i, BOOL e) override {
        W().Record("LightEnable %u %d", i, e);
        return S_OK;
    }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return S_OK; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
        W().Record("SetRenderState %d %u", (int)s, v);
        rs[s] = v;
        return S_OK;
    }
    // A state never set reads back as 0, because operator[] inserts a zero entry.
    HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override {
        *v = rs[s];
        return S_OK;
    }
    HRESULT SetTextureStageState(DWORD st, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
        W().Record("SetTextureStageState %u %d %u", st, (int)t, v);
        // Stage and type share one key, stage * 100 + type: stage 1 with type 4 is key 104.
        tss[st * 100 + t] = v;
        return S_OK;
    }
    HRESULT GetTextureStageState(DWORD st, D3DTEXTURESTAGESTATETYPE t, DWORD* v) override {
        *v = tss[st * 100 + t];
        return S_OK;
    }
    HRESULT SetSamplerState(DWORD st, D3DSAMPLERSTATETYPE t, DWORD v) override {
        W().Record("SetSamplerState %u %d %u", st, (int)t, v);
        ss[st * 100 + t] = v;
        return S_OK;
    }
    HRESULT GetSamplerState(DWORD st, D3DSAMPLERSTATETYPE t, DWORD* v) override {
        *v = ss[st * 100 + t];
        return S_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* t) override {
        // Logs the texture's creation id, -1 for any other texture kind (a cube map, for
        // instance), and 0 for null.
        int id = t && t->GetType() == D3DRTYPE_TEXTURE ? static_cast<Texture*>(static_cast<IDirect3DTexture9*>(t))->id
                 : t                                     ? -1
                                                         : 0;
        W().Record("SetTexture %u %d", stage, id);
        // The call is recorded even when its stage is refused.
        if (stage >= 8) return D3DERR_INVALIDCALL;
        if (t) t->AddRef();
        SafeRelease(textures[stage]);
        textures[stage] = t;
        return S_OK;
    }
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** t) override {
        if (textures[stage]) textures[stage]->AddRef();
        *t = textures[stage];
        return S_OK;
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* s) override {
        if (s) s->AddRef();
        SafeRelease(vs);
        vs = s;
        return S_OK;
    }
    HRESULT GetVertexShader(IDirect3DVertexShader9** s) override {
        if (vs) vs->AddRef();
        *s = vs;
        return S_OK;
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* s) override {
        if (s) s->AddRef();
        SafeRelease(ps);
        ps = s;
        return S_OK;
    }
    HRESULT GetPixelShader(IDirect3DPixelShader9** s) override {
        if (ps) ps->AddRef();
        *s = ps;
        return S_OK;
    }
    HRESULT SetVertexShaderConstantF(UINT start, const float* d, UINT n) override {
        W().Record("SetVertexShaderConstantF %u %u", start, n);
        // Only the latest upload is kept, n vectors of four floats, whatever start is. For
        // example, start 4 with n 2 keeps 8 floats.
        vc.assign(d, d + n * 4);
        return S_OK;
    }
    HRESULT SetPixelShaderConstantF(UINT start, const float* d, UINT n) override {
        W().Record("SetPixelShaderConstantF %u %u", start, n);
        pc.assign(d, d + n * 4);
        return S_OK;
    }
    HRESULT SetFVF(DWORD fvf) override {
        W().Record("SetFVF 0x%x", fvf);
        return S_OK;
    }
    HRESULT GetFVF(DWORD*) override { return S_OK; }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9* b, UINT, UINT stride) override {
        W().Record("SetStreamSource %s %u", b ? static_cast<Buffer<IDirect3DVertexBuffer9>*>(b)->name.c_str() : "null",
                   stride);
        return S_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* b) override {
        W().Record("SetIndices %s", b ? static_cast<Buffer<IDirect3DIndexBuffer9>*>(b)->name.c_str() : "null");
        return S_OK;
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE t, UINT s, UINT n) override {
        W().Record("DrawPrimitive %d %u %u", (int)t, s, n);
        return S_OK;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE t, INT base, UINT minV, UINT numV, UINT start, UINT n) override {
        W().Record("DrawIndexedPrimitive %d %d %u %u %u %u", (int)t, base, minV, numV, start, n);
        return Maybe("DrawIndexedPrimitive");
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE t, UINT n, const void* data, UINT stride) override {
        W().Record("DrawPrimitiveUP %d %u %u", (int)t, n, stride);
        // Copies (n + 2) * stride bytes, so n 2 with stride 20 copies 80 bytes.
        lastUP.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (n + 2) * stride);
        return S_OK;
    }

    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* depth = nullptr;
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* depthTarget = nullptr;
    // Eight slots, matching SetTexture's refusal of stage 8 and above.
    IDirect3DBaseTexture9* textures[8] = {};
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    // Keyed as in the Set calls above. Entries exist only for states that were set or read.
    std::map<int, DWORD> rs, tss, ss;
    std::map<int, D3DMATRIX> transforms;
    std::map<DWORD, D3DLIGHT9> lights;
    D3DMATERIAL9 material{};
    std::vector<float> vc, pc;
    std::vector<uint8_t> lastUP;
    int indexBuffers = 0;
    bool inScene = false;
};

// Offers one adapter, checks fullscreen formats against World, and can be made to fail device
// creation.
class Direct3D final : public Obj<IDirect3D9> {
public:
    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override { return E_NOTIMPL; }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT adapter, D3DFORMAT bb, BOOL windowed) override {
        TheWorld().Record("CheckDeviceType %d %d %d", (int)adapter, (int)bb, windowed);
        // Windowed requests always pass. In fullscreen, X8R8G8B8 over an X8R8G8B8 back buffer
        // passes, but X8R8G8B8 over A8R8G8B8 gives D3DERR_NOTAVAILABLE.
        if (windowed) return S_OK;
        return TheWorld().fullscreenFormats.count(adapter) && adapter == bb ? S_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD flags, D3DPRESENT_PARAMETERS* pp,
                         IDirect3DDevice9** d) override {
        // The parameters are saved and recorded before the failure check, so tests can inspect a
        // refused request.
        TheWorld().lastParams = *pp;
        TheWorld().Record("CreateDevice windowed %d format %d %ux%u", pp->Windowed, (int)pp->BackBufferFormat,
                          pp->BackBufferWidth, pp->BackBufferHeight);
        if (TheWorld().Fails("CreateDevice")) return D3DERR_NOTAVAILABLE;
        *d = new Device(*pp);
        return S_OK;
    }
};

// The hook Install registers: it returns a new Direct3D with one reference, or null when
// failCreateD3D is set.
inline IDirect3D9* Factory(UINT) {
    if (TheWorld().failCreateD3D) return nullptr;
    return new Direct3D;
}

// Resets the world and makes Direct3DCreate9 return the recording device.
inline void Install() {
    // Resetting first keeps counters and failures from an earlier test from carrying over.
    TheWorld() = World();
    PlatformSetDirect3DFactory(&Factory);
}
inline void Uninstall() { PlatformSetDirect3DFactory(nullptr); }

// Creates a recording device directly (for platform-level tests).
inline IDirect3DDevice9* MakeDevice(int w = 640, int h = 480) {
    // Only the back-buffer size is set; the device sizes its back buffer and depth surface from
    // it. The caller owns the single reference returned.
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = (UINT)w;
    pp.BackBufferHeight = (UINT)h;
    return new Device(pp);
}

}  // namespace fake
