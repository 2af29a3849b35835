// TGA pictures whose pixels are 15- or 16-bit colours (A1R5G5B5), true
// colour or through a colour map of such entries, plain or run-length
// encoded. The general image decoder reads these as RGB and drops the alpha
// bit, so D3DX texture loading decodes them here instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum class TgaResult {
    NotHandled,  // not a TGA of 15- or 16-bit colours: for the general decoder
    Decoded,
    Invalid,  // such a TGA, but unusable (too large, an empty colour map, cut short)
};

// Decodes into RGBA8 rows, top row first. The alpha bit counts only when the
// pixels are 16 bits wide and the image descriptor declares alpha bits;
// otherwise every pixel is opaque and hasAlpha is false. A cut file, whose
// pixels are not all there, is Invalid.
TgaResult DecodeTga16(const uint8_t* data, size_t size, int maxSide, int& width, int& height,
                      std::vector<uint8_t>& rgba, bool& hasAlpha);
