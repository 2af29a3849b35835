/*
 * Mounts game archives and scrambles files byte by byte with one shared key. An archive starts
 * with a four-byte magic number and a four-byte directory size, both little-endian, then the
 * scrambled directory, then the file data. MountArchives finds the archive files and AppendArchive
 * opens each one. ReadArchive checks the header and unscrambles the directory, and
 * ParseArchiveDirectory walks its tree of entries into a map of lower-case paths, each with an
 * absolute offset and a size. Every mount leaves g_Archives sorted by number, the highest first.
 */
#include "engine/core/KArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/KFile.h"
#include "engine/core/KLog.h"
#include "engine/core/KParser.h"
#include "platform/system/Win32File.h"

// Filled by MountArchives and MountArchive and sorted again after each mount. An archive that
// failed to read still has an entry here, with an empty map. Sorting moves elements, so a
// reference into this vector does not outlast a mount.
std::vector<GameArchive> g_Archives;

// The scrambling key. Files written with it (archives, the high-score
// file) can only be read back with exactly these bytes: never change it.
const char g_ScrambleKey[kScrambleKeyLength] =
    "U=|$qR442ofk6[V[t:`d!29h;ahqf]d8k Dl)7AAAFQ$%UfJ Lj'Be(:~&&7bg|f"
    "T%|z;s$+.$b13|0|PY_xZ.E*;r-DHJ}2EP@w|0d3vO@^au;<P<;Y|t+|,*x~K-oD"
    "n*!9PMb:xHWQLJ!T3;U$*;&C9nQui0s:thcw[rI!WPkdSoKT<_y1>'r2zfwR#iD="
    "Xg/&iK[qDY](d#(5y*{:qFAW1l7yz2p[/(4Ie!I_nmLqzSw#y,-l=Dml:>{f#v7+"
    " 'B[]_|]8B@M8oI@|_F#q9{3Evm}7#$@+_~5HSE#2f>NWD!N@QWU47r0UbbUBq=7"
    ".9~mPPxGOEr-&hppF9!r!H9/83kx}yT^^r&dPVMTRW3@RV G~ni^[k5R1yYZv|&K"
    "labi b1g:vJs|G.dW(My)l&E/q:C;#GA[6iRZ+y)X6,aez%nA>^d=6tMM.TSAPz)"
    "P{u['9Pdl-I:c7YgVZkjqXtYqRTf#rdhisIaCUel&'cI/Lm$SMr[C{U;xz{hO#)h"
    " /|~gRg!*d,Jc'),JtKmylWT0!><Tf.3f(2%noLz=s1b(_fxk#B-yu{~ #8=c#D/"
    "e2tEk{SQJri8,7Jc;r>S=HO}5h6MvD&LKvJ2p*8K}G6aWTkT)A*}!|i2/q$%p[!d"
    "4N$wMNNU]|C<E~_Yn!3&( gBwni!{ZiRxK)[I|JM.6cq>U:[TSVagaAkFZ^ A^R~"
    "~#`I7*C=^jO$5uq8lLas)X[!1:a$cD-Kc1U9fi:to,,^mtcWyAy!FR*s7=@60+2b"
    "qz[Sh8Fan@]se3@/h1.bdIG^bjuXh$IZb xD(COF~;Ag~s4}1YqNCq;L2-)$-yKV"
    "F$ 7 m)fR|pzJm7UO;GrVcLz0*zN`NZ5fIV9YCl}8pqt~Z9@URAYC_p.,';1<oJg"
    "h|]-fjw<aKv9w8j6SRg&nN]x!={cH-3[jT#T6thvamVtciT#a5gt,CSL&Q[jl{<q"
    "d+JE)A/*D`d.1emj.NoWM(-mXQfq`0w'u|mbjS0!jXp&.g<L=OFF|y9g_g6(18t7"
    "!5O[]5u)^kviz=&.F,x.ytN}t<TAVu2b##}9%KAo-2>CNjS,-=P'l_*JmWP{RC2j"
    ")|MY<xeGm%2<~1S2ZGQEt3:6>hM.wFGYBcG@9uMF>n7UHf3&n^K9BmC;H6$'|si}"
    "4A19~3n<1%D.%%_rn0A6p7}uNexf{7YX(%l{i0Y4[[`+hf0@06KQotzPqtIfeE~&"
    "g|G`vUz0EggsMO W8@dT':/-<#~B.]9k4N!K$9][jCMphR@UCl4@vaz9NO75dT9-"
    "p:Rw{-~4z6ZN}fU(ZB8MCpvn)b;;CFvu[#'rF}6/NURWuS&f%!V<'pO,!5@Zg8rp"
    "NIY=(qz*T{SQ<k0@'=AvP Ek(cIezgd1BWfhV{!KtM^s)Co)If}`=]4;jF+lx4xt"
    "'if/V|3n2vk$B{w3{d'gX3ISAcf4dza's]@Eij'e+`C[BL`VWTM,$@.1P]nM2Ph$"
    ">7e'Mnd'k|>RB&!S0!F)AStgR%UmEpDZTX1`KUF@&_3DJ}R[%@q4t5=WhAm&_.n!"
    "EyS.~eE$YZ;AV)~2%zT9QqgE(%(KZqx ,L=44BI}CljQ`[JV-.mh=,DXxs:a66Ms"
    "lt9gfib(tRsnm 16TA@#jL%e6>]Slt7]0jd* |='@3k)ou0)gTkf`x/qwHapf v*"
    "$-L-Kc-&.5{-!ujqws(>=J;`YACLZKn,AdI|j' Wg-dx[zG=jH!:R0qyoVSXBO^i"
    "bHyY0jNo.65+t@oVYO_8b0nF_hEq;r9P ^E`OGw7gAhf$HxoZcAG_rkA0T~`aO(h"
    "o)+UAS9}fBO=(66)KeYYI2%_M2jntv/Tq.X|d(A <lW(E8@O->`$<BAgo8TU>&;q"
    "mhO)N~2NQ3N%_,k(*w7,+sP~Peod*|%oP$kM&</|!L >tuZ]_jG[#8IIBjm/jmts"
    "6>E<917G`jFK";

