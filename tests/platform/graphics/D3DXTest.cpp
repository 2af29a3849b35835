// D3DX math and the effect compiler, headless on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/graphics/D3DX9.h"
#include "platform/graphics/D3DXEffect.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/platform/graphics/FakeD3D9.h"

namespace {

// Compares all sixteen elements with a tolerance of 1e-5 and labels any mismatch with its row and
// column, so one failing call reports each bad element.
void ExpectMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << r << "," << c;
}

// D3DX uses row vectors, so a point is multiplied on the left and a translation sits in row 3
// (m[3][0..2]) rather than in the last column.
TEST(D3DXMath, RowVectorsWithTranslationInTheFourthRow) {
    D3DXMATRIX t, r, m;
    D3DXMatrixTranslation(&t, 10, 20, 30);
    EXPECT_EQ(10.0f, t.m[3][0]);
    D3DXMatrixRotationZ(&r, 1.5707963f);
    // The product r * t applies r first. Trace: (1,0,0) turned a quarter turn about Z becomes
    // (0,1,0), then moving by (10,20,30) gives (10,21,30), which is what the checks below expect.
    D3DXMatrixMultiply(&m, &r, &t);  // rotate, then move
    D3DXVECTOR3 p(1, 0, 0), out;
    D3DXVec3TransformCoord(&out, &p, &m);
    EXPECT_NEAR(10.0f, out.x, 1e-5f);
    EXPECT_NEAR(21.0f, out.y, 1e-5f);
    EXPECT_NEAR(30.0f, out.z, 1e-5f);
}

// An inverse must turn the product back into the identity, and a matrix with determinant zero must
// make the inverse fail without writing its output.
TEST(D3DXMath, InverseUndoesAndSingularFails) {
    D3DXMATRIX a, b, s, inv, id, prod;
    D3DXMatrixRotationYawPitchRoll(&a, 0.3f, -0.7f, 1.1f);
    D3DXMatrixTranslation(&b, 4, -5, 6);
    D3DXMatrixMultiply(&a, &a, &b);
    ASSERT_NE(nullptr, D3DXMatrixInverse(&inv, nullptr, &a));
    D3DXMatrixMultiply(&prod, &a, &inv);
    D3DXMatrixIdentity(&id);
    ExpectMatrix(id, prod);
    // Scaling Y by zero gives determinant 1 * 0 * 1 = 0, the singular case.
    D3DXMatrixScaling(&s, 1, 0, 1);
    // The output starts as the identity so the final check can show that the failed inverse left
    // it unwritten.
    D3DXMATRIX untouched = id;
    // Starts at 5 so that the 0 expected below can only come from the call writing the determinant
    // back.
    float det = 5;
    EXPECT_EQ(nullptr, D3DXMatrixInverse(&untouched, &det, &s));
    EXPECT_EQ(0.0f, det);
    ExpectMatrix(id, untouched);
}

// An axis of length 2 must give the same matrix as RotationX, so the axis is normalised first. A
// roll-only yaw-pitch-roll must equal RotationZ, and a zero-length axis must give the identity.
TEST(D3DXMath, RotationsAgreeWithEachOther) {
    D3DXMATRIX ax, x, ypr, z;
    D3DXVECTOR3 axis(2, 0, 0);
    D3DXMatrixRotationAxis(&ax, &axis, 0.4f);
    D3DXMatrixRotationX(&x, 0.4f);
    ExpectMatrix(x, ax);
    D3DXMatrixRotationYawPitchRoll(&ypr, 0, 0, 0.9f);
    D3DXMatrixRotationZ(&z, 0.9f);
    ExpectMatrix(z, ypr);
    D3DXVECTOR3 zero(0, 0, 0);
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    D3DXMatrixRotationAxis(&ax, &zero, 1.0f);
    ExpectMatrix(id, ax);
}

