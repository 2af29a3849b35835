// The DirectX error strings: a symbolic name and a description for every
// code the platform layer returns. Each platform module registers the codes
// it defines; unknown codes get a generic text.
#pragma once
#include <cstddef>
#include "platform/system/Win32.h"

const char* DXGetErrorString9A(HRESULT code);
const char* DXGetErrorDescription9A(HRESULT code);

struct DXErrorInfo {
    HRESULT code;
    const char* name;
    const char* description;
};
// Adds a table of codes (kept by pointer: pass static storage). A module
// calls it from a static registrar in the .cpp that defines the codes.
void PlatformRegisterErrors(const DXErrorInfo* table, size_t count);

// The static registrar: a module defines one next to its table,
//     const DXErrorRegistrar g_ErrorRegistrar(kModuleErrors);
// so that its codes are known before main runs.
struct DXErrorRegistrar {
    template <size_t N>
    explicit DXErrorRegistrar(const DXErrorInfo (&table)[N]) {
        PlatformRegisterErrors(table, N);
    }
};
