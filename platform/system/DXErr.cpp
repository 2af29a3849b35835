// The DirectX error strings over the tables the platform modules register,
// plus the generic COM codes every module can return.
#include "platform/system/DXErr.h"

#include <vector>

#include "platform/system/Win32File.h"

namespace {

struct Table {
    const DXErrorInfo* entries;
    size_t count;
};

// Function-local so that registrars running during static initialisation
// in other files always find it constructed, and never destroyed, so that
// singletons reporting from their destructors at exit can still look up.
std::vector<Table>& Tables() {
    static auto* tables = new std::vector<Table>;
    return *tables;
}

const DXErrorInfo kGenericErrors[] = {
    {S_OK, "S_OK", "The operation succeeded."},
    {S_FALSE, "S_FALSE", "The operation succeeded with a false result."},
    {E_FAIL, "E_FAIL", "An undetermined error occurred."},
    {E_NOTIMPL, "E_NOTIMPL", "The function is not implemented."},
    {E_NOINTERFACE, "E_NOINTERFACE", "The requested interface is not supported."},
    {E_POINTER, "E_POINTER", "An invalid pointer was passed."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough memory to complete the operation."},
    {E_INVALIDARG, "E_INVALIDARG", "An invalid parameter was passed."},
    {kFileUnreadable, "kFileUnreadable",
     "The file is there but cannot be read (no permission, an I/O error, not a regular file, or "
     "larger than it may be); a line above names it and the reason."},
};

const DXErrorInfo* Find(HRESULT code) {
    for (const Table& t : Tables())
        for (size_t i = 0; i < t.count; ++i)
            if (t.entries[i].code == code) return &t.entries[i];
    for (const DXErrorInfo& e : kGenericErrors)
        if (e.code == code) return &e;
    return nullptr;
}

}  // namespace

void PlatformRegisterErrors(const DXErrorInfo* table, size_t count) {
    if (!table || count == 0) return;
    Tables().push_back({table, count});
}

const char* DXGetErrorString9A(HRESULT code) {
    const DXErrorInfo* e = Find(code);
    return e ? e->name : "Unknown";
}

const char* DXGetErrorDescription9A(HRESULT code) {
    const DXErrorInfo* e = Find(code);
    return e ? e->description : "n/a";
}
