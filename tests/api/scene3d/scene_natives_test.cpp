// The Scene family's table against the list scripts were written for, and
// what scripts cannot see of its natives: the values handed to the game's
// fog, the bad-pointer reports a failed call ends its run with, settings kept
// by the top master, and the scene-owned lists released with their scene.
#include "api/scene3d/scene_natives.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "api/scene3d/scene_native_host.h"
#include "scene3d/camera.h"
#include "scene3d/footprint.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"
#include "tests/support/native_call.h"

void RegisterSceneNatives(NativeLibrary* library);

namespace {

// The order scripts and plug-ins were written against.
const char* const kOrder[] = {
    "Scene_GetName",
    "Scene_Start",
    "Scene_SetDrawRadius",
    "Scene_SetMoveRadius",
    "Scene_SetLoadRadius",
    "Scene_GetDrawRadius",
    "Scene_GetMoveRadius",
    "Scene_GetLoadRadius",
    "Scene_GetRayCollision",
    "Scene_GetSphereCollision",
    "Scene_GetFloorCollision",
    "Scene_GetFloorZ",
    "Scene_GetLowerFloorZ",
    "Scene_GetUpperFloorZ",
    "Scene_GetNearFloorZ",
    "Scene_GetNumObjects",
    "Scene_GetObjectByIndex",
    "Scene_GetObject",
    "Scene_GetObjects",
    "Scene_DeleteObject",
    "Scene_HasObject",
    "Scene_NewActor",
    "Scene_CacheActor",
    "Scene_InstanceActor",
    "Scene_CloneActor",
    "Scene_Stop",
    "Scene_Continue",
    "Scene_ApplyFunctionToActors",
    "Scene_CallObjectsFunction",
    "Scene_StopSounds",
    "Scene_PauseSounds",
    "Scene_ContinueSounds",
    "Scene_NewLight",
    "Scene_NewSprite3D",
    "Scene_AddDynamic",
    "Scene_AddStatic",
    "Scene_RemoveDynamic",
    "Scene_SetLighting",
    "Scene_GetLighting",
    "Scene_SetShadowPriority",
    "Scene_SetShadowMode",
    "Scene_SetShadowColor",
    "Scene_SetShadowQualityDistance",
    "Scene_SetShadowZHeps",
    "Scene_GetShadowZHeps",
    "Scene_SetShadowSizeFactor",
    "Scene_GetShadowSizeFactor",
    "Scene_SetLOD",
    "Scene_GetLOD",
    "Scene_SetWindForce",
    "Scene_EnableLenFlares",
    "Scene_SetLenFlaresAngle",
    "Scene_GetFloorMesh",
    "Scene_SetFloorMesh",
    "Scene_GetSkyMesh",
    "Scene_GetSkyObj",
    "Scene_AddActorAsSkyObject",
    "Scene_GetAniRoute",
    "Scene_GetAniTimeStart",
    "Scene_GetAniTimeEnd",
    "Scene_GetAniRoutePos",
    "Scene_SetPathTimeSpeedFactor",
    "Scene_RouteFindTime",
    "Scene_GenerateParticle",
    "Scene_GenerateParticleEx",
    "Scene_GenerateParticle3D",
    "Scene_GenerateFootPrint",
    "Scene_DeleteFootPrint",
    "Scene_UpdateFootPrintPosition",
    "Scene_UpdateFootPrintSize",
    "Scene_UpdateFootPrintAngle",
    "Scene_UpdateFootPrintColor",
    "Scene_MakeFloorID",
    "Scene_CreateCamera",
    "Scene_DestroyCamera",
    "Scene_SetCamera",
    "Scene_GetCamera",
    "Scene_IsCameraMode",
    "Scene_IsStopped",
    "Scene_IsLoading",
    "Scene_IsReady",
    "Scene_NewVisualEffect",
    "Scene_LoadVisualEffect",
    "Scene_DeleteVisualEffect",
    "Scene_LoadKinematic",
    "Scene_DeleteKinematic",
    "Scene_LoadMesh",
    "Scene_DeleteMesh",
    "Scene_LoadFont",
    "Scene_DeleteFont",
    "Scene_LoadTexture",
    "Scene_DeleteTexture",
    "Scene_LoadSound",
    "Scene_LoadSound3D",
    "Scene_DeleteSound",
    "Scene_LoadMusic",
    "Scene_DeleteMusic",
    "Scene_RunService",
    "Scene_DeleteService",
    "Scene_Move",
    "Scene_Draw",
    "Scene_New",
    "Scene_SetSize",
    "Scene_Delete",
    "Scene_Delete_Start",
    "Scene_Delete_Next",
    "Scene_LoadOBJ_Start",
    "Scene_LoadOBJ_Next",
    "Scene_LoadOBJ_End",
    "Scene_LoadOBJ_GetCurIndex",
    "Scene_LoadOBJ_GetTotalIndex",
    "Scene_Initialize_Start",
    "Scene_Initialize_Next",
    "Scene_Initialize_End",
    "Scene_Initialize_GetCurIndex",
    "Scene_Initialize_GetTotalIndex",
    "Scene_SetFog",
    "Scene_GetPosFromScreen",
    "Scene_GetRayFromScreen",
    "Scene_GetBMin",
    "Scene_GetBMax",
    "Scene_SetBMin",
    "Scene_SetBMax",
    "Scene_SetFloorHeps",
    "Scene_SetGravityFactor",
    "Scene_SetObjMaster",
    "Scene_GetObjMaster",
    "Scene_GetCellCollisionSize",
    "Scene_GetCellCollisionByIndex",
    "Scene_GetCellCollision",
    "Scene_SetCellCollision",
    "Scene_SetGlobalPosition",
    "Scene_GetGlobalPosition",
    "Scene_SetGlobalScale",
    "Scene_GetGlobalScale",
    "Scene_SetGlobalRotation",
    "Scene_GetGlobalRotation",
    "Scene_ApplyGlobalRotation",
    "Scene_UpdateGlobalTransform",
    "Scene_DrawActor",
    "Scene_MoveActor",
    "Scene_NewSubScene",
    "Scene_GetSubSceneFromPos",
    "Scene_SetService",
    "Scene_GetService",
    "Scene_ApplyFXDepthFading",
    "Scene_ApplyFloorToCollisionMap",
    "Scene_StartStreaming",
    "Scene_EnableSubSceneClear",
    "Scene_GetCollisionResponse",
    "Scene_SetProperty",
    "Scene_GetProperty",
};

std::vector<std::string> g_reports;
void CollectReports(QEN_ScriptContext*, const char* text, bool) { g_reports.push_back(text); }

NativeCallback Native(const char* name) {
  for (const native_args::NativeRow& row : SceneNativeTable())
    if (std::strcmp(row.name, name) == 0) return row.callback;
  ADD_FAILURE() << name;
  return nullptr;
}

// Argument values for one call, freed with it.
class Call : public kt::NativeArgs<Call> {
 public:
  // The named native's result as kind:value.
  std::string Run(const char* name) {
    NativeCallback native = Native(name);
    return kt::DescribeResult(native ? Invoke(native) : nullptr);
  }
};

// The game as scenes see it: what it was asked, in order.
class RecordingGame : public SceneGame {
 public:
  QEN_Font* LoadFont(const QEN_String& name, float, float) override {
    calls.push_back(std::string("font ") + name.CStr());
    return name == "good" ? reinterpret_cast<QEN_Font*>(&font_slot) : nullptr;
  }
  void ReleaseFont(QEN_Font*) override { calls.push_back("release font"); }
  void* LoadMusic(const QEN_String& name) override {
    calls.push_back(std::string("music ") + name.CStr());
    return name == "good" ? &music_slot : nullptr;
  }
  void DeleteMusic(void*) override { calls.push_back("delete music"); }
  void* LoadSceneService(const QEN_String& name, const QEN_String&, QEN_ScriptList*) override {
    calls.push_back(std::string("service ") + name.CStr());
    return &service_slot;
  }
  void EndService(void*) override { calls.push_back("end service"); }
  void StartService(void*) override { calls.push_back("start service"); }
  void InitService(void*) override { calls.push_back("init service"); }
  bool MoveSceneService(void*) override {
    calls.push_back("move service");
    return service_ends;
  }
  QEN_ScriptContext* ServiceContext(void*) override { return nullptr; }
  void CameraLinkScript(QEN_Camera*, const QEN_String& name, QEN_ScriptContext*) override {
    calls.push_back(std::string("link ") + name.CStr());
  }
  void SetFogEnable(bool on) override { calls.push_back(on ? "fog on" : "fog off"); }
  void SetFogStart(float d) override { calls.push_back("start " + std::to_string(static_cast<int>(d))); }
  void SetFogEnd(float d) override { calls.push_back("end " + std::to_string(static_cast<int>(d))); }
  void SetFogColor(uint32_t argb) override { calls.push_back("colour " + std::to_string(argb)); }
  bool ReadFlyInput(SceneFlyInput*) override { return false; }
  void DrawServiceInLayer(void*, int32_t) override {}
  void ConsoleError(const char*) override {}

