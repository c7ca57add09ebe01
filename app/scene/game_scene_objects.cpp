// Scene-object back ends: the LOD table with its meshes and per-LOD material
// copies, shadows, kinematics and 3-D sounds. The mesh loader thread and the
// renderer read the LOD table, so each step here holds the object's LOD lock
// for that step alone and never while it calls out.
#include "app/scene/game_scene_objects.h"

#include <algorithm>
#include <new>
#include <vector>

#include "app/config/game_config.h"
#include "app/media/sound_folder_switch.h"
#include "app/scene/game_scenes.h"
#include "foundation/core/log.h"
#include "render/render.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"

namespace {

// More LODs than any model has; a script's count past it is refused rather
// than allocated.
constexpr int32_t kMaxLods = 256;

using MaterialCopies = std::vector<QEN_Material*>;

Render* RenderOf(QEN_SceneObj* object) { return object->GetScene() ? object->GetScene()->GetRender() : nullptr; }

const char* NameOf(QEN_SceneObj* object) { return object->name_.CStr(); }

void FreeCopies(Render* render, MaterialCopies* copies) {
  if (!copies) return;
  if (render)
    for (QEN_Material* copy : *copies)
      if (copy) render->ReleaseResource(copy);
  delete copies;
}

uint32_t LodCount(QEN_SceneObj* object) {
  CriticalSectionLock guard(object->lod_lock_);
  return object->lods_ ? object->lod_count_ : 0;
}

// Takes the entry's copies out of the table (null when the entry is gone).
MaterialCopies* TakeCopies(QEN_SceneObj* object, uint32_t lod) {
  CriticalSectionLock guard(object->lod_lock_);
  if (!object->lods_ || lod >= object->lod_count_) return nullptr;
  MaterialCopies* copies = object->lods_[lod].materials;
  object->lods_[lod].materials = nullptr;
  return copies;
}

}  // namespace

int32_t GameSceneObjects::RouteWays() { return links_.config ? links_.config().route_ways : 8; }

std::vector<QEN_SceneObj*> GameSceneObjects::ChildObjectsOf(QEN_SceneObj* object) {
  std::vector<QEN_SceneObj*> out;
  CriticalSectionLock guard(object->children_lock_);
  out.reserve(object->children_.size());
  for (QEN_Actor* child : object->children_)
    if (auto* c = dynamic_cast<QEN_SceneObj*>(child)) out.push_back(c);
  return out;
}

// --- LODs and meshes

void GameSceneObjects::SetNumLods(QEN_SceneObj* object, int32_t count) {
  if (!object) return;
  if (count > kMaxLods) {
    Log("Game::SetNumLods -> Actor (%s) cannot have %d LODs", NameOf(object), static_cast<int>(count));
    return;
  }
  // An object showing another's tables gets a table of its own: freeing the
  // shared one would pull it from under the source.
  if (object->GetReferenceSource()) object->SetReferenceSource(nullptr);
  if (LodCount(object)) object->DeleteMeshes();
  ActorLod* old;
  uint32_t old_count;
  {
    CriticalSectionLock guard(object->lod_lock_);
    old = object->lods_;
    old_count = object->lods_ ? object->lod_count_ : 0;
    object->lods_ = nullptr;
    object->lod_count_ = 0;
  }
  Render* render = RenderOf(object);
  for (uint32_t i = 0; i < old_count; ++i) FreeCopies(render, old[i].materials);
  delete[] old;
  ActorLod* table = count > 0 ? new ActorLod[count] : nullptr;
  {
    CriticalSectionLock guard(object->lod_lock_);
    object->lods_ = table;
    object->lod_count_ = table ? static_cast<uint32_t>(count) : 0;
    if (object->current_lod_ >= object->lod_count_) object->current_lod_ = 0;
  }
  // Objects that show this one held the freed table.
  object->ShareWithReferrers();
}

void GameSceneObjects::SetMesh(QEN_SceneObj* object, int32_t lod, QEN_Mesh* mesh, float distance) {
  if (!object || lod < 0) return;
  MaterialCopies* copies;
  {
    CriticalSectionLock guard(object->lod_lock_);
    if (!object->lods_ || static_cast<uint32_t>(lod) >= object->lod_count_) return;
    ActorLod& entry = object->lods_[lod];
    entry.distance = distance;
    entry.mesh = mesh;
    copies = entry.materials;
    entry.materials = nullptr;
  }
  FreeCopies(RenderOf(object), copies);
}

QEN_Mesh* GameSceneObjects::LoadLodMesh(QEN_SceneObj* object, int32_t lod, const QEN_String& name, float distance,
                                        const QEN_String* folder, const QEN_String* texture_folder, bool shared,
                                        const char* caller) {
  if (!object) return nullptr;
  if (lod < 0 || static_cast<uint32_t>(lod) >= LodCount(object)) {
    Log("Game::%s -> Actor (%s) has no LOD number (%d) defined", caller, NameOf(object), static_cast<int>(lod));
    return nullptr;
  }
  QEN_Scene* scene = object->GetScene();
  QEN_Mesh* mesh = scene ? scene->LoadMesh(name, shared, true, folder, texture_folder) : nullptr;
  if (!mesh) {
    Log("Game::%s -> Actor (%s) :: Mesh (%s) load error", caller, NameOf(object), name.CStr());
    return nullptr;
  }
  const auto index = static_cast<uint32_t>(lod);
  auto step = [&](auto change) {
    CriticalSectionLock guard(object->lod_lock_);
    if (object->lods_ && index < object->lod_count_) change(object->lods_[index]);
  };
  step([&](ActorLod& entry) { entry.distance = distance; });
  step([&](ActorLod& entry) { entry.mesh = mesh; });
  FreeCopies(RenderOf(object), TakeCopies(object, index));
  return object->GetLodMeshAt(index);
}

