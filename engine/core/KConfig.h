// The settings record, read from and written to "quillmar.cfg".
#pragma once
#include <cstdint>

struct ConfigBlock {
    int32_t ScreenWidth;
    int32_t ScreenHeight;
    uint8_t FullScreen;
    int32_t BitsPerPixel;
    int32_t Channels;
    int32_t Frequency;
    int32_t BitRate;
    float MusicVolume;
    float SoundVolume;
    float MotionBlur;
    int32_t Difficulty;
    int32_t UseMouse;
    int32_t TwoPlayers;
    int32_t AllLevels;
    float Mouse;

    ConfigBlock();
};

// The built-in defaults (640 x 480 windowed, 16 bits, 2 x 22050 Hz 8-bit,
// volumes 0.5, no blur, mouse 0.5, player 1 on the mouse, one player).
extern const ConfigBlock kDefaultConfig;
extern ConfigBlock g_Config;
