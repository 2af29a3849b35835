// The OpenGL device's draws: the program for the current state (the
// fixed-function pixel stages generated per combination of stage states),
// the flush of the recorded state into GL, and the draw calls.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/graphics/D3D9GLDevice.h"
#include "platform/graphics/D3DX9Math.h"

namespace qmgl {

namespace {

GLenum BlendToGL(DWORD b) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum BlendOpToGL(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum CmpToGL(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum AddressToGL(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}


}  // namespace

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

bool GLDevice::Lit() const {
    return m_RS[D3DRS_LIGHTING] && !(m_FVF & D3DFVF_XYZRHW) && (m_FVF & D3DFVF_NORMAL);
}

GLuint GLDevice::FixedPixelShader(bool alphaTest) {
    int kinds[4] = {0, 0, 0, 0};
    for (int s = 0; s < 4; s++) {
        GLTextureBase* t = AsGL(m_Textures[s]);
        kinds[s] = t ? (t->target == GL_TEXTURE_CUBE_MAP ? 2 : 1) : 0;
    }
    MakeFixedPixelKey(m_TSS, kinds, m_RS[D3DRS_SPECULARENABLE] != 0, alphaTest, m_PixelKey);
    if (m_LastPixelShader && m_PixelKey == m_LastPixelKey) return m_LastPixelShader;
    auto found = m_FixedPixelShaders.find(m_PixelKey);
    GLuint shader = 0;
    if (found != m_FixedPixelShaders.end()) {
        shader = found->second;
    } else {
        std::string log;
        shader = CompileShader(GL_FRAGMENT_SHADER, PixelText(FixedPixelSource(m_PixelKey), alphaTest), log);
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
    p.genericPixel = !m_PS && (ps == m_FixedPS[0] || ps == m_FixedPS[1]);
    glUseProgram(p.id);
    char name[32];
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

bool GLDevice::BlendKeepsSource(VertexSpan vertices, UINT stride) const {
    const DWORD src = m_RS[D3DRS_SRCBLEND], dst = m_RS[D3DRS_DESTBLEND];
    if (m_RS[D3DRS_SEPARATEALPHABLENDENABLE] || m_RS[D3DRS_BLENDOP] != D3DBLENDOP_ADD) return false;
    if (src == D3DBLEND_ONE && dst == D3DBLEND_ZERO) return true;
    if (src != D3DBLEND_SRCALPHA || dst != D3DBLEND_INVSRCALPHA || m_PS || Lit()) return false;
    // Alpha 1 through the stages, argument by argument.
    bool diffuse = true;
    if (m_FVF & D3DFVF_DIFFUSE) {
        if (!vertices.first) return false;
        const size_t at = ((m_FVF & D3DFVF_XYZRHW) ? 16 : 12) + ((m_FVF & D3DFVF_NORMAL) ? 12 : 0) + 3;
        for (size_t i = 0; i < vertices.count && diffuse; i++) diffuse = vertices.first[i * stride + at] == 0xFF;
    }
    bool current = diffuse, temp = false;
    for (int s = 0; s < 4 && m_TSS[s][D3DTSS_COLOROP] != D3DTOP_DISABLE; s++) {
        const DWORD* st = m_TSS[s];
        auto one = [&](DWORD a) {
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
        case D3DTOP_ADD: alpha = one(st[D3DTSS_ALPHAARG1]) || one(st[D3DTSS_ALPHAARG2]); break;
        default: alpha = false; break;
        }
        if ((st[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP) temp = alpha;
        else current = alpha;
    }
    return current;
}

bool GLDevice::PrepareDraw(GLuint vertexBuffer, UINT offset, UINT stride, VertexSpan vertices) {
    MakeCurrent();
    if (m_RenderTarget == m_BackBuffer) NoteBackBufferRead();
    BindTargets();
    Program* prog = GetProgram();
    if (!prog) return false;
    glUseProgram(prog->id);
    const bool window = TargetIsWindow();
    glViewport((GLint)m_Viewport.X, TargetRow((int)m_Viewport.Y, (int)m_Viewport.Height), (GLsizei)m_Viewport.Width,
               (GLsizei)m_Viewport.Height);
    glDepthRange(m_Viewport.MinZ, m_Viewport.MaxZ);

    // Output merger. A blend that keeps every source pixel as it is costs
    // the rasterizer a read of the target for nothing: it is left off.
    if (m_RS[D3DRS_ALPHABLENDENABLE] && !BlendKeepsSource(vertices, stride)) {
        glEnable(GL_BLEND);
        if (m_RS[D3DRS_SEPARATEALPHABLENDENABLE]) {
            glBlendFuncSeparate(BlendToGL(m_RS[D3DRS_SRCBLEND]), BlendToGL(m_RS[D3DRS_DESTBLEND]),
                                BlendToGL(m_RS[D3DRS_SRCBLENDALPHA]), BlendToGL(m_RS[D3DRS_DESTBLENDALPHA]));
            glBlendEquationSeparate(BlendOpToGL(m_RS[D3DRS_BLENDOP]), BlendOpToGL(m_RS[D3DRS_BLENDOPALPHA]));
        } else {
            glBlendFunc(BlendToGL(m_RS[D3DRS_SRCBLEND]), BlendToGL(m_RS[D3DRS_DESTBLEND]));
            glBlendEquation(BlendOpToGL(m_RS[D3DRS_BLENDOP]));
        }
    } else {
        glDisable(GL_BLEND);
    }
    DWORD cw = m_RS[D3DRS_COLORWRITEENABLE];
    bool targetAlpha = m_RenderTarget && HasAlpha(m_RenderTarget->texture->format);
    glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0 && targetAlpha);
    bool depth = m_RS[D3DRS_ZENABLE] != 0 && m_DepthSurface;
    if (depth) ClearDepthNow(m_DepthSurface);
    if (depth) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CmpToGL(m_RS[D3DRS_ZFUNC]));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(depth && m_RS[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    // Texture rows are stored top first, so a triangle clockwise on the
    // Direct3D screen is counter-clockwise to GL there; the window keeps it.
    glFrontFace(window ? GL_CW : GL_CCW);
    if (m_RS[D3DRS_CULLMODE] == D3DCULL_NONE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(m_RS[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
    }
    glPolygonMode(GL_FRONT_AND_BACK, m_RS[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                     : m_RS[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                               : GL_FILL);

    // Textures and samplers (samplers stay bound to their units).
    int kinds[4] = {0, 0, 0, 0};
    if (m_BoundGeneration != m_Ctx->textureDeletions) {
        m_BoundGeneration = m_Ctx->textureDeletions;
        for (GLuint& b : m_BoundUnits) b = ~0u;
    }
    for (int s = 0; s < D3D_MAX_STAGES; s++) {
        GLTextureBase* t = AsGL(m_Textures[s]);
        bool cube = t && t->target == GL_TEXTURE_CUBE_MAP;
        GLuint flat = t && !cube ? t->id : 0, round = cube ? t->id : 0;
        if (m_BoundUnits[s] != flat) {
            glActiveTexture(GL_TEXTURE0 + s);
            glBindTexture(GL_TEXTURE_2D, flat);
            m_BoundUnits[s] = flat;
        }
        if (m_BoundUnits[8 + s] != round) {
            glActiveTexture(GL_TEXTURE0 + 8 + s);
            glBindTexture(GL_TEXTURE_CUBE_MAP, round);
            m_BoundUnits[8 + s] = round;
        }
        if (s < 4) kinds[s] = t ? (cube ? 2 : 1) : 0;
        if (m_SamplerDirty[s]) {
            m_SamplerDirty[s] = false;
            GLuint sm = m_Samplers[s];
            DWORD mag = m_SS[s][D3DSAMP_MAGFILTER], min = m_SS[s][D3DSAMP_MINFILTER], mip = m_SS[s][D3DSAMP_MIPFILTER];
            bool linMin = min != D3DTEXF_POINT && min != D3DTEXF_NONE;
            GLenum minFilter;
            if (mip == D3DTEXF_NONE) minFilter = linMin ? GL_LINEAR : GL_NEAREST;
            else if (mip == D3DTEXF_POINT) minFilter = linMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else minFilter = linMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, (GLint)minFilter);
            glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER,
                                mag == D3DTEXF_POINT || mag == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR);
            glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, (GLint)AddressToGL(m_SS[s][D3DSAMP_ADDRESSU]));
            glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, (GLint)AddressToGL(m_SS[s][D3DSAMP_ADDRESSV]));
            glSamplerParameteri(sm, GL_TEXTURE_WRAP_R, (GLint)AddressToGL(m_SS[s][D3DSAMP_ADDRESSW]));
            float border[4];
            ColorToFloats(m_SS[s][D3DSAMP_BORDERCOLOR], border);
            glSamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, border);
        }
    }

    // Uniforms.
    glUniform4f(prog->Loc("qm_Viewport"), (float)m_Viewport.X, (float)m_Viewport.Y, (float)m_Viewport.Width,
                (float)m_Viewport.Height);
    glUniform1f(prog->Loc("qm_TargetFlip"), window ? -1.0f : 1.0f);
    if (m_RS[D3DRS_ALPHATESTENABLE]) {
        glUniform1i(prog->Loc("qm_AlphaFunc"), (GLint)m_RS[D3DRS_ALPHAFUNC]);
        glUniform1i(prog->Loc("qm_AlphaRef"), (GLint)(m_RS[D3DRS_ALPHAREF] & 0xff));
    }
    if (!prog->fixedVertex && m_VCUsed) glUniform4fv(prog->Loc("qm_VC"), (GLsizei)m_VCUsed, m_VC);
    if (!prog->fixedPixel && m_PCUsed) glUniform4fv(prog->Loc("qm_PC"), (GLsizei)m_PCUsed, m_PC);
    bool pre = (m_FVF & D3DFVF_XYZRHW) != 0;
    if (prog->fixedVertex) {
        glUniform1i(prog->Loc("qm_HasDiffuse"), (m_FVF & D3DFVF_DIFFUSE) ? 1 : 0);
        glUniform1i(prog->Loc("qm_HasSpecular"), (m_FVF & D3DFVF_SPECULAR) ? 1 : 0);
        if (!pre) {
            glUniform1i(prog->Loc("qm_HasNormal"), (m_FVF & D3DFVF_NORMAL) ? 1 : 0);
            glUniformMatrix4fv(prog->Loc("qm_World"), 1, GL_FALSE, &m_World.m[0][0]);
            glUniformMatrix4fv(prog->Loc("qm_View"), 1, GL_FALSE, &m_View.m[0][0]);
            glUniformMatrix4fv(prog->Loc("qm_Projection"), 1, GL_FALSE, &m_Projection.m[0][0]);
        }
        if (Lit()) {
            glUniform1i(prog->Loc("qm_ColorVertex"), m_RS[D3DRS_COLORVERTEX] ? 1 : 0);
            glUniform4i(prog->Loc("qm_MaterialSource"), (GLint)m_RS[D3DRS_DIFFUSEMATERIALSOURCE],
                        (GLint)m_RS[D3DRS_AMBIENTMATERIALSOURCE], (GLint)m_RS[D3DRS_SPECULARMATERIALSOURCE],
                        (GLint)m_RS[D3DRS_EMISSIVEMATERIALSOURCE]);
            glUniform1i(prog->Loc("qm_SpecularEnable"), m_RS[D3DRS_SPECULARENABLE] ? 1 : 0);
            float amb[4];
            ColorToFloats(m_RS[D3DRS_AMBIENT], amb);
            glUniform4fv(prog->Loc("qm_GlobalAmbient"), 1, amb);
            glUniform4fv(prog->Loc("qm_MatDiffuse"), 1, &m_Material.Diffuse.r);
            glUniform4fv(prog->Loc("qm_MatAmbient"), 1, &m_Material.Ambient.r);
            glUniform4fv(prog->Loc("qm_MatSpecular"), 1, &m_Material.Specular.r);
            glUniform4fv(prog->Loc("qm_MatEmissive"), 1, &m_Material.Emissive.r);
            glUniform1f(prog->Loc("qm_MatPower"), m_Material.Power);
            int n = 0;
            GLint types[8];
            float diff[32], spec[32], ambl[32], pos[24], dir[24], att[32];
            for (auto& entry : m_Lights) {
                if (!entry.second.enabled || n >= 8) continue;
                const D3DLIGHT9& L = entry.second.light;
                types[n] = L.Type;
                std::memcpy(&diff[n * 4], &L.Diffuse, 16);
                std::memcpy(&spec[n * 4], &L.Specular, 16);
                std::memcpy(&ambl[n * 4], &L.Ambient, 16);
                D3DXVECTOR3 p(L.Position.x, L.Position.y, L.Position.z), d(L.Direction.x, L.Direction.y, L.Direction.z);
                D3DXVec3TransformCoord(&p, &p, &m_View);
                D3DXVec3TransformNormal(&d, &d, &m_View);
                pos[n * 3] = p.x;
                pos[n * 3 + 1] = p.y;
                pos[n * 3 + 2] = p.z;
                dir[n * 3] = d.x;
                dir[n * 3 + 1] = d.y;
                dir[n * 3 + 2] = d.z;
                att[n * 4] = L.Range > 0 ? L.Range : 1e30f;
                att[n * 4 + 1] = L.Attenuation0;
                att[n * 4 + 2] = L.Attenuation1;
                att[n * 4 + 3] = L.Attenuation2;
                n++;
            }
            glUniform1i(prog->Loc("qm_LightCount"), n);
            if (n) {
                glUniform1iv(prog->Loc("qm_LightType"), n, types);
                glUniform4fv(prog->Loc("qm_LightDiffuse"), n, diff);
                glUniform4fv(prog->Loc("qm_LightSpecular"), n, spec);
                glUniform4fv(prog->Loc("qm_LightAmbient"), n, ambl);
                glUniform3fv(prog->Loc("qm_LightPosition"), n, pos);
                glUniform3fv(prog->Loc("qm_LightDirection"), n, dir);
                glUniform4fv(prog->Loc("qm_LightAtten"), n, att);
            }
        }
    }
    if (prog->fixedPixel) {
        float tf[4];
        ColorToFloats(m_RS[D3DRS_TEXTUREFACTOR], tf);
        glUniform4fv(prog->Loc("qm_TextureFactor"), 1, tf);
        float sc[16];
        for (int s = 0; s < 4; s++) ColorToFloats(m_TSS[s][D3DTSS_CONSTANT], &sc[s * 4]);
        glUniform4fv(prog->Loc("qm_StageConstant"), 4, sc);
    }
    if (prog->genericPixel) {
        GLint v[9][4];
        const D3DTEXTURESTAGESTATETYPE which[9] = {D3DTSS_COLOROP,   D3DTSS_COLORARG0, D3DTSS_COLORARG1,
                                                   D3DTSS_COLORARG2, D3DTSS_ALPHAOP,   D3DTSS_ALPHAARG0,
                                                   D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_RESULTARG};
        for (int k = 0; k < 9; k++)
            for (int s = 0; s < 4; s++) v[k][s] = (GLint)m_TSS[s][which[k]];
        const char* names[9] = {"qm_ColorOp",  "qm_ColorArg0", "qm_ColorArg1", "qm_ColorArg2", "qm_AlphaOp",
                                "qm_AlphaArg0", "qm_AlphaArg1", "qm_AlphaArg2", "qm_ResultArg"};
        for (int k = 0; k < 9; k++) glUniform4iv(prog->Loc(names[k]), 1, v[k]);
        glUniform4iv(prog->Loc("qm_TexKind"), 1, kinds);
        GLint tci[4];
        for (int s = 0; s < 4; s++) tci[s] = (GLint)(m_TSS[s][D3DTSS_TEXCOORDINDEX] & 0xffff);
        glUniform4iv(prog->Loc("qm_TexCoord"), 1, tci);
        glUniform1i(prog->Loc("qm_SpecularAdd"), m_RS[D3DRS_SPECULARENABLE] ? 1 : 0);
    }

    // Vertex layout from the FVF.
    glBindVertexArray(m_VAO);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    uintptr_t at = offset;
    for (GLuint i = 0; i < 6; i++) glDisableVertexAttribArray(i);
    if (m_FVF & D3DFVF_XYZRHW) {
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, (GLsizei)stride, (const void*)at);
        at += 16;
    } else if (m_FVF & D3DFVF_XYZ) {
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, (GLsizei)stride, (const void*)at);
        at += 12;
    } else {
        return false;
    }
    if (m_FVF & D3DFVF_NORMAL) {
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, (GLsizei)stride, (const void*)at);
        at += 12;
    } else {
        glVertexAttrib3f(1, 0, 0, 0);
    }
    if (m_FVF & D3DFVF_DIFFUSE) {
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, (GLsizei)stride, (const void*)at);
        at += 4;
    } else {
        glVertexAttrib4f(2, 1, 1, 1, 1);
    }
    if (m_FVF & D3DFVF_SPECULAR) {
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, (GLsizei)stride, (const void*)at);
        at += 4;
    } else {
        glVertexAttrib4f(3, 0, 0, 0, 0);
    }
    int texCount = (int)((m_FVF & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    for (int t = 0; t < 2; t++) {
        if (t < texCount) {
            glEnableVertexAttribArray(4 + t);
            glVertexAttribPointer(4 + t, 2, GL_FLOAT, GL_FALSE, (GLsizei)stride, (const void*)at);
            at += 8;
        } else {
            glVertexAttrib2f(4 + t, 0, 0);
        }
    }
    return true;
}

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
    size_t end = m_StreamOffset + ((size_t)startVertex + (size_t)n) * m_StreamStride;
    if (end > m_Stream->Size()) return D3DERR_INVALIDCALL;
    MakeCurrent();
    m_Stream->Sync(GL_ARRAY_BUFFER, end);
    const VertexSpan span{m_Stream->Data() + m_StreamOffset + (size_t)startVertex * m_StreamStride, (size_t)n};
    if (!PrepareDraw(m_Stream->id, m_StreamOffset, m_StreamStride, span)) return D3DERR_INVALIDCALL;
    glDrawArrays(mode, (GLint)startVertex, n);
    return S_OK;
}

GLDevice::VertexSpan GLDevice::IndexedSpan(INT baseVertex, size_t indexOffset, GLsizei count, bool wide) const {
    // The vertices the indices reach, wherever the caller said they lie.
    const uint8_t* indices = m_Indices->Data() + indexOffset;
    size_t low = SIZE_MAX, high = 0;
    for (GLsizei i = 0; i < count; i++) {
        size_t v;
        if (wide) {
            uint32_t x;
            std::memcpy(&x, indices + (size_t)i * 4, 4);
            v = x;
        } else {
            uint16_t x;
            std::memcpy(&x, indices + (size_t)i * 2, 2);
            v = x;
        }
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
    bool wide = m_IndexFormats[m_Indices] == D3DFMT_INDEX32;
    uintptr_t offset = (uintptr_t)startIndex * (wide ? 4 : 2);
    size_t indexEnd = offset + (size_t)n * (wide ? 4 : 2);
    long long lastVertex = (long long)baseVertex + minIndex + numVertices;
    if (indexEnd > m_Indices->Size() || baseVertex < 0 || lastVertex < 0) return D3DERR_INVALIDCALL;
    MakeCurrent();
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
