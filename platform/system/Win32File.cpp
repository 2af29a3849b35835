// Win32 file access on a case-sensitive file system: Windows paths ("\"
// separators, any letter case) are resolved component by component against
// what exists on disk, and FindFirstFileA/FindNextFileA list a folder with
// Windows wildcard rules.
#include "platform/system/Win32File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool LessNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // same letters: a fixed order between spellings
}

bool PathExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The on-disk spelling of `name` inside folder `dir` ("" for the working
// folder), or an empty text when nothing matches.
std::string FindComponent(const std::string& dir, const std::string& name) {
    std::string probe = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
    if (PathExists(probe)) return name;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return std::string();
    std::string best;
    while (dirent* e = ::readdir(d)) {
        std::string entry = e->d_name;
        if (EqualNoCase(entry, name) && (best.empty() || LessNoCase(entry, best))) best = entry;
    }
    ::closedir(d);
    return best;
}

// Windows wildcard match of one name component, case-insensitive: "*" any
// run of characters, "?" one character.
bool WildMatch(const char* p, const char* s) {
    const char* starP = nullptr;
    const char* starS = nullptr;
    while (*s) {
        if (*p == '*') {
            starP = p++;
            starS = s;
        } else if (*p == '?' ||
                   (*p && std::tolower(static_cast<unsigned char>(*p)) ==
                              std::tolower(static_cast<unsigned char>(*s)))) {
            ++p;
            ++s;
        } else if (starP) {
            p = starP + 1;
            s = ++starS;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == 0;
}

bool MatchPattern(const std::string& pattern, const std::string& name) {
    if (WildMatch(pattern.c_str(), name.c_str())) return true;
    // As on Windows, a trailing ".*" also matches names without any dot
    // ("*.*" matches every name).
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos)
        return WildMatch(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str());
    return false;
}

struct FindEntry {
    std::string name;
    bool directory = false;
    uint64_t size = 0;
};

struct FindState {
    std::vector<FindEntry> entries;
    size_t next = 0;
};

void Fill(const FindEntry& e, WIN32_FIND_DATAA* data) {
    std::memset(data, 0, sizeof(*data));
    data->dwFileAttributes = e.directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    data->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(e.size & 0xffffffffu);
    size_t n = std::min(e.name.size(), static_cast<size_t>(MAX_PATH - 1));
    std::memcpy(data->cFileName, e.name.data(), n);
    data->cFileName[n] = 0;
}

}  // namespace

std::string MapPath(const std::string& windowsPath) {
    std::string path = windowsPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty()) return path;

    std::string resolved;
    size_t pos = 0;
    if (path[0] == '/') {
        resolved.push_back('/');
        pos = 1;
    }
    bool onDisk = true;  // every component so far exists
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string comp = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (comp.empty()) continue;  // doubled or trailing separator
        std::string actual = comp;
        if (onDisk && comp != "." && comp != "..") {
            std::string found = FindComponent(resolved, comp);
            if (found.empty())
                onDisk = false;
            else
                actual = found;
        }
        if (!resolved.empty() && resolved != "/") resolved += '/';
        resolved += actual;
    }
    if (!path.empty() && path.back() == '/' && !resolved.empty() && resolved.back() != '/')
        resolved += '/';
    return resolved;
}

namespace {
OpenFault g_OpenFault = nullptr;

// The errno value for what a file's mode says it is when that is not a
// regular file; 0 for a regular file.
int NonRegularError(mode_t mode) {
    if (S_ISREG(mode)) return 0;
    return S_ISDIR(mode) ? EISDIR : kNotRegularFile;
}

// The open flags and the fdopen mode for an fopen mode ("t" and "b" make
// no difference here); false for a mode fopen refuses.
bool ParseMode(const char* mode, int* flags, bool* truncate, std::string* streamMode) {
    const bool plus = std::strchr(mode, '+') != nullptr;
    *truncate = false;
    switch (mode[0]) {
    case 'r': *flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT; *truncate = true; break;
    case 'a': *flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return false;
    }
    *streamMode = std::string(1, mode[0]) + (plus ? "+" : "");
    return true;
}
}  // namespace

