#include "engine/core/KLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/system/DXErr.h"
#include "platform/system/Win32File.h"

namespace {
const char* const kLogFile = "quillmar.log";
constexpr size_t kLogBufferSize = 512;  // one message is at most 511 characters
constexpr size_t kMaxKept = 64 * 1024;

bool g_Keeping = false;
std::string g_Kept;
}  // namespace

void KeepLogUntilReset() {
    g_Keeping = true;
    g_Kept.clear();
}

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
    if (g_Keeping && g_Kept.size() < kMaxKept) g_Kept += buffer;
    OutputDebugStringA(buffer);
}

void ResetLog() {
    FILE* f = PlatformOpenFile(kLogFile, "w");
    if (f && g_Keeping) std::fputs(g_Kept.c_str(), f);
    if (f) std::fclose(f);
    g_Keeping = false;
    g_Kept.clear();
}

void LogDXError(const char* module, int line, HRESULT code) {
    Log("DXError if %s on line %d\n%s\n%s\n", module ? module : "", line,
        DXGetErrorString9A(code), DXGetErrorDescription9A(code));
}

bool DXFailed(const char* module, int line, HRESULT code) {
    if (!FAILED(code)) return false;
    LogDXError(module, line, code);
    return true;
}
