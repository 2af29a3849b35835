// GLSL texts and the translation of fixed-function stage states.
#include "platform/graphics/D3D9FixedFunction.h"

#include <algorithm>
#include <vector>

namespace qmgl {

const char* const kVertexPrelude = R"(#version 330 core
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inDiffuse;
layout(location = 3) in vec4 inSpecular;
layout(location = 4) in vec2 inTex0;
layout(location = 5) in vec2 inTex1;
out vec4 vDiffuse;
out vec4 vSpecular;
out vec2 vTex0;
out vec2 vTex1;
out vec3 vNormal;
out vec3 vView;
uniform vec4 qm_Viewport;
uniform float qm_TargetFlip;
uniform vec4 qm_VC[256];
vec4 mul(vec4 v, mat4 m) { return m * v; }
vec4 mul(mat4 m, vec4 v) { return v * m; }
vec3 mul(vec3 v, mat3 m) { return m * v; }
vec3 mul(mat3 m, vec3 v) { return v * m; }
#define main qm_main
#line 1
)";

// Worked example for the x shift: with qm_Viewport.z = 800, one pixel spans 2/800 of NDC, so
// adding w/800 moves the vertex by half a pixel. For depth, z = 0 becomes -w and z = w stays w.
const char* const kVertexEpilogue = R"(
#undef main
void main()
{
    qm_main();
    // Direct3D clip space to GL: the half-pixel centre offset, depth 0..w
    // to -w..w, and rows top first in textures (qm_TargetFlip 1) or bottom
    // first in the window (-1).
    gl_Position.x += gl_Position.w / qm_Viewport.z;
    gl_Position.y = qm_TargetFlip * (gl_Position.w / qm_Viewport.w - gl_Position.y);
    gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;
}
)";

// Declares both 2-D and cube samplers for slots 0 to 7, so any body, whether effect or fixed, can
// name either kind. The main rename works as it does in the vertex prelude.
const char* const kPixelPrelude = R"(#version 330 core
in vec4 vDiffuse;
in vec4 vSpecular;
in vec2 vTex0;
in vec2 vTex1;
in vec3 vNormal;
in vec3 vView;
out vec4 oColor;
uniform vec4 qm_PC[256];
uniform sampler2D Sampler0;
uniform sampler2D Sampler1;
uniform sampler2D Sampler2;
uniform sampler2D Sampler3;
uniform sampler2D Sampler4;
uniform sampler2D Sampler5;
uniform sampler2D Sampler6;
uniform sampler2D Sampler7;
uniform samplerCube CubeSampler0;
uniform samplerCube CubeSampler1;
uniform samplerCube CubeSampler2;
uniform samplerCube CubeSampler3;
uniform samplerCube CubeSampler4;
uniform samplerCube CubeSampler5;
uniform samplerCube CubeSampler6;
uniform samplerCube CubeSampler7;
vec4 mul(vec4 v, mat4 m) { return m * v; }
vec4 mul(mat4 m, vec4 v) { return v * m; }
#define main qm_main
#line 1
)";

// Without the alpha test, the body's colour is written unchanged.
const char* const kPixelEpilogue = R"(
#undef main
void main()
{
    qm_main();
}
)";

// The alpha test, only in programs drawn with it on.
const char* const kPixelAlphaTestEpilogue = R"(
#undef main
uniform int qm_AlphaFunc;
uniform int qm_AlphaRef;
bool qm_Compare(int func, int a, int ref)
{
    if (func == 1) return false;
    if (func == 2) return a < ref;
    if (func == 3) return a == ref;
    if (func == 4) return a <= ref;
    if (func == 5) return a > ref;
    if (func == 6) return a != ref;
    if (func == 7) return a >= ref;
    return true;
}
void main()
{
    qm_main();
    if (!qm_Compare(qm_AlphaFunc, int(clamp(oColor.a, 0.0, 1.0) * 255.0 + 0.5), qm_AlphaRef))
        discard;
}
)";

