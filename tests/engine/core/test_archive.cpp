/*
 * Tests how archives are named, scrambled, mounted and parsed. Archives are built in memory with
 * ArchiveBuilder's Build, Folder and File, written into data with WriteBytes, and mounted by
 * MountArchives into g_Archives. Load then reads a path through CKFileReader, so every lookup goes
 * through the mounted archives. The tests show that g_Archives is ordered by number with the
 * highest first and that lookups ignore case. They also show that a damaged archive stays in the
 * list with an empty file map while MountArchives returns E_FAIL.
 */
#include <gtest/gtest.h>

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

class ArchiveTest : public DataFolderTest {};

// "<fail>" stands apart from every file content used here, the empty one included, so a failed
// load can't pass for a real read.
std::string Load(const std::string& path) {
    CKFileReader r(path, false);
    if (FAILED(r.Load())) return "<fail>";
    return std::string(reinterpret_cast<const char*>(r.GetData()), r.GetSize());
}

// By this table a name counts only when it begins with a lowercase "game" and ends with a
// lowercase "dat". The number is the digits right after "game", or 0 when none follow, as with
// gameX.dat and gamedat; "game" alone and "gamdat" are too short to hold both parts.
TEST(ArchiveName, Rules) {
    struct Case {
        const char* name;
        bool archive;
        int number;
    } cases[] = {
        {"game.dat", true, 0},   {"game1.dat", true, 1},  {"game12.dat", true, 12},
        {"gameX.dat", true, 0},  {"gamex_dat", true, 0},  {"gamedat", true, 0},
        {"Game1.dat", false, 0}, {"game1.DAT", false, 0}, {"game1.da", false, 0},
        {"gam", false, 0},       {"", false, 0},          {"game", false, 0},
        {"gamdat", false, 0},    {"xgame1.dat", false, 0},
    };
    for (const Case& c : cases) {
        // Starting at -99 makes a number that was never written show up as a failure.
        int32_t n = -99;
        EXPECT_EQ(ParseArchiveName(c.name, &n), c.archive) << c.name;
        if (c.archive) {
            EXPECT_EQ(n, c.number) << c.name;
        }
    }
}

