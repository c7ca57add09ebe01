// KinManager on actors with real kinematics read from KIN images whose single
// track puts the frame into a bone's height, so the pose shown tells which
// frame (or which mix of two kinematics) the step produced.
#include "scene3d/kin_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene3d/qen_actor.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace s3test;

// Bone 0 ("root") stands at root_z; bone 1 ("arm", child of root) at
// base + frame in z, one key per frame from first to last.
std::unique_ptr<QEN_Kinematic> KmHeightKin(const char* name, int first, int last, float base, float root_z = 0) {
  s3files::KinModel model;
  model.first = first, model.last = last;
  s3files::KinBone root{"root", -1, {}}, arm{"arm", 0, {}};
  for (int f = first; f <= last; ++f) {
    s3files::KinKey r, a;
    r.pos[2] = root_z;
    a.pos[2] = base + static_cast<float>(f);
    root.keys.push_back(r), arm.keys.push_back(a);
  }
  model.bones = {root, arm};
  const s3files::Bytes image = s3files::WriteKin(model);
  auto kin = std::make_unique<QEN_Kinematic>();
  EXPECT_TRUE(kin->LoadKINImage(image.data(), image.size()));
  kin->name = QEN_String(name);
  return kin;
}

struct KmEvent {
  int32_t index, frame, id;
  bool operator==(const KmEvent& o) const { return index == o.index && frame == o.frame && id == o.id; }
};

class KmActor : public QEN_Actor {
 public:
  void OnKinEvent(int32_t kin_index, int32_t frame, int32_t event_id) override {
    events.push_back({kin_index, frame, event_id});
  }
  float GetFrameTime() override { return ftime; }
  std::vector<KmEvent> events;
  float ftime = 1.0f;
};

class KinManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mesh_.reset(NewMesh("body.msh", 2));
    GiveLods(actor_, 1, mesh_.get());
  }
  float ArmZ() const { return actor_.bone_matrices_[1].m[3][2]; }
  KinManager& km() { return *actor_.kin_manager_; }

  std::unique_ptr<QEN_Mesh> mesh_;
  KmActor actor_;
};

TEST_F(KinManagerTest, TheFirstKinematicPosesAtOnceAndLaterOnesWait) {
  auto walk = KmHeightKin("walk", 2, 8, 0);
  auto run = KmHeightKin("run", 0, 4, 100);
  ASSERT_EQ(actor_.AddKinematic(walk.get()), 0);
  ASSERT_NE(actor_.bone_matrices_, nullptr);
  EXPECT_FLOAT_EQ(ArmZ(), 2.0f);  // the first frame, before any move
  EXPECT_FLOAT_EQ(km().GetCurrent()->frame, 3.0f);
  EXPECT_EQ(actor_.AddKinematic(run.get()), 1);
  EXPECT_EQ(km().GetCurrent()->kinematic, walk.get());
  actor_.Move();
  EXPECT_FLOAT_EQ(ArmZ(), 3.0f);
}

TEST_F(KinManagerTest, AddingIsRefusedWithoutMeshOrWithOtherBoneCounts) {
  auto kin = KmHeightKin("walk", 0, 3, 0);
  kt::LogCapture log;
  KmActor bare;
  bare.name_ = QEN_String("ghost");
  EXPECT_EQ(bare.AddKinematic(kin.get()), -1);
  EXPECT_TRUE(log.Contains("KinManager::AddKinematic -> Actor <ghost> Hasn't mesh :: kinematic <walk>"));
  std::unique_ptr<QEN_Mesh> three(NewMesh("three.msh", 3));
  KmActor other;
  GiveLods(other, 1, three.get());
  EXPECT_EQ(other.AddKinematic(kin.get()), -1);
  EXPECT_TRUE(
      log.Contains("KinManager::AddKinematic -> Bone Number is not the same between kinematic <walk> and "
                   "mesh <three.msh>\r\nKinBones:2 MeshBones:3"));
  EXPECT_EQ(other.AddKinematic(nullptr), -1);
  EXPECT_EQ(other.kin_manager_->GetCount(), 0u);
}

