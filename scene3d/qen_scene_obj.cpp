#include "scene3d/qen_scene_obj.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/log.h"
#include "foundation/files/file_path.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "scene3d/kin_manager.h"
#include "scene3d/particle_manager.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/scene_host.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"

namespace {

template <typename T>
bool EraseFirst(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

Matrix Times(const Matrix& a, const Matrix& b) {
  Matrix out;
  Matrix::Multiply(&out, a, b);
  return out;
}

}  // namespace

QEN_SceneObj::QEN_SceneObj(QEN_Scene* scene) : scene_(scene) {
  AddTypeBits(kSceneObjTypeMask);
  complements_lock_.Create();
}

QEN_SceneObj::~QEN_SceneObj() {
  DropCompanionLinks();
  if (scene_ && scene_->GetHost()) scene_->GetHost()->ForgetWorkerObject(this);
  script_.Final();
  if (scene_) {
    if (QEN_Scene* master = scene_->GetMaster()) {
      for (SceneLink* link : master->GetAllLinks())
        if (link->scene) link->scene->RemoveFromDrawLayers(this);
    } else {
      scene_->RemoveFromDrawLayers(this);
    }
    script_.script = nullptr;
    std::vector<QEN_SceneObj*> complements;
    {
      CriticalSectionLock guard(complements_lock_);
      complements.swap(complements_);
    }
    for (auto it = complements.rbegin(); it != complements.rend(); ++it) scene_->DeleteObject(*it);
    dummy_boxes_.clear();
    dummy_pointers_.clear();
    // The cells point at our faces: out of them before the list goes.
    if (floor_faces_) scene_->ClearFloorFaces(floor_faces_);
    scene_->RemoveOwnedObject(this);
    DeleteTextures();
    DeleteSounds(true, true);
    DeleteMeshes();
    DeleteKinematics();
  }
  delete floor_faces_;
}

Render* QEN_SceneObj::GetRender() { return scene_ ? scene_->GetRender() : nullptr; }

float QEN_SceneObj::GetFrameTime() {
  SceneHost* host = scene_ ? scene_->GetHost() : nullptr;
  return host ? host->GetFrameTime() : QEN_Actor::GetFrameTime();
}

// A moved object is refiled: its sub-scene and floor group follow it.
void QEN_SceneObj::Move() {
  QEN_Actor::Move();
  if (dynamic_entry_ && scene_) scene_->UpdateDynamic(dynamic_entry_);
}

void QEN_SceneObj::Init() {
  QEN_Actor::Init();
  script_.Init();
  if (dynamic_entry_ && scene_) scene_->UpdateDynamic(dynamic_entry_);
  current_lod_ = 0;
  UpdateBoneMatrices();
  CalculateBBox(true, false);
  QEN_ScriptContext* context = GetScriptContext();
  post_draw_ = context ? context->FindFunctionByArgs(QEN_String("PostDraw"), nullptr) : nullptr;
}

void QEN_SceneObj::Unlink() {
  DropCompanionLinks();
  if (scene_) scene_->GetParticleManager()->RemoveByObject(this);
  QEN_Actor::Unlink();
}

void QEN_SceneObj::SetCompanion(QEN_SceneObj* companion) {
  if (companion == this) companion = nullptr;  // it would be moved twice a pass
  if (companion == companion_) return;
  if (companion_) EraseFirst(companion_->companion_of_, this);
  companion_ = companion;
  if (companion) companion->companion_of_.push_back(this);
}

void QEN_SceneObj::DropCompanionLinks() {
  SetCompanion(nullptr);
  for (QEN_SceneObj* holder : companion_of_) holder->companion_ = nullptr;
  companion_of_.clear();
}

void QEN_SceneObj::PostDraw() {
  QEN_ScriptContext* context = GetScriptContext();
  if (context && post_draw_) context->CallFunction(post_draw_, nullptr, nullptr, nullptr);
}

void QEN_SceneObj::CalculateBBox(bool all_lods, bool all_kinematics) {
  QEN_Actor::CalculateBBox(all_lods, all_kinematics);
  UpdateWorldBounds(true);
}

void QEN_SceneObj::OnKinEvent(int32_t kin_index, int32_t frame, int32_t event_id) {
  QEN_ScriptContext* context = GetScriptContext();
  if (!context) return;
  QEN_ScriptObjectFunction* function = context->FindFunction(QEN_String("KinEvent"), 3);
  if (!function) return;
  QEN_ScriptList arguments;
  context->AddIntArgument(&arguments, kin_index, true);
  context->AddIntArgument(&arguments, frame, true);
  context->AddIntArgument(&arguments, event_id, true);
  context->CallFunction(function, &arguments, nullptr, nullptr);
}

void QEN_SceneObj::UpdateWorldMatrix(bool recursive) {
  QEN_Actor::UpdateWorldMatrix(recursive);
  bounds_stamp_ = -1;
}

bool QEN_SceneObj::AddChild(QEN_Actor* child, QEN_MeshDummy* dummy) {
  if (!CanAdopt(child)) return false;  // a refused attach changes nothing
  {
    CriticalSectionLock guard(complements_lock_);
    EraseFirst(complements_, dynamic_cast<QEN_SceneObj*>(child));
  }
  bool result = QEN_Actor::AddChild(child, dummy);
  UpdateWorldBounds(false);
  return result;
}

void QEN_SceneObj::RemoveChild(QEN_Actor* child) {
  {
    CriticalSectionLock guard(complements_lock_);
    EraseFirst(complements_, dynamic_cast<QEN_SceneObj*>(child));
  }
  QEN_Actor::RemoveChild(child);
  UpdateWorldBounds(false);
}

void QEN_SceneObj::AddComplement(QEN_SceneObj* object) {
  CriticalSectionLock guard(complements_lock_);
  if (object && std::find(complements_.begin(), complements_.end(), object) == complements_.end())
    complements_.push_back(object);
}

bool QEN_SceneObj::RemoveComplement(QEN_SceneObj* object) {
  CriticalSectionLock guard(complements_lock_);
  return EraseFirst(complements_, object);
}

std::vector<QEN_SceneObj*> QEN_SceneObj::TakeComplements() {
  std::vector<QEN_SceneObj*> taken;
  CriticalSectionLock guard(complements_lock_);
  taken.swap(complements_);
  return taken;
}

size_t QEN_SceneObj::GetNumComplements() {
  CriticalSectionLock guard(complements_lock_);
  return complements_.size();
}

// --- Textures

QEN_Texture* QEN_SceneObj::LoadTexture(const QEN_String& name, int32_t flags, const QEN_String* folder) {
  if (!scene_) return nullptr;
  QEN_Texture* texture = scene_->LoadTexture(name, flags, folder);
  if (texture) textures_.push_back(texture);
  return texture;
}

QEN_Texture* QEN_SceneObj::FindTexture(const QEN_String& name) {
  // A bare file name matches whatever folder the texture came from; a name
  // with a folder matches only that exact resource name.
  const bool bare = FilePath(name).GetDirectory().IsEmpty();
  for (QEN_Texture* texture : textures_) {
    if (bare ? FilePath(texture->name).GetFileName() == name : texture->name == name) return texture;
  }
  return nullptr;
}

// The scene is asked even for a texture this object did not load: the scene
// only releases what it lists.
void QEN_SceneObj::DeleteTexture(QEN_Texture* texture) {
  EraseFirst(textures_, texture);
  if (scene_ && texture) scene_->DeleteTexture(texture);
}

void QEN_SceneObj::DeleteTextures() {
  if (scene_)
    for (QEN_Texture* texture : textures_) scene_->DeleteTexture(texture);
  textures_.clear();
}

// --- Sounds

QEN_Sound* QEN_SceneObj::LoadSound(const QEN_String& name, int32_t mode, int32_t voices) {
  QEN_Sound* sound = scene_ ? scene_->LoadSound(name, mode, voices) : nullptr;
  if (sound)
    sounds_.push_back(sound);
  else
    Log("SceneOBJ::LoadSound Not Found! %s", name.CStr());
  return sound;
}

QEN_Sound* QEN_SceneObj::LoadSound3D(const QEN_String& name, const Vec3& position, int32_t mode, int32_t voices) {
  QEN_Sound* sound = scene_ ? scene_->LoadSound3D(name, position, mode, voices) : nullptr;
  if (!sound) {
    Log("SceneOBJ::LoadSound3D Not Found! %s", name.CStr());
    return nullptr;
  }
  if (SceneSoundDevice* device = scene_->TopMaster()->GetSoundDevice()) device->SetDuckingExempt(sound);
  sounds3d_.push_back(sound);
  return sound;
}

QEN_Sound* QEN_SceneObj::FindSound(const QEN_String& name) {
  SceneSoundDevice* device = scene_ ? scene_->TopMaster()->GetSoundDevice() : nullptr;
  if (!device) return nullptr;
  for (const auto* list : {&sounds_, &sounds3d_})
    for (QEN_Sound* sound : *list)
      if (device->GetName(sound) == name) return sound;
  return nullptr;
}

void QEN_SceneObj::DeleteSound(QEN_Sound* sound) {
  SceneSoundDevice* device = scene_ ? scene_->TopMaster()->GetSoundDevice() : nullptr;
  if (!device || !sound) return;
  if (EraseFirst(device->Is3D(sound) ? sounds3d_ : sounds_, sound)) scene_->DeleteSound(sound);
}

void QEN_SceneObj::DeleteSounds(bool plain, bool three_d) {
  if (plain) {
    if (scene_)
      for (QEN_Sound* sound : sounds_) scene_->DeleteSound(sound);
    sounds_.clear();
  }
  if (three_d) {
    if (scene_)
      for (QEN_Sound* sound : sounds3d_) scene_->DeleteSound(sound);
    sounds3d_.clear();
  }
}

void QEN_SceneObj::StopAllSounds(bool plain, bool three_d) {
  SceneSoundDevice* device = scene_ ? scene_->TopMaster()->GetSoundDevice() : nullptr;
  if (!device) return;
  if (plain)
    for (QEN_Sound* sound : sounds_) device->StopSound(sound);
  if (three_d)
    for (QEN_Sound* sound : sounds3d_) device->StopSound(sound);
}

void QEN_SceneObj::SetSound3DRadius(float radius) {
  SceneSoundDevice* device = scene_ ? scene_->TopMaster()->GetSoundDevice() : nullptr;
  if (!device) return;
  for (QEN_Sound* sound : sounds3d_) device->SetRadius3D(sound, radius);
}

void QEN_SceneObj::UpdateSound3DPositions() {
  SceneSoundDevice* device = scene_ ? scene_->TopMaster()->GetSoundDevice() : nullptr;
  if (!device) return;
  for (QEN_Sound* sound : sounds3d_) device->SetPosition3D(sound, position_, rotation_);
}

// --- Kinematics and meshes

QEN_Kinematic* QEN_SceneObj::LoadKinematic(const QEN_String& name, bool cached, const QEN_String* folder) {
  QEN_Kinematic* kinematic = scene_ ? scene_->LoadKinematic(name, cached, folder) : nullptr;
  if (kinematic)
    kinematics_.push_back(kinematic);
  else
    Log("SceneOBJ::LoadKinematic Not Found! %s", name.CStr());
  return kinematic;
}

void QEN_SceneObj::DeleteKinematic(QEN_Kinematic* kinematic) {
  if (!kinematic || std::find(kinematics_.begin(), kinematics_.end(), kinematic) == kinematics_.end()) return;
  if (kin_manager_) kin_manager_->DeleteKinematic(kinematic);
  EraseFirst(kinematics_, kinematic);
  if (scene_) scene_->DeleteKinematic(kinematic);
  if (pose_kinematic_ == kinematic) pose_kinematic_ = nullptr;
}

void QEN_SceneObj::DeleteKinematics() {
  if (kin_manager_ && !SharesSource()) {
    kin_manager_->Exit();
    delete kin_manager_;
    kin_manager_ = nullptr;
    ShareWithReferrers();
  }
  kin_manager_ = nullptr;
  if (scene_)
    for (auto it = kinematics_.rbegin(); it != kinematics_.rend(); ++it) scene_->DeleteKinematic(*it);
  kinematics_.clear();
  if (QEN_Mesh* mesh = GetCurrentLodMesh()) mesh->DropKinematic();
  pose_kinematic_ = nullptr;
}

// Each LOD holding the mesh gives one reference back to the scene, so a mesh
// on two LODs is released twice. The copies and the scene's release run
// outside the LOD lock: freeing a mesh may wait for its loader.
void QEN_SceneObj::DeleteMesh(QEN_Mesh* mesh) {
  if (SharesSource() || !mesh) return;
  std::vector<std::vector<QEN_Material*>*> copies;
  int32_t releases = 0;
  {
    CriticalSectionLock guard(lod_lock_);
    for (uint32_t i = 0; lods_ && i < lod_count_; ++i) {
      ActorLod& lod = lods_[i];
      if (lod.mesh != mesh) continue;
      copies.push_back(lod.materials);
      lod.materials = nullptr;
      lod.mesh = nullptr;
      ++releases;
    }
  }
  Render* render = GetRender();
  for (std::vector<QEN_Material*>* list : copies) {
    if (list && render)
      for (QEN_Material* copy : *list)
        if (copy) render->ReleaseResource(copy);
    delete list;
  }
  for (int32_t i = 0; scene_ && i < releases; ++i) scene_->DeleteMesh(mesh);
}

void QEN_SceneObj::DeleteMeshes() {
  for (uint32_t i = 0;; ++i) {
    QEN_Mesh* mesh;
    {
      CriticalSectionLock guard(lod_lock_);
      if (!lods_ || i >= lod_count_) break;
      mesh = lods_[i].mesh;
    }
    if (mesh) DeleteMesh(mesh);
  }
}

int32_t QEN_SceneObj::GetNumBones() {
  QEN_Mesh* mesh = GetLodMeshAt(0);
  return mesh ? static_cast<int32_t>(mesh->GetNumBones()) : 0;
}

// --- Bounds

void QEN_SceneObj::UpdateWorldBounds(bool force) {
  const int32_t stamp = scene_ ? scene_->TopMaster()->update_stamp_ : 0;
  if (!force) {
    if (IsStatic() && (!kin_manager_ || kin_manager_->GetCount() == 0)) return;
    if (GetReferenceSource()) return;
    if (bounds_stamp_ == stamp) return;
  }
  bounds_stamp_ = stamp;
  BoundingBox::FromTransformedCorners(&world_box_, box_, world);
  if (QEN_Mesh* mesh = GetCurrentLodMesh()) {
    if (dummy_mesh_ != mesh) {
      dummy_mesh_ = mesh;
      size_t count = mesh->dummies.size();
      for (const auto& list : mesh->boneDummies) count += list.size();
      dummy_boxes_.assign(count, BoundingBox());
      dummy_pointers_.assign(count, nullptr);
    }
    size_t n = 0;
    for (QEN_MeshDummy* dummy : mesh->dummies) {
      if (n >= dummy_boxes_.size()) break;
      BoundingBox::FromTransformedCorners(&dummy_boxes_[n], dummy->corners, Times(dummy->matrix, world));
      dummy_pointers_[n++] = dummy;
    }
    for (size_t bone = 0; bone < mesh->boneDummies.size(); ++bone) {
      for (QEN_MeshDummy* dummy : mesh->boneDummies[bone]) {
        if (n >= dummy_boxes_.size()) break;
        Matrix m = dummy->matrix;
        if (bone_matrices_ && bone < bone_count_) m = Times(m, bone_matrices_[bone]);
        BoundingBox::FromTransformedCorners(&dummy_boxes_[n], dummy->corners, Times(m, world));
        dummy_pointers_[n++] = dummy;
      }
    }
  }
  {
    CriticalSectionLock guard(children_lock_);
    for (QEN_Actor* actor : children_) {
      auto* child = dynamic_cast<QEN_SceneObj*>(actor);
      if (!child) continue;
      child->UpdateWorldBounds(false);
      world_box_.radius += child->world_box_.radius;
    }
  }
  world_box_.radius += col_radius_;
}

float QEN_SceneObj::UpdateCameraDistance(const Vec3& point) {
  const float dx = point.x - position_.x, dy = point.y - position_.y, dz = point.z - position_.z;
  float d;
  switch (GetClippingPlane()) {
    case 1: d = std::sqrt(dx * dx + dy * dy); break;
    case 2: d = std::sqrt(dx * dx + dz * dz); break;
    case 3: d = std::sqrt(dy * dy + dz * dz); break;
    default: d = std::sqrt(dx * dx + dy * dy + dz * dz); break;
  }
  SetCameraDistance(d);
  return d;
}

void QEN_SceneObj::SetCameraDistance(float value) {
  camera_distance_ = value;
  CriticalSectionLock guard(children_lock_);
  for (QEN_Actor* child : children_) child->camera_distance_ = value;
}
