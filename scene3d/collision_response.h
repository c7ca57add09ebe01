// Moves an axis-aligned ellipsoid (a character's body) through triangles and
// lets it slide along what it touches, then applies gravity the same way.
// Every length is divided by the radii so the body becomes the unit sphere;
// the swept sphere meets each triangle's plane, vertices and edges at the
// earliest root of a quadratic.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"

class QEN_SceneObj;

// The earliest root r of a·r² + b·r + c with 0 < r < maximum.
bool GetLowestRoot(float a, float b, float c, float maximum, float* root);

class CollisionResponse {
 public:
  static constexpr int kMaxDepth = 6;
  static constexpr float kVeryClose = 0.005f;

  // The triangles are three world-space vertex pointers each; objects offer
  // their collision-dummy boxes, or their mesh when they have none. Either
  // list may be null. Returns the new position; the caller then reads
  // remaining_velocity, found and sliding_normal.
  Vec3 Collide(const Vec3& position, const Vec3& velocity, const Vec3& gravity, const Vec3& radii,
               const std::vector<QEN_SceneObj*>* objects, const std::vector<const Vec3*>* triangles);
  Vec3 CollideAndSlide(const Vec3& position, const Vec3& velocity, const Vec3& gravity, const Vec3& radii);
  Vec3 CollideWithWorld(const Vec3& base, const Vec3& v);
  bool CheckObject();
  // World-space corners, tested when their box meets the reject box.
  bool TestTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& reject_min, const Vec3& reject_max);
  // Ellipsoid-space corners.
  bool CheckTriangle(const Vec3& p1, const Vec3& p2, const Vec3& p3);

  Vec3 radii{1, 1, 1};
  Vec3 remaining_velocity{0, 0, 0};
  Vec3 velocity{0, 0, 0};
  Vec3 normalized_velocity{0, 0, 0};
  Vec3 base_point{0, 0, 0};
  Vec3 sliding_normal{0, 0, 0};
  uint8_t found = 0;
  double nearest_distance = 0.0;
  Vec3 intersection_point{0, 0, 0};
  int32_t depth = 0;
  const std::vector<const Vec3*>* triangle_list = nullptr;
  const std::vector<QEN_SceneObj*>* object_list = nullptr;
  QEN_SceneObj* current_object = nullptr;
  float velocity_scale = 1.0f;
  uint8_t mesh_hit = 0;

 private:
  Vec3 reject_min_, reject_max_;
};