// The fixed-function vertex stage: transforms and lighting, or
// pre-transformed pixel positions; compiled for each of the three cases
// (QM_PRETRANSFORMED, QM_LIGHTING) so that none runs another's code.
const char* const kFixedVertex = R"(
uniform int qm_PreTransformed;
uniform int qm_HasNormal;
uniform int qm_HasDiffuse;
uniform int qm_HasSpecular;
uniform mat4 qm_World;
uniform mat4 qm_View;
uniform mat4 qm_Projection;
uniform int qm_Lighting;
uniform int qm_NormalizeNormals;
uniform int qm_ColorVertex;
uniform ivec4 qm_MaterialSource; // diffuse, ambient, specular, emissive
uniform int qm_SpecularEnable;
uniform vec4 qm_GlobalAmbient;
uniform vec4 qm_MatDiffuse;
uniform vec4 qm_MatAmbient;
uniform vec4 qm_MatSpecular;
uniform vec4 qm_MatEmissive;
uniform float qm_MatPower;
uniform int qm_LightCount;
uniform int qm_LightType[8];
uniform vec4 qm_LightDiffuse[8];
uniform vec4 qm_LightSpecular[8];
uniform vec4 qm_LightAmbient[8];
uniform vec3 qm_LightPosition[8];   // camera space
uniform vec3 qm_LightDirection[8];  // camera space
uniform vec4 qm_LightAtten[8];      // range, a0, a1, a2

vec4 qm_Source(int source, vec4 material, vec4 diffuse, vec4 specular)
{
    if (qm_ColorVertex != 0) {
        if (source == 1 && qm_HasDiffuse != 0) return diffuse;
        if (source == 2 && qm_HasSpecular != 0) return specular;
    }
    return material;
}

void main()
{
    vec4 diffuse = qm_HasDiffuse != 0 ? inDiffuse : vec4(1.0);
    vec4 specular = qm_HasSpecular != 0 ? inSpecular : vec4(0.0);
    vTex0 = inTex0;
    vTex1 = inTex1;
#if QM_PRETRANSFORMED
    {
        float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;
        vec2 ndc = vec2((inPosition.x - qm_Viewport.x) / qm_Viewport.z * 2.0 - 1.0,
                        1.0 - (inPosition.y - qm_Viewport.y) / qm_Viewport.w * 2.0);
        gl_Position = vec4(ndc * w, inPosition.z * w, w);
        vDiffuse = diffuse;
        vSpecular = specular;
        vNormal = vec3(0.0);
        vView = vec3(0.0);
    }
#else
    vec4 world = mul(vec4(inPosition.xyz, 1.0), qm_World);
    vec4 view = mul(world, qm_View);
    gl_Position = mul(view, qm_Projection);
    vec3 n = qm_HasNormal != 0 ? mat3(qm_View) * (mat3(qm_World) * inNormal) : vec3(0.0);
    if (length(n) > 0.0) n = normalize(n);
    vNormal = n;
    vView = view.xyz;
#if !QM_LIGHTING
    vDiffuse = diffuse;
    vSpecular = specular;
#else
    vec4 md = qm_Source(qm_MaterialSource.x, qm_MatDiffuse, diffuse, specular);
    vec4 ma = qm_Source(qm_MaterialSource.y, qm_MatAmbient, diffuse, specular);
    vec4 ms = qm_Source(qm_MaterialSource.z, qm_MatSpecular, diffuse, specular);
    vec4 me = qm_Source(qm_MaterialSource.w, qm_MatEmissive, diffuse, specular);
    vec3 colour = me.rgb + qm_GlobalAmbient.rgb * ma.rgb;
    vec3 spec = vec3(0.0);
    vec3 toEye = -normalize(view.xyz);
    for (int i = 0; i < 8; i++) {
        if (i >= qm_LightCount) break;
        vec3 l;
        float atten = 1.0;
        if (qm_LightType[i] == 3) {
            l = -normalize(qm_LightDirection[i]);
        } else {
            vec3 d = qm_LightPosition[i] - view.xyz;
            float dist = length(d);
            if (dist > qm_LightAtten[i].x) continue;
            l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);
            float f = qm_LightAtten[i].y + qm_LightAtten[i].z * dist + qm_LightAtten[i].w * dist * dist;
            atten = f > 0.0 ? 1.0 / f : 1.0;
        }
        float nl = max(dot(n, l), 0.0);
        colour += atten * (qm_LightAmbient[i].rgb * ma.rgb + qm_LightDiffuse[i].rgb * md.rgb * nl);
        if (qm_SpecularEnable != 0 && nl > 0.0) {
            vec3 h = normalize(l + toEye);
            spec += atten * qm_LightSpecular[i].rgb * ms.rgb * pow(max(dot(n, h), 0.0), qm_MatPower);
        }
    }
    vDiffuse = vec4(clamp(colour, 0.0, 1.0), md.a);
    vSpecular = vec4(clamp(spec, 0.0, 1.0), ms.a);
