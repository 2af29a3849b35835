// Opaque rectangles drawn as copies of a picture resampled once give the
// picture that shading them at every draw gives: a level's background
// layers (the shipped pictures of levels 1 and 7) at several scroll
// positions, shaken by a fraction of a pixel, and into a texture target,
// read back with the copies on and off; a picture whose pixels or sampler
// change is made again; and rectangles of one size from other texels keep
// a picture each.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/platform/graphics/D3D9DisplayTestSupport.h"

using namespace d3d9test;

namespace {

// A background layer: its picture, row, window size and texture size, and
// the texel its window starts at.
struct Layer {
    std::string picture;
    int y, width, height, texWidth, texHeight;
    int texX = 0, texY = 0;
};

struct Counts {
    unsigned copied = 0, made = 0;
};

class CopyDraws : public D3D9Display {
protected:
    void SetUp() override {
        D3D9Display::SetUp();
        ASSERT_EQ(S_OK, m_Dev->CreateVertexBuffer(64 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0x144,
                                                  D3DPOOL_DEFAULT, &m_VB, nullptr));
        ASSERT_EQ(S_OK, m_Dev->CreateIndexBuffer(96 * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                 D3DPOOL_DEFAULT, &m_IB, nullptr));
    }
    void TearDown() override {
        SafeRelease(m_VB);
        SafeRelease(m_IB);
        D3D9Display::TearDown();
    }
    IDirect3DTexture9* Load(const std::string& name) {
        std::ifstream in(std::string(QM_SOURCE_DIR) + "/data/textures/" + name, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(S_OK, D3DXCreateTextureFromFileInMemory(m_Dev, bytes.data(), (UINT)bytes.size(), &t)) << name;
        return t;
    }
    Counts Copies() {
        Counts c;
        EXPECT_EQ(S_OK, PlatformGetDrawCopies(m_Dev, &c.copied, &c.made));
        return c;
    }
    // A layer's two tile windows at x and x + 1023 (shifted by dx, dy), as
    // the level screen draws them: one indexed draw through the window
    // effect's stages (texture times diffuse, blended by source alpha,
    // linear, clamped).
    void DrawLayer(const Layer& l, IDirect3DTexture9* texture, float x, float dx, float dy, DWORD filter,
                   int tiles = 2) {
        std::vector<Vertex> v;
        std::vector<WORD> indices;
        for (float at : {x, x + 1023}) {
            if (tiles-- == 0) break;
            const float left = at + dx - 0.5f, right = left + (float)l.width - 1, top = l.y + dy - 0.5f,
                        bottom = top + (float)l.height - 1;
            const float u0 = (float)l.texX / l.texWidth, v0 = (float)l.texY / l.texHeight;
            const float u1 = (float)(l.texX + l.width) / l.texWidth, v1 = (float)(l.texY + l.height) / l.texHeight;
            const WORD base = (WORD)v.size();
            v.push_back({left, top, 1, 1, 0xFFFFFFFF, u0, v0});
            v.push_back({right, top, 1, 1, 0xFFFFFFFF, u1, v0});
            v.push_back({right, bottom, 1, 1, 0xFFFFFFFF, u1, v1});
            v.push_back({left, bottom, 1, 1, 0xFFFFFFFF, u0, v1});
            for (WORD i : {0, 2, 1, 0, 3, 2}) indices.push_back((WORD)(base + i));
        }
        void* p = nullptr;
        ASSERT_EQ(S_OK, m_VB->Lock(0, 0, &p, D3DLOCK_DISCARD));
        std::memcpy(p, v.data(), v.size() * sizeof(Vertex));
        m_VB->Unlock();
        ASSERT_EQ(S_OK, m_IB->Lock(0, 0, &p, D3DLOCK_DISCARD));
        std::memcpy(p, indices.data(), indices.size() * 2);
        m_IB->Unlock();
        SetWindowStages(m_Dev, filter);
        m_Dev->SetTexture(0, texture);
        m_Dev->SetFVF(0x144);
        m_Dev->SetStreamSource(0, m_VB, 0, sizeof(Vertex));
        m_Dev->SetIndices(m_IB);
        ASSERT_EQ(S_OK, m_Dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, (UINT)v.size(), 0,
                                                    (UINT)indices.size() / 3));
    }
    // A frame of the layers at scroll position x, read back.
    std::vector<D3DCOLOR> Frame(const std::vector<Layer>& layers, const std::vector<IDirect3DTexture9*>& textures,
                                float x, float dx, float dy, DWORD filter = D3DTEXF_LINEAR) {
        EXPECT_EQ(S_OK, m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF305070, 1.0f, 0));
        EXPECT_EQ(S_OK, m_Dev->BeginScene());
        for (size_t i = 0; i < layers.size(); i++)
            DrawLayer(layers[i], textures[i], x * (1.0f + 0.4f * (float)i), dx, dy, filter);
        EXPECT_EQ(S_OK, m_Dev->EndScene());
        std::vector<D3DCOLOR> pixels(640 * 480);
        EXPECT_EQ(S_OK, PlatformReadRenderTarget(m_Dev, 0, 0, 640, 480, pixels.data()));
        return pixels;
    }
    // The same frame drawn with the copies on and shaded throughout.
    void ExpectSameFrame(const std::vector<Layer>& layers, const std::vector<IDirect3DTexture9*>& textures, float x,
                         float dx, float dy, const std::string& what, DWORD filter = D3DTEXF_LINEAR) {
        ASSERT_EQ(S_OK, PlatformSetDrawCopies(m_Dev, false));
        const std::vector<D3DCOLOR> shaded = Frame(layers, textures, x, dx, dy, filter);
        ASSERT_EQ(S_OK, PlatformSetDrawCopies(m_Dev, true));
        // A rectangle gets its picture when drawn a second time.
        Frame(layers, textures, x, dx, dy, filter);
        const std::vector<D3DCOLOR> copied = Frame(layers, textures, x, dx, dy, filter);
        int beyond = 0, worst = 0;
        for (size_t i = 0; i < shaded.size(); i++)
            for (int shift = 0; shift < 32; shift += 8) {
                const int d = std::abs((int)((shaded[i] >> shift) & 0xFF) - (int)((copied[i] >> shift) & 0xFF));
                worst = std::max(worst, d);
                beyond += d > 1;
            }
        EXPECT_EQ(0, beyond) << what << ": worst difference " << worst;
    }