// The poses shown over consecutive steps, by play mode: first 0, last 10,
// loop start 4, speed 1, FTIME 1.
TEST_F(KinManagerTest, PlayModesMoveTheFrameTheirOwnWay) {
  struct Case {
    int32_t mode;
    float start;
    std::vector<float> shown;
    std::vector<int> ended;
  };
  const Case cases[] = {
      {KINMODE_LOOP, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4, 5, 6}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {KINMODE_ENDFIX, 7, {7, 8, 9, 10, 10, 10}, {0, 0, 1, 1, 1, 1}},
      {KINMODE_BEGINFIX, 3, {3, 2, 1, 0, 0}, {0, 0, 1, 1, 1}},
      {KINMODE_PINGPONG, 7, {7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 5}, {0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0}},
      {KINMODE_USER, 5, {5, 5, 5}, {0, 0, 0}},
      {KINMODE_FIX, -1, {1, 1}, {0, 0}},  // keeps the frame the first step left
  };
  for (const Case& c : cases) {
    KmActor actor;
    std::unique_ptr<QEN_Mesh> mesh(NewMesh("body.msh", 2));
    GiveLods(actor, 1, mesh.get());
    auto kin = KmHeightKin("k", 0, 10, 0);
    kin->loopStart = 4;
    ASSERT_EQ(actor.AddKinematic(kin.get()), 0);
    actor.kin_manager_->SetKin(0, c.mode, false, c.start);
    for (size_t i = 0; i < c.shown.size(); ++i) {
      actor.Move();
      EXPECT_FLOAT_EQ(actor.bone_matrices_[1].m[3][2], c.shown[i]) << "mode " << c.mode << " step " << i;
      EXPECT_EQ(actor.kin_manager_->GetCurrent()->ended, c.ended[i]) << "mode " << c.mode << " step " << i;
    }
  }
}

TEST_F(KinManagerTest, EndFixStaysEndedUntilPlayedAgain) {
  auto kin = KmHeightKin("k", 0, 2, 0);
  actor_.AddKinematic(kin.get());
  km().SetKin(0, KINMODE_ENDFIX | KINMODE_RESET, false, -1);
  EXPECT_EQ(km().GetCurrent()->mode, KINMODE_ENDFIX);  // only the low half is kept
  for (int i = 0; i < 5; ++i) actor_.Move();
  EXPECT_EQ(km().GetCurrent()->ended, 1);
  EXPECT_EQ(km().GetCurrent()->passes, 1);
  km().SetKin(0, KINMODE_ENDFIX, false, -1);
  EXPECT_EQ(km().GetCurrent()->ended, 0);
  EXPECT_EQ(km().GetCurrent()->passes, 0);
  EXPECT_FLOAT_EQ(km().GetCurrent()->frame, 0.0f);
}

TEST_F(KinManagerTest, ACrossFadeRisesByBlendSpeedAndThenPlaysTheTarget) {
  auto walk = KmHeightKin("walk", 0, 20, 0);
  auto run = KmHeightKin("run", 0, 20, 100);
  actor_.AddKinematic(walk.get());
  actor_.AddKinematic(run.get());
  actor_.Move();
  actor_.Move();  // walk now stands at frame 3
  km().SetKin(1, KINMODE_LOOP, true, -1);
  EXPECT_EQ(km().GetBlendTarget()->kinematic, run.get());
  EXPECT_EQ(actor_.GetKinematic(), run.get());
  // Weights 0, 0.4, 0.8 and 1 (1.2 clamped) between walk at 3 and run at 0;
  // neither frame moves meanwhile.
  const float weights[] = {0.0f, 0.4f, 0.8f, 1.0f};
  for (float w : weights) {
    actor_.Move();
    EXPECT_NEAR(ArmZ(), 3.0f + (100.0f - 3.0f) * w, 1e-3f) << w;
    EXPECT_FLOAT_EQ(km().GetEntry(0)->frame, 3.0f);
  }
  EXPECT_EQ(km().GetBlendTarget(), nullptr);
  // The blend was written into the shared kinematic's own matrices and
  // they got their contents back.
  EXPECT_FLOAT_EQ(run->boneMatrices[1].m[3][2], 0.0f);
  EXPECT_EQ(km().GetCurrent()->kinematic, run.get());
  EXPECT_FLOAT_EQ(km().GetCurrent()->frame, 1.0f);  // advanced in the switching step
  actor_.Move();
  EXPECT_FLOAT_EQ(ArmZ(), 101.0f);
}

TEST_F(KinManagerTest, ASecondFadeStartsFromTheOldTargetAtItsStartFrame) {
  auto a = KmHeightKin("a", 0, 20, 0), b = KmHeightKin("b", 0, 20, 100), c = KmHeightKin("c", 0, 20, 200);
  for (auto* k : {a.get(), b.get(), c.get()}) actor_.AddKinematic(k);
  actor_.ftime = 0.5f;
  km().SetKin(1, KINMODE_LOOP, true, 5);
  actor_.Move();
  actor_.Move();
  EXPECT_FLOAT_EQ(km().blend_weight_, 0.4f);  // 0.5 × 0.4 per step
  km().SetKin(2, KINMODE_LOOP, true, -1);
  EXPECT_EQ(km().GetCurrent()->kinematic, b.get());
  EXPECT_FLOAT_EQ(km().GetCurrent()->frame, 5.0f);
  EXPECT_EQ(km().GetBlendTarget()->kinematic, c.get());
  EXPECT_FLOAT_EQ(km().blend_weight_, 0.0f);
  actor_.Move();
  EXPECT_FLOAT_EQ(ArmZ(), 105.0f);
}

