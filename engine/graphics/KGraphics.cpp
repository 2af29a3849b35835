// The renderer's device: start-up and release, the camera with its frustum
// and the box test, and the fixed-function lights. The queues are in
// KRenderQueue.cpp, the frame in KRenderFrame.cpp.
#include "engine/graphics/KGraphics.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KEffectManager.h"
#include "engine/graphics/KTextureManager.h"
#include "engine/ui/KWindow.h"
#include "platform/graphics/D3DX9.h"

namespace {
// At most one listener; null means SetCamera notifies nobody.
CameraListener g_CameraListener = nullptr;
}  // namespace

CKGraphics g_Graphics;

// Returns the previous listener so a caller can restore it.
CameraListener SetCameraListener(CameraListener listener) {
    CameraListener old = g_CameraListener;
    g_CameraListener = listener;
    return old;
}

// The normal is (p2 - p1) x (p3 - p1), not normalised, and d puts p1 on the plane. For (0,0,0),
// (1,0,0) and (0,1,0) the plane is (0,0,1,0), which is positive for z above 0.
void PlaneFromPoints(D3DXPLANE* out, const float p1[3], const float p2[3], const float p3[3]) {
    float e1[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    float e2[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
    out->a = e1[1] * e2[2] - e1[2] * e2[1];
    out->b = e1[2] * e2[0] - e1[0] * e2[2];
    out->c = e1[0] * e2[1] - e1[1] * e2[0];
    out->d = -(out->a * p1[0] + out->b * p1[1] + out->c * p1[2]);
}

// On screen when the left or right edge lies inside the screen width and the top or bottom edge
// inside its height; with width 800, x -50 and w 100, the right edge at 50 counts. Widths above
// 1024 always count as on screen.
bool IsRectOnScreen(const CKWindow* window) {
    int x = window->GetX(), y = window->GetTop(), w = window->GetWidth(), h = window->GetHeight();
    if (w > 1024) return true;
    int sw = g_Config.ScreenWidth, sh = g_Config.ScreenHeight;
    auto in = [](long long v, int limit) { return v >= 0 && v < limit; };
    // The sums are taken in long long so x + w cannot overflow int.
    bool xOn = in(x, sw) || in((long long)x + w, sw);
    bool yOn = in(y, sh) || in((long long)y + h, sh);
    return xOn && yOn;
}

CKGraphics::CKGraphics()
    : m_pTextureManager(nullptr),
      m_pEffectManager(nullptr),
      m_PresentParams(),
      m_pD3D(nullptr),
      m_pDevice(nullptr),
      m_pMeshVB(nullptr),
      m_pMeshIB(nullptr),
      m_pWindowVB(nullptr),
      m_pWindowIB(nullptr),
      m_Format16(D3DFMT_UNKNOWN),
      m_Format32(D3DFMT_UNKNOWN),
      m_AspectRatio(0.0f),
      m_pBlurTexture(nullptr),
      m_BlurMode(0),
      m_AccumLimit(0),
      m_AccumCounter(0),
      m_BlurAmount(0.0f),
      m_pBackBufferSurface(nullptr),
      m_pBlurSurface(nullptr),
      m_pDepthSurface(nullptr),
      m_Light{0.0f, 0.0f, 0.0f},
      m_MeshOverflowLogged(false),
      m_WindowOverflowLogged(false) {}

// Release sets m_pEffectManager and m_pTextureManager to null, so calling it here after an earlier
// Release does not delete them twice.
CKGraphics::~CKGraphics() {
    Release();
    ClearQueues();
}

// The managers go first, while the device they were created with is still held.
void CKGraphics::Release() {
    if (m_pEffectManager) {
        delete m_pEffectManager;
        m_pEffectManager = nullptr;
    }
    if (m_pTextureManager) {
        delete m_pTextureManager;
        m_pTextureManager = nullptr;
    }
    SafeRelease(m_pMeshVB);
    SafeRelease(m_pMeshIB);
    SafeRelease(m_pWindowVB);
    SafeRelease(m_pWindowIB);
    SafeRelease(m_pDevice);
    SafeRelease(m_pD3D);
    SafeRelease(m_pBlurSurface);
    SafeRelease(m_pBackBufferSurface);
    SafeRelease(m_pBlurTexture);
    SafeRelease(m_pDepthSurface);
    m_BlurMode = 0;
    m_SubmissionsHeld = false;
    m_GiveUpPicturesPending = false;
}

// Each step needs the one before it: the managers and states need the device, and KeepTargets
// needs the device's surfaces. A failure returns at once and leaves what was already made for
// Release.
HRESULT CKGraphics::Init(HWND window) {
    m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_pD3D) {
        Log("Can't create Direct3D instance\n");
        return E_FAIL;
    }
    HRESULT hr = CreateDevice(window);
    if (FAILED(hr)) return hr;
    hr = CreateBuffers();
    if (FAILED(hr)) return hr;
    m_pTextureManager = new CKTextureManager(m_pDevice);
    m_pEffectManager = new CKEffectManager(m_pDevice);
    // 800 x 600 gives 1.333; a zero height falls back to 1.
    m_AspectRatio = g_Config.ScreenHeight != 0 ? (float)g_Config.ScreenWidth / (float)g_Config.ScreenHeight : 1.0f;
    SetStartStates();
    return KeepTargets();
}

HRESULT CKGraphics::CreateDevice(HWND window) {
    const bool fullScreen = g_Config.FullScreen != 0;
    // Zeroing first leaves every field not set below at 0.
    std::memset(&m_PresentParams, 0, sizeof m_PresentParams);
    m_PresentParams.BackBufferCount = 1;
    m_PresentParams.EnableAutoDepthStencil = TRUE;
    m_PresentParams.AutoDepthStencilFormat = D3DFMT_D16;
    if (fullScreen) {
        HRESULT hr = ChooseFullScreenFormats();
        if (FAILED(hr)) return hr;
    }
    // Full screen also keeps MultiSampleType D3DMULTISAMPLE_NONE and the
    // adapter's refresh rate (both 0).
    m_PresentParams.Windowed = fullScreen ? FALSE : TRUE;
    m_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_PresentParams.BackBufferWidth = (UINT)g_Config.ScreenWidth;
    m_PresentParams.BackBufferHeight = (UINT)g_Config.ScreenHeight;
    // Windowed uses D3DFMT_UNKNOWN, the current display format; full screen takes m_Format16 only
    // for exactly 16 bits per pixel and m_Format32 for any other value.
    m_PresentParams.BackBufferFormat = !fullScreen                   ? D3DFMT_UNKNOWN
                                       : g_Config.BitsPerPixel == 16 ? m_Format16
                                                                     : m_Format32;
    m_PresentParams.hDeviceWindow = window;
    m_PresentParams.Flags = fullScreen ? D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL : 0;
    m_PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // Vertex processing runs in software on the default adapter's hardware device.
    HRESULT hr = m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                      &m_PresentParams, &m_pDevice);
    // Windowed and full-screen failures log under different codes.
    if (DXFailed(kLogModule, fullScreen ? 142 : 70, hr)) return hr;
    return S_OK;
}

