// The real game started where no display can be seen: it must not run
// unseen (SDL would fall back to its offscreen driver) but stop at once,
// saying in the log and on stderr which display it found none on, with a
// failing exit status. A driver asked for by name still serves.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/TestDir.h"
#include "tests/TestFiles.h"

namespace {

// How a run of the game ended and what it said.
struct Outcome {
    bool exited = false;
    int status = 0;
    std::string log;
    std::string errors;
    std::string config;  // the settings file as the game left it
};

// The game in the test's folder with DISPLAY, WAYLAND_DISPLAY and
// SDL_VIDEODRIVER taken out of the environment and `env` put in; with the
// settings file `config` and the (empty) folder `folder` when given.
Outcome RunGame(const std::vector<std::pair<const char*, const char*>>& env, const char* config = nullptr,
                const char* folder = nullptr) {
    const std::filesystem::path dir = EnterTestDir();
    if (config) testfiles::WriteFile((dir / "quillmar.cfg").string(), config);
    if (folder) std::filesystem::create_directories(dir / folder);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
        for (const auto& [name, value] : env) setenv(name, value, 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        execl(QM_GAME_BINARY, QM_GAME_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    Outcome run;
    if (pid < 0) return run;
    // The game ends by itself; the limit only keeps a game that runs on
    // unseen from hanging the test run.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!run.exited && std::chrono::steady_clock::now() < limit) {
        if (waitpid(pid, &run.status, WNOHANG) == pid)
            run.exited = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!run.exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    run.log = testfiles::ReadFile((dir / "quillmar.log").string());
    run.config = testfiles::ReadFile((dir / "quillmar.cfg").string());
    run.errors = testfiles::ReadFile((dir / "stderr.txt").string());
    return run;
}

TEST(NoDisplay, TheGameStopsNamingTheDisplayItFoundNone) {
    const struct {
        const char* label;
        std::vector<std::pair<const char*, const char*>> env;
        const char* reason;
        const char* config = nullptr;
        const char* folder = nullptr;
    } cases[] = {
        {"DISPLAY unset", {}, "No display to show the game on: DISPLAY is not set\n"},
        {"DISPLAY naming no server", {{"DISPLAY", ":99999"}},
         "No display to show the game on: can't open DISPLAY=:99999\n"},
        // Without a display no size can be tried: the player's size (its
        // screens' layouts at hand) is neither retried at the default nor
        // replaced by it.
        {"DISPLAY unset, 800 x 600 set", {}, "No display to show the game on: DISPLAY is not set\n",
         "ScreenWidth 800\r\nScreenHeight 600\r\n", "data/interface/800x600"},
    };
    for (const auto& c : cases) {
        const Outcome run = RunGame(c.env, c.config, c.folder);
        ASSERT_TRUE(run.exited) << c.label << ": still running, unseen";
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) != 0) << c.label;
        const std::string lines = std::string("Can't create window\n") + c.reason;
        EXPECT_EQ(run.log.rfind(lines + "Can't init application\n", 0), 0u) << c.label << "\n" << run.log;
        EXPECT_NE(run.errors.find(lines), std::string::npos) << c.label << "\n" << run.errors;
        if (c.config) {
            EXPECT_EQ(run.config.rfind(c.config, 0), 0u) << c.label << "\n" << run.config;
        }
    }
}

TEST(NoDisplay, ADriverAskedForByNameStillServes) {
    const Outcome run = RunGame({{"SDL_VIDEODRIVER", "offscreen"}});
    ASSERT_TRUE(run.exited);
    // Without the data the start-up ends later, past the window.
    EXPECT_EQ(run.log.find("Can't create window"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Can't init application\n"), std::string::npos) << run.log;
}

}  // namespace
