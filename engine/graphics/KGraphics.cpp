// The renderer: device start-up, camera and frustum, lights, the render
// queues and the frame.
#include "engine/graphics/KGraphics.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/K3DObject.h"
#include "engine/graphics/KEffectManager.h"
#include "engine/graphics/KGameObject.h"
#include "engine/graphics/KTextureManager.h"
#include "engine/ui/KWindow.h"
#include "platform/graphics/D3DX9.h"

namespace {
const char* const kModule = ".\\KGRAPHICS";

constexpr UINT kMeshVertexBytes = kMaxFrameVertices * sizeof(MeshVertex);  // 3,145,728
constexpr UINT kWindowVertexBytes = kMaxFrameVertices * sizeof(ScreenVertex);  // 1,835,008
constexpr UINT kIndexBytes = kMaxFrameIndices * sizeof(WORD);  // 524,288

CameraListener g_CameraListener = nullptr;

// Whether every index stays inside the item's own vertices.
bool IndicesInRange(const WORD* indices, int indexCount, int vertexCount) {
    for (int i = 0; i < indexCount; i++)
        if (indices[i] >= vertexCount) return false;
    return true;
}
}  // namespace

int32_t g_RenderWindowsCount = 0;
CKGraphics g_Graphics;

CameraListener SetCameraListener(CameraListener listener) {
    CameraListener old = g_CameraListener;
    g_CameraListener = listener;
    return old;
}

