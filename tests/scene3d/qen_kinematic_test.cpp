// Kinematics read from KIN files written at test time: header and bone-count
// limits, control and unknown events, poses between and outside the frames,
// the skin tree, and files cut short or counting past their bytes.
#include "scene3d/qen_kinematic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/scene3d/model_file_writer.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

using namespace s3files;

namespace {

KinKey Key(float x, float y, float z) {
  KinKey k;
  k.pos[0] = x, k.pos[1] = y, k.pos[2] = z;
  return k;
}

// Two bones over frames 3 to 6; the child's keys move along x by frame.
KinModel Walk() {
  KinModel k;
  k.first = 3, k.last = 6;
  KinBone root{"Root", -1, {}};
  KinBone arm{"Arm", 0, {}};
  for (int f = 3; f <= 6; ++f) {
    root.keys.push_back(Key(0, 0, 0));
    arm.keys.push_back(Key(static_cast<float>(f * 10), 1, 2));
  }
  // Rotation a quarter turn about z on the last key of the arm.
  arm.keys[3].rot[2] = 0.70710678f, arm.keys[3].rot[3] = 0.70710678f;
  k.bones = {root, arm};
  k.events = {{12, "@LOOPSTART"}, {4, "step"}, {5, "nosuchevent"}, {6, "@other"}};
  return k;
}

bool Load(QEN_Kinematic& kin, const Bytes& b) { return kin.LoadKINImage(b.data(), b.size()); }

class Kinematics : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearKinEventNames();
    AddKinEventName("Step", 7);
  }
  void TearDown() override { FreeKinEventNames(); }
};

TEST_F(Kinematics, LoadsBonesFramesAndEvents) {
  QEN_Kinematic kin;
  kin.name = QEN_String("walk.kin");
  kt::LogCapture log;
  ASSERT_TRUE(Load(kin, WriteKin(Walk())));
  EXPECT_EQ(kin.numBones, 2u);
  EXPECT_EQ(kin.firstFrame, 3u);
  EXPECT_EQ(kin.lastFrame, 6u);
  EXPECT_EQ(kin.loopStart, 12u) << "@loopstart in capitals sets the loop start";
  ASSERT_EQ(kin.events.size(), 4u);
  EXPECT_EQ(kin.events[0].frame, 0xFFFF);
  EXPECT_EQ(kin.events[0].id, 0xFF);
  EXPECT_EQ(kin.events[1].frame, 4);
  EXPECT_EQ(kin.events[1].id, 7);
  EXPECT_EQ(kin.events[2].frame, 0xFFFF) << "an unknown name never fires";
  EXPECT_EQ(kin.events[2].id, 0xFF);
  EXPECT_EQ(kin.events[3].frame, 0xFFFF);
  EXPECT_TRUE(log.Contains("Error GetEvent -> name=nosuchevent kin=walk.kin"));
  EXPECT_EQ(kin.bones[1].parent, &kin.bones[0]);
  EXPECT_EQ(kin.bones[1].keyFlags, 7);
}

TEST_F(Kinematics, HeaderAndBoneCountLimits) {
  struct Case {
    int32_t zero, version, bones;
    bool loads;
    const char* line;
  } cases[] = {
      {1, 52, 1, false, "LoadKIN -> KIN file format version (52) not supported"},
      {0, 51, 1, false, "LoadKIN -> KIN file format version (51) not supported"},
      {0, 52, 255, true, nullptr},
      {0, 52, 256, false, "LoadKIN -> Numbones overloads 256"},
  };
  for (const Case& c : cases) {
    KinModel k;
    k.zero = c.zero, k.version = c.version;
    for (int i = 0; i < c.bones; ++i) k.bones.push_back({"b" + std::to_string(i), -1, {KinKey{}}});
    QEN_Kinematic kin;
    kt::LogCapture log;
    EXPECT_EQ(Load(kin, WriteKin(k)), c.loads) << c.bones;
    if (c.line) {
      EXPECT_TRUE(log.Contains(c.line)) << c.line;
    }
  }
}

