// The settings record, read from and written to "quillmar.cfg".
#pragma once
#include <cstdint>

struct ConfigBlock {
    int32_t ScreenWidth = 640;
    int32_t ScreenHeight = 480;
    uint8_t FullScreen = 0;
    int32_t BitsPerPixel = 16;
    int32_t Channels = 2;
    int32_t Frequency = 22050;
    int32_t BitRate = 8;
    float MusicVolume = 0.5f;
    float SoundVolume = 0.5f;
    float MotionBlur = 0.0f;
    int32_t Difficulty = 0;
    int32_t UseMouse = 1;
    int32_t TwoPlayers = 0;
    int32_t AllLevels = 0;
    float Mouse = 0.5f;

    // constexpr, so g_Config holds its defaults before any code runs.
    constexpr ConfigBlock() = default;
};

// The built-in defaults (640 x 480 windowed, 16 bits, 2 x 22050 Hz 8-bit,
// volumes 0.5, no blur, mouse 0.5, player 1 on the mouse, one player).
extern const ConfigBlock kDefaultConfig;
extern ConfigBlock g_Config;

// Puts back the default of every setting that no device can work with
// (a size of 0 or less, a colour depth other than 16, 24 or 32, a channel
// count other than 1 or 2, a sample rate no sound device takes, bits per
// sample other than 8 or 16), logging one line for each. Returns how many
// settings were replaced.
int FixUnusableSettings(ConfigBlock& config);
