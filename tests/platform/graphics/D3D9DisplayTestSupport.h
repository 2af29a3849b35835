// The OpenGL device under a real X server: a 640 x 480 device on a test
// window, with helpers that draw the engine's window quads and read pixels
// back. Shared by the device's display tests.
#pragma once
#include <gtest/gtest.h>
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/graphics/D3D9.h"
#include "platform/graphics/D3DX9.h"
#include "platform/system/Win32Window.h"
#include "tests/platform/TestWindow.h"
#include "tests/platform/graphics/TestDevice.h"

namespace d3d9test {

struct Vertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};

inline const char* const kWindowFx = R"(texture tex0;
technique T { pass P {
    Lighting = false; CullMode = None; ZEnable = false;
    AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
    Texture[0] = tex0;
    ColorOp[0] = Modulate; ColorArg1[0] = Texture; ColorArg2[0] = Diffuse;
    AlphaOp[0] = Modulate; AlphaArg1[0] = Texture; AlphaArg2[0] = Diffuse;
    ColorOp[1] = Disable;
    MinFilter[0] = Point; MagFilter[0] = Point; MipFilter[0] = None;
    AddressU[0] = Clamp; AddressV[0] = Clamp;
} }
)";

// The window effect's stage states set directly: texture times diffuse,
// blended by source alpha, both filters `filter`, clamped, no culling.
inline void SetWindowStages(IDirect3DDevice9* dev, DWORD filter) {
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (DWORD op : {D3DTSS_COLOROP, D3DTSS_ALPHAOP})
        dev->SetTextureStageState(0, (D3DTEXTURESTAGESTATETYPE)op, D3DTOP_MODULATE);
    for (DWORD arg : {D3DTSS_COLORARG1, D3DTSS_ALPHAARG1})
        dev->SetTextureStageState(0, (D3DTEXTURESTAGESTATETYPE)arg, D3DTA_TEXTURE);
    for (DWORD arg : {D3DTSS_COLORARG2, D3DTSS_ALPHAARG2})
        dev->SetTextureStageState(0, (D3DTEXTURESTAGESTATETYPE)arg, D3DTA_DIFFUSE);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

class D3D9Display : public ::testing::Test {
protected:
    void SetUp() override {
        m_Window = testwindow::Open();
        ASSERT_NE(nullptr, m_Window) << testwindow::Failure();
        m_D3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(nullptr, m_D3D);
        m_Dev = MakeDevice(m_D3D, m_Window);
        ASSERT_NE(nullptr, m_Dev) << PlatformGetLastShaderLog();
        m_Dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_Dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    }
    void TearDown() override {
        SafeRelease(m_Fx);
        SafeRelease(m_Tex);
        SafeRelease(m_Dev);
        SafeRelease(m_D3D);
        if (m_Window) DestroyWindow(m_Window);
    }

    // Presents, as the game does every frame, until the X server has given
    // the window the size asked for and the driver a buffer of that size
    // (the first pixel shown is opaque), and returns what the window shows
    // then. The server resizes in its own time, so only a limit no busy
    // machine reaches fails it (empty, with the reason).
    std::vector<D3DCOLOR> PresentAtSize(int w, int h) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(kResizeSeconds);
        int dw = 0, dh = 0;
        do {
            EXPECT_EQ(S_OK, m_Dev->Present(nullptr, nullptr, nullptr, nullptr));
            PlatformReadWindow(m_Dev, 0, 0, 0, 0, nullptr, &dw, &dh);
            if (dw == w && dh == h) {
                std::vector<D3DCOLOR> pixels((size_t)w * h);
                if (SUCCEEDED(PlatformReadWindow(m_Dev, 0, 0, w, h, pixels.data(), nullptr, nullptr)) &&
                    pixels[0] != 0)
                    return pixels;
            }
            SDL_Delay(20);
            PlatformPumpEvents();
        } while (std::chrono::steady_clock::now() < giveUp);
        ADD_FAILURE() << "the window did not reach " << w << " x " << h << " in " << kResizeSeconds
                      << " s; it is " << dw << " x " << dh;
        return {};
    }
    static constexpr int kResizeSeconds = 30;

    D3DCOLOR Pixel(int x, int y) {
        D3DCOLOR c = 0;
        EXPECT_EQ(S_OK, PlatformReadRenderTarget(m_Dev, x, y, 1, 1, &c));
        return c;
    }
    IDirect3DTexture9* Solid(D3DCOLOR c, int w = 4, int h = 4, D3DFORMAT f = D3DFMT_A8R8G8B8) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(S_OK, m_Dev->CreateTexture(w, h, 1, 0, f, D3DPOOL_MANAGED, &t, nullptr));
        D3DLOCKED_RECT lr;
        EXPECT_EQ(S_OK, t->LockRect(0, &lr, nullptr, 0));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = c;
        t->UnlockRect(0);
        return t;
    }
    // The quad a 10 x 10 window at (x, y) builds, drawn with indices
    // 0, 2, 1, 0, 3, 2 (counter-clockwise on screen).
    void WindowQuad(int x, int y, int w, int h, DWORD colour, Vertex out[6]) {
        float l = x - 0.5f, r = x + w - 1 - 0.5f, t = y - 0.5f, b = y + h - 1 - 0.5f;
        Vertex v[4] = {{l, t, 1, 1, colour, 0, 0}, {r, t, 1, 1, colour, 1, 0}, {r, b, 1, 1, colour, 1, 1},
                       {l, b, 1, 1, colour, 0, 1}};
        const int idx[6] = {0, 2, 1, 0, 3, 2};
        for (int i = 0; i < 6; i++) out[i] = v[idx[i]];
    }
    void DrawWindow(int x, int y, int w, int h, DWORD colour) {
        Vertex v[6];
        WindowQuad(x, y, w, h, colour, v);
        m_Dev->SetFVF(0x144);
        ASSERT_EQ(S_OK, m_Dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(Vertex)));
    }
    void Compile(const char* text) {
        ID3DXBuffer* errors = nullptr;
        SafeRelease(m_Fx);
        ASSERT_EQ(S_OK, D3DXCreateEffect(m_Dev, text, (UINT)strlen(text), nullptr, nullptr, 0, nullptr, &m_Fx,
                                         &errors));
        if (errors) {
            ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        D3DXHANDLE t = nullptr;
        ASSERT_EQ(S_OK, m_Fx->FindNextValidTechnique(nullptr, &t));
        m_Fx->SetTechnique(t);
    }
    void DrawWithEffect(int x, int y, int w, int h, DWORD colour) {
        UINT passes = 0;
        ASSERT_EQ(S_OK, m_Fx->Begin(&passes, 0));
        for (UINT p = 0; p < passes; p++) {
            ASSERT_EQ(S_OK, m_Fx->BeginPass(p));
            DrawWindow(x, y, w, h, colour);
            m_Fx->EndPass();
        }
        m_Fx->End();
    }

    HWND m_Window = nullptr;
    IDirect3D9* m_D3D = nullptr;
    IDirect3DDevice9* m_Dev = nullptr;
    IDirect3DTexture9* m_Tex = nullptr;
    ID3DXEffect* m_Fx = nullptr;
};

inline void ExpectNear(D3DCOLOR expected, D3DCOLOR got, int tolerance, const char* where) {
    for (int shift = 0; shift < 32; shift += 8) {
        int e = (expected >> shift) & 0xff, g = (got >> shift) & 0xff;
        EXPECT_LE(std::abs(e - g), tolerance) << where << std::hex << ": expected 0x" << expected << " got 0x" << got;
    }
}

}  // namespace d3d9test
