// The OpenGL device's Present under a real X server, read back from the
// window: the back buffer drawn straight into a window of its own size and
// the back buffer kept in a texture show the same picture; a frame drawn
// over the last one keeps it; a window of another shape shows the whole
// picture with its aspect kept on black, and the mouse follows the picture.
#include <gtest/gtest.h>
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/graphics/D3D9.h"
#include "platform/graphics/D3DX9.h"
#include "platform/system/Win32Window.h"
#include "tests/platform/graphics/D3D9DisplayTestSupport.h"

namespace {

using namespace d3d9test;

// The menu's shape of frame: a background stretched with linear filtering
// from a texture of another size, blended windows over it, vertex colours.
const char* kFilteredFx = R"(texture tex0;
technique T { pass P {
    Lighting = false; CullMode = None; ZEnable = true; ZWriteEnable = false;
    AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
    Texture[0] = tex0;
    ColorOp[0] = Modulate; ColorArg1[0] = Texture; ColorArg2[0] = Diffuse;
    AlphaOp[0] = Modulate; AlphaArg1[0] = Texture; AlphaArg2[0] = Diffuse;
    ColorOp[1] = Disable;
    MinFilter[0] = Linear; MagFilter[0] = Linear; MipFilter[0] = None;
    AddressU[0] = Clamp; AddressV[0] = Clamp;
} }
)";

class D3D9Present : public D3D9Display {
protected:
    void SetUp() override {
        D3D9Display::SetUp();
        ASSERT_EQ(S_OK, PlatformSetWindowCapture(m_Dev, true));
    }
    IDirect3DTexture9* Gradient(int w, int h) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(S_OK, m_Dev->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr));
        D3DLOCKED_RECT lr;
        EXPECT_EQ(S_OK, t->LockRect(0, &lr, nullptr, 0));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                    (DWORD)(0xC0 + (x + y) % 64) << 24 | (DWORD)(x * 255 / w) << 16 | (DWORD)(y * 255 / h) << 8 |
                    (DWORD)((x ^ y) & 0xFF);
        t->UnlockRect(0);
        return t;
    }
    void Scene() {
        ASSERT_EQ(S_OK, m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
        Compile(kFilteredFx);
        IDirect3DTexture9* background = Gradient(512, 512);
        m_Fx->SetTexture("tex0", background);
        DrawWithEffect(0, 0, 641, 481, 0xFFFFFFFF);
        background->Release();
        IDirect3DTexture9* panel = Gradient(64, 32);
        m_Fx->SetTexture("tex0", panel);
        DrawWithEffect(100, 80, 200, 90, 0xC0FFE0A0);
        DrawWithEffect(250, 140, 301, 200, 0x80A0FFFF);
        panel->Release();
    }
    std::vector<D3DCOLOR> Present() {
        EXPECT_EQ(S_OK, m_Dev->Present(nullptr, nullptr, nullptr, nullptr));
        int w = 0, h = 0;
        PlatformReadWindow(m_Dev, 0, 0, 0, 0, nullptr, &w, &h);
        std::vector<D3DCOLOR> pixels((size_t)std::max(0, w * h));
        if (!pixels.empty()) {
            EXPECT_EQ(S_OK, PlatformReadWindow(m_Dev, 0, 0, w, h, pixels.data(), nullptr, nullptr));
        }
        return pixels;
    }
};

int MaxChannelDifference(const std::vector<D3DCOLOR>& a, const std::vector<D3DCOLOR>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        for (int shift = 0; shift < 24; shift += 8)
            worst = std::max(worst, std::abs((int)(a[i] >> shift & 0xFF) - (int)(b[i] >> shift & 0xFF)));
    return worst;
}

TEST_F(D3D9Present, StraightIntoTheWindowAndThroughTheTextureShowTheSamePicture) {
    Scene();
    const std::vector<D3DCOLOR> straight = Present();
    ASSERT_EQ(640u * 480u, straight.size());
    // A draw over the presented frame moves the back buffer into its
    // texture for the rest of the run; the same frame again from there.
    DrawWindow(0, 0, 1, 1, 0x00000000);
    Present();
    Scene();
    const std::vector<D3DCOLOR> copied = Present();
    ASSERT_EQ(straight.size(), copied.size());
    EXPECT_EQ(0, MaxChannelDifference(straight, copied));
    // The picture is the scene's: the background's gradient under the panels.
    EXPECT_NE(straight[10], straight[630]);
    EXPECT_NE(straight[(size_t)100 * 640 + 150], straight[(size_t)100 * 640 + 50]);
}