// Each list takes the first format the adapter accepts. X1R5G5B5 stands when no 16-bit format
// passes, and the 32-bit choice falls back to the 16-bit one: with only R5G6B5 accepted, both are
// R5G6B5. The call fails only when no format in either list passes.
HRESULT CKGraphics::ChooseFullScreenFormats() {
    auto accepted = [this](D3DFORMAT f) {
        return SUCCEEDED(m_pD3D->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, f, f, FALSE));
    };
    bool any = false;
    m_Format16 = D3DFMT_X1R5G5B5;
    for (D3DFORMAT f : {D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5}) {
        if (accepted(f)) {
            m_Format16 = f;
            any = true;
            break;
        }
    }
    m_Format32 = m_Format16;
    for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
        if (accepted(f)) {
            m_Format32 = f;
            any = true;
            break;
        }
    }
    if (any) return S_OK;
    Log("Can't find backbuffer format\n");
    return E_FAIL;
}

HRESULT CKGraphics::CreateBuffers() {
    // Every buffer is dynamic and write-only in the default pool; both index buffers are 16-bit
    // and kIndexBytes long.
    const DWORD usage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    HRESULT hr =
        m_pDevice->CreateVertexBuffer(kMeshVertexBytes, usage, FVF_MESHVERTEX, D3DPOOL_DEFAULT, &m_pMeshVB, nullptr);
    if (DXFailed(kLogModule, 153, hr)) return hr;
    hr = m_pDevice->CreateIndexBuffer(kIndexBytes, usage, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &m_pMeshIB, nullptr);
    if (DXFailed(kLogModule, 160, hr)) return hr;
    hr = m_pDevice->CreateVertexBuffer(kWindowVertexBytes, usage, FVF_SCREENVERTEX, D3DPOOL_DEFAULT, &m_pWindowVB,
                                       nullptr);
    if (DXFailed(kLogModule, 167, hr)) return hr;
    hr = m_pDevice->CreateIndexBuffer(kIndexBytes, usage, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &m_pWindowIB, nullptr);
    if (DXFailed(kLogModule, 174, hr)) return hr;
    return S_OK;
}

