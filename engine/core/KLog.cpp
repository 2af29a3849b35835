#include "engine/core/KLog.h"

#include <cerrno>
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
// Whether the debugger output was told that the log file cannot be
// written (once until the next ResetLog, not at every message).
bool g_ToldNoLogFile = false;

// Opens the log file in `mode`. When it cannot be opened (a named pipe or
// a folder in its place, no permission, a read-only folder) the messages
// reach the debugger output alone, and it says so once, with the reason.
FILE* OpenLogFile(const char* mode) {
    FILE* f = PlatformOpenFile(kLogFile, mode);
    if (!f && !g_ToldNoLogFile) {
        g_ToldNoLogFile = true;
        const std::string note = std::string("Can't write ") + kLogFile + ": " +
                                 PlatformFileErrorText(errno) + "; the log goes to the error output only\n";
        OutputDebugStringA(note.c_str());
    }
    return f;
}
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

    if (FILE* f = OpenLogFile("a")) {
        std::fputs(buffer, f);
        std::fclose(f);
    }
    if (g_Keeping && g_Kept.size() < kMaxKept) g_Kept += buffer;
    OutputDebugStringA(buffer);
}

void ResetLog() {
    g_ToldNoLogFile = false;
    FILE* f = OpenLogFile("w");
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
