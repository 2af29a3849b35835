// The renderer's back end: the frame. Render fills the dynamic buffers from
// the queues (KRenderQueue.cpp), draws the mesh buckets and then the window
// batches with their effects and textures, blends the frame over the back
// buffer when motion blur is on, presents and empties the queues.
#include "engine/core/KConfig.h"
#include "engine/core/KLog.h"
#include "engine/graphics/K3DObject.h"
#include "engine/graphics/KEffectManager.h"
#include "engine/graphics/KGraphics.h"
#include "engine/graphics/KTextureManager.h"
#include "platform/graphics/D3DX9.h"

// Each frame runs in a fixed order: matrices, dynamic buffers, BeginScene, DrawFrame, EndScene,
// then Present or an accumulation step. The first failing HRESULT is returned; otherwise the
// result is Present's, or EndScene's on a frame that only accumulates.
HRESULT CKGraphics::Render() {
    // Every frame ends with empty queues, a failed one too.
    auto finish = [this](HRESULT code) {
        ClearQueues();
        // Managed resources are evicted only after a frame during which a give-up was requested.
        // The flag is cleared even without a device, so the request does not carry over.
        if (m_GiveUpPicturesPending && m_pDevice) m_pDevice->EvictManagedResources();
        m_GiveUpPicturesPending = false;
        return code;
    };
    if (!m_pDevice) return finish(E_FAIL);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The world matrix is the identity, so WorldView equals View and WorldViewProjection equals
    // ViewProjection. All three are still recomputed each frame so that they follow the current
    // m_View and m_Projection.
    D3DXMatrixMultiply(&m_ViewProjection, &m_View, &m_Projection);
    D3DXMatrixMultiply(&m_WorldView, &identity, &m_View);
    D3DXMatrixMultiply(&m_WorldViewProjection, &identity, &m_ViewProjection);

    HRESULT hr = FillDynamicBuffers();
    if (DXFailed(kLogModule, 439, hr)) return finish(hr);
    hr = m_pDevice->BeginScene();
    if (DXFailed(kLogModule, 441, hr)) return finish(hr);
    // DrawFrame sets failedLine only for device calls it checks itself. DrawBucket,
    // DrawWindowBatches and DrawPasses log their own failures through DXFailed and leave it at
    // zero, so nothing is logged twice.
    int failedLine = 0;
    hr = DrawFrame(failedLine);
    if (FAILED(hr)) {
        // A failure still closes the scene and returns to the back buffer,
        // so that the next frame can begin.
        if (failedLine) LogDXError(kLogModule, failedLine, hr);
        // Only blur modes above zero moved the render target to the blur surface, so only they
        // need it restored.
        if (m_BlurMode > 0) {
            m_pDevice->SetRenderTarget(0, m_pBackBufferSurface);
            m_pDevice->SetDepthStencilSurface(m_pDepthSurface);
        }
        m_pDevice->EndScene();
        return finish(hr);
    }
    hr = m_pDevice->EndScene();
    if (DXFailed(kLogModule, 690, hr)) return finish(hr);
    // Accumulation presents only every (limit + 1)th frame.
    if (m_BlurMode == 2 && m_AccumCounter != m_AccumLimit) {
        m_AccumCounter++;
    } else {
        if (m_BlurMode == 2) m_AccumCounter = 0;
        hr = m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
        // A failed Present is logged here and its code is still handed back through finish.
        DXFailed(kLogModule, m_BlurMode == 2 ? 697 : 704, hr);
    }
    return finish(hr);
}

