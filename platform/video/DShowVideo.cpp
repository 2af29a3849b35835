// Multimedia streaming and DirectDraw surfaces over the film decoder: the
// stream keeps the film's clock and hands each frame that is due to the
// surface bound to the sample; the film's sound, when asked for, plays
// through a FilmSoundPlayer that starts, stops and rewinds with the picture.
#include "platform/video/DShowVideo.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>
#include "platform/audio/FilmSoundPlayer.h"
#include "platform/video/FilmDecoder.h"
#include "platform/system/DShowInternal.h"
#include "platform/system/DXErr.h"
#include "platform/system/RefCounted.h"
#include "platform/system/Win32File.h"

// The identifiers below are what the QueryInterface, AddMediaStream and GetMediaStream checks in
// this file compare against; each value differs from the others, so a request matches only its own
// entry.
const CLSID CLSID_AMMultiMediaStream = {0x51414d03, 0x0001, 0x4a53, {0x8c, 0x01, 0, 0, 0, 0, 0, 1}};
const IID IID_IAMMultiMediaStream = {0x51414d03, 0x0002, 0x4a53, {0x8c, 0x02, 0, 0, 0, 0, 0, 1}};
const IID IID_IDirectDrawMediaStream = {0x51414d03, 0x0002, 0x4a53, {0x8c, 0x02, 0, 0, 0, 0, 0, 2}};
const MSPID MSPID_PrimaryVideo = {0x51414d03, 0x0003, 0x4a53, {0x8c, 0x03, 0, 0, 0, 0, 0, 1}};
const MSPID MSPID_PrimaryAudio = {0x51414d03, 0x0003, 0x4a53, {0x8c, 0x03, 0, 0, 0, 0, 0, 2}};

