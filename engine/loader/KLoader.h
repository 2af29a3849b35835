// The resource loader: builds settings, strings, fonts, screens and objects
// from the data files. Its operations keep no state between calls.
#pragma once
#include <string>
#include "platform/Win32.h"

class CKLoader {
public:
    CKLoader();
    virtual ~CKLoader();

    // Settings file ("quillmar.cfg"): see KLoader.cpp for the format.
    // Reads into g_Config; the reader's failure code when the file cannot
    // be loaded (g_Config keeps what it held), else S_OK.
    HRESULT LoadConfig(const std::string& path);
    // Writes g_Config; a file that cannot be created is not reported.
    void SaveConfig(const std::string& path);
};