TEST(Scrambling, RoundTripsAcrossTheKeyLength) {
    // The key is printable ASCII, and its string length is one less than kScrambleKeyLength.
    EXPECT_EQ(std::strlen(g_ScrambleKey), static_cast<size_t>(kScrambleKeyLength - 1));
    for (int i = 0; i < kScrambleKeyLength - 1; ++i) {
        EXPECT_GE(g_ScrambleKey[i], 32) << i;
        EXPECT_LE(g_ScrambleKey[i], 126) << i;
    }
    // Lengths 0 and 1 cover the edges. 1932 to 1934 sit on either side of the key's terminating
    // zero at index 1932, and 5000 runs past the key's end more than once.
    for (size_t len : {0u, 1u, 1932u, 1933u, 1934u, 5000u}) {
        std::vector<uint8_t> data(len);
        // i * 7 + 3 cut to a byte gives a varied pattern that can be rebuilt for comparison.
        for (size_t i = 0; i < len; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
        std::vector<uint8_t> copy = data;
        Scramble(copy);
        if (len > 0) {
            EXPECT_NE(copy, data);
        }
        if (len > 1932) {
            EXPECT_EQ(copy[1932], data[1932]);  // the key's zero leaves it alone
        }
        // The same scrambled bytes are undone two ways, by Unscramble on the vector and by
        // UnscrambleBuffer on the raw pointer.
        std::vector<uint8_t> viaBuffer = copy;
        Unscramble(copy);
        EXPECT_EQ(copy, data) << len;
        UnscrambleBuffer(viaBuffer.data(), static_cast<int>(viaBuffer.size()));
        EXPECT_EQ(viaBuffer, data) << len;
    }
    uint8_t b = 5;
    // A zero or negative length must leave the buffer untouched.
    UnscrambleBuffer(&b, 0);
    UnscrambleBuffer(&b, -3);
    EXPECT_EQ(b, 5);
}

// A missing data folder, or one holding no archive, mounts nothing and still returns S_OK.
TEST_F(ArchiveTest, NoFolderOrNoArchiveIsNotAFailure) {
    fs::remove_all("data");
    EXPECT_EQ(MountArchives(), S_OK);
    EXPECT_TRUE(g_Archives.empty());
    fs::create_directories("data");
    WriteBytes("data/readme.txt", {'x'});
    EXPECT_EQ(MountArchives(), S_OK);
    EXPECT_TRUE(g_Archives.empty());
}

// ships.txt is in all three archives under differently cased folders, and the case-insensitive
// lookup returns the copy from game2. a.txt and z.txt each exist in only one archive and are still
// found there. The reported path is spelled "Data\\..." whatever case the file was written with.
TEST_F(ArchiveTest, HigherNumberWins) {
    WriteBytes("data/game1.dat", Build(Folder("Data", {File("ships.txt", "one"), File("a.txt", "A1")})));
    WriteBytes("data/game2.dat", Build(Folder("DATA", {File("Ships.txt", "two")})));
    WriteBytes("data/game.dat", Build(Folder("data", {File("ships.txt", "zero"), File("z.txt", "Z")})));
    ASSERT_EQ(MountArchives(), S_OK);
    ASSERT_EQ(g_Archives.size(), 3u);
    EXPECT_EQ(g_Archives[0].number, 2);
    EXPECT_EQ(g_Archives[0].path, "Data\\game2.dat");
    EXPECT_EQ(g_Archives[2].number, 0);
    EXPECT_EQ(Load("Data\\Ships.TXT"), "two");
    EXPECT_EQ(Load("data\\a.txt"), "A1");
    EXPECT_EQ(Load("data\\z.txt"), "Z");
}

TEST_F(ArchiveTest, NestedFoldersAndChildCounts) {
    // The empty folder and the folder with a child count of -5 add no entries and don't stop the
    // mount. Of the 3 keys, dup.txt and DUP.txt share one.
    Node empty = Folder("empty", {});
    Node negative = Folder("neg", {});
    negative.childCountOverride = -5;
    WriteBytes("data/game3.dat",
               Build(Folder("data", {Folder("Levels", {File("Level0.txt", "L0"), empty}), negative,
                                     File("after.txt", "after"), File("dup.txt", "first"),
                                     File("DUP.txt", "second")})));
    ASSERT_EQ(MountArchives(), S_OK);
    const auto& files = g_Archives.at(0).files;
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(Load("data\\levels\\level0.txt"), "L0");
    EXPECT_EQ(Load("data\\after.txt"), "after");
    EXPECT_EQ(Load("data\\dup.txt"), "second");  // a key met twice keeps the later entry
}

// A zero-length entry loads with S_OK and size 0.
TEST_F(ArchiveTest, EmptyFileEntry) {
    WriteBytes("data/game1.dat", Build(Folder("data", {File("e.txt", "")})));
    ASSERT_EQ(MountArchives(), S_OK);
    CKFileReader r("data\\e.txt", false);
    EXPECT_EQ(r.Load(), S_OK);
    EXPECT_EQ(r.GetSize(), 0u);
}

// Damaged archives: each is refused with one log line and an empty map,
// and a good archive next to it keeps working.
TEST_F(ArchiveTest, DamagedArchivesAreSkipped) {
    // good is a valid one-file archive, and most damaged cases are built by spoiling a copy of it.
    Node tree = Folder("data", {File("bad.txt", "payload")});
    std::vector<uint8_t> good = Build(tree);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"bad magic", Build(tree, 0x12345678u)});
    cases.push_back({"empty file", {}});
    // Two bytes are too few to hold the four-byte magic that the next case gives in full.
    cases.push_back({"magic cut short", {0xC4, 0x27}});
    cases.push_back({"no directory size", {0xC4, 0x27, 0x16, 0xAF}});
    {
        auto b = good;
        // Bytes 4 to 7 hold the directory size after the magic; here it is set to 0x7fffffff,
        // little-endian.
        b[4] = 0xff; b[5] = 0xff; b[6] = 0xff; b[7] = 0x7f;  // directory larger than the file
        cases.push_back({"directory larger than the file", b});
    }
    {
        auto b = good;
        // This keeps the 8-byte header and only half of the directory.
        b.resize(8 + Directory(tree).size() / 2);
        cases.push_back({"directory cut short", b});
    }
    {
        auto b = good;
        b.pop_back();  // the file's bytes end early
        cases.push_back({"entry beyond the end", b});
    }
    {
        // An entry with an offset far outside the file.
        std::vector<uint8_t> dir;
        // The folder "data" holds one child, "x", and each node's last 32-bit value is its child
        // count: 1 for data, 0 for x. The child's offset, 0x7ffffff0, lies far past the file.
        PutU32(dir, 4); dir.insert(dir.end(), {'d', 'a', 't', 'a'});
        PutU32(dir, 0xffffffffu); PutU32(dir, 0); PutU32(dir, 1);
        PutU32(dir, 1); dir.push_back('x');
        PutU32(dir, 0x7ffffff0u); PutU32(dir, 0x100); PutU32(dir, 0);
        cases.push_back({"offset outside the file", ArchiveBytes(dir, {})});
    }
    {
        // A name length that runs past the directory.
        std::vector<uint8_t> dir;
        // A name length of 0xfffffff0 is followed by only 16 bytes.
        PutU32(dir, 0xfffffff0u);
        dir.insert(dir.end(), 16, 'a');
        cases.push_back({"name longer than the directory", ArchiveBytes(dir, {})});
    }
    {
        // A huge child count with nothing behind it.
        std::vector<uint8_t> dir;
        PutU32(dir, 1); dir.push_back('d');
        PutU32(dir, 0xffffffffu); PutU32(dir, 0); PutU32(dir, 0x7fffffffu);
        cases.push_back({"child count beyond the directory", ArchiveBytes(dir, std::vector<uint8_t>())});
    }
    {
        Node deep = File("deep.txt", "x");
        // 100 nested folders go past kArchiveMaxDepth, the depth that NestingWithinTheLimitMounts
        // shows still mounts.
        for (int i = 0; i < 100; ++i) deep = Folder("f", {deep});
        cases.push_back({"nesting too deep", Build(deep)});
    }

    // Each case starts from a clean folder, with nothing mounted and an empty log, and puts the
    // damaged archive as game5 beside a good game1. The damaged one ranks first but, with an empty
    // map, shadows nothing, so good.txt loads while bad.txt is not found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("data");
        fs::create_directories("data");
        UnmountArchives();
        ResetLog();
        WriteBytes("data/game5.dat", c.bytes);
        WriteBytes("data/game1.dat", Build(Folder("data", {File("good.txt", "fine")})));
        EXPECT_EQ(MountArchives(), E_FAIL);
        EXPECT_EQ(ReadText("quillmar.log"), "Cannot read game archive\n");
        ASSERT_EQ(g_Archives.size(), 2u);
        EXPECT_EQ(g_Archives[0].number, 5);
        EXPECT_TRUE(g_Archives[0].files.empty());
        EXPECT_EQ(Load("data\\good.txt"), "fine");
        EXPECT_EQ(Load("data\\bad.txt"), "<fail>");
    }
}

