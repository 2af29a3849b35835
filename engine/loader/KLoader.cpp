#include "engine/loader/KLoader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core/KConfig.h"
#include "engine/core/KFile.h"
#include "engine/core/KLog.h"
#include "engine/core/KParser.h"
#include "engine/graphics/KVertexEffect.h"
#include "engine/ui/KButton.h"
#include "engine/ui/KFont.h"
#include "engine/ui/KInterface.h"
#include "engine/ui/KTextBox.h"
#include "engine/ui/KWindow.h"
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

// -------------------------------------------------------------- strings

StringTable g_StringTable;

std::string& GetString(const std::string& key) { return g_StringTable[key]; }

HRESULT CKLoader::LoadStrings() {
    CKFileReader reader("Data\\quillmar.str", false);
    HRESULT hr = reader.Load();
    if (FAILED(hr)) {
        LogDXError(".\\KLOADER", 642, hr);
        return hr;
    }
    ReadStrings(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize());
    return hr;
}

void CKLoader::ReadStrings(const char* data, uint32_t size) {
    CKParser parser(data, size);
    std::string line;
    while (parser.ReadLine(line)) {
        CKStringSplitter splitter(line, "^", true);
        std::string key, text;
        if (!splitter.NextToken(key) || !splitter.NextToken(text)) continue;
        g_StringTable[key] = text;
    }
}

// ---------------------------------------------------------------- fonts

namespace {
// Header values beyond these are no font this game can draw; they would
// only feed infinities into the glyph arithmetic.
constexpr float kMaxFontPixels = 8192.0f;
}  // namespace

CKFont* CKLoader::LoadFont(const std::string& fontFile, const std::string& textureFile,
                           const std::string& effectFile, int spacing) {
    CKFileReader reader("Data\\Interface\\Fonts\\" + fontFile, false);
    if (FAILED(reader.Load())) return nullptr;
    return ReadFont(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize(), fontFile, textureFile,
                    effectFile, spacing);
}

CKFont* CKLoader::ReadFont(const char* data, uint32_t size, const std::string& fontFile,
                           const std::string& textureFile, const std::string& effectFile, int spacing) {
    CKParser parser(data, size);

    static const char* const kKeys[4] = {"width", "height", "x", "y"};
    std::string values[4];
    for (int i = 0; i < 4; ++i) {
        std::string line, key;
        if (!parser.ReadLine(line)) {
            Log("%s - bad font file!!!\n", fontFile.c_str());
            return nullptr;
        }
        CKStringSplitter splitter(line, "\t", true);
        splitter.NextToken(key);
        splitter.NextToken(values[i]);
        if (key != kKeys[i]) {
            Log("%s - bad font file!!!\n", fontFile.c_str());
            return nullptr;
        }
    }
    const int textureWidth = std::atoi(values[0].c_str());
    const int textureHeight = std::atoi(values[1].c_str());
    const float cellWidth = static_cast<float>(std::atof(values[2].c_str()));
    const float cellHeight = static_cast<float>(std::atof(values[3].c_str()));
    // A texture size of 0 or less would divide every glyph coordinate by
    // nothing; such a font cannot be drawn.
    if (textureWidth <= 0 || textureHeight <= 0) {
        Log("%s - bad font texture size %d x %d\n", fontFile.c_str(), textureWidth, textureHeight);
        return nullptr;
    }
    if (!(cellWidth >= 0.0f && cellWidth <= kMaxFontPixels) || !(cellHeight >= 0.0f && cellHeight <= kMaxFontPixels)) {
        Log("%s - bad font cell size\n", fontFile.c_str());
        return nullptr;
    }

    CKFont* font = new CKFont(spacing);
    font->SetMetrics(cellWidth, cellHeight, textureWidth, textureHeight);
    // Cells whose line is missing keep the width 0 the font starts with.
    for (int row = 0; row < CKFont::kRows; ++row)
        for (int column = 0; column < CKFont::kColumns; ++column) {
            std::string line;
            if (!parser.ReadLine(line)) continue;
            CKStringSplitter splitter(line, "\t", false);
            std::string glyph, width;
            splitter.NextToken(glyph);
            splitter.NextToken(width);
            float w = static_cast<float>(std::atof(width.c_str())) + 2.0f;
            if (!std::isfinite(w)) w = 0.0f;
            w = std::fmax(-kMaxFontPixels, std::fmin(w, kMaxFontPixels));
            font->SetGlyphWidth(column, row, w);
        }
    font->SetTexture(textureFile, 0);
    font->SetEffectName(effectFile);
    font->Init();
    return font;
}

