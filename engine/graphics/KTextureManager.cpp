// The texture cache.
#include "engine/graphics/KTextureManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/core/KArchive.h"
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

// A texture's file as first read, held open and read again through that
// descriptor whenever the texture decodes its picture: a file deleted or
// replaced by a rename since still gives the same picture. A file changed
// in place (its size or modification time no longer those first seen) is
// not read again: the texture keeps the pixels it has decoded, and a
// decoding still wanted fails, logged. With no descriptor to spare, the
// bytes are kept in memory instead.
class TextureFile final : public PlatformPictureFile {
public:
    TextureFile(std::string path, CKOpenFile kept, const CKFileReader& reader)
        : m_Path(std::move(path)), m_File(std::move(kept)), m_Size(reader.GetSize()) {
        if (m_File.fd < 0 || ::fstat(m_File.fd, &m_Seen) != 0)
            m_Bytes.assign(reader.GetData(), reader.GetData() + reader.GetSize());
    }
    bool Read(std::vector<uint8_t>& bytes) override;
    bool Unchanged() override;
    void Refused(const std::string& why) override {
        Log("can't decode \"%s\" texture: %s\n", m_Path.c_str(), why.c_str());
    }

private:
    // Read through the descriptor, not from a copy.
    bool ViaFile() const { return m_Bytes.empty(); }
    bool Same() const;
    bool ReadHeld(std::vector<uint8_t>& bytes, std::string& why);

    std::string m_Path;
    CKOpenFile m_File;
    uint32_t m_Size;
    struct stat m_Seen {};
    std::vector<uint8_t> m_Bytes;
    bool m_ChangeLogged = false;
};

const char* const kChanged = "the file changed on disk after it was loaded";

bool TextureFile::Same() const {
    struct stat now {};
    return ::fstat(m_File.fd, &now) == 0 && now.st_size == m_Seen.st_size &&
           now.st_mtim.tv_sec == m_Seen.st_mtim.tv_sec && now.st_mtim.tv_nsec == m_Seen.st_mtim.tv_nsec;
}

bool TextureFile::Unchanged() {
    if (!ViaFile() || Same()) return true;
    if (!m_ChangeLogged) Log("\"%s\": %s; its decoded picture is kept\n", m_Path.c_str(), kChanged);
    m_ChangeLogged = true;
    return false;
}

bool TextureFile::Read(std::vector<uint8_t>& bytes) {
    if (!ViaFile()) {
        bytes = m_Bytes;
        return true;
    }
    // Checked again after the read: a change while reading is a change.
    std::string why;
    if (!Same() || !ReadHeld(bytes, why) || !Same()) {
        Refused(why.empty() ? kChanged : why);
        return false;
    }
    if (m_File.scrambled) Unscramble(bytes);
    return true;
}

// The bytes at the held offset; false when a read fails (why says how) or
// the file ends early (why left empty: it has changed).
bool TextureFile::ReadHeld(std::vector<uint8_t>& bytes, std::string& why) {
    bytes.resize(m_Size);
    for (size_t done = 0; done < m_Size;) {
        const ssize_t n = ::pread(m_File.fd, bytes.data() + done, m_Size - done, (off_t)(m_File.offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = std::string("reading it failed: ") + std::strerror(errno);
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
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
    CKOpenFile kept;
    IDirect3DTexture9* texture = nullptr;
    HRESULT hr = E_FAIL;
    std::string why;
    if (m_pDevice && FitsTheDevice(reader, why) && SUCCEEDED(reader.LoadKeepingOpen(kept)) && reader.GetSize() > 0) {
        // The texture reads its file again whenever it decodes it (first
        // drawn, after an eviction) rather than holding a copy: the screens
        // name far more pictures than are ever on screen at once.
        hr = PlatformCreateTextureFromRereadableFile(
            m_pDevice, reader.GetData(), reader.GetSize(),
            std::make_unique<TextureFile>(path, std::move(kept), reader), &texture);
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
    // A loose file that is there but does not open (a named pipe, no
    // permission) is logged with its reason, as a flat texture's is.
    const CKFileReader file(path, false);
    if (m_pDevice && FitsTheDevice(file, why) && ProbeLooseFile(file.GetPath())) {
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
