#include "game/play/KShipRenderer.h"

#include "engine/ui/KWindow.h"

// Placeholder bodies: the level screen is being written.
CKShipRenderer* CKShipRenderer::GetInstance() {
    static CKShipRenderer* instance = new CKShipRenderer();
    return instance;
}

CKShipRenderer::CKShipRenderer() = default;
CKShipRenderer::~CKShipRenderer() = default;
HRESULT CKShipRenderer::Init() { return S_OK; }
HRESULT CKShipRenderer::Update(float dt) { return S_OK; }
void CKShipRenderer::Unload() {}
void CKShipRenderer::ClearLevelScript() {}
bool CKShipRenderer::LoadLevel(int level) { return false; }
bool CKShipRenderer::LoadLevelFromMemory(const char* text, size_t size) { return false; }
void CKShipRenderer::UpdateLevel(float dt) {}
void CKShipRenderer::UpdateLayerTransition(float dt) {}
void CKShipRenderer::SetBackLayers(int layerSet) {}
void CKShipRenderer::ReleaseWindow(CKWindow* window) {}
int CKShipRenderer::ChooseBonusToDrop() { return -1; }
