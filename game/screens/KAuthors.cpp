/*
 * Builds the authors menu screen from authors.int, with nothing added.
 */
#include "game/screens/KAuthors.h"

CKAuthors::CKAuthors() : CKMenuScreen(".\\KAuthors", 86, "authors.int", true) {}
CKAuthors::~CKAuthors() = default;
