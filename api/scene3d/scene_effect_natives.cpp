// Scene natives of the scene's routes (the tracks of its animation pack),
// single particles put straight into its particle manager, and footprints.
// A scene without a pack, or a route it lacks, answers -1, 0 or an empty list.
#include <cmath>

#include "api/core/native_args.h"
#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/scene_natives.h"
#include "api/scene3d/scene_resource_natives.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "scene3d/ani_pack.h"
#include "scene3d/footprint.h"
#include "scene3d/particle_manager.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/scene.h"
#include "script/runtime/native_handles.h"

namespace scene_natives {

namespace {

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using native_args::Float;
using native_args::Int;
using native_args::UInt;

// Scripts' particles go to the game's particle layer.
constexpr int32_t kScriptParticleLayer = 3;
// What the speeds of a script's 3-D particle are divided by at a bounce.
constexpr float kScriptParticleRestitution = 2.0f;

const AniTrack* RouteAt(const AniPack* pack, Args* a, int32_t i) {
  if (!pack) return nullptr;
  const int32_t index = Int(a, i);
  return index >= 0 && index < pack->GetTrackCount() ? pack->GetTrack(index) : nullptr;
}

Vec3 Vec(Args* a, int32_t i) { return native_args::Point(a, i); }

ParticleColor ChannelsAt(Args* a, int32_t i) {
  ParticleColor c;
  for (int k = 0; k < 4; ++k) c.c[k] = Float(a, i + k);
  return c;
}

ParticleColor Flat(float v) {
  ParticleColor c;
  for (float& x : c.c) x = v;
  return c;
}

QEN_Texture* TextureAt(Args* a, int32_t i, Context* c) {
  return native_args::NullableObject<QEN_Texture>(a, i, c, QEN_Texture::kTypeMask, "Texture");
}

// The fields both 2-D particle natives share; the extended form has its
// radius limits before the colour and colour limits after it.
Particle* NewBillboard(Args* a, Context* c, bool extended) {
  Scene* s = SceneNativeArgument(a, 0, c);
  QEN_Texture* texture = TextureAt(a, 1, c);
  if (!s) return nullptr;
  ParticleGroup* group = s->GetParticleManager()->GetGroup(kScriptParticleLayer, texture);
  Particle* p = group ? group->NewParticle() : nullptr;
  if (!p) return nullptr;
  p->centre = p->drawn = Vec(a, 2);
  p->velocity = Vec(a, 5);
  p->acceleration = Vec(a, 8);
  p->size = Float(a, 11);
  p->size_speed = Float(a, 12);
  const int32_t k = extended ? 15 : 13;  // the colour
  if (extended) {
    p->size_min = Float(a, 13);
    p->size_max = Float(a, 14);
  }
  p->color = ParticleManager::SplitColor(UInt(a, k));
  p->color_speed = ChannelsAt(a, k + 1);
  p->color_min = extended ? ChannelsAt(a, k + 5) : Flat(0);
  p->color_max = extended ? ChannelsAt(a, k + 9) : Flat(255);
  const int32_t m = extended ? 28 : 18;  // the angle
  p->angle = Float(a, m);
  p->angle_speed = Float(a, m + 1);
  p->orbit_angle = Float(a, m + 2);
  p->orbit_radius_x = Float(a, m + 3);
  p->orbit_radius_y = Float(a, m + 4);
  p->orbit_angle_speed = Float(a, m + 5);
  p->life = Float(a, m + 6);
  return p;
}

}  // namespace

// --- Routes

NativeResult Scene_GetAniRoute(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  const AniPack* pack = s ? s->GetRoutes() : nullptr;
  const AniTrack* track = pack ? pack->FindTrack(native_args::Text(a, 1)) : nullptr;
  return native_args::ReturnInt(c, track ? track->index : -1);
}

NativeResult Scene_GetAniRoutePos(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  const AniPack* pack = s ? s->GetRoutes() : nullptr;
  const AniTrack* track = RouteAt(pack, a, 1);
  if (!track) return native_args::ReturnEmptyList(c);
  Vec3 position;
  Quaternion rotation;
  pack->GetValues(track, Float(a, 2), &position, &rotation);
  return native_args::ReturnVec3(c, position);
}

NativeResult Scene_GetAniTimeStart(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  const AniPack* pack = s ? s->GetRoutes() : nullptr;
  return native_args::ReturnInt(c, pack ? static_cast<int32_t>(pack->GetFirstFrame()) : 0);
}

NativeResult Scene_GetAniTimeEnd(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  const AniPack* pack = s ? s->GetRoutes() : nullptr;
  return native_args::ReturnInt(c, pack ? static_cast<int32_t>(pack->GetLastFrame()) - 1 : 0);
}

NativeResult Scene_SetPathTimeSpeedFactor(Args* a, Context* c) {
  if (Scene* s = SceneNativeArgument(a, 0, c)) s->path_time_speed_factor_ = Float(a, 1);
  return nullptr;
}

NativeResult Scene_RouteFindTime(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  const AniPack* pack = s ? s->GetRoutes() : nullptr;
  const AniTrack* track = RouteAt(pack, a, 1);
  return native_args::ReturnFloat(c, track ? pack->FindTime(track, Vec(a, 2), 1.0f) : -1.0f);
}

// --- Particles

NativeResult Scene_GenerateParticle(Args* a, Context* c) {
  NewBillboard(a, c, false);
  return nullptr;
}

NativeResult Scene_GenerateParticleEx(Args* a, Context* c) {
  NewBillboard(a, c, true);
  return nullptr;
}

// Its scale stays open and its colour within 0 to 255: limits of 0 would
// shrink it to nothing and blacken it after one step.
NativeResult Scene_GenerateParticle3D(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (!s) return nullptr;
  QEN_Mesh* mesh =
      dynamic_cast<QEN_Mesh*>(native_args::NullableObject<DrawableMesh>(a, 1, c, DrawableMesh::kTypeMask, "Mesh"));
  Particle3D* p = s->GetParticleManager()->NewParticle3D(kScriptParticleLayer);
  if (!p) return nullptr;
  p->mesh = mesh;
  p->position = Vec(a, 2);
  p->velocity = Vec(a, 5);
  p->acceleration = Vec(a, 8);
  p->scale = Vec(a, 11);
  p->scale_speed = Vec(a, 14);
  p->color = ParticleManager::SplitColor(UInt(a, 17));
  p->color_speed = ChannelsAt(a, 18);
  p->angle = Vec(a, 22);
  p->angle_speed = Vec(a, 25);
  p->life = Float(a, 28);
  p->physics = UInt(a, 29);
  p->restitution = kScriptParticleRestitution;
  p->scale_min = Vec3(-HUGE_VALF, -HUGE_VALF, -HUGE_VALF);
  p->scale_max = Vec3(HUGE_VALF, HUGE_VALF, HUGE_VALF);
  p->color_min = Flat(0);
  p->color_max = Flat(255);
  return nullptr;
}

// --- Footprints

NativeResult Scene_GenerateFootPrint(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  SceneNativeHost* host = GetSceneNativeHost();
  FootPrintRequest q;
  q.texture = TextureAt(a, 1, c);
  q.position = Vec(a, 2);
  q.life = Float(a, 5);
  q.size = Float(a, 6);
  q.angle = Float(a, 7);
  q.growth = Float(a, 8);
  q.color = UInt(a, 9);
  q.height_offset = Float(a, 10);
  q.draw_priority = Int(a, 11);
  q.fade = a->GetCount() > 12 ? Float(a, 12) : 2.0f;
  FootPrint* f = s && host ? host->GenerateFootPrint(s, q) : nullptr;
  return native_args::ReturnHandle(c, f ? f->handle : 0);
}

namespace {

// The footprint argument 1 names, when the scene holds it.
FootPrint* HeldFootPrint(Scene* s, Args* a) {
  auto* f = static_cast<FootPrint*>(HandleLookup(native_args::Handle(a, 1), kFootPrintTypeMask));
  return s && s->HasFootPrint(f) ? f : nullptr;
}

}  // namespace

NativeResult Scene_DeleteFootPrint(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (s) s->DeleteFootPrint(static_cast<FootPrint*>(HandleLookup(native_args::Handle(a, 1), kFootPrintTypeMask)));
  return nullptr;
}

NativeResult Scene_UpdateFootPrintPosition(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (FootPrint* f = HeldFootPrint(s, a)) {
    f->position = Vec(a, 2);
    s->UpdateFootPrint(f);
  }
  return nullptr;
}

NativeResult Scene_UpdateFootPrintSize(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (FootPrint* f = HeldFootPrint(s, a)) {
    f->size = Float(a, 2);
    s->UpdateFootPrint(f);
  }
  return nullptr;
}

NativeResult Scene_UpdateFootPrintAngle(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (FootPrint* f = HeldFootPrint(s, a)) {
    f->angle = Float(a, 2);
    s->UpdateFootPrint(f);
  }
  return nullptr;
}

NativeResult Scene_UpdateFootPrintColor(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (FootPrint* f = HeldFootPrint(s, a)) {
    f->color = UInt(a, 2);
    const uint32_t device = Render::ToDeviceColor(f->color);
    for (RenderVertexSimple& v : f->vertices) v.color = device;
  }
  return nullptr;
}

}  // namespace scene_natives
