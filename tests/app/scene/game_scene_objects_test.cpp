// The game's scene-object back ends on real scene objects with meshes read
// from files the test writes: the LOD table, mesh loads and their errors,
// per-LOD material copies, materials by id, shadows, kinematics, transforms,
// dummies and the own view matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/maths/quaternion.h"
#include "render/qen_material.h"
#include "scene3d/kin_manager.h"
#include "scene3d/qen_kinematic.h"
#include "script/runtime/script_host.h"
#include "tests/app/scene_object_fixture.h"

namespace {

using sotest::SceneObjectFixture;

std::vector<std::string> g_scene_object_warnings;
void CollectSceneObjectWarning(QEN_ScriptContext*, const char* text, bool warning) {
  if (warning) g_scene_object_warnings.emplace_back(text);
}

void ExpectSameMatrix(const Matrix& a, const Matrix& b, const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-4f) << what << " [" << r << "][" << c << "]";
}

Quaternion AboutZ(float angle) {
  Quaternion q;
  q.FromAxisAngle(angle, 0, 0, 1);
  return q;
}

class GameSceneObjectsTest : public SceneObjectFixture {};

TEST_F(GameSceneObjectsTest, SetNumLodsRebuildsTheTableAndZeroLeavesNone) {
  QEN_SceneObj* hero = NewObject("hero", 3);
  ASSERT_EQ(hero->lod_count_, 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(hero->lods_[i].distance, -1.0f);
    EXPECT_EQ(hero->lods_[i].mesh, nullptr);
    EXPECT_EQ(hero->lods_[i].materials, nullptr);
  }
  ASSERT_NE(Load(hero, 1), nullptr);
  ASSERT_TRUE(game_.SceneObj_DuplicateMaterials(hero, 1));
  hero->current_lod_ = 2;

  game_.SetNumLods(hero, 2);
  ASSERT_EQ(hero->lod_count_, 2u);
  EXPECT_EQ(hero->lods_[1].mesh, nullptr) << "a fresh table";
  EXPECT_EQ(hero->lods_[1].materials, nullptr);
  EXPECT_EQ(hero->current_lod_, 0u) << "the current LOD stays inside the table";

  // A count no model has is refused, not allocated.
  {
    kt::LogCapture log;
    ActorLod* kept = hero->lods_;
    game_.SetNumLods(hero, 1 << 30);
    EXPECT_EQ(hero->lods_, kept);
    EXPECT_EQ(hero->lod_count_, 2u);
    EXPECT_TRUE(log.Contains("Game::SetNumLods -> Actor (hero) cannot have 1073741824 LODs"));
  }

  game_.SetNumLods(hero, 0);
  EXPECT_EQ(hero->lods_, nullptr);
  EXPECT_EQ(hero->lod_count_, 0u);
  kt::LogCapture log;
  EXPECT_EQ(Load(hero, 0), nullptr);
  EXPECT_TRUE(log.Contains("Game::SceneObj_LoadMesh -> Actor (hero) has no LOD number (0) defined"));
}

// An object showing another's tables must not keep the freed one, and one
// that shows a source gets a table of its own instead of freeing the source's.
TEST_F(GameSceneObjectsTest, SetNumLodsKeepsSharedTablesSound) {
  QEN_SceneObj* source = NewObject("source", 1);
  QEN_SceneObj* shower = NewObject("shower", 0);
  shower->SetReferenceSource(source);
  ASSERT_EQ(shower->lods_, source->lods_);

  game_.SetNumLods(source, 4);
  EXPECT_EQ(shower->lods_, source->lods_);
  EXPECT_EQ(shower->lod_count_, 4u);

  ActorLod* kept = source->lods_;
  game_.SetNumLods(shower, 2);
  EXPECT_EQ(source->lods_, kept);
  EXPECT_EQ(source->lod_count_, 4u);
  EXPECT_NE(shower->lods_, kept);
  EXPECT_EQ(shower->lod_count_, 2u);
}

