#include "platform/audio/DShowAL.h"
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>
#include <cmath>
#include <mutex>

namespace {
std::mutex g_Mutex;
int g_Users = 0;
ALCdevice* g_Device = nullptr;
ALCcontext* g_Context = nullptr;
}  // namespace

bool PlatformALAcquire() {
    std::lock_guard<std::mutex> lock(g_Mutex);
    ++g_Users;
    if (g_Users == 1) {
        g_Device = alcOpenDevice(nullptr);
        if (g_Device) {
            // DirectSound has no effect sends: a context without the two
            // auxiliary sends each voice would have is about 0.75 MiB smaller
            // (OpenAL Soft makes room for all of its voices at once).
            const ALCint attributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, 0};
            g_Context = alcCreateContext(g_Device, attributes);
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
    }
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
