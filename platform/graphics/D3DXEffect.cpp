// The effect compiler and runtime: our FX-like language (docs/effects.md)
// compiled into techniques of passes that set device states, with optional
// GLSL stages whose numeric parameters live in constant registers.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "platform/graphics/D3DX9.h"
#include "platform/graphics/D3DXEffect.h"
#include "platform/system/RefCounted.h"

namespace {

// Casts to unsigned char, since std::tolower is undefined for negative char values; used for
// keywords, types, state names and value names, while parameter names are compared as written.
std::string Lower(std::string s) {
    for (char& c : s) c = (char)std::tolower((unsigned char)c);
    return s;
}

// ---- Tokens -----------------------------------------------------------------
struct Token {
    enum Kind { End, Name, Number, Punct, Glsl } kind = End;
    std::string text;
    double number = 0;
    // True for plain decimal digits and for hexadecimal; a '.', an exponent or an 'f' suffix
    // clears it. Stage indexes must have it set.
    bool isInteger = false;
    // The line on which the token starts; Parser::Fail prefixes its messages with it.
    int line = 1;
};

// Reads from a pointer with an explicit size, so the text needs no terminating NUL; m_Line counts
// every newline it passes, including those inside comments and GLSL blocks.
class Lexer {
public:
    Lexer(const char* data, size_t size) : m_Data(data), m_Size(size) {}

    // Returns true with an End token once the input is used up, and false only on a character or
    // number it cannot read, with error set. The token is reset first so stale text never carries
    // over.
    bool Next(Token& t, std::string& error) {
        SkipSpace();
        t = Token();
        t.line = m_Line;
        if (m_Pos >= m_Size) return true;
        char c = m_Data[m_Pos];
        if (std::isalpha((unsigned char)c) || c == '_') {
            size_t start = m_Pos;
            while (m_Pos < m_Size && (std::isalnum((unsigned char)m_Data[m_Pos]) || m_Data[m_Pos] == '_')) m_Pos++;
            t.kind = Token::Name;
            t.text.assign(m_Data + start, m_Pos - start);
            return true;
        }
        if (std::isdigit((unsigned char)c) || (c == '.' && m_Pos + 1 < m_Size && std::isdigit((unsigned char)m_Data[m_Pos + 1]))) {
            size_t start = m_Pos;
            // Hexadecimal literals are always integers; the text kept is the whole "0x..."
            // spelling.
            if (c == '0' && m_Pos + 1 < m_Size && (m_Data[m_Pos + 1] == 'x' || m_Data[m_Pos + 1] == 'X')) {
                m_Pos += 2;
                size_t digits = m_Pos;
                while (m_Pos < m_Size && std::isxdigit((unsigned char)m_Data[m_Pos])) m_Pos++;
                // At most 8 digits, so the value fits in 32 bits; "0x" with no digits after it is
                // rejected as well.
                if (m_Pos == digits || m_Pos - digits > 8) {
                    error = "bad hexadecimal number";
                    return false;
                }
                t.kind = Token::Number;
                t.isInteger = true;
                t.number = (double)std::strtoul(std::string(m_Data + digits, m_Pos - digits).c_str(), nullptr, 16);
                t.text.assign(m_Data + start, m_Pos - start);
                return true;
            }
            bool isInt = true;
            while (m_Pos < m_Size && std::isdigit((unsigned char)m_Data[m_Pos])) m_Pos++;
            if (m_Pos < m_Size && m_Data[m_Pos] == '.') {
                isInt = false;
                m_Pos++;
                while (m_Pos < m_Size && std::isdigit((unsigned char)m_Data[m_Pos])) m_Pos++;
            }
            // An 'e' with no digits after it is not an exponent: the position goes back, so "2e"
            // lexes as the number 2 followed by the name e.
            if (m_Pos < m_Size && (m_Data[m_Pos] == 'e' || m_Data[m_Pos] == 'E')) {
                size_t save = m_Pos;
                m_Pos++;
                if (m_Pos < m_Size && (m_Data[m_Pos] == '+' || m_Data[m_Pos] == '-')) m_Pos++;
                if (m_Pos < m_Size && std::isdigit((unsigned char)m_Data[m_Pos])) {
                    isInt = false;
                    while (m_Pos < m_Size && std::isdigit((unsigned char)m_Data[m_Pos])) m_Pos++;
                } else {
                    m_Pos = save;
                }
            }
            // The suffix only marks the number as non-integer: strtod stops before it, so "1f" is
            // 1.0 with isInteger false.
            if (m_Pos < m_Size && (m_Data[m_Pos] == 'f' || m_Data[m_Pos] == 'F')) {
                m_Pos++;
                isInt = false;
            }
            t.kind = Token::Number;
            t.text.assign(m_Data + start, m_Pos - start);
            t.number = std::strtod(t.text.c_str(), nullptr);
            t.isInteger = isInt;
            return true;
        }
        // Exactly the punctuation the grammar uses: '-' for negative numbers, '|' for combined
        // values, '<' and '>' around annotations. There is no '+', so "+1" is an error.
        if (std::strchr("{}[]=;,|-<>()", c)) {
            m_Pos++;
            t.kind = Token::Punct;
            t.text.assign(1, c);
            return true;
        }
        // Non-printable bytes are shown as '?' so the message stays readable text.
        error = std::string("unexpected character '") + (std::isprint((unsigned char)c) ? std::string(1, c) : "?") + "'";
        return false;
    }

    // Raw GLSL up to the brace that closes the one just read; comments are
    // skipped while counting braces.
    bool ReadGlsl(std::string& out, int& startLine, std::string& error) {
        // The position is just after a '{' that Next already consumed, so depth starts at 1 and
        // startLine is the line of that brace.
        startLine = m_Line;
        int depth = 1;
        size_t start = m_Pos;
        while (m_Pos < m_Size) {
            char c = m_Data[m_Pos];
            if (c == '\n') m_Line++;
            // A line comment is skipped without counting braces, so "// }" does not end the block;
            // its closing newline is counted on the next turn of the loop.
            if (c == '/' && m_Pos + 1 < m_Size && m_Data[m_Pos + 1] == '/') {
                while (m_Pos < m_Size && m_Data[m_Pos] != '\n') m_Pos++;
                continue;
            }
            // Block comments are skipped the same way; one left unclosed runs to the end of the
            // input, and the block is then reported as not closed.
            if (c == '/' && m_Pos + 1 < m_Size && m_Data[m_Pos + 1] == '*') {
                m_Pos += 2;
                while (m_Pos + 1 < m_Size && !(m_Data[m_Pos] == '*' && m_Data[m_Pos + 1] == '/')) {
                    if (m_Data[m_Pos] == '\n') m_Line++;
                    m_Pos++;
                }
                m_Pos = std::min(m_Size, m_Pos + 2);
                continue;
            }
            if (c == '{') depth++;
            if (c == '}') {
                depth--;
                if (depth == 0) {
                    // The text returned excludes the closing brace, and the position moves past
                    // it, so the next token starts after '}'.
                    out.assign(m_Data + start, m_Pos - start);
                    m_Pos++;
                    return true;
                }
            }
            m_Pos++;
        }
        error = "GLSL block not closed";
        return false;
    }

