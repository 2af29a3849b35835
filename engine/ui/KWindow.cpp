/*
 * Builds each window's screen quad, reshapes it per frame and hands it to g_Graphics, and turns
 * mouse hits into "window" commands. SetPosition calls BuildQuad, which writes four corner
 * vertices into m_Transformed and keeps a copy in m_Built. Update restores that copy, applies the
 * vertex effect and the rotation, and submits the window. Hover and click handlers post a command
 * carrying the window name and call the matching On hook, which derived windows override.
 */
#include "engine/ui/KWindow.h"

#include <string>

#include "engine/core/KCommandManager.h"
#include "engine/core/KLog.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KTextureManager.h"
#include "engine/graphics/KVertexEffect.h"
#include "platform/graphics/D3DX9Math.h"

float g_ShakeOffset = 0.0f;
int g_AllWindowsCount = 0;

CKWindow::CKWindow(const std::string& name, int width, int height, int sourceX, int sourceY, int textureWidth,
                   int textureHeight)
    : m_Name(name),
      m_Indices{0, 2, 1, 0, 3, 2},
      m_IndexCount(6),
      m_Width(width),
      m_Height(height),
      m_SourceX(sourceX),
      m_SourceY(sourceY),
      m_TextureWidth(textureWidth),
      m_TextureHeight(textureHeight) {}

// With no indices and an index count of 0, BuildQuad never logs a missing texture size for these
// windows.
CKWindow::CKWindow(const std::string& name) : m_Name(name), m_Active(0) {}

CKWindow::~CKWindow() {
    delete m_VertexEffect;
    m_VertexEffect = nullptr;
}

const uint16_t* CKWindow::GetIndices() const { return m_Indices.empty() ? nullptr : m_Indices.data(); }

const ScreenVertex* CKWindow::GetTransformedVertices() const {
    return m_Transformed.empty() ? nullptr : m_Transformed.data();
}

const ScreenVertex* CKWindow::GetVertices() const { return m_Vertices.empty() ? nullptr : m_Vertices.data(); }

int CKWindow::GetIndexCount() const { return m_IndexCount; }

int CKWindow::GetVertexCount() const { return m_VertexCount; }

void CKWindow::BuildQuad(int sx, int sy) {
    m_Transformed.clear();
    // 64-bit sums: positions and sizes come from data files.
    const float left = static_cast<float>(m_X) - 0.5f + g_ShakeOffset;
    const float right = static_cast<float>(int64_t{m_X} + m_Width - 1) - 0.5f + g_ShakeOffset;
    const float top = static_cast<float>(m_Y) - 0.5f;
    const float bottom = static_cast<float>(int64_t{m_Y} + m_Height - 1) - 0.5f;

    // A texture size of 0 (a missing "twidth" or "theight") would divide by
    // zero and hand the renderer non-finite coordinates.
    int tw = m_TextureWidth, th = m_TextureHeight;
    if (tw <= 0 || th <= 0) {
        // Only a window that draws its own quad needs a texture size.
        if (!m_ReportedTextureSize && m_IndexCount > 0) {
            Log("window \"%s\" has no texture size (%d x %d)\n", m_Name.c_str(), tw, th);
            m_ReportedTextureSize = true;
        }
        if (tw <= 0) tw = 1;
        if (th <= 0) th = 1;
    }
    // Coordinates run 0..1 over the texture: source x 32, width 64 and texture width 256 give u
    // from 0.125 to 0.375.
    const float ul = static_cast<float>(sx) / static_cast<float>(tw);
    const float ur = ul + static_cast<float>(m_Width) / static_cast<float>(tw);
    const float vt = static_cast<float>(sy) / static_cast<float>(th);
    const float vb = vt + static_cast<float>(m_Height) / static_cast<float>(th);

    AppendQuad(left, top, right, bottom, ul, vt, ur, vb);
    m_VertexCount = 4;
    m_Built = m_Transformed;
}

void CKWindow::AppendQuad(float left, float top, float right, float bottom, float u1, float v1, float u2,
                          float v2) {
    // Each vertex is pretransformed, with z and rhw of 1 and the window colour as diffuse.
    auto vertex = [this](float x, float y, float u, float v) {
        ScreenVertex sv{};
        sv.x = x;
        sv.y = y;
        sv.z = 1.0f;
        sv.rhw = 1.0f;
        sv.diffuse = m_Colour;
        sv.u = u;
        sv.v = v;
        return sv;
    };
    m_Transformed.push_back(vertex(left, top, u1, v1));
    m_Transformed.push_back(vertex(right, top, u2, v1));
    m_Transformed.push_back(vertex(right, bottom, u2, v2));
    m_Transformed.push_back(vertex(left, bottom, u1, v2));
}

void CKWindow::SetPosition(int x, int y) {
    m_X = x;
    m_Y = y;
    BuildQuad(m_SourceX, m_SourceY);
}

