// Interface files: the block reader, the elements it builds (text boxes
// with a real font included) and one frame of the resulting screen with
// mouse input, all without a graphics device.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/KCommandManager.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KInterface.h"
#include "tests/fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Text boxes naming the font "f" find one in the scratch tree.
    fuzzscratch::Enter(argc, argv, "qm_fuzz_interface");
    std::filesystem::create_directories("data/interface/fonts");
    std::ofstream f("data/interface/fonts/f.fnt", std::ios::binary);
    f << "width\t64\nheight\t40\nx\t4\ny\t4\n";
    for (int i = 0; i < 160; ++i) f << "g\t" << (i % 5) << "\n";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int runs = 0;
    if (++runs % 500 == 0) ResetLog();  // the log file would grow without end

    CKLoader loader;
    CKInterface screen;
    loader.ReadInterface(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), "fuzz.int", &screen);
    screen.SetCursor("normal");
    screen.SetVisible(true);
    g_CommandManager.PostCommand("mouse", "move", "10,10", 0);
    g_CommandManager.PostCommand("mouse", "down", "0,10,10", 0);
    g_CommandManager.PostCommand("mouse", "move", "100,60", 0);
    g_CommandManager.PostCommand("mouse", "up", "0,100,60", 0);
    screen.Update(0.25f);
    screen.Update(1.0f);
    screen.SetVisible(false);
    g_Graphics.Render();  // no device: empties the queues
    g_CommandManager.Clear();
    g_StringTable.clear();
    return 0;
}
