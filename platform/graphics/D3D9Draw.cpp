// The OpenGL device's draws: the program for the current state (the
// fixed-function pixel stages generated per combination of stage states),
// the draw calls and their preparation, which validates the draw and then
// flushes the recorded state into GL group by group (D3D9Flush.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/graphics/D3D9GLDevice.h"
#include "platform/graphics/D3DX9Math.h"

namespace qmgl {

// Keeps one cached vertex stage per case: slot 0 for pre-transformed vertices (lighting plays no
// part there), slot 2 for lit and slot 1 for unlit. A failed compile leaves the slot at 0 and puts
// the log in g_ShaderLog, so the next call tries again.
GLuint GLDevice::FixedVertexShader(bool preTransformed, bool lighting) {
    GLuint& shader = m_FixedVS[preTransformed ? 0 : lighting ? 2 : 1];
    if (!shader) {
        std::string log;
        shader = CompileShader(GL_VERTEX_SHADER, VertexText(kFixedVertex, FixedVertexDefines(preTransformed, lighting)),
                               log);
        if (!shader) g_ShaderLog = log;
    }
    return shader;
}

// Lighting applies only when the render state asks for it, the vertices are not pre-transformed
// (no XYZRHW) and they carry a normal to light.
bool GLDevice::Lit() const {
    return m_RS[D3DRS_LIGHTING] && !(m_FVF & D3DFVF_XYZRHW) && (m_FVF & D3DFVF_NORMAL);
}

// Describes the first four stages' textures in kinds: 1 for flat, 2 for cube, plus 4 when the
// format samples within the unit range. For example, such a cube texture gives 6. The kinds join
// the stage states, specular, alpha test and white diffuse in the key for the generated stage.
GLuint GLDevice::FixedPixelShader(bool alphaTest) {
    int kinds[4] = {0, 0, 0, 0};
    for (int s = 0; s < 4; s++) {
        GLTextureBase* t = AsGL(m_Textures[s]);
        kinds[s] = t ? (t->target == GL_TEXTURE_CUBE_MAP ? 2 : 1) | (SamplesWithinUnitRange(t->format) ? 4 : 0) : 0;
    }
    MakeFixedPixelKey(m_TSS, kinds, m_RS[D3DRS_SPECULARENABLE] != 0, alphaTest, m_WhiteDiffuse, m_PixelKey);
    // Repeated draws with unchanged state skip the map lookup. The check on m_LastPixelShader
    // keeps the first call, when nothing is cached, from matching.
    if (m_LastPixelShader && m_PixelKey == m_LastPixelKey) return m_LastPixelShader;
    auto found = m_FixedPixelShaders.find(m_PixelKey);
    GLuint shader = 0;
    if (found != m_FixedPixelShaders.end()) {
        shader = found->second;
    } else {
        std::string log;
        shader = CompileShader(GL_FRAGMENT_SHADER, PixelText(FixedPixelSource(m_PixelKey), alphaTest), log);
        // A failed compile is stored as 0 too, so a combination that does not compile is not tried
        // again at every draw.
        m_FixedPixelShaders[m_PixelKey] = shader;
    }
    if (!shader) {
        // The generic stage reads the stage states from uniforms.
        GLuint& generic = m_FixedPS[alphaTest ? 1 : 0];
        std::string log;
        if (!generic) generic = CompileShader(GL_FRAGMENT_SHADER, PixelText(kFixedPixel, alphaTest), log);
        if (!generic) g_ShaderLog = log;
        shader = generic;
    }
    m_LastPixelKey = m_PixelKey;
    m_LastPixelShader = shader;
    return shader;
}

// Links each pair of vertex and pixel stage once and caches it by the pair of shader ids. A failed
// link is cached with id 0, so later draws with that pair return null without linking again.
Program* GLDevice::GetProgram() {
    const bool alphaTest = m_RS[D3DRS_ALPHATESTENABLE] != 0;
    GLuint vs = m_VS ? m_VS->id : FixedVertexShader((m_FVF & D3DFVF_XYZRHW) != 0, Lit());
    GLuint ps = m_PS ? m_PS->Variant(alphaTest) : FixedPixelShader(alphaTest);
    if (!vs || !ps) return nullptr;
    auto key = std::make_pair(vs, ps);
    auto it = m_Programs.find(key);
    if (it != m_Programs.end()) return it->second.id ? &it->second : nullptr;
    Program p;
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, ps);
    glLinkProgram(p.id);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p.id, GL_INFO_LOG_LENGTH, &len);
        // At least one character, so the buffer has room even when the driver reports an empty
        // log. Copying through c_str() drops the trailing terminator.
        std::string text(std::max(1, len), '\0');
        glGetProgramInfoLog(p.id, len, nullptr, text.data());
        g_ShaderLog = text.c_str();
        glDeleteProgram(p.id);
        p.id = 0;
        m_Programs[key] = p;
        return nullptr;
    }
    p.fixedVertex = !m_VS;
    p.fixedPixel = !m_PS;
    // Marks programs whose pixel stage is one of the two generic fallbacks that read the stage
    // states from uniforms.
    p.genericPixel = !m_PS && (ps == m_FixedPS[0] || ps == m_FixedPS[1]);
    // glUniform1i acts on the program in use, so the program is bound here, and m_CurrentProgram
    // is kept in step so PrepareDraw does not bind it again.
    glUseProgram(p.id);
    m_CurrentProgram = p.id;
    char name[32];
    // Flat samplers take units 0-7 and cube samplers units 8-15, matching Create, which binds each
    // stage's sampler object to both unit i and unit 8 + i.
    for (int i = 0; i < 8; i++) {
        std::snprintf(name, sizeof name, "Sampler%d", i);
        GLint l = glGetUniformLocation(p.id, name);
        if (l >= 0) glUniform1i(l, i);
        std::snprintf(name, sizeof name, "CubeSampler%d", i);
        l = glGetUniformLocation(p.id, name);
        if (l >= 0) glUniform1i(l, 8 + i);
    }
    m_Programs[key] = p;
    return &m_Programs[key];
}

