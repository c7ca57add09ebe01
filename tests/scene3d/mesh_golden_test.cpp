// Meshes drawn headless through the renderer on the reference device and
// compared with golden pictures; a mesh must cover exactly the pixels of the
// same triangles drawn straight through the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/scene3d/scene_golden.h"
#include "tests/support/test_support.h"

using namespace s3files;

namespace {

MshVertex C(float x, float y, float r, float g, float b, float a = 1, float u = 0, float v = 0) {
  MshVertex m;
  m.pos[0] = x, m.pos[1] = y, m.pos[2] = 0.5f;
  m.normal[0] = 0, m.normal[1] = 0, m.normal[2] = -1;
  m.rgba[0] = r, m.rgba[1] = g, m.rgba[2] = b, m.rgba[3] = a;
  m.uv = {u, v};
  return m;
}

// A quad from (x0, y0) to (x1, y1) in clip space as two triangles.
void Quad(MshModel& m, float x0, float y0, float x1, float y1, uint32_t rgb, float a = 1) {
  const float r = ((rgb >> 16) & 255) / 255.0f, g = ((rgb >> 8) & 255) / 255.0f, b = (rgb & 255) / 255.0f;
  const int32_t base = static_cast<int32_t>(m.vertices.size());
  m.vertices.push_back(C(x0, y0, r, g, b, a, 0, 1));
  m.vertices.push_back(C(x0, y1, r, g, b, a, 0, 0));
  m.vertices.push_back(C(x1, y1, r, g, b, a, 1, 0));
  m.vertices.push_back(C(x1, y0, r, g, b, a, 1, 1));
  if (m.groups.empty()) m.groups.push_back({1, {}, {}});
  MshGroup& g0 = m.groups[0];
  const int32_t local = static_cast<int32_t>(g0.vertices.size());
  for (int k = 0; k < 4; ++k) g0.vertices.push_back(base + k);
  g0.indices.insert(g0.indices.end(), {local, local + 2, local + 1, local, local + 3, local + 2});  // front faces
}

class MeshGolden : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    IdentityCamera();
    render.SetWorldMatrix(Matrix::Identity(), true);
    folder = dir.path() + "/";
    Light(1, 1, 1);
    ASSERT_TRUE(render.ClearViewport());  // begins the frame the draws go into
  }
  // A directional light shining from the viewer into the picture.
  void Light(float r, float g, float b) {
    lightColor_ = {r, g, b, 1};
    ApplyLight();
  }
  void ApplyLight() {
    gfx::Light light;
    light.type = 3;
    light.diffuse = lightColor_;
    light.direction[2] = 1;
    render.SetLight(0, light);
    render.EnableLight(0);
    render.SetLighting(true);
  }
  void TearDown() override { render.ReleaseAllResources(); }
  void Build(QEN_Mesh& mesh, MshModel m) {
    if (m.materials.empty()) m.materials = {MshMaterial{}};
    mesh.render_ = &render;
    const Bytes b = WriteMsh(m);
    ASSERT_TRUE(mesh.ParseMSH(b.data(), b.size()));
    mesh.SetLoaded(true);
  }
  void Draw(QEN_Mesh& mesh, uint32_t flags = RENDEROP_FLAG_LIGHTING, void* pose = nullptr, uint32_t color = 0xffffffffu) {
    ApplyLight();  // loading a mesh goes through the device and may leave other lights
    render.Draw().SceneObj(&mesh, color, pose, flags);
    render.FlushOperations(true, true, true, false);
  }
  std::vector<uint32_t> Frame() {
    std::vector<uint32_t> argb;
    device().ReadBack(render.Platform().backBuffer.get(), &argb);
    for (auto& p : argb) p |= 0xff000000u;  // the back buffer keeps no alpha
    return argb;
  }
  ::testing::AssertionResult Golden(const char* name) {
    return s3golden::MatchesGolden(name, Frame(), rtest::kWidth, rtest::kHeight);
  }
  // A flat opaque material: diffuse and ambient from the word, no emissive.
  static MshMaterial Flat(bool twoSided = false) {
    MshMaterial m;
    m.twoSided = twoSided ? 1 : 0;
    m.shininess = 0;
    return m;
  }
  kt::TempDir dir;
  std::string folder;
  gfx::ColorValue lightColor_{1, 1, 1, 1};
};