TEST_F(GameSceneObjectsTest, MeshLoadsReportTheirErrorsAndLeaveTheEntry) {
  QEN_SceneObj* hero = NewObject("hero", 2);
  game_.SetMesh(hero, 1, nullptr, 55.0f);
  struct Case {
    bool duplicate;
    int32_t lod;
    const char* file;
    std::string line;
  } cases[] = {
      {false, 2, "box.msh", "Game::SceneObj_LoadMesh -> Actor (hero) has no LOD number (2) defined"},
      {true, 7, "box.msh", "Game::SceneObj_DuplicateMesh -> Actor (hero) has no LOD number (7) defined"},
      {false, -1, "box.msh", "Game::SceneObj_LoadMesh -> Actor (hero) has no LOD number (-1) defined"},
      {false, 1, "none.msh", "Game::SceneObj_LoadMesh -> Actor (hero) :: Mesh (none.msh) load error"},
      {true, 1, "none.msh", "Game::SceneObj_DuplicateMesh -> Actor (hero) :: Mesh (none.msh) load error"},
  };
  for (const Case& c : cases) {
    kt::LogCapture log;
    QEN_Mesh* mesh = c.duplicate ? game_.SceneObj_DuplicateMesh(hero, c.lod, QEN_String(c.file), 9.0f, nullptr, nullptr)
                                 : game_.SceneObj_LoadMesh(hero, c.lod, QEN_String(c.file), 9.0f, nullptr, nullptr);
    EXPECT_EQ(mesh, nullptr) << c.line;
    EXPECT_TRUE(log.Contains(c.line)) << c.line;
    float distance = 0;
    EXPECT_EQ(game_.GetLodDistance(hero, 1, &distance), nullptr);
    EXPECT_EQ(distance, 55.0f) << "the entry stays as it was: " << c.line;
  }
}

TEST_F(GameSceneObjectsTest, LoadSharesTheMeshAndDuplicateMakesAPrivateOne) {
  QEN_SceneObj* a = NewObject("a", 2);
  QEN_SceneObj* b = NewObject("b", 1);
  QEN_Mesh* shared = Load(a, 1, "box.msh", 40.0f);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(Load(b, 0, "box.msh"), shared);
  QEN_Mesh* own = game_.SceneObj_DuplicateMesh(b, 0, QEN_String("box.msh"), 70.0f, nullptr, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared);
  float distance = 0;
  EXPECT_EQ(game_.GetLodDistance(b, 0, &distance), own);
  EXPECT_EQ(distance, 70.0f);
  EXPECT_EQ(game_.GetLodDistance(a, 1, &distance), shared);
  EXPECT_EQ(distance, 40.0f);
  EXPECT_EQ(game_.GetLodDistance(a, 2, &distance), nullptr);
  EXPECT_EQ(game_.GetLodDistance(a, -1, &distance), nullptr);

  // A new mesh in the entry drops the copies made for the old one.
  ASSERT_TRUE(game_.SceneObj_DuplicateMaterials(a, 1));
  ASSERT_NE(a->lods_[1].materials, nullptr);
  ASSERT_NE(Load(a, 1, "small.msh"), nullptr);
  EXPECT_EQ(a->lods_[1].materials, nullptr);
  ASSERT_TRUE(game_.SceneObj_DuplicateMaterials(a, 1));
  game_.SetMesh(a, 1, shared, 12.0f);
  EXPECT_EQ(a->lods_[1].materials, nullptr);
  EXPECT_EQ(a->lods_[1].mesh, shared);
  EXPECT_EQ(a->lods_[1].distance, 12.0f);
}

