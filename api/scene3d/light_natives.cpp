// The Light class: a scene light's position and target (which give its
// direction), its device record, its radius and whether it is the scene's main
// light. Its own methods come before the SceneObj ones, so the position
// setters and SetAmbient of this class win over the base's and keep the
// record in step with the object.
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_light.h"
#include "script/runtime/native_library.h"
#include "script/runtime/script_types.h"

namespace light_natives {
namespace {

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using Result = QEN_ScriptValue*;
using L = QEN_SceneLight;
using native_args::Float;
using native_args::ReturnFloat;

// A null handle makes the method answer neutrally; any other handle that is
// no light is reported.
L* LightAt(Args* a, Context* c) {
  auto* object = native_args::NullableObject<QEN_Object>(a, 0, c, kSceneLightTypeMask, "Light");
  return object ? dynamic_cast<L*>(object) : nullptr;
}

// The record follows the object: its position, and the direction towards
// the target.
void RefreshRecord(L* light) {
  light->SetPosition(light->position_);
  light->SetDirection(light->position_, light->target_);
}

Result SetDst(Args* a, Context* c) {
  if (L* light = LightAt(a, c)) {
    light->target_ = native_args::Point(a, 1);
    RefreshRecord(light);
  }
  return nullptr;
}

template <int Axis>
Result SetDstAxis(Args* a, Context* c) {
  if (L* light = LightAt(a, c)) {
    (&light->target_.x)[Axis] = Float(a, 1);
    light->SetDirection(light->position_, light->target_);
  }
  return nullptr;
}
template <int Axis>
Result GetDstAxis(Args* a, Context* c) {
  L* light = LightAt(a, c);
  return ReturnFloat(c, light ? (&light->target_.x)[Axis] : 0.0f);
}

Result SetPos(Args* a, Context* c) {
  if (L* light = LightAt(a, c)) {
    light->SetPosition(native_args::Point(a, 1));
    RefreshRecord(light);
  }
  return nullptr;
}
template <int Axis>
Result SetPosAxis(Args* a, Context* c) {
  if (L* light = LightAt(a, c)) {
    (&light->position_.x)[Axis] = Float(a, 1);
    RefreshRecord(light);
  }
  return nullptr;
}
template <int Axis>
Result GetPosAxis(Args* a, Context* c) {
  L* light = LightAt(a, c);
  return ReturnFloat(c, light ? (&light->position_.x)[Axis] : 0.0f);
}

// Record fields reached through the light's own accessors.
template <void (L::*Set)(float)>
Result SetRecordFloat(Args* a, Context* c) {
  if (L* light = LightAt(a, c)) (light->*Set)(Float(a, 1));
  return nullptr;
}
template <float (L::*Get)() const>
Result GetRecordFloat(Args* a, Context* c) {
  L* light = LightAt(a, c);
  return ReturnFloat(c, light ? (light->*Get)() : 0.0f);
}
template <void (L::*Set)(uint32_t)>
Result SetRecordWord(Args* a, Context* c) {
  if (L* light = LightAt(a, c)) (light->*Set)(native_args::UInt(a, 1));
  return nullptr;
}
template <uint32_t (L::*Get)() const>
Result GetRecordWord(Args* a, Context* c) {
  L* light = LightAt(a, c);
  return native_args::ReturnInt(c, light ? static_cast<int32_t>((light->*Get)()) : 0);
}

Result SetRadius(Args* a, Context* c) {
  if (L* light = LightAt(a, c)) light->radius_ = Float(a, 1);
  return nullptr;
}
Result GetRadius(Args* a, Context* c) {
  L* light = LightAt(a, c);
  return ReturnFloat(c, light ? light->radius_ : 0.0f);
}

// Switching off only drops the light when it is the main one: another
// light's switch must not clear the scene's choice.
Result SetMainLight(Args* a, Context* c) {
  L* light = LightAt(a, c);
  QEN_Scene* scene = light ? light->GetScene() : nullptr;
  if (!scene) return nullptr;
  QEN_ScriptValue* on = native_args::Value(a, 1);
  if (on && on->GetBool())
    scene->SetMainLight(light);
  else if (scene->GetMainLight() == light)
    scene->SetMainLight(nullptr);
  return nullptr;
}
Result GetMainLight(Args* a, Context* c) {
  L* light = LightAt(a, c);
  return native_args::ReturnBool(c, light && light->main_light_);
}

constexpr int32_t V = TYPE_VOID, I = TYPE_INT, F = TYPE_FLOAT, B = TYPE_BOOL;

const native_args::NativeRow kMethods[] = {
    {"SetDst", SetDst, 4, 4, V},
    {"SetDstX", SetDstAxis<0>, 2, 2, V},
    {"GetDstX", GetDstAxis<0>, 1, 1, F},
    {"SetDstY", SetDstAxis<1>, 2, 2, V},
    {"GetDstY", GetDstAxis<1>, 1, 1, F},
    {"SetDstZ", SetDstAxis<2>, 2, 2, V},
    {"GetDstZ", GetDstAxis<2>, 1, 1, F},
    {"SetPos", SetPos, 4, 4, V},
    {"SetPosX", SetPosAxis<0>, 2, 2, V},
    {"GetPosX", GetPosAxis<0>, 1, 1, F},
    {"SetPosY", SetPosAxis<1>, 2, 2, V},
    {"GetPosY", GetPosAxis<1>, 1, 1, F},
    {"SetPosZ", SetPosAxis<2>, 2, 2, V},
    {"GetPosZ", GetPosAxis<2>, 1, 1, F},
    {"SetRange", SetRecordFloat<&L::SetRange>, 2, 2, V},
    {"GetRange", GetRecordFloat<&L::GetRange>, 1, 1, F},
    {"SetRadius", SetRadius, 2, 2, V},
    {"GetRadius", GetRadius, 1, 1, F},
    {"SetAmbient", SetRecordWord<&L::SetAmbient>, 2, 2, V},
    {"GetAmbient", GetRecordWord<&L::GetAmbient>, 1, 1, I},
    {"SetDiffuse", SetRecordWord<&L::SetDiffuse>, 2, 2, V},
    {"GetDiffuse", GetRecordWord<&L::GetDiffuse>, 1, 1, I},
    {"SetSpecular", SetRecordWord<&L::SetSpecular>, 2, 2, V},
    {"GetSpecular", GetRecordWord<&L::GetSpecular>, 1, 1, I},
    {"SetType", SetRecordWord<&L::SetType>, 2, 2, V},
    {"GetType", GetRecordWord<&L::GetType>, 1, 1, I},
    {"SetFallOff", SetRecordFloat<&L::SetFalloff>, 2, 2, V},
    {"GetFallOff", GetRecordFloat<&L::GetFalloff>, 1, 1, F},
    {"SetAtt0", SetRecordFloat<&L::SetAttenuation0>, 2, 2, V},
    {"GetAtt0", GetRecordFloat<&L::GetAttenuation0>, 1, 1, F},
    {"SetAtt1", SetRecordFloat<&L::SetAttenuation1>, 2, 2, V},
    {"GetAtt1", GetRecordFloat<&L::GetAttenuation1>, 1, 1, F},
    {"SetAtt2", SetRecordFloat<&L::SetAttenuation2>, 2, 2, V},
    {"GetAtt2", GetRecordFloat<&L::GetAttenuation2>, 1, 1, F},
    {"SetTheta", SetRecordFloat<&L::SetTheta>, 2, 2, V},
    {"GetTheta", GetRecordFloat<&L::GetTheta>, 1, 1, F},
    {"SetPhi", SetRecordFloat<&L::SetPhi>, 2, 2, V},
    {"GetPhi", GetRecordFloat<&L::GetPhi>, 1, 1, F},
    {"SetMainLight", SetMainLight, 2, 2, V},
    {"GetMainLight", GetMainLight, 1, 1, B},
};
static_assert(sizeof(kMethods) / sizeof(kMethods[0]) == 40);

constexpr const char* kProperties[][3] = {
    {"POSX", "SetPosX", "GetPosX"},
    {"POSY", "SetPosY", "GetPosY"},
    {"POSZ", "SetPosZ", "GetPosZ"},
    {"DSTX", "SetDstX", "GetDstX"},
    {"DSTY", "SetDstY", "GetDstY"},
    {"DSTZ", "SetDstZ", "GetDstZ"},
    {"RANGE", "SetRange", "GetRange"},
    {"RADIUS", "SetRadius", "GetRadius"},
    {"AMBIENT", "SetAmbient", "GetAmbient"},
    {"DIFFUSE", "SetDiffuse", "GetDiffuse"},
    {"SPECULAR", "SetSpecular", "GetSpecular"},
    {"TYPE", "SetType", "GetType"},
    {"FALLOFF", "SetFallOff", "GetFallOff"},
    {"ATT0", "SetAtt0", "GetAtt0"},
    {"ATT1", "SetAtt1", "GetAtt1"},
    {"ATT2", "SetAtt2", "GetAtt2"},
    {"THETA", "SetTheta", "GetTheta"},
    {"PHI", "SetPhi", "GetPhi"},
    {"mainLight", "SetMainLight", "GetMainLight"},
};
static_assert(sizeof(kProperties) / sizeof(kProperties[0]) == 19);

const native_args::ConstantRow kConstants[] = {
    {"LIGHT_TYPE_DIRECTIONAL", 3},
    {"LIGHT_TYPE_POINT", 1},
    {"LIGHT_TYPE_SPOT", 2},
};

}  // namespace
}  // namespace light_natives

void RegisterLightNatives(NativeLibrary* library) {
  using namespace light_natives;
  NativeClass* light = library->RegisterClass(QEN_String("Light"), 2, QEN_String());
  if (!light) return;
  for (const native_args::NativeRow& m : kMethods)
    light->AddMethod(QEN_String(m.name), m.callback, m.min_args, m.max_args, QEN_ScriptType(m.type, QEN_String()), 0);
  if (NativeClass* base = library->FindClass(QEN_String("SceneObj"))) light->SetBase(base);
  for (const auto& p : kProperties) light->AddProperty(QEN_String(p[0]), QEN_String(p[1]), QEN_String(p[2]));
  native_args::RegisterConstants(library, kConstants);
}