TEST_F(KinManagerTest, EventsFireOncePerPassAndOneStepsEventsArriveLastFirst) {
  auto kin = KmHeightKin("k", 0, 10, 0);
  kin->CreateEvents(4);
  kin->SetEvent(0, 0, 7);
  kin->SetEvent(1, 2, 11), kin->SetEvent(2, 3, 12), kin->SetEvent(3, 4, 13);
  actor_.AddKinematic(kin.get());  // the first pose queues frame 0's event
  km().speed_ = 5;
  actor_.Move();  // shows frame 1, jumps to 6
  EXPECT_EQ(actor_.events, (std::vector<KmEvent>{{0, 0, 7}}));
  actor_.events.clear();
  actor_.Move();  // at frame 6: three events reached at once
  EXPECT_EQ(actor_.events, (std::vector<KmEvent>{{0, 4, 13}, {0, 3, 12}, {0, 2, 11}}));
  actor_.events.clear();
  // The wrap starts the next pass: frame 0's event fires again, once.
  for (int i = 0; i < 2; ++i) actor_.Move();
  int zeros = 0;
  for (const KmEvent& e : actor_.events) zeros += e.frame == 0;
  EXPECT_EQ(zeros, 1);
  EXPECT_EQ(actor_.events.size(), 4u);
}

TEST_F(KinManagerTest, EventsOfATableThatGrewAfterAddingStillFire) {
  auto kin = KmHeightKin("k", 0, 6, 0);
  actor_.AddKinematic(kin.get());
  kin->CreateEvents(3);
  for (int i = 0; i < 3; ++i) kin->SetEvent(i, 1, 20 + i);
  actor_.Move();
  actor_.Move();
  EXPECT_EQ(actor_.events.size(), 3u);
}

TEST_F(KinManagerTest, AFullEventQueueDropsFurtherEventsWithALogLine) {
  auto kin = KmHeightKin("k", 0, 6, 0);
  kin->CreateEvents(300);
  for (int i = 0; i < 300; ++i) kin->SetEvent(i, 0, 1 + i % 200);
  kt::LogCapture log;
  actor_.AddKinematic(kin.get());
  EXPECT_EQ(km().QueuedEvents(), KinManager::kMaxQueuedEvents);
  EXPECT_TRUE(log.Contains("KinManager::PushKinEvent -> queue full"));
  actor_.Move();
  EXPECT_EQ(actor_.events.size(), 256u);
  EXPECT_EQ(actor_.events.front().id, 1 + 255 % 200);  // the last one queued comes first
}

TEST_F(KinManagerTest, NoEventsAreQueuedWhileTheActorIsSuspended) {
  auto kin = KmHeightKin("k", 0, 6, 0);
  kin->CreateEvents(1);
  kin->SetEvent(0, 2, 9);
  actor_.suspended_ = 1;
  actor_.AddKinematic(kin.get());
  for (int i = 0; i < 4; ++i) km().Move();
  km().DispatchKinEvents();
  EXPECT_TRUE(actor_.events.empty());
}

TEST_F(KinManagerTest, ABlendedSubTreeFollowsItsKinematicWhereTheParentBoneStands) {
  auto own = KmHeightKin("own", 0, 10, 0, 10);    // root at 10, arm at frame
  auto wave = KmHeightKin("wave", 0, 10, 50, 0);  // root at 0, arm at 50 + frame
  actor_.AddKinematic(own.get());
  actor_.AddKinematic(wave.get());
  QEN_SkinNode* arm = km().FindSkin("arm");
  ASSERT_NE(arm, nullptr);
  km().BlendKin(1, arm, KINMODE_LOOP, -1);
  km().BlendKin(1, arm, KINMODE_LOOP, -1);
  EXPECT_EQ(km().BlendList().size(), 1u);
  actor_.Move();
  // Replaced: wave's arm (50) carried to where the actor's root stands (+10).
  EXPECT_FLOAT_EQ(ArmZ(), 60.0f);
  EXPECT_FLOAT_EQ(actor_.bone_matrices_[0].m[3][2], 10.0f);

  // Additive: wave's arm on top of the actor's own arm.
  km().BlendKin(-1, nullptr, 0, -1);
  EXPECT_TRUE(km().BlendList().empty());
  km().BlendKin(1, arm, KINMODE_LOOP | KINMODE_BLEND, 2);
  actor_.Move();  // own shows frame 2, wave frame 2
  EXPECT_FLOAT_EQ(ArmZ(), 52.0f + 2.0f + 10.0f);
}

