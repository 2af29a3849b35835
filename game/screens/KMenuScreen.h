// The shape every menu screen shares: it loads its interface file with the
// "normal" cursor, and each frame it is shown it updates its windows, logs a
// failed update under its own module name, goes back to the screen it came
// from on its "menu" button (where it has one) and hands each other window
// released under the mouse to the screen's OnRelease. A menu screen itself is then
// only its table of windows and what they do.
#pragma once
#include <string>

#include "engine/ui/KInterface.h"

class CKMenuScreen : public CKInterface {
public:
    ~CKMenuScreen() override;
    HRESULT Init() override;
    HRESULT Update(float dt) override;

protected:
    // module: the name a failed update is logged under (".\KOptions");
    // logLine: the line number that log entry carries; file: the screen's
    // interface file ("options.int"); menuGoesBack: a release of "menu"
    // posts "return_interface" with the mouse position.
    CKMenuScreen(const char* module, int logLine, const char* file, bool menuGoesBack);

    // After the interface file is in: draw what depends on the settings.
    virtual void OnLoaded() {}
    // The delta the windows are updated with; a screen that stops the game
    // clock while shown runs its windows on the frame clock instead.
    virtual float WindowDelta(float dt) { return dt; }
    // One "mouse_up" of a window of this frame, in the order posted.
    virtual void OnRelease(const std::string& /*window*/) {}
    // After the releases: whatever else the screen reads this frame.
    virtual void AfterReleases() {}

    // The "x,y" mouse position handed to the next screen.
    std::string Position() const;

private:
    const char* m_Module;
    int m_LogLine;
    const char* m_File;
    bool m_MenuGoesBack;
};