void PlaneFromPoints(D3DXPLANE* out, const float p1[3], const float p2[3], const float p3[3]) {
    float e1[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    float e2[3] = {p3[0] - p1[0], p3[1] - p1[1], p3[2] - p1[2]};
    out->a = e1[1] * e2[2] - e1[2] * e2[1];
    out->b = e1[2] * e2[0] - e1[0] * e2[2];
    out->c = e1[0] * e2[1] - e1[1] * e2[0];
    out->d = -(out->a * p1[0] + out->b * p1[1] + out->c * p1[2]);
}

bool IsRectOnScreen(const CKWindow* window) {
    int x = window->GetX(), y = window->GetTop(), w = window->GetWidth(), h = window->GetHeight();
    if (w > 1024) return true;
    int sw = g_Config.ScreenWidth, sh = g_Config.ScreenHeight;
    auto in = [](long long v, int limit) { return v >= 0 && v < limit; };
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

CKGraphics::~CKGraphics() {
    Release();
    ClearQueues();
}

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
}

HRESULT CKGraphics::Init(HWND window) {
    m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_pD3D) {
        Log("Can't create Direct3D instance\n");
        return E_FAIL;
    }
    std::memset(&m_PresentParams, 0, sizeof m_PresentParams);
    m_PresentParams.BackBufferCount = 1;
    m_PresentParams.EnableAutoDepthStencil = TRUE;
    m_PresentParams.AutoDepthStencilFormat = D3DFMT_D16;
    HRESULT hr;
    if (!g_Config.FullScreen) {
        m_PresentParams.Windowed = TRUE;
        m_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
        m_PresentParams.BackBufferFormat = D3DFMT_UNKNOWN;
        m_PresentParams.BackBufferWidth = (UINT)g_Config.ScreenWidth;
        m_PresentParams.BackBufferHeight = (UINT)g_Config.ScreenHeight;
        m_PresentParams.hDeviceWindow = window;
        m_PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        m_PresentParams.Flags = 0;
        hr = m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &m_PresentParams, &m_pDevice);
        if (FAILED(hr)) {
            LogDXError(kModule, 70, hr);
            return hr;
        }
    } else {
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
        if (!any) {
            Log("Can't find backbuffer format\n");
            return E_FAIL;
        }
        m_PresentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
        m_PresentParams.Windowed = FALSE;
        m_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
        m_PresentParams.BackBufferWidth = (UINT)g_Config.ScreenWidth;
        m_PresentParams.BackBufferHeight = (UINT)g_Config.ScreenHeight;
        m_PresentParams.BackBufferFormat = g_Config.BitsPerPixel == 16 ? m_Format16 : m_Format32;
        m_PresentParams.hDeviceWindow = window;
        m_PresentParams.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
        m_PresentParams.FullScreen_RefreshRateInHz = 0;
        m_PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        hr = m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &m_PresentParams, &m_pDevice);
        if (FAILED(hr)) {
            LogDXError(kModule, 142, hr);
            return hr;
        }
    }

    hr = m_pDevice->CreateVertexBuffer(kMeshVertexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, FVF_MESHVERTEX,
                                       D3DPOOL_DEFAULT, &m_pMeshVB, nullptr);
    if (FAILED(hr)) {
        LogDXError(kModule, 153, hr);
        return hr;
    }
    hr = m_pDevice->CreateIndexBuffer(kIndexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                      D3DPOOL_DEFAULT, &m_pMeshIB, nullptr);
    if (FAILED(hr)) {
        LogDXError(kModule, 160, hr);
        return hr;
    }
    hr = m_pDevice->CreateVertexBuffer(kWindowVertexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, FVF_SCREENVERTEX,
                                       D3DPOOL_DEFAULT, &m_pWindowVB, nullptr);
    if (FAILED(hr)) {
        LogDXError(kModule, 167, hr);
        return hr;
    }
    hr = m_pDevice->CreateIndexBuffer(kIndexBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                      D3DPOOL_DEFAULT, &m_pWindowIB, nullptr);
    if (FAILED(hr)) {
        LogDXError(kModule, 174, hr);
        return hr;
    }

    m_pTextureManager = new CKTextureManager(m_pDevice);
    m_pEffectManager = new CKEffectManager(m_pDevice);
    m_AspectRatio = g_Config.ScreenHeight != 0 ? (float)g_Config.ScreenWidth / (float)g_Config.ScreenHeight : 1.0f;

    IDirect3DDevice9* d = m_pDevice;
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    d->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    d->SetRenderState(D3DRS_CLIPPING, TRUE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRS_AMBIENT, 0xFF808080);
    d->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    D3DMATERIAL9 material;
    std::memset(&material, 0, sizeof material);
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    material.Specular = {1, 1, 1, 1};
    material.Emissive = {0, 0, 0, 0};
    material.Power = 20.0f;
    d->SetMaterial(&material);
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);

    hr = d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    if (FAILED(hr)) {
        LogDXError(kModule, 235, hr);
        return hr;
    }
    hr = d->GetRenderTarget(0, &m_pBackBufferSurface);
    if (FAILED(hr)) {
        LogDXError(kModule, 236, hr);
        return hr;
    }
    hr = d->GetDepthStencilSurface(&m_pDepthSurface);
    if (FAILED(hr)) {
        LogDXError(kModule, 237, hr);
        return hr;
    }
    D3DSURFACE_DESC desc;
    std::memset(&desc, 0, sizeof desc);
    hr = m_pBackBufferSurface->GetDesc(&desc);
    if (FAILED(hr)) {
        LogDXError(kModule, 240, hr);
        return hr;
    }

    m_BlurMode = 0;
    if (g_Config.MotionBlur != 0.0f) {
        if (SUCCEEDED(d->CreateTexture(desc.Width, desc.Height, 1, D3DUSAGE_RENDERTARGET, desc.Format, D3DPOOL_DEFAULT,
                                       &m_pBlurTexture, nullptr))) {
            hr = m_pBlurTexture->GetSurfaceLevel(0, &m_pBlurSurface);
            if (FAILED(hr)) {
                LogDXError(kModule, 245, hr);
                return hr;
            }
            m_BlurMode = 1;
            m_AccumLimit = 16;
            m_AccumCounter = 0;
            m_BlurAmount = g_Config.MotionBlur;
        } else {
            m_pBlurTexture = nullptr;
        }
    }
    return S_OK;
}

