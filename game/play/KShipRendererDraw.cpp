#include "game/play/KShipRenderer.h"

#include "game/play/KShip.h"
#include "game/play/KWeapon.h"

// Placeholder bodies: the drawing of the game objects is being written.
void CKShipRenderer::BindSpriteWindow(CKSprite2D* sprite, const char* format, int a, int b, int argCount) {}
void CKShipRenderer::DrawShip(CKShip* ship, float dt) {}
void CKShipRenderer::DrawShipBody(CKShip* ship) {}
void CKShipRenderer::DrawShipEngines(CKShip* ship, float dt) {}
void CKShipRenderer::DrawEngine(SpriteInstance& instance) {}
void CKShipRenderer::DrawShipWeapons(CKShip* ship, float dt) {}
void CKShipRenderer::DrawBonuses() {}
void CKShipRenderer::DrawBullets(std::vector<Bullet>& list) {}
void CKShipRenderer::InitScoreDigits() {}
void CKShipRenderer::SetScore(int n) {}
void CKShipRenderer::SetPlayer1Lives(int n) {}
void CKShipRenderer::SetPlayer2Lives(int n) {}
void CKShipRenderer::SetPlayer1LifeBar(float f) {}
void CKShipRenderer::SetPlayer2LifeBar(float f) {}
void CKShipRenderer::ShowHelp(int n) {}
void CKShipRenderer::UpdateFade(float dt) {}
void CKShipRenderer::UpdateDebugLine() {}
