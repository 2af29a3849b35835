/*
 * Plays a film from Data\Video into a Direct3D texture that the texture manager serves under
 * "video". Open rebuilds a multimedia stream bound to a DirectDraw object and opens the file. It
 * then makes a surface and sample in the film's own format, makes or reuses a power-of-two
 * texture, and queries the graph's control, position and (with sound) audio interfaces. It
 * registers the texture with the stream stopped. Play rewinds and runs the stream, and Update,
 * called each frame, pulls a frame into the surface and CopyFrame converts it into the texture.
 * Stop drops the stream objects but keeps the texture, which only the destructor frees.
 */
#include "engine/graphics/PAVIPlayer.h"
#include <algorithm>
#include "engine/audio/KVolumeCurve.h"
#include "engine/core/KConfig.h"
#include "engine/core/KFile.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KTextureManager.h"
#include "platform/graphics/D3D9.h"
#include "platform/video/DShowVideo.h"

namespace {
// Module name passed with every logged DirectX failure, alongside a number for the failing step.
const char kModule[] = ".\\PAVIPlayer";

// Clearing after Release makes a second call a no-op, as when Stop has already released and the
// destructor releases again.
template <class T>
void ReleaseAndClear(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

// One pixel of a film frame as 8-bit red, green and blue.
struct Rgb8 {
    uint8_t r, g, b;
};

// The 16-bit layout is R5G6B5, little-endian; widening repeats the top bits in the low ones so
// full intensity stays full, as in red 31 becoming 248 | 7 = 255.
inline Rgb8 ReadPixel(const uint8_t* p, bool from32) {
    if (from32) return {p[2], p[1], p[0]};  // X8R8G8B8: B, G, R, X in memory
    uint16_t v = (uint16_t)(p[0] | (p[1] << 8));
    uint8_t r = (uint8_t)((v >> 11) & 0x1F), g = (uint8_t)((v >> 5) & 0x3F), b = (uint8_t)(v & 0x1F);
    return {(uint8_t)((r << 3) | (r >> 2)), (uint8_t)((g << 2) | (g >> 4)), (uint8_t)((b << 3) | (b >> 2))};
}

// The 32-bit form always writes the unused byte as 0xFF; the 16-bit form keeps the top 5, 6 and 5
// bits, so 255 becomes 31 and 63.
inline void WritePixel(uint8_t* p, Rgb8 c, bool to32) {
    if (to32) {
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        p[3] = 0xFF;
    } else {
        uint16_t v = (uint16_t)(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
        p[0] = (uint8_t)v;
        p[1] = (uint8_t)(v >> 8);
    }
}
}  // namespace

// The smallest power of two strictly above n, at least 2 and at most 1 << 30: 320 gives 512, 256
// gives 512 and 0 gives 2.
int NextPowerOfTwo(int n) {
    int p = 2;
    while (p <= n && p < (1 << 30)) p <<= 1;
    return p;
}

CPAVIPlayer::CPAVIPlayer() = default;

// Release frees only the stream objects; the texture survives Stop and is freed here.
CPAVIPlayer::~CPAVIPlayer() {
    Release();
    if (m_pTexture) {
        // Nothing may draw a texture that is gone.
        CKTextureManager* textures = g_Graphics.GetTextureManager();
        // The entry is cleared only while it still names this player's texture, so an entry set to
        // some other texture is left alone.
        if (textures && textures->GetTexture("video") == m_pTexture) textures->SetVideoTexture(nullptr);
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
}

// Each step depends on the one before it. A failure logs and returns, and the objects already made
// stay for Release to free. m_bNoSound must be set before this runs, since it decides whether an
// audio stream is added.
HRESULT CPAVIPlayer::Init() {
    HRESULT hr = DirectDrawCreate(nullptr, &m_pDD, nullptr);
    if (FAILED(hr)) {
        m_pDD = nullptr;
        LogDXError(kModule, 151, hr);
        return hr;
    }
    hr = m_pDD->SetCooperativeLevel(g_Graphics.GetDeviceWindow(), DDSCL_NORMAL);
    if (FAILED(hr)) {
        LogDXError(kModule, 152, hr);
        return hr;
    }
    hr = CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                          reinterpret_cast<void**>(&m_pAMStream));
    if (FAILED(hr)) {
        m_pAMStream = nullptr;
        LogDXError(kModule, 154, hr);
        return hr;
    }
    hr = m_pAMStream->Initialize(STREAMTYPE_READ, 0, nullptr);
    if (FAILED(hr)) {
        LogDXError(kModule, 156, hr);
        return hr;
    }
    if (!m_bNoSound) {
        hr = m_pAMStream->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER, nullptr);
        if (FAILED(hr)) {
            LogDXError(kModule, 159, hr);
            return hr;
        }
    }
    hr = m_pAMStream->AddMediaStream(m_pDD, &MSPID_PrimaryVideo, 0, nullptr);
    if (FAILED(hr)) {
        LogDXError(kModule, 161, hr);
        return hr;
    }
    return hr;
}

// Stream objects only, sample and streams before the multimedia stream and DirectDraw object; the
// texture is untouched.
void CPAVIPlayer::Release() {
    ReleaseAndClear(m_pBA);
    ReleaseAndClear(m_pMC);
    ReleaseAndClear(m_pMP);
    ReleaseAndClear(m_pSample);
    ReleaseAndClear(m_pDDStream);
    ReleaseAndClear(m_pPrimaryVidStream);
    ReleaseAndClear(m_pAMStream);
    ReleaseAndClear(m_pSurface);
    ReleaseAndClear(m_pDD);
}

// After a failure everything is released again, so a null m_pAMStream tells the caller that Init
// failed.
HRESULT CPAVIPlayer::Reset() {
    Release();
    HRESULT hr = Init();
    if (FAILED(hr)) {
        Release();
        return hr;
    }
    return hr;
}

// Opening a film runs in steps; each logs its own failure and returns it, and
// whatever a failed step already made is released by the next Reset.
HRESULT CPAVIPlayer::Open(const std::string& name, bool noSound) {
    // Set before Reset, because Init reads it when choosing whether to add sound.
    m_bNoSound = noSound ? 1 : 0;
    m_pDevice = g_Graphics.GetDevice();
    m_bPlaying = 0;
    Reset();
    if (!m_pAMStream) return E_FAIL;

    DDSURFACEDESC ddsd{};
    HRESULT hr = OpenVideoStream(name, ddsd);
    if (FAILED(hr)) return hr;
    const int width = (int)ddsd.dwWidth;
    const int height = (int)ddsd.dwHeight;
    hr = CreateFrameSample(ddsd, width, height);
    if (FAILED(hr)) return hr;
    // A 320 by 240 film gets a 512 by 256 texture; the frame fills only its top-left corner.
    hr = PrepareTexture(NextPowerOfTwo(width), NextPowerOfTwo(height));
    if (FAILED(hr)) return hr;

    IGraphBuilder* graph = nullptr;
    hr = m_pAMStream->GetFilterGraph(&graph);
    // A call that succeeds yet returns no graph is still a failure, reported as E_FAIL.
    if (FAILED(hr) || !graph) {
        if (SUCCEEDED(hr)) hr = E_FAIL;
        LogDXError(kModule, 126, hr);
        return hr;
    }
    hr = QueryGraphControls(graph);
    if (FAILED(hr)) {
        // Each path that got the graph releases its reference before returning.
        graph->Release();
        return hr;
    }
    // The film is left stopped until Play; a failed stop is returned, yet the texture is still
    // registered.
    hr = m_pAMStream->SetState(STREAMSTATE_STOP);
    if (FAILED(hr)) LogDXError(kModule, 137, hr);
    m_bPlaying = 0;
    if (CKTextureManager* textures = g_Graphics.GetTextureManager()) textures->SetVideoTexture(m_pTexture);
    graph->Release();
    return hr;
}

HRESULT CPAVIPlayer::OpenVideoStream(const std::string& name, DDSURFACEDESC& ddsd) {
    std::string path = std::string("Data\\Video") + "\\" + name;
    WCHAR wpath[260];
    // Converted through the ANSI code page into 260 wide characters; a path that does not convert
    // becomes empty, so OpenFile fails and is logged.
    if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wpath, 260) == 0) wpath[0] = 0;

    // The film stream opens the file itself: a file that is there but
    // cannot be read is named here, with the reason, before it refuses it.
    ProbeLooseFile(path);
    HRESULT hr = m_pAMStream->OpenFile(wpath, 0);
    if (FAILED(hr)) {
        LogDXError(kModule, 77, hr);
        return hr;
    }
    hr = m_pAMStream->GetMediaStream(MSPID_PrimaryVideo, &m_pPrimaryVidStream);
    if (FAILED(hr)) {
        m_pPrimaryVidStream = nullptr;
        LogDXError(kModule, 78, hr);
        return hr;
    }
    hr = m_pPrimaryVidStream->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&m_pDDStream));
    if (FAILED(hr)) {
        m_pDDStream = nullptr;
        LogDXError(kModule, 79, hr);
        return hr;
    }
    // dwSize must be filled in before GetFormat; the width, height and pixel format it returns
    // drive the surface and texture sizes.
    ddsd.dwSize = DDSURFACEDESC_SIZE;
    hr = m_pDDStream->GetFormat(&ddsd, nullptr, nullptr, nullptr);
    if (FAILED(hr)) LogDXError(kModule, 82, hr);
    return hr;
}

