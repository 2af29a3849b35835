// The RIFF WAVE reader over any bytes: it either refuses the file or hands
// out exactly the data bytes the file holds, in any read pattern, again
// after a reset.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/audio/KWaveFile.h"
#include "platform/audio/DSound8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte sets the read size, the rest is the file.
    DWORD step = data[0] * 13u + 1;
    CKWaveFile wave;
    if (FAILED(wave.OpenFromMemory(data + 1, static_cast<DWORD>(size - 1)))) {
        if (wave.GetFormat() != nullptr) __builtin_trap();
        return 0;
    }
    const WAVEFORMATEX* f = wave.GetFormat();
    if (!f || f->wFormatTag != WAVE_FORMAT_PCM || f->nBlockAlign == 0) __builtin_trap();
    if (wave.GetSize() > size) __builtin_trap();
    std::vector<BYTE> buffer(step);
    for (int pass = 0; pass < 2; ++pass) {
        DWORD total = 0;
        for (;;) {
            DWORD got = 0;
            if (FAILED(wave.Read(buffer.data(), step, &got))) __builtin_trap();
            if (got > step) __builtin_trap();
            if (got == 0) break;
            total += got;
        }
        if (total != wave.GetSize()) __builtin_trap();
        if (FAILED(wave.ResetFile())) __builtin_trap();
    }
    return 0;
}
