// The process entry: what WinMain does on Windows.
#include "engine/core/KArchive.h"
#include "engine/core/KLog.h"
#include "game/app/Game.h"
#include "platform/system/Win32Window.h"

int main() {
    CoInitialize(nullptr);
    // The start-up truncates the log after the archives are mounted; what
    // the mounting reports is kept for it.
    KeepLogUntilReset();
    MountArchives();
    bool started = false;
    {
        Game game;
        started = SUCCEEDED(game.Init(nullptr, "Astral Heron"));
        if (started) {
            while (SUCCEEDED(game.Frame())) {
            }
        }
        game.Shutdown();
        CoUninitialize();
        // Leaving the scope destroys the game, which writes the settings.
    }
    // A start-up that failed (no display, no device, no data) is reported
    // in the log and on stderr, and to the shell that started the game.
    return started ? 0 : 1;
}
