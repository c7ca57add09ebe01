// The SceneObj class on real scenes and objects: its record as scripts and
// derived classes see it, paths through children, the parent and its dummy,
// draw settings passed to children, LOD meshes, instances, deletion that
// respects the lists holding an object, handles that do not resolve, FX
// settings handed down to descendants and LODs without a mesh.
#include "api/scene3d/sceneobj_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "api/scene3d/scene_native_host.h"
#include "render/qen_material.h"
#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/scene_fixtures.h"
#include "tests/support/native_call.h"
#include "tests/support/null_scene_native_host.h"
#include "tests/support/test_support.h"

void RegisterSceneObjNatives(NativeLibrary* library);

namespace sceneobj_test {

std::vector<std::string> g_sceneobj_reports;
void CollectSceneObjReports(QEN_ScriptContext*, const char* text, bool) { g_sceneobj_reports.push_back(text); }

// The game's scene list: only finding scenes by name matters here.
class NamedScenes : public NullSceneNativeHost {
 public:
  Scene* FindScene(const QEN_String& name) override {
    for (Scene* s : scenes)
      if (s->GetName().CompareNoCase(name) == 0) return s;
    return nullptr;
  }
  std::vector<Scene*> scenes;
};

// The game's LOD back ends as complements use them: a fresh table of the
// count asked, then one entry's mesh and distance.
class LodTables : public NamedScenes {
 public:
  void SetNumLods(QEN_SceneObj* o, int32_t count) override {
    delete[] o->lods_;
    o->lods_ = count > 0 ? new ActorLod[count] : nullptr;
    o->lod_count_ = count > 0 ? static_cast<uint32_t>(count) : 0;
  }
  void SetMesh(QEN_SceneObj* o, int32_t lod, QEN_Mesh* mesh, float distance) override {
    if (lod < 0 || static_cast<uint32_t>(lod) >= o->lod_count_) return;
    o->lods_[lod].mesh = mesh;
    o->lods_[lod].distance = distance;
  }
};

QEN_MeshDummy* NewDummy(const char* name, int32_t bone) {
  auto* d = new QEN_MeshDummy();
  d->name = QEN_String(name);
  d->bone = bone;
  return d;
}

// Records the switches its box was recomputed with.
class BoxSpy : public QEN_SceneObj {
 public:
  using QEN_SceneObj::QEN_SceneObj;
  void CalculateBBox(bool all_lods, bool all_kinematics) override {
    calls.push_back(std::string(all_lods ? "lods" : "lod0") + (all_kinematics ? "+kins" : "+kin0"));
  }
  std::vector<std::string> calls;
};

class SceneObjNatives : public testing::Test {
 protected:
  class Call : public kt::NativeArgs<Call> {
   public:
    explicit Call(NativeClass* c) : class_(c) {}
    Call(NativeClass* c, EngineHandle object) : class_(c) { Handle(object); }
    Call(NativeClass* c, const char* path) : class_(c) { Text(path); }
    Call& Number(uint32_t n) {
      New()->SetUInt(n);
      return *this;
    }
    std::string Run(const char* method) {
      for (uint32_t i = 0; i < class_->GetMethodCount(); ++i)
        if (class_->GetMethod(i)->name == method) return kt::DescribeResult(Invoke(class_->GetMethod(i)->callback));
      ADD_FAILURE() << method;
      return "missing";
    }

    // The floats of a list result.
    std::vector<float> RunFloats(const char* method) {
      std::vector<float> values;
      for (uint32_t i = 0; i < class_->GetMethodCount(); ++i) {
        if (class_->GetMethod(i)->name != method) continue;
        QEN_ScriptValue* result = Invoke(class_->GetMethod(i)->callback);
        const QEN_ScriptList* list = result ? result->GetList() : nullptr;
        for (uint32_t j = 0; list && j < list->GetCount(); ++j) values.push_back(list->GetValue(j)->GetFloat());
        if (result) ReleaseScriptValue(result);
        return values;
      }
      ADD_FAILURE() << method;
      return values;
    }

   private:
    NativeClass* class_;
  };

  void SetUp() override {
    g_sceneobj_reports.clear();
    SetScriptErrorReporter(CollectSceneObjReports);
    SetSceneNativeHost(&host_);
    RegisterSceneObjNatives(&library_);
    class_ = library_.FindClass(QEN_String("SceneObj"));
    ASSERT_NE(class_, nullptr);
  }
  void TearDown() override {
    for (Scene* s : host_.scenes) delete s;
    SetSceneNativeHost(nullptr);
    SetScriptErrorReporter(nullptr);
  }
  Scene* NewScene(const char* name) {
    auto* s = new Scene(Vec3(100, 100, 100));
    s->Init(QEN_String(name), QEN_String("scenes/"), nullptr, nullptr, nullptr, nullptr);
    host_.scenes.push_back(s);
    return s;
  }
  template <class T = QEN_SceneObj>
  T* NewObject(Scene* s, const char* name, Vec3 at = Vec3(0, 0, 0)) {
    auto* o = new T(s);
    o->name_ = QEN_String(name);
    o->position_ = at;
    s->AttachObject(o);
    return o;
  }
  Call On(EngineHandle h) { return Call(class_, h); }
  Call On(const char* path) { return Call(class_, path); }
  static std::string HandleOfObject(const QEN_SceneObj* o) { return "handle:" + std::to_string(o->GetHandle()); }