HRESULT CKWindow::Update(float dt) {
    const bool reshaped = m_VertexEffect != nullptr || m_Rotation != 0.0f;
    // Start from the quad as built so the effect and the turn apply once.
    if (reshaped && !m_Built.empty() && m_Built.size() == m_Transformed.size()) m_Transformed = m_Built;

    if (m_VertexEffect) {
        m_VertexEffect->Update(dt);
        if (!m_Transformed.empty())
            m_VertexEffect->Apply2D(m_Transformed.data(), m_Transformed.data(), m_VertexCount);
    }
    // Rotation turns the first four vertices about the window centre: move the centre to the
    // origin, rotate about z by m_Rotation radians, move back.
    if (m_Rotation != 0.0f && m_Transformed.size() >= 4) {
        const float cx = static_cast<float>(m_X) + static_cast<float>(m_Width) * 0.5f;
        const float cy = static_cast<float>(m_Y) + static_cast<float>(m_Height) * 0.5f;
        D3DXMATRIX to, rot, back, tmp, m;
        D3DXMatrixTranslation(&to, -cx, -cy, 0.0f);
        D3DXMatrixRotationZ(&rot, m_Rotation);
        D3DXMatrixTranslation(&back, cx, cy, 0.0f);
        D3DXMatrixMultiply(&tmp, &to, &rot);
        D3DXMatrixMultiply(&m, &tmp, &back);
        for (int i = 0; i < 4; ++i) {
            ScreenVertex& v = m_Transformed[static_cast<size_t>(i)];
            D3DXVECTOR3 p(v.x, v.y, v.z), out;
            D3DXVec3TransformCoord(&out, &p, &m);
            v.x = out.x;
            v.y = out.y;
            v.z = out.z;
        }
    }
    ++g_AllWindowsCount;
    g_Graphics.SubmitWindow(this);
    return S_OK;
}

bool CKWindow::HitTest(int px, int py) const {
    // Half-open on both axes, so x 10 with width 4 hits 10 to 13; the sums are 64-bit so a large
    // position cannot overflow.
    return m_X <= px && px < int64_t{m_X} + m_Width && m_Y <= py && py < int64_t{m_Y} + m_Height;
}

void CKWindow::HandleMouseOver(int px, int py, CKWindow** hit) {
    if (!HitTest(px, py)) return;
    // hit is written only on a hit, so the caller's walk can stop at the first window under the
    // point.
    if (hit) *hit = this;
    g_CommandManager.PostCommand("window", "mouse_over", m_Name, 0);
    OnMouseOver(px, py);
}

void CKWindow::HandleMouseOut(int px, int py) {
    // A point still inside the window is not a mouse-out.
    if (HitTest(px, py)) return;
    g_CommandManager.PostCommand("window", "mouse_out", m_Name, 0);
    OnMouseOut(px, py);
}

void CKWindow::HandleMouseDown(int button) {
    OnMouseDown(button);
    g_CommandManager.PostCommand("window", "mouse_down", m_Name, 0);
}

void CKWindow::HandleMouseUp(int button) {
    OnMouseUp(button);
    g_CommandManager.PostCommand("window", "mouse_up", m_Name, 0);
}

void CKWindow::OnMouseOver(int, int) {}
void CKWindow::OnMouseOut(int, int) {}
void CKWindow::OnMouseDown(int) {}
void CKWindow::OnMouseUp(int) {}

void CKWindow::SetTexture(const std::string& file, int index) {
    // Any index outside the list, such as -1, appends instead.
    if (index >= 0 && index < static_cast<int>(m_TextureNames.size()))
        m_TextureNames[static_cast<size_t>(index)] = file;
    else
        m_TextureNames.push_back(file);
    if (CKTextureManager* textures = g_Graphics.GetTextureManager()) textures->GetTexture(file);
}

const std::string& CKWindow::GetTextureName(int index) const {
    // Out-of-range indices get the shared empty name, so callers always receive a valid reference.
    if (index < 0 || index >= static_cast<int>(m_TextureNames.size())) return m_EmptyName;
    return m_TextureNames[static_cast<size_t>(index)];
}

void CKWindow::SetVertexEffect(CKVertexEffect* effect) {
    // Installing the current effect again must not delete it.
    if (effect == m_VertexEffect) return;
    delete m_VertexEffect;
    m_VertexEffect = effect;
}

CKWindow* CKWindow::Clone() {
    // "<name>_<counter>", the name never cut short.
    const std::string name = m_Name + "_" + std::to_string(m_CloneCounter);
    CKWindow* clone =
        new CKWindow(name, m_Width, m_Height, m_SourceX, m_SourceY, m_TextureWidth, m_TextureHeight);
    // Position, colour, rotation and the vertex effect object are not copied, and the clone has no
    // quad until SetPosition builds one.
    clone->m_TextureNames = m_TextureNames;
    clone->m_EffectName = m_EffectName;
    clone->m_Flag3 = m_Flag3;
    ++m_CloneCounter;
    return clone;
}
