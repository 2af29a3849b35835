// The music filter graph: libmpg123 decodes the file into a queue of OpenAL
// buffers on a streaming source; a thread of the graph keeps the queue full
// while the graph runs and posts EC_COMPLETE once the last sample has been
// heard. Without an output device the graph plays "silently" on the clock so
// that its position, state and end of stream behave the same.
#include "platform/audio/DShow.h"
#include <AL/al.h>
#include <mpg123.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include "platform/audio/DShowAL.h"
#include "platform/system/DShowInternal.h"
#include "platform/system/DXErr.h"
#include "platform/system/RefCounted.h"
#include "platform/system/Win32File.h"

// The interface identifiers plus one reference-counted MusicGraph object implement the graph's
// five interfaces. RenderFile opens and measures the track, acquires the shared OpenAL output, and
// starts a feeder thread. From then on, that thread and the stream callback registered in the
// constructor both call TopUp under m_Mutex, which refills the source and posts the end event. The
// control, seek and volume calls change the state, base frame and clock under the same mutex, then
// wake the thread. Every call except RenderFile, Abort and the volume pair needs a successful
// RenderFile first and otherwise returns VFW_E_NOT_CONNECTED.
const CLSID CLSID_FilterGraph = {0x51414d02, 0x0001, 0x4a53, {0x8b, 0x01, 0, 0, 0, 0, 0, 1}};
const IID IID_IGraphBuilder = {0x51414d02, 0x0002, 0x4a53, {0x8b, 0x02, 0, 0, 0, 0, 0, 1}};
const IID IID_IMediaControl = {0x51414d02, 0x0002, 0x4a53, {0x8b, 0x02, 0, 0, 0, 0, 0, 2}};
const IID IID_IMediaEvent = {0x51414d02, 0x0002, 0x4a53, {0x8b, 0x02, 0, 0, 0, 0, 0, 3}};
const IID IID_IMediaPosition = {0x51414d02, 0x0002, 0x4a53, {0x8b, 0x02, 0, 0, 0, 0, 0, 4}};
const IID IID_IBasicAudio = {0x51414d02, 0x0002, 0x4a53, {0x8b, 0x02, 0, 0, 0, 0, 0, 5}};

namespace {

// Names and descriptions of the result codes this layer returns, handed to the registrar object
// below when statics are initialized.
const DXErrorInfo kDShowErrors[] = {
    {VFW_S_STATE_INTERMEDIATE, "VFW_S_STATE_INTERMEDIATE", "Could not enter the requested state because the filter graph is still changing state."},
    {VFW_E_NOT_FOUND, "VFW_E_NOT_FOUND", "An object or name was not found."},
    {VFW_E_CANNOT_RENDER, "VFW_E_CANNOT_RENDER", "No combination of filters could be found to render the stream."},
    {VFW_E_UNSUPPORTED_STREAM, "VFW_E_UNSUPPORTED_STREAM", "Cannot play back the file. The format is not supported."},
    {VFW_E_WRONG_STATE, "VFW_E_WRONG_STATE", "The operation could not be performed because the filter is in the wrong state."},
    {VFW_E_NOT_CONNECTED, "VFW_E_NOT_CONNECTED", "The operation cannot be performed because the pins are not connected."},
    {VFW_E_INVALID_FILE_FORMAT, "VFW_E_INVALID_FILE_FORMAT", "The file format is invalid."},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", "Class not registered."},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", "CoInitialize has not been called."},
    {E_ABORT, "E_ABORT", "Operation aborted."},
};
const DXErrorRegistrar g_DShowErrorRegistrar(kDShowErrors);

using Clock = std::chrono::steady_clock;

// Frames per queued buffer and the number of buffers kept queued: about a
// third of a second of sound ahead of the speaker at 44.1 kHz.
constexpr size_t kFramesPerBuffer = 4096;
// Four buffers of 4096 frames give 16384 frames queued, about 0.37 s at 44100 Hz.
constexpr int kQueuedBuffers = 4;