namespace {

const DXErrorInfo kVideoErrors[] = {
    {DDERR_INVALIDPIXELFORMAT, "DDERR_INVALIDPIXELFORMAT", "Pixel format was invalid as specified"},
    {DDERR_SURFACEBUSY, "DDERR_SURFACEBUSY", "Access to this surface is being refused because the surface is already locked by another thread"},
    {DDERR_NOTLOCKED, "DDERR_NOTLOCKED", "Surface was not locked.  An attempt to unlock a surface that was not locked at all, or by this process, has been attempted."},
    {MS_S_PENDING, "MS_S_PENDING", "Sample update is not yet complete."},
    {MS_S_NOUPDATE, "MS_S_NOUPDATE", "Sample was not updated after forced completion."},
    {MS_S_ENDOFSTREAM, "MS_S_ENDOFSTREAM", "End of stream. Sample not updated."},
    {MS_E_NOSTREAM, "MS_E_NOSTREAM", "No stream can be found with the specified attributes."},
    {MS_E_NOTRUNNING, "MS_E_NOTRUNNING", "The stream is not running."},
    {MS_E_INCOMPATIBLE, "MS_E_INCOMPATIBLE", "The stream formats are not compatible."},
};
const DXErrorRegistrar g_VideoErrorRegistrar(kVideoErrors);

const IID kIID_IDirectDraw = {0x51414d03, 0x0004, 0x4a53, {0x8c, 0x04, 0, 0, 0, 0, 0, 1}};
const IID kIID_IDirectDrawSurface = {0x51414d03, 0x0004, 0x4a53, {0x8c, 0x04, 0, 0, 0, 0, 0, 2}};
const IID kIID_IMediaStream = {0x51414d03, 0x0004, 0x4a53, {0x8c, 0x04, 0, 0, 0, 0, 0, 3}};
const IID kIID_IDirectDrawStreamSample = {0x51414d03, 0x0004, 0x4a53, {0x8c, 0x04, 0, 0, 0, 0, 0, 4}};

// Seconds on the monotonic steady clock, used whenever no test clock has been installed through
// PlatformSetVideoClock.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
PlatformVideoClockFn g_VideoClock = nullptr;
// Every film timestamp in this file goes through Now(), so a clock installed by
// PlatformSetVideoClock moves run starts, seeks and frame due times together.
double Now() { return g_VideoClock ? g_VideoClock() : SteadySeconds(); }

// When set, DirectDrawCreate hands creation to this function instead of building the in-memory
// DirectDraw below.
PlatformDirectDrawCreateFn g_DirectDrawFactory = nullptr;

// The layout frames are converted into for a surface of this pixel
// format; false when frames cannot be converted into it.
bool SurfaceLayout(const DDPIXELFORMAT& pf, FilmPixels* layout) {
    // Only RGB formats are accepted; for example, a 24-bit RGB format or a 32-bit one with red and
    // blue masks swapped returns false, and CreateSurface then fails with
    // DDERR_INVALIDPIXELFORMAT.
    if (!(pf.dwFlags & DDPF_RGB)) return false;
    if (pf.dwRGBBitCount == 32 && pf.dwRBitMask == 0x00FF0000 && pf.dwGBitMask == 0x0000FF00 &&
        pf.dwBBitMask == 0x000000FF) {
        *layout = FilmPixels::Bgr0;
        return true;
    }
    if (pf.dwRGBBitCount == 16 && pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x07E0 && pf.dwBBitMask == 0x001F) {
        *layout = FilmPixels::Rgb565;
        return true;
    }
    return false;
}

// The format that GetFormat reports and that CreateSurface uses when the caller gives none: 32
// bits per pixel, which SurfaceLayout maps to Bgr0.
DDPIXELFORMAT Rgb32Format() {
    DDPIXELFORMAT pf{};
    pf.dwSize = sizeof(DDPIXELFORMAT);
    pf.dwFlags = DDPF_RGB;
    pf.dwRGBBitCount = 32;
    pf.dwRBitMask = 0x00FF0000;
    pf.dwGBitMask = 0x0000FF00;
    pf.dwBBitMask = 0x000000FF;
    return pf;
}

// A system-memory surface whose pixels live in a vector; frames are written into it directly
// through Pixels() by MultiMediaStream::UpdateSurface, not through Lock.
class Surface final : public RefCounted<IDirectDrawSurface> {
public:
    Surface(DWORD width, DWORD height, const DDPIXELFORMAT& pf) : m_Width(width), m_Height(height), m_Format(pf) {
        // Rows are padded to a multiple of 4 bytes: a 3-pixel 16-bit row is 6 bytes, (6 + 3) & ~3
        // gives a pitch of 8; a 640-pixel 32-bit row stays 2560.
        m_Pitch = (LONG)(((width * (pf.dwRGBBitCount / 8)) + 3) & ~3u);
        m_Pixels.assign((size_t)m_Pitch * height, 0);
    }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != kIID_IDirectDrawSurface && iid != IID_IUnknown) return E_NOINTERFACE;
        *object = static_cast<IDirectDrawSurface*>(this);
        AddRef();
        return S_OK;
    }
    // One lock at a time: a second Lock before Unlock returns DDERR_SURFACEBUSY. The returned
    // pointer addresses the rectangle's top-left pixel, while the described width and height stay
    // those of the whole surface.
    HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD, HANDLE) override {
        if (!desc || desc->dwSize == 0) return DDERR_INVALIDPARAMS;
        if (m_Locked) return DDERR_SURFACEBUSY;
        size_t offset = 0;
        if (rect) {
            // right and bottom are exclusive, so an empty or inverted rectangle, or one reaching
            // past the surface, is rejected.
            if (rect->left < 0 || rect->top < 0 || rect->right > (LONG)m_Width || rect->bottom > (LONG)m_Height ||
                rect->left >= rect->right || rect->top >= rect->bottom)
                return DDERR_INVALIDPARAMS;
            // Example: top 2, left 3 on a 16-bit surface of pitch 8 gives 2 * 8 + 3 * 2 = 22
            // bytes.
            offset = (size_t)rect->top * m_Pitch + (size_t)rect->left * (m_Format.dwRGBBitCount / 8);
        }
        Describe(desc);
        desc->lpSurface = m_Pixels.data() + offset;
        desc->dwFlags |= DDSD_LPSURFACE;
        m_Locked = true;
        return DD_OK;
    }
    HRESULT Unlock(void*) override {
        if (!m_Locked) return DDERR_NOTLOCKED;
        m_Locked = false;
        return DD_OK;
    }
    HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) override {
        if (!desc || desc->dwSize == 0) return DDERR_INVALIDPARAMS;
        Describe(desc);
        return DD_OK;
    }

    DWORD Width() const { return m_Width; }
    DWORD Height() const { return m_Height; }
    LONG Pitch() const { return m_Pitch; }
    uint8_t* Pixels() { return m_Pixels.data(); }
    const DDPIXELFORMAT& Format() const { return m_Format; }