    int Line() const { return m_Line; }

private:
    // NUL counts as whitespace, so a buffer whose size includes its terminator still lexes to End.
    void SkipSpace() {
        while (m_Pos < m_Size) {
            char c = m_Data[m_Pos];
            if (c == '\n') {
                m_Line++;
                m_Pos++;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\0') {
                m_Pos++;
            } else if (c == '/' && m_Pos + 1 < m_Size && m_Data[m_Pos + 1] == '/') {
                while (m_Pos < m_Size && m_Data[m_Pos] != '\n') m_Pos++;
            } else if (c == '/' && m_Pos + 1 < m_Size && m_Data[m_Pos + 1] == '*') {
                m_Pos += 2;
                // An unclosed block comment consumes everything to the end; the min keeps the
                // position from passing m_Size.
                while (m_Pos < m_Size && !(m_Data[m_Pos] == '*' && m_Pos + 1 < m_Size && m_Data[m_Pos + 1] == '/')) {
                    if (m_Data[m_Pos] == '\n') m_Line++;
                    m_Pos++;
                }
                m_Pos = std::min(m_Size, m_Pos + 2);
            } else {
                break;
            }
        }
    }

    const char* m_Data;
    size_t m_Size;
    size_t m_Pos = 0;
    int m_Line = 1;
};

// ---- State tables -------------------------------------------------------------
enum ValueSet { VBool, VNumber, VBlend, VBlendOp, VCmp, VCull, VFill, VShade, VMcs, VTop, VTa, VAddress, VFilter };

struct StateDef {
    FxStateKind kind;
    int type;
    ValueSet values;
};

// Keys are lower case because ParseAssignment looks names up after Lower. type holds the device's
// own state enum value; the texture entry carries no enum, as its value names a texture parameter.
const std::map<std::string, StateDef>& StateTable() {
    static const std::map<std::string, StateDef> table = {
        {"zenable", {FxStateKind::Render, D3DRS_ZENABLE, VBool}},
        {"zwriteenable", {FxStateKind::Render, D3DRS_ZWRITEENABLE, VBool}},
        {"zfunc", {FxStateKind::Render, D3DRS_ZFUNC, VCmp}},
        {"alphablendenable", {FxStateKind::Render, D3DRS_ALPHABLENDENABLE, VBool}},
        {"srcblend", {FxStateKind::Render, D3DRS_SRCBLEND, VBlend}},
        {"destblend", {FxStateKind::Render, D3DRS_DESTBLEND, VBlend}},
        {"blendop", {FxStateKind::Render, D3DRS_BLENDOP, VBlendOp}},
        {"separatealphablendenable", {FxStateKind::Render, D3DRS_SEPARATEALPHABLENDENABLE, VBool}},
        {"srcblendalpha", {FxStateKind::Render, D3DRS_SRCBLENDALPHA, VBlend}},
        {"destblendalpha", {FxStateKind::Render, D3DRS_DESTBLENDALPHA, VBlend}},
        {"blendopalpha", {FxStateKind::Render, D3DRS_BLENDOPALPHA, VBlendOp}},
        {"alphatestenable", {FxStateKind::Render, D3DRS_ALPHATESTENABLE, VBool}},
        {"alpharef", {FxStateKind::Render, D3DRS_ALPHAREF, VNumber}},
        {"alphafunc", {FxStateKind::Render, D3DRS_ALPHAFUNC, VCmp}},
        {"cullmode", {FxStateKind::Render, D3DRS_CULLMODE, VCull}},
        {"lighting", {FxStateKind::Render, D3DRS_LIGHTING, VBool}},
        {"ambient", {FxStateKind::Render, D3DRS_AMBIENT, VNumber}},
        {"fillmode", {FxStateKind::Render, D3DRS_FILLMODE, VFill}},
        {"shademode", {FxStateKind::Render, D3DRS_SHADEMODE, VShade}},
        {"specularenable", {FxStateKind::Render, D3DRS_SPECULARENABLE, VBool}},
        {"texturefactor", {FxStateKind::Render, D3DRS_TEXTUREFACTOR, VNumber}},
        {"colorwriteenable", {FxStateKind::Render, D3DRS_COLORWRITEENABLE, VNumber}},
        {"ditherenable", {FxStateKind::Render, D3DRS_DITHERENABLE, VBool}},
        {"clipping", {FxStateKind::Render, D3DRS_CLIPPING, VBool}},
        {"fogenable", {FxStateKind::Render, D3DRS_FOGENABLE, VBool}},
        {"stencilenable", {FxStateKind::Render, D3DRS_STENCILENABLE, VBool}},
        {"colorvertex", {FxStateKind::Render, D3DRS_COLORVERTEX, VBool}},
        {"normalizenormals", {FxStateKind::Render, D3DRS_NORMALIZENORMALS, VBool}},
        {"diffusematerialsource", {FxStateKind::Render, D3DRS_DIFFUSEMATERIALSOURCE, VMcs}},
        {"ambientmaterialsource", {FxStateKind::Render, D3DRS_AMBIENTMATERIALSOURCE, VMcs}},
        {"specularmaterialsource", {FxStateKind::Render, D3DRS_SPECULARMATERIALSOURCE, VMcs}},
        {"emissivematerialsource", {FxStateKind::Render, D3DRS_EMISSIVEMATERIALSOURCE, VMcs}},
        {"colorop", {FxStateKind::Stage, D3DTSS_COLOROP, VTop}},
        {"alphaop", {FxStateKind::Stage, D3DTSS_ALPHAOP, VTop}},
        {"colorarg0", {FxStateKind::Stage, D3DTSS_COLORARG0, VTa}},
        {"colorarg1", {FxStateKind::Stage, D3DTSS_COLORARG1, VTa}},
        {"colorarg2", {FxStateKind::Stage, D3DTSS_COLORARG2, VTa}},
        {"alphaarg0", {FxStateKind::Stage, D3DTSS_ALPHAARG0, VTa}},
        {"alphaarg1", {FxStateKind::Stage, D3DTSS_ALPHAARG1, VTa}},
        {"alphaarg2", {FxStateKind::Stage, D3DTSS_ALPHAARG2, VTa}},
        {"resultarg", {FxStateKind::Stage, D3DTSS_RESULTARG, VTa}},
        {"texcoordindex", {FxStateKind::Stage, D3DTSS_TEXCOORDINDEX, VNumber}},
        {"addressu", {FxStateKind::Sampler, D3DSAMP_ADDRESSU, VAddress}},
        {"addressv", {FxStateKind::Sampler, D3DSAMP_ADDRESSV, VAddress}},
        {"addressw", {FxStateKind::Sampler, D3DSAMP_ADDRESSW, VAddress}},
        {"magfilter", {FxStateKind::Sampler, D3DSAMP_MAGFILTER, VFilter}},
        {"minfilter", {FxStateKind::Sampler, D3DSAMP_MINFILTER, VFilter}},
        {"mipfilter", {FxStateKind::Sampler, D3DSAMP_MIPFILTER, VFilter}},
        {"maxanisotropy", {FxStateKind::Sampler, D3DSAMP_MAXANISOTROPY, VNumber}},
        {"bordercolor", {FxStateKind::Sampler, D3DSAMP_BORDERCOLOR, VNumber}},
        {"texture", {FxStateKind::Texture, 0, VNumber}},
    };
    return table;
}

// The sets map lower-case value names to device constants. VNumber has no table of its own and
// falls to the empty default; ParseAssignment asks for VBool instead, so numeric states also
// accept true and false.
const std::map<std::string, DWORD>& ValueTable(ValueSet set) {
    static const std::map<std::string, DWORD> boolean = {{"true", 1}, {"false", 0}};
    static const std::map<std::string, DWORD> blend = {
        {"zero", D3DBLEND_ZERO}, {"one", D3DBLEND_ONE}, {"srccolor", D3DBLEND_SRCCOLOR},
        {"invsrccolor", D3DBLEND_INVSRCCOLOR}, {"srcalpha", D3DBLEND_SRCALPHA},
        {"invsrcalpha", D3DBLEND_INVSRCALPHA}, {"destalpha", D3DBLEND_DESTALPHA},
        {"invdestalpha", D3DBLEND_INVDESTALPHA}, {"destcolor", D3DBLEND_DESTCOLOR},
        {"invdestcolor", D3DBLEND_INVDESTCOLOR}, {"srcalphasat", D3DBLEND_SRCALPHASAT}};
    static const std::map<std::string, DWORD> blendOp = {
        {"add", D3DBLENDOP_ADD}, {"subtract", D3DBLENDOP_SUBTRACT}, {"revsubtract", D3DBLENDOP_REVSUBTRACT},
        {"min", D3DBLENDOP_MIN}, {"max", D3DBLENDOP_MAX}};
    static const std::map<std::string, DWORD> cmp = {
        {"never", D3DCMP_NEVER}, {"less", D3DCMP_LESS}, {"equal", D3DCMP_EQUAL},
        {"lessequal", D3DCMP_LESSEQUAL}, {"greater", D3DCMP_GREATER}, {"notequal", D3DCMP_NOTEQUAL},
        {"greaterequal", D3DCMP_GREATEREQUAL}, {"always", D3DCMP_ALWAYS}};
    static const std::map<std::string, DWORD> cull = {
        {"none", D3DCULL_NONE}, {"cw", D3DCULL_CW}, {"ccw", D3DCULL_CCW}};
    static const std::map<std::string, DWORD> fill = {
        {"point", D3DFILL_POINT}, {"wireframe", D3DFILL_WIREFRAME}, {"solid", D3DFILL_SOLID}};
    static const std::map<std::string, DWORD> shade = {{"flat", D3DSHADE_FLAT}, {"gouraud", D3DSHADE_GOURAUD}};
    static const std::map<std::string, DWORD> mcs = {
        {"material", D3DMCS_MATERIAL}, {"color1", D3DMCS_COLOR1}, {"color2", D3DMCS_COLOR2}};
    static const std::map<std::string, DWORD> top = {
        {"disable", D3DTOP_DISABLE}, {"selectarg1", D3DTOP_SELECTARG1}, {"selectarg2", D3DTOP_SELECTARG2},
        {"modulate", D3DTOP_MODULATE}, {"modulate2x", D3DTOP_MODULATE2X}, {"modulate4x", D3DTOP_MODULATE4X},
        {"add", D3DTOP_ADD}, {"addsigned", D3DTOP_ADDSIGNED}, {"addsigned2x", D3DTOP_ADDSIGNED2X},
        {"subtract", D3DTOP_SUBTRACT}, {"addsmooth", D3DTOP_ADDSMOOTH},
        {"blenddiffusealpha", D3DTOP_BLENDDIFFUSEALPHA}, {"blendtexturealpha", D3DTOP_BLENDTEXTUREALPHA},
        {"blendfactoralpha", D3DTOP_BLENDFACTORALPHA}, {"blendcurrentalpha", D3DTOP_BLENDCURRENTALPHA},
        {"dotproduct3", D3DTOP_DOTPRODUCT3}, {"multiplyadd", D3DTOP_MULTIPLYADD}, {"lerp", D3DTOP_LERP}};
    static const std::map<std::string, DWORD> ta = {
        {"diffuse", D3DTA_DIFFUSE}, {"current", D3DTA_CURRENT}, {"texture", D3DTA_TEXTURE},
        {"tfactor", D3DTA_TFACTOR}, {"specular", D3DTA_SPECULAR}, {"temp", D3DTA_TEMP},
        {"constant", D3DTA_CONSTANT}, {"complement", D3DTA_COMPLEMENT},
        {"alphareplicate", D3DTA_ALPHAREPLICATE}};
    static const std::map<std::string, DWORD> address = {
        {"wrap", D3DTADDRESS_WRAP}, {"mirror", D3DTADDRESS_MIRROR}, {"clamp", D3DTADDRESS_CLAMP},
        {"border", D3DTADDRESS_BORDER}, {"mirroronce", D3DTADDRESS_MIRRORONCE}};
    static const std::map<std::string, DWORD> filter = {
        {"none", D3DTEXF_NONE}, {"point", D3DTEXF_POINT}, {"linear", D3DTEXF_LINEAR},
        {"anisotropic", D3DTEXF_ANISOTROPIC}};
    static const std::map<std::string, DWORD> none;
    switch (set) {
    case VBool: return boolean;
    case VBlend: return blend;
    case VBlendOp: return blendOp;
    case VCmp: return cmp;
    case VCull: return cull;
    case VFill: return fill;
    case VShade: return shade;
    case VMcs: return mcs;
    case VTop: return top;
    case VTa: return ta;
    case VAddress: return address;
    case VFilter: return filter;
    default: return none;
    }
}

// ---- Parser -------------------------------------------------------------------
class Parser {
public:
    // Fills out in place as declarations are read; FxParse hands in a local program, so a failed
    // parse never reaches the caller.
    Parser(const char* data, size_t size, FxProgram& out) : m_Lex(data, size), m_Out(out) {}

