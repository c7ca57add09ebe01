// A skinned actor posed by its kinematic manager and drawn headless on the
// fixed-function path (the renderer skins on the CPU) at 160 x 120: once at a
// fractional frame and once in the middle of a cross-fade to another
// kinematic, each compared with its golden picture.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/containers/resource_system.h"
#include "render/render.h"
#include "scene3d/kin_manager.h"
#include "scene3d/qen_actor.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene_obj.h"
#include "tests/scene3d/deferred_test_support.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/scene3d/scene_golden.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

using namespace s3files;

namespace {

constexpr int kKgWidth = 160, kKgHeight = 120;

MshVertex KgVertex(float x, float y, uint32_t rgb, int32_t bone) {
  MshVertex v;
  v.pos[0] = x, v.pos[1] = y, v.pos[2] = 0.5f;
  v.normal[0] = 0, v.normal[1] = 0, v.normal[2] = -1;
  v.rgba[0] = ((rgb >> 16) & 255) / 255.0f, v.rgba[1] = ((rgb >> 8) & 255) / 255.0f, v.rgba[2] = (rgb & 255) / 255.0f;
  v.rgba[3] = 1;
  v.weights = {{bone, 1.0f}};
  return v;
}

// Three quads in clip space: the body on bone 0, an arm on bone 1 and a
// second arm half on bone 1, half on bone 2.
MshModel KgBody() {
  MshModel m;
  MshMaterial flat;
  flat.shininess = 0;
  m.materials = {flat};
  auto quad = [&m](float x0, float y0, float x1, float y1, uint32_t rgb, int32_t bone) {
    const auto base = static_cast<int32_t>(m.vertices.size());
    m.vertices.push_back(KgVertex(x0, y0, rgb, bone));
    m.vertices.push_back(KgVertex(x0, y1, rgb, bone));
    m.vertices.push_back(KgVertex(x1, y1, rgb, bone));
    m.vertices.push_back(KgVertex(x1, y0, rgb, bone));
    if (m.groups.empty()) m.groups.push_back({1, {}, {}});
    MshGroup& g = m.groups[0];
    const auto local = static_cast<int32_t>(g.vertices.size());
    for (int k = 0; k < 4; ++k) g.vertices.push_back(base + k);
    g.indices.insert(g.indices.end(), {local, local + 2, local + 1, local, local + 3, local + 2});
  };
  quad(-0.25f, -0.6f, 0.25f, 0.4f, 0xc08040, 0);
  quad(-0.75f, 0.0f, -0.35f, 0.2f, 0x40a0e0, 1);
  quad(0.35f, 0.0f, 0.75f, 0.2f, 0x60e060, 2);
  m.bones.resize(3);
  m.bones[0].name = "body", m.bones[1].name = "left", m.bones[2].name = "right";
  return m;
}

// Frames 0 to 2: the left arm rises by lift per frame, the right one moves
// out by reach per frame.
std::unique_ptr<QEN_Kinematic> KgKin(float lift, float reach) {
  KinModel k;
  k.first = 0, k.last = 2;
  KinBone body{"body", -1, {}}, left{"left", 0, {}}, right{"right", 0, {}};
  for (int f = 0; f <= 2; ++f) {
    KinKey b, l, r;
    l.pos[1] = lift * static_cast<float>(f);
    r.pos[0] = reach * static_cast<float>(f);
    body.keys.push_back(b), left.keys.push_back(l), right.keys.push_back(r);
  }
  k.bones = {body, left, right};
  const Bytes image = WriteKin(k);
  auto kin = std::make_unique<QEN_Kinematic>();
  EXPECT_TRUE(kin->LoadKINImage(image.data(), image.size()));
  return kin;
}

class KinGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registry = (ResourceSystem::Init(), true);
    (void)registry;
    render_.SetVirtualSize(kKgWidth, kKgHeight);
    ASSERT_TRUE(render_.InitDefaults(kKgWidth, kKgHeight, 32, 0, nullptr, 0, false, false));
    render_.SetViewMatrix(Matrix::Identity(), true);
    render_.SetProjectionMatrix(Matrix::Identity(), true, false);
    render_.SetWorldMatrix(Matrix::Identity(), true);
    render_.SetLighting(false);
    ASSERT_TRUE(render_.ClearViewport());
    const Bytes b = WriteMsh(KgBody());
    mesh_->render_ = &render_;
    ASSERT_TRUE(mesh_->ParseMSH(b.data(), b.size()));
    mesh_->SetLoaded(true);
    s3test::GiveLods(actor_, 1, mesh_.get());
    wave_ = KgKin(0.1f, 0.0f);
    reach_ = KgKin(0.0f, 0.08f);
    ASSERT_EQ(actor_.AddKinematic(wave_.get()), 0);
    ASSERT_EQ(actor_.AddKinematic(reach_.get()), 1);
  }
  void TearDown() override {
    actor_.lods_[0].mesh = nullptr;
    mesh_.reset();  // its materials go with the renderer's resources
    render_.ReleaseAllResources();
  }
  std::vector<uint32_t> Draw() {
    render_.Draw().SceneObj(mesh_.get(), 0xffffffffu, actor_.bone_matrices_, 0);
    render_.FlushOperations(true, true, true, false);
    std::vector<uint32_t> argb;
    render_.Device()->ReadBack(render_.Platform().backBuffer.get(), &argb);
    for (auto& p : argb) p |= 0xff000000u;
    return argb;
  }
  float BoneY(int bone) const { return actor_.bone_matrices_[bone].m[3][1]; }
  float BoneX(int bone) const { return actor_.bone_matrices_[bone].m[3][0]; }

  Render render_;
  std::unique_ptr<QEN_Mesh> mesh_ = std::make_unique<QEN_Mesh>();
  QEN_Actor actor_;
  std::unique_ptr<QEN_Kinematic> wave_, reach_;
};

