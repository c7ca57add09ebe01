// Small pieces the scene's queries plug in: object filters, sort comparisons
// and the digital line walk the route planner tests cells with.
#pragma once
#include <cstdint>

class QEN_SceneObj;

// Walks the grid cells of a line from one cell to another with float steps,
// one major-axis step per call.
struct GridLineStepper {
  // -1 when both cells are the same (nothing to walk), else 0.
  int Init(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float step_x, float step_y, int endless);
  // The next cell; -1 once the walk has ended (never while endless).
  int Step(int32_t* cell_x, int32_t* cell_y, float t);

  int endless = 0;
  uint8_t y_major = 0;  // 255 when steeper in y than in x
  float minor_step = 0.0f;
  float minor_position = 0.0f;
  float major_position = 0.0f;
  int32_t end = 0;
  float remaining = 0.0f;
  float major_step = 0.0f;
  float signed_major_step = 0.0f;
};

using SceneObjectFilter = bool (*)(QEN_SceneObj* object);
// Collides and shares a collide flag with its scene's floor-query mask.
bool SceneFilter_CollideWithMask(QEN_SceneObj* object);
bool SceneFilter_Collide(QEN_SceneObj* object);
// Has a floor and a mesh at its current level of detail.
bool SceneFilter_FloorMesh(QEN_SceneObj* object);
// Has a floor, is visible and has floor faces of its own.
bool SceneFilter_VisibleFloor(QEN_SceneObj* object);

// A mesh triangle walk's test: the vertical ray's hit on the triangle is a
// floor candidate of the object passed as user data.
struct Vec3;
bool SceneFloorTriangleCallback(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& from, const Vec3& to,
                                void* user);

// A record whose sort key is the float after its first field.
struct SceneDistanceRecord {
  void* object;
  float distance;
};
// qsort comparisons, ascending.
int CompareFloatAscending(const void* a, const void* b);
int CompareByDistance(const void* a, const void* b);
