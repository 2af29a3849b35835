// The volume curve that music, sound effects and the film's sound share.
#pragma once
#include "platform/system/Win32.h"

// -7000 x (1 - v)^4 in hundredths of a decibel for v from 0 to 1 (outside
// values are clamped), truncated toward zero: 1 gives 0, 0.5 gives -437, 0
// gives -7000. Header-only, so that the video player's film sound follows
// the same curve without linking the audio library.
inline LONG VolumeToAttenuation(float v) {
    if (!(v > 0.0f)) v = 0.0f;  // also NaN
    if (v > 1.0f) v = 1.0f;
    double q = 1.0 - (double)v;
    return (LONG)(-7000.0 * q * q * q * q);
}
