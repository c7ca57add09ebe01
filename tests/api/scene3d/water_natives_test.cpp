// The Sprite3D and Water classes on real objects of a scene drawn by the
// reference device: their records and the copies of the SceneObj methods,
// the calls each argument count reaches, the water surface's textures,
// texture transforms, scales, drops and heights, and the queued draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/scene3d/scene_native_host.h"
#include "foundation/core/handle_table.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/scalar_helpers.h"
#include "render/qen_material.h"
#include "render/render_op.h"
#include "scene3d/scene.h"
#include "scene3d/scene_sprite3d.h"
#include "scene3d/scene_water.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/native_call.h"

void RegisterSceneObjNatives(NativeLibrary* library);
void RegisterSprite3DNatives(NativeLibrary* library);
void RegisterWaterNatives(NativeLibrary* library);

namespace {

std::vector<std::string> g_water_reports;
void CollectWaterReports(QEN_ScriptContext*, const char* text, bool) { g_water_reports.push_back(text); }

// A call of a library function, found by name and argument count as a
// compiled call finds it.
class LibraryCall : public kt::NativeArgs<LibraryCall> {
 public:
  explicit LibraryCall(NativeLibrary* library) : library_(library) {}
  LibraryCall(NativeLibrary* library, EngineHandle object) : library_(library) { Handle(object); }
  LibraryCall& Floats(std::initializer_list<float> values) {
    for (float f : values) Float(f);
    return *this;
  }
  std::string Run(const char* name) {
    NativeFunction* f = library_->FindFunction(QEN_String(name), static_cast<int32_t>(count_));
    if (!f || !f->GetCallback()) {
      ADD_FAILURE() << name << " with " << count_;
      return "missing";
    }
    return kt::DescribeResult(Invoke(f->GetCallback()));
  }
  LibraryCall& Handle(EngineHandle h) {
    ++count_;
    return kt::NativeArgs<LibraryCall>::Handle(h);
  }
  LibraryCall& Float(float x) {
    ++count_;
    return kt::NativeArgs<LibraryCall>::Float(x);
  }
  LibraryCall& Int(int32_t n) {
    ++count_;
    return kt::NativeArgs<LibraryCall>::Int(n);
  }

 private:
  NativeLibrary* library_;
  uint32_t count_ = 0;
};

class WaterNatives : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    g_water_reports.clear();
    SetScriptErrorReporter(CollectWaterReports);
    RegisterSceneObjNatives(&library_);
    RegisterSprite3DNatives(&library_);
    RegisterWaterNatives(&library_);
    scene_ = std::make_unique<Scene>(Vec3(100, 100, 100));
    scene_->Init(QEN_String("pond"), QEN_String(""), nullptr, &render, nullptr, nullptr);
    // A 200 x 100 pond over an 8 x 8 grid: each cell is 25 x 12.5.
    water_ = new SceneWater(scene_.get());
    water_->name_ = QEN_String("pond");
    water_->SetBBox(Vec3(-100, -50, 0), Vec3(100, 50, 1));
    water_->surface_ = std::make_unique<WaterSurface>();
    ASSERT_TRUE(water_->surface_->Init(&render, 200, 100, 0, 3));
    scene_->AttachObject(water_);
    sprite_ = new SceneSprite3D(scene_.get());
    sprite_->name_ = QEN_String("flag");
    scene_->AttachObject(sprite_);
    plain_ = new QEN_SceneObj(scene_.get());
    scene_->AttachObject(plain_);
  }
  void TearDown() override {
    scene_.reset();
    for (QEN_Texture* t : textures_) render.ReleaseResource(t);
    render.ReleaseAllResources();
    SetScriptErrorReporter(nullptr);
  }
  LibraryCall Call() { return LibraryCall(&library_); }
  LibraryCall OnWater() { return LibraryCall(&library_, water_->GetHandle()); }
  QEN_Texture* NewTexture(const char* name) {
    auto* t = new QEN_Texture();
    render.RegisterResource(name, t, RENDER_RESOURCE_TEXTURE);
    textures_.push_back(t);
    return t;
  }
  WaterSurface& Surface() { return *water_->surface_; }
  QEN_MaterialMap& Map(int stage, size_t entry = 0) { return Surface().material_->stages[stage][entry]; }

  QEN_Script script_;
  NativeLibrary library_{&script_};
  std::unique_ptr<Scene> scene_;
  SceneWater* water_ = nullptr;
  SceneSprite3D* sprite_ = nullptr;
  QEN_SceneObj* plain_ = nullptr;
  std::vector<QEN_Texture*> textures_;
};

