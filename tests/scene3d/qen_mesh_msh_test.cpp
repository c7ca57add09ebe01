// Meshes read from MSH files written at test time on the reference device:
// both vertex layouts, weights, dummies, bones and materials, the index width
// switch, and files that are cut short or whose counts and indices lie.
#include <gtest/gtest.h>

#include <cstring>

#include "scene3d/qen_mesh.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/support/test_support.h"

using namespace s3files;

namespace {

MshVertex V(float x, float y, float z, std::vector<std::pair<int32_t, float>> w = {}) {
  MshVertex v;
  v.pos[0] = x, v.pos[1] = y, v.pos[2] = z;
  v.rgba[0] = 1.0f, v.rgba[1] = 0.5f, v.rgba[2] = 0.25f, v.rgba[3] = 0.5f;
  v.uv = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f};
  v.weights = std::move(w);
  return v;
}

// Two bones, four vertices with one, three and no weights, two materials
// (the second with reflection and shine textures and a stage tag past the
// twelve), a point dummy, a floor dummy and a bone dummy.
MshModel Skinned() {
  MshModel m;
  m.textures = {"c:\\art\\wood.png", "maps/env.png", "shine.png"};
  MshMaterial a;
  a.name = "wood";
  a.maps = {{2, {{1 | 2, 1, 0}, {4 | 8 | 1, 2, 99}}}, {55, {{0, 1, 0}}}};
  a.strayTags = {777};
  MshMaterial b;
  b.name = "chrome";
  b.mode = 16;
  b.maps = {{10, {{0, 1, 1}}}, {4, {{0, 1, 2}}}};
  b.shininess = 0.0f;
  m.materials = {a, b};
  m.vertexFlags = 1;
  m.sets = 6;
  m.vertices = {V(0, 0, 0, {{1, 0.7f}}), V(1, 0, 0, {{0, 0.2f}, {1, 0.5f}, {0, 0.3f}}), V(0, 1, 0),
                V(1, 1, 5, {{1, 0.2f}, {0, 0.6f}})};
  m.faces = {{0, 1, 2, 1}, {1, 3, 2, 2}};
  m.groups = {{1, {0, 1, 2}, {0, 1, 2}}, {7, {1, 3, 2}, {0, 1, 2}}};
  MshDummy point;
  point.name = "@muzzle";
  point.pos[0] = 3;
  MshDummy floor;
  floor.name = "FLOOR";
  m.dummies = {point, floor};
  MshBone root{"root", {}, {0, 0, 0, 1}, {1, 1, 1}, {}};
  MshBone arm{"arm", {2, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}, {}};
  MshDummy hand;
  hand.name = "&hand";
  arm.dummies = {hand};
  m.bones = {root, arm};
  return m;
}

class MshTest : public rtest::RenderFixture {
 protected:
  void TearDown() override { render.ReleaseAllResources(); }
  bool Parse(QEN_Mesh& mesh, const Bytes& b, size_t n) {
    mesh.render_ = &render;
    mesh.name = QEN_String("test.msh");
    return mesh.ParseMSH(b.data(), n);
  }
  bool Parse(QEN_Mesh& mesh, const Bytes& b) { return Parse(mesh, b, b.size()); }
  template <typename T>
  T At(QEN_VertexBuffer* vb, uint32_t vertex, uint32_t offset) {
    T v;
    auto* p = static_cast<uint8_t*>(vb->Lock(0, 0));
    std::memcpy(&v, p + vertex * vb->vertexSize + offset, sizeof v);
    vb->Unlock();
    return v;
  }
};