// The eye is at z = -10 looking at the origin, so the points at z = -9 and z = 90 lie at view
// depths 1 and 100. These are the near and far planes, and a left-handed projection maps them to
// depths 0 and 1 after the divide by w.
TEST(D3DXMath, LookAtAndPerspectiveAreLeftHanded) {
    D3DXMATRIX view, proj, vp;
    D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 1.0f, 1.0f, 1.0f, 100.0f);
    D3DXMatrixMultiply(&vp, &view, &proj);
    D3DXVECTOR4 nearPoint, farPoint;
    D3DXVECTOR3 n(0, 0, -9), f(0, 0, 90);
    D3DXVec3Transform(&nearPoint, &n, &vp);
    D3DXVec3Transform(&farPoint, &f, &vp);
    EXPECT_NEAR(0.0f, nearPoint.z / nearPoint.w, 1e-5f);
    EXPECT_NEAR(1.0f, farPoint.z / farPoint.w, 1e-5f);
    D3DXVECTOR3 right(1, 0, 0), out;
    // The world +X axis stays to the right in view space for this eye, so x stays positive.
    D3DXVec3TransformCoord(&out, &right, &view);
    EXPECT_GT(out.x, 0.0f);
}

// A zero vector must come back as zero from normalising. (3,0,4) has length 5, so it becomes (0.6,
// 0, 0.8).
TEST(D3DXMath, ZeroVectorsNormaliseToZero) {
    D3DXVECTOR2 z2(0, 0), o2;
    D3DXVECTOR3 z3(0, 0, 0), o3, v(3, 0, 4);
    D3DXVec2Normalize(&o2, &z2);
    D3DXVec3Normalize(&o3, &z3);
    EXPECT_EQ(D3DXVECTOR2(0, 0), o2);
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), o3);
    D3DXVec3Normalize(&o3, &v);
    EXPECT_FLOAT_EQ(0.6f, o3.x);
    EXPECT_FLOAT_EQ(0.8f, o3.z);
}

// The three points span the plane z = 5. Its normal comes out as (0,0,1) with d = -5, so a point
// at z = 7 lies 7 - 5 = 2 in front of it.
TEST(D3DXMath, PlaneThroughThreePoints) {
    D3DXPLANE p;
    D3DXVECTOR3 a(0, 0, 5), b(1, 0, 5), c(0, 1, 5);
    D3DXPlaneFromPoints(&p, &a, &b, &c);
    EXPECT_FLOAT_EQ(1.0f, p.c);
    EXPECT_FLOAT_EQ(-5.0f, p.d);
    D3DXVECTOR3 above(3, 3, 7);
    EXPECT_FLOAT_EQ(2.0f, D3DXPlaneDotCoord(&p, &above));
}

// ---- Effect compiler --------------------------------------------------------------

struct BadCase {
    // Effect source that must fail to compile.
    const char* text;
    // The exact error text expected, including its line number.
    const char* message;
};

// Each case's error must name the line where parsing stopped. In the ZEnable case that is the
// third line of the text. An unclosed block comment swallows everything after it, so the parser
// reports a missing technique.
TEST(EffectCompiler, SyntaxErrorsNameTheirLine) {
    const BadCase cases[] = {
        {"", "line 1: no technique"},
        {"texture tex0;\ntechnique T {\n pass P { ZEnable = maybe; }\n}", "line 3: 'maybe' is not a value of ZEnable"},
        {"technique T { pass P { ColorOp[9] = Modulate; } }", "line 1: stage index must be 0 to 7"},
        {"technique T { pass P { Texture[0] = tex0; } }", "line 1: unknown parameter 'tex0'"},
        {"matrix m; technique T { pass P { Texture[0] = m; } }", "line 1: 'm' is not a texture"},
        {"technique T { pass P { VertexShader = glsl { void main() { ", "line 1: GLSL block not closed"},
        {"technique T { }", "line 1: technique 'T' has no pass"},
        {"texture a; texture a; technique T { pass P { } }", "line 1: parameter 'a' declared twice"},
        {"technique T { pass P { ZEnable = true } }", "line 1: expected ';'"},
        {"float f = {1, 2}; technique T { pass P { } }", "line 1: too many values for 'f'"},
        {"technique T { pass P { AlphaRef = 0x123456789; } }", "line 1: bad hexadecimal number"},
        {"/* never closed", "line 1: no technique"},
        {"technique T { pass P { ZEnable @ true; } }", "line 1: unexpected character '@'"},
    };
    // A null program is passed, so only the result and the error text are checked.
    for (const BadCase& c : cases) {
        std::string error;
        EXPECT_FALSE(FxParse(c.text, strlen(c.text), nullptr, &error)) << c.text;
        EXPECT_EQ(c.message, error) << c.text;
    }
}

