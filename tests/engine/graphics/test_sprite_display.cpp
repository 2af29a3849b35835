// Sprites and particles drawn through the OpenGL device under an X server,
// read back as pixels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/KApp.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGameObject.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KParticleSystem.h"
#include "engine/graphics/KSprite.h"
#include "platform/graphics/D3DX9.h"
#include "platform/system/Win32Window.h"
#include "tests/TestDir.h"
#include "tests/engine/graphics/DisplayTestSupport.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/platform/TestWindow.h"

namespace fs = std::filesystem;
using gfxtest::ReadLog;
using gfxtest::WriteFile;

namespace {

class SpriteDisplay : public gfxtest::DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        g_TotalTime = 0.0f;
        // Sprites and particles draw like windows: texture times vertex colour,
        // alpha blended, both sides.
        WriteFile("data/effects/glow.fx", gfxtest::WindowEffect());
        WriteFile("data/textures/white.tga", gfxtest::SolidTga(8, 8, 0xFFFFFFFF));
        Start();
    }
    static void LookFrom(const D3DXVECTOR3& eye) {
        CameraParams cam;
        cam.eye = eye;
        cam.lookAt = D3DXVECTOR3(0, 0, 0);
        ASSERT_EQ(S_OK, g_Graphics.SetCamera(cam));
    }
    static void Material(CK3DObject* part) {
        part->SetEffectName("glow.fx");
        part->SetTextureName("white.tga", 0);
    }
};

// A plain quad seen edge-on would vanish; the sprite turns to the camera.
TEST_F(SpriteDisplay, SpriteFacesTheCameraFromTheFrontAndTheSide) {
    LookFrom(D3DXVECTOR3(0, 0, -5));  // before the placement faces the sprite
    CKGameObject object("flare");
    auto* sprite = new CKSprite(0.5f, 0.5f);
    Material(sprite);
    object.AddObject(sprite);
    for (const D3DXVECTOR3& eye : {D3DXVECTOR3(0, 0, -5), D3DXVECTOR3(5, 0, 0), D3DXVECTOR3(-3, 0, 4)}) {
        SCOPED_TRACE(testing::Message() << eye.x << "," << eye.y << "," << eye.z);
        LookFrom(eye);
        ASSERT_EQ(S_OK, object.Update(0.016f));
        ASSERT_EQ(S_OK, g_Graphics.Render());
        EXPECT_EQ(0xFFFFFFFFu, Pixel(320, 240));
        EXPECT_EQ(0xFF000000u, Pixel(100, 240));
        // Half a unit at 5 units with a 45-degree view: about 58 pixels.
        EXPECT_EQ(0xFFFFFFFFu, Pixel(320 + 45, 240));
        EXPECT_EQ(0xFF000000u, Pixel(320 + 70, 240));
    }
    EXPECT_EQ("", ReadLog());
}

// A particle shows the system colour at full alpha and fades with age.
TEST_F(SpriteDisplay, ParticleQuadFadesWithAge) {
    LookFrom(D3DXVECTOR3(0, 0, -5));
    CKGameObject object("sparks");
    const D3DXVECTOR3 zero;
    auto* sparks = new CKParticleSystem("sparks", zero, zero, D3DXVECTOR3(0, 1, 0), zero, zero, 0.5f, 0, 1.0f, 2, 1,
                                        1, 0xFFFF0000u, -1, 0, 0);
    sparks->AddOBB(CKOBB());
    Material(sparks);
    object.AddObject(sparks);
    sparks->Emit(zero, zero);
    ASSERT_EQ(S_OK, object.Update(0.0f));
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(0xFFFF0000u, Pixel(320, 240));
    EXPECT_EQ(0xFF000000u, Pixel(320 + 70, 240));

    g_TotalTime = 0.5f;
    ASSERT_EQ(S_OK, object.Update(0.0f));
    ASSERT_EQ(S_OK, g_Graphics.Render());
    D3DCOLOR half = Pixel(320, 240);
    EXPECT_NEAR(127, (int)((half >> 16) & 0xFF), 2) << std::hex << half;
    EXPECT_EQ(0u, half & 0xFFFF);

    g_TotalTime = 1.0f;  // dead: nothing left to draw
    ASSERT_EQ(S_OK, object.Update(0.0f));
    ASSERT_EQ(S_OK, g_Graphics.Render());
    EXPECT_EQ(0xFF000000u, Pixel(320, 240));
    EXPECT_EQ("", ReadLog());
}

}  // namespace