TEST_F(MshTest, FixedLayoutReadsEverySection) {
  QEN_Mesh mesh;
  kt::LogCapture log;
  ASSERT_TRUE(Parse(mesh, WriteMsh(Skinned())));
  ASSERT_EQ(mesh.materials.size(), 2u);
  QEN_Material* wood = mesh.materials[0];
  EXPECT_STREQ(wood->materialName.CStr(), "wood");
  ASSERT_EQ(wood->stages[MAP_DI].size(), 2u);
  EXPECT_EQ(wood->stages[MAP_DI][0].addressU, 1u);
  EXPECT_EQ(wood->stages[MAP_DI][0].addressV, 1u);
  EXPECT_EQ(wood->stages[MAP_DI][1].addressU, 5u) << "tile and mirror: mirror once";
  EXPECT_EQ(wood->stages[MAP_DI][1].addressV, 2u) << "mirror alone";
  EXPECT_EQ(wood->stages[MAP_DI][1].texCoordIndex, 1u);
  EXPECT_FLOAT_EQ(wood->colors.power, 6.0f) << "shininess 4 without a shine texture";
  EXPECT_FLOAT_EQ(wood->colors.ambient.g, 0.2f);
  EXPECT_FLOAT_EQ(wood->colors.diffuse.g, 0.5f);
  EXPECT_EQ(wood->layerBlend, 2);
  EXPECT_TRUE(wood->twoSided);
  EXPECT_STREQ(wood->name3.CStr(), "n3");
  QEN_Material* chrome = mesh.materials[1];
  EXPECT_EQ(chrome->mode, 16);
  EXPECT_FLOAT_EQ(chrome->colors.power, 9.0f) << "a shine texture fixes the power";
  ASSERT_EQ(chrome->stages[MAP_RL].size(), 1u);
  EXPECT_FLOAT_EQ(chrome->stages[MAP_RL][0].matrix.m[0][0], 0.5f);
  EXPECT_FLOAT_EQ(chrome->stages[MAP_RL][0].matrix.m[1][1], -0.5f);
  EXPECT_FLOAT_EQ(chrome->stages[MAP_RL][0].matrix.m[3][0], 0.5f);
  EXPECT_FLOAT_EQ(chrome->stages[MAP_RL][0].matrix.m[3][1], 0.5f);

  // Weights: one stays as read, three keep the two largest normalised.
  ASSERT_EQ(mesh.blendVertices.size(), 4u);
  EXPECT_EQ(mesh.blendVertices[0].weightCount, 1);
  EXPECT_FLOAT_EQ(mesh.blendVertices[0].weights[0], 0.7f);
  const QEN_MeshBlendVertex& three = mesh.blendVertices[1];
  EXPECT_EQ(three.weightCount, 2);
  EXPECT_EQ(three.bones[0], 1);
  EXPECT_EQ(three.bones[1], 0);
  EXPECT_NEAR(three.weights[0], 0.625f, 1e-6f);
  EXPECT_NEAR(three.weights[1], 0.375f, 1e-6f);
  EXPECT_EQ(mesh.blendVertices[2].weightCount, 0);
  EXPECT_EQ(mesh.blendVertices[3].bones[0], 0) << "sorted largest first";

  // Groups: material 7 of 2 overflows to the first.
  ASSERT_EQ(mesh.groups.size(), 2u);
  EXPECT_EQ(mesh.groups[0].materialIndex, 0u);
  EXPECT_EQ(mesh.groups[1].materialIndex, 0u);
  EXPECT_TRUE(log.Contains("LoadMSH (test.msh) :: mat index (7), overflow"));
  QEN_VertexBuffer* vb = mesh.groups[1].vertexBuffer;
  EXPECT_EQ(vb->vertexSize, 60u);
  EXPECT_EQ(vb->vertexFormat, 0x452u);
  EXPECT_FLOAT_EQ(At<float>(vb, 1, 8), 5.0f) << "group vertex 1 is mesh vertex 3";
  EXPECT_EQ(At<uint32_t>(vb, 1, 24), 0x7fff7f3fu) << "colour bytes truncated, alpha carried";
  EXPECT_FLOAT_EQ(At<float>(vb, 0, 52 + 4), 0.8f) << "fourth set kept, fifth and sixth dropped";
  EXPECT_EQ(mesh.texCoordSets, 6u);
  EXPECT_EQ(mesh.groups[0].indexBuffer->indexSize, 2u);
  EXPECT_FALSE(mesh.groupNumbers[0].wide);
  EXPECT_EQ(mesh.groupNumbers[1].Vertex(1), 3u);

  // Dummies and bones.
  ASSERT_EQ(mesh.dummies.size(), 2u);
  EXPECT_STREQ(mesh.dummies[0]->name.CStr(), "muzzle");
  EXPECT_EQ(mesh.dummies[0]->collision, 0);
  EXPECT_FLOAT_EQ(mesh.dummies[0]->matrix.m[3][0], 3.0f);
  EXPECT_TRUE(mesh.dummies[1]->floor);
  EXPECT_EQ(mesh.dummies[1]->collision, -1);
  ASSERT_EQ(mesh.boneDummies.size(), 2u);
  ASSERT_EQ(mesh.boneDummies[1].size(), 1u);
  EXPECT_STREQ(mesh.boneDummies[1][0]->name.CStr(), "hand");
  EXPECT_EQ(mesh.boneDummies[1][0]->bone, 1);
  EXPECT_EQ(mesh.dummyTotal, 3u);
  EXPECT_EQ(mesh.GetNumBones(), 2u);
  EXPECT_FLOAT_EQ(mesh.boneOffsets[1].m[3][0], 2.0f);
  EXPECT_STREQ(mesh.boneNames[1].CStr(), "arm");
  EXPECT_FLOAT_EQ(mesh.boxMax.z, 5.0f);
  mesh.Free();
  EXPECT_TRUE(mesh.groups.empty());
  EXPECT_FALSE(mesh.IsLoaded());
}

