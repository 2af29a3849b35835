// The start-up pictures and the final picture with its text; the screen
// manager chooses the picture.
#pragma once
#include "engine/ui/KInterface.h"

class CKSplash : public CKInterface {
public:
    CKSplash();
    ~CKSplash() override;
    HRESULT Init() override;
    HRESULT Update(float dt) override;
};
