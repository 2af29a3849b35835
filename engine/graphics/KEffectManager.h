// Compiles each effect file once, by exact file name, and keeps it with the
// handles of its texture parameters ("tex0", "tex1", ...) until shutdown.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>
#include "platform/graphics/D3DX9.h"

struct EffectRecord {
    ID3DXEffect* effect = nullptr;
    // Handles of "tex0", "tex1", ... in order, up to the first missing one.
    std::vector<D3DXHANDLE> textureParams;
};

class CKEffectManager {
public:
    explicit CKEffectManager(IDirect3DDevice9* device);
    virtual ~CKEffectManager();

    // The cached record, compiled from "Data\Effects\<name>" on first use
    // with its first valid technique selected; null when the file cannot be
    // read, does not compile or has no valid technique (logged on every
    // such request, nothing cached).
    EffectRecord* GetEffect(const std::string& name);

    size_t GetEffectCount() const { return m_Effects.size(); }

private:
    // True the first time a name fails: each failing effect is reported
    // once per run, though every request tries it again.
    bool FirstFailure(const std::string& name) { return m_Failed.insert(name).second; }

    std::set<std::string> m_Failed;
    std::map<std::string, EffectRecord*> m_Effects;
    IDirect3DDevice9* m_pDevice;
};
