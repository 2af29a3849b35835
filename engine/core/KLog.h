// The log "quillmar.log": the system's one failure channel.
#pragma once
#include "platform/system/Win32.h"

// printf-style; the message is cut at 511 characters. Appended to
// "quillmar.log" (opened and closed per message) and sent to the debugger
// output (the error output), which alone receives it when the log file
// cannot be written: a named pipe there is never opened.
void Log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Truncates "quillmar.log". Messages kept by KeepLogUntilReset are written
// again behind the truncation.
void ResetLog();

// From now until the next ResetLog every message is also kept in memory
// (up to 64 KiB), so that what is logged before the start-up truncates the
// log (the archive mounting) still reaches it.
void KeepLogUntilReset();

// The DXError report: logs "DXError if %s on line %d\n%s\n%s\n" with the
// module path, the line, the code's symbolic name and its description.
void LogDXError(const char* module, int line, HRESULT code);

// Reports a failed call with its DXError line; true when the code is a
// failure, so that a caller writes `if (DXFailed(kModule, 153, hr)) return hr;`.
bool DXFailed(const char* module, int line, HRESULT code);
