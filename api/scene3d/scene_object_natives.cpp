// Scene natives over a scene's objects: how the scene keeps track of one
// (static, dynamic or neither), one object's frame work done by hand, queries
// by class, sub-class, name, index and distance, creation through the game
// (actors from object scripts, instances, clones, lights), deletion,
// broadcasts to object scripts, the object master and the scene's sounds.
#include <algorithm>
#include <vector>

#include "api/scene3d/scene_native_host.h"
#include "api/scene3d/scene_native_rows.h"
#include "api/scene3d/scene_native_support.h"
#include "render/render.h"
#include "scene3d/scene_sprite3d.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_list_helpers.h"

using namespace scene_natives;
using native_args::Float;
using native_args::Int;
using native_args::Point;
using native_args::Text;

namespace {

constexpr int32_t kSubClassMaskMode = INT32_MIN;

// The object filter of one radius query: queries run on the game thread one
// at a time, so one filter serves every scene.
struct ClassFilter {
  int32_t class_id = -1;
  int32_t sub_class = -1;
};
ClassFilter g_filter;

bool PassesClassFilter(QEN_SceneObj* object) {
  if (g_filter.class_id >= 0 && object->class_id_ != g_filter.class_id) return false;
  const int32_t sub = g_filter.sub_class;
  if (sub == -1) return true;
  if (sub & kSubClassMaskMode) return (object->sub_class_id_ & (sub & INT32_MAX)) != 0;
  return object->sub_class_id_ == sub;
}

// Every object of the scene (and its ready sub-scenes) that passes the class
// filter, within the radius of the centre; a negative radius takes all.
std::vector<QEN_SceneObj*> FilteredObjects(Scene* s, int32_t class_id, int32_t sub_class, const Vec3& centre,
                                           float radius, int32_t maximum) {
  g_filter = ClassFilter{class_id, sub_class};
  std::vector<QEN_SceneObj*> found;
  s->GetObjectsInRadius(centre, radius, &found, true, true, PassesClassFilter, maximum > 0 ? maximum : 0);
  g_filter = ClassFilter{};
  return found;
}

QEN_ScriptList* ListAt(Args* a, int32_t i) {
  QEN_ScriptValue* v = native_args::Value(a, i);
  return v ? v->GetList() : nullptr;
}

// The sounds of a scene tree belong to its top master.
template <void (QEN_Scene::*Operation)()>
Result SoundsOf(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) (s->TopMaster()->*Operation)();
  return NoResult();
}

}  // namespace

// --- Registration and per-object frame work

Result Scene_AddStatic(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  QEN_SceneObj* object = s ? ObjectAt(a, 1, c) : nullptr;
  if (object) s->AddStatic(object, FloatOr(a, 2, 0.0f));
  return NoResult();
}

Result Scene_AddDynamic(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  QEN_SceneObj* object = s ? ObjectAt(a, 1, c) : nullptr;
  if (object) object->dynamic_entry_ = s->AddDynamic(object, Float(a, 2), IntOr(a, 3, 0), IntOr(a, 4, 1));
  return NoResult();
}

// The entry belongs to the object's own scene, whichever scene is named.
Result Scene_RemoveDynamic(Args* a, Context* c) {
  QEN_SceneObj* object = ObjectAt(a, 1, c);
  if (!object || !object->dynamic_entry_) return NoResult();
  if (QEN_Scene* owner = object->GetScene()) owner->RemoveDynamic(object->dynamic_entry_);
  object->dynamic_entry_ = nullptr;
  return NoResult();
}

Result Scene_DrawActor(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  QEN_SceneObj* object = s ? ObjectAt(a, 1, c) : nullptr;
  if (object) s->DrawActor(object, true);
  return NoResult();
}

Result Scene_MoveActor(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  QEN_SceneObj* object = s ? ObjectAt(a, 1, c) : nullptr;
  if (object) s->MoveActor(object);
  return NoResult();
}

// Counts every object found, whether or not its script has the function.
Result Scene_ApplyFunctionToActors(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (!s) return native_args::ReturnInt(c, 0);
  const Vec3 centre(FloatOr(a, 5, 0.0f), FloatOr(a, 6, 0.0f), FloatOr(a, 7, 0.0f));
  const std::vector<QEN_SceneObj*> found = FilteredObjects(s, Int(a, 1), Int(a, 2), centre, FloatOr(a, 8, -1.0f), 0);
  const QEN_String name = Text(a, 3);
  QEN_ScriptList* arguments = ListAt(a, 4);
  for (QEN_SceneObj* object : found) object->ScriptService().CallFunctionByName(name, arguments);
  return native_args::ReturnInt(c, static_cast<int32_t>(found.size()));
}

Result Scene_StopSounds(Args* a, Context* c) { return SoundsOf<&QEN_Scene::StopSounds>(a, c); }
Result Scene_PauseSounds(Args* a, Context* c) { return SoundsOf<&QEN_Scene::PauseSounds>(a, c); }
Result Scene_ContinueSounds(Args* a, Context* c) { return SoundsOf<&QEN_Scene::ContinueSounds>(a, c); }

// --- Queries

Result Scene_GetNumObjects(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnInt(c, s ? s->GetNumObjects(IntOr(a, 1, 0)) : 0);
}

Result Scene_GetObjectByIndex(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return ReturnObject(c, s ? s->GetObjectByIndex(static_cast<uint32_t>(Int(a, 1)), IntOr(a, 2, 0)) : nullptr);
}

Result Scene_GetObject(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return ReturnObject(c, s ? s->FindObject(Text(a, 1), Int(a, 2)) : nullptr);
}