HRESULT CKGraphics::SetCamera(const CameraParams& params) {
    m_Eye = *params.GetEye();
    m_LookAt = *params.GetLookAt();
    if (g_CameraListener) g_CameraListener(&m_Eye, &m_LookAt);
    if (!m_pDevice) return E_FAIL;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    HRESULT hr = m_pDevice->SetTransform(D3DTS_WORLD, &identity);
    if (FAILED(hr)) {
        LogDXError(kModule, 291, hr);
        return hr;
    }
    D3DXMatrixLookAtLH(&m_View, params.GetEye(), params.GetLookAt(), params.GetUp());
    hr = m_pDevice->SetTransform(D3DTS_VIEW, &m_View);
    if (FAILED(hr)) {
        LogDXError(kModule, 295, hr);
        return hr;
    }
    if (!D3DXMatrixInverse(&m_InvView, nullptr, &m_View)) D3DXMatrixIdentity(&m_InvView);
    D3DXMatrixPerspectiveFovLH(&m_Projection, params.GetFov(), m_AspectRatio, params.GetNear(), params.GetFar());
    hr = m_pDevice->SetTransform(D3DTS_PROJECTION, &m_Projection);
    if (FAILED(hr)) {
        LogDXError(kModule, 299, hr);
        return hr;
    }
    D3DXMatrixMultiply(&m_ViewProjection, &m_View, &m_Projection);
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &m_ViewProjection)) {
        // A degenerate camera sees nothing.
        for (D3DXPLANE& p : m_Planes) p = D3DXPLANE();
        return hr;
    }
    static const float clip[8][3] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0},
                                     {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}};
    float c[8][3];
    for (int i = 0; i < 8; i++) {
        D3DXVECTOR4 in(clip[i][0], clip[i][1], clip[i][2], 1.0f), out;
        D3DXVec4Transform(&out, &in, &inverse);
        float w = out.w != 0.0f ? out.w : 1.0f;
        c[i][0] = out.x / w;
        c[i][1] = out.y / w;
        c[i][2] = out.z / w;
    }
    PlaneFromPoints(&m_Planes[0], c[0], c[1], c[2]);
    PlaneFromPoints(&m_Planes[1], c[6], c[7], c[5]);
    PlaneFromPoints(&m_Planes[2], c[2], c[6], c[4]);
    PlaneFromPoints(&m_Planes[3], c[7], c[3], c[5]);
    PlaneFromPoints(&m_Planes[4], c[2], c[3], c[6]);
    PlaneFromPoints(&m_Planes[5], c[1], c[0], c[4]);
    return hr;
}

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
    if (index == 0) return S_OK;
    if (!m_pDevice) return E_FAIL;
    D3DLIGHT9 light;
    std::memset(&light, 0, sizeof light);
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = light.Specular = light.Ambient = {colour[0], colour[1], colour[2], colour[3]};
    light.Position = {position->x, position->y, position->z};
    light.Range = range;
    light.Attenuation1 = attenuation1;
    HRESULT hr = m_pDevice->SetLight((DWORD)index, &light);
    if (FAILED(hr)) {
        LogDXError(kModule, 955, hr);
        return hr;
    }
    hr = m_pDevice->LightEnable((DWORD)index, TRUE);
    if (FAILED(hr)) LogDXError(kModule, 956, hr);
    return hr;
}

HRESULT CKGraphics::DisableLight(int index) {
    if (!m_pDevice) return E_FAIL;
    HRESULT hr = m_pDevice->LightEnable((DWORD)index, FALSE);
    if (FAILED(hr)) LogDXError(kModule, 965, hr);
    return hr;
}

HRESULT CKGraphics::SetLightPosition(int index, const D3DXVECTOR3* position) {
    if (index == 0) return S_OK;
    if (!m_pDevice) return E_FAIL;
    D3DLIGHT9 light;
    std::memset(&light, 0, sizeof light);
    HRESULT hr = m_pDevice->GetLight((DWORD)index, &light);
    if (FAILED(hr)) {
        LogDXError(kModule, 975, hr);
        return hr;
    }
    light.Position = {position->x, position->y, position->z};
    hr = m_pDevice->SetLight((DWORD)index, &light);
    if (FAILED(hr)) LogDXError(kModule, 977, hr);
    return hr;
}

HRESULT CKGraphics::SetDirectionalLight(const float direction[3], const float colour[4]) {
    m_Light[0] = direction[0];
    m_Light[1] = direction[1];
    m_Light[2] = direction[2];
    if (!m_pDevice) return E_FAIL;
    D3DLIGHT9 light;
    std::memset(&light, 0, sizeof light);
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = light.Specular = {colour[0], colour[1], colour[2], colour[3]};
    light.Ambient = {0.2f * colour[0], 0.2f * colour[1], 0.2f * colour[2], colour[3]};
    light.Direction = {direction[0], direction[1], direction[2]};
    HRESULT hr = m_pDevice->SetLight(0, &light);
    if (FAILED(hr)) {
        LogDXError(kModule, 999, hr);
        return hr;
    }
    hr = m_pDevice->LightEnable(0, TRUE);
    if (FAILED(hr)) LogDXError(kModule, 1000, hr);
    return hr;
}

