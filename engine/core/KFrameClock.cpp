/*
 * Defines the frame clock globals: no time elapsed, full speed, window active.
 */
#include "engine/core/KFrameClock.h"

float g_FrameDelta = 0.0f;
float g_TotalTime = 0.0f;
float g_TimeScale = 1.0f;
BYTE g_AppActive = 1;