    // Any top-level name other than "technique" (in any case) is read as a parameter type, and an
    // unknown type fails there.
    bool Parse() {
        if (!Advance()) return false;
        while (m_Tok.kind != Token::End) {
            if (m_Tok.kind != Token::Name) return Fail("expected a parameter or a technique");
            std::string word = Lower(m_Tok.text);
            if (word == "technique") {
                if (!ParseTechnique()) return false;
            } else {
                if (!ParseParameter()) return false;
            }
        }
        // Every program that parses has at least one technique, so technique index 0 always exists
        // for Effect.
        if (m_Out.techniques.empty()) return Fail("no technique");
        return true;
    }

    std::string error;

private:
    bool Fail(const std::string& what) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "line %d: ", m_Tok.line);
        error = buf + what;
        return false;
    }
    // When Next fails, the token has already been reset to End with a stale line, so the line is
    // taken from the lexer instead.
    bool Advance() {
        std::string err;
        if (!m_Lex.Next(m_Tok, err)) {
            m_Tok.line = m_Lex.Line();
            return Fail(err);
        }
        return true;
    }
    bool IsPunct(const char* p) const { return m_Tok.kind == Token::Punct && m_Tok.text == p; }
    bool Expect(const char* p) {
        if (!IsPunct(p)) return Fail(std::string("expected '") + p + "'");
        return Advance();
    }
    bool ExpectName(std::string& name, const char* what) {
        if (m_Tok.kind != Token::Name) return Fail(std::string("expected ") + what);
        name = m_Tok.text;
        return Advance();
    }
    // The minus sign is a separate token, so "- 3" is accepted as well, while "--3" fails because
    // a number must follow a single '-'.
    bool ParseNumber(double& value) {
        bool negative = false;
        if (IsPunct("-")) {
            negative = true;
            if (!Advance()) return false;
        }
        if (m_Tok.kind != Token::Number) return Fail("expected a number");
        value = negative ? -m_Tok.number : m_Tok.number;
        return Advance();
    }
    // Skips an annotation block "< ... >".
    bool SkipAnnotations() {
        if (!IsPunct("<")) return true;
        while (!IsPunct(">")) {
            if (m_Tok.kind == Token::End) return Fail("annotation not closed");
            if (!Advance()) return false;
        }
        return Advance();
    }

    // The current token is the type name; numeric values go in p.value in declaration order, which
    // later fixes each parameter's constant register.
    bool ParseParameter() {
        std::string type = Lower(m_Tok.text);
        FxParam p;
        if (type == "texture" || type == "texture2d" || type == "texturecube") {
            p.type = FxParamType::Texture;
        } else if (type == "matrix" || type == "float4x4") {
            p.type = FxParamType::Matrix;
        } else if (type == "vector" || type == "float4") {
            p.type = FxParamType::Vector;
        } else if (type == "float") {
            p.type = FxParamType::Float;
        } else if (type == "int") {
            p.type = FxParamType::Int;
        } else if (type == "bool") {
            p.type = FxParamType::Bool;
        } else {
            return Fail("unknown type '" + m_Tok.text + "'");
        }
        if (!Advance()) return false;
        if (!ExpectName(p.name, "a parameter name")) return false;
        // Duplicates are refused because lookups by name take the first match, which would hide
        // the second declaration.
        for (const FxParam& other : m_Out.params)
            if (other.name == p.name) return Fail("parameter '" + p.name + "' declared twice");
        // Matrices start as the identity, so a short list such as "matrix m = {2};" changes only
        // m[0][0] and keeps the remaining identity entries.
        if (p.type == FxParamType::Matrix) D3DXMatrixIdentity(reinterpret_cast<D3DXMATRIX*>(p.value));
        if (!SkipAnnotations()) return false;
        if (IsPunct("=")) {
            if (!Advance()) return false;
            if (p.type == FxParamType::Texture) return Fail("a texture takes no initial value");
            // A braced list may give at most 16 values for a matrix, 4 for a vector and 1 for the
            // rest; values not given keep their defaults.
            int count = p.type == FxParamType::Matrix ? 16 : p.type == FxParamType::Vector ? 4 : 1;
            if (IsPunct("{")) {
                if (!Advance()) return false;
                int i = 0;
                while (!IsPunct("}")) {
                    if (i >= count) return Fail("too many values for '" + p.name + "'");
                    double v;
                    if (!ParseNumber(v)) return false;
                    p.value[i++] = (float)v;
                    // A ',' may come right before '}', so "{1, 2,}" and an empty "{}" are both
                    // accepted.
                    if (IsPunct(",")) {
                        if (!Advance()) return false;
                    } else if (!IsPunct("}")) {
                        return Fail("expected ',' or '}'");
                    }
                }
                if (!Advance()) return false;
            } else if (m_Tok.kind == Token::Name && (Lower(m_Tok.text) == "true" || Lower(m_Tok.text) == "false")) {
                p.value[0] = Lower(m_Tok.text) == "true" ? 1.0f : 0.0f;
                if (!Advance()) return false;
            } else {
                double v;
                if (!ParseNumber(v)) return false;
                p.value[0] = (float)v;
            }
        }
        if (!Expect(";")) return false;
        // Added only once its ';' has been read, so a failed declaration leaves no half-built
        // parameter.
        m_Out.params.push_back(std::move(p));
        return true;
    }

    bool ParseTechnique() {
        if (!Advance()) return false;
        FxTechnique t;
        if (m_Tok.kind == Token::Name) {
            t.name = m_Tok.text;
            if (!Advance()) return false;
        } else {
            // An unnamed technique is named after its position: one following two others becomes
            // "technique2".
            t.name = "technique" + std::to_string(m_Out.techniques.size());
        }
        if (!SkipAnnotations()) return false;
        if (!Expect("{")) return false;
        while (!IsPunct("}")) {
            if (m_Tok.kind == Token::Name && Lower(m_Tok.text) == "pass") {
                if (!ParsePass(t)) return false;
            } else {
                return Fail("expected 'pass' or '}'");
            }
        }
        if (!Advance()) return false;
        // Each technique stored has at least one pass, so Begin always reports a count of 1 or
        // more.
        if (t.passes.empty()) return Fail("technique '" + t.name + "' has no pass");
        m_Out.techniques.push_back(std::move(t));
        return true;
    }

    bool ParsePass(FxTechnique& t) {
        if (!Advance()) return false;
        FxPass pass;
        if (m_Tok.kind == Token::Name) {
            pass.name = m_Tok.text;
            if (!Advance()) return false;
        } else {
            // An unnamed pass is named by its index within its own technique, as in "pass0".
            pass.name = "pass" + std::to_string(t.passes.size());
        }
        if (!SkipAnnotations()) return false;
        if (!Expect("{")) return false;
        while (!IsPunct("}")) {
            if (!ParseAssignment(pass)) return false;
        }
        if (!Advance()) return false;
        t.passes.push_back(std::move(pass));
        return true;
    }

    // Handles one "state[index] = value;" or "vertexshader/pixelshader = glsl { ... };" entry; a
    // second entry for the same shader stage replaces the first.
    bool ParseAssignment(FxPass& pass) {
        if (m_Tok.kind != Token::Name) return Fail("expected a state name");
        std::string stateName = Lower(m_Tok.text);
        std::string original = m_Tok.text;
        if (!Advance()) return false;
        if (stateName == "vertexshader" || stateName == "pixelshader") {
            if (!Expect("=")) return false;
            if (m_Tok.kind != Token::Name || Lower(m_Tok.text) != "glsl") return Fail("expected 'glsl {'");
            if (!Advance()) return false;
            // The '{' token has already been consumed by the lexer, so ReadGlsl starts right after
            // it.
            if (!IsPunct("{")) return Fail("expected '{' after glsl");
            std::string code, err;
            int line = 0;
            if (!m_Lex.ReadGlsl(code, line, err)) return Fail(err);
            if (stateName == "vertexshader") {
                pass.vertexCode = code;
                pass.vertexLine = line;
            } else {
                pass.pixelCode = code;
                pass.pixelLine = line;
            }
            // The current token is still the '{' read before the block; advancing reads the token
            // after the closing brace, which must be ';'.
            if (!Advance()) return false;
            return Expect(";");
        }
        auto it = StateTable().find(stateName);
        if (it == StateTable().end()) return Fail("unknown state '" + original + "'");
        const StateDef& def = it->second;
        FxState st;
        st.kind = def.kind;
        st.type = def.type;
        st.stage = 0;
        // Only stage, sampler and texture states take an index; without one, stage stays 0.
        if (IsPunct("[")) {
            if (def.kind == FxStateKind::Render) return Fail("state '" + original + "' takes no index");
            if (!Advance()) return false;
            // The index must be an integer literal, so "1.0" is rejected even though its value
            // would fit.
            if (m_Tok.kind != Token::Number || !m_Tok.isInteger || m_Tok.number < 0 || m_Tok.number >= D3D_MAX_STAGES)
                return Fail("stage index must be 0 to 7");
            st.stage = (int)m_Tok.number;
            if (!Advance()) return false;
            if (!Expect("]")) return false;
        }
        if (!Expect("=")) return false;
        // The value of a texture state is the name of a texture parameter, matched exactly in
        // case.
        if (def.kind == FxStateKind::Texture) {
            if (m_Tok.kind != Token::Name) return Fail("expected a texture parameter");
            int found = -1;
            // Only parameters declared above this pass are searched, so a texture must be declared
            // before any pass that binds it.
            for (size_t i = 0; i < m_Out.params.size(); i++)
                if (m_Out.params[i].name == m_Tok.text) found = (int)i;
            if (found < 0) return Fail("unknown parameter '" + m_Tok.text + "'");
            if (m_Out.params[found].type != FxParamType::Texture)
                return Fail("'" + m_Tok.text + "' is not a texture");
            st.param = found;
            if (!Advance()) return false;
            pass.states.push_back(st);
            return Expect(";");
        }
        // Value parts are ORed together; only argument states (VTa) allow more than one part, e.g.
        // "colorarg1 = texture | complement" gives D3DTA_TEXTURE | D3DTA_COMPLEMENT.
        DWORD value = 0;
        for (;;) {
            DWORD part = 0;
            if (m_Tok.kind == Token::Number || IsPunct("-")) {
                double v;
                if (!ParseNumber(v)) return false;
                // Accepts anything that fits as a signed or an unsigned 32-bit number; NaN fails
                // both comparisons and is rejected.
                if (!(v >= -2147483648.0 && v <= 4294967295.0))
                    return Fail("value out of range for " + original);
                // Negative values keep their two's complement bits, so -1 becomes 0xFFFFFFFF;
                // larger values pass through uint64_t before being narrowed to 32 bits.
                if (v < 0) part = (DWORD)(int32_t)v;
                else part = (DWORD)(uint32_t)(uint64_t)v;
            } else if (m_Tok.kind == Token::Name) {
                const auto& values = ValueTable(def.values == VNumber ? VBool : def.values);
                auto v = values.find(Lower(m_Tok.text));
                if (v == values.end()) return Fail("'" + m_Tok.text + "' is not a value of " + original);
                part = v->second;
                if (!Advance()) return false;
            } else {
                return Fail("expected a value for " + original);
            }
            value |= part;
            // For any other state a '|' is left as the current token, and Expect(";") then fails
            // on it.
            if (IsPunct("|") && def.values == VTa) {
                if (!Advance()) return false;
                continue;
            }
            break;
        }
        st.value = value;
        pass.states.push_back(st);
        return Expect(";");
    }

    Lexer m_Lex;
    FxProgram& m_Out;
    Token m_Tok;
};

