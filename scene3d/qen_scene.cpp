// The scene's life: construction, the state machine, the staged clear and the
// links between a master and its sub-scenes.
#include "scene3d/qen_scene.h"

#include <algorithm>

#include "foundation/core/log.h"
#include "foundation/files/file_system.h"
#include "foundation/maths/geometry.h"
#include "render/render.h"
#include "scene3d/particle_manager.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene_host.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"

namespace {

// Objects a clear step destroys at most before it hands back.
constexpr int kDestroysPerStep = 10;

template <typename T>
bool RemoveFrom(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

QEN_Scene::QEN_Scene(const Vec3& cell_size) : QEN_IUnknown(kSceneTypeMask), cell_size_(cell_size) {
  handle_ = HandleRegister(this, typeMask);
  route_planner_.Init(this);
}

QEN_Scene::~QEN_Scene() {
  SetState(SCENE_STATE_DESTROYING);
  Clear_Start();
  while (Clear_Next()) {
  }
  FreeSubScenes();
  if (link_) {
    bool listed = false;
    if (QEN_Scene* master = link_->master) {
      RemoveFrom(master->active_links_, link_);
      listed = RemoveFrom(master->all_links_, link_);
      for (auto& cell : master->sub_grid_) RemoveFrom(cell, link_);
    }
    link_->scene = nullptr;
    link_->active = 0;
    // Still listed means the master did not take it back: this scene frees it.
    if (listed) delete link_;
    link_ = nullptr;
  }
  HandleUnregister(handle_);
}

void QEN_Scene::FreeSubScenes() {
  std::vector<SceneLink*> links;
  links.swap(all_links_);
  active_links_.clear();
  sub_grid_.clear();
  sub_columns_ = sub_rows_ = 0;
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    delete (*it)->scene;
    delete *it;
  }
}

bool QEN_Scene::Init(const QEN_String& name, const QEN_String& folder, QEN_Script* script, Render* render,
                     SceneSoundDevice* sound, SceneHost* host) {
  name_ = name;
  script_ = script;
  render_ = render;
  sound_ = sound;
  host_ = host;
  layer_count_ = kSceneDrawLayers;
  folder_ = folder;
  bounds_min_ = bounds_max_ = Vec3(0, 0, 0);
  load_index_ = load_total_ = init_index_ = init_total_ = 0;
  initialised_ = 0;
  deferred_shader_ = render && FileSystemExists(render->Options().shaderFolder.CStr(), "vs_model.fx") ? 1 : 0;
  GetParticleManager()->SetRenderer(render);
  SetState(SCENE_STATE_EMPTY);
  return true;
}

QEN_SceneObj* QEN_Scene::CreateObject(const SceneRecord*) {
  QEN_Scene* owner = GetMaster() ? GetMaster() : this;
  return new (std::nothrow) QEN_SceneObj(owner);
}

// --- States

void QEN_Scene::SetService(SceneStateService* service, const QEN_String& function) {
  state_service_ = service;
  state_function_ = function;
}

void QEN_Scene::SetState(int32_t state) {
  if (state == state_) return;
  state_ = state;
  SceneStateService* service = state_service_;
  QEN_String function = state_function_;
  if (!service) {
    if (QEN_Scene* master = GetMaster()) service = master->state_service_, function = master->state_function_;
  }
  QEN_ScriptContext* context = service ? service->GetScriptContext() : nullptr;
  if (!context) return;
  QEN_ScriptList arguments;
  context->AddPointerArgument(&arguments, nullptr, handle_, true);
  context->AddIntArgument(&arguments, SCENE_NOTIFY_CHANGESTATE, true);
  context->AddIntArgument(&arguments, state, true);
  context->CallFunctionByName(function, &arguments, nullptr, nullptr);
}

void QEN_Scene::SetStreamingActive(bool on) {
  std::lock_guard<std::mutex> guard(streaming_lock_);
  streaming_active_ = on;
}

bool QEN_Scene::IsStreamingActive() const {
  std::lock_guard<std::mutex> guard(streaming_lock_);
  return streaming_active_;
}

void QEN_Scene::UpdateState() {
  switch (state_) {
    case SCENE_STATE_LOADING:
      if (LoadNextObject() == 0) {
        Group();
        BeginInit();
      }
      break;
    case SCENE_STATE_INITIALIZING:
      if (!InitStep()) {
        EndInit();
        Resume(-1);
        Start();
      }
      break;
    case SCENE_STATE_CLEARING:
      if (!Clear_Next() && link_ && link_->master) {
        RemoveFrom(link_->master->active_links_, link_);
        link_->active = 0;
      }
      break;
    default: break;
  }
}

bool QEN_Scene::SpheresOverlapCentre() const {
  return SpheresOverlap(centre_, GetLoadRadius(), global_position_, bounding_radius_);
}

void QEN_Scene::Move(const Vec3& centre) {
  PurgeDeleted();
  frame_time_ = host_ ? host_->GetFrameTime() : 0.0f;
  centre_ = centre;
  if (state_ >= SCENE_STATE_DESTROYING) return;
  if (state_ == SCENE_STATE_EMPTY) {
    // A sub-scene loads itself once the load sphere reaches it; a failed
    // start is tried again on a later move.
    if (!link_ || !SpheresOverlapCentre()) return;
    Log("LoadOBJ_Start ... %s .. (%2.2f, %2.2f, %2.2f) - (%2.2f, %2.2f, %2.2f)", name_.CStr(), centre.x, centre.y,
        centre.z, global_position_.x, global_position_.y, global_position_.z);
    if (!LoadOBJ_Start(QEN_String("scene.obj"))) Log("SubScene %s :: LoadOBJ_Start Error", folder_.CStr());
    return;
  }
  if (state_ == SCENE_STATE_READY && link_ && link_->auto_clear) {
    const uint32_t now = host_ ? host_->GetTicks() : 0;
    if (now - link_->last_check >= kSubSceneCheckMs) {
      if (!SpheresOverlapCentre()) {
        Log("Clear_Start ... %s .. (%2.2f, %2.2f, %2.2f) - (%2.2f, %2.2f, %2.2f)", name_.CStr(), centre.x, centre.y,
            centre.z, global_position_.x, global_position_.y, global_position_.z);
        Clear_Start();
        return;
      }
      link_->last_check = now;
    }
  }
  if (state_ == SCENE_STATE_LOADING || state_ == SCENE_STATE_INITIALIZING || state_ == SCENE_STATE_CLEARING) {
    if (IsStreamingActive()) return;
    UpdateState();
    if (state_ == SCENE_STATE_CLEARING) return;
  }
  FrameWork();
  // A master moves the sub-scenes near the centre (all of them without a grid).
  if (!sub_grid_.empty()) {
    Vec3 origin;
    global_transform_.TransformCoord(&origin, bounds_min_);
    const int span = static_cast<int>(GetLoadRadius() / kSubSceneCell);
    const int cx = static_cast<int>((centre.x - origin.x) / kSubSceneCell);
    const int cy = static_cast<int>((centre.y - origin.y) / kSubSceneCell);
    for (int y = std::max(0, cy - span); y <= cy + span && y < static_cast<int>(sub_rows_); ++y)
      for (int x = std::max(0, cx - span); x <= cx + span && x < static_cast<int>(sub_columns_); ++x)
        for (SceneLink* link : sub_grid_[static_cast<size_t>(y) * sub_columns_ + x])
          if (!link->active) link->active = 1, active_links_.push_back(link);
  }
  std::vector<SceneLink*> moving;
  moving.swap(moving_);
  moving = sub_grid_.empty() ? all_links_ : active_links_;
  for (auto it = moving.rbegin(); it != moving.rend(); ++it) {
    QEN_Scene* sub = (*it)->scene;
    if (!sub) continue;
    sub->Move(centre);
    moved_count_ += sub->moved_count_, culled_count_ += sub->culled_count_;
    tested_count_ += sub->tested_count_, update_count_ += sub->update_count_;
  }
  moving.clear();
  moving_.swap(moving);
}

void QEN_Scene::Start() {
  if (link_) link_->last_check = host_ ? host_->GetTicks() : 0;
}

void QEN_Scene::ReportScriptError(const QEN_String& text) {
  if (!script_) return;
  const ScriptCompileErrorRecord& e = script_->GetErrorRecord();
  Log("Error in %s%s(%d, %d) :: %s :: %s", e.folder.CStr(), e.file.CStr(), e.line, e.column, text.CStr(),
      e.text.CStr());
}

void QEN_Scene::BeginInit() {
  init_class_ = 1;
  init_cursor_ = 0;
  init_index_ = 0;
  SetState(SCENE_STATE_INITIALIZING);
}

void QEN_Scene::EndInit() {
  SetState(SCENE_STATE_READY);
  if (link_) global_dirty_ = 1;
  initialised_ = 1;
  DestroyEffects();
  SetupDeferred();
}

// --- The staged clear

bool QEN_Scene::Clear_Start() {
  ReleaseDeferred();
  in_view_ = 0;
  clear_step_ = 0;
  PurgeDeleted();
  for (SceneLink* link : all_links_)
    if (link->scene) link->scene->PurgeDeleted();
  SetState(SCENE_STATE_CLEARING);
  return Clear_Next();
}

void QEN_Scene::ClearAll() {
  Clear_Start();
  while (Clear_Next()) {
  }
}

bool QEN_Scene::Clear_Next() {
  switch (clear_step_) {
    case 0:
      ClearStepPrepare();
      clear_step_ = 1;
      return true;
    case 1:
      if (!ClearStepFinals()) clear_step_ = 2;
      return true;
    case 2:
      if (!ClearStepDestroy()) clear_step_ = 3;
      return true;
    case 3:
      ClearStepQueues();
      clear_step_ = 4;
      return true;
    case 4:
      ClearStepResources();
      clear_step_ = 5;
      return true;
    case 5:
      ClearStepEnd();
      clear_step_ = 6;
      return false;
    default: return false;
  }
}

void QEN_Scene::ClearStepPrepare() {
  for (auto& layer : draw_layers_) layer.clear();
  std::vector<QEN_SceneObj*> sky;
  sky.swap(sky_objects_);
  for (QEN_SceneObj* object : sky) {
    if (object->IsDeleted()) continue;
    object->SetDeleted(true);
    object->WaitWhileBusyLoading();
    RemoveFrom(class_lists_[object->class_id_ & 255], object);
    if (focus_object_ == object) focus_object_ = nullptr;
    delete object;
  }
  ReleaseLensFlares();
  // The grids go now, counts with them, so nothing indexes a freed array.
  FreeGrids();
  cell_columns_ = cell_rows_ = 0;
  static_columns_ = static_rows_ = 0;
  floor_groups_.clear();
  // Objects that never got a place are destroyed last in their lists.
  for (QEN_SceneObj* object : record_objects_) {
    if (!object || object->IsStatic() || object->dynamic_entry_) continue;
    auto& list = class_lists_[object->class_id_ & 255];
    if (RemoveFrom(list, object)) list.push_back(object);
  }
  std::vector<QEN_SceneObj*>().swap(record_objects_);
  record_object_count_ = 0;
  std::vector<SceneRecord>().swap(records_);
  links_.clear();
  floor_mesh_pending_ = 0;
}

// One "Final" per class list; false once a pass found none left to call.
bool QEN_Scene::ClearStepFinals() {
  bool called = false;
  for (auto& list : class_lists_) {
    for (QEN_SceneObj* object : list) {
      if (object->IsDeleted() || !object->ScriptService().fn_final) continue;
      object->ScriptService().Final();
      called = true;
      break;
    }
  }
  return called;
}

// Up to ten destructions per call; false once a pass destroyed nothing.
bool QEN_Scene::ClearStepDestroy() {
  int destroyed = 0;
  for (auto& list : class_lists_) {
    for (size_t i = list.size(); i-- > 0;) {
      if (i >= list.size()) continue;  // a destructor took others with it
      QEN_SceneObj* object = list[i];
      if (object->IsDeleted()) continue;
      object->SetDeleted(true);
      object->WaitWhileBusyLoading();
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      if (focus_object_ == object) focus_object_ = nullptr;
      delete object;
      if (++destroyed == kDestroysPerStep) return true;
    }
  }
  if (destroyed) return true;
  for (auto& list : class_lists_) std::vector<QEN_SceneObj*>().swap(list);
  return false;
}

void QEN_Scene::ClearStepQueues() {
  std::vector<QEN_SceneObj*> deleted;
  deleted.swap(deleted_);
  for (QEN_SceneObj* object : deleted) delete object;
  FreeDynamicEntries();
  std::vector<QEN_SceneObj*> owned;
  owned.swap(owned_objects_);
  for (QEN_SceneObj* object : owned) delete object;
}

void QEN_Scene::ClearStepResources() {
  ClearEffects();
  for (QEN_Sound* sound : sounds_.Snapshot()) DeleteSound(sound);
  for (QEN_Texture* texture : textures_.Snapshot()) DeleteTexture(texture);
  for (QEN_Kinematic* kinematic : kinematics_.Snapshot()) DeleteKinematic(kinematic);
  for (QEN_Mesh* mesh : meshes_.Snapshot()) DeleteMesh(mesh);
  for (QEN_ScriptObject* script : scripts_.Snapshot()) DeleteScriptObject(script);
  DestroyMesh(sky_mesh_);
  sky_mesh_ = nullptr;
  // Whatever a failed delete left (its master no longer listed it) goes too.
  while (sounds_.PopBack()) {
  }
  while (textures_.PopBack()) {
  }
  while (kinematics_.PopBack()) {
  }
  while (meshes_.PopBack()) {
  }
  while (scripts_.PopBack()) {
  }
}

void QEN_Scene::ClearStepEnd() {
  ClearFloorFaces(&floor_face_list_);
  // Its reference went with the scene's meshes in the step before.
  floor_mesh_ = nullptr;
  SetState(SCENE_STATE_EMPTY);
  global_dirty_ = 0;
  initialised_ = 0;
}

void QEN_Scene::PurgeDeleted() {
  std::vector<QEN_SceneObj*> deleted;
  deleted.swap(deleted_);
  for (QEN_SceneObj* object : deleted) {
    DetachObject(object);
    delete object;
  }
}

// --- Progress and masters

int32_t QEN_Scene::GetLoadIndex() const {
  int32_t n = load_index_;
  for (SceneLink* link : all_links_) n += link->scene ? link->scene->GetLoadIndex() : 0;
  return n;
}

int32_t QEN_Scene::GetLoadTotal() const {
  int32_t n = load_total_;
  for (SceneLink* link : all_links_) n += link->scene ? link->scene->GetLoadTotal() : 0;
  return n;
}

int32_t QEN_Scene::GetInitIndex() const {
  int32_t n = init_index_;
  for (SceneLink* link : all_links_) n += link->scene ? link->scene->GetInitIndex() : 0;
  return n;
}

int32_t QEN_Scene::GetInitTotal() const {
  int32_t n = init_total_;
  for (SceneLink* link : all_links_) n += link->scene ? link->scene->GetInitTotal() : 0;
  return n;
}

QEN_Scene* QEN_Scene::GetMaster() const { return link_ ? link_->master : nullptr; }

const QEN_Scene* QEN_Scene::TopMaster() const {
  const QEN_Scene* scene = this;
  while (scene->GetMaster()) scene = scene->GetMaster();
  return scene;
}

QEN_Scene* QEN_Scene::TopMaster() {
  QEN_Scene* scene = this;
  while (scene->GetMaster()) scene = scene->GetMaster();
  return scene;
}

SceneLink* QEN_Scene::AddSubScene(QEN_Scene* sub) {
  if (!sub || sub == this || sub->link_) return nullptr;
  Vec3 origin, far_corner;
  global_transform_.TransformCoord(&origin, bounds_min_);
  global_transform_.TransformCoord(&far_corner, bounds_max_);
  if (all_links_.empty()) {
    // Negative extents give no cells instead of a wrapped count.
    auto cells = [](float extent) { return extent > 0 ? static_cast<uint32_t>(extent / kSubSceneCell) : 0u; };
    sub_columns_ = cells(far_corner.x - origin.x);
    sub_rows_ = cells(far_corner.y - origin.y);
    sub_grid_.assign(static_cast<size_t>(sub_columns_) * sub_rows_, {});
  }
  auto* link = new SceneLink();
  link->scene = sub;
  link->master = this;
  sub->bounding_radius_ = TopMaster()->load_radius_;
  sub->link_ = link;
  all_links_.push_back(link);
  sub->cell_size_ = cell_size_;
  const float fx = (sub->global_position_.x - origin.x) / kSubSceneCell;
  const float fy = (sub->global_position_.y - origin.y) / kSubSceneCell;
  if (fx >= 0 && fy >= 0 && static_cast<uint32_t>(fx) < sub_columns_ && static_cast<uint32_t>(fy) < sub_rows_)
    sub_grid_[static_cast<size_t>(fy) * sub_columns_ + static_cast<uint32_t>(fx)].push_back(link);
  else
    Log("AddSubScene :: Error! can not be placed in grid");
  return link;
}

void QEN_Scene::RemoveOwnedObject(QEN_SceneObj* object) { RemoveFrom(owned_objects_, object); }

void QEN_Scene::RemoveFromDrawLayers(QEN_SceneObj* object) {
  for (auto& layer : draw_layers_) layer.erase(std::remove(layer.begin(), layer.end(), object), layer.end());
}

// --- Folders

QEN_String QEN_Scene::GetFolder(SceneFolder kind) const {
  const QEN_Scene* top = TopMaster();
  if (!top->folders_[kind].IsEmpty()) return top->folders_[kind];
  SceneHost* host = top->host_;
  if (!host) return QEN_String();
  switch (kind) {
    case SCENE_FOLDER_SCRIPT: return host->GetScriptDirectory();
    case SCENE_FOLDER_MESH: return host->GetMeshPath();
    case SCENE_FOLDER_KINEMATIC: return host->GetKinematicPath();
    case SCENE_FOLDER_TEXTURE: return host->GetTexturePath();
    case SCENE_FOLDER_SOUND: return host->GetSoundPath();
    default: return QEN_String();
  }
}