int CKGraphics::GetBlurAlpha() const {
    double alpha = (1.0 - (double)m_BlurAmount) * 255.0;
    if (alpha != alpha) return 255;  // an unreadable amount blurs nothing
    if (alpha >= 255.0) return 255;
    // At 0 the new frame would never show: the picture would stay on the
    // last frame (or black) for the whole run.
    return std::max((int)std::max(alpha, 0.0), 1);
}

// ---- The queues -------------------------------------------------------------

void CKGraphics::SubmitWindow(CKWindow* window) {
    if (!window || !window->IsVisible() || window->GetIndexCount() < 1) return;
    m_WindowQueue.push_back({window->GetEffectName(), window->GetTextureName(0), window});
}

void CKGraphics::SubmitGameObject(CKGameObject* object) {
    if (!object || !object->IsVisible()) return;
    if (!IsBoxVisible(&object->GetBoundsMax(), &object->GetBoundsMin())) return;
    for (const auto& entry : object->GetParts()) SubmitMesh(entry.second);
}

void CKGraphics::SubmitMesh(CK3DObject* part) {
    if (!part) return;
    if (part->IsVisible() && part->GetIndexCount() > 0) {
        RenderBucket& bucket = part->GetRenderType() ? m_AltBucket : m_NormalBucket;
        bucket[part->GetEffectName()][part->GetTextureName(0)].push_back(part);
    }
    for (CK3DObject* child : part->GetChildren()) SubmitMesh(child);
}

void CKGraphics::ClearQueues() {
    m_NormalBucket.clear();
    m_NormalBatches.clear();
    m_AltBucket.clear();
    m_AltBatches.clear();
    m_WindowQueue.clear();
    m_WindowBatches.clear();
}