NativeCallback SceneObjMethod(NativeLibrary& library, const char* name) {
  NativeClass* base = library.FindClass(QEN_String("SceneObj"));
  for (uint32_t i = 0; base && i < base->GetMethodCount(); ++i)
    if (base->GetMethod(i)->name == name) return base->GetMethod(i)->callback;
  return nullptr;
}

TEST_F(WaterNatives, SpriteClassHasItsOwnMethodsBeforeTheCopiesAndFiveProperties) {
  NativeClass* sprite = library_.FindClass(QEN_String("Sprite3D"));
  NativeClass* base = library_.FindClass(QEN_String("SceneObj"));
  ASSERT_NE(sprite, nullptr);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(sprite->GetClassId(), 10);
  EXPECT_TRUE(sprite->GetDescription().IsEmpty());
  ASSERT_EQ(sprite->GetBaseCount(), 1u);
  EXPECT_EQ(sprite->GetBase(0), base);
  ASSERT_EQ(sprite->GetMethodCount(), 10 + base->GetMethodCount());
  const char* own[] = {"SetColor", "GetColor", "SetTexture", "GetTexture", "SetAngle",
                       "GetAngle", "SetWidth", "GetWidth",   "SetHeight",  "GetHeight"};
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(std::string(sprite->GetMethod(i)->name.CStr()), own[i]);
  for (uint32_t i = 0; i < base->GetMethodCount(); ++i)
    EXPECT_EQ(sprite->GetMethod(10 + i)->callback, base->GetMethod(i)->callback);
  ASSERT_EQ(sprite->GetPropertyCount(), 5u);
  const char* properties[][3] = {{"color", "SetColor", "GetColor"},
                                 {"texture", "SetTexture", "GetTexture"},
                                 {"angle", "SetAngle", "GetAngle"},
                                 {"width", "SetWidth", "GetWidth"},
                                 {"height", "SetHeight", "GetHeight"}};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(std::string(sprite->GetProperty(i)->name.CStr()), properties[i][0]);
    EXPECT_EQ(std::string(sprite->GetProperty(i)->setter.CStr()), properties[i][1]);
    EXPECT_EQ(std::string(sprite->GetProperty(i)->getter.CStr()), properties[i][2]);
  }
}

TEST_F(WaterNatives, WaterClassHasTheCopiesBeforeItsNineMethodsAndNoProperties) {
  NativeClass* water = library_.FindClass(QEN_String("Water"));
  NativeClass* base = library_.FindClass(QEN_String("SceneObj"));
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->GetClassId(), 11);
  EXPECT_EQ(water->GetPropertyCount(), 0u);
  const uint32_t copies = base->GetMethodCount();
  ASSERT_EQ(water->GetMethodCount(), copies + 9);
  for (uint32_t i = 0; i < copies; ++i) EXPECT_EQ(water->GetMethod(i)->callback, base->GetMethod(i)->callback);
  struct Row {
    const char* name;
    uint32_t min, max;
    int32_t type;
  };
  const Row rows[] = {
      {"SetUVMatrix", 10, 12, TYPE_VOID}, {"SetUVScale", 3, 3, TYPE_VOID},       {"SetModifyUV", 2, 2, TYPE_VOID},
      {"SetTexture", 2, 6, TYPE_VOID},    {"GetHeight", 4, 4, TYPE_FLOAT},       {"DoDrop", 5, 5, TYPE_VOID},
      {"DoRandomDrop", 2, 2, TYPE_VOID},  {"SetSpecularColor", 2, 2, TYPE_VOID}, {"Draw", 1, 1, TYPE_VOID}};
  for (uint32_t i = 0; i < 9; ++i) {
    const NativeMethod* m = water->GetMethod(copies + i);
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(std::string(m->name.CStr()), rows[i].name);
    EXPECT_EQ(m->min_args, rows[i].min);
    EXPECT_EQ(m->max_args, rows[i].max);
    EXPECT_EQ(m->return_type.type_code, rows[i].type);
  }
}

