// Kinematics read through a scene from KIN files written at test time: read
// in the top master and listed in every scene on the way, shared when cached,
// released up the chain (and the entries below with a delete through the
// master), kept by the object that loaded them and let go with it, and a
// damaged file refused and listed nowhere.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/containers/resource_system.h"
#include "scene3d/kin_manager.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace s3test;

// The reference renderer's fixture brings the resource registry up.
class SceneKinematicTest : public rtest::RenderFixture {
 protected:
  static void SetUpTestSuite() {
    files_ = new kt::TempDir();
    s3files::KinModel model;
    model.first = 0, model.last = 1;
    model.bones = {s3files::KinBone{"root", -1, {{}, {}}}};
    const s3files::Bytes walk = s3files::WriteKin(model);
    kt::WriteFileText(files_->File("walk.kin"), std::string(walk.begin(), walk.end()));
    // The header promises a bone whose keys are not there.
    kt::WriteFileText(files_->File("bad.kin"), std::string(walk.begin(), walk.begin() + 30));
  }
  static void TearDownTestSuite() {
    delete files_;
    files_ = nullptr;
  }
  void SetUp() override {
    RenderFixture::SetUp();
    if (HasFatalFailure()) return;
    kinematics_before_ = ResourceSystem::Count(RESOURCE_KINEMATIC);
    host_.kinematics = files_->path() + "/";
    top_ = std::make_unique<QEN_Scene>(Vec3(100, 100, 100));
    mid_ = new QEN_Scene(Vec3(100, 100, 100));
    low_ = new QEN_Scene(Vec3(100, 100, 100));
    for (QEN_Scene* s : {top_.get(), mid_, low_})
      s->Init(QEN_String("k"), QEN_String(), nullptr, nullptr, nullptr, &host_);
    top_->AddSubScene(mid_);
    mid_->AddSubScene(low_);
  }
  void TearDown() override {
    top_.reset();
    // Clearing the scenes released every reference they took.
    EXPECT_EQ(ResourceSystem::Count(RESOURCE_KINEMATIC), kinematics_before_);
  }
  std::vector<size_t> Counts(QEN_Kinematic* k) {
    return {top_->CountKinematics(k), mid_->CountKinematics(k), low_->CountKinematics(k)};
  }
  using V = std::vector<size_t>;

  static kt::TempDir* files_;
  uint32_t kinematics_before_ = 0;
  TestHost host_;
  std::unique_ptr<QEN_Scene> top_;
  QEN_Scene *mid_ = nullptr, *low_ = nullptr;
};
kt::TempDir* SceneKinematicTest::files_ = nullptr;

TEST_F(SceneKinematicTest, ReadInTheTopMasterSharedWhenCachedAndReleasedUpTheChain) {
  QEN_Kinematic* walk = low_->LoadKinematic(QEN_String("walk.kin"), true, nullptr);
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(std::string(walk->name.CStr()), files_->path() + "/walk.kin");
  EXPECT_EQ(walk->numBones, 1u);
  EXPECT_EQ(Counts(walk), (V{1, 1, 1}));
  // Cached: the same kinematic with one more reference; else read anew.
  EXPECT_EQ(mid_->LoadKinematic(QEN_String("walk.kin"), true, nullptr), walk);
  EXPECT_EQ(walk->refCount, 2);
  EXPECT_EQ(Counts(walk), (V{2, 2, 1}));
  QEN_Kinematic* fresh = top_->LoadKinematic(QEN_String("walk.kin"), false, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, walk);

  // A sub-scene cannot release what its master took itself.
  EXPECT_FALSE(low_->DeleteKinematic(fresh));
  EXPECT_EQ(fresh->refCount, 1);
  EXPECT_TRUE(top_->DeleteKinematic(fresh));

  // Deleted through the master, the entries below go too: no scene below
  // lists more of it than the master still holds.
  EXPECT_TRUE(top_->DeleteKinematic(walk));
  EXPECT_EQ(Counts(walk), (V{1, 1, 1}));
  EXPECT_EQ(walk->refCount, 1);
  low_->ClearAll();  // releases the last reference through the chain
  EXPECT_EQ(top_->CountKinematics(walk), 0u);
  EXPECT_EQ(mid_->CountKinematics(walk), 0u);
}

TEST_F(SceneKinematicTest, AnObjectKeepsItsKinematicsAndLetsThemGoWithItself) {
  auto* object = new QEN_SceneObj(low_);
  kt::LogCapture log;
  for (const char* name : {"bad.kin", "missing.kin"}) {
    EXPECT_EQ(object->LoadKinematic(QEN_String(name), true, nullptr), nullptr) << name;
    EXPECT_TRUE(log.Contains(std::string("SceneOBJ::LoadKinematic Not Found! ") + name));
  }
  EXPECT_TRUE(object->Kinematics().empty());
  EXPECT_EQ(ResourceSystem::Count(RESOURCE_KINEMATIC), kinematics_before_);

  QEN_Kinematic* a = object->LoadKinematic(QEN_String("walk.kin"), true, nullptr);
  const QEN_String folder((files_->path() + "/").c_str());
  QEN_Kinematic* b = object->LoadKinematic(QEN_String("walk.kin"), false, &folder);
  ASSERT_TRUE(a && b && a != b);
  // Kinematics play only on a mesh with as many bones.
  std::unique_ptr<QEN_Mesh> body(NewMesh("body.msh", 1));
  GiveLods(*object, 1, body.get());
  EXPECT_EQ(object->AddKinematic(a), 0);
  EXPECT_EQ(object->AddKinematic(b), 1);
  object->pose_kinematic_ = b;
  // Only what the object loaded is deleted through it.
  QEN_Kinematic* other = top_->LoadKinematic(QEN_String("walk.kin"), false, nullptr);
  object->DeleteKinematic(other);
  EXPECT_EQ(top_->CountKinematics(other), 1u);
  EXPECT_TRUE(top_->DeleteKinematic(other));

  object->DeleteKinematic(b);
  EXPECT_EQ(object->pose_kinematic_, nullptr);
  EXPECT_EQ(object->kin_manager_->GetCount(), 1u);
  EXPECT_EQ(Counts(b), (V{0, 0, 0}));
  EXPECT_EQ(Counts(a), (V{1, 1, 1}));
  object->lods_[0].mesh = nullptr;  // the test's own mesh
  delete object;
  EXPECT_EQ(Counts(a), (V{0, 0, 0}));
  EXPECT_EQ(ResourceSystem::Count(RESOURCE_KINEMATIC), kinematics_before_);
}

}  // namespace
