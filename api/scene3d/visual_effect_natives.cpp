// Natives of a scene's visual-effect definitions: emission, the texture and
// mesh lists their particles draw, and the numbered emission parameters.
// Definitions are made and freed by their scene; nothing here frees one.
#include <algorithm>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/sceneobj_natives.h"
#include "render/render_resources.h"
#include "scene3d/particle_manager.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_object.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "scene3d/visual_effect.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace {

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using Result = QEN_ScriptValue*;
using native_args::Float;
using native_args::Int;
using native_args::UInt;

constexpr int32_t kLastProperty = 102;

VisualEffectDef* EffectAt(Args* a, Context* c) {
  return native_args::NullableObject<VisualEffectDef>(a, 0, c, kVisualEffectTypeMask, "VisualEffect");
}

QEN_Mesh* MeshHandleAt(Args* a, int32_t i, Context* c) {
  return dynamic_cast<QEN_Mesh*>(native_args::NullableObject<DrawableMesh>(a, i, c, DrawableMesh::kTypeMask, "Mesh"));
}

bool IsText(Args* a, int32_t i) {
  QEN_ScriptValue* v = native_args::Value(a, i);
  return v && v->GetType() == TYPE_STRING;
}

// The index of item in list, appending it when it is new.
template <class T>
int32_t IndexOrAppend(std::vector<T*>* list, T* item) {
  auto at = std::find(list->begin(), list->end(), item);
  if (at == list->end()) at = list->insert(list->end(), item);
  return static_cast<int32_t>(at - list->begin());
}

template <class T>
T* EntryAt(const std::vector<T*>& list, int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[index] : nullptr;
}

// The object's current mesh gives the dummy; without a mesh none is resolved.
void ResolveDummy(VisualEffectDef* d) {
  d->dummy = nullptr;
  if (!d->object) return;
  QEN_Mesh* mesh = dynamic_cast<QEN_Mesh*>(d->object->GetLodMesh());
  if (mesh) d->dummy = mesh->GetDummy(d->dummy_index);
}

float* VecField(Vec3* v, int32_t element) { return element == 0 ? &v->x : element == 1 ? &v->y : &v->z; }

// The float parameter behind a property id; null for the ids that are not floats.
float* FloatField(VisualEffectDef* d, int32_t id) {
  struct Run {
    int32_t first;
    Vec3 VisualEffectDef::*field;
  };
  static constexpr Run kVectors[] = {
      {7, &VisualEffectDef::gen_offset},      {10, &VisualEffectDef::gen_angle},
      {13, &VisualEffectDef::gen_angle_step}, {16, &VisualEffectDef::gen_radius},
      {19, &VisualEffectDef::speed_min},      {22, &VisualEffectDef::speed_max},
      {25, &VisualEffectDef::acc_min},        {28, &VisualEffectDef::acc_max},
      {31, &VisualEffectDef::size_min},       {34, &VisualEffectDef::size_max},
      {37, &VisualEffectDef::size_acc_min},   {40, &VisualEffectDef::size_acc_max},
      {43, &VisualEffectDef::size_range_min}, {46, &VisualEffectDef::size_range_max},
      {61, &VisualEffectDef::angle_min},      {64, &VisualEffectDef::angle_max},
      {67, &VisualEffectDef::angle_speed_min}, {70, &VisualEffectDef::angle_speed_max},
      {97, &VisualEffectDef::size_speed_min}, {100, &VisualEffectDef::size_speed_max},
  };
  for (const Run& r : kVectors)
    if (id >= r.first && id < r.first + 3) return VecField(&(d->*r.field), id - r.first);
  if (id >= 53 && id <= 56) return &d->color_speed_min[id - 53];
  if (id >= 57 && id <= 60) return &d->color_speed_max[id - 57];
  switch (id) {
    case 73: return &d->orbit_angle_min;
    case 74: return &d->orbit_angle_max;
    case 75: return &d->orbit_radius_x_min;
    case 76: return &d->orbit_radius_x_max;
    case 77: return &d->orbit_radius_y_min;
    case 78: return &d->orbit_radius_y_max;
    case 79: return &d->orbit_speed_min;
    case 80: return &d->orbit_speed_max;
    case 81: return &d->alpha_hold;
    case 82: return &d->size_hold;
    case 83: return &d->size_limit_min;
    case 84: return &d->size_limit_max;
    case 88: return &d->restitution;
    case 91: return &d->scale;
    case 92: return &d->angle;
    case 93: return &d->angle_factor;
    default: return nullptr;
  }
}