// The own entries of the two angle names come first: two arguments and a
// lookup by name alone reach the sprite's angle, four the object's rotation.
TEST_F(WaterNatives, SpriteAngleNamesReachOwnOrBaseByArgumentCount) {
  NativeCallback base_set = SceneObjMethod(library_, "SetAngle");
  NativeCallback base_get = SceneObjMethod(library_, "GetAngle");
  ASSERT_NE(base_set, nullptr);
  ASSERT_NE(base_get, nullptr);
  const QEN_String set("Sprite3D_SetAngle"), get("Sprite3D_GetAngle");
  EXPECT_NE(library_.FindFunction(set, 2)->GetCallback(), base_set);
  EXPECT_EQ(library_.FindFunction(set, -1), library_.FindFunction(set, 2));
  EXPECT_EQ(library_.FindFunction(set, 4)->GetCallback(), base_set);
  EXPECT_NE(library_.FindFunction(get, 1)->GetCallback(), base_get);

  Call().Handle(sprite_->GetHandle()).Float(0.5f).Run("Sprite3D_SetAngle");
  EXPECT_EQ(sprite_->angle_, 0.5f);
  const float turned_before = sprite_->rotation_.y;
  Call().Handle(sprite_->GetHandle()).Floats({0, 1.5f, 0}).Run("Sprite3D_SetAngle");
  EXPECT_EQ(sprite_->angle_, 0.5f);
  EXPECT_NE(sprite_->rotation_.y, turned_before);
  EXPECT_EQ(Call().Handle(sprite_->GetHandle()).Run("Sprite3D_GetAngle"), "float:0.500000");
}

