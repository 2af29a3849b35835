/*
 * Gives each player-control method of Game, and each free function for moving, firing and placing
 * wingmen, a body that does nothing, so calling any of them leaves every player's state unchanged.
 */
#include "game/play/Game.h"

// Placeholder bodies: player control is being written.
void Game::UpdatePlayer1(float dt) {}
void Game::UpdatePlayer2(float dt) {}
void Game::ControlPlayer1(float dt) {}
void Game::ControlPlayer2(float dt) {}
void Game::ReadPlayer1Keys() {}
void Game::ReadPlayer2Keys() {}
void Game::ReadPlayer1Mouse() {}
void Game::ReadPlayer2Mouse() {}
// The target point and frame time are accepted and ignored.
void Game::MovePlayer1ToPoint(int x, int y, float dt) {}
void Game::MovePlayer2ToPoint(int x, int y, float dt) {}
void MovePlayer1ByKeys(int axisX, int axisY, float dt) {}
void MovePlayer2ByKeys(int axisX, int axisY, float dt) {}
void StartPlayer1Fire() {}
void StartPlayer2Fire() {}
void StopPlayer1Fire() {}
void StopPlayer2Fire() {}
void SetPlayer1WingmenCentre() {}
void SetPlayer2WingmenCentre() {}
