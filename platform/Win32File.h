// Win32 file search and file access with path mapping: "\" becomes "/" and
// every path component is matched case-insensitively on disk.
#pragma once
#include <cstdio>
#include <string>
#include "platform/Win32.h"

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

// fopen on the mapped path.
FILE* PlatformOpenFile(const char* windowsPath, const char* mode);

void OutputDebugStringA(const char* text);