// A skin node counts for the actor only while one of its entries holds the
// node's kinematic.
TEST_F(KinManagerTest, SkinNodesAreTheActorsOnlyThroughAKinematicItHolds) {
  auto own = KmHeightKin("own", 0, 10, 0), wave = KmHeightKin("wave", 0, 10, 50), far = KmHeightKin("far", 0, 10, 9);
  actor_.AddKinematic(own.get());
  actor_.AddKinematic(wave.get());
  QEN_SkinNode* own_arm = km().FindSkin("arm");
  QEN_SkinNode* wave_arm = wave->FindSkin("arm");
  QEN_SkinNode* far_arm = far->FindSkin("arm");
  EXPECT_EQ(km().FindSkinEntry(own_arm), km().GetEntry(0));
  EXPECT_EQ(km().FindSkinEntry(wave_arm), km().GetEntry(1));
  EXPECT_EQ(km().FindSkinEntry(far_arm), nullptr);
  EXPECT_EQ(km().FindSkinEntry(nullptr), nullptr);
  km().DeleteKinematic(wave.get());
  EXPECT_EQ(km().FindSkinEntry(wave_arm), nullptr) << "no entry holds it any more";
  EXPECT_EQ(km().FindSkinEntry(own_arm), km().GetEntry(0));
}

TEST_F(KinManagerTest, AOneTimeBlendLeavesTheListWhenItEnds) {
  auto own = KmHeightKin("own", 0, 10, 0);
  auto nod = KmHeightKin("nod", 0, 2, 50);
  actor_.AddKinematic(own.get());
  actor_.AddKinematic(nod.get());
  km().BlendKin(1, km().FindSkin("arm"), KINMODE_ENDFIX | KINMODE_ONETIME, -1);
  EXPECT_EQ(km().GetEntry(1)->mode, KINMODE_ENDFIX);
  km().GetEntry(1)->mode = KINMODE_ENDFIX | KINMODE_ONETIME;  // as the script API's SetKinMode stores it
  EXPECT_FALSE(km().IsBlendSkinTimeEnd());
  for (int i = 0; i < 3; ++i) actor_.Move();
  EXPECT_TRUE(km().BlendList().empty());
  EXPECT_TRUE(km().IsBlendSkinTimeEnd());
}

TEST_F(KinManagerTest, DeletingAKinematicTakesItsBlendItemsAndFadeAlong) {
  auto own = KmHeightKin("own", 0, 10, 0), wave = KmHeightKin("wave", 0, 10, 50), run = KmHeightKin("run", 0, 10, 9);
  for (auto* k : {own.get(), wave.get(), run.get()}) actor_.AddKinematic(k);
  km().BlendKin(1, km().FindSkin("arm"), KINMODE_LOOP, -1);
  km().SetKin(1, KINMODE_LOOP, true, -1);
  km().DeleteKinematic(wave.get());
  EXPECT_TRUE(km().BlendList().empty());
  EXPECT_EQ(km().GetBlendTarget(), nullptr);
  EXPECT_FLOAT_EQ(km().blend_weight_, 0.0f);
  ASSERT_EQ(km().GetCount(), 2u);
  EXPECT_EQ(km().GetEntry(1)->kinematic, run.get());
  EXPECT_EQ(km().GetEntry(1)->index, 2);  // stored indices are not renumbered
  actor_.Move();
  km().DeleteKinematic(own.get());
  EXPECT_EQ(km().GetCurrent(), nullptr);
  actor_.Move();  // nothing plays: the pose stays
}

