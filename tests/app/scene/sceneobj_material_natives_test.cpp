// The SceneObj material natives over the game's back ends, on objects that
// share a mesh read from a file: a change to a shared material shows on both
// objects until one has copies, repeated copying leaves no earlier copy
// registered, the lookups use the LODs they should, and the arguments reach
// the back ends in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "api/scene3d/scene_native_host.h"
#include "render/qen_material.h"
#include "render/render_resources.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/script_host.h"
#include "tests/app/scene_object_fixture.h"
#include "tests/scene3d/scene_fixtures.h"
#include "tests/support/native_call.h"
#include "tests/support/null_scene_native_host.h"

void RegisterSceneObjNatives(NativeLibrary* library);

namespace {

std::vector<std::string> g_material_warnings;
void CollectMaterialWarning(QEN_ScriptContext*, const char* text, bool) { g_material_warnings.emplace_back(text); }

// The game's scene native host as far as materials go: each call to the
// game's back end, as the application's host makes it.
class MaterialHost : public NullSceneNativeHost {
 public:
  explicit MaterialHost(GameSceneObjects& game) : game_(game) {}

  bool DuplicateObjectMaterials(QEN_SceneObj* object, int32_t lod) override {
    return game_.SceneObj_DuplicateMaterials(object, lod);
  }
  void SetObjectMaterialTexture(QEN_SceneObj* object, int32_t index, QEN_Texture* texture, int32_t channel,
                                int32_t layer, QEN_ScriptContext* context) override {
    game_.SetMaterialTexture(object, index, texture, channel, layer, context);
  }
  void SetObjectMaterialDiffuseTransform(QEN_SceneObj* object, int32_t index, int32_t layer, const Vec3& translation,
                                         const Vec3& rotation, const Vec3& scale) override {
    game_.SetMaterialDiffuseTransform(object, index, MAP_DI, layer, translation, rotation, scale);
  }
  void SetObjectMaterialColour(QEN_SceneObj* object, int32_t index, MaterialColour which, uint32_t argb) override {
    if (which == MaterialColour::kDiffuse) game_.SetMaterialDiffuseColor(object, index, argb);
    if (which == MaterialColour::kAmbient) game_.SetMaterialAmbientColor(object, index, argb);
    if (which == MaterialColour::kSpecular) game_.SetMaterialSpecularColor(object, index, argb);
  }
  void SetObjectMaterialTwoSided(QEN_SceneObj* object, int32_t index, bool on) override {
    game_.SetMaterialTwoSided(object, index, on);
  }
  void SetObjectMaterialTransparency(QEN_SceneObj* object, int32_t index, float value) override {
    game_.SetMaterialTransparency(object, index, value);
  }

 private:
  GameSceneObjects& game_;
};

class MaterialNatives : public sotest::SceneObjectFixture {
 protected:
  class Call : public kt::NativeArgs<Call> {
   public:
    Call(NativeClass* c, QEN_SceneObj* object) : class_(c) { Handle(object->GetHandle()); }
    Call& Colour(uint32_t argb) {
      New()->SetUInt(argb);
      return *this;
    }
    Call& Bool(bool on) {
      New()->SetBool(on);
      return *this;
    }
    std::string Run(const char* method) {
      for (uint32_t i = 0; i < class_->GetMethodCount(); ++i)
        if (class_->GetMethod(i)->name == method) return kt::DescribeResult(Invoke(class_->GetMethod(i)->callback));
      ADD_FAILURE() << method;
      return "missing";
    }

   private:
    NativeClass* class_;
  };

  void SetUp() override {
    SceneObjectFixture::SetUp();
    g_material_warnings.clear();
    SetScriptErrorReporter(CollectMaterialWarning);
    SetSceneNativeHost(&host_);
    RegisterSceneObjNatives(&library_);
    class_ = library_.FindClass(QEN_String("SceneObj"));
    ASSERT_NE(class_, nullptr);
  }
  void TearDown() override {
    SetSceneNativeHost(nullptr);
    SetScriptErrorReporter(nullptr);
    SceneObjectFixture::TearDown();
  }
  Call On(QEN_SceneObj* object) { return Call(class_, object); }
  QEN_Texture* NewTexture(const char* name) {
    return render_.NewTexture(QEN_String(name), 4, 4, 14, 0, nullptr, gfx::kFmtA8R8G8B8, 0, 0, nullptr, 0);
  }
  size_t MaterialCount() {
    size_t n = 0;
    for (QEN_RenderObject* r : render_.Resources()) n += r->category == RENDER_RESOURCE_MATERIAL;
    return n;
  }

