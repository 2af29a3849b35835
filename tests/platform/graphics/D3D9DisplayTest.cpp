// The OpenGL Direct3D device under a real X server: pixels read back.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics/D3D9.h"
#include "platform/graphics/D3DX9.h"
#include "platform/system/Win32Window.h"
#include "tests/platform/graphics/D3D9DisplayTestSupport.h"
#include "tests/platform/TestWindow.h"

namespace {

using namespace d3d9test;

TEST_F(D3D9Display, ClearKeepsTheArgbChannels) {
    ASSERT_EQ(S_OK, m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0));
    EXPECT_EQ(0xFF336699u, Pixel(0, 0));
    EXPECT_EQ(0xFF336699u, Pixel(639, 479));
}

// Creating an 8 x 8 cube with two levels makes level 1 half the size, 4 x 4, and makes level 2 an
// invalid index. Each of the six faces then takes a lock, a fill and an unlock at both levels.
TEST_F(D3D9Display, CubeTextureDescribesAndUploadsEachFaceLevel) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(S_OK, m_Dev->CreateCubeTexture(8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr));
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(S_OK, cube->GetLevelDesc(1, &desc));
    EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
    EXPECT_EQ(D3DPOOL_MANAGED, desc.Pool);
    EXPECT_EQ(4u, desc.Width);
    EXPECT_EQ(4u, desc.Height);
    EXPECT_EQ(D3DERR_INVALIDCALL, cube->GetLevelDesc(2, &desc));
    for (int face = 0; face < 6; ++face) {
        for (UINT level = 0; level < 2; ++level) {
            const auto f = static_cast<D3DCUBEMAP_FACES>(face);
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(S_OK, cube->LockRect(f, level, &locked, nullptr, 0));
            // Rows to fill: level 0 has 8, level 1 has 4. Filling pitch times rows stays inside
            // the locked face.
            std::memset(locked.pBits, 0x7F, (size_t)locked.Pitch * (level == 0 ? 8 : 4));
            EXPECT_EQ(S_OK, cube->UnlockRect(f, level));
            // An unlock with no lock open is rejected, so each face level keeps its own lock
            // state.
            EXPECT_EQ(D3DERR_INVALIDCALL, cube->UnlockRect(f, level));
        }
    }
    cube->Release();
}

// Half-alpha red blended over blue by source alpha. Red gives 0xFF * 0x80 / 0xFF, about 0x80. Blue
// keeps 0xFF * (1 - 0x80 / 0xFF), about 0x7F. That is why the check expects 0xFF80007F, within 2
// per channel.
TEST_F(D3D9Display, AlphaBlendedWindowCoversItsExactPixels) {
    m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    Compile(kWindowFx);
    m_Tex = Solid(0x80FF0000);
    m_Fx->SetTexture("tex0", m_Tex);
    DrawWithEffect(100, 50, 10, 10, 0xFFFFFFFF);
    // The far edges sit at width - 1: pixels 100..108 by 50..58.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{100, 50}, {108, 50}, {100, 58}, {108, 58}, {104, 54}})
        ExpectNear(0xFF80007F, Pixel(x, y), 2, "inside");
    // One pixel past each edge, and the corner just outside, keep the clear colour: the quad
    // covers no extra column or row.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{99, 50}, {109, 50}, {100, 49}, {100, 59}, {109, 59}})
        EXPECT_EQ(0xFF0000FFu, Pixel(x, y)) << x << "," << y;
}

// White diffuse times a texture leaves the texel unchanged. A white texture times a diffuse colour
// leaves that colour, so each factor's channels are checked on their own.
TEST_F(D3D9Display, VertexAndTextureColoursKeepTheirChannels) {
    m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Compile(kWindowFx);
    m_Tex = Solid(0xFF123456);
    m_Fx->SetTexture("tex0", m_Tex);
    DrawWithEffect(10, 10, 10, 10, 0xFFFFFFFF);
    EXPECT_EQ(0xFF123456u, Pixel(12, 12));
    IDirect3DTexture9* white = Solid(0xFFFFFFFF);
    m_Fx->SetTexture("tex0", white);
    white->Release();
    DrawWithEffect(30, 10, 10, 10, 0xFF00FF00);
    DrawWithEffect(50, 10, 10, 10, 0xFFFF0000);
    DrawWithEffect(70, 10, 10, 10, 0x00FFFFFF);  // fully transparent: nothing
    EXPECT_EQ(0xFF00FF00u, Pixel(32, 12));
    EXPECT_EQ(0xFFFF0000u, Pixel(52, 12));
    EXPECT_EQ(0xFF000000u, Pixel(72, 12));
}