private:
    // Keeps the caller's dwSize and zeroes every other field before filling it, so stale data in
    // the caller's structure never leaks through.
    void Describe(DDSURFACEDESC* desc) const {
        DWORD size = desc->dwSize;
        *desc = DDSURFACEDESC{};
        desc->dwSize = size;
        desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        desc->dwWidth = m_Width;
        desc->dwHeight = m_Height;
        desc->lPitch = m_Pitch;
        desc->ddpfPixelFormat = m_Format;
        desc->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    }
    DWORD m_Width, m_Height;
    LONG m_Pitch;
    DDPIXELFORMAT m_Format;
    std::vector<uint8_t> m_Pixels;
    bool m_Locked = false;
};

class DirectDraw final : public RefCounted<IDirectDraw> {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != kIID_IDirectDraw && iid != IID_IUnknown) return E_NOINTERFACE;
        *object = static_cast<IDirectDraw*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
        // Any flag set that includes DDSCL_NORMAL is accepted; the window handle is not used.
        return (flags & DDSCL_NORMAL) ? DD_OK : DDERR_INVALIDPARAMS;
    }
    HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IComUnknown* outer) override {
        if (!surface) return DDERR_INVALIDPARAMS;
        *surface = nullptr;
        if (!desc || desc->dwSize == 0 || outer) return DDERR_INVALIDPARAMS;
        // Both sizes must be given explicitly and lie between 1 and 8192.
        if (!(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT) || desc->dwWidth == 0 ||
            desc->dwHeight == 0 || desc->dwWidth > 8192 || desc->dwHeight > 8192)
            return DDERR_INVALIDPARAMS;
        DDPIXELFORMAT pf = (desc->dwFlags & DDSD_PIXELFORMAT) ? desc->ddpfPixelFormat : Rgb32Format();
        FilmPixels layout;
        // layout is computed only to reject formats that frames cannot be converted into; the
        // surface keeps the format itself.
        if (!SurfaceLayout(pf, &layout)) return DDERR_INVALIDPIXELFORMAT;
        *surface = new Surface(desc->dwWidth, desc->dwHeight, pf);
        return DD_OK;
    }
};

class MultiMediaStream;

// What the film's graph answers: run / stop, seeking and the volume.
class StreamGraph final : public IGraphBuilder, public IMediaControl, public IMediaPosition, public IBasicAudio {
public:
    // m_Owner is not reference-counted here: the graph is a member of its owner, and its AddRef
    // and Release forward to it.
    explicit StreamGraph(MultiMediaStream* owner) : m_Owner(owner) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // Files are opened only through MultiMediaStream::OpenFile, so building a graph from a file is
    // refused.
    HRESULT RenderFile(LPCWSTR, LPCWSTR) override { return VFW_E_WRONG_STATE; }
    HRESULT Abort() override { return S_OK; }
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG, OAFilterState* state) override;
    HRESULT get_Duration(REFTIME* length) override;
    HRESULT put_CurrentPosition(REFTIME time) override;
    HRESULT get_CurrentPosition(REFTIME* time) override;
    HRESULT put_Volume(long volume) override;
    HRESULT get_Volume(long* volume) override {
        if (!volume) return E_POINTER;
        *volume = m_Volume;
        return S_OK;
    }

private:
    MultiMediaStream* m_Owner;
    long m_Volume = 0;
};

class VideoStream;