TEST_F(Kinematics, PosesInterpolateAndClampToTheFrames) {
  QEN_Kinematic kin;
  ASSERT_TRUE(Load(kin, WriteKin(Walk())));
  struct Case {
    float frame, x;
  } cases[] = {{3.25f, 32.5f}, {4.0f, 40.0f}, {0.0f, 30.0f}, {-5.0f, 30.0f}, {99.0f, 60.0f}, {5.5f, 55.0f}};
  for (const Case& c : cases) {
    Vec3 p, s;
    Quaternion r;
    kin.InterpolateKey(1, c.frame, &p, &r, &s);
    EXPECT_NEAR(p.x, c.x, 1e-4f) << c.frame;
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    EXPECT_NEAR(s.x, 1.0f, 1e-6f);
  }
  Vec3 p, s;
  Quaternion r;
  kin.InterpolateKey(1, 6.0f, &p, &r, &s);
  EXPECT_NEAR(r.z, 0.70710678f, 1e-5f);
  kin.SetBoneFlags("ARM", 1 | 4);
  kin.InterpolateKey(1, 6.0f, &p, &r, &s);
  EXPECT_FLOAT_EQ(r.w, 1.0f) << "without flag 2 the rotation is the identity";
  EXPECT_FLOAT_EQ(r.z, 0.0f);
}

TEST_F(Kinematics, BoneMatricesNeedAMeshOfTheSameBones) {
  QEN_Kinematic kin;
  ASSERT_TRUE(Load(kin, WriteKin(Walk())));
  std::unique_ptr<QEN_Mesh> three(s3test::NewMesh("m", 3)), two(s3test::NewMesh("m", 2));
  const Matrix marker = s3test::Translation(7, 7, 7);
  kin.boneMatrices.assign(2, marker);
  kin.ComputeBoneMatrices(4.0f, three.get());
  EXPECT_FLOAT_EQ(kin.boneMatrices[1].m[3][0], 7.0f) << "a different bone count leaves them";
  two->boneOffsets[1] = s3test::Translation(0, 0, 100);
  kin.ComputeBoneMatrices(4.0f, two.get());
  const Vec3 t = s3test::TranslationOf(kin.boneMatrices[1]);
  EXPECT_NEAR(t.x, 40.0f, 1e-4f);
  EXPECT_NEAR(t.z, 102.0f, 1e-4f) << "offset applies first, then the pose";
}

TEST_F(Kinematics, SkinTreeFindsBonesInAnyCase) {
  KinModel k = Walk();
  k.bones.push_back({"Hand", 1, k.bones[1].keys});
  QEN_Kinematic kin;
  ASSERT_TRUE(Load(kin, WriteKin(k)));
  QEN_SkinNode* arm = kin.FindSkin("aRM");
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(arm->bone, &kin.bones[1]);
  ASSERT_EQ(arm->children.size(), 1u);
  EXPECT_EQ(kin.FindSkin("HAND"), arm->children[0].get());
  EXPECT_EQ(kin.FindSkin("none"), nullptr);
  kin.SetSkinFlags(arm, 0, true);
  EXPECT_EQ(kin.bones[2].keyFlags, 0);
  EXPECT_EQ(kin.bones[0].keyFlags, 7);
}