FILE* PlatformOpenFile(const char* windowsPath, const char* mode) {
    int flags = 0;
    bool truncate = false;
    std::string streamMode;
    if (!windowsPath || !mode || !ParseMode(mode, &flags, &truncate, &streamMode)) {
        errno = EINVAL;
        return nullptr;
    }
    const std::string mapped = MapPath(windowsPath);
    if (g_OpenFault) {
        if (int e = g_OpenFault(mapped.c_str())) {
            errno = e;
            return nullptr;
        }
    }
    // Only a regular file opens. Windows cannot open a folder as a file,
    // and a folder must never hide the same name in the game archives; a
    // named pipe would hold the open (or the first read) until a writer
    // came, which is a game that never shows its window.
    struct stat st;
    if (::stat(mapped.c_str(), &st) == 0) {
        if (int e = NonRegularError(st.st_mode)) {
            errno = e;
            return nullptr;
        }
    }
    // Non-blocking, and checked again once open: the name may have been
    // taken by something else since. Truncated only once known regular.
    const int fd = ::open(mapped.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    int error = ::fstat(fd, &st) != 0 ? errno : NonRegularError(st.st_mode);
    if (!error && truncate && ::ftruncate(fd, 0) != 0) error = errno;
    if (!error && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
    FILE* f = error ? nullptr : ::fdopen(fd, streamMode.c_str());
    if (!f) {
        if (!error) error = errno;
        ::close(fd);
        errno = error;
    }
    return f;
}

const char* PlatformFileErrorText(int error) {
    if (error == kNotRegularFile) return "not a regular file (a named pipe, socket or device)";
    return std::strerror(error);
}

bool PlatformFileMissing(int error) { return error == ENOENT || error == ENOTDIR; }

OpenFault SetOpenFault(OpenFault fault) {
    OpenFault old = g_OpenFault;
    g_OpenFault = fault;
    return old;
}

namespace {
ReplaceFault g_ReplaceFault = nullptr;

// The fault a test injects before a step, as an errno value (0: none).
int Fault(ReplaceStep step, int fd, const void* data, size_t size) {
    return g_ReplaceFault ? g_ReplaceFault(step, fd, data, size) : 0;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}
}  // namespace

const char* ReplaceStepName(ReplaceStep step) {
    switch (step) {
    case ReplaceStep::Create: return "creating the temporary file";
    case ReplaceStep::Write: return "writing";
    case ReplaceStep::Sync: return "flushing to disk";
    case ReplaceStep::Rename: return "replacing the old file";
    }
    return "saving";
}

ReplaceFault SetReplaceFault(ReplaceFault fault) {
    ReplaceFault old = g_ReplaceFault;
    g_ReplaceFault = fault;
    return old;
}

bool PlatformReplaceFile(const char* windowsPath, const void* data, size_t size, ReplaceStep* failed) {
    ReplaceStep dummy;
    if (!failed) failed = &dummy;
    *failed = ReplaceStep::Create;
    if (!windowsPath || (size > 0 && !data)) {
        errno = EINVAL;
        return false;
    }
    const std::string target = MapPath(windowsPath);
    if (target.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string temp = target + ".tmp";
    // Only a regular file is replaced, and only through a regular temporary
    // file: a folder, pipe, socket or device in either place is left alone
    // (opening a pipe to write could also wait forever for a reader).
    struct stat st;
    for (const std::string* path : {&target, &temp}) {
        if (::stat(path->c_str(), &st) != 0) continue;
        if (int e = NonRegularError(st.st_mode)) {
            errno = e;
            return false;
        }
    }
    int fd = -1;
    // Gives up at a failed step: errno is kept across the clean-up.
    auto fail = [&](ReplaceStep step, int error) {
        *failed = step;
        if (fd >= 0) ::close(fd);
        if (step != ReplaceStep::Create) ::unlink(temp.c_str());
        errno = error;
        return false;
    };
    if (int e = Fault(ReplaceStep::Create, -1, nullptr, 0)) return fail(ReplaceStep::Create, e);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return fail(ReplaceStep::Create, errno);
    if (::fstat(fd, &st) != 0) return fail(ReplaceStep::Create, errno);
    if (int e = NonRegularError(st.st_mode)) return fail(ReplaceStep::Create, e);
    if (int e = Fault(ReplaceStep::Write, fd, data, size)) return fail(ReplaceStep::Write, e);
    if (!WriteAll(fd, static_cast<const uint8_t*>(data), size)) return fail(ReplaceStep::Write, errno);
    if (int e = Fault(ReplaceStep::Sync, fd, nullptr, 0)) return fail(ReplaceStep::Sync, e);
    if (::fsync(fd) != 0) return fail(ReplaceStep::Sync, errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(ReplaceStep::Sync, errno);
    if (int e = Fault(ReplaceStep::Rename, -1, nullptr, 0)) return fail(ReplaceStep::Rename, e);
    if (::rename(temp.c_str(), target.c_str()) != 0) return fail(ReplaceStep::Rename, errno);
    // The new name itself reaches the disk with its folder; a folder that
    // cannot be synced leaves the file written all the same.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
    if (!pattern || !data) return INVALID_HANDLE_VALUE;
    std::string p = pattern;
    std::replace(p.begin(), p.end(), '\\', '/');
    size_t slash = p.rfind('/');
    std::string dirPart = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    std::string namePattern = slash == std::string::npos ? p : p.substr(slash + 1);
    if (namePattern.empty()) return INVALID_HANDLE_VALUE;

    std::string dir = dirPart.empty() ? std::string(".") : MapPath(dirPart);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return INVALID_HANDLE_VALUE;
    auto* state = new FindState;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (!MatchPattern(namePattern, name)) continue;
        FindEntry fe;
        fe.name = name;
        struct stat st;
        std::string full = (dir.back() == '/' ? dir : dir + "/") + name;
        if (::stat(full.c_str(), &st) == 0) {
            fe.directory = S_ISDIR(st.st_mode);
            fe.size = fe.directory ? 0 : static_cast<uint64_t>(st.st_size);
        }
        state->entries.push_back(std::move(fe));
    }
    ::closedir(d);
    if (state->entries.empty()) {
        delete state;
        return INVALID_HANDLE_VALUE;
    }
    std::sort(state->entries.begin(), state->entries.end(),
              [](const FindEntry& a, const FindEntry& b) { return LessNoCase(a.name, b.name); });
    Fill(state->entries[0], data);
    state->next = 1;
    return static_cast<HANDLE>(state);
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data) {
    if (!handle || handle == INVALID_HANDLE_VALUE || !data) return FALSE;
    auto* state = static_cast<FindState*>(handle);
    if (state->next >= state->entries.size()) return FALSE;
    Fill(state->entries[state->next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    if (!handle || handle == INVALID_HANDLE_VALUE) return FALSE;
    delete static_cast<FindState*>(handle);
    return TRUE;
}

void OutputDebugStringA(const char* text) {
    if (!text) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}