HRESULT CPAVIPlayer::CreateFrameSample(DDSURFACEDESC& ddsd, int width, int height) {
    // The surface is made from the stream's own format so the sample can decode into it; m_rcVideo
    // then holds the film's size for CopyFrame's lock.
    ReleaseAndClear(m_pSurface);
    HRESULT hr = m_pDD->CreateSurface(&ddsd, &m_pSurface, nullptr);
    if (FAILED(hr)) {
        m_pSurface = nullptr;
        LogDXError(kModule, 87, hr);
        return hr;
    }
    m_rcVideo = {0, 0, width, height};
    ReleaseAndClear(m_pSample);
    hr = m_pDDStream->CreateSample(m_pSurface, nullptr, 0, &m_pSample);
    if (FAILED(hr)) {
        m_pSample = nullptr;
        LogDXError(kModule, 95, hr);
    }
    return hr;
}

HRESULT CPAVIPlayer::PrepareTexture(int texWidth, int texHeight) {
    // Successive films of the same size at the same configured depth reuse the existing texture
    // and its registration.
    if (m_pTexture && m_TexDepth == g_Config.BitsPerPixel && m_TexWidth == texWidth && m_TexHeight == texHeight)
        return S_OK;
    // The registration goes first: a failed creation must not leave
    // "video" naming a texture that no longer exists.
    CKTextureManager* textures = g_Graphics.GetTextureManager();
    if (textures) textures->SetVideoTexture(nullptr);
    ReleaseAndClear(m_pTexture);
    // Cleared before creating, so a failed creation never matches the reuse check next time.
    m_TexWidth = m_TexHeight = 0;
    m_TexDepth = -1;
    if (!m_pDevice) {
        HRESULT hr = E_FAIL;
        LogDXError(kModule, 123, hr);
        return hr;
    }
    // 32 bits per pixel selects X8R8G8B8, and any other depth R5G6B5, which CopyFrame converts the
    // film into.
    D3DFORMAT format = g_Config.BitsPerPixel == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    HRESULT hr =
        m_pDevice->CreateTexture((UINT)texWidth, (UINT)texHeight, 1, 0, format, D3DPOOL_MANAGED, &m_pTexture, nullptr);
    if (FAILED(hr)) {
        m_pTexture = nullptr;
        LogDXError(kModule, 123, hr);
        return hr;
    }
    m_TexWidth = texWidth;
    m_TexHeight = texHeight;
    m_TexDepth = g_Config.BitsPerPixel;
    return hr;
}

