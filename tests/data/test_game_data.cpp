// The shipped in-game interface files: the sprite templates, the head-up
// display, the background layers and the transition wall load through the
// real loader; every texture they cut decodes and covers the cut, every
// effect exists; templates start hidden; the display holds the windows the
// level screen looks up, and the help texts fit their box.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/loader/KLoader.h"
#include "engine/ui/KInterface.h"
#include "engine/ui/KTextBox.h"
#include "engine/ui/KWindow.h"
#include "tests/TestFiles.h"
#include "tests/data/DataFiles.h"

namespace fs = std::filesystem;

namespace {

using datafiles::CheckWindowFiles;
using datafiles::kData;

class GameData : public ::testing::Test {
protected:
    static void SetUpTestSuite() { datafiles::EnterDataTree("game"); }
    static std::string Log() { return testfiles::ReadFile("quillmar.log"); }

    static std::unique_ptr<CKInterface> Load(const std::string& file) {
        CKLoader loader;
        return std::unique_ptr<CKInterface>(loader.LoadInterface(file));
    }
};

TEST_F(GameData, EveryWindowNamesFilesThatExistAndFit) {
    for (const char* file : {"ships.int", "interface.int", "backs.int", "stenka.int"}) {
        SCOPED_TRACE(file);
        auto screen = Load(file);
        ASSERT_FALSE(screen->GetWindows().empty()) << "not found or empty";
        for (CKWindow* w : screen->GetWindows()) {
            ASSERT_NE(w, nullptr);
            CheckWindowFiles(file, *w);
            // The game shows only clones of the templates, and the layer
            // sets and the wall show their windows themselves.
            if (std::string(file) != "interface.int") {
                EXPECT_FALSE(w->IsVisible()) << w->GetName();
            }
            EXPECT_FALSE(w->IsActive()) << w->GetName();
        }
    }
    EXPECT_NE(datafiles::Decode("white.png"), nullptr);
    EXPECT_EQ(Log().find("can't"), std::string::npos) << Log();
}

TEST_F(GameData, TheDisplayHoldsWhatTheLevelScreenLooksUp) {
    auto hud = Load("interface.int");
    char name[32];
    for (int digit = 0; digit < 10; ++digit)
        for (int pos = 0; pos < 5; ++pos) {
            std::snprintf(name, sizeof name, "%d_%d", digit, pos);
            EXPECT_NE(hud->GetWindow(name), nullptr) << name;
        }
    for (int i = 0; i < 5; ++i) {
        std::snprintf(name, sizeof name, "heart%d", i);
        EXPECT_NE(hud->GetWindow(name), nullptr) << name;
        std::snprintf(name, sizeof name, "heart%d_2", i);
        EXPECT_NE(hud->GetWindow(name), nullptr) << name;
    }
    for (const char* n : {"lifebar", "lifebar2", "lifebard", "lifebard2", "menu"})
        EXPECT_NE(hud->GetWindow(n), nullptr) << n;
    // The fill is 117 pixels wide at full health.
    ASSERT_NE(hud->GetWindow("lifebar2"), nullptr);
    EXPECT_EQ(hud->GetWindow("lifebar2")->GetWidth(), 117);
    auto* text = dynamic_cast<CKTextBox*>(hud->GetWindow("text"));
    ASSERT_NE(text, nullptr);
    for (int n = 1; n <= 4; ++n) {
        std::snprintf(name, sizeof name, "help%d", n);
        ASSERT_FALSE(GetString(name).empty()) << name;
        text->SetText(GetString(name));
        ASSERT_NE(text->GetNormalFont(), nullptr);
        const float lineHeight = text->GetNormalFont()->GetCellHeight() + 2.0f;
        EXPECT_LE(float(text->GetLines().size()) * lineHeight, float(text->GetHeight()) + 2.0f) << name;
    }
    auto ships = Load("ships.int");
    EXPECT_NE(dynamic_cast<CKTextBox*>(ships->GetWindow("info")), nullptr);
    EXPECT_NE(ships->GetWindow("grav"), nullptr);
    auto wall = Load("stenka.int");
    for (const char* n : {"back00", "back01"}) {
        ASSERT_NE(wall->GetWindow(n), nullptr) << n;
        EXPECT_EQ(wall->GetWindow(n)->GetWidth(), 1024);
        EXPECT_EQ(wall->GetWindow(n)->GetHeight(), 480);
    }
}

}  // namespace