TEST(KinManagerInit, EveryOperationWithoutAnActorLogsAndDoesNothing) {
  KinManager m;
  auto kin = KmHeightKin("k", 0, 2, 0);
  KinEntry entry;
  kt::LogCapture log;
  EXPECT_FALSE(m.Init(nullptr));
  EXPECT_TRUE(log.Contains("KinManager::Init -> Actor is NULL!"));
  const std::pair<const char*, std::function<void()>> ops[] = {
      {"AddKinematic", [&] { EXPECT_EQ(m.AddKinematic(kin.get()), -1); }},
      {"DeleteKinematic", [&] { m.DeleteKinematic(kin.get()); }},
      {"SetKin", [&] { m.SetKin(0, 0, false, -1); }},
      {"BlendKin", [&] { m.BlendKin(0, nullptr, 0, -1); }},
      {"Move", [&] { m.Move(); }},
      {"UpdateKinFrame", [&] { m.UpdateKinFrame(&entry, 1); }},
      {"UpdateKinEvents", [&] { m.UpdateKinEvents(&entry); }},
      {"ApplyKinematic", [&] { m.ApplyKinematic(nullptr, Matrix::Identity(), true); }},
      {"FindSkin", [&] { EXPECT_EQ(m.FindSkin("arm"), nullptr); }},
      {"ClearKinematics", [&] { m.ClearKinematics(); }},
      {"Exit", [&] { m.Exit(); }},
  };
  for (const auto& [name, op] : ops) {
    log.Clear();
    op();
    EXPECT_TRUE(log.Contains(std::string("KinManager::") + name + " -> Init not done!")) << name;
  }
  EXPECT_EQ(m.GetCount(), 0u);
}

TEST_F(KinManagerTest, AWrongKinIdIsLoggedAndChangesNothing) {
  auto kin = KmHeightKin("k", 0, 4, 0);
  actor_.AddKinematic(kin.get());
  KinEntry* before = km().GetCurrent();
  kt::LogCapture log;
  km().SetKin(3, KINMODE_LOOP, true, -1);
  km().SetKin(-1, KINMODE_LOOP, true, -1);
  EXPECT_TRUE(log.Contains("KinManager::SetKin -> kinId is wrong"));
  EXPECT_EQ(km().GetCurrent(), before);
  EXPECT_EQ(km().GetBlendTarget(), nullptr);
  km().UpdateKinFrame(nullptr, 1);
  EXPECT_TRUE(log.Contains("KinManager:UpdateKinFrame -> kinHandle == NULL!"));
}

TEST_F(KinManagerTest, AChildPlayingTheParentsKinematicKeepsItsFrame) {
  auto walk = KmHeightKin("walk", 0, 20, 0);
  actor_.AddKinematic(walk.get());
  KmActor child;
  std::unique_ptr<QEN_Mesh> mesh(NewMesh("cape.msh", 2));
  GiveLods(child, 1, mesh.get());
  child.AddKinematic(walk.get());
  actor_.AddChild(&child, nullptr);
  for (int i = 0; i < 3; ++i) actor_.Move();
  child.kin_manager_->speed_ = 3;  // its own speed no longer counts
  actor_.Move();
  EXPECT_FLOAT_EQ(child.kin_manager_->GetCurrent()->frame, actor_.kin_manager_->GetCurrent()->frame);
  actor_.RemoveChild(&child);
}

TEST_F(KinManagerTest, ChildrenWithTheSameSkeletonShowTheParentsBones) {
  auto walk = KmHeightKin("walk", 0, 20, 0);
  actor_.name_ = QEN_String("hero");
  actor_.AddKinematic(walk.get());
  std::unique_ptr<QEN_Mesh> same(NewMesh("cape.msh", 2)), other(NewMesh("hat.msh", 5));
  KmActor cape, hat, pin;
  cape.name_ = QEN_String("cape"), hat.name_ = QEN_String("hat"), pin.name_ = QEN_String("pin");
  GiveLods(cape, 1, same.get());
  GiveLods(hat, 1, other.get());
  GiveLods(pin, 1, same.get());
  actor_.AddChild(&cape, nullptr);
  actor_.AddChild(&hat, nullptr);
  hat.AddChild(&pin, nullptr);  // one level further down, under another actor
  kt::LogCapture log;
  km().SetKinToChilds(true);
  EXPECT_EQ(km().set_kin_to_children_, 1);
  EXPECT_EQ(cape.bone_matrices_, actor_.bone_matrices_);
  EXPECT_TRUE(cape.flags & ACTOR_PARENTBONES);
  EXPECT_EQ(pin.bone_matrices_, actor_.bone_matrices_);
  EXPECT_EQ(pin.parent_, &actor_);  // moved up to the actor
  EXPECT_EQ(hat.bone_matrices_, nullptr);
  EXPECT_TRUE(
      log.Contains("ERROR...DOSETKINTOCHILDS_FAIL_NOT_SAME_BONES:hat MESH:hat.msh BONES_REQUIRED:2 BONES_FOUND:5"));
  actor_.Move();
  EXPECT_FLOAT_EQ(cape.bone_matrices_[1].m[3][2], 1.0f);
  for (QEN_Actor* c : {&cape, &pin}) c->Unlink();
  hat.Unlink();
  EXPECT_EQ(cape.bone_matrices_, actor_.bone_matrices_);  // still shown while the owner lives
}

}  // namespace
