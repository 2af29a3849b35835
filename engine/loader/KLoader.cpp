/*
 * Reads the game's text and binary data files into engine objects and globals: the settings into
 * g_Config and back out, the string table, bitmap fonts, interface layouts made of tagged blocks,
 * and game objects built from a text object file plus a binary mesh tree. Each Load function opens
 * a file through CKFileReader and hands its bytes to the matching Read function, so the same
 * parsing also works on text already in memory. The graphics library reaches object loading
 * through a hook installed at static initialisation. LoadObject collects the file's named
 * sections, builds particles, an empty object or a mesh, then applies each section's material keys
 * to the part of the same name and to its children. LoadInterface takes its folder from g_Config's
 * screen size, so ChooseInterfaceFolder has to settle that size first.
 */
#include "engine/loader/KLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>

#include "engine/core/KArchive.h"
#include "engine/core/KConfig.h"
#include "engine/core/KFile.h"
#include "engine/core/KLog.h"
#include "engine/core/KParser.h"
#include "engine/graphics/K3DObject.h"
#include "engine/graphics/KGameObject.h"
#include "engine/graphics/KOBB.h"
#include "engine/graphics/KParticleSystem.h"
#include "engine/graphics/KSprite.h"
#include "engine/graphics/KVertexEffect.h"
#include "engine/ui/KButton.h"
#include "engine/ui/KFont.h"
#include "engine/ui/KInterface.h"
#include "engine/ui/KTextBox.h"
#include "engine/ui/KWindow.h"
#include "platform/system/Win32File.h"

namespace {
// ReadConfig needs ReadInt, which is defined later in the object-file helpers.
int ReadInt(const std::string& text);
}  // namespace

CKLoader::CKLoader() = default;
CKLoader::~CKLoader() = default;

// ------------------------------------------------------------- settings

// "quillmar.cfg": one "Key value" line per setting (keys in any letter
// case), read in any order; unknown keys and lines without a value are
// skipped, a later line for the same key wins.
HRESULT CKLoader::LoadConfig(const std::string& path) {
    CKFileReader reader(path, false);
    reader.SetMaxSize(kMaxSettingsFileSize);
    HRESULT hr = reader.Load();
    // On failure g_Config keeps the values it already held.
    if (FAILED(hr)) return hr;
    ReadConfig(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize());
    return S_OK;
}