TEST_F(GameSceneObjectsTest, DuplicateMaterialsCopiesEveryLodThatHasAMesh) {
  QEN_SceneObj* hero = NewObject("hero", 2);
  QEN_Mesh* mesh = Load(hero, 0);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->materials.size(), 2u);
  ASSERT_TRUE(game_.SceneObj_DuplicateMaterials(hero, -1));

  ASSERT_NE(hero->lods_[0].materials, nullptr);
  const std::vector<QEN_Material*>& copies = *hero->lods_[0].materials;
  ASSERT_EQ(copies.size(), 2u);
  for (size_t j = 0; j < 2; ++j) {
    ASSERT_NE(copies[j], nullptr);
    EXPECT_NE(copies[j], mesh->materials[j]);
    EXPECT_EQ(std::string(copies[j]->name.CStr()), j == 0 ? "Red_copy" : "Blue_copy");
    EXPECT_EQ(copies[j]->GetDiffuseColor(), mesh->materials[j]->GetDiffuseColor());
    EXPECT_EQ(copies[j]->stages[MAP_DI].size(), 1u);
  }
  EXPECT_EQ(hero->lods_[1].materials, nullptr) << "LOD 1 has no mesh to copy from";
  EXPECT_EQ(hero->GetLodMaterial(0, 1), copies[1]);

  kt::LogCapture log;
  EXPECT_FALSE(game_.SceneObj_DuplicateMaterials(hero, 2));
  EXPECT_TRUE(log.Contains("Game::SceneObj_DuplicateMaterials -> Actor hero has no LOD number (2) defined"));
}

TEST_F(GameSceneObjectsTest, MaterialSettersChangeTheCurrentLodsMaterialOnly) {
  QEN_SceneObj* hero = NewObject("hero", 2);
  QEN_Mesh* mesh = Load(hero, 0);
  ASSERT_NE(Load(hero, 1, "small.msh"), nullptr);
  ASSERT_TRUE(game_.SceneObj_DuplicateMaterials(hero, 0));
  QEN_Material* original = mesh->materials[1];
  const uint32_t before = original->GetDiffuseColor();

  game_.SetMaterialDiffuseColor(hero, 1, 0xff102030u);
  game_.SetMaterialAmbientColor(hero, 1, 0xff405060u);
  game_.SetMaterialSpecularColor(hero, 1, 0xff708090u);
  game_.SetMaterialTwoSided(hero, 1, false);
  game_.SetMaterialTransparency(hero, 1, 0.25f);
  QEN_Material* copy = hero->GetLodMaterial(0, 1);
  EXPECT_EQ(copy->GetDiffuseColor(), 0xff102030u);
  EXPECT_EQ(copy->GetAmbientColor(), 0xff405060u);
  EXPECT_EQ(copy->GetSpecularColor(), 0xff708090u);
  EXPECT_FALSE(copy->twoSided);
  EXPECT_EQ(copy->alpha, 0.25f);
  EXPECT_EQ(original->GetDiffuseColor(), before) << "the shared mesh keeps its own material";
  EXPECT_EQ(hero->GetLodMaterial(1, 1)->GetDiffuseColor(), before) << "another LOD is not touched";

  // With the other LOD current, the setters reach its mesh's material.
  hero->current_lod_ = 1;
  game_.SetMaterialDiffuseColor(hero, 0, 0xff0000ffu);
  EXPECT_EQ(hero->GetLodMaterial(1, 0)->GetDiffuseColor(), 0xff0000ffu);

  for (int32_t id : {-1, 2, 99}) {
    game_.SetMaterialDiffuseColor(hero, id, 0xffffffffu);
    game_.SetMaterialTwoSided(hero, id, true);
    game_.SetMaterialTransparency(hero, id, 1.0f);
  }
  EXPECT_EQ(copy->GetDiffuseColor(), 0xff102030u);
  game_.SetMaterialDiffuseColor(nullptr, 0, 0);
}

