// GUIDs and the IID / CLSID names over them: the identifiers by which
// DirectInput, DirectSound, DirectShow and the multimedia streams name their
// classes, interfaces, properties and algorithms.
#pragma once
#include <cstring>
#include "platform/system/Win32.h"

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