HRESULT CKGraphics::DrawFrame(int& failedLine) {
    auto fail = [&failedLine](int line, HRESULT code) {
        failedLine = line;
        return code;
    };
    HRESULT hr;
    // At the start of an accumulation cycle, the target still bound is the back buffer left by the
    // previous frame's compose. Clearing it to opaque black means the blended frames build up from
    // black instead of over old images.
    if (m_BlurMode == 2 && m_AccumCounter == 0) {
        hr = m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        if (FAILED(hr)) return fail(447, hr);
    }
    // The SetRenderTarget result is not checked; only the depth surface call can stop the frame
    // here.
    if (m_BlurMode > 0) {
        m_pDevice->SetRenderTarget(0, m_pBlurSurface);
        hr = m_pDevice->SetDepthStencilSurface(m_pDepthSurface);
        if (FAILED(hr)) return fail(454, hr);
    }
    hr = m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    if (FAILED(hr)) return fail(457, hr);

    // Mesh stream and index state are bound only when there are mesh batches. The normal bucket is
    // always drawn before the alternate one.
    if (!m_NormalBatches.empty() || !m_AltBatches.empty()) {
        m_pDevice->SetFVF(FVF_MESHVERTEX);
        hr = m_pDevice->SetStreamSource(0, m_pMeshVB, 0, sizeof(MeshVertex));
        if (FAILED(hr)) return fail(460, hr);
        hr = m_pDevice->SetIndices(m_pMeshIB);
        if (FAILED(hr)) return fail(461, hr);
        hr = DrawBucket(m_NormalBucket, m_NormalBatches, false);
        if (FAILED(hr)) return hr;
        hr = DrawBucket(m_AltBucket, m_AltBatches, true);
        if (FAILED(hr)) return hr;
    }

    m_pDevice->SetFVF(FVF_SCREENVERTEX);
    hr = m_pDevice->SetStreamSource(0, m_pWindowVB, 0, sizeof(ScreenVertex));
    if (FAILED(hr)) return fail(540, hr);
    hr = m_pDevice->SetIndices(m_pWindowIB);
    if (FAILED(hr)) return fail(541, hr);
    hr = DrawWindowBatches();
    if (FAILED(hr)) return hr;
    if (m_BlurMode > 0) return ComposeMotionBlur();
    return S_OK;
}

// A bucket lists its effects in order, and each entry of an effect matches one consecutive
// MeshBatch. batchIndex advances by the entry count even when an effect is skipped, so later
// effects stay aligned. For example, effects with 3 and 2 entries use batches 0 to 2 and 3 to 4,
// even if the first effect is missing.
HRESULT CKGraphics::DrawBucket(const RenderBucket& bucket, const std::vector<MeshBatch>& batches, bool alternate) {
    size_t batchIndex = 0;
    for (const auto& effect : bucket) {
        size_t first = batchIndex;
        batchIndex += effect.second.size();
        if (effect.first.empty() || !m_pEffectManager) continue;
        EffectRecord* record = m_pEffectManager->GetEffect(effect.first);
        if (!record) continue;
        ID3DXEffect* fx = record->effect;
        UINT passes = 0;
        HRESULT hr = fx->Begin(&passes, 0);
        if (DXFailed(kLogModule, alternate ? 517 : 473, hr)) return hr;
        // Only the normal bucket sets camera, light and matrix parameters; the alternate bucket's
        // effects keep whatever values they already hold.
        if (!alternate) {
            D3DXVECTOR4 light(m_Light[0], m_Light[1], m_Light[2], 1.0f);
            fx->SetMatrix("g_mViewInv", &m_InvView);
            fx->SetVector("g_vLight", &light);
            fx->SetMatrix("g_mWorldViewProjection", &m_WorldViewProjection);
            fx->SetMatrix("g_mWorldView", &m_WorldView);
        }
        size_t i = first;
        for (const auto& entry : effect.second) {
            const MeshBatch& batch = batches[i++];
            // The texture names and types for the whole batch are read from the first part of the
            // entry only.
            CK3DObject* part = entry.second.front();
            for (size_t t = 0; t < record->textureParams.size(); t++) {
                // The alternate bucket binds two-dimensional textures only.
                const std::string& name = part->GetTextureName((int)t);
                const bool cube = !alternate && part->GetTextureType((int)t);
                IDirect3DBaseTexture9* texture = nullptr;
                // An empty name binds null, which clears the slot instead of leaving the previous
                // batch's texture bound.
                if (!name.empty())
                    texture = cube ? static_cast<IDirect3DBaseTexture9*>(m_pTextureManager->GetCubeTexture(name))
                                   : m_pTextureManager->GetTexture(name);
                hr = fx->SetTexture(record->textureParams[t], texture);
                if (DXFailed(kLogModule, cube ? 493 : alternate ? 527 : 497, hr)) {
                    fx->End();
                    return hr;
                }
            }
            // A batch with fewer than three indices still binds its textures but draws nothing.
            if (batch.indexCount / 3 == 0) continue;
            const PassLines lines = alternate ? PassLines{530, 531, 532} : PassLines{502, 503, 504};
            // DrawPasses ends the effect itself on failure, so no End is needed before returning.
            hr = DrawPasses(fx, passes, batch.firstVertex, batch.vertexCount, batch.startIndex, batch.indexCount, lines);
            if (FAILED(hr)) return hr;
        }
        fx->End();
    }
    return S_OK;
}

