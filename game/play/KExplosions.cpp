#include "game/play/KShipRenderer.h"

// Placeholder bodies: explosions and wrecks are being written.
D3DXVECTOR2 CorpseLaunchVelocity(const Corpse& corpse) { return D3DXVECTOR2(0.0f, 0.0f); }
bool IsWreckCorpseType(int type) { return type == 3 || (type >= 6 && type <= 16); }

void CKShipRenderer::LoadExplosions(const std::string& name) {}
void CKShipRenderer::LoadExplosionsFromMemory(const char* text, size_t size) {}
void CKShipRenderer::LoadCorpses(const std::string& name) {}
void CKShipRenderer::LoadCorpsesFromMemory(const char* text, size_t size) {}
void CKShipRenderer::StartExplosion(int type, const D3DXVECTOR2& pos) {}
void CKShipRenderer::StartCorpse(int type, const D3DXVECTOR2& pos) {}
void CKShipRenderer::DrawExplosions(float dt) {}
void CKShipRenderer::UpdateCorpses(float dt) {}
void CKShipRenderer::ReleaseCorpses(int state) {}
void CKShipRenderer::UpdateGravSprite(float dt) {}