// ------------------------------------------------------ interface files

namespace {
// The interface reader's messages, Russian in the Windows-1251 code page.
// "%s: data without an opening tag, line - %d"
const char kMsgDataWithoutTag[] =
    "%s: \xE4\xE0\xED\xED\xFB\xE5 \xE1\xE5\xE7 \xEE\xF2\xF0\xEA\xFB\xE2\xE0\xFE\xF9\xE5\xE3\xEE "
    "\xF2\xE5\xE3\xE0, \xF1\xF2\xF0\xEE\xEA\xE0 - %d\n";
// "%s: closing tag without an opening one %, line - %d": the lone "%," is
// text, so it is escaped here and the result logged as text.
const char kMsgCloseWithoutOpen[] =
    "%s: \xE7\xE0\xEA\xF0\xFB\xE2\xE0\xFE\xF9\xE8\xE9 \xF2\xFD\xE3 \xE1\xE5\xE7 "
    "\xEE\xF2\xEA\xF0\xFB\xE2\xE0\xFE\xF9\xE5\xE3\xEE %%, \xF1\xF2\xF0\xEE\xEA\xE0 - %d\n";
// "closing tag does not match the opening one - %s on line - %d"
const char kMsgTagMismatch[] =
    "\xE7\xE0\xEA\xF0\xFB\xE2\xE0\xFE\xF9\xE8\xE9 \xF2\xFD\xE3 \xED\xE5 "
    "\xF1\xEE\xEE\xF2\xE2\xE5\xF2\xF1\xF2\xE2\xF3\xE5\xF2 \xEE\xF2\xEA\xF0\xFB\xE2\xE0\xFE\xF9\xE5\xEC\xF3 - %s "
    "\xED\xE0 \xF1\xF2\xF0\xEE\xEA\xE5 - %d\n";
// "cannot parse the parameters on line - %d"
const char kMsgBadParams[] =
    "\xED\xE5\xE2\xEE\xE7\xEC\xEE\xE6\xED\xEE \xF0\xE0\xE7\xEE\xE1\xF0\xE0\xF2\xFC "
    "\xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xFB \xED\xE0 \xF1\xF2\xF0\xEE\xEA\xE5 - %d\n";

int ParamInt(const ParamMap& params, const char* key) {
    return std::atoi(CKLoader::GetParam(params, key, 0).c_str());
}
}  // namespace

std::string CKLoader::GetParam(const ParamMap& params, const std::string& key, unsigned index) {
    auto it = params.find(key);
    if (it == params.end() || index >= it->second.size()) return std::string();
    return it->second[index];
}

CKInterface* CKLoader::LoadInterface(const std::string& name) {
    CKInterface* definition = new CKInterface();
    char folder[64];
    std::snprintf(folder, sizeof(folder), "%dx%d", g_Config.ScreenWidth, g_Config.ScreenHeight);
    CKFileReader reader(std::string("Data") + "\\" + "Interface" + "\\" + folder + "\\" + name, false);
    if (FAILED(reader.Load())) return definition;
    ReadInterface(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize(), name, definition);
    return definition;
}

void CKLoader::ReadInterface(const char* data, uint32_t size, const std::string& name, CKInterface* definition) {
    CKParser parser(data, size);
    std::string line;
    if (!parser.ReadLine(line)) return;
    for (;;) {
        if (parser.IsKeyLine()) {
            Log(kMsgDataWithoutTag, name.c_str(), parser.GetLineNumber());
            break;
        }
        ToLower(line);
        if (line.find('/') != std::string::npos) {
            char message[512];
            std::snprintf(message, sizeof(message), kMsgCloseWithoutOpen, name.c_str(), parser.GetLineNumber());
            Log("%s", message);
            break;
        }
        ReadSection(parser, line, definition);
        if (!parser.ReadLine(line)) break;
    }
}

