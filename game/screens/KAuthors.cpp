#include "game/screens/KAuthors.h"

#include "engine/core/KCommandManager.h"
#include "engine/core/KLog.h"
#include "game/screens/KScreenFile.h"

CKAuthors::CKAuthors() = default;
CKAuthors::~CKAuthors() = default;

HRESULT CKAuthors::Init() {
    screens::LoadScreenFile(this, "authors.int");
    SetCursor("normal");
    return S_OK;
}

HRESULT CKAuthors::Update(float dt) {
    if (!IsVisible()) return S_OK;
    HRESULT hr = CKInterface::Update(dt);
    if (FAILED(hr)) {
        LogDXError(".\\KAuthors", 86, hr);
        return hr;
    }
    screens::ForEachMouseUp([this](const std::string& window) {
        if (window == "menu")
            g_CommandManager.PostCommand("return_interface", "", screens::MousePositionText(this), 0);
    });
    return hr;
}
