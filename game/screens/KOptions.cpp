#include "game/screens/KOptions.h"

#include <cstdio>

#include "engine/audio/KAudio.h"
#include "engine/audio/KMusic.h"
#include "engine/core/KCommandManager.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/ui/KWindow.h"
#include "game/screens/KScreenFile.h"

namespace {
void StepDown(float& value) {
    value = value - CKOptions::kStep;
    if (value < 0.0f) value = 0.0f;
}
void StepUp(float& value) {
    value = value + CKOptions::kStep;
    if (value > 1.0f) value = 1.0f;
}
void Toggle(int32_t& value) { value = value == 0 ? 1 : 0; }
}  // namespace

CKOptions::CKOptions() = default;
CKOptions::~CKOptions() = default;

HRESULT CKOptions::Init() {
    screens::LoadScreenFile(this, "options.int");
    SetCursor("normal");
    DrawMusicSlider();
    DrawMouseSlider();
    // The sound slider shows the saved volume from the start too; only its
    // segments are drawn, the sound volume itself is not touched here.
    DrawSlider("ss", g_Config.SoundVolume);
    DrawMarks();
    return S_OK;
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

HRESULT CKOptions::Update(float dt) {
    if (!IsVisible()) return S_OK;
    HRESULT hr = CKInterface::Update(dt);
    if (FAILED(hr)) {
        LogDXError(".\\KOptions", 95, hr);
        return hr;
    }
    screens::ForEachMouseUp([this](const std::string& window) {
        if (window == "menu") {
            g_CommandManager.PostCommand("return_interface", "", screens::MousePositionText(this), 0);
        } else if (window == "invert_y" || window == "invert_y2") {
            Toggle(g_Config.TwoPlayers);
            DrawMarks();
        } else if (window == "control" || window == "control2") {
            Toggle(g_Config.UseMouse);
            DrawMarks();
        } else if (window == "min_sound") {
            StepDown(g_Config.SoundVolume);
            DrawSoundSlider();
        } else if (window == "max_sound") {
            StepUp(g_Config.SoundVolume);
            DrawSoundSlider();
        } else if (window == "min_music") {
            StepDown(g_Config.MusicVolume);
            DrawMusicSlider();
        } else if (window == "max_music") {
            StepUp(g_Config.MusicVolume);
            DrawMusicSlider();
        } else if (window == "min_blur") {
            StepDown(g_Config.Mouse);
            DrawMouseSlider();
        } else if (window == "max_blur") {
            StepUp(g_Config.Mouse);
            DrawMouseSlider();
        }
    });
    return hr;
}
