// The OpenGL device: Direct3D's device face, which checks arguments and
// records the state block (render, stage and sampler states, transforms,
// material, lights, textures, shaders, constants), and the GL side that
// turns the recorded state into GL at each draw (D3D9Draw.cpp). Resources
// are made in D3D9Resources.cpp; creation, targets, Clear and Present are
// in D3D9Device.cpp. Internal to the platform layer.
#pragma once
#include <cstring>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "platform/graphics/D3D9FixedFunction.h"
#include "platform/graphics/D3D9Resources.h"
#include "platform/graphics/D3DX9Math.h"

namespace qmgl {

// Index i of an index buffer's bytes: 32-bit when wide, else 16-bit. The
// bytes need not be aligned.
inline size_t ReadIndex(const uint8_t* indices, size_t i, bool wide) {
    if (wide) {
        uint32_t x;
        std::memcpy(&x, indices + i * 4, 4);
        return x;
    }
    uint16_t x;
    std::memcpy(&x, indices + i * 2, 2);
    return x;
}

// Pre-transformed vertices of position and rhw, colour, one coordinate pair.
constexpr size_t kScreenVertexStride = 28;

// One quad of a draw as an upright screen rectangle: its edges, the
// texture coordinates at them, and the winding of its triangles.
struct ScreenRect {
    float x0, x1, y0, y1;  // left, right, top, bottom
    float u0, u1, v0, v1;  // at x0, x1 and y0, y1
    bool turn;             // the triangles' winding (both the same)
};

// Whether six pre-transformed vertices (two triangles) are an upright
// rectangle over four corners with one z, w and colour, whose texture
// coordinates follow the axes; its shape in r (D3D9ClearCells.cpp).
bool ReadUprightRect(const uint8_t* const corner[6], ScreenRect& r);

// A picture an opaque rectangle resampled once into a texture of the size
// it covers, so that drawing it again is a copy (D3D9CopyDraws.cpp).
struct CopyPicture {
    // What the picture was made from: the source texture's upload, the
    // rectangle's size and texture coordinates, and the sampler and stage
    // states that shaded it.
    struct Key {
        uint64_t upload;
        int width, height;
        float u[2], v[2];
        DWORD sampler[D3D_SAMP_COUNT];
        DWORD stages[2][D3D_TSS_COUNT];
        DWORD textureFactor;
    } key;
    GLuint texture = 0;  // 0 while only noted
    unsigned lastScene = 0;
};

// A rectangle of a draw taken as a copy: its shape, the pixels it covers,
// [x0, x1) x [y0, y1), and its six corners in the draw's order.
struct CopyRect {
    ScreenRect shape;
    int x0, x1, y0, y1;
    const uint8_t* corner[6];
};

class GLDevice final : public RefCounted<IDirect3DDevice9> {
public:
    explicit GLDevice(IDirect3D9* d3d) : m_D3D(d3d) { m_D3D->AddRef(); }
    ~GLDevice() override;

    HRESULT Create(HWND window, D3DPRESENT_PARAMETERS* pp);

