// The black overlay that hides every change of screen: fades to black,
// announces black ("game_interface" "fade_in"), fades back to clear and
// announces that too ("fade_out").
#pragma once
#include "engine/ui/KInterface.h"

class CKMovingTexture;

class CKFade : public CKInterface {
public:
    // Alpha per second of either fade; a full fade takes 255 / 700 s.
    static constexpr float kFadeSpeed = 700.0f;
    static constexpr float kOpaque = 255.0f;

    CKFade();
    ~CKFade() override;
    HRESULT Init() override;
    HRESULT Update(float dt) override;

    void FadeIn();
    void FadeOut();
    bool IsFadingIn() const { return m_FadingIn; }
    bool IsFadingOut() const { return m_FadingOut; }

    // The fade level: the "fade" window's moving-texture alpha, or the
    // overlay's own when the file gave no such window or effect.
    float GetAlpha() const;
    CKMovingTexture* GetEffect() const;

private:
    void SetFade(float alpha, float speed);

    bool m_FadingIn = false;
    bool m_FadingOut = false;
    // Stand-in for a missing effect, so that the announcements still come
    // on time and the screen manager never waits for a black that cannot
    // be drawn.
    float m_Alpha = kOpaque;
    float m_Speed = 0.0f;
};
