// The actions file reader, then the lookups over what it bound.
#include <cstdint>
#include <string>

#include "engine/input/KInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CKInput input;
    input.ParseActions(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    for (int code = 0; code < 256; ++code) input.GetActionName(static_cast<uint8_t>(code));
    if (!input.GetBindings().empty()) {
        const std::string first = input.GetBindings().begin()->first;
        input.SetBinding(first, size > 0 ? data[0] : 0);
    }
    return 0;
}
