// QEN_Actor: defaults, the composed world matrix, children, levels of detail,
// motion-blur ghosts queued on the reference renderer, frustum culling, bone
// matrices fed by a kinematic, and objects that show another actor's meshes.
#include "scene3d/qen_actor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "foundation/core/handle_table.h"
#include "render/render_op.h"
#include "scene3d/kin_manager.h"
#include "scene3d/qen_mesh.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace s3test;

constexpr float kPi = 3.14159265f;

void ExpectNear(const Vec3& got, const Vec3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

Quaternion AboutZ(float angle) { return Quaternion(std::cos(angle / 2), 0, 0, std::sin(angle / 2)); }

TEST(Actor, NewActorHasTheDefaults) {
  QEN_Actor actor;
  EXPECT_EQ(actor.flags, 0x236u);
  EXPECT_EQ(actor.GetFXColor(), 0xFF000000u);
  EXPECT_EQ(actor.alphaRef, 1u);
  EXPECT_EQ(actor.collide_flags_, -1);
  EXPECT_EQ(actor.fixed_lod_, -1);
  EXPECT_EQ(actor.last_move_frame_, -1);
  ExpectNear(actor.scale_, Vec3(1, 1, 1), "scale");
  ExpectNear(actor.GetPosition(), Vec3(0, 0, 0), "position");
  EXPECT_TRUE(actor.GetVisible() && actor.GetClipping() && actor.GetLighting() && actor.GetFogging());
  EXPECT_TRUE(actor.GetRecvShadow());
  EXPECT_FALSE(actor.GetCollide() || actor.IsStatic() || actor.GetShadow() || actor.IsInView());
  // Four zero components compose to the identity, not to a collapsed matrix.
  actor.world = Matrix::Zero();
  actor.UpdateWorldMatrix(false);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(actor.world.m[r][c], r == c ? 1.0f : 0.0f) << r << c;
  // Scripts reach it by handle, as an actor.
  EXPECT_EQ(HandleLookup(actor.GetHandle(), kActorTypeMask), &actor);
}

TEST(Actor, WorldMatrixScalesThenRotatesThenTranslatesThenHangsOnItsParent) {
  QEN_Actor actor;
  actor.scale_ = Vec3(2, 3, 4);
  actor.rotation_ = AboutZ(kPi / 2);
  actor.SetPosition(Vec3(10, 20, 30));
  actor.UpdateWorldMatrix(false);
  // Scaled first: the x axis keeps length 2 and the y axis length 3 after
  // the quarter turn swaps them, then both are moved.
  Vec3 p;
  actor.world.TransformPoint(&p, Vec3(1, 0, 0));
  ExpectNear(Vec3(p.x, std::fabs(p.y - 20), p.z), Vec3(10, 2, 30), "x axis");
  actor.world.TransformPoint(&p, Vec3(0, 1, 0));
  ExpectNear(Vec3(std::fabs(p.x - 10), p.y, p.z), Vec3(3, 20, 30), "y axis");
  actor.world.TransformPoint(&p, Vec3(0, 0, 1));
  ExpectNear(p, Vec3(10, 20, 34), "z axis");

  // With a pivot the turn happens about the pivot.
  actor.scale_ = Vec3(1, 1, 1);
  actor.rotation_ = AboutZ(kPi);
  actor.SetPosition(Vec3(0, 0, 0));
  actor.pivot_ = Vec3(1, 0, 0);
  actor.flags |= ACTOR_FXPIVOT;
  actor.UpdateWorldMatrix(false);
  ExpectNear(TranslationOf(actor.world), Vec3(-2, 0, 0), "pivot");
}

TEST(Actor, ChildOnADummyFollowsDummyBoneAndParent) {
  struct Case {
    bool dummy, bones;
    Vec3 want;
  };
  const Case cases[] = {
      {false, false, Vec3(11, 0, 0)},  // child (1,0,0) on the parent at (10,0,0)
      {true, false, Vec3(11, 5, 0)},   // plus the dummy's (0,5,0)
      {true, true, Vec3(11, 5, 7)},    // plus the bone's (0,0,7)
  };
  for (const Case& c : cases) {
    QEN_Actor parent, child;
    parent.SetPosition(Vec3(10, 0, 0));
    QEN_MeshDummy dummy;
    dummy.matrix = Translation(0, 5, 0);
    dummy.bone = 0;
    if (c.bones) {
      parent.bone_matrices_ = new Matrix[1]{Translation(0, 0, 7)};
      parent.bone_count_ = 1;
    }
    child.SetPosition(Vec3(1, 0, 0));
    parent.AddChild(&child, c.dummy ? &dummy : nullptr);
    parent.UpdateWorldMatrix(true);
    ExpectNear(TranslationOf(child.world), c.want, c.dummy ? (c.bones ? "dummy and bone" : "dummy") : "plain");
    ExpectNear(child.GetDummyPosition(nullptr), c.want, "dummy position of no dummy is the origin");
  }
}

TEST(Actor, ChildrenAreKeptOnceAndFoundFromTheEnd) {
  QEN_Actor parent, a, b, c;
  a.name_ = QEN_String("Wheel");
  b.name_ = QEN_String("wheel");
  c.name_ = QEN_String("door");
  QEN_MeshDummy d1, d2;
  EXPECT_TRUE(parent.AddChild(&a, &d1));
  EXPECT_TRUE(parent.AddChild(&b, nullptr));
  EXPECT_TRUE(parent.AddChild(&a, &d2));  // again: not duplicated, dummy updated
  EXPECT_EQ(parent.children_.size(), 2u);
  EXPECT_EQ(a.parent_dummy_, &d2);
  EXPECT_EQ(parent.FindChild(QEN_String("WHEEL")), &b);  // the later one
  EXPECT_EQ(parent.FindChild(QEN_String("door")), nullptr);

  // A removed child loses its parent and its FX transparency and colour.
  parent.SetFXTransparency(true, 40);
  parent.SetFXColor(true, 0x00112233, true);
  EXPECT_TRUE(a.flags & ACTOR_FXTRANSPARENCY);
  parent.RemoveChild(&a);
  EXPECT_EQ(a.parent_, nullptr);
  EXPECT_EQ(a.parent_dummy_, nullptr);
  EXPECT_FALSE(a.flags & (ACTOR_FXTRANSPARENCY | ACTOR_FXCOLOR_ADD | ACTOR_FXCOLOR_MODULATE));
  EXPECT_EQ(a.GetFXAlpha(), 255);
  EXPECT_TRUE(b.flags & ACTOR_FXCOLOR_ADD);

  // Unlink lets go both ways; destroying a parent leaves no dangling parent.
  b.AddChild(&c, nullptr);
  b.Unlink();
  EXPECT_EQ(c.parent_, nullptr);
  EXPECT_FALSE(parent.IsChild(&b));
  {
    QEN_Actor temporary;
    temporary.AddChild(&c, nullptr);
  }
  EXPECT_EQ(c.parent_, nullptr);
}

TEST(Actor, AChildHangsOnOneParentAndNeverAboveItself) {
  QEN_Actor first, second;
  auto child = std::make_unique<QEN_Actor>();
  EXPECT_TRUE(first.AddChild(child.get(), nullptr));
  EXPECT_TRUE(second.AddChild(child.get(), nullptr));
  EXPECT_FALSE(first.IsChild(child.get()));
  EXPECT_TRUE(second.IsChild(child.get()));
  EXPECT_EQ(child->parent_, &second);
  child.reset();
  first.Move();  // no pointer to the destroyed child is left behind
  second.Move();
  EXPECT_TRUE(second.children_.empty());

  // A parent or grandparent cannot become its own descendant's child.
  QEN_Actor top, middle, low;
  top.AddChild(&middle, nullptr);
  middle.AddChild(&low, nullptr);
  EXPECT_FALSE(middle.AddChild(&top, nullptr));
  EXPECT_FALSE(low.AddChild(&top, nullptr));
  EXPECT_FALSE(low.AddChild(&low, nullptr));
  EXPECT_EQ(top.parent_, nullptr);
  top.UpdateWorldMatrix(true);
  top.RemoveChildren();
  middle.RemoveChildren();
}

TEST(Actor, SetLodReachesOnlyChildrenWithThatManyLevels) {
  QEN_Actor parent, two, three, five;
  GiveLods(two, 2);
  GiveLods(three, 3);
  GiveLods(five, 5);
  for (QEN_Actor* child : {&two, &three, &five}) parent.AddChild(child, nullptr);
  parent.SetLod(3);
  EXPECT_EQ(parent.current_lod_, 3u);
  EXPECT_EQ(two.current_lod_, 0u);
  EXPECT_EQ(three.current_lod_, 0u);
  EXPECT_EQ(five.current_lod_, 3u);
}

TEST(Actor, LodMaterialsComeFromCopiesElseTheMesh) {
  QEN_Actor actor;
  std::unique_ptr<QEN_Mesh> mesh(NewMesh("m", 0));
  QEN_Material own, copy;
  mesh->materials = {&own};
  GiveLods(actor, 2, mesh.get());
  EXPECT_EQ(actor.GetLodMaterial(0, 0), &own);
  EXPECT_EQ(actor.GetLodMaterial(0, 1), nullptr);
  EXPECT_EQ(actor.GetLodMaterial(5, 0), nullptr);
  actor.lods_[0].materials = new std::vector<QEN_Material*>{&copy};
  EXPECT_EQ(actor.GetLodMaterial(0, 0), &copy);
  kt::LogCapture log;
  actor.SetAmbient(0xFF804020);
  EXPECT_NEAR(copy.colors.ambient.r, 128 / 255.0f, 1e-6f);
  EXPECT_EQ(own.colors.ambient.r, 0.0f);  // the mesh's own material is not the LOD's
  EXPECT_TRUE(log.Contains("Actor::SetAmbient -> Lod <1> mesh is null"));
}

TEST(Actor, BoxStraddlingAPlaneStaysInView) {
  struct Case {
    Vec3 min, max;
    bool visible;
  };
  // With the identity as view-projection the view is -1..1 in x and y, 0..1 in z.
  const Case cases[] = {
      {Vec3(-0.5f, -0.5f, 0.2f), Vec3(0.5f, 0.5f, 0.8f), true},
      {Vec3(0.5f, -0.5f, 0.2f), Vec3(1.5f, 0.5f, 0.8f), true},   // across x = w
      {Vec3(-0.5f, -0.5f, -1), Vec3(0.5f, 0.5f, 0.5f), true},    // across z = 0
      {Vec3(1.5f, -0.5f, 0.2f), Vec3(2.5f, 0.5f, 0.8f), false},  // wholly right
      {Vec3(-0.5f, -3, 0.2f), Vec3(0.5f, -2, 0.8f), false},      // wholly below
      {Vec3(-0.5f, -0.5f, 1.5f), Vec3(0.5f, 0.5f, 2), false},    // wholly beyond far
  };
  for (const Case& c : cases) {
    QEN_Actor actor, child;
    actor.AddChild(&child, nullptr);
    actor.SetBBox(c.min, c.max);
    EXPECT_EQ(actor.UpdateVisibility(Matrix::Identity()), c.visible) << c.min.x << " " << c.min.y << " " << c.min.z;
    EXPECT_EQ(actor.IsInView(), c.visible);
    EXPECT_EQ(child.IsInView(), c.visible);
  }
}

// --- Ghosts on the reference renderer

class GhostActor : public QEN_Actor {
 public:
  explicit GhostActor(Render* render) : render_(render) {}
  Render* GetRender() override { return render_; }
  Render* render_;
};

class ActorDrawTest : public rtest::RenderFixture {
 protected:
  // The mesh draws queued on the transparent buffer: (x of the world, alpha).
  std::vector<std::pair<float, int>> Ghosts() {
    std::vector<std::pair<float, int>> out;
    const RenderOpBuffer& b = render.OpBuffer(RENDER_BUFFER_TRANSPARENT);
    for (uint32_t at = 0; at < b.used;) {
      auto* op = reinterpret_cast<const RenderOp*>(b.data + at);
      if (op->type == RENDEROP_MESHDRAW) {
        auto* m = static_cast<const RenderOpMeshDraw*>(op);
        out.push_back({m->world[12], static_cast<int>(m->color >> 24)});
      }
      if (op->size == 0) break;
      at += op->size;
    }
    return out;
  }
  void Drop() { render.FlushOperations(true, true, true, false); }
};

TEST_F(ActorDrawTest, GhostsSkipRepeatsAndFadeToZero) {
  struct Case {
    std::vector<float> ghosts;  // x of each history matrix, newest first
    float at;                   // the actor's own x
    std::vector<std::pair<float, int>> drawn;
  };
  const std::vector<Case> cases = {
      {{4, 3, 2, 1, 0}, 5, {{4, 255}, {3, 155}, {2, 55}, {1, 0}, {0, 0}}},
      // A ghost where the last one stood is skipped and takes no alpha.
      {{2, 2, 1}, 3, {{2, 255}, {1, 155}}},
      {{3, 2}, 3, {{2, 255}}},
      {{3, 3, 3}, 3, {}},
  };
  std::unique_ptr<QEN_Mesh> mesh(NewMesh("body", 0));
  for (const Case& c : cases) {
    GhostActor actor(&render);
    GiveLods(actor, 1, mesh.get());
    actor.SetMotionBlur(static_cast<int32_t>(c.ghosts.size()), 100, 0xFF000000);
    for (size_t i = 0; i < c.ghosts.size(); ++i) actor.motion_blur_->ghosts[i] = Translation(c.ghosts[i], 0, 0);
    actor.SetPosition(Vec3(c.at, 0, 0));
    actor.UpdateWorldMatrix(false);
    actor.Draw();
    EXPECT_EQ(Ghosts(), c.drawn) << "case at " << c.at << " with " << c.ghosts.size() << " ghosts";
    // The history moved down by one and took the drawn place.
    EXPECT_FLOAT_EQ(TranslationOf(actor.motion_blur_->ghosts[0]).x, c.at);
    EXPECT_FALSE(actor.flags & ACTOR_FXTRANSPARENCY);
    EXPECT_EQ(actor.GetFXAlpha(), 255);
    Drop();
  }
}

TEST_F(ActorDrawTest, ResetMotionBlurHoldsTheGhostsBackForAsManyDraws) {
  std::unique_ptr<QEN_Mesh> mesh(NewMesh("body", 0));
  GhostActor actor(&render);
  GiveLods(actor, 1, mesh.get());
  actor.SetMotionBlur(2, 50, 0xC0000000);
  actor.ResetMotionBlur();
  for (int frame = 1; frame <= 3; ++frame) {
    actor.SetPosition(Vec3(static_cast<float>(frame), 0, 0));
    actor.UpdateWorldMatrix(false);
    actor.Draw();
    auto ghosts = Ghosts();
    if (frame < 3)
      EXPECT_TRUE(ghosts.empty()) << frame;
    else
      EXPECT_EQ(ghosts, (std::vector<std::pair<float, int>>{{2, 0xC0}, {1, 0xC0 - 50}}));
    Drop();
  }
}

// --- Bones

TEST(Actor, NewBoneMatricesStartAsIdentity) {
  QEN_Actor actor;
  std::unique_ptr<QEN_Mesh> mesh(NewMesh("skin", 3));
  GiveLods(actor, 1, mesh.get());
  actor.AllocBoneMatrices();
  ASSERT_EQ(actor.bone_count_, 3u);
  for (uint32_t b = 0; b < 3; ++b)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(actor.bone_matrices_[b].m[r][c], r == c ? 1.0f : 0.0f);
}

TEST(Actor, BoneCountMismatchIsLoggedEveryMoveAndLeavesTheMatrices) {
  QEN_Actor actor;
  actor.name_ = QEN_String("hero");
  std::unique_ptr<QEN_Mesh> mesh(NewMesh("hero.msh", 31));
  GiveLods(actor, 1, mesh.get());
  QEN_Kinematic walk;
  walk.name = QEN_String("walk.kin");
  walk.numBones = 30;
  walk.boneMatrices.assign(30, Translation(0, 0, 9));
  // Added while the first LOD's mesh agrees; the current LOD's does not.
  std::unique_ptr<QEN_Mesh> lod0(NewMesh("hero_lod0.msh", 30));
  actor.lods_[0].mesh = lod0.get();
  ASSERT_EQ(actor.AddKinematic(&walk), 0);
  actor.lods_[0].mesh = mesh.get();
  actor.AllocBoneMatrices();
  ASSERT_NE(actor.bone_matrices_, nullptr);
  actor.bone_matrices_[4] = Translation(1, 2, 3);
  kt::LogCapture log;
  actor.Move();
  actor.Move();
  const std::string line =
      "ERROR!! :: QEN_Actor::UpdateBoneMatrices -> Mesh numBones and Kin Numbones are not equal! "
      "[Mesh:31(hero.msh), Kin:30(walk.kin)]";
  int seen = 0;
  for (const std::string& l : log.lines()) seen += l.find(line) != std::string::npos;
  EXPECT_EQ(seen, 2);
  ExpectNear(TranslationOf(actor.bone_matrices_[4]), Vec3(1, 2, 3), "kept");
  ExpectNear(TranslationOf(actor.bone_matrices_[0]), Vec3(0, 0, 0), "kept");
  EXPECT_EQ(actor.GetKinematic(), &walk);
}

TEST(Actor, BonesTakeThePoseOfTheKinematicsFrame) {
  // Two bones over frames 2 to 3; the second bone's keys lift it by 9, then 11.
  s3files::KinModel model;
  model.first = 2, model.last = 3;
  s3files::KinBone root{"root", -1, {{}, {}}}, arm{"arm", 0, {{}, {}}};
  arm.keys[0].pos[2] = 9, arm.keys[1].pos[2] = 11;
  model.bones = {root, arm};
  const s3files::Bytes image = s3files::WriteKin(model);
  QEN_Kinematic lift;
  ASSERT_TRUE(lift.LoadKINImage(image.data(), image.size()));
  // Whatever the kinematic last computed is not what the actor gets.
  lift.boneMatrices.assign(2, Translation(5, 5, 5));

  QEN_Actor actor;
  std::unique_ptr<QEN_Mesh> mesh(NewMesh("arm.msh", 2));
  GiveLods(actor, 1, mesh.get());
  ASSERT_EQ(actor.AddKinematic(&lift), 0);
  actor.Move();
  ExpectNear(TranslationOf(actor.bone_matrices_[0]), Vec3(0, 0, 0), "root at the first frame");
  ExpectNear(TranslationOf(actor.bone_matrices_[1]), Vec3(0, 0, 9), "arm at the first frame");
  actor.kin_manager_->GetCurrent()->frame = 2.5f;
  actor.Move();
  ExpectNear(TranslationOf(actor.bone_matrices_[1]), Vec3(0, 0, 10), "arm half way");
}

TEST(Actor, AReferenceFollowsWhatItsSourceHolds) {
  QEN_Actor source, reference, shown;
  std::unique_ptr<QEN_Mesh> mesh(NewMesh("rock", 2));
  GiveLods(source, 1, mesh.get());
  reference.SetReferenceSource(&source);
  shown.SetReferenceSource(&reference);  // a reference of a reference
  // The source's first kinematic brings a manager and new bone matrices.
  QEN_Kinematic k;
  k.numBones = 2;
  k.boneMatrices.assign(2, Matrix::Identity());
  source.AddKinematic(&k);
  ASSERT_NE(source.bone_matrices_, nullptr);
  for (QEN_Actor* r : {&reference, &shown}) {
    EXPECT_EQ(r->bone_matrices_, source.bone_matrices_);
    EXPECT_EQ(r->kin_manager_, source.kin_manager_);
    EXPECT_EQ(r->GetCurrentLodMesh(), mesh.get());
  }
  // Matrices made again replace the old ones everywhere.
  source.AllocBoneMatrices();
  EXPECT_EQ(reference.bone_matrices_, source.bone_matrices_);
  EXPECT_EQ(shown.bone_matrices_, source.bone_matrices_);
  // A reference makes no matrices of its own (it would never free them).
  reference.AllocBoneMatrices();
  EXPECT_EQ(reference.bone_matrices_, source.bone_matrices_);
  // Sharing in a circle is refused.
  source.SetReferenceSource(&shown);
  EXPECT_EQ(source.GetReferenceSource(), nullptr);
  EXPECT_EQ(source.GetCurrentLodMesh(), mesh.get());
  shown.SetReferenceSource(nullptr);
  reference.SetReferenceSource(nullptr);
}

TEST(Actor, AReferenceLosesWhatItSharedWhenItsSourceGoes) {
  auto source = std::make_unique<QEN_Actor>();
  std::unique_ptr<QEN_Mesh> mesh(NewMesh("rock", 2));
  GiveLods(*source, 1, mesh.get());
  QEN_Kinematic k;
  k.numBones = 2;
  k.boneMatrices.assign(2, Matrix::Identity());
  source->AddKinematic(&k);
  source->SetBBox(Vec3(-2, -2, -2), Vec3(2, 2, 2));

  QEN_Actor reference, second, third;
  reference.SetReferenceSource(source.get());
  second.SetReferenceSource(source.get());
  third.SetReferenceSource(&second);
  EXPECT_EQ(reference.GetCurrentLodMesh(), mesh.get());
  EXPECT_EQ(reference.bone_matrices_, source->bone_matrices_);
  EXPECT_FLOAT_EQ(reference.box_[7].x, 2.0f);

  source.reset();
  EXPECT_EQ(third.GetReferenceSource(), &second);
  for (QEN_Actor* r : {&reference, &second, &third}) {
    if (r != &third) {
      EXPECT_EQ(r->GetReferenceSource(), nullptr);
    }
    EXPECT_EQ(r->GetCurrentLodMesh(), nullptr);
    EXPECT_EQ(r->bone_matrices_, nullptr);
    EXPECT_EQ(r->kin_manager_, nullptr);
    r->Move();  // nothing left to touch
  }
}

// --- The box over every frame of the kinematics

class ActorBoxTest : public rtest::RenderFixture {
 protected:
  void TearDown() override { render.ReleaseAllResources(); }
  // One bone; three vertices on it, a dummy box of 2 on the bone and a free
  // dummy box of 2 five below the origin.
  void BuildMesh(QEN_Mesh& mesh) {
    s3files::MshModel m;
    m.materials = {s3files::MshMaterial{}};
    for (Vec3 p : {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}) {
      s3files::MshVertex v;
      v.pos[0] = p.x, v.pos[1] = p.y, v.pos[2] = p.z;
      v.uv = {0, 0};
      v.weights = {{0, 1.0f}};
      m.vertices.push_back(v);
    }
    m.groups = {{1, {0, 1, 2}, {0, 1, 2}}};
    s3files::MshDummy below;
    below.name = "below";
    below.pos[2] = -5;
    m.dummies = {below};
    m.bones = {s3files::MshBone{"bone", {}, {0, 0, 0, 1}, {1, 1, 1}, {s3files::MshDummy{"hand"}}}};
    mesh.render_ = &render;
    const s3files::Bytes b = s3files::WriteMsh(m);
    ASSERT_TRUE(mesh.ParseMSH(b.data(), b.size()));
    mesh.SetLoaded(true);
  }
  // One bone moving along an axis by 10 units a frame over frames 0 to 3.
  static void BuildKin(QEN_Kinematic& kin, int axis) {
    s3files::KinModel k;
    k.first = 0, k.last = 3;
    s3files::KinBone bone{"bone", -1, {}};
    for (int f = 0; f <= 3; ++f) {
      s3files::KinKey key;
      key.pos[axis] = 10.0f * static_cast<float>(f);
      bone.keys.push_back(key);
    }
    k.bones = {bone};
    const s3files::Bytes b = s3files::WriteKin(k);
    ASSERT_TRUE(kin.LoadKINImage(b.data(), b.size()));
  }
};

TEST_F(ActorBoxTest, BoxCoversEveryFrameOfTheKinematics) {
  struct Case {
    int kinematics;  // 0, 1 along x, 2: x then y
    bool all_kinematics, all_lods;
    Vec3 min, max;
    bool second_lod_recomputed;
  };
  // The vertices span 0..1 at rest; the bone's dummy box (-1..1) moves with
  // the bone over frames 0, 1 and 2 (not the last); the free dummy reaches
  // down to z = -6.
  const Case cases[] = {
      {0, false, false, Vec3(-1, -1, -6), Vec3(1, 1, 1), false},
      {0, false, true, Vec3(-1, -1, -6), Vec3(1, 1, 1), true},
      {1, false, false, Vec3(-1, -1, -6), Vec3(21, 1, 1), false},
      {2, false, false, Vec3(-1, -1, -6), Vec3(21, 1, 1), false},  // only the first kinematic
      {2, true, false, Vec3(-1, -1, -6), Vec3(21, 21, 1), false},
  };
  for (const Case& c : cases) {
    QEN_Mesh mesh, far;
    BuildMesh(mesh);
    BuildMesh(far);
    far.SetBBox(Vec3(7, 7, 7), Vec3(8, 8, 8));
    far.boxValid = false;
    QEN_Kinematic along_x, along_y;
    BuildKin(along_x, 0);
    BuildKin(along_y, 1);
    QEN_Actor actor;
    GiveLods(actor, 2, &mesh);
    actor.lods_[1].mesh = &far;
    if (c.kinematics >= 1) actor.AddKinematic(&along_x);
    if (c.kinematics >= 2) actor.AddKinematic(&along_y);
    actor.CalculateBBox(c.all_lods, c.all_kinematics);
    const std::string what =
        std::to_string(c.kinematics) + (c.all_kinematics ? " all kins" : "") + (c.all_lods ? " all lods" : "");
    ExpectNear(actor.box_[0], c.min, ("min " + what).c_str());
    ExpectNear(actor.box_[7], c.max, ("max " + what).c_str());
    ExpectNear(actor.box_[5], Vec3(c.max.x, c.min.y, c.max.z), ("corner 5 " + what).c_str());
    EXPECT_EQ(far.boxMin.x != 7.0f, c.second_lod_recomputed) << what;
  }
}

}  // namespace