int32_t* IntField(VisualEffectDef* d, int32_t id) {
  switch (id) {
    case 1: return &d->layer;
    case 2: return &d->draw_priority;
    case 3: return &d->blend_mode;
    case 4: return &d->gen_min;
    case 5: return &d->gen_max;
    case 6: return &d->gen_type;
    case 85: return &d->life_min;
    case 86: return &d->life_max;
    case 87: return &d->physics;
    case 95: return &d->dummy_index;
    default: return nullptr;
  }
}

uint32_t* ColorField(VisualEffectDef* d, int32_t id) {
  switch (id) {
    case 49: return &d->color_range_min;
    case 50: return &d->color_range_max;
    case 51: return &d->color_min;
    case 52: return &d->color_max;
    default: return nullptr;
  }
}

// The attached object resolves with the scene-object kind, reported as an actor.
void AttachObject(VisualEffectDef* d, Args* a, Context* c) {
  const EngineHandle h = native_args::Handle(a, 2);
  if (!h) {
    d->object = nullptr;
    d->dummy = nullptr;
    return;
  }
  void* found = Native_GetObject(c, h, kSceneObjTypeMask, "Actor");
  if (!found) return;
  d->object = static_cast<QEN_SceneObj*>(static_cast<QEN_Object*>(found));
  ResolveDummy(d);
}

// Emission is the game's: without a game nothing is made, yet a wrong handle
// still reports.
Result VisualEffect_Create(Args* a, Context* c) {
  VisualEffectDef* d = EffectAt(a, c);
  SceneNativeHost* host = GetSceneNativeHost();
  if (d && host) host->EmitVisualEffect(d, Vec3(Float(a, 1), Float(a, 2), Float(a, 3)), Int(a, 4));
  return nullptr;
}

Result VisualEffect_AddTexture(Args* a, Context* c) {
  VisualEffectDef* d = EffectAt(a, c);
  if (!d) return native_args::ReturnInt(c, -1);
  QEN_Texture* t = nullptr;
  if (IsText(a, 1))
    t = d->scene ? d->scene->LoadTexture(native_args::Text(a, 1), 1, nullptr) : nullptr;
  else
    t = native_args::NullableObject<QEN_Texture>(a, 1, c, QEN_Texture::kTypeMask, "Texture");
  if (!t) {
    ReportScriptError(c, "VisualEffect Add wrong texture filename");
    return native_args::ReturnInt(c, -1);
  }
  return native_args::ReturnInt(c, IndexOrAppend(&d->textures, t));
}

Result VisualEffect_GetTexture(Args* a, Context* c) {
  VisualEffectDef* d = EffectAt(a, c);
  QEN_Texture* t = d ? EntryAt(d->textures, Int(a, 1)) : nullptr;
  return native_args::ReturnHandle(c, t ? t->handle : 0);
}

Result VisualEffect_SetTexture(Args* a, Context* c) {
  VisualEffectDef* d = EffectAt(a, c);
  const int32_t i = Int(a, 1);
  if (!d || !EntryAt(d->textures, i)) return nullptr;
  d->textures[i] = native_args::NullableObject<QEN_Texture>(a, 2, c, QEN_Texture::kTypeMask, "Texture");
  return nullptr;
}