  QEN_Script script_;
  NativeLibrary library_{&script_};
  NativeClass* class_ = nullptr;
  MaterialHost host_{game_};
};

// A colour set through one object shows on the other while they share the
// mesh's materials; after the first gets copies, its changes stay its own.
TEST_F(MaterialNatives, SharedMaterialShowsOnBothUntilDuplicated) {
  QEN_SceneObj* first = NewObject("first");
  QEN_SceneObj* second = NewObject("second");
  ASSERT_NE(Load(first, 0), nullptr);
  ASSERT_NE(Load(second, 0), nullptr);

  On(first).Int(1).Colour(0xFF102030u).Run("SetMaterialDiffuseColor");
  EXPECT_EQ(second->GetLodMaterial(0, 1)->GetDiffuseColor(), 0xFF102030u);

  On(first).Run("DuplicateMaterials");
  QEN_Material* copy = first->GetLodMaterial(0, 1);
  ASSERT_NE(copy, second->GetLodMaterial(0, 1));
  EXPECT_EQ(std::string(copy->name.CStr()), "Blue_copy");
  EXPECT_EQ(copy->GetDiffuseColor(), 0xFF102030u) << "the copy starts as the material was";

  struct Setter {
    const char* method;
    uint32_t (QEN_Material::*read)() const;
  };
  const Setter setters[] = {{"SetMaterialDiffuseColor", &QEN_Material::GetDiffuseColor},
                            {"SetMaterialAmbientColor", &QEN_Material::GetAmbientColor},
                            {"SetMaterialSpecularColor", &QEN_Material::GetSpecularColor}};
  for (const Setter& s : setters) {
    SCOPED_TRACE(s.method);
    const uint32_t before = (second->GetLodMaterial(0, 1)->*s.read)();
    On(first).Int(1).Colour(0xFF405060u).Run(s.method);
    EXPECT_EQ((copy->*s.read)(), 0xFF405060u);
    EXPECT_EQ((second->GetLodMaterial(0, 1)->*s.read)(), before);
  }
  On(first).Int(1).Bool(!copy->twoSided).Run("SetMaterialTwoSided");
  On(first).Int(1).Float(0.75f).Run("SetMaterialTransparency");
  EXPECT_NE(copy->twoSided, second->GetLodMaterial(0, 1)->twoSided);
  EXPECT_EQ(copy->alpha, 0.75f);
  EXPECT_NE(second->GetLodMaterial(0, 1)->alpha, 0.75f);
}

// Copying again drops the LOD's earlier copies from the renderer too, and
// with them the texture references they held.
TEST_F(MaterialNatives, DuplicatingAgainReleasesTheEarlierCopies) {
  QEN_SceneObj* hero = NewObject("hero", 2);
  ASSERT_NE(Load(hero, 0), nullptr);
  ASSERT_NE(Load(hero, 1, "small.msh"), nullptr);
  QEN_Texture* texture = NewTexture("skin");
  ASSERT_NE(texture, nullptr);
  On(hero).Int(0).Handle(texture->handle).Run("SetMaterialTexture");
  const size_t materials = MaterialCount();
  const int32_t refs = texture->refCount;

  On(hero).Run("DuplicateMaterials");
  EXPECT_EQ(MaterialCount(), materials + 4) << "two materials for each of two LODs";
  EXPECT_EQ(texture->refCount, refs + 2) << "material 0 of each LOD holds it";
  for (int round = 0; round < 3; ++round) {
    On(hero).Int(-1).Run("DuplicateMaterials");
    On(hero).Int(0).Run("DuplicateMaterials");
  }
  EXPECT_EQ(MaterialCount(), materials + 4);
  EXPECT_EQ(texture->refCount, refs + 2);

  // A LOD past the table is logged and leaves the copies.
  QEN_Material* copy = hero->GetLodMaterial(1, 0);
  kt::LogCapture log;
  On(hero).Int(2).Run("DuplicateMaterials");
  EXPECT_TRUE(log.Contains("Game::SceneObj_DuplicateMaterials -> Actor hero has no LOD number (2) defined"));
  EXPECT_EQ(hero->GetLodMaterial(1, 0), copy);
  EXPECT_EQ(MaterialCount(), materials + 4);
  render_.ReleaseResource(texture);
}

// FindMaterial searches LOD 0's mesh, GetNumMaterials counts the current one's.
TEST_F(MaterialNatives, LookupsUseTheirOwnLods) {
  QEN_SceneObj* hero = NewObject("hero", 3);
  // LOD 1 carries a one-material model.
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1}, white[4] = {1, 1, 1, 1};
  WriteFile("plain.msh", s3files::FixtureBox(lo, hi, white, ""));
  ASSERT_NE(Load(hero, 0), nullptr);
  ASSERT_NE(Load(hero, 1, "plain.msh"), nullptr);
  hero->current_lod_ = 1;
  EXPECT_EQ(On(hero).Text("BLUE").Run("FindMaterial"), "int:1");
  EXPECT_EQ(On(hero).Text("mat").Run("FindMaterial"), "int:-1") << "LOD 1's material is not searched";
  EXPECT_EQ(On(hero).Run("GetNumMaterials"), "int:1");
  hero->current_lod_ = 0;
  EXPECT_EQ(On(hero).Run("GetNumMaterials"), "int:2");
  hero->current_lod_ = 2;
  EXPECT_EQ(On(hero).Run("GetNumMaterials"), "int:0") << "no mesh";

