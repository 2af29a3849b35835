// The DirectSound 8 calls the audio device and the sounds make, on OpenAL
// Soft: a device, its primary buffer (format and 3-D listener) and static
// secondary buffers with volume, play / loop / stop / position / status and
// optional 3-D placement. Without an output device the buffers still keep
// their data and answer every call, and nothing is heard.
#pragma once
#include "platform/graphics/D3DX9Math.h"
#include "platform/system/DShowCom.h"
#include "platform/system/Win32.h"

constexpr WORD WAVE_FORMAT_PCM = 1;
// WAVEFORMATEXTENSIBLE: the 18-byte header, then (cbSize >= 22) the valid
// bits per sample (WORD), the channel mask (DWORD) and the sample format's
// GUID; with KSDATAFORMAT_SUBTYPE_PCM the samples are plain PCM.
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr WORD kWaveFormatExtensibleExtra = 22;
extern const GUID KSDATAFORMAT_SUBTYPE_PCM;

#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
typedef WAVEFORMATEX* LPWAVEFORMATEX;

// Whether a format describes PCM samples: the PCM tag, or the extensible
// tag with the PCM sample format (its cbSize extra bytes must follow).
bool IsPcmFormat(const WAVEFORMATEX* format);

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_CTRL3D = 0x00000010;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;
constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;

constexpr HRESULT DS_OK = S_OK;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_ALLOCATED = (HRESULT)0x8878000Au;
constexpr HRESULT DSERR_CONTROLUNAVAIL = (HRESULT)0x8878001Eu;
constexpr HRESULT DSERR_INVALIDCALL = (HRESULT)0x88780032u;
constexpr HRESULT DSERR_PRIOLEVELNEEDED = (HRESULT)0x88780046u;
constexpr HRESULT DSERR_BADFORMAT = (HRESULT)0x88780064u;
constexpr HRESULT DSERR_NODRIVER = (HRESULT)0x88780078u;
constexpr HRESULT DSERR_BUFFERLOST = (HRESULT)0x88780096u;
constexpr HRESULT DSERR_UNINITIALIZED = (HRESULT)0x887800AAu;

// 3-D processing algorithms (a hint; OpenAL Soft chooses its own).
extern const GUID DS3DALG_DEFAULT;
extern const GUID DS3DALG_NO_VIRTUALIZATION;
extern const GUID DS3DALG_HRTF_FULL;
extern const GUID DS3DALG_HRTF_LIGHT;

extern const IID IID_IDirectSound3DListener;
extern const IID IID_IDirectSound3DBuffer;
extern const IID IID_IDirectSoundBuffer;
extern const IID IID_IDirectSound8;

struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
};
// The size the engine puts into dwSize (the 32-bit layout); any non-zero
// size is accepted.
constexpr DWORD DSBUFFERDESC_SIZE = 36;

struct DS3DLISTENER {
    DWORD dwSize;
    D3DXVECTOR3 vPosition;
    D3DXVECTOR3 vVelocity;
    D3DXVECTOR3 vOrientFront;
    D3DXVECTOR3 vOrientTop;
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};

struct DS3DBUFFER {
    DWORD dwSize;
    D3DXVECTOR3 vPosition;
    D3DXVECTOR3 vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DXVECTOR3 vConeOrientation;
    LONG lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};

struct IDirectSoundBuffer : IComUnknown {
    virtual HRESULT GetStatus(DWORD* status) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2,
                         DWORD* bytes2, DWORD flags) = 0;
    virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Restore() = 0;
};
typedef IDirectSoundBuffer* LPDIRECTSOUNDBUFFER;

struct IDirectSound3DListener : IComUnknown {
    virtual HRESULT GetAllParameters(DS3DLISTENER* parameters) = 0;
    virtual HRESULT SetAllParameters(const DS3DLISTENER* parameters, DWORD apply) = 0;
};

struct IDirectSound3DBuffer : IComUnknown {
    virtual HRESULT GetAllParameters(DS3DBUFFER* parameters) = 0;
    virtual HRESULT SetAllParameters(const DS3DBUFFER* parameters, DWORD apply) = 0;
};

struct IDirectSound8 : IComUnknown {
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer,
                                      IComUnknown* outer) = 0;
};
typedef IDirectSound8* LPDIRECTSOUND8;

// device null = the default output.
HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** sound, IComUnknown* outer);

// ---- Layer-internal hook (not DirectSound): tests put a fake device behind
// ---- DirectSoundCreate8; null restores the real one.
typedef HRESULT (*PlatformDirectSoundCreate8Fn)(const GUID* device, IDirectSound8** sound,
                                               IComUnknown* outer);
void PlatformSetDirectSoundFactory(PlatformDirectSoundCreate8Fn factory);
