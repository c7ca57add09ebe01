// What an object script gives its object while the scene file loads: LOD
// meshes and kinematics from its lists, the loader properties, and the
// release of compiled scripts through the master chain.
#include <algorithm>
#include <string>

#include "foundation/containers/resource_system.h"
#include "foundation/core/log.h"
#include "scene3d/model_file_cursor.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_property.h"

namespace {

void FreeLods(QEN_Scene* scene, QEN_SceneObj* object) {
  for (uint32_t i = 0; i < object->lod_count_; ++i)
    if (object->lods_[i].mesh) scene->DeleteMesh(object->lods_[i].mesh);
  delete[] object->lods_;
  object->lods_ = nullptr;
  object->lod_count_ = 0;
  object->current_lod_ = 0;
}

}  // namespace

bool QEN_Scene::LoadMeshesAndKinematics(QEN_SceneObj* object, QEN_ScriptObject* script, bool cached, bool kin_cached,
                                        bool synchronous) {
  if (!object || !script) return false;
  const QEN_String mesh_key("mesh"), kin_key("kin");
  const int32_t n = script->GetPropertyListCount(mesh_key);
  if (n <= 0) return false;
  {
    CriticalSectionLock guard(object->lod_lock_);
    FreeLods(this, object);
    object->lod_count_ = static_cast<uint32_t>((n + 1) / 2);
    object->lods_ = new ActorLod[object->lod_count_];
    // Odd elements are the switch distance of the LOD named before them; a
    // two-element list is one LOD with its distance.
    for (int32_t j = 0; j < n; ++j) {
      ActorLod& lod = object->lods_[j / 2];
      if (j & 1) {
        lod.distance = script->GetPropertyListFloat(mesh_key, static_cast<uint32_t>(j), -1.0f);
        continue;
      }
      QEN_String name;
      script->GetPropertyListString(name, mesh_key, static_cast<uint32_t>(j), QEN_String());
      lod.mesh = LoadMesh(name, cached, synchronous, nullptr, nullptr);
      if (!lod.mesh) {
        Log("[Scene::LoadMeshesAndKinematics]-> Error when loading a mesh <%s> of script <%s> from object <%s>",
            name.CStr(), script->name.CStr(), object->name_.CStr());
        FreeLods(this, object);
        return false;
      }
    }
  }
  const int32_t kins = script->GetPropertyListCount(kin_key);
  for (int32_t i = 0; i < kins; ++i) {
    QEN_String name;
    script->GetPropertyListString(name, kin_key, static_cast<uint32_t>(i), QEN_String());
    QEN_Kinematic* kinematic = LoadKinematic(name, kin_cached, nullptr);
    if (!kinematic) {
      Log("[Scene::LoadMeshesAndKinematics]-> Error when loading a kinematic <%s> of script <%s> from object <%s>",
          name.CStr(), script->name.CStr(), object->name_.CStr());
      object->DeleteKinematics();
      return false;
    }
    object->AddKinematic(kinematic);
  }
  return true;
}

bool QEN_Scene::DeleteScriptObject(QEN_ScriptObject* script) {
  if (!script) return false;
  QEN_Scene* scene = this;
  while (scene->GetMaster()) {
    if (!scene->scripts_.Contains(script)) return false;
    scene = scene->GetMaster();
  }
  if (!scene->scripts_.Contains(script)) return false;
  for (QEN_Scene* s = this;; s = s->GetMaster()) {
    s->scripts_.RemoveFirst(script);
    if (s == scene) break;
  }
  QEN_ScriptObject::ReleaseResource(script);
  return true;
}

size_t QEN_Scene::CountScripts(QEN_ScriptObject* script) const {
  size_t n = 0;
  for (QEN_ScriptObject* s : scripts_.Snapshot()) n += s == script;
  return n;
}

QEN_ScriptObject* QEN_Scene::FindCachedScript(const QEN_String& name, std::vector<QEN_ScriptObject*>* list) {
  auto* found = static_cast<QEN_ScriptObject*>(ResourceSystem::Find(name.CStr(), RESOURCE_SCRIPT));
  if (!found) return nullptr;
  scripts_.Push(found);
  QEN_String ref;
  found->GetPropertyString(ref, QEN_String("ScriptRef"), QEN_String());
  if (ref.IsEmpty()) return found;
  if (list) list->push_back(found);
  auto* shared = static_cast<QEN_ScriptObject*>(ResourceSystem::Find(ref.CStr(), RESOURCE_SCRIPT));
  if (shared) scripts_.Push(shared);
  return shared;
}

QEN_ScriptObject* QEN_Scene::NewScriptObject(const QEN_String& name) {
  if (QEN_Scene* master = GetMaster()) {
    QEN_ScriptObject* made = master->NewScriptObject(name);
    if (made) scripts_.Push(made);
    return made;
  }
  QEN_ScriptObject* made = script_ ? script_->NewNativeClassObject(name) : nullptr;
  if (made) scripts_.Push(made);
  return made;
}