  std::vector<std::string> calls;
  int font_slot = 0, music_slot = 0, service_slot = 0;
  bool service_ends = false;
};

// The game's scene list, enough for the natives to run against.
class ListHost : public SceneNativeHost {
 public:
  Scene* NewScene(const QEN_String& name, const Vec3& cell, const Vec3&, const Vec3& grid,
                  QEN_ScriptContext*) override {
    if (refuse) return nullptr;
    auto* s = new Scene(cell);
    s->grid_cell_size_ = grid;
    s->SetGame(game);
    s->Init(name, QEN_String("scenes/"), nullptr, nullptr, nullptr, nullptr);
    listed.push_back(s);
    return s;
  }
  void DeleteScene(Scene* s) override {
    if (current == s) current = nullptr;
    if (!Unlisted(s)) return;
    delete s;
  }
  void DeleteSceneStart(Scene* s) override { s->Clear_Start(); }
  bool DeleteSceneNext(Scene* s) override {
    if (s->Clear_Next()) return true;
    Unlisted(s);
    delete s;
    return false;
  }
  void Unlist(Scene* s) override { Unlisted(s); }
  Scene* FindScene(const QEN_String& name) override {
    for (Scene* s : listed)
      if (s->GetName().CompareNoCase(name) == 0) return s;
    return nullptr;
  }
  Scene* GetCurrentScene() override { return current; }
  void SetCurrentScene(Scene* s) override { current = s; }
  float SceneSpeedFactor() override { return 1.5f; }
  void AttachToService(void*, Scene*) override {}
  void DetachFromService(void*, Scene*) override {}
  FootPrint* GenerateFootPrint(Scene* s, const FootPrintRequest& q) override {
    return footprints_on ? ::GenerateFootPrint(s, q) : nullptr;
  }
  ~ListHost() override {
    for (Scene* s : listed) delete s;
  }