// Each case clears first, so only the quad drawn in that case can show. Moving x by 20 keeps each
// case's sample point apart.
TEST_F(D3D9Display, CullModesFollowTheScreenWinding) {
    // The window quad is counter-clockwise on screen.
    struct Case {
        DWORD cull;
        bool drawn;
    } cases[] = {{D3DCULL_NONE, true}, {D3DCULL_CCW, false}, {D3DCULL_CW, true}};
    int x = 10;
    for (const Case& c : cases) {
        m_Dev->SetRenderState(D3DRS_CULLMODE, c.cull);
        // The stage selects only the diffuse colour, so the result depends on culling alone and
        // needs no texture.
        m_Dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        m_Dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawWindow(x, 10, 8, 8, 0xFFFFFFFF);
        EXPECT_EQ(c.drawn ? 0xFFFFFFFFu : 0xFF000000u, Pixel(x + 2, 12)) << c.cull;
        x += 20;
    }
}

// The default tint times a white texel is 0.5 * 255 = 127.5 for red and 0.25 * 255 = 63.75 for
// blue. That gives 0xFF80FF40 within 1 per channel.
TEST_F(D3D9Display, GlslPassReadsParametersAndTextures) {
    Compile(R"(texture tex0;
vector g_vTint = {0.5, 1.0, 0.25, 1.0};
technique T { pass P {
    CullMode = None; Texture[0] = tex0;
    PixelShader = glsl {
        void main() { oColor = texture(Sampler0, vTex0) * g_vTint; }
    };
} }
)");
    m_Tex = Solid(0xFFFFFFFF);
    m_Fx->SetTexture("tex0", m_Tex);
    m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    DrawWithEffect(10, 10, 10, 10, 0xFFFFFFFF);
    ExpectNear(0xFF80FF40, Pixel(12, 12), 1, "tinted");
    // Setting the parameter after the first draw must reach the next draw, so the pass reads
    // parameters at draw time.
    D3DXVECTOR4 red(1, 0, 0, 1);
    m_Fx->SetVector("g_vTint", &red);
    DrawWithEffect(30, 10, 10, 10, 0xFFFFFFFF);
    EXPECT_EQ(0xFFFF0000u, Pixel(32, 12));
}

TEST_F(D3D9Display, GlslCompileErrorsInvalidateTheTechnique) {
    const char* text = "technique Broken { pass P { PixelShader = glsl { void main() { oColor = nonsense; } }; } }"
                       "technique Plain { pass P { ZEnable = false; } }";
    ID3DXBuffer* errors = nullptr;
    // Creation still succeeds when one technique's shader fails. The compiler's message comes back
    // in the errors buffer.
    ASSERT_EQ(S_OK, D3DXCreateEffect(m_Dev, text, (UINT)strlen(text), nullptr, nullptr, 0, nullptr, &m_Fx, &errors));
    ASSERT_NE(nullptr, errors);
    std::string messages = static_cast<const char*>(errors->GetBufferPointer());
    errors->Release();
    EXPECT_NE(std::string::npos, messages.find("nonsense")) << messages;
    D3DXHANDLE t = nullptr;
    // The broken technique is skipped, so the first valid one is the plain pass after it. The
    // handle compares as that technique's name.
    ASSERT_EQ(S_OK, m_Fx->FindNextValidTechnique(nullptr, &t));
    EXPECT_STREQ("Plain", t);
}

