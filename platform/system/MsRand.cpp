/*
 * Advances one process-wide state per call; unseeded, the sequence starts from state 1.
 */
#include "platform/system/MsRand.h"

namespace {
uint32_t g_holdRand = 1;
}

int MsRand() {
    g_holdRand = g_holdRand * 214013u + 2531011u;
    return static_cast<int>((g_holdRand >> 16) & 0x7fffu);
}

void MsSrand(uint32_t seed) { g_holdRand = seed; }
