#include "game/screens/KAuthors.h"

#include "engine/core/KCommandManager.h"

CKAuthors::CKAuthors() : CKMenuScreen(".\\KAuthors", 86, "authors.int") {}
CKAuthors::~CKAuthors() = default;

void CKAuthors::OnRelease(const std::string& window) {
    if (window == "menu") g_CommandManager.PostCommand("return_interface", "", Position(), 0);
}
