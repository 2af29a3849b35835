// Multimedia streaming and DirectDraw surfaces on FFmpeg: libavformat reads
// the film, libavcodec decodes its video stream and libswscale converts each
// frame into the pixel format of the surface bound to the sample.
#include "platform/video/DShowVideo.h"
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}
#include <chrono>
#include <cmath>
#include <vector>
#include "platform/system/DShowInternal.h"
#include "platform/system/DXErr.h"
#include "platform/system/RefCounted.h"
#include "platform/system/Win32File.h"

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

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
PlatformVideoClockFn g_VideoClock = nullptr;
double Now() { return g_VideoClock ? g_VideoClock() : SteadySeconds(); }

PlatformDirectDrawCreateFn g_DirectDrawFactory = nullptr;

// The pixel format of a surface, as FFmpeg names it; AV_PIX_FMT_NONE when
// we do not convert into it.
AVPixelFormat SurfacePixelFormat(const DDPIXELFORMAT& pf) {
    if (!(pf.dwFlags & DDPF_RGB)) return AV_PIX_FMT_NONE;
    if (pf.dwRGBBitCount == 32 && pf.dwRBitMask == 0x00FF0000 && pf.dwGBitMask == 0x0000FF00 &&
        pf.dwBBitMask == 0x000000FF)
        return AV_PIX_FMT_BGR0;  // X8R8G8B8 in memory order B, G, R, X
    if (pf.dwRGBBitCount == 16 && pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x07E0 && pf.dwBBitMask == 0x001F)
        return AV_PIX_FMT_RGB565LE;
    return AV_PIX_FMT_NONE;
}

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

class Surface final : public RefCounted<IDirectDrawSurface> {
public:
    Surface(DWORD width, DWORD height, const DDPIXELFORMAT& pf) : m_Width(width), m_Height(height), m_Format(pf) {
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
    HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD, HANDLE) override {
        if (!desc || desc->dwSize == 0) return DDERR_INVALIDPARAMS;
        if (m_Locked) return DDERR_SURFACEBUSY;
        size_t offset = 0;
        if (rect) {
            if (rect->left < 0 || rect->top < 0 || rect->right > (LONG)m_Width || rect->bottom > (LONG)m_Height ||
                rect->left >= rect->right || rect->top >= rect->bottom)
                return DDERR_INVALIDPARAMS;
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
        return (flags & DDSCL_NORMAL) ? DD_OK : DDERR_INVALIDPARAMS;
    }
    HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IComUnknown* outer) override {
        if (!surface) return DDERR_INVALIDPARAMS;
        *surface = nullptr;
        if (!desc || desc->dwSize == 0 || outer) return DDERR_INVALIDPARAMS;
        if (!(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT) || desc->dwWidth == 0 ||
            desc->dwHeight == 0 || desc->dwWidth > 8192 || desc->dwHeight > 8192)
            return DDERR_INVALIDPARAMS;
        DDPIXELFORMAT pf = (desc->dwFlags & DDSD_PIXELFORMAT) ? desc->ddpfPixelFormat : Rgb32Format();
        if (SurfacePixelFormat(pf) == AV_PIX_FMT_NONE) return DDERR_INVALIDPIXELFORMAT;
        *surface = new Surface(desc->dwWidth, desc->dwHeight, pf);
        return DD_OK;
    }
};

class MultiMediaStream;