// Root with Arm (holding Hand) and Leg: the matrix helpers reach the node
// alone or its whole subtree, and the dump indents one tab a level.
TEST_F(Kinematics, SkinMatricesReachTheNodeOrItsSubtreeAndTheTreeDumps) {
  KinModel k = Walk();
  k.bones.push_back({"Hand", 1, k.bones[1].keys});
  k.bones.push_back({"Leg", 0, k.bones[0].keys});
  QEN_Kinematic kin;
  ASSERT_TRUE(Load(kin, WriteKin(k)));
  QEN_SkinNode* arm = kin.FindSkin("arm");
  ASSERT_NE(arm, nullptr);
  const Matrix start = s3test::Translation(1, 0, 0);
  const Matrix mark = s3test::Translation(0, 0, 9);
  Matrix quarter;
  Matrix::SetRotationZ(static_cast<float>(M_PI / 2), &quarter);
  struct Case {
    bool multiply, recursive;
    bool touched[4];  // Root, Arm, Hand, Leg
  };
  const Case cases[] = {
      {false, false, {false, true, false, false}},
      {false, true, {false, true, true, false}},
      {true, false, {false, true, false, false}},
      {true, true, {false, true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.multiply ? "multiply" : "set") + (c.recursive ? " subtree" : " node"));
    kin.boneMatrices.assign(4, start);
    EXPECT_TRUE(c.multiply ? kin.MultiplySkinMatrix(arm, quarter, c.recursive)
                           : kin.SetSkinMatrix(arm, mark, c.recursive));
    for (size_t b = 0; b < 4; ++b) {
      const Vec3 t = s3test::TranslationOf(kin.boneMatrices[b]);
      if (!c.touched[b]) {
        EXPECT_EQ(t.x, 1.0f) << b;
        EXPECT_FLOAT_EQ(kin.boneMatrices[b].m[0][0], 1.0f) << b;
      } else if (!c.multiply) {
        EXPECT_EQ(t.z, 9.0f) << b;
        EXPECT_EQ(t.x, 0.0f) << b;
      } else {
        // The new matrix comes first: the bone turns, its place stays.
        EXPECT_NEAR(t.x, 1.0f, 1e-5f) << b;
        EXPECT_NEAR(t.y, 0.0f, 1e-5f) << b;
        EXPECT_NEAR(kin.boneMatrices[b].m[0][0], 0.0f, 1e-5f) << b;
      }
    }
  }
  // No node, no change.
  kin.boneMatrices.assign(4, start);
  EXPECT_TRUE(kin.SetSkinMatrix(nullptr, mark, true));
  for (const Matrix& m : kin.boneMatrices) EXPECT_EQ(s3test::TranslationOf(m).z, 0.0f);

  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  kin.DumpSkinTree(out);
  std::rewind(out);
  std::string text;
  for (int ch; (ch = std::fgetc(out)) != EOF;) text += static_cast<char>(ch);
  std::fclose(out);
  EXPECT_EQ(text, "Root\n\r\tArm\n\r\t\tHand\n\r\tLeg\n\r");
}

// Scripts hold skin nodes by handle: a handle reaches its node only as a
// skin node, and none of a freed kinematic reaches anything.
TEST_F(Kinematics, SkinNodesAreHeldByHandlesThatEndWithTheirKinematic) {
  auto kin = std::make_unique<QEN_Kinematic>();
  QEN_Kinematic other;
  ASSERT_TRUE(Load(*kin, WriteKin(Walk())));
  ASSERT_TRUE(Load(other, WriteKin(Walk())));
  QEN_SkinNode* arm = kin->FindSkin("arm");
  QEN_SkinNode* root = kin->FindSkin("root");
  QEN_SkinNode* theirs = other.FindSkin("arm");
  ASSERT_NE(arm, nullptr);
  ASSERT_NE(theirs, nullptr);
  ASSERT_NE(arm->handle, 0u);
  EXPECT_NE(arm->handle, root->handle);
  EXPECT_EQ(HandleLookup(arm->handle, QEN_SkinNode::kTypeMask), arm);
  EXPECT_EQ(HandleLookup(arm->handle, QEN_Kinematic::kTypeMask), nullptr);
  EXPECT_EQ(HandleLookup(kin->GetHandle(), QEN_SkinNode::kTypeMask), nullptr);
  EXPECT_TRUE(kin->HasSkin(arm));
  EXPECT_TRUE(kin->HasSkin(root));
  EXPECT_FALSE(kin->HasSkin(theirs)) << "a node of the same name in another kinematic";
  EXPECT_FALSE(kin->HasSkin(nullptr));
  const EngineHandle gone = arm->handle;
  kin.reset();
  EXPECT_EQ(HandleLookup(gone, QEN_SkinNode::kTypeMask), nullptr);
  EXPECT_EQ(HandleLookup(theirs->handle, QEN_SkinNode::kTypeMask), theirs);
}