    HRESULT TestCooperativeLevel() override { return S_OK; }
    HRESULT EvictManagedResources() override {
        ArmIdleSweeps();
        if (!MakeCurrent()) return S_OK;
        std::vector<GLTexture*> sourced = m_Ctx->sourced;
        for (GLTexture* t : sourced) t->Evict();
        return S_OK;
    }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDirect3D(IDirect3D9** d3d) override {
        if (!d3d) return D3DERR_INVALIDCALL;
        m_D3D->AddRef();
        *d3d = m_D3D;
        return S_OK;
    }

    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* shared) override;
    // A texture whose levels the source makes when they are first wanted
    // (D3DX's loading from a file).
    HRESULT CreateTextureFromSource(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    std::unique_ptr<TextureSource> source, IDirect3DTexture9** texture);
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality,
                                      BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;


    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
        if (index != 0 || !surface) return D3DERR_INVALIDCALL;
        GLSurface* s = static_cast<GLSurface*>(surface);
        if (!s->texture || !(s->texture->usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
        surface->AddRef();
        SafeRelease(m_RenderTarget);
        m_RenderTarget = s;
        m_Viewport = {0, 0, (DWORD)s->Width(), (DWORD)s->Height(), 0.0f, 1.0f};
        m_TargetsDirty = true;
        m_Dirty |= kDirtyTarget;
        return S_OK;
    }
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override {
        if (index != 0 || !surface || !m_RenderTarget) return D3DERR_INVALIDCALL;
        m_RenderTarget->AddRef();
        *surface = m_RenderTarget;
        return S_OK;
    }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override {
        if (surface && !static_cast<GLSurface*>(surface)->depth) return D3DERR_INVALIDCALL;
        if (surface) surface->AddRef();
        SafeRelease(m_DepthSurface);
        m_DepthSurface = static_cast<GLSurface*>(surface);
        m_TargetsDirty = true;
        m_Dirty |= kDirtyTarget;
        return S_OK;
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override {
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (!m_DepthSurface) return D3DERR_NOTFOUND;
        m_DepthSurface->AddRef();
        *surface = m_DepthSurface;
        return S_OK;
    }
    HRESULT GetBackBuffer(UINT swapChain, UINT index, int type, IDirect3DSurface9** surface) override {
        if (swapChain != 0 || index != 0 || !surface) return D3DERR_INVALIDCALL;
        m_BackBuffer->AddRef();
        *surface = m_BackBuffer;
        return S_OK;
    }
    HRESULT Clear(DWORD count, const void* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT BeginScene() override {
        if (m_InScene) return D3DERR_INVALIDCALL;
        m_InScene = true;
        return S_OK;
    }
    HRESULT EndScene() override {
        if (!m_InScene) return D3DERR_INVALIDCALL;
        m_InScene = false;
        m_Ctx->scenes++;
        GiveUpIdlePictures();
        ForgetIdleCopyPictures();
        return S_OK;
    }
    HRESULT Present(const RECT* src, const RECT* dst, HWND override_, const RGNDATA* dirty) override;
    HRESULT SetViewport(const D3DVIEWPORT9* vp) override {
        if (!vp || vp->Width == 0 || vp->Height == 0) return D3DERR_INVALIDCALL;
        m_Viewport = *vp;
        m_Dirty |= kDirtyOutput | kDirtyVertexUniforms;
        return S_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9* vp) override {
        if (!vp) return D3DERR_INVALIDCALL;
        *vp = m_Viewport;
        return S_OK;
    }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override {
        D3DXMATRIX* slot = Transform(state);
        if (!slot || !m) return D3DERR_INVALIDCALL;
        *slot = *m;
        m_Dirty |= kDirtyVertexUniforms;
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
        m_Dirty |= kDirtyVertexUniforms;
        return S_OK;
    }
    HRESULT GetMaterial(D3DMATERIAL9* m) override {
        if (!m) return D3DERR_INVALIDCALL;
        *m = m_Material;
        return S_OK;
    }
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override {
        if (!light || index >= 64) return D3DERR_INVALIDCALL;
        if (light->Type != D3DLIGHT_POINT && light->Type != D3DLIGHT_SPOT && light->Type != D3DLIGHT_DIRECTIONAL)
            return D3DERR_INVALIDCALL;
        m_Lights[index].light = *light;
        m_Lights[index].set = true;
        m_Dirty |= kDirtyVertexUniforms;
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
        m_Dirty |= kDirtyVertexUniforms;
        return S_OK;
    }
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override {
        auto it = m_Lights.find(index);
        if (!enable || it == m_Lights.end() || !it->second.set) return D3DERR_INVALIDCALL;
        *enable = it->second.enabled ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
        if (s < 0 || s >= D3D_RENDERSTATE_COUNT) return D3DERR_INVALIDCALL;
        if (m_RS[s] != v) m_Dirty |= kDirtyOutput | kDirtyVertexUniforms | kDirtyPixelUniforms;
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
        if (m_TSS[stage][t] != v) m_Dirty |= kDirtyPixelUniforms;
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
        if (m_SS[sampler][t] != v) {
            m_SamplerDirty[sampler] = true;
            m_Dirty |= kDirtyTextures;
        }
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
        if (texture && !AsGL(texture)) return D3DERR_INVALIDCALL;
        if (GLTexture* flat = AsFlatGL(texture)) {
            flat->MakeLevels(1);
            flat->lastSetScene = m_Ctx->scenes;
        }
        if (texture) texture->AddRef();
        SafeRelease(m_Textures[stage]);
        m_Textures[stage] = texture;
        m_Dirty |= kDirtyTextures | kDirtyPixelUniforms;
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
        if (!data || start > D3D_MAX_SHADER_CONSTANTS || count > D3D_MAX_SHADER_CONSTANTS - start)
            return D3DERR_INVALIDCALL;
        std::memcpy(&m_VC[start * 4], data, sizeof(float) * 4 * count);
        m_VCUsed = std::max(m_VCUsed, start + count);
        m_Dirty |= kDirtyConstants;
        return S_OK;
    }
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override {
        if (!data || start > D3D_MAX_SHADER_CONSTANTS || count > D3D_MAX_SHADER_CONSTANTS - start)
            return D3DERR_INVALIDCALL;
        std::memcpy(&m_PC[start * 4], data, sizeof(float) * 4 * count);
        m_PCUsed = std::max(m_PCUsed, start + count);
        m_Dirty |= kDirtyConstants;
        return S_OK;
    }

    HRESULT SetFVF(DWORD fvf) override {
        if (m_FVF != fvf) m_Dirty |= kDirtyLayout | kDirtyVertexUniforms | kDirtyPixelUniforms;
        m_FVF = fvf;
        return S_OK;
    }
    HRESULT GetFVF(DWORD* fvf) override {
        if (!fvf) return D3DERR_INVALIDCALL;
        *fvf = m_FVF;
        return S_OK;
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override {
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

    // False once the window (and with it the context) is gone.
    bool MakeCurrent() { return m_Ctx->Use(); }
    void BindTargets();
    // True while draws go straight into the window's framebuffer.
    bool TargetIsWindow() const;
    HRESULT ReadTarget(int x, int y, int w, int h, D3DCOLOR* out);
    HRESULT ReadWindow(int x, int y, int w, int h, D3DCOLOR* out, int* dw, int* dh);
    void SetCapture(bool on) { m_Capture = on; }
    // Whether opaque rectangles may be drawn as copies (off: always shaded).
    void SetDrawCopies(bool on) { m_DrawCopies = on; }
    // Rectangles drawn as copies so far, and pictures made for them.
    unsigned CopiedRects() const { return m_CopiedRects; }
    unsigned CopyPicturesMade() const { return m_CopyPicturesMade; }

private:
    struct LightSlot {
        D3DLIGHT9 light{};
        bool set = false;
        bool enabled = false;
    };

    D3DXMATRIX* Transform(D3DTRANSFORMSTATETYPE s) {
        if (s == D3DTS_WORLD) return &m_World;
        if (s == D3DTS_VIEW) return &m_View;
        if (s == D3DTS_PROJECTION) return &m_Projection;
        if (s >= D3DTS_TEXTURE0 && s < D3DTS_TEXTURE0 + 8) return &m_TexTransform[s - D3DTS_TEXTURE0];
        return nullptr;
    }
    void SetDefaults();
    Program* GetProgram();
    GLuint FixedPixelShader(bool alphaTest);
    GLuint FixedVertexShader(bool preTransformed, bool lighting);
    // Whether the fixed vertex stage lights this draw.
    bool Lit() const;
    // The draw's vertices as the CPU has them, for the blend below.
    struct VertexSpan {
        const uint8_t* first = nullptr;  // the lowest vertex the draw reads
        size_t count = 0;
    };
    // Validates the draw, then flushes into GL what changed since the last
    // draw, one state group at a time.
    bool PrepareDraw(GLuint vertexBuffer, UINT offset, UINT stride, VertexSpan vertices);
    void FlushOutputMerger(VertexSpan vertices, UINT stride);
    void FlushTextures();
    void FlushVertexUniforms(Program& prog);
    void FlushPixelUniforms(Program& prog);
    void FlushConstants(Program& prog);
    bool FlushVertexLayout(GLuint vertexBuffer, UINT offset, UINT stride);
    // GL's output state was changed outside the flush (a clear, a blit, the
    // present path): the next draw sends all of it again.
    void ForgetOutputState() {
        m_OutputKnown = false;
        m_Dirty |= kDirtyOutput;
    }
    // Whether blending leaves every source pixel as it is: the blend weighs
    // by source alpha (or not at all) and the fixed stages give alpha 1 for
    // these vertices and textures.
    bool BlendKeepsSource(VertexSpan vertices, UINT stride) const;
    // Whether every vertex of the draw reaches the pixel stage with opaque
    // white as its diffuse colour (the fixed pixel stage then leaves it out).
    bool DiffuseIsWhite(VertexSpan vertices, UINT stride) const;
    // Whether the draw maps stage 0's texels to the target's pixels one to
    // one, each pixel centre on a texel centre (an upright picture at a
    // whole-pixel offset, unscaled): filtering then reads one texel, and
    // the device samples without it.
    bool MapsTexelsOneToOne(VertexSpan vertices, UINT stride) const;
    // Whether a texel without alpha leaves the target as it was: blending
    // by source alpha, with the stages' alpha zero wherever the texture's
    // is (D3D9ClearCells.cpp).
    bool ClearTexelsDrawNothing() const;
    // Draws an indexed triangle list of screen rectangles without the runs
    // of their texture's clear cells; false (nothing drawn) when the draw
    // does not qualify or nothing would be left out.
    bool DrawWithoutClearCells(INT baseVertex, size_t indexOffset, GLsizei count, bool wide);
    // Draws an indexed triangle list of opaque screen rectangles, each a
    // copy of a picture resampled once (D3D9CopyDraws.cpp); false (nothing
    // drawn) when the draw does not qualify.
    bool DrawAsCopies(INT baseVertex, size_t indexOffset, GLsizei count, bool wide);
    // Whether the state makes every pixel of an upright rectangle a pure
    // function of its texture coordinate, written as it is.
    bool StateDrawsCopies() const;
    // The picture for a rectangle, made when none is kept for its key.
    // Null while there is none: the rectangle was not drawn in an earlier
    // scene, or the state cannot shade it.
    const CopyPicture* FindCopyPicture(const CopyRect& r);
    // Deletes a picture's texture (none: a rectangle only noted).
    void DropCopyPicture(CopyPicture& p);
    bool MakeCopyPicture(CopyPicture& p, const CopyRect& r);
    void ForgetIdleCopyPictures();
    // The vertices an indexed draw's indices reach (none when out of range).
    VertexSpan IndexedSpan(INT baseVertex, size_t indexOffset, GLsizei count, bool wide) const;
    static GLenum PrimitiveMode(D3DPRIMITIVETYPE type, UINT count, GLsizei& vertices);
    // Present path (D3D9Present.cpp).
    // Whether the window's framebuffer can hold the back buffer (its colour
    // format), and whether it has depth and stencil of its own.
    void ReadWindowFormat();
    // Moves the back buffer from the window into its texture; forGood keeps
    // it there (the engine reads back-buffer pixels across Present).
    void LeaveWindow(bool forGood);
    // Gives the automatic depth surface its storage, or takes it away
    // while nothing can draw into it (the back buffer in the window).
    void StoreAutoDepth(bool store);
    // A draw or partial clear into the back buffer keeps what is there.
    void NoteBackBufferRead();
    // The GL row of a target rectangle's top row y (mirrored in the window).
    int TargetRow(int y, int height) const;
    // Runs a depth surface's deferred whole clear.
    void ClearDepthNow(GLSurface* depth);
    // A window without depth cannot host the automatic depth surface: the
    // first draw or clear that needs it moves the back buffer into its
    // texture for good, drawn beside the depth surface's own buffer.
    void LeaveWindowForDepth();

    IDirect3D9* m_D3D;
    SDL_Window* m_Window = nullptr;
    SDL_GLContext m_Context = nullptr;
    SharedContext* m_Ctx = new SharedContext;
    D3DPRESENT_PARAMETERS m_PP{};
    bool m_Fullscreen = false;
    GLuint m_FBO = 0, m_VAO = 0, m_UPBuffer = 0;
    // The vertices of the last draw without clear cells, kept for reuse.
    std::vector<uint8_t> m_ClearCellVertices;
    // The state groups a draw flushes. The face marks a group when it
    // records a state the group reads; paths that change GL state behind
    // the flush's back mark it too and forget what was sent.
    enum DirtyGroup : unsigned {
        kDirtyOutput = 1,          // viewport, blend, colour mask, depth, culling, fill
        kDirtyTextures = 2,        // textures on the units, sampler objects
        kDirtyVertexUniforms = 4,  // viewport, target flip, fixed vertex stage
        kDirtyPixelUniforms = 8,   // alpha test, fixed pixel stage
        kDirtyConstants = 16,      // effects' shader constants
        kDirtyLayout = 32,         // vertex attributes
        kDirtyAll = 63,
        // A new colour or depth target flips rows and changes the mask.
        kDirtyTarget = kDirtyOutput | kDirtyVertexUniforms,
    };
    unsigned m_Dirty = kDirtyAll;
    // The output state last sent to GL (valid while m_OutputKnown).
    // Plain numbers only, so that all bits 1 can stand for "unknown".
    struct OutputState {
        GLint viewport[4];
        float depthRange[2];
        GLint blend;
        GLenum blendFunc[6];  // source, destination (colour, alpha), operations
        GLint colorMask[4];
        GLint depthTest;
        GLenum depthFunc;
        GLint depthWrite;
        GLenum frontFace;
        GLint cull;
        GLenum cullFace, polygon;
    };
    OutputState m_SentOutput{};
    bool m_OutputKnown = false;
    // The program in use and the one the uniform groups were last sent to.
    GLuint m_CurrentProgram = 0;
    const Program* m_UniformProgram = nullptr;
    // The vertex layout last set on the vertex array.
    struct LayoutState {
        GLuint buffer;
        UINT offset, stride;
        DWORD fvf;
        unsigned generation;
    };
    LayoutState m_SentLayout{};
    bool m_LayoutKnown = false;
    GLuint m_Samplers[D3D_MAX_STAGES] = {};
    bool m_SamplerDirty[D3D_MAX_STAGES] = {};
    // What the drawing units hold (2-D on 0..7, cube on 8..15); ~0 unknown.
    GLuint m_BoundUnits[16];
    unsigned m_BoundGeneration = ~0u;
    GLTexture* m_BackBufferTexture = nullptr;
    GLSurface* m_BackBuffer = nullptr;
    GLSurface* m_AutoDepth = nullptr;
    GLSurface* m_RenderTarget = nullptr;
    GLSurface* m_DepthSurface = nullptr;
    bool m_TargetsDirty = true;
    // The back buffer is drawn in the window (see D3D9Present.cpp); allowed
    // while the window's format fits and nothing read across a Present.
    bool m_Direct = false, m_WindowAllowed = false;
    // The window has depth and stencil buffers, which then stand for the
    // automatic depth surface while the back buffer is there.
    bool m_WindowHasDepth = false;
    // The automatic depth surface's renderbuffer has its storage.
    bool m_AutoDepthStored = true;
    // A whole clear of the back buffer since the last Present.
    bool m_BackBufferFresh = false;
    bool m_InScene = false;
    // For a few sweep periods after an explicit eviction, pictures made
    // from a file and not set for drawing for a whole period give up their
    // pixels too: the part of the game just left may still draw some for a
    // moment (the loading screen over a level's start draws the menus'
    // pictures); those that were on screen at the eviction are looked at
    // every quarter second. They are decoded again when next drawn, to the
    // same pixels. While a part of the game goes on (a level, a pause),
    // nothing is evicted behind its back, so a picture it draws now and
    // then is never decoded again in the middle of play.
    void ArmIdleSweeps();
    void GiveUpIdlePictures();
    void GiveUpPicturesIdleSince(unsigned scene, bool leftBehindOnly);
    Uint64 m_IdleSweepTicks = 0, m_LeftBehindSweepTicks = 0;
    unsigned m_IdleSweepScene = 0, m_LeftBehindSweepScene = 0;
    int m_IdleSweepsLeft = 0;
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

    // Fixed vertex stages: pre-transformed, unlit, lit; and the generic
    // fixed pixel stage without and with the alpha test (0 until needed).
    GLuint m_FixedVS[3] = {}, m_FixedPS[2] = {};
    // Fixed-function pixel stages compiled for each combination of stage
    // states met, so that a frame runs only the operations it uses.
    std::map<std::vector<DWORD>, GLuint> m_FixedPixelShaders;
    std::vector<DWORD> m_LastPixelKey, m_PixelKey;
    // The draw being prepared has opaque white diffuse at every vertex and
    // is written without blending.
    bool m_WhiteDiffuse = false;
    // The draw being prepared samples stage 0 one texel to one pixel (its
    // sampler is sent without filtering).
    bool m_OneToOne = false;
    GLuint m_LastPixelShader = 0;
    std::map<std::pair<GLuint, GLuint>, Program> m_Programs;

    bool m_Capture = false;
    bool m_DrawCopies = true;
    // A list: a draw holds pictures of several rectangles while it finds
    // the next one's.
    std::list<CopyPicture> m_CopyPictures;
    GLuint m_CopyFBO = 0;
    unsigned m_CopiedRects = 0, m_CopyPicturesMade = 0;
    std::vector<D3DCOLOR> m_WindowPixels;
    int m_WindowW = 0, m_WindowH = 0;
    int m_DrawableW = 0, m_DrawableH = 0;
};

}  // namespace qmgl
