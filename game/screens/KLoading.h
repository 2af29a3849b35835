// The loading screen: the title of the level being loaded.
#pragma once
#include "engine/ui/KInterface.h"

class CKLoading : public CKInterface {
public:
    CKLoading();
    ~CKLoading() override;
    HRESULT Init() override;
    HRESULT Update(float dt) override;
    void SetVisible(bool visible) override;
};
