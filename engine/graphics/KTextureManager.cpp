// The texture cache.
#include "engine/graphics/KTextureManager.h"
#include "engine/core/KFile.h"
#include "engine/core/KLog.h"
#include "platform/graphics/D3DX9.h"

namespace {
const char* const kVideo = "video";
}

CKTextureManager::CKTextureManager(IDirect3DDevice9* device) : m_pDevice(device) {
    // The name is reserved for the video player's texture. Until it is
    // registered the entry holds no texture, so that nothing ever binds a
    // placeholder and asking for "video" never loads a file.
    m_Textures[kVideo] = nullptr;
}

CKTextureManager::~CKTextureManager() {
    if (!m_Textures.empty()) {
        Log("%d textures found in memory\n", (int)m_Textures.size());
        for (auto& entry : m_Textures) {
            if (entry.first == kVideo) continue;
            SafeRelease(entry.second);
        }
        m_Textures.clear();
        Log("textures unloaded from memory successfully\n");
    }
    if (!m_CubeTextures.empty()) {
        Log("%d cube textures found in memory\n", (int)m_CubeTextures.size());
        for (auto& entry : m_CubeTextures) SafeRelease(entry.second);
        m_CubeTextures.clear();
        Log("cube textures unloaded from memory successfully\n");
    }
}

IDirect3DTexture9* CKTextureManager::GetTexture(const std::string& name) {
    auto it = m_Textures.find(name);
    if (it != m_Textures.end() && (it->second || name == kVideo)) return it->second;
    std::string path = std::string("Data") + "\\" + "Textures" + "\\" + name;
    CKFileReader reader(path, false);
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = m_pDevice ? reader.Load() : E_FAIL;
    if (SUCCEEDED(hr) && reader.GetSize() > 0) {
        hr = D3DXCreateTextureFromFileInMemoryEx(m_pDevice, reader.GetData(), reader.GetSize(), D3DX_DEFAULT,
                                                 D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                 D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
    } else {
        hr = E_FAIL;
    }
    if (FAILED(hr) || !texture) {
        if (FirstFailure(name)) Log("can't load \"%s\" texture\n", path.c_str());
        return nullptr;
    }
    m_Textures[name] = texture;
    return texture;
}

IDirect3DCubeTexture9* CKTextureManager::GetCubeTexture(const std::string& name) {
    auto it = m_CubeTextures.find(name);
    if (it != m_CubeTextures.end() && it->second) return it->second;
    std::string path = std::string("Data") + "\\" + "Textures" + "\\" + name;
    IDirect3DCubeTexture9* texture = nullptr;
    HRESULT hr = m_pDevice ? D3DXCreateCubeTextureFromFileA(m_pDevice, path.c_str(), &texture) : E_FAIL;
    if (FAILED(hr) || !texture) {
        if (FirstFailure("cube:" + name)) Log("can't load \"%s\" texture\n", path.c_str());
        return nullptr;
    }
    m_CubeTextures[name] = texture;
    return texture;
}

void CKTextureManager::SetVideoTexture(IDirect3DTexture9* texture) { m_Textures[kVideo] = texture; }
