// The pause dialog of a running level: resume, end the game or open the
// options.
#pragma once
#include "game/screens/KMenuScreen.h"

class CKSure : public CKMenuScreen {
public:
    CKSure();
    ~CKSure() override;

protected:
    // Runs on the frame clock whatever it is given, and holds the level
    // still while shown.
    float WindowDelta(float dt) override;
    void OnRelease(const std::string& window) override;
};