TEST_F(D3D9Present, AFrameDrawnOverTheLastKeepsItAcrossPresent) {
    // Motion blur's shape: nothing clears the back buffer before the
    // second frame blends over it.
    m_Dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_Dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_Dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ASSERT_EQ(S_OK, m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF804020, 1.0f, 0));
    DrawWindow(10, 10, 20, 20, 0xFF00FF00);
    Present();
    DrawWindow(300, 200, 20, 20, 0xFF0000FF);
    std::vector<D3DCOLOR> second = Present();
    ASSERT_EQ(640u * 480u, second.size());
    EXPECT_EQ(0xFF804020u, second[(size_t)100 * 640 + 100]);
    EXPECT_EQ(0xFF00FF00u, second[(size_t)15 * 640 + 15]);
    EXPECT_EQ(0xFF0000FFu, second[(size_t)205 * 640 + 305]);
    EXPECT_EQ(0xFF804020u, Pixel(100, 100));
    EXPECT_EQ(0xFF00FF00u, Pixel(15, 15));
}

TEST_F(D3D9Present, AWindowOfAnotherShapeShowsTheWholePictureOnBlack) {
    m_Dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_Dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_Dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    SDL_SetWindowSize(PlatformGetSDLWindow(m_Window), 1280, 1024);
    ASSERT_EQ(S_OK, m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF2060A0, 1.0f, 0));
    DrawWindow(0, 0, 40, 30, 0xFFFF0000);     // top-left corner of the picture
    DrawWindow(600, 450, 40, 30, 0xFF00FF00);  // bottom-right corner
    const std::vector<D3DCOLOR> shown = PresentAtSize(1280, 1024);
    ASSERT_EQ(1280u * 1024u, shown.size());
    auto at = [&](int x, int y) { return shown[(size_t)y * 1280 + x]; };
    // Twice the size, 1280 x 960, with 32 black rows above and below.
    EXPECT_EQ(0xFF000000u, at(640, 10));
    EXPECT_EQ(0xFF000000u, at(640, 1013));
    EXPECT_EQ(0xFFFF0000u, at(20, 40));
    EXPECT_EQ(0xFF00FF00u, at(1270, 985));
    EXPECT_EQ(0xFF2060A0u, at(640, 512));
    // Mouse motion in window pixels moves half as far in the picture.
    EXPECT_FLOAT_EQ(0.5f, PlatformGetPointerScale());
    SDL_SetWindowSize(PlatformGetSDLWindow(m_Window), 640, 480);
    PresentAtSize(640, 480);
    EXPECT_FLOAT_EQ(1.0f, PlatformGetPointerScale());
}

TEST_F(D3D9Present, BlendingOpaquePixelsDrawsWhatNoBlendingDraws) {
    // The device leaves blending off where every source pixel is opaque;
    // a real blend of opaque pixels gives the very same picture, shown here
    // by a texture whose one translucent texel keeps the blend on.
    auto frame = [&](IDirect3DTexture9* texture, bool blend) {
        m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        Compile(kFilteredFx);
        IDirect3DTexture9* background = Gradient(256, 256);
        m_Fx->SetTexture("tex0", background);
        DrawWithEffect(0, 0, 641, 481, 0xFFFFFFFF);
        background->Release();
        Compile(kWindowFx);
        m_Fx->SetTexture("tex0", texture);
        UINT passes = 0;
        m_Fx->Begin(&passes, 0);
        m_Fx->BeginPass(0);
        m_Dev->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
        DrawWindow(200, 100, 65, 33, 0xFFFFFFFF);
        m_Fx->EndPass();
        m_Fx->End();
        std::vector<D3DCOLOR> pixels(640 * 480);
        EXPECT_EQ(S_OK, PlatformReadRenderTarget(m_Dev, 0, 0, 640, 480, pixels.data()));
        return pixels;
    };
    IDirect3DTexture9* opaque = Gradient(64, 32);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(S_OK, opaque->LockRect(0, &lr, nullptr, 0));
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++) reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] |= 0xFF000000u;
    opaque->UnlockRect(0);
    IDirect3DTexture9* oneTranslucent = Gradient(64, 32);
    ASSERT_EQ(S_OK, oneTranslucent->LockRect(0, &lr, nullptr, 0));
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++)
            reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] |= x + y == 0 ? 0x40000000u : 0xFF000000u;
    oneTranslucent->UnlockRect(0);
    const std::vector<D3DCOLOR> replaced = frame(opaque, false);
    const std::vector<D3DCOLOR> skipped = frame(opaque, true);
    const std::vector<D3DCOLOR> blended = frame(oneTranslucent, true);
    EXPECT_EQ(0, MaxChannelDifference(replaced, skipped));
    size_t differing = 0;
    for (size_t i = 0; i < replaced.size(); i++)
        if (replaced[i] != blended[i]) {
            differing++;
            EXPECT_LE(std::abs((int)(i % 640) - 200) + std::abs((int)(i / 640) - 100), 1) << "pixel " << i % 640 << "," << i / 640;
        }
    EXPECT_GE(differing, 1u);
    opaque->Release();
    oneTranslucent->Release();
}

}  // namespace