// The stream's clock is m_StartPosition while stopped and m_StartPosition plus the time since
// m_RunStart while running; SetState and Seek are the only places that move these two values, and
// the sound player is started, stopped and sought at the same points so it tracks the picture.
class MultiMediaStream final : public RefCounted<IAMMultiMediaStream> {
public:
    MultiMediaStream() : m_Graph(this) {}
    ~MultiMediaStream() override;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IAMMultiMediaStream && iid != IID_IUnknown) return E_NOINTERFACE;
        *object = static_cast<IAMMultiMediaStream*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT Initialize(STREAM_TYPE type, DWORD, IGraphBuilder* graph) override {
        if (m_Initialized) return VFW_E_WRONG_STATE;
        if (type != STREAMTYPE_READ || graph) return E_NOTIMPL;
        m_Initialized = true;
        return S_OK;
    }
    HRESULT GetFilterGraph(IGraphBuilder** graph) override {
        if (!graph) return E_POINTER;
        *graph = nullptr;
        if (!m_Initialized) return CO_E_NOTINITIALIZED;
        *graph = static_cast<IGraphBuilder*>(&m_Graph);
        // The graph has no count of its own, so the reference handed out is taken on this stream.
        AddRef();
        return S_OK;
    }
    HRESULT AddMediaStream(IComUnknown* streamObject, const MSPID* purpose, DWORD flags, IMediaStream** stream) override;
    HRESULT OpenFile(LPCWSTR file, DWORD flags) override;
    HRESULT GetMediaStream(REFMSPID purpose, IMediaStream** stream) override;
    HRESULT SetState(STREAM_STATE state) override {
        if (!m_Initialized) return CO_E_NOTINITIALIZED;
        // Only a change of state counts: a repeated RUN neither restarts the clock nor restarts
        // the sound.
        if (state == STREAMSTATE_RUN && m_State != STREAMSTATE_RUN) {
            m_RunStart = Now();
            if (m_Sound) m_Sound->Run();
        } else if (state == STREAMSTATE_STOP && m_State == STREAMSTATE_RUN) {
            // The position must be frozen before m_State changes, because StreamTime reads
            // m_State. Example: started at 3.0 s of the film and run for 1.5 s, a stop stores 4.5,
            // and the next run continues from 4.5.
            m_StartPosition = StreamTime();
            if (m_Sound) m_Sound->Stop();
        }
        m_State = state;
        return S_OK;
    }
    HRESULT GetState(STREAM_STATE* state) override {
        if (!state) return E_POINTER;
        *state = m_State;
        return S_OK;
    }

    // ---- for the video stream, its sample and the graph
    bool IsOpen() const { return m_Picture != nullptr; }
    STREAM_STATE State() const { return m_State; }
    int Width() const { return m_Picture ? m_Picture->Width() : 0; }
    int Height() const { return m_Picture ? m_Picture->Height() : 0; }
    double Duration() const { return m_Picture ? m_Picture->Duration() : 0.0; }
    double StreamTime() const {
        if (m_State != STREAMSTATE_RUN) return m_StartPosition;
        // The clamp keeps the position from going below m_StartPosition if the clock reads earlier
        // than the run start.
        return m_StartPosition + std::max(0.0, Now() - m_RunStart);
    }
    HRESULT Seek(double seconds);
    HRESULT UpdateSurface(Surface* surface);
    void SetSoundVolume(long volume) {
        m_SoundVolume = volume;
        if (m_Sound) m_Sound->SetVolume(volume);
    }

private:
    // Decodes the frame after the one shown into the m_Next fields.
    void DecodeNext() {
        // Once the decoder reports no more frames, m_DecoderEnd stays set until a Seek clears it,
        // so UpdateSurface stops asking for frames.
        m_HaveNext = m_Picture->Decode(&m_NextTime);
        if (!m_HaveNext) m_DecoderEnd = true;
    }

    StreamGraph m_Graph;
    bool m_Initialized = false;
    bool m_HasVideoStream = false;
    // Set by AddMediaStream for the audio purpose; it takes effect only if that call comes before
    // OpenFile, which is where the sound player is created.
    bool m_WantSound = false;  // the film's sound goes to the default output
    long m_SoundVolume = 0;
    VideoStream* m_Video = nullptr;
    STREAM_STATE m_State = STREAMSTATE_STOP;
    double m_RunStart = 0.0;
    double m_StartPosition = 0.0;

    std::unique_ptr<FilmPicture> m_Picture;
    std::unique_ptr<FilmSoundPlayer> m_Sound;
    bool m_HaveNext = false;   // a frame is decoded and waits for its time
    double m_NextTime = 0.0;   // that frame's time
    double m_LastTime = -1.0;  // the time of the frame shown last, -1 before the first
    bool m_DecoderEnd = false;
    // Used to decide when the last frame has been shown long enough for the end of stream;
    // OpenFile replaces this value with the film's own frame duration.
    double m_FrameDuration = 0.04;

    friend class VideoStream;
};