TEST_F(GameSceneObjectsTest, DiffuseTransformScalesRotatesThenTranslates) {
  QEN_SceneObj* hero = NewObject("hero");
  QEN_Mesh* mesh = Load(hero, 0);
  game_.SetMaterialDiffuseTransform(hero, 0, MAP_DI, 0, Vec3(5, 6, 7), Vec3(0, 0, 1.5707964f), Vec3(2, 3, 1));
  const QEN_MaterialMap& map = mesh->materials[0]->stages[MAP_DI][0];
  EXPECT_EQ(map.flags & 1u, 1u);
  // (1, 0, 0) scaled to (2, 0, 0), turned a quarter about z, then moved.
  Vec3 p;
  map.matrix.TransformPoint(&p, Vec3(1, 0, 0));
  Vec3 expected;
  Matrix turn;
  Matrix::SetRotationEuler(0, 0, 1.5707964f, &turn);
  turn.TransformPoint(&expected, Vec3(2, 0, 0));
  EXPECT_NEAR(p.x, expected.x + 5, 1e-4f);
  EXPECT_NEAR(p.y, expected.y + 6, 1e-4f);
  EXPECT_NEAR(p.z, expected.z + 7, 1e-4f);

  // A stage or entry outside the material changes nothing.
  const Matrix kept = map.matrix;
  const std::pair<int32_t, int32_t> outside[] = {{MAP_DI, 1}, {MAP_DI, -1}, {12, 0}, {-1, 0}};
  for (auto [stage, entry] : outside)
    game_.SetMaterialDiffuseTransform(hero, 0, stage, entry, Vec3(), Vec3(), Vec3(9, 9, 9));
  ExpectSameMatrix(map.matrix, kept, "unchanged");
}

TEST_F(GameSceneObjectsTest, MaterialTextureGoesToEveryLodAndWarnsPerLod) {
  SetScriptErrorReporter(CollectSceneObjectWarning);
  g_scene_object_warnings.clear();
  QEN_SceneObj* hero = NewObject("hero", 3);
  QEN_Mesh* mesh = Load(hero, 0);
  ASSERT_NE(Load(hero, 1, "small.msh"), nullptr);
  ASSERT_TRUE(game_.SceneObj_DuplicateMaterials(hero, 1));
  QEN_Texture* texture =
      render_.NewTexture(QEN_String("skin"), 4, 4, 14, 0, nullptr, gfx::kFmtA8R8G8B8, 0, 0, nullptr, 0);
  ASSERT_NE(texture, nullptr);
  const int32_t refs = texture->refCount;

  game_.SetMaterialTexture(hero, 1, texture, MAP_DI, 0, nullptr);
  EXPECT_EQ(mesh->materials[1]->stages[MAP_DI][0].texture, texture);
  EXPECT_EQ(hero->GetLodMaterial(1, 1)->stages[MAP_DI][0].texture, texture) << "LOD 1's own copy";
  EXPECT_EQ(texture->refCount, refs + 2);
  EXPECT_EQ(g_scene_object_warnings, std::vector<std::string>{"SceneObj has not material for Lod:2 Id:1"});

  // An entry equal to the stage's count is out of range: a warning per LOD
  // that has the material, nothing changed.
  g_scene_object_warnings.clear();
  game_.SetMaterialTexture(hero, 1, nullptr, MAP_DI, 1, nullptr);
  EXPECT_EQ(g_scene_object_warnings, (std::vector<std::string>{"Level Id=1 wrong", "Level Id=1 wrong",
                                                               "SceneObj has not material for Lod:2 Id:1"}));
  EXPECT_EQ(mesh->materials[1]->stages[MAP_DI][0].texture, texture);
  EXPECT_EQ(texture->refCount, refs + 2);

  // Replacing it releases the references taken.
  g_scene_object_warnings.clear();
  game_.SetMaterialTexture(hero, 1, nullptr, MAP_DI, 0, nullptr);
  EXPECT_EQ(mesh->materials[1]->stages[MAP_DI][0].texture, nullptr);
  EXPECT_EQ(texture->refCount, refs);
  render_.ReleaseResource(texture);
  SetScriptErrorReporter(nullptr);
}

