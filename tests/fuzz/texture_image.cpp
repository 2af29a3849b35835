// Texture images (DDS, TGA, PNG, BMP, DIB, JPEG, PPM/PGM, HDR) decoded into a texture of the
// recording device, in the formats the engine asks for.
#include <cstddef>
#include <cstdint>

#include "platform/graphics/D3DX9.h"
#include "tests/platform/graphics/FakeD3D9.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static IDirect3DDevice9* device = fake::MakeDevice();
    fake::TheWorld().calls.clear();
    for (D3DFORMAT format : {D3DFMT_UNKNOWN, D3DFMT_R5G6B5}) {
        IDirect3DTexture9* texture = nullptr;
        if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(device, data, (UINT)size, D3DX_DEFAULT, D3DX_DEFAULT,
                                                          D3DX_DEFAULT, 0, format, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                          D3DX_DEFAULT, 0, nullptr, nullptr, &texture)))
            texture->Release();
    }
    return 0;
}
