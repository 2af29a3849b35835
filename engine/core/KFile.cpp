#include "engine/core/KFile.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "engine/core/KArchive.h"
#include "engine/core/KLog.h"
#include "engine/core/KParser.h"

namespace {
// Reads the whole of an open file of `size` bytes; false on a failed seek
// or a short read.
bool ReadWhole(FILE* f, uint64_t size, std::vector<uint8_t>& data) {
    if (std::fseek(f, 0, SEEK_SET) != 0) return false;
    data.resize(static_cast<size_t>(size));
    return size == 0 || std::fread(data.data(), 1, data.size(), f) == data.size();
}

// The name the reader's own failure lines give an archive: the archives
// were once one file, and log readers still look for that name. A second
// line always names the real archive and the reason.
const char* const kArchiveReportName = "quillmar.dat";

// A file that opened but could not be read whole: the system's reason when
// a read failed (errno `error`); else the data ended before its size, which
// the reader reports as an unknown error of `reportName` before saying what
// happened to `path`.
void LogReadFailure(const std::string& path, int error, const std::string& reportName) {
    if (error) {
        Log("Can't read %s: %s\n", path.c_str(), PlatformFileErrorText(error));
        return;
    }
    Log("Unknown error in file - %s\n", reportName.c_str());
    Log("Can't read %s: the file ends before all its bytes were read\n", path.c_str());
}

void LogTooLarge(const std::string& path, uint64_t size, uint64_t limit) {
    Log("Can't read %s: %llu bytes, more than the %llu it may hold\n", path.c_str(),
        static_cast<unsigned long long>(size), static_cast<unsigned long long>(limit));
}

// Reads the whole of the open file f (left open for the caller to close)
// into data, or logs why not: a read error, a file that ended early, or one
// of more than maxSize bytes, refused before any of it is read.
HRESULT ReadOpenFile(FILE* f, const std::string& path, uint32_t maxSize, std::vector<uint8_t>& data) {
    // The size comes from the open file itself.
    struct stat info {};
    if (::fstat(fileno(f), &info) != 0) {
        LogReadFailure(path, errno, path);
        return kFileUnreadable;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    if (size > maxSize) {
        LogTooLarge(path, size, maxSize);
        return kFileUnreadable;
    }
    if (ReadWhole(f, size, data)) return S_OK;
    const int error = std::ferror(f) ? errno : 0;
    data.clear();
    LogReadFailure(path, error, path);
    return kFileUnreadable;
}

// The first archive entry of a path, in the archives' order.
const ArchiveEntry* FindPacked(const std::string& path) {
    // Archive keys use "\" between folders.
    std::string key = path;
    std::replace(key.begin(), key.end(), '/', '\\');
    for (const GameArchive& archive : g_Archives) {
        auto it = archive.files.find(key);
        if (it != archive.files.end()) return &it->second;
    }
    return nullptr;
}
}  // namespace

// -------------------------------------------------------------- CKOpenFile

CKOpenFile::~CKOpenFile() {
    if (fd >= 0) ::close(fd);
}

CKOpenFile::CKOpenFile(CKOpenFile&& other) noexcept : fd(other.fd), offset(other.offset), scrambled(other.scrambled) {
    other.fd = -1;
}

// ------------------------------------------------------------ CKFileReader

CKFileReader::CKFileReader(const std::string& path, bool scrambled)
    : m_Path(path), m_Scrambled(scrambled) {
    ToLower(m_Path);
}

CKFileReader::~CKFileReader() = default;

HRESULT CKFileReader::Load() {
    m_Data.clear();
    m_Size = 0;
    m_Cursor = 0;
    m_Failed = false;

    // A loose file shadows the archives, also when it cannot be read.
    FILE* f = PlatformOpenFile(m_Path.c_str(), "rb");
    if (!f) {
        const int error = errno;
        if (PlatformFileMissing(error)) return LoadPacked();
        // Something is there but is no readable file: the archives may
        // still hold the name, but a caller must not take it for missing.
        // A folder is simply not a file (as on Windows) when they do.
        const HRESULT packed = LoadPacked();
        if (SUCCEEDED(packed) && error == EISDIR) return packed;
        LogOpenFailure(m_Path, error);
        return packed == E_FAIL ? kFileUnreadable : packed;
    }
    const HRESULT hr = ReadOpenFile(f, m_Path, m_MaxSize, m_Data);
    if (SUCCEEDED(hr)) Keep(f, 0, m_Scrambled);
    std::fclose(f);
    if (FAILED(hr)) return hr;
    if (m_Scrambled) Unscramble(m_Data);
    m_Size = static_cast<uint32_t>(m_Data.size());
    return S_OK;
}

HRESULT CKFileReader::LoadKeepingOpen(CKOpenFile& kept) {
    m_Kept = &kept;
    const HRESULT hr = Load();
    m_Kept = nullptr;
    return hr;
}

void CKFileReader::Keep(FILE* f, uint64_t offset, bool scrambled) {
    if (!m_Kept) return;
    if (m_Kept->fd >= 0) ::close(m_Kept->fd);
    // A descriptor of its own (the stream and its buffer go): no more than
    // the file's inode is held.
    m_Kept->fd = ::fcntl(fileno(f), F_DUPFD_CLOEXEC, 0);
    m_Kept->offset = offset;
    m_Kept->scrambled = scrambled;
}

bool CKFileReader::QuerySize(uint64_t* size) const {
    if (!size) return false;
    *size = 0;
    if (FILE* f = PlatformOpenFile(m_Path.c_str(), "rb")) {
        // The end's offset is the size; nothing is read.
        bool ok = std::fseek(f, 0, SEEK_END) == 0;
        long end = ok ? std::ftell(f) : -1;
        std::fclose(f);
        if (end < 0) return false;
        *size = static_cast<uint64_t>(end);
        return true;
    }
    const ArchiveEntry* entry = FindPacked(m_Path);
    if (!entry) return false;
    *size = entry->size;
    return true;
}

HRESULT CKFileReader::LoadPacked() {
    m_Data.clear();
    m_Size = 0;
    m_Cursor = 0;
    m_Failed = false;

    // Archive keys use "\" between folders.
    std::string key = m_Path;
    std::replace(key.begin(), key.end(), '/', '\\');
    HRESULT result = E_FAIL;
    FILE* archiveFile = nullptr;
    const ArchiveEntry* entry = nullptr;
    const GameArchive* source = nullptr;
    for (const GameArchive& archive : g_Archives) {
        auto it = archive.files.find(key);
        if (it == archive.files.end()) continue;
        archiveFile = PlatformOpenFile(archive.path.c_str(), "rb");
        if (!archiveFile) {
            const int error = errno;
            if (PlatformFileMissing(error)) Log("File - %s not found\n", kArchiveReportName);
            LogOpenFailure(archive.path, error);
            if (!PlatformFileMissing(error)) result = kFileUnreadable;
            continue;
        }
        entry = &it->second;
        source = &archive;
        break;
    }
    if (!archiveFile) return result;
    if (entry->size > m_MaxSize) {
        std::fclose(archiveFile);
        LogTooLarge(m_Path + " in " + source->path, entry->size, m_MaxSize);
        return kFileUnreadable;
    }

    bool ok = std::fseek(archiveFile, static_cast<long>(entry->offset), SEEK_SET) == 0;
    if (ok) {
        m_Data.resize(entry->size);
        ok = entry->size == 0 ||
             std::fread(m_Data.data(), 1, m_Data.size(), archiveFile) == m_Data.size();
    }
    const int error = std::ferror(archiveFile) ? errno : 0;
    if (ok) Keep(archiveFile, entry->offset, true);
    std::fclose(archiveFile);
    if (!ok) {
        m_Data.clear();
        LogReadFailure(m_Path + " in " + source->path, error, kArchiveReportName);
        return error ? kFileUnreadable : E_FAIL;
    }
    Unscramble(m_Data);
    m_Size = static_cast<uint32_t>(m_Data.size());
    return S_OK;
}

void CKFileReader::LoadFromMemory(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size > 0xffffffffu) size = 0;
    m_Data.assign(bytes, bytes + size);
    m_Size = static_cast<uint32_t>(m_Data.size());
    m_Cursor = 0;
    m_Failed = false;
}

