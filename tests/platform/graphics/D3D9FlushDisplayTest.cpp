// The OpenGL device sends a draw only the state that changed since the last
// one: states that go back and forth between draws, and GL objects whose
// names a later object takes over, must still give the right pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/D3D9.h"
#include "platform/graphics/D3D9FixedFunction.h"
#include "tests/platform/graphics/D3D9DisplayTestSupport.h"

namespace {

using namespace d3d9test;

constexpr D3DCOLOR kBackground = 0xFF0000FF;

// One draw's states, each set at every draw so that a later case puts
// back what an earlier one changed.
struct Case {
    const char* label;
    BOOL blend;
    bool half;  // the half-alpha red texture, else the white one
    DWORD diffuse;
    DWORD colourWrite;
    DWORD cull;
    D3DCOLOR expected;
};

class D3D9Flush : public D3D9Display {
protected:
    void SetUp() override {
        D3D9Display::SetUp();
        m_Half = Solid(0x80FF0000);   // red at half alpha
        m_White = Solid(0xFFFFFFFF);  // opaque
        m_Dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        m_Dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_Dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        m_Dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        m_Dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        m_Dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        m_Dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        m_Dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    void TearDown() override {
        if (m_Dev) m_Dev->SetTexture(0, nullptr);
        SafeRelease(m_Half);
        SafeRelease(m_White);
        D3D9Display::TearDown();
    }

    void Draw(const Case& c, int x) {
        m_Dev->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
        m_Dev->SetTexture(0, c.half ? m_Half : m_White);
        m_Dev->SetRenderState(D3DRS_COLORWRITEENABLE, c.colourWrite);
        m_Dev->SetRenderState(D3DRS_CULLMODE, c.cull);
        DrawWindow(x, 20, 10, 10, c.diffuse);
    }

    IDirect3DTexture9* m_Half = nullptr;
    IDirect3DTexture9* m_White = nullptr;
};

const Case kCases[] = {
    {"blended half red", TRUE, true, 0xFFFFFFFF, 0xF, D3DCULL_NONE, 0xFF80007F},
    {"unblended half red", FALSE, true, 0xFFFFFFFF, 0xF, D3DCULL_NONE, 0xFFFF0000},
    {"blended again", TRUE, true, 0xFFFFFFFF, 0xF, D3DCULL_NONE, 0xFF80007F},
    {"blended opaque white", TRUE, false, 0xFFFFFFFF, 0xF, D3DCULL_NONE, 0xFFFFFFFF},
    {"blended half green vertices", TRUE, false, 0x8000FF00, 0xF, D3DCULL_NONE, 0xFF00807F},
    {"red channel only", FALSE, false, 0xFFFFFFFF, 0x1, D3DCULL_NONE, 0xFFFF00FF},
    {"all channels again", FALSE, false, 0xFF00FF00, 0xF, D3DCULL_NONE, 0xFF00FF00},
    {"culled", TRUE, true, 0xFFFFFFFF, 0xF, D3DCULL_CCW, kBackground},
    {"not culled again", TRUE, true, 0xFFFFFFFF, 0xF, D3DCULL_NONE, 0xFF80007F},
};

TEST_F(D3D9Flush, StatesThatGoBackAndForthGiveEachDrawItsOwnPicture) {
    // Forward, then (after a present) backward: every change is met in
    // both directions.
    for (bool backward : {false, true}) {
        ASSERT_EQ(S_OK, m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0));
        const int n = (int)std::size(kCases);
        for (int i = 0; i < n; i++) {
            const int k = backward ? n - 1 - i : i;
            Draw(kCases[k], 10 + 20 * k);
        }
        for (int k = 0; k < n; k++)
            ExpectNear(kCases[k].expected, Pixel(14 + 20 * k, 24), 2, kCases[k].label);
        ASSERT_EQ(S_OK, m_Dev->Present(nullptr, nullptr, nullptr, nullptr));
    }
}

TEST_F(D3D9Flush, ARenderTargetInBetweenDoesNotLeaveItsStatesBehind) {
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(S_OK, m_Dev->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt,
                                         nullptr));
    IDirect3DSurface9 *surface = nullptr, *back = nullptr;
    ASSERT_EQ(S_OK, rt->GetSurfaceLevel(0, &surface));
    ASSERT_EQ(S_OK, m_Dev->GetRenderTarget(0, &back));
    m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
    Draw(kCases[0], 10);
    // The texture target keeps alpha and counts rows from the top.
    ASSERT_EQ(S_OK, m_Dev->SetRenderTarget(0, surface));
    m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    Draw(kCases[1], 2);
    EXPECT_EQ(0x80FF0000u, Pixel(5, 24));
    ASSERT_EQ(S_OK, m_Dev->SetRenderTarget(0, back));
    Draw(kCases[2], 30);
    ExpectNear(0xFF80007F, Pixel(14, 24), 2, "before the switch");
    ExpectNear(0xFF80007F, Pixel(34, 24), 2, "after the switch");
    surface->Release();
    back->Release();
    rt->Release();
}

