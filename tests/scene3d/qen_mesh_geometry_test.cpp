// Geometry of loaded meshes: the box, pivot moves, CPU skinning (once per
// frame and pose, normals turned as directions), tangents, normals through
// the group's vertex numbers, vertex access by layout and the lookups.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "scene3d/qen_mesh.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

using namespace s3files;

namespace {

MshVertex P(float x, float y, float z, float u = 0, float v = 0) {
  MshVertex m;
  m.pos[0] = x, m.pos[1] = y, m.pos[2] = z;
  m.uv = {u, v};
  return m;
}

class GeometryTest : public rtest::RenderFixture {
 protected:
  void TearDown() override { render.ReleaseAllResources(); }
  // A mesh of the vertices in one group drawn as a triangle list of them all.
  void Build(QEN_Mesh& mesh, MshModel m, bool model = false) {
    if (m.materials.empty()) m.materials = {MshMaterial{}};
    if (m.groups.empty()) {
      MshGroup g;
      for (size_t i = 0; i < m.vertices.size(); ++i) g.vertices.push_back(static_cast<int32_t>(i));
      for (size_t i = 0; i + 2 < m.vertices.size(); i += 3)
        g.indices.insert(g.indices.end(), {int32_t(i), int32_t(i + 1), int32_t(i + 2)});
      m.groups = {g};
    }
    mesh.render_ = &render;
    mesh.modelLayout = model ? 1 : 0;
    const Bytes b = WriteMsh(m);
    ASSERT_TRUE(mesh.ParseMSH(b.data(), b.size()));
    mesh.SetLoaded(true);
  }
  uint8_t* Vertex(QEN_Mesh& mesh, uint32_t g, uint32_t j) {
    auto* p = static_cast<uint8_t*>(mesh.groups[g].vertexBuffer->Lock(0, 0));
    mesh.groups[g].vertexBuffer->Unlock();  // the reference device keeps the memory
    return p + static_cast<size_t>(j) * mesh.groups[g].vertexBuffer->vertexSize;
  }
};

void ExpectVec(const Vec3& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-4f) << what;
  EXPECT_NEAR(v.y, y, 1e-4f) << what;
  EXPECT_NEAR(v.z, z, 1e-4f) << what;
}

TEST_F(GeometryTest, BoxOfOneVertexAndOfFallingX) {
  QEN_Mesh one;
  MshModel m;
  m.vertices = {P(1, 2, 3)};
  m.groups = {{1, {0}, {}}};
  Build(one, m);
  one.boxValid = false;
  one.CalculateBBox(nullptr);
  Vec3 mn, mx;
  one.GetBBox(&mn, &mx);
  ExpectVec(mn, 1, 2, 3, "min");
  ExpectVec(mx, 1, 2, 3, "max");

  QEN_Mesh falling;
  MshModel f;
  f.vertices = {P(5, 0, 0), P(3, 1, 0), P(-2, 0, 4)};
  Build(falling, f);
  falling.boxValid = false;
  falling.CalculateBBox(nullptr);
  falling.GetBBox(&mn, &mx);
  ExpectVec(mn, -2, 0, 0, "min");
  ExpectVec(mx, 5, 1, 4, "max");

  // Not loaded: nothing moves.
  falling.SetLoaded(false);
  falling.boxValid = false;
  falling.SetBBox(Vec3(9, 9, 9), Vec3(9, 9, 9));
  falling.CalculateBBox(nullptr);
  falling.GetBBox(&mn, &mx);
  ExpectVec(mn, 9, 9, 9, "untouched");
  EXPECT_EQ(falling.FindBone("anything"), -1);
}

TEST_F(GeometryTest, CenterPivotMovesTheBoxByFlags) {
  QEN_Mesh mesh;
  MshModel m;
  m.vertices = {P(2, 2, 2), P(4, 6, 8), P(3, 4, 5)};
  Build(mesh, m);
  mesh.CenterPivot(1 | 32);  // x left, z bottom
  mesh.CalculateBBox(nullptr);
  Vec3 mn, mx;
  mesh.GetBBox(&mn, &mx);
  ExpectVec(mn, 0, -2, 0, "min");
  ExpectVec(mx, 2, 2, 6, "max");
}