#endif
#endif
}
)";

// The fixed-function pixel stage: four texture stages, specular add.
const char* const kFixedPixel = R"(
uniform ivec4 qm_ColorOp;
uniform ivec4 qm_ColorArg0;
uniform ivec4 qm_ColorArg1;
uniform ivec4 qm_ColorArg2;
uniform ivec4 qm_AlphaOp;
uniform ivec4 qm_AlphaArg0;
uniform ivec4 qm_AlphaArg1;
uniform ivec4 qm_AlphaArg2;
uniform ivec4 qm_ResultArg;
uniform ivec4 qm_TexKind;     // 0 none, 1 2-D, 2 cube
uniform ivec4 qm_TexCoord;
uniform vec4 qm_TextureFactor;
uniform vec4 qm_StageConstant[4];
uniform int qm_SpecularAdd;

vec4 qm_Sample(int stage, vec2 uv, vec3 dir)
{
    int kind = qm_TexKind[stage];
    if (kind == 0) return vec4(0.0, 0.0, 0.0, 1.0);
    if (stage == 0) return kind == 1 ? texture(Sampler0, uv) : texture(CubeSampler0, dir);
    if (stage == 1) return kind == 1 ? texture(Sampler1, uv) : texture(CubeSampler1, dir);
    if (stage == 2) return kind == 1 ? texture(Sampler2, uv) : texture(CubeSampler2, dir);
    return kind == 1 ? texture(Sampler3, uv) : texture(CubeSampler3, dir);
}

vec4 qm_Arg(int a, int stage, vec4 current, vec4 tex, vec4 temp)
{
    int which = a & 15;
    vec4 v;
    if (which == 0) v = vDiffuse;
    else if (which == 1) v = current;
    else if (which == 2) v = tex;
    else if (which == 3) v = qm_TextureFactor;
    else if (which == 4) v = vSpecular;
    else if (which == 5) v = temp;
    else v = qm_StageConstant[stage];
    if ((a & 16) != 0) v = vec4(1.0) - v;
    if ((a & 32) != 0) v = vec4(v.a);
    return v;
}

vec4 qm_Op(int op, vec4 a0, vec4 a1, vec4 a2, vec4 diffuse, vec4 tex, vec4 current)
{
    if (op == 2) return a1;
    if (op == 3) return a2;
    if (op == 4) return a1 * a2;
    if (op == 5) return a1 * a2 * 2.0;
    if (op == 6) return a1 * a2 * 4.0;
    if (op == 7) return a1 + a2;
    if (op == 8) return a1 + a2 - 0.5;
    if (op == 9) return (a1 + a2 - 0.5) * 2.0;
    if (op == 10) return a1 - a2;
    if (op == 11) return a1 + a2 - a1 * a2;
    if (op == 12) return mix(a2, a1, diffuse.a);
    if (op == 13) return mix(a2, a1, tex.a);
    if (op == 14) return mix(a2, a1, qm_TextureFactor.a);
    if (op == 16) return mix(a2, a1, current.a);
    if (op == 24) return vec4(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0));
    if (op == 25) return a0 + a1 * a2;
    if (op == 26) return mix(a2, a1, a0);
    return a1;
}

void main()
{
    vec4 current = vDiffuse;
    vec4 temp = vec4(0.0);
    for (int s = 0; s < 4; s++) {
        if (qm_ColorOp[s] == 1) break;
        vec2 uv = qm_TexCoord[s] == 1 ? vTex1 : vTex0;
        vec3 dir = length(vNormal) > 0.0 ? reflect(normalize(vView), normalize(vNormal)) : vec3(uv * 2.0 - 1.0, 1.0);
        vec4 tex = qm_Sample(s, uv, dir);
        vec4 c0 = qm_Arg(qm_ColorArg0[s], s, current, tex, temp);
        vec4 c1 = qm_Arg(qm_ColorArg1[s], s, current, tex, temp);
        vec4 c2 = qm_Arg(qm_ColorArg2[s], s, current, tex, temp);
        vec3 rgb = clamp(qm_Op(qm_ColorOp[s], c0, c1, c2, vDiffuse, tex, current).rgb, 0.0, 1.0);
        float alpha = current.a;
        if (qm_AlphaOp[s] != 1) {
            vec4 x0 = qm_Arg(qm_AlphaArg0[s], s, current, tex, temp);
            vec4 x1 = qm_Arg(qm_AlphaArg1[s], s, current, tex, temp);
            vec4 x2 = qm_Arg(qm_AlphaArg2[s], s, current, tex, temp);
            alpha = clamp(qm_Op(qm_AlphaOp[s], x0, x1, x2, vDiffuse, tex, current).a, 0.0, 1.0);
        }
        if ((qm_ResultArg[s] & 15) == 5) temp = vec4(rgb, alpha);
        else current = vec4(rgb, alpha);
    }
    if (qm_SpecularAdd != 0) current.rgb = clamp(current.rgb + vSpecular.rgb, 0.0, 1.0);
    oColor = current;
}
)";

