// Bounding boxes: construction, box and point tests, clipping and visibility.
#include "foundation/maths/bounding_box.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "foundation/maths/matrix.h"

namespace {

// Two triangles per face, faces in order; each winds outwards.
constexpr int kBoxTriangles[12][3] = {
    {4, 0, 1}, {1, 5, 4},  // minimum y
    {3, 2, 6}, {6, 7, 3},  // maximum y
    {0, 4, 6}, {6, 2, 0},  // minimum x
    {7, 5, 1}, {1, 3, 7},  // maximum x
    {5, 7, 6}, {6, 4, 5},  // maximum z
    {2, 3, 1}, {1, 0, 2},  // minimum z
};

constexpr int kBoxEdges[12][2] = {{0, 1}, {5, 4}, {2, 6}, {7, 3}, {4, 6}, {2, 0},
                                  {5, 1}, {7, 6}, {3, 1}, {3, 2}, {4, 0}, {7, 5}};

Vec3 Minus(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }

// (c[t1] − c[t0]) × (c[t2] − c[t0]), not normalised.
Vec3 TriangleNormal(const Vec3 c[8], const int t[3]) {
  Vec3 n;
  return *Vec3::Cross(&n, Minus(c[t[1]], c[t[0]]), Minus(c[t[2]], c[t[0]]));
}

// A value below the minimum replaces it; otherwise one above the maximum does.
void Grow(float v, float* lo, float* hi) {
  if (v < *lo)
    *lo = v;
  else if (v > *hi)
    *hi = v;
}

void GrowVec3(const Vec3& p, Vec3* lo, Vec3* hi) {
  Grow(p.x, &lo->x, &hi->x);
  Grow(p.y, &lo->y, &hi->y);
  Grow(p.z, &lo->z, &hi->z);
}

// An edge of `edges` (from its corner e0 towards e1) that crosses a face of
// `faces` within the edge's length.
bool EdgeCrossesFace(const BoundingBox& faces, const BoundingBox& edges, Vec3* point,
                     Vec3* normal) {
  const Vec3* fc = faces.corners;
  const Vec3* ec = edges.corners;
  for (const auto& e : kBoxEdges) {
    Vec3 d = Minus(ec[e[1]], ec[e[0]]), dir;
    float len = d.Length();
    Vec3Normalize(&dir, d);
    for (const auto& t : kBoxTriangles) {
      if (!RayTriangleHit(fc[t[0]], fc[t[1]], fc[t[2]], ec[e[0]], ec[e[1]], point)) continue;
      float s = dir.Dot(Minus(*point, ec[e[0]]));
      if (s >= 0.0f && s <= len) {
        *normal = TriangleNormal(fc, t);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

void GetBoxCorners(const Vec3& min, const Vec3& max, Vec3 out[8]) {
  for (int i = 0; i < 8; ++i)
    out[i].Set(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z);
}

BoundingBox* BoundingBox::FromCorners(BoundingBox* box, const Vec3 corners[8]) {
  Vec3 c[8];  // the input may be the box's own corners
  for (int i = 0; i < 8; ++i) c[i] = corners[i];
  for (int i = 0; i < 8; ++i) box->corners[i] = c[i];
  box->min = box->max = c[0];
  for (int i = 1; i < 8; ++i) GrowVec3(c[i], &box->min, &box->max);
  Vec3::Sub(&box->size, box->max, box->min);
  float largest = box->size.x;
  if (box->size.y > largest) largest = box->size.y;
  if (box->size.z > largest) largest = box->size.z;
  box->radius = 0.5f * largest;
  Midpoint(box->min, box->max, &box->centre);
  for (int f = 0; f < 6; ++f) {
    const int* t = kBoxTriangles[2 * f];
    Vec3 n = TriangleNormal(c, t);
    n.Normalize();
    box->planes[f] = Plane(n, -n.Dot(c[t[0]]));
  }
  return box;
}

BoundingBox* BoundingBox::FromTransformedCorners(BoundingBox* box, const Vec3 corners[8],
                                                 const Matrix& m) {
  Vec3 c[8];
  for (int i = 0; i < 8; ++i) m.TransformPoint(&c[i], corners[i]);
  return FromCorners(box, c);
}

bool BoundingBox::Collide(const BoundingBox& a, const BoundingBox& b, Vec3* point,
                          Vec3* normal) {
  Vec3 p = point ? *point : Vec3(), n;
  float r = a.radius + b.radius;
  if (r * r < DistanceSq(a.centre, b.centre)) return false;

  bool hit = false;
  for (int i = 0; i < 8 && !hit; ++i) {
    if (PointInBoxCorners(a.corners[i], b.corners, &n)) {
      p = a.corners[i];
      hit = true;
    } else if (PointInBoxCorners(b.corners[i], a.corners, &n)) {
      p = b.corners[i];
      hit = true;
    }
  }
  if (!hit) hit = EdgeCrossesFace(a, b, &p, &n) || EdgeCrossesFace(b, a, &p, &n);
  // A rejected edge hit still leaves its point in the output.
  if (point) *point = p;
  if (hit && normal) *normal = n;
  return hit;
}

bool BoundingBox::Intersects(const BoundingBox& a, const BoundingBox& b) {
  return Collide(a, b, nullptr, nullptr);
}

bool PointInBoxCorners(const Vec3& p, const Vec3 corners[8], Vec3* normal) {
  for (int f = 0; f < 6; ++f) {
    const int* t = kBoxTriangles[2 * f];
    Vec3 n = TriangleNormal(corners, t);
    if (normal) *normal = n;
    if (n.Dot(Minus(p, corners[t[0]])) >= 0.0f) return false;
  }
  return true;
}

bool PointInBoundingBox(const Vec3& p, const BoundingBox& box, Vec3* normal) {
  return PointInBoxCorners(p, box.corners, normal);
}

bool PointInAABB(const Vec3& p, const Vec3& min, const Vec3& max) {
  return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z &&
         p.z <= max.z;
}

bool NudgeIntoBox(const Vec3& p, float step, const BoundingBox& box, Vec3* out) {
  const Vec3 offsets[7] = {Vec3(0, 0, 0),     Vec3(step, 0, 0),  Vec3(-step, 0, 0),
                           Vec3(0, step, 0),  Vec3(0, -step, 0), Vec3(0, 0, step),
                           Vec3(0, 0, -step)};
  for (const Vec3& o : offsets) {
    Vec3::Add(out, p, o);
    if (PointInBoxCorners(*out, box.corners, nullptr)) return true;
  }
  return false;
}

void BoxTriangles(const Vec3 corners[8], Vec3 out[36]) {
  for (int t = 0; t < 12; ++t)
    for (int k = 0; k < 3; ++k) out[3 * t + k] = corners[kBoxTriangles[t][k]];
}

const int (*BoxTriangleIndices())[3] { return kBoxTriangles; }

namespace {

// One axis of the segment clip; false when the segment misses the slab.
bool ClipAxis(float a, float b, float lo, float hi, float* enter, float* exit) {
  if (a < b) {
    if (a > hi || b < lo) return false;
    *enter = a < lo ? (lo - a) / (b - a) : 0.0f;
    *exit = b <= hi ? 1.0f : (hi - a) / (b - a);
  } else {
    if (b > hi || a < lo) return false;
    *enter = a > hi ? (hi - a) / (b - a) : 0.0f;
    *exit = b >= lo ? 1.0f : (lo - a) / (b - a);
  }
  return true;
}

}  // namespace

bool SegmentBoxEntry(const Vec3& p0, const Vec3& p1, const Vec3& min, const Vec3& max, float* t) {
  const float a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z};
  const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
  float entry = 0.0f, exit = 1.0f;
  for (int i = 0; i < 3; ++i) {
    float enter_i, exit_i;
    if (!ClipAxis(a[i], b[i], lo[i], hi[i], &enter_i, &exit_i)) return false;
    if (enter_i > entry) entry = enter_i;
    if (exit_i < exit) exit = exit_i;
    if (entry > exit) return false;
  }
  if (t) *t = entry;
  return true;
}

bool BoxBoundProbe(const Vec3& min, const Vec3& max, const Vec3& origin, const Vec3& direction) {
  const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
  const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
  float near = -INFINITY, far = INFINITY;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.0f) {  // parallel to this slab: inside it or never
      if (!(o[i] >= lo[i] && o[i] <= hi[i])) return false;
      continue;
    }
    float t1 = (lo[i] - o[i]) / d[i], t2 = (hi[i] - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > near) near = t1;
    if (t2 < far) far = t2;
    if (!(near <= far)) return false;
  }
  return far >= 0.0f;
}

bool RayBoxProbe(const Vec3& from, const Vec3& to, const Vec3& min, const Vec3& max) {
  Vec3 dir;
  return BoxBoundProbe(min, max, from, *Direction(&dir, from, to));
}

namespace {

int ClipCode(const Matrix& m, const Vec3& corner) {
  Vec3 p;
  float w;
  m.TransformPointW(&p, corner, &w);
  int code = 0;
  if (p.x < -w) code |= 1;
  else if (p.x > w) code |= 2;
  if (p.y < -w) code |= 4;
  else if (p.y > w) code |= 8;
  if (p.z < 0.0f) code |= 16;
  else if (p.z > w) code |= 32;
  return code;
}

}  // namespace

bool CornersVisible(const Matrix& m, const Vec3 corners[8]) {
  int all = ~0;
  for (int i = 0; i < 8; ++i) all &= ClipCode(m, corners[i]);
  return all == 0;
}

bool AABBVisible(const Matrix& m, const Vec3& min, const Vec3& max) {
  Vec3 corners[8];
  GetBoxCorners(min, max, corners);
  return CornersVisible(m, corners);
}

bool CornersVisibleBy(const Vec3 corners[8], const Matrix& m) { return CornersVisible(m, corners); }

bool CornersInsidePlanes(const Plane planes[6], const Vec3 points[8]) {
  for (int f = 0; f < 6; ++f) {
    int behind = 0;
    for (int i = 0; i < 8; ++i)
      if (planes[f].normal.Dot(points[i]) + planes[f].d < 0.0f) ++behind;
    if (behind == 8) return false;
  }
  return true;
}

bool BoundsOfPoints(int count, const Vec3* points, Vec3* min, Vec3* max) {
  if (count < 1 || !points) {
    min->Set(0, 0, 0);
    max->Set(0, 0, 0);
    return false;
  }
  Vec3 lo = points[0], hi = points[0];
  for (int i = 1; i < count; ++i) GrowVec3(points[i], &lo, &hi);
  *min = lo;
  *max = hi;
  return true;
}

bool BoundsOfPoints2D(int count, const Vec2* points, Vec2* min, Vec2* max) {
  if (count < 1 || !points) {
    min->Set(0, 0);
    max->Set(0, 0);
    return false;
  }
  Vec2 lo = points[0], hi = points[0];
  for (int i = 1; i < count; ++i) {
    Grow(points[i].x, &lo.x, &hi.x);
    Grow(points[i].y, &lo.y, &hi.y);
  }
  *min = lo;
  *max = hi;
  return true;
}

void TriangleBounds(const Vec3& a, const Vec3& b, const Vec3& c, Vec3* min, Vec3* max) {
  Vec3 lo = a, hi = a;
  for (const Vec3* p : {&b, &c}) {
    if (p->x < lo.x) lo.x = p->x;
    if (p->x > hi.x) hi.x = p->x;
    if (p->y < lo.y) lo.y = p->y;
    if (p->y > hi.y) hi.y = p->y;
    if (p->z < lo.z) lo.z = p->z;
    if (p->z > hi.z) hi.z = p->z;
  }
  *min = lo;
  *max = hi;
}