HRESULT CKGraphics::DrawWindowBatches() {
    for (const Window2DBatch& batch : m_WindowBatches) {
        // Each window batch is drawn with its own effect, and only through the effect's first
        // texture parameter.
        EffectRecord* record = m_pEffectManager ? m_pEffectManager->GetEffect(batch.effectName) : nullptr;
        if (!record) continue;  // the effect manager has logged why
        ID3DXEffect* fx = record->effect;
        if (record->textureParams.empty()) {
            // insert reports true only the first time a name enters the set, so each effect
            // without the parameter is logged once.
            if (m_ReportedNoTex0.insert(batch.effectName).second)
                Log("effect \"%s\" has no \"tex0\" parameter: its windows are not drawn\n", batch.effectName.c_str());
            continue;
        }
        UINT passes = 0;
        HRESULT hr = fx->Begin(&passes, 0);
        if (DXFailed(kLogModule, 549, hr)) return hr;
        IDirect3DTexture9* texture =
            batch.textureName.empty() ? nullptr : m_pTextureManager->GetTexture(batch.textureName);
        hr = fx->SetTexture(record->textureParams[0], texture);
        if (DXFailed(kLogModule, 552, hr)) {
            fx->End();
            return hr;
        }
        if (batch.indexCount / 3 > 0) {
            hr = DrawPasses(fx, passes, batch.firstVertex, batch.vertexCount, batch.startIndex, batch.indexCount,
                            PassLines{555, 556, 557});
            if (FAILED(hr)) return hr;
        }
        fx->End();
    }
    return S_OK;
}

// The same index range is drawn once per pass, as indexCount / 3 triangles; for example, 12
// indices give 4. On any failure the open pass and the effect are ended here, so callers can
// return at once.
HRESULT CKGraphics::DrawPasses(ID3DXEffect* fx, UINT passes, int32_t firstVertex, int32_t vertexCount,
                               int32_t startIndex, int32_t indexCount, PassLines lines) {
    for (UINT p = 0; p < passes; p++) {
        HRESULT hr = fx->BeginPass(p);
        if (DXFailed(kLogModule, lines.begin, hr)) {
            fx->End();
            return hr;
        }
        hr = m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)firstVertex, (UINT)vertexCount,
                                             (UINT)startIndex, (UINT)(indexCount / 3));
        if (DXFailed(kLogModule, lines.draw, hr)) {
            fx->EndPass();
            fx->End();
            return hr;
        }
        hr = fx->EndPass();
        if (DXFailed(kLogModule, lines.end, hr)) {
            fx->End();
            return hr;
        }
    }
    return S_OK;
}

HRESULT CKGraphics::ComposeMotionBlur() {
    IDirect3DDevice9* d = m_pDevice;
    d->SetRenderTarget(0, m_pBackBufferSurface);
    HRESULT hr = d->SetDepthStencilSurface(m_pDepthSurface);
    if (DXFailed(kLogModule, 651, hr)) return hr;
    // The blur alpha goes in the top byte over white. With SRCALPHA and INVSRCALPHA blending and
    // an opaque texture, an alpha of 64 gives the new frame about a quarter of the weight and
    // keeps about three quarters of the back buffer.
    DWORD colour = ((DWORD)GetBlurAlpha() << 24) | 0x00FFFFFFu;
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetTexture(0, m_pBlurTexture);
    d->SetFVF(FVF_SCREENVERTEX);
    float w = (float)g_Config.ScreenWidth, h = (float)g_Config.ScreenHeight;
    // The strip spans from -1 to the configured screen width and height, with texture coordinates
    // from 0 to 1. This lays the whole blur texture over the whole screen.
    const ScreenVertex quad[4] = {{w, -1, 1, 1, colour, 1, 0},
                                  {w, h, 1, 1, colour, 1, 1},
                                  {-1, -1, 1, 1, colour, 0, 0},
                                  {-1, h, 1, 1, colour, 0, 1}};
    hr = d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex));
    DXFailed(kLogModule, 683, hr);
    // Only blending and depth testing are switched back; the texture stage, sampler, lighting and
    // cull states set above stay in effect for later draws.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    // The blur texture must not stay bound while it is the next frame's
    // render target.
    d->SetTexture(0, nullptr);
    // The result of DrawPrimitiveUP is returned, so a failed blend fails the frame after the state
    // above has been restored.
    return hr;
}