HRESULT CKGraphics::FillDynamicBuffers() {
    if (!m_pMeshVB || !m_pMeshIB || !m_pWindowVB || !m_pWindowIB) return E_FAIL;
    m_NormalBatches.clear();
    m_AltBatches.clear();
    m_WindowBatches.clear();
    int vertexBase = 0, indexBase = 0;
    void* ib = nullptr;
    void* vb = nullptr;

    HRESULT hr = m_pMeshIB->Lock(0, kIndexBytes, &ib, D3DLOCK_DISCARD);
    if (FAILED(hr)) {
        LogDXError(kModule, 735, hr);
        return hr;
    }
    hr = m_pMeshVB->Lock(0, kMeshVertexBytes, &vb, D3DLOCK_DISCARD);
    if (FAILED(hr)) {
        LogDXError(kModule, 736, hr);
        m_pMeshIB->Unlock();
        return hr;
    }
    MeshVertex* meshVertices = static_cast<MeshVertex*>(vb);
    WORD* meshIndices = static_cast<WORD*>(ib);
    bool overflow = false;
    for (int b = 0; b < 2; b++) {
        RenderBucket& bucket = b == 0 ? m_NormalBucket : m_AltBucket;
        std::vector<MeshBatch>& batches = b == 0 ? m_NormalBatches : m_AltBatches;
        for (auto& effect : bucket) {
            for (auto& entry : effect.second) {
                MeshBatch batch{vertexBase, indexBase, 0, 0};
                for (CK3DObject* part : entry.second) {
                    int vc = part->GetVertexCount(), ic = part->GetIndexCount();
                    const MeshVertex* src = part->GetTransformedVertices();
                    const WORD* idx = part->GetIndices();
                    if (vc <= 0 || ic <= 0 || !src || !idx || !IndicesInRange(idx, ic, vc)) continue;
                    if (vertexBase + vc > kMaxFrameVertices || indexBase + ic > kMaxFrameIndices) {
                        overflow = true;
                        continue;
                    }
                    std::memcpy(meshVertices + vertexBase, src, sizeof(MeshVertex) * (size_t)vc);
                    for (int i = 0; i < ic; i++) meshIndices[indexBase + i] = (WORD)(idx[i] + vertexBase);
                    batch.vertexCount += vc;
                    batch.indexCount += ic;
                    vertexBase += vc;
                    indexBase += ic;
                }
                batches.push_back(batch);
            }
        }
    }
    if (overflow && !m_MeshOverflowLogged) {
        Log("mesh geometry exceeds %d vertices or %d indices in one frame: parts skipped\n", kMaxFrameVertices,
            kMaxFrameIndices);
        m_MeshOverflowLogged = true;
    }
    hr = m_pMeshVB->Unlock();
    if (FAILED(hr)) {
        LogDXError(kModule, 814, hr);
        return hr;
    }
    hr = m_pMeshIB->Unlock();
    if (FAILED(hr)) {
        LogDXError(kModule, 815, hr);
        return hr;
    }

    hr = m_pWindowIB->Lock(0, kIndexBytes, &ib, D3DLOCK_DISCARD);
    if (FAILED(hr)) {
        LogDXError(kModule, 817, hr);
        return hr;
    }
    hr = m_pWindowVB->Lock(0, kWindowVertexBytes, &vb, D3DLOCK_DISCARD);
    if (FAILED(hr)) {
        LogDXError(kModule, 818, hr);
        m_pWindowIB->Unlock();
        return hr;
    }
    ScreenVertex* windowVertices = static_cast<ScreenVertex*>(vb);
    WORD* windowIndices = static_cast<WORD*>(ib);
    vertexBase = 0;
    indexBase = 0;
    overflow = false;
    g_RenderWindowsCount = 0;
    Window2DBatch current{"", "", 0, 0, 0, 0};
    for (const Window2DItem& item : m_WindowQueue) {
        if (item.effectName != current.effectName || item.textureName != current.textureName) {
            if (!current.effectName.empty()) m_WindowBatches.push_back(current);
            current = Window2DBatch{item.effectName, item.textureName, vertexBase, indexBase, 0, 0};
        }
        g_RenderWindowsCount++;
        CKWindow* w = item.window;
        int vc = w->GetVertexCount(), ic = w->GetIndexCount();
        const ScreenVertex* src = w->GetTransformedVertices();
        const WORD* idx = w->GetIndices();
        if (vc <= 0 || ic <= 0 || !src || !idx || !IndicesInRange(idx, ic, vc)) continue;
        if (vertexBase + vc > kMaxFrameVertices || indexBase + ic > kMaxFrameIndices) {
            overflow = true;
            continue;
        }
        std::memcpy(windowVertices + vertexBase, src, sizeof(ScreenVertex) * (size_t)vc);
        WORD* dst = windowIndices + indexBase;
        for (int i = 0; i < ic; i++) dst[i] = (WORD)(idx[i] + vertexBase);
        current.vertexCount += vc;
        current.indexCount += ic;
        vertexBase += vc;
        indexBase += ic;
    }
    if (!m_WindowQueue.empty() && !current.effectName.empty()) m_WindowBatches.push_back(current);
    if (overflow && !m_WindowOverflowLogged) {
        Log("windows exceed %d vertices or %d indices in one frame: windows skipped\n", kMaxFrameVertices,
            kMaxFrameIndices);
        m_WindowOverflowLogged = true;
    }
    hr = m_pWindowVB->Unlock();
    if (FAILED(hr)) {
        LogDXError(kModule, 903, hr);
        return hr;
    }
    hr = m_pWindowIB->Unlock();
    if (FAILED(hr)) {
        LogDXError(kModule, 904, hr);
        return hr;
    }
    return S_OK;
}

// ---- The frame ----------------------------------------------------------------