void CKLoader::ReadConfig(const char* data, uint32_t size) {
    CKParser parser(data, size);
    std::string line;
    while (parser.ReadLine(line)) {
        // Only the first two tokens count: "ScreenWidth 1024 extra" still reads 1024.
        CKStringSplitter splitter(line, " ", true);
        std::string key, value;
        if (!splitter.NextToken(key) || !splitter.NextToken(value)) continue;
        // Keys are compared in lower case, so "SCREENWIDTH" matches as well.
        ToLower(key);
        // As atoi and atof read them, but a number beyond the type's range
        // is held at its end instead of overflowing.
        const int i = ReadInt(value);
        // A float out of range comes back from strtof as infinity. KInput replaces a non-finite
        // mouse sensitivity.
        const float f = std::strtof(value.c_str(), nullptr);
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
    // A hand-edited value that no device accepts, or that no slider can
    // reach, would stick for good: it is repaired here and by the next save.
    FixUnusableSettings(g_Config);
}

// The settings file is text with Windows line ends, written whole or not
// at all: a failed save keeps the previous file.
void CKLoader::SaveConfig(const std::string& path) {
    const std::string text = FormatConfig();
    SaveWholeFile(path, text.data(), text.size());
}

std::string CKLoader::FormatConfig() {
    const ConfigBlock& c = g_Config;
    char text[512];
    // The floats are written with two decimals, so a volume of 0.333 comes back as 0.33 after a
    // save and a load.
    const int n = std::snprintf(text, sizeof(text),
                                "ScreenWidth %d\r\n"
                                "ScreenHeight %d\r\n"
                                "FullScreen %d\r\n"
                                "BitsPerPixel %d\r\n\r\n"
                                "Channels %d\r\n"
                                "Frequency %d\r\n"
                                "BitRate %d\r\n\r\n"
                                "MusicVolume %.2f\r\n"
                                "SoundVolume %.2f\r\n"
                                "MotionBlur %.2f\r\n"
                                "Mouse %.2f\r\n"
                                "UseMouse %d\r\n"
                                "TwoPlayers %d\r\n"
                                "AllLevels %d\r\n",
                                c.ScreenWidth, c.ScreenHeight, c.FullScreen ? 1 : 0, c.BitsPerPixel, c.Channels,
                                c.Frequency, c.BitRate, static_cast<double>(c.MusicVolume),
                                static_cast<double>(c.SoundVolume), static_cast<double>(c.MotionBlur),
                                static_cast<double>(c.Mouse), c.UseMouse, c.TwoPlayers, c.AllLevels);
    // snprintf reports the length it wanted, so a text of 600 characters is cut to the 511 that
    // fit, and a negative result gives an empty string.
    return std::string(text, n > 0 ? std::min(static_cast<size_t>(n), sizeof(text) - 1) : 0);
}

// -------------------------------------------------------------- strings

StringTable g_StringTable;

std::string& GetString(const std::string& key) { return g_StringTable[key]; }

HRESULT CKLoader::LoadStrings() {
    CKFileReader reader("Data\\quillmar.str", false);
    HRESULT hr = reader.Load();
    if (FAILED(hr)) {
        // The table is left as it was.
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
        // Only the first two "^" fields count, so a text containing "^" is cut there. Lines
        // without text are skipped, and a later line for a key overwrites the earlier one.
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

    // The first four lines must name width, height, x and y in exactly this order and letter case,
    // each followed by a tab and its value.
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
    // Written negated so that NaN, which fails every comparison, is rejected as well.
    if (!(cellWidth >= 0.0f && cellWidth <= kMaxFontPixels) || !(cellHeight >= 0.0f && cellHeight <= kMaxFontPixels)) {
        Log("%s - bad font cell size\n", fontFile.c_str());
        return nullptr;
    }

    // Nothing is allocated before every header check has passed. The caller owns the font.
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
            // Example: a width of "10" becomes 12, and a non-numeric width becomes 2.
            float w = static_cast<float>(std::atof(width.c_str())) + 2.0f;
            // Checked before the clamp, because fmin with NaN returns its other argument and would
            // turn NaN into 8192.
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

// The first value of the key as atoi reads it; a missing key reads as 0.
int ParamInt(const ParamMap& params, const char* key) {
    return std::atoi(CKLoader::GetParam(params, key, 0).c_str());
}
}  // namespace

// A missing key or an index past its values gives "".
std::string CKLoader::GetParam(const ParamMap& params, const std::string& key, unsigned index) {
    auto it = params.find(key);
    if (it == params.end() || index >= it->second.size()) return std::string();
    return it->second[index];
}

// Example: 1024 by 768 gives "Data\Interface\1024x768".
std::string CKLoader::InterfaceFolder(int width, int height) {
    char folder[64];
    std::snprintf(folder, sizeof(folder), "%dx%d", width, height);
    return std::string("Data") + "\\" + "Interface" + "\\" + folder;
}

// A loose directory is checked first, then the archives, whose names are looked up in lower case.
// lower_bound finds the first name not below the prefix, and any name that starts with it proves
// the folder has a file. The trailing backslash keeps "1024x76\" from matching files under
// "1024x768\".
bool CKLoader::HasInterfaceFolder(int width, int height) {
    const std::string folder = InterfaceFolder(width, height);
    struct stat st;
    if (::stat(MapPath(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    std::string prefix = folder + "\\";
    ToLower(prefix);
    for (const GameArchive& archive : g_Archives) {
        auto it = archive.files.lower_bound(prefix);
        if (it != archive.files.end() && it->first.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

bool CKLoader::ChooseInterfaceFolder() {
    ConfigBlock& c = g_Config;
    // The default size is never checked on disk. True is returned only when the size was changed.
    if ((c.ScreenWidth == kDefaultConfig.ScreenWidth && c.ScreenHeight == kDefaultConfig.ScreenHeight) ||
        HasInterfaceFolder(c.ScreenWidth, c.ScreenHeight))
        return false;
    // Without its layouts every screen would stay black: the default size,
    // whose layouts the game ships, is shown instead.
    Log("Interface folder %s is missing, taking %d x %d\n", InterfaceFolder(c.ScreenWidth, c.ScreenHeight).c_str(),
        kDefaultConfig.ScreenWidth, kDefaultConfig.ScreenHeight);
    // Only the size is reset; every other setting stays as it was.
    c.ScreenWidth = kDefaultConfig.ScreenWidth;
    c.ScreenHeight = kDefaultConfig.ScreenHeight;
    return true;
}

CKInterface* CKLoader::LoadInterface(const std::string& name) {
    // A definition always comes back, empty when the file fails to load, and the caller owns it.
    CKInterface* definition = new CKInterface();
    CKFileReader reader(InterfaceFolder(g_Config.ScreenWidth, g_Config.ScreenHeight) + "\\" + name, false);
    if (FAILED(reader.Load())) return definition;
    ReadInterface(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize(), name, definition);
    return definition;
}

void CKLoader::ReadInterface(const char* data, uint32_t size, const std::string& name, CKInterface* definition) {
    CKParser parser(data, size);
    std::string line;
    if (!parser.ReadLine(line)) return;
    for (;;) {
        // At the top level only opening lines belong. Data outside a block, or a line containing
        // "/", stops the whole file, and everything after it is ignored.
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
        // ReadSection consumes lines up to and including the block's closing line, and the loop
        // resumes after it.
        ReadSection(parser, line, definition);
        if (!parser.ReadLine(line)) break;
    }
}

// The opening line, lower-cased, is the tag, and the block ends at the first line holding "/"
// followed by that tag. Opening lines inside it are skipped, so key lines of an inner block merge
// into this one, and an inner closing line with another name ends the block with a mismatch.
void CKLoader::ReadSection(CKParser& parser, const std::string& tag, CKInterface* definition) {
    ParamMap params;
    std::string line;
    while (parser.ReadLine(line)) {
        if (parser.IsKeyLine()) {
            // A bad key line abandons the block, and the top level resumes at the next line. When
            // that line is another key line of the same block, ReadInterface logs it as data
            // without a tag and stops.
            if (!ParseParamLine(line, params, parser.GetLineNumber())) return;
            continue;
        }
        ToLower(line);
        const size_t slash = line.find('/');
        if (slash == std::string::npos) continue;  // an opening line inside a block
        // The text after the slash must equal the tag exactly: "/Button" matches "button" because
        // it was lower-cased.
        if (line.compare(slash + 1, std::string::npos, tag) != 0) {
            Log(kMsgTagMismatch, line.c_str(), parser.GetLineNumber());
            return;
        }
        CKWindow* element = CreateElement(tag, params);
        // An unknown tag drops its block without a message, and reading goes on.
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
    // Values are lower-cased as well, so texture names and string-table keys reach the elements in
    // lower case: "text=Title" looks up "title".
    ToLower(value);
    std::vector<std::string> values;
    // Example: "texture1=a.dds,b.dds" gives ["a.dds", "b.dds"], and CreateElement reads only the
    // first.
    CKStringSplitter list(value, ",", false);
    std::string item;
    while (list.NextToken(item)) values.push_back(item);
    // A later line for the same key replaces all of its values.
    params[key] = values;
    return true;
}

CKWindow* CKLoader::CreateElement(const std::string& tag, const ParamMap& params) {
    CKWindow* element = nullptr;
    const std::string name = GetParam(params, "name", 0);
    // A cursor is built as a plain window; ReadSection files it separately.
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
    // Any value other than "false", or no value at all, turns the flag on.
    element->SetActive(GetParam(params, "active", 0) != "false");
    element->SetVisible(GetParam(params, "visible", 0) != "false");
    // Init runs after the texture and effect are set, and a textbox gets its text only after Init.
    element->Init();
    if (tag == "textbox") static_cast<CKTextBox*>(element)->SetText(GetString(GetParam(params, "text", 0)));
    return element;
}

// ---------------------------------------------------------------- object files

namespace {
const char* const kMsgUndefinedMesh = "undefined mesh in file - %s\n";
const char* const kMsgCantLoadMesh = "can't load mesh file - %s";
const char* const kMsgMeshIoError = "can't find \"%s\" mesh or i/o error\n";
const char* const kMsgMaterialError = "error in %s!!!\n";

// Bytes of one stored vertex and one box record.
constexpr uint32_t kMeshVertexSize = 48;
// Each box record is 96 bytes: eight floats are used and 64 bytes are skipped.
constexpr uint32_t kBoxRecordSize = 96;
// Every node holds a reserved int, this 260-byte name and four counts, at least 280 bytes in all,
// which is the kMeshNameSize + 20 used in the size checks.
constexpr uint32_t kMeshNameSize = 260;
// Nesting deeper than this is no model anyone built; it would only run the
// reader's recursion out of stack.
constexpr int kMaxMeshDepth = 64;

// Example: "tree.obj" gives "Data\Objects\tree.obj".
std::string ObjectPath(const std::string& name) { return std::string("Data") + "\\" + "Objects" + "\\" + name; }

// Splits a "key = value" line at its first "=", both sides trimmed.
void SplitKeyLine(const std::string& line, std::string& key, std::string& value) {
    // Split at the first "=": "a = b=c" gives "a" and "b=c". A line without "=" gives an empty
    // value.
    size_t eq = line.find('=');
    key = line.substr(0, eq);
    value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    Trim(key);
    Trim(value);
}

std::vector<std::string> SplitAt(const std::string& text, const std::string& separator) {
    std::vector<std::string> tokens;
    CKStringSplitter splitter(text, separator, false);
    std::string token;
    while (splitter.NextToken(token)) tokens.push_back(token);
    return tokens;
}

// Tokens separated by runs of blanks.
std::vector<std::string> SplitBlanks(const std::string& text) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : text) {
        if (IsBlankChar(c)) {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) tokens.push_back(token);
    return tokens;
}

// A whole number as atoi reads it, clamped to int instead of overflowing.
long long ReadWhole(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }
// strtoll saturates at the long long range and this clamps further to int: "3000000000" gives
// INT32_MAX.
int ReadInt(const std::string& text) {
    long long v = ReadWhole(text);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int)v;
}

// Missing components read as 0 and extra ones are ignored: "1,2" gives (1, 2, 0).
D3DXVECTOR3 ReadTriple(const std::string& text) {
    std::vector<std::string> parts = SplitAt(text, ",");
    float v[3] = {0, 0, 0};
    for (size_t i = 0; i < parts.size() && i < 3; i++) v[i] = (float)std::atof(parts[i].c_str());
    return D3DXVECTOR3(v[0], v[1], v[2]);
}

// The numbers of the next line; missing ones read as 0.
void ReadNumbers(CKParser& parser, float* out, int count) {
    // Zeroed first, so a short line or the end of the file leaves the missing numbers at 0: "2 3"
    // read for three gives (2, 3, 0).
    for (int i = 0; i < count; i++) out[i] = 0.0f;
    std::string line;
    parser.ReadLine(line);
    std::string token;
    for (int i = 0; i < count && parser.NextToken(token); i++) out[i] = (float)std::atof(token.c_str());
}

// Keys the section lacks take the defaults written at each call. For example, no "persecond" means
// 1, and no "particlestoemit" means 50.
CKParticleSystem* MakeParticles(const std::string& name, const std::map<std::string, std::string>& keys) {
    auto get = [&keys](const char* key) -> const std::string* {
        auto it = keys.find(key);
        return it == keys.end() ? nullptr : &it->second;
    };
    auto triple = [&](const char* key) { return get(key) ? ReadTriple(*get(key)) : D3DXVECTOR3(0, 0, 0); };
    auto real = [&](const char* key, float fallback) {
        return get(key) ? (float)std::atof(get(key)->c_str()) : fallback;
    };
    auto whole = [&](const char* key, int fallback) { return get(key) ? ReadInt(*get(key)) : fallback; };
    D3DXVECTOR3 position = triple("position");
    // Read in base 10 and cut to 32 bits: "4294967295" gives all bits set, while "0xFF00FF00"
    // reads as 0 because parsing stops at the "x".
    uint32_t colour = get("color") ? (uint32_t)ReadWhole(*get("color")) : 0xFFFFFFFFu;
    return new CKParticleSystem(name, position, triple("velocity"), triple("emitdir"), triple("wind"),
                                triple("gravity"), real("scale", 1.0f), whole("persecond", 1),
                                real("timetolive", 1.0f), whole("coneangle", 0), whole("frames", 1),
                                whole("types", 1), colour, whole("emitcount", -1), whole("particlestoemit", 50),
                                whole("tail", 0));
}

// Each call builds a new CKLoader.
HRESULT LoadObjectFile(const std::string& file, CKGameObject** out) { return CKLoader().LoadObject(file, out); }

// Game objects reach the loader through this hook: the graphics library
// cannot name the loader, which is built on top of it.
[[maybe_unused]] const bool kObjectLoaderInstalled = (SetObjectFileLoader(&LoadObjectFile), true);
}  // namespace

HRESULT CKLoader::LoadObject(const std::string& file, CKGameObject** out) {
    CKFileReader reader(ObjectPath(file), false);
    // A file that fails to load is read as no data. The kind stays empty, so LoadMesh("") logs the
    // mesh message and the result is E_FAIL.
    if (FAILED(reader.Load())) return ReadObject(nullptr, 0, file, out);
    static const char kEmpty = 0;
    // A loaded file with no data still gets a non-null pointer, so it counts as present. Its first
    // ReadLine fails and it is reported as an undefined mesh.
    const char* data = reader.GetData() ? reinterpret_cast<const char*>(reader.GetData()) : &kEmpty;
    return ReadObject(data, reader.GetSize(), file, out);
}

HRESULT CKLoader::ReadObject(const char* data, uint32_t size, const std::string& file, CKGameObject** out) {
    std::string kind;
    ObjectSections sections;
    std::vector<CK3DObject*> parts;
    if (data) {
        CKParser parser(data, size);
        std::string line, key;
        // Example: "Object = tree.msh" gives the kind "tree.msh". The key may be in any case, but
        // the kind is only trimmed, so "Particles" is taken as a mesh name.
        bool ok = parser.ReadLine(line) && parser.IsKeyLine();
        if (ok) {
            SplitKeyLine(line, key, kind);
            ok = ToLower(key) == "object" && !kind.empty();
        }
        if (!ok) {
            Log(kMsgUndefinedMesh, file.c_str());
            return E_FAIL;
        }
        // Key lines before any section name go into the section "".
        std::string current;
        while (parser.ReadLine(line)) {
            if (!parser.IsKeyLine()) {
                ToLower(line);
                // Each sprite line reads its numbers from the following lines and opens a section
                // named after the new part. The number is the part count so far, so a sprite after
                // an autosprite is "sprite1".
                if (line == "sprite") {
                    ReadSprite(parser, parts, current);
                } else if (line == "autosprite2") {
                    ReadAutoSprite(parser, parts, current);
                } else {
                    current = line;
                }
                // Creates the section even if no keys follow, so the section still exists and, for
                // particles, still yields a system.
                sections[current];
                continue;
            }
            std::string value;
            SplitKeyLine(line, key, value);
            // Key and value are both lower-cased, so every texture and effect name reaches the
            // parts in lower case.
            sections[current][ToLower(key)] = ToLower(value);
        }
    }

    CKGameObject* object = nullptr;
    // One system per section, with defaults for whatever the section lacks. Sprite parts read from
    // a particles file are discarded.
    if (kind == "particles") {
        object = new CKGameObject("particles");
        for (const auto& section : sections) {
            CKParticleSystem* system = MakeParticles(section.first, section.second);
            auto position = section.second.find("position");
            D3DXVECTOR3 at = position == section.second.end() ? D3DXVECTOR3(0, 0, 0) : ReadTriple(position->second);
            // Each system gets a single box placed at its position.
            system->AddOBB(CKOBB(D3DXVECTOR4(at.x, at.y, at.z, 1.0f), D3DXVECTOR4(0, 0, 0, 1.0f)));
            system->SetOwner(object);
            object->AddObject(system);
        }
        for (CK3DObject* part : parts) delete part;
        parts.clear();
    } else if (kind == "empty") {
        object = new CKGameObject("empty");
    } else {
        object = LoadMesh(kind);
    }
    // Only LoadMesh can leave the object null here; the parts read so far are freed and *out is
    // nulled.
    if (!object) {
        Log(kMsgCantLoadMesh, kind.c_str());
        for (CK3DObject* part : parts) delete part;
        *out = nullptr;
        return E_FAIL;
    }
    for (CK3DObject* part : parts) object->AddObject(part);
    *out = object;
    // Runs after *out is set and walks every part and, through ApplyMaterial's recursion, its
    // children.
    for (const auto& entry : object->GetParts()) ApplyMaterial(file, entry.second, sections);
    return S_OK;
}

void CKLoader::ReadSprite(CKParser& parser, std::vector<CK3DObject*>& parts, std::string& name) {
    float size[2];
    // The line holds the sprite's two sizes.
    ReadNumbers(parser, size, 2);
    CKSprite* sprite = new CKSprite(size[0], size[1]);
    char text[32];
    std::snprintf(text, sizeof(text), "%s%d", "sprite", (int)parts.size());
    sprite->SetName(text);
    parts.push_back(sprite);
    name = text;
}

void CKLoader::ReadAutoSprite(CKParser& parser, std::vector<CK3DObject*>& parts, std::string& name) {
    float p0[3], p1[3], width[1];
    // Three lines in a row: the start point, the end point and the width.
    ReadNumbers(parser, p0, 3);
    ReadNumbers(parser, p1, 3);
    ReadNumbers(parser, width, 1);
    CKAutoSprite2* beam = new CKAutoSprite2(D3DXVECTOR3(p0[0], p0[1], p0[2]), D3DXVECTOR3(p1[0], p1[1], p1[2]), width[0]);
    char text[32];
    std::snprintf(text, sizeof(text), "%s%d", "autosprite", (int)parts.size());
    beam->SetName(text);
    parts.push_back(beam);
    name = text;
}

void CKLoader::ApplyMaterial(const std::string& file, CK3DObject* part, const ObjectSections& sections) {
    static const std::map<std::string, std::string> kNoSection;
    std::string sectionName = part->GetName();
    // Section names were lower-cased when read, so the part's name is lowered to match.
    ToLower(sectionName);
    auto found = sections.find(sectionName);
    // A part without a section still passes through the checks, and is logged once for the missing
    // texturefile1 and once for the missing effectfile.
    const std::map<std::string, std::string>& keys = found == sections.end() ? kNoSection : found->second;
    auto get = [&keys](const char* key) -> const std::string* {
        auto it = keys.find(key);
        return it == keys.end() ? nullptr : &it->second;
    };
    const char* textureKeys[3] = {"texturefile1", "texturefile2", "texturefile3"};
    for (int slot = 0; slot < 3; slot++) {
        const std::string* value = get(textureKeys[slot]);
        if (!value) {
            // Only a missing first texture is logged; the other slots stay as they are.
            if (slot == 0) Log(kMsgMaterialError, file.c_str());
            continue;
        }
        std::vector<std::string> tokens = SplitAt(*value, ",");
        part->SetTextureName(tokens.empty() ? std::string() : tokens[0], slot);
        // Example: "a.dds,cube" names the texture a.dds and marks the slot as a cube texture.
        part->SetCubeTexture(slot, tokens.size() > 1 && tokens[1] == "cube" ? 1 : 0);
    }
    if (const std::string* effect = get("effectfile"))
        part->SetEffectName(*effect);
    else
        Log(kMsgMaterialError, file.c_str());
    // Any type above 0 becomes 1. Collision must be exactly 1, so "2" turns it off.
    if (const std::string* type = get("type")) part->SetRenderType(ReadInt(*type) > 0 ? 1 : 0);
    if (const std::string* collision = get("collision")) part->SetCollidable(ReadInt(*collision) == 1 ? 1 : 0);
    if (const std::string* effect = get("vertexeffect")) {
        std::vector<std::string> tokens = SplitBlanks(*effect);
        std::string type = tokens.empty() ? std::string() : tokens[0];
        // Example: "wave 1,2,3" gives the type "wave" and the parameters ["1", "2", "3"]; tokens
        // after the second are ignored.
        std::vector<std::string> params = tokens.size() > 1 ? SplitAt(tokens[1], ",") : std::vector<std::string>();
        part->SetVertexEffect(CreateVertexEffect(type, params));
    }
    // The recursion follows the part tree, whose depth the mesh reader bounds.
    for (CK3DObject* child : part->GetChildren()) ApplyMaterial(file, child, sections);
}

CKGameObject* CKLoader::LoadMesh(const std::string& name) {
    CKFileReader reader(ObjectPath(name), false);
    // No name names no file (the folder itself would open as one).
    if (name.empty() || FAILED(reader.Load())) {
        Log(kMsgMeshIoError, name.c_str());
        return nullptr;
    }
    return ReadMesh(reader, name);
}

CKGameObject* CKLoader::ReadMesh(CKFileReader& reader, const std::string& name) {
    int32_t flag = reader.ReadInt();
    // When the leading int is 1 or more, a 28-byte block follows and is skipped.
    if (flag >= 1) {
        uint8_t block[28];
        reader.Read(block, sizeof(block));
    }
    int32_t count = reader.ReadInt();
    // Every node takes at least its name and five counts.
    const uint32_t left = reader.GetSize() - reader.GetCursor();
    // The product is taken in 64 bits, so a huge count cannot wrap around and pass the check.
    if (reader.Failed() || count < 0 || (uint64_t)count * (kMeshNameSize + 20) > left) {
        Log(kMsgMeshIoError, name.c_str());
        return nullptr;
    }
    CKGameObject* object = new CKGameObject(name);
    for (int32_t i = 0; i < count; i++) {
        if (!LoadMeshNode(reader, object, nullptr)) {
            // A single bad node discards the whole object, including the parts already added.
            delete object;
            Log(kMsgMeshIoError, name.c_str());
            return nullptr;
        }
    }
    return object;
}

bool CKLoader::LoadMeshNode(CKFileReader& reader, CKGameObject* object, std::vector<CK3DObject*>* parentChildren,
                            int depth) {
    // The depth starts at 0 for top-level nodes, and any branch deeper than the limit fails the
    // whole mesh.
    if (depth > kMaxMeshDepth) return false;
    // A count is sound when that many records of recordSize fit in the bytes left.
    auto fits = [&reader](int32_t count, uint32_t recordSize) {
        return !reader.Failed() && count >= 0 &&
               (uint64_t)count * recordSize <= (uint64_t)(reader.GetSize() - reader.GetCursor());
    };
    reader.ReadInt();  // reserved
    // The extra zeroed byte guarantees a terminator even when all 260 name bytes are non-zero.
    char rawName[kMeshNameSize + 1] = {};
    reader.Read(rawName, kMeshNameSize);
    std::string name(rawName);
    ToLower(name);

    int32_t vertexCount = reader.ReadInt();
    if (!fits(vertexCount, kMeshVertexSize)) return false;
    std::vector<MeshVertex> vertices((size_t)vertexCount);
    // After fits, the byte count is no larger than the file size, so the 32-bit product cannot
    // overflow.
    if (vertexCount > 0) reader.Read(vertices.data(), (uint32_t)vertexCount * kMeshVertexSize);

    int32_t indexCount = reader.ReadInt();
    if (!fits(indexCount, sizeof(WORD))) return false;
    std::vector<WORD> indices((size_t)indexCount);
    if (indexCount > 0) reader.Read(indices.data(), (uint32_t)indexCount * sizeof(WORD));
    // An index past the vertices would make the renderer read another
    // part's vertices or beyond the frame's buffer.
    for (WORD index : indices)
        if (index >= vertexCount) return false;

    int32_t boxCount = reader.ReadInt();
    if (!fits(boxCount, kBoxRecordSize)) return false;
    std::vector<CKOBB> boxes;
    boxes.reserve((size_t)boxCount);
    for (int32_t i = 0; i < boxCount; i++) {
        float record[8];
        reader.Read(record, sizeof(record));
        uint8_t unused[kBoxRecordSize - sizeof(record)];
        reader.Read(unused, sizeof(unused));
        boxes.emplace_back(D3DXVECTOR4(record[0], record[1], record[2], record[3]),
                           D3DXVECTOR4(record[4], record[5], record[6], record[7]));
    }
    // One check after all the box reads catches any short read among them.
    if (reader.Failed()) return false;

    // Boxes are passed only when the node has some; otherwise the call gets null.
    CK3DObject* part = object->AddMesh(name, parentChildren, vertices, indices, boxCount > 0 ? &boxes : nullptr);
    part->SetOwner(object);

    int32_t childCount = reader.ReadInt();
    // Each child needs at least 280 bytes, the same bound ReadMesh applies to top-level nodes.
    if (!fits(childCount, kMeshNameSize + 20)) return false;
    for (int32_t i = 0; i < childCount; i++)
        if (!LoadMeshNode(reader, object, &part->GetChildren(), depth + 1)) return false;
    // The part's merged box was made before its children came; the renderer
    // culls by it, so it has to cover them.
    if (childCount > 0) {
        part->UpdateBounds();
        object->RecomputeBounds();
    }
    return true;
}
