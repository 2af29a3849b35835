// Loads every texture the engine draws with, once, by exact file name, and
// keeps it until shutdown. The name "video" is reserved for the texture the
// video player registers.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include "platform/graphics/D3D9.h"

class CKFileReader;

class CKTextureManager {
public:
    explicit CKTextureManager(IDirect3DDevice9* device);
    virtual ~CKTextureManager();

    // The cached texture, loaded from "Data\Textures\<name>" on first use;
    // null when it cannot be loaded. A name that failed is logged once and
    // not tried again for the rest of the run: the renderer asks for every
    // batch's texture every frame, and a missing or damaged picture read
    // and decoded again each time would stall every frame. "video" yields
    // null until the video player has registered its texture.
    IDirect3DTexture9* GetTexture(const std::string& name);
    IDirect3DCubeTexture9* GetCubeTexture(const std::string& name);
    // Makes texture the "video" entry; the previous one is not released
    // (the video player owns it).
    void SetVideoTexture(IDirect3DTexture9* texture);

    // Entries held, the "video" entry included.
    size_t GetTextureCount() const { return m_Textures.size(); }
    size_t GetCubeTextureCount() const { return m_CubeTextures.size(); }

private:
    // Whether the file of a texture, flat or cube map, may be read whole,
    // found from its size alone; why not when it may not.
    bool FitsTheDevice(const CKFileReader& file, std::string& why) const;
    // The most bytes a picture file of the device's largest texture takes.
    uint64_t LargestFile() const;

    std::set<std::string> m_FailedTextures;
    std::set<std::string> m_FailedCubeTextures;
    std::map<std::string, IDirect3DTexture9*> m_Textures;
    std::map<std::string, IDirect3DCubeTexture9*> m_CubeTextures;
    IDirect3DDevice9* m_pDevice;
};