ULONG StreamGraph::AddRef() { return m_Owner->AddRef(); }
ULONG StreamGraph::Release() { return m_Owner->Release(); }
HRESULT StreamGraph::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IGraphBuilder || iid == IID_IUnknown) *object = static_cast<IGraphBuilder*>(this);
    else if (iid == IID_IMediaControl) *object = static_cast<IMediaControl*>(this);
    else if (iid == IID_IMediaPosition) *object = static_cast<IMediaPosition*>(this);
    else if (iid == IID_IBasicAudio) *object = static_cast<IBasicAudio*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
}
HRESULT StreamGraph::Run() { return m_Owner->SetState(STREAMSTATE_RUN); }
// A pause is a stop: SetState keeps the position, so a later Run resumes from the same place.
HRESULT StreamGraph::Pause() { return m_Owner->SetState(STREAMSTATE_STOP); }
HRESULT StreamGraph::Stop() { return m_Owner->SetState(STREAMSTATE_STOP); }
HRESULT StreamGraph::GetState(LONG, OAFilterState* state) {
    if (!state) return E_POINTER;
    *state = m_Owner->State() == STREAMSTATE_RUN ? State_Running : State_Stopped;
    return S_OK;
}
HRESULT StreamGraph::get_Duration(REFTIME* length) {
    if (!length) return E_POINTER;
    if (!m_Owner->IsOpen()) return VFW_E_NOT_CONNECTED;
    *length = m_Owner->Duration();
    return S_OK;
}
HRESULT StreamGraph::put_CurrentPosition(REFTIME time) { return m_Owner->Seek(time); }
HRESULT StreamGraph::put_Volume(long volume) {
    // Volumes outside -10000 to 0 (the IBasicAudio scale in hundredths of a decibel) are rejected
    // before anything is stored.
    if (volume < -10000 || volume > 0) return E_INVALIDARG;
    m_Volume = volume;
    m_Owner->SetSoundVolume(volume);
    return S_OK;
}
HRESULT StreamGraph::get_CurrentPosition(REFTIME* time) {
    if (!time) return E_POINTER;
    if (!m_Owner->IsOpen()) return VFW_E_NOT_CONNECTED;
    *time = m_Owner->StreamTime();
    return S_OK;
}

// Binds one surface to the stream. It holds a reference to both, so neither goes away while the
// sample exists.
class Sample final : public RefCounted<IDirectDrawStreamSample> {
public:
    Sample(MultiMediaStream* owner, Surface* surface) : m_Owner(owner), m_Surface(surface) {
        m_Owner->AddRef();
        m_Surface->AddRef();
    }
    ~Sample() override {
        m_Surface->Release();
        m_Owner->Release();
    }
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != kIID_IDirectDrawStreamSample && iid != IID_IUnknown) return E_NOINTERFACE;
        *object = static_cast<IDirectDrawStreamSample*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT Update(DWORD flags, HANDLE event, PAPCFUNC callback, DWORD_PTR) override {
        // Only synchronous updates are supported; flags are ignored, and each call delivers
        // whatever frames are due at that moment.
        if (event || callback) return E_NOTIMPL;
        return m_Owner->UpdateSurface(m_Surface);
    }

private:
    MultiMediaStream* m_Owner;
    Surface* m_Surface;
};

// Has no reference count or lifetime of its own: it is created by AddMediaStream and deleted by
// the multimedia stream's destructor.
class VideoStream final : public IDirectDrawMediaStream {
public:
    explicit VideoStream(MultiMediaStream* owner) : m_Owner(owner) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid != IID_IDirectDrawMediaStream && iid != kIID_IMediaStream && iid != IID_IUnknown)
            return E_NOINTERFACE;
        *object = static_cast<IDirectDrawMediaStream*>(this);
        AddRef();
        return S_OK;
    }
    // The stream lives as long as its multimedia stream.
    ULONG AddRef() override { return m_Owner->AddRef(); }
    ULONG Release() override { return m_Owner->Release(); }

    HRESULT GetFormat(DDSURFACEDESC* current, IDirectDrawPalette** palette, DDSURFACEDESC* desired,
                      DWORD* flags) override {
        if (!m_Owner->IsOpen()) return MS_E_NOSTREAM;
        // current and desired are each optional and receive the same description: the film's size
        // in 32-bit RGB. A zero dwSize on desired returns E_INVALIDARG after current has already
        // been filled.
        for (DDSURFACEDESC* d : {current, desired}) {
            if (!d) continue;
            if (d->dwSize == 0) return E_INVALIDARG;
            DWORD size = d->dwSize;
            *d = DDSURFACEDESC{};
            d->dwSize = size;
            d->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
            d->dwWidth = (DWORD)m_Owner->Width();
            d->dwHeight = (DWORD)m_Owner->Height();
            d->ddpfPixelFormat = Rgb32Format();
            d->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        }
        if (palette) *palette = nullptr;
        if (flags) *flags = 0;
        return S_OK;
    }
    HRESULT CreateSample(IDirectDrawSurface* surface, const RECT* rect, DWORD, IDirectDrawStreamSample** sample) override {
        if (!sample) return E_POINTER;
        *sample = nullptr;
        if (!m_Owner->IsOpen()) return MS_E_NOSTREAM;
        // Only surfaces of this layer can receive frames; a rectangle other
        // than the whole surface is not supported.
        Surface* ours = dynamic_cast<Surface*>(surface);
        // A surface from a replacement factory set through PlatformSetDirectDrawFactory is not a
        // Surface, so it fails this check as well.
        if (!ours || rect) return MS_E_INCOMPATIBLE;
        *sample = new Sample(m_Owner, ours);
        return S_OK;
    }

