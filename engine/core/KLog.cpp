#include "engine/core/KLog.h"

#include <cstdarg>
#include <cstdio>

#include "platform/DXErr.h"
#include "platform/Win32File.h"

namespace {
const char* const kLogFile = "quillmar.log";
constexpr size_t kLogBufferSize = 512;  // one message is at most 511 characters
}  // namespace

void Log(const char* format, ...) {
    if (!format) return;
    char buffer[kLogBufferSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (n < 0) buffer[0] = 0;  // an encoding error leaves nothing to write

    if (FILE* f = PlatformOpenFile(kLogFile, "a")) {
        std::fputs(buffer, f);
        std::fclose(f);
    }
    OutputDebugStringA(buffer);
}

void ResetLog() {
    if (FILE* f = PlatformOpenFile(kLogFile, "w")) std::fclose(f);
}

void LogDXError(const char* module, int line, HRESULT code) {
    Log("DXError if %s on line %d\n%s\n%s\n", module ? module : "", line,
        DXGetErrorString9A(code), DXGetErrorDescription9A(code));
}