Result VisualEffect_RemoveTexture(Args* a, Context* c) {
  VisualEffectDef* d = EffectAt(a, c);
  const int32_t i = Int(a, 1);
  if (!d || i < 0 || i >= static_cast<int32_t>(d->textures.size())) return nullptr;
  QEN_Texture* t = d->textures[i];
  if (t && d->scene) {
    d->scene->GetParticleManager()->RemoveByTexture(t);
    if (Int(a, 2)) d->scene->DeleteTexture(t);
  }
  d->textures.erase(d->textures.begin() + i);
  return nullptr;
}

Result VisualEffect_AddMesh(Args* a, Context* c) {
  VisualEffectDef* d = EffectAt(a, c);
  if (!d) return native_args::ReturnInt(c, -1);
  QEN_Mesh* m = nullptr;
  if (IsText(a, 1))
    m = d->scene ? d->scene->LoadMesh(native_args::Text(a, 1), true, true, nullptr, nullptr) : nullptr;
  else
    m = MeshHandleAt(a, 1, c);
  if (!m) {
    ReportScriptError(c, "VisualEffect Add wrong mesh filename");
    return native_args::ReturnInt(c, -1);
  }
  return native_args::ReturnInt(c, IndexOrAppend(&d->meshes, m));
}

Result VisualEffect_GetMesh(Args* a, Context* c) {
  VisualEffectDef* d = EffectAt(a, c);
  QEN_Mesh* m = d ? EntryAt(d->meshes, Int(a, 1)) : nullptr;
  return native_args::ReturnHandle(c, m ? m->GetHandle() : 0);
}

Result VisualEffect_SetMesh(Args* a, Context* c) {
  VisualEffectDef* d = EffectAt(a, c);
  const int32_t i = Int(a, 1);
  if (!d || !EntryAt(d->meshes, i)) return nullptr;
  d->meshes[i] = MeshHandleAt(a, 2, c);
  return nullptr;
}

Result VisualEffect_RemoveMesh(Args* a, Context* c) {
  VisualEffectDef* d = EffectAt(a, c);
  const int32_t i = Int(a, 1);
  if (!d || i < 0 || i >= static_cast<int32_t>(d->meshes.size())) return nullptr;
  QEN_Mesh* m = d->meshes[i];
  if (m && d->scene) {
    d->scene->GetParticleManager()->RemoveByMesh(m);
    if (Int(a, 2)) d->scene->DeleteMesh(m);
  }
  d->meshes.erase(d->meshes.begin() + i);
  return nullptr;
}

Result VisualEffect_Clear(Args* a, Context* c) {
  VisualEffectDef* d = EffectAt(a, c);
  if (d && d->scene) d->scene->GetParticleManager()->RemoveByDefinition(d);
  return nullptr;
}

Result VisualEffect_SetProperty(Args* a, Context* c) {
  VisualEffectDef* d = EffectAt(a, c);
  const uint32_t id = UInt(a, 1);
  if (!d || d->kind != 0 || id > kLastProperty) return nullptr;
  const auto n = static_cast<int32_t>(id);
  if (float* f = FloatField(d, n)) {
    *f = Float(a, 2);
  } else if (int32_t* i = IntField(d, n)) {
    *i = n == 1 ? std::clamp(Int(a, 2), 0, 7) : Int(a, 2);
    if (n == 95) ResolveDummy(d);
  } else if (uint32_t* u = ColorField(d, n)) {
    *u = UInt(a, 2);
  } else if (n == 0) {
    d->name = native_args::Text(a, 2);
  } else if (n == 94) {
    AttachObject(d, a, c);
  } else if (n == 96) {
    d->draw_flags = UInt(a, 2);
  }
  return nullptr;
}