// Two bones; every vertex hangs on bone 1 alone.
MshModel Skinned() {
  MshModel m;
  m.vertices = {P(1, 0, 0), P(0, 1, 0), P(0, 0, 1)};
  for (MshVertex& v : m.vertices) v.weights = {{1, 1.0f}};
  m.vertices[0].normal[0] = 1, m.vertices[0].normal[2] = 0;
  m.bones = {MshBone{"hip", {}, {0, 0, 0, 1}, {1, 1, 1}, {}}, MshBone{"Spine", {}, {0, 0, 0, 1}, {1, 1, 1}, {}}};
  return m;
}

// The mesh goes among the transparent draws when any of its materials is.
TEST_F(GeometryTest, OneTransparentMaterialMakesTheMeshTransparent) {
  QEN_Mesh mesh;
  EXPECT_FALSE(mesh.HasTransparentMaterial());
  QEN_Material* solid = render.NewMaterial("solid");
  QEN_Material* glass = render.NewMaterial("glass");
  ASSERT_TRUE(solid && glass);
  solid->alpha = 0.0f, glass->alpha = 0.0f;
  mesh.materials = {solid, nullptr, glass};
  EXPECT_FALSE(mesh.HasTransparentMaterial());
  glass->alpha = 1.0f;
  EXPECT_TRUE(mesh.HasTransparentMaterial());
  mesh.materials.clear();
}

TEST_F(GeometryTest, SkinningTurnsNormalsAsDirectionsOncePerFrameAndPose) {
  QEN_Mesh mesh;
  Build(mesh, Skinned());
  mesh.computeBlendNormals = true;
  Matrix pose[2];
  pose[0] = Matrix::Identity();
  Matrix turn, move;
  Matrix::SetRotationZ(static_cast<float>(M_PI / 2), &turn);
  Matrix::SetTranslationXYZ(10, 0, 0, &move);
  Matrix::Multiply(&pose[1], turn, move);
  mesh.ApplySkin(pose, false);
  ExpectVec(mesh.GetVertexPosition(0, Vertex(mesh, 0, 0)), 10, 1, 0, "position turned then moved");
  ExpectVec(mesh.GetVertexNormal(0, Vertex(mesh, 0, 0)), 0, 1, 0, "normal turned, not moved");
  ExpectVec(mesh.blendVertices[0].skinned, 10, 1, 0, "skinned position kept");
  const uint32_t passes = mesh.skinPasses;
  const int skinned = render.Frame().SkinnedVertices();
  EXPECT_EQ(skinned, 3) << "the group's vertices count once a pass";
  mesh.ApplySkin(pose, false);
  EXPECT_EQ(mesh.skinPasses, passes) << "same pose, same frame";
  EXPECT_EQ(render.Frame().SkinnedVertices(), skinned);
  render.Frame().SetCount(render.Frame().Count() + 1);
  mesh.ApplySkin(pose, false);
  EXPECT_EQ(mesh.skinPasses, passes + 1) << "next frame";
  EXPECT_EQ(render.Frame().SkinnedVertices(), 2 * skinned);
  render.ClearViewport();
  EXPECT_EQ(render.Frame().SkinnedVertices(), 0) << "a new frame counts afresh";

  // The box of a mesh with bones follows the pose on every call.
  Matrix still[2] = {Matrix::Identity(), Matrix::Identity()};
  mesh.CalculateBBox(still);
  Vec3 mn, mx;
  mesh.GetBBox(&mn, &mx);
  ExpectVec(mx, 1, 1, 1, "rest box");
}

TEST_F(GeometryTest, NormalsGoThroughTheGroupsVertexNumbers) {
  // Mesh vertices 0..5; the group is built from 3, 4, 5 only.
  QEN_Mesh mesh;
  MshModel m;
  m.vertices = {P(9, 9, 9), P(9, 9, 9), P(9, 9, 9), P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)};
  for (MshVertex& v : m.vertices) v.normal[2] = 0;
  m.groups = {{1, {3, 4, 5}, {0, 1, 2}}};
  Build(mesh, m);
  const uint32_t listed[] = {4};
  mesh.CalculateNormals(0, 1, listed);
  ExpectVec(mesh.GetVertexNormal(0, Vertex(mesh, 0, 1)), 0, 0, 1, "listed vertex 4 is buffer vertex 1");
  ExpectVec(mesh.GetVertexNormal(0, Vertex(mesh, 0, 0)), 0, 0, 0, "others untouched");
  const uint32_t outside[] = {0, 1, 2, 99};
  mesh.CalculateNormals(0, 4, outside);
  ExpectVec(mesh.GetVertexNormal(0, Vertex(mesh, 0, 2)), 0, 0, 0, "numbers of other groups touch nothing");
  mesh.CalculateAllNormals();
  ExpectVec(mesh.GetVertexNormal(0, Vertex(mesh, 0, 2)), 0, 0, 1, "all");
}

