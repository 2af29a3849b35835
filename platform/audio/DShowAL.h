// The one OpenAL output that sound effects, music and film sound share.
// Opened on first use and closed with the last user; when no output device
// can be opened the users run silently.
#pragma once
#include <AL/al.h>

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