void CKLoader::ReadSection(CKParser& parser, const std::string& tag, CKInterface* definition) {
    ParamMap params;
    std::string line;
    while (parser.ReadLine(line)) {
        if (parser.IsKeyLine()) {
            if (!ParseParamLine(line, params, parser.GetLineNumber())) return;
            continue;
        }
        ToLower(line);
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;  // an opening line inside a block
        if (line.compare(slash + 1, std::string::npos, tag) != 0) {
            Log(kMsgTagMismatch, line.c_str(), parser.GetLineNumber());
            return;
        }
        CKWindow* element = CreateElement(tag, params);
        if (!element) return;
        if (tag == "cursor")
            definition->AddCursor(element);
        else
            definition->AddWindow(element);
        return;
    }
    // A block cut off by the end of the file is dropped.
}

bool CKLoader::ParseParamLine(const std::string& line, ParamMap& params, int lineNumber) {
    CKStringSplitter pieces(line, "=", false);
    std::string key, value;
    if (!pieces.NextToken(key) || !pieces.NextToken(value)) {
        Log(kMsgBadParams, lineNumber);
        return false;
    }
    ToLower(key);
    ToLower(value);
    std::vector<std::string> values;
    CKStringSplitter list(value, ",", false);
    std::string item;
    while (list.NextToken(item)) values.push_back(item);
    params[key] = values;
    return true;
}

CKWindow* CKLoader::CreateElement(const std::string& tag, const ParamMap& params) {
    CKWindow* element = nullptr;
    const std::string name = GetParam(params, "name", 0);
    if (tag == "cursor" || tag == "window") {
        element = new CKWindow(name, ParamInt(params, "width"), ParamInt(params, "height"), ParamInt(params, "tx"),
                               ParamInt(params, "ty"), ParamInt(params, "twidth"), ParamInt(params, "theight"));
    } else if (tag == "button") {
        element = new CKButton(name, ParamInt(params, "width"), ParamInt(params, "height"), ParamInt(params, "tx"),
                               ParamInt(params, "ty"), ParamInt(params, "lx"), ParamInt(params, "ly"),
                               ParamInt(params, "px"), ParamInt(params, "py"), ParamInt(params, "twidth"),
                               ParamInt(params, "theight"));
    } else if (tag == "textbox") {
        element = new CKTextBox(name, ParamInt(params, "width"), ParamInt(params, "height"),
                                GetParam(params, "normal", 0), GetParam(params, "pressed", 0),
                                GetParam(params, "lit", 0), ParamInt(params, "linespace"),
                                ParamInt(params, "centered") != 0, ParamInt(params, "typing") != 0,
                                static_cast<float>(std::atof(GetParam(params, "speed", 0).c_str())));
    } else {
        return nullptr;
    }

    element->SetPosition(ParamInt(params, "x"), ParamInt(params, "y"));
    element->SetEffectName(GetParam(params, "effect", 0));
    element->SetTexture(GetParam(params, "texture1", 0), 0);
    const std::string texture2 = GetParam(params, "texture2", 0);
    if (!texture2.empty()) element->SetTexture(texture2, 1);
    const std::string vertexEffect = GetParam(params, "vertexeffect", 0);
    if (!vertexEffect.empty()) {
        CKStringSplitter words(vertexEffect, " ", true);
        std::string type;
        words.NextToken(type);
        // Interface files name the effect only; a "movingtex" built here
        // does not scroll and is driven by its owner (the fade overlay).
        element->SetVertexEffect(CreateVertexEffect(type, {"0", "0"}));
    }
    element->SetActive(GetParam(params, "active", 0) != "false");
    element->SetVisible(GetParam(params, "visible", 0) != "false");
    element->Init();
    if (tag == "textbox") static_cast<CKTextBox*>(element)->SetText(GetString(GetParam(params, "text", 0)));
    return element;
}