namespace {

bool ReadU32(ArchiveDirCursor& c, uint32_t& value) {
    // pos > size is tested first so that size - pos cannot wrap. The value is little-endian: bytes
    // 01 02 00 00 give 0x201 = 513.
    if (c.pos > c.size || c.size - c.pos < 4) return false;
    const uint8_t* p = c.data + c.pos;
    value = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
            (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    c.pos += 4;
    return true;
}

bool ReadFileU32(FILE* f, uint32_t& value) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
            (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

// Reads the directory of an open archive file into `archive`; false for
// anything that is not a sound archive.
bool ReadArchive(FILE* f, GameArchive& archive) {
    // The file size bounds the directory and every entry. A failing ftell returns -1 and rejects
    // the file.
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    long end = std::ftell(f);
    if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
    uint64_t fileSize = static_cast<uint64_t>(end);

    uint32_t magic = 0, dirSize = 0;
    if (!ReadFileU32(f, magic) || magic != kArchiveMagic) return false;
    if (!ReadFileU32(f, dirSize)) return false;
    // Both header reads succeeded, so fileSize is at least 8 and this subtraction cannot wrap.
    if (dirSize > fileSize - 8) return false;  // a directory larger than the file

    std::vector<uint8_t> directory(dirSize);
    // A zero-size directory passes this read but then fails parsing, which needs at least the root
    // entry.
    if (dirSize > 0 && std::fread(directory.data(), 1, dirSize, f) != dirSize) return false;
    Unscramble(directory);
    return ParseArchiveDirectoryBuffer(directory.data(), directory.size(), fileSize,
                                       archive.files);
}

}  // namespace

bool ParseArchiveDirectory(ArchiveDirCursor& c, const std::string& prefix, uint64_t dataBase,
                           uint64_t fileSize, std::map<std::string, ArchiveEntry>& files,
                           int depth) {
    if (depth > kArchiveMaxDepth) return false;
    // An entry is a name length, the name bytes with no terminating zero, then an offset, a size
    // and a child count, each a 32-bit value.
    uint32_t nameLength = 0;
    if (!ReadU32(c, nameLength)) return false;
    if (nameLength > c.size - c.pos) return false;  // pos <= size holds here
    std::string name(reinterpret_cast<const char*>(c.data + c.pos), nameLength);
    c.pos += nameLength;
    uint32_t rawOffset = 0, size = 0, rawCount = 0;
    if (!ReadU32(c, rawOffset) || !ReadU32(c, size) || !ReadU32(c, rawCount)) return false;
    // Offset and count are read as signed. A negative offset marks a folder whose count children
    // follow directly; for a file the count is read but not used.
    int32_t offset = static_cast<int32_t>(rawOffset);
    int32_t count = static_cast<int32_t>(rawCount);

    std::string path = prefix + name;
    if (offset < 0) {
        // The folder's own name ends in a backslash, so its children are stored as "folder\name".
        path += "\\";
        // Every child takes at least 16 bytes, so a huge count runs out of
        // directory long before it runs out of time.
        for (int32_t i = 0; i < count; ++i)
            if (!ParseArchiveDirectory(c, path, dataBase, fileSize, files, depth + 1))
                return false;
        return true;
    }
    // Offsets count from the end of the directory. A 100-byte directory and offset 20 give start 8
    // + 100 + 20 = 128, and the entry must end at or before fileSize.
    uint64_t start = dataBase + static_cast<uint64_t>(offset);
    if (start > fileSize || size > fileSize - start) return false;
    // ArchiveEntry keeps its offset in 32 bits.
    if (start > 0xffffffffu) return false;
    ToLower(path);
    // A path that occurs twice keeps the entry read last.
    files[path] = ArchiveEntry{static_cast<uint32_t>(start), size};
    return true;
}

bool ParseArchiveDirectoryBuffer(const uint8_t* directory, size_t size, uint64_t fileSize,
                                 std::map<std::string, ArchiveEntry>& files) {
    files.clear();
    // A null directory counts as empty, so parsing fails at the first read.
    ArchiveDirCursor cursor{directory, directory ? size : 0, 0};
    // File data begins after the 8-byte header (magic number and directory size) and the directory
    // itself.
    uint64_t dataBase = 8 + static_cast<uint64_t>(cursor.size);
    if (!ParseArchiveDirectory(cursor, std::string(), dataBase, fileSize, files, 0)) {
        // A walk that stopped partway may already have added entries. Clearing them keeps the map
        // all or nothing.
        files.clear();
        return false;
    }
    return true;
}

bool ParseArchiveName(const std::string& name, int32_t* number) {
    // "game" + "dat" need seven characters; the number is what stands
    // between them and the last four characters (".dat").
    if (name.size() < 7) return false;
    if (name.compare(0, 4, "game") != 0) return false;
    if (name.compare(name.size() - 3, 3, "dat") != 0) return false;
    // "game12.dat" (10 characters) gives substr(4, 2) = "12". "game.dat" gives an empty middle,
    // and atoi then yields 0, as it does for any middle that is not a number.
    std::string middle = name.size() >= 8 ? name.substr(4, name.size() - 8) : std::string();
    if (number) *number = std::atoi(middle.c_str());
    return true;
}

namespace {
// Appends the archive at `path` to g_Archives and reads its directory; on
// failure it stays with an empty map.
HRESULT AppendArchive(const std::string& path, int32_t number) {
    // The entry is pushed before the open so that an unreadable archive still appears, with an
    // empty map. The reference stays valid because nothing else is pushed in this function.
    g_Archives.push_back(GameArchive{{}, number, path});
    GameArchive& archive = g_Archives.back();
    FILE* f = PlatformOpenFile(archive.path.c_str(), "rb");
    if (!f) {
        // errno is saved before logging, because the log calls may change it.
        const int error = errno;
        Log("Cannot read game archive\n");
        LogOpenFailure(archive.path, error);
        return E_FAIL;
    }
    HRESULT result = S_OK;
    if (!ReadArchive(f, archive)) {
        archive.files.clear();
        Log("Cannot read game archive\n");
        result = E_FAIL;
    }
    std::fclose(f);
    return result;
}
}  // namespace

HRESULT MountArchives() {
    HRESULT result = S_OK;
    CKFileSearcher searcher("data\\*.*");
    // An empty or missing folder is not an error.
    if (FAILED(searcher.FindFirst())) return S_OK;
    do {
        // continue inside a do-while jumps to the loop condition, so FindNext still runs.
        if (searcher.IsDirectory()) continue;
        const std::string name = searcher.GetFileName();
        int32_t number = 0;
        if (!ParseArchiveName(name, &number)) continue;
        if (FAILED(AppendArchive("Data\\" + name, number))) result = E_FAIL;
    } while (searcher.FindNext());

    // Sorted once after all the appends. The sort is stable, so archives with equal numbers keep
    // the order in which the search found them.
    std::stable_sort(g_Archives.begin(), g_Archives.end(), ArchiveNumberGreater);
    return result;
}

HRESULT MountArchive(const std::string& path, int32_t number) {
    HRESULT result = AppendArchive(path, number);
    // Each single mount sorts again, so the new archive takes its place by number.
    std::stable_sort(g_Archives.begin(), g_Archives.end(), ArchiveNumberGreater);
    return result;
}

void UnmountArchives() { g_Archives.clear(); }

bool ArchiveNumberGreater(const GameArchive& a, const GameArchive& b) {
    return a.number > b.number;
}

// Adds key byte i mod kScrambleKeyLength to byte i, modulo 256, so position 1933 reuses key byte
// 0. Positions count from the buffer's start, so a file must be scrambled and unscrambled from the
// same first byte.
void ScrambleBuffer(uint8_t* data, size_t n) {
    if (!data) return;
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<uint8_t>(data[i] +
                                       static_cast<uint8_t>(g_ScrambleKey[i % kScrambleKeyLength]));
}

void UnscrambleBuffer(uint8_t* data, int n) {
    // A zero or negative n changes nothing.
    if (!data || n <= 0) return;
    for (int i = 0; i < n; ++i)
        data[i] = static_cast<uint8_t>(data[i] -
                                       static_cast<uint8_t>(g_ScrambleKey[i % kScrambleKeyLength]));
}

void Scramble(std::vector<uint8_t>& data) { ScrambleBuffer(data.data(), data.size()); }

// Subtracts the same key bytes, wrapping modulo 256, which undoes Scramble exactly. For example,
// 200 + 100 stores 44, and 44 - 100 gives back 200.
void Unscramble(std::vector<uint8_t>& data) {
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(data[i] -
                                       static_cast<uint8_t>(g_ScrambleKey[i % kScrambleKeyLength]));
}