// The far edge sits at width - 1, so a 65 x 33 window covers columns 0..63 and rows 0..31: the top
// half of the 64 x 64 target. Sampling it back onto the screen at rows 110 and 150 shows whether
// the texture's first row is its top.
TEST_F(D3D9Display, RenderTargetTextureReadsTopRowFirst) {
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(S_OK, m_Dev->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt,
                                         nullptr));
    IDirect3DSurface9* surface = nullptr, *back = nullptr;
    ASSERT_EQ(S_OK, rt->GetSurfaceLevel(0, &surface));
    ASSERT_EQ(S_OK, m_Dev->GetRenderTarget(0, &back));
    ASSERT_EQ(S_OK, m_Dev->SetRenderTarget(0, surface));
    m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    m_Dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_Dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_Dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    DrawWindow(0, 0, 65, 33, 0xFF00FF00);  // top half green
    EXPECT_EQ(0xFF00FF00u, Pixel(10, 10));
    EXPECT_EQ(0xFFFF0000u, Pixel(10, 50));
    // The back buffer is restored before it is cleared and the target is sampled, so the target is
    // never read while it is being drawn into.
    m_Dev->SetRenderTarget(0, back);
    m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_Dev->SetTexture(0, rt);
    m_Dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_Dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    DrawWindow(100, 100, 65, 65, 0xFFFFFFFF);
    EXPECT_EQ(0xFF00FF00u, Pixel(110, 110));
    EXPECT_EQ(0xFFFF0000u, Pixel(110, 150));
    // Texture unbound before the target and surfaces are released.
    m_Dev->SetTexture(0, nullptr);
    surface->Release();
    back->Release();
    rt->Release();
}

// The window is twice the 640 x 480 back buffer. The 101-pixel square covers back-buffer pixels
// 100..199 by 50..149, which is window pixels 200..399 by 100..299. So (300, 200) is inside, while
// (190, 90) maps to (95, 45) and (1000, 800) to (500, 400), both outside.
TEST_F(D3D9Display, PresentStretchesTheBackBufferOverTheWindow) {
    SDL_SetWindowSize(PlatformGetSDLWindow(m_Window), 1280, 960);
    ASSERT_EQ(S_OK, PlatformSetWindowCapture(m_Dev, true));
    m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    m_Dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_Dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_Dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    DrawWindow(100, 50, 101, 101, 0xFF20C040);
    ASSERT_EQ(1280u * 960u, PresentAtSize(1280, 960).size());
    int dw = 0, dh = 0;
    D3DCOLOR c = 0;
    // The read also reports the window's own size, which is 1280 x 960 rather than the back
    // buffer's.
    ASSERT_EQ(S_OK, PlatformReadWindow(m_Dev, 300, 200, 1, 1, &c, &dw, &dh));
    EXPECT_EQ(1280, dw);
    EXPECT_EQ(960, dh);
    EXPECT_EQ(0xFF20C040u, c);
    ASSERT_EQ(S_OK, PlatformReadWindow(m_Dev, 190, 90, 1, 1, &c, nullptr, nullptr));
    EXPECT_EQ(0xFF000000u, c);
    ASSERT_EQ(S_OK, PlatformReadWindow(m_Dev, 1000, 800, 1, 1, &c, nullptr, nullptr));
    EXPECT_EQ(0xFF000000u, c);
    // The back buffer itself kept its size.
    D3DSURFACE_DESC desc;
    IDirect3DSurface9* back = nullptr;
    m_Dev->GetRenderTarget(0, &back);
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(640u, desc.Width);
}

