// The image decoder behind the PNG, JPEG, BMP and TGA rows of the format
// table, compiled once for the layer, from memory, no larger than any
// texture the game could use. It is handed a file only after the row's own
// check: the release at hand reads zeros past the end of its buffer instead
// of failing, so a cut file would decode as a whole one. Radiance HDR is not
// compiled in: its reader there loops for ever on a run of length 0.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 4096
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "platform/graphics/ImageFormats.h"

bool DecodeWithStb(const uint8_t* data, size_t size, TexturePicture& out, std::string& why) {
    if (size > 0x7fffffffu) {
        why = "the file is too large";
        return false;
    }
    int w = 0, h = 0, n = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, (int)size, &w, &h, &n, 4);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        why = std::string("can't decode the pixels") + (reason ? std::string(" (") + reason + ")" : "");
        return false;
    }
    Image image;
    image.width = w;
    image.height = h;
    image.rgba.assign(pixels, pixels + (size_t)w * h * 4);
    stbi_image_free(pixels);
    out.levels.assign(1, std::move(image));
    out.hasAlpha = n == 2 || n == 4;
    out.format = out.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    return true;
}