TEST_F(GeometryTest, TangentsFollowTheMappingAndVanishWhenItIsDegenerate) {
  QEN_Mesh mesh;
  MshModel m;
  m.vertices = {P(0, 0, 0, 0, 0), P(1, 0, 0, 1, 0), P(0, 1, 0, 0, 1),
                P(0, 0, 0, 0.5f, 0.5f), P(1, 0, 0, 0.5f, 0.5f), P(0, 1, 0, 0.5f, 0.5f)};
  Build(mesh, m, true);
  ExpectVec(mesh.GetVertexTangent(0, Vertex(mesh, 0, 0)), 1, 0, 0, "tangent along u");
  ExpectVec(mesh.GetVertexBinormal(0, Vertex(mesh, 0, 0)), 0, 1, 0, "binormal along v");
  ExpectVec(mesh.GetVertexTangent(0, Vertex(mesh, 0, 3)), 0, 0, 0, "degenerate mapping");
  ExpectVec(mesh.GetVertexBinormal(0, Vertex(mesh, 0, 3)), 0, 0, 0, "degenerate mapping");
}

TEST_F(GeometryTest, VertexAccessFollowsTheLayout) {
  for (bool model : {false, true}) {
    QEN_Mesh mesh;
    MshModel m;
    m.sets = 2;
    m.vertices = {P(1, 2, 3), P(0, 0, 0), P(0, 0, 0)};
    m.vertices[0].uv = {0.25f, 0.5f, 0.75f, 1.0f};
    Build(mesh, m, model);
    uint8_t* v = Vertex(mesh, 0, 0);
    float u = 0, w = 0;
    mesh.GetVertexUV(0, v, 1, &u, &w);
    EXPECT_FLOAT_EQ(u, 0.75f) << model;
    EXPECT_FLOAT_EQ(w, 1.0f) << model;
    float raw;
    std::memcpy(&raw, v + (model ? 92 : 36), 4);
    EXPECT_FLOAT_EQ(raw, 0.75f);
    mesh.SetVertexNormal(0, v, Vec3(0, 1, 0));
    std::memcpy(&raw, v + (model ? 48 : 16), 4);
    EXPECT_FLOAT_EQ(raw, 1.0f);
    if (!model) ExpectVec(mesh.GetVertexTangent(0, v), 0, 0, 0, "no tangent in the fixed layout");
  }
}

TEST_F(GeometryTest, DummiesBonesAndMaterialsAreFoundIgnoringCase) {
  QEN_Mesh mesh;
  MshModel m = Skinned();
  MshDummy a, b, c;
  a.name = "@Gun";
  b.name = "box";
  c.name = "&Tip";
  m.dummies = {a, b};
  m.bones[1].dummies = {c};
  m.materials = {MshMaterial{}, MshMaterial{}};
  m.materials[1].name = "Skin";
  Build(mesh, m);
  EXPECT_EQ(mesh.GetDummyCount(), 3u);
  EXPECT_EQ(mesh.GetCollisionDummyCount(), 1u) << "only the unprefixed one collides";
  EXPECT_EQ(mesh.FindDummy("GUN"), 0);
  EXPECT_EQ(mesh.FindDummy("tip"), 2);
  EXPECT_EQ(mesh.GetDummy(2), mesh.boneDummies[1][0]);
  EXPECT_EQ(mesh.GetDummy(3), nullptr);
  EXPECT_EQ(mesh.GetDummy(-1), nullptr);
  EXPECT_EQ(mesh.GetDummyIndex(mesh.boneDummies[1][0]), 2);
  EXPECT_EQ(mesh.FindBoneDummy(1, "TIP"), mesh.boneDummies[1][0]);
  EXPECT_EQ(mesh.FindBoneDummy(0, "tip"), nullptr);
  EXPECT_EQ(mesh.FindBone("SPINE"), 1);
  EXPECT_EQ(mesh.FindMaterialIndex("skin"), 1);
  EXPECT_EQ(mesh.FindMaterial("nothing"), nullptr);
}

}  // namespace

