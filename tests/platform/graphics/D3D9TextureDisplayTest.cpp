// Pictures loaded through D3DX on the OpenGL device make their pixels when
// they are wanted: the first level when first set for drawing, the lower
// levels when a sampler with a mip filter reads them, all of it again after
// an eviction. Each way must show what a texture filled at once shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include "platform/graphics/D3D9Resources.h"
#include "tests/platform/graphics/D3D9DisplayTestSupport.h"

namespace {

using namespace d3d9test;

const char* const kMipFx = R"(texture tex0;
technique T { pass P {
    Lighting = false; CullMode = None; ZEnable = false;
    AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
    Texture[0] = tex0;
    ColorOp[0] = Modulate; ColorArg1[0] = Texture; ColorArg2[0] = Diffuse;
    AlphaOp[0] = Modulate; AlphaArg1[0] = Texture; AlphaArg2[0] = Diffuse;
    ColorOp[1] = Disable;
    MinFilter[0] = Linear; MagFilter[0] = Linear; MipFilter[0] = Linear;
    AddressU[0] = Clamp; AddressV[0] = Clamp;
} }
)";

// A 64 x 64 PNG whose colours and alpha change from texel to texel, so that
// every mip level differs from the others.
std::string PatternPng() {
    const int n = 64;
    std::vector<unsigned char> px((size_t)n * n * 4);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            unsigned char* p = &px[((size_t)y * n + x) * 4];
            p[0] = (unsigned char)(x * 4);
            p[1] = (unsigned char)(((x / 3 + y / 5) & 1) ? 230 : 20);
            p[2] = (unsigned char)(y * 4);
            p[3] = (unsigned char)(128 + ((x * 7 + y * 13) & 127));
        }
    std::string png;
    stbi_write_png_to_func(
        [](void* out, void* data, int size) { static_cast<std::string*>(out)->append((const char*)data, size); },
        &png, n, n, 4, px.data(), n * 4);
    return png;
}

// The clock the device times its sweeps by, moved only by the tests:
// each frame lasts 20 ms however long it really takes.
uint64_t g_Micros = 0;
uint64_t TestClock() { return g_Micros; }
constexpr DWORD kFrameMs = 20;

class D3D9Texture : public D3D9Display {
protected:
    void SetUp() override {
        g_Micros = 1000000;
        PlatformSetClock(TestClock);
        D3D9Display::SetUp();
    }
    void TearDown() override {
        D3D9Display::TearDown();
        PlatformSetClock(nullptr);
    }
    static void NextFrame() { g_Micros += kFrameMs * 1000; }
    IDirect3DTexture9* Load(const std::string& png) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(S_OK, D3DXCreateTextureFromFileInMemoryEx(m_Dev, png.data(), (UINT)png.size(), D3DX_DEFAULT,
                                                            D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                            D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                            nullptr, &t));
        return t;
    }
    // The texture drawn with `fx` at 64 x 64 and, minified, at 13 x 13 over
    // grey; the pixels read back.
    std::vector<D3DCOLOR> Picture(IDirect3DTexture9* t, const char* fx) {
        Compile(fx);
        m_Dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040, 1.0f, 0);
        m_Fx->SetTexture("tex0", t);
        DrawWithEffect(0, 0, 64, 64, 0xFFFFFFFF);
        DrawWithEffect(100, 0, 13, 13, 0xFFFFFFFF);
        m_Fx->SetTexture("tex0", nullptr);
        std::vector<D3DCOLOR> px(120 * 64);
        EXPECT_EQ(S_OK, PlatformReadRenderTarget(m_Dev, 0, 0, 120, 64, px.data()));
        return px;
    }
    static int Made(IDirect3DTexture9* t) { return qmgl::AsFlatGL(t)->MadeLevels(); }
};

