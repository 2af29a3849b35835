// The object-definition reader: kinds, sections, sprites, beams, particle
// keys and materials. A small mesh file lies beside it so that the mesh
// kind reaches the material step too.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/core/KLog.h"
#include "engine/graphics/KGameObject.h"
#include "engine/loader/KLoader.h"
#include "tests/engine/loader/MeshFileWriter.h"
#include "tests/fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzscratch::Enter(argc, argv, "qm_fuzz_object");
    std::filesystem::create_directories("data/objects");
    std::ofstream("data/objects/m.msh", std::ios::binary) << meshfile::Bytes({meshfile::Square("hull")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int runs = 0;
    if (++runs % 500 == 0) ResetLog();
    CKGameObject* out = nullptr;
    CKLoader().ReadObject(size ? reinterpret_cast<const char*>(data) : "", static_cast<uint32_t>(size), "fuzz.txt",
                          &out);
    std::unique_ptr<CKGameObject> object(out);
    if (!object) return 0;
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 1, 2, 3);
    object->SetWorldMatrix(&world);
    return 0;
}
