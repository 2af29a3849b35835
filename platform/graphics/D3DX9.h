// D3DX 9 as the engine uses it: the math (platform/graphics/D3DX9Math.h), textures
// decoded from memory (DDS, TGA, PNG, BMP, DIB, JPEG, PPM/PGM, PFM, HDR:
// platform/graphics/TextureImage.h), cube maps from a DDS cube map or one
// image file, and effects in our own effect language (docs/effects.md).
// Everything here works through the IDirect3DDevice9 interface only, so it
// runs on the recording device of the tests as well as on OpenGL.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "platform/graphics/D3D9.h"
#include "platform/graphics/D3DX9Math.h"

constexpr UINT D3DX_DEFAULT = 0xffffffffu;
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_BOX = 5;

#define MAKE_D3DXHRESULT(code) MAKE_HRESULT(1, 0x877, code)
constexpr HRESULT D3DXERR_CANNOTMODIFYINDEXBUFFER = MAKE_D3DXHRESULT(2900);
constexpr HRESULT D3DXERR_INVALIDDATA = MAKE_D3DXHRESULT(2905);

struct D3DXIMAGE_INFO {
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    int ImageFileFormat;
};
struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};

// Decodes an image held in memory into a new texture. Width / height
// D3DX_DEFAULT take the image's size (kept as it is: the device takes any
// size); mip levels D3DX_DEFAULT builds the full chain, taking the levels a
// DDS file holds and making the rest with a box filter. Format
// D3DFMT_UNKNOWN keeps a DDS file's own 16- or 32-bit format or A8 and
// otherwise gives A8R8G8B8 for images with alpha and X8R8G8B8 for the
// rest. DXT1 to DXT5 are decoded: a file's into A8R8G8B8 (X8R8G8B8 for
// DXT1 without transparent texels), one asked for into A8R8G8B8. A non-zero
// colour key turns that ARGB colour into transparent black. srcInfo (its
// Format the file's own) and palette may be null.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT dataSize,
                                            UINT width, UINT height, UINT mipLevels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                            D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                            PALETTEENTRY* palette, IDirect3DTexture9** texture);
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT dataSize,
                                          IDirect3DTexture9** texture);
// Why the last picture given to the two calls above was refused as a
// picture (a cut or damaged file, a size out of range), or "" when it was
// not. The bytes come without their file's name, so the caller that read
// the file reports it, naming the file.
const char* PlatformGetLastTextureRefusal();

// The most bytes a picture file may take on a device whose largest texture
// is side x side texels, flat or cube map alike: a larger one is refused
// unread (by the texture cache from its size, by the cube map call below),
// as no picture the device can hold needs it. The largest files read are a
// DDS cube map of 32-bit texels with all its levels (six faces, a third
// more for the levels: 32 bytes a texel of one face) and a float PFM (12).
uint64_t PlatformLargestPictureFile(uint32_t side);
// The reason such a file is refused, naming the bound.
std::string PlatformPictureFileTooLarge(uint64_t bound);
// A picture file that a texture reads again each time it decodes it.
class PlatformPictureFile {
public:
    virtual ~PlatformPictureFile() = default;
    // The file's bytes as they were when the texture was made; false (the
    // reader reporting why) when they can no longer be had.
    virtual bool Read(std::vector<uint8_t>& bytes) = 0;
    // Whether Read would still give those bytes: a texture whose file has
    // changed keeps its decoded pixels rather than give up ones it could
    // not make again.
    virtual bool Unchanged() = 0;
    // The bytes read were refused as a picture: why.
    virtual void Refused(const std::string& why) = 0;
};
// D3DXCreateTextureFromFileInMemory for a file that can be read again. On
// the OpenGL device the texture keeps `file` instead of a copy of the
// bytes and reads it each time it decodes the picture (when first drawn,
// again after an eviction): the files of every picture a screen names are
// not held in memory beside the pixels. A file that can no longer be read
// leaves the texture transparent black, as damaged pixels do. Other
// devices take the bytes as D3DXCreateTextureFromFileInMemory does.
HRESULT PlatformCreateTextureFromRereadableFile(IDirect3DDevice9* device, const void* data, UINT dataSize,
                                                std::unique_ptr<PlatformPictureFile> file,
                                                IDirect3DTexture9** texture);

// A cube map from one image file on disk (the path goes through the file
// layer's name mapping): a DDS cube map gives its six faces and their
// levels; any other image is either a horizontal cross-free strip
// of six square faces (width = 6 x height: +X, -X, +Y, -Y, +Z, -Z), a
// vertical strip (height = 6 x width), or any other picture, which is put
// on all six faces. Why a file was refused as a picture is kept for
// PlatformGetLastTextureRefusal, as for the calls above.
HRESULT D3DXCreateCubeTextureFromFileA(IDirect3DDevice9* device, const char* path,
                                       IDirect3DCubeTexture9** texture);

// ---- Effects ---------------------------------------------------------------
// A handle is either a name (any string) or a handle returned by the
// effect itself; both are accepted everywhere a handle is.
typedef const char* D3DXHANDLE;

struct D3DXMACRO {
    const char* Name;
    const char* Definition;
};
class ID3DXInclude;
class ID3DXEffectPool;

class ID3DXBuffer : public IUnknown {
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

constexpr DWORD D3DXFX_DONOTSAVESTATE = 0x00000001;

class ID3DXEffect : public IUnknown {
public:
    virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) = 0;
    virtual D3DXHANDLE GetTechniqueByName(const char* name) = 0;
    virtual D3DXHANDLE GetTechnique(UINT index) = 0;
    // The first valid technique after `previous` (null: from the first).
    // S_FALSE with a null result when there is none.
    virtual HRESULT FindNextValidTechnique(D3DXHANDLE previous, D3DXHANDLE* technique) = 0;
    virtual HRESULT ValidateTechnique(D3DXHANDLE technique) = 0;
    virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
    virtual D3DXHANDLE GetCurrentTechnique() = 0;

    virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
    virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
    virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
    virtual HRESULT SetInt(D3DXHANDLE parameter, INT value) = 0;
    virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* matrix) = 0;
    virtual HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector) = 0;
    virtual HRESULT GetFloat(D3DXHANDLE parameter, float* value) = 0;

    // Begin saves every device state the technique's passes set (unless
    // D3DXFX_DONOTSAVESTATE) and End puts it back.
    virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
    virtual HRESULT BeginPass(UINT pass) = 0;
    // Sends parameters changed inside a pass to the device.
    virtual HRESULT CommitChanges() = 0;
    virtual HRESULT EndPass() = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
};

// Compiles effect text. On a syntax error the result is D3DXERR_INVALIDDATA
// and compilationErrors (when not null) receives the compiler's messages,
// "line N: what" one a line, as a NUL-terminated text buffer.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* srcData, UINT srcDataLen,
                         const D3DXMACRO* defines, ID3DXInclude* include, DWORD flags,
                         ID3DXEffectPool* pool, ID3DXEffect** effect, ID3DXBuffer** compilationErrors);