TEST_F(D3D9Texture, LowerLevelsMadeOnlyForAMipFilterShowWhatAFullChainShows) {
    const std::string png = PatternPng();
    IDirect3DTexture9* lazy = Load(png);
    IDirect3DTexture9* full = Load(png);
    ASSERT_TRUE(lazy && full);
    EXPECT_EQ(7u, lazy->GetLevelCount());
    EXPECT_EQ(0, Made(lazy)) << "a PNG is decoded when first wanted";
    // A lock hands out the pixels: every level is made at once.
    D3DLOCKED_RECT lr;
    ASSERT_EQ(S_OK, full->LockRect(0, &lr, nullptr, 0));
    full->UnlockRect(0);

    const std::vector<D3DCOLOR> plainFull = Picture(full, kWindowFx);
    const std::vector<D3DCOLOR> plainLazy = Picture(lazy, kWindowFx);
    EXPECT_EQ(1, Made(lazy)) << "no mip filter, no lower levels";
    EXPECT_EQ(plainFull, plainLazy);

    const std::vector<D3DCOLOR> mipFull = Picture(full, kMipFx);
    const std::vector<D3DCOLOR> mipLazy = Picture(lazy, kMipFx);
    EXPECT_EQ(7, Made(lazy));
    EXPECT_EQ(mipFull, mipLazy);
    EXPECT_NE(plainFull, mipFull) << "the minified window reads the lower levels";
    lazy->Release();
    full->Release();
}

TEST_F(D3D9Texture, EvictedPicturesGiveUpTheirPixelsAndShowTheSameWhenDrawnAgain) {
    const std::string png = PatternPng();
    IDirect3DTexture9* loaded = Load(png);
    IDirect3DTexture9* never = Load(png);
    IDirect3DTexture9* filled = Solid(0xFF20C040, 8, 8);
    ASSERT_TRUE(loaded && never && filled);
    const std::vector<D3DCOLOR> before = Picture(loaded, kMipFx);
    const std::vector<D3DCOLOR> solidBefore = Picture(filled, kWindowFx);
    ASSERT_EQ(7, Made(loaded));

    ASSERT_EQ(S_OK, m_Dev->EvictManagedResources());
    EXPECT_EQ(0, Made(loaded));
    EXPECT_EQ(0, Made(never));
    EXPECT_EQ(before, Picture(loaded, kMipFx));
    EXPECT_EQ(solidBefore, Picture(filled, kWindowFx)) << "a texture filled by its caller keeps its pixels";
    EXPECT_EQ(0, Made(never)) << "a picture never drawn is never decoded";
    loaded->Release();
    never->Release();
    filled->Release();
}

TEST_F(D3D9Texture, APictureThatReadsItsFileAgainShowsTheSameEachTimeItIsDecoded) {
    // The texture keeps how to read its file, not the bytes: each decoding
    // (first draw, after an eviction) reads it once more. A file that can
    // no longer be read leaves the picture transparent, and nothing breaks.
    const std::string png = PatternPng();
    int reads = 0;
    bool readable = true;
    struct File final : PlatformPictureFile {
        File(const std::string& b, int& r, bool& ok) : bytes(b), reads(r), readable(ok) {}
        bool Read(std::vector<uint8_t>& out) override {
            ++reads;
            if (readable) out.assign(bytes.begin(), bytes.end());
            return readable;
        }
        bool Unchanged() override { return true; }
        void Refused(const std::string&) override {}
        const std::string& bytes;
        int& reads;
        bool& readable;
    };
    IDirect3DTexture9* reread = nullptr;
    ASSERT_EQ(S_OK, PlatformCreateTextureFromRereadableFile(m_Dev, png.data(), (UINT)png.size(),
                                                            std::make_unique<File>(png, reads, readable), &reread));
    IDirect3DTexture9* copied = Load(png);
    ASSERT_TRUE(reread && copied);
    EXPECT_EQ(0, reads) << "a PNG is decoded when first drawn";
    const std::vector<D3DCOLOR> expected = Picture(copied, kWindowFx);
    EXPECT_EQ(expected, Picture(reread, kWindowFx));
    EXPECT_EQ(1, reads);
    Picture(reread, kWindowFx);
    EXPECT_EQ(1, reads) << "decoded once while its pixels are held";
    ASSERT_EQ(S_OK, m_Dev->EvictManagedResources());
    EXPECT_EQ(expected, Picture(reread, kWindowFx));
    EXPECT_EQ(2, reads);
    ASSERT_EQ(S_OK, m_Dev->EvictManagedResources());
    readable = false;
    const std::vector<D3DCOLOR> gone = Picture(reread, kWindowFx);
    EXPECT_EQ(3, reads);
    IDirect3DTexture9* clear = Solid(0x00000000, 64, 64);
    ASSERT_TRUE(clear);
    EXPECT_EQ(Picture(clear, kWindowFx), gone) << "transparent: the grey behind it shows";
    clear->Release();
    reread->Release();
    copied->Release();
}