void QEN_Scene::BindObjectScript(QEN_SceneObj* object, QEN_ScriptObject* script,
                                 const std::vector<QEN_ScriptObject*>* list) {
  auto* context = new QEN_ScriptContext();
  context->Init(script, script->FindState(QEN_String("Initial")), object);
  object->ScriptService().Attach(context, script);
  if (!list) return;
  // Later scripts of the list win.
  for (QEN_ScriptObject* from : *list) {
    const QEN_HashTable& table = from->GetPropertyTable();
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
      const QEN_HashEntry* entry = table.GetEntryAt(i);
      auto* value = static_cast<QEN_ScriptObjectProperty*>(entry->value);
      if (!value || entry->key.CompareNoCase(QEN_String("this")) == 0) continue;
      if (QEN_ScriptObjectProperty* target = context->FindProperty(entry->key)) target->Assign(*value);
    }
  }
}

QEN_ScriptObject* QEN_Scene::LoadObjectScript(const QEN_String& name, const QEN_String& text, QEN_SceneObj* object,
                                              std::vector<QEN_ScriptObject*>* list, bool cached) {
  if (QEN_Scene* master = GetMaster()) {
    QEN_ScriptObject* loaded = master->LoadObjectScript(name, text, object, list, cached);
    if (loaded) scripts_.Push(loaded);
    return loaded;
  }
  if (!script_) return nullptr;
  if (cached && text.IsEmpty()) {
    if (QEN_ScriptObject* found = FindCachedScript(name, list)) {
      if (object) BindObjectScript(object, found, list);
      return found;
    }
  }
  const bool from_text = !text.IsEmpty();
  QEN_ScriptObject* compiled = from_text ? script_->CompileString(text, object ? object->name_ : name)
                                         : script_->CompileFile(GetScriptFolder(), namespace_ + name);
  if (!compiled) {
    if (from_text || script_->HasCompileError()) ReportScriptError(QEN_String("Compile Error"));
    return nullptr;
  }
  QEN_String ref;
  compiled->GetPropertyString(ref, QEN_String("scriptRef"), QEN_String());
  if (!ref.IsEmpty()) {
    if (list) list->push_back(compiled);
    QEN_ScriptObject* shared = LoadObjectScript(ref, QEN_String(), object, list, cached);
    if (!shared) {
      ReportScriptError(QEN_String("Compiler Error"));
      // The list must not keep what is released here.
      if (list) list->erase(std::remove(list->begin(), list->end(), compiled), list->end());
      QEN_ScriptObject::ReleaseResource(compiled);
      return nullptr;
    }
    if (from_text) {
      if (!list) QEN_ScriptObject::ReleaseResource(compiled);
    } else {
      scripts_.Push(compiled);
      compiled->name = name;
      ResourceSystem::Add(compiled, RESOURCE_SCRIPT);
    }
    return shared;
  }
  if (object) BindObjectScript(object, compiled, list);
  scripts_.Push(compiled);
  compiled->name = name;
  ResourceSystem::Add(compiled, RESOURCE_SCRIPT);
  return compiled;
}

void QEN_Scene::LoadOBJ_Next(QEN_SceneObj* object, const SceneRecord& record, QEN_ScriptObject* script) {
  if (!object || !script) return;
  auto has = [&](const char* name) { return script->FindProperty(QEN_String(name)) != nullptr; };
  auto get = [&](const char* name, int32_t fallback) { return script->GetPropertyInt(QEN_String(name), fallback); };
  if (get("sky", 0)) AddSkyObject(object);
  object->floor_ = get("floor", object->GetCollide() ? 1 : 0);
  QEN_String floor_mesh;
  script->GetPropertyString(floor_mesh, QEN_String("floorMesh"), QEN_String());
  if (!floor_mesh.IsEmpty()) {
    Vec3 position;
    Vec3::Add(&position, global_position_, record.position);
    const Matrix placement = ScaleRotateTranslate(record.scale, record.rotation, position);
    QEN_Mesh* mesh = LoadMesh(floor_mesh, true, true, nullptr, nullptr);
    bool filled = false;
    if (mesh) {
      if (object->floor_faces_) ClearFloorFaces(object->floor_faces_);
      filled = FillFloorFaces(mesh, &object->floor_faces_, placement);
      DeleteMesh(mesh);
    } else {
      Log("LoadOBJ_Next :: Can't load mesh info <%s%s>", GetMeshFolder().CStr(), floor_mesh.CStr());
    }
    if (filled) {
      AddFloorFacesToCells(object->floor_faces_);
      object->floor_ = 0;
    }
  }
  if (has("collide")) {
    object->SetCollide(get("collide", 0) != 0);
  } else {
    QEN_Mesh* first = object->GetLodMeshAt(0);
    object->SetCollide(first && first->GetCollisionDummyCount() > 0);
  }
  if (has("priority")) object->drawLayer = static_cast<uint8_t>(get("priority", 0) & 7);
  object->sub_class_id_ = get("subClassID", object->sub_class_id_);
  if (has("alphaRef")) object->alphaRef = static_cast<uint8_t>(get("alphaRef", 0));
  if (has("clipping")) object->SetClipping(get("clipping", 0) != 0);
  object->collide_flags_ = get("collideFlags", object->collide_flags_);
  if (has("collideAsStatic")) object->collide_as_static_ = get("collideAsStatic", 0) != 0 ? 1 : 0;
  if (has("lighting")) object->SetLighting(get("lighting", 0) != 0);
  if (has("fogging")) object->SetFogging(get("fogging", 0) != 0);
  if (has("shadow")) object->SetShadow(get("shadow", 0) != 0);
  object->SetShadowRange(script->GetPropertyFloat(QEN_String("shadowRange"), object->GetShadowRange()));
  if (has("recvshadow")) object->SetRecvShadow(get("recvshadow", 0) != 0);
}