namespace {

// A device state the renderer starts from, set in table order.
struct StartState {
    // kind picks the device setter; stage is ignored for render states.
    enum Kind { kSampler, kStage, kRender } kind;
    DWORD stage;
    DWORD state;
    DWORD value;
};
constexpr StartState kStartStates[] = {
    {StartState::kSampler, 0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
    {StartState::kSampler, 0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
    {StartState::kSampler, 0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},
    {StartState::kSampler, 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
    {StartState::kSampler, 0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
    {StartState::kStage, 0, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    {StartState::kStage, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {StartState::kStage, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {StartState::kStage, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {StartState::kStage, 0, D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {StartState::kRender, 0, D3DRS_DITHERENABLE, FALSE},
    {StartState::kRender, 0, D3DRS_CLIPPING, TRUE},
    {StartState::kRender, 0, D3DRS_CULLMODE, D3DCULL_CCW},
    {StartState::kRender, 0, D3DRS_AMBIENT, 0xFF808080},
    // Sampler 1 keeps the device's address modes.
    {StartState::kSampler, 1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
    {StartState::kSampler, 1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
    {StartState::kSampler, 1, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},
    {StartState::kStage, 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    {StartState::kStage, 1, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {StartState::kStage, 1, D3DTSS_COLORARG2, D3DTA_CURRENT},
    {StartState::kStage, 1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {StartState::kStage, 1, D3DTSS_ALPHAARG2, D3DTA_CURRENT},
};
// After the material: it is the source of every lit colour.
constexpr D3DRENDERSTATETYPE kMaterialSources[] = {D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE,
                                                   D3DRS_AMBIENTMATERIALSOURCE};

}  // namespace

void CKGraphics::SetStartStates() {
    // The results are not checked: a state the device refuses keeps its
    // default.
    IDirect3DDevice9* d = m_pDevice;
    for (const StartState& s : kStartStates) {
        switch (s.kind) {
        case StartState::kSampler: d->SetSamplerState(s.stage, (D3DSAMPLERSTATETYPE)s.state, s.value); break;
        case StartState::kStage: d->SetTextureStageState(s.stage, (D3DTEXTURESTAGESTATETYPE)s.state, s.value); break;
        case StartState::kRender: d->SetRenderState((D3DRENDERSTATETYPE)s.state, s.value); break;
        }
    }
    // All-white diffuse, ambient and specular, so the lights' colours reach the surface unscaled.
    D3DMATERIAL9 material;
    std::memset(&material, 0, sizeof material);
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    material.Specular = {1, 1, 1, 1};
    material.Emissive = {0, 0, 0, 0};
    material.Power = 20.0f;
    d->SetMaterial(&material);
    for (D3DRENDERSTATETYPE source : kMaterialSources) d->SetRenderState(source, D3DMCS_MATERIAL);
}

HRESULT CKGraphics::KeepTargets() {
    IDirect3DDevice9* d = m_pDevice;
    // Clears colour to opaque black and depth to 1 before the surfaces are fetched.
    HRESULT hr = d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    if (DXFailed(kLogModule, 235, hr)) return hr;
    // GetRenderTarget and GetDepthStencilSurface each add a reference, which Release gives back.
    hr = d->GetRenderTarget(0, &m_pBackBufferSurface);
    if (DXFailed(kLogModule, 236, hr)) return hr;
    hr = d->GetDepthStencilSurface(&m_pDepthSurface);
    if (DXFailed(kLogModule, 237, hr)) return hr;
    D3DSURFACE_DESC desc;
    std::memset(&desc, 0, sizeof desc);
    hr = m_pBackBufferSurface->GetDesc(&desc);
    if (DXFailed(kLogModule, 240, hr)) return hr;

    // Motion blur draws the frame into a texture of the back buffer's size;
    // without one the game runs without blur.
    m_BlurMode = 0;
    // Only a MotionBlur of exactly 0 turns the blur off; any other value tries to create the
    // texture.
    if (g_Config.MotionBlur == 0.0f) return S_OK;
    if (FAILED(d->CreateTexture(desc.Width, desc.Height, 1, D3DUSAGE_RENDERTARGET, desc.Format, D3DPOOL_DEFAULT,
                                &m_pBlurTexture, nullptr))) {
        // Returns S_OK so Init still succeeds, with m_BlurMode left at 0.
        m_pBlurTexture = nullptr;
        return S_OK;
    }
    hr = m_pBlurTexture->GetSurfaceLevel(0, &m_pBlurSurface);
    if (DXFailed(kLogModule, 245, hr)) return hr;
    m_BlurMode = 1;
    // Blur starts with a limit of 16 and a zero counter; m_BlurAmount takes the configured value,
    // which GetBlurAlpha turns into an alpha.
    m_AccumLimit = 16;
    m_AccumCounter = 0;
    m_BlurAmount = g_Config.MotionBlur;
    return S_OK;
}

HRESULT CKGraphics::SetCamera(const CameraParams& params) {
    // Eye and target are stored and reported to the listener before the device check, so the
    // listener hears of the camera even without a device.
    m_Eye = *params.GetEye();
    m_LookAt = *params.GetLookAt();
    if (g_CameraListener) g_CameraListener(&m_Eye, &m_LookAt);
    if (!m_pDevice) return E_FAIL;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The world transform is reset to identity before the view and projection are set.
    HRESULT hr = m_pDevice->SetTransform(D3DTS_WORLD, &identity);
    if (DXFailed(kLogModule, 291, hr)) return hr;
    D3DXMatrixLookAtLH(&m_View, params.GetEye(), params.GetLookAt(), params.GetUp());
    hr = m_pDevice->SetTransform(D3DTS_VIEW, &m_View);
    if (DXFailed(kLogModule, 295, hr)) return hr;
    // A view that cannot be inverted leaves m_InvView as identity.
    if (!D3DXMatrixInverse(&m_InvView, nullptr, &m_View)) D3DXMatrixIdentity(&m_InvView);
    D3DXMatrixPerspectiveFovLH(&m_Projection, params.GetFov(), m_AspectRatio, params.GetNear(), params.GetFar());
    hr = m_pDevice->SetTransform(D3DTS_PROJECTION, &m_Projection);
    if (DXFailed(kLogModule, 299, hr)) return hr;
    // Row-vector order, view then projection, which is the matrix UpdateFrustum inverts.
    D3DXMatrixMultiply(&m_ViewProjection, &m_View, &m_Projection);
    UpdateFrustum();
    return hr;
}

void CKGraphics::UpdateFrustum() {
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &m_ViewProjection)) {
        // A degenerate camera sees nothing.
        for (D3DXPLANE& p : m_Planes) p = D3DXPLANE();
        // Zero planes make every corner test give 0, never above 0, so IsBoxVisible rejects every
        // box.
        return;
    }
    // Clip-space corners: bit 0 of the index picks x, bit 1 picks y and bit 2 picks z, with z 0 on
    // the near plane and 1 on the far plane.
    static const float clip[8][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0},
                                     {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}};
    float c[8][3];
    for (int i = 0; i < 8; i++) {
        D3DXVECTOR4 in(clip[i][0], clip[i][1], clip[i][2], 1.0f), out;
        D3DXVec4Transform(&out, &in, &inverse);
        // A zero w is treated as 1 to avoid dividing by zero.
        float w = out.w != 0.0f ? out.w : 1.0f;
        c[i][0] = out.x / w;
        c[i][1] = out.y / w;
        c[i][2] = out.z / w;
    }
    // Planes in order: near, far, left, right, top, bottom, each wound so that in clip space the
    // inside is positive. With an identity view-projection, the far plane from c6, c7 and c5 is
    // (0,0,-4,4), which is positive for z below 1.
    PlaneFromPoints(&m_Planes[0], c[0], c[1], c[2]);
    PlaneFromPoints(&m_Planes[1], c[6], c[7], c[5]);
    PlaneFromPoints(&m_Planes[2], c[2], c[6], c[4]);
    PlaneFromPoints(&m_Planes[3], c[7], c[3], c[5]);
    PlaneFromPoints(&m_Planes[4], c[2], c[3], c[6]);
    PlaneFromPoints(&m_Planes[5], c[1], c[0], c[4]);
}

// Note the argument order: max before min. A box is rejected only when all eight corners lie on or
// behind one plane, so a box outside the frustum near one of its corners can still pass.
bool CKGraphics::IsBoxVisible(const D3DXVECTOR3* max, const D3DXVECTOR3* min) {
    const float corners[8][3] = {{min->x, min->y, min->z}, {min->x, max->y, min->z}, {max->x, max->y, min->z},
                                 {max->x, min->y, min->z}, {min->x, min->y, max->z}, {min->x, max->y, max->z},
                                 {max->x, max->y, max->z}, {max->x, min->y, max->z}};
    for (const D3DXPLANE& p : m_Planes) {
        bool passed = false;
        for (const auto& c : corners) {
            if (p.a * c[0] + p.b * c[1] + p.c * c[2] + p.d > 0.0f) {
                passed = true;
                break;
            }
        }
        if (!passed) return false;
    }
    return true;
}

HRESULT CKGraphics::SetPointLight(int index, const D3DXVECTOR3* position, const float colour[4], float range,
                                  float attenuation1) {
    // Slot 0 is the directional light that SetDirectionalLight writes, so point-light calls for it
    // do nothing and report success.
    if (index == 0) return S_OK;
    if (!m_pDevice) return E_FAIL;
    D3DLIGHT9 light;
    std::memset(&light, 0, sizeof light);
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = light.Specular = light.Ambient = {colour[0], colour[1], colour[2], colour[3]};
    light.Position = {position->x, position->y, position->z};
    light.Range = range;
    // Attenuation0 and Attenuation2 stay 0, so the fixed-function factor is 1 / (attenuation1 x
    // distance): 0.5 at distance 4 gives 0.5.
    light.Attenuation1 = attenuation1;
    HRESULT hr = m_pDevice->SetLight((DWORD)index, &light);
    if (DXFailed(kLogModule, 955, hr)) return hr;
    // An enable failure is logged and returned after the light has already been set.
    hr = m_pDevice->LightEnable((DWORD)index, TRUE);
    DXFailed(kLogModule, 956, hr);
    return hr;
}

HRESULT CKGraphics::DisableLight(int index) {
    if (!m_pDevice) return E_FAIL;
    // There is no slot-0 guard here, so this can switch off the directional light.
    HRESULT hr = m_pDevice->LightEnable((DWORD)index, FALSE);
    DXFailed(kLogModule, 965, hr);
    return hr;
}

HRESULT CKGraphics::SetLightPosition(int index, const D3DXVECTOR3* position) {
    if (index == 0) return S_OK;
    if (!m_pDevice) return E_FAIL;
    D3DLIGHT9 light;
    std::memset(&light, 0, sizeof light);
    // Reads the light back so only the position changes; a failed read returns before anything is
    // written.
    HRESULT hr = m_pDevice->GetLight((DWORD)index, &light);
    if (DXFailed(kLogModule, 975, hr)) return hr;
    light.Position = {position->x, position->y, position->z};
    hr = m_pDevice->SetLight((DWORD)index, &light);
    DXFailed(kLogModule, 977, hr);
    return hr;
}

HRESULT CKGraphics::SetDirectionalLight(const float direction[3], const float colour[4]) {
    // The direction is stored even when there is no device.
    m_Light[0] = direction[0];
    m_Light[1] = direction[1];
    m_Light[2] = direction[2];
    if (!m_pDevice) return E_FAIL;
    D3DLIGHT9 light;
    std::memset(&light, 0, sizeof light);
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = light.Specular = {colour[0], colour[1], colour[2], colour[3]};
    // Ambient is a fifth of the colour with alpha kept: colour (1,0.5,0,1) gives (0.2,0.1,0,1).
    light.Ambient = {0.2f * colour[0], 0.2f * colour[1], 0.2f * colour[2], colour[3]};
    light.Direction = {direction[0], direction[1], direction[2]};
    HRESULT hr = m_pDevice->SetLight(0, &light);
    if (DXFailed(kLogModule, 999, hr)) return hr;
    hr = m_pDevice->LightEnable(0, TRUE);
    DXFailed(kLogModule, 1000, hr);
    return hr;
}

int CKGraphics::GetBlurAlpha() const {
    // An amount of 0.75 gives 63.75, returned as 63; an amount of 1 or more gives at most 0 and
    // returns 1, and a negative amount returns 255.
    double alpha = (1.0 - (double)m_BlurAmount) * 255.0;
    if (alpha != alpha) return 255;  // an unreadable amount blurs nothing
    if (alpha >= 255.0) return 255;
    // At 0 the new frame would never show: the picture would stay on the
    // last frame (or black) for the whole run.
    return std::max((int)std::max(alpha, 0.0), 1);
}