TEST_F(D3D9Texture, PicturesNotDrawnForAWhileGiveUpTheirPixelsAndShowTheSameWhenDrawnAgain) {
    // After an explicit eviction, frames that draw `busy` and leave `idle`
    // alone; `bound` stays set on a stage that no draw reads. Within the
    // sweeps that follow only `idle` gives its pixels up. Once those sweeps
    // are over, a picture left alone keeps its pixels: nothing is decoded
    // again in the middle of play.
    const std::string png = PatternPng();
    IDirect3DTexture9* idle = Load(png);
    IDirect3DTexture9* busy = Load(png);
    IDirect3DTexture9* bound = Load(png);
    ASSERT_TRUE(idle && busy && bound);
    const std::vector<D3DCOLOR> before = Picture(idle, kWindowFx);
    ASSERT_EQ(S_OK, m_Dev->EvictManagedResources());
    const DWORD evicted = timeGetTime();
    ASSERT_EQ(before, Picture(idle, kWindowFx));
    Picture(busy, kWindowFx);
    ASSERT_EQ(S_OK, m_Dev->SetTexture(3, bound));
    ASSERT_EQ(1, Made(idle));
    ASSERT_EQ(1, Made(bound));
    auto frame = [&](bool drawIdle) {
        ASSERT_EQ(S_OK, m_Dev->BeginScene());
        Picture(busy, kWindowFx);
        if (drawIdle) Picture(idle, kWindowFx);
        ASSERT_EQ(S_OK, m_Dev->EndScene());
        NextFrame();
    };
    // Up to the end of the first whole sweep period.
    while (timeGetTime() - evicted <= 2000 + kFrameMs) frame(false);
    EXPECT_EQ(0, Made(idle)) << "not drawn for seconds after an eviction";
    EXPECT_EQ(1, Made(busy)) << "drawn every frame";
    EXPECT_EQ(1, Made(bound)) << "still set for drawing";
    EXPECT_EQ(before, Picture(idle, kWindowFx));
    // Past the sweeps that follow the eviction (three periods of 2 s).
    while (timeGetTime() - evicted < 7000) frame(true);
    const DWORD quiet = timeGetTime();
    while (timeGetTime() - quiet < 4500) frame(false);  // two whole periods
    EXPECT_EQ(1, Made(idle)) << "left alone in the middle of play";
    m_Dev->SetTexture(3, nullptr);
    idle->Release();
    busy->Release();
    bound->Release();
}

