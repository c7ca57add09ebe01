// The game's back ends behind the Scene natives that make objects: actors
// from object scripts (new or parked in the scene's actor cache), clones,
// instances that show their source's meshes, and lights; and the world ray
// behind a screen point.
#include "app/objects/game_objects.h"
#include "app/scene/game_scene_objects.h"
#include "app/scene/game_scenes.h"
#include "foundation/files/file_path.h"
#include "render/render.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene_light.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"

namespace {

QEN_String FilePart(const QEN_String& path) {
  QEN_String folder, file = path;
  GetFolderName(folder, file);
  return file;
}

// (name, value) pairs; names the script does not know are skipped.
void AssignProperties(QEN_ScriptContext* context, QEN_ScriptList* properties) {
  if (!context || !properties) return;
  for (uint32_t i = 0; i + 1 < properties->GetCount(); i += 2) {
    QEN_String name;
    properties->GetValue(i)->GetString(name);
    if (QEN_ScriptObjectProperty* target = context->FindProperty(name)) target->Assign(*properties->GetValue(i + 1));
  }
}

// The temporary object's context goes without its script hearing of it.
void DropTemporary(QEN_SceneObj* temporary) {
  temporary->ScriptService().Attach(nullptr, nullptr);
  delete temporary;
}

// The clone shows what the source shows now, LOD by LOD, mesh files read
// again through the scene.
void CopyLods(Scene* scene, QEN_SceneObj* clone, QEN_SceneObj* source) {
  const uint32_t n = source->lod_count_;
  auto* lods = n ? new ActorLod[n] : nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    lods[i].distance = source->lods_[i].distance;
    if (QEN_Mesh* mesh = source->lods_[i].mesh)
      lods[i].mesh = scene->LoadMesh(FilePart(mesh->name), true, true, nullptr, nullptr);
  }
  ActorLod* old = nullptr;
  uint32_t old_count = 0;
  {
    CriticalSectionLock guard(clone->lod_lock_);
    old = clone->lods_, old_count = clone->lod_count_;
    clone->lods_ = lods, clone->lod_count_ = n, clone->current_lod_ = 0;
  }
  for (uint32_t i = 0; i < old_count; ++i)
    if (old[i].mesh) scene->DeleteMesh(old[i].mesh);
  delete[] old;
  clone->ShareWithReferrers();
}

}  // namespace

// Without a camera the game logs it and gives no ray.
bool GameSceneNativeHost::GetRayFromScreen(float x, float y, Vec3* origin, Vec3* direction) {
  Render* render = scenes_.links.render();
  const bool has_camera = render && render->Context().camera;
  scenes_.links.ray_from_screen(x, y, origin, direction);
  return has_camera;
}

QEN_SceneObj* GameSceneNativeHost::NewActor(Scene* scene, const QEN_String& name, const QEN_String& script_name,
                                            const Vec3& position, QEN_ScriptList* properties, bool cache) {
  if (!scene) return nullptr;
  const QEN_String file = FilePart(script_name);
  if (cache && (!properties || properties->GetCount() == 0)) {
    for (QEN_SceneObj* cached : scene->GetOwnedObjects()) {
      QEN_ScriptObject* script = cached->ScriptService().script;
      if (script && script->name.CompareNoCase(file) == 0) return cached;
    }
  }
  auto* temporary = new QEN_SceneObj(scene);
  // The script loads from the folder its name gives, against the scene's.
  QEN_Scene* master = scene->TopMaster();
  QEN_String folder = master->GetScriptFolder(), loaded_name = script_name;
  GetFolderName(folder, loaded_name);
  const QEN_String saved = master->GetOwnScriptFolder();
  master->SetOwnFolder(SCENE_FOLDER_SCRIPT, folder);
  QEN_ScriptObject* script = scene->LoadObjectScript(loaded_name, QEN_String(), temporary, nullptr, true);
  master->SetOwnFolder(SCENE_FOLDER_SCRIPT, saved);
  if (!script) {
    scenes_.links.console_error("Scene_NewActor :: Script Error");
    DropTemporary(temporary);
    return nullptr;
  }
  QEN_SceneObj* object = scene->NewObjectFromScript(name, script);
  if (!object) {
    scenes_.links.console_error(
        "Scene_NewActor :: CreateObject has return null (only ACTOR, SCENEOBJ, LIGHT, PHYACTOR, PARTICLESYSTEM, "
        "REFERENCE)");
    DropTemporary(temporary);
    return nullptr;
  }
  object->SetPosition(position);
  object->suspended_ = 0;
  scene->CopyScriptValues(object, temporary, script);
  AssignProperties(object->GetScriptContext(), properties);
  if (!cache) {
    scene->AttachObject(object);
    object->dynamic_entry_ = scene->AddDynamic(object, 0.0f, 0, 1);
  }
  object->SetInView(true);
  object->Init();
  object->UpdateWorldMatrix(true);
  DropTemporary(temporary);
  if (!cache) {
    object->Start();
    return object;
  }
  scene->AddOwnedObject(object);
  object->SetVisible(false);
  object->SetCollide(false);
  ++object->suspended_;
  object->ScriptService().visible = false;
  object->Stop();
  return object;
}