TEST_F(MeshGolden, MeshCoversTheDevicesPixels) {
  MshModel m;
  m.materials = {Flat()};
  Quad(m, -0.7f, -0.55f, 0.33f, 0.8f, 0xffffff);
  QEN_Mesh mesh;
  Build(mesh, m);
  Draw(mesh);
  const std::vector<uint32_t> viaMesh = Frame();

  ASSERT_TRUE(render.ClearViewport());
  auto* vb = static_cast<const uint8_t*>(mesh.groups[0].vertexBuffer->Lock(0, 0));
  std::vector<uint8_t> list;
  const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
  for (uint16_t i : order) list.insert(list.end(), vb + i * 60, vb + i * 60 + 60);
  mesh.groups[0].vertexBuffer->Unlock();
  gfx::Device& d = device();
  d.BeginScene();
  d.SetRenderState(gfx::kRsLighting, 0);
  d.SetRenderState(gfx::kRsCullMode, gfx::kCullNone);
  d.SetRenderState(gfx::kRsAlphaBlendEnable, 0);
  d.SetTexture(0, nullptr);
  d.SetFVF(QEN_Mesh::kFixedFvf);
  d.DrawPrimitiveUP(gfx::kPrimTriangleList, 2, list.data(), 60);
  d.EndScene();
  const std::vector<uint32_t> viaDevice = Frame();
  size_t covered = 0;
  for (size_t i = 0; i < viaMesh.size(); ++i) {
    const bool a = (viaMesh[i] & 0xffffff) != 0, b = (viaDevice[i] & 0xffffff) != 0;
    EXPECT_EQ(a, b) << "pixel " << i % rtest::kWidth << "," << i / rtest::kWidth;
    covered += a;
  }
  EXPECT_GT(covered, 500u);
}

TEST_F(MeshGolden, UnlitVertexColoursWithAlpha) {
  // Unlit, the vertex colours show; the green quad's alpha of one half blends
  // it over the red one.
  MshModel m;
  m.materials = {Flat()};
  m.vertexFlags = 1;
  Quad(m, -0.9f, -0.9f, 0.3f, 0.5f, 0xff2020);
  Quad(m, -0.3f, -0.5f, 0.9f, 0.9f, 0x20ff40, 0.5f);
  QEN_Mesh mesh;
  Build(mesh, m);
  render.SetLighting(false);
  render.Draw().SceneObj(&mesh, 0xffffffffu, nullptr, 0);
  render.FlushOperations(true, true, true, false);
  EXPECT_TRUE(Golden("unlit_vertex_colours_alpha"));
}

TEST_F(MeshGolden, LitAndTwoSided) {
  // Left quad faces away from the camera: culled unless its material is
  // two-sided. The right one is lit by a light from the viewer.
  for (bool twoSided : {false, true}) {
    ASSERT_TRUE(render.ClearViewport());
    MshModel m;
    m.materials = {Flat(twoSided)};
    Quad(m, 0.1f, -0.8f, 0.9f, 0.8f, 0xffffff);
    Quad(m, -0.9f, -0.8f, -0.1f, 0.8f, 0xffffff);
    std::swap(m.groups[0].indices[7], m.groups[0].indices[8]);
    std::swap(m.groups[0].indices[10], m.groups[0].indices[11]);
    QEN_Mesh mesh;
    Build(mesh, m);
    Light(0.9f, 0.6f, 0.3f);
    Draw(mesh);
    EXPECT_TRUE(Golden(twoSided ? "lit_two_sided" : "lit_one_sided"));
  }
}

TEST_F(MeshGolden, GroupOf32BitIndices) {
  MshModel m;
  m.materials = {Flat()};
  Quad(m, -0.6f, -0.6f, 0.6f, 0.6f, 0x4080ff);
  // Pad the group past 65,535 vertices and draw the quad from its far end.
  MshGroup& g = m.groups[0];
  const std::vector<int32_t> quad(g.vertices.begin(), g.vertices.end());
  g.vertices.assign(65536, 0);
  for (int k = 0; k < 4; ++k) g.vertices.push_back(quad[static_cast<size_t>(k)]);
  for (int32_t& i : g.indices) i += 65536;
  QEN_Mesh mesh;
  Build(mesh, m);
  ASSERT_EQ(mesh.groups[0].indexBuffer->indexSize, 4u);
  Draw(mesh);
  EXPECT_TRUE(Golden("index_32bit_group"));
}