// Sorted by distance from the eye of the renderer's camera, not the centre.
Result Scene_GetObjects(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  if (!s) return native_args::ReturnEmptyList(c);
  const Vec3 centre(FloatOr(a, 3, 0.0f), FloatOr(a, 4, 0.0f), FloatOr(a, 5, 0.0f));
  std::vector<QEN_SceneObj*> found =
      FilteredObjects(s, Int(a, 1), Int(a, 2), centre, FloatOr(a, 6, -1.0f), IntOr(a, 7, -1));
  Render* render = s->GetRender();
  if (BoolOr(a, 8, false) && render && render->Context().camera) {
    const Vec3 eye = render->Context().camera->eye;
    std::stable_sort(found.begin(), found.end(), [&](QEN_SceneObj* x, QEN_SceneObj* y) {
      return DistanceSq(x->GetPosition(), eye) < DistanceSq(y->GetPosition(), eye);
    });
  }
  QEN_ScriptList* list;
  Result r = native_args::ReturnList(c, &list);
  for (QEN_SceneObj* object : found)
    ScriptList_AddPointer(object->ScriptService().GetScriptContext(), object->GetHandle(), list, c);
  return r;
}

Result Scene_HasObject(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  QEN_SceneObj* object = s ? ObjectAt(a, 1, c) : nullptr;
  return native_args::ReturnBool(c, object && s->HasObject(object));
}

Result Scene_DeleteObject(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  QEN_SceneObj* object = s ? ObjectAt(a, 1, c) : nullptr;
  if (object) s->DeleteObject(object);
  return NoResult();
}

// --- Creation through the game

Result Scene_NewActor(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  SceneNativeHost* host = GetSceneNativeHost();
  if (!s || !host) return native_args::ReturnHandle(c, 0);
  return ReturnObject(c, host->NewActor(s, Text(a, 1), Text(a, 2), Point(a, 3), ListAt(a, 6), false));
}

Result Scene_CacheActor(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  SceneNativeHost* host = GetSceneNativeHost();
  if (!s || !host) return native_args::ReturnHandle(c, 0);
  return ReturnObject(c, host->NewActor(s, Text(a, 1), Text(a, 2), Vec3(0, 0, 0), ListAt(a, 3), true));
}

// An instance runs no script: its value carries no context.
Result Scene_InstanceActor(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  SceneNativeHost* host = GetSceneNativeHost();
  QEN_SceneObj* source = s && host ? ObjectAt(a, 2, c) : nullptr;
  QEN_SceneObj* instance = source ? host->InstanceActor(s, Text(a, 1), source) : nullptr;
  return native_args::ReturnHandle(c, instance ? instance->GetHandle() : 0);
}

Result Scene_CloneActor(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  SceneNativeHost* host = GetSceneNativeHost();
  QEN_SceneObj* source = s && host ? ObjectAt(a, 2, c) : nullptr;
  return ReturnObject(c, source ? host->CloneActor(s, Text(a, 1), source) : nullptr);
}

Result Scene_CallObjectsFunction(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->CallObjectsFunction(Text(a, 1), IntOr(a, 2, -1), IntOr(a, 3, 0), ListAt(a, 4));
  return NoResult();
}

Result Scene_NewLight(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  SceneNativeHost* host = GetSceneNativeHost();
  if (!s || !host) return native_args::ReturnHandle(c, 0);
  SceneLightSpec light;
  light.name = Text(a, 1);
  light.type = Int(a, 2);
  light.position = Point(a, 3);
  light.target = Point(a, 6);
  light.range = Float(a, 9);
  light.radius = Float(a, 10);
  light.ambient = native_args::UInt(a, 11);
  light.diffuse = native_args::UInt(a, 12);
  light.specular = native_args::UInt(a, 13);
  light.falloff = Float(a, 14);
  for (int i = 0; i < 3; ++i) light.attenuation[i] = Float(a, 15 + i);
  light.theta = Float(a, 18);
  light.phi = Float(a, 19);
  return ReturnObject(c, host->NewLight(s, light));
}

// A missing texture answers the integer 0, not a handle, after its error.
Result Scene_NewSprite3D(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  SceneNativeHost* host = GetSceneNativeHost();
  if (!s || !host) return native_args::ReturnHandle(c, 0);
  QEN_Texture* texture = host->LoadTexture(Text(a, 5), c);
  if (!texture) {
    ReportScriptError(c, "Texture not found");
    return native_args::ReturnInt(c, 0);
  }
  auto* sprite = new SceneSprite3D(s);
  sprite->name_ = Text(a, 1);
  sprite->SetCollide(false);
  sprite->SetVisible(true);
  sprite->SetPosition(Point(a, 2));
  sprite->texture_ = texture;
  sprite->width_ = Float(a, 6);
  sprite->height_ = Float(a, 7);
  sprite->angle_ = Float(a, 8);
  sprite->priority_ = 0;
  sprite->colour_ = 0xFFFFFFFF;
  sprite->class_id_ = 10;
  sprite->dynamic_entry_ = s->AddDynamic(sprite, 0.0f, 0, 10);
  s->AttachObject(sprite);
  if (QEN_ScriptObject* script = s->NewScriptObject(QEN_String("SPRITE3D")))
    s->BindObjectScript(sprite, script, nullptr);
  sprite->ScriptService().Init();
  return ReturnObject(c, sprite);
}

// --- The object master

Result Scene_SetObjMaster(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  bool bad = false;
  void* object = s ? native_args::OptionalObject<void>(a, 1, c, kSceneObjTypeMask, "SceneObj", &bad) : nullptr;
  if (s && !bad) s->SetFocusObject(object ? static_cast<QEN_SceneObj*>(static_cast<QEN_Object*>(object)) : nullptr);
  return NoResult();
}

Result Scene_GetObjMaster(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return ReturnObject(c, s ? s->GetFocusObject() : nullptr);
}
