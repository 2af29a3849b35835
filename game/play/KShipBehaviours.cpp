#include "game/play/KShip.h"

// Placeholder bodies: the behaviours are being written.
void CKShip::RunBehaviour(float dt) {}
void CKShip::Move(float dt) {}
void CKShip::Accelerate(float dt) {}
bool CKShip::IsPastThreshold() const { return false; }
void CKShip::UpdateFireInLine() {}
void CKShip::Aim(bool atPlayers) {}
void CKShip::FollowSpline(float dt) {}
void CKShip::RotateToDirection() {}