namespace {

// Three groups of one triangle each, all in the z = 0 plane: group 0 and 2
// lie over the origin, group 1 far off to the side.
MshModel ThreeGroups() {
  MshModel m;
  m.vertices = {P(-1, -1, 0), P(1, -1, 0),  P(-1, 1, 0), P(10, 10, 0), P(11, 10, 0),
                P(10, 11, 0), P(-2, -2, 0), P(2, -2, 0), P(-2, 2, 0)};
  m.groups = {{1, {0, 1, 2}, {0, 1, 2}}, {1, {3, 4, 5}, {0, 1, 2}}, {1, {6, 7, 8}, {0, 1, 2}}};
  return m;
}

struct WalkLog {
  std::vector<Vec3> firstCorners;
  int hits = 0;
};

bool LogTriangle(const Vec3& p0, const Vec3&, const Vec3&, const Vec3& a, const Vec3&, void* user) {
  auto* log = static_cast<WalkLog*>(user);
  log->firstCorners.push_back(p0);
  const bool hit = p0.x < a.x;  // "hits" the triangles left of a
  log->hits += hit;
  return hit;
}

TEST_F(GeometryTest, TriangleWalkTransformsCornersAndAHitEndsOnlyItsGroup) {
  QEN_Mesh mesh;
  MshModel m = ThreeGroups();
  m.groups[0].vertices = {0, 1, 2, 0, 1, 2};  // a second triangle in group 0
  m.groups[0].indices = {0, 1, 2, 3, 4, 5};
  Build(mesh, m);
  WalkLog log;
  const Matrix move = s3test::Translation(100, 0, 0);
  EXPECT_TRUE(mesh.ForEachTriangle(move, Vec3(105, 0, 0), Vec3(), LogTriangle, &log));
  ASSERT_EQ(log.firstCorners.size(), 3u) << "the hit in group 0 skips its second triangle, groups 1 and 2 still run";
  ExpectVec(log.firstCorners[0], 99, -1, 0, "corners moved as points");
  ExpectVec(log.firstCorners[1], 110, 10, 0, "group 1 walked after the hit");
  EXPECT_EQ(log.hits, 2);
  WalkLog none;
  EXPECT_FALSE(mesh.ForEachTriangle(move, Vec3(0, 0, 0), Vec3(), LogTriangle, &none));
  EXPECT_EQ(none.firstCorners.size(), 4u);
}

TEST_F(GeometryTest, RaysHitTrianglesAndKeepTheLastHit) {
  QEN_Mesh mesh;
  Build(mesh, ThreeGroups());
  Vec3 hit(7, 7, 7);
  // Down the z axis through (-0.5, -0.5): group 0 and group 2 both lie there.
  EXPECT_TRUE(mesh.IntersectRay(s3test::Translation(0, 0, 3), Vec3(-0.5f, -0.5f, 10), Vec3(-0.5f, -0.5f, 0), &hit));
  ExpectVec(hit, -0.5f, -0.5f, 3, "hit in the moved plane");
  EXPECT_FALSE(mesh.IntersectRay(Matrix::Identity(), Vec3(50, 50, 10), Vec3(50, 50, 0), &hit));
  ExpectVec(hit, -0.5f, -0.5f, 3, "a miss hands back the previous hit");

  Vec3 centre;
  EXPECT_TRUE(mesh.IntersectRayFaces(Vec3(10.2f, 10.2f, 5), Vec3(10.2f, 10.2f, -5), &hit, &centre));
  ExpectVec(hit, 10.2f, 10.2f, 0, "model-space hit");
  ExpectVec(centre, 31.0f / 3, 31.0f / 3, 0, "centroid of the triangle hit");
  EXPECT_TRUE(mesh.IntersectRayFaces(Vec3(-0.5f, -0.5f, 5), Vec3(-0.5f, -0.5f, -5), &hit, &centre));
  ExpectVec(centre, -1.0f / 3, -1.0f / 3, 0, "the first group in order wins");
  EXPECT_FALSE(mesh.IntersectRayFaces(Vec3(5, 5, 5), Vec3(5, 5, -5), &hit, &centre));
}

TEST_F(GeometryTest, PickFaceSkipsTrianglesOutsideAPlaneAndGivesBothCentres) {
  QEN_Mesh mesh;
  MshModel m;
  // Group 0 lies beyond the far plane (z > w) though it covers the point on
  // screen; group 1 is the lower-left half of the view.
  m.vertices = {P(-1, -1, 2), P(1, -1, 2), P(-1, 1, 2), P(-1, -1, 0.5f), P(1, -1, 0.5f), P(-1, 1, 0.5f)};
  m.groups = {{1, {0, 1, 2}, {0, 1, 2}}, {1, {3, 4, 5}, {0, 1, 2}}};
  Build(mesh, m);
  render.SetViewMatrix(Matrix::Identity(), false);
  render.SetProjectionMatrix(Matrix::Identity(), false, false);
  render.SetWorldMatrix(s3test::Translation(0, 0, 0.25f), false);
  ASSERT_TRUE(render.SetDeviceViewport(0, 0, rtest::kWidth, rtest::kHeight));
  Vec3 world, model;
  // Screen (8, 40) is model (-0.75, -0.67): inside the lower-left half.
  ASSERT_TRUE(mesh.PickFace(Vec3(8, 40, 0), &world, &model));
  ExpectVec(model, -1.0f / 3, -1.0f / 3, 0.5f, "model centre of group 1's triangle");
  ExpectVec(world, -1.0f / 3, -1.0f / 3, 0.75f, "world centre through the world matrix");
  EXPECT_FALSE(mesh.PickFace(Vec3(56, 8, 0), &world, &model)) << "upper-right half is empty";
}

TEST_F(GeometryTest, WholeMeshChangesMoveRecolourAndCopy) {
  QEN_Mesh mesh;
  MshModel m;
  m.vertices = {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0)};
  for (MshVertex& v : m.vertices) v.rgba[0] = 0.5f, v.rgba[1] = 1, v.rgba[2] = 1;
  Build(mesh, m);
  mesh.CalculateBBox(nullptr);
  ASSERT_TRUE(mesh.boxValid);
  mesh.ApplyTransform(s3test::Translation(0, 0, 5));
  EXPECT_FALSE(mesh.boxValid);
  ExpectVec(mesh.GetVertexPosition(0, Vertex(mesh, 0, 1)), 1, 0, 5, "moved");