TEST_F(KinGolden, ASkinnedActorAtAFractionalFrame) {
  actor_.kin_manager_->SetKin(0, KINMODE_USER, false, 1.5f);
  actor_.Move();
  EXPECT_NEAR(BoneY(1), 0.15f, 1e-6f);
  std::vector<uint32_t> frame = Draw();
  EXPECT_NEAR(mesh_->blendVertices[4].skinned.y, 0.15f, 1e-5f);  // the left arm's first corner
  EXPECT_TRUE(s3golden::MatchesGolden("actor_fractional_frame", frame, kKgWidth, kKgHeight));
}

TEST_F(KinGolden, ASkinnedActorInTheMiddleOfACrossFade) {
  KinManager& km = *actor_.kin_manager_;
  km.SetKin(0, KINMODE_USER, false, 2.0f);
  actor_.Move();
  km.SetKin(1, KINMODE_USER, true, 2.0f);
  actor_.Move();  // weight 0
  actor_.Move();  // weight 0.4
  actor_.Move();  // weight 0.8
  ASSERT_NE(km.GetBlendTarget(), nullptr);
  // Eight tenths of the way from "left arm up 0.2" to "right arm out 0.16".
  EXPECT_NEAR(BoneY(1), 0.2f * 0.2f, 1e-5f);
  EXPECT_NEAR(BoneX(2), 0.16f * 0.8f, 1e-5f);
  std::vector<uint32_t> frame = Draw();
  EXPECT_TRUE(s3golden::MatchesGolden("actor_mid_cross_fade", frame, kKgWidth, kKgHeight));
}

}  // namespace

// The same actor as a scene object drawn by the scene's own frame (Move and
// Draw) on both paths: the fixed-function one skins its buffers on the CPU,
// the deferred one keeps the rest pose in its model-layout buffers and hands
// the bones to "vs_model". The fixed-function frame matches the bare actor's
// golden; the deferred one has its own, and both paths cover the same pixels
// in the same colours (the model layout's packed ARGB vertex colours reach
// "vs_model" red first, as the quads' red-first bytes do).
namespace {

enum class KgPath { kFixed, kDeferred };

class KinPathGolden : public s3deferred::DeferredFixture, public ::testing::WithParamInterface<KgPath> {
 protected:
  void SetUp() override {
    DeferredFixture::SetUp();
    camera.SetViewMatrix(Matrix::Identity());
    camera.SetProjectionMatrix(Matrix::Identity());
    render.SetViewMatrix(Matrix::Identity(), true);
    render.SetProjectionMatrix(Matrix::Identity(), true, false);
    ShaderModel(GetParam() == KgPath::kDeferred);
    ASSERT_EQ(scene->HasDeferred(), GetParam() == KgPath::kDeferred);
    // The scene gives its meshes the layout of its path.
    mesh_ = scene->NewMesh(QEN_String("body"));
    ASSERT_NE(mesh_, nullptr);
    const Bytes b = WriteMsh(KgBody());
    ASSERT_TRUE(mesh_->ParseMSH(b.data(), b.size()));
    mesh_->SetLoaded(true);
    ASSERT_EQ(mesh_->SkinnedByShader(), GetParam() == KgPath::kDeferred);
    actor_ = new QEN_SceneObj(scene.get());
    s3test::GiveLods(*actor_, 1, mesh_);
    actor_->SetClipping(false);
    actor_->SetVisible(true);
    actor_->SetLighting(false);
    wave_ = KgKin(0.1f, 0.0f);
    reach_ = KgKin(0.0f, 0.08f);
    ASSERT_EQ(actor_->AddKinematic(wave_.get()), 0);
    ASSERT_EQ(actor_->AddKinematic(reach_.get()), 1);
    // Filed for drawing but never moved by the frame: the test poses it.
    ASSERT_NE(scene->AddDynamic(actor_, 0.0f, 0, OM_NEVER), nullptr);
  }
  void TearDown() override {
    scene.reset();  // the actor, and the mesh with it
    DeferredFixture::TearDown();
  }
  std::vector<uint32_t> DrawFrame() {
    EXPECT_TRUE(render.ClearViewport());
    render.SetLighting(false);
    scene->Move(Vec3(0, 0, 0));
    EXPECT_TRUE(scene->Draw());
    render.FlushOperations(true, true, true, false);
    std::vector<uint32_t> argb;
    render.Device()->ReadBack(render.Platform().backBuffer.get(), &argb);
    for (auto& p : argb) p |= 0xff000000u;
    return argb;
  }
  std::string Name(const char* pose) const {
    return std::string(pose) + (GetParam() == KgPath::kDeferred ? "_deferred" : "");
  }
  // Where the picture is not the background: the shapes either path draws.
  static std::vector<bool> Coverage(const std::vector<uint32_t>& argb, uint32_t background) {
    std::vector<bool> covered;
    for (uint32_t p : argb) covered.push_back(p != background);
    return covered;
  }
  // The frame against the bare actor's fixed-function golden: the same
  // pixels covered, in the same colours.
  static void ExpectSameAsBare(const std::vector<uint32_t>& frame, const char* pose) {
    std::vector<uint32_t> bare;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(s3golden::ReadPng(std::string(KOLVEN_TEST_DATA) + "/scene3d/" + pose + ".png", &bare, &w, &h));
    EXPECT_EQ(Coverage(frame, frame[0]), Coverage(bare, bare[0]));
    EXPECT_TRUE(s3golden::MatchesGolden(pose, frame, kKgWidth, kKgHeight));
  }

