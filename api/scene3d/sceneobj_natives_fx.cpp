// SceneObj methods for how an object is drawn beyond its materials: FX
// transparency and colour (both handed down to every descendant), depth
// fading, a rotation pivot, and its part in shadow drawing.
#include "api/scene3d/sceneobj_natives.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/script_types.h"

namespace sceneobj {
namespace fx {
namespace {

using native_args::Float;
using native_args::Int;
using native_args::ReturnBool;
using native_args::ReturnFloat;
using native_args::ReturnInt;

constexpr int32_t kOpaque = 255;
// The game object's shadow-LOD getter: no shadow LOD on this platform.
constexpr int32_t kNoShadowLod = -2;

Result SetFXTransparency(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  const int32_t alpha = Int(a, 1);
  o->SetFXTransparency(alpha < kOpaque, static_cast<uint8_t>(alpha & 0xFF));
  return nullptr;
}

Result GetFXTransparency(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnInt(c, o ? o->GetFXAlpha() : 0);
}

// Colour 0 switches both colour modes off; otherwise only the mode named.
Result SetColor(Args* a, Context* c, bool add) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  const uint32_t colour = native_args::UInt(a, 1);
  o->SetFXColor(colour != 0, colour, add);
  return nullptr;
}
Result SetFXColor(Args* a, Context* c) { return SetColor(a, c, false); }
Result SetFXColorAdd(Args* a, Context* c) { return SetColor(a, c, true); }

Result GetFXColor(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return native_args::ReturnUInt(c, o ? o->GetFXColor() : 0);
}

Result SetFXDepthFading(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  o->depth_fade_range_ = Float(a, 1);
  o->SetDepthFading(o->depth_fade_range_ > 0.0f);
  return nullptr;
}

// Switching the pivot off keeps its point for the next switch on.
Result SetFXPivot(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  if (!o) return nullptr;
  if (Int(a, 1) != 0) {
    // Atomic like every flag write: the mesh loader clears its bit from its thread.
    __atomic_fetch_or(&o->flags, static_cast<uint32_t>(ACTOR_FXPIVOT), __ATOMIC_ACQ_REL);
    o->pivot_ = native_args::Point(a, 2);
  } else {
    __atomic_fetch_and(&o->flags, ~static_cast<uint32_t>(ACTOR_FXPIVOT), __ATOMIC_ACQ_REL);
  }
  return nullptr;
}

Result SetShadow(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->SetShadow(Int(a, 1) != 0);
  return nullptr;
}
Result GetShadow(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnBool(c, o && o->GetShadow());
}

Result SetShadowRange(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->SetShadowRange(Float(a, 1));
  return nullptr;
}
// Registered as bool like the rest of the shadow getters; the value is the range.
Result GetShadowRange(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnFloat(c, o ? o->GetShadowRange() : 0.0f);
}

Result SetRecvShadow(Args* a, Context* c) {
  if (QEN_SceneObj* o = At(a, 0, c)) o->SetRecvShadow(Int(a, 1) != 0);
  return nullptr;
}
Result GetRecvShadow(Args* a, Context* c) {
  QEN_SceneObj* o = At(a, 0, c);
  return ReturnBool(c, o && o->GetRecvShadow());
}

// No shadow LODs and no separate shadow visibility on this platform: the
// setters only check the object, the getters give the fixed answers.
Result SetShadowOnly(Args* a, Context* c) {
  At(a, 0, c);
  return nullptr;
}
Result GetShadowLOD(Args* a, Context* c) {
  At(a, 0, c);
  return ReturnInt(c, kNoShadowLod);
}
Result GetShadowVisible(Args* a, Context* c) {
  At(a, 0, c);
  return ReturnInt(c, 0);
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, B = TYPE_BOOL;

const native_args::NativeRow kFxMethods[] = {
    {"SetFXTransparency", SetFXTransparency, 2, 2, V},
    {"GetFXTransparency", GetFXTransparency, 1, 1, I},
    {"SetFXColor", SetFXColor, 2, 2, V},
    {"SetFXColorAdd", SetFXColorAdd, 2, 2, V},
    {"GetFXColor", GetFXColor, 1, 1, I},
    {"SetFXDepthFading", SetFXDepthFading, 2, 2, V},
    {"SetFXPivot", SetFXPivot, 5, 5, V},
    {"SetShadow", SetShadow, 2, 2, V},
    {"GetShadow", GetShadow, 1, 1, B},
    {"SetShadowRange", SetShadowRange, 2, 2, V},
    {"GetShadowRange", GetShadowRange, 1, 1, B},
    {"SetRecvShadow", SetRecvShadow, 2, 2, V},
    {"GetRecvShadow", GetRecvShadow, 1, 1, B},
    {"SetShadowLOD", SetShadowOnly, 2, 2, V},
    {"GetShadowLOD", GetShadowLOD, 1, 1, I},
    {"SetShadowVisible", SetShadowOnly, 2, 2, V},
    {"GetShadowVisible", GetShadowVisible, 1, 1, I},
};
static_assert(sizeof(kFxMethods) / sizeof(kFxMethods[0]) == 17);

}  // namespace
}  // namespace fx

std::span<const native_args::NativeRow> FxMethods() { return fx::kFxMethods; }

}  // namespace sceneobj
