// The GLSL side of the OpenGL device: the text wrapped around every vertex
// and pixel shader (effects' and fixed-function), the fixed-function stages,
// the translation of texture-stage operations, and linked programs with
// their uniform locations. Internal to the platform layer.
#pragma once
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/graphics/D3D9GL.h"

namespace qmgl {

extern const char* const kVertexPrelude;
extern const char* const kVertexEpilogue;
extern const char* const kPixelPrelude;
extern const char* const kPixelEpilogue;
extern const char* const kPixelAlphaTestEpilogue;
extern const char* const kFixedVertex;
extern const char* const kFixedPixel;

struct Program {
    GLuint id = 0;
    bool fixedVertex = false, fixedPixel = false;
    // The fixed pixel stage generic over its stage states (the fallback
    // when a generated one does not compile) reads them as uniforms.
    bool genericPixel = false;
    // A uniform's location and the bytes last sent to it: uniforms belong
    // to the program, so a value survives switches to other programs.
    struct Uniform {
        GLint location = -1;
        std::vector<unsigned char> sent;
    };
    // Keyed by the name's text, not its address: the same literal in two
    // source files may sit at two addresses (unmerged constants in an
    // unoptimised or sanitized build), and two records of one uniform
    // would each believe their own last value is what the program holds.
    std::map<std::string, Uniform, std::less<>> uniforms;
    Uniform& Find(const char* name) {
        auto it = uniforms.find(name);
        if (it != uniforms.end()) return it->second;
        Uniform& u = uniforms.emplace(name, Uniform{}).first->second;
        u.location = glGetUniformLocation(id, name);
        return u;
    }
    GLint Loc(const char* name) { return Find(name).location; }
    // The location when the value differs from what the program holds
    // (remembering it as sent), -1 when there is nothing to send.
    GLint Changed(const char* name, const void* value, size_t bytes) {
        Uniform& u = Find(name);
        if (u.location < 0) return -1;
        const unsigned char* v = static_cast<const unsigned char*>(value);
        if (u.sent.size() == bytes && std::memcmp(u.sent.data(), v, bytes) == 0) return -1;
        u.sent.assign(v, v + bytes);
        return u.location;
    }
};

// GLSL for one texture-stage argument (D3DTA_*) and operation (D3DTOP_*).
std::string StageArg(DWORD a, int stage, bool whiteDiffuse = false);
std::string StageOp(DWORD op, const std::string& a0, const std::string& a1, const std::string& a2);
// Which arguments an operation reads: bit 0 = arg0, 1 = arg1, 2 = arg2.
int OpArgs(DWORD op);

// Whole shader texts: a vertex body (with preprocessor definitions) and a
// pixel body with or without the alpha test.
std::string VertexText(const std::string& body, const char* defines = "");
std::string PixelText(const std::string& body, bool alphaTest);
// The definitions that pick the fixed vertex stage's case.
const char* FixedVertexDefines(bool preTransformed, bool lighting);

// A fixed-function pixel program is generated for exactly the states it
// depends on: per enabled stage (up to the first disabled colour operation)
// its operations, arguments, result, coordinate set and texture kind
// (0 none, 1 2-D, 2 cube; plus 4 when its samples lie within 0..1), then the specular add, the alpha test and
// whether the draw's diffuse colour is opaque white at every vertex (then
// the program reads no diffuse colour: the rasterizer interpolates one
// input less, and a texture times white is the texture itself).
constexpr int kStageKeyWords = 11;
void MakeFixedPixelKey(const DWORD (*tss)[D3D_TSS_COUNT], const int kinds[4], bool specular, bool alphaTest,
                       bool whiteDiffuse, std::vector<DWORD>& key);
std::string FixedPixelSource(const std::vector<DWORD>& key);

}  // namespace qmgl
