// Object-definition files and binary mesh files: what they build, what they
// log, and how cut or corrupt mesh files are refused.
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "engine/core/KFile.h"
#include "engine/core/KLog.h"
#include "engine/graphics/K3DObject.h"
#include "engine/graphics/KGameObject.h"
#include "engine/graphics/KParticleSystem.h"
#include "engine/graphics/KSprite.h"
#include "engine/graphics/KVertexEffect.h"
#include "engine/loader/KLoader.h"
#include "tests/engine/graphics/GraphicsTestSupport.h"
#include "tests/engine/loader/MeshFileWriter.h"
#include "tests/TestDir.h"

namespace fs = std::filesystem;
using gfxtest::ReadLog;
using gfxtest::WriteFile;

namespace {

class ObjectFiles : public ::testing::Test {
protected:
    // Each test runs in a fresh directory from EnterTestDir with an empty log.
    void SetUp() override {
        m_Dir = EnterTestDir();
        ResetLog();
    }
    void TearDown() override {
        // Goes back to the work directory first, then deletes the test's directory and everything
        // in it.
        ASSERT_EQ(0, chdir(QM_TEST_WORK_DIR));
        fs::remove_all(m_Dir);
    }
    static void Object(const std::string& name, const std::string& text) { WriteFile("data/objects/" + name, text); }
    static void Mesh(const std::string& name, const std::string& bytes) { WriteFile("data/objects/" + name, bytes); }
    // The check prints the log if the HRESULT differs. The caller owns the returned object, which
    // stays null if LoadObject sets nothing.
    std::unique_ptr<CKGameObject> Load(const std::string& file, HRESULT expected = S_OK) {
        CKGameObject* out = nullptr;
        EXPECT_EQ(expected, CKLoader().LoadObject(file, &out)) << ReadLog();
        return std::unique_ptr<CKGameObject>(out);
    }
    fs::path m_Dir;
};

// Enough lines for a section to log no error: MissingSectionsAndKeysAreLoggedAndThePartKept shows
// that a section without texturefile1 is logged.
const char* kMaterial = "texturefile1 = a.tga\neffectfile = m.fx\n";

// ---- Mesh files ---------------------------------------------------------------------------------

TEST_F(ObjectFiles, MeshNodesBecomePartsWithChildrenAndBoxes) {
    // Hull is Square, with 4 vertices, 6 indices, one box and a Turret child. Wing has two
    // vertices and no indices or boxes.
    meshfile::Node hull = meshfile::Square("Hull");
    meshfile::Node wing;
    wing.name = "wing";
    wing.vertices = {meshfile::Vertex(2, 0, 0), meshfile::Vertex(6, 4, 2)};
    Mesh("ship.msh", meshfile::Bytes({hull, wing}));
    std::unique_ptr<CKGameObject> object(CKLoader().LoadMesh("ship.msh"));
    ASSERT_NE(nullptr, object) << ReadLog();
    EXPECT_EQ("ship.msh", object->GetName());
    ASSERT_EQ(2u, object->GetParts().size());
    CK3DObject* part = object->FindObject("hull");  // names are lower-cased
    ASSERT_NE(nullptr, part);
    EXPECT_EQ(object.get(), part->GetOwner());
    EXPECT_EQ(4, part->GetVertexCount());
    EXPECT_EQ(6, part->GetIndexCount());
    EXPECT_FLOAT_EQ(1.0f, part->GetVertices()[2].y);
    // The 0xFFFFFFFF written by meshfile::Vertex reaches the part as its diffuse colour.
    EXPECT_EQ(0xFFFFFFFFu, part->GetVertices()[2].diffuse);
    ASSERT_EQ(1u, part->GetOBBs().size());
    EXPECT_FLOAT_EQ(0.1f, part->GetOBBs()[0].GetExtents()->z);
    ASSERT_EQ(1u, part->GetChildren().size());
    CK3DObject* turret = part->GetChildren()[0];
    EXPECT_EQ("turret", turret->GetName());
    EXPECT_EQ(object.get(), turret->GetOwner());
    // FindObject looks only at top-level parts, so the child turret is reached through
    // GetChildren.
    EXPECT_EQ(nullptr, object->FindObject("turret"));
    // A node without boxes is boxed by its vertices.
    CK3DObject* w = object->FindObject("wing");
    ASSERT_NE(nullptr, w);
    ASSERT_EQ(1u, w->GetOBBs().size());
    EXPECT_FLOAT_EQ(4.0f, w->GetOBBs()[0].GetCentre()->x);
    EXPECT_FLOAT_EQ(2.0f, w->GetOBBs()[0].GetExtents()->y);
    // The object's bounds cover the hull's child too.
    EXPECT_FLOAT_EQ(6.0f, object->GetBoundsMax().x);
    EXPECT_EQ("", ReadLog());
}

TEST_F(ObjectFiles, HeaderFlagMovesTheNodeCount) {
    for (int flag : {0, 1, 7}) {
        std::string bytes = meshfile::Bytes({meshfile::Square("a")}, flag);
        // With flag 0 the node count follows at byte 4. With 1 or 7, 28 zero bytes come first, so
        // it sits at 4 + 28 = 32.
        size_t at = flag >= 1 ? 32 : 4;
        int32_t count = 0;
        std::memcpy(&count, bytes.data() + at, 4);
        EXPECT_EQ(1, count) << flag;
        CKFileReader reader("x", false);
        reader.LoadFromMemory(bytes.data(), bytes.size());
        // ReadMesh reads from the in-memory reader, so no file is written for this test.
        std::unique_ptr<CKGameObject> object(CKLoader().ReadMesh(reader, "x"));
        ASSERT_NE(nullptr, object) << flag;
        EXPECT_NE(nullptr, object->FindObject("a")) << flag;
    }
}

TEST_F(ObjectFiles, CorruptMeshFilesAreRefused) {
    const std::string good = meshfile::Bytes({meshfile::Square("a")});
    // Offsets into good: the flag, the node count, then the node's leading zero, so the name
    // starts at 12. The vertex count is at 12 + 260 = 272, the index count at 272 + 4 + 4 * 48 =
    // 468 (four 48-byte vertices), the first index at 472, and the box count at 468 + 4 + 12 =
    // 484.
    const size_t name = 4 + 4 + 4;                 // flag, node count, reserved
    const size_t vertexCount = name + 260;          // the first node's vertex count
    const size_t indexCount = vertexCount + 4 + 4 * 48;
    const size_t firstIndex = indexCount + 4;
    const size_t boxCount = indexCount + 4 + 6 * 2;
    // Copies good with 4 bytes at the offset replaced in host byte order; withIndex does the same
    // for one 2-byte index.
    auto with = [&good](size_t at, int32_t value) {
        std::string b = good;
        std::memcpy(&b[at], &value, 4);
        return b;
    };
    auto withIndex = [&good](size_t at, uint16_t value) {
        std::string b = good;
        std::memcpy(&b[at], &value, 2);
        return b;
    };
    // Nested nodes deeper than any model: each node holds the next.
    meshfile::Node deep;
    deep.name = "n";
    for (int i = 0; i < 100; i++) {
        meshfile::Node outer;
        outer.name = "n";
        outer.children.push_back(deep);
        deep = outer;
    }
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"negative node count", with(4, -1)},
        {"node count beyond the file", with(4, 1000000)},
        {"negative vertex count", with(vertexCount, -5)},
        {"vertex count beyond the file", with(vertexCount, 0x7fffffff)},
        {"negative index count", with(indexCount, -1)},
        {"index past the vertices", withIndex(firstIndex, 4)},
        {"box count beyond the file", with(boxCount, 100)},
        {"cut in the vertices", good.substr(0, vertexCount + 4 + 100)},
        {"cut before the child count", good.substr(0, good.size() - 4 - 4 - 260 - 4 - 3 * 48 - 4 - 6 - 4 - 4 - 1)},
        {"cut at the end", good.substr(0, good.size() - 1)},
        {"nesting too deep", meshfile::Bytes({deep})},
    };
    // Every case must return null and log the same single line that carries the name passed to
    // ReadMesh.
    for (const Case& c : cases) {
        ResetLog();
        CKFileReader reader("bad", false);
        reader.LoadFromMemory(c.bytes.data(), c.bytes.size());
        std::unique_ptr<CKGameObject> object(CKLoader().ReadMesh(reader, "bad.msh"));
        EXPECT_EQ(nullptr, object) << c.what;
        EXPECT_EQ("can't find \"bad.msh\" mesh or i/o error\n", ReadLog()) << c.what;
    }
    // The untouched file and a shallow nesting still load.
    CKFileReader reader("good", false);
    reader.LoadFromMemory(good.data(), good.size());
    EXPECT_NE(nullptr, std::unique_ptr<CKGameObject>(CKLoader().ReadMesh(reader, "good")));
}