// ---- Buffer of compiler messages ------------------------------------------------
class TextBuffer final : public RefCounted<ID3DXBuffer> {
public:
    // Holds the compiler messages for D3DXCreateEffect's compilationErrors.
    explicit TextBuffer(const std::string& text) : m_Text(text) {}
    void* GetBufferPointer() override { return m_Text.data(); }
    // The +1 counts the NUL that std::string keeps after its characters, so the buffer reads as a
    // NUL-terminated string.
    DWORD GetBufferSize() override { return (DWORD)m_Text.size() + 1; }

private:
    std::string m_Text;
};

// ---- The effect ---------------------------------------------------------------
class Effect final : public RefCounted<ID3DXEffect> {
public:
    // Takes the parsed program and holds its own reference to the device, released in the
    // destructor.
    Effect(IDirect3DDevice9* device, FxProgram&& program) : m_Device(device), m_Prog(std::move(program)) {
        m_Device->AddRef();
    }
    // Releases the texture references that SetTexture took, each pass's shaders, and any snapshot
    // Begin took and End has not yet restored.
    ~Effect() override {
        for (FxParam& p : m_Prog.params) SafeRelease(p.texture);
        for (FxTechnique& t : m_Prog.techniques)
            for (FxPass& p : t.passes) {
                SafeRelease(p.vertexShader);
                SafeRelease(p.pixelShader);
            }
        ReleaseSaved();
        m_Device->Release();
    }