// call_once runs mpg123_init a single time even when graphs are created from several threads.
void InitMpg123() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// Lets the decoder put out 16-bit samples at the given rate and channel
// count only; 0 allows every rate and both channel counts.
void AllowOutput(mpg123_handle* handle, long rate, int channels) {
    // Clears every allowed format first, so only the formats added below can be produced.
    mpg123_format_none(handle);
    // 1 selects mono, 2 stereo, and any other count (RenderFile's first call passes 0) allows
    // both.
    const int layouts = channels == 1 ? MPG123_MONO : channels == 2 ? MPG123_STEREO : MPG123_MONO | MPG123_STEREO;
    if (rate > 0) {
        mpg123_format(handle, rate, layouts, MPG123_ENC_SIGNED_16);
        return;
    }
    const long* rates = nullptr;
    size_t rateCount = 0;
    // mpg123_rates lists the rates the library supports; each is allowed with the chosen layouts.
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(handle, rates[i], layouts, MPG123_ENC_SIGNED_16);
}

// True when a frame of the track has another sample rate, or another
// channel count, than its first frame. Reads the frame headers only.
bool LayoutChanges(mpg123_handle* handle) {
    mpg123_frameinfo first{}, frame{};
    bool seen = false, changes = false;
    mpg123_seek(handle, 0, SEEK_SET);
    for (;;) {
        int result = mpg123_framebyframe_next(handle);
        // Ends the scan at the end of the stream, on any error, or when a frame's info cannot be
        // read.
        if ((result != MPG123_OK && result != MPG123_NEW_FORMAT) || mpg123_info(handle, &frame) != MPG123_OK) break;
        if (!seen) {
            first = frame;
            seen = true;
        } else if (frame.rate != first.rate || (frame.mode == MPG123_M_MONO) != (first.mode == MPG123_M_MONO)) {
            changes = true;
            break;
        }
    }
    // Rewinds so the caller reads from the first frame whichever way the scan ended.
    mpg123_seek(handle, 0, SEEK_SET);
    return changes;
}

// The sample frames the decoder puts out from the start to the end.
off_t DecodedLength(mpg123_handle* handle, int channels) {
    // Sized for one stereo buffer, which also covers mono reads.
    std::vector<unsigned char> pcm(kFramesPerBuffer * 2 * sizeof(short));
    off_t frames = 0;
    mpg123_seek(handle, 0, SEEK_SET);
    for (;;) {
        size_t done = 0;
        int result = mpg123_read(handle, pcm.data(), pcm.size(), &done);
        // Bytes become frames, e.g. 16384 bytes of stereo 16-bit give 16384 / (2 * 2) = 4096;
        // bytes returned together with the final result still count.
        frames += (off_t)(done / (sizeof(short) * channels));
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    }
    mpg123_seek(handle, 0, SEEK_SET);
    return frames;
}

