// The Scene family: scenes made, loaded, initialised, moved, paused and taken
// down by scripts, their sub-scenes and state service, cameras and rendering
// settings, and the family's registrar. Scene, camera, object and service
// handles resolve through the engine handle table, so a scene that is gone
// reports "Scene is Bad Pointer" like any wrong kind and the native answers
// its neutral value.
#include "api/scene3d/scene_natives.h"

#include <algorithm>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/service_host.h"
#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/scene_native_rows.h"
#include "api/scene3d/scene_native_support.h"
#include "api/scene3d/scene_resource_natives.h"
#include "scene3d/camera.h"
#include "scene3d/model_file_cursor.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

using native_args::Float;
using native_args::Handle;
using native_args::Int;
using native_args::Text;
using native_args::UInt;

namespace {

using namespace scene_natives;

SceneNativeHost* Host() { return GetSceneNativeHost(); }

QEN_Camera* CameraOf(void* object) {
  return object ? static_cast<QEN_Camera*>(static_cast<QEN_Object*>(object)) : nullptr;
}

Result Void() { return nullptr; }

Result ReturnCamera(Context* c, QEN_Camera* camera) {
  return camera ? ReturnWithContext(c, camera->GetScriptContext(), camera->GetHandle())
                : native_args::ReturnHandle(c, 0);
}

bool IsLoading(const QEN_Scene* scene) {
  auto loading = [](int32_t state) { return state == SCENE_STATE_LOADING || state == SCENE_STATE_INITIALIZING; };
  if (loading(scene->GetState())) return true;
  for (const SceneLink* link : scene->GetAllLinks())
    if (link->scene && loading(link->scene->GetState())) return true;
  return false;
}

bool IsReady(const QEN_Scene* scene) {
  if (scene->GetState() != SCENE_STATE_READY) return false;
  for (const SceneLink* link : scene->GetActiveLinks())
    if (link->scene && link->scene->GetState() != SCENE_STATE_EMPTY && !IsReady(link->scene)) return false;
  return true;
}

// A native reading one number of the scene; 0 after a bad handle.
template <auto Get>
Result SceneInt(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnInt(c, s ? (s->*Get)() : 0);
}

template <auto Get>
Result SceneFloat(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnFloat(c, s ? (s->*Get)() : 0.0f);
}

// --- Lifecycle and loading

Result Scene_New(Args* a, Context* c) {
  SceneNativeHost* host = Host();
  if (!host) return native_args::ReturnHandle(c, 0);
  const Vec3 cell(FloatOr(a, 1, 100), FloatOr(a, 2, 100), FloatOr(a, 3, 100));
  const Vec3 unused(FloatOr(a, 4, 10000), FloatOr(a, 5, 10000), FloatOr(a, 6, 10000));
  const Vec3 grid(FloatOr(a, 7, 2500), FloatOr(a, 8, 2500), 0);
  Scene* scene = host->NewScene(Text(a, 0), cell, unused, grid, c);
  if (!scene) return native_args::ReturnHandle(c, 0);
  scene->speed_factor_ = host->SceneSpeedFactor();
  if (!host->GetCurrentScene()) host->SetCurrentScene(scene);
  return native_args::ReturnHandle(c, scene->GetHandle());
}

// Bounds set, the grids built over them and the scene ready.
Result Scene_SetSize(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) {
    s->SetSize(native_args::Point(a, 1), native_args::Point(a, 4));
    s->EndInit();
  }
  return Void();
}

Result Scene_GetName(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnText(c, s ? s->GetName() : QEN_String());
}

Result Scene_NewSubScene(Args* a, Context* c) {
  SceneNativeHost* host = Host();
  Scene* master = SceneAt(a, 0, c);
  if (!host || !master) return native_args::ReturnHandle(c, 0);
  host->SetCurrentScene(master);
  const QEN_String name = master->GetName() + QEN_String("/") + Text(a, 1);
  Scene* sub = host->NewScene(name, master->cell_size_, Vec3(0, 0, 0), Vec3(0, 0, 0), c);
  if (!sub) return native_args::ReturnHandle(c, 0);
  sub->global_position_ = native_args::Point(a, 2);
  if (Bool(a, 5)) {
    // The matrix and the box corners at once, as Scene_UpdateGlobalTransform does.
    sub->global_dirty_ = 1;
    sub->UpdateGlobalTransform();
  }
  if (!master->AddSubScene(sub)) {
    ReportScriptError(c, "AddSubScene can't be created");
    host->DeleteScene(sub);
    return native_args::ReturnHandle(c, 0);
  }
  host->Unlist(sub);
  return native_args::ReturnHandle(c, sub->GetHandle());
}

