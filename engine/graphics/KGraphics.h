// The engine's one renderer: the Direct3D device, the four dynamic buffers,
// the per-material mesh buckets, the window queue and batches, the camera
// with its frustum, the lights and the optional motion-blur pass. Its code
// is in three parts: the device, camera and lights (KGraphics.cpp); the
// front end, the queues that the frame's updates fill and their copy into
// the dynamic buffers (KRenderQueue.cpp); and the back end, the frame that
// draws them, blends the blur and presents (KRenderFrame.cpp).
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "platform/graphics/D3D9.h"
#include "platform/graphics/D3DX9Math.h"
#include "platform/system/Win32.h"

class CKWindow;
class CK3DObject;
class CKGameObject;
class CKTextureManager;
class CKEffectManager;
class ID3DXEffect;

// The 28-byte pre-transformed vertex of windows, font glyphs and the
// motion-blur quad (FVF XYZRHW | DIFFUSE | TEX1 = 0x144): pixel position,
// z, rhw, ARGB colour, texture coordinates.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28, "ScreenVertex is 28 bytes");

// The 48-byte vertex of scene objects (FVF XYZ | NORMAL | DIFFUSE |
// SPECULAR | TEX2 = 0x2D2).
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    DWORD diffuse;
    DWORD specular;
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(MeshVertex) == 48, "MeshVertex is 48 bytes");

constexpr DWORD FVF_SCREENVERTEX = 0x144;
constexpr DWORD FVF_MESHVERTEX = 0x2D2;

// Capacities of the per-frame dynamic buffers, for each kind (mesh, window).
constexpr int kMaxFrameVertices = 65536;
constexpr int kMaxFrameIndices = 262144;

// The camera description read by CKGraphics::SetCamera.
struct CameraParams {
    // Leading block: the owner's bookkeeping, never read by the renderer.
    int32_t header[4] = {0, 0, 0, 0};
    D3DXVECTOR3 eye;
    D3DXVECTOR3 lookAt;
    D3DXVECTOR3 up{0.0f, 1.0f, 0.0f};
    float fov = 0.785398f;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;

    const D3DXVECTOR3* GetEye() const { return &eye; }
    const D3DXVECTOR3* GetLookAt() const { return &lookAt; }
    const D3DXVECTOR3* GetUp() const { return &up; }
    float GetFov() const { return fov; }
    float GetNear() const { return nearPlane; }
    float GetFar() const { return farPlane; }
};

// effect name -> texture name -> parts in submission order.
typedef std::map<std::string, std::map<std::string, std::vector<CK3DObject*>>> RenderBucket;

struct MeshBatch {
    int32_t firstVertex;
    int32_t startIndex;
    int32_t vertexCount;
    int32_t indexCount;
};

struct Window2DItem {
    std::string effectName;
    std::string textureName;
    CKWindow* window;
};

struct Window2DBatch {
    std::string effectName;
    std::string textureName;
    int32_t firstVertex;
    int32_t startIndex;
    int32_t vertexCount;
    int32_t indexCount;
};

// Windows queued in the last filled frame.
extern int32_t g_RenderWindowsCount;

// The plane through three points, not normalised; a point on the side the
// winding faces gives a positive value.
void PlaneFromPoints(D3DXPLANE* out, const float p1[3], const float p2[3], const float p3[3]);

// Who hears where the camera is: the audio listener follows the eye.
// CKGraphics::SetCamera calls it with the eye and the look-at point; the
// application wires it up (the renderer does not depend on the audio
// module). Returns the listener installed before.
typedef void (*CameraListener)(const D3DXVECTOR3* eye, const D3DXVECTOR3* lookAt);
CameraListener SetCameraListener(CameraListener listener);

// Whether a window's integer rectangle reaches into the configured screen.
bool IsRectOnScreen(const CKWindow* window);

class CKGraphics {
public:
    // The module named by the renderer's DXError lines.
    static constexpr const char* kLogModule = ".\\KGRAPHICS";
    // Byte sizes of the dynamic buffers.
    static constexpr UINT kMeshVertexBytes = kMaxFrameVertices * sizeof(MeshVertex);      // 3,145,728
    static constexpr UINT kWindowVertexBytes = kMaxFrameVertices * sizeof(ScreenVertex);  // 1,835,008
    static constexpr UINT kIndexBytes = kMaxFrameIndices * sizeof(WORD);                  // 524,288

    CKGraphics();
    virtual ~CKGraphics();

    HRESULT Init(HWND window);
    void Release();

    HRESULT SetCamera(const CameraParams& params);
    bool IsBoxVisible(const D3DXVECTOR3* max, const D3DXVECTOR3* min);

    HRESULT SetPointLight(int index, const D3DXVECTOR3* position, const float colour[4], float range,
                          float attenuation1);
    HRESULT DisableLight(int index);
    HRESULT SetLightPosition(int index, const D3DXVECTOR3* position);
    HRESULT SetDirectionalLight(const float direction[3], const float colour[4]);

    // The render queue.
    void SubmitWindow(CKWindow* window);
    void SubmitGameObject(CKGameObject* object);
    // While held, windows and objects submitted are not queued: a part of
    // the game that runs hidden under an opaque screen (a level under its
    // loading screen) updates without drawing, so that its pictures are not
    // decoded while the screen's are still held beside them.
    void HoldSubmissions(bool hold) { m_SubmissionsHeld = hold; }
    bool AreSubmissionsHeld() const { return m_SubmissionsHeld; }
    // The managed pictures give their pixels up once the next frame has
    // been presented (the device's EvictManagedResources): called at a
    // black screen between two parts of the game, so that the next part's
    // pictures are decoded with the last part's gone, not beside them. A
    // picture drawn again is decoded again.
    void GiveUpPicturesAfterFrame() { m_GiveUpPicturesPending = true; }
    void SubmitMesh(CK3DObject* part);
    HRESULT FillDynamicBuffers();
    HRESULT Render();