// The parser records parameters in declaration order: tex0, tex1, g_mWorldView, g_vTint, g_fGlow,
// at indices 0 to 4. Each pass keeps its states in source order.
TEST(EffectCompiler, StatesValuesAndParameters) {
    const char* text = R"(// comment
texture tex0; texture tex1;
matrix g_mWorldView;
vector g_vTint = {1, 0.5, 0.25, 1};
float g_fGlow = -2.5;
technique First
{
    pass P0
    {
        SRCBLEND = srcalpha;   /* names are case-insensitive */
        ColorArg1[1] = Texture | Complement | AlphaReplicate;
        AddressU[2] = MirrorOnce;
        Ambient = 0xff808080;
        Texture[1] = tex1;
        PixelShader = glsl { void main() { if (true) { oColor = g_vTint; } } };
    }
    pass P1 { CullMode = CW; }
}
technique Second { pass P { } }
)";
    FxProgram prog;
    std::string error;
    ASSERT_TRUE(FxParse(text, strlen(text), &prog, &error)) << error;
    ASSERT_EQ(5u, prog.params.size());
    // Element 0 of an identity matrix is 1, and the matrix has no initialiser.
    EXPECT_EQ(1.0f, prog.params[2].value[0]);  // a matrix starts as the identity
    // g_vTint is {1, 0.5, 0.25, 1}, so element 1 is 0.5.
    EXPECT_EQ(0.5f, prog.params[3].value[1]);
    EXPECT_EQ(-2.5f, prog.params[4].value[0]);
    ASSERT_EQ(2u, prog.techniques.size());
    const FxPass& p = prog.techniques[0].passes[0];
    // The pixel shader is not one of the five states: its GLSL is kept separately in pixelCode.
    ASSERT_EQ(5u, p.states.size());
    EXPECT_EQ((int)D3DRS_SRCBLEND, p.states[0].type);
    EXPECT_EQ((DWORD)D3DBLEND_SRCALPHA, p.states[0].value);
    EXPECT_EQ(1, p.states[1].stage);
    EXPECT_EQ(D3DTA_TEXTURE | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE, p.states[1].value);
    EXPECT_EQ((DWORD)D3DTADDRESS_MIRRORONCE, p.states[2].value);
    EXPECT_EQ(0xff808080u, p.states[3].value);
    EXPECT_EQ(FxStateKind::Texture, p.states[4].kind);
    // The texture state refers to its parameter by index, and tex1 is index 1.
    EXPECT_EQ(1, p.states[4].param);
    // The inner braces of the GLSL block survive, so only the outermost braces end the block.
    EXPECT_NE(std::string::npos, p.pixelCode.find("oColor = g_vTint; }"));
    EXPECT_EQ((DWORD)D3DCULL_CW, prog.techniques[0].passes[1].states[0].value);
}

// Each test compiles effects against a freshly reset fake device. Teardown checks that no fake
// object is left alive, so every test must release what it creates.
class EffectOnFake : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting the fake world restarts the live-object count and any recorded limits for each
        // test.
        fake::TheWorld() = fake::World();
        m_Dev = fake::MakeDevice();
    }
    void TearDown() override {
        SafeRelease(m_Fx);
        SafeRelease(m_Dev);
        // Fails when any texture, buffer or effect created in the test was not released.
        EXPECT_EQ(0, fake::TheWorld().liveObjects);
    }
    HRESULT Create(const char* text) {
        ID3DXBuffer* errors = nullptr;
        HRESULT hr = D3DXCreateEffect(m_Dev, text, (UINT)strlen(text), nullptr, nullptr, 0, nullptr, &m_Fx, &errors);
        if (errors) {
            // The message is copied into m_Errors before the buffer holding it is released.
            m_Errors = static_cast<const char*>(errors->GetBufferPointer());
            errors->Release();
        }
        return hr;
    }
    // Exposes the fake's recorded render, sampler and texture state so tests can read what the
    // effect set.
    fake::Device* Dev() { return static_cast<fake::Device*>(m_Dev); }
    IDirect3DDevice9* m_Dev = nullptr;
    ID3DXEffect* m_Fx = nullptr;
    std::string m_Errors;
};

