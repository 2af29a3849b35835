#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/system/DXErr.h"
#include "platform/system/Win32File.h"
#include "tests/SpecialFiles.h"

namespace fs = std::filesystem;

namespace {

class Win32FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all("tree");
        fs::create_directories("tree/Data/Interface/640x480");
        std::ofstream("tree/Data/Interface/640x480/Main.int") << "main";
        std::ofstream("tree/Data/ships.txt") << "ships";
        std::ofstream("tree/Data/quillmar.act") << "act";
        std::ofstream("tree/Data/a1.tga") << "a";
        std::ofstream("tree/Data/a22.tga") << "b";
        std::ofstream("tree/Data/README") << "r";
    }
};

TEST_F(Win32FileTest, MapPathFindsEveryComponentInAnyCase) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"tree\\data\\interface\\640X480\\MAIN.INT", "tree/Data/Interface/640x480/Main.int"},
        {"TREE/DATA/SHIPS.txt", "tree/Data/ships.txt"},
        {"tree\\Data\\new.dat", "tree/Data/new.dat"},              // not there yet
        {"tree\\DATA\\NewDir\\x.dat", "tree/Data/NewDir/x.dat"},   // nor its folder
        {"tree\\\\data\\.\\ships.txt", "tree/Data/./ships.txt"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MapPath(c.in), c.out) << c.in;
    std::string abs = fs::absolute("tree").string();
    std::string upper = abs.substr(0, abs.size() - 4) + "TREE\\DATA";
    EXPECT_EQ(MapPath(upper), abs + "/Data");
}

TEST_F(Win32FileTest, WrittenAndReadWithDifferentCaseIsOneFile) {
    FILE* w = PlatformOpenFile("tree\\Data\\records.dat", "wb");
    ASSERT_NE(w, nullptr);
    std::fputs("saved", w);
    std::fclose(w);
    FILE* r = PlatformOpenFile("TREE\\data\\RECORDS.DAT", "rt");
    ASSERT_NE(r, nullptr);
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof(buf), r), 5u);
    std::fclose(r);
    EXPECT_STREQ(buf, "saved");
    EXPECT_EQ(PlatformOpenFile("tree\\data", "rb"), nullptr);  // folders do not open as files
    EXPECT_EQ(PlatformOpenFile("tree\\data\\missing.txt", "rb"), nullptr);
}