TEST_F(GameSceneObjectsTest, FindMaterialIgnoresCaseOnTheCurrentLod) {
  QEN_SceneObj* hero = NewObject("hero", 2);
  Load(hero, 0);
  EXPECT_EQ(game_.FindMaterial(hero, QEN_String("blue")), 1);
  EXPECT_EQ(game_.FindMaterial(hero, QEN_String("RED")), 0);
  EXPECT_EQ(game_.FindMaterial(hero, QEN_String("green")), -1);
  hero->current_lod_ = 1;
  EXPECT_EQ(game_.FindMaterial(hero, QEN_String("red")), -1) << "LOD 1 has no mesh";
  EXPECT_EQ(game_.FindMaterial(nullptr, QEN_String("red")), -1);
}

TEST_F(GameSceneObjectsTest, ShadowReachesDirectChildrenWhenAsked) {
  QEN_SceneObj* parent = NewObject("parent");
  QEN_SceneObj* child = NewObject("child");
  QEN_SceneObj* grandchild = NewObject("grandchild");
  parent->AddChild(child, nullptr);
  child->AddChild(grandchild, nullptr);
  for (QEN_SceneObj* o : {parent, child, grandchild}) o->SetShadow(false);

  game_.SetObjectShadow(parent, true, false);
  EXPECT_TRUE(parent->GetShadow());
  EXPECT_FALSE(child->GetShadow());
  game_.SetObjectShadow(parent, true, true);
  EXPECT_TRUE(child->GetShadow());
  EXPECT_FALSE(grandchild->GetShadow()) << "direct children only";
  game_.SetObjectShadow(parent, false, true);
  EXPECT_FALSE(parent->GetShadow());
  EXPECT_FALSE(child->GetShadow());
  game_.SetObjectShadow(nullptr, true, true);
}

TEST_F(GameSceneObjectsTest, KinematicsLoadIntoTheObjectsManagerByIndex) {
  s3files::KinModel kin;
  kin.bones = {s3files::KinBone{"root", -1, {s3files::KinKey{}}}};
  WriteFile("walk.kin", s3files::WriteKin(kin));
  WriteFile("run.kin", s3files::WriteKin(kin));
  kin.bones.push_back(s3files::KinBone{"arm", 0, {s3files::KinKey{}}});
  WriteFile("wave.kin", s3files::WriteKin(kin));
  // A kinematic plays on a mesh with as many bones as it has.
  s3files::MshModel skinned = sotest::CubeModel();
  s3files::MshBone root;
  root.name = "root";
  skinned.bones = {root};
  WriteFile("skinned.msh", s3files::WriteMsh(skinned));
  QEN_SceneObj* hero = NewObject("hero");
  {
    kt::LogCapture refused;
    EXPECT_EQ(game_.LoadObjectKinematic(hero, QEN_String("walk.kin"), false, nullptr), -1);  // no mesh yet
  }
  ASSERT_NE(Load(hero, 0, "skinned.msh"), nullptr);
  EXPECT_EQ(game_.LoadObjectKinematic(hero, QEN_String("walk.kin"), false, nullptr), 0);
  EXPECT_EQ(game_.LoadObjectKinematic(hero, QEN_String("run.kin"), false, nullptr), 1);
  ASSERT_NE(hero->kin_manager_, nullptr);
  EXPECT_EQ(hero->kin_manager_->GetCount(), 2u);
  kt::LogCapture quiet;
  EXPECT_EQ(game_.LoadObjectKinematic(hero, QEN_String("none.kin"), false, nullptr), -1);
  EXPECT_EQ(game_.LoadObjectKinematic(hero, QEN_String("wave.kin"), false, nullptr), -1);  // two bones
  EXPECT_EQ(hero->kin_manager_->GetCount(), 2u);
  EXPECT_EQ(game_.LoadObjectKinematic(nullptr, QEN_String("walk.kin"), false, nullptr), -1);
}

