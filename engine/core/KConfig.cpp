/*
 * Holds the default settings and the live settings, and repairs unusable values in a ConfigBlock.
 * Each bad setting is logged and replaced, either by its default or, for the float settings, by
 * the nearest bound. FixUnusableSettings returns the number of settings it changed.
 */
#include "engine/core/KConfig.h"

#include <cmath>

#include "engine/core/KLog.h"

// constinit makes both constant-initialized, so they hold their values before any dynamic
// initializer runs. g_Config starts equal to the defaults.
constinit const ConfigBlock kDefaultConfig{};
constinit ConfigBlock g_Config{};

namespace {

int FixInt(int32_t& value, bool usable, int32_t fallback, const char* name) {
    // Returns 1 for a replaced value, so the caller can add up the repairs.
    if (usable) return 0;
    Log("Setting %s %d cannot be used, taking %d\n", name, value, fallback);
    value = fallback;
    return 1;
}

// Holds a float to [low, high]; no number at all takes the default.
int FixFloat(float& value, float low, float high, float fallback, const char* name) {
    float fixed = value;
    // NaN fails every comparison, so it must be caught first. For example, MusicVolume 1.5 becomes
    // 1.0, -0.2 becomes 0.0, and NaN takes the default.
    if (std::isnan(value))
        fixed = fallback;
    else if (value < low)
        fixed = low;
    else if (value > high)
        fixed = high;
    else
        return 0;
    Log("Setting %s %g cannot be used, taking %.2f\n", name, static_cast<double>(value),
        static_cast<double>(fixed));
    value = fixed;
    return 1;
}

// Refuses zero and negative sides as well as sides above kMaxScreenSide.
bool UsableSide(int32_t side) { return side > 0 && side <= kMaxScreenSide; }

}  // namespace

int FixUnusableSettings(ConfigBlock& c) {
    const ConfigBlock& d = kDefaultConfig;
    int fixed = 0;
    // A size is one choice: a side that cannot be made takes both back.
    if (!UsableSide(c.ScreenWidth) || !UsableSide(c.ScreenHeight)) {
        // Width 0 with height 600 gives the default width and the default height, not the default
        // width with 600.
        Log("Setting ScreenWidth %d ScreenHeight %d cannot be used, taking %d x %d\n", c.ScreenWidth,
            c.ScreenHeight, d.ScreenWidth, d.ScreenHeight);
        c.ScreenWidth = d.ScreenWidth;
        c.ScreenHeight = d.ScreenHeight;
        ++fixed;
    }
    fixed += FixInt(c.BitsPerPixel,
                    c.BitsPerPixel == 16 || c.BitsPerPixel == 24 || c.BitsPerPixel == 32,
                    d.BitsPerPixel, "BitsPerPixel");
    fixed += FixInt(c.Channels, c.Channels == 1 || c.Channels == 2, d.Channels, "Channels");
    fixed += FixInt(c.Frequency, c.Frequency >= kMinFrequency && c.Frequency <= kMaxFrequency, d.Frequency,
                    "Frequency");
    fixed += FixInt(c.BitRate, c.BitRate == 8 || c.BitRate == 16, d.BitRate, "BitRate");
    fixed += FixFloat(c.MusicVolume, 0.0f, 1.0f, d.MusicVolume, "MusicVolume");
    fixed += FixFloat(c.SoundVolume, 0.0f, 1.0f, d.SoundVolume, "SoundVolume");
    fixed += FixFloat(c.Mouse, 0.0f, 1.0f, d.Mouse, "Mouse");
    // A negative blur still blurs nothing away; only the top is held.
    fixed += FixFloat(c.MotionBlur, -INFINITY, kMaxMotionBlur, d.MotionBlur, "MotionBlur");
    // A replaced screen size counts once, however many of its sides were bad.
    return fixed;
}