TEST_F(ObjectFiles, MissingMeshFileIsLogged) {
    // A missing file logs the same line as a corrupt one.
    EXPECT_EQ(nullptr, CKLoader().LoadMesh("none.msh"));
    EXPECT_EQ("can't find \"none.msh\" mesh or i/o error\n", ReadLog());
}

// ---- Object-definition files ----------------------------------------------------------------------

TEST_F(ObjectFiles, MeshKindWithMaterials) {
    Mesh("ship.msh", meshfile::Bytes({meshfile::Square("Hull")}));
    Object("ship.txt", std::string("Object = ship.msh\n"
                                   "// the hull and its turret share one section\n"
                                   "[Hull]\n"
                                   "TextureFile1 = Smoke.DDS, CUBE\n"
                                   "texturefile2 = Detail.tga\n"
                                   "effectfile = Ship.FX\n"
                                   "type = 3\n"
                                   "collision = 2\n"
                                   "vertexeffect = movingtex 0.5,0 ignored\n"
                                   "[turret]\n"
                                   "texturefile1 = t.tga, flat\n"
                                   "effectfile = old.fx\n"
                                   "effectfile = t.fx\n"
                                   "collision = 1\n"));
    // Section names match part names in any case. "CUBE" gives texture type 1 and "flat" 0. type 3
    // reads back as render type 1. collision 2 is not collidable, collision 1 is. Of the two
    // effectfile lines the later wins, and "0.5,0 ignored" still builds a moving texture.
    auto object = Load("ship.txt");
    ASSERT_NE(nullptr, object);
    CK3DObject* hull = object->FindObject("hull");
    ASSERT_NE(nullptr, hull);
    EXPECT_EQ("smoke.dds", hull->GetTextureName(0));
    EXPECT_EQ(1u, hull->GetTextureType(0));
    EXPECT_EQ("detail.tga", hull->GetTextureName(1));
    EXPECT_EQ(0u, hull->GetTextureType(1));
    EXPECT_EQ("ship.fx", hull->GetEffectName());
    EXPECT_EQ(1, hull->GetRenderType());
    EXPECT_FALSE(hull->IsCollidable());
    ASSERT_NE(nullptr, hull->GetVertexEffect());
    EXPECT_EQ("movingtex", hull->GetVertexEffect()->GetType());
    CK3DObject* turret = hull->GetChildren().at(0);
    EXPECT_EQ("t.tga", turret->GetTextureName(0));
    EXPECT_EQ(0u, turret->GetTextureType(0));
    EXPECT_EQ("t.fx", turret->GetEffectName());
    EXPECT_TRUE(turret->IsCollidable());
    EXPECT_EQ(0, turret->GetRenderType());
    EXPECT_EQ("", ReadLog());
}

