#include "scene3d/scene_callbacks.h"

#include <cmath>

#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"

int GridLineStepper::Init(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float step_x, float step_y,
                          int endless_walk) {
  endless = endless_walk;
  const float dx = std::fabs(static_cast<float>(x1) - static_cast<float>(x0));
  const float dy = std::fabs(static_cast<float>(y1) - static_cast<float>(y0));
  if (dx == 0.0f && dy == 0.0f) {
    remaining = 0.0f;
    endless = 0;
    return -1;
  }
  const float sx = x1 < x0 ? -step_x : step_x;
  const float sy = y1 < y0 ? -step_y : step_y;
  if (dx < dy) {
    y_major = 255;
    major_step = step_y;
    signed_major_step = sy;
    minor_step = dx / dy * sx;
    minor_position = static_cast<float>(x0);
    major_position = static_cast<float>(y0);
    end = y1;
    remaining = dy;
  } else {
    y_major = 0;
    major_step = step_x;
    signed_major_step = sx;
    minor_step = dy / dx * sy;
    minor_position = static_cast<float>(y0);
    major_position = static_cast<float>(x0);
    end = x1;
    remaining = dx;
  }
  return 0;
}

int GridLineStepper::Step(int32_t* cell_x, int32_t* cell_y, float t) {
  if (endless == 0 && remaining <= 0.0f) return -1;
  remaining -= major_step * t;
  major_position += signed_major_step * t;
  const int32_t major = SceneTruncToCell(major_position), minor = SceneTruncToCell(minor_position);
  *cell_x = y_major ? minor : major;
  *cell_y = y_major ? major : minor;
  minor_position += minor_step * t;
  return 0;
}

bool SceneFilter_CollideWithMask(QEN_SceneObj* object) {
  const QEN_Scene* scene = object->GetScene();
  const int32_t mask = scene ? scene->floor_query_mask_ : -1;
  return object->GetCollide() && (object->collide_flags_ & mask) != 0;
}

bool SceneFilter_Collide(QEN_SceneObj* object) { return object->GetCollide(); }

bool SceneFilter_FloorMesh(QEN_SceneObj* object) {
  if (object->floor_ == 0) return false;
  CriticalSectionLock guard(object->lod_lock_);
  return object->lods_ && object->current_lod_ < object->lod_count_ && object->lods_[object->current_lod_].mesh;
}

bool SceneFilter_VisibleFloor(QEN_SceneObj* object) {
  return object->floor_ != 0 && object->GetVisible() && object->floor_faces_ != nullptr;
}

int CompareFloatAscending(const void* a, const void* b) {
  const float x = *static_cast<const float*>(a), y = *static_cast<const float*>(b);
  return x < y ? -1 : y < x ? 1 : 0;
}

int CompareByDistance(const void* a, const void* b) {
  const float x = static_cast<const SceneDistanceRecord*>(a)->distance;
  const float y = static_cast<const SceneDistanceRecord*>(b)->distance;
  return x > y ? 1 : x < y ? -1 : 0;
}