TEST_F(GameSceneObjectsTest, CopyTransformOfAParentedSourceGivesItsWorldPose) {
  QEN_SceneObj* parent = NewObject("parent");
  QEN_SceneObj* source = NewObject("source");
  QEN_SceneObj* copy = NewObject("copy");
  parent->SetPosition(Vec3(10, 0, 0));
  parent->rotation_ = AboutZ(1.5707964f);
  parent->scale_ = Vec3(2, 2, 2);
  source->SetPosition(Vec3(1, 2, 0));
  source->rotation_ = AboutZ(0.5f);
  source->scale_ = Vec3(1.5f, 1.5f, 1.5f);
  parent->AddChild(source, nullptr);
  parent->UpdateWorldMatrix(true);

  game_.CopyTransform(copy, source);
  ExpectSameMatrix(copy->world, source->world, "world pose");
  EXPECT_NEAR(copy->scale_.x, 3.0f, 1e-6f);

  // Without a parent the local pose is copied as it is.
  QEN_SceneObj* plain = NewObject("plain");
  game_.CopyTransform(plain, parent);
  EXPECT_EQ(plain->GetPosition().x, 10.0f);
  EXPECT_EQ(plain->rotation_.z, parent->rotation_.z);
  EXPECT_EQ(plain->scale_.y, 2.0f);
  ExpectSameMatrix(plain->world, parent->world, "plain pose");
  game_.CopyTransform(nullptr, parent);
  game_.CopyTransform(plain, nullptr);
}

TEST_F(GameSceneObjectsTest, CopyDummyPosePlacesTheObjectOnTheDummy) {
  QEN_SceneObj* source = BoxObject("source", Vec3(10, 0, 0));
  QEN_SceneObj* object = NewObject("object");
  game_.CopyDummyPose(object, source, 0);
  EXPECT_NEAR(object->GetPosition().x, 13.0f, 1e-5f);
  EXPECT_NEAR(object->world.m[3][0], 13.0f, 1e-5f) << "the matrix is rebuilt";

  // No such dummy: the source's own pose.
  game_.CopyDummyPose(object, source, 5);
  EXPECT_EQ(object->GetPosition().x, 10.0f);

  // A source without a mesh leaves the object where it is.
  QEN_SceneObj* bare = NewObject("bare");
  bare->SetPosition(Vec3(-4, 0, 0));
  game_.CopyDummyPose(object, bare, 0);
  EXPECT_EQ(object->GetPosition().x, 10.0f);
}

// A dummy on a bone: placed through the bone's pose, turned and scaled by
// the bone's key of the running kinematic.
TEST_F(GameSceneObjectsTest, CopyDummyPoseOfABoneDummyFollowsTheBone) {
  s3files::MshModel model = sotest::CubeModel();
  s3files::MshBone arm;
  arm.name = "arm";
  s3files::MshDummy hand;
  hand.name = "hand";
  hand.pos[1] = 2;
  arm.dummies = {hand};
  model.bones = {arm};
  model.dummies.clear();
  WriteFile("arm.msh", s3files::WriteMsh(model));
  s3files::KinKey key;
  key.rot[2] = key.rot[3] = 0.70710678f;  // a quarter turn about z
  key.scale[0] = key.scale[1] = key.scale[2] = 2;
  s3files::KinModel turn;
  turn.bones = {s3files::KinBone{"arm", -1, {key}}};
  WriteFile("turn.kin", s3files::WriteKin(turn));

  QEN_SceneObj* source = NewObject("source");
  ASSERT_NE(Load(source, 0, "arm.msh"), nullptr);
  source->SetPosition(Vec3(10, 0, 0));
  source->UpdateWorldMatrix(false);
  ASSERT_EQ(game_.LoadObjectKinematic(source, QEN_String("turn.kin"), false, nullptr), 0);
  source->AllocBoneMatrices();
  ASSERT_NE(source->bone_matrices_, nullptr);
  source->bone_matrices_[0] = s3test::Translation(5, 0, 0);  // the pose of the last step
  const QEN_MeshDummy* dummy = source->GetCurrentLodMesh()->GetDummy(0);
  ASSERT_NE(dummy, nullptr);
  ASSERT_EQ(dummy->bone, 0);
  ASSERT_NEAR(std::fabs(dummy->rotation.w), 1.0f, 1e-6f) << "the dummy itself is not turned";

  QEN_SceneObj* object = NewObject("object");
  game_.CopyDummyPose(object, source, 0);
  EXPECT_NEAR(object->GetPosition().x, 15.0f, 1e-4f);
  EXPECT_NEAR(object->GetPosition().y, 2.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(object->rotation_.z), 0.70710678f, 1e-5f);
  EXPECT_NEAR(object->rotation_.z * object->rotation_.w, 0.5f, 1e-5f) << "the bone's quarter turn";
  EXPECT_NEAR(object->scale_.x, 2.0f, 1e-6f);
}

