// The binary mesh reader, then the object it built placed, updated and
// collided with.
#include <cstdint>
#include <memory>

#include "engine/core/KFile.h"
#include "engine/core/KLog.h"
#include "engine/graphics/K3DObject.h"
#include "engine/graphics/KGameObject.h"
#include "engine/loader/KLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int runs = 0;
    // Every 500th input empties the log so it cannot grow without end.
    if (++runs % 500 == 0) ResetLog();
    CKFileReader reader("fuzz.msh", false);
    reader.LoadFromMemory(data, size);
    // ReadMesh reads from the in-memory reader and gives null on refusal, which ends the run.
    std::unique_ptr<CKGameObject> object(CKLoader().ReadMesh(reader, "fuzz.msh"));
    if (!object) return 0;
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1, 2, 3);
    object->SetWorldMatrix(&world);
    const float centre[3] = {-5, 0, 0}, velocity[3] = {1, 0.25f, 0};
    float time = 100.0f, contact[3] = {0, 0, 0};
    // A unit sphere starting at (-5,0,0) and moving along (1,0.25,0) with a time of 100 sweeps
    // past the object placed at (1,2,3); time and contact are outputs.
    object->Collide(centre, 1.0f, velocity, &time, contact);
    // release hands the raw object over, so the unique_ptr no longer frees it.
    CKGameObject copy(object.release(), true);
    copy.RecomputeBounds();
    return 0;
}
