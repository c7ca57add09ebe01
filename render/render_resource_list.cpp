// The renderer's resource list.
#include "render/render_resource_list.h"

#include <algorithm>

#include "render/render_resources.h"

void RenderResourceList::Add(QEN_RenderObject* object, bool mayBeListed) {
  CriticalSectionLock hold(lock_);
  if (!mayBeListed || std::find(objects_.begin(), objects_.end(), object) == objects_.end()) objects_.push_back(object);
}

void RenderResourceList::Remove(const QEN_RenderObject* object) {
  CriticalSectionLock hold(lock_);
  auto it = std::find(objects_.begin(), objects_.end(), object);
  if (it != objects_.end()) objects_.erase(it);
}

QEN_RenderObject* RenderResourceList::TakeLast() {
  CriticalSectionLock hold(lock_);
  if (objects_.empty()) return nullptr;
  QEN_RenderObject* object = objects_.back();
  objects_.pop_back();
  return object;
}

std::vector<QEN_RenderObject*> RenderResourceList::Snapshot() const {
  CriticalSectionLock hold(lock_);
  return objects_;
}

std::vector<QEN_RenderObject*> RenderResourceList::Snapshot(int32_t category) const {
  std::vector<QEN_RenderObject*> chosen;
  CriticalSectionLock hold(lock_);
  for (QEN_RenderObject* object : objects_)
    if (object->category == category) chosen.push_back(object);
  return chosen;
}
