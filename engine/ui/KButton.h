// A window with three looks cut from one texture: normal, lit while the
// mouse is over it and pressed while a mouse button is held on it.
#pragma once
#include "engine/ui/KWindow.h"

class CKButton : public CKWindow {
public:
    enum State { kNormal = 0, kLit = 1, kPressed = 2 };

    CKButton(const std::string& name, int width, int height, int normalX, int normalY, int litX, int litY,
             int pressedX, int pressedY, int textureWidth, int textureHeight);
    ~CKButton() override;

    void SetPosition(int x, int y) override;
    void OnMouseOver(int x, int y) override;
    void OnMouseOut(int x, int y) override;
    void OnMouseDown(int button) override;
    void OnMouseUp(int button) override;

    int GetState() const { return m_State; }
    void SetState(int state) { m_State = state; }

private:
    int32_t m_LitX, m_LitY;
    int32_t m_PressedX, m_PressedY;
    int32_t m_State = kNormal;
};
