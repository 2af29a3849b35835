// The compiled form of an effect file (docs/effects.md); D3DXCreateEffect
// builds one and the effect object runs it. Exposed for the tests and the
// fuzzer of the effect parser.
#pragma once
#include <cstddef>
#include <string>
#include <vector>
#include "platform/graphics/D3D9.h"

enum class FxParamType { Texture, Matrix, Vector, Float, Int, Bool };
enum class FxStateKind { Render, Stage, Sampler, Texture };

struct FxParam {
    std::string name;
    FxParamType type = FxParamType::Float;
    float value[16] = {};
    IDirect3DBaseTexture9* texture = nullptr;
    int reg = -1;  // first constant register of a numeric parameter
};

struct FxState {
    FxStateKind kind = FxStateKind::Render;
    int stage = 0;
    int type = 0;
    DWORD value = 0;
    int param = -1;  // the texture parameter of a Texture[n] state
};

struct FxPass {
    std::string name;
    std::vector<FxState> states;
    std::string vertexCode, pixelCode;
    int vertexLine = 0, pixelLine = 0;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
};

struct FxTechnique {
    std::string name;
    std::vector<FxPass> passes;
    bool valid = true;
};

struct FxProgram {
    std::vector<FxParam> params;
    std::vector<FxTechnique> techniques;
};

// Parses effect text; on failure error holds "line N: what".
bool FxParse(const void* data, size_t size, FxProgram* out, std::string* error);