  bool Unlisted(Scene* s) {
    for (auto it = listed.begin(); it != listed.end(); ++it)
      if (*it == s) return listed.erase(it), true;
    return false;
  }
  std::vector<Scene*> listed;
  Scene* current = nullptr;
  RecordingGame* game = nullptr;
  bool refuse = false;
  bool footprints_on = true;
};

class SceneNatives : public testing::Test {
 protected:
  void SetUp() override {
    g_reports.clear();
    SetScriptErrorReporter(CollectReports);
    host_.game = &game_;
    SetSceneNativeHost(&host_);
  }
  void TearDown() override {
    SetSceneNativeHost(nullptr);
    SetScriptErrorReporter(nullptr);
  }
  EngineHandle NewScene(const char* name) {
    const std::string r = Call().Text(name).Run("Scene_New");
    return static_cast<EngineHandle>(std::stoul(r.substr(r.find(':') + 1)));
  }
  Scene* At(EngineHandle h) { return static_cast<Scene*>(static_cast<QEN_Scene*>(HandleLookup(h, kSceneTypeMask))); }

  RecordingGame game_;
  ListHost host_;
};

TEST(SceneTable, FunctionsInTheirOrderWithTheirCountsAndKinds) {
  const auto rows = SceneNativeTable();
  ASSERT_EQ(rows.size(), std::size(kOrder));
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_STREQ(rows[i].name, kOrder[i]) << i;
  struct Case {
    const char* name;
    int32_t min, max, type;
  } cases[] = {
      {"Scene_New", 1, 9, TYPE_POINTER},
      {"Scene_SetSize", 7, 7, TYPE_VOID},
      {"Scene_GetName", 1, 1, TYPE_STRING},
      {"Scene_NewSubScene", 6, 6, TYPE_POINTER},
      {"Scene_GetSubSceneFromPos", 4, 4, TYPE_POINTER},
      {"Scene_EnableSubSceneClear", 2, 2, TYPE_VOID},
      {"Scene_StartStreaming", 1, 1, TYPE_VOID},
      {"Scene_SetService", 3, 3, TYPE_VOID},
      {"Scene_GetService", 1, 1, TYPE_POINTER},
      {"Scene_Delete_Next", 1, 2, TYPE_INT},
      {"Scene_LoadOBJ_Start", 2, 2, TYPE_INT},
      {"Scene_LoadOBJ_Next", 1, 2, TYPE_INT},
      {"Scene_LoadOBJ_End", 1, 1, TYPE_INT},
      {"Scene_Initialize_Next", 1, 2, TYPE_INT},
      {"Scene_Initialize_End", 1, 1, TYPE_VOID},
      {"Scene_Move", 1, 2, TYPE_VOID},
      {"Scene_Stop", 2, 2, TYPE_VOID},
      {"Scene_IsReady", 1, 1, TYPE_INT},
      {"Scene_CreateCamera", 2, 2, TYPE_POINTER},
      {"Scene_IsCameraMode", 1, 1, TYPE_INT},
      {"Scene_SetFog", 4, 4, TYPE_VOID},
      {"Scene_GetLighting", 1, 1, TYPE_BOOL},
      {"Scene_SetFloorMesh", 2, 2, TYPE_BOOL},
      {"Scene_GetShadowZHeps", 1, 1, TYPE_FLOAT},
      {"Scene_SetShadowQualityDistance", 3, 3, TYPE_VOID},
      {"Scene_SetWindForce", 4, 4, TYPE_VOID},
      {"Scene_GetSkyObj", 2, 2, TYPE_POINTER},
      {"Scene_GetLoadRadius", 1, 1, TYPE_FLOAT},
      {"Scene_GenerateFootPrint", 12, 13, TYPE_VALUE},
      {"Scene_GetProperty", 2, 2, TYPE_VALUE},
  };
  for (const Case& c : cases) {
    bool found = false;
    for (const native_args::NativeRow& row : rows) {
      if (std::strcmp(row.name, c.name) != 0) continue;
      found = true;
      EXPECT_EQ(row.min_args, c.min) << c.name;
      EXPECT_EQ(row.max_args, c.max) << c.name;
      EXPECT_EQ(row.type, c.type) << c.name;
    }
    EXPECT_TRUE(found) << c.name;
  }
}

TEST(SceneTable, ConstantsAsScriptsReadThem) {
  QEN_Script script;
  script.Init();
  {
    NativeLibrary library(&script);
    RegisterSceneNatives(&library);
    EXPECT_EQ(library.GetConstants().GetCount(), 83u);
    for (const char* name : kOrder) EXPECT_TRUE(library.FindFunction(QEN_String(name), -1)) << name;
    struct Case {
      const char* name;
      int32_t value;
    } cases[] = {
        {"SCENE_GETOBJECTS_MASK", INT_MIN},
        {"OM_APPEAR", 10},
        {"SCENE_LIGHTING_ENABLED", 40},
        {"SCENE_SHADER_MODEL", 38},
        {"SCENE_DEFAULT_SOUND_CACHE", 43},
        {"SCENE_FLOORID_NOGRAVITY", 0x10000000},
        {"SCENE_DEBUG_FLAG_MAINLIGHT", 64},
        {"OBJECT_CLASSID_SCENEOBJ", 14},
        {"SSM_ZFAIL", 4},
        {"SCENE_STATE_DESTROYING", 5},
        {"SCENE_NOTIFY_CHANGESTATE", 0},
    };
    for (const Case& c : cases) {
      QEN_ScriptObjectProperty* p = library.FindConstant(QEN_String(c.name));
      ASSERT_TRUE(p) << c.name;
      EXPECT_EQ(p->GetInt(), c.value) << c.name;
    }
  }
  // Property id 39 has no name.
  for (const native_args::ConstantRow& row : SceneConstantTable()) {
    if (std::strncmp(row.name, "SCENE_", 6) == 0 && std::strncmp(row.name, "SCENE_DEBUG_FLAG_", 17) != 0) {
      EXPECT_NE(row.value, 39) << row.name;
    }
  }
  script.Release();
}

TEST_F(SceneNatives, FogGoesOffUnlessStartIsBelowEndAndTheValuesStillGoOn) {
  const EngineHandle s = NewScene("fog");
  struct Case {
    float start, end;
    const char* first;
    uint8_t byte;
  } cases[] = {{100, 50, "fog off", 0}, {10, 10, "fog off", 0}, {10, 500, "fog on", 1}};
  for (const Case& c : cases) {
    game_.calls.clear();
    Call().Handle(s).Float(c.start).Float(c.end).Int(0x7F102030).Run("Scene_SetFog");
    const std::vector<std::string> expected = {c.first, "start " + std::to_string(static_cast<int>(c.start)),
                                               "end " + std::to_string(static_cast<int>(c.end)),
                                               "colour " + std::to_string(0x7F102030u)};
    EXPECT_EQ(game_.calls, expected) << c.start << " " << c.end;
    EXPECT_EQ(At(s)->fog_on_, c.byte) << "the byte the draw restores fog from";
  }
}

TEST_F(SceneNatives, ShadowModesAboveZeroAllSwitchTheEffectOn) {
  const EngineHandle s = NewScene("shadows");
  for (int32_t mode : {1, 0, 4, -1, 3, 2}) {
    Call().Handle(s).Int(mode).Run("Scene_SetShadowMode");
    EXPECT_EQ(At(s)->shadow_enabled_, mode > 0 ? 1 : 0) << mode;
  }
  Call().Handle(s).Float(5.0f).Run("Scene_SetShadowZHeps");
  Call().Handle(s).Float(3.0f).Run("Scene_SetShadowSizeFactor");
  EXPECT_EQ(Call().Handle(s).Run("Scene_GetShadowZHeps"), "float:0.000000");
  EXPECT_EQ(Call().Handle(s).Run("Scene_GetShadowSizeFactor"), "float:0.000000");
}

TEST_F(SceneNatives, StaleAndForeignHandlesAreReportedAndGiveTheNeutralResult) {
  const EngineHandle s = NewScene("alive");
  const EngineHandle gone = NewScene("gone");
  Call().Handle(gone).Run("Scene_Delete");
  QEN_Camera camera;
  struct Case {
    const char* what;
    std::string result;
    std::string expected;
    const char* report;
  } cases[] = {
      {"deleted scene", Call().Handle(gone).Run("Scene_GetName"), "text:", "Scene is Bad Pointer"},
      {"camera as a scene", Call().Handle(camera.GetHandle()).Run("Scene_IsReady"), "int:0", "Scene is Bad Pointer"},
      {"scene as a camera", Call().Handle(s).Handle(s).Run("Scene_SetCamera"), "none", "Camera is Bad Pointer"},
      {"camera as a service", Call().Handle(s).Handle(camera.GetHandle()).Text("F").Run("Scene_SetService"), "none",
       "Service is Bad Pointer"},
      {"scene as a sky object", Call().Handle(s).Handle(s).Run("Scene_AddActorAsSkyObject"), "none",
       "SceneObj is Bad Pointer"},
      {"integer as a scene", Call().Int(12345).Run("Scene_GetDrawRadius"), "float:0.000000", "Scene is Bad Pointer"},
      {"deleted scene counting", Call().Handle(gone).Run("Scene_LoadOBJ_GetTotalIndex"), "int:0",
       "Scene is Bad Pointer"},
  };
  ASSERT_EQ(g_reports.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].result, cases[i].expected) << cases[i].what;
    EXPECT_EQ(g_reports[i], cases[i].report) << cases[i].what;
  }
  EXPECT_EQ(At(s)->GetCamera(), nullptr);
}

