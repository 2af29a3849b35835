// The one OpenAL output that sound effects, music and film sound share.
// Opened on first use and closed with the last user; when no output device
// can be opened the users run silently.
#pragma once

// Takes a reference on the shared output. True when real output exists
// (an OpenAL context is current for the process).
bool PlatformALAcquire();
// Drops a reference taken by a successful or failed PlatformALAcquire.
void PlatformALRelease();
// True while a context is open.
bool PlatformALAvailable();
// Gain factor for a volume in hundredths of a decibel (0 = full).
float PlatformCentibelsToGain(long centibels);
