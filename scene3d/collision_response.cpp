// Collide-and-slide in ellipsoid space: find the earliest contact of the swept
// unit sphere, stop just short of it, project what is left of the motion onto
// the sliding plane and go again, at most six levels deep.
#include "scene3d/collision_response.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/maths/bounding_box.h"
#include "foundation/maths/geometry.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene_obj.h"

namespace {

Vec3 CrAdd(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3 CrSub(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vec3 CrScale(const Vec3& v, float s) { return Vec3(v.x * s, v.y * s, v.z * s); }
Vec3 CrMul(const Vec3& a, const Vec3& b) { return Vec3(a.x * b.x, a.y * b.y, a.z * b.z); }
Vec3 CrDiv(const Vec3& a, const Vec3& b) { return Vec3(a.x / b.x, a.y / b.y, a.z / b.z); }
bool CrFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool MeshTriangleTest(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& reject_min, const Vec3& reject_max,
                      void* user) {
  auto* response = static_cast<CollisionResponse*>(user);
  if (response->TestTriangle(p0, p1, p2, reject_min, reject_max)) response->mesh_hit = 1;
  return false;  // every triangle of the mesh is offered
}

}  // namespace

bool GetLowestRoot(float a, float b, float c, float maximum, float* root) {
  if (a == 0.0f) return false;  // no motion along this test: no root to find
  const float d = b * b - 4.0f * a * c;
  if (!(d >= 0.0f)) return false;
  const float s = std::sqrt(d);
  float r1 = (-b - s) / (2.0f * a), r2 = (-b + s) / (2.0f * a);
  if (r1 > r2) std::swap(r1, r2);
  if (r1 > 0.0f && r1 < maximum) {
    *root = r1;
    return true;
  }
  if (r2 > 0.0f && r2 < maximum) {
    *root = r2;
    return true;
  }
  return false;
}

Vec3 CollisionResponse::Collide(const Vec3& position, const Vec3& velocity_in, const Vec3& gravity,
                                const Vec3& radii_in, const std::vector<QEN_SceneObj*>* objects,
                                const std::vector<const Vec3*>* triangles) {
  object_list = objects;
  triangle_list = triangles;
  return CollideAndSlide(position, velocity_in, gravity, radii_in);
}

Vec3 CollisionResponse::CollideAndSlide(const Vec3& position, const Vec3& velocity_in, const Vec3& gravity,
                                        const Vec3& radii_in) {
  sliding_normal = Vec3(0, 0, 0);
  remaining_velocity = Vec3(0, 0, 0);
  found = 0;
  radii = radii_in;
  // Script input: a body with no extent or a non-finite value does not move.
  const bool usable = CrFinite(position) && CrFinite(velocity_in) && CrFinite(gravity) && CrFinite(radii_in) &&
                      radii_in.x > 0.0f && radii_in.y > 0.0f && radii_in.z > 0.0f;
  if (!usable) return CrFinite(position) ? position : Vec3(0, 0, 0);
  depth = 0;
  Vec3 result = CollideWithWorld(CrDiv(position, radii), CrDiv(velocity_in, radii));
  if (gravity.Length() != 0.0f) {
    depth = 0;
    result = CollideWithWorld(result, CrDiv(gravity, radii));
  }
  return CrMul(result, radii);
}

Vec3 CollisionResponse::CollideWithWorld(const Vec3& base, const Vec3& v) {
  const float length = v.Length();
  // A motion of no length meets nothing (normalising it would divide by zero).
  if (depth < kMaxDepth && length > 0.0f) {
    velocity = v;
    normalized_velocity = CrScale(v, 1.0f / length);
    base_point = base;
    found = 0;
    const auto* objects = object_list;
    const auto* triangles = triangle_list;
    if (objects) {
      triangle_list = nullptr;
      for (QEN_SceneObj* object : *objects) {
        current_object = object;
        CheckObject();
      }
      triangle_list = triangles;
    }
    if (triangles) {
      object_list = nullptr;
      current_object = nullptr;
      CheckObject();
      object_list = objects;
    }
    if (found) {
      const Vec3 destination = CrAdd(base, v);
      Vec3 new_base = base;
      if (nearest_distance >= static_cast<double>(kVeryClose)) {
        // Stop just short of the contact along the motion's direction.
        const Vec3 m = CrScale(normalized_velocity, static_cast<float>(nearest_distance - kVeryClose));
        new_base = CrAdd(base, m);
        intersection_point = CrSub(intersection_point, CrScale(normalized_velocity, kVeryClose));
      }
      Vec3 n = CrSub(new_base, intersection_point);
      const float n_length = n.Length();
      if (!(n_length > 0.0f)) {
        remaining_velocity = Vec3(0, 0, 0);
        return new_base;
      }
      n = CrScale(n, 1.0f / n_length);
      sliding_normal = n;
      const Vec3 new_destination = CrSub(destination, CrScale(n, n.Dot(destination) - n.Dot(intersection_point)));
      const Vec3 new_velocity = CrSub(new_destination, intersection_point);
      if (new_velocity.Length() < kVeryClose) {
        remaining_velocity = Vec3(0, 0, 0);
        return new_base;
      }
      ++depth;
      return CollideWithWorld(new_base, new_velocity);
    }
  }
  remaining_velocity = CrMul(v, radii);
  return CrAdd(base, CrScale(v, velocity_scale));
}

bool CollisionResponse::CheckObject() {
  const float reach = 2.0f * velocity.Length();
  // The sphere is the unit one here: radii below 1 must not shrink the box.
  const Vec3 pad(reach + std::max(radii.x, 1.0f), reach + std::max(radii.y, 1.0f), reach + std::max(radii.z, 1.0f));
  reject_min_ = CrSub(base_point, pad);
  reject_max_ = CrAdd(base_point, pad);
  if (triangle_list) {
    const auto& list = *triangle_list;
    for (size_t i = 0; i + 2 < list.size(); i += 3)
      if (list[i] && list[i + 1] && list[i + 2]) TestTriangle(*list[i], *list[i + 1], *list[i + 2], reject_min_, reject_max_);
    return found;
  }
  QEN_SceneObj* object = current_object;
  if (!object) return found;
  QEN_Mesh* mesh = object->GetCurrentLodMesh();
  if (!mesh) return found;
  object->UpdateWorldBounds(false);
  if (mesh->GetCollisionDummyCount() != 0) {
    const int (*corners)[3] = BoxTriangleIndices();
    for (size_t i = 0; i < object->dummy_boxes_.size() && i < object->dummy_pointers_.size(); ++i) {
      const QEN_MeshDummy* dummy = object->dummy_pointers_[i];
      if (!dummy || dummy->collision == 0) continue;
      const Vec3* c = object->dummy_boxes_[i].corners;
      for (int t = 0; t < 12; ++t)
        TestTriangle(c[corners[t][0]], c[corners[t][1]], c[corners[t][2]], reject_min_, reject_max_);
    }
  } else {
    mesh_hit = 0;
    mesh->ForEachTriangle(object->world, reject_min_, reject_max_, MeshTriangleTest, this);
  }
  return found;
}

bool CollisionResponse::TestTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& reject_min,
                                     const Vec3& reject_max) {
  const Vec3 p[3] = {CrDiv(a, radii), CrDiv(b, radii), CrDiv(c, radii)};
  const Vec3 lo(std::min({p[0].x, p[1].x, p[2].x}), std::min({p[0].y, p[1].y, p[2].y}),
                std::min({p[0].z, p[1].z, p[2].z}));
  const Vec3 hi(std::max({p[0].x, p[1].x, p[2].x}), std::max({p[0].y, p[1].y, p[2].y}),
                std::max({p[0].z, p[1].z, p[2].z}));
  if (hi.x < reject_min.x || hi.y < reject_min.y || hi.z < reject_min.z) return false;
  if (lo.x > reject_max.x || lo.y > reject_max.y || lo.z > reject_max.z) return false;
  return CheckTriangle(p[0], p[1], p[2]);
}

bool CollisionResponse::CheckTriangle(const Vec3& p1, const Vec3& p2, const Vec3& p3) {
  Vec3 n;
  Vec3::Cross(&n, CrSub(p2, p1), CrSub(p3, p1));
  const float n_length = n.Length();
  // A triangle without area (or with a non-finite corner) has no plane.
  if (!(n_length > 0.0f) || !std::isfinite(n_length)) return false;
  n = CrScale(n, 1.0f / n_length);
  const float constant = -n.Dot(p1);
  if (n.Dot(normalized_velocity) > 0.0f) return false;  // faces away from the motion

  const float d = n.Dot(base_point) + constant;
  const float nv = n.Dot(velocity);
  float t = 1.0f;
  Vec3 contact;
  bool hit = false;
  if (nv == 0.0f) {
    if (std::fabs(d) >= 1.0f) return false;
  } else {
    double t0 = (-1.0 - static_cast<double>(d)) / nv, t1 = (1.0 - static_cast<double>(d)) / nv;
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > 1.0 || t1 < 0.0) return false;
    t0 = std::clamp(t0, 0.0, 1.0);
    const Vec3 plane_point = CrAdd(CrSub(base_point, n), CrScale(velocity, static_cast<float>(t0)));
    if (IsPointInTriangleBarycentric(plane_point, p1, p2, p3)) {
      hit = true;
      t = static_cast<float>(t0);
      contact = plane_point;
    }
  }
  if (!hit) {
    const float a = velocity.LengthSq();
    float r;
    for (const Vec3* p : {&p1, &p2, &p3}) {
      const float b = 2.0f * velocity.Dot(CrSub(base_point, *p));
      const float c = CrSub(*p, base_point).LengthSq() - 1.0f;
      if (GetLowestRoot(a, b, c, t, &r)) {
        t = r;
        contact = *p;
        hit = true;
      }
    }
    const Vec3* edges[3][2] = {{&p1, &p2}, {&p2, &p3}, {&p3, &p1}};
    for (const auto& edge : edges) {
      const Vec3& start = *edge[0];
      const Vec3 e = CrSub(*edge[1], start), w = CrSub(start, base_point);
      const float ee = e.LengthSq(), ev = e.Dot(velocity), ew = e.Dot(w);
      const float A = ee * -a + ev * ev;
      const float B = ee * (2.0f * velocity.Dot(w)) - 2.0f * ev * ew;
      const float C = ee * (1.0f - w.LengthSq()) + ew * ew;
      if (!GetLowestRoot(A, B, C, t, &r)) continue;
      const float f = (ev * r - ew) / ee;
      if (f < 0.0f || f > 1.0f) continue;
      t = r;
      contact = CrAdd(start, CrScale(e, f));
      hit = true;
    }
    if (!hit) return false;
  }
  const double distance = static_cast<double>(t) * velocity.Length();
  if (found && nearest_distance <= distance) return false;  // ties keep the earlier contact
  nearest_distance = distance;
  intersection_point = contact;
  found = 1;
  return true;
}
