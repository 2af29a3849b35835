// The renderer's front end: what a frame submits. Windows queue themselves
// in their update order, scene objects hand over their visible parts into
// the per-material buckets, and FillDynamicBuffers copies all of it into
// the four dynamic buffers (indices rebased onto each item's place) and
// cuts it into the batches that the frame (KRenderFrame.cpp) draws.
#include <cstring>
#include "engine/core/KLog.h"
#include "engine/graphics/K3DObject.h"
#include "engine/graphics/KGameObject.h"
#include "engine/graphics/KGraphics.h"
#include "engine/ui/KWindow.h"

int32_t g_RenderWindowsCount = 0;

namespace {

// Whether every index stays inside the item's own vertices.
bool IndicesInRange(const WORD* indices, int indexCount, int vertexCount) {
    for (int i = 0; i < indexCount; i++)
        if (indices[i] >= vertexCount) return false;
    return true;
}

// The locked vertex and index buffers of one kind of geometry and how far
// the frame has filled them.
template <class Vertex>
struct GeometryWriter {
    Vertex* vertices;
    WORD* indices;
    int vertexBase = 0, indexBase = 0;
    // An item did not fit in the frame's capacity.
    bool overflow = false;

    // Copies an item's vertices and its indices rebased onto its first
    // vertex; false, with nothing written, for an item that is malformed
    // (no geometry, an index beyond its vertices) or does not fit.
    bool Append(const Vertex* src, int vertexCount, const WORD* idx, int indexCount) {
        if (vertexCount <= 0 || indexCount <= 0 || !src || !idx || !IndicesInRange(idx, indexCount, vertexCount))
            return false;
        if (vertexBase + vertexCount > kMaxFrameVertices || indexBase + indexCount > kMaxFrameIndices) {
            overflow = true;
            return false;
        }
        std::memcpy(vertices + vertexBase, src, sizeof(Vertex) * (size_t)vertexCount);
        for (int i = 0; i < indexCount; i++) indices[indexBase + i] = (WORD)(idx[i] + vertexBase);
        vertexBase += vertexCount;
        indexBase += indexCount;
        return true;
    }
};

// The log lines of a buffer pair's index lock, vertex lock, vertex unlock
// and index unlock.
struct LockLines {
    int lockIndices, lockVertices, unlockVertices, unlockIndices;
};

// Locks a pair of dynamic buffers whole with D3DLOCK_DISCARD (indices
// first), lets fill write the frame's geometry through a GeometryWriter,
// and unlocks them (vertices first).
template <class Vertex, class Fill>
HRESULT FillBufferPair(IDirect3DVertexBuffer9* vertexBuffer, IDirect3DIndexBuffer9* indexBuffer, LockLines lines,
                       Fill fill) {
    const char* module = CKGraphics::kLogModule;
    void* ib = nullptr;
    void* vb = nullptr;
    HRESULT hr = indexBuffer->Lock(0, CKGraphics::kIndexBytes, &ib, D3DLOCK_DISCARD);
    if (DXFailed(module, lines.lockIndices, hr)) return hr;
    hr = vertexBuffer->Lock(0, kMaxFrameVertices * sizeof(Vertex), &vb, D3DLOCK_DISCARD);
    if (DXFailed(module, lines.lockVertices, hr)) {
        indexBuffer->Unlock();
        return hr;
    }
    GeometryWriter<Vertex> writer{static_cast<Vertex*>(vb), static_cast<WORD*>(ib)};
    fill(writer);
    hr = vertexBuffer->Unlock();
    if (DXFailed(module, lines.unlockVertices, hr)) return hr;
    hr = indexBuffer->Unlock();
    if (DXFailed(module, lines.unlockIndices, hr)) return hr;
    return S_OK;
}

}  // namespace

void CKGraphics::SubmitWindow(CKWindow* window) {
    if (m_SubmissionsHeld || !window || !window->IsVisible() || window->GetIndexCount() < 1) return;
    m_WindowQueue.push_back({window->GetEffectName(), window->GetTextureName(0), window});
}

