// The game's application object: the engine shell plus the game's start-up,
// the order of everything in one frame, the start of a level and the
// shutdown of the screen manager.
#pragma once
#include <string>

#include "engine/core/KApp.h"

class CKGameInterface;
class CKSpline;

class Game : public CKApp {
public:
    static constexpr int kSplineCount = 10;

    Game();
    ~Game() override;

    HRESULT Init(HINSTANCE instance, const std::string& title) override;
    HRESULT Frame() override;
    void Shutdown() override;

    static void StartGame(int level);

    CKGameInterface* GetInterface() const { return m_Interface; }
    // The i-th flight path, "spline<i>.spl" for i from 1 to 10; null before
    // Init and for any other number.
    CKSpline* GetSpline(int i) const { return i >= 1 && i <= kSplineCount ? m_Splines[i - 1] : nullptr; }

private:
    // What the level screen draws while a level runs; until the level
    // screen exists the loading screen stays up in its place.
    void UpdateLevel(float dt);

    CKGameInterface* m_Interface = nullptr;
    float m_Player1X = 0.0f, m_Player1Y = 0.0f;
    float m_Player2X = 0.0f, m_Player2Y = 0.0f;
    CKSpline* m_Splines[kSplineCount] = {};
    int m_Player1SavedType = 0;
    int m_Player2SavedType = 0;
};
