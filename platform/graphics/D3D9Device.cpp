// Direct3D 9 on OpenGL 3.3 core (epoxy) in an SDL2 window: the Direct3D
// object, the device's creation and end, its targets, Clear, Present and
// read-back, and the layer's exported calls.
//
// The device keeps Direct3D's state block (render, stage and sampler
// states, transforms, material, lights, textures, shaders, constants) and
// turns it into GL state and the uniforms of a fixed-function program at
// each draw (D3D9Draw.cpp). Render targets are stored top row first, as
// Direct3D addresses them, so textures rendered to and textures loaded
// from files read alike.
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/D3D9GLDevice.h"
#include "platform/system/DXErr.h"
#include "platform/system/Win32Window.h"

namespace qmgl {

thread_local std::string g_ShaderLog;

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
const DXErrorRegistrar g_Registrar(kD3DErrors);

// ---- The software rasterizer's threads ---------------------------------------------
// Mesa's llvmpipe starts one rasterizer thread per core and hands every
// frame to all of them. At the game's 640 x 480 much of that is hand-over:
// measured in alternating runs of level 1, the frame costs least in CPU of
// all threads with none at all (LP_NUM_THREADS=0: the drawing thread
// rasterizes), 6-8 % less than with two, at 60 frames a second on a busy
// machine and uncapped alike, and it still draws over 250 frames a second.
// The driver reads the setting when the first OpenGL window is made,
// before any device exists, so it is given as the program starts; a value
// already in the environment (the user's) stays, and other GL drivers do
// not read it.
const bool g_RasterizerThreads = [] { return setenv("LP_NUM_THREADS", "0", 0) == 0; }();

PlatformDirect3DFactory g_Factory = nullptr;

// ---- Direct3D object ---------------------------------------------------------------------
class GLDirect3D final : public RefCounted<IDirect3D9> {
public:
    GLDirect3D() {
        if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) {
            m_StartedVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        }
    }
    ~GLDirect3D() override {
        if (m_StartedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    UINT GetAdapterCount() override {
        int n = SDL_GetNumVideoDisplays();
        return n > 0 ? (UINT)n : 0;
    }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (!mode) return D3DERR_INVALIDCALL;
        SDL_DisplayMode dm;
        if (SDL_GetDesktopDisplayMode((int)adapter, &dm) != 0) return D3DERR_NOTAVAILABLE;
        mode->Width = (UINT)dm.w;
        mode->Height = (UINT)dm.h;
        mode->RefreshRate = (UINT)dm.refresh_rate;
        mode->Format = FromSDL(dm.format);
        return S_OK;
    }
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override {
        if (type != D3DDEVTYPE_HAL || adapter >= GetAdapterCount()) return D3DERR_NOTAVAILABLE;
        GLFormat gl;
        if (!FormatToGL(backBufferFormat, gl) || backBufferFormat == D3DFMT_A8 || backBufferFormat == D3DFMT_A4R4G4B4)
            return D3DERR_NOTAVAILABLE;
        if (windowed) return S_OK;
        // Full screen: the adapter format must be one the display offers
        // and the back buffer the same layout (alpha or not).
        auto base = [](D3DFORMAT f) {
            if (f == D3DFMT_A8R8G8B8) return D3DFMT_X8R8G8B8;
            if (f == D3DFMT_A1R5G5B5) return D3DFMT_X1R5G5B5;
            return f;
        };
        // A display mode has no alpha: the alpha formats serve only as
        // back-buffer formats over their opaque twin.
        if (adapterFormat != base(adapterFormat) || adapterFormat != base(backBufferFormat))
            return D3DERR_NOTAVAILABLE;
        int modes = SDL_GetNumDisplayModes((int)adapter);
        for (int i = 0; i < modes; i++) {
            SDL_DisplayMode dm;
            if (SDL_GetDisplayMode((int)adapter, i, &dm) == 0 && FromSDL(dm.format) == base(adapterFormat)) return S_OK;
        }
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode((int)adapter, &desktop) == 0 && FromSDL(desktop.format) == base(adapterFormat))
            return S_OK;
        return D3DERR_NOTAVAILABLE;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override;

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

}  // namespace

// ---- Device implementation -------------------------------------------------------------------
HRESULT GLDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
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

HRESULT GLDevice::Create(HWND window, D3DPRESENT_PARAMETERS* pp) {
    m_Window = PlatformGetSDLWindow(window);
    if (!m_Window || !(SDL_GetWindowFlags(m_Window) & SDL_WINDOW_OPENGL)) return D3DERR_INVALIDCALL;
    if (pp->BackBufferFormat == D3DFMT_UNKNOWN) {
        if (!pp->Windowed) return D3DERR_INVALIDCALL;
        pp->BackBufferFormat = D3DFMT_X8R8G8B8;
    }
    GLFormat gl;
    if (!FormatToGL(pp->BackBufferFormat, gl)) return D3DERR_INVALIDCALL;
    if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) {
        int w = 0, h = 0;
        SDL_GetWindowSize(m_Window, &w, &h);
        if (pp->BackBufferWidth == 0) pp->BackBufferWidth = (UINT)std::max(1, w);
        if (pp->BackBufferHeight == 0) pp->BackBufferHeight = (UINT)std::max(1, h);
    }
    if (pp->BackBufferWidth > 16384 || pp->BackBufferHeight > 16384) return D3DERR_INVALIDCALL;
    if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
    m_PP = *pp;
    if (!pp->Windowed) {
        SDL_DisplayMode want{}, got{};
        want.w = (int)pp->BackBufferWidth;
        want.h = (int)pp->BackBufferHeight;
        SDL_SetWindowSize(m_Window, want.w, want.h);
        int display = std::max(0, SDL_GetWindowDisplayIndex(m_Window));
        if (SDL_GetClosestDisplayMode(display, &want, &got) && got.w == want.w && got.h == want.h) {
            SDL_SetWindowDisplayMode(m_Window, &got);
            if (SDL_SetWindowFullscreen(m_Window, SDL_WINDOW_FULLSCREEN) != 0) return D3DERR_NOTAVAILABLE;
            m_Fullscreen = true;
        } else {
            // A display without a mode of the back buffer's size keeps its
            // own: a borderless window covers it (also where no window
            // manager would honour a full-screen request) and Present
            // scales the picture into it.
            SDL_Rect bounds;
            if (SDL_GetDisplayBounds(display, &bounds) != 0) return D3DERR_NOTAVAILABLE;
            SDL_SetWindowFullscreen(m_Window, 0);
            SDL_SetWindowBordered(m_Window, SDL_FALSE);
            SDL_SetWindowPosition(m_Window, bounds.x, bounds.y);
            SDL_SetWindowSize(m_Window, bounds.w, bounds.h);
            SDL_RaiseWindow(m_Window);
        }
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
    if (epoxy_gl_version() < 33) return D3DERR_NOTAVAILABLE;
    SDL_GL_SetSwapInterval(pp->PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

    // The stage every screen draws with; the others are compiled when met.
    if (!FixedVertexShader(true, false)) return D3DERR_NOTAVAILABLE;

    glGenFramebuffers(1, &m_FBO);
    glGenVertexArrays(1, &m_VAO);
    glGenBuffers(1, &m_UPBuffer);
    glGenSamplers(D3D_MAX_STAGES, m_Samplers);
    for (int i = 0; i < D3D_MAX_STAGES; i++) {
        glBindSampler((GLuint)i, m_Samplers[i]);
        glBindSampler((GLuint)(8 + i), m_Samplers[i]);
    }
    m_BackBufferTexture = new GLTexture(m_Ctx, (int)pp->BackBufferWidth, (int)pp->BackBufferHeight, 1,
                                        D3DUSAGE_RENDERTARGET, pp->BackBufferFormat, D3DPOOL_DEFAULT);
    m_BackBuffer = new GLSurface(m_Ctx, m_BackBufferTexture, 0);
    m_RenderTarget = m_BackBuffer;
    m_RenderTarget->AddRef();
    if (pp->EnableAutoDepthStencil) {
        IDirect3DSurface9* depth = nullptr;
        CreateDepthStencilSurface(pp->BackBufferWidth, pp->BackBufferHeight, pp->AutoDepthStencilFormat,
                                  D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr);
        m_AutoDepth = static_cast<GLSurface*>(depth);
        m_DepthSurface = m_AutoDepth;
        m_DepthSurface->AddRef();
    }
    SetDefaults();
    BindTargets();
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return D3DERR_NOTAVAILABLE;
    ReadWindowFormat();
    SDL_GL_GetDrawableSize(m_Window, &m_DrawableW, &m_DrawableH);
    m_Direct = m_WindowAllowed && m_DrawableW == (int)pp->BackBufferWidth && m_DrawableH == (int)pp->BackBufferHeight;
    // Drawn straight into the window, the automatic depth surface holds
    // nothing until a draw tests depth (the game's never do): its storage
    // waits until the back buffer leaves the window.
    if (m_Direct) {
        StoreAutoDepth(false);
        m_TargetsDirty = true;
    }
    BindTargets();
    return S_OK;
}

GLDevice::~GLDevice() {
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
    bool alive = m_Ctx->Use();
    if (m_Context && alive) {
        for (auto& p : m_Programs) glDeleteProgram(p.second.id);
        for (GLuint shader : m_FixedVS)
            if (shader) glDeleteShader(shader);
        for (GLuint shader : m_FixedPS)
            if (shader) glDeleteShader(shader);
        for (auto& f : m_FixedPixelShaders)
            if (f.second) glDeleteShader(f.second);
        if (m_FBO) glDeleteFramebuffers(1, &m_FBO);
        if (m_CopyFBO) glDeleteFramebuffers(1, &m_CopyFBO);
        for (CopyPicture& p : m_CopyPictures)
            if (p.texture) glDeleteTextures(1, &p.texture);
        if (m_VAO) glDeleteVertexArrays(1, &m_VAO);
        if (m_UPBuffer) glDeleteBuffers(1, &m_UPBuffer);
        glDeleteSamplers(D3D_MAX_STAGES, m_Samplers);
    }
    if (m_Fullscreen && alive) SDL_SetWindowFullscreen(m_Window, 0);
    PlatformSetPointerScale(1.0f);
    m_Ctx->Release();
    m_D3D->Release();
}

namespace {

// Direct3D's documented start-up values of the states the device reads; the
// others start at 0.
struct StateDefault {
    int state;
    DWORD value;
};
constexpr StateDefault kRenderStateDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};
// Every stage but the first starts disabled (see SetDefaults).
constexpr StateDefault kStageStateDefaults[] = {
    {D3DTSS_COLOROP, D3DTOP_DISABLE},    {D3DTSS_ALPHAOP, D3DTOP_DISABLE},    {D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {D3DTSS_COLORARG2, D3DTA_CURRENT},   {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},   {D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {D3DTSS_COLORARG0, D3DTA_CURRENT},   {D3DTSS_ALPHAARG0, D3DTA_CURRENT},   {D3DTSS_RESULTARG, D3DTA_CURRENT},
};
constexpr StateDefault kSamplerStateDefaults[] = {
    {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP}, {D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP}, {D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP},
    {D3DSAMP_MAGFILTER, D3DTEXF_POINT},   {D3DSAMP_MINFILTER, D3DTEXF_POINT},   {D3DSAMP_MIPFILTER, D3DTEXF_NONE},
    {D3DSAMP_MAXANISOTROPY, 1},
};

}  // namespace

void GLDevice::SetDefaults() {
    D3DXMatrixIdentity(&m_World);
    D3DXMatrixIdentity(&m_View);
    D3DXMatrixIdentity(&m_Projection);
    for (auto& m : m_TexTransform) D3DXMatrixIdentity(&m);
    for (const StateDefault& d : kRenderStateDefaults) m_RS[d.state] = d.value;
    m_RS[D3DRS_ZENABLE] = m_PP.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    for (int s = 0; s < D3D_MAX_STAGES; s++) {
        for (const StateDefault& d : kStageStateDefaults) m_TSS[s][d.state] = d.value;
        m_TSS[s][D3DTSS_TEXCOORDINDEX] = (DWORD)s;
        for (const StateDefault& d : kSamplerStateDefaults) m_SS[s][d.state] = d.value;
        m_SamplerDirty[s] = true;
    }
    m_TSS[0][D3DTSS_COLOROP] = D3DTOP_MODULATE;
    m_TSS[0][D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    m_Viewport = {0, 0, m_PP.BackBufferWidth, m_PP.BackBufferHeight, 0.0f, 1.0f};
    m_Dirty = kDirtyAll;
}

namespace {

IDirect3D9* CreateGL(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    GLDirect3D* d3d = new GLDirect3D();
    if (d3d->GetAdapterCount() == 0) {
        d3d->Release();
        return nullptr;
    }
    return d3d;
}

}  // namespace

}  // namespace qmgl

using namespace qmgl;

IDirect3D9* PlatformCreateOpenGLDirect3D(UINT sdkVersion) { return CreateGL(sdkVersion); }

PlatformDirect3DFactory PlatformSetDirect3DFactory(PlatformDirect3DFactory factory) {
    PlatformDirect3DFactory old = g_Factory;
    g_Factory = factory;
    return old;
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    return g_Factory ? g_Factory(sdkVersion) : PlatformCreateOpenGLDirect3D(sdkVersion);
}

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

const char* PlatformGetLastShaderLog() { return g_ShaderLog.c_str(); }
void PlatformSetLastShaderLog(const char* text) { g_ShaderLog = text ? text : ""; }

bool PlatformIsOpenGLDevice(IDirect3DDevice9* device) { return dynamic_cast<GLDevice*>(device) != nullptr; }

HRESULT PlatformReadRenderTarget(IDirect3DDevice9* device, int x, int y, int width, int height, D3DCOLOR* out) {
    GLDevice* d = dynamic_cast<GLDevice*>(device);
    return d ? d->ReadTarget(x, y, width, height, out) : E_FAIL;
}

HRESULT PlatformSetWindowCapture(IDirect3DDevice9* device, bool capture) {
    GLDevice* d = dynamic_cast<GLDevice*>(device);
    if (!d) return E_FAIL;
    d->SetCapture(capture);
    return S_OK;
}

HRESULT PlatformSetDrawCopies(IDirect3DDevice9* device, bool on) {
    GLDevice* d = dynamic_cast<GLDevice*>(device);
    if (!d) return E_FAIL;
    d->SetDrawCopies(on);
    return S_OK;
}

HRESULT PlatformGetDrawCopies(IDirect3DDevice9* device, unsigned* copied, unsigned* made) {
    GLDevice* d = dynamic_cast<GLDevice*>(device);
    if (!d || !copied || !made) return E_FAIL;
    *copied = d->CopiedRects();
    *made = d->CopyPicturesMade();
    return S_OK;
}

HRESULT PlatformReadWindow(IDirect3DDevice9* device, int x, int y, int width, int height, D3DCOLOR* out,
                           int* drawableWidth, int* drawableHeight) {
    GLDevice* d = dynamic_cast<GLDevice*>(device);
    return d ? d->ReadWindow(x, y, width, height, out, drawableWidth, drawableHeight) : E_FAIL;
}
