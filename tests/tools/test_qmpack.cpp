/*
 * Tests the qmpack tool both as a library (PackFolder, ListArchive) and as a command line, and
 * checks that what it writes is read back by the engine's archive mounting and file reader. Each
 * test starts from a fresh "src/data" tree built in SetUp with five files and one empty folder, so
 * every archive is expected to hold exactly five entries. Archives are unmounted before and after
 * each test so that one test's mounted archive never serves another's reads.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/KArchive.h"
#include "engine/core/KFile.h"
#include "tools/qmpack/QmPack.h"

namespace fs = std::filesystem;

namespace {

void Put(const std::string& path, const std::string& text) {
    // Creating the parent first lets tests name nested paths directly; trunc makes a rewrite
    // replace, not extend, earlier content.
    if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A missing file reads as an empty string rather than failing.
std::string Get(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string RunTool(const std::string& args) {
    // Both streams go to out.txt and the shell appends the exit status, so every result ends with
    // a status line such as "0\n".
    std::string cmd = std::string(QMPACK_EXE) + " " + args + " > out.txt 2>&1; echo $? >> out.txt";
    std::system(cmd.c_str());
    return Get("out.txt");
}

class QmPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all("src");
        fs::remove_all("data");
        UnmountArchives();
        Put("src/data/ships.txt", "ships");
        Put("src/data/levels/level0.txt", "wave: 1\n");
        Put("src/data/Interface/640x480/main.int", "[window]\n");
        // Bytes i*31 wrap through all values, including zeros, so the round trip is checked on
        // binary content, not just text.
        std::string binary(3000, '\0');
        for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 31);
        Put("src/data/textures/big.tga", binary);
        Put("src/data/empty.txt", "");
        // An empty folder produces no entry, which is why five files are expected, not six.
        fs::create_directories("src/data/nothing");
    }
    void TearDown() override { UnmountArchives(); }
};

TEST_F(QmPackTest, PackedFolderReadsThroughTheEngine) {
    fs::create_directories("data");
    std::string error;
    ASSERT_TRUE(qmpack::PackFolder("src/data", "data/game1.dat", &error)) << error;
    ASSERT_EQ(MountArchives(), S_OK);
    ASSERT_EQ(g_Archives.size(), 1u);
    // Five files: the empty folder adds nothing.
    EXPECT_EQ(g_Archives[0].files.size(), 5u);

    // The lookup paths vary letter case and use backslashes with a "data\" prefix, so a match
    // shows that names are compared case-insensitively.
    struct Case {
        const char* path;
        std::string expected;
    } cases[] = {
        {"Data\\Ships.txt", "ships"},
        {"data\\levels\\level0.txt", "wave: 1\n"},
        {"data\\interface\\640x480\\main.int", "[window]\n"},
        {"data\\textures\\big.tga", Get("src/data/textures/big.tga")},
        {"data\\empty.txt", ""},
    };
    for (const Case& c : cases) {
        CKFileReader r(c.path, false);
        ASSERT_EQ(r.Load(), S_OK) << c.path;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.GetData()), r.GetSize()), c.expected)
            << c.path;
    }
}

TEST_F(QmPackTest, CommandLineListAndExtract) {
    EXPECT_EQ(RunTool("pack src/data packed.dat"), "0\n");
    // Entries are listed sorted and lower-cased as "size<TAB>path"; the final "0" is the exit
    // status.
    EXPECT_EQ(RunTool("list packed.dat"),
              "0\tdata\\empty.txt\n"
              "9\tdata\\interface\\640x480\\main.int\n"
              "8\tdata\\levels\\level0.txt\n"
              "5\tdata\\ships.txt\n"
              "3000\tdata\\textures\\big.tga\n"
              "0\n");
    // Forward slashes and upper case still find the entry.
    EXPECT_EQ(RunTool("extract packed.dat DATA/Textures/BIG.TGA big.out"), "0\n");
    EXPECT_EQ(Get("big.out"), Get("src/data/textures/big.tga"));
    // A loose file of the same path does not hide the archive's entry.
    Put("data/ships.txt", "loose");
    EXPECT_EQ(RunTool("extract packed.dat 'data\\ships.txt' ships.out"), "0\n");
    EXPECT_EQ(Get("ships.out"), "ships");

    EXPECT_NE(RunTool("extract packed.dat 'data\\missing.txt' x.out").find("not in packed.dat"),
              std::string::npos);
    Put("junk.dat", "not an archive at all");
    // Only the first six characters are compared, since the rest of the message comes from the
    // engine.
    EXPECT_EQ(RunTool("list junk.dat").substr(0, 6), "Cannot");  // the engine's own message first
    EXPECT_EQ(RunTool("frobnicate").substr(0, 6), "usage:");
    EXPECT_EQ(RunTool("pack nowhere x.dat"), "qmpack: nowhere is not a folder\n1\n");
}

TEST_F(QmPackTest, ScrambledFileReadsBackThroughTheEngine) {
    // The explicit length of 11 keeps the embedded zero bytes, which a plain C string would cut
    // off.
    Put("plain.bin", std::string("\x07\x00\x00\x00records", 11));
    fs::create_directories("data");
    EXPECT_EQ(RunTool("scramble plain.bin data/records.dat"), "0\n");
    EXPECT_NE(Get("data/records.dat"), Get("plain.bin"));
    CKFileReader reader("data\\records.dat", true);
    ASSERT_EQ(reader.Load(), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize()), Get("plain.bin"));
    EXPECT_EQ(RunTool("scramble missing.bin x.dat"), "qmpack: cannot read missing.bin\n1\n");
}

TEST_F(QmPackTest, ArchiveInsideThePackedFolderIsLeftOut) {
    std::string error;
    ASSERT_TRUE(qmpack::PackFolder("src/data", "src/data/game1.dat", &error)) << error;
    // The second run, with a trailing slash and the archive now present in the folder, must still
    // skip the archive itself.
    ASSERT_TRUE(qmpack::PackFolder("src/data/", "src/data/game1.dat", &error)) << error;
    std::vector<qmpack::ListedFile> files;
    ASSERT_TRUE(qmpack::ListArchive("src/data/game1.dat", files, &error)) << error;
    EXPECT_EQ(files.size(), 5u);
    for (const auto& f : files) EXPECT_EQ(f.path.find("game1"), std::string::npos) << f.path;
    EXPECT_EQ(files[0].path.substr(0, 5), "data\\");
}

}  // namespace
