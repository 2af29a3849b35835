#include "game/play/KSprite2D.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/KWindow.h"
#include "game/play/KShipRenderer.h"
#include "platform/system/MsRand.h"

CKSprite2D::CKSprite2D() = default;
CKSprite2D::CKSprite2D(const CKSprite2D&) = default;
CKSprite2D& CKSprite2D::operator=(const CKSprite2D&) = default;
CKSprite2D::~CKSprite2D() = default;

void CKSprite2D::SetFrameTime(float seconds) {
    m_FrameTime = seconds;
    m_Animated = true;
}

void CKSprite2D::SetFrameCount(int n) {
    // A sprite has at least one frame: a count below 1 from a data file
    // would leave no frame to show and nothing to pick at random.
    if (n < 1) n = 1;
    m_Frames.assign(static_cast<size_t>(n), nullptr);
    m_Frame = MsRand() % n;
}

CKWindow* CKSprite2D::GetCurrentWindow() const {
    if (!m_Animated) return m_Window;
    if (m_Frame < 0 || m_Frame >= static_cast<int>(m_Frames.size())) return nullptr;
    return m_Frames[static_cast<size_t>(m_Frame)];
}

void CKSprite2D::SetWindow(CKWindow* window) {
    if (m_Animated) {
        if (m_Frame >= 0 && m_Frame < static_cast<int>(m_Frames.size()))
            m_Frames[static_cast<size_t>(m_Frame)] = window;
    }
    m_Window = window;
}

void CKSprite2D::SetColor(uint32_t argb) {
    m_Colour = argb;
    if (CKWindow* window = GetCurrentWindow()) window->SetColour(argb);
}

void CKSprite2D::SetPosition(const D3DXVECTOR2& centre) {
    if (!m_Window) return;
    const float x = centre.x - 0.5f * static_cast<float>(m_Window->GetWidth());
    const float y = centre.y - 0.5f * static_cast<float>(m_Window->GetHeight());
    m_Window->SetPosition(TruncToInt(x), TruncToInt(y));
}

void CKSprite2D::SetOneShot(bool oneShot, bool play) {
    m_OneShot = oneShot;
    if (oneShot) {
        m_Time = 0.0f;
        m_Frame = 0;
        m_Playing = play;
    }
}

void CKSprite2D::Animate(float dt) {
    if (!m_Animated) {
        if (m_Window) {
            m_Window->SetVisible(true);
            m_Window->SetRotation(m_Rotation);
            m_Window->SetColour(m_Colour);
        }
        return;
    }
    if (m_OneShot && !m_Playing) {
        if (m_Window) m_Window->SetVisible(false);
        return;
    }
    const int count = static_cast<int>(m_Frames.size());
    // A frame time that is not positive would never use up the time: the
    // sprite then stays on its frame.
    if (m_FrameTime > 0.0f) {
        // Whole cycles of pending time change nothing for a looping sprite
        // and end a one-shot one; dropping them keeps a tiny frame time
        // from stepping billions of times.
        // A sprite without slots cycles through its one frame 0.
        const float cycle = m_FrameTime * static_cast<float>(std::max(count, 1));
        if (m_Time >= cycle + m_FrameTime) {
            if (m_OneShot) {
                m_Playing = false;
                m_Frame = std::max(count - 1, 0);
                m_Time = 0.0f;
            } else {
                m_Time = cycle > 0.0f ? std::fmod(m_Time, cycle) : 0.0f;
            }
        }
        while (m_Time >= m_FrameTime) {
            ++m_Frame;
            m_Time -= m_FrameTime;
            if (m_Frame >= count) {
                m_Frame = 0;
                if (m_OneShot) {
                    m_Playing = false;
                    m_Frame = count > 0 ? count - 1 : 0;
                }
            }
        }
    } else {
        m_Time = 0.0f;
    }
    for (CKWindow* window : m_Frames)
        if (window) window->SetVisible(false);
    m_Window = GetCurrentWindow();
    if (m_Window) {
        m_Window->SetVisible(true);
        m_Window->SetRotation(m_Rotation);
        m_Window->SetColour(m_Colour);
    }
    m_Time += dt;
}

void CKSprite2D::Release() {
    CKShipRenderer* screen = CKShipRenderer::GetInstance();
    if (!m_Animated) {
        screen->ReleaseWindow(m_Window);
    } else {
        for (CKWindow*& window : m_Frames) {
            screen->ReleaseWindow(window);
            window = nullptr;
        }
    }
    m_Window = nullptr;
}