  QEN_Mesh* mesh_ = nullptr;
  QEN_SceneObj* actor_ = nullptr;
  std::unique_ptr<QEN_Kinematic> wave_, reach_;
};

TEST_P(KinPathGolden, ASkinnedSceneActorAtAFractionalFrame) {
  actor_->kin_manager_->SetKin(0, KINMODE_USER, false, 1.5f);
  actor_->Move();
  const std::vector<uint32_t> frame = DrawFrame();
  EXPECT_TRUE(s3golden::MatchesGolden(Name("actor_fractional_frame"), frame, kKgWidth, kKgHeight));
  // The arm stands where the fixed-function golden of the bare actor has it.
  ExpectSameAsBare(frame, "actor_fractional_frame");
}

TEST_P(KinPathGolden, ASkinnedSceneActorInTheMiddleOfACrossFade) {
  KinManager& km = *actor_->kin_manager_;
  km.SetKin(0, KINMODE_USER, false, 2.0f);
  actor_->Move();
  km.SetKin(1, KINMODE_USER, true, 2.0f);
  for (int i = 0; i < 3; ++i) actor_->Move();  // weights 0, 0.4, 0.8
  ASSERT_NE(km.GetBlendTarget(), nullptr);
  const std::vector<uint32_t> frame = DrawFrame();
  EXPECT_TRUE(s3golden::MatchesGolden(Name("actor_mid_cross_fade"), frame, kKgWidth, kKgHeight));
  ExpectSameAsBare(frame, "actor_mid_cross_fade");
}

// A full-layout quad drawn through the path's shaders just before the actor:
// each keeps its own colours, and the actor still gets its own vertex input.
TEST_P(KinPathGolden, AQuadDrawnBeforeTheActorLeavesItsInputAlone) {
  actor_->kin_manager_->SetKin(0, KINMODE_USER, false, 1.5f);
  actor_->Move();
  ASSERT_TRUE(render.ClearViewport());
  render.SetLighting(false);
  render.DefaultMaterial()->alpha = 1.0f;
  // As the scene's draw does: the 3-D shaders and the current ones.
  render.Set3DVertexShader(scene->vs_model_);
  render.Set3DPixelShader(scene->ps_model_);
  render.SetVertexShader(scene->vs_model_);
  render.SetPixelShader(scene->ps_model_);
  const float a[3] = {-0.95f, -0.95f, 0.5f}, b[3] = {-0.95f, -0.75f, 0.5f}, c[3] = {-0.75f, -0.95f, 0.5f},
              d[3] = {-0.75f, -0.75f, 0.5f}, normal[3] = {0, 0, -1};
  render.Draw().Quad3D(nullptr, a, c, d, b, 0xff2060e0u, 0, 0, 1, 1, 0, 0, normal);
  render.Draw().SceneObj(mesh_, 0xffffffffu, actor_->bone_matrices_, 0);
  render.FlushOperations(true, true, true, false);
  std::vector<uint32_t> frame;
  render.Device()->ReadBack(render.Platform().backBuffer.get(), &frame);
  const auto at = [&frame](int x, int y) { return frame[static_cast<size_t>(y) * kKgWidth + x] & 0xffffffu; };
  EXPECT_EQ(at(8, 115), 0x2060e0u);  // the quad, bottom left
  EXPECT_EQ(at(80, 60), 0xc08040u);  // the body
  EXPECT_EQ(at(40, 45), 0x40a0e0u);  // the raised left arm
}

INSTANTIATE_TEST_SUITE_P(Paths, KinPathGolden, ::testing::Values(KgPath::kFixed, KgPath::kDeferred),
                         [](const ::testing::TestParamInfo<KgPath>& info) {
                           return info.param == KgPath::kFixed ? "Fixed" : "Deferred";
                         });

}  // namespace
