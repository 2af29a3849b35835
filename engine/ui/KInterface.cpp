/*
 * Keeps the windows of one screen and its named cursors, and turns each frame's "mouse" commands
 * into hover and click calls. Update reads the command list unless locked, then updates every
 * window in order and the current cursor last, stopping at the first failure. OnMouseMove finds
 * the hovered window from the top of the list down and stores it in m_Hovered, which OnMouseDown
 * and OnMouseUp then target. After TransferTo, m_Transferred stops this object from deleting
 * anything it still points to.
 */
#include "engine/ui/KInterface.h"

#include <cstdlib>

#include "engine/core/KCommandManager.h"
#include "engine/core/KLog.h"
#include "engine/core/KParser.h"
#include "engine/ui/KWindow.h"

// Starting on "hidden" means mouse moves are ignored until SetCursor names another cursor.
CKInterface::CKInterface() : m_CursorName("hidden") {}

CKInterface::~CKInterface() {
    DeleteWindows();
    m_CursorName.clear();
    m_Cursors.clear();
    m_Windows.clear();
}

HRESULT CKInterface::Init() { return S_OK; }

void CKInterface::SetCursor(const std::string& name) {
    m_CursorName = name;
    // An unknown name, or one mapped to null, still replaces m_CursorName but keeps the cursor
    // that was current.
    if (name == "hidden") {
        m_CurrentCursor = nullptr;
        return;
    }
    auto it = m_Cursors.find(name);
    if (it != m_Cursors.end() && it->second) m_CurrentCursor = it->second;
}

void CKInterface::AddCursor(CKWindow* window) {
    if (!window) return;
    CKWindow*& slot = m_Cursors[window->GetName()];
    if (slot && slot != window) {
        // A replaced cursor that was current is swapped for the new one, so m_CurrentCursor does
        // not point at the old window; the old window is deleted only if this interface has not
        // transferred its windows.
        if (m_CurrentCursor == slot) m_CurrentCursor = window;
        if (!m_Transferred) delete slot;
    }
    slot = window;
}

void CKInterface::AddWindow(CKWindow* window) {
    if (window) m_Windows.push_back(window);
}

void CKInterface::TransferTo(CKInterface* target) {
    if (!target || target == this) return;
    // Windows keep their order and land above the target's own; cursors go through AddCursor, so a
    // target cursor of the same name is replaced.
    for (CKWindow* w : m_Windows)
        if (w) target->m_Windows.push_back(w);
    for (auto& [name, cursor] : m_Cursors)
        if (cursor) target->AddCursor(cursor);
    m_Transferred = 1;
}

CKWindow* CKInterface::GetWindow(const std::string& name) const {
    for (CKWindow* w : m_Windows)
        if (w && w->GetName() == name) return w;
    return nullptr;
}

void CKInterface::DeleteWindows() {
    // Once transferred, the target owns the windows and nothing is deleted here; slots are nulled
    // rather than erased, which is why Update and OnMouseMove skip nulls.
    if (m_Transferred) return;
    for (CKWindow*& w : m_Windows) {
        if (w == m_Hovered) m_Hovered = nullptr;
        delete w;
        w = nullptr;
    }
    for (auto& [name, cursor] : m_Cursors) {
        if (cursor == m_CurrentCursor) m_CurrentCursor = nullptr;
        delete cursor;
        cursor = nullptr;
    }
}

void CKInterface::GetMousePosition(int* x, int* y) const {
    if (x) *x = m_MouseX;
    if (y) *y = m_MouseY;
}

void CKInterface::SetMousePosition(int x, int y) {
    m_MouseX = x;
    m_MouseY = y;
    if (m_CurrentCursor) m_CurrentCursor->SetPosition(x, y);
}

void CKInterface::SetVisible(bool visible) {
    m_Visible = visible ? 1 : 0;
    // Hiding locks input, and locking ends any hover with a mouse-out; showing unlocks.
    SetLocked(!visible);
    if (!visible && m_Hovered) {
        m_Hovered->OnMouseOut(0, 0);
        m_Hovered = nullptr;
    }
}

void CKInterface::SetLocked(bool locked) {
    m_Locked = locked ? 1 : 0;
    if (locked && m_Hovered) {
        m_Hovered->OnMouseOut(0, 0);
        m_Hovered = nullptr;
    }
}

HRESULT CKInterface::Update(float dt) {
    if (!m_Locked) {
        // Each param is a list: "move" needs x and y, "up" and "down" need button, x and y;
        // shorter lists are ignored.
        if (std::vector<CommandRecord>* list = g_CommandManager.GetCommands("mouse")) {
            // Windows may post while we walk; work on a copy of this frame's list.
            const std::vector<CommandRecord> commands = *list;
            for (const CommandRecord& c : commands) {
                std::vector<std::string> v;
                if (c.name == "move") {
                    SplitList(c.param, v);
                    if (v.size() >= 2) OnMouseMove(std::atoi(v[0].c_str()), std::atoi(v[1].c_str()));
                } else if (c.name == "up") {
                    SplitList(c.param, v);
                    if (v.size() >= 3)
                        OnMouseUp(std::atoi(v[0].c_str()), std::atoi(v[1].c_str()), std::atoi(v[2].c_str()));
                } else if (c.name == "down") {
                    SplitList(c.param, v);
                    if (v.size() >= 3)
                        OnMouseDown(std::atoi(v[0].c_str()), std::atoi(v[1].c_str()), std::atoi(v[2].c_str()));
                }
            }
        }
    }
    HRESULT hr = S_OK;
    for (size_t i = 0; i < m_Windows.size(); ++i) {
        CKWindow* w = m_Windows[i];
        if (!w) continue;  // a slot emptied by DeleteWindows
        hr = w->Update(dt);
        if (FAILED(hr)) {
            LogDXError(".\\KINTERFACE", 78, hr);
            return hr;
        }
    }
    if (m_CurrentCursor) {
        hr = m_CurrentCursor->Update(dt);
        if (FAILED(hr)) {
            LogDXError(".\\KINTERFACE", 82, hr);
            return hr;
        }
    }
    return hr;
}

void CKInterface::OnMouseMove(int x, int y) {
    if (m_CursorName == "hidden") return;
    m_MouseX = x;
    m_MouseY = y;
    if (m_CurrentCursor) m_CurrentCursor->SetPosition(x, y);
    CKWindow* hit = nullptr;
    // Walks from the last window, the topmost, down; the first whose HandleMouseOver sets hit ends
    // the walk, so the hovered window gets mouse_over on every move, not only on entry.
    for (size_t i = m_Windows.size(); i-- > 0;) {
        CKWindow* w = m_Windows[i];
        if (!w || !w->IsActive() || !w->IsVisible()) continue;
        w->HandleMouseOver(x, y, &hit);
        if (hit) break;
    }
    // The point (-1000, -1000) lies outside any window that does not reach that far, so
    // HandleMouseOut's own hit test passes and the old window gets its mouse_out.
    if (m_Hovered && m_Hovered != hit) m_Hovered->HandleMouseOut(-1000, -1000);
    m_Hovered = hit;
}

void CKInterface::OnMouseDown(int button, int, int) {
    m_ButtonHeld = 1;
    if (m_CursorName == "hidden") return;
    if (m_Hovered && m_Hovered->IsActive()) m_Hovered->HandleMouseDown(button);
}

void CKInterface::OnMouseUp(int button, int, int) {
    m_ButtonHeld = 0;
    if (m_Hovered && m_Hovered->IsActive()) m_Hovered->HandleMouseUp(button);
}
