// What a level's background layers cost the OpenGL device, layer by layer
// and drawn in other ways, on the real device under an X server:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/release/tests/platform/bench_layers [frames] [rounds]
//
// Each variant draws its layer the way the level screen does (the two
// tile windows of a layer, with the engine's window rule, in one indexed
// draw through the window effect's stage states), clears and presents, for
// a number of frames, in rounds that take every variant in turn (so that
// the load of a shared machine falls on all alike); printed is the median
// over the rounds of the CPU of all threads (the GL driver's rasterizer
// threads too) per frame, less that of an empty frame. The
// variants that change the picture (no filtering, no blending) are there
// to say where the time goes, not as ways to draw; the sky shaded at every
// draw is the opaque sky as drawn before it became a copy of its picture.
// A timing, never a test.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics/D3D9.h"
#include "platform/graphics/D3DX9.h"
#include "tests/platform/TestWindow.h"
#include "tests/platform/graphics/TestDevice.h"

namespace {

struct Vertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};

double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

IDirect3DTexture9* Load(IDirect3DDevice9* dev, const char* name) {
    std::ifstream in(std::string(QM_SOURCE_DIR) + "/data/textures/" + name, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    IDirect3DTexture9* t = nullptr;
    if (bytes.empty() || D3DXCreateTextureFromFileInMemory(dev, bytes.data(), (UINT)bytes.size(), &t) != S_OK) {
        std::fprintf(stderr, "can't load %s\n", name);
        std::exit(1);
    }
    return t;
}

// A layer: its picture, the windows' row, size and texture size, and the
// scroll position of its first tile (the second stands 1023 further on).
struct Layer {
    const char* picture;
    int y, width, height, texWidth, texHeight, x;
};

// Both tiles' quads as the engine builds them (far edges at width - 1).
void Tiles(const Layer& l, DWORD colour, std::vector<Vertex>& v, std::vector<WORD>& indices) {
    for (int x : {l.x, l.x + 1023}) {
        const float left = x - 0.5f, right = x + l.width - 1.5f, top = l.y - 0.5f, bottom = l.y + l.height - 1.5f;
        const float u = (float)l.width / l.texWidth, vv = (float)l.height / l.texHeight;
        const WORD base = (WORD)v.size();
        v.push_back({left, top, 1, 1, colour, 0, 0});
        v.push_back({right, top, 1, 1, colour, u, 0});
        v.push_back({right, bottom, 1, 1, colour, u, vv});
        v.push_back({left, bottom, 1, 1, colour, 0, vv});
        for (WORD i : {0, 2, 1, 0, 3, 2}) indices.push_back((WORD)(base + i));
    }
}

struct Variant {
    const char* what;
    int layer;  // -1: nothing drawn
    DWORD filter;
    bool blend, indexed;
    DWORD colour = 0xFFFFFFFF;
    bool ownShader = false;  // a pixel shader that only samples the texture
    bool shaded = false;     // opaque rectangles shaded at every draw, not copied
};

// An effect whose pixel shader is the texture alone (no stage states).
const char* const kTextureOnlyFx = R"(texture tex0;
technique T { pass P {
    Texture[0] = tex0;
    AlphaBlendEnable = false;
    PixelShader = glsl { void main() { oColor = texture(Sampler0, vTex0); } };
} }
)";

// The window effect's states (window.fx): texture times diffuse, blended by
// source alpha, linear and clamped.
void SetWindowStages(IDirect3DDevice9* dev) {
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
}

// Level 1's set, at a scroll position where both tiles of each layer are
// on screen.
const Layer kLayers[] = {{"back_far0.png", 0, 1024, 480, 1024, 512, -424},
                         {"back_mid0.png", 40, 1024, 256, 1024, 512, -608},
                         {"back_near0.png", 360, 1024, 120, 1024, 128, -774}};

const Variant kVariants[] = {
    {"clear and present only", -1, D3DTEXF_LINEAR, true, true},
    {"sky, as drawn (a copy of its picture)", 0, D3DTEXF_LINEAR, true, true},
    {"sky, shaded at every draw", 0, D3DTEXF_LINEAR, true, true, 0xFFFFFFFF, false, true},
    {"sky, point sampled", 0, D3DTEXF_POINT, true, true},
    {"sky, with a colour term (vertices not white)", 0, D3DTEXF_LINEAR, true, true, 0xFFFFFFFE},
    {"sky, an effect's shader of the texture alone", 0, D3DTEXF_LINEAR, true, true, 0xFFFFFFFF, true},
    {"sky, the same, point sampled", 0, D3DTEXF_POINT, true, true, 0xFFFFFFFF, true},
    {"middle band, as drawn (clear cells left out)", 1, D3DTEXF_LINEAR, true, true},
    {"middle band, whole (no cell left out)", 1, D3DTEXF_LINEAR, true, false},
    {"near strip, as drawn (an eighth clear: drawn whole)", 2, D3DTEXF_LINEAR, true, true},
    {"near strip, whole from user memory", 2, D3DTEXF_LINEAR, true, false},
    {"near strip, point sampled", 2, D3DTEXF_POINT, true, true},
    {"near strip, not blended", 2, D3DTEXF_LINEAR, false, true},
    {"near strip, with a colour term", 2, D3DTEXF_LINEAR, true, true, 0xFFFFFFFE},
};