  QEN_Script script_;
  NativeLibrary library_{&script_};
  NativeClass* class_ = nullptr;
  NamedScenes host_;
};

TEST_F(SceneObjNatives, ClassRecordHoldsItsMethodsWithTheirRangesAndTypes) {
  struct Row {
    const char* name;
    uint32_t min, max;
    int32_t type;
  };
  const Row rows[] = {
      {"Delete", 1, 1, TYPE_VOID},
      {"IsDeleted", 1, 1, TYPE_INT},
      {"IsInstance", 1, 1, TYPE_INT},
      {"GetMesh", 2, 2, TYPE_POINTER},
      {"SetMotionBlur", 4, 4, TYPE_VOID},
      {"GetScriptStateName", 1, 1, TYPE_STRING},
      {"GetScriptName", 1, 1, TYPE_STRING},
      {"GetScriptNumProperties", 1, 1, TYPE_UINT},
      {"GetScriptProperty", 2, 2, TYPE_LIST_VALUES},
      {"GetService", 1, 1, TYPE_POINTER},
      {"CalculateBBox", 1, 3, TYPE_VOID},
      {"GetParent", 1, 1, TYPE_POINTER},
      {"GetParentDummy", 1, 1, TYPE_INT},
      {"Distance", 2, 2, TYPE_FLOAT},
      {"Distance2", 2, 2, TYPE_FLOAT},
      {"DistanceXY", 2, 2, TYPE_FLOAT},
      {"SetFrameSkip", 2, 2, TYPE_VOID},
      {"GetFrameSkip", 1, 1, TYPE_INT},
      {"SetAlphaRef", 2, 2, TYPE_VOID},
      {"SetStop", 2, 2, TYPE_VOID},
      {"GetStop", 1, 1, TYPE_INT},
      {"SetScene", 2, 2, TYPE_VOID},
      {"GetScene", 1, 1, TYPE_POINTER},
      {"Stop", 1, 1, TYPE_VOID},
      {"Continue", 1, 1, TYPE_VOID},
      {"IsStopped", 1, 1, TYPE_INT},
      {"SetVisible", 2, 2, TYPE_VOID},
      {"GetVisible", 1, 2, TYPE_INT},
      {"SetClipping", 2, 2, TYPE_VOID},
      {"GetClipping", 1, 1, TYPE_INT},
      {"SetClippingPlane", 2, 2, TYPE_VOID},
      {"GetClippingPlane", 1, 1, TYPE_INT},
      {"SetLighting", 2, 2, TYPE_VOID},
      {"GetLighting", 1, 1, TYPE_INT},
      {"SetFogging", 2, 2, TYPE_VOID},
      {"GetFogging", 1, 1, TYPE_INT},
      {"SetPriority", 2, 2, TYPE_VOID},
      {"GetPriority", 1, 1, TYPE_INT},
      {"SetCollide", 2, 2, TYPE_VOID},
      {"GetCollide", 1, 1, TYPE_INT},
      {"SetCollideFlags", 2, 2, TYPE_VOID},
      {"GetCollideFlags", 1, 1, TYPE_INT},
      {"SetFloor", 2, 2, TYPE_VOID},
      {"GetFloor", 1, 1, TYPE_INT},
      {"LoadFloorMesh", 2, 2, TYPE_INT},
      {"IsStatic", 1, 1, TYPE_INT},
      {"SetClassID", 2, 2, TYPE_VOID},
      {"GetClassID", 1, 1, TYPE_INT},
      {"SetSubClassID", 2, 2, TYPE_VOID},
      {"GetSubClassID", 1, 1, TYPE_INT},
      {"SetName", 2, 2, TYPE_VOID},
      {"GetName", 1, 1, TYPE_STRING},
      {"SetUserData", 2, 2, TYPE_VOID},
      {"GetUserData", 1, 1, TYPE_POINTER},
      {"SetAmbient", 2, 2, TYPE_VOID},
      {"SetFXTransparency", 2, 2, TYPE_VOID},
      {"GetFXTransparency", 1, 1, TYPE_INT},
      {"SetFXColor", 2, 2, TYPE_VOID},
      {"SetFXColorAdd", 2, 2, TYPE_VOID},
      {"GetFXColor", 1, 1, TYPE_INT},
      {"SetFXDepthFading", 2, 2, TYPE_VOID},
      {"SetFXPivot", 5, 5, TYPE_VOID},
      {"SetShadow", 2, 2, TYPE_VOID},
      {"GetShadow", 1, 1, TYPE_BOOL},
      {"SetShadowRange", 2, 2, TYPE_VOID},
      {"GetShadowRange", 1, 1, TYPE_BOOL},
      {"SetRecvShadow", 2, 2, TYPE_VOID},
      {"GetRecvShadow", 1, 1, TYPE_BOOL},
      {"SetShadowLOD", 2, 2, TYPE_VOID},
      {"GetShadowLOD", 1, 1, TYPE_INT},
      {"SetShadowVisible", 2, 2, TYPE_VOID},
      {"GetShadowVisible", 1, 1, TYPE_INT},
      {"GetNumDummies", 1, 1, TYPE_INT},
      {"GetDummyName", 2, 2, TYPE_STRING},
      {"GetDummyMatrix", 2, 2, TYPE_LIST},
      {"SetDummyMatrix", 11, 12, TYPE_VOID},
      {"GetDummyPos", 2, 2, TYPE_LIST},
      {"GetDummySize", 2, 3, TYPE_LIST},
      {"GetDummyBBoxPoints", 2, 3, TYPE_LIST},
      {"SetDummyCollide", 3, 4, TYPE_VOID},
      {"GetDummyCollideFlags", 2, 3, TYPE_INT},
      {"SetDummyCollideFlags", 3, 4, TYPE_VOID},
      {"GetNumBones", 1, 1, TYPE_INT},
      {"LoadMesh", 3, 7, TYPE_POINTER},
      {"DeleteMesh", 2, 2, TYPE_VOID},
      {"DeleteMeshes", 1, 1, TYPE_VOID},
      {"SetMesh", 3, 4, TYPE_VOID},
      {"SetLodDist", 3, 3, TYPE_VOID},
      {"GetLodDist", 2, 2, TYPE_FLOAT},
      {"GetNumLods", 1, 1, TYPE_INT},
      {"SetNumLods", 2, 2, TYPE_VOID},
      {"SetFixedLod", 2, 2, TYPE_VOID},
      {"SetPos", 4, 4, TYPE_VOID},
      {"GetPos", 1, 2, TYPE_LIST},
      {"SetPosX", 2, 2, TYPE_VOID},
      {"GetPosX", 1, 1, TYPE_FLOAT},
      {"SetPosY", 2, 2, TYPE_VOID},
      {"GetPosY", 1, 1, TYPE_FLOAT},
      {"SetPosZ", 2, 2, TYPE_VOID},
      {"GetPosZ", 1, 1, TYPE_FLOAT},
      {"SetScale", 4, 4, TYPE_VOID},
      {"SetSclX", 2, 2, TYPE_VOID},
      {"GetSclX", 1, 1, TYPE_FLOAT},
      {"SetSclY", 2, 2, TYPE_VOID},
      {"GetSclY", 1, 1, TYPE_FLOAT},
      {"SetSclZ", 2, 2, TYPE_VOID},
      {"GetSclZ", 1, 1, TYPE_FLOAT},
      {"SetAngle", 4, 4, TYPE_VOID},
      {"GetAngle", 1, 1, TYPE_LIST},
      {"SetRotation", 5, 5, TYPE_VOID},
      {"GetRotation", 1, 1, TYPE_LIST},
      {"SetQRotation", 5, 5, TYPE_VOID},
      {"GetQRotation", 1, 1, TYPE_LIST},
      {"ApplyRotation", 5, 5, TYPE_VOID},
      {"ApplyQRotation", 5, 5, TYPE_VOID},
      {"SetRotationFromYawPitchRoll", 4, 4, TYPE_VOID},
      {"ApplyRotationFromYawPitchRoll", 4, 4, TYPE_VOID},
      {"UpdateWorldMatrix", 1, 1, TYPE_VOID},
      {"Update", 2, 2, TYPE_VOID},
      {"SetViewMatrix", 10, 10, TYPE_VOID},
      {"GetCenterPos", 1, 1, TYPE_LIST},
      {"GetBBoxVertices", 1, 1, TYPE_LIST},
      {"GetWBoxVertices", 1, 1, TYPE_LIST},
      {"SetBBox", 7, 7, TYPE_VOID},
      {"SetBBoxX", 2, 2, TYPE_VOID},
      {"SetBBoxY", 2, 2, TYPE_VOID},
      {"SetBBoxZ", 2, 2, TYPE_VOID},
      {"GetBBoxX", 1, 1, TYPE_FLOAT},
      {"GetBBoxY", 1, 1, TYPE_FLOAT},
      {"GetBBoxZ", 1, 1, TYPE_FLOAT},
      {"GetBMin", 1, 1, TYPE_LIST},
      {"GetBMax", 1, 1, TYPE_LIST},
      {"SetColRadius", 2, 2, TYPE_VOID},
      {"GetColRadius", 1, 1, TYPE_FLOAT},
      {"SetMoveRadius", 2, 2, TYPE_VOID},
      {"GetMoveRadius", 1, 1, TYPE_FLOAT},
      {"CalculateClipping", 1, 1, TYPE_INT},
      {"GetRayCollision", 7, 7, TYPE_LIST},
      {"IntersectWith2DRect", 5, 6, TYPE_INT},
      {"IntersectWith2DPoint", 3, 3, TYPE_LIST},
      {"LoadKinematic", 2, 3, TYPE_INT},
      {"AddKinematic", 2, 2, TYPE_INT},
      {"GetKinematic", 2, 2, TYPE_POINTER},
      {"DeleteKinematic", 2, 2, TYPE_VOID},
      {"DeleteKinematics", 1, 1, TYPE_VOID},
      {"SetKin", 3, 3, TYPE_VOID},
      {"BlendKin", 3, 4, TYPE_VOID},
      {"UpdateKin", 1, 1, TYPE_VOID},
      {"GetKin", 1, 1, TYPE_INT},
      {"GetNumKinematics", 1, 1, TYPE_INT},
      {"SetKinMode", 2, 2, TYPE_VOID},
      {"GetKinMode", 1, 1, TYPE_INT},
      {"GetKinTime", 1, 1, TYPE_INT},
      {"SetKinTime", 2, 2, TYPE_VOID},
      {"GetKinTimeStart", 1, 2, TYPE_INT},
      {"GetKinTimeEnd", 1, 2, TYPE_INT},
      {"SetKinLoopStart", 3, 3, TYPE_VOID},
      {"SetKinSpeed", 2, 2, TYPE_VOID},
      {"GetKinSpeed", 1, 1, TYPE_FLOAT},
      {"SetBlendSpeed", 2, 2, TYPE_VOID},
      {"IsKinTimeEnd", 1, 1, TYPE_INT},
      {"IsBlendSkin", 1, 1, TYPE_INT},
      {"AddChild", 3, 3, TYPE_VOID},
      {"RemoveChild", 2, 3, TYPE_VOID},
      {"FindChild", 2, 2, TYPE_POINTER},
      {"GetNumChilds", 1, 1, TYPE_UINT},
      {"GetChild", 2, 2, TYPE_POINTER},
      {"BlendSkin", 4, 5, TYPE_VOID},
      {"IsBlendSkinTimeEnd", 1, 1, TYPE_INT},
      {"FindSkin", 2, 2, TYPE_POINTER},
      {"FindDummy", 2, 3, TYPE_INT},
      {"FindBone", 2, 2, TYPE_INT},
      {"ApplyBoneMatrixTranslation", 5, 5, TYPE_VOID},
      {"ApplyBoneMatrixScale", 5, 5, TYPE_VOID},
      {"ApplyBoneMatrixRotation", 5, 6, TYPE_VOID},
      {"ApplySkinMatrixTranslation", 5, 5, TYPE_VOID},
      {"ApplySkinMatrixScale", 5, 5, TYPE_VOID},
      {"ApplySkinMatrixRotation", 5, 5, TYPE_VOID},
      {"ApplySetKinToChilds", 2, 2, TYPE_VOID},
      {"CopyObjDummyProperties", 3, 3, TYPE_VOID},
      {"AddComplement", 3, 8, TYPE_POINTER},
      {"RemoveComplement", 2, 2, TYPE_VOID},
      {"RemoveComplements", 1, 1, TYPE_VOID},
      {"LoadSound", 2, 4, TYPE_POINTER},
      {"LoadSound3D", 2, 4, TYPE_POINTER},
      {"FindSound", 2, 2, TYPE_POINTER},
      {"DeleteSound", 2, 2, TYPE_VOID},
      {"StopAllSounds", 1, 1, TYPE_VOID},
      {"SetSound3DRadius", 2, 2, TYPE_VOID},
      {"DeleteSounds", 1, 3, TYPE_VOID},
      {"LoadTexture", 2, 2, TYPE_POINTER},
      {"FindTexture", 2, 2, TYPE_POINTER},
      {"DeleteTexture", 2, 2, TYPE_VOID},
      {"DeleteTextures", 1, 1, TYPE_VOID},
      {"LoadVisualEffect", 2, 5, TYPE_POINTER},
      {"FindVisualEffect", 2, 2, TYPE_POINTER},
      {"GetNumMaterials", 1, 1, TYPE_INT},
      {"FindMaterial", 2, 2, TYPE_INT},
      {"LoadAndSetMaterialTexture", 3, 6, TYPE_VOID},
      {"SetMaterialTexture", 3, 5, TYPE_VOID},
      {"SetMaterialDiffuseTransform", 12, 12, TYPE_VOID},
      {"SetMaterialDiffuseColor", 3, 3, TYPE_VOID},
      {"SetMaterialAmbientColor", 3, 3, TYPE_VOID},
      {"SetMaterialSpecularColor", 3, 3, TYPE_VOID},
      {"SetMaterialTwoSided", 3, 3, TYPE_VOID},
      {"SetMaterialTransparency", 3, 3, TYPE_VOID},
      {"DuplicateMaterials", 1, 2, TYPE_VOID},
  };
  EXPECT_EQ(class_->GetClassId(), 14);
  EXPECT_TRUE(class_->GetDescription().IsEmpty());
  EXPECT_EQ(class_->GetBaseCount(), 0u);
  ASSERT_EQ(class_->GetMethodCount(), std::size(rows));
  for (uint32_t i = 0; i < std::size(rows); ++i) {
    const NativeMethod* m = class_->GetMethod(i);
    SCOPED_TRACE(rows[i].name);
    EXPECT_STREQ(m->name.CStr(), rows[i].name);
    EXPECT_EQ(m->min_args, rows[i].min);
    EXPECT_EQ(m->max_args, rows[i].max);
    EXPECT_EQ(m->return_type.type_code, rows[i].type);
    // Scripts call it by the composed name.
    const std::string composed = std::string("SceneObj_") + rows[i].name;
    EXPECT_NE(library_.GetFunctions().Find(QEN_String(composed.c_str())), nullptr);
  }
  ASSERT_EQ(class_->GetPropertyCount(), 28u);
  const NativeProperty* first = class_->GetProperty(0);
  EXPECT_STREQ(first->name.CStr(), "classID");
  const NativeProperty* scene = class_->GetProperty(24);
  EXPECT_STREQ(scene->name.CStr(), "scene");
  EXPECT_STREQ(scene->setter.CStr(), "SetScene");
  EXPECT_STREQ(scene->getter.CStr(), "GetScene");
  EXPECT_STREQ(class_->GetProperty(27)->name.CStr(), "moveRadius");

  // A class on SceneObj receives the methods under its own name.
  NativeClass* derived = library_.RegisterClass(QEN_String("Water"), 11, QEN_String());
  derived->SetBase(class_);
  EXPECT_NE(library_.GetFunctions().Find(QEN_String("Water_SetStop")), nullptr);
}

TEST_F(SceneObjNatives, PathsReachChildrenFromTheLastAddedAndIgnoreAFifthComponent) {
  Scene* hall = NewScene("hall");
  QEN_SceneObj* door = NewObject(hall, "door");
  QEN_SceneObj* first_knob = NewObject(hall, "knob");
  QEN_SceneObj* second_knob = NewObject(hall, "Knob");
  QEN_SceneObj* screw = NewObject(hall, "screw");
  ASSERT_TRUE(door->AddChild(first_knob, nullptr));
  ASSERT_TRUE(door->AddChild(second_knob, nullptr));
  ASSERT_TRUE(second_knob->AddChild(screw, nullptr));
  first_knob->frame_skip_ = 1, second_knob->frame_skip_ = 2, screw->frame_skip_ = 3, door->frame_skip_ = 4;

  kt::LogCapture log;
  struct Case {
    const char* path;
    const char* result;
    const char* logged;
  };
  const Case cases[] = {
      {"hall.door", "int:4", nullptr},
      {"hall.door.knob", "int:2", nullptr},
      {"HALL.DOOR.KNOB.SCREW", "int:3", nullptr},
      {"hall.door.knob.screw.knob", "int:3", nullptr},
      {"hall.door.", "int:4", nullptr},
      {"hall.door.handle", "int:0", "Error! Actor not found <handle>"},
      {"hall.door.knob.bolt", "int:0", "Error! Actor not found <bolt>"},
      {"cellar.door", "int:0", "Error! Scene not found <cellar>"},
      {"hall.nobody", "int:0", nullptr},
      {"hall", "int:0", nullptr},
      {"", "int:0", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    log.Clear();
    EXPECT_EQ(On(c.path).Run("GetFrameSkip"), c.result);
    if (c.logged)
      EXPECT_TRUE(log.Contains(c.logged));
    else
      EXPECT_TRUE(log.lines().empty());
  }
  // A number holding the handle is the same object; neither form reports.
  Call by_number(class_);
  by_number.Number(screw->GetHandle());
  EXPECT_EQ(by_number.Run("GetFrameSkip"), "int:3");
  EXPECT_TRUE(g_sceneobj_reports.empty());
}

TEST_F(SceneObjNatives, ParentIsAPointerOrTheIntZeroAndItsDummyCountsInTheMeshOrder) {
  Scene* s = NewScene("yard");
  QEN_SceneObj* cart = NewObject(s, "cart");
  QEN_SceneObj* wheel = NewObject(s, "wheel");
  QEN_SceneObj* flag = NewObject(s, "flag");
  auto* mesh = new QEN_Mesh();
  for (const char* name : {"front", "back", "mast"}) {
    auto* d = new QEN_MeshDummy();
    d->name = QEN_String(name);
    mesh->dummies.push_back(d);
  }
  mesh->SetLoaded(true);
  cart->lods_ = new ActorLod[1];
  cart->lod_count_ = 1;
  cart->lods_[0].mesh = mesh;
  ASSERT_TRUE(cart->AddChild(wheel, mesh->dummies[2]));
  ASSERT_TRUE(cart->AddChild(flag, nullptr));

  EXPECT_EQ(On(wheel->GetHandle()).Run("GetParent"), HandleOfObject(cart));
  EXPECT_EQ(On(cart->GetHandle()).Run("GetParent"), "int:0");
  EXPECT_EQ(On(wheel->GetHandle()).Run("GetParentDummy"), "int:2");
  EXPECT_EQ(On(flag->GetHandle()).Run("GetParentDummy"), "int:-1");
  EXPECT_EQ(On(cart->GetHandle()).Run("GetParentDummy"), "int:-1");
  mesh->SetLoaded(false);
  EXPECT_EQ(On(wheel->GetHandle()).Run("GetParentDummy"), "int:-1");
  mesh->SetLoaded(true);

  cart->lods_[0].mesh = nullptr;
  delete mesh;
}

TEST_F(SceneObjNatives, DrawSettingsWrapTheAlphaAndTrailsReachDirectChildren) {
  Scene* s = NewScene("track");
  QEN_SceneObj* car = NewObject(s, "car");
  QEN_SceneObj* driver = NewObject(s, "driver");
  QEN_SceneObj* helmet = NewObject(s, "helmet");
  ASSERT_TRUE(car->AddChild(driver, nullptr));
  ASSERT_TRUE(driver->AddChild(helmet, nullptr));
  const EngineHandle h = car->GetHandle();

  struct Alpha {
    int32_t given;
    uint32_t stored;
  };
  for (const Alpha& a : {Alpha{300, 44}, Alpha{255, 255}, Alpha{256, 0}, Alpha{-1, 255}}) {
    On(h).Int(a.given).Run("SetAlphaRef");
    EXPECT_EQ(car->alphaRef, a.stored) << a.given;
  }
  On(h).Int(2).Run("SetFrameSkip");
  EXPECT_EQ(On(h).Run("GetFrameSkip"), "int:2");
  EXPECT_EQ(car->frame_skip_, 2);

  On(h).Int(3).Int(80).Number(200u << 24).Run("SetMotionBlur");
  ASSERT_NE(car->motion_blur_, nullptr);
  EXPECT_EQ(car->motion_blur_->count, 3);
  EXPECT_EQ(car->motion_blur_->alphaStep, 80);
  EXPECT_EQ(car->motion_blur_->color >> 24, 200u);
  ASSERT_NE(driver->motion_blur_, nullptr);
  EXPECT_EQ(driver->motion_blur_->count, 3);
  EXPECT_EQ(helmet->motion_blur_, nullptr);
  // A script's huge count is held to a trail that can be drawn.
  On(h).Int(2000000000).Int(1).Int(0).Run("SetMotionBlur");
  EXPECT_EQ(car->motion_blur_->count, 1024);
  On(h).Int(0).Int(0).Int(0).Run("SetMotionBlur");
  EXPECT_EQ(car->motion_blur_, nullptr);
}

TEST_F(SceneObjNatives, BoxIsRecomputedWithLodZeroAndEveryKinematicByDefault) {
  Scene* s = NewScene("box");
  auto* spy = NewObject<BoxSpy>(s, "spy");
  On(spy->GetHandle()).Run("CalculateBBox");
  On(spy->GetHandle()).Int(1).Run("CalculateBBox");
  On(spy->GetHandle()).Int(0).Int(0).Run("CalculateBBox");
  EXPECT_EQ(spy->calls, (std::vector<std::string>{"lod0+kins", "lods+kins", "lod0+kin0"}));
}

TEST_F(SceneObjNatives, MeshOfALodAndInstancesOfASource) {
  Scene* s = NewScene("shop");
  QEN_SceneObj* shelf = NewObject(s, "shelf");
  QEN_SceneObj* copy = NewObject(s, "copy");
  QEN_SceneObj* bare = NewObject(s, "bare");
  auto* mesh = new QEN_Mesh();
  mesh->SetLoaded(true);
  const EngineHandle mesh_handle = HandleRegister(mesh, 1ull << 40);
  shelf->lods_ = new ActorLod[2];
  shelf->lod_count_ = 2;
  shelf->lods_[1].mesh = mesh;

  EXPECT_EQ(On(shelf->GetHandle()).Number(1).Run("GetMesh"), "handle:" + std::to_string(mesh_handle));
  EXPECT_EQ(On(shelf->GetHandle()).Number(0).Run("GetMesh"), "handle:0");
  EXPECT_EQ(On(shelf->GetHandle()).Number(2).Run("GetMesh"), "handle:0");
  EXPECT_EQ(On(bare->GetHandle()).Number(0).Run("GetMesh"), "handle:0");

  copy->SetReferenceSource(shelf);
  EXPECT_EQ(On(copy->GetHandle()).Run("IsInstance"), "int:1");
  EXPECT_EQ(On(shelf->GetHandle()).Run("IsInstance"), "int:0");
  copy->SetReferenceSource(nullptr);

  shelf->lods_[1].mesh = nullptr;
  HandleUnregister(mesh_handle);
  delete mesh;
}

TEST_F(SceneObjNatives, DeleteGoesOnlyThroughTheSceneThatListsTheObject) {
  Scene* home = NewScene("home");
  Scene* other = NewScene("other");
  QEN_SceneObj* chair = NewObject(home, "chair");
  QEN_SceneObj* cushion = NewObject(home, "cushion");
  QEN_SceneObj* lamp = NewObject(home, "lamp");
  ASSERT_TRUE(chair->AddChild(cushion, nullptr));

  // Rebound elsewhere, or to no scene: nothing deletes it.
  On(lamp->GetHandle()).Handle(other->GetHandle()).Run("SetScene");
  EXPECT_EQ(On(lamp->GetHandle()).Run("GetScene"), "handle:" + std::to_string(other->GetHandle()));
  On(lamp->GetHandle()).Run("Delete");
  EXPECT_FALSE(lamp->IsDeleted());
  On(lamp->GetHandle()).Handle(0).Run("SetScene");
  EXPECT_EQ(On(lamp->GetHandle()).Run("GetScene"), "handle:0");
  On(lamp->GetHandle()).Run("Delete");
  EXPECT_FALSE(lamp->IsDeleted());
  On(lamp->GetHandle()).Handle(home->GetHandle()).Run("SetScene");

  const EngineHandle gone = cushion->GetHandle();
  On(gone).Run("Delete");
  EXPECT_EQ(On(gone).Run("IsDeleted"), "int:1");
  EXPECT_EQ(cushion->parent_, nullptr);
  EXPECT_TRUE(chair->children_.empty());
  home->PurgeDeleted();
  // Destroyed: the two questions answer 0 silently, the rest report.
  EXPECT_EQ(On(gone).Run("IsDeleted"), "int:0");
  EXPECT_EQ(On(gone).Run("IsInstance"), "int:0");
  EXPECT_TRUE(g_sceneobj_reports.empty());
  EXPECT_EQ(On(gone).Run("GetStop"), "int:0");
  EXPECT_EQ(On(chair->GetHandle()).Handle(gone).Run("Distance"), "float:0.000000");
  EXPECT_EQ(g_sceneobj_reports, (std::vector<std::string>{"SceneObj is Bad Pointer", "SceneObj is Bad Pointer"}));
}

TEST_F(SceneObjNatives, AHandleThatIsNoSceneKeepsTheOwningScene) {
  Scene* s = NewScene("keep");
  QEN_SceneObj* vase = NewObject(s, "vase");
  const std::string before = On(vase->GetHandle()).Run("GetScene");
  for (EngineHandle bad : {vase->GetHandle(), EngineHandle{0x7fff0001}}) {
    g_sceneobj_reports.clear();
    On(vase->GetHandle()).Handle(bad).Run("SetScene");
    EXPECT_EQ(g_sceneobj_reports, std::vector<std::string>{"Scene is Bad Pointer"});
    EXPECT_EQ(On(vase->GetHandle()).Run("GetScene"), before);
  }
  EXPECT_EQ(vase->GetScene(), s);
}

TEST_F(SceneObjNatives, FxColourAndTransparencyReachEveryDescendantShadowsOnlyTheObject) {
  Scene* s = NewScene("fx");
  QEN_SceneObj* top = NewObject(s, "top");
  QEN_SceneObj* middle = NewObject(s, "middle");
  QEN_SceneObj* bottom = NewObject(s, "bottom");
  ASSERT_TRUE(top->AddChild(middle, nullptr));
  ASSERT_TRUE(middle->AddChild(bottom, nullptr));
  const EngineHandle h = top->GetHandle();

  On(h).Int(40).Run("SetFXTransparency");
  On(h).Number(0x00FF00).Run("SetFXColorAdd");
  for (QEN_SceneObj* o : {top, middle, bottom}) {
    SCOPED_TRACE(o->name_.CStr());
    EXPECT_EQ(o->GetFXColor(), 0x2800FF00u);
    EXPECT_EQ(o->flags & (ACTOR_FXTRANSPARENCY | ACTOR_FXCOLOR_ADD | ACTOR_FXCOLOR_MODULATE),
              uint32_t{ACTOR_FXTRANSPARENCY | ACTOR_FXCOLOR_ADD});
  }
  On(middle->GetHandle()).Number(0).Run("SetFXColor");
  EXPECT_EQ(top->flags & ACTOR_FXCOLOR_ADD, uint32_t{ACTOR_FXCOLOR_ADD});
  EXPECT_EQ(bottom->flags & (ACTOR_FXCOLOR_ADD | ACTOR_FXCOLOR_MODULATE), 0u);
  EXPECT_EQ(bottom->GetFXColor(), 0x28000000u);

  On(h).Int(1).Run("SetShadow");
  EXPECT_TRUE(top->GetShadow());
  EXPECT_FALSE(middle->GetShadow());

  // The pivot is kept while off; depth fading follows its distance.
  On(h).Int(1).Float(1).Float(2).Float(3).Run("SetFXPivot");
  On(h).Int(0).Float(9).Float(9).Float(9).Run("SetFXPivot");
  EXPECT_EQ(top->flags & ACTOR_FXPIVOT, 0u);
  EXPECT_EQ(top->pivot_.y, 2.0f);
  On(h).Float(-2).Run("SetFXDepthFading");
  EXPECT_FALSE(top->GetDepthFading());
  EXPECT_EQ(top->depth_fade_range_, -2.0f);
  On(h).Float(6).Run("SetFXDepthFading");
  EXPECT_TRUE(top->GetDepthFading());
}

TEST_F(SceneObjNatives, MissingMeshesAreReportedWhereCountedAndLoggedWhereColoured) {
  Scene* s = NewScene("bare");
  QEN_SceneObj* plain = NewObject(s, "plain");
  EXPECT_EQ(On(plain->GetHandle()).Run("GetNumDummies"), "int:0");
  EXPECT_EQ(g_sceneobj_reports, std::vector<std::string>{"Mesh is null"});
  g_sceneobj_reports.clear();
  EXPECT_EQ(On(plain->GetHandle()).Int(0).Run("GetDummyName"), "text:");
  EXPECT_TRUE(g_sceneobj_reports.empty());

  // LOD 1 has a mesh, LODs 0 and 2 none: each empty LOD is logged, the
  // material of the present one takes the colour.
  auto* mesh = new QEN_Mesh();
  auto* material = new QEN_Material();
  mesh->materials.push_back(material);
  mesh->SetLoaded(true);
  plain->lods_ = new ActorLod[3];
  plain->lod_count_ = 3;
  plain->lods_[1].mesh = mesh;
  kt::LogCapture log;
  On(plain->GetHandle()).Number(0xFF336699u).Run("SetAmbient");
  EXPECT_EQ(material->GetAmbientColor(), 0xFF336699u);
  EXPECT_TRUE(log.Contains("Actor::SetAmbient -> Lod <0> mesh is null"));
  EXPECT_TRUE(log.Contains("Actor::SetAmbient -> Lod <2> mesh is null"));
  EXPECT_FALSE(log.Contains("Lod <1>"));
  // Counting reads LOD 0 only, whatever the other LODs hold.
  EXPECT_EQ(On(plain->GetHandle()).Run("GetNumDummies"), "int:0");
  EXPECT_EQ(g_sceneobj_reports, std::vector<std::string>{"Mesh is null"});

  plain->lods_[1].mesh = nullptr;
  mesh->materials.clear();
  delete material;
  delete mesh;
}

TEST_F(SceneObjNatives, CollideOnAStaticObjectRewritesItsCollisionCells) {
  Scene* s = NewScene("cells");
  {
    kt::LogCapture quiet;
    s->SetSize(Vec3(0, 0, 0), Vec3(1000, 1000, 100));
  }
  QEN_SceneObj* wall = NewObject(s, "wall");
  QEN_MeshDummy dummy;  // a collision box
  Vec3 corners[8];
  GetBoxCorners(Vec3(210, 210, 0), Vec3(290, 290, 10), corners);
  BoundingBox box;
  BoundingBox::FromCorners(&box, corners);
  wall->dummy_pointers_ = {&dummy};
  wall->dummy_boxes_ = {box};
  wall->SetStatic(true);
  const EngineHandle h = wall->GetHandle();
  On(h).Int(1).Run("SetCollide");
  EXPECT_TRUE(s->GetCellCollision(2, 2));
  EXPECT_FALSE(s->GetCellCollision(3, 2));
  On(h).Int(0).Run("SetCollide");
  EXPECT_FALSE(s->GetCellCollision(2, 2));
  // A moving object is found by the collision tests, not the cells.
  wall->SetStatic(false);
  On(h).Int(1).Run("SetCollide");
  EXPECT_TRUE(wall->GetCollide());
  EXPECT_FALSE(s->GetCellCollision(2, 2));
  wall->dummy_pointers_.clear();
}

TEST_F(SceneObjNatives, ADummyOfAnObjectWithItsOwnViewIsPlacedWhereTheCameraShowsIt) {
  Scene* s = NewScene("view");
  QEN_SceneObj* sign = NewObject(s, "sign");
  auto* mesh = new QEN_Mesh();
  auto* dummy = new QEN_MeshDummy();
  Matrix::SetTranslationXYZ(1, 0, 0, &dummy->matrix);
  mesh->dummies.push_back(dummy);
  mesh->SetLoaded(true);
  sign->lods_ = new ActorLod[1];
  sign->lod_count_ = 1;
  sign->lods_[0].mesh = mesh;
  Matrix::SetTranslationXYZ(0, 0, 4, &sign->world);
  const EngineHandle h = sign->GetHandle();
  EXPECT_EQ(On(h).Int(0).RunFloats("GetDummyPos"), (std::vector<float>{1, 0, 4}));
  EXPECT_EQ(On(h).Int(5).RunFloats("GetDummyPos"), (std::vector<float>{0, 0, 4}));

  // Own view: moved by 10 along y; the camera's view moves by 3 along x.
  QEN_Camera camera;
  Matrix camera_view;
  Matrix::SetTranslationXYZ(3, 0, 0, &camera_view);
  camera.SetViewMatrix(camera_view);
  s->SetCamera(&camera);
  Matrix::SetTranslationXYZ(0, 10, 0, &sign->view);
  EXPECT_EQ(On(h).Int(0).RunFloats("GetDummyPos"), (std::vector<float>{1, 0, 4}));  // flag off
  sign->flags |= ACTOR_OWNVIEW;
  EXPECT_EQ(On(h).Int(0).RunFloats("GetDummyPos"), (std::vector<float>{-2, 10, 4}));
  // The same view as the camera's shows the dummy where it is.
  sign->view = camera_view;
  EXPECT_EQ(On(h).Int(0).RunFloats("GetDummyPos"), (std::vector<float>{1, 0, 4}));
  s->SetCamera(nullptr);

  sign->lods_[0].mesh = nullptr;
  delete dummy;
  mesh->dummies.clear();
  delete mesh;
}

// A child taken from another parent leaves that parent's child list, so
// deleting either parent leaves nothing dangling; kept
// placement is the top-level parent's own, whatever the child's was.
TEST_F(SceneObjNatives, ChildrenMoveBetweenParentsAndKeepThePlacementAskedFor) {
  Scene* hall = NewScene("hall");
  QEN_SceneObj* door = NewObject(hall, "door", Vec3(10, 0, 0));
  QEN_SceneObj* cart = NewObject(hall, "cart");
  QEN_SceneObj* knob = NewObject(hall, "knob", Vec3(1, 2, 3));
  QEN_SceneObj* other = NewObject(hall, "KNOB");
  door->scale_ = Vec3(2, 2, 2);
  ASSERT_TRUE(cart->AddChild(knob, nullptr));

  EXPECT_EQ(On(door->GetHandle()).Handle(knob->GetHandle()).Int(-1).Run("AddChild"), "none");
  EXPECT_TRUE(cart->children_.empty());
  EXPECT_EQ(knob->parent_, door);

  On(door->GetHandle()).Handle(other->GetHandle()).Int(3).Run("AddChild");
  On(door->GetHandle()).Handle(other->GetHandle()).Int(-1).Run("AddChild");
  EXPECT_EQ(On(door->GetHandle()).Run("GetNumChilds"), "type6");
  EXPECT_EQ(door->children_.size(), 2u);
  EXPECT_EQ(On(door->GetHandle()).Text("knob").Run("FindChild"), HandleOfObject(other));
  EXPECT_EQ(On(door->GetHandle()).Number(2).Run("GetChild"), "handle:0");

  On(cart->GetHandle()).Handle(knob->GetHandle()).Int(1).Run("RemoveChild");
  EXPECT_EQ(knob->parent_, door) << "only its own parent detaches it";
  On(door->GetHandle()).Handle(knob->GetHandle()).Int(1).Run("RemoveChild");
  EXPECT_EQ(knob->parent_, nullptr);
  EXPECT_EQ(knob->position_.x, 10);
  EXPECT_EQ(knob->position_.y, 0);
  EXPECT_EQ(knob->scale_.x, 2);
  On(door->GetHandle()).Handle(other->GetHandle()).Run("RemoveChild");
  EXPECT_EQ(other->position_.x, 0) << "without the flag the child's own placement stays";
  EXPECT_EQ(On(door->GetHandle()).Run("GetNumChilds"), "type6");
  EXPECT_TRUE(door->children_.empty());
}

// Under a parent that hangs on another, the kept placement is the parent's
// place in the world: its world position, the ancestors' rotations composed
// and their scales multiplied, replacing the child's own.
TEST_F(SceneObjNatives, AChildKeepsTheWorldPlacementOfANestedParent) {
  Scene* hall = NewScene("hall");
  QEN_SceneObj* door = NewObject(hall, "door", Vec3(10, 0, 0));
  QEN_SceneObj* cart = NewObject(hall, "cart", Vec3(1, 0, 0));
  QEN_SceneObj* knob = NewObject(hall, "knob", Vec3(5, 5, 5));
  door->scale_ = Vec3(2, 2, 2);
  door->rotation_.FromAxisAngle(1.5707963f, 0, 0, 1);
  cart->scale_ = Vec3(3, 1, 1);
  knob->scale_ = Vec3(7, 7, 7);
  knob->rotation_.FromAxisAngle(0.5f, 1, 0, 0);
  ASSERT_TRUE(door->AddChild(cart, nullptr));
  ASSERT_TRUE(cart->AddChild(knob, nullptr));
  door->UpdateWorldMatrix(true);
  const Vec3 cart_world(cart->world.m[3][0], cart->world.m[3][1], cart->world.m[3][2]);
  ASSERT_NEAR(cart_world.x, 10.0f, 1e-4f);
  ASSERT_NEAR(std::fabs(cart_world.y), 2.0f, 1e-4f) << "one unit out, doubled and turned";

  On(cart->GetHandle()).Handle(knob->GetHandle()).Int(1).Run("RemoveChild");
  EXPECT_EQ(knob->parent_, nullptr);
  EXPECT_NEAR(knob->position_.x, cart_world.x, 1e-4f);
  EXPECT_NEAR(knob->position_.y, cart_world.y, 1e-4f);
  EXPECT_NEAR(knob->position_.z, 0.0f, 1e-4f);
  EXPECT_EQ(knob->scale_.x, 6);
  EXPECT_EQ(knob->scale_.y, 2);
  EXPECT_NEAR(knob->rotation_.z, door->rotation_.z, 1e-5f) << "the cart is not turned: the door's turn";
  EXPECT_NEAR(knob->rotation_.w, door->rotation_.w, 1e-5f);
  EXPECT_NEAR(knob->rotation_.x, 0.0f, 1e-6f) << "its own turn is replaced";
  EXPECT_NEAR(knob->world.m[3][0], cart_world.x, 1e-4f) << "its world matrix follows at once";
  EXPECT_NEAR(knob->world.m[3][1], cart_world.y, 1e-4f);
}

TEST_F(SceneObjNatives, DummiesAreSoughtInLodZeroUnlessAskedAndBonesInTheCurrentLod) {
  Scene* s = NewScene("yard");
  QEN_SceneObj* mast = NewObject(s, "mast");
  auto* near = new QEN_Mesh();
  auto* far = new QEN_Mesh();
  near->dummies = {NewDummy("flag", -1)};
  near->boneNames = {QEN_String("keel")};
  near->boneOffsets = {Matrix::Identity()};
  near->boneDummies = {{NewDummy("rope", 0)}};
  far->dummies = {NewDummy("rope", -1)};
  far->boneNames = {QEN_String("keel"), QEN_String("sail")};
  far->boneOffsets = {Matrix::Identity(), Matrix::Identity()};
  far->boneDummies = {{}, {}};
  near->SetLoaded(true);
  far->SetLoaded(true);
  mast->lods_ = new ActorLod[2];
  mast->lod_count_ = 2;
  mast->lods_[0].mesh = near;
  mast->lods_[1].mesh = far;
  mast->current_lod_ = 1;
  const EngineHandle h = mast->GetHandle();

  struct Case {
    const char* name;
    int32_t lod;  // -2: no LOD argument
    const char* expected;
  } const cases[] = {
      {"ROPE", -2, "int:1"},  // after LOD 0's own dummy, on its bone
      {"rope", 0, "int:1"},   {"rope", -1, "int:0"}, {"rope", 1, "int:0"},
      {"flag", -1, "int:-1"}, {"rope", 2, "int:-1"}, {"mast", -2, "int:-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.lod));
    Call call = On(h);
    call.Text(c.name);
    if (c.lod != -2) call.Int(c.lod);
    EXPECT_EQ(call.Run("FindDummy"), c.expected);
  }
  EXPECT_EQ(On(h).Text("SAIL").Run("FindBone"), "int:1") << "the current LOD's mesh";
  EXPECT_EQ(On(h).Text("rope").Run("FindBone"), "int:-1");

  far->SetLoaded(false);
  EXPECT_EQ(On(h).Text("sail").Run("FindBone"), "int:0") << "still loading";
  EXPECT_EQ(On(h).Text("rope").Int(-1).Run("FindDummy"), "int:-1");
  EXPECT_EQ(On(h).Text("rope").Run("FindDummy"), "int:1") << "LOD 0 is loaded";

  mast->current_lod_ = 5;
  EXPECT_EQ(On(h).Text("keel").Run("FindBone"), "int:-1") << "no current mesh";
  mast->lods_[0].mesh = mast->lods_[1].mesh = nullptr;
  delete near;
  delete far;
}

TEST_F(SceneObjNatives, ComplementsTakeTheLodCountTheShadowAndOneLodsMeshAtTheirDummy) {
  kt::TempDir dir;
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1}, grey[4] = {0.5f, 0.5f, 0.5f, 1};
  s3files::MshModel plain = s3files::FixtureBoxModel(lo, hi, grey, "");
  kt::WriteFileText(dir.File("flag.msh"), [&] {
    const s3files::Bytes b = s3files::WriteMsh(plain);
    return std::string(b.begin(), b.end());
  }());
  plain.bones = {s3files::MshBone{}};
  for (s3files::MshVertex& v : plain.vertices) v.weights = {{0, 1.0f}};
  kt::WriteFileText(dir.File("sail.msh"), [&] {
    const s3files::Bytes b = s3files::WriteMsh(plain);
    return std::string(b.begin(), b.end());
  }());
  const std::string folder = dir.path() + "/";
  LodTables lods;
  SetSceneNativeHost(&lods);
  // Meshes load onto a renderer.
  Render render;
  rtest::InitRender(render);
  auto* s = new Scene(Vec3(100, 100, 100));
  s->Init(QEN_String("yard"), QEN_String("scenes/"), nullptr, &render, nullptr, nullptr);
  QEN_SceneObj* mast = NewObject(s, "mast");
  auto* top_mesh = new QEN_Mesh();
  top_mesh->dummies = {NewDummy("low", -1), NewDummy("top", -1)};
  top_mesh->SetLoaded(true);
  mast->lods_ = new ActorLod[3];
  mast->lod_count_ = 3;
  const float distances[] = {5, 50, 500};
  for (int i = 0; i < 3; ++i) mast->lods_[i].distance = distances[i];
  mast->lods_[1].mesh = top_mesh;
  mast->SetShadow(true);

  auto add = [&](const char* mesh, const char* dummy, const char* name) {
    Call call = On(mast->GetHandle());
    call.Int(1).Text(mesh).Text(dummy).Int(0).Text(folder.c_str()).Text("").Text(name);
    return call.Run("AddComplement");
  };
  const std::string made = add("flag.msh", "top", "");
  ASSERT_EQ(mast->children_.size(), 1u);
  auto* flag = dynamic_cast<QEN_SceneObj*>(mast->children_[0]);
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(made, HandleOfObject(flag));
  EXPECT_STREQ(flag->name_.CStr(), "top_complement");
  EXPECT_EQ(flag->parent_dummy_, top_mesh->dummies[1]) << "the dummy of that LOD's mesh";
  EXPECT_TRUE(flag->GetShadow());
  EXPECT_EQ(flag->suspended_, 1) << "no bones: nothing moves it";
  ASSERT_EQ(flag->lod_count_, 3u);
  ASSERT_NE(flag->lods_[1].mesh, nullptr);
  EXPECT_EQ(flag->lods_[1].distance, 50.0f);
  EXPECT_EQ(flag->lods_[0].mesh, nullptr);
  EXPECT_EQ(mast->GetNumComplements(), 1u);
  QEN_Mesh* first = flag->lods_[1].mesh;

  mast->SetShadow(false);
  EXPECT_EQ(add("sail.msh", "low", "top_complement"), HandleOfObject(flag)) << "found by name";
  EXPECT_EQ(mast->children_.size(), 1u);
  EXPECT_NE(flag->lods_[1].mesh, first);
  EXPECT_EQ(flag->parent_dummy_, top_mesh->dummies[1]) << "only the mesh changes";
  EXPECT_TRUE(flag->GetShadow());
  EXPECT_EQ(flag->suspended_, 1);

  const std::string rigged = add("sail.msh", "", "rigging");
  ASSERT_EQ(mast->children_.size(), 2u);
  auto* rigging = dynamic_cast<QEN_SceneObj*>(mast->children_[1]);
  EXPECT_EQ(rigged, HandleOfObject(rigging));
  EXPECT_EQ(rigging->suspended_, 0) << "a mesh with bones runs";
  EXPECT_EQ(rigging->parent_dummy_, nullptr);
  EXPECT_EQ(add("none.msh", "top", "ghost"), "handle:0");
  EXPECT_EQ(mast->children_.size(), 2u);

  QEN_SceneObj* bare = NewObject(s, "bare");
  Call call = On(bare->GetHandle());
  call.Int(0).Text("flag.msh").Text("").Int(0).Text(folder.c_str());
  call.Run("AddComplement");
  ASSERT_EQ(bare->children_.size(), 1u);
  auto* plain_child = dynamic_cast<QEN_SceneObj*>(bare->children_[0]);
  EXPECT_STREQ(plain_child->name_.CStr(), "_complement");
  EXPECT_EQ(plain_child->lod_count_, 0u) << "no LOD table, no table";

  On(mast->GetHandle()).Run("RemoveComplements");
  EXPECT_EQ(mast->GetNumComplements(), 0u);
  EXPECT_TRUE(flag->IsDeleted());
  EXPECT_TRUE(rigging->IsDeleted());
  EXPECT_TRUE(mast->children_.empty());
  mast->lods_[1].mesh = nullptr;
  delete top_mesh;
  delete s;
  SetSceneNativeHost(&host_);
}

}  // namespace sceneobj_test