TEST_F(ObjectFiles, SpritesAndBeamsCountTogether) {
    Object("fx.txt", std::string("object = empty\n"
                                 "[sprite]\n2 3\n") + kMaterial +
                         "[sprite]\n1\n" + kMaterial +
                         "[autosprite2]\n0 0 0\n10 0 0\n0.5\n" + kMaterial);
    // With "object = empty" the object takes that name and has no mesh. Sprites are named sprite0,
    // sprite1 in file order, and the beam is named autosprite2; a sprite's numbers are half width
    // and half height, and the beam's are two points and then a half width.
    auto object = Load("fx.txt");
    ASSERT_NE(nullptr, object);
    EXPECT_EQ("empty", object->GetName());
    ASSERT_EQ(3u, object->GetParts().size());
    auto* s0 = dynamic_cast<CKSprite*>(object->FindObject("sprite0"));
    auto* s1 = dynamic_cast<CKSprite*>(object->FindObject("sprite1"));
    auto* beam = dynamic_cast<CKAutoSprite2*>(object->FindObject("autosprite2"));
    ASSERT_TRUE(s0 && s1 && beam);
    EXPECT_FLOAT_EQ(2.0f, s0->GetHalfWidth());
    EXPECT_FLOAT_EQ(3.0f, s0->GetHalfHeight());
    EXPECT_FLOAT_EQ(0.0f, s1->GetHalfHeight());  // a missing number reads as 0
    EXPECT_FLOAT_EQ(10.0f, beam->GetP1().x);
    EXPECT_FLOAT_EQ(0.5f, beam->GetHalfWidth());
    EXPECT_EQ(object.get(), beam->GetOwner());
    EXPECT_EQ("a.tga", s1->GetTextureName(0));
    EXPECT_EQ("m.fx", beam->GetEffectName());
    EXPECT_EQ("", ReadLog());
}

