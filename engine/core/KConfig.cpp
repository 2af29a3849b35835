#include "engine/core/KConfig.h"

#include "engine/core/KLog.h"

constinit const ConfigBlock kDefaultConfig{};
constinit ConfigBlock g_Config{};

namespace {

bool UsableFrequency(int32_t hz) {
    switch (hz) {
        case 8000: case 11025: case 16000: case 22050:
        case 32000: case 44100: case 48000:
            return true;
        default:
            return false;
    }
}

int FixInt(int32_t& value, bool usable, int32_t fallback, const char* name) {
    if (usable) return 0;
    Log("Setting %s %d cannot be used, taking %d\n", name, value, fallback);
    value = fallback;
    return 1;
}

}  // namespace

int FixUnusableSettings(ConfigBlock& c) {
    const ConfigBlock& d = kDefaultConfig;
    int fixed = 0;
    fixed += FixInt(c.ScreenWidth, c.ScreenWidth > 0, d.ScreenWidth, "ScreenWidth");
    fixed += FixInt(c.ScreenHeight, c.ScreenHeight > 0, d.ScreenHeight, "ScreenHeight");
    fixed += FixInt(c.BitsPerPixel,
                    c.BitsPerPixel == 16 || c.BitsPerPixel == 24 || c.BitsPerPixel == 32,
                    d.BitsPerPixel, "BitsPerPixel");
    fixed += FixInt(c.Channels, c.Channels == 1 || c.Channels == 2, d.Channels, "Channels");
    fixed += FixInt(c.Frequency, UsableFrequency(c.Frequency), d.Frequency, "Frequency");
    fixed += FixInt(c.BitRate, c.BitRate == 8 || c.BitRate == 16, d.BitRate, "BitRate");
    return fixed;
}