    IDirect3DVertexBuffer9* m_VB = nullptr;
    IDirect3DIndexBuffer9* m_IB = nullptr;
};

// Levels 1 and 7's sets: the opaque sky, the middle band and the near strip.
std::vector<Layer> LevelLayers(int set) {
    const std::string n = std::to_string(set) + ".png";
    return {{"back_far" + n, 0, 1024, 480, 1024, 512},
            {"back_mid" + n, 40, 1024, 256, 1024, 512},
            {"back_near" + n, 360, 1024, 120, 1024, 128}};
}

TEST_F(CopyDraws, LevelBackgroundsDrawnAsCopiesShowTheShadedPicture) {
    for (int set : {0, 6}) {
        const std::vector<Layer> layers = LevelLayers(set);
        std::vector<IDirect3DTexture9*> textures;
        for (const Layer& l : layers) textures.push_back(Load(l.picture));
        const std::string level = "level set " + std::to_string(set);
        const Counts before = Copies();
        for (float x : {0.0f, -1.0f, -200.0f, -424.0f, -700.0f, -1022.0f, 300.0f, 639.0f})
            ExpectSameFrame(layers, textures, x, 0, 0, level + " at " + std::to_string(x));
        const Counts scrolled = Copies();
        // Only the sky is opaque; scrolled by whole pixels it is one picture,
        // made at its second frame and then copied twice a frame.
        EXPECT_EQ(scrolled.copied - before.copied, (8u * 2 - 1) * 2) << level;
        EXPECT_EQ(scrolled.made - before.made, 1u) << level;
        // Shaken by whole pixels it is still a copy; by a fraction, shaded.
        ExpectSameFrame(layers, textures, -424.0f, 3, -2, level + ", shaken by whole pixels");
        ExpectSameFrame(layers, textures, -424.0f, 0.37f, -0.61f, level + ", shaken by a fraction");
        EXPECT_EQ(Copies().copied - scrolled.copied, 2u * 2) << level;
        EXPECT_EQ(Copies().made, scrolled.made) << level;
        for (IDirect3DTexture9* t : textures) t->Release();
    }
}

TEST_F(CopyDraws, IntoATextureTargetTheCopiesShowTheShadedPicture) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(S_OK, m_Dev->CreateTexture(640, 480, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                         nullptr));
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(S_OK, target->GetSurfaceLevel(0, &surface));
    ASSERT_EQ(S_OK, m_Dev->SetRenderTarget(0, surface));
    const std::vector<Layer> layers = {LevelLayers(0)[0]};
    std::vector<IDirect3DTexture9*> textures = {Load(layers[0].picture)};
    const Counts before = Copies();
    for (float x : {0.0f, -424.0f, 250.0f}) ExpectSameFrame(layers, textures, x, 0, 0, "at " + std::to_string(x));
    EXPECT_EQ(Copies().copied - before.copied, (3u * 2 - 1) * 2);
    textures[0]->Release();
    surface->Release();
    target->Release();
}