private:
    MultiMediaStream* m_Owner;
};

MultiMediaStream::~MultiMediaStream() {
    m_Sound.reset();
    m_Picture.reset();
    // m_Video is a plain owned pointer whose reference counting goes to this object, so it is
    // deleted only here.
    delete m_Video;
}

HRESULT MultiMediaStream::AddMediaStream(IComUnknown* streamObject, const MSPID* purpose, DWORD flags, IMediaStream** stream) {
    if (!m_Initialized) return CO_E_NOTINITIALIZED;
    if (!purpose) return E_POINTER;
    if (stream) *stream = nullptr;
    // The video stream can be added once; a second request returns MS_E_INCOMPATIBLE. The
    // reference for the returned interface is taken on this object, because VideoStream forwards
    // its counting here.
    if (*purpose == MSPID_PrimaryVideo) {
        if (m_HasVideoStream) return MS_E_INCOMPATIBLE;
        m_HasVideoStream = true;
        if (!m_Video) m_Video = new VideoStream(this);
        if (stream) {
            *stream = m_Video;
            AddRef();
        }
        return S_OK;
    }
    if (*purpose == MSPID_PrimaryAudio) {
        // The sound is played, not handed out: it needs the default
        // renderer. A film without a sound track still opens.
        if (!(flags & AMMSF_ADDDEFAULTRENDERER)) return E_NOTIMPL;
        m_WantSound = true;
        return S_OK;
    }
    return MS_E_NOSTREAM;
}

HRESULT MultiMediaStream::OpenFile(LPCWSTR file, DWORD) {
    if (!m_Initialized) return CO_E_NOTINITIALIZED;
    if (!file) return E_POINTER;
    // A stream opens one film only; a second OpenFile fails without touching the first.
    if (m_Picture) return VFW_E_WRONG_STATE;
    const FilmDecoderApi* decoder = PlatformFilmDecoder();
    if (!decoder) return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
    std::string path = MapPath(PlatformWideToUtf8(file));
    // The decoder's open would wait forever on a named pipe: only a regular
    // file that opens is handed to it.
    FILE* probe = PlatformOpenFile(path.c_str(), "rb");
    // errno comes from the failed open: a missing file gives VFW_E_NOT_FOUND, any other failure
    // gives kFileUnreadable.
    if (!probe) return PlatformFileMissing(errno) ? VFW_E_NOT_FOUND : kFileUnreadable;
    std::fclose(probe);
    FilmError error = FilmError::None;
    m_Picture.reset(decoder->openPicture(path.c_str(), &error));
    if (!m_Picture) {
        // Decoder errors map to DirectShow results; any error not listed, including None with a
        // null picture, becomes VFW_E_CANNOT_RENDER.
        switch (error) {
            case FilmError::NotFound: return VFW_E_NOT_FOUND;
            case FilmError::Unsupported: return VFW_E_UNSUPPORTED_STREAM;
            case FilmError::InvalidFormat: return VFW_E_INVALID_FILE_FORMAT;
            case FilmError::OutOfMemory: return E_OUTOFMEMORY;
            default: return VFW_E_CANNOT_RENDER;
        }
    }
    m_FrameDuration = m_Picture->FrameDuration();
    if (m_WantSound) {
        m_Sound = std::make_unique<FilmSoundPlayer>(*decoder, path);
        // A volume set through put_Volume before the film opened is applied to the new player
        // here.
        m_Sound->SetVolume(m_SoundVolume);
    }
    // A freshly opened film is stopped at 0 s; the first frame is decoded lazily by UpdateSurface
    // or by a Seek.
    m_State = STREAMSTATE_STOP;
    m_StartPosition = 0.0;
    return S_OK;
}

