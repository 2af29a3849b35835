// The authors page: its whole content comes from its interface file, with
// a button back.
#pragma once
#include "game/screens/KMenuScreen.h"

class CKAuthors : public CKMenuScreen {
public:
    CKAuthors();
    ~CKAuthors() override;
};
