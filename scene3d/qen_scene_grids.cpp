// The scene's grids over its ground plane: sizes from the bounds, the
// collision bytes, the cell-floor lists and the static grid, static and
// dynamic placement of objects, collision cells under objects and floors, and
// the floor groups.
#include <algorithm>
#include <new>

#include "foundation/core/log.h"
#include "foundation/maths/bounding_box.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene_host.h"

namespace {

QEN_Scene::AllocHook g_grid_alloc_hook = nullptr;

bool EraseEntry(std::vector<SceneDynamicEntry*>& list, SceneDynamicEntry* entry) {
  auto it = std::find(list.begin(), list.end(), entry);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

bool EraseObject(std::vector<QEN_SceneObj*>& list, QEN_SceneObj* object) {
  auto it = std::find(list.begin(), list.end(), object);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Sizes a vector, or leaves it empty when the hook or the allocator says no.
template <typename T>
bool TryAssign(std::vector<T>& v, int64_t n, const char* what, const T& fill = T()) {
  if (g_grid_alloc_hook && !g_grid_alloc_hook(what)) return false;
  try {
    v.assign(static_cast<size_t>(n), fill);
    return true;
  } catch (const std::bad_alloc&) {
    std::vector<T>().swap(v);
    return false;
  }
}

}  // namespace

void QEN_Scene::SetAllocHook(AllocHook hook) { g_grid_alloc_hook = hook; }

bool QEN_Scene::MayAllocate(const char* what) { return !g_grid_alloc_hook || g_grid_alloc_hook(what); }

// --- Bounds and sizes

Vec3 QEN_Scene::GridOrigin() const {
  Vec3 origin;
  global_transform_.TransformPoint(&origin, bounds_min_);
  return origin;
}

Vec3 QEN_Scene::GetBMin() const { return GridOrigin(); }

Vec3 QEN_Scene::GetBMax() const {
  Vec3 corner;
  global_transform_.TransformPoint(&corner, bounds_max_);
  return corner;
}

void QEN_Scene::SetSize(const Vec3& bounds_min, const Vec3& bounds_max) {
  bounds_min_ = bounds_min;
  bounds_max_ = bounds_max;
  BuildGrids();
}

// The arrays follow a changed size at once: the cell operations index them
// with the stored counts.
bool QEN_Scene::SetBMin(const Vec3& corner) {
  bounds_min_ = corner;
  if (!ComputeGridSize()) return false;
  AllocateGrids();
  return true;
}

bool QEN_Scene::SetBMax(const Vec3& corner) {
  bounds_max_ = corner;
  if (!ComputeGridSize()) return false;
  AllocateGrids();
  return true;
}

bool QEN_Scene::ComputeGridSize() {
  const float wx = bounds_max_.x - bounds_min_.x, wy = bounds_max_.y - bounds_min_.y;
  bounding_radius_ = (wx + wy) * 0.5f * 0.5f;
  int32_t columns = 0, rows = 0;
  const int32_t cx = SceneTruncToCell(cell_size_.x), cy = SceneTruncToCell(cell_size_.y);
  if (cx < 1 || cy < 1) {
    Log("Scene::ComputeGridSize -> cell size %.2f x %.2f is below 1, no grid", cell_size_.x, cell_size_.y);
  } else {
    const int32_t w = SceneTruncToCell(wx), h = SceneTruncToCell(wy);
    columns = w / cx + (w % cx != 0 ? 1 : 0);
    rows = h / cy + (h % cy != 0 ? 1 : 0);
    if (columns > 0 && rows > 0 && int64_t{columns} * rows > kSceneMaxCells) {
      Log("Scene::ComputeGridSize -> %d x %d cells is too many, no grid", columns, rows);
      columns = rows = 0;
    }
  }
  if (columns < 0 || rows < 0 || (columns == cell_columns_ && rows == cell_rows_)) return false;
  cell_columns_ = columns;
  cell_rows_ = rows;
  return true;
}

void QEN_Scene::BuildGrids() {
  if (ComputeGridSize()) AllocateGrids();
}

void QEN_Scene::FreeGrids() {
  std::vector<uint8_t>().swap(cell_collide_);
  std::vector<std::vector<FloorFace*>>().swap(cell_floor_);
  std::vector<SceneStaticCell>().swap(static_cells_);
}

void QEN_Scene::AllocateGrids() {
  FreeGrids();
  const int64_t cells = int64_t{cell_columns_} * cell_rows_;
  if (cells == 0) return;
  if (!TryAssign(cell_collide_, cells, "cellcollide", uint8_t{0})) {
    Log("Scene Memory Error. Impossible to create cellcollide array");
    cell_columns_ = cell_rows_ = 0;
    return;
  }
  if (!TryAssign(cell_floor_, cells + 1, "cellfloor")) {
    Log("Scene Memory Error. Impossible to create cellfloor array");
    FreeGrids();
    cell_columns_ = cell_rows_ = 0;
    return;
  }
  const Vec3 s = TopMaster()->grid_cell_size_;
  if (s.x != 0.0f && s.y != 0.0f) {
    const int32_t sx = SceneTruncToCell(s.x), sy = SceneTruncToCell(s.y);
    int32_t columns = 0, rows = 0;
    // A fraction of a unit truncates to nothing: no static grid rather than a
    // division by zero.
    if (sx > 0 && sy > 0) {
      columns = SceneTruncToCell(bounds_max_.x - bounds_min_.x) / sx;
      rows = SceneTruncToCell(bounds_max_.y - bounds_min_.y) / sy;
    }
    if (columns <= 0 || rows <= 0 || int64_t{columns} * rows > kSceneMaxCells) columns = rows = 0;
    static_columns_ = columns;
    static_rows_ = rows;
    if (columns && !TryAssign(static_cells_, int64_t{columns} * rows, "static")) {
      Log("Scene Memory Error. Impossible to create static grid");
      static_columns_ = static_rows_ = 0;
    }
    for (int32_t r = 0; r < static_rows_; ++r) {
      for (int32_t c = 0; c < static_columns_; ++c) {
        SceneStaticCell& cell = static_cells_[static_cast<size_t>(r) * static_columns_ + c];
        cell.min = Vec3(static_cast<float>(c) * s.x + bounds_min_.x, static_cast<float>(r) * s.y + bounds_min_.y,
                        bounds_min_.z);
        cell.max = Vec3(static_cast<float>(c) * s.x + s.x + bounds_min_.x,
                        static_cast<float>(r) * s.y + s.y + bounds_min_.y, bounds_max_.z);
      }
    }
  }
  Log("VOXELS: %d %d MEM:%d", static_columns_, static_rows_, static_columns_ * static_rows_ * kStaticCellBytes);
  for (size_t i = 0; i < record_objects_.size(); ++i)
    if (QEN_SceneObj* object = record_objects_[i]) AddStatic(object, 0.0f);
  for (size_t g = 0; g < floor_groups_.size(); ++g) {
    SceneFloorGroup& group = floor_groups_[g];
    for (QEN_SceneObj* object : record_objects_) {
      if (!object || object->floor_region_ != static_cast<int32_t>(g)) continue;
      Vec3 a, b;
      object->world.TransformPoint(&a, object->box_[0]);
      object->world.TransformPoint(&b, object->box_[7]);
      for (const Vec3& p : {a, b}) {
        group.min = Vec3(std::min(group.min.x, p.x), std::min(group.min.y, p.y), std::min(group.min.z, p.z));
        group.max = Vec3(std::max(group.max.x, p.x), std::max(group.max.y, p.y), std::max(group.max.z, p.z));
      }
    }
  }
}

const SceneStaticCell* QEN_Scene::GetStaticCell(int32_t column, int32_t row) const {
  if (column < 0 || row < 0 || column >= static_columns_ || row >= static_rows_) return nullptr;
  const size_t index = static_cast<size_t>(row) * static_columns_ + column;
  return index < static_cells_.size() ? &static_cells_[index] : nullptr;
}

SceneStaticCell* QEN_Scene::StaticCellAt(const Vec3& point) {
  if (static_cells_.empty() || static_cells_.size() != static_cast<size_t>(static_columns_) * static_rows_)
    return nullptr;
  const Vec3 s = TopMaster()->grid_cell_size_;
  const Vec3 origin = GridOrigin();
  const int32_t c = std::clamp(SceneTruncToCell((point.x - origin.x) / s.x), 0, static_columns_ - 1);
  const int32_t r = std::clamp(SceneTruncToCell((point.y - origin.y) / s.y), 0, static_rows_ - 1);
  return &static_cells_[static_cast<size_t>(r) * static_columns_ + c];
}

// Columns then rows, each from the smaller to the larger cell of two points.
void QEN_Scene::CellRange(const Vec3& a, const Vec3& b, int32_t range[4]) const {
  int32_t c1, r1, c2, r2;
  GetCellIndex(a, &c1, &r1);
  GetCellIndex(b, &c2, &r2);
  range[0] = std::min(c1, c2), range[1] = std::max(c1, c2);
  range[2] = std::min(r1, r2), range[3] = std::max(r1, r2);
}

// --- Static objects

bool QEN_Scene::AddStatic(QEN_SceneObj* object, float move_radius) {
  if (!object) return false;
  AttachObject(object);
  if (object->IsStatic())
    RemoveStatic(object);
  else if (object->dynamic_entry_)
    DropDynamicEntry(object);
  object->UpdateBoneMatrices();
  object->CalculateBBox(true, true);
  object->UpdateWorldMatrix(false);
  object->UpdateWorldBounds(true);
  object->SetStatic(true);
  object->move_radius_ = move_radius;
  int32_t range[4];
  CellRange(object->world_box_.min, object->world_box_.max, range);
  if (!static_cells_.empty()) {
    for (int32_t r = range[2]; r <= range[3]; ++r) {
      for (int32_t c = range[0]; c <= range[1]; ++c) {
        SceneStaticCell* cell = StaticCellAt(GetCellCenter(c, r));
        if (cell && std::find(cell->objects.begin(), cell->objects.end(), object) == cell->objects.end())
          cell->objects.push_back(object);
      }
    }
  }
  if (object->GetCollide()) BlockCollisionCells(object);
  static_list_.push_back(object);
  if (focus_object_ == object) focus_object_ = nullptr;
  const float fade = TopMaster()->fade_range_;
  object->depth_fade_range_ = fade;
  object->SetDepthFading(fade > 0.0f);
  return true;
}

void QEN_Scene::RemoveStatic(QEN_SceneObj* object) {
  if (!object) return;
  EraseObject(static_list_, object);
  object->SetStatic(false);
  if (state_ == SCENE_STATE_EMPTY || state_ == SCENE_STATE_CLEARING) return;
  object->UpdateWorldBounds(false);
  int32_t range[4];
  CellRange(object->world_box_.min, object->world_box_.max, range);
  if (!static_cells_.empty()) {
    for (int32_t r = range[2]; r <= range[3]; ++r)
      for (int32_t c = range[0]; c <= range[1]; ++c)
        if (SceneStaticCell* cell = StaticCellAt(GetCellCenter(c, r))) EraseObject(cell->objects, object);
  }
  if (object->GetCollide()) ClearCollisionCells(object);
}

// --- Dynamic entries

void QEN_Scene::DropDynamicEntry(QEN_SceneObj* object) {
  SceneDynamicEntry* entry = object->dynamic_entry_;
  if (!entry) return;
  if (entry->current_list) EraseEntry(*entry->current_list, entry);
  EraseEntry((entry->move_mode & OM_RADIUS) ? radius_entries_ : plain_entries_, entry);
  delete entry;
  object->dynamic_entry_ = nullptr;
}

SceneDynamicEntry* QEN_Scene::AddDynamic(QEN_SceneObj* object, float move_radius, int32_t move_value,
                                         int32_t move_mode) {
  if (!object) return nullptr;
  AttachObject(object);
  if (object->IsStatic()) {
    RemoveStatic(object);
  } else if (SceneDynamicEntry* old = object->dynamic_entry_) {
    if (object->move_radius_ == move_radius && old->move_value == move_value && old->move_mode == move_mode)
      return old;
    DropDynamicEntry(object);
  }
  auto* entry = new (std::nothrow) SceneDynamicEntry();
  if (!entry) return nullptr;
  entry->object = object;
  entry->move_value = move_value;
  entry->move_mode = move_mode;
  object->SetStatic(false);
  if (move_mode & OM_RADIUS) {
    // Moved within its own radius: filed with the plain entries and never
    // refiled by UpdateDynamic.
    object->move_radius_ = move_radius;
    UpdateDynamic(entry);
    plain_entries_.push_back(entry);
    entry->move_mode &= ~OM_RADIUS;
  } else {
    object->move_radius_ = 0.0f;
    if (move_radius != 0.0f) {
      object->move_radius_ = move_radius;
      radius_entries_.push_back(entry);
      entry->move_mode |= OM_RADIUS;
    } else {
      UpdateDynamic(entry);
      plain_entries_.push_back(entry);
    }
  }
  const float fade = TopMaster()->fade_range_;
  object->depth_fade_range_ = fade;
  object->SetDepthFading(fade > 0.0f);
  object->CalculateBBox(true, false);
  object->UpdateWorldMatrix(false);
  object->UpdateWorldBounds(true);
  if (focus_object_ == object) focus_object_ = nullptr;
  return entry;
}

bool QEN_Scene::UpdateDynamic(SceneDynamicEntry* entry) {
  if (!entry) return true;
  QEN_SceneObj* object = entry->object;
  if (!(entry->move_mode & OM_RADIUS) && object->move_radius_ != 0.0f) return true;
  entry->current_list = nullptr;
  const Vec3 position(object->world.m[3][0], object->world.m[3][1], object->world.m[3][2]);
  const std::vector<SceneLink*>* cell = GetSubSceneGridCell(position);
  entry->sub_scene = cell && !cell->empty() ? cell->front() : nullptr;
  object->floor_region_ = FindFloorGroup(position);
  return true;
}

void QEN_Scene::RemoveDynamic(SceneDynamicEntry* entry) {
  if (!entry) return;
  if (entry->current_list) EraseEntry(*entry->current_list, entry);
  EraseEntry((entry->move_mode & OM_RADIUS) ? radius_entries_ : plain_entries_, entry);
  if (entry->object && entry->object->dynamic_entry_ == entry) entry->object->dynamic_entry_ = nullptr;
  delete entry;
}

void QEN_Scene::FreeDynamicEntries() {
  for (auto* list : {&plain_entries_, &radius_entries_}) {
    for (SceneDynamicEntry* entry : *list) delete entry;
    std::vector<SceneDynamicEntry*>().swap(*list);
  }
  if (QEN_Scene* master = GetMaster()) {
    for (SceneDynamicEntry* entry : master->plain_entries_) {
      if (entry->sub_scene != link_) continue;
      entry->current_list = nullptr;
      entry->sub_scene = nullptr;
    }
  }
  std::vector<QEN_SceneObj*>().swap(static_list_);
}

// --- Collision cells

void QEN_Scene::WriteCollisionCells(QEN_SceneObj* object, uint8_t value) {
  const Vec3 half(cell_size_.x * 0.5f, cell_size_.y * 0.5f, 0.0f);
  const size_t n = std::min(object->dummy_boxes_.size(), object->dummy_pointers_.size());
  for (size_t i = 0; i < n; ++i) {
    const QEN_MeshDummy* dummy = object->dummy_pointers_[i];
    if (!dummy || dummy->collision == 0) continue;
    const BoundingBox& box = object->dummy_boxes_[i];
    int32_t range[4];
    CellRange(box.min, box.max, range);
    for (int32_t r = range[2]; r <= range[3]; ++r) {
      for (int32_t c = range[0]; c <= range[1]; ++c) {
        const Vec3 centre = GetCellCenter(c, r);
        Vec3 corners[8];
        GetBoxCorners(Vec3(centre.x - half.x, centre.y - half.y, box.min.z),
                      Vec3(centre.x + half.x, centre.y + half.y, box.max.z), corners);
        BoundingBox cell;
        BoundingBox::FromCorners(&cell, corners);
        if (BoundingBox::Intersects(cell, box)) SetCellCollision(c, r, value);
      }
    }
  }
}

void QEN_Scene::BlockCollisionCells(QEN_SceneObj* object) {
  if (object) WriteCollisionCells(object, object->collide_as_static_ && object->GetCollide() ? 1 : 0);
}

void QEN_Scene::ClearCollisionCells(QEN_SceneObj* object) {
  if (object) WriteCollisionCells(object, 0);
}

// The whole rectangle of cells under each face is blocked.
void QEN_Scene::ApplyFloorToCollisionMap(int32_t floor_id) {
  for (const FloorFace& face : floor_face_list_.faces) {
    if (face.floor_id != floor_id) continue;
    Vec3 mn(std::min({face.p0->x, face.p1->x, face.p2->x}), std::min({face.p0->y, face.p1->y, face.p2->y}), 0);
    Vec3 mx(std::max({face.p0->x, face.p1->x, face.p2->x}), std::max({face.p0->y, face.p1->y, face.p2->y}), 0);
    int32_t range[4];
    CellRange(mn, mx, range);
    for (int32_t r = range[2]; r <= range[3]; ++r)
      for (int32_t c = range[0]; c <= range[1]; ++c) SetCellCollision(c, r, 1);
  }
}

// --- Floor groups and sub-scenes

int32_t QEN_Scene::FindFloorGroup(const Vec3& point) const {
  for (size_t g = 0; g < floor_groups_.size(); ++g)
    if (PointInAABB(point, floor_groups_[g].min, floor_groups_[g].max)) return static_cast<int32_t>(g);
  return 0;
}

SceneLink* QEN_Scene::GetSubSceneFromPos(const Vec3& point) const {
  for (SceneLink* link : all_links_) {
    const QEN_Scene* sub = link->scene;
    if (sub && PointInAABB(point, sub->GetBMin(), sub->GetBMax())) return link;
  }
  return nullptr;
}

void QEN_Scene::SetLoadRadius(float radius) {
  load_radius_ = radius;
  const uint32_t now = host_ ? host_->GetTicks() : 0;
  for (SceneLink* link : all_links_) link->last_check = now - kSubSceneCheckMs;
}

void QEN_Scene::SetResourceLoadSyncMode(int32_t value) {
  if (QEN_Scene* master = GetMaster())
    master->SetResourceLoadSyncMode(value);
  else
    resource_load_sync_mode_ = value;
}
