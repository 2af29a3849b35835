#include "game/screens/KSplash.h"

#include "engine/core/KLog.h"
#include "game/screens/KScreenFile.h"

CKSplash::CKSplash() = default;
CKSplash::~CKSplash() = default;

// No cursor is set: the pictures show none and do not follow the mouse.
HRESULT CKSplash::Init() {
    screens::LoadScreenFile(this, "splash.int");
    return S_OK;
}

HRESULT CKSplash::Update(float dt) {
    if (!IsVisible()) return S_OK;
    HRESULT hr = CKInterface::Update(dt);
    if (FAILED(hr)) LogDXError(".\\KSplash", 47, hr);
    return hr;
}
