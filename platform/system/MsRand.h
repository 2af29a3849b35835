// The runtime's rand() as the game's formulas know it: values 0..32767 from
// a linear congruential generator, seedable. One generator for the process.
#pragma once
#include <cstdint>

constexpr int MS_RAND_MAX = 32767;
int MsRand();
void MsSrand(uint32_t seed);
