// Textures, sounds, kinematics and meshes of a scene: loaded in the top master, and
// listed once in every scene the request passed through so each clear
// releases what it took.
#include <cstdint>
#include <new>

#include "foundation/containers/qen_array.h"
#include "foundation/core/log.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/scene_host.h"

// A delete through a master leaves its sub-scenes listing entries that no
// reference stands for any more; such an entry could later match a new
// resource at the same address and release it. Every scene below keeps at
// most as many entries of the resource as its master.
template <typename T, typename ListOf>
static void TrimBelow(QEN_Scene* scene, T* item, ListOf list_of) {
  for (SceneLink* link : scene->GetAllLinks()) {
    QEN_Scene* sub = link->scene;
    if (!sub) continue;
    size_t have = 0, keep = 0;
    for (T* e : list_of(sub).Snapshot()) have += e == item;
    for (T* e : list_of(scene).Snapshot()) keep += e == item;
    for (; have > keep; --have) list_of(sub).RemoveFirst(item);
    TrimBelow(sub, item, list_of);
  }
}

QEN_Texture* QEN_Scene::LoadTexture(const QEN_String& name, int32_t reuse, const QEN_String* folder) {
  QEN_Texture* texture = nullptr;
  if (QEN_Scene* master = GetMaster()) {
    texture = master->LoadTexture(name, reuse, folder);
  } else if (render_) {
    const QEN_String fallback = GetTextureFolder();
    texture = render_->LoadTexture(name, 0, (reuse & 0xff) != 0, folder ? folder : &fallback);
  }
  if (texture) textures_.Push(texture);
  return texture;
}

bool QEN_Scene::DeleteTexture(QEN_Texture* texture) {
  QEN_Scene* scene = this;
  while (scene->GetMaster()) {
    if (!scene->textures_.RemoveFirst(texture)) return false;
    scene = scene->GetMaster();
  }
  if (!scene->textures_.RemoveFirst(texture)) return false;
  if (scene->render_) scene->render_->ReleaseResource(texture);
  TrimBelow(scene, texture, [](QEN_Scene* s) -> SceneResourceList<QEN_Texture>& { return s->textures_; });
  return true;
}

size_t QEN_Scene::CountTextures(QEN_Texture* texture) const {
  size_t n = 0;
  for (QEN_Texture* t : textures_.Snapshot()) n += t == texture;
  return n;
}

QEN_Sound* QEN_Scene::LoadSound(const QEN_String& name, int32_t mode, int32_t voices) {
  QEN_Sound* sound = nullptr;
  if (QEN_Scene* master = GetMaster()) {
    sound = master->LoadSound(name, mode, voices);
  } else if (sound_) {
    const QEN_String saved = sound_->GetFolder();
    sound_->SetFolder(GetSoundFolder());
    sound = sound_->LoadSound(name, mode, voices, 0, default_sound_cache_ != 0);
    sound_->SetFolder(saved);
  }
  if (sound) sounds_.Push(sound);
  return sound;
}

QEN_Sound* QEN_Scene::LoadSound3D(const QEN_String& name, const Vec3& position, int32_t mode, int32_t voices) {
  QEN_Sound* sound = nullptr;
  if (QEN_Scene* master = GetMaster()) {
    sound = master->LoadSound3D(name, position, mode, voices);
  } else if (sound_) {
    const QEN_String saved = sound_->GetFolder();
    sound_->SetFolder(GetSoundFolder());
    // Positional sounds are never shared: each one is placed on its own.
    sound = sound_->LoadSound3D(name, position, mode, voices, 0, false);
    sound_->SetFolder(saved);
  }
  if (sound) sounds_.Push(sound);
  return sound;
}

bool QEN_Scene::DeleteSound(QEN_Sound* sound) {
  if (!sound) return false;
  QEN_Scene* scene = this;
  while (scene->GetMaster()) {
    if (!scene->sounds_.RemoveFirst(sound)) return false;
    scene = scene->GetMaster();
  }
  if (!scene->sounds_.RemoveFirst(sound)) return false;
  if (scene->sound_) scene->sound_->DeleteSound(sound);
  TrimBelow(scene, sound, [](QEN_Scene* s) -> SceneResourceList<QEN_Sound>& { return s->sounds_; });
  return true;
}

size_t QEN_Scene::CountSounds(QEN_Sound* sound) const {
  size_t n = 0;
  for (QEN_Sound* s : sounds_.Snapshot()) n += s == sound;
  return n;
}

void QEN_Scene::StopSounds() {
  QEN_Scene* top = TopMaster();
  if (!top->sound_) return;
  for (QEN_Sound* sound : top->sounds_.Snapshot()) top->sound_->Stop(sound);
}

void QEN_Scene::PauseSounds() {
  QEN_Scene* top = TopMaster();
  if (!top->sound_) return;
  for (QEN_Sound* sound : top->sounds_.Snapshot()) top->sound_->Pause(sound);
}

void QEN_Scene::ContinueSounds() {
  QEN_Scene* top = TopMaster();
  if (!top->sound_) return;
  for (QEN_Sound* sound : top->sounds_.Snapshot()) top->sound_->Resume(sound);
}