    IDirect3DDevice9* GetDevice() const { return m_pDevice; }
    HWND GetDeviceWindow() const { return m_PresentParams.hDeviceWindow; }
    CKTextureManager* GetTextureManager() const { return m_pTextureManager; }
    CKEffectManager* GetEffectManager() const { return m_pEffectManager; }

    const D3DXMATRIX& GetViewMatrix() const { return m_View; }
    const D3DXMATRIX& GetProjectionMatrix() const { return m_Projection; }
    const D3DXMATRIX& GetInverseViewMatrix() const { return m_InvView; }
    const D3DXMATRIX& GetViewProjectionMatrix() const { return m_ViewProjection; }
    const D3DXVECTOR3& GetEye() const { return m_Eye; }
    const D3DXVECTOR3& GetLookAt() const { return m_LookAt; }
    const D3DXPLANE* GetFrustumPlanes() const { return m_Planes; }
    float GetAspectRatio() const { return m_AspectRatio; }
    const D3DPRESENT_PARAMETERS& GetPresentParams() const { return m_PresentParams; }

    // Inspection of the frame state (tools and tests).
    int GetBlurMode() const { return m_BlurMode; }
    float GetBlurAmount() const { return m_BlurAmount; }
    // The alpha of the blur composite: (1 - amount) x 255 truncated, kept
    // within 0..255.
    int GetBlurAlpha() const;
    D3DFORMAT GetFormat16() const { return m_Format16; }
    D3DFORMAT GetFormat32() const { return m_Format32; }
    const std::vector<Window2DItem>& GetWindowQueue() const { return m_WindowQueue; }
    const std::vector<Window2DBatch>& GetWindowBatches() const { return m_WindowBatches; }
    const std::vector<MeshBatch>& GetMeshBatches(bool alternate) const {
        return alternate ? m_AltBatches : m_NormalBatches;
    }
    const RenderBucket& GetBucket(bool alternate) const { return alternate ? m_AltBucket : m_NormalBucket; }

    // The texture and effect managers are reached directly by windows and
    // the video player.
    CKTextureManager* m_pTextureManager;
    CKEffectManager* m_pEffectManager;

private:
    // Start-up steps of Init, each logging its own failure.
    HRESULT CreateDevice(HWND window);
    HRESULT ChooseFullScreenFormats();
    HRESULT CreateBuffers();
    void SetStartStates();
    HRESULT KeepTargets();
    // The six planes of the view-projection's frustum.
    void UpdateFrustum();

    void ClearQueues();
    HRESULT FillMeshBuffers();
    HRESULT FillWindowBuffers();
    // Everything of the frame between BeginScene and EndScene; on a
    // failure returns the code with its line (0 when already logged).
    HRESULT DrawFrame(int& failedLine);
    HRESULT DrawBucket(const RenderBucket& bucket, const std::vector<MeshBatch>& batches, bool alternate);
    HRESULT DrawWindowBatches();
    // The log lines of a failed BeginPass, DrawIndexedPrimitive and EndPass.
    struct PassLines {
        int begin, draw, end;
    };
    // Draws a batch's triangles in each pass of an effect the caller has
    // begun; on a failure logs it, ends the effect and returns the code.
    HRESULT DrawPasses(ID3DXEffect* fx, UINT passes, int32_t firstVertex, int32_t vertexCount, int32_t startIndex,
                       int32_t indexCount, PassLines lines);
    HRESULT ComposeMotionBlur();

    D3DXMATRIX m_View;
    D3DXMATRIX m_Projection;
    D3DPRESENT_PARAMETERS m_PresentParams;
    IDirect3D9* m_pD3D;
    IDirect3DDevice9* m_pDevice;
    IDirect3DVertexBuffer9* m_pMeshVB;
    IDirect3DIndexBuffer9* m_pMeshIB;
    IDirect3DVertexBuffer9* m_pWindowVB;
    IDirect3DIndexBuffer9* m_pWindowIB;
    D3DFORMAT m_Format16;
    D3DFORMAT m_Format32;
    D3DXMATRIX m_InvView;
    D3DXMATRIX m_ViewProjection;
    float m_AspectRatio;
    RenderBucket m_NormalBucket;
    std::vector<MeshBatch> m_NormalBatches;
    RenderBucket m_AltBucket;
    std::vector<MeshBatch> m_AltBatches;
    std::vector<Window2DItem> m_WindowQueue;
    std::vector<Window2DBatch> m_WindowBatches;
    D3DXPLANE m_Planes[6];
    D3DXVECTOR3 m_Eye;
    D3DXVECTOR3 m_LookAt;
    IDirect3DTexture9* m_pBlurTexture;
    int32_t m_BlurMode;
    int32_t m_AccumLimit;
    int32_t m_AccumCounter;
    float m_BlurAmount;
    IDirect3DSurface9* m_pBackBufferSurface;
    IDirect3DSurface9* m_pBlurSurface;
    IDirect3DSurface9* m_pDepthSurface;
    float m_Light[3];

    // Matrices of the current frame, sent to mesh effects.
    D3DXMATRIX m_WorldView;
    D3DXMATRIX m_WorldViewProjection;
    // Over-capacity reports are made once per run, not every frame.
    bool m_MeshOverflowLogged;
    bool m_WindowOverflowLogged;
    // Window effects without "tex0", reported once each.
    std::set<std::string> m_ReportedNoTex0;
    bool m_SubmissionsHeld = false;
    bool m_GiveUpPicturesPending = false;
};

extern CKGraphics g_Graphics;