// Returns the shader name on success. On failure it returns 0, deletes the shader and puts the
// driver's message in log; log is left untouched on success.
GLuint CompileShader(GLenum type, const std::string& source, std::string& log) {
    GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // At least one byte is allocated, so data() is writable even when the driver reports an
        // empty log.
        std::string text2(std::max(1, len), '\0');
        glGetShaderInfoLog(s, len, nullptr, text2.data());
        // Assigning through c_str() cuts the text at the first NUL, which drops the terminator and
        // any unused padding.
        log = text2.c_str();
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// The constant that stands for a diffuse colour known to be opaque white.
const char* const kWhite = "vec4(1.0)";

// Returns GLSL text for one argument, using the same names as the generic stage's qm_Arg. For
// example, D3DTA_TEXTURE | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE gives "vec4(((vec4(1.0) -
// tex)).a)": the complement is applied before the replicate.
std::string StageArg(DWORD a, int stage, bool whiteDiffuse) {
    static const char* const base[] = {"vDiffuse", "current", "tex", "qm_TextureFactor", "vSpecular", "temp"};
    DWORD which = a & D3DTA_SELECTMASK;
    // Select values 0 to 5 index the table; 6 (D3DTA_CONSTANT) and any higher select value read
    // this stage's constant.
    std::string x = which < 6 ? base[which] : "qm_StageConstant[" + std::to_string(stage) + "]";
    // When no modifier follows, the argument text stays exactly kWhite, which is what StageOp's
    // MODULATE case compares against.
    if (which == D3DTA_DIFFUSE && whiteDiffuse) x = kWhite;
    if (a & D3DTA_COMPLEMENT) x = "(vec4(1.0) - " + x + ")";
    if (a & D3DTA_ALPHAREPLICATE) x = "vec4((" + x + ").a)";
    return x;
}

// Mirrors qm_Op in kFixedPixel operation by operation, but as text. Any unknown operation yields
// arg1, as qm_Op does. The SELECT cases return the argument text bare, so FixedPixelSource can
// recognise a result that is exactly "tex".
std::string StageOp(DWORD op, const std::string& a0, const std::string& a1, const std::string& a2) {
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE:
        // Times white is the value itself, to the last bit.
        if (a2 == kWhite) return a1;
        // Only an exact textual match is caught; a complemented or replicated white argument is
        // multiplied normally.
        if (a1 == kWhite) return a2;
        return "(" + a1 + " * " + a2 + ")";
    case D3DTOP_MODULATE2X: return "(" + a1 + " * " + a2 + " * 2.0)";
    case D3DTOP_MODULATE4X: return "(" + a1 + " * " + a2 + " * 4.0)";
    case D3DTOP_ADD: return "(" + a1 + " + " + a2 + ")";
    case D3DTOP_ADDSIGNED: return "(" + a1 + " + " + a2 + " - 0.5)";
    case D3DTOP_ADDSIGNED2X: return "((" + a1 + " + " + a2 + " - 0.5) * 2.0)";
    case D3DTOP_SUBTRACT: return "(" + a1 + " - " + a2 + ")";
    case D3DTOP_ADDSMOOTH: return "(" + a1 + " + " + a2 + " - " + a1 + " * " + a2 + ")";
    // mix(a2, a1, f) is a1 * f + a2 * (1 - f), so arg1 gets the alpha weight.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", vDiffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", qm_TextureFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", current.a)";
    case D3DTOP_DOTPRODUCT3:
        // Each colour is recentred to -0.5 to 0.5 before the dot product. For example, a1 = a2 =
        // (1, 0.5, 0.5) gives 0.25 * 0.25 * 4 = 0.25 in all four channels.
        return "vec4(clamp(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5), 0.0, 1.0))";
    case D3DTOP_MULTIPLYADD: return "(" + a0 + " + " + a1 + " * " + a2 + ")";
    // Here arg0 is the weight: with a0 = 1 the result is arg1, and with a0 = 0 it is arg2.
    case D3DTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: return a1;
    }
}

