// The records a scene's ground plane is made of: floor faces and their lists,
// static-grid cells, floor groups and the dynamic entries of moving objects.
// The scene owns them; the cell lists only point at faces and objects.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"

class QEN_SceneObj;
struct SceneLink;

// Move modes of dynamic objects.
enum SceneMoveMode : int32_t {
  OM_NEVER = 0,
  OM_ALWAYS = 1,
  OM_SHOW = 2,
  OM_RADIUS = 4,
  OM_VISIBLE = 8,
  OM_APPEAR = 10,
};

// Floor id flags above the floor type.
constexpr int32_t SCENE_FLOORID_MIRROR = 0x1000000;
constexpr int32_t SCENE_FLOORID_JUMP = 0x2000000;
constexpr int32_t SCENE_FLOORID_SHADOW = 0x4000000;
constexpr int32_t SCENE_FLOORID_DEATH = 0x8000000;
constexpr int32_t SCENE_FLOORID_NOGRAVITY = 0x10000000;

// Grids larger than this are refused: bounds and cell sizes come from scene
// files and scripts.
constexpr int64_t kSceneMaxCells = int64_t{1} << 24;
// Bytes of one static cell as the "VOXELS" line counts them.
constexpr int32_t kStaticCellBytes = 44;

// A float truncated toward zero to a cell number; values past the int32 range
// (and NaN) saturate instead of being undefined.
inline int32_t SceneTruncToCell(float v) {
  if (!(v > -2147483648.0f)) return INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

inline int32_t SceneSaturate(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

struct FloorFace {
  int32_t floor_id = 1;
  Vec3 normal;
  float distance = 0.0f;
  const Vec3* p0 = nullptr;
  const Vec3* p1 = nullptr;
  const Vec3* p2 = nullptr;
  int32_t column_min = 0, column_max = 0, row_min = 0, row_max = 0;
};

// The faces of one mesh and their vertices in world space. A filled list
// (base vertex set) takes no second fill until it is emptied.
struct FloorFaceList {
  uint32_t base_vertex = 0;
  uint32_t face_count = 0;
  uint32_t vertex_count = 0;
  std::vector<FloorFace> faces;
  std::vector<Vec3> vertices;
};

struct SceneStaticCell {
  Vec3 min, max;
  std::vector<QEN_SceneObj*> objects;
};

struct SceneFloorGroup {
  Vec3 min, max;
  std::vector<int32_t> links;
};

struct SceneDynamicEntry {
  // The list the frame update filed the entry in, or null.
  std::vector<SceneDynamicEntry*>* current_list = nullptr;
  QEN_SceneObj* object = nullptr;
  int32_t move_value = 0;
  int32_t move_mode = 0;
  SceneLink* sub_scene = nullptr;
};