Result Scene_GetSubSceneFromPos(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (!s) return native_args::ReturnHandle(c, 0);
  const Vec3 p = native_args::Point(a, 1);
  for (const SceneLink* link : s->GetAllLinks()) {
    const QEN_Scene* sub = link->scene;
    if (!sub) continue;
    Vec3 lo, hi;
    sub->global_transform_.TransformCoord(&lo, sub->bounds_min_);
    sub->global_transform_.TransformCoord(&hi, sub->bounds_max_);
    auto inside = [](float v, float x, float y) { return v >= std::min(x, y) && v <= std::max(x, y); };
    if (inside(p.x, lo.x, hi.x) && inside(p.y, lo.y, hi.y) && inside(p.z, lo.z, hi.z))
      return native_args::ReturnHandle(c, sub->GetHandle());
  }
  return native_args::ReturnHandle(c, 0);
}

// A scene without a link to a master has no switch to set.
Result Scene_EnableSubSceneClear(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (s && s->GetLink()) s->GetLink()->auto_clear = Bool(a, 1) ? 1 : 0;
  return Void();
}

Result Scene_StartStreaming(Args* a, Context* c) {
  SceneAt(a, 0, c);
  return Void();
}

Result Scene_SetService(Args* a, Context* c) {
  SceneNativeHost* host = Host();
  Scene* s = SceneAt(a, 0, c);
  if (!host || !s) return Void();
  if (!Handle(a, 1)) {
    if (void* old = s->GetStateService()) {
      host->DetachFromService(old, s);
      s->SetStateService(nullptr, QEN_String());
    }
    return Void();
  }
  void* service = Native_GetObject(c, Handle(a, 1), kServiceHandleMask, "Service");
  if (!service) return Void();
  if (void* old = s->GetStateService(); old && old != service) host->DetachFromService(old, s);
  s->SetStateService(service, Text(a, 2));
  host->AttachToService(service, s);
  return Void();
}

// The scene's state link answers for the service's context.
Result Scene_GetService(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  void* service = s ? s->GetStateService() : nullptr;
  if (!service) return native_args::ReturnHandle(c, 0);
  return ReturnWithContext(c, s->GetService()->GetScriptContext(), HandleOf(service));
}

Result Scene_Delete(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (s && Host()) Host()->DeleteScene(s);
  return Void();
}

Result Scene_Delete_Start(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (s && Host()) Host()->DeleteSceneStart(s);
  return Void();
}

Result Scene_Delete_Next(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (!s || !Host()) return native_args::ReturnInt(c, 0);
  const int32_t steps = IntOr(a, 1, 1);
  bool more = true;
  // The scene is gone once a step answers false.
  for (int32_t i = 0; i < steps && more; ++i) more = Host()->DeleteSceneNext(s);
  return native_args::ReturnInt(c, more ? 1 : 0);
}

Result Scene_LoadOBJ_Start(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnInt(c, s && s->LoadOBJ_Start(Text(a, 1)) ? 1 : 0);
}

// A step answers 1 without progress while the floor mesh still loads, so the
// loop stops on the code, not on a count.
Result Scene_LoadOBJ_Next(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  const int32_t steps = IntOr(a, 1, 1);
  if (!s || steps <= 0) return native_args::ReturnInt(c, 0);
  int32_t code = 1;
  for (int32_t i = 0; i < steps && code != 0; ++i) code = s->LoadNextObject();
  return native_args::ReturnInt(c, code);
}

Result Scene_LoadOBJ_End(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnInt(c, s && s->Group() ? 1 : 0);
}

Result Scene_Initialize_Start(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->BeginInit();
  return Void();
}

Result Scene_Initialize_Next(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  const int32_t steps = IntOr(a, 1, 1);
  if (!s || steps <= 0) return native_args::ReturnInt(c, 0);
  bool more = true;
  for (int32_t i = 0; i < steps && more; ++i) more = s->InitStep();
  return native_args::ReturnInt(c, more ? 1 : 0);
}

Result Scene_Initialize_End(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->EndInit();
  return Void();
}