bool GLDevice::DiffuseIsWhite(VertexSpan vertices, UINT stride) const {
    // Lit or shaded vertices have a diffuse colour of their own making;
    // without a colour in the vertices the fixed vertex stage gives white.
    if (m_VS || Lit()) return false;
    if (!(m_FVF & D3DFVF_DIFFUSE)) return true;
    // Without the vertices (an empty span), whiteness cannot be shown, so the answer is no.
    if (!vertices.first) return false;
    // The diffuse colour follows the position (16 bytes with RHW, 12 without) and the normal (12
    // bytes). For example, XYZRHW with no normal puts it at byte 16. All four bytes 0xFF means
    // opaque white.
    const size_t at = ((m_FVF & D3DFVF_XYZRHW) ? 16 : 12) + ((m_FVF & D3DFVF_NORMAL) ? 12 : 0);
    for (size_t i = 0; i < vertices.count; i++)
        if (std::memcmp(vertices.first + i * stride + at, "\xFF\xFF\xFF\xFF", 4) != 0) return false;
    return true;
}

// Decides whether stage 0 reads exactly one texel per pixel, so that a linear filter would give
// the same result as point sampling.
bool GLDevice::MapsTexelsOneToOne(VertexSpan vertices, UINT stride) const {
    // Stage 0's coordinates as the vertices give them, straight to the
    // sampler, over pixels of the target without perspective.
    if (m_PS || !(m_FVF & D3DFVF_XYZRHW) || (m_FVF & D3DFVF_TEXCOUNT_MASK) == 0 || !vertices.first) return false;
    const DWORD* st = m_TSS[0];
    const DWORD* ss = m_SS[0];
    if (st[D3DTSS_COLOROP] == D3DTOP_DISABLE || st[D3DTSS_TEXCOORDINDEX] != 0 || st[D3DTSS_TEXTURETRANSFORMFLAGS] != 0)
        return false;
    const GLTexture* t = AsFlatGL(m_Textures[0]);
    // Only one level is read: either the texture has a single level or mip filtering is off.
    if (!t || t->data.empty() || (t->levels > 1 && ss[D3DSAMP_MIPFILTER] != D3DTEXF_NONE)) return false;
    const DWORD minFilter = ss[D3DSAMP_MINFILTER], magFilter = ss[D3DSAMP_MAGFILTER];
    // Only point and linear filters qualify, and at least one must be linear; with both on point
    // there is nothing to change.
    if (minFilter > D3DTEXF_LINEAR || magFilter > D3DTEXF_LINEAR ||
        (minFilter != D3DTEXF_LINEAR && magFilter != D3DTEXF_LINEAR))
        return false;
    // Texture coordinates follow the 16-byte RHW position, the normal, the diffuse colour and the
    // specular colour. For example, XYZRHW|DIFFUSE|TEX1 puts them at byte 20.
    const size_t at = 16 + ((m_FVF & D3DFVF_NORMAL) ? 12 : 0) + ((m_FVF & D3DFVF_DIFFUSE) ? 4 : 0) +
                      ((m_FVF & D3DFVF_SPECULAR) ? 4 : 0);
    const float width = (float)t->data[0].width, height = (float)t->data[0].height;
    // Every vertex on one map texel = pixel + offset (so every pixel of
    // every triangle is too), the offset putting pixel centres on texel
    // centres: a filter there reads the one texel with all its weight.
    // The tolerance is far below what an 8-bit filter weight resolves.
    constexpr float kTolerance = 1.0f / 4096;
    float offset[2] = {0, 0}, w = 0;
    for (size_t i = 0; i < vertices.count; i++) {
        const uint8_t* v = vertices.first + i * stride;
        float p[4], tex[2];
        std::memcpy(p, v, 16);
        std::memcpy(tex, v + at, 8);
        // Example: on a 256-texel-wide texture, x = 10 with u = 10.5/256 gives d = 0.5, which is a
        // half-integer, so the first vertex passes. The form !(x <= tolerance) also rejects NaN.
        const float d[2] = {tex[0] * width - p[0], tex[1] * height - p[1]};
        if (i == 0) {
            offset[0] = d[0], offset[1] = d[1], w = p[3];
            for (float o : offset)
                if (!(std::fabs(o - 0.5f - std::round(o - 0.5f)) <= kTolerance)) return false;
        } else if (p[3] != w || !(std::fabs(d[0] - offset[0]) <= kTolerance) ||
                   !(std::fabs(d[1] - offset[1]) <= kTolerance)) {
            return false;
        }
    }
    return true;
}

