#include "game/play/KBackLayers.h"

// Placeholder bodies: background layers are being written.
std::map<int, std::vector<LayerDef>> g_LayerDefs;

CKBackLayers::CKBackLayers(int setId, CKInterface* screen) : m_Screen(screen), m_SetId(setId) {}
CKBackLayers::~CKBackLayers() = default;
void CKBackLayers::LoadLayers(const std::string& name) {}
void CKBackLayers::LoadLayersFromMemory(const char* text, size_t size) {}
void CKBackLayers::SetVisible(bool visible) { m_Visible = visible; }
void CKBackLayers::SetOffset(int x) {}
void CKBackLayers::Update(float dt) {}