TEST_F(WaterNatives, OwnMethodsRefuseWhatIsNotTheirKind) {
  struct Case {
    const char* native;
    EngineHandle handle;
    const char* report;
  };
  const Case cases[] = {
      {"Sprite3D_GetWidth", water_->GetHandle(), "Sprite3D is Bad Pointer"},
      {"Sprite3D_GetWidth", plain_->GetHandle(), "Sprite3D is Bad Pointer"},
      {"Sprite3D_GetWidth", 0, "Sprite3D is Bad Pointer"},
      {"Water_Draw", sprite_->GetHandle(), "Water is Bad Pointer"},
      {"Water_Draw", plain_->GetHandle(), "Water is Bad Pointer"},
      {"Water_Draw", scene_->GetHandle(), "Water is Bad Pointer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.native);
    g_water_reports.clear();
    Call().Handle(c.handle).Run(c.native);
    ASSERT_EQ(g_water_reports.size(), 1u);
    EXPECT_EQ(g_water_reports[0], c.report);
  }
  // The inherited names take the object whatever its class.
  g_water_reports.clear();
  EXPECT_EQ(Call().Handle(water_->GetHandle()).Run("Sprite3D_GetClassID"), "int:0");
  EXPECT_TRUE(g_water_reports.empty());
}

TEST_F(WaterNatives, SpriteTextureIsStoredWithoutReferences) {
  QEN_Texture* t = NewTexture("flag.png");
  EXPECT_EQ(Call().Handle(sprite_->GetHandle()).Run("Sprite3D_GetTexture"), "handle:0");
  Call().Handle(sprite_->GetHandle()).Handle(HandleOf(t)).Run("Sprite3D_SetTexture");
  EXPECT_EQ(sprite_->texture_, t);
  EXPECT_EQ(t->refCount, 1);
  EXPECT_EQ(Call().Handle(sprite_->GetHandle()).Run("Sprite3D_GetTexture"), "handle:" + std::to_string(HandleOf(t)));
  // A handle that is no texture leaves the sprite without one.
  Call().Handle(sprite_->GetHandle()).Handle(water_->GetHandle()).Run("Sprite3D_SetTexture");
  EXPECT_EQ(sprite_->texture_, nullptr);
  EXPECT_EQ(t->refCount, 1);
}

TEST_F(WaterNatives, SetTextureDefaultsToTheDiffuseEntryWrappedAndReleasesTheOldOnce) {
  QEN_Texture* first = NewTexture("first.png");
  QEN_Texture* second = NewTexture("second.png");
  EXPECT_EQ(first->addressU, 3u);
  OnWater().Handle(HandleOf(first)).Run("Water_SetTexture");
  EXPECT_EQ(Map(MAP_DI).texture, first);
  EXPECT_EQ(first->refCount, 2);
  EXPECT_EQ(first->addressU, 1u);
  EXPECT_EQ(first->addressV, 1u);
  // Three arguments: entry 0 of the stage named.
  OnWater().Handle(HandleOf(second)).Int(MAP_RL).Run("Water_SetTexture");
  EXPECT_EQ(Map(MAP_RL).texture, second);
  EXPECT_EQ(second->refCount, 2);
  // A second texture in the same entry releases the first once.
  OnWater().Handle(HandleOf(second)).Int(MAP_DI).Int(0).Int(2).Int(3).Run("Water_SetTexture");
  EXPECT_EQ(Map(MAP_DI).texture, second);
  EXPECT_EQ(first->refCount, 1);
  EXPECT_EQ(second->refCount, 3);
  EXPECT_EQ(second->addressU, 2u);
  EXPECT_EQ(second->addressV, 3u);
  // A null texture releases the old one and takes nothing.
  OnWater().Handle(0).Int(MAP_DI).Run("Water_SetTexture");
  EXPECT_EQ(Map(MAP_DI).texture, nullptr);
  EXPECT_EQ(second->refCount, 2);
}

TEST_F(WaterNatives, SetTextureOutOfRangeOrWithoutATextureChangesNothing) {
  QEN_Texture* t = NewTexture("t.png");
  struct Case {
    int32_t stage, entry;
  };
  for (const Case c : {Case{12, 0}, Case{-1, 0}, Case{MAP_DI, 1}, Case{MAP_SP, 0}, Case{MAP_DI, -1}}) {
    SCOPED_TRACE(std::to_string(c.stage) + "," + std::to_string(c.entry));
    OnWater().Handle(HandleOf(t)).Int(c.stage).Int(c.entry).Run("Water_SetTexture");
    EXPECT_EQ(t->refCount, 1);
    EXPECT_EQ(t->addressU, 3u);
  }
  EXPECT_EQ(Map(MAP_DI).texture, nullptr);
  EXPECT_EQ(Map(MAP_RL).texture, nullptr);
  OnWater().Handle(HandleOf(t)).Run("Water_SetTexture");
  OnWater().Handle(water_->GetHandle()).Run("Water_SetTexture");
  EXPECT_EQ(Map(MAP_DI).texture, t);
  EXPECT_EQ(t->refCount, 2);
}

TEST_F(WaterNatives, UVMatrixScalesRotatesThenTranslatesAndMissingScalesAreOne) {
  // Scale (2, 3), then translation (0.5, 0.25): (1, 1) goes to (2.5, 3.25).
  OnWater().Int(MAP_DI).Int(0).Floats({0.5f, 0.25f, 0, 0, 0, 0, 2, 3, 1}).Run("Water_SetUVMatrix");
  Vec3 p;
  Map(MAP_DI).matrix.TransformPoint(&p, Vec3(1, 1, 0));
  EXPECT_FLOAT_EQ(p.x, 2.5f);
  EXPECT_FLOAT_EQ(p.y, 3.25f);
  EXPECT_EQ(Map(MAP_DI).flags & 1u, 1u);
  // Ten arguments: the x scale only; a quarter turn about z after it.
  OnWater().Int(MAP_RL).Int(0).Floats({0, 0, 0, 0, 0, 1.5707964f, 4}).Run("Water_SetUVMatrix");
  Map(MAP_RL).matrix.TransformPoint(&p, Vec3(1, 0, 0));
  EXPECT_NEAR(std::fabs(p.y), 4.0f, 1e-5f);
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);
  Map(MAP_RL).matrix.TransformPoint(&p, Vec3(0, 1, 0));
  EXPECT_NEAR(std::fabs(p.x), 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 0.0f, 1e-5f);
  EXPECT_EQ(Map(MAP_RL).flags & 1u, 1u);
  // Eleven: x and y scales, z stays 1.
  OnWater().Int(MAP_DI).Int(0).Floats({0, 0, 0, 0, 0, 0, 2, 5}).Run("Water_SetUVMatrix");
  Map(MAP_DI).matrix.TransformPoint(&p, Vec3(1, 1, 1));
  EXPECT_FLOAT_EQ(p.x, 2.0f);
  EXPECT_FLOAT_EQ(p.y, 5.0f);
  EXPECT_FLOAT_EQ(p.z, 1.0f);
  // Outside the stages or entries nothing changes.
  const Matrix kept = Map(MAP_DI).matrix;
  OnWater().Int(MAP_DI).Int(1).Floats({9, 9, 9, 0, 0, 0, 1, 1, 1}).Run("Water_SetUVMatrix");
  OnWater().Int(12).Int(0).Floats({9, 9, 9, 0, 0, 0, 1, 1, 1}).Run("Water_SetUVMatrix");
  EXPECT_EQ(std::memcmp(&kept, &Map(MAP_DI).matrix, sizeof kept), 0);
}

