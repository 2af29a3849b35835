/*
 * Moves the full-screen overlay between black and clear through the fade window's moving texture,
 * or through its own alpha when that texture is absent. FadeIn climbs from clear to opaque and
 * FadeOut falls from opaque to clear. Update posts the matching game_interface event once each
 * fade ends.
 */
#include "game/screens/KFade.h"

#include "engine/core/KCommandManager.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KVertexEffect.h"
#include "engine/ui/KWindow.h"
#include "game/screens/KScreenFile.h"

CKFade::CKFade() = default;
CKFade::~CKFade() = default;

// The overlay starts opaque and idle; nothing is announced until FadeIn or FadeOut is called.
HRESULT CKFade::Init() {
    screens::LoadScreenFile(this, "fade.int");
    if (CKMovingTexture* effect = GetEffect()) {
        effect->SetAlpha(kOpaque);
        effect->SetAlphaMax(kOpaque);
    }
    m_Alpha = kOpaque;
    m_Speed = 0.0f;
    m_FadingIn = false;
    m_FadingOut = false;
    return S_OK;
}

CKMovingTexture* CKFade::GetEffect() const {
    CKWindow* window = GetWindow("fade");
    if (!window) return nullptr;
    return dynamic_cast<CKMovingTexture*>(window->GetVertexEffect());
}

float CKFade::GetAlpha() const {
    if (CKMovingTexture* effect = GetEffect()) return effect->GetAlpha();
    return m_Alpha;
}

// The alpha is set on both, so GetAlpha agrees whichever one it reads.
void CKFade::SetFade(float alpha, float speed) {
    m_Alpha = alpha;
    m_Speed = speed;
    if (CKMovingTexture* effect = GetEffect()) {
        effect->SetAlpha(alpha);
        effect->SetFade(true, speed);
    }
}

void CKFade::FadeIn() {
    SetFade(0.0f, kFadeSpeed);
    m_FadingIn = true;
    m_FadingOut = false;
}

void CKFade::FadeOut() {
    SetFade(kOpaque, -kFadeSpeed);
    m_FadingOut = true;
    m_FadingIn = false;
}

HRESULT CKFade::Update(float dt) {
    if (!IsVisible()) return S_OK;
    // The alpha reached in the previous frame: each announcement comes one
    // frame after the overlay got there, and only once per fade.
    const float alpha = GetAlpha();
    if (m_FadingOut && alpha <= 0.0f) {
        m_FadingOut = false;
        g_CommandManager.PostCommand("game_interface", "fade_out", "", 0);
    } else if (m_FadingIn && alpha >= kOpaque) {
        m_FadingIn = false;
        g_CommandManager.PostCommand("game_interface", "fade_in", "", 0);
    }
    // Without the effect the overlay's own alpha moves: at 700 per second a 0.1 s frame adds 70,
    // and the value is held between 0 and 255.
    if (!GetEffect()) {
        m_Alpha += m_Speed * dt;
        if (m_Alpha < 0.0f) m_Alpha = 0.0f;
        if (m_Alpha > kOpaque) m_Alpha = kOpaque;
    }
    HRESULT hr = CKInterface::Update(dt);
    if (FAILED(hr)) {
        LogDXError(".\\KFade", 69, hr);
        return hr;
    }
    return hr;
}
