// Win32 file search and file access with path mapping: "\" becomes "/" and
// every path component is matched case-insensitively on disk.
#pragma once
#include <cstdio>
#include <string>
#include "platform/system/Win32.h"

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    CHAR cFileName[MAX_PATH];
};

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE handle);

// The on-disk path for a Windows-style path: separators mapped and each
// existing component resolved case-insensitively (components that do not
// exist yet keep their spelling, so new files can be created).
std::string MapPath(const std::string& windowsPath);

// fopen on the mapped path, for regular files only: a folder gives errno
// EISDIR and a named pipe, socket or device kNotRegularFile without being
// opened for good (opening or reading one could wait forever for a writer).
// Modes "r", "w", "a" with "b", "t" and "+" as fopen takes them.
FILE* PlatformOpenFile(const char* windowsPath, const char* mode);

// The errno value for a path that holds a named pipe, a socket or a device
// where a regular file is expected; outside the system's own values.
constexpr int kNotRegularFile = 0x10000;
// The reason of a file failure in words: strerror's text, or "not a regular
// file (a named pipe, socket or device)" for kNotRegularFile.
const char* PlatformFileErrorText(int error);
// Whether a failure's errno means the file is not there at all (ENOENT, or
// ENOTDIR for a folder on its way that is a file).
bool PlatformFileMissing(int error);

// The result for a file that is there but cannot be read (no permission, an
// I/O error, a folder, a named pipe, socket or device, more bytes than it may
// hold); its own code, whose DXError name is "kFileUnreadable". A file found
// nowhere gives E_FAIL or VFW_E_NOT_FOUND instead.
constexpr HRESULT kFileUnreadable = (HRESULT)0x80070780u;

// For tests: called with the mapped path before PlatformOpenFile opens it;
// a nonzero result is taken as the open's errno and fails it (a read error
// or a denied permission that root cannot meet otherwise). Null (the
// default) opens every file as it is.
typedef int (*OpenFault)(const char* mappedPath);
OpenFault SetOpenFault(OpenFault fault);

// The steps of PlatformReplaceFile, in their order.
enum class ReplaceStep { Create, Write, Sync, Rename };
const char* ReplaceStepName(ReplaceStep step);

// Makes `size` bytes the whole content of the file at windowsPath, whole or
// not at all: the bytes go into a temporary file beside it ("<path>.tmp"),
// which is flushed to the disk and then renamed over the target. When a step
// fails the target keeps its old bytes, the temporary file is removed, the
// step goes to *failed and errno holds its cause. A target (or temporary
// file) that is a folder, a named pipe, a socket or a device is never
// replaced: the Create step fails with EISDIR or kNotRegularFile.
bool PlatformReplaceFile(const char* windowsPath, const void* data, size_t size, ReplaceStep* failed);

// For tests: called before each step with the temporary file's descriptor
// (-1 before it exists) and, for ReplaceStep::Write, the bytes about to be
// written. A nonzero result is taken as the step's errno and fails it. Null
// (the default) runs every step as it is.
typedef int (*ReplaceFault)(ReplaceStep step, int fd, const void* data, size_t size);
ReplaceFault SetReplaceFault(ReplaceFault fault);

void OutputDebugStringA(const char* text);