TEST_F(MeshGolden, StlMeshLit) {
  const char tri[] =
      "solid t\n facet normal 0 0 -1\n  outer loop\n   vertex -0.8 -0.8 0.5\n   vertex 0.8 -0.8 0.5\n"
      "   vertex 0 0.8 0.5\n  endloop\n endfacet\n"
      " facet normal 0 0 -1\n  outer loop\n   vertex -0.8 -0.8 0.5\n   vertex 0 0.8 0.5\n"
      "   vertex -0.8 0.8 0.5\n  endloop\n endfacet\nendsolid t\n";
  kt::WriteFileText(dir.File("seed.stl"), tri);
  // Unchecked, so admesh keeps the two open facets as they are.
  ASSERT_EQ(kt::RunCommand("cd " + dir.path() + " && admesh -c -b tri.stl seed.stl > /dev/null 2>&1"), 0);
  QEN_Mesh mesh;
  ASSERT_TRUE(mesh.LoadMSH(QEN_String(folder.c_str()), QEN_String("tri.stl"), QEN_String(""), &render));
  ASSERT_EQ(mesh.faces.size(), 2u);
  Light(0.2f, 0.8f, 0.4f);
  Draw(mesh);
  EXPECT_TRUE(Golden("stl_lit"));
}

TEST_F(MeshGolden, TexturedQuad) {
  // A 2 x 2 checker, point sampled.
  const std::vector<uint32_t> texels = {0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffff00u};
  ASSERT_TRUE(s3golden::WritePng(dir.File("check.png"), texels, 2, 2));
  MshModel m;
  m.textures = {"art/check.png"};
  MshMaterial mat = Flat();
  mat.maps = {{2, {{0, 1, 0}}}};  // clamp, set 1, texture 0
  m.materials = {mat};
  Quad(m, -0.8f, -0.8f, 0.8f, 0.8f, 0xffffff);
  QEN_Mesh mesh;
  mesh.render_ = &render;
  const Bytes b = WriteMsh(m);
  kt::WriteFileText(dir.File("q.msh"), std::string(b.begin(), b.end()));
  ASSERT_TRUE(mesh.LoadMSH(QEN_String(folder.c_str()), QEN_String("q.msh"), QEN_String(folder.c_str()), &render));
  ASSERT_NE(mesh.materials[0]->stages[MAP_DI][0].texture, nullptr);
  Draw(mesh);
  EXPECT_TRUE(Golden("textured_quad"));
}

TEST_F(MeshGolden, SkinnedMeshPosedByAKinematicBetweenFrames) {
  // Two bones; the right quad hangs on bone 1, which the kinematic moves up
  // by 0.4 between frames 0 and 1; frame 0.5 lifts it half way.
  MshModel m;
  m.materials = {Flat()};
  Quad(m, -0.9f, -0.5f, -0.1f, 0.3f, 0xff8000);
  Quad(m, 0.1f, -0.5f, 0.9f, 0.3f, 0x00c0ff);
  for (size_t i = 0; i < m.vertices.size(); ++i) m.vertices[i].weights = {{i < 4 ? 0 : 1, 1.0f}};
  m.bones = {MshBone{"a", {}, {0, 0, 0, 1}, {1, 1, 1}, {}}, MshBone{"b", {}, {0, 0, 0, 1}, {1, 1, 1}, {}}};
  QEN_Mesh mesh;
  Build(mesh, m);
  KinModel k;
  k.first = 0, k.last = 1;
  KinKey rest, up;
  up.pos[1] = 0.4f;
  k.bones = {{"a", -1, {rest, rest}}, {"b", 0, {rest, up}}};
  const Bytes kb = WriteKin(k);
  QEN_Kinematic kin;
  ASSERT_TRUE(kin.LoadKINImage(kb.data(), kb.size()));
  kin.ComputeBoneMatrices(0.5f, &mesh);
  Draw(mesh, RENDEROP_FLAG_LIGHTING, kin.boneMatrices.data());
  EXPECT_NEAR(mesh.blendVertices[4].skinned.y, -0.3f, 1e-5f);
  EXPECT_TRUE(Golden("skinned_half_frame"));
}

}  // namespace
