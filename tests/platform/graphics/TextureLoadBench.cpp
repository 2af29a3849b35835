// The cost of the game's pictures (every file of data/textures): creating
// their textures on the OpenGL device, as the texture manager does when a
// screen or a level is loaded (a PNG is checked whole then and decoded when
// first drawn), and the format table's check and decoding alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics/D3D9.h"
#include "platform/graphics/D3DX9.h"
#include "platform/graphics/TextureImage.h"
#include "tests/platform/TestWindow.h"
#include "tests/platform/graphics/TestDevice.h"

namespace {

// Times three stages over every file in the source tree's data/textures directory: the header
// check alone, full decoding alone, and creating a texture from each file on an OpenGL-backed
// device. Each benchmark reads all files into memory once before its timed loop, so disk reads are
// never measured. A refused file marks the run as errored instead of letting it report a time. The
// texture benchmark needs an X display and skips itself without a device.
std::vector<std::string> GamePictures() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(QM_SOURCE_DIR "/data/textures")) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

void BM_CheckGamePictures(benchmark::State& state) {
    const std::vector<std::string> files = GamePictures();
    // One iteration is a full pass over every file, so reported times are per pass, not per
    // picture.
    for (auto _ : state)
        for (const std::string& f : files) {
            ImageHeader header;
            std::string why;
            if (!CheckTextureImage(f.data(), f.size(), header, why)) state.SkipWithError(why.c_str());
        }
    // The file count sits beside the per-pass time so a time can be read per file.
    state.counters["files"] = (double)files.size();
}

void BM_DecodeGamePictures(benchmark::State& state) {
    const std::vector<std::string> files = GamePictures();
    for (auto _ : state)
        for (const std::string& f : files) {
            TexturePicture picture;
            std::string why;
            if (!DecodeTextureImage(f.data(), f.size(), picture, why)) state.SkipWithError(why.c_str());
        }
}

void BM_CreateGameTextures_OpenGL(benchmark::State& state) {
    const std::vector<std::string> files = GamePictures();
    // Without a DISPLAY variable no window or Direct3D object is made, and the missing device
    // below turns the run into a skip.
    HWND window = std::getenv("DISPLAY") ? testwindow::Open() : nullptr;
    IDirect3D9* d3d = window ? Direct3DCreate9(D3D_SDK_VERSION) : nullptr;
    IDirect3DDevice9* device = d3d9test::MakeDevice(d3d, window);
    if (!device) {
        state.SkipWithError("no X display or no OpenGL device");
    } else {
        for (auto _ : state) {
            std::vector<IDirect3DTexture9*> textures;
            for (const std::string& f : files) {
                IDirect3DTexture9* t = nullptr;
                if (FAILED(D3DXCreateTextureFromFileInMemory(device, f.data(), (UINT)f.size(), &t)))
                    state.SkipWithError("a game picture was refused");
                textures.push_back(t);
            }
            // Textures are kept until the pass ends and freed with the clock paused, so the timing
            // covers creation alone.
            state.PauseTiming();
            for (IDirect3DTexture9* t : textures) SafeRelease(t);
            state.ResumeTiming();
        }
    }
    // Teardown runs in reverse of setup: the device before the Direct3D object, then the window.
    SafeRelease(device);
    SafeRelease(d3d);
    if (window) DestroyWindow(window);
}

BENCHMARK(BM_CheckGamePictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGamePictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateGameTextures_OpenGL)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
