// Scene natives of resources and services: each load goes through the
// scene's own lists so the scene releases what it loaded, and each delete
// through the same list. Handles resolve through the engine handle table.
#include "api/scene3d/scene_resource_natives.h"

#include "api/core/native_args.h"
#include "api/scene3d/scene_native_support.h"
#include "api/scene3d/scene_natives.h"
#include "render/font/render_font.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "scene3d/particle_manager.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/scene.h"
#include "scene3d/visual_effect.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"

namespace scene_natives {

namespace {

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using native_args::Float;
using native_args::Int;
using native_args::Text;

NativeResult Handle(Context* c, EngineHandle h) { return native_args::ReturnHandle(c, h); }

QEN_Mesh* MeshAt(Args* a, int32_t i, Context* c) {
  return dynamic_cast<QEN_Mesh*>(native_args::NullableObject<DrawableMesh>(a, i, c, DrawableMesh::kTypeMask, "Mesh"));
}

// Engine kinds the scene only compares against its lists: any live handle.
void* AnyAt(Args* a, int32_t i) { return HandleLookup(native_args::Handle(a, i), 0); }

}  // namespace

NativeResult Scene_LoadTexture(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (!s) return Handle(c, 0);
  const QEN_String name = Text(a, 1);
  QEN_Texture* texture = s->LoadTexture(name, 1, nullptr);
  if (!texture) {
    const QEN_String folder = s->GetRender() ? s->GetRender()->GetTexturePath() : QEN_String();
    const QEN_String text = QEN_String("Texture <") + folder + name + QEN_String("> not found!");
    ReportScriptError(c, text.CStr());
    return Handle(c, 0);
  }
  return Handle(c, texture->handle);
}

// Particles never outlive the texture they draw: when this is the scene's
// last listing of it, they go first.
NativeResult Scene_DeleteTexture(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (!s) return nullptr;
  auto* texture = native_args::NullableObject<QEN_Texture>(a, 1, c, QEN_Texture::kTypeMask, "Texture");
  if (!texture) return nullptr;
  QEN_Scene* top = s->TopMaster();
  if (top->CountTextures(texture) == 1) top->GetParticleManager()->RemoveByTexture(texture);
  s->DeleteTexture(texture);
  return nullptr;
}

NativeResult Scene_LoadMesh(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (!s) return Handle(c, 0);
  const bool cached = Given(a, 2) ? Int(a, 2) != 0 : true;
  QEN_Mesh* mesh = s->LoadMesh(Text(a, 1), cached, true, nullptr, nullptr);
  if (!mesh) return Handle(c, 0);
  mesh->CalculateBBox(nullptr);
  return Handle(c, mesh->GetHandle());
}

NativeResult Scene_DeleteMesh(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (!s) return nullptr;
  QEN_Mesh* mesh = MeshAt(a, 1, c);
  if (!mesh) return nullptr;
  QEN_Scene* top = s->TopMaster();
  if (top->CountMeshes(mesh) == 1) top->GetParticleManager()->RemoveByMesh(mesh);
  s->DeleteMesh(mesh);
  return nullptr;
}

NativeResult Scene_LoadFont(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (!s) return Handle(c, 0);
  Render* r = s->GetRender();
  const float sx = r ? r->Screen().scale2DX : 1.0f, sy = r ? r->Screen().scale2DY : 1.0f;
  QEN_Font* font = s->LoadFont(Text(a, 1), Float(a, 2) * sx, Float(a, 3) * sy);
  return Handle(c, font ? HandleOf(font) : 0);
}

NativeResult Scene_DeleteFont(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (!s) return nullptr;
  if (auto* font = native_args::NullableObject<QEN_Font>(a, 1, c, QEN_Font::kTypeMask, "Font")) s->DeleteFont(font);
  return nullptr;
}

NativeResult Scene_NewVisualEffect(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  VisualEffectDef* d = s ? s->NewVisualEffect(Text(a, 1)) : nullptr;
  return Handle(c, d ? d->handle : 0);
}

NativeResult Scene_LoadVisualEffect(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (!s) return Handle(c, 0);
  const bool search_first = a->GetCount() == 3 ? Int(a, 2) != 0 : true;
  VisualEffectDef* d = s->LoadVisualEffect(Text(a, 1), search_first, nullptr, nullptr);
  return Handle(c, d ? d->handle : 0);
}

NativeResult Scene_DeleteVisualEffect(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (!s) return nullptr;
  s->DeleteVisualEffect(native_args::NullableObject<VisualEffectDef>(a, 1, c, kVisualEffectTypeMask, "VisualEffect"));
  return nullptr;
}

NativeResult Scene_LoadKinematic(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  const QEN_String name = Text(a, 1);
  if (!s || name.IsEmpty()) return Handle(c, 0);
  QEN_Kinematic* kinematic = s->LoadKinematic(name, true, nullptr);
  return Handle(c, kinematic ? kinematic->GetHandle() : 0);
}

NativeResult Scene_DeleteKinematic(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (!s) return nullptr;
  if (auto* k = native_args::NullableObject<QEN_Kinematic>(a, 1, c, QEN_Kinematic::kTypeMask, "Kinematic"))
    s->DeleteKinematic(k);
  return nullptr;
}

// Only the mode 1 switches the sound's mode on.
NativeResult Scene_LoadSound(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (!s) return Handle(c, 0);
  const int32_t mode = Given(a, 2) && Int(a, 2) == 1 ? 1 : 0;
  const int32_t voices = Given(a, 3) ? Int(a, 3) : 1;
  QEN_Sound* sound = s->LoadSound(Text(a, 1), mode, voices);
  return Handle(c, HandleOf(sound));
}

NativeResult Scene_LoadSound3D(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (!s) return Handle(c, 0);
  auto at = [&](int32_t i) { return Given(a, i) ? Float(a, i) : 0.0f; };
  const int32_t mode = Given(a, 5) && Int(a, 5) == 1 ? 1 : 0;
  QEN_Sound* sound = s->LoadSound3D(Text(a, 1), Vec3(at(2), at(3), at(4)), mode, 1);
  return Handle(c, HandleOf(sound));
}

NativeResult Scene_DeleteSound(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (s) s->DeleteSound(static_cast<QEN_Sound*>(AnyAt(a, 1)));
  return nullptr;
}

NativeResult Scene_LoadMusic(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  void* music = s ? s->LoadMusic(Text(a, 1)) : nullptr;
  return Handle(c, HandleOf(music));
}

NativeResult Scene_DeleteMusic(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (s) s->DeleteMusic(AnyAt(a, 1));
  return nullptr;
}

NativeResult Scene_RunService(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  QEN_ScriptList* list = nullptr;
  if (a->GetCount() == 4)
    if (QEN_ScriptValue* v = native_args::Value(a, 3)) list = v->GetList();
  void* service = s ? s->RunService(Text(a, 1), Text(a, 2), list) : nullptr;
  SceneGame* game = s ? s->GetGame() : nullptr;
  if (!service || !game) return Handle(c, 0);
  game->StartService(service);
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetPointer(game->ServiceContext(service), HandleOf(service), QEN_String());
  return v;
}

NativeResult Scene_DeleteService(Args* a, Context* c) {
  Scene* s = SceneNativeArgument(a, 0, c);
  if (s) s->DeleteService(AnyAt(a, 1));
  return nullptr;
}

}  // namespace scene_natives
