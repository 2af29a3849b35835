// The display names of the DirectInput key codes 0 to 211, by which the
// actions file names its keys.
#pragma once
#include <string>

constexpr int kKeyNameCount = 212;
// The name of a code that has no key of its own.
extern const char* const kUndefinedKeyName;

// Filled by static initialisation before the program's own code runs.
extern std::string g_KeyNames[kKeyNameCount];

// Fills the table (called by the static initialiser; registers
// DestroyKeyNames with atexit the first time).
void InitKeyNames();
// Empties the table at process exit.
void DestroyKeyNames();