// Which arguments an operation reads: bit 0 = arg0, 1 = arg1, 2 = arg2.
int OpArgs(DWORD op) {
    // The default of 6 (arg1 and arg2) covers every two-argument operation and any unknown value.
    // The only three-argument operations are MULTIPLYADD and LERP.
    switch (op) {
    case D3DTOP_SELECTARG1: return 2;
    case D3DTOP_SELECTARG2: return 4;
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP: return 7;
    default: return 6;
    }
}

// Builds the text as prelude, then defines, then body, then epilogue. Defines must come before the
// rename of main, or they would shift the body's line numbers away from 1.
std::string VertexText(const std::string& body, const char* defines) {
    std::string text = kVertexPrelude;
    // The prelude ends on "#line 1": definitions go before it.
    text.insert(text.rfind("#define main"), defines);
    return text + body + kVertexEpilogue;
}

// Only the choice of epilogue differs between programs with and without the alpha test.
std::string PixelText(const std::string& body, bool alphaTest) {
    return std::string(kPixelPrelude) + body + (alphaTest ? kPixelAlphaTestEpilogue : kPixelEpilogue);
}

// A pre-transformed draw always gets QM_LIGHTING 0, because that branch computes no lighting. The
// three strings lead to three separately compiled fixed vertex programs.
const char* FixedVertexDefines(bool preTransformed, bool lighting) {
    if (preTransformed) return "#define QM_PRETRANSFORMED 1\n#define QM_LIGHTING 0\n";
    return lighting ? "#define QM_PRETRANSFORMED 0\n#define QM_LIGHTING 1\n"
                    : "#define QM_PRETRANSFORMED 0\n#define QM_LIGHTING 0\n";
}

namespace {
// The ten states stored per stage. Their order fixes the offsets FlushPixelSource uses: st[0]
// colour op, st[1..3] colour args, st[4] alpha op, st[5..7] alpha args, st[8] result, st[9]
// coordinate index. The eleventh word, st[10], is the texture kind that MakeFixedPixelKey appends.
const D3DTEXTURESTAGESTATETYPE kKeyStates[kStageKeyWords - 1] = {
    D3DTSS_COLOROP,  D3DTSS_COLORARG0, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP,
    D3DTSS_ALPHAARG0, D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_RESULTARG, D3DTSS_TEXCOORDINDEX};
}  // namespace

