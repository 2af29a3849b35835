// Effect files: the compiler and the effect it builds, run on the recording
// device through Begin, every pass and End.
#include <cstddef>
#include <cstdint>

#include "platform/graphics/D3DX9.h"
#include "tests/platform/graphics/FakeD3D9.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The device is made once and shared by every input, so its recorded calls are cleared first
    // to keep each input's record apart from the last.
    static IDirect3DDevice9* device = fake::MakeDevice();
    fake::TheWorld().calls.clear();
    ID3DXEffect* effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    // Whether or not the effect builds, any compiler error text lands in errors, which is released
    // at the end.
    if (SUCCEEDED(D3DXCreateEffect(device, data, (UINT)size, nullptr, nullptr, 0, nullptr, &effect, &errors))) {
        D3DXHANDLE technique = nullptr;
        // Only S_OK counts here, so a technique reported with any other result is not run.
        if (effect->FindNextValidTechnique(nullptr, &technique) == S_OK) {
            effect->SetTechnique(technique);
            D3DXMATRIX m;
            D3DXMatrixIdentity(&m);
            effect->SetMatrix("g_mWorldViewProjection", &m);
            UINT passes = 0;
            if (SUCCEEDED(effect->Begin(&passes, 0))) {
                // Each pass from 0 to passes minus one goes through BeginPass, CommitChanges and
                // EndPass in turn, and End follows only when Begin succeeded.
                for (UINT p = 0; p < passes; p++) {
                    effect->BeginPass(p);
                    effect->CommitChanges();
                    effect->EndPass();
                }
                effect->End();
            }
        }
        effect->Release();
    }
    if (errors) errors->Release();
    return 0;
}