  QEN_SceneObj* bare = NewObject("bare", 1);
  EXPECT_EQ(On(bare).Text("Blue").Run("FindMaterial"), "int:-1");
  EXPECT_EQ(On(bare).Run("GetNumMaterials"), "int:0");
}

// The transform's arguments come as translation, rotation, scale; with
// nothing to move, turn or scale the matrix is the identity, and the layer
// counts as transformed all the same.
TEST_F(MaterialNatives, DiffuseTransformTakesItsArgumentsInOrder) {
  QEN_SceneObj* hero = NewObject("hero");
  QEN_Mesh* mesh = Load(hero, 0);
  ASSERT_NE(mesh, nullptr);
  const QEN_MaterialMap& map = mesh->materials[1]->stages[MAP_DI][0];
  auto transform = [&](float tx, float rz, float sx) {
    On(hero).Int(1).Int(0).Float(tx).Float(0).Float(0).Float(0).Float(0).Float(rz).Float(sx).Float(1).Float(1).Run(
        "SetMaterialDiffuseTransform");
  };
  transform(0, 0, 1);
  EXPECT_EQ(map.flags & 1u, 1u);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(map.matrix.m[r][c], r == c ? 1.0f : 0.0f, 1e-6f) << r << "," << c;

  // (1, 0, 0) doubled, a quarter turn about z to (0, 2, 0), then moved by 5 in x.
  transform(5, 1.5707964f, 2);
  Vec3 p;
  map.matrix.TransformPoint(&p, Vec3(1, 0, 0));
  EXPECT_NEAR(p.x, 5.0f, 1e-4f);
  EXPECT_NEAR(std::abs(p.y), 2.0f, 1e-4f);
  EXPECT_NEAR(p.z, 0.0f, 1e-4f);
  EXPECT_EQ(mesh->materials[0]->stages[MAP_DI][0].flags & 1u, 0u) << "another material";
}

// The texture goes to the diffuse channel's first layer unless told
// otherwise; a handle that is no texture changes nothing.
TEST_F(MaterialNatives, SetMaterialTextureDefaultsAndRefusals) {
  QEN_SceneObj* hero = NewObject("hero", 2);
  QEN_Mesh* mesh = Load(hero, 0);
  ASSERT_NE(mesh, nullptr);
  QEN_Texture* texture = NewTexture("skin");
  ASSERT_NE(texture, nullptr);
  On(hero).Int(1).Handle(texture->handle).Run("SetMaterialTexture");
  EXPECT_EQ(mesh->materials[1]->stages[MAP_DI][0].texture, texture);
  EXPECT_EQ(g_material_warnings, std::vector<std::string>{"SceneObj has not material for Lod:1 Id:1"});

  g_material_warnings.clear();
  On(hero).Int(1).Handle(texture->handle).Int(MAP_DI).Int(1).Run("SetMaterialTexture");
  EXPECT_EQ(g_material_warnings,
            (std::vector<std::string>{"Level Id=1 wrong", "SceneObj has not material for Lod:1 Id:1"}));

  g_material_warnings.clear();
  QEN_Texture* other = NewTexture("other");
  const EngineHandle stale = other->handle;
  render_.ReleaseResource(other);
  On(hero).Int(1).Handle(stale).Run("SetMaterialTexture");
  EXPECT_EQ(mesh->materials[1]->stages[MAP_DI][0].texture, texture) << "a stale handle clears nothing";
  EXPECT_EQ(g_material_warnings, std::vector<std::string>{"Texture is Bad Pointer"});

  On(hero).Int(1).Handle(0).Run("SetMaterialTexture");
  EXPECT_EQ(mesh->materials[1]->stages[MAP_DI][0].texture, nullptr) << "the null handle clears";
  render_.ReleaseResource(texture);
}

}  // namespace
