// Blended screen rectangles drawn without their texture's clear cells give
// the picture they give drawn whole: an indexed draw (which leaves the clear
// cells out) against the same rectangles drawn from user memory (which does
// not), pixel for pixel. Under culling the pieces keep their rectangle's
// winding: those of a rectangle facing away stay culled.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/platform/graphics/D3D9DisplayTestSupport.h"

using namespace d3d9test;

namespace {

constexpr int kTexW = 128, kTexH = 64;

// Mostly clear, with colour in the clear texels too; a blob, a soft edge, a
// lone texel on a cell border and one in a corner of the texture.
std::vector<DWORD> Picture() {
    std::vector<DWORD> px(kTexW * kTexH);
    for (int y = 0; y < kTexH; y++)
        for (int x = 0; x < kTexW; x++) {
            DWORD colour = ((DWORD)(x * 2) << 16) | ((DWORD)(y * 4) << 8) | (DWORD)((x * y) & 0xFF);
            DWORD alpha = 0;
            if (x >= 70 && x < 90 && y >= 20 && y < 40) alpha = 0xFF;
            if (x >= 90 && x < 100 && y >= 20 && y < 40) alpha = (DWORD)(255 - (x - 90) * 25);
            if ((x == 47 && y == 16) || (x == kTexW - 1 && y == kTexH - 1)) alpha = 0xC0;
            px[y * kTexW + x] = (alpha << 24) | colour;
        }
    return px;
}

struct Rect {
    float x, y, w, h, u0, u1, v0, v1;
};

// The two triangles of a rectangle, counter-clockwise on screen as the
// engine's windows are.
void Corners(const Rect& r, DWORD colour, Vertex out[4]) {
    const float l = r.x - 0.5f, t = r.y - 0.5f, rr = r.x + r.w - 0.5f, b = r.y + r.h - 0.5f;
    out[0] = {l, t, 0.5f, 1, colour, r.u0, r.v0};
    out[1] = {rr, t, 0.5f, 1, colour, r.u1, r.v0};
    out[2] = {rr, b, 0.5f, 1, colour, r.u1, r.v1};
    out[3] = {l, b, 0.5f, 1, colour, r.u0, r.v1};
}

constexpr WORD kQuadIndices[6] = {0, 2, 1, 0, 3, 2};

// Where 32-bit indices put the rectangles after the first: beyond every
// vertex a 16-bit index reaches.
constexpr size_t kFarVertex = 70000;

// The corners and indices of the indexed draw (the rectangles facing away
// after the others; with 32-bit indices those after the first far in the
// buffer) and the triangles of the rectangles facing the viewer, listed.
struct Geometry {
    std::vector<Vertex> corners, listed;
    std::vector<uint32_t> indices;
};
Geometry Build(const std::vector<Rect>& facing, const std::vector<Rect>& away, DWORD colour, bool wide) {
    Geometry g;
    std::vector<Rect> indexed = facing;
    indexed.insert(indexed.end(), away.begin(), away.end());
    for (size_t n = 0; n < indexed.size(); n++) {
        if (wide && n == 1) g.corners.resize(kFarVertex);
        Vertex v[4];
        Corners(indexed[n], colour, v);
        for (WORD i : kQuadIndices) {
            g.indices.push_back((uint32_t)(g.corners.size() + i));
            if (n < facing.size()) g.listed.push_back(v[i]);
        }
        g.corners.insert(g.corners.end(), v, v + 4);
    }
    return g;
}

class ClearCells : public D3D9Display {
protected:
    // The picture as a texture; null (the test failed) if it cannot be made.
    IDirect3DTexture9* PictureTexture() {
        IDirect3DTexture9* tex = nullptr;
        EXPECT_EQ(S_OK, m_Dev->CreateTexture(kTexW, kTexH, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr));
        D3DLOCKED_RECT lr;
        if (!tex || tex->LockRect(0, &lr, nullptr, 0) != S_OK) {
            ADD_FAILURE() << "no texture to draw from";
            SafeRelease(tex);
            return nullptr;
        }
        const std::vector<DWORD> picture = Picture();
        for (int y = 0; y < kTexH; y++)
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &picture[y * kTexW], kTexW * 4);
        tex->UnlockRect(0);
        return tex;
    }
    std::vector<D3DCOLOR> Frame() {
        std::vector<D3DCOLOR> pixels(640 * 480);
        EXPECT_EQ(S_OK, PlatformReadRenderTarget(m_Dev, 0, 0, 640, 480, pixels.data()));
        return pixels;
    }
    // The rectangles drawn indexed from buffers (the draw that leaves clear
    // cells out), with 16- or 32-bit indices, on a cleared target; the frame
    // read back.
    std::vector<D3DCOLOR> DrawIndexed(const std::vector<Vertex>& corners, const std::vector<uint32_t>& indices,
                                      bool wide) {
        IDirect3DVertexBuffer9* vb = nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        const size_t indexSize = wide ? 4 : 2;
        EXPECT_EQ(S_OK, m_Dev->CreateVertexBuffer((UINT)(corners.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY, 0x144,
                                                  D3DPOOL_MANAGED, &vb, nullptr));
        EXPECT_EQ(S_OK, m_Dev->CreateIndexBuffer((UINT)(indices.size() * indexSize), D3DUSAGE_WRITEONLY,
                                                 wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr));
        if (!vb || !ib) return {};
        void* p = nullptr;
        EXPECT_EQ(S_OK, vb->Lock(0, 0, &p, 0));
        std::memcpy(p, corners.data(), corners.size() * sizeof(Vertex));
        vb->Unlock();
        EXPECT_EQ(S_OK, ib->Lock(0, 0, &p, 0));
        for (size_t i = 0; i < indices.size(); i++) {
            const WORD narrow = (WORD)indices[i];
            std::memcpy(static_cast<uint8_t*>(p) + i * indexSize, wide ? (const void*)&indices[i] : &narrow, indexSize);
        }
        ib->Unlock();
        m_Dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
        m_Dev->SetIndices(ib);
        EXPECT_EQ(S_OK, m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF4060A0, 1.0f, 0));
        EXPECT_EQ(S_OK, m_Dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, (UINT)corners.size(), 0,
                                                    (UINT)indices.size() / 3));
        std::vector<D3DCOLOR> frame = Frame();
        m_Dev->SetStreamSource(0, nullptr, 0, 0);
        m_Dev->SetIndices(nullptr);
        vb->Release();
        ib->Release();
        return frame;
    }
};

