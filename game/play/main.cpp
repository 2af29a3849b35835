// The process entry: what WinMain does on Windows.
#include "engine/core/KArchive.h"
#include "game/play/Game.h"
#include "platform/Win32Window.h"

int main() {
    CoInitialize(nullptr);
    MountArchives();
    {
        Game game;
        if (SUCCEEDED(game.Init(nullptr, "Astral Heron"))) {
            while (SUCCEEDED(game.Frame())) {
            }
        }
        game.Shutdown();
        CoUninitialize();
        // Leaving the scope destroys the game, which writes the settings.
    }
    return 0;
}
