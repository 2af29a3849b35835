// Checks of the shipped data tree shared by the data tests: textures
// decode as the texture loader decodes them, and a window's cut lies inside
// its picture and names an effect file that exists.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <unistd.h>

#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/loader/KLoader.h"

#include "engine/ui/KFont.h"
#include "engine/ui/KTextBox.h"
#include "engine/ui/KWindow.h"
#include "tests/TestFiles.h"

namespace datafiles {

namespace fs = std::filesystem;

inline const fs::path kData = fs::path(QM_SOURCE_DIR) / "data";

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;  // row by row
    float AlphaAt(int x, int y) const { return alpha[static_cast<size_t>(y) * width + x] / 255.0f; }
};

// Decodes a texture of the data tree once, as the texture loader does.
inline const Picture* Decode(const std::string& name) {
    static std::map<std::string, Picture> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second.width > 0 ? &it->second : nullptr;
    Picture p;
    const std::string bytes = testfiles::ReadFile(kData / "textures" / name);
    int n = 0;
    if (!bytes.empty()) {
        stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &p.width, &p.height, &n, 4);
        if (pixels) {
            p.alpha.resize(static_cast<size_t>(p.width) * p.height);
            for (size_t i = 0; i < p.alpha.size(); ++i) p.alpha[i] = pixels[i * 4 + 3];
            stbi_image_free(pixels);
        } else {
            p = Picture{};
        }
    }
    cache[name] = p;
    return p.width > 0 ? &cache[name] : nullptr;
}

// Checks what a window names: its textures decode, the rectangle it cuts
// lies inside the picture, and its effect file exists.
inline void CheckWindowFiles(const std::string& screen, const CKWindow& w) {
    SCOPED_TRACE(screen + ": " + w.GetName());
    ASSERT_GE(w.GetTextureCount(), 1);
    for (int i = 0; i < w.GetTextureCount(); ++i) {
        const std::string& tex = w.GetTextureName(i);
        if (tex == "video") continue;  // the video player's texture, no file
        const Picture* p = Decode(tex);
        ASSERT_NE(p, nullptr) << "texture " << tex << " is missing or does not decode";
        if (i != 0 || dynamic_cast<const CKTextBox*>(&w) || dynamic_cast<const CKFont*>(&w)) continue;
        // Pixels of the layout map to texels in the ratio of the real size
        // to the stated one; the cut must stay inside the picture.
        ASSERT_GT(w.GetTextureWidth(), 0);
        ASSERT_GT(w.GetTextureHeight(), 0);
        const double sx = double(p->width) / w.GetTextureWidth(), sy = double(p->height) / w.GetTextureHeight();
        EXPECT_LE((w.GetSourceX() + w.GetWidth()) * sx, p->width + 1e-6) << tex;
        EXPECT_LE((w.GetSourceY() + w.GetHeight()) * sy, p->height + 1e-6) << tex;
        EXPECT_GE(w.GetSourceX(), 0);
        EXPECT_GE(w.GetSourceY(), 0);
    }
    if (!dynamic_cast<const CKTextBox*>(&w)) {
        ASSERT_FALSE(w.GetEffectName().empty());
        EXPECT_TRUE(fs::is_regular_file(kData / "effects" / w.GetEffectName())) << w.GetEffectName();
    }
}

// Runs a test suite in a scratch folder of its own that links to the data
// tree, so that the data is read in place and the log stays out of the
// source tree; loads the strings with the default settings.
inline void EnterDataTree(const std::string& folder) {
    const fs::path dir = fs::path(QM_TEST_WORK_DIR) / folder;
    fs::remove_all(dir);
    fs::create_directories(dir);
    testfiles::LinkTree(kData, dir / "data");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    g_Config = kDefaultConfig;
    ResetLog();
    CKLoader loader;
    ASSERT_EQ(loader.LoadStrings(), S_OK);
}

}  // namespace datafiles
