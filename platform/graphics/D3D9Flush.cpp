// The OpenGL device's flush: at each draw, the recorded Direct3D state goes
// into GL one group at a time (output merger, textures and samplers, the
// uniforms of the fixed vertex stage, of the fixed pixel stage and of
// effects, the vertex layout). A group is looked at only when the face
// marked it dirty since the last draw, and within it only the GL state that
// differs from what was last sent is sent again, so that a run of draws
// with the same state costs no GL calls beyond the draw itself. Paths that
// touch GL state outside the flush (Clear, blits, the present path) make it
// forget what it sent (ForgetOutputState).
#include <cstring>

#include "platform/graphics/D3D9GLDevice.h"
#include "platform/graphics/D3DX9Math.h"

namespace qmgl {

namespace {

// Any blend factor without a case here, including unknown values, becomes GL_ONE.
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

// Only the four listed operations change the equation; everything else adds.
GLenum BlendOpToGL(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// D3DCMP_ALWAYS and any unknown value become GL_ALWAYS.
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

// MIRRORONCE is sent as GL_CLAMP_TO_EDGE; WRAP and unknown modes become GL_REPEAT.
GLenum AddressToGL(DWORD a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// Any minification filter other than POINT or NONE counts as linear. The mip filter picks no
// mipmaps for NONE, the nearest level for POINT, and a blend of two levels otherwise. For example,
// LINEAR with POINT gives GL_LINEAR_MIPMAP_NEAREST.
GLenum MinFilterToGL(DWORD min, DWORD mip) {
    const bool linear = min != D3DTEXF_POINT && min != D3DTEXF_NONE;
    if (mip == D3DTEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// Copies want into sent and says so when they differ (or sent is unknown).
template <class T>
bool Differs(T& sent, const T& want) {
    // The comparison is bytewise, so a sent record filled with 0xFF bytes differs from any wanted
    // value, and 0.0f and -0.0f count as different.
    if (std::memcmp(&sent, &want, sizeof want) == 0) return false;
    std::memcpy(&sent, &want, sizeof want);
    return true;
}

// Uniform setters that skip a value the program already holds.
void SendInt(Program& p, const char* name, GLint v) {
    // Changed returns -1 both when the program has no such uniform and when the value is
    // unchanged. The value is recorded as sent before the GL call is made.
    GLint l = p.Changed(name, &v, sizeof v);
    if (l >= 0) glUniform1i(l, v);
}
void SendFloat(Program& p, const char* name, float v) {
    GLint l = p.Changed(name, &v, sizeof v);
    if (l >= 0) glUniform1f(l, v);
}
void SendInts(Program& p, const char* name, GLsizei count, const GLint* v) {
    // The compared length grows with count, so a change in the number of elements also causes a
    // resend.
    GLint l = p.Changed(name, v, sizeof(GLint) * count);
    if (l >= 0) glUniform1iv(l, count, v);
}
void SendInt4(Program& p, const char* name, const GLint v[4]) {
    GLint l = p.Changed(name, v, sizeof(GLint) * 4);
    if (l >= 0) glUniform4iv(l, 1, v);
}
void SendVec3(Program& p, const char* name, GLsizei count, const float* v) {
    GLint l = p.Changed(name, v, sizeof(float) * 3 * count);
    if (l >= 0) glUniform3fv(l, count, v);
}
void SendVec4(Program& p, const char* name, GLsizei count, const float* v) {
    GLint l = p.Changed(name, v, sizeof(float) * 4 * count);
    if (l >= 0) glUniform4fv(l, count, v);
}
void SendMatrix(Program& p, const char* name, const D3DXMATRIX& m) {
    // The matrix goes untransposed, which the prelude's mul overloads depend on.
    GLint l = p.Changed(name, &m.m[0][0], sizeof(float) * 16);
    if (l >= 0) glUniformMatrix4fv(l, 1, GL_FALSE, &m.m[0][0]);
}

// The enabled lights (at most 8) in view space, as the fixed vertex
// stage's uniform arrays want them.
struct LightArrays {
    // Each colour array holds 8 lights of 4 floats (32) and each vector array 8 lights of 3 floats
    // (24). Only the first count entries are filled, and only those are sent.
    int count = 0;
    GLint types[8];
    float diffuse[32], specular[32], ambient[32], position[24], direction[24], attenuation[32];
};

}  // namespace

// The ClearDepthNow call runs on every draw with depth enabled, before the dirty check. The rest
// of the group is skipped unless it is dirty or blending is enabled.
void GLDevice::FlushOutputMerger(VertexSpan vertices, UINT stride) {
    const bool depth = m_RS[D3DRS_ZENABLE] != 0 && m_DepthSurface;
    if (depth) ClearDepthNow(m_DepthSurface);
    // Whether blending is needed depends on this draw's vertices and
    // textures: while it is on, it is decided at every draw.
    if (!(m_Dirty & kDirtyOutput) && !m_RS[D3DRS_ALPHABLENDENABLE]) return;
    // The dirty bit is cleared before anything is sent, so a state change made later marks the
    // group again.
    m_Dirty &= ~kDirtyOutput;
    OutputState& sent = m_SentOutput;
    if (!m_OutputKnown) std::memset(&sent, 0xFF, sizeof sent);  // matches no real state
    m_OutputKnown = true;

    // The viewport's Y and height go through TargetRow. All four values are compared together, so
    // a change to any one resends the whole viewport.
    const GLint viewport[4] = {(GLint)m_Viewport.X, TargetRow((int)m_Viewport.Y, (int)m_Viewport.Height),
                               (GLsizei)m_Viewport.Width, (GLsizei)m_Viewport.Height};
    if (Differs(sent.viewport, viewport)) glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    const float range[2] = {m_Viewport.MinZ, m_Viewport.MaxZ};
    if (Differs(sent.depthRange, range)) glDepthRange(range[0], range[1]);

    // A blend that keeps every source pixel as it is costs the rasterizer
    // a read of the target for nothing: it is left off.
    const GLint blend = m_RS[D3DRS_ALPHABLENDENABLE] && !BlendKeepsSource(vertices, stride) ? 1 : 0;
    // When blending turns off, the recorded function stays, so turning it back on sends the
    // function again only if it has changed.
    if (Differs(sent.blend, blend)) blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    if (blend) {
        const bool separate = m_RS[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
        const GLenum src = BlendToGL(m_RS[D3DRS_SRCBLEND]), dst = BlendToGL(m_RS[D3DRS_DESTBLEND]);
        const GLenum op = BlendOpToGL(m_RS[D3DRS_BLENDOP]);
        // With separate alpha off, alpha uses the colour factors and operation. The six values are
        // compared as one array, so any change resends both GL calls.
        const GLenum func[6] = {src,
                                dst,
                                separate ? BlendToGL(m_RS[D3DRS_SRCBLENDALPHA]) : src,
                                separate ? BlendToGL(m_RS[D3DRS_DESTBLENDALPHA]) : dst,
                                op,
                                separate ? BlendOpToGL(m_RS[D3DRS_BLENDOPALPHA]) : op};
        if (Differs(sent.blendFunc, func)) {
            glBlendFuncSeparate(func[0], func[1], func[2], func[3]);
            glBlendEquationSeparate(func[4], func[5]);
        }
    }

    const DWORD cw = m_RS[D3DRS_COLORWRITEENABLE];
    const bool targetAlpha = m_RenderTarget && HasAlpha(m_RenderTarget->texture->format);
    // The color write enable bits are 1 red, 2 green, 4 blue and 8 alpha. Alpha is written only
    // when the target format has alpha: for example, cw = 0xF on a target without alpha gives {1,
    // 1, 1, 0}.
    const GLint mask[4] = {(cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0 && targetAlpha};
    if (Differs(sent.colorMask, mask)) glColorMask(mask[0], mask[1], mask[2], mask[3]);

    const GLint depthTest = depth ? 1 : 0;
    if (Differs(sent.depthTest, depthTest)) depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    const GLenum depthFunc = CmpToGL(m_RS[D3DRS_ZFUNC]);
    // The depth function is compared only while the depth test is on, so it is sent on re-enable
    // only if it differs from the one last sent.
    if (depth && Differs(sent.depthFunc, depthFunc)) glDepthFunc(depthFunc);
    const GLint depthWrite = depth && m_RS[D3DRS_ZWRITEENABLE] ? 1 : 0;
    // Depth writes also need depth enabled, because ZWRITEENABLE alone leaves the mask off.
    if (Differs(sent.depthWrite, depthWrite)) glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);

    // Texture rows are stored top first, so a triangle clockwise on the
    // Direct3D screen is counter-clockwise to GL there; the window keeps it.
    const GLenum frontFace = TargetIsWindow() ? GL_CW : GL_CCW;
    if (Differs(sent.frontFace, frontFace)) glFrontFace(frontFace);
    const GLint cull = m_RS[D3DRS_CULLMODE] == D3DCULL_NONE ? 0 : 1;
    if (Differs(sent.cull, cull)) cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
    // Direct3D-clockwise triangles are GL front faces for both targets, given frontFace above. So
    // D3DCULL_CW culls GL_FRONT, and D3DCULL_CCW culls GL_BACK.
    const GLenum cullFace = m_RS[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK;
    if (cull && Differs(sent.cullFace, cullFace)) glCullFace(cullFace);
    const GLenum polygon = m_RS[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                           : m_RS[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                     : GL_FILL;
    // Sent for both faces, since Direct3D has one fill mode.
    if (Differs(sent.polygon, polygon)) glPolygonMode(GL_FRONT_AND_BACK, polygon);
}

void GLDevice::FlushTextures() {
    // A deleted texture leaves the units it was bound to.
    if (m_BoundGeneration != m_Ctx->textureDeletions) {
        // After a deletion, ~0u matches no texture name, so every unit is bound again below.
        m_BoundGeneration = m_Ctx->textureDeletions;
        for (GLuint& b : m_BoundUnits) b = ~0u;
        m_Dirty |= kDirtyTextures;
    }
    if (!(m_Dirty & kDirtyTextures)) return;
    m_Dirty &= ~kDirtyTextures;
    for (int s = 0; s < D3D_MAX_STAGES; s++) {
        // A texture made from a file has its lower levels only once a
        // sampler with a mip filter reads it (and its pixels again after an
        // eviction).
        if (GLTexture* made = AsFlatGL(m_Textures[s]))
            made->MakeLevels(m_SS[s][D3DSAMP_MIPFILTER] != D3DTEXF_NONE ? made->levels : 1);
        // 2-D textures on units 0..7, cube maps on 8..15; the sampler
        // objects stay bound to both.
        GLTextureBase* t = AsGL(m_Textures[s]);
        // With no texture, both names are 0, which unbinds the 2-D and cube units of this stage.
        const bool cube = t && t->target == GL_TEXTURE_CUBE_MAP;
        const GLuint flat = t && !cube ? t->id : 0, round = cube ? t->id : 0;
        // Binds only on change, and selects the active unit only when a bind is needed.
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
        // Sampler parameters are resent only for stages whose sampler state was marked dirty.
        if (!m_SamplerDirty[s]) continue;
        m_SamplerDirty[s] = false;
        const GLuint sm = m_Samplers[s];
        const DWORD* ss = m_SS[s];
        // A draw that maps texels to pixels one to one reads the same
        // texels without filtering, which costs the rasterizer less.
        const bool point = s == 0 && m_OneToOne;
        // Because point depends on m_OneToOne, a change to m_OneToOne reaches the GL sampler only
        // when stage 0's sampler is also marked dirty.
        glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER,
                            point ? GL_NEAREST : (GLint)MinFilterToGL(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER]));
        const DWORD mag = ss[D3DSAMP_MAGFILTER];
        glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER,
                            point || mag == D3DTEXF_POINT || mag == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR);
        glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, (GLint)AddressToGL(ss[D3DSAMP_ADDRESSU]));
        glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, (GLint)AddressToGL(ss[D3DSAMP_ADDRESSV]));
        // The W wrap is set as well; it takes effect on cube-map lookups.
        glSamplerParameteri(sm, GL_TEXTURE_WRAP_R, (GLint)AddressToGL(ss[D3DSAMP_ADDRESSW]));
        float border[4];
        ColorToFloats(ss[D3DSAMP_BORDERCOLOR], border);
        glSamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, border);
    }
}

// qm_Viewport and qm_TargetFlip go to every program, because every vertex text ends with the
// epilogue that reads them. The remaining uniforms exist only in the fixed vertex stage.
void GLDevice::FlushVertexUniforms(Program& prog) {
    if (!(m_Dirty & kDirtyVertexUniforms)) return;
    m_Dirty &= ~kDirtyVertexUniforms;
    const float viewport[4] = {(float)m_Viewport.X, (float)m_Viewport.Y, (float)m_Viewport.Width,
                               (float)m_Viewport.Height};
    SendVec4(prog, "qm_Viewport", 1, viewport);
    SendFloat(prog, "qm_TargetFlip", TargetIsWindow() ? -1.0f : 1.0f);
    if (!prog.fixedVertex) return;
    SendInt(prog, "qm_HasDiffuse", (m_FVF & D3DFVF_DIFFUSE) ? 1 : 0);
    SendInt(prog, "qm_HasSpecular", (m_FVF & D3DFVF_SPECULAR) ? 1 : 0);
    // Pre-transformed positions bypass the matrices and normals, so neither is sent for them.
    if (!(m_FVF & D3DFVF_XYZRHW)) {
        SendInt(prog, "qm_HasNormal", (m_FVF & D3DFVF_NORMAL) ? 1 : 0);
        SendMatrix(prog, "qm_World", m_World);
        SendMatrix(prog, "qm_View", m_View);
        SendMatrix(prog, "qm_Projection", m_Projection);
    }
    if (!Lit()) return;
    SendInt(prog, "qm_ColorVertex", m_RS[D3DRS_COLORVERTEX] ? 1 : 0);
    // The source values are the D3DMCS numbers: 0 material, 1 diffuse, 2 specular. These are the
    // same numbers qm_Source tests.
    const GLint sources[4] = {(GLint)m_RS[D3DRS_DIFFUSEMATERIALSOURCE], (GLint)m_RS[D3DRS_AMBIENTMATERIALSOURCE],
                              (GLint)m_RS[D3DRS_SPECULARMATERIALSOURCE], (GLint)m_RS[D3DRS_EMISSIVEMATERIALSOURCE]};
    SendInt4(prog, "qm_MaterialSource", sources);
    SendInt(prog, "qm_SpecularEnable", m_RS[D3DRS_SPECULARENABLE] ? 1 : 0);
    float ambient[4];
    ColorToFloats(m_RS[D3DRS_AMBIENT], ambient);
    SendVec4(prog, "qm_GlobalAmbient", 1, ambient);
    // Each call reads four consecutive floats, r, g, b and a, starting at the colour's r member.
    SendVec4(prog, "qm_MatDiffuse", 1, &m_Material.Diffuse.r);
    SendVec4(prog, "qm_MatAmbient", 1, &m_Material.Ambient.r);
    SendVec4(prog, "qm_MatSpecular", 1, &m_Material.Specular.r);
    SendVec4(prog, "qm_MatEmissive", 1, &m_Material.Emissive.r);
    SendFloat(prog, "qm_MatPower", m_Material.Power);

    LightArrays a;
    // Lights are taken in the map's order, and only the first 8 enabled ones are used; later
    // enabled lights are skipped.
    for (auto& entry : m_Lights) {
        if (!entry.second.enabled || a.count >= 8) continue;
        const D3DLIGHT9& L = entry.second.light;
        const int n = a.count++;
        // Type 3 (directional) is the one the shader tests; every other type is lit as a
        // positional light with distance attenuation.
        a.types[n] = L.Type;
        std::memcpy(&a.diffuse[n * 4], &L.Diffuse, 16);
        std::memcpy(&a.specular[n * 4], &L.Specular, 16);
        std::memcpy(&a.ambient[n * 4], &L.Ambient, 16);
        D3DXVECTOR3 p(L.Position.x, L.Position.y, L.Position.z), d(L.Direction.x, L.Direction.y, L.Direction.z);
        // The position is transformed with translation and the direction without it, both into
        // camera space, where the shader's view.xyz lies.
        D3DXVec3TransformCoord(&p, &p, &m_View);
        D3DXVec3TransformNormal(&d, &d, &m_View);
        const float position[3] = {p.x, p.y, p.z}, direction[3] = {d.x, d.y, d.z};
        std::memcpy(&a.position[n * 3], position, sizeof position);
        std::memcpy(&a.direction[n * 3], direction, sizeof direction);
        // A range of 0 or less becomes 1e30, so the shader's distance test never skips that light.
        // With a range of 10, a light 12 units away is skipped.
        const float attenuation[4] = {L.Range > 0 ? L.Range : 1e30f, L.Attenuation0, L.Attenuation1, L.Attenuation2};
        std::memcpy(&a.attenuation[n * 4], attenuation, sizeof attenuation);
    }
    // The count is always sent, but the arrays only when lights exist; the shader's loop stops at
    // the count and so never reads older entries.
    SendInt(prog, "qm_LightCount", a.count);
    if (!a.count) return;
    SendInts(prog, "qm_LightType", a.count, a.types);
    SendVec4(prog, "qm_LightDiffuse", a.count, a.diffuse);
    SendVec4(prog, "qm_LightSpecular", a.count, a.specular);
    SendVec4(prog, "qm_LightAmbient", a.count, a.ambient);
    SendVec3(prog, "qm_LightPosition", a.count, a.position);
    SendVec3(prog, "qm_LightDirection", a.count, a.direction);
    SendVec4(prog, "qm_LightAtten", a.count, a.attenuation);
}

void GLDevice::FlushPixelUniforms(Program& prog) {
    if (!(m_Dirty & kDirtyPixelUniforms)) return;
    m_Dirty &= ~kDirtyPixelUniforms;
    if (m_RS[D3DRS_ALPHATESTENABLE]) {
        // The D3DCMP values 1 to 8 are the numbers qm_Compare tests, so they go through unchanged.
        SendInt(prog, "qm_AlphaFunc", (GLint)m_RS[D3DRS_ALPHAFUNC]);
        // Only the low byte counts, and it is compared with alpha scaled to 0 to 255. With
        // ALPHAREF 0x80 (128), alpha 0.5 gives int(0.5 * 255 + 0.5) = 128, which passes
        // GREATEREQUAL.
        SendInt(prog, "qm_AlphaRef", (GLint)(m_RS[D3DRS_ALPHAREF] & 0xff));
    }
    // The generated and generic fixed pixel stages both read the factor and the four per-stage
    // constants.
    if (prog.fixedPixel) {
        float factor[4], constants[16];
        ColorToFloats(m_RS[D3DRS_TEXTUREFACTOR], factor);
        SendVec4(prog, "qm_TextureFactor", 1, factor);
        for (int s = 0; s < 4; s++) ColorToFloats(m_TSS[s][D3DTSS_CONSTANT], &constants[s * 4]);
        SendVec4(prog, "qm_StageConstant", 4, constants);
    }
    // The stage states and texture kinds as uniforms are needed only by the generic stage.
    if (!prog.genericPixel) return;
    // The generic stage reads the stage states themselves.
    static const D3DTEXTURESTAGESTATETYPE kWhich[9] = {D3DTSS_COLOROP,   D3DTSS_COLORARG0, D3DTSS_COLORARG1,
                                                       D3DTSS_COLORARG2, D3DTSS_ALPHAOP,   D3DTSS_ALPHAARG0,
                                                       D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_RESULTARG};
    static const char* const kNames[9] = {"qm_ColorOp",   "qm_ColorArg0", "qm_ColorArg1",
                                          "qm_ColorArg2", "qm_AlphaOp",   "qm_AlphaArg0",
                                          "qm_AlphaArg1", "qm_AlphaArg2", "qm_ResultArg"};
    for (int k = 0; k < 9; k++) {
        GLint v[4];
        // Each ivec4 holds one state across the four stages, in the order of kNames.
        for (int s = 0; s < 4; s++) v[s] = (GLint)m_TSS[s][kWhich[k]];
        SendInt4(prog, kNames[k], v);
    }
    GLint kinds[4], coords[4];
    for (int s = 0; s < 4; s++) {
        const GLTextureBase* t = AsGL(m_Textures[s]);
        // Kinds here are only 0, 1 or 2; the within-0-to-1 bit is used only in generated keys.
        kinds[s] = t ? (t->target == GL_TEXTURE_CUBE_MAP ? 2 : 1) : 0;
        coords[s] = (GLint)(m_TSS[s][D3DTSS_TEXCOORDINDEX] & 0xffff);
    }
    SendInt4(prog, "qm_TexKind", kinds);
    SendInt4(prog, "qm_TexCoord", coords);
    // The specular add follows SPECULARENABLE, as the generated key's specular flag does.
    SendInt(prog, "qm_SpecularAdd", m_RS[D3DRS_SPECULARENABLE] ? 1 : 0);
}

void GLDevice::FlushConstants(Program& prog) {
    if (!(m_Dirty & kDirtyConstants)) return;
    m_Dirty &= ~kDirtyConstants;
    // Each program gets only the array its effect stage reads, and only the used registers, so
    // Changed compares just that prefix.
    if (!prog.fixedVertex && m_VCUsed) SendVec4(prog, "qm_VC", (GLsizei)m_VCUsed, m_VC);
    if (!prog.fixedPixel && m_PCUsed) SendVec4(prog, "qm_PC", (GLsizei)m_PCUsed, m_PC);
}

// Returns false when the FVF has no position, and true once the layout is current. The buffer
// deletion count is part of the compared state, so a deletion forces the layout to be bound again.
bool GLDevice::FlushVertexLayout(GLuint vertexBuffer, UINT offset, UINT stride) {
    if (!(m_FVF & (D3DFVF_XYZRHW | D3DFVF_XYZ))) return false;
    const LayoutState want{vertexBuffer, offset, stride, m_FVF, m_Ctx->bufferDeletions};
    if (!m_LayoutKnown) std::memset(&m_SentLayout, 0xFF, sizeof m_SentLayout);
    m_LayoutKnown = true;
    const bool dirty = (m_Dirty & kDirtyLayout) != 0;
    m_Dirty &= ~kDirtyLayout;
    // Nothing is sent when the wanted layout matches the last one sent and the layout was not
    // marked dirty.
    if (!Differs(m_SentLayout, want) && !dirty) return true;
    glBindVertexArray(m_VAO);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    uintptr_t at = offset;
    // Attributes are laid out in FVF order, and at advances by each attribute's size. For example,
    // XYZ | DIFFUSE | TEX1 puts the position at 0, diffuse at 12 and tex0 at 16.
    auto attribute = [&](GLuint index, GLint size, GLenum type, GLboolean normalized, size_t bytes) {
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, type, normalized, (GLsizei)stride, (const void*)at);
        at += bytes;
    };
    // Every array is disabled first, so an attribute missing from the FVF reads the constant value
    // set below.
    for (GLuint i = 0; i < 6; i++) glDisableVertexAttribArray(i);
    if (m_FVF & D3DFVF_XYZRHW) attribute(0, 4, GL_FLOAT, GL_FALSE, 16);
    else attribute(0, 3, GL_FLOAT, GL_FALSE, 12);
    if (m_FVF & D3DFVF_NORMAL) attribute(1, 3, GL_FLOAT, GL_FALSE, 12);
    else glVertexAttrib3f(1, 0, 0, 0);
    // Passing GL_BGRA as the size reads the four bytes of a D3DCOLOR in its own order, normalised
    // to 0 to 1. Without diffuse, the constant is opaque white, matching the shader's default.
    if (m_FVF & D3DFVF_DIFFUSE) attribute(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    else glVertexAttrib4f(2, 1, 1, 1, 1);
    if (m_FVF & D3DFVF_SPECULAR) attribute(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    else glVertexAttrib4f(3, 0, 0, 0, 0);
    const int texCount = (int)((m_FVF & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    for (GLuint t = 0; t < 2; t++) {
        // Only the first two coordinate sets are bound, since the shaders declare only inTex0 and
        // inTex1.
        if ((int)t < texCount) attribute(4 + t, 2, GL_FLOAT, GL_FALSE, 8);
        else glVertexAttrib2f(4 + t, 0, 0);
    }
    return true;
}

}  // namespace qmgl