TEST_F(SceneNatives, PropertiesTakeTheScriptValueAsItStandsAndReadIntoAFreshOne) {
  const EngineHandle s = NewScene("props");
  const EngineHandle gone = NewScene("gone");
  Call().Handle(gone).Run("Scene_Delete");
  struct Case {
    const char* what;
    std::string result;
    std::string expected;
  } cases[] = {
      {"an int as the namespace",
       (Call().Handle(s).Int(42).Int(42).Run("Scene_SetProperty"), Call().Handle(s).Int(42).Run("Scene_GetProperty")),
       "text:42"},
      {"a text as the update mode",
       (Call().Handle(s).Int(21).Text("7").Run("Scene_SetProperty"), Call().Handle(s).Int(21).Run("Scene_GetProperty")),
       "type6"},
      {"a float as the state, read only",
       (Call().Handle(s).Int(35).Float(5).Run("Scene_SetProperty"), Call().Handle(s).Int(35).Run("Scene_GetProperty")),
       "int:0"},
      {"id 39", Call().Handle(s).Int(39).Run("Scene_GetProperty"), "type0"},
      {"a negative id", Call().Handle(s).Int(-5).Run("Scene_GetProperty"), "type0"},
      {"a deleted scene", Call().Handle(gone).Int(42).Run("Scene_GetProperty"), "type0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_STREQ(At(s)->namespace_.CStr(), "42");
  EXPECT_EQ(At(s)->update_mode_, 7);
  EXPECT_EQ(g_reports, std::vector<std::string>{"Scene is Bad Pointer"});

  // The rebuild runs at once and clears the pending flag.
  Call().Handle(s).Float(1).Float(2).Float(3).Run("Scene_SetGlobalPosition");
  EXPECT_TRUE(At(s)->global_dirty_);
  EXPECT_EQ(At(s)->global_transform_.m[3][0], 0.0f);
  Call().Handle(s).Run("Scene_UpdateGlobalTransform");
  EXPECT_FALSE(At(s)->global_dirty_);
  EXPECT_EQ(At(s)->global_transform_.m[3][0], 1.0f);
  EXPECT_EQ(At(s)->global_transform_.m[3][2], 3.0f);
  Call().Handle(gone).Run("Scene_UpdateGlobalTransform");
  Call().Handle(gone).Int(21).Int(1).Run("Scene_SetProperty");
  EXPECT_EQ(g_reports.size(), 3u);
}

TEST_F(SceneNatives, OpenCasesGiveNullHandlesAndDoNothing) {
  const EngineHandle s = NewScene("master");
  EXPECT_EQ(Call().Handle(s).Run("Scene_GetService"), "handle:0");
  Call().Handle(s).Int(0).Run("Scene_EnableSubSceneClear");
  EXPECT_EQ(At(s)->GetLink(), nullptr);
  host_.refuse = true;
  EXPECT_EQ(Call().Handle(s).Text("sub").Float(0).Float(0).Float(0).Int(0).Run("Scene_NewSubScene"), "handle:0");
  EXPECT_TRUE(At(s)->GetAllLinks().empty());
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(SceneNatives, TheFirstSceneBecomesCurrentWithTheConfiguredSpeed) {
  const EngineHandle a = NewScene("a");
  const EngineHandle b = NewScene("b");
  EXPECT_EQ(host_.current, At(a));
  EXPECT_EQ(At(b)->speed_factor_, 1.5f);
  EXPECT_EQ(At(a)->cell_size_.x, 100.0f);
  EXPECT_EQ(At(a)->grid_cell_size_.y, 2500.0f);
  // Eight arguments give the static grid's x only.
  const std::string r =
      Call().Text("c").Float(1).Float(2).Float(3).Float(9).Float(9).Float(9).Float(700).Run("Scene_New");
  Scene* c = At(static_cast<EngineHandle>(std::stoul(r.substr(7))));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->cell_size_.z, 3.0f);
  EXPECT_EQ(c->grid_cell_size_.x, 700.0f);
  EXPECT_EQ(c->grid_cell_size_.y, 2500.0f);
  EXPECT_EQ(c->grid_cell_size_.z, 0.0f);
}

TEST_F(SceneNatives, DrawAndMoveRadiiAndTheLodBelongToTheTopMaster) {
  const EngineHandle m = NewScene("world");
  const std::string r = Call().Handle(m).Text("east").Float(5).Float(5).Float(0).Int(0).Run("Scene_NewSubScene");
  const EngineHandle sub = static_cast<EngineHandle>(std::stoul(r.substr(7)));
  ASSERT_TRUE(At(sub));
  EXPECT_EQ(Call().Handle(sub).Run("Scene_GetName"), "text:world/east");
  EXPECT_EQ(host_.listed.size(), 1u);  // the sub-scene left the game's list
  Call().Handle(sub).Float(800).Run("Scene_SetDrawRadius");
  Call().Handle(sub).Float(900).Run("Scene_SetMoveRadius");
  EXPECT_EQ(Call().Handle(m).Run("Scene_GetDrawRadius"), "float:800.000000");
  EXPECT_EQ(Call().Handle(m).Run("Scene_GetMoveRadius"), "float:900.000000");
  Call().Handle(sub).Float(2.0f).Run("Scene_SetLOD");
  EXPECT_EQ(Call().Handle(sub).Run("Scene_GetLOD"), "float:1.000000");
  Call().Handle(sub).Float(123).Run("Scene_SetLoadRadius");
  EXPECT_EQ(Call().Handle(sub).Run("Scene_GetLoadRadius"), "float:5000.000000");
  EXPECT_EQ(At(sub)->load_radius_, 123.0f);
  EXPECT_EQ(At(m)->GetLink(), nullptr);
  Call().Handle(sub).Int(0).Run("Scene_EnableSubSceneClear");
  EXPECT_EQ(At(sub)->GetLink()->auto_clear, 0);
}

// With the update switch the sub-scene's matrix and box corners follow its
// position at once; without it both wait for the scene's update.
TEST_F(SceneNatives, SubSceneUpdateSwitchPlacesTheBoxCornersAtOnce) {
  const EngineHandle m = NewScene("world");
  for (int update : {1, 0}) {
    SCOPED_TRACE(update);
    const std::string r =
        Call().Handle(m).Text(update ? "now" : "later").Float(5).Float(6).Float(7).Int(update).Run("Scene_NewSubScene");
    Scene* sub = At(static_cast<EngineHandle>(std::stoul(r.substr(7))));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->global_transform_.m[3][0], update ? 5.0f : 0.0f);
    EXPECT_EQ(sub->global_transform_.m[3][2], update ? 7.0f : 0.0f);
    for (const Vec3& corner : sub->box_corners_) {
      EXPECT_EQ(corner.x, update ? 5.0f : 0.0f);
      EXPECT_EQ(corner.y, update ? 6.0f : 0.0f);
      EXPECT_EQ(corner.z, update ? 7.0f : 0.0f);
    }
  }
}

TEST_F(SceneNatives, LensFlaresSwitchOnceAndStepCountsOfZeroDoNothing) {
  const EngineHandle s = NewScene("sky");
  Call().Handle(s).Int(1).Run("Scene_EnableLenFlares");
  EXPECT_FLOAT_EQ(At(s)->flare_angle_, 0.5235988f);
  Call().Handle(s).Float(0.25f).Run("Scene_SetLenFlaresAngle");
  Call().Handle(s).Int(1).Run("Scene_EnableLenFlares");
  EXPECT_FLOAT_EQ(At(s)->flare_angle_, 0.25f);
  Call().Handle(s).Int(0).Run("Scene_EnableLenFlares");
  Call().Handle(s).Int(1).Run("Scene_EnableLenFlares");
  EXPECT_FLOAT_EQ(At(s)->flare_angle_, 0.5235988f);

  Call().Handle(s).Run("Scene_Initialize_Start");
  EXPECT_EQ(Call().Handle(s).Int(0).Run("Scene_Delete_Next"), "int:1");
  EXPECT_EQ(At(s)->GetState(), SCENE_STATE_INITIALIZING);
  EXPECT_EQ(Call().Handle(s).Int(0).Run("Scene_LoadOBJ_Next"), "int:0");
  EXPECT_EQ(Call().Handle(s).Int(-3).Run("Scene_Initialize_Next"), "int:0");
  Call().Handle(s).Float(1).Float(2).Float(3).Run("Scene_SetWindForce");
  EXPECT_EQ(At(s)->wind_force_.z, 3.0f);
}

TEST_F(SceneNatives, CamerasOfTheSceneAndTheOneThatDrivesIt) {
  const EngineHandle s = NewScene("cams");
  const std::string first = Call().Handle(s).Text("one").Run("Scene_CreateCamera");
  const std::string second = Call().Handle(s).Text("two").Run("Scene_CreateCamera");
  EXPECT_EQ(game_.calls, (std::vector<std::string>{"link one", "link two"}));
  EXPECT_EQ(Call().Handle(s).Run("Scene_GetCamera"), first);
  EXPECT_EQ(At(s)->Cameras().size(), 2u);
  const EngineHandle two = static_cast<EngineHandle>(std::stoul(second.substr(7)));
  Call().Handle(s).Handle(two).Run("Scene_SetCamera");
  EXPECT_EQ(Call().Handle(s).Run("Scene_GetCamera"), second);
  Call().Handle(s).Handle(two).Run("Scene_DestroyCamera");
  EXPECT_EQ(Call().Handle(s).Run("Scene_GetCamera"), "handle:0");
  EXPECT_EQ(At(s)->Cameras().size(), 1u);
  // A camera made elsewhere drives the scene but stays its maker's; freed, it reads back as none.
  auto* own = new QEN_Camera();
  Call().Handle(s).Handle(own->GetHandle()).Run("Scene_SetCamera");
  EXPECT_EQ(At(s)->GetCamera(), own);
  delete own;
  EXPECT_EQ(At(s)->GetCamera(), nullptr);
  Call().Handle(s).Handle(0).Run("Scene_SetCamera");
  EXPECT_EQ(Call().Handle(s).Run("Scene_GetCamera"), "handle:0");
  // Destroyed through another scene, a camera still leaves its own scene's list and slot.
  const std::string third = Call().Handle(s).Text("three").Run("Scene_CreateCamera");
  EXPECT_EQ(Call().Handle(s).Run("Scene_GetCamera"), third);
  const EngineHandle other = NewScene("other");
  Call().Handle(other).Handle(static_cast<EngineHandle>(std::stoul(third.substr(7)))).Run("Scene_DestroyCamera");
  EXPECT_EQ(Call().Handle(s).Run("Scene_GetCamera"), "handle:0");
  EXPECT_EQ(At(s)->Cameras().size(), 1u);
  EXPECT_TRUE(At(other)->Cameras().empty());
  EXPECT_TRUE(g_reports.empty());
}

TEST_F(SceneNatives, SkyObjectsAreFoundByName) {
  const EngineHandle s = NewScene("sky");
  auto* cloud = new QEN_SceneObj(At(s));
  cloud->name_ = QEN_String("cloud");
  At(s)->AttachObject(cloud);
  Call().Handle(s).Handle(cloud->GetHandle()).Run("Scene_AddActorAsSkyObject");
  EXPECT_FALSE(At(s)->HasObject(cloud));
  EXPECT_EQ(Call().Handle(s).Text("CLOUD").Run("Scene_GetSkyObj"), "handle:" + std::to_string(cloud->GetHandle()));
  EXPECT_EQ(Call().Handle(s).Text("rain").Run("Scene_GetSkyObj"), "handle:0");
  // The scene's clear destroys it.
}

TEST(SceneLists, FailedLoadsKeepTheirEntriesAndAllIsReleasedWithTheScene) {
  RecordingGame game;
  auto* scene = new Scene(Vec3(100, 100, 100));
  scene->SetGame(&game);
  EXPECT_EQ(scene->LoadFont(QEN_String("missing"), 8, 16), nullptr);
  EXPECT_NE(scene->LoadFont(QEN_String("good"), 8, 16), nullptr);
  EXPECT_EQ(scene->Fonts().size(), 2u);
  EXPECT_EQ(scene->LoadMusic(QEN_String("missing")), nullptr);
  void* music = scene->LoadMusic(QEN_String("good"));
  EXPECT_EQ(scene->Music().size(), 2u);
  // Music another scene loaded is not this scene's to delete.
  int foreign = 0;
  scene->DeleteMusic(&foreign);
  scene->DeleteMusic(nullptr);
  void* service = scene->RunService(QEN_String("svc"), QEN_String("svc.pi"), nullptr);
  ASSERT_EQ(scene->Services().size(), 1u);
  game.calls.clear();
  scene->DeleteMusic(music);
  EXPECT_EQ(game.calls, (std::vector<std::string>{"delete music"}));
  game.calls.clear();
  delete scene;
  // The font that loaded, the service and nothing for the null entries.
  EXPECT_EQ(game.calls, (std::vector<std::string>{"release font", "end service"}));
  (void)service;
}

// An object that notes its initialisation by name.
class NotedObj : public QEN_SceneObj {
 public:
  NotedObj(QEN_Scene* scene, int32_t class_id, const char* name, std::vector<std::string>* inits)
      : QEN_SceneObj(scene), inits_(inits) {
    class_id_ = class_id;
    name_ = QEN_String(name);
  }
  void Init() override { inits_->push_back(name_.CStr()); }

 private:
  std::vector<std::string>* inits_;
};

TEST(SceneLists, InitStepsTakeOneObjectEachClassByClassFromClassOne) {
  std::vector<std::string> inits;
  Scene scene(Vec3(100, 100, 100));
  for (auto [class_id, name] : {std::pair{9, "actor a"}, {0, "reference"}, {3, "particles"}, {9, "actor b"}})
    scene.AttachObject(new NotedObj(&scene, class_id, name, &inits));
  scene.BeginInit();
  std::vector<bool> steps;
  for (int i = 0; i < 5; ++i) steps.push_back(scene.InitStep());
  EXPECT_EQ(inits, (std::vector<std::string>{"particles", "actor a", "actor b"}));
  EXPECT_EQ(steps, (std::vector<bool>{true, true, true, false, false}));
}

TEST(SceneLists, ServicesMoveWithTheSceneAndLeaveWhenTheyEnd) {
  RecordingGame game;
  Scene scene(Vec3(100, 100, 100));
  scene.SetGame(&game);
  scene.Init(QEN_String("moving"), QEN_String("scenes/moving/"), nullptr, nullptr, nullptr, nullptr);
  scene.RunService(QEN_String("svc"), QEN_String("svc.pi"), nullptr);
  scene.CreateCamera(QEN_String("cam"), nullptr);
  game.calls.clear();
  scene.Update();
  EXPECT_EQ(game.calls, (std::vector<std::string>{"move service"}));
  scene.paused_ = 1;
  scene.Update();
  EXPECT_EQ(game.calls.size(), 1u);
  scene.paused_ = 0;
  game.service_ends = true;
  scene.Update();
  EXPECT_EQ(game.calls, (std::vector<std::string>{"move service", "move service", "end service"}));
  EXPECT_TRUE(scene.Services().empty());
}

}  // namespace