TEST_F(D3D9Display, TextureFormatsDecodeToTheSameColours) {
    // A 2 x 2 TGA through D3DX, drawn with point sampling.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 32;
    tga[17] = 0x28;
    const DWORD px[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (DWORD p : px)
        for (int i = 0; i < 4; i++) tga += (char)((p >> (8 * i)) & 0xff);
    // Every channel of the four colours is either 0 or full. The test expects every format, 16-bit
    // ones included, to give these back exactly. A 21-pixel window covers 0..19, so each texel
    // fills a 10 x 10 block.
    for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4}) {
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(S_OK, D3DXCreateTextureFromFileInMemoryEx(m_Dev, tga.data(), (UINT)tga.size(), D3DX_DEFAULT,
                                                            D3DX_DEFAULT, 1, 0, f, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                            D3DX_DEFAULT, 0, nullptr, nullptr, &t));
        m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        m_Dev->SetTexture(0, t);
        m_Dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_Dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        m_Dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        DrawWindow(0, 0, 21, 21, 0xFFFFFFFF);
        EXPECT_EQ(0xFFFF0000u, Pixel(2, 2)) << f;
        EXPECT_EQ(0xFF00FF00u, Pixel(17, 2)) << f;
        EXPECT_EQ(0xFF0000FFu, Pixel(2, 17)) << f;
        EXPECT_EQ(0xFFFFFFFFu, Pixel(17, 17)) << f;
        m_Dev->SetTexture(0, nullptr);
        t->Release();
    }
}

// With alpha 0x80 against a reference of 0x80, only equal, greater-or-equal and always pass. With
// the test off, never still draws.
TEST_F(D3D9Display, AlphaTestKeepsPixelsByItsFunctionOnlyWhileOn) {
    // Vertex alpha 0x80 against the reference 0x80; a GLSL pass reads the
    // same states as the fixed stages.
    const char* glslFx = R"(technique T { pass P {
        Lighting = false; CullMode = None; ZEnable = false;
        PixelShader = glsl { void main() { oColor = vDiffuse; } };
    } }
    )";
    struct Case {
        const char* label;
        BOOL enable;
        DWORD func;
        bool drawn;
    };
    const Case cases[] = {
        {"off", FALSE, D3DCMP_NEVER, true},         {"never", TRUE, D3DCMP_NEVER, false},
        {"less", TRUE, D3DCMP_LESS, false},         {"equal", TRUE, D3DCMP_EQUAL, true},
        {"greater", TRUE, D3DCMP_GREATER, false},   {"greaterequal", TRUE, D3DCMP_GREATEREQUAL, true},
        {"notequal", TRUE, D3DCMP_NOTEQUAL, false}, {"always", TRUE, D3DCMP_ALWAYS, true},
    };
    m_Dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_Dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_Dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Alpha also comes from the diffuse colour, so the tested alpha is the vertex's 0x80 and no
    // texture is involved.
    m_Dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    m_Dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    for (bool glsl : {false, true}) {
        if (glsl) Compile(glslFx);
        for (const Case& c : cases) {
            m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            m_Dev->SetRenderState(D3DRS_ALPHATESTENABLE, c.enable);
            m_Dev->SetRenderState(D3DRS_ALPHAFUNC, c.func);
            m_Dev->SetRenderState(D3DRS_ALPHAREF, 0x80);
            if (glsl) {
                UINT passes = 0;
                // The pass sets none of the alpha-test states. The ones set on the device above
                // therefore stay in force through the GLSL pass.
                m_Fx->Begin(&passes, D3DXFX_DONOTSAVESTATE);
                m_Fx->BeginPass(0);
                DrawWindow(10, 10, 10, 10, 0x8000FF00);
                m_Fx->EndPass();
                m_Fx->End();
            } else {
                DrawWindow(10, 10, 10, 10, 0x8000FF00);
            }
            EXPECT_EQ(c.drawn ? 0xFF00FF00u : 0xFF000000u, Pixel(14, 14)) << c.label << (glsl ? " glsl" : " fixed");
        }
    }
}

