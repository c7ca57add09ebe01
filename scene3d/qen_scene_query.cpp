// The scene's questions about space: objects near a point, where a segment or
// a sphere first touches an object, the floor height under a point and where
// a ray meets the scene's floor. Results go to the caller and to hit_.
#include <algorithm>
#include <cmath>

#include "foundation/maths/bounding_box.h"
#include "foundation/maths/geometry.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene_callbacks.h"

namespace {

constexpr float kLowest = -3.4028235e38f;
constexpr float kFaceSlack = 0.001f;

// The floor query's running best: one for the engine, so floor queries stay
// on the game thread.
struct FloorCandidates {
  float best_height = kLowest;
  uint8_t found = 0;
  Vec3 point{0, 0, 3.4028235e38f};
  Vec3 normal{0, 0, 1};
  QEN_SceneObj* object = nullptr;
  uint8_t dynamic_hit = 0;
  int32_t floor_id = 0;
  float reference = 0.0f;
  float reach = 0.0f;
};
FloorCandidates g_floor;
int32_t g_visit_stamp = 1;

void ResetFloorCandidates(float reference, float reach) {
  g_floor = FloorCandidates();
  g_floor.reference = reference;
  g_floor.reach = reach;
}

// A higher candidate always raises the bar; it is taken only within reach.
void AddFloorCandidate(QEN_SceneObj* object, uint8_t dynamic_hit, int32_t floor_id, const Vec3& point,
                       const Vec3& normal) {
  if (!(point.z > g_floor.best_height)) return;
  g_floor.best_height = point.z;
  if (!(point.z <= g_floor.reference + g_floor.reach)) return;
  g_floor.found = 1;
  g_floor.point = point;
  g_floor.normal = normal;
  g_floor.object = object;
  g_floor.dynamic_hit = dynamic_hit;
  g_floor.floor_id = floor_id;
}

bool QryFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3 QryAdd(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }

Vec3 QryLerp(const Vec3& a, const Vec3& b, float t) {
  return Vec3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

Matrix QryMul(const Matrix& a, const Matrix& b) {
  Matrix out;
  Matrix::Multiply(&out, a, b);
  return out;
}

Vec3 QryDummyBoxMin(const QEN_MeshDummy* d) { return d->corners[0]; }
Vec3 QryDummyBoxMax(const QEN_MeshDummy* d) { return d->corners[7]; }

// Where the segment enters the box held in m's space: t along the segment and
// the world normal of the face it enters by. A start inside the box lies on
// no face: the normal is then the segment's reversed direction.
bool ClipSegmentInBox(const Matrix& m, const Vec3& min, const Vec3& max, const Vec3& start, const Vec3& end,
                      float* t, Vec3* normal) {
  Matrix inverse;
  Matrix::Inverse(&inverse, m);
  Vec3 a, b;
  inverse.TransformPoint(&a, start);
  inverse.TransformPoint(&b, end);
  if (!QryFinite(a) || !QryFinite(b) || !SegmentBoxEntry(a, b, min, max, t)) return false;
  const Vec3 local = QryLerp(a, b, *t);
  const struct {
    float at, face;
    Vec3 n;
  } faces[6] = {{local.x, max.x, Vec3(1, 0, 0)},  {local.x, min.x, Vec3(-1, 0, 0)}, {local.y, max.y, Vec3(0, 1, 0)},
                {local.y, min.y, Vec3(0, -1, 0)}, {local.z, max.z, Vec3(0, 0, 1)},  {local.z, min.z, Vec3(0, 0, -1)}};
  Vec3 n(0, 0, 0);
  const bool inside = *t == 0.0f && local.x > min.x && local.x < max.x && local.y > min.y && local.y < max.y &&
                      local.z > min.z && local.z < max.z;
  if (inside) {
    const Vec3 back(start.x - end.x, start.y - end.y, start.z - end.z);
    if (back.Length() > 0.0f) back.Normalized(&n);
    *normal = n;
    return true;
  }
  for (const auto& f : faces) {
    if (std::fabs(f.at - f.face) > kFaceSlack) continue;
    Vec3 w;
    m.TransformNormal(&w, f.n);
    if (w.Length() > 0.0f) w.Normalized(&n);
    break;
  }
  *normal = n;
  return true;
}

}  // namespace

bool SceneFloorTriangleCallback(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& from, const Vec3& to,
                                void* user) {
  Vec3 hit;
  if (!RayTriangleHit(p0, p1, p2, from, to, &hit)) return false;
  QEN_SceneObj* object = static_cast<QEN_SceneObj*>(user);
  AddFloorCandidate(object, 0, object ? object->floor_ : 0, hit, Vec3(0, 0, 1));
  return false;  // every triangle of the mesh is a candidate
}

// --- Radius queries

bool QEN_Scene::GetObjectsInRadius(const Vec3& point, float radius, std::vector<QEN_SceneObj*>* list,
                                   bool statics, bool dynamics, SceneObjectFilter filter, int32_t maximum) {
  if (!list) return false;
  if (!std::isnan(radius) && (radius < 0.0f || QryFinite(point)))
    RadiusWalk(point, radius, list, statics, dynamics, filter, &maximum);
  return !list->empty();
}

// True once the maximum count is used up.
bool QEN_Scene::RadiusWalk(const Vec3& point, float radius, std::vector<QEN_SceneObj*>* list, bool statics,
                           bool dynamics, SceneObjectFilter filter, int32_t* maximum) {
  const bool everywhere = radius < 0.0f;
  auto take = [&](QEN_SceneObj* object, const Vec3& centre, float reach) {
    if (object->IsDeleted() || !object->ScriptService().visible) return false;
    if (filter && !filter(object)) return false;
    if (!everywhere && !SpheresOverlap(point, radius, centre, reach)) return false;
    list->push_back(object);
    return *maximum > 0 && --*maximum == 0;
  };
  auto take_bounded = [&](QEN_SceneObj* object) {
    if (!everywhere) object->UpdateWorldBounds(false);
    return take(object, object->world_box_.centre, object->world_box_.radius);
  };

  if (statics) {
    const bool grid = !static_cells_.empty() && static_cells_.size() == size_t(static_columns_) * static_rows_;
    if (grid) {
      const Vec3 s = TopMaster()->grid_cell_size_;
      const Vec3 origin = GridOrigin();
      int64_t c = 0, r = 0, cr = static_columns_, rr = static_rows_;
      if (!everywhere) {
        c = std::clamp(SceneTruncToCell((point.x - origin.x) / s.x), 0, static_columns_ - 1);
        r = std::clamp(SceneTruncToCell((point.y - origin.y) / s.y), 0, static_rows_ - 1);
        cr = std::min<int64_t>(SceneTruncToCell(radius / s.x), static_columns_);
        rr = std::min<int64_t>(SceneTruncToCell(radius / s.y), static_rows_);
      }
      const int32_t stamp = g_visit_stamp;
      bool full = false;
      for (int64_t y = r - rr; y <= r + rr && y < static_rows_ && !full; ++y) {
        if (y < 0) continue;
        for (int64_t x = c - cr; x <= c + cr && x < static_columns_ && !full; ++x) {
          if (x < 0) continue;
          for (QEN_SceneObj* object : static_cells_[size_t(y) * static_columns_ + size_t(x)].objects) {
            if (object->visit_stamp_ == stamp) continue;
            object->visit_stamp_ = stamp;
            if ((full = take_bounded(object))) break;
          }
        }
      }
      ++g_visit_stamp;
      if (full) return true;
    } else {
      for (QEN_SceneObj* object : static_list_)
        if (take_bounded(object)) return true;
    }
  }
  if (dynamics) {
    for (SceneDynamicEntry* entry : plain_entries_)
      if (take_bounded(entry->object)) return true;
    for (SceneDynamicEntry* entry : radius_entries_)
      if (take(entry->object, entry->object->GetPosition(), entry->object->move_radius_)) return true;
  }
  for (SceneLink* link : active_links_) {
    if (!link->scene || !link->scene->IsReady()) continue;
    int32_t remaining = *maximum;  // each sub-scene may add up to the count left now
    link->scene->RadiusWalk(point, radius, list, statics, dynamics, filter, &remaining);
  }
  return false;
}

// --- Segments and spheres

// The first hit in list order, or the one nearest the origin (ties keep the
// earlier); its record is left in hit_.
template <typename Test>
bool QEN_Scene::PickHit(const std::vector<QEN_SceneObj*>& candidates, const Vec3& origin, Vec3* out, bool nearest,
                        Test test) {
  bool found = false;
  SceneHitRecord best;
  float best_distance = 0.0f;
  for (QEN_SceneObj* object : candidates) {
    if (!test(object)) continue;
    if (!nearest) {
      if (out) *out = hit_.point;
      return true;
    }
    const float d = DistanceSq(hit_.point, origin);
    if (!found || d < best_distance) best = hit_, best_distance = d;
    found = true;
  }
  if (!found) {
    hit_.object = nullptr;
    hit_.dummy = nullptr;
    return false;
  }
  hit_ = best;
  if (out) *out = best.point;
  return true;
}

bool QEN_Scene::SegmentDummyHits(QEN_SceneObj* object, const Vec3& start, const Vec3& end, Vec3* out,
                                 std::vector<SceneHitRecord>* hits) {
  const int32_t mask = floor_query_mask_;
  bool any = false;
  auto record = [&](const Matrix& m, const Vec3& min, const Vec3& max, QEN_MeshDummy* dummy, uint8_t dynamic_hit,
                    QEN_KinBone* bone) {
    float t;
    Vec3 normal;
    if (!ClipSegmentInBox(m, min, max, start, end, &t, &normal)) return false;
    const Vec3 point = QryLerp(start, end, t);
    if (out) *out = point;
    hit_.point = point;
    hit_.normal = normal;
    hit_.object = object;
    hit_.dummy = dummy;
    hit_.dynamic_hit = dynamic_hit;
    hit_.bone = bone;
    any = true;
    if (!hits) return true;
    SceneHitRecord entry;
    entry.point = point;
    entry.normal = normal;
    entry.object = object;
    entry.floor_id = hit_.floor_id;
    hits->push_back(entry);
    return false;
  };

  QEN_Mesh* mesh = object->GetCurrentLodMesh();
  if (!mesh) {
    record(object->world, object->box_[0], object->box_[7], nullptr, 0, nullptr);
    return any;
  }
  for (QEN_MeshDummy* dummy : mesh->dummies) {
    if (!(dummy->collision & mask)) continue;
    if (record(QryMul(dummy->matrix, object->world), QryDummyBoxMin(dummy), QryDummyBoxMax(dummy), dummy, 0,
               nullptr))
      return true;
  }
  if (!object->bone_matrices_ || mesh->boneDummies.empty()) return any;
  QEN_Kinematic* kinematic = object->GetKinematic();
  for (size_t bone = 0; bone < mesh->boneDummies.size() && bone < object->bone_count_; ++bone) {
    QEN_KinBone* record_bone = kinematic && bone < kinematic->bones.size() ? &kinematic->bones[bone] : nullptr;
    const Matrix bone_world = QryMul(object->bone_matrices_[bone], object->world);
    for (QEN_MeshDummy* dummy : mesh->boneDummies[bone]) {
      if (!(dummy->collision & mask)) continue;
      if (record(QryMul(dummy->matrix, bone_world), QryDummyBoxMin(dummy), QryDummyBoxMax(dummy), dummy, 1,
                 record_bone))
        return true;
    }
  }
  return any;
}

bool QEN_Scene::TestSegmentObject(QEN_SceneObj* object, const Vec3& start, const Vec3& end, Vec3* out,
                                  std::vector<SceneHitRecord>* hits) {
  hit_.object = nullptr;
  hit_.dummy = nullptr;
  if (!object || !object->GetCollide() || !(object->collide_flags_ & floor_query_mask_)) return false;
  if (!QryFinite(start) || !QryFinite(end)) return false;
  object->UpdateWorldBounds(false);
  if (SegmentDummyHits(object, start, end, out, hits) && !hits) return true;
  {
    CriticalSectionLock guard(object->children_lock_);
    for (QEN_Actor* actor : object->children_) {
      auto* child = dynamic_cast<QEN_SceneObj*>(actor);
      if (child && TestSegmentObject(child, start, end, out, hits)) return true;
    }
  }
  return hits && !hits->empty();
}

bool QEN_Scene::TestSphereObject(QEN_SceneObj* object, const Vec3& centre, float radius, Vec3* out) {
  hit_.object = nullptr;
  hit_.dummy = nullptr;
  if (!object || !object->GetCollide() || !(object->collide_flags_ & floor_query_mask_)) return false;
  if (!QryFinite(centre) || !std::isfinite(radius)) return false;
  object->UpdateWorldBounds(false);
  auto record = [&](QEN_MeshDummy* dummy) {
    hit_.point = centre;
    hit_.normal = Vec3(0, 0, 0);
    hit_.object = object;
    hit_.dummy = dummy;
    hit_.dynamic_hit = 0;
    hit_.bone = nullptr;
    return true;
  };
  if (!object->GetCurrentLodMesh()) {
    if (SpheresOverlap(centre, radius, object->world_box_.centre, object->world_box_.radius)) {
      if (out) *out = centre;
      return record(nullptr);
    }
  } else {
    for (size_t i = 0; i < object->dummy_boxes_.size() && i < object->dummy_pointers_.size(); ++i) {
      QEN_MeshDummy* dummy = object->dummy_pointers_[i];
      if (!dummy || !(dummy->collision & floor_query_mask_)) continue;
      Vec3 probe;
      if (!NudgeIntoBox(centre, radius, object->dummy_boxes_[i], &probe)) continue;
      if (out) *out = probe;
      return record(dummy);
    }
  }
  CriticalSectionLock guard(object->children_lock_);
  for (QEN_Actor* actor : object->children_) {
    auto* child = dynamic_cast<QEN_SceneObj*>(actor);
    if (child && TestSphereObject(child, centre, radius, out)) return true;
  }
  return false;
}

bool QEN_Scene::SegmentQuery(const Vec3& start, const Vec3& end, Vec3* out, bool statics, bool dynamics,
                             bool nearest) {
  hit_.object = nullptr;
  hit_.dummy = nullptr;
  if (!QryFinite(start) || !QryFinite(end)) return false;
  std::vector<QEN_SceneObj*> candidates;
  const float radius = std::max(Distance(start, end), cell_size_.x);
  GetObjectsInRadius(start, radius, &candidates, statics, dynamics, SceneFilter_CollideWithMask, 0);
  return PickHit(candidates, start, out, nearest,
                 [&](QEN_SceneObj* object) { return TestSegmentObject(object, start, end, nullptr, nullptr); });
}

bool QEN_Scene::SphereQuery(const Vec3& centre, float radius, Vec3* out, bool statics, bool dynamics,
                            bool nearest) {
  hit_.object = nullptr;
  hit_.dummy = nullptr;
  if (!QryFinite(centre) || !std::isfinite(radius)) return false;
  std::vector<QEN_SceneObj*> candidates;
  GetObjectsInRadius(centre, std::max(radius, cell_size_.x), &candidates, statics, dynamics, nullptr, 0);
  return PickHit(candidates, centre, out, nearest,
                 [&](QEN_SceneObj* object) { return TestSphereObject(object, centre, radius, nullptr); });
}

bool QEN_Scene::GetSegmentHits(const Vec3& start, const Vec3& end, bool statics, bool dynamics,
                               std::vector<SceneHitRecord>* list) {
  if (!list) return false;
  hit_.object = nullptr;
  hit_.dummy = nullptr;
  if (!QryFinite(start) || !QryFinite(end)) return false;
  std::vector<QEN_SceneObj*> candidates;
  const float radius = std::max(Distance(start, end), cell_size_.x);
  GetObjectsInRadius(start, radius, &candidates, statics, dynamics, SceneFilter_CollideWithMask, 0);
  for (QEN_SceneObj* object : candidates) TestSegmentObject(object, start, end, nullptr, list);
  return !list->empty();
}

// --- Floors

void QEN_Scene::InsertFloorHit(std::vector<SceneFloorHit>* list, const SceneFloorHit& hit) {
  if (!list) return;
  auto at = std::find_if(list->begin(), list->end(), [&](const SceneFloorHit& e) { return e.point.z < hit.point.z; });
  list->insert(at, hit);
}

// The floor dummies of the object's mesh (or those on its bones): the
// vertical segment clipped against each box; the height is the dummy's own
// height in the object, not the box top.
bool QEN_Scene::FloorDummyCandidates(QEN_SceneObj* object, const Vec3& point, float h, uint8_t dynamic_hit,
                                     bool bones, std::vector<SceneFloorHit>* list) {
  QEN_Mesh* mesh = object->GetCurrentLodMesh();
  if (!mesh) return false;
  const Vec3 low(point.x, point.y, point.z - h), high(point.x, point.y, point.z + h);
  bool any = false;
  auto test = [&](const QEN_MeshDummy* dummy, const Matrix& m) {
    float t;
    Vec3 unused;
    if (!dummy->floor || !ClipSegmentInBox(m, QryDummyBoxMin(dummy), QryDummyBoxMax(dummy), low, high, &t, &unused))
      return;
    Vec3 hit = QryLerp(low, high, t);
    hit.z = dummy->matrix.m[3][2] + object->GetPosition().z;
    any = true;
    if (list) {
      SceneFloorHit entry;
      entry.point = hit;
      entry.normal = Vec3(0, 0, 1);
      entry.floor_id = object->floor_;
      InsertFloorHit(list, entry);
    } else {
      AddFloorCandidate(object, dynamic_hit, object->floor_, hit, Vec3(0, 0, 1));
    }
  };
  if (!bones) {
    for (const QEN_MeshDummy* dummy : mesh->dummies) test(dummy, QryMul(dummy->matrix, object->world));
    return any;
  }
  if (!object->bone_matrices_) return any;
  for (size_t bone = 0; bone < mesh->boneDummies.size() && bone < object->bone_count_; ++bone) {
    const Matrix bone_world = QryMul(object->bone_matrices_[bone], object->world);
    for (const QEN_MeshDummy* dummy : mesh->boneDummies[bone]) test(dummy, QryMul(dummy->matrix, bone_world));
  }
  return any;
}

bool QEN_Scene::GetFloorZ(const Vec3& point, float h, Vec3* out_point, Vec3* out_normal, bool faces, bool objects,
                          bool first) {
  if (QEN_Scene* master = GetMaster()) return master->GetFloorZ(point, h, out_point, out_normal, faces, objects, first);
  auto miss = [&] {
    hit_.object = nullptr;
    hit_.dynamic_hit = 0;
    hit_.floor_id = 0;
    hit_.dummy = nullptr;
    hit_.bone = nullptr;
    return false;
  };
  if (!QryFinite(point) || !std::isfinite(h)) return miss();
  int32_t column, row;
  GetCellIndex(point, &column, &row);
  std::vector<FloorFace*>* cell = GetCellFloorFaces(column, row);
  if (!cell) return miss();
  ResetFloorCandidates(point.z, h);
  const Vec3 low(point.x, point.y, point.z - h), high(point.x, point.y, point.z + h);
  bool done = false;
  if (faces) {
    for (const FloorFace* face : *cell) {
      Vec3 hit;
      if (!RayTriangleHit(*face->p0, *face->p1, *face->p2, low, high, &hit)) continue;
      AddFloorCandidate(nullptr, 0, face->floor_id, hit, face->normal);
      if (first && g_floor.found) {
        done = true;
        break;
      }
    }
  }
  if (objects && !done) {
    std::vector<QEN_SceneObj*> candidates;
    GetObjectsInRadius(point, (cell_size_.x + cell_size_.y) * 0.5f, &candidates, true, true, SceneFilter_FloorMesh,
                       0);
    for (QEN_SceneObj* object : candidates) {
      if (object->IsStatic()) {
        // Without a floor dummy hit the object's mesh itself is the floor.
        if (!FloorDummyCandidates(object, point, h, 0, false, nullptr))
          if (QEN_Mesh* mesh = object->GetCurrentLodMesh())
            mesh->ForEachTriangle(object->world, low, high, SceneFloorTriangleCallback, object);
      } else if (object->dynamic_entry_) {
        if (object->move_radius_ != 0.0f && Distance(point, object->GetPosition()) > object->move_radius_) continue;
        GetObjectFloorHits(object, point, h, nullptr);
      }
    }
  }
  if (!g_floor.found) return miss();
  return TakeFloorResult(out_point, out_normal);
}

void QEN_Scene::GetObjectFloorHits(QEN_SceneObj* object, const Vec3& point, float h,
                                   std::vector<SceneFloorHit>* list) {
  if (!object || object == g_floor.object || !object->GetCurrentLodMesh() || object->floor_ == 0) return;
  if (!QryFinite(point) || !std::isfinite(h)) return;
  const Vec3 high(point.x, point.y, point.z + h), low(point.x, point.y, point.z - h);
  if (const FloorFaceList* faces = object->floor_faces_) {
    const Vec3 at = object->GetPosition();
    for (const FloorFace& face : faces->faces) {
      if (!face.p0 || !face.p1 || !face.p2) continue;
      Vec3 hit;
      if (!RayTriangleHit(QryAdd(*face.p0, at), QryAdd(*face.p1, at), QryAdd(*face.p2, at), high, low, &hit)) continue;
      if (!list) {
        AddFloorCandidate(object, 1, object->floor_, hit, Vec3(0, 0, 1));
        continue;
      }
      SceneFloorHit entry;
      entry.point = hit;
      entry.normal = face.normal;
      entry.floor_id = object->floor_ < 0 ? face.floor_id : object->floor_;
      InsertFloorHit(list, entry);
    }
  }
  FloorDummyCandidates(object, point, h, 1, false, list);
  FloorDummyCandidates(object, point, h, 1, true, list);
}

// The accepted floor candidate becomes the caller's answer and the hit record.
bool QEN_Scene::TakeFloorResult(Vec3* out_point, Vec3* out_normal) {
  if (out_point) *out_point = g_floor.point;
  if (out_normal) *out_normal = g_floor.normal;
  hit_.point = g_floor.point;
  hit_.normal = g_floor.normal;
  hit_.object = g_floor.object;
  hit_.dynamic_hit = g_floor.dynamic_hit;
  hit_.floor_id = g_floor.floor_id;
  hit_.dummy = nullptr;
  hit_.bone = nullptr;
  return true;
}

// --- Rays against the floor

bool QEN_Scene::GetFaceListHit(const FloorFaceList& list, const Vec3& start, const Vec3& end, Vec3* out_point,
                               Vec3* out_normal) {
  ResetFloorCandidates(0.0f, std::max(start.z, end.z));
  const float length = Distance(start, end);
  if (length > 0.0f) {
    const Vec3 direction((end.x - start.x) / length, (end.y - start.y) / length, (end.z - start.z) / length);
    for (const FloorFace& face : list.faces) {
      if (!face.p0 || !face.p1 || !face.p2) continue;
      float u, v, distance;
      if (!IntersectTri(*face.p0, *face.p1, *face.p2, start, direction, &u, &v, &distance) || distance > length)
        continue;
      const Vec3& a = *face.p0;
      const Vec3 point(a.x + (face.p1->x - a.x) * u + (face.p2->x - a.x) * v,
                       a.y + (face.p1->y - a.y) * u + (face.p2->y - a.y) * v,
                       a.z + (face.p1->z - a.z) * u + (face.p2->z - a.z) * v);
      if (out_point) *out_point = point;
      AddFloorCandidate(nullptr, 0, face.floor_id, point, face.normal);
      if (g_floor.found) break;
    }
  }
  if (!g_floor.found) {
    hit_.object = nullptr;
    hit_.dynamic_hit = 0;
    return false;
  }
  return TakeFloorResult(out_point, out_normal);
}

bool QEN_Scene::GetRayCollision(const Vec3& start, const Vec3& end, Vec3* out_point, Vec3* out_normal) {
  if (QEN_Scene* master = GetMaster()) return master->GetRayCollision(start, end, out_point, out_normal);
  hit_.object = nullptr;
  hit_.dynamic_hit = 0;
  if (!QryFinite(start) || !QryFinite(end)) return false;
  if (GetFaceListHit(floor_face_list_, start, end, out_point, out_normal)) return true;
  for (SceneLink* link : active_links_) {
    QEN_Scene* sub = link->scene;
    if (!sub || !sub->IsReady()) continue;
    Vec3 a, b;
    sub->global_transform_.TransformPoint(&a, sub->bounds_min_);
    sub->global_transform_.TransformPoint(&b, sub->bounds_max_);
    const Vec3 min(std::min(a.x, b.x), std::min(a.y, b.y), -1000000.0f);
    const Vec3 max(std::max(a.x, b.x), std::max(a.y, b.y), 1000000.0f);
    float t;
    if (!SegmentBoxEntry(start, end, min, max, &t)) continue;
    if (GetFaceListHit(sub->floor_face_list_, start, end, out_point, out_normal)) return true;
  }
  std::vector<QEN_SceneObj*> candidates;
  const Vec3 middle((start.x + end.x) * 0.5f, (start.y + end.y) * 0.5f, (start.z + end.z) * 0.5f);
  GetObjectsInRadius(middle, Distance(start, end) * 0.5f, &candidates, true, false, SceneFilter_VisibleFloor, 0);
  for (QEN_SceneObj* object : candidates)
    if (object->floor_faces_ && GetFaceListHit(*object->floor_faces_, start, end, out_point, out_normal)) return true;
  hit_.object = nullptr;
  hit_.dynamic_hit = 0;
  return false;
}
