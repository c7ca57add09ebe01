// What an object script gives its object while the scene file loads: LOD
// meshes and kinematics from its lists, the loader properties, and the
// release of compiled scripts through the master chain.
#include <string>

#include "foundation/containers/resource_system.h"
#include "foundation/core/log.h"
#include "scene3d/model_file_cursor.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/qen_script_object.h"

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

bool QEN_Scene::LoadMeshesAndKinematics(QEN_SceneObj* object, QEN_ScriptObject* script, bool cached,
                                        bool kin_cached, bool synchronous) {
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
  ResourceSystem::Delete(script);
  return true;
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
