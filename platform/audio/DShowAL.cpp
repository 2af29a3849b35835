#define AL_ALEXT_PROTOTYPES
#include "platform/audio/DShowAL.h"
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace {
std::mutex g_Mutex;
int g_Users = 0;
ALCdevice* g_Device = nullptr;
ALCcontext* g_Context = nullptr;
bool g_UseLoopback = false;
bool g_Loopback = false;
// The streams' top-ups, under a lock of their own: a top-up takes its
// player's lock, and players take g_Mutex while holding theirs.
struct Streams {
    std::mutex mutex;
    std::map<int, PlatformALTopUp> topUps;
    int next = 1;
};
// Never destroyed: players held by globals (the music) leave the list
// during the program's exit, after this file's globals would have gone.
Streams& TheStreams() {
    static Streams* streams = new Streams;
    return *streams;
}
// Sample frames mixed between two top-ups: far less than any stream keeps
// queued, so that none can run dry within one.
constexpr int kRenderStep = 256;

// The output's device: the default one, or a loopback device that mixes
// on demand. Caller holds g_Mutex.
ALCdevice* OpenDevice() {
    g_Loopback = g_UseLoopback && alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback");
    return g_Loopback ? alcLoopbackOpenDeviceSOFT(nullptr) : alcOpenDevice(nullptr);
}
}  // namespace

bool PlatformALAcquire() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    ++g_Users;
    if (g_Users == 1) {
        g_Device = OpenDevice();
        if (g_Device) {
            // DirectSound has no effect sends: a context without the two
            // auxiliary sends each voice would have is about 0.75 MiB smaller
            // (OpenAL Soft makes room for all of its voices at once).
            const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
            // A loopback device is told its format, and mixes plainly: no
            // head-related filtering, no limiter.
            const ALCint loopback[] = {ALC_MAX_AUXILIARY_SENDS, 0, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                       ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, kPlatformALLoopbackRate,
                                       ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
            g_Context = alcCreateContext(g_Device, g_Loopback ? loopback : attributes);
            if (!g_Context || !alcMakeContextCurrent(g_Context)) {
                if (g_Context) alcDestroyContext(g_Context);
                g_Context = nullptr;
                alcCloseDevice(g_Device);
                g_Device = nullptr;
            } else {
                // DirectSound's default roll-off: the level halves with every
                // doubling of the distance beyond the minimum distance.
                alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
            }
        }
    }
    return g_Context != nullptr;
}

void PlatformALRelease() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_Users == 0) return;
    if (--g_Users == 0 && g_Device) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(g_Context);
        alcCloseDevice(g_Device);
        g_Context = nullptr;
        g_Device = nullptr;
        g_Loopback = false;
    }
}

int PlatformALAddStream(PlatformALTopUp topUp) {
    Streams& streams = TheStreams();
    std::lock_guard<std::mutex> lock(streams.mutex);
    const int id = streams.next++;
    streams.topUps[id] = std::move(topUp);
    return id;
}

void PlatformALRemoveStream(int id) {
    Streams& streams = TheStreams();
    std::lock_guard<std::mutex> lock(streams.mutex);
    streams.topUps.erase(id);
}

void PlatformALUseLoopback(bool loopback) {
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_UseLoopback = loopback;
}

bool PlatformALRender(float* out, int frames) {
    auto loopbackOpen = [] {
        std::lock_guard<std::mutex> lock(g_Mutex);
        return g_Context && g_Loopback;
    };
    if (!loopbackOpen()) {
        if (out && frames > 0) std::fill(out, out + (size_t)frames * 2, 0.0f);
        return false;
    }
    for (int done = 0; done < frames;) {
        const int step = std::min(kRenderStep, frames - done);
        {
            Streams& streams = TheStreams();
            std::lock_guard<std::mutex> lock(streams.mutex);
            for (auto& topUp : streams.topUps) topUp.second();
        }
        std::lock_guard<std::mutex> lock(g_Mutex);
        if (!g_Loopback) return false;  // closed meanwhile
        alcRenderSamplesSOFT(g_Device, out + (size_t)done * 2, step);
        done += step;
    }
    return true;
}

bool PlatformALAvailable() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    return g_Context != nullptr;
}

float PlatformCentibelsToGain(long centibels) {
    if (centibels >= 0) return 1.0f;
    if (centibels <= -10000) return 0.0f;
    return std::pow(10.0f, (float)centibels / 2000.0f);
}

bool PlatformALCreateSource(ALuint* source, ALsizei count, ALuint* buffers) {
    alGetError();
    alGenSources(1, source);
    if (alGetError() != AL_NO_ERROR) *source = 0;
    if (!*source) return false;
    alGenBuffers(count, buffers);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, source);
        *source = 0;
        for (ALsizei i = 0; i < count; ++i) buffers[i] = 0;
        return false;
    }
    return true;
}

void PlatformALDeleteSource(ALuint source, ALsizei count, const ALuint* buffers) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    alDeleteBuffers(count, buffers);
}