    // Compiles the GLSL of every pass; a technique with a failing stage is
    // invalid and its message is added to messages.
    void BuildShaders(std::string& messages) {
        // Each numeric parameter takes one 4-float register and a matrix four, in declaration
        // order. Example: float a, matrix W, texture T, vector c gives a register 0, W 1 to 4, c 5
        // and 6 registers in all.
        int registers = 0;
        for (FxParam& p : m_Prog.params) {
            if (p.type == FxParamType::Texture) continue;
            p.reg = registers;
            registers += p.type == FxParamType::Matrix ? 4 : 1;
        }
        // The count is clamped for uploading, but the full count decides validity below.
        m_Registers = std::min(registers, (int)D3D_MAX_SHADER_CONSTANTS);
        for (FxTechnique& t : m_Prog.techniques) {
            // When the registers do not fit, every technique is invalid, even one with no GLSL,
            // and no shader is compiled.
            t.valid = registers <= (int)D3D_MAX_SHADER_CONSTANTS;
            for (FxPass& p : t.passes) {
                // Once a technique is invalid its remaining stages are not compiled, so each
                // technique reports at most one failure.
                if (!p.vertexCode.empty() && t.valid) {
                    // Each stage's source is the parameter defines, then a #line for the block's
                    // starting line, then the GLSL.
                    std::string src = Defines("qm_VC", p.vertexLine) + p.vertexCode;
                    if (FAILED(m_Device->CreateVertexShader(reinterpret_cast<const DWORD*>(src.c_str()), &p.vertexShader))) {
                        t.valid = false;
                        messages += "technique " + t.name + ", pass " + p.name + ", vertex shader: " +
                                    PlatformGetLastShaderLog() + "\n";
                    }
                }
                if (!p.pixelCode.empty() && t.valid) {
                    std::string src = Defines("qm_PC", p.pixelLine) + p.pixelCode;
                    if (FAILED(m_Device->CreatePixelShader(reinterpret_cast<const DWORD*>(src.c_str()), &p.pixelShader))) {
                        t.valid = false;
                        messages += "technique " + t.name + ", pass " + p.name + ", pixel shader: " +
                                    PlatformGetLastShaderLog() + "\n";
                    }
                }
            }
        }
    }