Result VisualEffect_GetProperty(Args* a, Context* c) {
  VisualEffectDef* d = EffectAt(a, c);
  const uint32_t id = UInt(a, 1);
  // The draw priority is written only: it reads as undefined like an unknown id.
  if (!d || d->kind != 0 || id > kLastProperty || id == 2) return NewScriptValueFor(c);
  const auto n = static_cast<int32_t>(id);
  if (float* f = FloatField(d, n)) return native_args::ReturnFloat(c, *f);
  if (int32_t* i = IntField(d, n)) return native_args::ReturnInt(c, *i);
  if (uint32_t* u = ColorField(d, n)) return native_args::ReturnInt(c, static_cast<int32_t>(*u));
  switch (n) {
    case 0: return native_args::ReturnText(c, d->name);
    case 89: return native_args::ReturnUInt(c, static_cast<uint32_t>(d->textures.size()));
    case 90: return native_args::ReturnUInt(c, static_cast<uint32_t>(d->meshes.size()));
    case 94: return sceneobj::ReturnBound(c, d->object);
    case 96: return native_args::ReturnUInt(c, d->draw_flags);
    default: return NewScriptValueFor(c);
  }
}

constexpr native_args::NativeRow kNatives[] = {
    {"VisualEffect_Create", VisualEffect_Create, 5, 5, TYPE_VOID},
    {"VisualEffect_AddTexture", VisualEffect_AddTexture, 2, 2, TYPE_VOID},
    {"VisualEffect_GetTexture", VisualEffect_GetTexture, 2, 2, TYPE_POINTER},
    {"VisualEffect_SetTexture", VisualEffect_SetTexture, 3, 3, TYPE_VOID},
    {"VisualEffect_RemoveTexture", VisualEffect_RemoveTexture, 3, 3, TYPE_VOID},
    {"VisualEffect_AddMesh", VisualEffect_AddMesh, 2, 2, TYPE_VOID},
    {"VisualEffect_GetMesh", VisualEffect_GetMesh, 2, 2, TYPE_POINTER},
    {"VisualEffect_SetMesh", VisualEffect_SetMesh, 3, 3, TYPE_VOID},
    {"VisualEffect_RemoveMesh", VisualEffect_RemoveMesh, 3, 3, TYPE_VOID},
    {"VisualEffect_Clear", VisualEffect_Clear, 1, 1, TYPE_VOID},
    {"VisualEffect_SetProperty", VisualEffect_SetProperty, 3, 3, TYPE_VOID},
    {"VisualEffect_GetProperty", VisualEffect_GetProperty, 2, 3, TYPE_VALUE},
};

