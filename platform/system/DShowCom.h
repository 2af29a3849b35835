// The small part of COM that the sound, music and film interfaces stand on:
// GUIDs, the IUnknown contract (here IComUnknown, since the Direct3D layer
// has an IUnknown of its own without QueryInterface and both meet in the
// video player), CoCreateInstance and wide strings.
#pragma once
#include <string>
#include "platform/system/Guid.h"
#include "platform/system/Win32.h"

typedef wchar_t WCHAR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef intptr_t LONG_PTR;
typedef double REFTIME;

struct IComUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
protected:
    virtual ~IComUnknown() = default;
};

extern const IID IID_IUnknown;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr UINT CP_ACP = 0;

constexpr HRESULT REGDB_E_CLASSNOTREG = (HRESULT)0x80040154u;
constexpr HRESULT CO_E_NOTINITIALIZED = (HRESULT)0x800401F0u;
constexpr HRESULT E_ABORT = (HRESULT)0x80004004u;

// Makes the classes this layer knows: the filter graph (music) and the
// multimedia stream (film). Tests replace the factory to put a fake behind
// the engine; passing null restores the real one.
HRESULT CoCreateInstance(REFCLSID clsid, IComUnknown* outer, DWORD context, REFIID iid, void** object);
typedef HRESULT (*PlatformCoCreateInstanceFn)(REFCLSID clsid, IComUnknown* outer, DWORD context,
                                             REFIID iid, void** object);
void PlatformSetCoCreateInstance(PlatformCoCreateInstanceFn factory);

// The code page is taken as UTF-8; returns the number of characters written
// including the terminator, 0 when the buffer is too small.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int textLength,
                        WCHAR* buffer, int bufferLength);

// ---- Layer-internal (not Win32): a wide path back to the UTF-8 file name.
std::string PlatformWideToUtf8(const WCHAR* text);
