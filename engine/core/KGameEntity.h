// Root of everything the frame loop or a screen drives.
#pragma once
#include "platform/system/Win32.h"

class CKGameEntity {
public:
    virtual ~CKGameEntity() = default;
    virtual HRESULT Init() { return S_OK; }
    virtual HRESULT Update(float dt) { return S_OK; }
};
