// Draws that the device takes on a cheaper path give the pixels the general
// path gives, read back pixel for pixel: fixed-function stages whose
// vertex colour is opaque white (drawn without the colour term) and draws
// that map texels to pixels one to one (sampled without filtering),
// against the same draws through an effect's own pixel shader, which
// multiplies by the interpolated colour and filters as the sampler says;
// and a stage's sample taken as it is, unclamped, holds no value above 1.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/platform/graphics/D3D9DisplayTestSupport.h"

using namespace d3d9test;

namespace {

// Every texel differs from its neighbours, so a sample from another texel
// or with other filter weights shows.
IDirect3DTexture9* Noise(IDirect3DDevice9* dev, int w, int h, bool alpha) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(S_OK, dev->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr));
    D3DLOCKED_RECT lr;
    EXPECT_EQ(S_OK, t->LockRect(0, &lr, nullptr, 0));
    uint32_t seed = 12345;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            seed = seed * 1664525u + 1013904223u;
            DWORD texel = seed >> 8;
            if (alpha) texel |= (DWORD)((x * 7 + y * 3) & 0xFF) << 24;
            else texel |= 0xFF000000u;
            reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = texel;
        }
    t->UnlockRect(0);
    return t;
}

// An effect over the fixed stages (texture times diffuse), or with a pixel
// shader of its own doing the same sums.
std::string Effect(const char* filter, bool blend, bool ownShader) {
    char text[1024];
    std::snprintf(text, sizeof text, R"(texture tex0;
technique T { pass P {
    Lighting = false; CullMode = None; ZEnable = false;
    AlphaBlendEnable = %s; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
    Texture[0] = tex0;
    ColorOp[0] = Modulate; ColorArg1[0] = Texture; ColorArg2[0] = Diffuse;
    AlphaOp[0] = Modulate; AlphaArg1[0] = Texture; AlphaArg2[0] = Diffuse;
    ColorOp[1] = Disable;
    MinFilter[0] = %s; MagFilter[0] = %s; MipFilter[0] = None;
    AddressU[0] = Clamp; AddressV[0] = Clamp;
    %s
} }
)",
                  blend ? "true" : "false", filter, filter,
                  ownShader ? "PixelShader = glsl { void main() { vec4 c = texture(Sampler0, vTex0) * vDiffuse;"
                              " oColor = vec4(clamp(c.rgb, 0.0, 1.0), clamp(c.a, 0.0, 1.0)); } };"
                            : "");
    return text;
}

// A rectangle by its screen edges and the texture coordinates there.
struct Quad {
    float left, top, right, bottom, u0, v0, u1, v1;
};

// The quad the engine builds for a window: the far edges at width - 1 and
// height - 1 pixels from the corner, so a window's texels are stretched
// by width / (width - 1).
Quad EngineWindow(int x, int y, int w, int h, int texW, int texH) {
    return {x - 0.5f, y - 0.5f, x + w - 1.5f, y + h - 1.5f, 0, 0, (float)w / texW, (float)h / texH};
}

// A rectangle one texel to one pixel, from texel (sx, sy) on.
Quad OneToOne(int x, int y, int w, int h, int sx, int sy, int texW, int texH) {
    return {x - 0.5f,           y - 0.5f,           x + w - 0.5f, y + h - 0.5f, (float)sx / texW,
            (float)sy / texH, (float)(sx + w) / texW, (float)(sy + h) / texH};
}

