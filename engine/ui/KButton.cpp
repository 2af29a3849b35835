/*
 * Mouse events set the look state and then call SetPosition at the current place, which rebuilds
 * the quad from that look's corner in the texture, so a change of look shows only through that
 * rebuild.
 */
#include "engine/ui/KButton.h"

CKButton::CKButton(const std::string& name, int width, int height, int normalX, int normalY, int litX, int litY,
                   int pressedX, int pressedY, int textureWidth, int textureHeight)
    : CKWindow(name, width, height, normalX, normalY, textureWidth, textureHeight),
      m_LitX(litX),
      m_LitY(litY),
      m_PressedX(pressedX),
      m_PressedY(pressedY) {}

CKButton::~CKButton() = default;

void CKButton::SetPosition(int x, int y) {
    m_X = x;
    m_Y = y;
    switch (m_State) {
        case kNormal: BuildQuad(m_SourceX, m_SourceY); break;
        case kLit: BuildQuad(m_LitX, m_LitY); break;
        case kPressed: BuildQuad(m_PressedX, m_PressedY); break;
        default: break;  // an unknown look keeps the quad it has
    }
}

void CKButton::OnMouseOver(int, int) {
    m_State = kLit;
    SetPosition(m_X, m_Y);
}

void CKButton::OnMouseOut(int, int) {
    m_State = kNormal;
    SetPosition(m_X, m_Y);
}

void CKButton::OnMouseDown(int) {
    m_State = kPressed;
    SetPosition(m_X, m_Y);
}

// Release returns to lit, not normal: the pointer is taken to still be over the button until
// OnMouseOut arrives.
void CKButton::OnMouseUp(int) {
    m_State = kLit;
    SetPosition(m_X, m_Y);
}