// A source without an object script (an instance, a light made by a native)
// has nothing to clone from.
QEN_SceneObj* GameSceneNativeHost::CloneActor(Scene* scene, const QEN_String& name, QEN_SceneObj* source) {
  QEN_ScriptObject* script = source ? source->ScriptService().script : nullptr;
  if (!scene || !script) return nullptr;
  QEN_SceneObj* clone = NewActor(scene, name, script->name, source->GetPosition(), nullptr, false);
  if (!clone) return nullptr;
  clone->rotation_ = source->rotation_;
  clone->scale_ = source->scale_;
  CopyLods(scene, clone, source);
  // Kinematics the source loaded itself; its script's list came with the script.
  for (QEN_Kinematic* kinematic : source->Kinematics())
    if (QEN_Kinematic* copy = clone->LoadKinematic(FilePart(kinematic->name), true, nullptr)) clone->AddKinematic(copy);
  clone->UpdateWorldMatrix(true);
  clone->UpdateWorldBounds(true);
  return clone;
}

QEN_SceneObj* GameSceneNativeHost::InstanceActor(Scene* scene, const QEN_String& name, QEN_SceneObj* source) {
  if (!scene || !source) return nullptr;
  auto* instance = new QEN_SceneObj(scene);
  instance->name_ = name;
  instance->class_id_ = source->class_id_;
  instance->sub_class_id_ = source->sub_class_id_;
  instance->flags = source->flags;
  instance->priority_ = source->priority_;
  instance->position_ = source->position_;
  instance->rotation_ = source->rotation_;
  instance->scale_ = source->scale_;
  instance->floor_ = source->floor_;
  instance->suspended_ = 1;
  // Shared, not copied: the source's end takes its tables back from us.
  instance->SetReferenceSource(source);
  instance->SetCollide(false);
  instance->UpdateWorldMatrix(true);
  instance->world_box_ = source->world_box_;
  scene->AttachObject(instance);
  scene->AddStatic(instance, 0.0f);
  return instance;
}

// Lights made here run the empty "LIGHT" script, so scripts reach them
// through a context of their own; class 2, neither static nor dynamic.
QEN_SceneObj* GameSceneNativeHost::NewLight(Scene* scene, const SceneLightSpec& spec) {
  if (!scene) return nullptr;
  auto* light = new SceneLight(scene);
  light->name_ = spec.name;
  light->class_id_ = 2;
  light->SetCollide(false);
  light->SetVisible(true);
  light->SetType(static_cast<uint32_t>(spec.type));
  light->SetPosition(spec.position);
  light->target_ = spec.target;
  light->SetDirection(spec.position, spec.target);
  light->SetRange(spec.range);
  light->radius_ = spec.radius;
  light->SetAmbient(spec.ambient);
  light->SetDiffuse(spec.diffuse);
  light->SetSpecular(spec.specular);
  light->SetFalloff(spec.falloff);
  light->SetAttenuation0(spec.attenuation[0]);
  light->SetAttenuation1(spec.attenuation[1]);
  light->SetAttenuation2(spec.attenuation[2]);
  light->SetTheta(spec.theta);
  light->SetPhi(spec.phi);
  light->enabled_ = 1;
  light->main_light_ = 0;
  if (QEN_ScriptObject* script = scene->NewScriptObject(QEN_String("LIGHT"))) {
    QEN_ScriptContext* context = scenes_.links.new_context();
    context->Init(script, script->FindState(QEN_String("Initial")), static_cast<QEN_Object*>(light));
    context->SetName(spec.name);
    light->ScriptService().Attach(context, script);
  }
  light->ScriptService().Init();
  scene->AttachObject(light);
  return light;
}

QEN_Texture* GameSceneNativeHost::LoadTexture(const QEN_String& name, QEN_ScriptContext* context) {
  return scenes_.links.objects->LoadTexture(name, 0, context);
}

void GameSceneNativeHost::SetNumLods(QEN_SceneObj* object, int32_t count) {
  objects_->SetNumLods(object, count);
}

void GameSceneNativeHost::SetMesh(QEN_SceneObj* object, int32_t lod, QEN_Mesh* mesh, float distance) {
  objects_->SetMesh(object, lod, mesh, distance);
}

void GameSceneNativeHost::SetObjectViewMatrix(QEN_SceneObj* object, const Vec3& eye, const Vec3& target,
                                              const Vec3& up) {
  objects_->SetObjectViewMatrix(object, eye, target, up);
}

void GameSceneNativeHost::CopyDummyPose(QEN_SceneObj* object, QEN_SceneObj* source, int32_t dummy) {
  objects_->CopyDummyPose(object, source, dummy);
}

void GameSceneNativeHost::BindObjectContext(QEN_SceneObj* object, QEN_ScriptObject* script) {
  if (!object || !script) return;
  QEN_ScriptContext* context = scenes_.links.new_context();
  context->Init(script, nullptr, static_cast<QEN_Object*>(object));
  object->ScriptService().Attach(context, script);
}