class MusicGraph final
    : public RefCounted<IGraphBuilder, IMediaControl, IMediaEvent, IMediaPosition, IBasicAudio> {
public:
    MusicGraph() {
        InitMpg123();
        // Registers a top-up with the shared output layer, which calls it before each loopback
        // render step; it takes m_Mutex and skips once m_Quit is set.
        m_Stream = PlatformALAddStream([this] {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (!m_Quit) TopUp();
        });
    }
    ~MusicGraph() override {
        // The stream is removed first, under the stream list's lock, so no render step can call
        // TopUp while Shutdown joins the thread and frees the source and decoder.
        PlatformALRemoveStream(m_Stream);
        Shutdown();
        if (m_Handle) {
            mpg123_close(m_Handle);
            mpg123_delete(m_Handle);
        }
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // A request for IUnknown returns the IGraphBuilder pointer, so every such request gives
        // the same address.
        if (iid == IID_IGraphBuilder || iid == IID_IUnknown) *object = static_cast<IGraphBuilder*>(this);
        else if (iid == IID_IMediaControl) *object = static_cast<IMediaControl*>(this);
        else if (iid == IID_IMediaEvent) *object = static_cast<IMediaEvent*>(this);
        else if (iid == IID_IMediaPosition) *object = static_cast<IMediaPosition*>(this);
        else if (iid == IID_IBasicAudio) *object = static_cast<IBasicAudio*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    // ---- IGraphBuilder
    HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
        if (!file) return E_POINTER;
        std::unique_lock<std::mutex> lock(m_Mutex);
        // A graph renders one file: a second RenderFile, or one after Abort, gets
        // VFW_E_WRONG_STATE.
        if (m_Handle || m_Aborted) return VFW_E_WRONG_STATE;
        std::string path = MapPath(PlatformWideToUtf8(file));
        // The library's own open would wait forever on a named pipe: only
        // a regular file that opens is handed to it.
        FILE* probe = PlatformOpenFile(path.c_str(), "rb");
        // A missing file gives VFW_E_NOT_FOUND; any other open failure gives kFileUnreadable.
        if (!probe) return PlatformFileMissing(errno) ? VFW_E_NOT_FOUND : kFileUnreadable;
        std::fclose(probe);
        int error = MPG123_OK;
        mpg123_handle* handle = mpg123_new(nullptr, &error);
        if (!handle) return E_OUTOFMEMORY;
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
        // The first open accepts any rate and layout, only to learn the first frame's format.
        AllowOutput(handle, 0, 0);
        long rate = 0;
        int channels = 0, encoding = 0;
        // Only a positive rate with one or two channels is accepted; anything else ends in
        // VFW_E_UNSUPPORTED_STREAM.
        bool opened = mpg123_open(handle, path.c_str()) == MPG123_OK &&
                      mpg123_getformat(handle, &rate, &channels, &encoding) == MPG123_OK && rate > 0 &&
                      (channels == 1 || channels == 2);
        // The whole track plays in the layout it begins with: frames of
        // another sample rate or channel count later on are converted.
        if (opened) {
            mpg123_close(handle);
            AllowOutput(handle, rate, channels);
            // Reopened after output is restricted to the first frame's format; mpg123_scan reads
            // the whole file so the length is exact.
            opened = mpg123_open(handle, path.c_str()) == MPG123_OK && mpg123_scan(handle) == MPG123_OK;
        }
        if (!opened) {
            mpg123_delete(handle);
            return VFW_E_UNSUPPORTED_STREAM;
        }
        // The library counts the length in the first frame's layout; a track
        // that changes it is counted by decoding it as it will be played.
        off_t length = LayoutChanges(handle) ? DecodedLength(handle, channels) : mpg123_length(handle);
        // A zero or negative length frees the decoder and reports VFW_E_INVALID_FILE_FORMAT.
        if (length <= 0) {
            mpg123_close(handle);
            mpg123_delete(handle);
            return VFW_E_INVALID_FILE_FORMAT;
        }
        m_Handle = handle;
        m_Rate = rate;
        m_Channels = channels;
        m_Length = (int64_t)length;
        mpg123_seek(m_Handle, 0, SEEK_SET);
        m_HasOutput = PlatformALAcquire();
        // Set even when no device opened, since PlatformALAcquire counts the user either way and
        // Shutdown's release must balance it.
        m_Acquired = true;
        if (m_HasOutput) {
            // If source creation fails m_Source stays 0 and the graph plays silently on the clock,
            // just as without a device.
            if (PlatformALCreateSource(&m_Source, kQueuedBuffers, m_Buffers)) {
                // A relative source at the origin with zero roll-off is never attenuated by the
                // distance model.
                alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
                alSource3f(m_Source, AL_POSITION, 0, 0, 0);
                alSourcef(m_Source, AL_ROLLOFF_FACTOR, 0.0f);
                alSourcef(m_Source, AL_GAIN, PlatformCentibelsToGain(m_Volume));
                for (ALuint b : m_Buffers) m_Free.push_back(b);
            }
        }
        // Started last, after every field it reads is set; it runs until Shutdown sets m_Quit.
        m_Thread = std::thread([this] { Feed(); });
        return S_OK;
    }
    HRESULT Abort() override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // After Abort, TopUp does nothing more and RenderFile refuses; no event is posted.
        m_Aborted = true;
        m_State = State_Stopped;
        if (m_Source) alSourceStop(m_Source);
        m_Wake.notify_all();
        return S_OK;
    }

    // ---- IMediaControl
    HRESULT Run() override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Handle) return VFW_E_NOT_CONNECTED;
        // Running again is a no-op, so the silent clock is not restarted.
        if (m_State == State_Running) return S_OK;
        m_State = State_Running;
        // Silent playback counts elapsed time from here, on top of m_BaseFrame.
        m_SilentStart = Clock::now();
        // Resumes a paused source only when it holds data and the track has not ended; otherwise
        // TopUp starts it after queuing.
        if (m_Source && !m_Done) {
            ALint queued = 0;
            alGetSourcei(m_Source, AL_BUFFERS_QUEUED, &queued);
            if (queued > 0) alSourcePlay(m_Source);
        }
        m_Wake.notify_all();
        return S_OK;
    }
    HRESULT Pause() override { return Halt(State_Paused); }
    HRESULT Stop() override { return Halt(State_Stopped); }
    HRESULT GetState(LONG, OAFilterState* state) override {
        if (!state) return E_POINTER;
        std::lock_guard<std::mutex> lock(m_Mutex);
        *state = m_State;
        return S_OK;
    }

    // ---- IMediaEvent
    HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs) override {
        if (!code || !param1 || !param2) return E_POINTER;
        std::unique_lock<std::mutex> lock(m_Mutex);
        // A timeout of 0 only polls, a negative one waits without limit, a positive one waits up
        // to that many milliseconds.
        if (m_Events.empty() && timeoutMs != 0) {
            auto ready = [this] { return !m_Events.empty(); };
            if (timeoutMs < 0) m_EventArrived.wait(lock, ready);
            else m_EventArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        }
        if (m_Events.empty()) {
            *code = 0;
            *param1 = *param2 = 0;
            // No event in time: the outputs are zeroed and E_ABORT is returned.
            return E_ABORT;
        }
        *code = m_Events.front();
        *param1 = *param2 = 0;
        // Each event is handed out once, oldest first.
        m_Events.pop_front();
        return S_OK;
    }
    HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }

    // ---- IMediaPosition
    HRESULT get_Duration(REFTIME* length) override {
        if (!length) return E_POINTER;
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Handle) return VFW_E_NOT_CONNECTED;
        *length = (double)m_Length / (double)m_Rate;
        return S_OK;
    }
    HRESULT put_CurrentPosition(REFTIME time) override {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Handle) return VFW_E_NOT_CONNECTED;
        // Written as a negated test so that NaN is rejected along with negative times.
        if (!(time >= 0.0)) return E_INVALIDARG;
        // Seconds become a frame, e.g. 1.5 s at 44100 Hz is 66150, clamped to the track's length.
        int64_t frame = std::min<int64_t>((int64_t)(time * (double)m_Rate), m_Length);
        // Stopping and unqueuing every buffer, and dropping their frame counts, keeps sound never
        // heard from advancing m_BaseFrame.
        if (m_Source) {
            alSourceStop(m_Source);
            ALint queued = 0;
            alGetSourcei(m_Source, AL_BUFFERS_QUEUED, &queued);
            while (queued-- > 0) {
                ALuint b = 0;
                alSourceUnqueueBuffers(m_Source, 1, &b);
                m_Free.push_back(b);
            }
            m_QueuedFrames.clear();
        }
        mpg123_seek(m_Handle, (off_t)frame, SEEK_SET);
        m_BaseFrame = frame;
        m_SilentStart = Clock::now();
        // Clearing both end flags lets a finished track play again from the new position; the
        // state is kept, so a running graph refills at once.
        m_Done = false;
        m_DecoderEnd = false;
        m_Wake.notify_all();
        return S_OK;
    }
    HRESULT get_CurrentPosition(REFTIME* time) override {
        if (!time) return E_POINTER;
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Handle) return VFW_E_NOT_CONNECTED;
        *time = (double)PositionFrames() / (double)m_Rate;
        return S_OK;
    }

    // ---- IBasicAudio
    HRESULT put_Volume(long volume) override {
        // Out-of-range volumes are rejected; an accepted value is stored even without a source and
        // applied when RenderFile creates one.
        if (volume < -10000 || volume > 0) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Volume = volume;
        if (m_Source) alSourcef(m_Source, AL_GAIN, PlatformCentibelsToGain(volume));
        return S_OK;
    }
    HRESULT get_Volume(long* volume) override {
        if (!volume) return E_POINTER;
        std::lock_guard<std::mutex> lock(m_Mutex);
        *volume = m_Volume;
        return S_OK;
    }

