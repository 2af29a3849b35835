// The texture cache.
#include "engine/graphics/KTextureManager.h"

#include <algorithm>

#include "engine/core/KFile.h"
#include "engine/core/KLog.h"
#include "platform/graphics/D3DX9.h"

namespace {
const char* const kVideo = "video";

std::string TexturePath(const std::string& name) { return std::string("Data") + "\\" + "Textures" + "\\" + name; }

// A texture that could not be made, and why when its bytes were refused
// as a picture: a damaged file is otherwise hard to tell from a missing one.
void LogRefusal(const std::string& path, const std::string& why) {
    Log("can't load \"%s\" texture\n", path.c_str());
    if (!why.empty()) Log("\"%s\": %s\n", path.c_str(), why.c_str());
}

// Reads the file at path again, whole.
PlatformPictureReader ReadAgain(const std::string& path) {
    return [path](std::vector<uint8_t>& bytes) {
        CKFileReader reader(path, false);
        if (FAILED(reader.Load()) || reader.GetSize() == 0) return false;
        bytes.assign(reader.GetData(), reader.GetData() + reader.GetSize());
        return true;
    };
}
}  // namespace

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

uint64_t CKTextureManager::LargestFile() const {
    D3DCAPS9 caps{};
    if (FAILED(m_pDevice->GetDeviceCaps(&caps))) return UINT64_MAX;
    return PlatformLargestPictureFile(std::min(caps.MaxTextureWidth, caps.MaxTextureHeight));
}

bool CKTextureManager::FitsTheDevice(const CKFileReader& file, std::string& why) const {
    uint64_t size = 0;
    // No file to measure: reading it says why.
    if (!file.QuerySize(&size)) return true;
    // A larger file would be read whole (gigabytes of it, every time it was
    // asked for) only to be refused by the decoder.
    const uint64_t largest = LargestFile();
    if (size <= largest) return true;
    why = PlatformPictureFileTooLarge(largest);
    return false;
}

IDirect3DTexture9* CKTextureManager::GetTexture(const std::string& name) {
    auto it = m_Textures.find(name);
    if (it != m_Textures.end() && (it->second || name == kVideo)) return it->second;
    if (m_FailedTextures.count(name)) return nullptr;
    const std::string path = TexturePath(name);
    CKFileReader reader(path, false);
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = E_FAIL;
    std::string why;
    if (m_pDevice && FitsTheDevice(reader, why) && SUCCEEDED(reader.Load()) && reader.GetSize() > 0) {
        // The texture reads its file again whenever it decodes it (first
        // drawn, after an eviction) rather than holding a copy: the screens
        // name far more pictures than are ever on screen at once.
        hr = PlatformCreateTextureFromRereadableFile(m_pDevice, reader.GetData(), reader.GetSize(),
                                                     ReadAgain(path), &texture);
        if (FAILED(hr)) why = PlatformGetLastTextureRefusal();
    }
    if (FAILED(hr) || !texture) {
        m_FailedTextures.insert(name);
        LogRefusal(path, why);
        return nullptr;
    }
    m_Textures[name] = texture;
    return texture;
}

IDirect3DCubeTexture9* CKTextureManager::GetCubeTexture(const std::string& name) {
    auto it = m_CubeTextures.find(name);
    if (it != m_CubeTextures.end() && it->second) return it->second;
    if (m_FailedCubeTextures.count(name)) return nullptr;
    const std::string path = TexturePath(name);
    IDirect3DCubeTexture9* texture = nullptr;
    HRESULT hr = E_FAIL;
    std::string why;
    if (m_pDevice && FitsTheDevice(CKFileReader(path, false), why)) {
        hr = D3DXCreateCubeTextureFromFileA(m_pDevice, path.c_str(), &texture);
        if (FAILED(hr)) why = PlatformGetLastTextureRefusal();
    }
    if (FAILED(hr) || !texture) {
        m_FailedCubeTextures.insert(name);
        LogRefusal(path, why);
        return nullptr;
    }
    m_CubeTextures[name] = texture;
    return texture;
}

void CKTextureManager::SetVideoTexture(IDirect3DTexture9* texture) { m_Textures[kVideo] = texture; }