HRESULT CKGraphics::DrawBucket(const RenderBucket& bucket, const std::vector<MeshBatch>& batches, bool alternate) {
    size_t batchIndex = 0;
    for (const auto& effect : bucket) {
        size_t first = batchIndex;
        batchIndex += effect.second.size();
        if (effect.first.empty() || !m_pEffectManager) continue;
        EffectRecord* record = m_pEffectManager->GetEffect(effect.first);
        if (!record) continue;
        ID3DXEffect* fx = record->effect;
        UINT passes = 0;
        HRESULT hr = fx->Begin(&passes, 0);
        if (FAILED(hr)) {
            LogDXError(kModule, alternate ? 517 : 473, hr);
            return hr;
        }
        if (!alternate) {
            D3DXVECTOR4 light(m_Light[0], m_Light[1], m_Light[2], 1.0f);
            fx->SetMatrix("g_mViewInv", &m_InvView);
            fx->SetVector("g_vLight", &light);
            fx->SetMatrix("g_mWorldViewProjection", &m_WorldViewProjection);
            fx->SetMatrix("g_mWorldView", &m_WorldView);
        }
        size_t i = first;
        for (const auto& entry : effect.second) {
            const MeshBatch& batch = batches[i++];
            CK3DObject* part = entry.second.front();
            for (size_t t = 0; t < record->textureParams.size(); t++) {
                IDirect3DBaseTexture9* texture = nullptr;
                const std::string& name = part->GetTextureName((int)t);
                if (!alternate && part->GetTextureType((int)t)) {
                    texture = name.empty() ? nullptr : m_pTextureManager->GetCubeTexture(name);
                    hr = fx->SetTexture(record->textureParams[t], texture);
                    if (FAILED(hr)) {
                        LogDXError(kModule, 493, hr);
                        fx->End();
                        return hr;
                    }
                } else {
                    texture = name.empty() ? nullptr : m_pTextureManager->GetTexture(name);
                    hr = fx->SetTexture(record->textureParams[t], texture);
                    if (FAILED(hr)) {
                        LogDXError(kModule, alternate ? 527 : 497, hr);
                        fx->End();
                        return hr;
                    }
                }
            }
            if (batch.indexCount / 3 == 0) continue;
            const PassLines lines = alternate ? PassLines{530, 531, 532} : PassLines{502, 503, 504};
            hr = DrawPasses(fx, passes, batch.firstVertex, batch.vertexCount, batch.startIndex, batch.indexCount, lines);
            if (FAILED(hr)) return hr;
        }
        fx->End();
    }
    return S_OK;
}

HRESULT CKGraphics::DrawWindowBatches() {
    for (const Window2DBatch& batch : m_WindowBatches) {
        EffectRecord* record = m_pEffectManager ? m_pEffectManager->GetEffect(batch.effectName) : nullptr;
        if (!record) continue;  // the effect manager has logged why
        ID3DXEffect* fx = record->effect;
        if (record->textureParams.empty()) {
            if (m_ReportedNoTex0.insert(batch.effectName).second)
                Log("effect \"%s\" has no \"tex0\" parameter: its windows are not drawn\n", batch.effectName.c_str());
            continue;
        }
        UINT passes = 0;
        HRESULT hr = fx->Begin(&passes, 0);
        if (FAILED(hr)) {
            LogDXError(kModule, 549, hr);
            return hr;
        }
        IDirect3DTexture9* texture =
            batch.textureName.empty() ? nullptr : m_pTextureManager->GetTexture(batch.textureName);
        hr = fx->SetTexture(record->textureParams[0], texture);
        if (FAILED(hr)) {
            LogDXError(kModule, 552, hr);
            fx->End();
            return hr;
        }
        if (batch.indexCount / 3 > 0) {
            hr = DrawPasses(fx, passes, batch.firstVertex, batch.vertexCount, batch.startIndex, batch.indexCount,
                            PassLines{555, 556, 557});
            if (FAILED(hr)) return hr;
        }
        fx->End();
    }
    return S_OK;
}

HRESULT CKGraphics::DrawPasses(ID3DXEffect* fx, UINT passes, int32_t firstVertex, int32_t vertexCount,
                               int32_t startIndex, int32_t indexCount, PassLines lines) {
    for (UINT p = 0; p < passes; p++) {
        HRESULT hr = fx->BeginPass(p);
        if (FAILED(hr)) {
            LogDXError(kModule, lines.begin, hr);
            fx->End();
            return hr;
        }
        hr = m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)firstVertex, (UINT)vertexCount,
                                             (UINT)startIndex, (UINT)(indexCount / 3));
        if (FAILED(hr)) {
            LogDXError(kModule, lines.draw, hr);
            fx->EndPass();
            fx->End();
            return hr;
        }
        hr = fx->EndPass();
        if (FAILED(hr)) {
            LogDXError(kModule, lines.end, hr);
            fx->End();
            return hr;
        }
    }
    return S_OK;
}

