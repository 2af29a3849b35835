// The font file reader, and drawing and measuring every byte with the font
// it built.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KFont.h"
#include "tests/fuzz/FuzzScratch.h"

// Runs once before any input, so the scratch setup it makes is shared by every run.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzscratch::Enter(argc, argv, "qm_fuzz_font");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int runs = 0;
    // Every 500th input empties the log, which would otherwise grow without end over a long run.
    if (++runs % 500 == 0) ResetLog();
    // ReadFont takes the bytes with fixed file names and returns null when it refuses them; the
    // unique_ptr frees a built font on every path.
    std::unique_ptr<CKFont> font(
        CKLoader::ReadFont(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), "fuzz.fnt", "fuzz.tga",
                           "font.fx", 1));
    if (!font) return 0;
    std::string all;
    // All 256 byte values, zero included, so every character is both measured and drawn.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    font->GetTextWidth(all);
    font->BeginText();
    font->DrawText(3.5f, 7.25f, all);
    font->EndText();
    font->Update(0.0f);
    g_Graphics.Render();
    return 0;
}