// Begin must save every state that any pass touches, not only the first pass's. DestBlend and
// MinFilter[1] appear only in pass B, yet End restores them. The device values are set beforehand
// so the restore can be seen.
TEST_F(EffectOnFake, BeginSavesAndEndRestoresTheStatesOfEveryPass) {
    ASSERT_EQ(S_OK, Create("texture tex0; technique T { pass A { AlphaBlendEnable = true; Texture[0] = tex0; }"
                           " pass B { DestBlend = One; MinFilter[1] = Linear; } }"));
    m_Dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_Dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    m_Dev->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    IDirect3DTexture9 *before = nullptr, *mine = nullptr;
    m_Dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &before, nullptr);
    m_Dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mine, nullptr);
    m_Dev->SetTexture(0, before);
    ASSERT_EQ(S_OK, m_Fx->SetTexture("tex0", mine));
    UINT passes = 0;
    ASSERT_EQ(S_OK, m_Fx->Begin(&passes, 0));
    EXPECT_EQ(2u, passes);
    ASSERT_EQ(S_OK, m_Fx->BeginPass(0));
    EXPECT_EQ(1u, Dev()->rs[D3DRS_ALPHABLENDENABLE]);
    EXPECT_EQ(mine, Dev()->textures[0]);
    m_Fx->EndPass();
    ASSERT_EQ(S_OK, m_Fx->BeginPass(1));
    EXPECT_EQ((DWORD)D3DBLEND_ONE, Dev()->rs[D3DRS_DESTBLEND]);
    // A second BeginPass while pass 1 is still open is refused.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_Fx->BeginPass(0));  // a pass is open
    m_Fx->EndPass();
    ASSERT_EQ(S_OK, m_Fx->End());
    EXPECT_EQ(0u, Dev()->rs[D3DRS_ALPHABLENDENABLE]);
    EXPECT_EQ((DWORD)D3DBLEND_ZERO, Dev()->rs[D3DRS_DESTBLEND]);
    // The fake keys sampler state as stage * 100 + state type.
    EXPECT_EQ((DWORD)D3DTEXF_POINT, Dev()->ss[1 * 100 + D3DSAMP_MINFILTER]);
    EXPECT_EQ(before, Dev()->textures[0]);
    // Stage 0 is cleared before the releases so the device no longer points at either texture.
    m_Dev->SetTexture(0, nullptr);
    before->Release();
    mine->Release();
}

// Parameters fill vertex constants in declaration order at four floats per register. g_m takes
// registers 0 to 3, g_v register 4 and g_f register 5, which gives 24 floats.
TEST_F(EffectOnFake, ParametersReachTheShaderConstants) {
    ASSERT_EQ(S_OK, Create("matrix g_m; vector g_v; float g_f;"
                           "technique T { pass P { VertexShader = glsl { void main() { gl_Position = g_v; } }; } }"));
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, 7, 8, 9);
    D3DXVECTOR4 v(1, 2, 3, 4);
    ASSERT_EQ(S_OK, m_Fx->SetMatrix("g_m", &m));
    ASSERT_EQ(S_OK, m_Fx->SetVector(m_Fx->GetParameterByName(nullptr, "g_v"), &v));
    ASSERT_EQ(S_OK, m_Fx->SetFloat("g_f", 0.25f));
    // Setting an undeclared name is refused, and looking one up gives a null handle.
    EXPECT_EQ(D3DERR_INVALIDCALL, m_Fx->SetMatrix("nothing", &m));
    EXPECT_EQ(nullptr, m_Fx->GetParameterByName(nullptr, "tex0"));
    UINT passes = 0;
    m_Fx->Begin(&passes, 0);
    m_Fx->BeginPass(0);
    ASSERT_EQ(24u, Dev()->vc.size());  // 4 + 1 + 1 registers
    // The translation's x sits at m[3][0], float 3 * 4 + 0 = 12.
    EXPECT_EQ(7.0f, Dev()->vc[12]);
    // The z of g_v is float 16 + 2 = 18.
    EXPECT_EQ(3.0f, Dev()->vc[18]);
    EXPECT_EQ(0.25f, Dev()->vc[20]);
    EXPECT_NE(nullptr, Dev()->vs);
    m_Fx->EndPass();
    m_Fx->End();
    // End takes the effect's vertex shader off the device.
    EXPECT_EQ(nullptr, Dev()->vs);
}

