// Plays a film from Data\Video into a texture registered as "video" with the
// texture manager, frame by frame through multimedia streaming. Polled once
// per frame by its owner; the film keeps its own time.
#pragma once
#include <string>
#include "platform/system/Win32.h"
#include "platform/system/Win32Window.h"

struct IDirectDraw;
struct IDirectDrawSurface;
struct IAMMultiMediaStream;
struct IMediaStream;
struct IDirectDrawMediaStream;
struct IDirectDrawStreamSample;
struct IMediaControl;
struct IMediaPosition;
struct IBasicAudio;
struct IGraphBuilder;
struct DDSURFACEDESC;
class IDirect3DTexture9;
class IDirect3DDevice9;

// The smallest power of two strictly greater than n, at least 2: 320 gives
// 512, 256 gives 512, 1 or less gives 2.
int NextPowerOfTwo(int n);

class CPAVIPlayer {
public:
    CPAVIPlayer();
    virtual ~CPAVIPlayer();
    CPAVIPlayer(const CPAVIPlayer&) = delete;
    CPAVIPlayer& operator=(const CPAVIPlayer&) = delete;

    HRESULT Init();
    void Release();
    HRESULT Reset();
    HRESULT Open(const std::string& name, bool noSound);
    bool Play();
    void Stop();
    void Update();

    void SetLoop(bool loop) { m_bLoop = loop ? 1 : 0; }
    bool IsLooping() const { return m_bLoop != 0; }
    bool IsPlaying() const { return m_bPlaying != 0; }
    bool HasStream() const { return m_pAMStream != nullptr; }
    IDirect3DTexture9* GetTexture() const { return m_pTexture; }
    int GetTextureWidth() const { return m_TexWidth; }
    int GetTextureHeight() const { return m_TexHeight; }
    const RECT& GetVideoRect() const { return m_rcVideo; }

private:
    // The steps of Open, in order. Each logs the call that failed and returns
    // its result.
    // Opens Data\Video\<name> and reads the frame format of its video stream.
    HRESULT OpenVideoStream(const std::string& name, DDSURFACEDESC& ddsd);
    // The surface one frame is decoded into, and the sample that fills it.
    HRESULT CreateFrameSample(DDSURFACEDESC& ddsd, int width, int height);
    // Keeps the texture when its size and depth still fit, else makes a new one.
    HRESULT PrepareTexture(int texWidth, int texHeight);
    // Control, position and (with sound) the volume of the film's graph.
    HRESULT QueryGraphControls(IGraphBuilder* graph);
    void CopyFrame();

    IDirectDraw* m_pDD = nullptr;
    IDirectDrawSurface* m_pSurface = nullptr;
    IAMMultiMediaStream* m_pAMStream = nullptr;
    IMediaStream* m_pPrimaryVidStream = nullptr;
    IDirectDrawMediaStream* m_pDDStream = nullptr;
    IDirectDrawStreamSample* m_pSample = nullptr;
    IMediaControl* m_pMC = nullptr;
    IMediaPosition* m_pMP = nullptr;
    IBasicAudio* m_pBA = nullptr;
    RECT m_rcVideo{0, 0, 0, 0};
    IDirect3DTexture9* m_pTexture = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    int m_TexWidth = 0;
    int m_TexHeight = 0;
    int m_TexDepth = -1;
    BYTE m_bLoop = 0;
    BYTE m_bNoSound = 0;
    BYTE m_bPlaying = 0;
};
