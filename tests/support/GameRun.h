// The whole game without a window: the real frame loop (Game::Frame) on a
// fixed frame time and a seeded random generator, in a scratch folder that
// links the shipped data tree, with an optional pilot for player 1. The
// road into a level is the player's: the start-up pictures are skipped and
// "new game" is clicked on the main menu.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game/app/Game.h"
#include "game/play/KLevelDef.h"
#include "tests/support/Pilot.h"

class GameRun {
public:
    // Frame time of every frame (a whole number of milliseconds, the
    // fallback clock's unit).
    static constexpr float kDt = 0.02f;

    // Makes the scratch folder below `dir` and the game in it; `data`
    // is the tree whose entries are linked in (the shipped one by default).
    // With `window` the game starts as the player's does, with its window,
    // device, input and sound (an X server is needed); false when that
    // start-up failed.
    explicit GameRun(const std::filesystem::path& dir, const std::filesystem::path& data = {},
                     bool window = false);
    ~GameRun();

    // Writes a file of the run's data tree (a relative path below data/)
    // without touching the linked source: a linked folder on the way is
    // turned into a folder of links first.
    void Override(const std::string& path, const std::string& content);
    // Takes a file out of the run's data tree, the same way.
    void Remove(const std::string& path);
    // With `collects` the pilot also shoots wrecks and flies into fragments.
    void SetPilot(CKPilot::Mode mode, bool collects = false);
    // One frame: the pilot's commands, then Game::Frame.
    void Frame();
    // Frames until pred holds (true) or the seconds of game time have run.
    bool RunUntil(const std::function<bool()>& pred, float seconds);
    // From the start-up pictures to the main menu (skipped with a key),
    // then "new game"; true once the level runs. A level other than the
    // first is started as the level choice starts it: the game runs from
    // that level on.
    bool StartNewGame(uint32_t seed, int level = 0);
    // The same up to the click on "new game": the frames from there on are
    // the caller's (the way out of the menu, the loading screen, the level).
    bool ClickNewGame(uint32_t seed, int level = 0);
    // The level screen is up and the world is updated.
    bool InLevel() const;

    Game& GetGame() { return *m_Game; }
    bool IsStarted() const { return m_Started; }
    float GetTime() const { return m_Time; }

private:
    std::filesystem::path m_Dir;
    std::unique_ptr<Game> m_Game;
    std::unique_ptr<CKPilot> m_Pilot;
    float m_Time = 0.0f;
    bool m_Started = true;
};

// A level file of this tree's data (data/levels/level<index>.txt) read the
// way the level screen reads it; an empty level when it cannot be read.
LevelDef ReadShippedLevel(int index);
