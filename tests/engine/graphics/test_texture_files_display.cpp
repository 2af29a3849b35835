// The texture cache's pictures on the OpenGL device under an X server keep
// what their files held when first loaded for the whole run: their pixels,
// given up when idle, are made again from the files as they were opened,
// whatever has become of the names on disk since.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include "engine/core/KArchive.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KTextureManager.h"
#include "engine/ui/KWindow.h"
#include "platform/graphics/D3DX9.h"
#include "tests/engine/core/ArchiveBuilder.h"
#include "tests/engine/graphics/DisplayTestSupport.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"

namespace fs = std::filesystem;
using gfxtest::ReadLog;
using gfxtest::WriteFile;

namespace {

constexpr uint32_t kFirst = 0xFF20C040, kOther = 0xFFC02040;

// An 8 x 8 PNG of one opaque colour (decoded when first drawn).
std::string SolidPng(uint32_t argb) {
    std::vector<unsigned char> px;
    for (int i = 0; i < 64; i++)
        px.insert(px.end(), {(unsigned char)(argb >> 16), (unsigned char)(argb >> 8), (unsigned char)argb, 255});
    std::string png;
    stbi_write_png_to_func(
        [](void* out, void* data, int size) { static_cast<std::string*>(out)->append((const char*)data, size); },
        &png, 8, 8, 4, px.data(), 8 * 4);
    return png;
}

std::vector<uint8_t> Archive(const std::string& name, const std::string& bytes) {
    using namespace testarchive;
    return Build(Folder("Data", {Folder("Textures", {File(name, bytes)})}));
}

class TextureFiles : public gfxtest::DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        UnmountArchives();
        WriteFile("data/effects/window.fx", gfxtest::WindowEffect());
    }
    void TearDown() override {
        m_Windows.clear();
        UnmountArchives();
        DisplayTest::TearDown();
    }
    // A 20 x 20 window with the texture at (x, 10).
    void Show(const std::string& texture, int x) {
        auto win = std::make_unique<CKWindow>("w", 20, 20, 0, 0, 8, 8);
        win->SetEffectName("window.fx");
        win->SetTexture(texture, 0);
        win->SetPosition(x, 10);
        m_Windows.push_back(std::move(win));
    }
    void Draw() {
        for (auto& win : m_Windows) g_Graphics.SubmitWindow(win.get());
        ASSERT_EQ(S_OK, g_Graphics.Render());
    }
    std::vector<std::unique_ptr<CKWindow>> m_Windows;
};

// Each picture is drawn, its file changed on disk, its pixels given up
// (an eviction) and the picture drawn again: it shows its first pixels.
// A file rewritten in place cannot give them again, so its texture keeps
// the pixels it has and says why.
TEST_F(TextureFiles, APictureShowsItsFirstPixelsWhateverBecomesOfItsFile) {
    const struct {
        const char* label;
        const char* name;
        std::string bytes;
        std::function<void(const fs::path&)> change;
    } cases[] = {
        {"deleted, another renamed over it", "renamed.tga", gfxtest::SolidTga(8, 8, kFirst),
         [](const fs::path& p) {
             fs::remove(p);
             WriteFile("other.tga", gfxtest::SolidTga(8, 8, kOther));
             fs::rename("other.tga", p);
         }},
        {"a PNG deleted", "deleted.png", SolidPng(kFirst), [](const fs::path& p) { fs::remove(p); }},
        {"cut short in place", "cut.tga", gfxtest::SolidTga(8, 8, kFirst),
         [](const fs::path& p) { fs::resize_file(p, 30); }},
        {"rewritten in place", "rewritten.png", SolidPng(kFirst),
         [](const fs::path& p) { WriteFile(p, SolidPng(kOther) + "longer"); }},
        {"in an archive replaced by a rename", "packed.tga", "",
         [](const fs::path&) {
             testarchive::WriteBytes("data/game1.new", Archive("packed.tga", gfxtest::SolidTga(8, 8, kOther)));
             fs::rename("data/game1.new", "data/game1.dat");
         }},
    };
    testarchive::WriteBytes("data/game1.dat", Archive("packed.tga", gfxtest::SolidTga(8, 8, kFirst)));
    ASSERT_EQ(S_OK, MountArchives());
    for (const auto& c : cases)
        if (!c.bytes.empty()) WriteFile(fs::path("data/textures") / c.name, c.bytes);
    Start();
    int x = 0;
    for (const auto& c : cases) Show(c.name, x += 40);
    Draw();
    x = 0;
    for (const auto& c : cases) EXPECT_EQ(kFirst, Pixel(x += 40, 20)) << c.label;

    for (const auto& c : cases) c.change(fs::path("data/textures") / c.name);
    ASSERT_EQ(S_OK, g_Graphics.GetDevice()->EvictManagedResources());
    Draw();
    x = 0;
    for (const auto& c : cases) EXPECT_EQ(kFirst, Pixel(x += 40, 20)) << c.label;
    const std::string log = ReadLog();
    for (const char* name : {"cut.tga", "rewritten.png"})
        EXPECT_NE(std::string::npos, log.find(std::string("\"Data\\Textures\\") + name +
                                              "\": the file changed on disk after it was loaded; its decoded "
                                              "picture is kept"))
            << log;
    EXPECT_EQ(2u, gfxtest::CountOf(log, "changed on disk")) << log;
}

// Without a descriptor to spare when the picture is loaded (the file's own
// open takes the last one the limit allows), its bytes are kept instead.
TEST_F(TextureFiles, APictureLoadedWithNoDescriptorToSpareKeepsItsBytes) {
    WriteFile("data/textures/kept.tga", gfxtest::SolidTga(8, 8, kFirst));
    WriteFile("data/textures/other.tga", gfxtest::SolidTga(8, 8, kOther));
    Start();
    // A window shown first, so that nothing under the limit is done for the
    // first time but the texture's load (a sanitizer's checks open files).
    Show("other.tga", 100);
    rlimit was{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &was));
    const int lowestFree = ::dup(0);
    ASSERT_LE(0, lowestFree);
    ::close(lowestFree);
    rlimit tight = was;
    tight.rlim_cur = (rlim_t)lowestFree + 1;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &tight));
    Show("kept.tga", 40);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &was));
    fs::remove("data/textures/kept.tga");
    Draw();
    EXPECT_EQ(kFirst, Pixel(50, 20));
    ASSERT_EQ(S_OK, g_Graphics.GetDevice()->EvictManagedResources());
    Draw();
    EXPECT_EQ(kFirst, Pixel(50, 20));
    EXPECT_EQ(std::string::npos, ReadLog().find("can't")) << ReadLog();
}

// A picture whose pixels cannot be made when it is first drawn (its file
// cut short in place after it was loaded) draws nothing, and the log names
// the file and says why.
TEST_F(TextureFiles, APictureThatCannotBeDecodedIsLoggedWithItsName) {
    WriteFile("data/textures/late.png", SolidPng(kFirst));
    Start();
    Show("late.png", 40);
    fs::resize_file("data/textures/late.png", 40);
    Draw();
    EXPECT_EQ(0xFF000000u, Pixel(50, 20));
    const std::string log = ReadLog();
    EXPECT_NE(std::string::npos,
              log.find("can't decode \"Data\\Textures\\late.png\" texture: the file changed on disk after it was "
                       "loaded\n"))
        << log;
}

}  // namespace
