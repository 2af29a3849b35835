// D3DX texture loading: pictures decoded to RGBA8 (platform/graphics/TextureImage.h),
// converted to the texture's format, with the mip levels the file holds and
// a box-filtered chain below them. On the OpenGL device the texture keeps
// the file and makes its levels when they are wanted: a PNG is decoded when
// first drawn, the lower levels only when a sampler with a mip filter reads
// them, and all of it again after an eviction.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "platform/graphics/D3D9GLDevice.h"
#include "platform/graphics/D3DX9.h"
#include "platform/graphics/TextureImage.h"
#include "platform/system/Win32File.h"

namespace {

Image Resample(const Image& src, int w, int h) {
    Image out;
    out.width = w;
    out.height = h;
    out.rgba.resize((size_t)w * h * 4);
    for (int y = 0; y < h; y++) {
        int sy = (int)((long long)y * src.height / h);
        for (int x = 0; x < w; x++) {
            int sx = (int)((long long)x * src.width / w);
            std::memcpy(&out.rgba[((size_t)y * w + x) * 4], &src.rgba[((size_t)sy * src.width + sx) * 4], 4);
        }
    }
    return out;
}

Image Crop(const Image& src, int x0, int y0, int w, int h) {
    Image out;
    out.width = w;
    out.height = h;
    out.rgba.resize((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        std::memcpy(&out.rgba[(size_t)y * w * 4], &src.rgba[((size_t)(y0 + y) * src.width + x0) * 4], (size_t)w * 4);
    return out;
}

// The next mip level: each texel the mean of up to 2 x 2 texels.
Image HalfSize(const Image& src) {
    Image out;
    out.width = std::max(1, src.width / 2);
    out.height = std::max(1, src.height / 2);
    out.rgba.resize((size_t)out.width * out.height * 4);
    for (int y = 0; y < out.height; y++) {
        for (int x = 0; x < out.width; x++) {
            int sum[4] = {0, 0, 0, 0}, count = 0;
            for (int dy = 0; dy < 2; dy++) {
                for (int dx = 0; dx < 2; dx++) {
                    int sx = std::min(src.width - 1, x * 2 + dx), sy = std::min(src.height - 1, y * 2 + dy);
                    const uint8_t* p = &src.rgba[((size_t)sy * src.width + sx) * 4];
                    for (int c = 0; c < 4; c++) sum[c] += p[c];
                    count++;
                }
            }
            uint8_t* d = &out.rgba[((size_t)y * out.width + x) * 4];
            for (int c = 0; c < 4; c++) d[c] = (uint8_t)((sum[c] + count / 2) / count);
        }
    }
    return out;
}

// Writes one row of RGBA8 pixels in a Direct3D colour format.
bool WriteRow(const uint8_t* rgba, int width, D3DFORMAT format, uint8_t* dst) {
    for (int x = 0; x < width; x++) {
        uint32_t r = rgba[x * 4], g = rgba[x * 4 + 1], b = rgba[x * 4 + 2], a = rgba[x * 4 + 3];
        switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: {
            uint32_t v = (a << 24) | (r << 16) | (g << 8) | b;
            if (format == D3DFMT_X8R8G8B8) v |= 0xff000000u;
            std::memcpy(dst + x * 4, &v, 4);
            break;
        }
        case D3DFMT_R5G6B5: {
            uint16_t v = (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            std::memcpy(dst + x * 2, &v, 2);
            break;
        }
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: {
            uint32_t alpha = format == D3DFMT_X1R5G5B5 ? 1 : (a >= 128 ? 1 : 0);
            uint16_t v = (uint16_t)((alpha << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
            std::memcpy(dst + x * 2, &v, 2);
            break;
        }
        case D3DFMT_A4R4G4B4: {
            uint16_t v = (uint16_t)(((a >> 4) << 12) | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
            std::memcpy(dst + x * 2, &v, 2);
            break;
        }
        case D3DFMT_A8: dst[x] = (uint8_t)a; break;
        default: return false;
        }
    }
    return true;
}

bool SupportedFormat(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8: return true;
    default: return false;
    }
}

int FullChain(int w, int h) {
    int levels = 1;
    while (w > 1 || h > 1) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        levels++;
    }
    return levels;
}

void ApplyColorKey(Image& img, D3DCOLOR key) {
    if (key == 0) return;
    uint8_t ka = (uint8_t)(key >> 24), kr = (uint8_t)(key >> 16), kg = (uint8_t)(key >> 8), kb = (uint8_t)key;
    for (size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
        uint8_t* p = &img.rgba[i];
        if (p[0] == kr && p[1] == kg && p[2] == kb && p[3] == ka) p[0] = p[1] = p[2] = p[3] = 0;
    }
}


// The texture format for a picture when the caller leaves it to the file:
// the file's own where the device has it (a 16-bit DDS stays 16-bit),
// otherwise 32 bits with or without alpha. A colour key needs alpha.
D3DFORMAT FormatForPicture(D3DFORMAT fileFormat, bool hasAlpha, D3DCOLOR colorKey) {
    if (colorKey) return D3DFMT_A8R8G8B8;
    if (SupportedFormat(fileFormat)) return fileFormat;
    return hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

bool IsBlockCompressed(D3DFORMAT f) {
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// Why the last picture was refused. The bytes come without their file's
// name, so nothing is printed here: the caller that read the file asks
// (PlatformGetLastTextureRefusal) and reports it with the name.
std::string g_LastRefusal;
void ReportRefusal(const std::string& why) { g_LastRefusal = why.empty() ? "not a picture read here" : why; }

// Decodes a picture file; a refused file keeps why.
bool DecodeLogged(const void* data, size_t size, TexturePicture& picture) {
    std::string why;
    if (DecodeTextureImage(data, size, picture, why)) return true;
    ReportRefusal(why);
    return false;
}

// What a decoded file becomes: the colour key applied to every level; at
// another size than the file's, the picture resampled and the file's own
// smaller levels dropped, as they belong to its size.
void Prepare(TexturePicture& picture, D3DCOLOR colorKey, int w, int h) {
    std::vector<Image>& levels = picture.levels;
    for (Image& level : levels) ApplyColorKey(level, colorKey);
    if (w != levels[0].width || h != levels[0].height) {
        levels.resize(1);
        levels[0] = Resample(levels[0], w, h);
    }
}

// Writes levels [first, last]: the picture's own levels, then each level
// made from the one above. The last level's decoded pixels are given up
// before its upload, which copies them once more.
HRESULT WriteLevels(IDirect3DTexture9* tex, std::vector<Image>& file, D3DFORMAT format, int first, int last) {
    Image made;
    for (int l = 0; l <= last; l++) {
        if ((size_t)l >= file.size()) made = HalfSize((size_t)l == file.size() ? file.back() : made);
        if (l < first) continue;
        Image& level = (size_t)l < file.size() ? file[(size_t)l] : made;
        D3DLOCKED_RECT lr;
        HRESULT hr = tex->LockRect((UINT)l, &lr, nullptr, 0);
        if (FAILED(hr)) return hr;
        for (int y = 0; y < level.height; y++)
            WriteRow(&level.rgba[(size_t)y * level.width * 4], level.width, format,
                     static_cast<uint8_t*>(lr.pBits) + (size_t)y * lr.Pitch);
        if (l == last) std::vector<uint8_t>().swap(level.rgba);
        tex->UnlockRect((UINT)l);
    }
    return S_OK;
}

// The file behind a texture of the OpenGL device: a copy of its bytes, or
// how to read them again.
class FileSource final : public qmgl::TextureSource {
public:
    FileSource(const void* data, UINT size, std::unique_ptr<PlatformPictureFile> file, D3DFORMAT format,
               D3DCOLOR colorKey, int w, int h)
        : m_File(std::move(file)), m_Format(format), m_ColorKey(colorKey), m_Width(w), m_Height(h) {
        if (!m_File) m_Bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    bool Fill(IDirect3DTexture9* texture, int first, int last) override {
        std::vector<uint8_t> read;
        if (m_File && !m_File->Read(read)) {
            ReportRefusal("the file can no longer be read");
            return false;
        }
        const std::vector<uint8_t>& bytes = m_File ? read : m_Bytes;
        TexturePicture picture;
        if (!DecodeLogged(bytes.data(), bytes.size(), picture)) {
            if (m_File) m_File->Refused(g_LastRefusal);
            return false;
        }
        std::vector<uint8_t>().swap(read);
        Prepare(picture, m_ColorKey, m_Width, m_Height);
        return SUCCEEDED(WriteLevels(texture, picture.levels, m_Format, first, last));
    }
    bool Unchanged() override { return !m_File || m_File->Unchanged(); }

private:
    std::unique_ptr<PlatformPictureFile> m_File;
    std::vector<uint8_t> m_Bytes;
    D3DFORMAT m_Format;
    D3DCOLOR m_ColorKey;
    int m_Width, m_Height;
};

// What a picture file holds, the whole file checked against its header so
// that a cut or damaged file is refused now rather than when first drawn.
// A picture decoded when first drawn (PNG) gives its size and alpha alone
// (levels left empty); any other is decoded now.
bool Probe(const void* data, UINT size, int& w, int& h, TexturePicture& picture) {
    if (!data || size == 0 || size > 0x7fffffffu) return false;
    ImageHeader header;
    std::string why;
    if (!CheckTextureImage(data, size, header, why)) {
        ReportRefusal(why);
        return false;
    }
    if (!header.decodedWhenDrawn) {
        if (!DecodeLogged(data, size, picture)) return false;
        w = picture.levels[0].width;
        h = picture.levels[0].height;
        return true;
    }
    w = header.width;
    h = header.height;
    picture.hasAlpha = header.hasAlpha;
    picture.format = header.format;
    return true;
}

// D3DXCreateTextureFromFileInMemoryEx; on the OpenGL device the texture's
// source reads the file again through `file` when there is one.
HRESULT CreateTextureFromFile(IDirect3DDevice9* device, const void* data, UINT dataSize, UINT width, UINT height,
                              UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, D3DCOLOR colorKey,
                              D3DXIMAGE_INFO* srcInfo, std::unique_ptr<PlatformPictureFile> file,
                              IDirect3DTexture9** texture) {
    if (!device || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    g_LastRefusal.clear();
    TexturePicture picture;
    int imgW = 0, imgH = 0;
    if (!Probe(data, dataSize, imgW, imgH, picture)) return D3DXERR_INVALIDDATA;
    if (srcInfo) {
        srcInfo->Width = (UINT)imgW;
        srcInfo->Height = (UINT)imgH;
        srcInfo->Depth = 1;
        srcInfo->MipLevels = picture.levels.empty() ? 1 : (UINT)picture.levels.size();
        srcInfo->Format = picture.format;
        srcInfo->ResourceType = D3DRTYPE_TEXTURE;
        srcInfo->ImageFileFormat = 0;
    }
    if (format == D3DFMT_UNKNOWN) format = FormatForPicture(picture.format, picture.hasAlpha, colorKey);
    // The device keeps no compressed texels: a compressed format asked for
    // holds the same picture decoded, with its alpha.
    if (IsBlockCompressed(format)) format = D3DFMT_A8R8G8B8;
    if (!SupportedFormat(format)) return D3DERR_INVALIDCALL;
    int w = (width == D3DX_DEFAULT || width == 0) ? imgW : (int)std::min<UINT>(width, kMaxImageSide);
    int h = (height == D3DX_DEFAULT || height == 0) ? imgH : (int)std::min<UINT>(height, kMaxImageSide);
    const int chain = FullChain(w, h);
    const int levels =
        (mipLevels == D3DX_DEFAULT || mipLevels == 0 || mipLevels >= (UINT)chain) ? chain : (int)mipLevels;
    IDirect3DTexture9* tex = nullptr;
    HRESULT hr;
    auto* gl = dynamic_cast<qmgl::GLDevice*>(device);
    if (gl && pool == D3DPOOL_MANAGED && !(usage & D3DUSAGE_RENDERTARGET)) {
        hr = gl->CreateTextureFromSource(
            (UINT)w, (UINT)h, (UINT)levels, usage, format, pool,
            std::make_unique<FileSource>(data, dataSize, std::move(file), format, colorKey, w, h), &tex);
        if (FAILED(hr)) return hr;
        // A picture decoded already gives its first level now.
        if (!picture.levels.empty()) {
            Prepare(picture, colorKey, w, h);
            static_cast<qmgl::GLTexture*>(tex)->FillWith(
                1, [&] { return SUCCEEDED(WriteLevels(tex, picture.levels, format, 0, 0)); });
        }
        *texture = tex;
        return S_OK;
    }
    if (picture.levels.empty() && !DecodeLogged(data, dataSize, picture)) return D3DXERR_INVALIDDATA;
    Prepare(picture, colorKey, w, h);
    hr = device->CreateTexture((UINT)w, (UINT)h, (UINT)levels, usage, format, pool, &tex, nullptr);
    if (FAILED(hr)) return hr;
    hr = WriteLevels(tex, picture.levels, format, 0, levels - 1);
    if (FAILED(hr)) {
        tex->Release();
        return hr;
    }
    *texture = tex;
    return S_OK;
}

}  // namespace

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT dataSize, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                            PALETTEENTRY* palette, IDirect3DTexture9** texture) {
    return CreateTextureFromFile(device, data, dataSize, width, height, mipLevels, usage, format, pool, colorKey,
                                 srcInfo, nullptr, texture);
}

HRESULT PlatformCreateTextureFromRereadableFile(IDirect3DDevice9* device, const void* data, UINT dataSize,
                                                std::unique_ptr<PlatformPictureFile> file,
                                                IDirect3DTexture9** texture) {
    return CreateTextureFromFile(device, data, dataSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                 D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0, nullptr, std::move(file), texture);
}

const char* PlatformGetLastTextureRefusal() { return g_LastRefusal.c_str(); }

uint64_t PlatformLargestPictureFile(uint32_t side) {
    // Headers, metadata and a file's own padding: the cube map of the
    // largest side with all its levels is a few bytes over 32 a texel.
    constexpr uint64_t kRoomForHeaders = 64 << 10;
    const uint64_t edge = std::min<uint64_t>(side, kMaxImageSide);
    return edge * edge * 32 + kRoomForHeaders;
}

std::string PlatformPictureFileTooLarge(uint64_t bound) {
    return "larger than " + std::to_string(bound) + " bytes, more than any picture the device can hold takes";
}

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT dataSize,
                                          IDirect3DTexture9** texture) {
    return D3DXCreateTextureFromFileInMemoryEx(device, data, dataSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                               D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                               nullptr, texture);
}

namespace {

// The six faces of a cube map from one flat picture: six squares side by
// side or stacked, or else the picture made square on every face.
std::vector<Image> FacesOfFlatPicture(const Image& img) {
    std::vector<Image> faces(6);
    if (img.width == img.height * 6) {
        for (int i = 0; i < 6; i++) faces[(size_t)i] = Crop(img, i * img.height, 0, img.height, img.height);
    } else if (img.height == img.width * 6) {
        for (int i = 0; i < 6; i++) faces[(size_t)i] = Crop(img, 0, i * img.width, img.width, img.width);
    } else {
        const int edge = std::min(img.width, img.height);
        const Image square = Resample(img, edge, edge);
        for (Image& face : faces) face = square;
    }
    return faces;
}

// Writes every level of one face: the file's own levels of it
// (fileLevels[0 .. count - 1]), then each level made from the one above.
HRESULT WriteCubeFace(IDirect3DCubeTexture9* cube, int face, const Image* fileLevels, int count, int levels,
                      D3DFORMAT format) {
    Image made;
    for (int l = 0; l < levels; l++) {
        if (l >= count) made = HalfSize(l == count ? fileLevels[count - 1] : made);
        const Image& level = l < count ? fileLevels[l] : made;
        D3DLOCKED_RECT lr;
        const HRESULT hr = cube->LockRect((D3DCUBEMAP_FACES)face, (UINT)l, &lr, nullptr, 0);
        if (FAILED(hr)) return hr;
        for (int y = 0; y < level.height; y++)
            WriteRow(&level.rgba[(size_t)y * level.width * 4], level.width, format,
                     static_cast<uint8_t*>(lr.pBits) + (size_t)y * lr.Pitch);
        cube->UnlockRect((D3DCUBEMAP_FACES)face, (UINT)l);
    }
    return S_OK;
}

// Reads a file whole, up to limit bytes; tooLarge is set (and nothing
// kept) for a longer one, found from its size where the file can tell it.
bool ReadWholeFile(const char* path, uint64_t limit, std::vector<uint8_t>& bytes, bool& tooLarge) {
    tooLarge = false;
    FILE* f = PlatformOpenFile(path, "rb");
    if (!f) return false;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        tooLarge = size > 0 && (uint64_t)size > limit;
        std::rewind(f);
    }
    uint8_t buf[65536];
    size_t n;
    while (!tooLarge && (n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.insert(bytes.end(), buf, buf + n);
        tooLarge = bytes.size() > limit;
    }
    std::fclose(f);
    if (tooLarge) std::vector<uint8_t>().swap(bytes);
    return true;
}

}  // namespace

// A DDS cube map gives its six faces with their mip levels; any other
// picture is cut into faces (FacesOfFlatPicture). The chain is completed
// below the file's own levels.
HRESULT D3DXCreateCubeTextureFromFileA(IDirect3DDevice9* device, const char* path, IDirect3DCubeTexture9** texture) {
    if (!device || !path || !texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    g_LastRefusal.clear();
    D3DCAPS9 caps{};
    const uint64_t limit =
        PlatformLargestPictureFile(SUCCEEDED(device->GetDeviceCaps(&caps))
                                       ? std::min<uint32_t>(caps.MaxTextureWidth, caps.MaxTextureHeight)
                                       : (uint32_t)kMaxImageSide);
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
    if (!ReadWholeFile(path, limit, bytes, tooLarge)) return D3DERR_NOTFOUND;
    if (tooLarge) {
        ReportRefusal(PlatformPictureFileTooLarge(limit));
        return D3DXERR_INVALIDDATA;
    }
    TexturePicture picture;
    std::string why;
    if (!DecodeTextureImage(bytes.data(), bytes.size(), picture, why, true)) {
        ReportRefusal(why);
        return D3DXERR_INVALIDDATA;
    }
    std::vector<Image> faces = picture.faces == 6 ? std::move(picture.levels) : FacesOfFlatPicture(picture.levels[0]);
    const int fileLevels = (int)faces.size() / 6;
    const int edge = faces[0].width;
    const D3DFORMAT format = picture.faces == 6 ? FormatForPicture(picture.format, picture.hasAlpha, 0)
                                               : picture.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    const int levels = FullChain(edge, edge);
    IDirect3DCubeTexture9* cube = nullptr;
    HRESULT hr = device->CreateCubeTexture((UINT)edge, (UINT)levels, 0, format, D3DPOOL_MANAGED, &cube, nullptr);
    if (FAILED(hr)) return hr;
    for (int face = 0; face < 6; face++) {
        hr = WriteCubeFace(cube, face, &faces[(size_t)(face * fileLevels)], fileLevels, levels, format);
        if (FAILED(hr)) {
            cube->Release();
            return hr;
        }
    }
    *texture = cube;
    return S_OK;
}
