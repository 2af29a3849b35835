// The GLSL side of the OpenGL device: the text wrapped around every vertex
// and pixel shader (effects' and fixed-function), the fixed-function stages,
// the translation of texture-stage operations, and linked programs with
// their uniform locations. Internal to the platform layer.
#pragma once
#include <map>
#include <string>

#include "platform/D3D9GL.h"

namespace qmgl {

extern const char* const kVertexPrelude;
extern const char* const kVertexEpilogue;
extern const char* const kPixelPrelude;
extern const char* const kPixelEpilogue;
extern const char* const kFixedVertex;
extern const char* const kFixedPixel;

struct Program {
    GLuint id = 0;
    bool fixedVertex = false, fixedPixel = false;
    // Keyed by the address of the (literal) name.
    std::map<const char*, GLint> locations;
    GLint Loc(const char* name) {
        auto it = locations.find(name);
        if (it != locations.end()) return it->second;
        GLint l = glGetUniformLocation(id, name);
        locations[name] = l;
        return l;
    }
};

// GLSL for one texture-stage argument (D3DTA_*) and operation (D3DTOP_*).
std::string StageArg(DWORD a, int stage);
std::string StageOp(DWORD op, const std::string& a0, const std::string& a1, const std::string& a2);
// Which arguments an operation reads: bit 0 = arg0, 1 = arg1, 2 = arg2.
int OpArgs(DWORD op);

}  // namespace qmgl
