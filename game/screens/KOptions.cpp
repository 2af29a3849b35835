#include "game/screens/KOptions.h"

#include <cstdio>

#include "engine/audio/KAudio.h"
#include "engine/audio/KMusic.h"
#include "engine/core/KConfig.h"
#include "engine/ui/KWindow.h"

namespace {
// A button of the screen: the setting it changes, by how much, and what it
// draws again afterwards. A slider setting moves by `step` and is held at
// the end it moves towards (a value read from the file beyond the other
// end stays there); a tick box (no slider setting) flips its flag.
struct OptionButton {
    const char* window;
    float ConfigBlock::*slider;
    int32_t ConfigBlock::*flag;
    float step;
    void (CKOptions::*redraw)();
};
constexpr float kDown = -CKOptions::kStep;
constexpr float kUp = CKOptions::kStep;
constexpr OptionButton kButtons[] = {
    {"invert_y", nullptr, &ConfigBlock::TwoPlayers, 0.0f, &CKOptions::DrawMarks},
    {"invert_y2", nullptr, &ConfigBlock::TwoPlayers, 0.0f, &CKOptions::DrawMarks},
    {"control", nullptr, &ConfigBlock::UseMouse, 0.0f, &CKOptions::DrawMarks},
    {"control2", nullptr, &ConfigBlock::UseMouse, 0.0f, &CKOptions::DrawMarks},
    {"min_sound", &ConfigBlock::SoundVolume, nullptr, kDown, &CKOptions::DrawSoundSlider},
    {"max_sound", &ConfigBlock::SoundVolume, nullptr, kUp, &CKOptions::DrawSoundSlider},
    {"min_music", &ConfigBlock::MusicVolume, nullptr, kDown, &CKOptions::DrawMusicSlider},
    {"max_music", &ConfigBlock::MusicVolume, nullptr, kUp, &CKOptions::DrawMusicSlider},
    {"min_blur", &ConfigBlock::Mouse, nullptr, kDown, &CKOptions::DrawMouseSlider},
    {"max_blur", &ConfigBlock::Mouse, nullptr, kUp, &CKOptions::DrawMouseSlider},
};

void Press(const OptionButton& button) {
    if (!button.slider) {
        int32_t& flag = g_Config.*button.flag;
        flag = flag == 0 ? 1 : 0;
        return;
    }
    float& value = g_Config.*button.slider;
    value = value + button.step;
    if (button.step < 0.0f && value < 0.0f) value = 0.0f;
    if (button.step > 0.0f && value > 1.0f) value = 1.0f;
}
}  // namespace

CKOptions::CKOptions() : CKMenuScreen(".\\KOptions", 95, "options.int", true) {}
CKOptions::~CKOptions() = default;

void CKOptions::OnLoaded() {
    DrawMusicSlider();
    DrawMouseSlider();
    // The sound slider shows the saved volume from the start too; only its
    // segments are drawn, the sound volume itself is not touched here.
    DrawSlider("ss", g_Config.SoundVolume);
    DrawMarks();
}

int CKOptions::SegmentCount(float value) {
    if (value == 0.0f) return 0;
    const float scaled = 5.5f * value;
    // Settings read from the file may lie outside 0..1 (or be no number).
    if (!(scaled < static_cast<float>(kSegments))) return kSegments;
    if (scaled <= -1.0f) return 0;
    int n = 1 + static_cast<int>(scaled);
    if (n > kSegments) n = kSegments;
    if (n < 0) n = 0;
    return n;
}

void CKOptions::DrawSlider(const char* prefix, float value) {
    const int n = SegmentCount(value);
    char name[16];
    for (int i = 1; i <= kSegments; ++i) {
        std::snprintf(name, sizeof(name), "%s%d", prefix, i);
        if (CKWindow* w = GetWindow(name)) w->SetVisible(false);
    }
    for (int i = 1; i <= n; ++i) {
        std::snprintf(name, sizeof(name), "%s%d", prefix, i);
        if (CKWindow* w = GetWindow(name)) w->SetVisible(true);
    }
}

void CKOptions::DrawSoundSlider() {
    DrawSlider("ss", g_Config.SoundVolume);
    g_Audio.SetSoundVolume();
}

void CKOptions::DrawMusicSlider() {
    DrawSlider("m", g_Config.MusicVolume);
    g_Music.SetVolume(g_Config.MusicVolume);
}

void CKOptions::DrawMouseSlider() { DrawSlider("b", g_Config.Mouse); }

void CKOptions::DrawMarks() {
    if (CKWindow* w = GetWindow("control_mark")) w->SetVisible(g_Config.UseMouse != 0);
    if (CKWindow* w = GetWindow("invert_y_mark")) w->SetVisible(g_Config.TwoPlayers != 0);
}

void CKOptions::OnRelease(const std::string& window) {
    for (const OptionButton& button : kButtons) {
        if (window == button.window) {
            Press(button);
            (this->*button.redraw)();
            return;
        }
    }
}
