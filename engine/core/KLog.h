// The log "quillmar.log": the system's one failure channel.
#pragma once
#include "platform/Win32.h"

// printf-style; the message is cut at 511 characters. Appended to
// "quillmar.log" (opened and closed per message) and sent to the debugger
// output.
void Log(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Truncates "quillmar.log".
void ResetLog();

// The DXError report: logs "DXError if %s on line %d\n%s\n%s\n" with the
// module path, the line, the code's symbolic name and its description.
void LogDXError(const char* module, int line, HRESULT code);
