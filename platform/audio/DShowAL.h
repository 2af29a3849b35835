// The one OpenAL output that sound effects, music and film sound share.
// Opened on first use and closed with the last user; when no output device
// can be opened the users run silently.
#pragma once
#include <AL/al.h>
#include <functional>

// Takes a reference on the shared output. True when real output exists
// (an OpenAL context is current for the process).
bool PlatformALAcquire();
// Drops a reference taken by a successful or failed PlatformALAcquire.
void PlatformALRelease();
// True while a context is open.
bool PlatformALAvailable();
// Gain factor for a volume in hundredths of a decibel (0 = full).
float PlatformCentibelsToGain(long centibels);
// Makes a source and count buffers on the current context. False, with
// *source and the buffers 0 and nothing left made, when OpenAL refuses
// either.
bool PlatformALCreateSource(ALuint* source, ALsizei count, ALuint* buffers);
// Stops a source, takes its buffers off it and deletes it and its count
// buffers.
void PlatformALDeleteSource(ALuint source, ALsizei count, const ALuint* buffers);

// A streaming player's top-up: takes back the buffers played and queues
// new ones, as its own feeding thread does every few milliseconds.
using PlatformALTopUp = std::function<void()>;
// Streaming players name their top-up here for as long as they live, so
// that an output mixed on demand can keep them fed; the id removes it.
int PlatformALAddStream(PlatformALTopUp topUp);
void PlatformALRemoveStream(int id);

// ---- Layer-internal hooks for tests (not OpenAL's own): with loopback on,
// ---- every output opened afterwards is a device that mixes nothing until
// ---- PlatformALRender asks, so that sound is measured in the samples mixed
// ---- rather than by the clock.
constexpr int kPlatformALLoopbackRate = 44100;
void PlatformALUseLoopback(bool loopback);
// Mixes `frames` sample frames of interleaved stereo floats at
// kPlatformALLoopbackRate into `out`, a few hundred at a time with every
// stream topped up before each, so that no stream runs dry between its
// thread's turns. False (and silence) when the open output is not a
// loopback device.
bool PlatformALRender(float* out, int frames);