    // Parameters are not nested, so a non-null parent finds nothing. The handle returned is the
    // stored name's pointer, which FindParam recognises by identity.
    D3DXHANDLE GetParameterByName(D3DXHANDLE parent, const char* name) override {
        if (parent || !name) return nullptr;
        int i = FindParam(name);
        return i < 0 ? nullptr : m_Prog.params[i].name.c_str();
    }
    D3DXHANDLE GetTechniqueByName(const char* name) override {
        int i = FindTechnique(name);
        return i < 0 ? nullptr : m_Prog.techniques[i].name.c_str();
    }
    D3DXHANDLE GetTechnique(UINT index) override {
        return index < m_Prog.techniques.size() ? m_Prog.techniques[index].name.c_str() : nullptr;
    }
    // A previous handle that names no technique is an error, not a fresh search from the start.
    HRESULT FindNextValidTechnique(D3DXHANDLE previous, D3DXHANDLE* technique) override {
        if (!technique) return D3DERR_INVALIDCALL;
        *technique = nullptr;
        size_t start = 0;
        if (previous) {
            int i = FindTechnique(previous);
            if (i < 0) return D3DERR_INVALIDCALL;
            start = (size_t)i + 1;
        }
        for (size_t i = start; i < m_Prog.techniques.size(); i++) {
            if (m_Prog.techniques[i].valid) {
                *technique = m_Prog.techniques[i].name.c_str();
                return S_OK;
            }
        }
        return S_FALSE;
    }
    HRESULT ValidateTechnique(D3DXHANDLE technique) override {
        int i = FindTechnique(technique);
        if (i < 0) return D3DERR_INVALIDCALL;
        return m_Prog.techniques[i].valid ? S_OK : E_FAIL;
    }
    HRESULT SetTechnique(D3DXHANDLE technique) override {
        int i = FindTechnique(technique);
        // The technique cannot change between Begin and End, since BeginPass, CommitChanges and
        // End all use m_Technique.
        if (i < 0 || m_InBegin) return D3DERR_INVALIDCALL;
        m_Technique = i;
        return S_OK;
    }
    // m_Technique always indexes an existing technique: it starts at 0, parsing guarantees at
    // least one technique, and SetTechnique stores only indexes it has found.
    D3DXHANDLE GetCurrentTechnique() override { return m_Prog.techniques[m_Technique].name.c_str(); }

    // Copies the matrix's 16 floats in row-major order, the same order UploadConstants sends to
    // the registers.
    HRESULT SetMatrix(D3DXHANDLE h, const D3DXMATRIX* m) override {
        FxParam* p = Param(h, FxParamType::Matrix);
        if (!p || !m) return D3DERR_INVALIDCALL;
        std::memcpy(p->value, m->m, sizeof(float) * 16);
        return S_OK;
    }
    HRESULT SetVector(D3DXHANDLE h, const D3DXVECTOR4* v) override {
        FxParam* p = Param(h, FxParamType::Vector);
        if (!p || !v) return D3DERR_INVALIDCALL;
        p->value[0] = v->x;
        p->value[1] = v->y;
        p->value[2] = v->z;
        p->value[3] = v->w;
        return S_OK;
    }
    // Any numeric parameter takes a float into its first value: for a matrix this is m[0][0], for
    // a vector x.
    HRESULT SetFloat(D3DXHANDLE h, float f) override {
        int i = FindParam(h);
        if (i < 0 || m_Prog.params[i].type == FxParamType::Texture) return D3DERR_INVALIDCALL;
        m_Prog.params[i].value[0] = f;
        return S_OK;
    }
    // The int is stored as a float, so values beyond 2^24 round: 16777217 is kept as 16777216.
    HRESULT SetInt(D3DXHANDLE h, INT v) override { return SetFloat(h, (float)v); }
    // The new texture is referenced before the old one is released, so setting the texture already
    // held never lets its count reach zero in between.
    HRESULT SetTexture(D3DXHANDLE h, IDirect3DBaseTexture9* texture) override {
        FxParam* p = Param(h, FxParamType::Texture);
        if (!p) return D3DERR_INVALIDCALL;
        if (texture) texture->AddRef();
        SafeRelease(p->texture);
        p->texture = texture;
        return S_OK;
    }
    HRESULT GetMatrix(D3DXHANDLE h, D3DXMATRIX* m) override {
        FxParam* p = Param(h, FxParamType::Matrix);
        if (!p || !m) return D3DERR_INVALIDCALL;
        std::memcpy(m->m, p->value, sizeof(float) * 16);
        return S_OK;
    }
    HRESULT GetVector(D3DXHANDLE h, D3DXVECTOR4* v) override {
        FxParam* p = Param(h, FxParamType::Vector);
        if (!p || !v) return D3DERR_INVALIDCALL;
        *v = D3DXVECTOR4(p->value[0], p->value[1], p->value[2], p->value[3]);
        return S_OK;
    }
    HRESULT GetFloat(D3DXHANDLE h, float* f) override {
        int i = FindParam(h);
        if (i < 0 || !f || m_Prog.params[i].type == FxParamType::Texture) return D3DERR_INVALIDCALL;
        *f = m_Prog.params[i].value[0];
        return S_OK;
    }

