// Texture images (DDS, TGA, PNG, BMP, DIB, JPEG, PPM/PGM, PFM, HDR) through
// the format table: checked and decoded, and made into a texture of the
// recording device in the formats the engine asks for. A picture decoded
// only when first drawn (PNG) must decode once its check accepted it: the
// texture was made on the check's word.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/graphics/D3DX9.h"
#include "platform/graphics/TextureImage.h"
#include "tests/platform/graphics/FakeD3D9.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static IDirect3DDevice9* device = fake::MakeDevice();
    fake::TheWorld().calls.clear();
    ImageHeader header;
    TexturePicture picture;
    std::string why;
    const bool checked = CheckTextureImage(data, size, header, why);
    const bool decoded = DecodeTextureImage(data, size, picture, why, true);
    if (checked && header.decodedWhenDrawn && !decoded) __builtin_trap();
    if (decoded && picture.levels.size() % (size_t)picture.faces != 0) __builtin_trap();
    for (D3DFORMAT format : {D3DFMT_UNKNOWN, D3DFMT_R5G6B5}) {
        IDirect3DTexture9* texture = nullptr;
        if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(device, data, (UINT)size, D3DX_DEFAULT, D3DX_DEFAULT,
                                                          D3DX_DEFAULT, 0, format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                          D3DX_DEFAULT, 0, nullptr, nullptr, &texture)))
            texture->Release();
    }
    return 0;
}