TEST_F(CopyDraws, APictureIsMadeAgainWhenItsPixelsOrSamplerChange) {
    // A stretched picture with a sharp edge, so that every change shows.
    const Layer layer{"", 0, 1024, 480, 1024, 512};
    IDirect3DTexture9* texture = Solid(0xFF204080, 1024, 512);
    std::vector<IDirect3DTexture9*> textures = {texture};
    ExpectSameFrame({layer}, textures, -100, 0, 0, "the first picture");
    const std::vector<D3DCOLOR> first = Frame({layer}, textures, -100, 0, 0);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(S_OK, texture->LockRect(0, &lr, nullptr, 0));
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 1024; x++)
            reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                x < 512 ? 0xFFFF0000u : 0xFF00FF00u;
    texture->UnlockRect(0);
    const Counts before = Copies();
    ExpectSameFrame({layer}, textures, -100, 0, 0, "the pixels changed");
    EXPECT_NE(first, Frame({layer}, textures, -100, 0, 0));
    ExpectSameFrame({layer}, textures, -100, 0, 0, "point sampled", D3DTEXF_POINT);
    EXPECT_EQ(Copies().made - before.made, 2u);
    texture->Release();
}

// A picture of 1024 x 512 whose every place differs from every other: red
// follows x, green y, and blue tells the texture and its quarter apart.
IDirect3DTexture9* Gradient(IDirect3DDevice9* dev, DWORD tint) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(S_OK, dev->CreateTexture(1024, 512, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t, nullptr));
    D3DLOCKED_RECT lr;
    EXPECT_EQ(S_OK, t->LockRect(0, &lr, nullptr, 0));
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 1024; x++)
            reinterpret_cast<DWORD*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                0xFF000000u | (DWORD)(x / 4) << 16 | (DWORD)(y / 2) << 8 | (tint + (x / 512 + 2 * (y / 256)) * 40);
    t->UnlockRect(0);
    return t;
}

// Two opaque rectangles of one size in one frame, cut from different places
// of one texture or from the same place of two, keep a picture each: each
// is copied from its own, never from the other's.
TEST_F(CopyDraws, RectanglesOfOneSizeFromOtherTexelsKeepPicturesOfTheirOwn) {
    IDirect3DTexture9* one = Gradient(m_Dev, 0);
    IDirect3DTexture9* other = Gradient(m_Dev, 20);
    const Layer first{"", 0, 400, 200, 1024, 512};
    const struct {
        const char* what;
        int texX, texY;
        IDirect3DTexture9* texture;
    } cases[] = {
        {"cut side by side", 512, 0, one},
        {"cut one above the other", 0, 256, one},
        {"cut from the same place of another texture", 0, 0, other},
    };
    for (const auto& c : cases) {
        Layer second = first;
        second.y = 240, second.texX = c.texX, second.texY = c.texY;
        const Counts before = Copies();
        ExpectSameFrame({first, second}, {one, c.texture}, -100, 0, 0, c.what);
        // Both tiles of both rectangles copied in the last frame.
        EXPECT_EQ(Copies().copied - before.copied, 4u) << c.what;
        EXPECT_EQ(Copies().made - before.made, 2u) << c.what;
        // Given up before the next case, which would find the first's again.
        for (int idle = 0; idle < 70; idle++) {
            EXPECT_EQ(S_OK, m_Dev->BeginScene());
            EXPECT_EQ(S_OK, m_Dev->EndScene());
        }
    }
    one->Release();
    other->Release();
}

// A screen's background stays where it is frame after frame (the main
// menu's, stretched from its 1024 x 512 picture over the window): it is
// copied from its second scene on, one picture for all its frames, and the
// frames are the shaded ones.
TEST_F(CopyDraws, ARectangleThatStaysWhereItIsIsCopiedFromItsSecondScene) {
    IDirect3DTexture9* texture = Load("bg_main.png");
    ASSERT_NE(nullptr, texture);
    const Layer still{"bg_main.png", 0, 640, 480, 1024, 512};
    const Counts before = Copies();
    EXPECT_EQ(S_OK, m_Dev->BeginScene());
    DrawLayer(still, texture, 0, 0, 0, D3DTEXF_LINEAR, 1);
    EXPECT_EQ(S_OK, m_Dev->EndScene());
    EXPECT_EQ(Copies().copied, before.copied) << "a rectangle seen once is shaded";
    for (int frame = 0; frame < 3; frame++) {
        EXPECT_EQ(S_OK, m_Dev->BeginScene());
        DrawLayer(still, texture, 0, 0, 0, D3DTEXF_LINEAR, 1);
        EXPECT_EQ(S_OK, m_Dev->EndScene());
    }
    EXPECT_EQ(Copies().copied - before.copied, 3u);
    EXPECT_EQ(Copies().made - before.made, 1u);
    ExpectSameFrame({still}, {texture}, 0, 0, 0, "the menu's background");
    texture->Release();
}

}  // namespace