// What the film's graph answers: run / stop, seeking and the volume.
class StreamGraph final : public IGraphBuilder, public IMediaControl, public IMediaPosition, public IBasicAudio {
public:
    explicit StreamGraph(MultiMediaStream* owner) : m_Owner(owner) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT RenderFile(LPCWSTR, LPCWSTR) override { return VFW_E_WRONG_STATE; }
    HRESULT Abort() override { return S_OK; }
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(LONG, OAFilterState* state) override;
    HRESULT get_Duration(REFTIME* length) override;
    HRESULT put_CurrentPosition(REFTIME time) override;
    HRESULT get_CurrentPosition(REFTIME* time) override;
    HRESULT put_Volume(long volume) override {
        if (volume < -10000 || volume > 0) return E_INVALIDARG;
        m_Volume = volume;
        return S_OK;
    }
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
        AddRef();
        return S_OK;
    }
    HRESULT AddMediaStream(IComUnknown* streamObject, const MSPID* purpose, DWORD flags, IMediaStream** stream) override;
    HRESULT OpenFile(LPCWSTR file, DWORD flags) override;
    HRESULT GetMediaStream(REFMSPID purpose, IMediaStream** stream) override;
    HRESULT SetState(STREAM_STATE state) override {
        if (!m_Initialized) return CO_E_NOTINITIALIZED;
        if (state == STREAMSTATE_RUN && m_State != STREAMSTATE_RUN) {
            m_RunStart = Now();
        } else if (state == STREAMSTATE_STOP && m_State == STREAMSTATE_RUN) {
            m_StartPosition = StreamTime();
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
    bool IsOpen() const { return m_Format != nullptr; }
    STREAM_STATE State() const { return m_State; }
    int Width() const { return m_Codec ? m_Codec->width : 0; }
    int Height() const { return m_Codec ? m_Codec->height : 0; }
    double Duration() const {
        if (!m_Format) return 0.0;
        AVStream* s = m_Format->streams[m_VideoIndex];
        if (s->duration != AV_NOPTS_VALUE) return (double)s->duration * av_q2d(s->time_base);
        if (m_Format->duration != AV_NOPTS_VALUE) return (double)m_Format->duration / AV_TIME_BASE;
        return 0.0;
    }
    double StreamTime() const {
        if (m_State != STREAMSTATE_RUN) return m_StartPosition;
        return m_StartPosition + std::max(0.0, Now() - m_RunStart);
    }
    HRESULT Seek(double seconds);
    HRESULT UpdateSurface(Surface* surface);

private:
    bool DecodeNext();
    void CloseFile() {
        av_frame_free(&m_Next);
        av_packet_free(&m_Packet);
        avcodec_free_context(&m_Codec);
        if (m_Format) avformat_close_input(&m_Format);
        sws_freeContext(m_Scaler);
        m_Scaler = nullptr;
    }

    StreamGraph m_Graph;
    bool m_Initialized = false;
    bool m_HasVideoStream = false;
    VideoStream* m_Video = nullptr;
    STREAM_STATE m_State = STREAMSTATE_STOP;
    double m_RunStart = 0.0;
    double m_StartPosition = 0.0;

    AVFormatContext* m_Format = nullptr;
    AVCodecContext* m_Codec = nullptr;
    AVPacket* m_Packet = nullptr;
    AVFrame* m_Next = nullptr;  // decoded, not yet shown
    bool m_HaveNext = false;
    double m_NextTime = 0.0;
    double m_LastTime = -1.0;
    // The time a frame that carries none is given: the one after the last
    // frame decoded, or where decoding (re)started. A decoder that holds
    // frames back (H.264 in AVI) hands the first ones out without a time
    // after a rewind.
    double m_UntimedNext = 0.0;
    double m_FrameDuration = 0.04;
    double m_StartTime = 0.0;
    bool m_InputEnd = false;
    bool m_DecoderEnd = false;
    int m_VideoIndex = -1;
    SwsContext* m_Scaler = nullptr;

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
HRESULT StreamGraph::get_CurrentPosition(REFTIME* time) {
    if (!time) return E_POINTER;
    if (!m_Owner->IsOpen()) return VFW_E_NOT_CONNECTED;
    *time = m_Owner->StreamTime();
    return S_OK;
}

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
        if (event || callback) return E_NOTIMPL;
        return m_Owner->UpdateSurface(m_Surface);
    }

private:
    MultiMediaStream* m_Owner;
    Surface* m_Surface;
};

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
        if (!ours || rect) return MS_E_INCOMPATIBLE;
        *sample = new Sample(m_Owner, ours);
        return S_OK;
    }

private:
    MultiMediaStream* m_Owner;
};

MultiMediaStream::~MultiMediaStream() {
    CloseFile();
    delete m_Video;
}

