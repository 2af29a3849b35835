// A renderer on the recording device with a camera that the tests place:
// sprites, beams and particles read the camera from the renderer.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "engine/core/KApp.h"
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "tests/TestDir.h"
#include "tests/platform/graphics/FakeD3D9.h"

namespace scenetest {

// Each scene test starts in its own scratch directory with default settings and an empty log. The
// renderer runs on the fake device, with the camera at z = -10 looking at the origin, +y up.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Dir = EnterTestDir();
        // The fake has to be installed before Init so the renderer creates its device on it.
        fake::Install();
        g_Config = kDefaultConfig;
        ResetLog();
        // No window is given; the fake device does not need one.
        ASSERT_EQ(S_OK, g_Graphics.Init(nullptr));
        g_TotalTime = 0.0f;
        g_FrameDelta = 0.0f;
        LookFrom(D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(0, 0, 0));
    }
    void TearDown() override {
        g_Graphics.Release();
        // Calling Render after Release drops anything a test submitted but never drew, so the next
        // test starts with empty queues.
        g_Graphics.Render();  // without a device: only empties the queues
        fake::Uninstall();
        // The test leaves the scratch directory before deleting it.
        ASSERT_EQ(0, chdir(QM_TEST_WORK_DIR));
        std::filesystem::remove_all(m_Dir);
    }
    // ASSERT in this void helper ends only the helper, not the calling test.
    static void LookFrom(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const D3DXVECTOR3& up = {0, 1, 0}) {
        CameraParams cam;
        cam.eye = eye;
        cam.lookAt = at;
        cam.up = up;
        ASSERT_EQ(S_OK, g_Graphics.SetCamera(cam));
    }

    std::filesystem::path m_Dir;
};

inline D3DXVECTOR3 Pos(const MeshVertex& v) { return D3DXVECTOR3(v.x, v.y, v.z); }

inline float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline float Length(const D3DXVECTOR3& a) { return std::sqrt(Dot(a, a)); }

inline D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

}  // namespace scenetest

// Compares component by component. Each argument is evaluated once into a local, and do/while(0)
// lets the macro stand as one statement, even after an if.
#define EXPECT_VEC3_NEAR(expected, actual, eps)          \
    do {                                                 \
        const D3DXVECTOR3 e_ = (expected), a_ = (actual); \
        EXPECT_NEAR(e_.x, a_.x, eps);                    \
        EXPECT_NEAR(e_.y, a_.y, eps);                    \
        EXPECT_NEAR(e_.z, a_.z, eps);                    \
    } while (0)
