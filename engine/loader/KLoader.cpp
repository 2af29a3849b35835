#include "engine/loader/KLoader.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core/KConfig.h"
#include "engine/core/KFile.h"
#include "engine/core/KParser.h"
#include "platform/Win32File.h"

CKLoader::CKLoader() = default;
CKLoader::~CKLoader() = default;

// ------------------------------------------------------------- settings

// "quillmar.cfg": one "Key value" line per setting (keys in any letter
// case), read in any order; unknown keys and lines without a value are
// skipped, a later line for the same key wins.
HRESULT CKLoader::LoadConfig(const std::string& path) {
    CKFileReader reader(path, false);
    HRESULT hr = reader.Load();
    if (FAILED(hr)) return hr;

    CKParser parser(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize());
    std::string line;
    while (parser.ReadLine(line)) {
        CKStringSplitter splitter(line, " ", true);
        std::string key, value;
        if (!splitter.NextToken(key) || !splitter.NextToken(value)) continue;
        ToLower(key);
        const int i = std::atoi(value.c_str());
        const float f = static_cast<float>(std::atof(value.c_str()));
        ConfigBlock& c = g_Config;
        if (key == "screenwidth") c.ScreenWidth = i;
        else if (key == "screenheight") c.ScreenHeight = i;
        else if (key == "fullscreen") c.FullScreen = i != 0 ? 1 : 0;
        else if (key == "bitsperpixel") c.BitsPerPixel = i;
        else if (key == "channels") c.Channels = i;
        else if (key == "frequency") c.Frequency = i;
        else if (key == "bitrate") c.BitRate = i;
        else if (key == "musicvolume") c.MusicVolume = f;
        else if (key == "soundvolume") c.SoundVolume = f;
        else if (key == "motionblur") c.MotionBlur = f;
        else if (key == "mouse") c.Mouse = f;
        else if (key == "usemouse") c.UseMouse = i;
        else if (key == "twoplayers") c.TwoPlayers = i;
        else if (key == "alllevels") c.AllLevels = i;
    }
    // A hand-edited value that no device accepts would stop every later
    // start; the default takes its place (and the next save repairs the file).
    FixUnusableSettings(g_Config);
    return S_OK;
}

void CKLoader::SaveConfig(const std::string& path) {
    FILE* f = PlatformOpenFile(path.c_str(), "wt");
    if (!f) return;
    const ConfigBlock& c = g_Config;
    std::fprintf(f, "ScreenWidth %d\n", c.ScreenWidth);
    std::fprintf(f, "ScreenHeight %d\n", c.ScreenHeight);
    std::fprintf(f, "FullScreen %d\n", c.FullScreen ? 1 : 0);
    std::fprintf(f, "BitsPerPixel %d\n\n", c.BitsPerPixel);
    std::fprintf(f, "Channels %d\n", c.Channels);
    std::fprintf(f, "Frequency %d\n", c.Frequency);
    std::fprintf(f, "BitRate %d\n\n", c.BitRate);
    std::fprintf(f, "MusicVolume %.2f\n", static_cast<double>(c.MusicVolume));
    std::fprintf(f, "SoundVolume %.2f\n", static_cast<double>(c.SoundVolume));
    std::fprintf(f, "MotionBlur %.2f\n", static_cast<double>(c.MotionBlur));
    std::fprintf(f, "Mouse %.2f\n", static_cast<double>(c.Mouse));
    std::fprintf(f, "UseMouse %d\n", c.UseMouse);
    std::fprintf(f, "TwoPlayers %d\n", c.TwoPlayers);
    std::fprintf(f, "AllLevels %d\n", c.AllLevels);
    std::fclose(f);
}