TEST_F(ObjectFiles, ParticleSectionsTakeTheirOwnDefaults) {
    Object("smoke.txt", std::string("object = particles\n"
                                    "[Puff]\n"
                                    "position = 1, 2, 3\n"
                                    "persecond = 40\n"
                                    "color = -16711936\n"
                                    "tail = 2\n") +
                            kMaterial +
                            "[trail]\n"
                            "scale = 2.5\n"
                            "emitcount = 7\n" +
                            kMaterial + "[sprite]\n1 1\n" + kMaterial);
    // With "object = particles" every section becomes a particle system. Each section starts from
    // its own defaults: rate 1, colour 0xFFFFFFFF, emit count -1 and restart count 50. The colour
    // -16711936 read as 32 bits is 0xFF00FF00.
    auto object = Load("smoke.txt");
    ASSERT_NE(nullptr, object);
    EXPECT_EQ("particles", object->GetName());
    // The sprite section's part is not used; its section is a particle
    // system like any other.
    auto* puff = dynamic_cast<CKParticleSystem*>(object->FindObject("puff"));
    auto* trail = dynamic_cast<CKParticleSystem*>(object->FindObject("trail"));
    ASSERT_TRUE(puff && trail);
    EXPECT_EQ(nullptr, dynamic_cast<CKSprite*>(object->FindObject("sprite0")));
    EXPECT_FLOAT_EQ(2.0f, puff->GetEmitterPosition().y);
    EXPECT_EQ(40, puff->GetRate());
    EXPECT_EQ(0xFF00FF00u, puff->GetColour());
    EXPECT_EQ(2, puff->GetTrailSegments());
    EXPECT_EQ(-1, puff->GetEmitCount());
    EXPECT_FLOAT_EQ(2.5f, trail->GetSize());
    EXPECT_EQ(1, trail->GetRate());  // not the other section's 40
    EXPECT_EQ(0xFFFFFFFFu, trail->GetColour());
    EXPECT_EQ(7, trail->GetEmitCount());
    EXPECT_EQ(50, trail->GetRestartCount());
    EXPECT_FLOAT_EQ(0.0f, trail->GetEmitterPosition().x);
    EXPECT_EQ(object.get(), puff->GetOwner());
    EXPECT_EQ("a.tga", puff->GetTextureName(0));
}

TEST_F(ObjectFiles, MissingSectionsAndKeysAreLoggedAndThePartKept) {
    Mesh("m.msh", meshfile::Bytes({meshfile::Square("a")}));
    Object("m.txt", "object = m.msh\n[a]\neffectfile = x.fx\n");
    auto object = Load("m.txt");
    ASSERT_NE(nullptr, object);
    // "a" lacks texturefile1; its child "turret" has no section at all.
    EXPECT_EQ("error in m.txt!!!\nerror in m.txt!!!\nerror in m.txt!!!\n", ReadLog());
    // Turret has no section, so it keeps the defaults: visible, collidable, and no effect or
    // texture.
    CK3DObject* turret = object->FindObject("a")->GetChildren().at(0);
    EXPECT_TRUE(turret->IsVisible());
    EXPECT_TRUE(turret->IsCollidable());
    EXPECT_EQ("", turret->GetEffectName());
    EXPECT_EQ("", turret->GetTextureName(0));
}