// Creating the effect still succeeds when its only pass's shader hits #error. The failure shows up
// in the error text, in the technique search and in Begin.
TEST_F(EffectOnFake, NoValidTechniqueIsReported) {
    ASSERT_EQ(S_OK, Create("technique A { pass P { PixelShader = glsl { #error a }; } }"));
    // The handle starts non-null so the search can be seen clearing it.
    D3DXHANDLE t = reinterpret_cast<D3DXHANDLE>(1);
    EXPECT_EQ(S_FALSE, m_Fx->FindNextValidTechnique(nullptr, &t));
    EXPECT_EQ(nullptr, t);
    EXPECT_NE(std::string::npos, m_Errors.find("technique A, pass P, pixel shader:"));
    EXPECT_EQ(E_FAIL, m_Fx->Begin(nullptr, 0));
}

// A 6:1 strip or a 1:6 column splits into six square faces in order. Here each face is 2 x 2 and
// face f has colour f, because column or row / 2 picks the colour.
TEST_F(EffectOnFake, CubeMapsFromOneImage) {
    const DWORD colours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    // Six 2 x 2 faces side by side, then the same stacked.
    gfxtest::WriteFile("cube_strip.tga", gfxtest::MakeTga(12, 2, [&](int x, int) { return colours[x / 2]; }));
    gfxtest::WriteFile("cube_column.tga", gfxtest::MakeTga(2, 12, [&](int, int y) { return colours[y / 2]; }));
    // A 3 x 5 image is neither a strip nor a column. It must give six identical faces of edge 3,
    // checked below at texel (2,2), the far corner of each face.
    gfxtest::WriteFile("cube_sky.tga", gfxtest::SolidTga(3, 5, 0xFF102030));
    for (const char* name : {"cube_strip.tga", "cube_column.tga"}) {
        IDirect3DCubeTexture9* cube = nullptr;
        ASSERT_EQ(S_OK, D3DXCreateCubeTextureFromFileA(m_Dev, name, &cube)) << name;
        auto* fc = static_cast<fake::CubeTexture*>(cube);
        EXPECT_EQ(2, fc->edge);
        for (int f = 0; f < 6; f++) EXPECT_EQ(colours[f], fc->Texel(f, 1, 1)) << name << " face " << f;
        cube->Release();
    }
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(S_OK, D3DXCreateCubeTextureFromFileA(m_Dev, "cube_sky.tga", &cube));
    auto* fc = static_cast<fake::CubeTexture*>(cube);
    EXPECT_EQ(3, fc->edge);
    for (int f = 0; f < 6; f++) EXPECT_EQ(0xFF102030u, fc->Texel(f, 2, 2));
    cube->Release();
    // A missing file is reported as not found and leaves no refusal text. A file that is present
    // but undecodable gives INVALIDDATA, a null cube and a non-empty refusal.
    EXPECT_EQ(D3DERR_NOTFOUND, D3DXCreateCubeTextureFromFileA(m_Dev, "no_such_cube.tga", &cube));
    EXPECT_EQ(std::string(), PlatformGetLastTextureRefusal());
    gfxtest::WriteFile("cube_bad.tga", "not a picture");
    EXPECT_EQ(D3DXERR_INVALIDDATA, D3DXCreateCubeTextureFromFileA(m_Dev, "cube_bad.tga", &cube));
    EXPECT_EQ(nullptr, cube);
    EXPECT_STRNE("", PlatformGetLastTextureRefusal());
    // A file past the bound of the device's largest texture is refused
    // whole, with the bound named, rather than read in part and refused as
    // a cut picture.
    fake::TheWorld().maxTextureSide = 16;
    std::string over = gfxtest::SolidTga(4, 4, 0xFF102030);
    // One byte past the bound for a 16-texel device is refused with a message naming that bound.
    // Trimming that byte makes the same padded file load.
    over.resize(PlatformLargestPictureFile(16) + 1, '\0');
    gfxtest::WriteFile("cube_over.tga", over);
    EXPECT_EQ(D3DXERR_INVALIDDATA, D3DXCreateCubeTextureFromFileA(m_Dev, "cube_over.tga", &cube));
    EXPECT_EQ(PlatformPictureFileTooLarge(PlatformLargestPictureFile(16)), PlatformGetLastTextureRefusal());
    over.pop_back();
    gfxtest::WriteFile("cube_over.tga", over);
    ASSERT_EQ(S_OK, D3DXCreateCubeTextureFromFileA(m_Dev, "cube_over.tga", &cube));
    cube->Release();
}