HRESULT CKGraphics::ComposeMotionBlur() {
    IDirect3DDevice9* d = m_pDevice;
    d->SetRenderTarget(0, m_pBackBufferSurface);
    HRESULT hr = d->SetDepthStencilSurface(m_pDepthSurface);
    if (FAILED(hr)) {
        LogDXError(kModule, 651, hr);
        return hr;
    }
    DWORD colour = ((DWORD)GetBlurAlpha() << 24) | 0x00FFFFFFu;
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetTexture(0, m_pBlurTexture);
    d->SetFVF(FVF_SCREENVERTEX);
    float w = (float)g_Config.ScreenWidth, h = (float)g_Config.ScreenHeight;
    const ScreenVertex quad[4] = {{w, -1, 1, 1, colour, 1, 0},
                                  {w, h, 1, 1, colour, 1, 1},
                                  {-1, -1, 1, 1, colour, 0, 0},
                                  {-1, h, 1, 1, colour, 0, 1}};
    hr = d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    if (FAILED(hr)) LogDXError(kModule, 683, hr);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    // The blur texture must not stay bound while it is the next frame's
    // render target.
    d->SetTexture(0, nullptr);
    return hr;
}

HRESULT CKGraphics::Render() {
    if (!m_pDevice) {
        ClearQueues();
        return E_FAIL;
    }
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixMultiply(&m_ViewProjection, &m_View, &m_Projection);
    D3DXMatrixMultiply(&m_WorldView, &identity, &m_View);
    D3DXMatrixMultiply(&m_WorldViewProjection, &identity, &m_ViewProjection);

    HRESULT hr = FillDynamicBuffers();
    if (FAILED(hr)) {
        LogDXError(kModule, 439, hr);
        ClearQueues();
        return hr;
    }
    hr = m_pDevice->BeginScene();
    if (FAILED(hr)) {
        LogDXError(kModule, 441, hr);
        ClearQueues();
        return hr;
    }
    // From here on a failure still closes the scene and returns to the back
    // buffer, so that the next frame can begin.
    auto fail = [this](int line, HRESULT code) {
        if (line) LogDXError(kModule, line, code);
        if (m_BlurMode > 0) {
            m_pDevice->SetRenderTarget(0, m_pBackBufferSurface);
            m_pDevice->SetDepthStencilSurface(m_pDepthSurface);
        }
        m_pDevice->EndScene();
        ClearQueues();
        return code;
    };
    if (m_BlurMode == 2 && m_AccumCounter == 0) {
        hr = m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        if (FAILED(hr)) return fail(447, hr);
    }
    if (m_BlurMode > 0) {
        m_pDevice->SetRenderTarget(0, m_pBlurSurface);
        hr = m_pDevice->SetDepthStencilSurface(m_pDepthSurface);
        if (FAILED(hr)) return fail(454, hr);
    }
    hr = m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    if (FAILED(hr)) return fail(457, hr);

    if (!m_NormalBatches.empty() || !m_AltBatches.empty()) {
        m_pDevice->SetFVF(FVF_MESHVERTEX);
        hr = m_pDevice->SetStreamSource(0, m_pMeshVB, 0, sizeof(MeshVertex));
        if (FAILED(hr)) return fail(460, hr);
        hr = m_pDevice->SetIndices(m_pMeshIB);
        if (FAILED(hr)) return fail(461, hr);
        hr = DrawBucket(m_NormalBucket, m_NormalBatches, false);
        if (FAILED(hr)) return fail(0, hr);
        hr = DrawBucket(m_AltBucket, m_AltBatches, true);
        if (FAILED(hr)) return fail(0, hr);
    }

    m_pDevice->SetFVF(FVF_SCREENVERTEX);
    hr = m_pDevice->SetStreamSource(0, m_pWindowVB, 0, sizeof(ScreenVertex));
    if (FAILED(hr)) return fail(540, hr);
    hr = m_pDevice->SetIndices(m_pWindowIB);
    if (FAILED(hr)) return fail(541, hr);
    hr = DrawWindowBatches();
    if (FAILED(hr)) return fail(0, hr);

    if (m_BlurMode > 0) {
        hr = ComposeMotionBlur();
        if (FAILED(hr)) return fail(0, hr);
    }
    hr = m_pDevice->EndScene();
    if (FAILED(hr)) {
        LogDXError(kModule, 690, hr);
        ClearQueues();
        return hr;
    }
    if (m_BlurMode == 2) {
        if (m_AccumCounter == m_AccumLimit) {
            m_AccumCounter = 0;
            hr = m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
            if (FAILED(hr)) LogDXError(kModule, 697, hr);
        } else {
            m_AccumCounter++;
        }
    } else {
        hr = m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
        if (FAILED(hr)) LogDXError(kModule, 704, hr);
    }
    ClearQueues();
    return hr;
}
