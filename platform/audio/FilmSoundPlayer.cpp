#include "platform/audio/FilmSoundPlayer.h"
#include <AL/alext.h>
#include <chrono>
#include "platform/audio/DShowAL.h"

namespace {
// Each buffer holds a twentieth of a second; six of them keep 0.3 s of
// sound ahead of the speaker, which rides out a late feeding thread.
constexpr int kBufferCount = 6;
constexpr int kBuffersPerSecond = 20;
}  // namespace

FilmSoundPlayer::FilmSoundPlayer(const FilmDecoderApi& decoder, const std::string& path) {
    if (PlatformALAcquire()) m_Track.reset(decoder.openSound(path.c_str()));
    if (!m_Track) {
        PlatformALRelease();
        return;
    }
    m_Acquired = true;
    m_Buffers.resize(kBufferCount);
    if (!PlatformALCreateSource(&m_Source, kBufferCount, m_Buffers.data())) {
        m_Buffers.clear();
        return;
    }
    for (ALuint b : m_Buffers) m_Free.push_back(b);
    alSourcei(m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(m_Source, AL_POSITION, 0, 0, 0);
    alSourcef(m_Source, AL_ROLLOFF_FACTOR, 0.0f);
    // A film's two channels go to the two speakers as they are, not placed
    // in the room as a pair of sources would be.
    if (alIsExtensionPresent("AL_SOFT_direct_channels")) alSourcei(m_Source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    m_FramesPerBuffer = (size_t)(m_Track->Rate() / kBuffersPerSecond);
    m_Pcm.resize(m_FramesPerBuffer * (size_t)m_Track->Channels());
    Fill();
    m_Stream = PlatformALAddStream([this] {
        std::lock_guard<std::mutex> lock(m_Mutex);
        TopUp();
    });
    m_Thread = std::thread([this] { Feed(); });
}

FilmSoundPlayer::~FilmSoundPlayer() {
    if (m_Stream) PlatformALRemoveStream(m_Stream);
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Quit = true;
        m_Wake.notify_all();
    }
    if (m_Thread.joinable()) m_Thread.join();
    if (m_Source) {
        PlatformALDeleteSource(m_Source, (ALsizei)m_Buffers.size(), m_Buffers.data());
    }
    m_Track.reset();
    if (m_Acquired) PlatformALRelease();
}

void FilmSoundPlayer::Run() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Source || m_Running) return;
    m_Running = true;
    ALint queued = 0;
    alGetSourcei(m_Source, AL_BUFFERS_QUEUED, &queued);
    if (queued > 0) alSourcePlay(m_Source);
    m_Wake.notify_all();
}

void FilmSoundPlayer::Stop() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Source) return;
    m_Running = false;
    alSourcePause(m_Source);
}

void FilmSoundPlayer::Seek(double seconds) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Source) return;
    // A source that never played has no buffer counted as processed, so
    // the queue is emptied whole rather than unqueued buffer by buffer.
    alSourceStop(m_Source);
    alSourcei(m_Source, AL_BUFFER, 0);
    m_Free.assign(m_Buffers.begin(), m_Buffers.end());
    m_TrackEnd = !m_Track->Seek(seconds);
    Fill();
    if (m_Running) alSourcePlay(m_Source);
}

void FilmSoundPlayer::SetVolume(long centibels) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Source) alSourcef(m_Source, AL_GAIN, PlatformCentibelsToGain(centibels));
}

// Decodes into every free buffer and queues it. Caller holds the mutex.
void FilmSoundPlayer::Fill() {
    const int channels = m_Track->Channels();
    while (!m_Free.empty() && !m_TrackEnd) {
        size_t frames = m_Track->Read(m_Pcm.data(), m_FramesPerBuffer);
        if (frames < m_FramesPerBuffer) m_TrackEnd = true;
        if (frames == 0) break;
        ALuint b = m_Free.front();
        m_Free.pop_front();
        alBufferData(b, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, m_Pcm.data(),
                     (ALsizei)(frames * channels * sizeof(int16_t)), (ALsizei)m_Track->Rate());
        alSourceQueueBuffers(m_Source, 1, &b);
    }
}

// The player's thread: tops the sound up every few milliseconds.
void FilmSoundPlayer::Feed() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_Quit) {
        m_Wake.wait_for(lock, std::chrono::milliseconds(10));
        TopUp();
    }
}

// While running, takes back the buffers played, refills them, and restarts
// the source should it have run dry. Caller holds the mutex.
void FilmSoundPlayer::TopUp() {
    if (m_Quit || !m_Running) return;
    ALint processed = 0;
    alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(m_Source, 1, &b);
        if (b) m_Free.push_back(b);
    }
    Fill();
    ALint state = AL_STOPPED, queued = 0;
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    alGetSourcei(m_Source, AL_BUFFERS_QUEUED, &queued);
    if (state != AL_PLAYING && queued > 0) alSourcePlay(m_Source);
}
