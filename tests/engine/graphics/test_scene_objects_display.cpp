// A game object drawn through the OpenGL device under an X server, read back
// as pixels: its part lands where its world matrix puts it.
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/K3DObject.h"
#include "engine/graphics/KGameObject.h"
#include "engine/graphics/KGraphics.h"
#include "platform/graphics/D3DX9.h"
#include "platform/system/Win32Window.h"
#include "tests/engine/graphics/DisplayTestSupport.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/TestDir.h"
#include "tests/platform/TestWindow.h"

namespace fs = std::filesystem;
using gfxtest::ReadLog;
using gfxtest::WriteFile;

namespace {

// Fixture that writes the test's assets before each run: the effect is the first fenced block
// after the "### Mesh with GLSL" heading in docs/effects.md, so changing that documented example
// changes what this test renders, and the texture is an 8x8 solid white image.
class SceneDisplay : public gfxtest::DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        std::ifstream f(std::string(QM_SOURCE_DIR) + "/docs/effects.md");
        std::string doc((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        size_t at = doc.find("### Mesh with GLSL");
        ASSERT_NE(std::string::npos, at);
        size_t start = doc.find("```\n", at) + 4;
        WriteFile("data/effects/mesh.fx", doc.substr(start, doc.find("```", start) - start));
        WriteFile("data/textures/white.tga", gfxtest::SolidTga(8, 8, 0xFFFFFFFF));
    }
};

TEST_F(SceneDisplay, GameObjectDrawsWhereItsWorldMatrixPutsIt) {
    // Start can fail through a fatal assertion inside the helper, which only leaves the helper, so
    // the test checks HasFatalFailure and stops itself.
    Start();
    if (HasFatalFailure()) return;
    CameraParams cam;
    cam.eye = D3DXVECTOR3(0, 0, -5);
    cam.lookAt = D3DXVECTOR3(0, 0, 0);
    ASSERT_EQ(S_OK, g_Graphics.SetCamera(cam));
    const float colour[4] = {1, 1, 1, 1};
    const float intoScreen[3] = {0, 0, 1};
    g_Graphics.SetDirectionalLight(intoScreen, colour);

    // Builds each quad corner with z fixed at 0, white colour and the given texture coordinates,
    // so the quad is a unit square centred on the origin facing the camera at z = -5.
    auto v = [](float x, float y, float u, float w) { return MeshVertex{x, y, 0, 0, 0, -1, 0xFFFFFFFF, 0, u, w, 0, 0}; };
    CKGameObject object("ship");
    CK3DObject* part = object.CreateObject("hull", {v(-0.5f, 0.5f, 0, 0), v(0.5f, 0.5f, 1, 0), v(0.5f, -0.5f, 1, 1),
                                                    v(-0.5f, -0.5f, 0, 1)},
                                           {0, 1, 2, 0, 2, 3}, nullptr);
    part->SetEffectName("mesh.fx");
    part->SetTextureName("white.tga", 0);
    object.AddObject(part);

    ASSERT_EQ(S_OK, object.Update(0.016f));
    ASSERT_EQ(S_OK, g_Graphics.Render());
    // Row 240 through the middle: the unmoved quad covers pixel 320, while pixel 100 lies outside
    // it and shows black.
    EXPECT_EQ(0xFFFFFFFFu, Pixel(320, 240));
    EXPECT_EQ(0xFF000000u, Pixel(100, 240));

    // Moved left by two units: the middle goes dark, the left lights up.
    object.GetPosition()[0] = -2.0f;
    // The position is written directly, so the object is marked dirty and its world matrix rebuilt
    // before Update.
    object.SetDirty();
    object.UpdateWorldMatrix();
    ASSERT_EQ(S_OK, object.Update(0.016f));
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(0xFF000000u, Pixel(320, 240));
    int lit = 0;
    // Samples every fourth pixel of the left half; more than five white samples shows the quad
    // moved left.
    for (int x = 0; x < 320; x += 4) lit += Pixel(x, 240) == 0xFFFFFFFFu;
    EXPECT_GT(lit, 5);

    // Out of the view: culled, nothing drawn.
    object.GetPosition()[0] = 100.0f;
    object.SetDirty();
    object.UpdateWorldMatrix();
    ASSERT_EQ(S_OK, object.Update(0.016f));
    // At x = 100 the object is culled during Update, so the bucket is already empty before Render.
    EXPECT_TRUE(g_Graphics.GetBucket(false).empty());
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(0xFF000000u, Pixel(320, 240));
    // The whole run must log nothing.
    EXPECT_EQ("", ReadLog());
}

}  // namespace