// Control and position are always needed; the audio interface is queried only with sound, and its
// failure fails Open.
HRESULT CPAVIPlayer::QueryGraphControls(IGraphBuilder* graph) {
    HRESULT hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pMC));
    if (FAILED(hr)) {
        m_pMC = nullptr;
        LogDXError(kModule, 127, hr);
        return hr;
    }
    hr = graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&m_pMP));
    if (FAILED(hr)) {
        m_pMP = nullptr;
        LogDXError(kModule, 128, hr);
        return hr;
    }
    if (m_bNoSound) return hr;
    hr = graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_pBA));
    if (FAILED(hr)) {
        m_pBA = nullptr;
        LogDXError(kModule, 131, hr);
        return hr;
    }
    // The film's sound follows the sound-effect volume.
    hr = m_pBA->put_Volume(VolumeToAttenuation(g_Config.SoundVolume));
    if (FAILED(hr)) LogDXError(kModule, 134, hr);
    return hr;
}

// Rewinds to the start and runs; it does nothing while already playing and always returns true.
bool CPAVIPlayer::Play() {
    if (m_pAMStream && !m_bPlaying) {
        if (m_pMP) m_pMP->put_CurrentPosition(0.0);
        m_pAMStream->SetState(STREAMSTATE_RUN);
        m_bPlaying = 1;
    }
    return true;
}