TEST_F(ClearCells, LeavingThemOutKeepsThePicture) {
    IDirect3DTexture9* tex = PictureTexture();
    ASSERT_NE(nullptr, tex);

    struct Case {
        const char* what;
        DWORD filter, alphaOp, alphaArg1, colour;
        std::vector<Rect> rects;
        DWORD addressU = D3DTADDRESS_CLAMP, addressV = D3DTADDRESS_CLAMP, border = 0;
        // Drawn only indexed, where the cull mode must leave them out.
        DWORD cull = D3DCULL_NONE;
        std::vector<Rect> facingAway = {};
        bool wide = false;  // 32-bit indices, the rectangles after the first far in the buffer
    } cases[] = {
        {"one to one, point", D3DTEXF_POINT, D3DTOP_MODULATE, D3DTA_TEXTURE, 0xFFFFFFFF, {{10, 10, 128, 64, 0, 1, 0, 1}}},
        {"stretched, linear", D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTA_TEXTURE, 0xFFFFFFFF,
         {{20, 100, 300, 150, 0, 1, 0, 1}, {330, 100, 217, 111, 0.1f, 0.8f, 0.2f, 0.9f}}},
        {"mirrored, half alpha", D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTA_TEXTURE, 0x80FF8040,
         {{15, 260, 256, 128, 1, 0, 0, 1}, {300, 260, 97, 201, 0.9f, 0.05f, 1, 0}}},
        {"texture alpha alone", D3DTEXF_LINEAR, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0xFF20FF20,
         {{400, 10, 200, 80, 0, 1, 0, 1}}},
        {"alpha not from the texture", D3DTEXF_POINT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, 0x60FFFFFF,
         {{10, 400, 128, 64, 0, 1, 0, 1}}},
        // Filtered at the texture's edges, these read the far edge (the
        // corner texel's alpha), the edge itself or the border colour.
        {"stretched, linear, wrapped", D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTA_TEXTURE, 0xFFFFFFFF,
         {{20, 100, 300, 150, 0, 1, 0, 1}}, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
        {"stretched, linear, mirrored addressing", D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTA_TEXTURE, 0xFFFFFFFF,
         {{20, 100, 300, 150, 0, 1, 0, 1}}, D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR},
        {"stretched, linear, opaque border", D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTA_TEXTURE, 0xFFFFFFFF,
         {{20, 100, 300, 150, 0, 1, 0, 1}}, D3DTADDRESS_BORDER, D3DTADDRESS_BORDER, 0xFFFF2000},
        {"wrapped across one axis, clamped across the other", D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTA_TEXTURE,
         0xFFFFFFFF, {{20, 100, 300, 150, 0, 1, 0, 1}}, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP},
        // Coordinates beyond the texture: tiled, mirrored, clamped.
        {"tiled, point", D3DTEXF_POINT, D3DTOP_MODULATE, D3DTA_TEXTURE, 0xFFFFFFFF,
         {{20, 100, 384, 128, 0, 3, 0, 2}}, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
        {"mirrored beyond the edge, linear", D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTA_TEXTURE, 0xFFFFFFFF,
         {{20, 100, 300, 150, -1, 1, 0, 2}}, D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR},
        {"clamped beyond the edge, linear", D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTA_TEXTURE, 0xFFFFFFFF,
         {{20, 100, 300, 150, -0.5f, 1.5f, -0.25f, 1.25f}}},
        {"bordered beyond the edge, point", D3DTEXF_POINT, D3DTOP_MODULATE, D3DTA_TEXTURE, 0xFFFFFFFF,
         {{20, 100, 300, 150, -0.5f, 1.5f, -0.25f, 1.25f}}, D3DTADDRESS_BORDER, D3DTADDRESS_BORDER, 0xC000FF00},
        // A negative width mirrors a rectangle on screen and turns its
        // winding: it faces the other way from the others.
        {"counter-clockwise culled, a mirrored rectangle kept", D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTA_TEXTURE,
         0xFFFFFFFF, {{320, 20, -300, 150, 0, 1, 0, 1}}, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, 0, D3DCULL_CCW,
         {{330, 20, 300, 150, 0, 1, 0, 1}, {20, 200, 300, 150, 0.1f, 0.9f, 0, 1}}},
        {"clockwise culled, a mirrored rectangle culled", D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTA_TEXTURE, 0xFFFFFFFF,
         {{20, 20, 300, 150, 0, 1, 0, 1}, {330, 200, 290, 150, 0.9f, 0.1f, 0, 1}}, D3DTADDRESS_CLAMP,
         D3DTADDRESS_CLAMP, 0, D3DCULL_CW, {{620, 20, -290, 150, 0, 1, 0, 1}}},
        // The second half of the indices reaches vertices the first half
        // does not, past what 16 bits hold: one to one, then stretched.
        {"32-bit indices", D3DTEXF_LINEAR, D3DTOP_MODULATE, D3DTA_TEXTURE, 0xFFFFFFFF,
         {{10, 10, 128, 64, 0, 1, 0, 1}, {20, 100, 300, 150, 0, 1, 0, 1}}, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, 0,
         D3DCULL_NONE, {}, true},
    };
    m_Dev->SetTexture(0, tex);
    m_Dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_Dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_Dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    m_Dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_Dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_Dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_Dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    m_Dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    m_Dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    m_Dev->SetFVF(0x144);
    for (const Case& c : cases) {
        m_Dev->SetSamplerState(0, D3DSAMP_ADDRESSU, c.addressU);
        m_Dev->SetSamplerState(0, D3DSAMP_ADDRESSV, c.addressV);
        m_Dev->SetSamplerState(0, D3DSAMP_BORDERCOLOR, c.border);
        m_Dev->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
        m_Dev->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
        m_Dev->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
        m_Dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
        const Geometry g = Build(c.rects, c.facingAway, c.colour, c.wide);
        // Whole: the rectangles that face the viewer, from user memory.
        m_Dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        ASSERT_EQ(S_OK, m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF4060A0, 1.0f, 0));
        ASSERT_EQ(S_OK, m_Dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (UINT)g.listed.size() / 3, g.listed.data(),
                                               sizeof(Vertex)));
        const std::vector<D3DCOLOR> whole = Frame();
        // Indexed, from buffers, all of them under the cull mode: without
        // the clear cells.
        m_Dev->SetRenderState(D3DRS_CULLMODE, c.cull);
        const std::vector<D3DCOLOR> culled = DrawIndexed(g.corners, g.indices, c.wide);
        ASSERT_EQ(whole.size(), culled.size()) << c.what;
        int differing = 0, drawn = 0;
        for (size_t i = 0; i < whole.size(); i++) {
            differing += whole[i] != culled[i];
            drawn += whole[i] != 0xFF4060A0u;
        }
        EXPECT_EQ(0, differing) << c.what;
        EXPECT_GT(drawn, 0) << c.what;
    }
    m_Dev->SetTexture(0, nullptr);
    tex->Release();
}

}  // namespace