constexpr const char* kPropertyNames[] = {
    "VEP_NAME", "VEP_PRIORITY", "VEP_DRAWPRIORITY", "VEP_BLENDMODE", "VEP_GENNUM_MIN", "VEP_GENNUM_MAX",
    "VEP_GENTYPE", "VEP_GENTYPE_OFFPOS_X", "VEP_GENTYPE_OFFPOS_Y", "VEP_GENTYPE_OFFPOS_Z", "VEP_GENTYPE_ANGLE_X",
    "VEP_GENTYPE_ANGLE_Y", "VEP_GENTYPE_ANGLE_Z", "VEP_GENTYPE_ANGLESPEED_X", "VEP_GENTYPE_ANGLESPEED_Y",
    "VEP_GENTYPE_ANGLESPEED_Z", "VEP_GENTYPE_RADIUS_X", "VEP_GENTYPE_RADIUS_Y", "VEP_GENTYPE_RADIUS_Z",
    "VEP_SPEED_MIN_X", "VEP_SPEED_MIN_Y", "VEP_SPEED_MIN_Z", "VEP_SPEED_MAX_X", "VEP_SPEED_MAX_Y",
    "VEP_SPEED_MAX_Z", "VEP_ACC_MIN_X", "VEP_ACC_MIN_Y", "VEP_ACC_MIN_Z", "VEP_ACC_MAX_X", "VEP_ACC_MAX_Y",
    "VEP_ACC_MAX_Z", "VEP_SCL_MIN_X", "VEP_SCL_MIN_Y", "VEP_SCL_MIN_Z", "VEP_SCL_MAX_X", "VEP_SCL_MAX_Y",
    "VEP_SCL_MAX_Z", "VEP_SCLACC_MIN_X", "VEP_SCLACC_MIN_Y", "VEP_SCLACC_MIN_Z", "VEP_SCLACC_MAX_X",
    "VEP_SCLACC_MAX_Y", "VEP_SCLACC_MAX_Z", "VEP_SCLRANGE_MIN_X", "VEP_SCLRANGE_MIN_Y", "VEP_SCLRANGE_MIN_Z",
    "VEP_SCLRANGE_MAX_X", "VEP_SCLRANGE_MAX_Y", "VEP_SCLRANGE_MAX_Z", "VEP_COLORRANGE_MIN", "VEP_COLORRANGE_MAX",
    "VEP_COLOR_MIN", "VEP_COLOR_MAX", "VEP_COLORSPEED_MIN_A", "VEP_COLORSPEED_MIN_R", "VEP_COLORSPEED_MIN_G",
    "VEP_COLORSPEED_MIN_B", "VEP_COLORSPEED_MAX_A", "VEP_COLORSPEED_MAX_R", "VEP_COLORSPEED_MAX_G",
    "VEP_COLORSPEED_MAX_B", "VEP_ANGLE_MIN_X", "VEP_ANGLE_MIN_Y", "VEP_ANGLE_MIN_Z", "VEP_ANGLE_MAX_X",
    "VEP_ANGLE_MAX_Y", "VEP_ANGLE_MAX_Z", "VEP_ANGLESPEED_MIN_X", "VEP_ANGLESPEED_MIN_Y", "VEP_ANGLESPEED_MIN_Z",
    "VEP_ANGLESPEED_MAX_X", "VEP_ANGLESPEED_MAX_Y", "VEP_ANGLESPEED_MAX_Z", "VEP_POSANGLE_MIN", "VEP_POSANGLE_MAX",
    "VEP_POSRADX_MIN", "VEP_POSRADX_MAX", "VEP_POSRADY_MIN", "VEP_POSRADY_MAX", "VEP_POSANGLESPEED_MIN",
    "VEP_POSANGLESPEED_MAX", "VEP_ALPHA_OUT", "VEP_RADIUS_OUT", "VEP_RADIUS_MIN", "VEP_RADIUS_MAX",
    "VEP_LIFE_MIN", "VEP_LIFE_MAX", "VEP_PHYSICS", "VEP_COEFREST", "VEP_NUM_TEXTURES", "VEP_NUM_MESHES",
    "VEP_SCALE", "VEP_ANGLE", "VEP_ANGLE_FACTOR", "VEP_ACTOR", "VEP_ACTOR_DUMMY", "VEP_DRAWFLAGS",
    "VEP_SCLSPEED_MIN_X", "VEP_SCLSPEED_MIN_Y", "VEP_SCLSPEED_MIN_Z", "VEP_SCLSPEED_MAX_X", "VEP_SCLSPEED_MAX_Y",
    "VEP_SCLSPEED_MAX_Z",
};
static_assert(std::size(kPropertyNames) == kLastProperty + 1);

constexpr native_args::ConstantRow kConstants[] = {
    {"VE_BLEND_NORMAL", VE_BLEND_NORMAL},
    {"VE_BLEND_ADD", VE_BLEND_ADD},
    {"VEP_PHYSICS_ENABLED", 1},
    {"VEP_PHYSICS_CHECKFLOOR", 2},
    {"VEP_PHYSICS_ANGLEASDIR", 4},
};

}  // namespace

void RegisterVisualEffectNatives(NativeLibrary* library) {
  library->RegisterClass(QEN_String("VisualEffect"), 12, QEN_String());
  native_args::RegisterRows(library, kNatives);
  native_args::RegisterNumberedConstants(library, kPropertyNames);
  native_args::RegisterConstants(library, kConstants);
}