QEN_Mesh* GameSceneObjects::SceneObj_LoadMesh(QEN_SceneObj* object, int32_t lod, const QEN_String& name, float distance,
                                              const QEN_String* folder, const QEN_String* texture_folder) {
  return LoadLodMesh(object, lod, name, distance, folder, texture_folder, true, "SceneObj_LoadMesh");
}

QEN_Mesh* GameSceneObjects::SceneObj_DuplicateMesh(QEN_SceneObj* object, int32_t lod, const QEN_String& name,
                                                   float distance, const QEN_String* folder,
                                                   const QEN_String* texture_folder) {
  return LoadLodMesh(object, lod, name, distance, folder, texture_folder, false, "SceneObj_DuplicateMesh");
}

bool GameSceneObjects::SceneObj_DuplicateMaterials(QEN_SceneObj* object, int32_t lod) {
  if (!object) return false;
  const uint32_t count = LodCount(object);
  if (lod >= 0 && static_cast<uint32_t>(lod) >= count) {
    Log("Game::SceneObj_DuplicateMaterials -> Actor %s has no LOD number (%d) defined", NameOf(object),
        static_cast<int>(lod));
    return false;
  }
  Render* render = RenderOf(object);
  const uint32_t first = lod < 0 ? 0 : static_cast<uint32_t>(lod);
  const uint32_t end = lod < 0 ? count : first + 1;
  for (uint32_t i = first; i < end; ++i) {
    FreeCopies(render, TakeCopies(object, i));
    QEN_Mesh* mesh = object->GetLodMeshAt(i);
    // A mesh the loader is still filling has no material list to copy yet.
    if (!mesh || !render || !mesh->IsLoaded()) continue;
    auto* copies = new MaterialCopies(mesh->materials.size(), nullptr);
    for (size_t j = 0; j < mesh->materials.size(); ++j) {
      const QEN_Material* source = mesh->materials[j];
      if (!source) continue;
      QEN_Material* copy = render->NewMaterial((source->name + "_copy").CStr());
      if (copy) source->CopyTo(copy);
      (*copies)[j] = copy;
    }
    bool placed = false;
    {
      CriticalSectionLock guard(object->lod_lock_);
      if (object->lods_ && i < object->lod_count_ && object->lods_[i].mesh == mesh && !object->lods_[i].materials) {
        object->lods_[i].materials = copies;
        placed = true;
      }
    }
    if (!placed) FreeCopies(render, copies);
  }
  return true;
}

QEN_Mesh* GameSceneObjects::GetLodDistance(QEN_SceneObj* object, int32_t lod, float* distance) {
  if (!object || lod < 0) return nullptr;
  CriticalSectionLock guard(object->lod_lock_);
  if (!object->lods_ || static_cast<uint32_t>(lod) >= object->lod_count_) return nullptr;
  if (distance) *distance = object->lods_[lod].distance;
  return object->lods_[lod].mesh;
}

// What the SceneObj natives reach of the above.
void GameSceneNativeHost::SetObjectNumLods(QEN_SceneObj* object, int32_t count) {
  objects_->SetNumLods(object, count);
}

void GameSceneNativeHost::SetObjectMesh(QEN_SceneObj* object, int32_t lod, QEN_Mesh* mesh, float distance) {
  objects_->SetMesh(object, lod, mesh, distance);
}

QEN_Mesh* GameSceneNativeHost::LoadObjectMesh(QEN_SceneObj* object, int32_t lod, const QEN_String& file, float distance,
                                              bool duplicate, const QEN_String* folder,
                                              const QEN_String* texture_folder) {
  return duplicate ? objects_->SceneObj_DuplicateMesh(object, lod, file, distance, folder, texture_folder)
                   : objects_->SceneObj_LoadMesh(object, lod, file, distance, folder, texture_folder);
}

// --- Shadows, kinematics and sounds

void GameSceneObjects::SetObjectShadow(QEN_SceneObj* object, bool on, bool children) {
  if (!object) return;
  object->SetShadow(on);
  if (!children) return;
  CriticalSectionLock guard(object->children_lock_);
  for (QEN_Actor* child : object->children_) child->SetShadow(on);
}

int32_t GameSceneObjects::LoadObjectKinematic(QEN_SceneObj* object, const QEN_String& name, bool cached,
                                              const QEN_String* folder) {
  if (!object) return -1;
  QEN_Kinematic* kinematic = object->LoadKinematic(name, cached, folder);
  return kinematic ? object->AddKinematic(kinematic) : -1;
}

QEN_Sound* GameSceneObjects::LoadObjectSound3D(QEN_SceneObj* object, const QEN_String& name, int32_t mode,
                                               int32_t voices) {
  if (!object) return nullptr;
  Music* music = links_.music ? links_.music() : nullptr;
  if (!music || !links_.config) return object->LoadSound3D(name, object->GetPosition(), mode, voices);
  QEN_String file = name;
  SoundFolderSwitch in_folder(links_.config(), *music, file);
  return object->LoadSound3D(file, object->GetPosition(), mode, voices);
}

bool GameSceneObjects::DeleteObjectSound(QEN_SceneObj* object, QEN_Sound* sound) {
  if (!object || !sound) return false;
  const auto holds = [sound](const std::vector<QEN_Sound*>& list) {
    return std::find(list.begin(), list.end(), sound) != list.end();
  };
  if (!holds(object->Sounds()) && !holds(object->Sounds3D())) return false;
  object->DeleteSound(sound);
  return !holds(object->Sounds()) && !holds(object->Sounds3D());
}

void GameSceneObjects::StopObjectSounds(QEN_SceneObj* object) {
  if (object) object->StopAllSounds(false, true);
}