TEST_F(D3D9Flush, ObjectsMadeAfterOthersWereReleasedAreTheOnesDrawn) {
    m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
    m_Dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_Dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_Dev->SetFVF(0x144);
    IDirect3DTexture9* colours[2] = {Solid(0xFFFF0000), nullptr};
    IDirect3DVertexBuffer9* buffers[2] = {};
    for (int round = 0; round < 2; round++) {
        if (round == 1) {
            // The GL names of the released objects are free for the new ones.
            colours[0]->Release();
            buffers[0]->Release();
            colours[1] = Solid(0xFF00FF00);
        }
        ASSERT_EQ(S_OK, m_Dev->CreateVertexBuffer(6 * sizeof(Vertex), D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_MANAGED,
                                                  &buffers[round], nullptr));
        void* bytes = nullptr;
        ASSERT_EQ(S_OK, buffers[round]->Lock(0, 0, &bytes, 0));
        WindowQuad(10 + 40 * round, 20, 10, 10, 0xFFFFFFFF, static_cast<Vertex*>(bytes));
        buffers[round]->Unlock();
        m_Dev->SetTexture(0, colours[round]);
        m_Dev->SetStreamSource(0, buffers[round], 0, sizeof(Vertex));
        ASSERT_EQ(S_OK, m_Dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2));
        m_Dev->SetStreamSource(0, nullptr, 0, 0);
        m_Dev->SetTexture(0, nullptr);
    }
    EXPECT_EQ(0xFFFF0000u, Pixel(14, 24));
    EXPECT_EQ(0xFF00FF00u, Pixel(54, 24));
    colours[1]->Release();
    buffers[1]->Release();
}

TEST_F(D3D9Flush, ABufferLargerThanItsFirstDrawsShowsWhatLaterDrawsReadFurtherIn) {
    // The GL store grows with the draws that read the buffer: a quad in the
    // first kilobyte, then one a megabyte in, then the first again after a
    // discarding lock rewrote both.
    constexpr UINT kBytes = 2 * 1024 * 1024;
    const UINT far = (kBytes / 2) / sizeof(Vertex);
    m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
    m_Dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_Dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_Dev->SetFVF(0x144);
    IDirect3DTexture9* white = Solid(0xFFFFFFFF);
    m_Dev->SetTexture(0, white);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(S_OK, m_Dev->CreateVertexBuffer(kBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_DEFAULT,
                                              &vb, nullptr));
    m_Dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
    const struct {
        int x;
        D3DCOLOR near, farColour;
    } rounds[] = {{10, 0xFFFF0000, 0xFF00FF00}, {60, 0xFFFFFF00, 0xFF00FFFF}};
    for (const auto& r : rounds) {
        void* bytes = nullptr;
        ASSERT_EQ(S_OK, vb->Lock(0, 0, &bytes, D3DLOCK_DISCARD));
        WindowQuad(r.x, 20, 10, 10, r.near, static_cast<Vertex*>(bytes));
        WindowQuad(r.x + 20, 20, 10, 10, r.farColour, static_cast<Vertex*>(bytes) + far);
        vb->Unlock();
        ASSERT_EQ(S_OK, m_Dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2));
        ASSERT_EQ(S_OK, m_Dev->DrawPrimitive(D3DPT_TRIANGLELIST, far, 2));
        EXPECT_EQ(r.near, Pixel(r.x + 4, 24));
        EXPECT_EQ(r.farColour, Pixel(r.x + 24, 24));
    }
    m_Dev->SetStreamSource(0, nullptr, 0, 0);
    m_Dev->SetTexture(0, nullptr);
    vb->Release();
    white->Release();
}

// Two parts of the device name a uniform each by its own literal; an
// unoptimised build keeps the two copies of the text apart. The program's
// record of what it holds must be one per uniform, or a value one part
// sends is one the other believes was never replaced.
TEST_F(D3D9Flush, AUniformNamedByTwoCopiesOfItsNameIsOneRecord) {
    std::string log;
    const GLuint vs = qmgl::CompileShader(GL_VERTEX_SHADER,
                                          "#version 330 core\nuniform float qm_TargetFlip;\n"
                                          "void main() { gl_Position = vec4(qm_TargetFlip); }\n",
                                          log);
    const GLuint ps = qmgl::CompileShader(GL_FRAGMENT_SHADER,
                                          "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n", log);
    ASSERT_TRUE(vs && ps) << log;
    qmgl::Program program;
    program.id = glCreateProgram();
    glAttachShader(program.id, vs);
    glAttachShader(program.id, ps);
    glLinkProgram(program.id);
    const std::string one = "qm_TargetFlip", other = one;
    ASSERT_NE(one.c_str(), other.c_str());
    const float up = 1.0f, down = -1.0f;
    EXPECT_GE(program.Changed(one.c_str(), &down, sizeof down), 0);
    EXPECT_GE(program.Changed(other.c_str(), &up, sizeof up), 0);
    // The program holds `up` now, whichever copy of the name asks.
    EXPECT_GE(program.Changed(one.c_str(), &down, sizeof down), 0);
    EXPECT_EQ(-1, program.Changed(other.c_str(), &down, sizeof down));
    glDeleteProgram(program.id);
    glDeleteShader(vs);
    glDeleteShader(ps);
}

}  // namespace