  // Colour 0xFF7FFFFF modulated by 0x80FF4000: integer channel products / 255.
  mesh.ModulateVertexColors(0x80FF4000u);
  EXPECT_EQ(mesh.GetVertexColor(0, Vertex(mesh, 0, 0)), 0x807F4000u);

  QEN_Mesh other;
  Build(other, m);
  other.ApplyTransform(s3test::Translation(3, 0, 0));
  const Vec3 normalBefore = mesh.GetVertexNormal(0, Vertex(mesh, 0, 0));
  ASSERT_TRUE(mesh.CopyPositions(other));
  ExpectVec(mesh.GetVertexPosition(0, Vertex(mesh, 0, 1)), 4, 0, 0, "position copied");
  ExpectVec(mesh.GetVertexNormal(0, Vertex(mesh, 0, 0)), normalBefore.x, normalBefore.y, normalBefore.z,
            "only the position is copied");

  // Each of the three counts differing on its own refuses the copy.
  MshModel otherFaces = m, otherVertices = m, otherGroups = m;
  otherFaces.faces = {{0, 1, 2, 1}};
  otherVertices.vertices.push_back(P(9, 9, 9));
  otherGroups.groups = {{1, {0, 1, 2}, {0, 1, 2}}, {1, {0, 1, 2}, {0, 1, 2}}};
  for (const MshModel& refused : {otherFaces, otherVertices, otherGroups}) {
    QEN_Mesh source;
    Build(source, refused);
    source.ApplyTransform(s3test::Translation(7, 7, 7));
    EXPECT_FALSE(mesh.CopyPositions(source));
    ExpectVec(mesh.GetVertexPosition(0, Vertex(mesh, 0, 1)), 4, 0, 0, "unchanged after a refused copy");
  }
}