TEST_F(EffectOnFake, TexturesFromImagesInMemory) {
    // A 5 x 3 image where only the bottom-right pixel is half-transparent red.
    std::string tga = gfxtest::MakeTga(5, 3, [](int x, int y) { return x == 4 && y == 2 ? 0x80FF0000u : 0xFF00FF00u; });
    IDirect3DTexture9* t = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(S_OK, D3DXCreateTextureFromFileInMemoryEx(m_Dev, tga.data(), (UINT)tga.size(), D3DX_DEFAULT, D3DX_DEFAULT,
                                                        D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                        D3DX_DEFAULT, 0, &info, nullptr, &t));
    auto* ft = static_cast<fake::Texture*>(t);
    EXPECT_EQ(5u, info.Width);
    EXPECT_EQ(3u, info.Height);
    EXPECT_EQ(D3DFMT_A8R8G8B8, ft->format);
    // The full chain halves each side, rounding down and stopping at 1: 5x3, 2x1, 1x1.
    EXPECT_EQ(3u, t->GetLevelCount());  // 5x3, 2x1, 1x1
    DWORD last;
    // Row 2, column 4 at 4 bytes per texel and 5 texels per row: (2 * 5 + 4) * 4 = 56. The check
    // shows the top row is stored first.
    std::memcpy(&last, &ft->data[0].bits[(2 * 5 + 4) * 4], 4);
    EXPECT_EQ(0x80FF0000u, last);
    t->Release();
    // Empty data and a bare header are refused.
    for (size_t n : {size_t(0), size_t(10)}) {
        EXPECT_EQ(D3DXERR_INVALIDDATA, D3DXCreateTextureFromFileInMemory(m_Dev, tga.data(), (UINT)n, &t)) << n;
        EXPECT_EQ(nullptr, t);
    }
    // A header claiming a picture larger than any texture is refused before decoding.
    std::string huge = tga;
    // The width is the little-endian pair at bytes 12 and 13: 0x00, 0x80 reads as 0x8000 = 32768.
    huge[12] = 0;
    huge[13] = (char)0x80;  // 32768 wide
    EXPECT_EQ(D3DXERR_INVALIDDATA, D3DXCreateTextureFromFileInMemory(m_Dev, huge.data(), (UINT)huge.size(), &t));
}

