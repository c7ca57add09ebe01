// SceneObj methods that stop and restart an object through the counter the
// scene's class pauses share, and that read and rebind its owning scene.
#include "api/scene3d/sceneobj_natives.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace stopping {
namespace {

using native_args::ReturnInt;

Result Stop(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) ++o->suspended_;
  return nullptr;
}

// No lower bound: a Continue too many is paid back by the next Stop.
Result Continue(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) --o->suspended_;
  return nullptr;
}

Result IsStopped(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnInt(c, o && o->suspended_ > 0 ? 1 : 0);
}

Result SetStop(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->suspended_ = native_args::Int(a, 1);
  return nullptr;
}

Result GetStop(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnInt(c, o ? o->suspended_ : 0);
}

// Only the owning scene changes: the object stays in the lists that hold it.
// A handle that is no live scene keeps the one it has.
Result SetScene(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  bool bad = false;
  auto* scene = native_args::OptionalObject<QEN_Scene>(a, 1, c, kSceneTypeMask, "Scene", &bad);
  if (!bad) o->SetScene(scene);
  return nullptr;
}

Result GetScene(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return native_args::ReturnHandle(c, o && o->GetScene() ? o->GetScene()->GetHandle() : 0);
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, P = TYPE_POINTER;

const native_args::NativeRow kStopMethods[] = {
    {"SetStop", SetStop, 2, 2, V}, {"GetStop", GetStop, 1, 1, I},     {"SetScene", SetScene, 2, 2, V},
    {"GetScene", GetScene, 1, 1, P}, {"Stop", Stop, 1, 1, V},         {"Continue", Continue, 1, 1, V},
    {"IsStopped", IsStopped, 1, 1, I},
};
static_assert(sizeof(kStopMethods) / sizeof(kStopMethods[0]) == 7);

}  // namespace
}  // namespace stopping

std::span<const native_args::NativeRow> StopMethods() { return stopping::kStopMethods; }

}  // namespace sceneobj
