// The ParticleSystem class: every SceneObj method under the ParticleSystem
// name, then the emission centre of the particle-system object. The centre is
// a point of its own: setting it moves where new particles start, never the
// object nor the particles already out.
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "scene3d/scene_particle_system.h"
#include "script/runtime/native_library.h"
#include "script/runtime/script_types.h"

namespace particle_system_natives {
namespace {

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using Result = QEN_ScriptValue*;

// The particle system behind the first argument: a handle only, never a path.
SceneParticleSystem* SystemAt(EngineHandle h, Context* c) {
  void* object = Native_GetObject(c, h, kSceneParticleSystemTypeMask, "ParticleSystem");
  return object ? static_cast<SceneParticleSystem*>(static_cast<QEN_Object*>(object)) : nullptr;
}

template <float Vec3::*Axis>
Result SetCentre(Args* a, Context* c) {
  const float value = native_args::Float(a, 1);
  if (SceneParticleSystem* s = SystemAt(native_args::Handle(a, 0), c)) s->centre_.*Axis = value;
  return nullptr;
}

template <float Vec3::*Axis>
Result GetCentre(Args* a, Context* c) {
  SceneParticleSystem* s = SystemAt(native_args::Handle(a, 0), c);
  return native_args::ReturnFloat(c, s ? s->centre_.*Axis : 0.0f);
}

constexpr int32_t V = TYPE_VOID, F = TYPE_FLOAT;

const native_args::NativeRow kMethods[] = {
    {"SetCenterX", SetCentre<&Vec3::x>, 2, 2, V}, {"GetCenterX", GetCentre<&Vec3::x>, 1, 1, F},
    {"SetCenterY", SetCentre<&Vec3::y>, 2, 2, V}, {"GetCenterY", GetCentre<&Vec3::y>, 1, 1, F},
    {"SetCenterZ", SetCentre<&Vec3::z>, 2, 2, V}, {"GetCenterZ", GetCentre<&Vec3::z>, 1, 1, F},
};
static_assert(sizeof(kMethods) / sizeof(kMethods[0]) == 6);

constexpr const char* kProperties[][3] = {
    {"centerX", "SetCenterX", "GetCenterX"},
    {"centerY", "SetCenterY", "GetCenterY"},
    {"centerZ", "SetCenterZ", "GetCenterZ"},
};

}  // namespace
}  // namespace particle_system_natives

void RegisterParticleSystemNatives(NativeLibrary* library) {
  using namespace particle_system_natives;
  NativeClass* system = library->RegisterClass(QEN_String("ParticleSystem"), 3, QEN_String());
  if (!system) return;
  system->SetBase(library->FindClass(QEN_String("SceneObj")));
  for (const native_args::NativeRow& m : kMethods)
    system->AddMethod(QEN_String(m.name), m.callback, m.min_args, m.max_args, QEN_ScriptType(m.type, QEN_String()), 0);
  for (const auto& p : kProperties) system->AddProperty(QEN_String(p[0]), QEN_String(p[1]), QEN_String(p[2]));
}
