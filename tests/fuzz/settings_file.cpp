// The settings reader with its repair on arbitrary bytes: every value the
// game then runs with is one it can use, and the text written back reads as
// the same settings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/loader/KLoader.h"

namespace {
bool Usable(const ConfigBlock& c) {
    auto unit = [](float v) { return v >= 0.0f && v <= 1.0f; };
    return c.ScreenWidth >= 1 && c.ScreenWidth <= kMaxScreenSide && c.ScreenHeight >= 1 &&
           c.ScreenHeight <= kMaxScreenSide && (c.BitsPerPixel == 16 || c.BitsPerPixel == 24 || c.BitsPerPixel == 32) &&
           (c.Channels == 1 || c.Channels == 2) && c.Frequency >= kMinFrequency && c.Frequency <= kMaxFrequency &&
           (c.BitRate == 8 || c.BitRate == 16) && unit(c.MusicVolume) && unit(c.SoundVolume) && unit(c.Mouse) &&
           !std::isnan(c.MotionBlur) && c.MotionBlur <= kMaxMotionBlur && (c.FullScreen == 0 || c.FullScreen == 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CKLoader loader;
    ResetLog();  // the repairs' lines would pile up over the run
    g_Config = kDefaultConfig;
    loader.ReadConfig(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    if (!Usable(g_Config)) __builtin_trap();
    // What the exit writes is read back to the same settings.
    const std::string written = CKLoader::FormatConfig();
    const ConfigBlock first = g_Config;
    g_Config = kDefaultConfig;
    loader.ReadConfig(written.data(), static_cast<uint32_t>(written.size()));
    if (!Usable(g_Config) || CKLoader::FormatConfig() != written) __builtin_trap();
    if (g_Config.ScreenWidth != first.ScreenWidth || g_Config.Frequency != first.Frequency) __builtin_trap();
    return 0;
}