TEST_F(Kinematics, BlendsBetweenTwoKinematicsAndChainsParents) {
  QEN_Kinematic a, b, blend, other;
  ASSERT_TRUE(Load(a, WriteKin(Walk())));
  ASSERT_TRUE(Load(b, WriteKin(Walk())));
  ASSERT_TRUE(Load(blend, WriteKin(Walk())));
  // Arm at frame 3 is x = 30 in a and, at frame 5, x = 50 in b.
  ASSERT_TRUE(blend.BlendKinematics(&a, 3.0f, &b, 5.0f, 0.25f));
  EXPECT_NEAR(s3test::TranslationOf(blend.boneMatrices[1]).x, 35.0f, 1e-4f);
  ASSERT_TRUE(blend.BlendKinematics(&a, 3.0f, &b, 5.0f, 7.0f));
  EXPECT_NEAR(s3test::TranslationOf(blend.boneMatrices[1]).x, 50.0f, 1e-4f) << "weight clamped to 1";
  KinModel one = Walk();
  one.bones.pop_back();
  ASSERT_TRUE(Load(other, WriteKin(one)));
  kt::LogCapture log;
  EXPECT_FALSE(blend.BlendKinematics(&a, 3.0f, &other, 3.0f, 0.5f));
  EXPECT_TRUE(log.Contains("Kinematic::BlendKinematics -> Kins have not the same number of bones"));

  // With parents, the arm's matrix is its pose then the root's.
  KinModel moved = Walk();
  for (KinKey& key : moved.bones[0].keys) key.pos[2] = 100;
  QEN_Kinematic chain;
  ASSERT_TRUE(Load(chain, WriteKin(moved)));
  chain.ComputeHierarchy(chain.FindSkin("root"), 4.0f, true);
  const Vec3 arm = s3test::TranslationOf(chain.boneMatrices[1]);
  EXPECT_NEAR(arm.x, 40.0f, 1e-4f);
  EXPECT_NEAR(arm.z, 102.0f, 1e-4f);
}

TEST_F(Kinematics, BadFilesAreRefused) {
  constexpr const char* kCorrupted = "LoadKIN -> KIN file corrupted (walk.kin)";
  struct Case {
    const char* what;
    void (*edit)(KinModel&);
    const char* line;
  } cases[] = {
      {"parent past the bones", [](KinModel& k) { k.bones[1].parent = 2; },
       "LoadKIN -> bone Arm parent 2 out of range (walk.kin)"},
      {"parents in a cycle",
       [](KinModel& k) {
         k.bones[0].parent = 1;
         k.bones[1].parent = 0;
       },
       "LoadKIN -> bone parents form a cycle (walk.kin)"},
      {"fewer keys than frames", [](KinModel& k) { k.bones[1].keys.pop_back(); },
       "LoadKIN -> bone Arm has 3 keys for 4 frames (walk.kin)"},
      {"key count past the end", [](KinModel& k) { k.bones[1].keyCountOverride = 1 << 28; }, kCorrupted},
      {"negative key count", [](KinModel& k) { k.bones[1].keyCountOverride = -5; }, kCorrupted},
      {"last frame before first", [](KinModel& k) { k.last = 1; }, kCorrupted},
      {"bone name of 300 characters", [](KinModel& k) { k.bones[0].name = std::string(300, 'a'); }, kCorrupted},
  };
  for (const Case& c : cases) {
    KinModel k = Walk();
    c.edit(k);
    QEN_Kinematic kin;
    kin.name = QEN_String("walk.kin");
    kt::LogCapture log;
    EXPECT_FALSE(Load(kin, WriteKin(k))) << c.what;
    EXPECT_TRUE(log.Contains(c.line)) << c.what;
  }
  Bytes huge = WriteKin(Walk());
  huge.resize(huge.size() - 20);  // event count stays, events cut
  QEN_Kinematic kin;
  EXPECT_FALSE(Load(kin, huge));
}

TEST_F(Kinematics, LoadsFromAFolderAndRefusesAMissingFile) {
  kt::TempDir dir;
  const Bytes b = WriteKin(Walk());
  kt::WriteFileText(dir.File("walk.kin"), std::string(b.begin(), b.end()));
  const QEN_String folder((dir.path() + "/").c_str());
  QEN_Kinematic kin;
  ASSERT_TRUE(kin.Load(folder, QEN_String("walk.kin"), 0));
  EXPECT_EQ(kin.numBones, 2u);
  EXPECT_EQ(kin.lastFrame, 6u);
  QEN_Kinematic missing;
  EXPECT_FALSE(missing.Load(folder, QEN_String("none.kin"), 0));
  EXPECT_EQ(missing.numBones, 0u);
}

TEST_F(Kinematics, EveryPrefixOfAFileIsRefused) {
  const Bytes full = WriteKin(Walk());
  kt::LogCapture log;
  for (size_t n = 0; n < full.size(); ++n) {
    QEN_Kinematic kin;
    EXPECT_FALSE(kin.LoadKINImage(full.data(), n)) << n;
  }
}

}  // namespace