// A TGA of 15- or 16-bit colours, rows given top row first, stored in the
// order the descriptor's origin bits say. Type 1 or 9 pixels are 8-bit
// indices into a map of the distinct colours; types 9 and 10 are run-length
// encoded, with runs of equal pixels and packets that run across rows.
std::string Tga16(int type, int depth, int descriptor, const std::vector<std::vector<uint16_t>>& rows) {
    // The 18-byte header stores width, height and map length in one byte each, so these stay below
    // 256. Its first byte gives a one-byte image ID, the '#' that follows the header.
    const int h = (int)rows.size(), w = (int)rows[0].size();
    const bool mapped = type == 1 || type == 9, runs = type >= 9;
    std::vector<uint16_t> pixels, map;
    // With descriptor bit 0x20 clear, the file holds the bottom row first. Bit 0x10 stores each
    // row right to left.
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++)
            pixels.push_back(rows[descriptor & 0x20 ? r : h - 1 - r][descriptor & 0x10 ? w - 1 - c : c]);
    // A mapped image swaps each colour for the index of its first appearance, so the map lists
    // distinct colours in the order met.
    for (uint16_t& p : pixels) {
        if (!mapped) continue;
        auto at = std::find(map.begin(), map.end(), p);
        if (at == map.end()) at = map.insert(map.end(), p);
        p = (uint16_t)(at - map.begin());
    }
    std::string t = {1, (char)(mapped ? 1 : 0), (char)type, 0, 0, (char)map.size(), 0, (char)(mapped ? 16 : 0),
                     0, 0, 0, 0, (char)w, 0, (char)h, 0, (char)depth, (char)descriptor, '#'};
    for (uint16_t m : map) t += {(char)(m & 0xff), (char)(m >> 8)};
    // A mapped pixel is its one-byte index, and any other pixel is two bytes, low byte first.
    auto put = [&](uint16_t p) {
        t += (char)(p & 0xff);
        if (!mapped) t += (char)(p >> 8);
    };
    // Runs are counted over the flat pixel list, so they cross row ends. A run of n equal pixels
    // becomes 0x80 | (n - 1) then one pixel. A lone pixel becomes a raw packet with count byte 0.
    for (size_t i = 0; i < pixels.size();) {
        size_t n = 1;
        while (runs && i + n < pixels.size() && pixels[i + n] == pixels[i]) n++;
        if (runs) t += (char)(n > 1 ? 0x80 | (n - 1) : 0);
        put(pixels[i]);
        i += n;
    }
    return t;
}

// 0xC000 has alpha 1 and red 0x4000 >> 10 = 16, and 16 widened by (16 << 3) | (16 >> 2) gives 132
// = 0x84. Descriptor bits 0 to 3 give the alpha bit count. With 1, the texture keeps alpha. With
// 0, or at 15-bit depth, it is X8R8G8B8 and every texel is opaque.
TEST_F(EffectOnFake, SixteenBitTgaKeepsItsAlphaBit) {
    // A1R5G5B5: opaque yellow, clear blue, opaque half red; clear red twice,
    // opaque green. A 5-bit 16 widens to 132.
    const std::vector<std::vector<uint16_t>> rows = {{0xFFE0, 0x001F, 0xC000}, {0x7C00, 0x7C00, 0x83E0}};
    const DWORD withAlpha[] = {0xFFFFFF00, 0x000000FF, 0xFF840000, 0x00FF0000, 0x00FF0000, 0xFF00FF00};
    struct Case {
        const char* label;
        int type, depth, descriptor;
        bool alpha;
    };
    const Case cases[] = {
        {"bottom-up", 2, 16, 0x01, true},
        {"top-down", 2, 16, 0x21, true},
        {"top-down, right to left", 2, 16, 0x31, true},
        {"run-length, bottom-up", 10, 16, 0x01, true},
        {"run-length, top-down", 10, 16, 0x21, true},
        {"colour map, run-length", 9, 8, 0x21, true},
        {"colour map", 1, 8, 0x01, true},
        {"no alpha bits declared", 2, 16, 0x20, false},
        {"15-bit", 10, 15, 0x21, false},
    };
    for (const Case& c : cases) {
        std::string tga = Tga16(c.type, c.depth, c.descriptor, rows);
        IDirect3DTexture9* t = nullptr;
        D3DXIMAGE_INFO info{};
        // A mip level count of 1 builds only the top level, which the texel loop reads.
        ASSERT_EQ(S_OK, D3DXCreateTextureFromFileInMemoryEx(m_Dev, tga.data(), (UINT)tga.size(), D3DX_DEFAULT,
                                                            D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                            D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &t))
            << c.label;
        auto* ft = static_cast<fake::Texture*>(t);
        EXPECT_EQ(3u, info.Width) << c.label;
        EXPECT_EQ(2u, info.Height) << c.label;
        EXPECT_EQ(c.alpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, ft->format) << c.label;
        for (int i = 0; i < 6; i++) {
            DWORD texel;
            // Level 0 is read top row first, so pixel i is row i / 3, column i % 3 of rows.
            std::memcpy(&texel, &ft->data[0].bits[i * 4], 4);
            // Without alpha the expected texel is the same colour with its alpha byte forced to
            // 0xFF.
            EXPECT_EQ(c.alpha ? withAlpha[i] : withAlpha[i] | 0xFF000000u, texel) << c.label << ", pixel " << i;
        }
        t->Release();
    }
}

}  // namespace
