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

// The largest side of a window (and back buffer) the display layer creates.
constexpr int32_t kMaxScreenSide = 16384;
// The sample rates the sound layer's primary buffer takes, in Hz.
constexpr int32_t kMinFrequency = 100;
constexpr int32_t kMaxFrequency = 200000;
// The largest motion blur: the blur quad's alpha, (1 - MotionBlur) x 255,
// stays at least 1, so the picture never freezes into the last frame.
constexpr float kMaxMotionBlur = 0.99f;
// The largest settings file read: the game writes about 250 bytes, so one
// far larger is no settings file, and is refused before it is read.
constexpr uint32_t kMaxSettingsFileSize = 1u << 20;

// Repairs what a hand-edited file may hold and the game cannot use, logging
// one line for each: a screen side outside 1..kMaxScreenSide (both sides
// then take the default size), a colour depth other than 16, 24 or 32, a
// channel count other than 1 or 2, a sample rate the sound layer refuses,
// bits per sample other than 8 or 16 take their defaults; the volumes and
// the mouse sensitivity are held to 0..1 and the motion blur to at most
// kMaxMotionBlur, a value that is no number taking its default. Returns how
// many settings were changed.
int FixUnusableSettings(ConfigBlock& config);