TEST_F(D3D9Display, ATextureLockedAgainHandsOutThePixelsItWasGiven) {
    // The system-memory copy is given up after the first upload; a second
    // lock reads the pixels back, in every format and at every level.
    for (D3DFORMAT f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8}) {
        IDirect3DTexture9* t = nullptr;
        // Two levels of 16 x 8: level 1 is 8 x 4.
        ASSERT_EQ(S_OK, m_Dev->CreateTexture(16, 8, 2, 0, f, D3DPOOL_MANAGED, &t, nullptr));
        const UINT bpp = PlatformFormatBytes(f);
        for (UINT level = 0; level < 2; level++) {
            const int w = 16 >> level, h = 8 >> level;
            D3DLOCKED_RECT lr;
            ASSERT_EQ(S_OK, t->LockRect(level, &lr, nullptr, 0));
            // The byte pattern i * 7 + level wraps in a byte, so the levels differ. For example, i
            // = 40 at level 1 gives 281, stored as 25.
            for (int i = 0; i < w * h * (int)bpp; i++) static_cast<uint8_t*>(lr.pBits)[i] = (uint8_t)(i * 7 + level);
            ASSERT_EQ(S_OK, t->UnlockRect(level));
            ASSERT_EQ(S_OK, t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY));
            std::vector<uint8_t> got(static_cast<uint8_t*>(lr.pBits), static_cast<uint8_t*>(lr.pBits) + w * h * bpp);
            ASSERT_EQ(S_OK, t->UnlockRect(level));
            for (int i = 0; i < w * h * (int)bpp; i++) {
                // X8R8G8B8 keeps no alpha: its fourth byte reads as stored or opaque.
                if (f == D3DFMT_X8R8G8B8 && i % 4 == 3) continue;
                ASSERT_EQ((uint8_t)(i * 7 + level), got[i]) << "format " << f << " level " << level << " byte " << i;
            }
        }
        t->Release();
    }
}

// The eye at z = -5 looks at a square whose normals face it. The light points along +z, away from
// the eye, so it meets the square head on and lights it full red. With a 45° view the half height
// seen at distance 5 is about 2.07. The square's half size of 1 therefore covers the centre but
// not the corner at (10, 10).
TEST_F(D3D9Display, LitMeshThroughTheFixedFunctionTransform) {
    D3DXMATRIX view, proj, world;
    D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 0.785398f, 640.0f / 480.0f, 1.0f, 100.0f);
    D3DXMatrixIdentity(&world);
    m_Dev->SetTransform(D3DTS_WORLD, &world);
    m_Dev->SetTransform(D3DTS_VIEW, &view);
    m_Dev->SetTransform(D3DTS_PROJECTION, &proj);
    m_Dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    m_Dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Counter-clockwise faces are culled. The square is clockwise from the camera, so it is drawn.
    m_Dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    D3DMATERIAL9 mat{};
    mat.Diffuse = {1, 1, 1, 1};
    m_Dev->SetMaterial(&mat);
    // The diffuse colour comes from the material: the vertices carry only a position and a normal.
    m_Dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 0, 0, 1};
    light.Direction = {0, 0, 1};
    m_Dev->SetLight(0, &light);
    m_Dev->LightEnable(0, TRUE);
    m_Dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_Dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // A square facing the camera, clockwise as seen from it.
    struct MV {
        float x, y, z, nx, ny, nz;
    } v[6] = {{-1, 1, 0, 0, 0, -1}, {1, 1, 0, 0, 0, -1}, {1, -1, 0, 0, 0, -1},
              {-1, 1, 0, 0, 0, -1}, {1, -1, 0, 0, 0, -1}, {-1, -1, 0, 0, 0, -1}};
    m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    m_Dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    ASSERT_EQ(S_OK, m_Dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(MV)));
    EXPECT_EQ(0xFFFF0000u, Pixel(320, 240));
    EXPECT_EQ(0xFF000000u, Pixel(10, 10));
}