HRESULT MultiMediaStream::AddMediaStream(IComUnknown* streamObject, const MSPID* purpose, DWORD flags, IMediaStream** stream) {
    if (!m_Initialized) return CO_E_NOTINITIALIZED;
    if (!purpose) return E_POINTER;
    if (stream) *stream = nullptr;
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
        // The film's own sound track is not played on this platform; the
        // stream is accepted so that a film with sound still opens.
        return S_OK;
    }
    return MS_E_NOSTREAM;
}

HRESULT MultiMediaStream::OpenFile(LPCWSTR file, DWORD) {
    if (!m_Initialized) return CO_E_NOTINITIALIZED;
    if (!file) return E_POINTER;
    if (m_Format) return VFW_E_WRONG_STATE;
    std::string path = MapPath(PlatformWideToUtf8(file));
    if (avformat_open_input(&m_Format, path.c_str(), nullptr, nullptr) < 0) {
        m_Format = nullptr;
        FILE* probe = std::fopen(path.c_str(), "rb");
        if (!probe) return VFW_E_NOT_FOUND;
        std::fclose(probe);
        return VFW_E_UNSUPPORTED_STREAM;
    }
    HRESULT hr = S_OK;
    const AVCodec* decoder = nullptr;
    if (avformat_find_stream_info(m_Format, nullptr) < 0) hr = VFW_E_INVALID_FILE_FORMAT;
    if (SUCCEEDED(hr)) {
        m_VideoIndex = av_find_best_stream(m_Format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (m_VideoIndex < 0 || !decoder) hr = VFW_E_CANNOT_RENDER;
    }
    if (SUCCEEDED(hr)) {
        AVStream* s = m_Format->streams[m_VideoIndex];
        m_Codec = avcodec_alloc_context3(decoder);
        if (!m_Codec || avcodec_parameters_to_context(m_Codec, s->codecpar) < 0) hr = E_OUTOFMEMORY;
        else {
            m_Codec->thread_count = 1;
            if (avcodec_open2(m_Codec, decoder, nullptr) < 0) hr = VFW_E_CANNOT_RENDER;
        }
        if (SUCCEEDED(hr) && (m_Codec->width <= 0 || m_Codec->height <= 0 || m_Codec->width > 8192 ||
                              m_Codec->height > 8192))
            hr = VFW_E_INVALID_FILE_FORMAT;
        if (SUCCEEDED(hr)) {
            AVRational rate = av_guess_frame_rate(m_Format, s, nullptr);
            if (rate.num > 0 && rate.den > 0) m_FrameDuration = av_q2d(av_inv_q(rate));
            m_StartTime = s->start_time != AV_NOPTS_VALUE ? (double)s->start_time * av_q2d(s->time_base) : 0.0;
            m_Packet = av_packet_alloc();
            m_Next = av_frame_alloc();
            if (!m_Packet || !m_Next) hr = E_OUTOFMEMORY;
        }
    }
    if (FAILED(hr)) {
        CloseFile();
        m_VideoIndex = -1;
        return hr;
    }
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

// Decodes the next frame into m_Next; false at the end of the film.
bool MultiMediaStream::DecodeNext() {
    m_HaveNext = false;
    while (!m_DecoderEnd) {
        int r = avcodec_receive_frame(m_Codec, m_Next);
        if (r == 0) {
            int64_t pts = m_Next->best_effort_timestamp;
            AVStream* s = m_Format->streams[m_VideoIndex];
            double t = pts != AV_NOPTS_VALUE ? (double)pts * av_q2d(s->time_base) - m_StartTime : m_UntimedNext;
            m_NextTime = t;
            m_UntimedNext = t + m_FrameDuration;
            m_HaveNext = true;
            return true;
        }
        if (r == AVERROR_EOF) {
            m_DecoderEnd = true;
            break;
        }
        if (r != AVERROR(EAGAIN)) {
            // A broken frame ends the film rather than the program.
            m_DecoderEnd = true;
            break;
        }
        if (m_InputEnd) {
            avcodec_send_packet(m_Codec, nullptr);
            continue;
        }
        int rr = av_read_frame(m_Format, m_Packet);
        if (rr < 0) {
            m_InputEnd = true;
            avcodec_send_packet(m_Codec, nullptr);
            continue;
        }
        if (m_Packet->stream_index == m_VideoIndex) avcodec_send_packet(m_Codec, m_Packet);
        av_packet_unref(m_Packet);
    }
    return false;
}

HRESULT MultiMediaStream::Seek(double seconds) {
    if (!m_Format) return VFW_E_NOT_CONNECTED;
    if (!(seconds >= 0.0)) return E_INVALIDARG;
    AVStream* s = m_Format->streams[m_VideoIndex];
    int64_t ts = (int64_t)((seconds + m_StartTime) / av_q2d(s->time_base));
    m_UntimedNext = seconds;
    if (av_seek_frame(m_Format, m_VideoIndex, ts, AVSEEK_FLAG_BACKWARD) < 0) {
        // Without an index, reading from the start is the reliable way back.
        if (avformat_seek_file(m_Format, m_VideoIndex, INT64_MIN, 0, 0, 0) < 0) return E_FAIL;
        m_UntimedNext = 0.0;
    }
    avcodec_flush_buffers(m_Codec);
    m_InputEnd = false;
    m_DecoderEnd = false;
    m_HaveNext = false;
    m_LastTime = -1.0;
    // Frames before the target are decoded and dropped.
    while (DecodeNext() && m_NextTime + 1e-6 < seconds - m_FrameDuration / 2) m_LastTime = m_NextTime;
    m_StartPosition = seconds;
    m_RunStart = Now();
    return S_OK;
}

HRESULT MultiMediaStream::UpdateSurface(Surface* surface) {
    if (!m_Format) return MS_E_NOSTREAM;
    if (m_State != STREAMSTATE_RUN) return MS_E_NOTRUNNING;
    double now = StreamTime();
    if (!m_HaveNext && !m_DecoderEnd) DecodeNext();
    bool shown = false;
    // Frames whose time has passed are skipped up to the last one due.
    while (m_HaveNext && (m_NextTime <= now + 1e-6 || m_LastTime < 0.0)) {
        AVFrame* f = m_Next;
        AVPixelFormat target = SurfacePixelFormat(surface->Format());
        // Accurate rounding keeps YUV 4:2:0 frames off the converter's fast
        // path, which works in blocks of eight pixels and leaves the last
        // width mod 8 columns unwritten when the row has no room behind
        // them; the general path writes every column, with chroma
        // interpolated rather than repeated.
        m_Scaler = sws_getCachedContext(m_Scaler, f->width, f->height, (AVPixelFormat)f->format,
                                        (int)surface->Width(), (int)surface->Height(), target,
                                        SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (m_Scaler) {
            uint8_t* dst[4] = {surface->Pixels(), nullptr, nullptr, nullptr};
            int dstPitch[4] = {surface->Pitch(), 0, 0, 0};
            sws_scale(m_Scaler, f->data, f->linesize, 0, f->height, dst, dstPitch);
        }
        shown = true;
        m_LastTime = m_NextTime;
        av_frame_unref(m_Next);
        DecodeNext();
    }
    if (!shown && !m_HaveNext && m_DecoderEnd && now >= m_LastTime + m_FrameDuration - 1e-6)
        return MS_S_ENDOFSTREAM;
    return S_OK;
}

HRESULT RealDirectDrawCreate(GUID* device, IDirectDraw** draw, IComUnknown* outer) {
    if (!draw || outer) return DDERR_INVALIDPARAMS;
    *draw = new DirectDraw();
    return DD_OK;
}

}  // namespace

HRESULT PlatformCreateMultiMediaStream(REFIID iid, void** object) {
    MultiMediaStream* stream = new MultiMediaStream();
    HRESULT hr = stream->QueryInterface(iid, object);
    stream->Release();
    return hr;
}

HRESULT DirectDrawCreate(GUID* device, IDirectDraw** draw, IComUnknown* outer) {
    if (g_DirectDrawFactory) return g_DirectDrawFactory(device, draw, outer);
    return RealDirectDrawCreate(device, draw, outer);
}

void PlatformSetDirectDrawFactory(PlatformDirectDrawCreateFn factory) { g_DirectDrawFactory = factory; }
void PlatformSetVideoClock(PlatformVideoClockFn clock) { g_VideoClock = clock; }
