// The authors page: its whole content comes from its interface file, with
// a button back.
#pragma once
#include "engine/ui/KInterface.h"

class CKAuthors : public CKInterface {
public:
    CKAuthors();
    ~CKAuthors() override;
    HRESULT Init() override;
    HRESULT Update(float dt) override;
};