private:
    HRESULT Halt(OAFilterState state) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Handle) return VFW_E_NOT_CONNECTED;
        // Silent playback freezes its position into m_BaseFrame, because PositionFrames returns
        // only the base when not running; a paused AL source keeps its own offset.
        if (m_State == State_Running && !m_Source) {
            // Keep the silent position where it stopped.
            m_BaseFrame = PositionFrames();
        }
        m_State = state;
        if (m_Source) alSourcePause(m_Source);
        return S_OK;
    }

    // Caller holds the mutex.
    int64_t PositionFrames() {
        if (!m_Source) {
            // Silent position: base plus elapsed seconds times rate, e.g. 2.5 s at 44100 Hz from
            // base 0 is 110250, never beyond the length.
            if (m_State != State_Running || m_Done) return std::min(m_BaseFrame, m_Length);
            double seconds = std::chrono::duration<double>(Clock::now() - m_SilentStart).count();
            return std::min<int64_t>(m_BaseFrame + (int64_t)(seconds * (double)m_Rate), m_Length);
        }
        ALint offset = 0;
        alGetSourcei(m_Source, AL_SAMPLE_OFFSET, &offset);
        // The sample offset counts from the first buffer still queued, and m_BaseFrame holds the
        // frames of buffers already unqueued; a negative offset counts as 0.
        return std::min<int64_t>(m_BaseFrame + std::max(offset, 0), m_Length);
    }

    // Caller holds the mutex; the notification wakes any GetEvent waiting.
    void PostEvent(long code) {
        m_Events.push_back(code);
        m_EventArrived.notify_all();
    }

    void Shutdown() {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Set under the lock so Feed sees it on waking.
            m_Quit = true;
            m_Wake.notify_all();
        }
        // Joined after the lock is released, since Feed needs the lock to notice m_Quit and exit.
        if (m_Thread.joinable()) m_Thread.join();
        if (m_Source) {
            PlatformALDeleteSource(m_Source, kQueuedBuffers, m_Buffers);
            m_Source = 0;
        }
        // Releases the output only once, even if Shutdown runs again.
        if (m_Acquired) PlatformALRelease();
        m_Acquired = false;
    }

    // The graph's own thread: tops the stream up every few milliseconds.
    void Feed() {
        std::unique_lock<std::mutex> lock(m_Mutex);
        while (!m_Quit) {
            // Wakes every 10 ms, or sooner when Run, a seek, Abort or Shutdown notifies.
            m_Wake.wait_for(lock, std::chrono::milliseconds(10));
            if (!m_Quit) TopUp();
        }
    }

    // Keeps the source's queue full while running, restarts it after an
    // underrun and reports the end of the stream. Caller holds the mutex.
    void TopUp() {
        // Nothing to do unless a rendered track is running, not aborted and not yet finished.
        if (!m_Handle || m_State != State_Running || m_Aborted || m_Done) return;
        if (!m_Source) {
            // Silent end of stream: the position is pinned at the length and EC_COMPLETE is posted
            // once, since m_Done stops later calls.
            if (PositionFrames() >= m_Length) {
                m_BaseFrame = m_Length;
                m_Done = true;
                PostEvent(EC_COMPLETE);
            }
            return;
        }
        ALint processed = 0;
        alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
        // Buffers finish in queue order, so each returned buffer matches the oldest frame count,
        // which advances the base.
        while (processed-- > 0) {
            ALuint b = 0;
            alSourceUnqueueBuffers(m_Source, 1, &b);
            m_Free.push_back(b);
            if (!m_QueuedFrames.empty()) {
                m_BaseFrame += m_QueuedFrames.front();
                m_QueuedFrames.pop_front();
            }
        }
        while (!m_Free.empty() && !m_DecoderEnd) {
            size_t done = 0;
            // Reads at most one buffer: 16384 bytes for stereo, 8192 for mono.
            int result = mpg123_read(m_Handle, reinterpret_cast<unsigned char*>(m_Pcm.data()),
                                     kFramesPerBuffer * m_Channels * sizeof(short), &done);
            if (result == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(m_Handle, &rate, &channels, &encoding);
                // The decoder converts later frames into the first
                // frame's layout; should it ever not, the track ends
                // rather than play at the wrong speed.
                if (rate != m_Rate || channels != m_Channels) m_DecoderEnd = true;
                // A format change that brought no data reads again, unless it just ended the
                // decoder.
                if (done == 0) continue;
            } else if (result != MPG123_OK) {
                m_DecoderEnd = true;
            }
            // No data ends the refill; data that arrived with an end or error result is still
            // queued.
            if (done == 0) break;
            ALuint b = m_Free.front();
            m_Free.pop_front();
            alBufferData(b, m_Channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, m_Pcm.data(),
                         (ALsizei)done, (ALsizei)m_Rate);
            alSourceQueueBuffers(m_Source, 1, &b);
            // Records the buffer's frames, e.g. 16384 stereo bytes are 4096 frames, for when it
            // finishes.
            m_QueuedFrames.push_back((int64_t)(done / (sizeof(short) * m_Channels)));
        }
        ALint state = AL_STOPPED, queued = 0;
        alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
        alGetSourcei(m_Source, AL_BUFFERS_QUEUED, &queued);
        // Starts the source, or restarts it after an underrun, whenever data is queued; with
        // nothing queued and the decoder finished, the track has ended.
        if (state != AL_PLAYING && queued > 0) {
            alSourcePlay(m_Source);
        } else if (queued == 0 && m_DecoderEnd) {
            m_Done = true;
            PostEvent(EC_COMPLETE);
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_EventArrived;
    std::thread m_Thread;
    bool m_Quit = false;
    bool m_Aborted = false;
    // Non-null once RenderFile has succeeded.
    mpg123_handle* m_Handle = nullptr;
    long m_Rate = 0;
    int m_Channels = 0;
    int64_t m_Length = 0;
    bool m_HasOutput = false;
    bool m_Acquired = false;
    // 0 means playback runs silently on the clock.
    ALuint m_Source = 0;
    ALuint m_Buffers[kQueuedBuffers] = {};
    std::deque<ALuint> m_Free;
    std::deque<int64_t> m_QueuedFrames;
    // With a source, the frames before the first buffer still queued; without one, the position
    // the clock counts from.
    int64_t m_BaseFrame = 0;
    // The decoder gives no more data; buffers already queued still play.
    bool m_DecoderEnd = false;
    // EC_COMPLETE has been posted; TopUp stops until a seek clears it.
    bool m_Done = false;
    OAFilterState m_State = State_Stopped;
    long m_Volume = 0;
    Clock::time_point m_SilentStart = Clock::now();
    std::deque<long> m_Events;
    // One buffer's worth of decoded samples.
    std::vector<short> m_Pcm = std::vector<short>(kFramesPerBuffer * 2);
    int m_Stream = 0;
};

}  // namespace

HRESULT PlatformCreateFilterGraph(REFIID iid, void** object) {
    // Released right after the query, so the interface pointer counted by QueryInterface's AddRef
    // is what keeps the graph alive; a failed query leaves nothing holding it.
    MusicGraph* graph = new MusicGraph();
    HRESULT hr = graph->QueryInterface(iid, object);
    graph->Release();
    return hr;
}
