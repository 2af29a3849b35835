// The keyboard and the mouse, read once per frame and posted as commands:
// "mouse" carries the cursor, the buttons and the wheel, "keyboard" carries
// the names of the actions whose keys are held or released. The actions
// file binds action names to keys by their names in g_KeyNames.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "platform/input/DInput8.h"
#include "platform/system/Win32.h"

// One action's key.
struct KeyBinding {
    uint8_t KeyCode;          // DirectInput key code; 0 = no key
    std::string KeyName;      // as written in the actions file, or the table's name
    std::string SecondField;  // the actions file's middle field, kept as it was

    // Bound by name: the first table entry equal to keyName (0 when none).
    KeyBinding(const std::string& keyName, const std::string& secondField);
    // Bound by code: the name comes from the table ("undefined key" past it).
    KeyBinding(uint8_t keyCode, const std::string& secondField);
};

class CKInput {
public:
    CKInput();
    virtual ~CKInput();

    HRESULT Init(HINSTANCE instance, HWND window);
    void Release();
    HRESULT AcquireDevices();
    HRESULT Update();

    bool IsKeyDown(uint8_t code) const;
    bool IsLeftButtonDown() const { return m_Buttons[0] != 0; }
    bool IsRightButtonDown() const { return m_Buttons[1] != 0; }
    bool IsMiddleButtonDown() const { return m_Buttons[2] != 0; }
    bool IsLeftButtonUp() const { return !IsLeftButtonDown(); }
    bool IsRightButtonUp() const { return !IsRightButtonDown(); }
    bool IsMiddleButtonUp() const { return !IsMiddleButtonDown(); }
    void GetMousePosition(int* x, int* y) const;
    void SetMousePosition(int x, int y);

    // Actions: the file "Data\quillmar.act" of lines "action;second;key name".
    HRESULT LoadActions(const std::string& path);
    // The same from text in memory: the map is emptied and refilled.
    void ParseActions(const char* data, uint32_t size);
    // The first action, in ascending name order, bound to the code; "" when
    // none. The reference stays valid until the next call.
    const std::string& GetActionName(uint8_t code);
    // Moves an existing action to another key; the first other action on
    // that key loses it.
    void SetBinding(const std::string& action, uint8_t code);
    const std::map<std::string, KeyBinding>& GetBindings() const { return m_Actions; }

    // The last raw mouse deltas, before sensitivity.
    void GetMouseDeltas(int* dx, int* dy, int* dz) const;

private:
    void ReadKeyboard();

    IDirectInput8A* m_DirectInput;
    IDirectInputDevice8A* m_Keyboard;
    IDirectInputDevice8A* m_Mouse;
    HANDLE m_MouseEvent;
    uint8_t m_Buttons[3];
    int32_t m_DeltaX, m_DeltaY, m_DeltaZ;
    int32_t m_MouseX, m_MouseY;
    uint8_t m_Keys[256];
    uint8_t m_PrevKeys[256];
    std::map<std::string, KeyBinding> m_Actions;
    std::string m_ActionName;
};
