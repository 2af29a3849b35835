// What every front-end screen does alike: load its interface file into
// itself, read the "mouse_up" events of its windows and hand its mouse
// position to the next screen.
#pragma once
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KCommandManager.h"
#include "engine/core/KParser.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KInterface.h"

namespace screens {

// Loads "Data\Interface\<W>x<H>\<file>" and takes over its windows and
// cursors; an unreadable file leaves the screen empty.
inline void LoadScreenFile(CKInterface* screen, const std::string& file) {
    CKLoader loader;
    CKInterface* definition = loader.LoadInterface(file);
    if (!definition) return;
    definition->TransferTo(screen);
    delete definition;
}

// "x,y" of the screen's mouse position, the parameter of every
// "change_interface" and "return_interface" a screen posts.
inline std::string MousePositionText(const CKInterface* screen) {
    int x = 0, y = 0;
    screen->GetMousePosition(&x, &y);
    char text[32];
    std::snprintf(text, sizeof(text), "%d,%d", x, y);
    return text;
}

// A decimal number as atoi reads it (leading blanks, a sign, digits, the
// rest ignored, 0 when there is none), held at the ends of the int range
// instead of overflowing.
inline int ParseInt(const std::string& text) {
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// "x,y" split by the comma splitter; false (x and y untouched) when the
// text holds fewer than two pieces.
inline bool ParsePosition(const std::string& text, int* x, int* y) {
    std::vector<std::string> pieces;
    SplitList(text, pieces);
    if (pieces.size() < 2) return false;
    *x = ParseInt(pieces[0]);
    *y = ParseInt(pieces[1]);
    return true;
}

// Calls handler(window name) for every "mouse_up" record of the "window"
// channel, in order; records posted meanwhile are seen too.
template <typename Handler>
void ForEachMouseUp(Handler&& handler) {
    std::vector<CommandRecord>* list = g_CommandManager.GetCommands("window");
    if (!list) return;
    for (size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i].name != "mouse_up") continue;
        const std::string window = (*list)[i].param;
        handler(window);
    }
}

}  // namespace screens
