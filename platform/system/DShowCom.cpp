/*
 * Creates the COM objects this layer knows and converts between UTF-8 and wide strings.
 * CoCreateInstance hands every call to a factory installed through PlatformSetCoCreateInstance
 * when one is set, and otherwise maps the two known class ids to the layer-internal constructors.
 * MultiByteToWideChar decodes UTF-8 into one WCHAR per code point, and PlatformWideToUtf8 encodes
 * back through AppendUtf8.
 */
#include "platform/system/DShowCom.h"
#include <algorithm>
#include "platform/audio/DShow.h"
#include "platform/system/DShowInternal.h"
#include "platform/video/DShowVideo.h"

const IID IID_IUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {
// Null means the built-in class table below is used.
PlatformCoCreateInstanceFn g_CoCreateInstance = nullptr;

// Example: U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3F));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}
}  // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IComUnknown* outer, DWORD context, REFIID iid, void** object) {
    // The replacement factory sees the arguments unchecked, before *object is cleared.
    if (g_CoCreateInstance) return g_CoCreateInstance(clsid, outer, context, iid, object);
    if (!object) return E_POINTER;
    *object = nullptr;
    // Aggregation is not supported.
    if (outer) return E_INVALIDARG;
    if (clsid == CLSID_FilterGraph) return PlatformCreateFilterGraph(iid, object);
    if (clsid == CLSID_AMMultiMediaStream) return PlatformCreateMultiMediaStream(iid, object);
    return REGDB_E_CLASSNOTREG;
}

void PlatformSetCoCreateInstance(PlatformCoCreateInstanceFn factory) { g_CoCreateInstance = factory; }

int MultiByteToWideChar(UINT, DWORD, const char* text, int textLength, WCHAR* buffer, int bufferLength) {
    if (!text) return 0;
    // A negative length reads up to the NUL and counts it, so the result includes the terminator.
    size_t length = textLength < 0 ? std::strlen(text) + 1 : (size_t)textLength;
    std::wstring wide;
    for (size_t i = 0; i < length;) {
        unsigned char c = (unsigned char)text[i];
        uint32_t code = c;
        int extra = 0;
        if (c >= 0xF0 && c < 0xF8) { code = c & 0x07; extra = 3; }
        else if (c >= 0xE0) { code = c & 0x0F; extra = 2; }
        else if (c >= 0xC0) { code = c & 0x1F; extra = 1; }
        else if (c >= 0x80) { code = 0xFFFD; }
        ++i;
        for (int k = 0; k < extra; ++k) {
            // A bad continuation byte is not consumed, so it starts the next character; the broken
            // sequence becomes one U+FFFD.
            if (i >= length || ((unsigned char)text[i] & 0xC0) != 0x80) { code = 0xFFFD; break; }
            code = (code << 6) | ((unsigned char)text[i] & 0x3F);
            ++i;
        }
        wide += (WCHAR)code;
    }
    // A zero buffer length asks only for the required count.
    if (bufferLength == 0) return (int)wide.size();
    if (!buffer || (int)wide.size() > bufferLength) return 0;
    std::copy(wide.begin(), wide.end(), buffer);
    return (int)wide.size();
}

std::string PlatformWideToUtf8(const WCHAR* text) {
    std::string out;
    if (!text) return out;
    for (; *text; ++text) AppendUtf8(out, (uint32_t)*text);
    return out;
}