TEST_F(GeometryTest, TransformedBoxAndVertexColoursByLayout) {
  for (bool model : {false, true}) {
    QEN_Mesh mesh;
    MshModel m;
    m.vertexFlags = 1;
    m.vertices = {P(0, 0, 0), P(1, 2, 3), P(0, 0, 0)};
    m.vertices[1].rgba[0] = 1, m.vertices[1].rgba[1] = 0, m.vertices[1].rgba[2] = 0, m.vertices[1].rgba[3] = 0.5f;
    Build(mesh, m, model);
    uint8_t* v = Vertex(mesh, 0, 1);
    EXPECT_EQ(mesh.GetVertexColor(0, v), 0x7FFF0000u) << model;
    mesh.SetVertexColor(0, v, 0x12345678u);
    uint32_t raw;
    std::memcpy(&raw, v + (model ? 80 : 24), 4);
    EXPECT_EQ(raw, 0x12345678u) << model;
    mesh.ModulateVertexColors(0);
    EXPECT_EQ(mesh.GetVertexColor(0, v), model ? 0x12345678u : 0u) << "only fixed layouts are recoloured";

    mesh.TransformBBox(s3test::Translation(10, 0, 0));
    Vec3 mn, mx;
    mesh.GetBBox(&mn, &mx);
    ExpectVec(mn, 10, 0, 0, "corner 0 moved");
    ExpectVec(mx, 11, 2, 3, "corner 7 moved");
  }
}

// A box pass (positions only) early in a frame must not stop the draw's
// skinning of the buffers in the same frame.
TEST_F(GeometryTest, BoxPassDoesNotStandInForTheDrawsSkinning) {
  QEN_Mesh mesh;
  Build(mesh, Skinned());
  Matrix pose[2] = {Matrix::Identity(), s3test::Translation(0, 0, 4)};
  mesh.CalculateBBox(pose);
  Vec3 mn, mx;
  mesh.GetBBox(&mn, &mx);
  ExpectVec(mx, 1, 1, 5, "posed box");
  ExpectVec(mesh.GetVertexPosition(0, Vertex(mesh, 0, 0)), 1, 0, 0, "box pass leaves the buffer");
  mesh.ApplySkin(pose, false);
  ExpectVec(mesh.GetVertexPosition(0, Vertex(mesh, 0, 0)), 1, 0, 4, "the draw skins the buffer");
  const uint32_t passes = mesh.skinPasses;
  mesh.CalculateBBox(pose);
  EXPECT_EQ(mesh.skinPasses, passes) << "the full pass also stands for the positions";
}

// Without a pose the bones stand at rest (their offsets undone), worked out
// once per frame; a posed pass in between brings the rest back on the next.
TEST_F(GeometryTest, RestPoseUndoesTheBoneOffsetsOncePerFrame) {
  QEN_Mesh mesh;
  MshModel m = Skinned();
  m.bones[1].pos[2] = 3;
  Build(mesh, m);
  Vec3 mn, mx;
  mesh.CalculateBBox(nullptr);
  mesh.GetBBox(&mn, &mx);
  ExpectVec(mn, 0, 0, -3, "rest min");
  ExpectVec(mx, 1, 1, -2, "rest max");
  const uint32_t passes = mesh.skinPasses;
  mesh.CalculateBBox(nullptr);
  EXPECT_EQ(mesh.skinPasses, passes) << "rest again, same frame";

  Matrix pose[2] = {Matrix::Identity(), Matrix::Identity()};
  mesh.CalculateBBox(pose);
  mesh.GetBBox(&mn, &mx);
  ExpectVec(mx, 1, 1, 1, "posed max");
  mesh.CalculateBBox(nullptr);
  EXPECT_EQ(mesh.skinPasses, passes + 2);
  mesh.GetBBox(&mn, &mx);
  ExpectVec(mx, 1, 1, -2, "rest once more");

  // A full rest pass moves the buffers; a later rest box in the frame is left.
  render.Frame().SetCount(render.Frame().Count() + 1);
  mesh.ApplySkin(nullptr, false);
  ExpectVec(mesh.GetVertexPosition(0, Vertex(mesh, 0, 0)), 1, 0, -3, "buffer at rest");
  mesh.CalculateBBox(nullptr);
  EXPECT_EQ(mesh.skinPasses, passes + 3);
}

// A buffer vertex of every group gets the skinned position of its blend
// vertex, also where two groups share one mesh vertex.
TEST_F(GeometryTest, SkinningReachesEveryBufferVertexOfASharedMeshVertex) {
  QEN_Mesh mesh;
  MshModel m = Skinned();
  m.materials = {MshMaterial{}, MshMaterial{}};
  m.groups = {{1, {0, 1, 2}, {0, 1, 2}}, {2, {2, 1, 0}, {0, 1, 2}}};
  Build(mesh, m);
  Matrix pose[2] = {Matrix::Identity(), s3test::Translation(0, 0, 4)};
  mesh.ApplySkin(pose, false);
  ExpectVec(mesh.GetVertexPosition(0, Vertex(mesh, 0, 2)), 0, 0, 5, "first group");
  ExpectVec(mesh.GetVertexPosition(1, Vertex(mesh, 1, 0)), 0, 0, 5, "second group");
}