TEST_F(GameSceneObjectsTest, OwnViewMatrixAndDummyPositionsInWorldSpace) {
  QEN_SceneObj* gun = BoxObject("gun", Vec3(1, 2, 3));
  QEN_MeshDummy* dummy = gun->GetCurrentLodMesh()->GetDummy(0);
  Vec3 plain;
  game_.GetDummyPosition(&plain, gun, dummy);
  EXPECT_NEAR(plain.x, 4.0f, 1e-5f);
  EXPECT_NEAR(plain.y, 2.0f, 1e-5f);

  game_.SetObjectViewMatrix(gun, Vec3(0, 0, -10), Vec3(0, 0, 0), Vec3(0, 1, 0));
  EXPECT_TRUE(gun->flags & ACTOR_OWNVIEW);
  ExpectSameMatrix(gun->view, camera_.GetViewMatrix(), "look-at");
  // Its own view equals the scene camera's: camera space and world agree.
  Vec3 seen;
  game_.GetDummyPosition(&seen, gun, dummy);
  EXPECT_NEAR(seen.x, plain.x, 1e-4f);
  EXPECT_NEAR(seen.y, plain.y, 1e-4f);
  EXPECT_NEAR(seen.z, plain.z, 1e-4f);
  // Under an identity camera the point goes through the object's own view.
  camera_.SetViewMatrix(Matrix::Identity());
  game_.GetDummyPosition(&seen, gun, dummy);
  Vec3 expected;
  gun->view.TransformPoint(&expected, plain);
  EXPECT_NEAR(seen.z, expected.z, 1e-4f);
  EXPECT_NEAR(seen.z, 13.0f, 1e-4f);

  game_.SetObjectViewMatrix(gun, Vec3(1, 1, 1), Vec3(1, 1, 1), Vec3(0, 1, 0));
  EXPECT_FALSE(gun->flags & ACTOR_OWNVIEW) << "eye = target: back to world space";
  game_.GetDummyPosition(&seen, gun, dummy);
  EXPECT_NEAR(seen.z, plain.z, 1e-5f);
}

TEST_F(GameSceneObjectsTest, DistancesUseWorldPositions) {
  QEN_SceneObj* parent = NewObject("parent");
  QEN_SceneObj* a = NewObject("a");
  QEN_SceneObj* b = NewObject("b");
  parent->SetPosition(Vec3(3, 0, 0));
  a->SetPosition(Vec3(0, 0, 12));
  parent->AddChild(a, nullptr);
  parent->UpdateWorldMatrix(true);
  b->SetPosition(Vec3(0, 4, 0));
  b->UpdateWorldMatrix(false);
  EXPECT_FLOAT_EQ(game_.ObjectDistance2(a, b), 9 + 16 + 144);
  EXPECT_FLOAT_EQ(game_.ObjectDistance(a, b), 13.0f);
  EXPECT_FLOAT_EQ(game_.ObjectDistanceXY(a, b), 5.0f);
  EXPECT_EQ(game_.ObjectDistance(nullptr, b), 0.0f);
}

}  // namespace