Result Scene_Start(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) {
    s->Start();
    if (QEN_Camera* camera = s->GetCamera()) camera->Start();
  }
  return Void();
}

Result Scene_Move(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->Update();
  return Void();
}

Result Scene_Draw(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->Draw();
  return Void();
}

Result Scene_Stop(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->Pause(Int(a, 1));
  return Void();
}

Result Scene_Continue(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->Resume(Int(a, 1));
  return Void();
}

Result Scene_IsStopped(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnInt(c, s && s->paused_ ? 1 : 0);
}

Result Scene_IsLoading(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnInt(c, s && IsLoading(s) ? 1 : 0);
}

Result Scene_IsReady(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnInt(c, s && IsReady(s) ? 1 : 0);
}

// --- Cameras

Result Scene_CreateCamera(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return ReturnCamera(c, s ? s->CreateCamera(Text(a, 1), c) : nullptr);
}

Result Scene_DestroyCamera(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (!s) return Void();
  if (QEN_Camera* camera = CameraOf(native_args::NullableObject<void>(a, 1, c, kCameraTypeMask, "Camera")))
    s->DestroyCamera(camera);
  return Void();
}

Result Scene_SetCamera(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (!s) return Void();
  bool bad = false;
  void* camera = native_args::OptionalObject<void>(a, 1, c, kCameraTypeMask, "Camera", &bad);
  if (!bad) s->SetCamera(CameraOf(camera));
  return Void();
}

Result Scene_GetCamera(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return ReturnCamera(c, s ? s->GetCamera() : nullptr);
}

Result Scene_IsCameraMode(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnInt(c, s && s->free_camera_ ? 1 : 0);
}

// --- Fog, lighting, shadows, LOD, wind, lens flares

Result Scene_SetFog(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) {
    const float start = Float(a, 1), end = Float(a, 2);
    s->SetFog(start < end, start, end, UInt(a, 3));
  }
  return Void();
}

Result Scene_SetLighting(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->lighting_ = Bool(a, 1) ? 1 : 0;
  return Void();
}

Result Scene_GetLighting(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnBool(c, s && s->lighting_);
}

Result Scene_SetShadowMode(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->SetShadowMode(Int(a, 1));
  return Void();
}

// Accepted for old scripts; the shadow effect has no such settings.
Result Scene_NoEffect(Args* a, Context* c) {
  SceneAt(a, 0, c);
  return Void();
}

Result Scene_ZeroFloat(Args* a, Context* c) {
  SceneAt(a, 0, c);
  return native_args::ReturnFloat(c, 0.0f);
}

Result Scene_SetLOD(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->lod_factor_ = Float(a, 1);
  return Void();
}

Result Scene_GetLOD(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnFloat(c, s ? s->TopMaster()->lod_factor_ : 0.0f);
}

Result Scene_SetWindForce(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->wind_force_ = native_args::Point(a, 1);
  return Void();
}

Result Scene_EnableLenFlares(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->SetLensFlares(Bool(a, 1));
  return Void();
}

Result Scene_SetLenFlaresAngle(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->flare_angle_ = Float(a, 1);
  return Void();
}

// --- Floor and sky meshes

Result Scene_GetFloorMesh(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  QEN_Mesh* mesh = s ? s->floor_mesh_ : nullptr;
  return native_args::ReturnHandle(c, mesh ? mesh->GetHandle() : 0);
}

Result Scene_SetFloorMesh(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (!s) return native_args::ReturnBool(c, false);
  // Read before the lookup: its report may end the script and free the arguments.
  const EngineHandle given = Handle(a, 1);
  auto* mesh =
      dynamic_cast<QEN_Mesh*>(native_args::NullableObject<DrawableMesh>(a, 1, c, DrawableMesh::kTypeMask, "Mesh"));
  // A handle that names no mesh changes nothing; only the null handle clears.
  if (!mesh && given != 0) return native_args::ReturnBool(c, false);
  return native_args::ReturnBool(c, s->SetFloorMesh(mesh));
}

Result Scene_GetSkyMesh(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  QEN_Mesh* mesh = s ? s->GetSkyMesh() : nullptr;
  return native_args::ReturnHandle(c, mesh ? mesh->GetHandle() : 0);
}

// --- Sky objects

Result Scene_GetSkyObj(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return ReturnObject(c, s ? s->FindSkyObject(Text(a, 1)) : nullptr);
}

