// The scene's object registry: one class list per class id, attaching and
// detaching, deferred deletion, lookups that take in ready sub-scenes, pause
// and resume, script broadcasts and the few single-object roles.
#include <algorithm>

#include "scene3d/particle_manager.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"
#include "script/runtime/qen_script_context.h"

namespace {

bool EraseOne(std::vector<QEN_SceneObj*>& list, QEN_SceneObj* object) {
  auto it = std::find(list.begin(), list.end(), object);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

bool SubClassMatches(const QEN_SceneObj* object, int32_t mask) {
  return object->sub_class_id_ == 0 || (object->sub_class_id_ & mask) != 0;
}

}  // namespace

void QEN_Scene::AttachObject(QEN_SceneObj* object) {
  if (!object) return;
  if (QEN_Scene* other = object->GetScene(); other && other != this) other->DetachObject(object);
  object->SetScene(this);
  auto& list = class_lists_[object->class_id_ & 255];
  if (std::find(list.begin(), list.end(), object) == list.end()) list.push_back(object);
}

void QEN_Scene::DetachObject(QEN_SceneObj* object) {
  if (!object || object->GetScene() != this) return;
  if (object->IsStatic())
    RemoveStatic(object);
  else if (object->dynamic_entry_)
    RemoveDynamic(object->dynamic_entry_);
  object->dynamic_entry_ = nullptr;
  EraseOne(sky_objects_, object);
  EraseOne(class_lists_[object->class_id_ & 255], object);
  for (QEN_SceneObj*& entry : record_objects_)
    if (entry == object) entry = nullptr;
  if (focus_object_ == object) focus_object_ = nullptr;
}

void QEN_Scene::DeleteObject(QEN_SceneObj* object) {
  if (!object || object->GetScene() != this || object->IsDeleted()) return;
  object->SetDeleted(true);
  // The mesh loader may still be filling it; it clears the bit from its thread.
  object->WaitWhileBusyLoading();
  object->Unlink();
  if (link_ && link_->master && !link_->active) {
    link_->master->active_links_.push_back(link_);
    link_->active = 1;
  }
  deleted_.push_back(object);
}

bool QEN_Scene::HasObject(QEN_SceneObj* object) const {
  for (const auto& list : class_lists_)
    if (std::find(list.begin(), list.end(), object) != list.end()) return true;
  return false;
}

bool QEN_Scene::IsReady() const {
  if (state_ != SCENE_STATE_READY) return false;
  for (const SceneLink* link : active_links_) {
    const QEN_Scene* sub = link->scene;
    if (sub && sub->state_ != SCENE_STATE_EMPTY && !sub->IsReady()) return false;
  }
  return true;
}

bool QEN_Scene::IsLoading() const {
  auto loading = [](int32_t s) { return s == SCENE_STATE_LOADING || s == SCENE_STATE_INITIALIZING; };
  if (loading(state_)) return true;
  for (const SceneLink* link : all_links_)
    if (link->scene && loading(link->scene->state_)) return true;
  return false;
}

int32_t QEN_Scene::GetNumObjects(int32_t class_id) const {
  if (class_id < 0) return 0;
  int32_t n = static_cast<int32_t>(class_lists_[class_id & 255].size());
  for (const SceneLink* link : all_links_)
    if (link->scene && link->scene->IsReady()) n += link->scene->GetNumObjects(class_id);
  return n;
}

QEN_SceneObj* QEN_Scene::GetObjectByIndex(uint32_t index, int32_t class_id) const {
  if (class_id < 0) return nullptr;
  const auto& list = class_lists_[class_id & 255];
  if (index < list.size()) return list[index];
  uint32_t counted = static_cast<uint32_t>(list.size());
  for (const SceneLink* link : all_links_) {
    const QEN_Scene* sub = link->scene;
    if (!sub || !sub->IsReady()) continue;
    if (QEN_SceneObj* object = sub->GetObjectByIndex(index - counted, class_id)) return object;
    counted += static_cast<uint32_t>(sub->GetNumObjects(class_id));
  }
  return nullptr;
}

QEN_SceneObj* QEN_Scene::FindObject(const QEN_String& name, int32_t class_id) const {
  const int first = class_id < 0 ? 0 : (class_id & 255);
  const int last = class_id < 0 ? kSceneClassLists - 1 : first;
  for (int id = first; id <= last; ++id)
    for (QEN_SceneObj* object : class_lists_[id])
      if (object->name_ == name) return object;
  for (const SceneLink* link : all_links_) {
    if (!link->scene || !link->scene->IsReady()) continue;
    if (QEN_SceneObj* object = link->scene->FindObject(name, class_id)) return object;
  }
  return nullptr;
}

void QEN_Scene::Pause(int32_t class_id) {
  if (class_id == kParticleSystemClass) GetParticleManager()->paused = 1;
  if (class_id < 0) {
    paused_ = 1;
  } else {
    for (QEN_SceneObj* object : class_lists_[class_id & 255]) {
      if (object->IsDeleted()) continue;
      ++object->suspended_;
      object->Stop();
    }
  }
  for (SceneLink* link : all_links_)
    if (link->scene && link->scene->IsReady()) link->scene->Pause(class_id);
}

void QEN_Scene::Resume(int32_t class_id) {
  if (class_id == kParticleSystemClass) GetParticleManager()->paused = 0;
  if (class_id < 0) {
    paused_ = 0;
  } else {
    for (QEN_SceneObj* object : class_lists_[class_id & 255]) {
      if (object->IsDeleted()) continue;
      --object->suspended_;
      object->Start();
    }
  }
  for (SceneLink* link : all_links_)
    if (link->scene && link->scene->IsReady()) link->scene->Resume(class_id);
}

void QEN_Scene::CallObjectsFunction(const QEN_String& name, int32_t class_id, int32_t mask,
                                    QEN_ScriptList* arguments) {
  for (SceneLink* link : all_links_)
    if (link->scene) link->scene->CallObjectsFunction(name, class_id, mask, arguments);
  auto call = [&](QEN_SceneObj* object) {
    if (SubClassMatches(object, mask)) object->ScriptService().CallFunctionByName(name, arguments);
  };
  const int first = class_id < 0 ? 0 : (class_id & 255);
  const int last = class_id < 0 ? kSceneClassLists - 1 : first;
  for (int id = first; id <= last; ++id) {
    // A called script may add objects: walk by index over a list that can grow.
    for (size_t i = 0; i < class_lists_[id].size(); ++i) call(class_lists_[id][i]);
  }
  if (class_id <= 0)
    for (size_t i = 0; i < static_list_.size(); ++i) call(static_list_[i]);
}

void QEN_Scene::CallFunctionOnAllObjects(const QEN_String& name) {
  for (auto& list : class_lists_) {
    for (size_t i = 0; i < list.size(); ++i) {
      QEN_SceneObj* object = list[i];
      if (object->IsDeleted()) continue;
      QEN_ScriptContext* context = object->GetScriptContext();
      if (!context) continue;
      if (QEN_ScriptObjectFunction* function = context->FindFunctionByArgs(name, nullptr))
        context->CallFunction(function, nullptr, nullptr, nullptr);
    }
  }
  for (SceneLink* link : all_links_)
    if (link->scene && link->scene->IsReady()) link->scene->CallFunctionOnAllObjects(name);
}

bool QEN_Scene::AddSkyObject(QEN_SceneObj* object) {
  if (!object) return false;
  if (QEN_Scene* owner = object->GetScene()) owner->DetachObject(object);
  if (std::find(sky_objects_.begin(), sky_objects_.end(), object) == sky_objects_.end()) {
    sky_objects_.push_back(object);
    return true;
  }
  object->SetScene(this);
  return false;
}

QEN_SceneObj* QEN_Scene::FindSkyObject(const QEN_String& name) const {
  for (QEN_SceneObj* object : sky_objects_)
    if (object->name_ == name) return object;
  return nullptr;
}

QEN_SceneLight* QEN_Scene::SetMainLight(QEN_SceneLight* light) {
  if (main_light_ && main_light_ != light) main_light_->main_light_ = 0;
  main_light_ = light;
  if (light) light->main_light_ = 1;
  return light;
}

bool QEN_Scene::SetFocusObject(QEN_SceneObj* object) {
  focus_object_ = object;
  if (!object) return true;
  if (object->IsStatic()) {
    if (QEN_Scene* owner = object->GetScene()) owner->RemoveStatic(object);
  } else if (object->dynamic_entry_) {
    if (QEN_Scene* owner = object->GetScene()) owner->RemoveDynamic(object->dynamic_entry_);
    object->dynamic_entry_ = nullptr;
  }
  return true;
}

void QEN_Scene::SetFadeRange(float range, int32_t class_id) {
  const int first = class_id < 0 ? 0 : (class_id & 255);
  const int last = class_id < 0 ? kSceneClassLists - 1 : first;
  for (int id = first; id <= last; ++id) {
    for (QEN_SceneObj* object : class_lists_[id]) {
      object->depth_fade_range_ = range;
      object->SetDepthFading(range > 0.0f);
    }
  }
  fade_range_ = range;
}
