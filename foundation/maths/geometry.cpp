// Planes, rays, segments, triangles and spheres.
#include "foundation/maths/geometry.h"

#include <cmath>
#include <initializer_list>

namespace {

float Component(const Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

Vec3 Difference(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vec3 Plus(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3 Times(const Vec3& v, float s) { return Vec3(v.x * s, v.y * s, v.z * s); }
Vec3 CrossOf(const Vec3& a, const Vec3& b) {
  Vec3 r;
  return *Vec3::Cross(&r, a, b);
}
Vec3 Unit(const Vec3& v) {
  Vec3 r;
  return *Vec3Normalize(&r, v);
}

// The two coordinates kept when the x, y or z axis is dropped.
constexpr int kProjectionAxes[3][2] = {{1, 2}, {0, 2}, {0, 1}};

}  // namespace

// ---- planes ----

void PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c, Vec3* normal, float* d) {
  Vec3 n = Unit(CrossOf(Difference(b, a), Difference(c, a)));
  if (normal) *normal = n;
  if (d) *d = -a.Dot(n);
}

bool PlaneFromPolygon(const Vec3* points, int count, Vec3* normal, float* d) {
  if (!points || count < 1) return false;
  Vec3 n;
  for (int i = 0; i < count; ++i) {
    const Vec3& cur = points[i];
    const Vec3& nxt = points[(i + 1) % count];
    n.x += (cur.y - nxt.y) * (cur.z + nxt.z);
    n.y += (cur.z - nxt.z) * (cur.x + nxt.x);
    n.z += (cur.x - nxt.x) * (cur.y + nxt.y);
  }
  n = Unit(Times(n, 0.5f));
  if (normal) *normal = n;
  if (d) *d = -n.Dot(points[0]);
  return true;
}

float PlaneDotCoord(const Vec3& n, const Vec3& p, float d) { return n.Dot(p) + d; }
bool PointOnPlane(const Vec3& n, const Vec3& p, float d) {
  return std::fabs(PlaneDotCoord(n, p, d)) <= 1e-6;
}
int PointSide(const Vec3& q, const Vec3& p, const Vec3& n) {
  float s = Difference(p, q).Dot(n);
  if (s < -0.001) return 1;
  if (s > 0.001) return -1;
  return 0;
}
Vec3* ClosestPointOnPlane(Vec3* out, const Vec3& n, float d, const Vec3& p) {
  *out = Difference(p, Times(n, (p.Dot(n) + d) / n.Dot(n)));
  return out;
}

bool ThreePlanes(const Plane& a, const Plane& b, const Plane& c, Vec3* out) {
  Vec3 bc = CrossOf(b.normal, c.normal);
  float det = a.normal.Dot(bc);
  if (std::fabs(det) <= 1e-6) {
    out->Set(0, 0, 0);
    return false;
  }
  Vec3 sum = Plus(Plus(Times(bc, a.d), Times(CrossOf(c.normal, a.normal), b.d)),
                  Times(CrossOf(a.normal, b.normal), c.d));
  *out = Times(sum, 1.0f / -det);
  return true;
}

bool SegmentPlane(const Vec3& p0, const Vec3& p1, const Vec3& n, float d, Vec3* out) {
  Vec3 dir = Difference(p1, p0);
  float e = n.Dot(dir);
  if (!(std::fabs(e) > 1e-6)) return false;
  float t = -(n.Dot(p0) + d) / e;
  if (!(t >= 0.0f && t <= 1.0f)) return false;
  *out = Plus(p0, Times(dir, t));
  return true;
}

bool RayPlane(const Vec3& origin, const Vec3& direction, const Vec3& q, const Vec3& n, float* t) {
  float e = n.Dot(direction);
  if (e == 0.0f) return false;
  *t = -(n.Dot(origin) - n.Dot(q)) / e;
  return true;
}

bool SpherePlane(const Vec3& centre, float radius, const Plane& plane, float* distance) {
  float dist = plane.normal.Dot(centre) + plane.d;
  if (distance) *distance = dist;
  return radius >= std::fabs(dist);
}

// ---- rays and triangles ----

// Möller–Trumbore, accepting either winding. NaN weights fail every test.
bool IntersectTri(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& origin,
                  const Vec3& direction, float* u, float* v, float* distance) {
  Vec3 e1 = Difference(v1, v0), e2 = Difference(v2, v0);
  Vec3 p = CrossOf(direction, e2);
  float det = e1.Dot(p);
  if (det == 0.0f) return false;
  float inv = 1.0f / det;
  Vec3 s = Difference(origin, v0);
  float uu = s.Dot(p) * inv;
  if (!(uu >= 0.0f && uu <= 1.0f)) return false;
  Vec3 q = CrossOf(s, e1);
  float vv = direction.Dot(q) * inv;
  if (!(vv >= 0.0f && uu + vv <= 1.0f)) return false;
  float t = e2.Dot(q) * inv;
  if (!(t >= 0.0f)) return false;
  if (u) *u = uu;
  if (v) *v = vv;
  if (distance) *distance = t;
  return true;
}

bool IntersectTriangle(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& origin,
                       const Vec3& direction, float* u, float* v, float* distance) {
  return IntersectTri(v0, v1, v2, origin, direction, u, v, distance);
}

bool RayTriangleHit(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& from,
                    const Vec3& to, Vec3* out) {
  float u, v, dist;
  if (!IntersectTri(v0, v1, v2, from, Unit(Difference(to, from)), &u, &v, &dist)) return false;
  *out = Plus(v0, Plus(Times(Difference(v1, v0), u), Times(Difference(v2, v0), v)));
  return true;
}

bool RayTriangleBary(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& origin,
                     const Vec3& direction, Vec3* point, float* u, float* v, float* t) {
  Vec3 n = Unit(CrossOf(Difference(v1, v0), Difference(v2, v1)));
  float d = -v0.Dot(n);
  float b = n.Dot(direction);
  if (!(std::fabs(b) >= 1e-6)) return false;
  float tt = -(n.Dot(origin) + d) / b;
  if (!(tt > 0.0f)) return false;
  if (t) *t = tt;
  Vec3 p = Plus(origin, Times(direction, tt));
  if (point) *point = p;

  float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  int dropped = ay > ax ? 1 : 0;
  if (az > (ax > ay ? ax : ay)) dropped = 2;
  int i = kProjectionAxes[dropped][0], j = kProjectionAxes[dropped][1];
  float u1 = Component(v1, i) - Component(v0, i), u2 = Component(v2, i) - Component(v0, i);
  float w1 = Component(v1, j) - Component(v0, j), w2 = Component(v2, j) - Component(v0, j);
  float pi = Component(p, i) - Component(v0, i), pj = Component(p, j) - Component(v0, j);

  float alpha, beta;
  if (std::fabs(u1) < 1e-6) {
    beta = pi / u2;
    if (!(beta >= 0.0f && beta <= 1.0f)) return false;
    alpha = (pj - beta * w2) / w1;
  } else {
    beta = (u1 * pj - w1 * pi) / (w2 * u1 - u2 * w1);
    if (!(beta >= 0.0f && beta <= 1.0f)) return false;
    alpha = (pi - beta * u2) / u1;
  }
  if (!(alpha >= 0.0f && alpha + beta <= 1.0f)) return false;
  if (u) *u = alpha;
  if (v) *v = beta;
  return true;
}

// ---- closest points ----

namespace {

bool TinyVector(const Vec3& v) {
  return std::fabs(v.x) < 1e-6 && std::fabs(v.y) < 1e-6 && std::fabs(v.z) < 1e-6;
}

}  // namespace

bool ClosestPointsOfLines(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4,
                          Vec3* a, Vec3* b) {
  Vec3 d43 = Difference(p4, p3), d21 = Difference(p2, p1);
  if (TinyVector(d43) || TinyVector(d21)) return false;
  Vec3 d13 = Difference(p1, p3);
  float d1343 = d13.Dot(d43), d4321 = d43.Dot(d21), d1321 = d13.Dot(d21);
  float d4343 = d43.Dot(d43), d2121 = d21.Dot(d21);
  float denom = d2121 * d4343 - d4321 * d4321;
  if (!(std::fabs(denom) >= 1e-6)) return false;
  float mua = (d1343 * d4321 - d1321 * d4343) / denom;
  float mub = (d1343 + mua * d4321) / d4343;
  *a = Plus(p1, Times(d21, mua));
  *b = Plus(p3, Times(d43, mub));
  return true;
}

bool ClosestPointOnSegment(const Vec3& a, const Vec3& b, const Vec3& p, Vec3* point, float* t) {
  Vec3 dir = Difference(b, a);
  float len = dir.Length();
  dir = Unit(dir);
  float along = dir.Dot(Difference(p, a));
  if (t) *t = along;
  Vec3 result;
  bool inside = false;
  if (along < 0.0f) {
    result = a;
  } else if (along > len) {
    result = b;
  } else {
    result = Plus(a, Times(dir, along));
    inside = true;
  }
  if (point) *point = result;
  return inside;
}

Vec3* ClosestPointOnTriangleEdges(Vec3* out, const Vec3& a, const Vec3& b, const Vec3& c,
                                  const Vec3& p) {
  const Vec3* edges[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
  Vec3 best;
  float best_dist = 0.0f;
  for (int e = 0; e < 3; ++e) {
    Vec3 q;
    ClosestPointOnSegment(*edges[e][0], *edges[e][1], p, &q, nullptr);
    float dist = DistanceSq(q, p);
    if (e == 0 || dist < best_dist) {
      best = q;
      best_dist = dist;
    }
  }
  *out = best;
  return out;
}

// ---- points in triangles ----

bool IsPointInTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  float det = a.Dot(CrossOf(b, c));
  if (!(std::fabs(det) >= 1e-6)) return false;
  float alpha = p.Dot(CrossOf(b, c)) / det;
  float beta = a.Dot(CrossOf(p, c)) / det;
  float gamma = a.Dot(CrossOf(b, p)) / det;
  auto unit = [](float k) { return k >= 0.0f && k <= 1.0f; };
  return unit(alpha) && unit(beta) && unit(gamma);
}

bool PointInTriangles(const Vec3& p, const Vec3* triangles, int count) {
  if (!triangles) return false;
  for (int i = 0; i < count; ++i) {
    const Vec3* t = triangles + 3 * static_cast<long>(i);
    if (IsPointInTriangle(p, t[0], t[1], t[2])) return true;
  }
  return false;
}

// Sign bits rather than comparisons: a negative zero counts as negative, so a
// point on the edge opposite a is outside and points on the other edges inside.
bool IsPointInTriangleBarycentric(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  Vec3 v0 = Difference(b, a), v1 = Difference(c, a), w = Difference(p, a);
  float d00 = v0.Dot(v0), d01 = v0.Dot(v1), d11 = v1.Dot(v1), d20 = w.Dot(v0), d21 = w.Dot(v1);
  float e = d21 * d00 - d20 * d01;
  float f = d20 * d11 - d21 * d01;
  float g = e + f - (d11 * d00 - d01 * d01);
  return !std::signbit(e) && !std::signbit(f) && std::signbit(g);
}

// ---- triangle against triangle ----

namespace {

enum class HalfTest { kSeparated, kMiss, kHit };

struct Triangle {
  const Vec3* v[3];
};

// P tested against triangle t projected on the axes i and j.
bool InsideProjected(const Triangle& t, int i, int j, const Vec3& p) {
  const Vec3 &a0 = *t.v[0], &a1 = *t.v[1], &a2 = *t.v[2];
  float u0 = Component(p, i) - Component(a0, i), u1 = Component(a1, i) - Component(a0, i);
  float u2 = Component(a2, i) - Component(a0, i);
  float w0 = Component(p, j) - Component(a0, j), w1 = Component(a1, j) - Component(a0, j);
  float w2 = Component(a2, j) - Component(a0, j);
  float alpha, beta;
  if (u1 != 0.0f) {
    beta = (w0 * u1 - w1 * u0) / (w2 * u1 - w1 * u2);
    alpha = (u0 - u2 * beta) / u1;
  } else {
    beta = u0 / u2;
    alpha = (w0 - w2 * beta) / w1;
  }
  return beta >= 0.0f && beta <= 1.0f && alpha >= 0.0f && alpha + beta <= 1.0f;
}

// The edges of `other` that cross `self`'s plane, tested against `self`.
HalfTest CrossEdgesOf(const Triangle& self, const Triangle& other, Vec3* out) {
  const Vec3 &a0 = *self.v[0], &a1 = *self.v[1], &a2 = *self.v[2];
  const Vec3 &b0 = *other.v[0], &b1 = *other.v[1], &b2 = *other.v[2];
  Vec3 na = Unit(CrossOf(Difference(a1, a0), Difference(a2, a0)));
  float da = -na.Dot(a0);
  float s0 = na.Dot(b0) + da, s1 = na.Dot(b1) + da, s2 = na.Dot(b2) + da;
  if (s0 * s1 > 0.0f && s2 * s1 > 0.0f) return HalfTest::kSeparated;

  const Vec3 *lone, *f, *d;
  if (s0 * s1 < 0.0f && s2 * s1 < 0.0f) {
    lone = &b1, f = &b2, d = &b0;
  } else if (s0 * s1 < 0.0f) {
    lone = &b0, f = &b1, d = &b2;
  } else {
    lone = &b2, f = &b0, d = &b1;
  }

  // For points on the other plane, nA + nB and dA + dB measure the distance
  // to self's plane, so these are the crossings of self's plane.
  Vec3 nb = Unit(CrossOf(Difference(b1, b0), Difference(b2, b0)));
  float db = -nb.Dot(b0);
  Vec3 n = Plus(na, nb);
  float d0 = da + db;

  float ax = std::fabs(na.x), ay = std::fabs(na.y), az = std::fabs(na.z);
  int dropped = (ax > ay && ax > az) ? 0 : (ay > az ? 1 : 2);
  int i = kProjectionAxes[dropped][0], j = kProjectionAxes[dropped][1];

  for (const Vec3* x : {f, d}) {
    Vec3 edge = Difference(*lone, *x);
    float tau = -(n.Dot(*x) + d0) / edge.Dot(n);
    Vec3 p = Plus(*x, Times(edge, tau));
    if (InsideProjected(self, i, j, p)) {
      *out = p;
      return HalfTest::kHit;
    }
  }
  return HalfTest::kMiss;
}

}  // namespace

bool TrianglesIntersect(const Vec3& a0, const Vec3& a1, const Vec3& a2, const Vec3& b0,
                        const Vec3& b1, const Vec3& b2, Vec3* out) {
  Triangle a{{&a0, &a1, &a2}}, b{{&b0, &b1, &b2}};
  HalfTest first = CrossEdgesOf(a, b, out);
  if (first != HalfTest::kMiss) return first == HalfTest::kHit;
  return CrossEdgesOf(b, a, out) == HalfTest::kHit;
}

float DistanceToLineXY(const Vec2& a, const Vec2& b, const Vec3& d) {
  return std::fabs((a.x - b.x) * d.y - (a.y - b.y) * d.x) / d.Length();
}

// ---- spheres ----

bool SpheresOverlap(const Vec3& c1, float r1, const Vec3& c2, float r2) {
  float r = r1 + r2;
  return r * r >= DistanceSq(c1, c2);
}
bool PointInSphere(const Vec3& p, const Vec3& c, float r) { return r >= Distance(p, c); }

bool RaySphere(const Vec3& origin, const Vec3& direction, const Vec3& centre, float radius,
               Vec3* point, float* t) {
  Vec3 p = Difference(centre, origin);
  float e = p.Length();
  float d = p.Dot(direction);
  float x = radius * radius - (e * e - d * d);
  if (x < 0.0f) return false;
  float tt = d - std::sqrt(x);
  if (point) *point = Plus(origin, Times(direction, tt));
  if (t) *t = tt;
  return true;
}

Vec3* EllipsoidNormal(Vec3* out, const Vec3& p, const Vec3& centre, const Vec3& radii) {
  Vec3 q = Difference(p, centre);
  Vec3 g(q.x / (radii.x * radii.x), q.y / (radii.y * radii.y), q.z / (radii.z * radii.z));
  return Vec3Normalize(out, g);
}
