// SceneObj methods that place an object: position, scale and rotation stored
// exactly as given or computed (never normalised), the world matrix rebuilt on
// request, one move step with a chosen frame time, and an own view matrix.
#include <cmath>

#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/sceneobj_natives.h"
#include "foundation/maths/quaternion.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace placement {
namespace {

using native_args::Float;
using native_args::ReturnFloat;

Result ReturnFloats(Context* c, const float* values, int count) {
  QEN_ScriptList* list;
  Result v = native_args::ReturnList(c, &list);
  for (int i = 0; i < count; ++i) ScriptList_AddFloat(values[i], list, c);
  return v;
}

Result SetPos(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->SetPosition(native_args::Point(a, 1));
  return nullptr;
}

// The world flag adds the ancestors' positions only: their rotations and
// scales are left out on purpose, scripts rely on the plain sum.
Result GetPos(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  Vec3 p(0, 0, 0);
  if (o) {
    p = o->GetPosition();
    if (native_args::Int(a, 1) != 0)
      for (QEN_Actor* node = o->parent_; node; node = node->parent_) {
        const Vec3 q = node->GetPosition();
        p = Vec3(p.x + q.x, p.y + q.y, p.z + q.z);
      }
  }
  return native_args::ReturnVec3(c, p);
}

template <int Axis>
Result SetPosAxis(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  Vec3 p = o->GetPosition();
  (&p.x)[Axis] = Float(a, 1);
  o->SetPosition(p);
  return nullptr;
}

template <int Axis>
Result GetPosAxis(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return ReturnFloat(c, 0.0f);
  const Vec3 p = o->GetPosition();
  return ReturnFloat(c, (&p.x)[Axis]);
}

Result SetScale(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->scale_ = native_args::Point(a, 1);
  return nullptr;
}

template <int Axis>
Result SetSclAxis(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) (&o->scale_.x)[Axis] = Float(a, 1);
  return nullptr;
}

template <int Axis>
Result GetSclAxis(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnFloat(c, o ? (&o->scale_.x)[Axis] : 0.0f);
}

Result SetAngle(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->rotation_.FromEuler(native_args::Point(a, 1));
  return nullptr;
}

// Scripts see a wider pole band than the general conversion uses: from
// 0.449 of the squared length on, the first angle is 0 and the third a
// quarter turn, on both poles.
Vec3 ScriptEuler(const Quaternion& q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  const double unit = x * x + y * y + z * z + w * w, test = x * y + z * w;
  // A new object's all-zero rotation has no angles: read it as none turned.
  if (unit == 0) return Vec3(0, 0, 0);
  constexpr float kQuarter = 1.5707964f;
  if (test > 0.449 * unit) return Vec3(0, static_cast<float>(2 * std::atan2(x, w)), kQuarter);
  if (test < -0.449 * unit) return Vec3(0, static_cast<float>(-2 * std::atan2(x, w)), kQuarter);
  return Vec3(static_cast<float>(std::atan2(2 * x * w - 2 * y * z, y * y - x * x - z * z + w * w)),
              static_cast<float>(std::atan2(2 * y * w - 2 * x * z, x * x - y * y - z * z + w * w)),
              static_cast<float>(std::asin((2 * z * w + 2 * x * y) / unit)));
}

Result GetAngle(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return native_args::ReturnVec3(c, o ? ScriptEuler(o->rotation_) : Vec3(0, 0, 0));
}

Result SetRotation(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->rotation_.FromAxisAngle(Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4));
  return nullptr;
}

Result GetRotation(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  float r[4] = {0, 1, 0, 0};
  if (o) o->rotation_.ToAxisAngle(&r[0], &r[1], &r[2], &r[3]);
  return ReturnFloats(c, r, 4);
}

Quaternion QuaternionArgs(Args* a) {
  Quaternion q;
  q.x = Float(a, 1), q.y = Float(a, 2), q.z = Float(a, 3), q.w = Float(a, 4);
  return q;
}

Result SetQRotation(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->rotation_ = QuaternionArgs(a);
  return nullptr;
}

Result GetQRotation(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  const Quaternion q = o ? o->rotation_ : Quaternion();
  const float r[4] = {q.x, q.y, q.z, q.w};
  return ReturnFloats(c, r, 4);
}

// The delta is the left operand: it turns the object in its parent's frame.
void ApplyDelta(QEN_SceneObj* o, const Quaternion& delta) {
  Quaternion product;
  delta.Multiply(&product, o->rotation_);
  o->rotation_ = product;
}

