/*
 * Tests the file layer. CKFileWriter writes little-endian ints, floats, length-prefixed strings
 * and raw bytes, scrambled or not, and Save writes them to disk. CKFileReader loads a whole file,
 * a loose file before a mounted archive entry, and then reads from a cursor. Reads past the end
 * give zeros and set a failure flag that stays set. CKFileSearcher walks the entries of a folder.
 * Paths are written with backslashes in any case, and failures go to quillmar.log, which several
 * tests compare byte for byte.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveBuilder.h"
#include "engine/core/KArchive.h"
#include "engine/core/KFile.h"
#include "engine/core/KLog.h"

namespace fs = std::filesystem;
using namespace testarchive;

namespace {

class FileTest : public DataFolderTest {};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST_F(FileTest, WriterAndReaderRoundTrip) {
    // Save creates data/Records.dat, the spelling later read raw with ReadText.
    CKFileWriter w("Data\\Records.dat", false);
    ASSERT_EQ(w.WriteInt(-7), S_OK);
    ASSERT_EQ(w.WriteFloat(2.5f), S_OK);
    ASSERT_EQ(w.WriteString("Heron"), S_OK);
    ASSERT_EQ(w.Write("xy", 2), S_OK);
    ASSERT_EQ(w.Save(), S_OK);

    // Written with one spelling, read with another: one file.
    CKFileReader r("data\\RECORDS.DAT", false);
    ASSERT_EQ(r.Load(), S_OK);
    // The 19 bytes are 4 for the int, 4 for the float, a 4-byte length plus 5 characters for
    // "Heron", and 2 raw bytes; no terminator is stored.
    EXPECT_EQ(r.GetSize(), 4u + 4u + 4u + 5u + 2u);
    EXPECT_EQ(r.ReadInt(), -7);
    EXPECT_FLOAT_EQ(r.ReadFloat(), 2.5f);
    EXPECT_EQ(r.ReadString(), "Heron");
    char xy[2];
    EXPECT_EQ(r.Read(xy, 2), S_OK);
    EXPECT_EQ(std::string(xy, 2), "xy");
    EXPECT_FALSE(r.Failed());
    // Little-endian on disk.
    std::string raw = ReadText("data/Records.dat");
    // -7 is stored as two's complement, low byte first.
    EXPECT_EQ(raw.substr(0, 4), std::string("\xF9\xFF\xFF\xFF", 4));
}

TEST_F(FileTest, ScrambledFileReadsBackOnlyWithTheFlag) {
    CKFileWriter w("data\\records.dat", true);
    w.WriteString("secret");
    ASSERT_EQ(w.Save(), S_OK);
    EXPECT_EQ(ReadText("data/records.dat").find("secret"), std::string::npos);

    // The plain reader still loads the scrambled file; only the flagged reader gets the text back.
    CKFileReader plain("data\\records.dat", false);
    ASSERT_EQ(plain.Load(), S_OK);
    CKFileReader scrambled("data\\records.dat", true);
    ASSERT_EQ(scrambled.Load(), S_OK);
    EXPECT_EQ(scrambled.ReadString(), "secret");
}

TEST_F(FileTest, EmptyFileLoadsAsNothing) {
    WriteBytes("data/empty.txt", {});
    CKFileReader r("data\\empty.txt", false);
    EXPECT_EQ(r.Load(), S_OK);
    // An empty file gives null data and size 0, and reading an int from it returns 0 and marks the
    // reader failed.
    EXPECT_EQ(r.GetData(), nullptr);
    EXPECT_EQ(r.GetSize(), 0u);
    EXPECT_EQ(r.ReadInt(), 0);
    EXPECT_TRUE(r.Failed());
}

TEST_F(FileTest, MissingFileFailsWithoutMessage) {
    CKFileReader r("data\\nothing.txt", false);
    EXPECT_EQ(r.Load(), E_FAIL);
    EXPECT_EQ(ReadText("quillmar.log"), "");
}

TEST_F(FileTest, ReadsPastTheEndYieldZerosAndRememberTheFailure) {
    WriteBytes("data/short.bin", {1, 0, 0, 0, 0xAA, 0xBB});
    CKFileReader r("data\\short.bin", false);
    ASSERT_EQ(r.Load(), S_OK);
    EXPECT_EQ(r.ReadInt(), 1);
    EXPECT_FALSE(r.Failed());
    uint8_t buf[8];
    std::memset(buf, 0x55, sizeof(buf));
    // Only 2 bytes remain, so Read copies them, zeroes the other 6 and returns E_FAIL, leaving the
    // cursor at 6. Later reads return zeros or empty text and don't move the cursor.
    EXPECT_EQ(r.Read(buf, 8), E_FAIL);
    EXPECT_EQ(buf[0], 0xAA);
    EXPECT_EQ(buf[1], 0xBB);
    for (int i = 2; i < 8; ++i) EXPECT_EQ(buf[i], 0) << i;
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.GetCursor(), 6u);
    EXPECT_EQ(r.ReadInt(), 0);
    EXPECT_EQ(r.ReadFloat(), 0.0f);
    EXPECT_EQ(r.ReadString(), "");
    EXPECT_EQ(r.GetCursor(), 6u);
}

TEST_F(FileTest, StringLengthsBeyondTheDataGiveEmptyText) {
    struct Case {
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{0xff, 0xff, 0xff, 0xff, 'a', 'b'}},  // 4 GiB length
        {{5, 0, 0, 0, 'a', 'b'}},              // cut short
        {{3, 0, 0}},                           // the length itself cut short
    };
    for (const Case& c : cases) {
        WriteBytes("data/str.bin", c.bytes);
        CKFileReader r("data\\str.bin", false);
        ASSERT_EQ(r.Load(), S_OK);
        EXPECT_EQ(r.ReadString(), "");
        EXPECT_TRUE(r.Failed());
        // The length is skipped as far as the data goes: the cursor is at
        // the end, not left just after the length field.
        EXPECT_EQ(r.GetCursor(), r.GetSize());
    }
}

TEST_F(FileTest, StringWithAZeroKeepsTheTextBeforeItAndSkipsTheWholeLength) {
    // The length of 5 covers 'a', 'b', 0, 'c' and 'd'. The text stops at the zero, but the cursor
    // passes all 5 bytes, so the next int reads 2.
    WriteBytes("data/z.bin", {5, 0, 0, 0, 'a', 'b', 0, 'c', 'd', 2, 0, 0, 0});
    CKFileReader r("data\\z.bin", false);
    ASSERT_EQ(r.Load(), S_OK);
    EXPECT_EQ(r.ReadString(), "ab");
    EXPECT_EQ(r.ReadInt(), 2);
    EXPECT_FALSE(r.Failed());
}

TEST_F(FileTest, WriterToAMissingFolderFails) {
    // The folder doesn't exist, so Save fails with one log line. A null buffer with a negative
    // length is rejected with E_INVALIDARG.
    CKFileWriter w("nowhere\\x.dat", false);
    w.WriteInt(1);
    EXPECT_EQ(w.Save(), E_FAIL);
    EXPECT_EQ(ReadText("quillmar.log"), "File - nowhere\\x.dat not found\n");
    EXPECT_EQ(w.Write(nullptr, -1), E_INVALIDARG);
}

TEST_F(FileTest, LooseFileShadowsArchives) {
    WriteBytes("data/game1.dat",
               Build(Folder("Data", {File("Ships.txt", "from archive"), File("only.txt", "packed")})));
    ASSERT_EQ(MountArchives(), S_OK);
    // The loose file is written after mounting and still wins, so the disk is checked at Load
    // time, not at mount time.
    WriteBytes("data/ships.txt", Bytes("loose"));

    CKFileReader loose("Data\\SHIPS.TXT", false);
    ASSERT_EQ(loose.Load(), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(loose.GetData()), loose.GetSize()), "loose");

    CKFileReader packed("data\\Only.txt", false);
    ASSERT_EQ(packed.Load(), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(packed.GetData()), packed.GetSize()), "packed");

    // Forward slashes find archive entries too.
    CKFileReader slashed("data/only.txt", false);
    EXPECT_EQ(slashed.Load(), S_OK);

    // Archive entries are unscrambled whatever the reader's flag says.
    CKFileReader flagged("data\\only.txt", true);
    ASSERT_EQ(flagged.Load(), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(flagged.GetData()), flagged.GetSize()), "packed");
}

// An archive that fails after it was mounted gets the reader's own line,
// which names "quillmar.dat" whatever the archive, and then a line that
// names the archive by its own path and says what went wrong.
TEST_F(FileTest, ArchiveFailuresAfterMountingNameTheArchive) {
    // Each case mounts a fresh archive and then spoils it: it deletes the file, or cuts 3 bytes so
    // a.txt's 8 bytes run past the end. Load then fails, leaves size 0 and writes the two log
    // lines.
    const struct {
        const char* label;
        void (*spoil)(std::vector<uint8_t>& bytes);
        const char* logged;
    } cases[] = {
        {"vanished", [](std::vector<uint8_t>&) { fs::remove("data/game1.dat"); },
         "File - quillmar.dat not found\nFile - Data\\game1.dat not found\n"},
        {"cut short",
         [](std::vector<uint8_t>& bytes) {
             bytes.erase(bytes.end() - 3, bytes.end());
             WriteBytes("data/game1.dat", bytes);
         },
         "Unknown error in file - quillmar.dat\n"
         "Can't read data\\a.txt in Data\\game1.dat: the file ends before all its bytes were read\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        UnmountArchives();
        auto bytes = Build(Folder("data", {File("a.txt", "ABCDEFGH")}));
        WriteBytes("data/game1.dat", bytes);
        ASSERT_EQ(MountArchives(), S_OK);
        ResetLog();
        c.spoil(bytes);
        CKFileReader r("data\\a.txt", false);
        EXPECT_EQ(r.Load(), E_FAIL);
        EXPECT_EQ(r.GetSize(), 0u);
        EXPECT_EQ(ReadText("quillmar.log"), c.logged);
    }
}

// A file of more bytes than its reader takes, loose or packed, is refused
// before any of it is read, with its name and size; one at the bound loads.
TEST_F(FileTest, FilesAboveTheReadersBoundAreRefusedUnread) {
    // packed.txt and loose.txt hold 11 bytes, and the "10" files hold exactly 10.
    WriteBytes("data/game1.dat", Build(Folder("data", {File("packed.txt", "0123456789A"),
                                                       File("packed10.txt", "0123456789")})));
    ASSERT_EQ(MountArchives(), S_OK);
    WriteBytes("data/loose.txt", Bytes("0123456789A"));
    WriteBytes("data/loose10.txt", Bytes("0123456789"));
    const struct {
        const char* path;
        HRESULT result;
        const char* logged;
    } cases[] = {
        {"data\\loose.txt", kFileUnreadable, "Can't read data\\loose.txt: 11 bytes, more than the 10 it may hold\n"},
        {"data\\packed.txt", kFileUnreadable,
         "Can't read data\\packed.txt in Data\\game1.dat: 11 bytes, more than the 10 it may hold\n"},
        {"data\\loose10.txt", S_OK, ""},
        {"data\\packed10.txt", S_OK, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ResetLog();
        CKFileReader r(c.path, false);
        // A limit of 10 refuses 11 bytes with kFileUnreadable, logging the name and size, and
        // loads exactly 10.
        r.SetMaxSize(10);
        EXPECT_EQ(r.Load(), c.result);
        EXPECT_EQ(r.GetSize(), c.result == S_OK ? 10u : 0u);
        EXPECT_EQ(ReadText("quillmar.log"), c.logged);
    }
}

TEST_F(FileTest, FolderIsNotALooseFile) {
    // The folder named sub.txt is passed over, so the 6-byte archive entry "packed" loads.
    fs::create_directories("data/sub.txt");
    WriteBytes("data/game1.dat", Build(Folder("data", {File("sub.txt", "packed")})));
    ASSERT_EQ(MountArchives(), S_OK);
    CKFileReader r("data\\sub.txt", false);
    EXPECT_EQ(r.Load(), S_OK);
    EXPECT_EQ(r.GetSize(), 6u);
}

// The size a Load would read, found without reading: the same file Load
// would pick (loose first, a folder never), or none.
TEST_F(FileTest, SizeQueryAnswersForTheFileLoadWouldRead) {
    WriteBytes("data/game1.dat", Build(Folder("data", {File("both.txt", "packed!"), File("packed.txt", "12345"),
                                                       File("sub.txt", "in a folder's place")})));
    ASSERT_EQ(MountArchives(), S_OK);
    // both.txt on disk, 5 bytes, shadows the 7-byte packed copy. sub.txt is a folder on disk, so
    // the 19-byte archive entry answers for it.
    WriteBytes("data/both.txt", Bytes("loose"));
    WriteBytes("data/loose.txt", Bytes("abc"));
    WriteBytes("data/empty.txt", {});
    fs::create_directories("data/sub.txt");
    struct Case {
        const char* path;
        bool found;
        uint64_t size;
    } cases[] = {
        {"data\\loose.txt", true, 3},   {"DATA\\BOTH.TXT", true, 5},  {"data\\packed.txt", true, 5},
        {"data/packed.txt", true, 5},   {"data\\empty.txt", true, 0}, {"data\\sub.txt", true, 19},
        {"data\\nothing.txt", false, 0},
    };
    for (const Case& c : cases) {
        CKFileReader r(c.path, false);
        uint64_t size = 99;
        // A missing file returns false and sets size to 0, overwriting the 99. A found file gets
        // the same size that Load then reads, and no query writes to the log.
        EXPECT_EQ(c.found, r.QuerySize(&size)) << c.path;
        EXPECT_EQ(c.size, size) << c.path;
        if (c.found) {
            ASSERT_EQ(r.Load(), S_OK) << c.path;
            EXPECT_EQ(c.size, r.GetSize()) << c.path;
        }
    }
    EXPECT_EQ(ReadText("quillmar.log"), "");
}

TEST_F(FileTest, SearcherListsFilesAndFolders) {
    WriteBytes("data/b.txt", Bytes("b"));
    WriteBytes("data/A.TXT", Bytes("a"));
    fs::create_directories("data/Sub");
    // The pattern finds the lowercase data folder. Three entries come back without "." or "..", in
    // the order A.TXT, b.txt, Sub, which matches the names compared without case.
    CKFileSearcher s("DATA\\*.*");
    ASSERT_EQ(s.FindFirst(), S_OK);
    std::vector<std::pair<std::string, bool>> seen;
    do seen.emplace_back(s.GetFileName(), s.IsDirectory());
    while (s.FindNext());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("A.TXT"), false));
    EXPECT_EQ(seen[1], std::make_pair(std::string("b.txt"), false));
    EXPECT_EQ(seen[2], std::make_pair(std::string("Sub"), true));
    EXPECT_FALSE(s.FindNext());

    // With no match, FindFirst returns E_FAIL and FindNext returns false.
    CKFileSearcher none("data\\*.xyz");
    EXPECT_EQ(none.FindFirst(), E_FAIL);
    EXPECT_FALSE(none.FindNext());
}

}  // namespace
