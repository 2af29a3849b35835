/*
 * Reads and writes RIFF WAVE files. In read mode the whole file is copied into memory, either from
 * disk through CKFileReader or from bytes the caller gives. The fmt chunk is then parsed into a
 * heap WAVEFORMATEX and checked as PCM, and ResetFile finds the data chunk for Read to copy from.
 * In write mode Open writes the RIFF header, fmt and fact chunks and a data chunk header, Write
 * appends samples, and Close goes back to fill in the sizes. m_dwFlags selects the mode and
 * m_bOpen gates reading and rewinding.
 */
#include "engine/audio/KWaveFile.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "engine/core/KFile.h"
#include "platform/system/DShowCom.h"
#include "platform/audio/DSound8.h"
#include "platform/system/Win32File.h"

namespace {

// Assembles little-endian values byte by byte, so the result does not depend on the host's byte
// order or alignment.
uint32_t Le32(const BYTE* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24); }
uint16_t Le16(const BYTE* p) { return (uint16_t)(p[0] | (p[1] << 8)); }

bool IsId(const BYTE* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Finds the first chunk called id behind the RIFF header. Unknown chunks
// are skipped with their pad byte; a chunk that claims more bytes than the
// file holds is cut to the file. Gives the body offset and size.
bool FindChunk(const std::vector<BYTE>& file, const char* id, size_t* body, size_t* size) {
    // 12 skips "RIFF", its size and "WAVE"; the RIFF size field itself is never checked.
    size_t pos = 12;
    const size_t end = file.size();
    while (pos + 8 <= end) {
        // 64-bit arithmetic keeps start + size + pad from wrapping when size_t is 32 bits.
        uint64_t chunkSize = Le32(&file[pos + 4]);
        size_t start = pos + 8;
        if (IsId(&file[pos], id)) {
            *body = start;
            *size = (size_t)std::min<uint64_t>(chunkSize, end - start);
            return true;
        }
        // Example: a chunk at 12 with size 5 has its body at 20, and the next header is at 20 + 5
        // + 1 pad = 26.
        uint64_t next = (uint64_t)start + chunkSize + (chunkSize & 1);
        // A skipped chunk that runs past the end of the file ends the search.
        if (next > end) return false;
        pos = (size_t)next;
    }
    return false;
}

void PutLe32(FILE* f, uint32_t v) {
    BYTE b[4] = {(BYTE)v, (BYTE)(v >> 8), (BYTE)(v >> 16), (BYTE)(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

}  // namespace

CKWaveFile::CKWaveFile() = default;

// Close finishes a file being written, patching its size fields, before the format is freed.
CKWaveFile::~CKWaveFile() {
    Close();
    FreeFormat();
}

void CKWaveFile::FreeFormat() {
    std::free(m_pwfx);
    m_pwfx = nullptr;
}

// m_dwFlags is set before any check, so even a failed Open leaves the requested mode.
HRESULT CKWaveFile::Open(const char* name, WAVEFORMATEX* format, DWORD mode) {
    m_dwFlags = mode;
    if (mode == WAVEFILE_READ) {
        if (!name) return E_INVALIDARG;
        Close();
        FreeFormat();
        CKFileReader reader(name, false);
        if (FAILED(reader.Load()) || !reader.GetData()) return E_FAIL;
        return ReadWhole(reader.GetData(), reader.GetSize(), false);
    }

    if (!name || !format) return E_INVALIDARG;
    Close();
    // "wb+" creates the file or truncates an existing one.
    m_Out = PlatformOpenFile(name, "wb+");
    if (!m_Out) return E_FAIL;
    m_bOpen = true;
    // On failure the file is closed directly, not through Close, so no size fields are patched.
    if (FAILED(WriteMMIO(format)) || FAILED(ResetFile())) {
        std::fclose(m_Out);
        m_Out = nullptr;
        m_bOpen = false;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CKWaveFile::OpenFromMemory(const BYTE* data, DWORD size) {
    Close();
    FreeFormat();
    m_dwFlags = WAVEFILE_READ;
    // A null pointer with size zero is accepted, but the empty copy then fails the header check,
    // giving E_FAIL.
    if (!data && size) return E_INVALIDARG;
    return ReadWhole(data, size, true);
}

HRESULT CKWaveFile::ReadWhole(const BYTE* data, size_t size, bool fromMemory) {
    // The bytes are copied, so the caller's buffer is not needed after this returns.
    m_File.assign(data, data + size);
    m_bIsReadingFromMemory = fromMemory;
    m_bOpen = true;
    // Any failure leaves the object closed, with no data and no format.
    if (FAILED(ReadMMIO()) || FAILED(ResetFile())) {
        Close();
        FreeFormat();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CKWaveFile::ReadMMIO() {
    if (!m_bOpen || m_dwFlags != WAVEFILE_READ) return CO_E_NOTINITIALIZED;
    FreeFormat();
    if (m_File.size() < 12 || !IsId(&m_File[0], "RIFF") || !IsId(&m_File[8], "WAVE")) return E_FAIL;
    size_t body = 0, size = 0;
    // A fmt chunk shorter than 16 bytes cannot hold the basic format fields.
    if (!FindChunk(m_File, "fmt ", &body, &size) || size < 16) return E_FAIL;
    const BYTE* p = &m_File[body];
    WAVEFORMATEX f{};
    f.wFormatTag = Le16(p);
    f.nChannels = Le16(p + 2);
    f.nSamplesPerSec = Le32(p + 4);
    f.nAvgBytesPerSec = Le32(p + 8);
    f.nBlockAlign = Le16(p + 12);
    f.wBitsPerSample = Le16(p + 14);
    f.cbSize = 0;
    // The extensible format keeps its extra bytes (18 + cbSize in all);
    // any other tag but PCM, and an extensible one whose samples are not
    // PCM, is refused.
    if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        if (size < 18) return E_FAIL;
        f.cbSize = Le16(p + 16);
        // The fmt chunk must actually hold 18 + cbSize bytes, and cbSize must be at least
        // kWaveFormatExtensibleExtra.
        if (f.cbSize < kWaveFormatExtensibleExtra || size - 18 < f.cbSize) return E_FAIL;
    }
    // The extra bytes sit directly after the WAVEFORMATEX in one zeroed block, laid out as
    // WAVEFORMATEXTENSIBLE expects.
    const size_t formatBytes = sizeof(WAVEFORMATEX) + f.cbSize;
    m_pwfx = static_cast<WAVEFORMATEX*>(std::calloc(1, formatBytes));
    if (!m_pwfx) return E_OUTOFMEMORY;
    *m_pwfx = f;
    if (f.cbSize) std::memcpy(reinterpret_cast<BYTE*>(m_pwfx) + sizeof(WAVEFORMATEX), p + 18, f.cbSize);
    // PCM whose block does not match its channels and sample size cannot
    // be played either.
    const WORD validBits = f.cbSize ? Le16(p + 18) : f.wBitsPerSample;
    // Example: 16-bit stereo needs nBlockAlign 4, and 24-bit mono needs 3; 12 valid bits in a
    // 16-bit container pass through the extensible check.
    if (!IsPcmFormat(m_pwfx) || f.nChannels == 0 || f.nSamplesPerSec == 0 || f.wBitsPerSample == 0 ||
        f.wBitsPerSample % 8 != 0 || f.wBitsPerSample > 32 || validBits > f.wBitsPerSample ||
        f.nBlockAlign != f.nChannels * (f.wBitsPerSample / 8)) {
        FreeFormat();
        return E_FAIL;
    }
    return S_OK;
}

// In read mode the data chunk is located again on every call, and the read position is put back at
// its start.
HRESULT CKWaveFile::ResetFile() {
    if (!m_bOpen) return CO_E_NOTINITIALIZED;
    if (m_dwFlags == WAVEFILE_READ) {
        size_t body = 0, size = 0;
        if (!FindChunk(m_File, "data", &body, &size)) return E_FAIL;
        // A file cut short ends wherever it was cut; only whole sample
        // frames of it are played.
        if (size < Le32(&m_File[body - 4]) && m_pwfx && m_pwfx->nBlockAlign) size -= size % m_pwfx->nBlockAlign;
        m_DataOffset = body;
        m_dwSize = (DWORD)size;
        m_Remaining = m_dwSize;
        return S_OK;
    }
    if (!m_Out) return CO_E_NOTINITIALIZED;
    // Starts (or restarts) the data chunk behind the header.
    if (m_DataChunkPos < 0) m_DataChunkPos = std::ftell(m_Out);
    if (std::fseek(m_Out, m_DataChunkPos, SEEK_SET) != 0) return E_FAIL;
    std::fwrite("data", 1, 4, m_Out);
    PutLe32(m_Out, 0);
    m_Written = 0;
    return std::ferror(m_Out) ? E_FAIL : S_OK;
}

// Copies from the data start plus the bytes already consumed. At the end it copies nothing and
// still answers S_OK with *read 0.
HRESULT CKWaveFile::Read(BYTE* buffer, DWORD size, DWORD* read) {
    if (!m_bOpen || m_dwFlags != WAVEFILE_READ) return CO_E_NOTINITIALIZED;
    if (!buffer || !read) return E_INVALIDARG;
    DWORD n = std::min(size, m_Remaining);
    if (n) std::memcpy(buffer, &m_File[m_DataOffset + (m_dwSize - m_Remaining)], n);
    m_Remaining -= n;
    *read = n;
    return S_OK;
}

// m_Written counts only bytes that were actually written, which is what Close later records as the
// data size.
HRESULT CKWaveFile::Write(UINT size, const BYTE* data, UINT* wrote) {
    if (!m_bOpen || !m_Out) return CO_E_NOTINITIALIZED;
    if (!data || !wrote) return E_INVALIDARG;
    *wrote = (UINT)std::fwrite(data, 1, size, m_Out);
    m_Written += *wrote;
    return *wrote == size ? S_OK : E_FAIL;
}

HRESULT CKWaveFile::WriteMMIO(const WAVEFORMATEX* format) {
    if (!m_Out || !format) return E_INVALIDARG;
    FreeFormat();
    // PCM formats are written as the 16-byte form; other tags are written as 18 + cbSize bytes.
    size_t formatBytes = format->wFormatTag == WAVE_FORMAT_PCM ? 16 : 18 + (size_t)format->cbSize;
    // At least a whole WAVEFORMATEX is allocated, so cbSize can be set even when only 16 bytes are
    // copied.
    m_pwfx = static_cast<WAVEFORMATEX*>(std::calloc(1, std::max(sizeof(WAVEFORMATEX), 18 + (size_t)format->cbSize)));
    if (!m_pwfx) return E_OUTOFMEMORY;
    std::memcpy(m_pwfx, format, formatBytes == 16 ? 16 : formatBytes);
    if (formatBytes == 16) m_pwfx->cbSize = 0;
    std::fwrite("RIFF", 1, 4, m_Out);
    PutLe32(m_Out, 0);
    std::fwrite("WAVE", 1, 4, m_Out);
    std::fwrite("fmt ", 1, 4, m_Out);
    PutLe32(m_Out, (uint32_t)formatBytes);
    std::fwrite(m_pwfx, 1, formatBytes, m_Out);
    // RIFF chunks start at even offsets, so an odd fmt chunk gets a pad byte.
    if (formatBytes & 1) std::fputc(0, m_Out);
    // The fact chunk's position is kept so Close can overwrite its value; 0xFFFFFFFF is only a
    // placeholder until then.
    m_FactChunkPos = std::ftell(m_Out);
    std::fwrite("fact", 1, 4, m_Out);
    PutLe32(m_Out, 4);
    PutLe32(m_Out, 0xFFFFFFFFu);
    // -1 tells ResetFile to record the data chunk position at the current end.
    m_DataChunkPos = -1;
    return std::ferror(m_Out) ? E_FAIL : S_OK;
}

HRESULT CKWaveFile::Close() {
    HRESULT hr = S_OK;
    if (m_Out) {
        // An odd data size gets the RIFF pad byte before the end is measured, so the RIFF size
        // includes it.
        if (m_Written & 1) std::fputc(0, m_Out);
        long end = std::ftell(m_Out);
        if (m_DataChunkPos >= 0) {
            std::fseek(m_Out, m_DataChunkPos + 4, SEEK_SET);
            PutLe32(m_Out, m_Written);
        }
        std::fseek(m_Out, 4, SEEK_SET);
        // The RIFF size counts everything after its own 8-byte header. Example: a 1000-byte file
        // records 992.
        PutLe32(m_Out, (uint32_t)(end - 8));
        if (m_FactChunkPos >= 0) {
            std::fseek(m_Out, m_FactChunkPos + 8, SEEK_SET);
            PutLe32(m_Out, 0);
        }
        // Write errors and a failed fclose both make Close answer E_FAIL, but the handle is
        // dropped either way.
        if (std::ferror(m_Out)) hr = E_FAIL;
        if (std::fclose(m_Out) != 0) hr = E_FAIL;
        m_Out = nullptr;
    }
    // Also used in read mode, where it frees the in-memory copy; shrink_to_fit returns its
    // capacity as well.
    m_File.clear();
    m_File.shrink_to_fit();
    m_bOpen = false;
    m_DataChunkPos = -1;
    m_FactChunkPos = -1;
    m_dwSize = 0;
    m_Remaining = 0;
    return hr;
}