TEST_F(MshTest, ModelLayoutCarriesFourWeightsAndBoneNumbers) {
  QEN_Mesh mesh;
  mesh.modelLayout = 1;
  ASSERT_TRUE(Parse(mesh, WriteMsh(Skinned())));
  const QEN_MeshBlendVertex& three = mesh.blendVertices[1];
  EXPECT_EQ(three.weightCount, 4);
  EXPECT_NEAR(three.weights[0], 0.5f, 1e-6f);
  EXPECT_NEAR(three.weights[1], 0.3f, 1e-6f);
  EXPECT_NEAR(three.weights[2], 0.2f, 1e-6f);
  QEN_VertexBuffer* vb = mesh.groups[0].vertexBuffer;
  EXPECT_EQ(vb->vertexSize, 116u);
  EXPECT_EQ(vb->vertexFormat, 0u);
  EXPECT_FLOAT_EQ(At<float>(vb, 1, 0), 1.0f);
  EXPECT_NEAR(At<float>(vb, 1, 12), 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(At<float>(vb, 1, 28), 1.0f) << "bone numbers as floats";
  EXPECT_FLOAT_EQ(At<float>(vb, 1, 52), 1.0f) << "normal z";
  EXPECT_EQ(At<uint32_t>(vb, 1, 80), 0x7fff7f3fu);
  EXPECT_FLOAT_EQ(At<float>(vb, 1, 84), 0.1f);
}

TEST_F(MshTest, IndexWidthFollowsTheGroupVertexCount) {
  for (uint32_t count : {65535u, 65536u}) {
    MshModel m;
    m.materials = {MshMaterial{}};
    m.vertices.resize(3);
    MshGroup g;
    for (uint32_t i = 0; i < count; ++i) g.vertices.push_back(static_cast<int32_t>(i % 3));
    g.indices = {0, static_cast<int32_t>(count - 1), 1};
    m.groups = {g};
    QEN_Mesh mesh;
    ASSERT_TRUE(Parse(mesh, WriteMsh(m))) << count;
    const bool wide = count >= 65536;
    EXPECT_EQ(mesh.groupNumbers[0].wide, wide);
    EXPECT_EQ(mesh.groups[0].indexBuffer->indexSize, wide ? 4u : 2u);
    auto* ib = mesh.groups[0].indexBuffer->Lock(0, 0);
    const uint32_t second = wide ? static_cast<uint32_t*>(ib)[1] : static_cast<uint16_t*>(ib)[1];
    mesh.groups[0].indexBuffer->Unlock();
    EXPECT_EQ(second, count - 1);
  }
}

TEST_F(MshTest, HeaderAndBoneLimits) {
  struct Case {
    int32_t zero, version, bones;
    size_t cut;  // bytes kept, 0 for all
    const char* line;
  } cases[] = {
      {1, 52, 0, 0, "MSH file format version (52) not supported"},
      {0, 51, 0, 0, "MSH file format version (51) not supported"},
      {0, 52, 0, 39, "MSH file corrupted"},
      {0, 52, 256, 0, "MSH numbones >= 256"},
  };
  for (const Case& c : cases) {
    MshModel m = Skinned();
    m.zero = c.zero, m.version = c.version;
    if (c.bones) m.boneCountOverride = c.bones;
    const Bytes b = WriteMsh(m);
    QEN_Mesh mesh;
    kt::LogCapture log;
    EXPECT_FALSE(Parse(mesh, b, c.cut ? c.cut : b.size())) << c.line;
    EXPECT_TRUE(log.Contains(c.line)) << c.line;
  }
}

TEST_F(MshTest, LyingCountsAndIndicesAreRefused) {
  constexpr const char* kCorrupted = "MSH file corrupted";
  struct Case {
    const char* what;
    void (*edit)(MshModel&);
    const char* line;
  } cases[] = {
      {"face vertex past the vertices", [](MshModel& m) { m.faces[0][1] = 4; },
       "[Mesh::LoadMSH(test.msh)]-> Error face vertex out of range"},
      {"negative face vertex", [](MshModel& m) { m.faces[0][0] = -1; },
       "[Mesh::LoadMSH(test.msh)]-> Error face vertex out of range"},
      {"group vertex past the vertices", [](MshModel& m) { m.groups[0].vertices[2] = 4; },
       "[Mesh::LoadMSH(test.msh)]-> Error group vertex out of range"},
      {"group index past the group", [](MshModel& m) { m.groups[0].indices[2] = 3; },
       "[Mesh::LoadMSH(test.msh)]-> Error group index out of range"},
      {"weight bone past the bones", [](MshModel& m) { m.vertices[1].weights[0].first = 2; },
       "[Mesh::LoadMSH(test.msh)]-> Error weight bone out of range"},
      {"texture name of 300 characters", [](MshModel& m) { m.textures[0] = std::string(300, 't'); }, kCorrupted},
      {"material name of 256 characters", [](MshModel& m) { m.materials[0].name = std::string(256, 'm'); }, kCorrupted},
      {"map entries past the end",
       [](MshModel& m) {
         m.materials[0].maps[0].entries.resize(1), m.materials[0].strayTags = {1, 1 << 29};
       },
       kCorrupted},
  };
  for (const Case& c : cases) {
    MshModel m = Skinned();
    c.edit(m);
    QEN_Mesh mesh;
    kt::LogCapture log;
    EXPECT_FALSE(Parse(mesh, WriteMsh(m))) << c.what;
    EXPECT_TRUE(log.Contains(c.line)) << c.what;
  }
}

// Faces are only listed: a mesh without them warns and still loads its groups.
TEST_F(MshTest, MeshWithoutFacesWarnsAndLoads) {
  MshModel m = Skinned();
  m.faces.clear();
  QEN_Mesh mesh;
  kt::LogCapture log;
  ASSERT_TRUE(Parse(mesh, WriteMsh(m)));
  EXPECT_TRUE(log.Contains("Warning! :: Loading Mesh <test.msh> without faces?"));
  EXPECT_TRUE(mesh.faces.empty());
  EXPECT_EQ(mesh.groups.size(), 2u);
  mesh.Free();
}

TEST_F(MshTest, CountsBeyondTheBytesLeftAreRefusedBeforeAllocating) {
  // Patches one count in place: each table entry names the count by the
  // bytes written before it.
  const MshModel model = Skinned();
  auto offsetOf = [&](int which) {
    MshModel m = model;
    Bytes full = WriteMsh(m);
    switch (which) {
      case 0:
        return size_t{8};  // textures
      case 1: {
        m.vertices.clear(), m.faces.clear(), m.groups.clear(), m.dummies.clear();
        for (auto& b : m.bones) b.dummies.clear();
        m.bones.clear();
        m.boneCountOverride = 2;
        Bytes head = WriteMsh(m);
        return head.size() - 4 * 4;  // vertex count is followed by four empty counts
      }
      default:
        return full.size();
    }
  };
  for (int32_t bad : {-1, 0x7fffffff, 1 << 24}) {
    for (int which : {0, 1}) {
      Bytes b = WriteMsh(model);
      const size_t at = offsetOf(which);
      std::memcpy(&b[at], &bad, 4);
      QEN_Mesh mesh;
      kt::LogCapture log;
      EXPECT_FALSE(Parse(mesh, b)) << which << " " << bad;
      EXPECT_TRUE(log.Contains("MSH file corrupted")) << which << " " << bad;
    }
  }
}

TEST_F(MshTest, EveryPrefixOfAFileIsRefusedAndLeavesNothing) {
  const Bytes full = WriteMsh(Skinned());
  const uint32_t before = render.CountResources(RENDER_RESOURCE_VERTEXBUFFER);
  kt::LogCapture log;
  for (size_t n = 0; n < full.size(); ++n) {
    QEN_Mesh mesh;
    EXPECT_FALSE(Parse(mesh, full, n)) << n;
    EXPECT_FALSE(mesh.IsLoaded());
    mesh.Free();
  }
  EXPECT_EQ(render.CountResources(RENDER_RESOURCE_VERTEXBUFFER), before);
}

TEST_F(MshTest, MissingTexturesWarnAndLoadGoesOn) {
  kt::TempDir dir;
  const std::string path = dir.File("box.msh");
  const Bytes b = WriteMsh(Skinned());
  kt::WriteFileText(path, std::string(b.begin(), b.end()));
  QEN_Mesh mesh;
  kt::LogCapture log;
  const std::string folder = dir.path() + "/";
  ASSERT_TRUE(mesh.LoadMSH(QEN_String(folder.c_str()), QEN_String("box.msh"), QEN_String("tex/"), &render));
  EXPECT_TRUE(mesh.IsLoaded());
  EXPECT_TRUE(log.Contains("[Mesh::LoadMSH-> Warning :: can't loading MAP_1(0) tex/wood.png from mesh"));
  EXPECT_EQ(mesh.materials[0]->stages[MAP_DI][0].texture, nullptr);
  mesh.Free();
  EXPECT_FALSE(mesh.IsLoaded());
}

// A stage listed twice keeps the later list only; the textures the earlier,
// longer list named are not looked up for entries that no longer exist.
TEST_F(MshTest, StageListedAgainReplacesItsEntries) {
  kt::TempDir dir;
  MshModel m = Skinned();
  m.materials[0].maps = {{2, {{0, 1, 0}, {0, 1, 2}}}, {2, {{0, 1, -1}}}};
  const Bytes b = WriteMsh(m);
  kt::WriteFileText(dir.File("box.msh"), std::string(b.begin(), b.end()));
  QEN_Mesh mesh;
  kt::LogCapture log;
  const std::string folder = dir.path() + "/";
  ASSERT_TRUE(mesh.LoadMSH(QEN_String(folder.c_str()), QEN_String("box.msh"), QEN_String("tex/"), &render));
  ASSERT_EQ(mesh.materials[0]->stages[MAP_DI].size(), 1u);
  EXPECT_EQ(mesh.materials[0]->stages[MAP_DI][0].texture, nullptr);
  EXPECT_FALSE(log.Contains("MAP_1("));
  EXPECT_TRUE(log.Contains("MAP_3(0) tex/shine.png")) << "the other material's textures are still looked up";
  mesh.Free();
}

// Set numbers come from the file: the lowest one must not overflow.
TEST_F(MshTest, ExtremeTextureSetNumbersWrap) {
  MshModel m = Skinned();
  m.materials[0].maps = {{2, {{0, INT32_MIN, -1}, {0, 0, -1}, {0, INT32_MAX, -1}}}};
  QEN_Mesh mesh;
  ASSERT_TRUE(Parse(mesh, WriteMsh(m)));
  const auto& di = mesh.materials[0]->stages[MAP_DI];
  ASSERT_EQ(di.size(), 3u);
  EXPECT_EQ(di[0].texCoordIndex, 0x7fffffffu);
  EXPECT_EQ(di[1].texCoordIndex, 0xffffffffu);
  EXPECT_EQ(di[2].texCoordIndex, 0x7ffffffeu);
  mesh.Free();
}

// Face material numbers count from 1; any below names none, the lowest too.
TEST_F(MshTest, FaceMaterialNumbersBelowOneNameNone) {
  MshModel m = Skinned();
  ASSERT_GE(m.faces.size(), 1u);
  m.faces[0][3] = INT32_MIN;
  QEN_Mesh mesh;
  ASSERT_TRUE(Parse(mesh, WriteMsh(m)));
  EXPECT_EQ(mesh.faces[0].material, -1);
  EXPECT_EQ(mesh.faces[1].material, 1);
  mesh.Free();
}

}  // namespace