// Since the stream objects are released, playing again needs another Open; the texture keeps its
// last frame.
void CPAVIPlayer::Stop() {
    if (m_pAMStream) m_pAMStream->SetState(STREAMSTATE_STOP);
    m_bPlaying = 0;
    Release();
}

void CPAVIPlayer::Update() {
    if (!m_pSample || !m_bPlaying) return;
    HRESULT hr = m_pSample->Update(0, nullptr, nullptr, 0);
    if (hr != S_OK) {
        // The end of the film, or a frame that cannot be decoded.
        m_pAMStream->SetState(STREAMSTATE_STOP);
        m_bPlaying = 0;
        // m_bPlaying is cleared first so Play's guard lets a looping film restart from position 0.
        if (m_bLoop) Play();
        return;
    }
    CopyFrame();
}

// Copies the decoded frame into the top-left corner of the texture,
// converting it from the surface's layout to the texture's.
void CPAVIPlayer::CopyFrame() {
    if (!m_pSurface || !m_pTexture) return;
    DDSURFACEDESC ddsd{};
    ddsd.dwSize = DDSURFACEDESC_SIZE;
    // The surface is locked before the texture and unlocked after it, and is unlocked even when
    // the texture lock fails.
    if (FAILED(m_pSurface->Lock(nullptr, &ddsd, DDLOCK_SURFACEMEMORYPTR | DDLOCK_WAIT, nullptr))) return;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(m_pTexture->LockRect(0, &locked, &m_rcVideo, 0))) {
        const DWORD srcBits = ddsd.ddpfPixelFormat.dwRGBBitCount;
        const bool src32 = srcBits == 32;
        const bool dst32 = m_TexDepth == 32;
        // Only 16- and 32-bit frames are copied; any other source depth leaves the texture's
        // previous contents.
        if ((srcBits == 32 || srcBits == 16) && ddsd.lpSurface && locked.pBits) {
            // Bounded by both the surface and the film rectangle, so neither buffer is read or
            // written past its size.
            const int rows = std::min<int>((int)ddsd.dwHeight, m_rcVideo.bottom - m_rcVideo.top);
            const int cols = std::min<int>((int)ddsd.dwWidth, m_rcVideo.right - m_rcVideo.left);
            const int srcStep = src32 ? 4 : 2;
            const int dstStep = dst32 ? 4 : 2;
            for (int y = 0; y < rows; ++y) {
                // Rows advance by each buffer's own pitch, which may be wider than the visible
                // pixels.
                const uint8_t* src = static_cast<const uint8_t*>(ddsd.lpSurface) + (size_t)y * ddsd.lPitch;
                uint8_t* dst = static_cast<uint8_t*>(locked.pBits) + (size_t)y * locked.Pitch;
                if (src32 == dst32) {
                    // Matching depths copy whole rows; a 32-bit copy then forces the unused byte
                    // to 0xFF.
                    std::copy(src, src + (size_t)cols * srcStep, dst);
                    if (dst32)
                        for (int x = 0; x < cols; ++x) dst[x * 4 + 3] = 0xFF;
                } else {
                    // Mixed depths convert per pixel: 16-bit 0xFFFF becomes red, green and blue
                    // 255, written as FF FF FF FF.
                    for (int x = 0; x < cols; ++x) WritePixel(dst + x * dstStep, ReadPixel(src + x * srcStep, src32), dst32);
                }
            }
        }
        m_pTexture->UnlockRect(0);
    }
    m_pSurface->Unlock(nullptr);
}