TEST_F(ObjectFiles, FailuresTable) {
    struct Case {
        const char* what;
        const char* file;
        const char* text;  // null: no file
        const char* log;
    };
    const Case cases[] = {
        {"first line a section", "a.txt", "[object]\nobject = empty\n", "undefined mesh in file - a.txt\n"},
        {"first key not object", "b.txt", "mesh = empty\n", "undefined mesh in file - b.txt\n"},
        {"object without a kind", "c.txt", "object =\n", "undefined mesh in file - c.txt\n"},
        {"empty file", "d.txt", "", "undefined mesh in file - d.txt\n"},
        {"mesh file missing", "e.txt", "object = Gone.msh\n[sprite]\n1 1\n",
         "can't find \"Gone.msh\" mesh or i/o error\ncan't load mesh file - Gone.msh"},
        {"definition file missing", "f.txt", nullptr, "can't find \"\" mesh or i/o error\ncan't load mesh file - "},
    };
    for (const Case& c : cases) {
        ResetLog();
        if (c.text) Object(c.file, c.text);
        // A marker address that is never dereferenced. It shows that the "undefined mesh" cases
        // leave out untouched, while mesh failures set it to null.
        CKGameObject* out = reinterpret_cast<CKGameObject*>(&ResetLog);  // must stay untouched or become null
        HRESULT hr = CKLoader().LoadObject(c.file, &out);
        EXPECT_EQ(E_FAIL, hr) << c.what;
        EXPECT_EQ(c.log, ReadLog()) << c.what;
        if (std::string(c.log).rfind("undefined", 0) == 0)
            EXPECT_EQ(reinterpret_cast<CKGameObject*>(&ResetLog), out) << c.what;
        else
            EXPECT_EQ(nullptr, out) << c.what;
    }
}

TEST_F(ObjectFiles, AddObjectFromFileCopiesOnePart) {
    Mesh("ship.msh", meshfile::Bytes({meshfile::Square("hull")}));
    Object("ship.txt", std::string("object = ship.msh\n[hull]\n") + kMaterial + "[turret]\n" + kMaterial);
    CKGameObject scene("scene");
    // Copies part "hull" from ship.txt into scene under the key "Player". The copy keeps its own
    // name, takes the scene as owner, and brings its Turret child, whose x of 3 sets the scene's
    // bounds.
    EXPECT_EQ(S_OK, scene.AddObjectFromFile("ship.txt", "hull", "Player"));
    CK3DObject* copy = scene.FindObject("Player");
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ("hull", copy->GetName());  // its own name stays
    EXPECT_EQ(&scene, copy->GetOwner());
    EXPECT_EQ("a.tga", copy->GetTextureName(0));
    EXPECT_EQ(1u, copy->GetChildren().size());
    EXPECT_FLOAT_EQ(3.0f, scene.GetBoundsMax().x);
    // The name is taken now; a missing part and a bad file change nothing.
    EXPECT_EQ(E_FAIL, scene.AddObjectFromFile("ship.txt", "hull", "Player"));
    EXPECT_EQ(E_FAIL, scene.AddObjectFromFile("ship.txt", "wing", "Other"));
    ResetLog();
    EXPECT_EQ(E_FAIL, scene.AddObjectFromFile("none.txt", "hull", "Other"));
    // Only checks that these two tokens appear somewhere in the log.
    EXPECT_NE(std::string::npos, ReadLog().find("KGAMEOBJECT"));
    EXPECT_NE(std::string::npos, ReadLog().find("206"));
    // None of the three failed calls added a part.
    EXPECT_EQ(1u, scene.GetParts().size());
}

}  // namespace
