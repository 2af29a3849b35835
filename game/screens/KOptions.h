// The options screen: three six-segment sliders (sound volume, music
// volume, mouse sensitivity) and two toggles (mouse control, two players).
#pragma once
#include <string>

#include "game/screens/KMenuScreen.h"

class CKOptions : public CKMenuScreen {
public:
    // One slider step, in single precision.
    static constexpr float kStep = 1.0f / 6.0f;
    static constexpr int kSegments = 6;

    CKOptions();
    ~CKOptions() override;

    void DrawSoundSlider();
    void DrawMusicSlider();
    void DrawMouseSlider();
    // The tick boxes: "control_mark" shown while player 1 steers with the
    // mouse, "invert_y_mark" while two players take part.
    void DrawMarks();

    // Segments shown for a value: none for exactly 0.0, else 1 + the whole
    // part of 5.5 x v, at most 6.
    static int SegmentCount(float value);

protected:
    // Every slider and tick box drawn as the settings stand.
    void OnLoaded() override;
    void OnRelease(const std::string& window) override;

private:
    void DrawSlider(const char* prefix, float value);
};
