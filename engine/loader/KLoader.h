// The resource loader: builds settings, strings, fonts, screens and objects
// from the data files. Its operations keep no state between calls.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "platform/system/Win32.h"

class CKParser;
class CKInterface;
class CKWindow;
class CKFont;
class CKFileReader;
class CK3DObject;
class CKGameObject;

// Parameters of one interface-file block: key -> its comma-separated values.
typedef std::map<std::string, std::vector<std::string>> ParamMap;

// Sections of an object-definition file: section name -> (key -> value),
// keys and values lower-cased; key lines before the first section go to "".
typedef std::map<std::string, std::map<std::string, std::string>> ObjectSections;

// Key -> text, filled from "Data\quillmar.str"; keys are case-sensitive.
typedef std::map<std::string, std::string> StringTable;
extern StringTable g_StringTable;
// The text of key; a missing key yields the empty text (and an entry for it).
std::string& GetString(const std::string& key);

class CKLoader {
public:
    CKLoader();
    virtual ~CKLoader();

    // Settings file ("quillmar.cfg"): see KLoader.cpp for the format.
    // Reads into g_Config; the reader's failure code when the file cannot
    // be loaded (E_FAIL: it exists nowhere; kFileUnreadable: it is there
    // but could not be read), g_Config then keeping what it held; else S_OK.
    HRESULT LoadConfig(const std::string& path);
    // The same from the file's bytes, repairs included.
    void ReadConfig(const char* data, uint32_t size);
    // Writes g_Config (CR LF line ends), whole or not at all: on a failure
    // the previous file stays and one line is logged.
    void SaveConfig(const std::string& path);
    // The text SaveConfig writes for g_Config.
    static std::string FormatConfig();

    // Strings file "Data\quillmar.str": "key ^ text" lines into
    // g_StringTable (a later key replaces an earlier one).
    HRESULT LoadStrings();
    // The same from bytes in memory.
    void ReadStrings(const char* data, uint32_t size);

    // A bitmap font from "Data\Interface\Fonts\<fontFile>" drawn with
    // textureFile and effectFile; null when the file is missing or
    // malformed. The caller owns the font.
    static CKFont* LoadFont(const std::string& fontFile, const std::string& textureFile,
                            const std::string& effectFile, int spacing);
    // The same from the bytes of a font file (fontFile names it in messages).
    static CKFont* ReadFont(const char* data, uint32_t size, const std::string& fontFile,
                            const std::string& textureFile, const std::string& effectFile, int spacing);

    // Interface file "Data\Interface\<W>x<H>\<name>" (the configured
    // screen size): a new container screen, empty when the file cannot be
    // read; the caller owns it and hands its windows on with TransferTo.
    CKInterface* LoadInterface(const std::string& name);
    // "Data\Interface\<width>x<height>", the folder of one size's layouts.
    static std::string InterfaceFolder(int width, int height);
    // Whether that folder exists, loose or in a game archive.
    static bool HasInterfaceFolder(int width, int height);
    // When the configured size has no interface folder, logs the missing
    // folder once and takes the default size (whose layouts ship with the
    // game) for the run; true when it did.
    bool ChooseInterfaceFolder();
    // Reads the blocks of an interface file's bytes into definition (name
    // is the file name the messages give).
    void ReadInterface(const char* data, uint32_t size, const std::string& name, CKInterface* definition);
    void ReadSection(CKParser& parser, const std::string& tag, CKInterface* definition);
    bool ParseParamLine(const std::string& line, ParamMap& params, int lineNumber);
    // "cursor", "window", "button" or "textbox"; null for any other tag.
    CKWindow* CreateElement(const std::string& tag, const ParamMap& params);
    // Value number index of key; the empty text when there is none.
    static std::string GetParam(const ParamMap& params, const std::string& key, unsigned index);

    // Object-definition file "Data\Objects\<file>": the object it describes
    // (particles, an empty object or a binary mesh, plus its sprites and
    // beams) in *out with each part's material applied; E_FAIL (and *out
    // untouched or null) on a bad first line or an unreadable mesh.
    HRESULT LoadObject(const std::string& file, CKGameObject** out);
    // The same from the bytes of a definition file; a null data pointer
    // stands for a file that could not be opened.
    HRESULT ReadObject(const char* data, uint32_t size, const std::string& file, CKGameObject** out);
    // Binary mesh file "Data\Objects\<name>": a new object named name, null
    // when the file is missing, cut short or holds impossible counts.
    CKGameObject* LoadMesh(const std::string& name);
    // The same from a reader that holds the file's bytes.
    CKGameObject* ReadMesh(CKFileReader& reader, const std::string& name);
    // One node record and its children; false when the record is cut short
    // or holds a count beyond the bytes left (the parts read so far stay in
    // the object).
    bool LoadMeshNode(CKFileReader& reader, CKGameObject* object, std::vector<CK3DObject*>* parentChildren,
                      int depth = 0);
    // The geometry lines after "[sprite]" / "[autosprite2]": the new part is
    // appended to parts, its generated name returned through name.
    void ReadSprite(CKParser& parser, std::vector<CK3DObject*>& parts, std::string& name);
    void ReadAutoSprite(CKParser& parser, std::vector<CK3DObject*>& parts, std::string& name);
    // Textures, effect, flags and vertex effect from the part's section, then
    // the same for its children, depth first.
    void ApplyMaterial(const std::string& file, CK3DObject* part, const ObjectSections& sections);
};