QEN_Kinematic* QEN_Scene::LoadKinematic(const QEN_String& name, bool cached, const QEN_String* folder) {
  QEN_Kinematic* kinematic = nullptr;
  if (QEN_Scene* master = GetMaster()) {
    kinematic = master->LoadKinematic(name, cached, folder);
  } else {
    const QEN_String from = folder ? *folder : GetKinematicFolder();
    const QEN_String path = from + name;
    if (cached) kinematic = static_cast<QEN_Kinematic*>(ResourceSystem::Find(path.CStr(), RESOURCE_KINEMATIC));
    if (!kinematic) {
      auto* read = new (std::nothrow) QEN_Kinematic();
      if (read) {
        read->name = path;
        if (read->Load(from, name)) {
          ResourceSystem::Add(read, RESOURCE_KINEMATIC);
          kinematic = read;
        } else {
          delete read;
        }
      }
    }
  }
  if (kinematic) kinematics_.Push(kinematic);
  return kinematic;
}

bool QEN_Scene::DeleteKinematic(QEN_Kinematic* kinematic) {
  if (!kinematic) return false;
  QEN_Scene* scene = this;
  while (scene->GetMaster()) {
    if (!scene->kinematics_.RemoveFirst(kinematic)) return false;
    scene = scene->GetMaster();
  }
  if (!scene->kinematics_.RemoveFirst(kinematic)) return false;
  TrimBelow(scene, kinematic, [](QEN_Scene* s) -> SceneResourceList<QEN_Kinematic>& { return s->kinematics_; });
  ResourceSystem::Delete(kinematic);
  return true;
}

size_t QEN_Scene::CountKinematics(QEN_Kinematic* kinematic) const {
  size_t n = 0;
  for (QEN_Kinematic* k : kinematics_.Snapshot()) n += k == kinematic;
  return n;
}

QEN_Mesh* QEN_Scene::LoadMesh(const QEN_String& name, bool cached, bool synchronous, const QEN_String* folder,
                              const QEN_String* texture_folder) {
  QEN_Mesh* mesh = nullptr;
  if (QEN_Scene* master = GetMaster()) {
    mesh = master->LoadMesh(name, cached, synchronous, folder, texture_folder);
  } else {
    const QEN_String from = folder ? *folder : GetMeshFolder();
    const QEN_String path = from + name;
    if (cached)
      for (QEN_Mesh* m : meshes_.Snapshot())
        if (m->name.CompareNoCase(path) == 0) {
          mesh = m;
          break;
        }
    if (!mesh) {
      auto* read = new (std::nothrow) QEN_Mesh(render_);
      if (!read) {
        Log("Scene::LoadMesh -> not enough memory to reserve for the mesh object");
        return nullptr;
      }
      read->name = path;
      read->modelLayout = deferred_shader_;  // the model shaders skin what the deferred path draws
      const QEN_String textures = texture_folder ? *texture_folder : GetTextureFolder();
      if (!read->LoadMSH(from, name, textures, render_, synchronous)) {
        DestroyMesh(read);
        return nullptr;
      }
      // The finished load (posted now or by the loader thread) reaches the
      // scene on the game thread; the mesh withdraws it when it is freed.
      if (MeshEventSink* sink = MeshLoader_GetEventSink()) {
        QEN_Array arguments;
        arguments.Push(this);
        sink->RegisterDeferredListener(kMeshLoadedEvent, &QEN_Scene::OnMeshLoaded, read, &arguments);
      }
      mesh = read;
    }
  }
  if (mesh) meshes_.Push(mesh);
  return mesh;
}

QEN_Mesh* QEN_Scene::NewMesh(const QEN_String& name) {
  QEN_Mesh* mesh = nullptr;
  if (QEN_Scene* master = GetMaster()) {
    mesh = master->NewMesh(name);
  } else {
    mesh = new (std::nothrow) QEN_Mesh(render_);
    if (!mesh) {
      Log("Scene::NewMesh -> not enough memory to reserve for the mesh object");
      return nullptr;
    }
    mesh->name = name;
    mesh->modelLayout = deferred_shader_;
  }
  if (mesh) meshes_.Push(mesh);
  return mesh;
}

// Meshes are not filed with the resource system: the top master's list is
// their reference count, and the last entry to go frees the mesh.
bool QEN_Scene::DeleteMesh(QEN_Mesh* mesh) {
  if (!mesh) return false;
  QEN_Scene* scene = this;
  while (scene->GetMaster()) {
    if (!scene->meshes_.RemoveFirst(mesh)) return false;
    scene = scene->GetMaster();
  }
  if (!scene->meshes_.RemoveFirst(mesh)) return false;
  TrimBelow(scene, mesh, [](QEN_Scene* s) -> SceneResourceList<QEN_Mesh>& { return s->meshes_; });
  if (!scene->meshes_.Contains(mesh)) DestroyMesh(mesh);
  return true;
}

void QEN_Scene::DestroyMesh(QEN_Mesh* mesh) {
  if (!mesh) return;
  if (!mesh->render_) mesh->ReleaseMaterials(nullptr);
  delete mesh;
}

size_t QEN_Scene::CountMeshes(QEN_Mesh* mesh) const {
  size_t n = 0;
  for (QEN_Mesh* m : meshes_.Snapshot()) n += m == mesh;
  return n;
}