Result Scene_AddActorAsSkyObject(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (!s) return Void();
  if (void* object = Native_GetObject(c, Handle(a, 1), kSceneObjTypeMask, "SceneObj"))
    s->AddSkyObject(static_cast<QEN_SceneObj*>(static_cast<QEN_Object*>(object)));
  return Void();
}

// --- Radii: draw and move belong to the top master, load to the scene itself.

Result Scene_SetDrawRadius(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->TopMaster()->draw_radius_ = Float(a, 1);
  return Void();
}

Result Scene_SetMoveRadius(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->TopMaster()->move_radius_ = Float(a, 1);
  return Void();
}

// Every sub-scene is tested against the new radius at its next update.
Result Scene_SetLoadRadius(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (!s) return Void();
  s->load_radius_ = Float(a, 1);
  const uint32_t now = s->GetHost() ? s->GetHost()->GetTicks() : 0;
  for (SceneLink* link : s->GetAllLinks()) link->last_check = now - kSubSceneCheckMs;
  return Void();
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, F = TYPE_FLOAT, B = TYPE_BOOL, P = TYPE_POINTER, S = TYPE_STRING,
                  L = TYPE_LIST_VALUES, X = TYPE_VALUE;

const native_args::NativeRow kSceneNatives[] = {
    {"Scene_GetName", Scene_GetName, 1, 1, S},
    {"Scene_Start", Scene_Start, 1, 1, V},
    {"Scene_SetDrawRadius", Scene_SetDrawRadius, 2, 2, V},
    {"Scene_SetMoveRadius", Scene_SetMoveRadius, 2, 2, V},
    {"Scene_SetLoadRadius", Scene_SetLoadRadius, 2, 2, V},
    {"Scene_GetDrawRadius", SceneFloat<&Scene::GetDrawRadius>, 1, 1, F},
    {"Scene_GetMoveRadius", SceneFloat<&Scene::GetMoveRadius>, 1, 1, F},
    {"Scene_GetLoadRadius", SceneFloat<&Scene::GetLoadRadius>, 1, 1, F},
    {"Scene_GetRayCollision", Scene_GetRayCollision, 7, 11, L},
    {"Scene_GetSphereCollision", Scene_GetSphereCollision, 7, 9, L},
    {"Scene_GetFloorCollision", Scene_GetFloorCollision, 7, 7, L},
    {"Scene_GetFloorZ", Scene_GetFloorZ, 4, 6, L},
    {"Scene_GetLowerFloorZ", Scene_GetLowerFloorZ, 6, 6, L},
    {"Scene_GetUpperFloorZ", Scene_GetUpperFloorZ, 6, 6, L},
    {"Scene_GetNearFloorZ", Scene_GetNearFloorZ, 7, 7, L},
    {"Scene_GetNumObjects", Scene_GetNumObjects, 1, 2, I},
    {"Scene_GetObjectByIndex", Scene_GetObjectByIndex, 2, 3, P},
    {"Scene_GetObject", Scene_GetObject, 3, 3, P},
    {"Scene_GetObjects", Scene_GetObjects, 3, 9, L},
    {"Scene_DeleteObject", Scene_DeleteObject, 2, 2, V},
    {"Scene_HasObject", Scene_HasObject, 2, 2, B},
    {"Scene_NewActor", Scene_NewActor, 6, 7, P},
    {"Scene_CacheActor", Scene_CacheActor, 3, 4, P},
    {"Scene_InstanceActor", Scene_InstanceActor, 3, 3, P},
    {"Scene_CloneActor", Scene_CloneActor, 3, 3, P},
    {"Scene_Stop", Scene_Stop, 2, 2, V},
    {"Scene_Continue", Scene_Continue, 2, 2, V},
    {"Scene_ApplyFunctionToActors", Scene_ApplyFunctionToActors, 4, 9, I},
    {"Scene_CallObjectsFunction", Scene_CallObjectsFunction, 2, 5, V},
    {"Scene_StopSounds", Scene_StopSounds, 1, 1, V},
    {"Scene_PauseSounds", Scene_PauseSounds, 1, 1, V},
    {"Scene_ContinueSounds", Scene_ContinueSounds, 1, 1, V},
    {"Scene_NewLight", Scene_NewLight, 20, 20, P},
    {"Scene_NewSprite3D", Scene_NewSprite3D, 9, 9, P},
    {"Scene_AddDynamic", Scene_AddDynamic, 3, 5, V},
    {"Scene_AddStatic", Scene_AddStatic, 2, 3, V},
    {"Scene_RemoveDynamic", Scene_RemoveDynamic, 2, 2, V},
    {"Scene_SetLighting", Scene_SetLighting, 2, 2, V},
    {"Scene_GetLighting", Scene_GetLighting, 1, 1, B},
    {"Scene_SetShadowPriority", Scene_NoEffect, 2, 2, V},
    {"Scene_SetShadowMode", Scene_SetShadowMode, 2, 2, V},
    {"Scene_SetShadowColor", Scene_NoEffect, 2, 2, V},
    {"Scene_SetShadowQualityDistance", Scene_NoEffect, 3, 3, V},
    {"Scene_SetShadowZHeps", Scene_NoEffect, 2, 2, V},
    {"Scene_GetShadowZHeps", Scene_ZeroFloat, 1, 1, F},
    {"Scene_SetShadowSizeFactor", Scene_NoEffect, 2, 2, V},
    {"Scene_GetShadowSizeFactor", Scene_ZeroFloat, 1, 1, F},
    {"Scene_SetLOD", Scene_SetLOD, 2, 2, V},
    {"Scene_GetLOD", Scene_GetLOD, 1, 1, F},
    {"Scene_SetWindForce", Scene_SetWindForce, 4, 4, V},
    {"Scene_EnableLenFlares", Scene_EnableLenFlares, 2, 2, V},
    {"Scene_SetLenFlaresAngle", Scene_SetLenFlaresAngle, 2, 2, V},
    {"Scene_GetFloorMesh", Scene_GetFloorMesh, 1, 1, P},
    {"Scene_SetFloorMesh", Scene_SetFloorMesh, 2, 2, B},
    {"Scene_GetSkyMesh", Scene_GetSkyMesh, 1, 1, P},
    {"Scene_GetSkyObj", Scene_GetSkyObj, 2, 2, P},
    {"Scene_AddActorAsSkyObject", Scene_AddActorAsSkyObject, 2, 2, V},
    {"Scene_GetAniRoute", scene_natives::Scene_GetAniRoute, 2, 2, I},
    {"Scene_GetAniTimeStart", scene_natives::Scene_GetAniTimeStart, 1, 1, I},
    {"Scene_GetAniTimeEnd", scene_natives::Scene_GetAniTimeEnd, 1, 1, I},
    {"Scene_GetAniRoutePos", scene_natives::Scene_GetAniRoutePos, 3, 3, L},
    {"Scene_SetPathTimeSpeedFactor", scene_natives::Scene_SetPathTimeSpeedFactor, 2, 2, V},
    {"Scene_RouteFindTime", scene_natives::Scene_RouteFindTime, 5, 5, F},
    {"Scene_GenerateParticle", scene_natives::Scene_GenerateParticle, 25, 25, V},
    {"Scene_GenerateParticleEx", scene_natives::Scene_GenerateParticleEx, 39, 39, V},
    {"Scene_GenerateParticle3D", scene_natives::Scene_GenerateParticle3D, 30, 30, V},
    {"Scene_GenerateFootPrint", scene_natives::Scene_GenerateFootPrint, 12, 13, X},
    {"Scene_DeleteFootPrint", scene_natives::Scene_DeleteFootPrint, 2, 2, V},
    {"Scene_UpdateFootPrintPosition", scene_natives::Scene_UpdateFootPrintPosition, 5, 5, V},
    {"Scene_UpdateFootPrintSize", scene_natives::Scene_UpdateFootPrintSize, 3, 3, V},
    {"Scene_UpdateFootPrintAngle", scene_natives::Scene_UpdateFootPrintAngle, 3, 3, V},
    {"Scene_UpdateFootPrintColor", scene_natives::Scene_UpdateFootPrintColor, 3, 3, V},
    {"Scene_MakeFloorID", Scene_MakeFloorID, 4, 4, I},
    {"Scene_CreateCamera", Scene_CreateCamera, 2, 2, P},
    {"Scene_DestroyCamera", Scene_DestroyCamera, 2, 2, V},
    {"Scene_SetCamera", Scene_SetCamera, 2, 2, V},
    {"Scene_GetCamera", Scene_GetCamera, 1, 1, P},
    {"Scene_IsCameraMode", Scene_IsCameraMode, 1, 1, I},
    {"Scene_IsStopped", Scene_IsStopped, 1, 1, I},
    {"Scene_IsLoading", Scene_IsLoading, 1, 1, I},
    {"Scene_IsReady", Scene_IsReady, 1, 1, I},
    {"Scene_NewVisualEffect", scene_natives::Scene_NewVisualEffect, 2, 2, P},
    {"Scene_LoadVisualEffect", scene_natives::Scene_LoadVisualEffect, 2, 3, P},
    {"Scene_DeleteVisualEffect", scene_natives::Scene_DeleteVisualEffect, 2, 2, V},
    {"Scene_LoadKinematic", scene_natives::Scene_LoadKinematic, 2, 2, P},
    {"Scene_DeleteKinematic", scene_natives::Scene_DeleteKinematic, 2, 2, V},
    {"Scene_LoadMesh", scene_natives::Scene_LoadMesh, 2, 3, P},
    {"Scene_DeleteMesh", scene_natives::Scene_DeleteMesh, 2, 2, V},
    {"Scene_LoadFont", scene_natives::Scene_LoadFont, 4, 4, P},
    {"Scene_DeleteFont", scene_natives::Scene_DeleteFont, 2, 2, V},
    {"Scene_LoadTexture", scene_natives::Scene_LoadTexture, 2, 2, P},
    {"Scene_DeleteTexture", scene_natives::Scene_DeleteTexture, 2, 2, V},
    {"Scene_LoadSound", scene_natives::Scene_LoadSound, 2, 4, P},
    {"Scene_LoadSound3D", scene_natives::Scene_LoadSound3D, 2, 6, P},
    {"Scene_DeleteSound", scene_natives::Scene_DeleteSound, 2, 2, V},
    {"Scene_LoadMusic", scene_natives::Scene_LoadMusic, 2, 3, P},
    {"Scene_DeleteMusic", scene_natives::Scene_DeleteMusic, 2, 2, V},
    {"Scene_RunService", scene_natives::Scene_RunService, 3, 4, P},
    {"Scene_DeleteService", scene_natives::Scene_DeleteService, 2, 2, V},
    {"Scene_Move", Scene_Move, 1, 2, V},
    {"Scene_Draw", Scene_Draw, 1, 1, V},
    {"Scene_New", Scene_New, 1, 9, P},
    {"Scene_SetSize", Scene_SetSize, 7, 7, V},
    {"Scene_Delete", Scene_Delete, 1, 1, V},
    {"Scene_Delete_Start", Scene_Delete_Start, 1, 1, V},
    {"Scene_Delete_Next", Scene_Delete_Next, 1, 2, I},
    {"Scene_LoadOBJ_Start", Scene_LoadOBJ_Start, 2, 2, I},
    {"Scene_LoadOBJ_Next", Scene_LoadOBJ_Next, 1, 2, I},
    {"Scene_LoadOBJ_End", Scene_LoadOBJ_End, 1, 1, I},
    {"Scene_LoadOBJ_GetCurIndex", SceneInt<&Scene::GetLoadIndex>, 1, 1, I},
    {"Scene_LoadOBJ_GetTotalIndex", SceneInt<&Scene::GetLoadTotal>, 1, 1, I},
    {"Scene_Initialize_Start", Scene_Initialize_Start, 1, 1, V},
    {"Scene_Initialize_Next", Scene_Initialize_Next, 1, 2, I},
    {"Scene_Initialize_End", Scene_Initialize_End, 1, 1, V},
    {"Scene_Initialize_GetCurIndex", SceneInt<&Scene::GetInitIndex>, 1, 1, I},
    {"Scene_Initialize_GetTotalIndex", SceneInt<&Scene::GetInitTotal>, 1, 1, I},
    {"Scene_SetFog", Scene_SetFog, 4, 4, V},
    {"Scene_GetPosFromScreen", Scene_GetPosFromScreen, 3, 3, L},
    {"Scene_GetRayFromScreen", Scene_GetRayFromScreen, 3, 3, L},
    {"Scene_GetBMin", Scene_GetBMin, 1, 1, L},
    {"Scene_GetBMax", Scene_GetBMax, 1, 1, L},
    {"Scene_SetBMin", Scene_SetBMin, 4, 4, V},
    {"Scene_SetBMax", Scene_SetBMax, 4, 4, V},
    {"Scene_SetFloorHeps", Scene_SetFloorHeps, 2, 2, V},
    {"Scene_SetGravityFactor", Scene_SetGravityFactor, 2, 2, V},
    {"Scene_SetObjMaster", Scene_SetObjMaster, 2, 2, V},
    {"Scene_GetObjMaster", Scene_GetObjMaster, 1, 1, P},
    {"Scene_GetCellCollisionSize", Scene_GetCellCollisionSize, 1, 1, L},
    {"Scene_GetCellCollisionByIndex", Scene_GetCellCollisionByIndex, 4, 4, B},
    {"Scene_GetCellCollision", Scene_GetCellCollision, 4, 4, B},
    {"Scene_SetCellCollision", Scene_SetCellCollision, 5, 5, V},
    {"Scene_SetGlobalPosition", Scene_SetGlobalPosition, 4, 4, V},
    {"Scene_GetGlobalPosition", Scene_GetGlobalPosition, 1, 1, L},
    {"Scene_SetGlobalScale", Scene_SetGlobalScale, 4, 4, V},
    {"Scene_GetGlobalScale", Scene_GetGlobalScale, 1, 1, L},
    {"Scene_SetGlobalRotation", Scene_SetGlobalRotation, 5, 5, V},
    {"Scene_GetGlobalRotation", Scene_GetGlobalRotation, 1, 1, L},
    {"Scene_ApplyGlobalRotation", Scene_ApplyGlobalRotation, 5, 5, V},
    {"Scene_UpdateGlobalTransform", Scene_UpdateGlobalTransform, 1, 1, V},
    {"Scene_DrawActor", Scene_DrawActor, 2, 2, V},
    {"Scene_MoveActor", Scene_MoveActor, 2, 2, V},
    {"Scene_NewSubScene", Scene_NewSubScene, 6, 6, P},
    {"Scene_GetSubSceneFromPos", Scene_GetSubSceneFromPos, 4, 4, P},
    {"Scene_SetService", Scene_SetService, 3, 3, V},
    {"Scene_GetService", Scene_GetService, 1, 1, P},
    {"Scene_ApplyFXDepthFading", Scene_ApplyFXDepthFading, 2, 2, V},
    {"Scene_ApplyFloorToCollisionMap", Scene_ApplyFloorToCollisionMap, 2, 2, V},
    {"Scene_StartStreaming", Scene_StartStreaming, 1, 1, V},
    {"Scene_EnableSubSceneClear", Scene_EnableSubSceneClear, 2, 2, V},
    {"Scene_GetCollisionResponse", Scene_GetCollisionResponse, 10, 10, L},
    {"Scene_SetProperty", Scene_SetProperty, 3, 3, V},
    {"Scene_GetProperty", Scene_GetProperty, 2, 2, X},
};
static_assert(sizeof(kSceneNatives) / sizeof(kSceneNatives[0]) == 152);

const native_args::ConstantRow kSceneConstants[] = {
    {"SCENE_NOTIFY_CHANGESTATE", SCENE_NOTIFY_CHANGESTATE},
    {"SCENE_GETOBJECTS_MASK", INT32_MIN},
    {"OBJECT_CLASSID_REF", 0},
    {"OBJECT_CLASSID_LIGHT", 2},
    {"OBJECT_CLASSID_PARTICLESYSTEM", 3},
    {"OBJECT_CLASSID_PHYACTOR", 5},
    {"OBJECT_CLASSID_REFERENCE", 6},
    {"OBJECT_CLASSID_PROCESS", 8},
    {"OBJECT_CLASSID_ACTOR", 9},
    {"OBJECT_CLASSID_WATER", 11},
    {"OBJECT_CLASSID_SERVICE", 13},
    {"OBJECT_CLASSID_SCENEOBJ", 14},
    {"SCENE_DOF_FOCAL_DISTANCE", 0},
    {"SCENE_DOF_FOCAL_WIDTH", 1},
    {"SCENE_DOF_ENABLED", 2},
    {"SCENE_SSAO_ENABLED", 3},
    {"SCENE_SSAO_POWER", 4},
    {"SCENE_GLOW_ENABLED", 5},
    {"SCENE_GLOW_BASE", 6},
    {"SCENE_GLOW_FACTOR", 7},
    {"SCENE_GLOW_DECAY", 8},
    {"SCENE_GLOW_LEVEL", 9},
    {"SCENE_FLOOR_VISIBLE", 10},
    {"SCENE_DEBUG_FLAGS", 11},
    {"SCENE_DIRECTORY_TEXTURE", 12},
    {"SCENE_DIRECTORY_MESH", 13},
    {"SCENE_DIRECTORY_SCRIPT", 14},
    {"SCENE_DIRECTORY_KINEMATIC", 15},
    {"SCENE_DIRECTORY_SOUND", 16},
    {"SCENE_FOG_ENABLED", 17},
    {"SCENE_FOG_START", 18},
    {"SCENE_FOG_END", 19},
    {"SCENE_FOG_COLOR", 20},
    {"SCENE_UPDATE_MODE", 21},
    {"SCENE_UPDATE_POSX", 22},
    {"SCENE_UPDATE_POSY", 23},
    {"SCENE_UPDATE_POSZ", 24},
    {"SCENE_SHADOW_ENABLED", 25},
    {"SCENE_SHADOW_QUALITY", 26},
    {"SCENE_SHADOW_COLOR", 27},
    {"SCENE_SHADOW_SIZE", 28},
    {"SCENE_HDR_ENABLED", 29},
    {"SCENE_HDR_CONTRAST", 30},
    {"SCENE_HDR_HUE", 31},
    {"SCENE_HDR_SATURATION", 32},
    {"SCENE_HDR_LIGHTNESS", 33},
    {"SCENE_UPDATE_3DSOUNDS", 34},
    {"SCENE_STATE", 35},
    {"SCENE_RESOURCE_LOAD_SYNC_MODE", 36},
    {"SCENE_ACTORS_VISIBLE", 37},
    {"SCENE_SHADER_MODEL", 38},
    {"SCENE_LIGHTING_ENABLED", 40},
    {"SCENE_SPECULAR_ENABLED", 41},
    {"SCENE_NAMESPACE", 42},
    {"SCENE_DEFAULT_SOUND_CACHE", 43},
    {"SCENE_DEBUG_FLAG_BBOX", 1},
    {"SCENE_DEBUG_FLAG_DUMMIES", 2},
    {"SCENE_DEBUG_FLAG_WBOX", 4},
    {"SCENE_DEBUG_FLAG_FLOOR", 8},
    {"SCENE_DEBUG_FLAG_SUBSCENE", 16},
    {"SCENE_DEBUG_FLAG_MAINLIGHT", 64},
    {"SCENE_STATE_EMPTY", SCENE_STATE_EMPTY},
    {"SCENE_STATE_LOADING", SCENE_STATE_LOADING},
    {"SCENE_STATE_INITIALIZING", SCENE_STATE_INITIALIZING},
    {"SCENE_STATE_READY", SCENE_STATE_READY},
    {"SCENE_STATE_CLEARING", SCENE_STATE_CLEARING},
    {"SCENE_STATE_DESTROYING", SCENE_STATE_DESTROYING},
    {"SCENE_FLOORID_MIRROR", 0x01000000},
    {"SCENE_FLOORID_JUMP", 0x02000000},
    {"SCENE_FLOORID_SHADOW", 0x04000000},
    {"SCENE_FLOORID_DEATH", 0x08000000},
    {"SCENE_FLOORID_NOGRAVITY", 0x10000000},
    {"OM_NEVER", 0},
    {"OM_ALWAYS", 1},
    {"OM_SHOW", 2},
    {"OM_RADIUS", 4},
    {"OM_VISIBLE", 8},
    {"OM_APPEAR", 10},
    {"SSM_DISABLE", 0},
    {"SSM_LOW", 1},
    {"SSM_MED", 2},
    {"SSM_HIGH", 3},
    {"SSM_ZFAIL", 4},
};
static_assert(sizeof(kSceneConstants) / sizeof(kSceneConstants[0]) == 83);

}  // namespace

Scene* SceneNativeArgument(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context) {
  return SceneAt(arguments, i, context);
}

std::span<const native_args::NativeRow> SceneNativeTable() { return kSceneNatives; }
std::span<const native_args::ConstantRow> SceneConstantTable() { return kSceneConstants; }

void RegisterSceneNatives(NativeLibrary* library) {
  native_args::RegisterRows(library, kSceneNatives);
  native_args::RegisterConstants(library, kSceneConstants);
}
