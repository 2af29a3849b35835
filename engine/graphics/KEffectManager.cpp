// The effect cache.
#include "engine/graphics/KEffectManager.h"
#include <cstdio>
#include <cstring>
#include "engine/core/KFile.h"
#include "engine/core/KLog.h"

namespace {
const char* const kModule = ".\\KEFFECTMANAGER";

// Logs a compiler message buffer line by line (a log message holds at most
// 511 characters).
void LogCompilerText(ID3DXBuffer* text) {
    // A null buffer logs nothing.
    if (!text) return;
    const char* p = static_cast<const char*>(text->GetBufferPointer());
    size_t n = text->GetBufferSize();
    // strnlen stops at the buffer size, so a message without a terminating zero is not read past
    // its end.
    std::string all(p, strnlen(p, n));
    size_t start = 0;
    // Splits on '\n' only and skips empty pieces: "a\n\nb" logs "a" and "b".
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        if (!line.empty()) Log("%s\n", line.c_str());
        start = end + 1;
    }
}
}  // namespace

CKEffectManager::CKEffectManager(IDirect3DDevice9* device) : m_pDevice(device) {}

CKEffectManager::~CKEffectManager() {
    // Nothing is logged when no effect was ever loaded.
    if (m_Effects.empty()) return;
    Log("%d effects found in memory\n", (int)m_Effects.size());
    for (auto& entry : m_Effects) {
        if (entry.second) {
            SafeRelease(entry.second->effect);
            delete entry.second;
        }
    }
    m_Effects.clear();
    Log("effects unloaded from memory successfully\n");
}

// The cache key is the name exactly as passed, so two spellings of one file compile and cache
// separately.
EffectRecord* CKEffectManager::GetEffect(const std::string& name) {
    auto it = m_Effects.find(name);
    if (it != m_Effects.end()) return it->second;
    std::string path = std::string("Data") + "\\" + "Effects" + "\\" + name;
    CKFileReader reader(path, false);
    if (FAILED(reader.Load())) {
        // FirstFailure records the name on this call, so later failing requests for it log
        // nothing.
        if (FirstFailure(name)) Log("can't open \"%s\" effect\n", path.c_str());
        return nullptr;
    }
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    // Without a device the request fails like a failed compile and nothing is cached.
    HRESULT hr = m_pDevice ? D3DXCreateEffect(m_pDevice, reader.GetData(), reader.GetSize(), nullptr, nullptr, 0,
                                              nullptr, &effect, &errors)
                           : E_FAIL;
    if (FAILED(hr)) {
        if (FirstFailure(name)) {
            Log("can't create \"%s\" effect\n", path.c_str());
            LogCompilerText(errors);
            LogDXError(kModule, 77, hr);
        }
        SafeRelease(errors);
        return nullptr;
    }
    D3DXHANDLE technique = nullptr;
    // A null previous handle makes the search start at the first technique in the file.
    effect->FindNextValidTechnique(nullptr, &technique);
    if (!technique) {
        // Nothing in it can draw on this device: a load failure, not a
        // cached effect that fails every frame.
        if (FirstFailure(name)) {
            Log("can't create \"%s\" effect\n", path.c_str());
            LogCompilerText(errors);
            Log("no valid technique\n");
            LogDXError(kModule, 77, E_FAIL);
        }
        SafeRelease(errors);
        SafeRelease(effect);
        return nullptr;
    }
    if (errors) {
        // Techniques skipped in favour of a later one.
        Log("effect \"%s\":\n", path.c_str());
        LogCompilerText(errors);
        SafeRelease(errors);
    }
    effect->SetTechnique(technique);
    EffectRecord* record = new EffectRecord;
    record->effect = effect;
    // Stops at the first missing name: an effect with tex0 and tex2 but no tex1 records only
    // tex0's handle.
    for (int i = 0;; i++) {
        char param[32];
        std::snprintf(param, sizeof param, "tex%d", i);
        D3DXHANDLE h = effect->GetParameterByName(nullptr, param);
        if (!h) break;
        record->textureParams.push_back(h);
    }
    // Only effects that got this far enter the map; each record and its effect live until the
    // destructor.
    m_Effects[name] = record;
    return record;
}
