/*
 * Loads "loading.int" and updates its windows only while shown, logging a failed update.
 */
#include "game/screens/KLoading.h"

#include "engine/core/KLog.h"
#include "game/screens/KScreenFile.h"

CKLoading::CKLoading() = default;
CKLoading::~CKLoading() = default;

HRESULT CKLoading::Init() {
    screens::LoadScreenFile(this, "loading.int");
    return S_OK;
}

void CKLoading::SetVisible(bool visible) { CKInterface::SetVisible(visible); }

HRESULT CKLoading::Update(float dt) {
    // While hidden it neither updates nor fails.
    if (!IsVisible()) return S_OK;
    HRESULT hr = CKInterface::Update(dt);
    if (FAILED(hr)) LogDXError(".\\KLoading", 57, hr);
    return hr;
}