class CheapPaths : public D3D9Display {
protected:
    // The quads with the colour at every corner but the bottom right one,
    // which has `corner`.
    std::vector<D3DCOLOR> Draw(const std::string& fx, IDirect3DTexture9* tex, const std::vector<Quad>& quads,
                               DWORD colour, DWORD corner) {
        Compile(fx.c_str());
        m_Fx->SetTexture("tex0", tex);
        std::vector<Vertex> v;
        for (const Quad& q : quads) {
            const Vertex c[4] = {{q.left, q.top, 1, 1, colour, q.u0, q.v0},
                                 {q.right, q.top, 1, 1, colour, q.u1, q.v0},
                                 {q.right, q.bottom, 1, 1, corner, q.u1, q.v1},
                                 {q.left, q.bottom, 1, 1, colour, q.u0, q.v1}};
            for (int i : {0, 2, 1, 0, 3, 2}) v.push_back(c[i]);
        }
        EXPECT_EQ(S_OK, m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF305070, 1.0f, 0));
        UINT passes = 0;
        EXPECT_EQ(S_OK, m_Fx->Begin(&passes, 0));
        for (UINT p = 0; p < passes; p++) {
            m_Fx->BeginPass(p);
            m_Dev->SetFVF(0x144);
            EXPECT_EQ(S_OK, m_Dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (UINT)v.size() / 3, v.data(), sizeof(Vertex)));
            m_Fx->EndPass();
        }
        m_Fx->End();
        std::vector<D3DCOLOR> pixels(640 * 480);
        EXPECT_EQ(S_OK, PlatformReadRenderTarget(m_Dev, 0, 0, 640, 480, pixels.data()));
        return pixels;
    }
};

TEST_F(CheapPaths, DrawsOnACheaperPathKeepThePicture) {
    struct Case {
        const char* what;
        int texW, texH;
        bool alpha, blend;
        const char* filter;
        DWORD colour;
        std::vector<Quad> quads;
        DWORD corner = 0;  // the bottom right corner's colour when not 0, else the colour
    } cases[] = {
        // A level's sky: two opaque tiles stretched by the window rule.
        {"sky, opaque, linear", 1024, 512, false, true, "Linear", 0xFFFFFFFF,
         {EngineWindow(-300, 0, 1024, 480, 1024, 512), EngineWindow(723, 0, 1024, 480, 1024, 512)}},
        {"band, blended, linear", 512, 256, true, true, "Linear", 0xFFFFFFFF,
         {EngineWindow(-77, 40, 1024, 256, 1024, 512), EngineWindow(946, 40, 1024, 256, 1024, 512)}},
        {"sprite, blended, point", 64, 64, true, true, "Point", 0xFFFFFFFF, {EngineWindow(100, 100, 64, 64, 64, 64)}},
        {"one to one, opaque, linear", 256, 256, false, false, "Linear", 0xFFFFFFFF,
         {OneToOne(10, 20, 200, 150, 30, 40, 256, 256), OneToOne(300, 200, 256, 256, 0, 0, 256, 256)}},
        {"one to one, blended, linear", 256, 128, true, true, "Linear", 0xFFFFFFFF,
         {OneToOne(-20, 300, 256, 128, 0, 0, 256, 128), OneToOne(400, 10, 100, 100, 156, 28, 256, 128)}},
        {"one to one, tinted, linear", 128, 128, true, true, "Linear", 0xC0FF8040,
         {OneToOne(50, 50, 128, 128, 0, 0, 128, 128)}},
        {"one to one, a texture of no power of two", 100, 60, true, true, "Linear", 0xFFFFFFFF,
         {OneToOne(33, 44, 100, 60, 0, 0, 100, 60), OneToOne(200, 300, 60, 40, 25, 10, 100, 60)}},
        {"one to one, clipped at the target's edges", 256, 256, false, false, "Linear", 0xFFFFFFFF,
         {OneToOne(-100, -50, 256, 256, 0, 0, 256, 256), OneToOne(500, 300, 256, 256, 0, 0, 256, 256)}},
        // Half a texel off: the filter mixes neighbours and must stay.
        {"half a texel off, linear", 128, 128, false, false, "Linear", 0xFFFFFFFF,
         {{49.5f, 49.5f, 177.5f, 177.5f, 0.5f / 128, 0, 128.5f / 128, 1}}},
        {"one to one but for one rectangle", 128, 128, true, true, "Linear", 0xFFFFFFFF,
         {OneToOne(10, 10, 128, 128, 0, 0, 128, 128), EngineWindow(300, 10, 128, 128, 128, 128)}},
        // White but for one corner, opaque: the colour term must stay.
        {"sky, opaque, unblended, one corner red", 1024, 512, false, false, "Linear", 0xFFFFFFFF,
         {EngineWindow(-300, 0, 1024, 480, 1024, 512), EngineWindow(723, 0, 1024, 480, 1024, 512)}, 0xFFFF0000},
        {"one to one, opaque, blended, one corner grey", 256, 256, false, true, "Linear", 0xFFFFFFFF,
         {OneToOne(10, 20, 200, 150, 30, 40, 256, 256)}, 0xFF808080},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* tex = Noise(m_Dev, c.texW, c.texH, c.alpha);
        const DWORD corner = c.corner ? c.corner : c.colour;
        const std::vector<D3DCOLOR> cheap = Draw(Effect(c.filter, c.blend, false), tex, c.quads, c.colour, corner);
        const std::vector<D3DCOLOR> general = Draw(Effect(c.filter, c.blend, true), tex, c.quads, c.colour, corner);
        tex->Release();
        int differing = 0, drawn = 0;
        for (size_t i = 0; i < cheap.size(); i++) {
            differing += cheap[i] != general[i];
            drawn += general[i] != 0xFF305070u;
        }
        EXPECT_EQ(0, differing) << c.what;
        EXPECT_GT(drawn, 1000) << c.what;
    }
}