TEST_F(D3D9Texture, APreLoadedPictureIsDecodedAheadOfItsDrawAndNotGivenUpAsIdle) {
    // A level brings its sprite sheets in before it draws anything, so that
    // each is decoded beside the least else; until a sheet's first sprite
    // is drawn it is only brought in, frame after frame. Both pictures were
    // on screen at the eviction (the last level's): `idle`, drawn once
    // after it, goes within half a second; `sheet`, brought in every frame,
    // stays.
    const std::string png = PatternPng();
    IDirect3DTexture9* sheet = Load(png);
    IDirect3DTexture9* idle = Load(png);
    IDirect3DTexture9* reference = Load(png);
    ASSERT_TRUE(sheet && idle && reference);
    ASSERT_EQ(S_OK, m_Dev->BeginScene());
    const std::vector<D3DCOLOR> expected = Picture(reference, kWindowFx);
    Picture(sheet, kWindowFx);
    Picture(idle, kWindowFx);
    ASSERT_EQ(S_OK, m_Dev->EndScene());
    ASSERT_EQ(S_OK, m_Dev->EvictManagedResources());
    const DWORD evicted = timeGetTime();
    ASSERT_EQ(0, Made(sheet));
    sheet->PreLoad();
    EXPECT_EQ(1, Made(sheet)) << "decoded by the preload, not by a draw";
    const uint64_t decoded = qmgl::AsFlatGL(sheet)->upload;
    Picture(idle, kWindowFx);
    while (timeGetTime() - evicted <= 500 + kFrameMs) {
        ASSERT_EQ(S_OK, m_Dev->BeginScene());
        sheet->PreLoad();
        ASSERT_EQ(S_OK, m_Dev->EndScene());
        NextFrame();
    }
    EXPECT_EQ(0, Made(idle)) << "on screen at the eviction, not drawn since its first frame";
    EXPECT_EQ(decoded, qmgl::AsFlatGL(sheet)->upload) << "brought in every frame, never given up";
    EXPECT_EQ(expected, Picture(sheet, kWindowFx));
    sheet->Release();
    idle->Release();
    reference->Release();
}

TEST_F(D3D9Texture, PicturesOnScreenAtAnEvictionGoSoonAfterTheirLastDraw) {
    // `shown` is drawn in the scene before the eviction (the loading screen
    // over a level's start), `fresh` only after it; both in a few frames
    // after it, then neither. `shown` gives its pixels up after a quarter
    // second without a draw; `fresh` keeps them until a whole 2 s period has
    // gone by without it.
    const std::string png = PatternPng();
    IDirect3DTexture9* shown = Load(png);
    IDirect3DTexture9* fresh = Load(png);
    ASSERT_TRUE(shown && fresh);
    ASSERT_EQ(S_OK, m_Dev->BeginScene());
    const std::vector<D3DCOLOR> before = Picture(shown, kWindowFx);
    ASSERT_EQ(S_OK, m_Dev->EndScene());
    ASSERT_EQ(S_OK, m_Dev->EvictManagedResources());
    auto frame = [&](bool draw) {
        ASSERT_EQ(S_OK, m_Dev->BeginScene());
        if (draw) {
            Picture(shown, kWindowFx);
            Picture(fresh, kWindowFx);
        }
        ASSERT_EQ(S_OK, m_Dev->EndScene());
        NextFrame();
    };
    const DWORD evicted = timeGetTime();
    for (int i = 0; i < 3; i++) frame(true);
    ASSERT_EQ(1, Made(shown));
    ASSERT_EQ(1, Made(fresh));
    // Looked at every quarter second: one look sees it drawn in its period,
    // the next one not, so it goes within half a second, long before the
    // first whole period ends.
    while (timeGetTime() - evicted <= 500 + kFrameMs) frame(false);
    EXPECT_EQ(0, Made(shown)) << "on screen at the eviction, not drawn since";
    EXPECT_EQ(1, Made(fresh)) << "not on screen at the eviction";
    EXPECT_EQ(before, Picture(shown, kWindowFx));
    shown->Release();
    fresh->Release();
}

TEST_F(D3D9Texture, APictureWhosePixelsAreCutIsRefusedWhenLoaded) {
    // A sound header with a cut data stream: the whole file is checked when
    // the texture is made, though its pixels are decoded only when drawn.
    std::string png = PatternPng();
    png.resize(png.size() / 2);
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(D3DXERR_INVALIDDATA,
              D3DXCreateTextureFromFileInMemoryEx(m_Dev, png.data(), (UINT)png.size(), D3DX_DEFAULT, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                  D3DX_DEFAULT, 0, nullptr, nullptr, &t));
    EXPECT_EQ(nullptr, t);
}

}  // namespace