void CKGraphics::SubmitGameObject(CKGameObject* object) {
    if (m_SubmissionsHeld || !object || !object->IsVisible()) return;
    if (!IsBoxVisible(&object->GetBoundsMax(), &object->GetBoundsMin())) return;
    for (const auto& entry : object->GetParts()) SubmitMesh(entry.second);
}

void CKGraphics::SubmitMesh(CK3DObject* part) {
    if (!part) return;
    if (part->IsVisible() && part->GetIndexCount() > 0) {
        RenderBucket& bucket = part->GetRenderType() ? m_AltBucket : m_NormalBucket;
        bucket[part->GetEffectName()][part->GetTextureName(0)].push_back(part);
    }
    for (CK3DObject* child : part->GetChildren()) SubmitMesh(child);
}

void CKGraphics::ClearQueues() {
    m_NormalBucket.clear();
    m_NormalBatches.clear();
    m_AltBucket.clear();
    m_AltBatches.clear();
    m_WindowQueue.clear();
    m_WindowBatches.clear();
}

HRESULT CKGraphics::FillDynamicBuffers() {
    if (!m_pMeshVB || !m_pMeshIB || !m_pWindowVB || !m_pWindowIB) return E_FAIL;
    m_NormalBatches.clear();
    m_AltBatches.clear();
    m_WindowBatches.clear();
    HRESULT hr = FillMeshBuffers();
    if (FAILED(hr)) return hr;
    return FillWindowBuffers();
}

HRESULT CKGraphics::FillMeshBuffers() {
    // One batch per (effect, texture) entry; the alternate bucket follows
    // the normal one in the same buffers.
    return FillBufferPair<MeshVertex>(m_pMeshVB, m_pMeshIB, LockLines{735, 736, 814, 815}, [this](auto& out) {
        for (int b = 0; b < 2; b++) {
            RenderBucket& bucket = b == 0 ? m_NormalBucket : m_AltBucket;
            std::vector<MeshBatch>& batches = b == 0 ? m_NormalBatches : m_AltBatches;
            for (auto& effect : bucket) {
                for (auto& entry : effect.second) {
                    MeshBatch batch{out.vertexBase, out.indexBase, 0, 0};
                    for (CK3DObject* part : entry.second) {
                        const int vc = part->GetVertexCount(), ic = part->GetIndexCount();
                        if (!out.Append(part->GetTransformedVertices(), vc, part->GetIndices(), ic)) continue;
                        batch.vertexCount += vc;
                        batch.indexCount += ic;
                    }
                    batches.push_back(batch);
                }
            }
        }
        if (out.overflow && !m_MeshOverflowLogged) {
            Log("mesh geometry exceeds %d vertices or %d indices in one frame: parts skipped\n", kMaxFrameVertices,
                kMaxFrameIndices);
            m_MeshOverflowLogged = true;
        }
    });
}

HRESULT CKGraphics::FillWindowBuffers() {
    // Only consecutive windows with the same effect and texture share a
    // batch; a batch without an effect is never drawn.
    return FillBufferPair<ScreenVertex>(m_pWindowVB, m_pWindowIB, LockLines{817, 818, 903, 904}, [this](auto& out) {
        g_RenderWindowsCount = 0;
        Window2DBatch current{"", "", 0, 0, 0, 0};
        for (const Window2DItem& item : m_WindowQueue) {
            if (item.effectName != current.effectName || item.textureName != current.textureName) {
                if (!current.effectName.empty()) m_WindowBatches.push_back(current);
                current = Window2DBatch{item.effectName, item.textureName, out.vertexBase, out.indexBase, 0, 0};
            }
            g_RenderWindowsCount++;
            CKWindow* w = item.window;
            const int vc = w->GetVertexCount(), ic = w->GetIndexCount();
            if (!out.Append(w->GetTransformedVertices(), vc, w->GetIndices(), ic)) continue;
            current.vertexCount += vc;
            current.indexCount += ic;
        }
        if (!m_WindowQueue.empty() && !current.effectName.empty()) m_WindowBatches.push_back(current);
        if (out.overflow && !m_WindowOverflowLogged) {
            Log("windows exceed %d vertices or %d indices in one frame: windows skipped\n", kMaxFrameVertices,
                kMaxFrameIndices);
            m_WindowOverflowLogged = true;
        }
    });
}