std::vector<std::string> Find(const std::string& pattern, std::vector<bool>* dirs = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(fd.cFileName);
        if (dirs) dirs->push_back((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    } while (FindNextFileA(h, &fd));
    EXPECT_TRUE(FindClose(h));
    return names;
}

using V = std::vector<std::string>;

// The replacement lands on the file as it is spelled on disk, and a failed
// one leaves it and no temporary file behind.
TEST_F(Win32FileTest, ReplaceFileWritesWholeFilesOverTheExistingSpelling) {
    ReplaceStep failed = ReplaceStep::Rename;
    ASSERT_TRUE(PlatformReplaceFile("TREE\\DATA\\SHIPS.TXT", "new ships", 9, &failed));
    std::ifstream in("tree/Data/ships.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "new ships");
    EXPECT_FALSE(fs::exists("tree/Data/ships.txt.tmp"));
    EXPECT_FALSE(PlatformReplaceFile("tree\\nowhere\\x.dat", "x", 1, &failed));
    EXPECT_EQ(failed, ReplaceStep::Create);
    EXPECT_FALSE(PlatformReplaceFile("tree\\Data", "x", 1, &failed));  // a folder is no file
    EXPECT_TRUE(fs::is_directory("tree/Data"));
}

// Only a regular file opens or is replaced, in every mode: what else stands
// at a path is refused at once, with a reason of its own, and left as it is.
// A named pipe with no writer would otherwise hold the open (or the first
// read) for good. Everything the code is handed to write stands in the
// scratch folder, so that a missing check harms nothing else.
TEST_F(Win32FileTest, OnlyRegularFilesOpenOrAreReplaced) {
    ASSERT_EQ(::mkfifo("tree/Data/pipe.dat", 0600), 0);
    ASSERT_TRUE(testfiles::MakeSocketFile("tree/Data/socket.dat"));
    ASSERT_EQ(::mkfifo("tree/Data/ships.txt.tmp", 0600), 0);
    testfiles::PipeWatch watch({"tree/Data/pipe.dat", "tree/Data/ships.txt.tmp"});
    const auto refused = [](const char* path, const char* mode, int error) {
        errno = 0;
        FILE* f = PlatformOpenFile(path, mode);
        EXPECT_EQ(f, nullptr) << path << " " << mode;
        EXPECT_EQ(errno, error) << path << " " << mode;
        if (f) std::fclose(f);
    };
    struct Case {
        const char* path;
        int error;
    } cases[] = {
        {"tree\\data\\PIPE.DAT", kNotRegularFile},
        {"tree\\data\\Socket.dat", kNotRegularFile},
        {"tree\\data\\interface", EISDIR},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"rb", "rt", "a", "w", "wb+", "r+"}) refused(c.path, mode, c.error);
        ReplaceStep failed = ReplaceStep::Rename;
        errno = 0;
        EXPECT_FALSE(PlatformReplaceFile(c.path, "x", 1, &failed)) << c.path;
        EXPECT_EQ(failed, ReplaceStep::Create) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    // A device, handed over to be read only.
    for (const char* mode : {"rb", "rt"}) refused("/dev/null", mode, kNotRegularFile);
    EXPECT_TRUE(fs::is_fifo("tree/Data/pipe.dat"));
    EXPECT_TRUE(fs::is_socket("tree/Data/socket.dat"));
    EXPECT_TRUE(fs::is_directory("tree/Data/Interface"));
    EXPECT_STREQ(PlatformFileErrorText(kNotRegularFile), "not a regular file (a named pipe, socket or device)");
    EXPECT_STREQ(PlatformFileErrorText(EISDIR), std::strerror(EISDIR));

    // A pipe in the temporary file's place is left alone, and so is the file.
    ReplaceStep failed = ReplaceStep::Rename;
    EXPECT_FALSE(PlatformReplaceFile("tree\\data\\ships.txt", "new", 3, &failed));
    EXPECT_EQ(failed, ReplaceStep::Create);
    EXPECT_TRUE(fs::is_fifo("tree/Data/ships.txt.tmp"));
    std::ifstream in("tree/Data/ships.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "ships");
}

// The modes the game opens regular files in still truncate, append and read
// back as fopen's do.
TEST_F(Win32FileTest, RegularFilesOpenInEveryMode) {
    const auto write = [](const char* mode, const char* text) {
        FILE* f = PlatformOpenFile("tree\\data\\SHIPS.TXT", mode);
        ASSERT_NE(f, nullptr) << mode;
        std::fputs(text, f);
        std::fclose(f);
    };
    const auto read = [] {
        std::ifstream in("tree/Data/ships.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    write("a", "+more");
    EXPECT_EQ(read(), "ships+more");
    write("w", "new");
    EXPECT_EQ(read(), "new");
    write("wb+", "x");
    EXPECT_EQ(read(), "x");
    errno = 0;
    EXPECT_EQ(PlatformOpenFile("tree\\data\\none.txt", "rb"), nullptr);
    EXPECT_TRUE(PlatformFileMissing(errno));
    EXPECT_EQ(PlatformOpenFile("tree\\data\\ships.txt\\x", "rb"), nullptr);
    EXPECT_TRUE(PlatformFileMissing(errno));  // a file on the way is no folder
    EXPECT_EQ(PlatformOpenFile("tree\\data\\ships.txt", "q"), nullptr);
    EXPECT_EQ(errno, EINVAL);
}

// The seam tests use for failures root cannot meet otherwise: the open of
// one path fails with the errno given.
TEST_F(Win32FileTest, AnInjectedOpenFailureFailsThatPathOnly) {
    SetOpenFault([](const char* path) { return std::strcmp(path, "tree/Data/ships.txt") == 0 ? EIO : 0; });
    errno = 0;
    EXPECT_EQ(PlatformOpenFile("TREE\\DATA\\SHIPS.TXT", "rb"), nullptr);
    EXPECT_EQ(errno, EIO);
    FILE* other = PlatformOpenFile("tree\\data\\quillmar.act", "rb");
    EXPECT_NE(other, nullptr);
    if (other) std::fclose(other);
    SetOpenFault(nullptr);
}

TEST_F(Win32FileTest, WildcardSearch) {
    std::vector<bool> dirs;
    EXPECT_EQ(Find("tree\\DATA\\*.*", &dirs),
              (V{"a1.tga", "a22.tga", "Interface", "quillmar.act", "README", "ships.txt"}));
    EXPECT_EQ(dirs, (std::vector<bool>{false, false, true, false, false, false}));
    EXPECT_EQ(Find("tree\\data\\*"), Find("tree\\data\\*.*"));
    EXPECT_EQ(Find("tree\\data\\A?.TGA"), (V{"a1.tga"}));
    EXPECT_EQ(Find("tree\\data\\a*.tga"), (V{"a1.tga", "a22.tga"}));
    EXPECT_EQ(Find("tree\\data\\*.TXT"), (V{"ships.txt"}));
    EXPECT_EQ(Find("tree\\data\\Ships.Txt"), (V{"ships.txt"}));  // an existence test
    EXPECT_EQ(Find("tree\\data\\*i*.*t"), (V{"quillmar.act", "ships.txt"}));
    EXPECT_EQ(Find("tree\\data\\*.xyz"), V{});
    EXPECT_EQ(Find("tree\\nowhere\\*.*"), V{});
    EXPECT_EQ(Find("tree\\data\\"), V{});
    WIN32_FIND_DATAA fd;
    EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, &fd));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST_F(Win32FileTest, FindDataCarriesTheSize) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA("tree\\data\\ships.txt", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.nFileSizeLow, 5u);
    EXPECT_EQ(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    FindClose(h);
}

TEST(DXErr, GenericCodes) {
    struct Case {
        HRESULT code;
        const char* name;
    } cases[] = {{S_OK, "S_OK"},           {S_FALSE, "S_FALSE"},
                 {E_FAIL, "E_FAIL"},       {E_NOTIMPL, "E_NOTIMPL"},
                 {E_NOINTERFACE, "E_NOINTERFACE"}, {E_POINTER, "E_POINTER"},
                 {E_OUTOFMEMORY, "E_OUTOFMEMORY"}, {E_INVALIDARG, "E_INVALIDARG"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(DXGetErrorString9A(c.code), c.name);
        EXPECT_STRNE(DXGetErrorDescription9A(c.code), "n/a");
    }
    EXPECT_STREQ(DXGetErrorString9A(0x12345), "Unknown");
    EXPECT_STREQ(DXGetErrorDescription9A(0x12345), "n/a");
}

}  // namespace