HRESULT MultiMediaStream::GetMediaStream(REFMSPID purpose, IMediaStream** stream) {
    if (!stream) return E_POINTER;
    *stream = nullptr;
    if (purpose != MSPID_PrimaryVideo || !m_HasVideoStream || !m_Video) return MS_E_NOSTREAM;
    *stream = m_Video;
    AddRef();
    return S_OK;
}

HRESULT MultiMediaStream::Seek(double seconds) {
    if (!m_Picture) return VFW_E_NOT_CONNECTED;
    // Written as a negated comparison so that NaN is rejected as well as negative times.
    if (!(seconds >= 0.0)) return E_INVALIDARG;
    // The decoder reports the time of the frame it landed on through m_LastTime, so the frames
    // that follow are measured from there.
    if (!m_Picture->Seek(seconds, &m_LastTime)) return E_FAIL;
    m_DecoderEnd = false;
    DecodeNext();
    if (m_Sound) m_Sound->Seek(seconds);
    m_StartPosition = seconds;
    // Resetting the run start makes a running stream continue from the sought position: StreamTime
    // right after a seek to 10 s reads 10 s.
    m_RunStart = Now();
    return S_OK;
}

HRESULT MultiMediaStream::UpdateSurface(Surface* surface) {
    if (!m_Picture) return MS_E_NOSTREAM;
    if (m_State != STREAMSTATE_RUN) return MS_E_NOTRUNNING;
    double now = StreamTime();
    // A freshly opened film has no decoded frame yet, so the first update decodes one here.
    if (!m_HaveNext && !m_DecoderEnd) DecodeNext();
    FilmPixels layout = FilmPixels::Bgr0;
    // If the surface's format is not one SurfaceLayout knows, layout stays Bgr0.
    SurfaceLayout(surface->Format(), &layout);
    bool shown = false;
    // Frames whose time has passed are skipped up to the last one due.
    while (m_HaveNext && (m_NextTime <= now + 1e-6 || m_LastTime < 0.0)) {
        m_Picture->Convert(surface->Pixels(), (int)surface->Pitch(), (int)surface->Width(), (int)surface->Height(),
                           layout);
        shown = true;
        m_LastTime = m_NextTime;
        DecodeNext();
    }
    // The end is reported only on a call that shows nothing, once the decoder has ended and the
    // last frame's duration has passed. With the last frame at 2.0 s and a duration of 0.04, that
    // happens from about 2.04 s on; before then S_OK is returned.
    if (!shown && !m_HaveNext && m_DecoderEnd && now >= m_LastTime + m_FrameDuration - 1e-6)
        return MS_S_ENDOFSTREAM;
    return S_OK;
}


HRESULT RealDirectDrawCreate(GUID* device, IDirectDraw** draw, IComUnknown* outer) {
    // The device GUID is not used; aggregation is refused.
    if (!draw || outer) return DDERR_INVALIDPARAMS;
    *draw = new DirectDraw();
    return DD_OK;
}

}  // namespace

// QueryInterface adds its own reference when it succeeds, so the Release after it drops the
// creation reference; when the query fails, nothing else holds the stream.
HRESULT PlatformCreateMultiMediaStream(REFIID iid, void** object) {
    MultiMediaStream* stream = new MultiMediaStream();
    HRESULT hr = stream->QueryInterface(iid, object);
    stream->Release();
    return hr;
}

HRESULT DirectDrawCreate(GUID* device, IDirectDraw** draw, IComUnknown* outer) {
    // A factory installed through PlatformSetDirectDrawFactory takes every call until it is
    // cleared with null.
    if (g_DirectDrawFactory) return g_DirectDrawFactory(device, draw, outer);
    return RealDirectDrawCreate(device, draw, outer);
}

void PlatformSetDirectDrawFactory(PlatformDirectDrawCreateFn factory) { g_DirectDrawFactory = factory; }
void PlatformSetVideoClock(PlatformVideoClockFn clock) { g_VideoClock = clock; }
