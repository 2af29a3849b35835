// The frame clock's globals: written by the application shell once per frame
// (and the window-active flag by its window procedure), read everywhere.
// They live in the core library so that every engine library, tool and test
// links them without the shell.
#pragma once
#include "platform/system/Win32.h"

// Scaled length of the last frame in seconds (raw time x g_TimeScale).
extern float g_FrameDelta;
// Sum of every g_FrameDelta since CKApp::Init.
extern float g_TotalTime;
// 1.0 while playing, 0.0 while paused.
extern float g_TimeScale;
// 1 while the main window is active; written by the window procedure.
extern BYTE g_AppActive;
