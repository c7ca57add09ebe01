// The Water class: every SceneObj method under the Water name, then the
// water object's own: the texture transform, scale and textures of its
// surface's material, the texture-coordinate animation, heights, drops,
// the specular colour and a queued draw of the surface.
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "foundation/maths/matrix.h"
#include "render/qen_material.h"
#include "render/render.h"
#include "scene3d/scene_water.h"
#include "script/runtime/native_library.h"
#include "script/runtime/script_types.h"

namespace water_natives {
namespace {

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using Result = QEN_ScriptValue*;
using native_args::Float;
using native_args::Int;

// The water object behind the first argument: a handle only, never a path.
SceneWater* WaterAt(Args* a, Context* c) {
  void* object = Native_GetObject(c, native_args::Handle(a, 0), kSceneWaterTypeMask, "Water");
  return object ? static_cast<SceneWater*>(static_cast<QEN_Object*>(object)) : nullptr;
}

WaterSurface* SurfaceAt(Args* a, Context* c) {
  SceneWater* water = WaterAt(a, c);
  return water ? water->surface_.get() : nullptr;
}

// The map entry a stage and entry number name; null when either is out of range.
QEN_MaterialMap* MapEntry(WaterSurface* surface, int32_t stage, int32_t entry) {
  if (!surface || !surface->material_ || stage < 0 || stage >= MAP_STAGE_COUNT || entry < 0) return nullptr;
  std::vector<QEN_MaterialMap>& maps = surface->material_->stages[stage];
  return static_cast<size_t>(entry) < maps.size() ? &maps[static_cast<size_t>(entry)] : nullptr;
}

// Scale, then the rotation of the angle triple, then the translation; a
// scale value the call leaves out is 1.
Result SetUVMatrix(Args* a, Context* c) {
  QEN_MaterialMap* map = MapEntry(SurfaceAt(a, c), Int(a, 1), Int(a, 2));
  if (!map) return nullptr;
  map->matrix = native_args::Transform(a, 3);
  map->flags |= 0x1;
  return nullptr;
}

Result SetUVScale(Args* a, Context* c) {
  if (WaterSurface* s = SurfaceAt(a, c)) {
    s->u_scale_ = Float(a, 1) / s->size_x_;
    s->v_scale_ = Float(a, 2) / s->size_y_;
  }
  return nullptr;
}

Result SetModifyUV(Args* a, Context* c) {
  if (WaterSurface* s = SurfaceAt(a, c)) s->refraction_on_ = Int(a, 1) != 0 ? 1 : 0;
  return nullptr;
}

// The entry takes one reference of the new texture and gives back its hold
// on the old one; a null texture empties the entry. A handle that is no
// texture changes nothing.
Result SetTexture(Args* a, Context* c) {
  WaterSurface* surface = SurfaceAt(a, c);
  if (!surface) return nullptr;
  const uint32_t count = a->GetCount();
  const EngineHandle h = native_args::Handle(a, 1);
  auto* texture = h ? static_cast<QEN_Texture*>(HandleLookup(h, QEN_Texture::kTypeMask)) : nullptr;
  if (h && !texture) return nullptr;
  QEN_MaterialMap* map = MapEntry(surface, count > 2 ? Int(a, 2) : MAP_DI, count > 3 ? Int(a, 3) : 0);
  if (!map) return nullptr;
  if (map->texture && surface->render_) surface->render_->ReleaseResource(map->texture);
  map->texture = texture;
  if (!texture) return nullptr;
  if (texture->refCount > 0) ++texture->refCount;
  texture->addressU = count > 4 ? native_args::UInt(a, 4) : 1u;
  texture->addressV = count > 5 ? native_args::UInt(a, 5) : 1u;
  return nullptr;
}

Result GetHeight(Args* a, Context* c) {
  SceneWater* water = WaterAt(a, c);
  return native_args::ReturnFloat(c, water ? water->GetHeight(native_args::Point(a, 1)) : 0.0f);
}

Result DoDrop(Args* a, Context* c) {
  if (SceneWater* water = WaterAt(a, c)) water->DoDrop(native_args::Point(a, 1), Float(a, 4));
  return nullptr;
}

Result DoRandomDrop(Args* a, Context* c) {
  if (WaterSurface* s = SurfaceAt(a, c)) s->DoRandomDrop(Float(a, 1));
  return nullptr;
}

Result SetSpecularColor(Args* a, Context* c) {
  WaterSurface* s = SurfaceAt(a, c);
  if (s && s->material_) s->material_->SetSpecularColor(native_args::UInt(a, 1));
  return nullptr;
}

// Queued with the renderer's matrices as they stand, on every call.
Result Draw(Args* a, Context* c) {
  SceneWater* water = WaterAt(a, c);
  WaterSurface* s = water ? water->surface_.get() : nullptr;
  if (s && s->render_) s->render_->Draw().Water(s, water->priority_);
  return nullptr;
}

constexpr int32_t V = TYPE_VOID, F = TYPE_FLOAT;

const native_args::NativeRow kMethods[] = {
    {"SetUVMatrix", SetUVMatrix, 10, 12, V},
    {"SetUVScale", SetUVScale, 3, 3, V},
    {"SetModifyUV", SetModifyUV, 2, 2, V},
    {"SetTexture", SetTexture, 2, 6, V},
    {"GetHeight", GetHeight, 4, 4, F},
    {"DoDrop", DoDrop, 5, 5, V},
    {"DoRandomDrop", DoRandomDrop, 2, 2, V},
    {"SetSpecularColor", SetSpecularColor, 2, 2, V},
    {"Draw", Draw, 1, 1, V},
};
static_assert(sizeof(kMethods) / sizeof(kMethods[0]) == 9);

}  // namespace
}  // namespace water_natives

void RegisterWaterNatives(NativeLibrary* library) {
  using namespace water_natives;
  NativeClass* water = library->RegisterClass(QEN_String("Water"), 11, QEN_String());
  if (!water) return;
  water->SetBase(library->FindClass(QEN_String("SceneObj")));
  for (const native_args::NativeRow& m : kMethods)
    water->AddMethod(QEN_String(m.name), m.callback, m.min_args, m.max_args, QEN_ScriptType(m.type, QEN_String()), 0);
}