    // An invalid technique gives E_FAIL before any state is read. Any earlier snapshot is dropped
    // first. With D3DXFX_DONOTSAVESTATE no snapshot is taken, and End then restores nothing.
    HRESULT Begin(UINT* passes, DWORD flags) override {
        if (m_InBegin) return D3DERR_INVALIDCALL;
        FxTechnique& t = m_Prog.techniques[m_Technique];
        if (!t.valid) return E_FAIL;
        ReleaseSaved();
        if (!(flags & D3DXFX_DONOTSAVESTATE)) SaveState(t);
        if (passes) *passes = (UINT)t.passes.size();
        m_InBegin = true;
        m_Pass = -1;
        return S_OK;
    }
    // Requires Begin and no open pass. States are applied in the order the file gives them, then
    // both shaders are set (null for a stage the pass has no GLSL for), then the constants. The
    // first failure returns at once.
    HRESULT BeginPass(UINT pass) override {
        FxTechnique& t = m_Prog.techniques[m_Technique];
        if (!m_InBegin || m_Pass >= 0 || pass >= t.passes.size()) return D3DERR_INVALIDCALL;
        m_Pass = (int)pass;
        FxPass& p = t.passes[pass];
        for (const FxState& s : p.states) {
            HRESULT hr = Apply(s);
            if (FAILED(hr)) return hr;
        }
        HRESULT hr = m_Device->SetVertexShader(p.vertexShader);
        if (FAILED(hr)) return hr;
        hr = m_Device->SetPixelShader(p.pixelShader);
        if (FAILED(hr)) return hr;
        return UploadConstants(p);
    }
    // Re-sends only texture bindings and constants, the things that Set* calls can change; render,
    // stage and sampler states come from fixed values.
    HRESULT CommitChanges() override {
        if (m_Pass < 0) return D3DERR_INVALIDCALL;
        FxPass& p = m_Prog.techniques[m_Technique].passes[m_Pass];
        for (const FxState& s : p.states) {
            if (s.kind != FxStateKind::Texture) continue;
            HRESULT hr = Apply(s);
            if (FAILED(hr)) return hr;
        }
        return UploadConstants(p);
    }
    // Leaves every device state as the pass set it; only End puts states back.
    HRESULT EndPass() override {
        if (m_Pass < 0) return D3DERR_INVALIDCALL;
        m_Pass = -1;
        return S_OK;
    }
    // Restores the snapshot Begin took, if any, and allows SetTechnique and Begin again.
    HRESULT End() override {
        if (!m_InBegin) return D3DERR_INVALIDCALL;
        m_InBegin = false;
        m_Pass = -1;
        RestoreState();
        return S_OK;
    }
    // The caller receives its own reference and must release it.
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        m_Device->AddRef();
        *device = m_Device;
        return S_OK;
    }

    const FxProgram& Program() const { return m_Prog; }