Result ApplyRotation(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  Quaternion delta;
  delta.FromAxisAngle(Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4));
  ApplyDelta(o, delta);
  return nullptr;
}

Result ApplyQRotation(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) ApplyDelta(o, QuaternionArgs(a));
  return nullptr;
}

Result SetRotationFromYawPitchRoll(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->rotation_.FromEulerAngles(Float(a, 1), Float(a, 2), Float(a, 3));
  return nullptr;
}

Result ApplyRotationFromYawPitchRoll(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  Quaternion delta;
  delta.FromEulerAngles(Float(a, 1), Float(a, 2), Float(a, 3));
  ApplyDelta(o, delta);
  return nullptr;
}

Result UpdateWorldMatrix(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  o->UpdateWorldMatrix(true);
  o->UpdateWorldBounds(true);
  if (o->dynamic_entry_ && o->GetScene()) o->GetScene()->UpdateDynamic(o->dynamic_entry_);
  return nullptr;
}

// One move step even on a stopped object. The stop value comes back exactly
// as it was, so a negative count or nested stops survive the step.
Result Update(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  SceneNativeHost* host = GetSceneNativeHost();
  const float ftime = Float(a, 1);
  const float saved_ftime = host ? host->SwapFrameTime(ftime) : 0.0f;
  const int32_t saved_stop = o->suspended_;
  o->suspended_ = 0;
  o->Move();
  o->suspended_ = saved_stop;
  if (host) host->SwapFrameTime(saved_ftime);
  return nullptr;
}

Result SetViewMatrix(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  if (SceneNativeHost* host = GetSceneNativeHost())
    host->SetObjectViewMatrix(o, native_args::Point(a, 1), native_args::Point(a, 4), native_args::Point(a, 7));
  return nullptr;
}

constexpr int32_t V = TYPE_VOID, F = TYPE_FLOAT, L = TYPE_LIST;

const native_args::NativeRow kPlacementMethods[] = {
    {"SetPos", SetPos, 4, 4, V},
    {"GetPos", GetPos, 1, 2, L},
    {"SetPosX", SetPosAxis<0>, 2, 2, V},
    {"GetPosX", GetPosAxis<0>, 1, 1, F},
    {"SetPosY", SetPosAxis<1>, 2, 2, V},
    {"GetPosY", GetPosAxis<1>, 1, 1, F},
    {"SetPosZ", SetPosAxis<2>, 2, 2, V},
    {"GetPosZ", GetPosAxis<2>, 1, 1, F},
    {"SetScale", SetScale, 4, 4, V},
    {"SetSclX", SetSclAxis<0>, 2, 2, V},
    {"GetSclX", GetSclAxis<0>, 1, 1, F},
    {"SetSclY", SetSclAxis<1>, 2, 2, V},
    {"GetSclY", GetSclAxis<1>, 1, 1, F},
    {"SetSclZ", SetSclAxis<2>, 2, 2, V},
    {"GetSclZ", GetSclAxis<2>, 1, 1, F},
    {"SetAngle", SetAngle, 4, 4, V},
    // Registered as the list it yields.
    {"GetAngle", GetAngle, 1, 1, L},
    {"SetRotation", SetRotation, 5, 5, V},
    {"GetRotation", GetRotation, 1, 1, L},
    {"SetQRotation", SetQRotation, 5, 5, V},
    {"GetQRotation", GetQRotation, 1, 1, L},
    {"ApplyRotation", ApplyRotation, 5, 5, V},
    {"ApplyQRotation", ApplyQRotation, 5, 5, V},
    {"SetRotationFromYawPitchRoll", SetRotationFromYawPitchRoll, 4, 4, V},
    {"ApplyRotationFromYawPitchRoll", ApplyRotationFromYawPitchRoll, 4, 4, V},
    {"UpdateWorldMatrix", UpdateWorldMatrix, 1, 1, V},
    {"Update", Update, 2, 2, V},
    {"SetViewMatrix", SetViewMatrix, 10, 10, V},
};
static_assert(sizeof(kPlacementMethods) / sizeof(kPlacementMethods[0]) == 28);

}  // namespace
}  // namespace placement

std::span<const native_args::NativeRow> PlacementMethods() { return placement::kPlacementMethods; }

}  // namespace sceneobj
