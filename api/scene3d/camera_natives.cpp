// The Camera class: free-standing cameras owned by the game's camera list,
// their scripts, their paths and their view. Every method but New takes the
// camera first; a handle that is no live camera makes the method do nothing
// and answer 0.
#include <cmath>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/scene3d/scene_native_host.h"
#include "foundation/core/handle_table.h"
#include "scene3d/camera.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace camera_natives {
namespace {

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using Result = QEN_ScriptValue*;
using native_args::Float;
using native_args::ReturnFloat;

QEN_Camera* CameraAt(Args* a) {
  const EngineHandle h = native_args::Handle(a, 0);
  return h ? static_cast<QEN_Camera*>(static_cast<QEN_Object*>(HandleLookup(h, kCameraTypeMask))) : nullptr;
}

// The camera's handle bound to the camera's own script context.
Result ReturnCamera(Context* c, QEN_Camera* camera) {
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (!v) return v;
  if (camera)
    v->SetPointer(camera->GetScriptContext(), camera->GetHandle(), QEN_String());
  else
    v->SetNullPointer();
  return v;
}

// Paths are no engine objects: their handle is made the first time a script
// sees them and dropped by the camera that owns them.
EngineHandle PathHandle(QEN_CameraPath* path) {
  if (!path) return 0;
  const EngineHandle h = HandleOf(path);
  return h ? h : HandleRegister(path, kCameraPathTypeMask);
}

Result New(Args* a, Context* c) {
  SceneNativeHost* host = GetSceneNativeHost();
  return ReturnCamera(c, host ? host->NewCamera(native_args::Text(a, 0), c) : nullptr);
}

Result Delete(Args* a, Context*) {
  SceneNativeHost* host = GetSceneNativeHost();
  if (QEN_Camera* cam = CameraAt(a); cam && host) host->DeleteCamera(cam);
  return nullptr;
}

Result LinkScript(Args* a, Context* c) {
  QEN_Camera* cam = CameraAt(a);
  SceneNativeHost* host = GetSceneNativeHost();
  if (cam && host) host->CameraLinkScript(cam, native_args::Text(a, 1));
  return ReturnCamera(c, cam);
}

Result Load(Args* a, Context* c) {
  QEN_Camera* cam = CameraAt(a);
  SceneNativeHost* host = GetSceneNativeHost();
  QEN_CameraPath* path = cam && host ? cam->LoadPath(host->GetCameraPath(), native_args::Text(a, 1)) : nullptr;
  return native_args::ReturnHandle(c, PathHandle(path));
}

Result UpdateKin(Args* a, Context*) {
  if (QEN_Camera* cam = CameraAt(a); cam && cam->GetPath()) cam->SetPathFrame(Float(a, 1));
  return nullptr;
}

Result Update(Args* a, Context*) {
  if (QEN_Camera* cam = CameraAt(a)) cam->Update();
  return nullptr;
}

Result GetTotalTime(Args* a, Context* c) {
  QEN_Camera* cam = CameraAt(a);
  const QEN_CameraPath* path = cam ? cam->GetPath() : nullptr;
  return native_args::ReturnInt(c, path ? static_cast<int32_t>(path->keys.size()) : 0);
}

// Only a path of this camera may become current: any other handle clears it,
// so the camera never points at a path another camera may free.
Result SetKin(Args* a, Context*) {
  QEN_Camera* cam = CameraAt(a);
  if (!cam) return nullptr;
  const EngineHandle h = native_args::Handle(a, 1);
  auto* path = h ? static_cast<QEN_CameraPath*>(HandleLookup(h, kCameraPathTypeMask)) : nullptr;
  bool owned = false;
  for (size_t i = 0; path && i < cam->PathCount() && !owned; ++i) owned = cam->PathAt(i) == path;
  cam->SetPath(owned ? path : nullptr);
  return nullptr;
}

// The view fields a setter or getter reaches, by component.
template <Vec3 QEN_Camera::*Field>
Result SetVector(Args* a, Context*) {
  if (QEN_Camera* cam = CameraAt(a)) cam->*Field = Vec3{Float(a, 1), Float(a, 2), Float(a, 3)};
  return nullptr;
}
template <Vec3 QEN_Camera::*Field, float Vec3::*Part>
Result SetComponent(Args* a, Context*) {
  if (QEN_Camera* cam = CameraAt(a)) (cam->*Field).*Part = Float(a, 1);
  return nullptr;
}
template <Vec3 QEN_Camera::*Field, float Vec3::*Part>
Result GetComponent(Args* a, Context* c) {
  QEN_Camera* cam = CameraAt(a);
  return ReturnFloat(c, cam ? (cam->*Field).*Part : 0.0f);
}
template <float QEN_Camera::*Field>
Result SetScalar(Args* a, Context*) {
  if (QEN_Camera* cam = CameraAt(a)) cam->*Field = Float(a, 1);
  return nullptr;
}
template <float QEN_Camera::*Field>
Result GetScalar(Args* a, Context* c) {
  QEN_Camera* cam = CameraAt(a);
  return ReturnFloat(c, cam ? cam->*Field : 0.0f);
}

Result SetOrtho(Args* a, Context*) {
  if (QEN_Camera* cam = CameraAt(a)) cam->orthographic = native_args::Int(a, 1) != 0;
  return nullptr;
}
Result GetOrtho(Args* a, Context* c) {
  QEN_Camera* cam = CameraAt(a);
  return ReturnFloat(c, cam && cam->orthographic ? 1.0f : 0.0f);
}
Result SetStop(Args* a, Context*) {
  if (QEN_Camera* cam = CameraAt(a)) cam->stop = native_args::Int(a, 1) != 0;
  return nullptr;
}
Result GetStop(Args* a, Context* c) {
  QEN_Camera* cam = CameraAt(a);
  return native_args::ReturnBool(c, cam && cam->stop);
}
Result Length(Args* a, Context* c) {
  QEN_Camera* cam = CameraAt(a);
  if (!cam) return ReturnFloat(c, 0.0f);
  const Vec3 d{cam->target.x - cam->eye.x, cam->target.y - cam->eye.y, cam->target.z - cam->eye.z};
  return ReturnFloat(c, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, F = TYPE_FLOAT, P = TYPE_POINTER, B = TYPE_BOOL;
using C = QEN_Camera;

const native_args::NativeRow kMethods[] = {
    {"New", New, 1, 1, P},
    {"Delete", Delete, 1, 1, V},
    {"LinkScript", LinkScript, 2, 2, P},
    {"Load", Load, 2, 2, P},
    {"UpdateKin", UpdateKin, 2, 2, V},
    {"Update", Update, 1, 1, V},
    {"GetTotalTime", GetTotalTime, 1, 1, I},
    {"SetKin", SetKin, 2, 2, V},
    {"SetDst", SetVector<&C::target>, 4, 4, V},
    {"SetDstX", SetComponent<&C::target, &Vec3::x>, 2, 2, V},
    {"SetDstY", SetComponent<&C::target, &Vec3::y>, 2, 2, V},
    {"SetDstZ", SetComponent<&C::target, &Vec3::z>, 2, 2, V},
    {"SetSrc", SetVector<&C::eye>, 4, 4, V},
    {"SetSrcX", SetComponent<&C::eye, &Vec3::x>, 2, 2, V},
    {"SetSrcY", SetComponent<&C::eye, &Vec3::y>, 2, 2, V},
    {"SetSrcZ", SetComponent<&C::eye, &Vec3::z>, 2, 2, V},
    {"SetAngle", SetVector<&C::angles>, 4, 4, V},
    {"SetAngleX", SetComponent<&C::angles, &Vec3::x>, 2, 2, V},
    {"SetAngleY", SetComponent<&C::angles, &Vec3::y>, 2, 2, V},
    {"SetAngleZ", SetComponent<&C::angles, &Vec3::z>, 2, 2, V},
    {"SetUpVector", SetVector<&C::up>, 4, 4, V},
    {"SetUpVectorX", SetComponent<&C::up, &Vec3::x>, 2, 2, V},
    {"SetUpVectorY", SetComponent<&C::up, &Vec3::y>, 2, 2, V},
    {"SetUpVectorZ", SetComponent<&C::up, &Vec3::z>, 2, 2, V},
    {"SetAspectRatio", SetScalar<&C::aspect>, 2, 2, V},
    {"SetFov", SetScalar<&C::fov>, 2, 2, V},
    {"SetNearPlane", SetScalar<&C::near_plane>, 2, 2, V},
    {"SetFarPlane", SetScalar<&C::far_plane>, 2, 2, V},
    {"SetOrtho", SetOrtho, 2, 2, V},
    {"SetStop", SetStop, 2, 2, V},
    {"GetStop", GetStop, 1, 1, B},
    {"GetDstX", GetComponent<&C::target, &Vec3::x>, 1, 1, F},
    {"GetDstY", GetComponent<&C::target, &Vec3::y>, 1, 1, F},
    {"GetDstZ", GetComponent<&C::target, &Vec3::z>, 1, 1, F},
    {"GetSrcX", GetComponent<&C::eye, &Vec3::x>, 1, 1, F},
    {"GetSrcY", GetComponent<&C::eye, &Vec3::y>, 1, 1, F},
    {"GetSrcZ", GetComponent<&C::eye, &Vec3::z>, 1, 1, F},
    {"GetAngleX", GetComponent<&C::angles, &Vec3::x>, 1, 1, F},
    {"GetAngleY", GetComponent<&C::angles, &Vec3::y>, 1, 1, F},
    {"GetAngleZ", GetComponent<&C::angles, &Vec3::z>, 1, 1, F},
    {"GetUpVectorX", GetComponent<&C::up, &Vec3::x>, 1, 1, F},
    {"GetUpVectorY", GetComponent<&C::up, &Vec3::y>, 1, 1, F},
    {"GetUpVectorZ", GetComponent<&C::up, &Vec3::z>, 1, 1, F},
    {"GetAspectRatio", GetScalar<&C::aspect>, 1, 1, F},
    {"GetFov", GetScalar<&C::fov>, 1, 1, F},
    {"GetNearPlane", GetScalar<&C::near_plane>, 1, 1, F},
    {"GetFarPlane", GetScalar<&C::far_plane>, 1, 1, F},
    {"GetOrtho", GetOrtho, 1, 1, I},
    {"Length", Length, 1, 1, F},
};
static_assert(sizeof(kMethods) / sizeof(kMethods[0]) == 49);

constexpr const char* kProperties[][3] = {
    {"srcX", "SetSrcX", "GetSrcX"},
    {"srcY", "SetSrcY", "GetSrcY"},
    {"srcZ", "SetSrcZ", "GetSrcZ"},
    {"dstX", "SetDstX", "GetDstX"},
    {"dstY", "SetDstY", "GetDstY"},
    {"dstZ", "SetDstZ", "GetDstZ"},
    {"angleX", "SetAngleX", "GetAngleX"},
    {"angleY", "SetAngleY", "GetAngleY"},
    {"angleZ", "SetAngleZ", "GetAngleZ"},
    {"fov", "SetFov", "GetFov"},
    {"aspect", "SetAspectRatio", "GetAspectRatio"},
    {"pNear", "SetNearPlane", "GetNearPlane"},
    {"pFar", "SetFarPlane", "GetFarPlane"},
    {"ortho", "SetOrtho", "GetOrtho"},
    {"upVectorX", "SetUpVectorX", "GetUpVectorX"},
    {"upVectorY", "SetUpVectorY", "GetUpVectorY"},
    {"upVectorZ", "SetUpVectorZ", "GetUpVectorZ"},
};
static_assert(sizeof(kProperties) / sizeof(kProperties[0]) == 17);

}  // namespace
}  // namespace camera_natives

void RegisterCameraNatives(NativeLibrary* library) {
  using namespace camera_natives;
  NativeClass* camera = library->RegisterClass(QEN_String("Camera"), 1, QEN_String());
  if (!camera) return;
  for (const native_args::NativeRow& m : kMethods)
    camera->AddMethod(QEN_String(m.name), m.callback, m.min_args, m.max_args, QEN_ScriptType(m.type, QEN_String()),
                      0);
  for (const auto& p : kProperties) camera->AddProperty(QEN_String(p[0]), QEN_String(p[1]), QEN_String(p[2]));
}