private:
    // One device state as it was at Begin. For a texture binding, value is unused; the texture
    // itself goes in m_SavedTextures.
    struct Saved {
        FxStateKind kind;
        int stage;
        int type;
        DWORD value;
    };

    // First compares pointers, so handles returned by the effect match at once, then compares
    // names as strings. The returned name pointers stay valid because m_Prog.params never changes
    // after construction.
    int FindParam(const char* h) const {
        if (!h) return -1;
        for (size_t i = 0; i < m_Prog.params.size(); i++)
            if (m_Prog.params[i].name.c_str() == h) return (int)i;
        for (size_t i = 0; i < m_Prog.params.size(); i++)
            if (m_Prog.params[i].name == h) return (int)i;
        return -1;
    }
    int FindTechnique(const char* h) const {
        if (!h) return -1;
        for (size_t i = 0; i < m_Prog.techniques.size(); i++)
            if (m_Prog.techniques[i].name.c_str() == h) return (int)i;
        for (size_t i = 0; i < m_Prog.techniques.size(); i++)
            if (m_Prog.techniques[i].name == h) return (int)i;
        return -1;
    }
    // Matrix and texture requests match only their own type; a vector request also accepts float,
    // int and bool parameters, whose 16-float value holds the 4 components.
    FxParam* Param(const char* h, FxParamType type) {
        int i = FindParam(h);
        if (i < 0) return nullptr;
        FxParam& p = m_Prog.params[i];
        bool numeric = type != FxParamType::Texture && p.type != FxParamType::Texture;
        if (p.type != type && !(numeric && type == FxParamType::Vector && p.type != FxParamType::Matrix))
            return nullptr;
        return &p;
    }

    // "#define name register" lines for every numeric parameter; the #line
    // afterwards keeps GLSL messages on the effect file's line numbers.
    std::string Defines(const char* bank, int line) const {
        std::string out;
        char buf[256];
        for (const FxParam& p : m_Prog.params) {
            if (p.type == FxParamType::Texture) continue;
            switch (p.type) {
            case FxParamType::Matrix:
                std::snprintf(buf, sizeof buf, "#define %s mat4(%s[%d], %s[%d], %s[%d], %s[%d])\n", p.name.c_str(), bank,
                              p.reg, bank, p.reg + 1, bank, p.reg + 2, bank, p.reg + 3);
                break;
            case FxParamType::Vector:
                std::snprintf(buf, sizeof buf, "#define %s %s[%d]\n", p.name.c_str(), bank, p.reg);
                break;
            case FxParamType::Int:
                std::snprintf(buf, sizeof buf, "#define %s int(%s[%d].x)\n", p.name.c_str(), bank, p.reg);
                break;
            case FxParamType::Bool:
                std::snprintf(buf, sizeof buf, "#define %s (%s[%d].x != 0.0)\n", p.name.c_str(), bank, p.reg);
                break;
            default:
                std::snprintf(buf, sizeof buf, "#define %s %s[%d].x\n", p.name.c_str(), bank, p.reg);
                break;
            }
            out += buf;
        }
        std::snprintf(buf, sizeof buf, "#line %d\n", line);
        out += buf;
        return out;
    }

    // Packs every numeric parameter at 4 floats per register and sends registers 0 to m_Registers
    // - 1 to each stage that has a shader. A float fills only x, leaving y, z and w at zero.
    // Parameters beyond the clamped count are skipped.
    HRESULT UploadConstants(const FxPass& p) {
        if (m_Registers == 0 || (!p.vertexShader && !p.pixelShader)) return S_OK;
        std::vector<float> data((size_t)m_Registers * 4, 0.0f);
        for (const FxParam& prm : m_Prog.params) {
            if (prm.type == FxParamType::Texture || prm.reg < 0) continue;
            int n = prm.type == FxParamType::Matrix ? 16 : prm.type == FxParamType::Vector ? 4 : 1;
            if (prm.reg * 4 + n > (int)data.size()) continue;
            std::memcpy(&data[(size_t)prm.reg * 4], prm.value, sizeof(float) * n);
        }
        if (p.vertexShader) {
            HRESULT hr = m_Device->SetVertexShaderConstantF(0, data.data(), (UINT)m_Registers);
            if (FAILED(hr)) return hr;
        }
        if (p.pixelShader) {
            HRESULT hr = m_Device->SetPixelShaderConstantF(0, data.data(), (UINT)m_Registers);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    // Sends one state to the device; a texture state binds the texture its parameter currently
    // holds, which may be null.
    HRESULT Apply(const FxState& s) {
        switch (s.kind) {
        case FxStateKind::Render: return m_Device->SetRenderState((D3DRENDERSTATETYPE)s.type, s.value);
        case FxStateKind::Stage:
            return m_Device->SetTextureStageState((DWORD)s.stage, (D3DTEXTURESTAGESTATETYPE)s.type, s.value);
        case FxStateKind::Sampler:
            return m_Device->SetSamplerState((DWORD)s.stage, (D3DSAMPLERSTATETYPE)s.type, s.value);
        case FxStateKind::Texture: return m_Device->SetTexture((DWORD)s.stage, m_Prog.params[s.param].texture);
        }
        return S_OK;
    }

    // Records each (kind, stage, type) a pass sets only once, before any pass runs, so a state set
    // by two passes is restored to its value from before Begin. Both current shaders are kept too.
    void SaveState(const FxTechnique& t) {
        auto seen = [this](FxStateKind k, int stage, int type) {
            for (const Saved& s : m_Saved)
                if (s.kind == k && s.stage == stage && s.type == type) return true;
            return false;
        };
        for (const FxPass& p : t.passes) {
            for (const FxState& s : p.states) {
                if (seen(s.kind, s.stage, s.type)) continue;
                Saved sv{s.kind, s.stage, s.type, 0};
                switch (s.kind) {
                case FxStateKind::Render: m_Device->GetRenderState((D3DRENDERSTATETYPE)s.type, &sv.value); break;
                case FxStateKind::Stage:
                    m_Device->GetTextureStageState((DWORD)s.stage, (D3DTEXTURESTAGESTATETYPE)s.type, &sv.value);
                    break;
                case FxStateKind::Sampler:
                    m_Device->GetSamplerState((DWORD)s.stage, (D3DSAMPLERSTATETYPE)s.type, &sv.value);
                    break;
                case FxStateKind::Texture: {
                    IDirect3DBaseTexture9* tex = nullptr;
                    m_Device->GetTexture((DWORD)s.stage, &tex);
                    m_SavedTextures.push_back({s.stage, tex});
                    break;
                }
                }
                m_Saved.push_back(sv);
            }
        }
        m_Device->GetVertexShader(&m_SavedVS);
        m_Device->GetPixelShader(&m_SavedPS);
        m_HasSaved = true;
    }

    // Runs only if Begin took a snapshot; textures and shaders are put back after the other
    // states, and the snapshot is then released.
    void RestoreState() {
        if (!m_HasSaved) return;
        for (const Saved& s : m_Saved) {
            switch (s.kind) {
            case FxStateKind::Render: m_Device->SetRenderState((D3DRENDERSTATETYPE)s.type, s.value); break;
            case FxStateKind::Stage:
                m_Device->SetTextureStageState((DWORD)s.stage, (D3DTEXTURESTAGESTATETYPE)s.type, s.value);
                break;
            case FxStateKind::Sampler:
                m_Device->SetSamplerState((DWORD)s.stage, (D3DSAMPLERSTATETYPE)s.type, s.value);
                break;
            case FxStateKind::Texture: break;
            }
        }
        for (auto& st : m_SavedTextures) m_Device->SetTexture((DWORD)st.first, st.second);
        m_Device->SetVertexShader(m_SavedVS);
        m_Device->SetPixelShader(m_SavedPS);
        ReleaseSaved();
    }

    // Releases the texture and shader references taken by the Get calls in SaveState.
    void ReleaseSaved() {
        for (auto& st : m_SavedTextures) SafeRelease(st.second);
        m_SavedTextures.clear();
        m_Saved.clear();
        SafeRelease(m_SavedVS);
        SafeRelease(m_SavedPS);
        m_HasSaved = false;
    }

    IDirect3DDevice9* m_Device;
    FxProgram m_Prog;
    int m_Technique = 0;
    // -1 whenever no pass is open; EndPass, CommitChanges and BeginPass check it.
    int m_Pass = -1;
    bool m_InBegin = false;
    // The number of registers that UploadConstants sends, clamped to the device's constant count.
    int m_Registers = 0;
    std::vector<Saved> m_Saved;
    std::vector<std::pair<int, IDirect3DBaseTexture9*>> m_SavedTextures;
    IDirect3DVertexShader9* m_SavedVS = nullptr;
    IDirect3DPixelShader9* m_SavedPS = nullptr;
    bool m_HasSaved = false;
};

}  // namespace

// Parses into a local program, so *out is written only on success; out may be null to check the
// syntax alone.
bool FxParse(const void* data, size_t size, FxProgram* out, std::string* error) {
    FxProgram prog;
    Parser parser(static_cast<const char*>(data), size, prog);
    if (!parser.Parse()) {
        if (error) *error = parser.error;
        return false;
    }
    if (out) *out = std::move(prog);
    return true;
}

// A null srcData is allowed only with a length of 0, which then fails as "no technique". A syntax
// error returns D3DXERR_INVALIDDATA with one message line. Shader compile failures still return
// S_OK with the effect; their techniques are invalid, and the messages go in compilationErrors.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* srcData, UINT srcDataLen, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** compilationErrors) {
    if (compilationErrors) *compilationErrors = nullptr;
    if (!device || !effect || (!srcData && srcDataLen > 0)) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    FxProgram prog;
    std::string error;
    if (!FxParse(srcData, srcDataLen, &prog, &error)) {
        if (compilationErrors) *compilationErrors = new TextBuffer(error + "\n");
        return D3DXERR_INVALIDDATA;
    }
    Effect* fx = new Effect(device, std::move(prog));
    std::string messages;
    fx->BuildShaders(messages);
    if (!messages.empty() && compilationErrors) *compilationErrors = new TextBuffer(messages);
    *effect = fx;
    return S_OK;
}
