// RIFF WAVE files: reads the PCM format and the sample data of a file (or
// of bytes already in memory) and writes new ones.
#pragma once
#include <cstdio>
#include <vector>
#include "platform/system/Win32.h"

struct WAVEFORMATEX;

constexpr DWORD WAVEFILE_READ = 1;
constexpr DWORD WAVEFILE_WRITE = 2;

class CKWaveFile {
public:
    CKWaveFile();
    ~CKWaveFile();
    CKWaveFile(const CKWaveFile&) = delete;
    CKWaveFile& operator=(const CKWaveFile&) = delete;

    // mode WAVEFILE_READ: reads the file (loose or from a game archive);
    // format is unused. Any other mode creates the file for writing in the
    // given format.
    HRESULT Open(const char* name, WAVEFORMATEX* format, DWORD mode);
    // Reads a wave held in memory (the bytes are copied).
    HRESULT OpenFromMemory(const BYTE* data, DWORD size);
    HRESULT Close();

    // Reading: the RIFF header and the PCM format.
    HRESULT ReadMMIO();
    // Back to the first sample (reading), or starts the data chunk (writing).
    HRESULT ResetFile();
    // Copies up to size bytes of sample data; *read = bytes copied.
    HRESULT Read(BYTE* buffer, DWORD size, DWORD* read);
    // Appends sample data (writing).
    HRESULT Write(UINT size, const BYTE* data, UINT* wrote);
    // Writing: the RIFF header, the format and the "fact" chunk.
    HRESULT WriteMMIO(const WAVEFORMATEX* format);

    // Bytes of sample data: the data chunk's size, cut to the whole sample
    // frames the file holds when the file ends inside the chunk.
    DWORD GetSize() const { return m_dwSize; }
    WAVEFORMATEX* GetFormat() const { return m_pwfx; }

private:
    void FreeFormat();
    // Reading: keeps a copy of the whole wave and reads its header and format.
    HRESULT ReadWhole(const BYTE* data, size_t size, bool fromMemory);

    WAVEFORMATEX* m_pwfx = nullptr;  // owned; sizeof(WAVEFORMATEX) + cbSize bytes
    std::vector<BYTE> m_File;        // the whole file while reading
    bool m_bOpen = false;
    size_t m_DataOffset = 0;         // first sample byte in m_File
    DWORD m_dwSize = 0;              // data bytes
    DWORD m_Remaining = 0;           // data bytes not read yet
    FILE* m_Out = nullptr;           // writing
    long m_DataChunkPos = -1;        // writing: offset of the "data" header
    long m_FactChunkPos = -1;        // writing: offset of the "fact" header
    DWORD m_Written = 0;             // writing: data bytes so far
    DWORD m_dwFlags = 0;             // open mode
    bool m_bIsReadingFromMemory = false;
};