TEST_F(ArchiveTest, NestingWithinTheLimitMounts) {
    Node deep = File("deep.txt", "x");
    std::string key = "deep.txt";
    // Exactly kArchiveMaxDepth folders sit above the file. The key is the lowercase
    // backslash-joined path, here "f\\f\\...\\deep.txt".
    for (int i = 0; i < kArchiveMaxDepth; ++i) {
        deep = Folder("f", {deep});
        key = "f\\" + key;
    }
    WriteBytes("data/game1.dat", Build(deep));
    ASSERT_EQ(MountArchives(), S_OK);
    EXPECT_EQ(g_Archives[0].files.count(key), 1u);
}

TEST_F(ArchiveTest, NamesOutsideTheRuleAreIgnored) {
    auto bytes = Build(Folder("data", {File("x.txt", "x")}));
    // The names differ from the rule only by case or by prefix, and the folder named game9.dat is
    // skipped too. Only gamedat mounts, as number 0.
    for (const char* name : {"Game1.dat", "game1.DAT", "other.dat"}) WriteBytes(std::string("data/") + name, bytes);
    fs::create_directories("data/game9.dat");  // a folder is never an archive
    WriteBytes("data/gamedat", bytes);
    ASSERT_EQ(MountArchives(), S_OK);
    ASSERT_EQ(g_Archives.size(), 1u);
    EXPECT_EQ(g_Archives[0].path, "Data\\gamedat");
    EXPECT_EQ(g_Archives[0].number, 0);
}

TEST(ArchiveDirectory, BufferParserReportsFailureAndLeavesNothing) {
    Node tree = Folder("data", {File("a.txt", "abc"), Folder("s", {File("b.txt", "de")})});
    std::vector<uint8_t> dir = Directory(tree);
    std::map<std::string, ArchiveEntry> files;
    uint64_t fileSize = 8 + dir.size() + 5;
    ASSERT_TRUE(ParseArchiveDirectoryBuffer(dir.data(), dir.size(), fileSize, files));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files["data\\a.txt"].offset, 8 + dir.size());
    EXPECT_EQ(files["data\\a.txt"].size, 3u);
    EXPECT_EQ(files["data\\s\\b.txt"].offset, 8 + dir.size() + 3);
    // Every shorter prefix of the directory fails, and each failure leaves the map empty even
    // though the full parse above had filled it with 2 entries.
    for (size_t cut = 0; cut < dir.size(); ++cut) {
        EXPECT_FALSE(ParseArchiveDirectoryBuffer(dir.data(), cut, fileSize, files)) << cut;
        EXPECT_TRUE(files.empty());
    }
    // One byte short, the last entry, b.txt, would end past the file.
    EXPECT_FALSE(ParseArchiveDirectoryBuffer(dir.data(), dir.size(), fileSize - 1, files));
    EXPECT_FALSE(ParseArchiveDirectoryBuffer(nullptr, 100, fileSize, files));
}

}  // namespace