// True when blending leaves the source colour as it is: always for ONE/ZERO, and for
// SRCALPHA/INVSRCALPHA only when alpha is provably 1. That alpha is traced through the enabled
// stages, with current and temp registers as the stages have them.
bool GLDevice::BlendKeepsSource(VertexSpan vertices, UINT stride) const {
    const DWORD src = m_RS[D3DRS_SRCBLEND], dst = m_RS[D3DRS_DESTBLEND];
    if (m_RS[D3DRS_SEPARATEALPHABLENDENABLE] || m_RS[D3DRS_BLENDOP] != D3DBLENDOP_ADD) return false;
    if (src == D3DBLEND_ONE && dst == D3DBLEND_ZERO) return true;
    if (src != D3DBLEND_SRCALPHA || dst != D3DBLEND_INVSRCALPHA || m_PS || Lit()) return false;
    // Alpha 1 through the stages, argument by argument.
    bool diffuse = true;
    if (m_FVF & D3DFVF_DIFFUSE) {
        if (!vertices.first) return false;
        // Byte 3 of a D3DCOLOR in memory is its alpha byte.
        const size_t at = ((m_FVF & D3DFVF_XYZRHW) ? 16 : 12) + ((m_FVF & D3DFVF_NORMAL) ? 12 : 0) + 3;
        for (size_t i = 0; i < vertices.count && diffuse; i++) diffuse = vertices.first[i * stride + at] == 0xFF;
    }
    bool current = diffuse, temp = false;
    for (int s = 0; s < 4 && m_TSS[s][D3DTSS_COLOROP] != D3DTOP_DISABLE; s++) {
        const DWORD* st = m_TSS[s];
        auto one = [&](DWORD a) {
            // A complemented argument is 1 - a and is taken as not opaque.
            if (a & D3DTA_COMPLEMENT) return false;
            switch (a & D3DTA_SELECTMASK) {
            case D3DTA_DIFFUSE: return diffuse;
            case D3DTA_CURRENT: return current;
            case D3DTA_TEMP: return temp;
            case D3DTA_TFACTOR: return (m_RS[D3DRS_TEXTUREFACTOR] >> 24) == 0xFF;
            case D3DTA_CONSTANT: return (st[D3DTSS_CONSTANT] >> 24) == 0xFF;
            case D3DTA_TEXTURE: {
                // No texture samples as opaque black; a border may not be.
                const GLTextureBase* t = AsGL(m_Textures[s]);
                if (!t) return true;
                return t->target == GL_TEXTURE_2D && t->opaque && m_SS[s][D3DSAMP_ADDRESSU] != D3DTADDRESS_BORDER &&
                       m_SS[s][D3DSAMP_ADDRESSV] != D3DTADDRESS_BORDER;
            }
            default: return false;
            }
        };
        bool alpha = current;
        switch (st[D3DTSS_ALPHAOP]) {
        case D3DTOP_DISABLE: break;
        case D3DTOP_SELECTARG1: alpha = one(st[D3DTSS_ALPHAARG1]); break;
        case D3DTOP_SELECTARG2: alpha = one(st[D3DTSS_ALPHAARG2]); break;
        case D3DTOP_MODULATE:
        case D3DTOP_MODULATE2X:
        case D3DTOP_MODULATE4X: alpha = one(st[D3DTSS_ALPHAARG1]) && one(st[D3DTSS_ALPHAARG2]); break;
        // Alpha values lie in 0..1, so a sum with one opaque term is already 1 once clamped.
        case D3DTOP_ADD: alpha = one(st[D3DTSS_ALPHAARG1]) || one(st[D3DTSS_ALPHAARG2]); break;
        default: alpha = false; break;
        }
        if ((st[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP) temp = alpha;
        else current = alpha;
    }
    return current;
}

// Order matters here: targets are bound first, then m_WhiteDiffuse is set, because
// FixedPixelShader puts it in the key GetProgram builds. Only after that are the state groups
// flushed into the chosen program.
bool GLDevice::PrepareDraw(GLuint vertexBuffer, UINT offset, UINT stride, VertexSpan vertices) {
    MakeCurrent();
    if (m_RenderTarget == m_BackBuffer) NoteBackBufferRead();
    if (m_RS[D3DRS_ZENABLE] && m_DepthSurface == m_AutoDepth) LeaveWindowForDepth();
    BindTargets();
    // Only draws written without blending take the program without the
    // colour term: they cover the most pixels (the level's sky, the menu's
    // background), and they are all white in the game, so their program
    // takes the place of the general one instead of adding a compiled
    // program (and its memory) beside it.
    m_WhiteDiffuse = !m_PS && (!m_RS[D3DRS_ALPHABLENDENABLE] || BlendKeepsSource(vertices, stride)) &&
                     DiffuseIsWhite(vertices, stride);
    const bool pointSample = MapsTexelsOneToOne(vertices, stride);
    // A change of the one-to-one decision marks stage 0's sampler dirty, so FlushTextures applies
    // its filters again.
    if (pointSample != m_OneToOne) {
        m_OneToOne = pointSample;
        m_SamplerDirty[0] = true;
        m_Dirty |= kDirtyTextures;
    }
    Program* prog = GetProgram();
    if (!prog) return false;
    if (prog->id != m_CurrentProgram) {
        glUseProgram(prog->id);
        m_CurrentProgram = prog->id;
    }
    FlushOutputMerger(vertices, stride);
    FlushTextures();
    if (prog != m_UniformProgram) {
        // What this program holds may be older than the state: compare all.
        m_UniformProgram = prog;
        m_Dirty |= kDirtyVertexUniforms | kDirtyPixelUniforms | kDirtyConstants;
    }
    FlushVertexUniforms(*prog);
    FlushPixelUniforms(*prog);
    FlushConstants(*prog);
    return FlushVertexLayout(vertexBuffer, offset, stride);
}

// Turns a primitive count into a vertex count. For example, a strip of 4 triangles needs 6
// vertices and a list of 4 needs 12. An unknown type gives mode 0, which callers reject.
GLenum GLDevice::PrimitiveMode(D3DPRIMITIVETYPE type, UINT count, GLsizei& vertices) {
    switch (type) {
    case D3DPT_POINTLIST: vertices = (GLsizei)count; return GL_POINTS;
    case D3DPT_LINELIST: vertices = (GLsizei)(count * 2); return GL_LINES;
    case D3DPT_LINESTRIP: vertices = (GLsizei)(count + 1); return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: vertices = (GLsizei)(count * 3); return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: vertices = (GLsizei)(count + 2); return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: vertices = (GLsizei)(count + 2); return GL_TRIANGLE_FAN;
    default: vertices = 0; return 0;
    }
}

HRESULT GLDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) {
    GLsizei n = 0;
    GLenum mode = PrimitiveMode(type, count, n);
    if (!mode || !m_Stream || m_StreamStride == 0 || count == 0 || count > 10000000) return D3DERR_INVALIDCALL;
    // The sum is worked out in size_t, so UINT operands cannot wrap. For example, offset 0, start
    // 4, a two-triangle strip (4 vertices) and stride 20 give end = 160.
    size_t end = m_StreamOffset + ((size_t)startVertex + (size_t)n) * m_StreamStride;
    if (end > m_Stream->Size()) return D3DERR_INVALIDCALL;
    MakeCurrent();
    m_Stream->Sync(GL_ARRAY_BUFFER, end);
    const VertexSpan span{m_Stream->Data() + m_StreamOffset + (size_t)startVertex * m_StreamStride, (size_t)n};
    if (!PrepareDraw(m_Stream->id, m_StreamOffset, m_StreamStride, span)) return D3DERR_INVALIDCALL;
    glDrawArrays(mode, (GLint)startVertex, n);
    return S_OK;
}

// Finds the lowest and highest index, so the span covers just the vertices the indices reach. For
// example, indices {5, 7, 6} with base 10 give 3 vertices from vertex 15. No indices, or a range
// past the buffer, give an empty span.
GLDevice::VertexSpan GLDevice::IndexedSpan(INT baseVertex, size_t indexOffset, GLsizei count, bool wide) const {
    // The vertices the indices reach, wherever the caller said they lie.
    const uint8_t* indices = m_Indices->Data() + indexOffset;
    size_t low = SIZE_MAX, high = 0;
    for (GLsizei i = 0; i < count; i++) {
        const size_t v = ReadIndex(indices, (size_t)i, wide);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    const size_t stride = m_StreamStride, first = (size_t)baseVertex + low;
    if (low > high || m_StreamOffset + (first + (high - low) + 1) * stride > m_Stream->Size()) return VertexSpan{};
    return VertexSpan{m_Stream->Data() + m_StreamOffset + first * stride, high - low + 1};
}

HRESULT GLDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                       UINT startIndex, UINT count) {
    GLsizei n = 0;
    GLenum mode = PrimitiveMode(type, count, n);
    if (!mode || !m_Stream || !m_Indices || m_StreamStride == 0 || count == 0 || count > 10000000)
        return D3DERR_INVALIDCALL;
    // 32-bit indices take 4 bytes each, the others 2. The offset is in bytes, as GL expects for a
    // bound element buffer.
    bool wide = m_IndexFormats[m_Indices] == D3DFMT_INDEX32;
    uintptr_t offset = (uintptr_t)startIndex * (wide ? 4 : 2);
    size_t indexEnd = offset + (size_t)n * (wide ? 4 : 2);
    long long lastVertex = (long long)baseVertex + minIndex + numVertices;
    if (indexEnd > m_Indices->Size() || baseVertex < 0 || lastVertex < 0) return D3DERR_INVALIDCALL;
    MakeCurrent();
    // Only triangle lists are offered to the two special paths. When either one draws, nothing
    // else runs.
    if (mode == GL_TRIANGLES &&
        (DrawAsCopies(baseVertex, offset, n, wide) || DrawWithoutClearCells(baseVertex, offset, n, wide)))
        return S_OK;
    m_Stream->Sync(GL_ARRAY_BUFFER, m_StreamOffset + (size_t)lastVertex * m_StreamStride);
    if (!PrepareDraw(m_Stream->id, m_StreamOffset, m_StreamStride, IndexedSpan(baseVertex, offset, n, wide)))
        return D3DERR_INVALIDCALL;
    m_Indices->Sync(GL_ELEMENT_ARRAY_BUFFER, indexEnd);
    glDrawElementsBaseVertex(mode, n, wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, (const void*)offset, baseVertex);
    return S_OK;
}

HRESULT GLDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) {
    GLsizei n = 0;
    GLenum mode = PrimitiveMode(type, count, n);
    // Each call copies the user's n * stride bytes into the device's own buffer, replacing its
    // storage, before the shared preparation runs.
    if (!mode || !data || stride == 0 || count == 0 || count > 1000000) return D3DERR_INVALIDCALL;
    MakeCurrent();
    glBindBuffer(GL_ARRAY_BUFFER, m_UPBuffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)n * stride, data, GL_STREAM_DRAW);
    if (!PrepareDraw(m_UPBuffer, 0, stride, VertexSpan{static_cast<const uint8_t*>(data), (size_t)n}))
        return D3DERR_INVALIDCALL;
    glDrawArrays(mode, 0, n);
    // Direct3D unbinds the stream after a user-pointer draw.
    SafeRelease(m_Stream);
    return S_OK;
}

}  // namespace qmgl