// The window has no depth buffer of its own: draws that test depth, and
// partial depth clears, still find the automatic depth surface, frame after
// frame.
TEST_F(D3D9Display, DepthTestedDrawsIntoTheBackBufferKeepTheirDepth) {
    // Draws a full-height window quad with every vertex at depth z.
    auto draw = [&](int x, int w, float z, DWORD colour) {
        Vertex v[6];
        WindowQuad(x, 0, w, 100, colour, v);
        for (Vertex& e : v) e.z = z;
        m_Dev->SetFVF(0x144);
        ASSERT_EQ(S_OK, m_Dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(Vertex)));
    };
    m_Dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_Dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_Dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    m_Dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Two frames, with a Present between them, show the depth surface is still found after
    // presenting.
    for (int frame = 0; frame < 2; frame++) {
        ASSERT_EQ(S_OK, m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0));
        m_Dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        draw(300, 20, 0.9f, 0xFFFFFFFF);  // before any depth use: no depth written
        m_Dev->SetRenderState(D3DRS_ZENABLE, TRUE);
        // Red at depth 0.2 covers x 0..98. Green at 0.8 over 0..198 fails LESS where red lies, so
        // green shows only on 99..198.
        draw(0, 100, 0.2f, 0xFFFF0000);
        draw(0, 200, 0.8f, 0xFF00FF00);
        const RECT left = {0, 0, 50, 100};
        ASSERT_EQ(S_OK, m_Dev->Clear(1, &left, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
        // The partial clear resets depth to 1.0 on x 0..49. Blue at 0.8 passes there (0.8 < 1.0),
        // fails on 50..98 against red's 0.2, and fails on 99..198 against green's equal 0.8. So
        // the samples read blue, red, green, and the untouched white.
        draw(0, 200, 0.8f, 0xFF0000FF);
        EXPECT_EQ(0xFF0000FFu, Pixel(25, 50)) << "frame " << frame;
        EXPECT_EQ(0xFFFF0000u, Pixel(75, 50)) << "frame " << frame;
        EXPECT_EQ(0xFF00FF00u, Pixel(150, 50)) << "frame " << frame;
        EXPECT_EQ(0xFFFFFFFFu, Pixel(310, 50)) << "frame " << frame;
        ASSERT_EQ(S_OK, m_Dev->Present(nullptr, nullptr, nullptr, nullptr));
    }
}

TEST_F(D3D9Display, DeviceTypesAnswerFromTheDisplay) {
    // Xvfb runs a 24-bit screen: only the 32-bit layouts exist full screen.
    struct Case {
        D3DFORMAT adapter, back;
        BOOL windowed;
        bool ok;
    } cases[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE, true},  {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE, true},
        {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, FALSE, false}, {D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE, false},
        {D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, FALSE, false}, {D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE, true},
        {D3DFMT_X8R8G8B8, D3DFMT_D16, TRUE, false},
    };
    // Windowed R5G6B5 is accepted. A depth format as the back buffer is refused even when
    // windowed.
    for (const Case& c : cases)
        EXPECT_EQ(c.ok, SUCCEEDED(m_D3D->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, c.adapter, c.back,
                                                        c.windowed)))
            << c.adapter << " " << c.back << " " << c.windowed;
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(S_OK, m_D3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode));
    EXPECT_EQ(D3DFMT_X8R8G8B8, mode.Format);
}

// Only fences opened as a bare line of three backticks are taken. Blocks without a technique, or
// holding the placeholder text, are skipped. Exactly five examples must remain.
TEST_F(D3D9Display, EveryExampleOfTheEffectGuideCompilesWithItsFirstTechnique) {
    std::ifstream f(std::string(QM_SOURCE_DIR) + "/docs/effects.md");
    std::string doc((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(doc.empty());
    int examples = 0;
    size_t at = 0;
    while ((at = doc.find("```\n", at)) != std::string::npos) {
        size_t end = doc.find("```", at + 4);
        ASSERT_NE(std::string::npos, end);
        std::string block = doc.substr(at + 4, end - at - 4);
        // Resuming past the closing fence keeps it from being read as the next opening.
        at = end + 3;
        if (block.find("technique") == std::string::npos || block.find("<state assignments>") != std::string::npos)
            continue;
        examples++;
        ID3DXEffect* fx = nullptr;
        ID3DXBuffer* errors = nullptr;
        ASSERT_EQ(S_OK, D3DXCreateEffect(m_Dev, block.data(), (UINT)block.size(), nullptr, nullptr, 0, nullptr, &fx,
                                         &errors))
            << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "") << block;
        EXPECT_EQ(nullptr, errors) << static_cast<const char*>(errors->GetBufferPointer());
        SafeRelease(errors);
        D3DXHANDLE t = nullptr;
        EXPECT_EQ(S_OK, fx->FindNextValidTechnique(nullptr, &t));
        // The first technique of each example must be the one found valid.
        EXPECT_EQ(fx->GetTechnique(0), t) << block;
        fx->Release();
    }
    EXPECT_EQ(5, examples);
}

}  // namespace
