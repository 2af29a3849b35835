// A screen: an ordered list of windows that it owns, updates and routes the
// mouse to, plus named cursor windows of which one follows the mouse.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/core/KGameEntity.h"
#include "platform/system/Win32.h"

class CKWindow;

class CKInterface : public CKGameEntity {
public:
    CKInterface();
    ~CKInterface() override;
    HRESULT Init() override;
    HRESULT Update(float dt) override;
    virtual void SetVisible(bool visible);
    virtual void SetLocked(bool locked);

    void SetCursor(const std::string& name);
    // Takes ownership; a cursor of the same name is replaced (and deleted).
    void AddCursor(CKWindow* window);
    // Takes ownership; appended on top of the others.
    void AddWindow(CKWindow* window);
    // Hands every window and cursor over to target (appended, same order).
    void TransferTo(CKInterface* target);
    CKWindow* GetWindow(const std::string& name) const;
    void DeleteWindows();

    void GetMousePosition(int* x, int* y) const;
    void SetMousePosition(int x, int y);

    void OnMouseMove(int x, int y);
    void OnMouseDown(int button, int x, int y);
    void OnMouseUp(int button, int x, int y);

    bool IsVisible() const { return m_Visible != 0; }
    bool IsLocked() const { return m_Locked != 0; }
    bool IsButtonHeld() const { return m_ButtonHeld != 0; }
    const std::vector<CKWindow*>& GetWindows() const { return m_Windows; }
    std::vector<CKWindow*>& GetWindows() { return m_Windows; }
    const std::map<std::string, CKWindow*>& GetCursors() const { return m_Cursors; }
    CKWindow* GetCurrentCursor() const { return m_CurrentCursor; }
    const std::string& GetCursorName() const { return m_CursorName; }
    CKWindow* GetHoveredWindow() const { return m_Hovered; }

protected:
    uint8_t m_ButtonHeld = 0;
    std::vector<CKWindow*> m_Windows;
    CKWindow* m_Hovered = nullptr;
    int32_t m_MouseX = 0, m_MouseY = 0;
    std::map<std::string, CKWindow*> m_Cursors;
    CKWindow* m_CurrentCursor = nullptr;
    std::string m_CursorName;
    uint8_t m_Transferred = 0;
    uint8_t m_Visible = 0;
    uint8_t m_Locked = 1;
};
