// The pause dialog of a running level: resume, end the game or open the
// options.
#pragma once
#include "engine/ui/KInterface.h"

class CKSure : public CKInterface {
public:
    CKSure();
    ~CKSure() override;
    HRESULT Init() override;
    // Runs on the frame clock whatever it is given, and holds the level
    // still while shown.
    HRESULT Update(float dt) override;
};