// Every stage's result is held within 0..1 before the next stage reads it,
// as the fixed-function stages saturate theirs: a sum or a scaled sample
// above 1, times a grey of one half in the next stage, gives one half, not
// full white. The pictures with float samples above 1 are read held at 1
// (the device stores 8 bits a channel), so it is the stage's operation
// that takes their samples above 1 here.
TEST_F(CheapPaths, StageResultsAboveOneAreHeldAtOneForTheNextStage) {
    std::string pfm = "PF\n2 2\n-1.0\n";  // little-endian
    for (int i = 0; i < 12; i++) {
        const float sample = 1.5f;
        pfm.append(reinterpret_cast<const char*>(&sample), 4);
    }
    std::string hdr = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n";
    for (int i = 0; i < 4; i++) hdr += "\x80\x80\x80\x82";  // 2.0 in every channel
    std::string ppm = "P6\n2 2\n255\n";
    ppm.append(12, '\x80');  // one half
    const struct {
        const char* what;
        const std::string& file;
        DWORD op;  // of the picture and the (white) vertex colour
    } cases[] = {
        {"PFM samples of 1.5 doubled", pfm, D3DTOP_MODULATE2X},
        {"PFM samples of 1.5 plus the vertex colour", pfm, D3DTOP_ADD},
        {"HDR samples of 2 doubled", hdr, D3DTOP_MODULATE2X},
        {"8-bit samples of one half times four", ppm, D3DTOP_MODULATE4X},
    };
    IDirect3DTexture9* grey = Solid(0xFF808080);
    m_Dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    m_Dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_Dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_Dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_Dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_Dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    m_Dev->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    m_Dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    m_Dev->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    m_Dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    m_Dev->SetTexture(1, grey);
    for (const auto& c : cases) {
        IDirect3DTexture9* bright = nullptr;
        ASSERT_EQ(S_OK, D3DXCreateTextureFromFileInMemory(m_Dev, c.file.data(), (UINT)c.file.size(), &bright))
            << c.what;
        m_Dev->SetTexture(0, bright);
        m_Dev->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        ASSERT_EQ(S_OK, m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
        DrawWindow(10, 10, 8, 8, 0xFFFFFFFF);
        ExpectNear(0xFF808080, Pixel(13, 13), 1, c.what);
        m_Dev->SetTexture(0, nullptr);
        bright->Release();
    }
    m_Dev->SetTexture(1, nullptr);
    grey->Release();
}

}  // namespace