// An effect set up to draw with its own pixel shader, or null.
ID3DXEffect* BeginTextureOnly(IDirect3DDevice9* dev, IDirect3DTexture9* texture) {
    ID3DXEffect* fx = nullptr;
    D3DXCreateEffect(dev, kTextureOnlyFx, (UINT)std::strlen(kTextureOnlyFx), nullptr, nullptr, 0, nullptr, &fx,
                     nullptr);
    D3DXHANDLE t = nullptr;
    if (!fx || fx->FindNextValidTechnique(nullptr, &t) != S_OK) {
        if (fx) fx->Release();
        return nullptr;
    }
    fx->SetTechnique(t);
    fx->SetTexture("tex0", texture);
    UINT passes = 0;
    fx->Begin(&passes, 0);
    fx->BeginPass(0);
    return fx;
}

// The CPU of all threads per frame of one variant, in ms (negative when it
// cannot be drawn).
double TimeVariant(IDirect3DDevice9* dev, const Variant& v, IDirect3DTexture9* const textures[3],
                   IDirect3DVertexBuffer9* vb, IDirect3DIndexBuffer9* ib, int frames) {
    std::vector<Vertex> vertices, flat;
    std::vector<WORD> indices;
    if (v.layer >= 0) Tiles(kLayers[v.layer], v.colour, vertices, indices);
    void* p = nullptr;
    if (!vertices.empty()) {
        vb->Lock(0, 0, &p, 0);
        std::memcpy(p, vertices.data(), vertices.size() * sizeof(Vertex));
        vb->Unlock();
        ib->Lock(0, 0, &p, 0);
        std::memcpy(p, indices.data(), indices.size() * 2);
        ib->Unlock();
    }
    for (WORD i : indices) flat.push_back(vertices[i]);
    dev->SetTexture(0, v.layer >= 0 ? textures[v.layer] : nullptr);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, v.filter);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, v.filter);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, v.blend);
    PlatformSetDrawCopies(dev, !v.shaded);
    ID3DXEffect* fx = v.ownShader ? BeginTextureOnly(dev, textures[v.layer]) : nullptr;
    if (v.ownShader && !fx) return -1.0;
    double start = 0;
    for (int f = -20; f < frames; f++) {
        if (f == 0) start = CpuSeconds();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        if (v.layer >= 0 && v.indexed) {
            dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
            dev->SetIndices(ib);
            dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, (UINT)vertices.size(), 0, 4);
        } else if (v.layer >= 0) {
            dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 4, flat.data(), sizeof(Vertex));
        }
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }
    const double ms = (CpuSeconds() - start) / frames * 1000.0;
    if (fx) {
        fx->EndPass();
        fx->End();
        fx->Release();
        dev->SetPixelShader(nullptr);
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    HWND window = testwindow::Open();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* dev = d3d9test::MakeDevice(d3d, window);
    if (!dev) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }
    IDirect3DTexture9* textures[3];
    for (int i = 0; i < 3; i++) textures[i] = Load(dev, kLayers[i].picture);
    SetWindowStages(dev);
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    dev->CreateVertexBuffer(8 * sizeof(Vertex), D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_MANAGED, &vb, nullptr);
    dev->CreateIndexBuffer(12 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    const size_t count = sizeof kVariants / sizeof kVariants[0];
    std::vector<std::vector<double>> costs(count);
    for (int round = 0; round < rounds; round++)
        for (size_t k = 0; k < count; k++) costs[k].push_back(TimeVariant(dev, kVariants[k], textures, vb, ib, frames));
    auto median = [](std::vector<double> x) {
        std::sort(x.begin(), x.end());
        return x[x.size() / 2];
    };
    const double empty = median(costs[0]);
    for (size_t k = 0; k < count; k++) {
        const double perFrame = median(costs[k]);
        std::printf("%-52s %6.3f ms CPU per frame%s\n", kVariants[k].what, k == 0 ? perFrame : perFrame - empty,
                    k == 0 ? "" : " beyond the empty frame");
    }
    unsigned copied = 0, made = 0;
    PlatformGetDrawCopies(dev, &copied, &made);
    std::printf("rectangles drawn as copies %u, pictures made for them %u\n", copied, made);
    for (IDirect3DTexture9* t : textures) t->Release();
    vb->Release();
    ib->Release();
    dev->Release();
    d3d->Release();
    DestroyWindow(window);
    return 0;
}