// The model layout is skinned by its vertex shader: the draw's skinning
// leaves its buffers at rest while the box still follows the pose.
TEST_F(GeometryTest, ModelLayoutBuffersStayAtRestButTheBoxIsPosed) {
  QEN_Mesh mesh;
  Build(mesh, Skinned(), true);
  Matrix pose[2] = {Matrix::Identity(), s3test::Translation(0, 0, 4)};
  mesh.ApplySkin(pose, false);
  ExpectVec(mesh.GetVertexPosition(0, Vertex(mesh, 0, 0)), 1, 0, 0, "buffer at rest");
  mesh.CalculateBBox(pose);
  Vec3 mn, mx;
  mesh.GetBBox(&mn, &mx);
  ExpectVec(mx, 1, 1, 5, "posed box");
}

TEST_F(GeometryTest, NormalsOfBufferVerticesSharingAMeshVertexAreShared) {
  // Buffer vertices 1 and 3 are both mesh vertex 4, a seam between two
  // triangles facing +z and +y.
  QEN_Mesh mesh;
  MshModel m;
  m.vertices = {P(9, 9, 9), P(9, 9, 9), P(9, 9, 9), P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1)};
  for (MshVertex& v : m.vertices) v.normal[2] = 0;
  m.groups = {{1, {3, 4, 5, 4, 6}, {0, 1, 2, 0, 4, 3}}};
  Build(mesh, m);
  const uint32_t listed[] = {4};
  mesh.CalculateNormals(0, 1, listed);
  const float h = 0.5f;
  ExpectVec(mesh.GetVertexNormal(0, Vertex(mesh, 0, 1)), 0, h, h, "seam vertex averages both faces");
  ExpectVec(mesh.GetVertexNormal(0, Vertex(mesh, 0, 3)), 0, h, h, "its twin gets the same");
  ExpectVec(mesh.GetVertexNormal(0, Vertex(mesh, 0, 0)), 0, 0, 0, "unlisted vertices untouched");
}

TEST_F(GeometryTest, OperationsDoNothingOnAMeshNotLoaded) {
  QEN_Mesh mesh;
  Build(mesh, ThreeGroups());
  mesh.SetLoaded(false);
  const Vec3 before = mesh.GetVertexPosition(0, Vertex(mesh, 0, 1));
  Vec3 hit(1, 2, 3), centre;
  WalkLog log;
  EXPECT_FALSE(mesh.ForEachTriangle(Matrix::Identity(), Vec3(100, 0, 0), Vec3(), LogTriangle, &log));
  EXPECT_TRUE(log.firstCorners.empty());
  EXPECT_FALSE(mesh.IntersectRayFaces(Vec3(-0.5f, -0.5f, 5), Vec3(-0.5f, -0.5f, -5), &hit, &centre));
  EXPECT_FALSE(mesh.PickFace(Vec3(8, 40, 0), &hit, &centre));
  EXPECT_EQ(mesh.FindBone("x"), -1);
  EXPECT_EQ(mesh.FindMaterialIndex("mat"), -1);
  mesh.CalculateAllNormals();
  Vec3 mn, mx;
  mesh.GetBBox(&mn, &mx);
  mesh.TransformBBox(s3test::Translation(1, 1, 1));
  Vec3 mn2, mx2;
  mesh.GetBBox(&mn2, &mx2);
  ExpectVec(mn2, mn.x, mn.y, mn.z, "box untouched");
  ExpectVec(mx2, mx.x, mx.y, mx.z, "box untouched");
  mesh.CenterPivot(1);
  mesh.ApplyTransform(s3test::Translation(1, 1, 1));
  mesh.ModulateVertexColors(0);
  QEN_Mesh loaded;
  Build(loaded, ThreeGroups());
  EXPECT_FALSE(loaded.CopyPositions(mesh)) << "from a mesh not loaded";
  EXPECT_FALSE(mesh.CopyPositions(loaded)) << "into a mesh not loaded";
  ExpectVec(mesh.GetVertexPosition(0, Vertex(mesh, 0, 1)), before.x, before.y, before.z, "untouched");
  EXPECT_EQ(mesh.GetVertexColor(0, Vertex(mesh, 0, 1)), 0xFFFFFFFFu) << "colours untouched";
}

}  // namespace