// Builds the key as 11 words for each stage up to the first disabled colour operation, followed by
// three flags. For example, two enabled stages give 2 * 11 + 3 = 25 words. States of stages after
// the first disabled one never enter the key, so they cannot split the cache.
void MakeFixedPixelKey(const DWORD (*tss)[D3D_TSS_COUNT], const int kinds[4], bool specular, bool alphaTest,
                       bool whiteDiffuse, std::vector<DWORD>& key) {
    key.clear();
    for (int s = 0; s < 4; s++) {
        if (tss[s][D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        for (D3DTEXTURESTAGESTATETYPE k : kKeyStates) key.push_back(tss[s][k]);
        key.push_back((DWORD)kinds[s]);
    }
    // The three flags sit at size - 3, size - 2 and size - 1. FixedPixelSource reads the first and
    // last; the alpha test flag still separates keys, because the alpha test changes the epilogue.
    key.push_back(specular ? 1 : 0);
    key.push_back(alphaTest ? 1 : 0);
    key.push_back(whiteDiffuse ? 1 : 0);
}

// Expects a key built by MakeFixedPixelKey. The stage count comes back as (size - 3) / 11, so a
// 25-word key gives 2 stages. Each stage is emitted in its own block so that rgb, alpha and dir
// can be declared again in the next one. The text declares qm_TextureFactor and qm_StageConstant
// itself, because the prelude does not.
std::string FixedPixelSource(const std::vector<DWORD>& key) {
    const int stages = (int)(key.size() - 3) / kStageKeyWords;
    const bool specular = key[key.size() - 3] != 0, white = key[key.size() - 1] != 0;
    std::string src = "uniform vec4 qm_TextureFactor;\nuniform vec4 qm_StageConstant[4];\nvoid main()\n{\n"
                      "    vec4 current = " + std::string(white ? kWhite : "vDiffuse") +
                      ";\n    vec4 temp = vec4(0.0);\n    vec4 tex;\n";
    for (int s = 0; s < stages; s++) {
        const DWORD* st = &key[(size_t)s * kStageKeyWords];
        DWORD cop = st[0], aop = st[4];
        DWORD cargs[3] = {st[1], st[2], st[3]};
        DWORD aargs[3] = {st[5], st[6], st[7]};
        const DWORD result = st[8], coord = st[9];
        // Masking with 3 drops the 4 bit (samples within 0 to 1), leaving 0 none, 1 2-D or 2 cube.
        const int kind = (int)st[10] & 3;
        // A stage result that is the sample itself needs no clamp when the
        // sample cannot leave 0..1 (nor does the constant of no texture).
        bool needTex = cop == D3DTOP_BLENDTEXTUREALPHA || aop == D3DTOP_BLENDTEXTUREALPHA;
        // Only the slots the operation actually reads count. For example, MODULATE (mask 6) with
        // arg0 = D3DTA_TEXTURE does not need a sample. Alpha arguments count only when the alpha
        // operation is enabled.
        for (int i = 0; i < 3; i++) {
            if ((OpArgs(cop) >> i & 1) && (cargs[i] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) needTex = true;
            if (aop != D3DTOP_DISABLE && (OpArgs(aop) >> i & 1) && (aargs[i] & D3DTA_SELECTMASK) == D3DTA_TEXTURE)
                needTex = true;
        }
        // The result needs no clamp when no sample is taken, because the constant (0, 0, 0, 1) is
        // already in range, or when the kind carries the within-0-to-1 bit.
        const bool unitTex = !needTex || kind == 0 || (st[10] & 4) != 0;
        std::string n = std::to_string(s);
        // Only coordinate set 1 reads vTex1; every other index reads vTex0, as qm_TexCoord does in
        // the generic stage.
        std::string uv = (coord & 0xffff) == 1 ? "vTex1" : "vTex0";
        src += "    {\n";
        // Skipping the fetch when nothing reads tex saves a texture read. The constant keeps tex
        // defined for any text that still names it.
        if (!needTex || kind == 0) {
            src += "        tex = vec4(0.0, 0.0, 0.0, 1.0);\n";
        } else if (kind == 1) {
            src += "        tex = texture(Sampler" + n + ", " + uv + ");\n";
        } else {
            // The cube direction reflects the view vector about the normal. Without a normal it is
            // built from uv, so uv (0.5, 0.5) gives (0, 0, 1).
            src += "        vec3 dir = length(vNormal) > 0.0 ? reflect(normalize(vView), normalize(vNormal)) : vec3(" +
                   uv + " * 2.0 - 1.0, 1.0);\n        tex = texture(CubeSampler" + n + ", dir);\n";
        }
        std::string c =
            StageOp(cop, StageArg(cargs[0], s, white), StageArg(cargs[1], s, white), StageArg(cargs[2], s, white));
        // A colour result that is exactly "tex" is emitted without a clamp only when unitTex
        // holds; any other expression is clamped to 0 to 1.
        src += unitTex && c == "tex" ? "        vec3 rgb = tex.rgb;\n" : "        vec3 rgb = clamp((" + c + ").rgb, 0.0, 1.0);\n";
        if (aop == D3DTOP_DISABLE) {
            // With the alpha operation disabled, alpha carries over from current, as in the
            // generic stage.
            src += "        float alpha = current.a;\n";
        } else {
            std::string a =
                StageOp(aop, StageArg(aargs[0], s, white), StageArg(aargs[1], s, white), StageArg(aargs[2], s, white));
            src += unitTex && a == "tex" ? "        float alpha = tex.a;\n"
                                         : "        float alpha = clamp((" + a + ").a, 0.0, 1.0);\n";
        }
        // Writing to temp leaves current as it was, so the next stage still sees the previous
        // stage's result.
        src += (result & D3DTA_SELECTMASK) == D3DTA_TEMP ? "        temp = vec4(rgb, alpha);\n"
                                                         : "        current = vec4(rgb, alpha);\n";
        src += "    }\n";
    }
    // The specular add comes after every stage and is clamped, as in kFixedPixel.
    if (specular) src += "    current.rgb = clamp(current.rgb + vSpecular.rgb, 0.0, 1.0);\n";
    src += "    oColor = current;\n}\n";
    return src;
}

}  // namespace qmgl
