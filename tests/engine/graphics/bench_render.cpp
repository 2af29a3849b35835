// Frame cost of the window path: 2,000 windows in 200 batches (runs of 10
// consecutive windows sharing an effect and a texture) through
// CKGraphics::Render, which fills the dynamic buffers and draws. Measured on
// the recording device with its recording off (the renderer's and the
// effects' own CPU work) and, when an X server
// is there, on the OpenGL device (Mesa llvmpipe under Xvfb).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "engine/ui/KWindow.h"
#include "platform/system/Win32Window.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/platform/graphics/FakeD3D9.h"
#include "tests/platform/TestWindow.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWindows = 2000;
// Consecutive windows per effect/texture pair; 2000 / 10 gives the 200 batches reported.
constexpr int kRun = 10;  // windows per batch


// Holds one benchmark run: a scratch directory named by process id so parallel runs don't collide,
// the windows to submit, and the X window when drawing with OpenGL. Run calls Stop after a failed
// Start too.
struct Scene {
    fs::path dir;
    std::vector<std::unique_ptr<CKWindow>> windows;
    HWND window = nullptr;

    bool Start(bool real) {
        dir = fs::path(QM_BENCH_WORK_DIR) / ("render_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (chdir(dir.c_str()) != 0) return false;
        g_Config = kDefaultConfig;
        ResetLog();
        gfxtest::WriteFile("data/effects/a.fx", gfxtest::WindowEffect());
        gfxtest::WriteFile("data/effects/b.fx", gfxtest::WindowEffect());
        gfxtest::WriteFile("data/textures/a.tga", gfxtest::SolidTga(32, 32, 0xC0FFFFFF));
        gfxtest::WriteFile("data/textures/b.tga", gfxtest::SolidTga(32, 32, 0xC0FF8000));
        if (real) {
            // Without DISPLAY there is no X server to open a window on, so the OpenGL case is
            // skipped rather than failed.
            if (!std::getenv("DISPLAY")) return false;
            window = testwindow::Open();
            if (!window) return false;
        } else {
            fake::Install();
            // With recording off, the fake does only the renderer's and the effects' own CPU work.
            fake::TheWorld().recording = false;
        }
        if (FAILED(g_Graphics.Init(window))) return false;
        for (int i = 0; i < kWindows; i++) {
            // The pair switches every kRun windows: windows 0 to 9 use a, 10 to 19 use b, and so
            // on, so submission order forms the batches.
            bool odd = (i / kRun) % 2 != 0;
            auto w = std::make_unique<CKWindow>("w", 24, 24, 0, 0, 32, 32);
            w->SetEffectName(odd ? "b.fx" : "a.fx");
            w->SetTexture(odd ? "b.tga" : "a.tga", 0);
            // Positions scatter over a 600 x 440 area; for example, window 20 goes to (740 % 600,
            // 1060 % 440) = (140, 180).
            w->SetPosition((i * 37) % 600, (i * 53) % 440);
            windows.push_back(std::move(w));
        }
        return true;
    }
    // Queues every window once; Render then consumes the queue, so this runs before every timed
    // frame.
    void Submit() {
        for (auto& w : windows) g_Graphics.SubmitWindow(w.get());
    }
    void Stop() {
        windows.clear();
        g_Graphics.Release();
        g_Graphics.Render();
        fake::Uninstall();
        if (window) DestroyWindow(window);
        window = nullptr;
        if (chdir(QM_BENCH_WORK_DIR) == 0) fs::remove_all(dir);
    }
};

void Run(benchmark::State& state, bool real) {
    Scene scene;
    if (!scene.Start(real)) {
        state.SkipWithError(real ? "no X display or no OpenGL device" : "start-up failed");
        scene.Stop();
        return;
    }
    // The timer is paused while windows are submitted and the fake's call list is cleared, so each
    // iteration times only Render, and the list does not grow from one iteration to the next.
    for (auto _ : state) {
        state.PauseTiming();
        scene.Submit();
        fake::TheWorld().calls.clear();
        state.ResumeTiming();
        if (FAILED(g_Graphics.Render())) {
            state.SkipWithError("Render failed");
            break;
        }
    }
    // Counters record the workload so results from both devices can be compared.
    state.counters["windows"] = kWindows;
    state.counters["batches"] = kWindows / kRun;
    scene.Stop();
}

void BM_RenderWindows_RecordingDevice(benchmark::State& state) { Run(state, false); }
void BM_RenderWindows_OpenGL(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_RenderWindows_RecordingDevice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderWindows_OpenGL)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