TEST_F(WaterNatives, UVScaleModifyUVAndSpecularColour) {
  OnWater().Floats({1, 1}).Run("Water_SetUVScale");
  EXPECT_FLOAT_EQ(Surface().u_scale_, 0.005f);
  EXPECT_FLOAT_EQ(Surface().v_scale_, 0.01f);
  OnWater().Floats({2, 2}).Run("Water_SetUVScale");
  EXPECT_FLOAT_EQ(Surface().u_scale_, 0.01f);
  EXPECT_FLOAT_EQ(Surface().v_scale_, 0.02f);
  EXPECT_EQ(Surface().refraction_on_, 1);
  OnWater().Int(0).Run("Water_SetModifyUV");
  EXPECT_EQ(Surface().refraction_on_, 0);
  OnWater().Int(7).Run("Water_SetModifyUV");
  EXPECT_EQ(Surface().refraction_on_, 1);
  EXPECT_EQ(Surface().material_->GetSpecularColor(), 0xFF373737u);
  OnWater().Int(static_cast<int32_t>(0x80FF3300u)).Run("Water_SetSpecularColor");
  const gfx::ColorValue c = Surface().material_->GetSpecular();
  EXPECT_FLOAT_EQ(c.a, 128 / 255.0f);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.g, 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(c.b, 0.0f);
}

