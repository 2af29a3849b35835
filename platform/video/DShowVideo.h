// The DirectShow multimedia-streaming and DirectDraw calls of the video
// player, on FFmpeg: a multimedia stream opens a film, its primary video
// stream reports the frame format and decodes, sample by sample, into a
// DirectDraw surface in system memory. Each Update of a sample delivers the
// frame whose presentation time has come (frames already late are skipped,
// a frame not yet due keeps the previous picture), so the film runs at its
// own speed whatever the caller's frame rate. A primary audio stream added
// with the default renderer plays the film's sound track through the shared
// OpenAL output, run, stopped and rewound with the picture and at the
// volume given to the graph's IBasicAudio; without it nothing of the sound
// is opened.
#pragma once
#include "platform/audio/DShow.h"
#include "platform/system/DShowCom.h"
#include "platform/system/Win32Window.h"

// ---- DirectDraw
constexpr DWORD DDSCL_NORMAL = 0x00000008;

constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
constexpr DWORD DDSD_LPSURFACE = 0x00000800;

constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;

constexpr DWORD DDPF_RGB = 0x00000040;

constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;
constexpr DWORD DDLOCK_WAIT = 0x00000001;

constexpr HRESULT DD_OK = S_OK;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = (HRESULT)0x88760091u;
constexpr HRESULT DDERR_SURFACEBUSY = (HRESULT)0x887601AEu;
constexpr HRESULT DDERR_NOTLOCKED = (HRESULT)0x887602E6u;

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDSCAPS {
    DWORD dwCaps;
};

struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    void* lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};
// The size the player puts into dwSize (the 32-bit layout); any non-zero
// size is accepted.
constexpr DWORD DDSURFACEDESC_SIZE = 108;

struct IDirectDrawPalette;

struct IDirectDrawSurface : IComUnknown {
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(void* data) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) = 0;
};

struct IDirectDraw : IComUnknown {
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    // Only plain off-screen surfaces in system memory with a width, a height
    // and an RGB pixel format (16 or 32 bits).
    virtual HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IComUnknown* outer) = 0;
};

HRESULT DirectDrawCreate(GUID* device, IDirectDraw** draw, IComUnknown* outer);

// ---- Multimedia streaming
typedef GUID MSPID;
typedef const MSPID& REFMSPID;

enum STREAM_TYPE { STREAMTYPE_READ = 0, STREAMTYPE_WRITE = 1, STREAMTYPE_TRANSFORM = 2 };
enum STREAM_STATE { STREAMSTATE_STOP = 0, STREAMSTATE_RUN = 1 };

constexpr DWORD AMMSF_ADDDEFAULTRENDERER = 0x00000001;
constexpr DWORD AMMSF_NOSTALL = 0x00000008;

constexpr HRESULT MS_S_PENDING = (HRESULT)0x00040001;
constexpr HRESULT MS_S_NOUPDATE = (HRESULT)0x00040002;
constexpr HRESULT MS_S_ENDOFSTREAM = (HRESULT)0x00040003;
constexpr HRESULT MS_E_NOSTREAM = (HRESULT)0x80040405u;
constexpr HRESULT MS_E_NOTRUNNING = (HRESULT)0x80040411u;
constexpr HRESULT MS_E_INCOMPATIBLE = (HRESULT)0x8004040Bu;

extern const CLSID CLSID_AMMultiMediaStream;
extern const IID IID_IAMMultiMediaStream;
extern const IID IID_IDirectDrawMediaStream;
extern const MSPID MSPID_PrimaryVideo;
extern const MSPID MSPID_PrimaryAudio;

typedef void (*PAPCFUNC)(DWORD_PTR);

struct IDirectDrawStreamSample : IComUnknown {
    // Synchronous: S_OK when the surface holds the frame due now,
    // MS_S_ENDOFSTREAM at the end of the film, MS_E_NOTRUNNING when stopped.
    virtual HRESULT Update(DWORD flags, HANDLE event, PAPCFUNC callback, DWORD_PTR context) = 0;
};

struct IMediaStream : IComUnknown {};

struct IDirectDrawMediaStream : IMediaStream {
    // current: the film's frame size and the pixel format frames arrive in.
    virtual HRESULT GetFormat(DDSURFACEDESC* current, IDirectDrawPalette** palette, DDSURFACEDESC* desired,
                              DWORD* flags) = 0;
    virtual HRESULT CreateSample(IDirectDrawSurface* surface, const RECT* rect, DWORD flags,
                                 IDirectDrawStreamSample** sample) = 0;
};

struct IAMMultiMediaStream : IComUnknown {
    virtual HRESULT Initialize(STREAM_TYPE type, DWORD flags, IGraphBuilder* graph) = 0;
    // The graph's IMediaControl, IMediaPosition and IBasicAudio act on the film.
    virtual HRESULT GetFilterGraph(IGraphBuilder** graph) = 0;
    virtual HRESULT AddMediaStream(IComUnknown* streamObject, const MSPID* purpose, DWORD flags,
                                   IMediaStream** stream) = 0;
    virtual HRESULT OpenFile(LPCWSTR file, DWORD flags) = 0;
    virtual HRESULT GetMediaStream(REFMSPID purpose, IMediaStream** stream) = 0;
    virtual HRESULT SetState(STREAM_STATE state) = 0;
    virtual HRESULT GetState(STREAM_STATE* state) = 0;
};

// ---- Layer-internal hooks (not DirectShow): the film clock, in seconds.
// Tests replace it to step a film frame by frame; null restores the real
// (monotonic) clock.
typedef double (*PlatformVideoClockFn)();
void PlatformSetVideoClock(PlatformVideoClockFn clock);
// DirectDrawCreate through a replaceable factory, as for DirectSound.
typedef HRESULT (*PlatformDirectDrawCreateFn)(GUID* device, IDirectDraw** draw, IComUnknown* outer);
void PlatformSetDirectDrawFactory(PlatformDirectDrawCreateFn factory);