namespace {

// Each LOD that holds a mesh took one scene reference for it and gives one
// back, with its material copies; an object showing another's meshes gives
// back nothing; the table's count and distances stay.
TEST_F(GameSceneObjectsTest, DeleteMeshGivesEachLodsReferenceBackToTheScene) {
  QEN_SceneObj* a = NewObject("a", 3);
  QEN_SceneObj* b = NewObject("b", 1);
  QEN_Mesh* mesh = Load(a, 0, "box.msh", 10.0f);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(Load(a, 2, "box.msh", 30.0f), mesh);
  ASSERT_EQ(Load(b, 0), mesh);
  ASSERT_EQ(scene_->CountMeshes(mesh), 3u);
  const uint32_t materials = render_.CountResources(RENDER_RESOURCE_MATERIAL);
  ASSERT_TRUE(game_.SceneObj_DuplicateMaterials(a, 0));
  ASSERT_EQ(render_.CountResources(RENDER_RESOURCE_MATERIAL), materials + 2);

  a->DeleteMesh(mesh);
  EXPECT_EQ(a->lods_[0].mesh, nullptr);
  EXPECT_EQ(a->lods_[2].mesh, nullptr);
  EXPECT_EQ(a->lods_[0].materials, nullptr);
  EXPECT_EQ(scene_->CountMeshes(mesh), 1u) << "two LODs, two references";
  EXPECT_EQ(render_.CountResources(RENDER_RESOURCE_MATERIAL), materials) << "the copies go back to the renderer";
  EXPECT_EQ(a->lod_count_, 3u);
  EXPECT_EQ(a->lods_[2].distance, 30.0f);
  EXPECT_EQ(b->GetLodMeshAt(0), mesh);

  QEN_SceneObj* shower = NewObject("shower", 0);
  shower->SetReferenceSource(b);
  shower->DeleteMesh(mesh);
  shower->DeleteMeshes();
  EXPECT_EQ(scene_->CountMeshes(mesh), 1u) << "an instance owns no meshes";
  EXPECT_EQ(b->GetLodMeshAt(0), mesh);

  b->DeleteMeshes();
  EXPECT_EQ(b->GetLodMeshAt(0), nullptr);
  EXPECT_EQ(b->lod_count_, 1u);
  EXPECT_EQ(scene_->CountMeshes(mesh), 0u) << "the last reference frees the mesh";
  EXPECT_EQ(scene_->CountMeshes(Load(b, 0)), 1u) << "the file is read anew";
}

// A LOD given another mesh, or none, hands its material copies back to the
// renderer rather than leaving them registered until shut-down.
TEST_F(GameSceneObjectsTest, ReplacingALodsMeshReleasesItsMaterialCopies) {
  QEN_SceneObj* a = NewObject("a", 1);
  // Read once here, so loading it over the LOD below makes no materials.
  ASSERT_NE(Load(NewObject("keeper", 1), 0, "small.msh"), nullptr);
  const char* ways[] = {"set to none", "set to another", "loaded over"};
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(ways[way]);
    QEN_Mesh* mesh = Load(a, 0);
    ASSERT_NE(mesh, nullptr);
    const uint32_t materials = render_.CountResources(RENDER_RESOURCE_MATERIAL);
    ASSERT_TRUE(game_.SceneObj_DuplicateMaterials(a, 0));
    ASSERT_EQ(render_.CountResources(RENDER_RESOURCE_MATERIAL), materials + 2);
    if (way == 2)
      ASSERT_NE(Load(a, 0, "small.msh"), nullptr);
    else
      game_.SetMesh(a, 0, way == 0 ? nullptr : mesh, 5.0f);
    EXPECT_EQ(a->lods_[0].materials, nullptr);
    EXPECT_EQ(render_.CountResources(RENDER_RESOURCE_MATERIAL), materials);
  }
}

}  // namespace