// Cell (5, 5) of the 8 x 8 grid lies under (37.5, 18.75) in the object's
// space: 5.5 cells of 25 from -100 and 5.5 of 12.5 from -50.
TEST_F(WaterNatives, DropDisturbsTheCellBeneathWithAFixedStrength) {
  water_->position_ = Vec3(1000, -20, 3);
  water_->UpdateWorldMatrix(false);
  EXPECT_EQ(OnWater().Floats({1037.5f, -1.25f, 3}).Run("Water_GetHeight"), "float:0.000000");
  OnWater().Floats({1037.5f, -1.25f, 50, 0}).Run("Water_DoDrop");
  const WaterSurface& s = Surface();
  EXPECT_EQ(s.wave_speed_, 0.25f) << "a drop leaves the simulation's speed";
  EXPECT_EQ(s.GetVelocity(5, 5), -25.0f);
  for (auto [x, y] : {std::pair{6, 5}, {4, 5}, {5, 6}, {5, 4}}) EXPECT_EQ(s.GetVelocity(x, y), -12.5f);
  for (auto [x, y] : {std::pair{6, 6}, {4, 4}, {4, 6}, {6, 4}}) EXPECT_EQ(s.GetVelocity(x, y), -6.25f);
  EXPECT_EQ(s.GetVelocity(7, 5), 0.0f);
  EXPECT_EQ(s.GetVelocity(5, 3), 0.0f);
  // Strength 100 adds exactly the same again.
  OnWater().Floats({1037.5f, -1.25f, 0, 100}).Run("Water_DoDrop");
  EXPECT_EQ(s.GetVelocity(5, 5), -50.0f);
  EXPECT_EQ(s.GetVelocity(6, 6), -12.5f);
}

TEST_F(WaterNatives, PointsOutsideTheBoxWrapAndUnusablePointsGiveCellZero) {
  struct Case {
    Vec3 point;
    uint32_t x, y;
  };
  const float nan = std::nanf(""), inf = INFINITY;
  const Case cases[] = {
      {Vec3(-100, -50, 0), 0, 0},        {Vec3(99.9f, 49.9f, 0), 7, 7},   {Vec3(100, 50, 0), 0, 0},
      {Vec3(-112.5f, -56.25f, 0), 7, 7}, {Vec3(237.5f, 18.75f, 0), 5, 5}, {Vec3(-5e9f, 3e9f, 0), 0, 0},
      {Vec3(nan, 18.75f, 0), 0, 0},      {Vec3(inf, -inf, 0), 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t x = 99, y = 99;
    water_->PointToCell(c.point, &x, &y);
    EXPECT_EQ(x, c.x) << c.point.x << "," << c.point.y;
    EXPECT_EQ(y, c.y) << c.point.x << "," << c.point.y;
  }
  // A box without extent has no cells to choose from.
  water_->SetBBox(Vec3(5, 5, 0), Vec3(5, 5, 0));
  uint32_t x = 99, y = 99;
  water_->PointToCell(Vec3(7, 3, 0), &x, &y);
  EXPECT_EQ(x, 0u);
  EXPECT_EQ(y, 0u);
  OnWater().Floats({7, 3, 0, 1}).Run("Water_DoDrop");
  EXPECT_EQ(Surface().GetVelocity(0, 0), -25.0f);
  EXPECT_EQ(Surface().GetVelocity(7, 7), -6.25f);
}

TEST_F(WaterNatives, RandomDropUsesTheEnginesGenerator) {
  RandomSeed(7);
  const uint32_t x = static_cast<uint32_t>(RandomDraw()) & 7, y = static_cast<uint32_t>(RandomDraw()) & 7;
  RandomSeed(7);
  OnWater().Float(0).Run("Water_DoRandomDrop");
  EXPECT_EQ(Surface().GetVelocity(x, y), -25.0f);
  EXPECT_EQ(Surface().GetVelocity(x + 1, y + 1), -6.25f);
}

// Every call queues one draw of the surface, and the scene's own draw of the
// object queues another: the device draws the strip once for each.
TEST_F(WaterNatives, DrawQueuesTheSurfaceOnEveryCall) {
  IdentityCamera();
  const uint64_t before = Calls(gfx::Call::DrawIndexedPrimitive);
  ASSERT_TRUE(render.BeginScene());
  OnWater().Run("Water_Draw");
  OnWater().Run("Water_Draw");
  water_->Draw();
  render.EndScene(true, true, true);
  EXPECT_EQ(Calls(gfx::Call::DrawIndexedPrimitive) - before, 3u);
}

}  // namespace