const uint8_t* CKFileReader::GetData() const { return m_Data.empty() ? nullptr : m_Data.data(); }

uint32_t CKFileReader::GetSize() const { return m_Size; }

HRESULT CKFileReader::Read(void* destination, uint32_t n) {
    if (n == 0) return S_OK;
    uint32_t available = m_Cursor < m_Size ? m_Size - m_Cursor : 0;
    uint32_t take = std::min(n, available);
    auto* out = static_cast<uint8_t*>(destination);
    if (out) {
        if (take > 0) std::memcpy(out, m_Data.data() + m_Cursor, take);
        if (take < n) std::memset(out + take, 0, n - take);
    }
    m_Cursor += take;
    if (take < n) {
        m_Failed = true;
        return E_FAIL;
    }
    return S_OK;
}

int32_t CKFileReader::ReadInt() {
    uint8_t b[4];
    Read(b, 4);
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                (static_cast<uint32_t>(b[2]) << 16) |
                                (static_cast<uint32_t>(b[3]) << 24));
}

float CKFileReader::ReadFloat() {
    int32_t bits = ReadInt();
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::string CKFileReader::ReadString() {
    uint32_t length = static_cast<uint32_t>(ReadInt());
    if (m_Failed) return std::string();
    uint32_t available = m_Size - m_Cursor;
    if (length > available) {
        // A length beyond the data: nothing of it is text.
        m_Cursor = m_Size;
        m_Failed = true;
        return std::string();
    }
    const char* start = reinterpret_cast<const char*>(m_Data.data() + m_Cursor);
    m_Cursor += length;
    const void* zero = length ? std::memchr(start, 0, length) : nullptr;
    size_t textLength = zero ? static_cast<size_t>(static_cast<const char*>(zero) - start) : length;
    return std::string(start, textLength);
}

// ------------------------------------------------------------ CKFileWriter

CKFileWriter::CKFileWriter(const std::string& path, bool scrambled)
    : m_Path(path), m_Scrambled(scrambled) {}

CKFileWriter::~CKFileWriter() = default;

HRESULT CKFileWriter::Write(const void* data, int n) {
    if (n < 0 || (n > 0 && !data)) return E_INVALIDARG;
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_Buffer.insert(m_Buffer.end(), bytes, bytes + n);
    return S_OK;
}

HRESULT CKFileWriter::WriteInt(int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    return Write(b, 4);
}

HRESULT CKFileWriter::WriteFloat(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return WriteInt(bits);
}

HRESULT CKFileWriter::WriteString(const std::string& text) {
    HRESULT hr = WriteInt(static_cast<int32_t>(text.size()));
    if (FAILED(hr)) return hr;
    m_Buffer.insert(m_Buffer.end(), text.begin(), text.end());
    return S_OK;
}

HRESULT CKFileWriter::Save() {
    if (m_Scrambled) Scramble(m_Buffer);
    return SaveWholeFile(m_Path, m_Buffer.data(), m_Buffer.size());
}

HRESULT SaveWholeFile(const std::string& path, const void* data, size_t size) {
    ReplaceStep failed = ReplaceStep::Create;
    if (PlatformReplaceFile(path.c_str(), data, size, &failed)) return S_OK;
    const int error = errno;
    if (failed == ReplaceStep::Create && PlatformFileMissing(error))
        Log("File - %s not found\n", path.c_str());
    else
        Log("Can't save %s: %s failed (%s)\n", path.c_str(), ReplaceStepName(failed), PlatformFileErrorText(error));
    return E_FAIL;
}

void LogOpenFailure(const std::string& path, int error) {
    if (PlatformFileMissing(error))
        Log("File - %s not found\n", path.c_str());
    else
        Log("Can't open %s: %s\n", path.c_str(), PlatformFileErrorText(error));
}

bool ProbeLooseFile(const std::string& path) {
    if (FILE* f = PlatformOpenFile(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    const int error = errno;
    if (!PlatformFileMissing(error)) LogOpenFailure(path, error);
    return false;
}

// ---------------------------------------------------------- CKFileSearcher

CKFileSearcher::CKFileSearcher(const std::string& pattern)
    : m_Pattern(pattern), m_Handle(INVALID_HANDLE_VALUE) {
    std::memset(&m_FindData, 0, sizeof(m_FindData));
}

CKFileSearcher::~CKFileSearcher() {
    if (m_Handle != INVALID_HANDLE_VALUE) FindClose(m_Handle);
}

HRESULT CKFileSearcher::FindFirst() {
    if (m_Handle != INVALID_HANDLE_VALUE) {
        FindClose(m_Handle);
        m_Handle = INVALID_HANDLE_VALUE;
    }
    m_Handle = FindFirstFileA(m_Pattern.c_str(), &m_FindData);
    if (m_Handle == INVALID_HANDLE_VALUE) return E_FAIL;
    m_FileName = m_FindData.cFileName;
    return S_OK;
}

bool CKFileSearcher::FindNext() {
    if (m_Handle == INVALID_HANDLE_VALUE) return false;
    if (!FindNextFileA(m_Handle, &m_FindData)) return false;
    m_FileName = m_FindData.cFileName;
    return true;
}

bool CKFileSearcher::IsDirectory() const {
    return (m_FindData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
