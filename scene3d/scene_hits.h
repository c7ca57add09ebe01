// What the scene's collision, ray and floor queries leave behind: the hit
// record every query overwrites, the entries of a segment-hit list and the
// floor hits of a floor-hit list (highest first).
#pragma once
#include <cstdint>

#include "foundation/maths/vector.h"

class QEN_SceneObj;
struct QEN_KinBone;
struct QEN_MeshDummy;

struct SceneHitRecord {
  uint8_t dynamic_hit = 0;  // a bone dummy, or a dynamic object's floor
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 0, 0};
  QEN_SceneObj* object = nullptr;
  QEN_MeshDummy* dummy = nullptr;
  QEN_KinBone* bone = nullptr;
  int32_t floor_id = 0;
};

struct SceneFloorHit {
  Vec3 point;
  Vec3 normal;
  int32_t floor_id = 0;
};
