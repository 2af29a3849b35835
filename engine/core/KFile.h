// Whole-file reading (loose file first, then the game archives), buffered
// writing and wildcard searching.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "platform/system/Win32.h"
#include "platform/system/Win32File.h"

// Load's result for a file that is there but cannot be read is
// kFileUnreadable (platform/system/Win32File.h), logged with the file's name
// and the reason. A file found nowhere gives E_FAIL and no message: only
// then may a caller write a new one in its place.

// Logs why the file at path could not be opened, errno `error`: "File - %s
// not found\n" when it is not there, else "Can't open %s: <reason>\n".
void LogOpenFailure(const std::string& path, int error);

// For files a player opens itself (music, films): whether the loose file at
// path opens for reading, tried without waiting. A failure other than a
// missing file is logged as LogOpenFailure logs it.
bool ProbeLooseFile(const std::string& path);

// Where a file's bytes were found, held open: the loose file, or the game
// archive that holds its entry at `offset`, and whether the bytes there are
// scrambled (an archive's always are). The descriptor
// stays on the file as it was opened, so a file deleted or replaced by a
// rename since still reads as it was. fd -1: nothing held.
class CKOpenFile {
public:
    CKOpenFile() = default;
    ~CKOpenFile();
    CKOpenFile(CKOpenFile&& other) noexcept;
    CKOpenFile& operator=(CKOpenFile&&) = delete;
    CKOpenFile(const CKOpenFile&) = delete;
    CKOpenFile& operator=(const CKOpenFile&) = delete;
    int fd = -1;
    uint64_t offset = 0;
    bool scrambled = false;
};

class CKFileReader {
public:
    CKFileReader(const std::string& path, bool scrambled);
    virtual ~CKFileReader();

    // The loose file, else the first archive entry of the name. A loose
    // file that opens shadows the archives also when its bytes cannot be
    // read; one that does not open leaves the archives to answer (logged
    // unless it is missing, or a folder the archives stand in for).
    // E_FAIL when the name is found nowhere (or an archive's entry ends
    // early), kFileUnreadable when something by the name is there but the
    // system refused to read it.
    HRESULT Load();
    // Load, also keeping open in `kept` the file the bytes came from (left
    // without a descriptor when the system has none to spare).
    HRESULT LoadKeepingOpen(CKOpenFile& kept);
    // Load from the mounted archives only, ignoring loose files.
    HRESULT LoadPacked();
    // Load refuses a file of more bytes than this (kFileUnreadable, logged
    // with its size) before reading any of it. At most and by default the
    // 4 GiB - 1 that the size field counts.
    void SetMaxSize(uint32_t bytes) { m_MaxSize = bytes; }
    // The number of bytes Load would read, found without reading them: the
    // loose file's size, else that of the first archive entry of the name.
    // False when there is neither.
    bool QuerySize(uint64_t* size) const;
    // Takes a copy of bytes already in memory as the file's data (tests,
    // tools); the scrambled flag is not applied.
    void LoadFromMemory(const void* data, size_t size);
    const uint8_t* GetData() const;  // null when empty
    uint32_t GetSize() const;

    // Binary reads at the cursor. A read past the end copies nothing beyond
    // the data: the missing bytes read as zero, the cursor stops at the end
    // and Failed() reports it from then on.
    HRESULT Read(void* destination, uint32_t n);
    int32_t ReadInt();
    float ReadFloat();
    std::string ReadString();
    bool Failed() const { return m_Failed; }
    uint32_t GetCursor() const { return m_Cursor; }

    const std::string& GetPath() const { return m_Path; }

private:
    // With LoadKeepingOpen, holds a descriptor of f (at offset) in m_Kept.
    void Keep(FILE* f, uint64_t offset, bool scrambled);

    std::string m_Path;
    bool m_Scrambled;
    CKOpenFile* m_Kept = nullptr;
    std::vector<uint8_t> m_Data;
    uint32_t m_Size = 0;
    uint32_t m_Cursor = 0;
    bool m_Failed = false;
    uint32_t m_MaxSize = 0xffffffffu;
};

// Makes the bytes the whole content of the file at path (a Windows-style
// path), whole or not at all: a failure at any step leaves the old file as
// it was and logs one line that names the step and the system's reason
// ("File - %s not found\n" when the new file's folder does not exist). A
// folder, named pipe, socket or device at path is never replaced.
HRESULT SaveWholeFile(const std::string& path, const void* data, size_t size);

class CKFileWriter {
public:
    CKFileWriter(const std::string& path, bool scrambled);
    virtual ~CKFileWriter();

    HRESULT Write(const void* data, int n);
    HRESULT WriteInt(int32_t value);
    HRESULT WriteFloat(float value);
    HRESULT WriteString(const std::string& text);
    HRESULT Save();

    const std::vector<uint8_t>& GetBuffer() const { return m_Buffer; }

private:
    std::vector<uint8_t> m_Buffer;
    std::string m_Path;
    bool m_Scrambled;
};

class CKFileSearcher {
public:
    explicit CKFileSearcher(const std::string& pattern);
    virtual ~CKFileSearcher();

    HRESULT FindFirst();
    bool FindNext();
    bool IsDirectory() const;
    const std::string& GetFileName() const { return m_FileName; }

private:
    std::string m_Pattern;
    HANDLE m_Handle;
    WIN32_FIND_DATAA m_FindData;
    std::string m_FileName;
};
