// Stateless 3-D geometry for picking, collision and placement: planes, rays and
// segments against planes, triangles and spheres, closest points, and the
// triangle–triangle crossing test. Failures are a false result; optional
// outputs may be null.
#pragma once
#include <type_traits>

#include "foundation/maths/vector.h"

// n·p + d = 0 on the plane, > 0 in front of it. Four floats (n.x, n.y, n.z, d).
struct Plane {
  Vec3 normal;
  float d = 0;

  Plane() = default;
  Plane(float a, float b, float c, float d_) : normal(a, b, c), d(d_) {}
  Plane(const Vec3& n, float d_) : normal(n), d(d_) {}
};

static_assert(sizeof(Plane) == 16 && std::is_standard_layout_v<Plane>);

// normal = normalise((b − a) × (c − a)) and d = −(a·normal); either output may
// be null.
void PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c, Vec3* normal, float* d);
// Newell's normal of the closed polygon; false (nothing read or written) for a
// count below 1.
bool PlaneFromPolygon(const Vec3* points, int count, Vec3* normal, float* d);
float PlaneDotCoord(const Vec3& n, const Vec3& p, float d);
bool PointOnPlane(const Vec3& n, const Vec3& p, float d);
// 1 behind (beyond −0.001), −1 in front (beyond 0.001), 0 on the plane through q.
int PointSide(const Vec3& q, const Vec3& p, const Vec3& n);
Vec3* ClosestPointOnPlane(Vec3* out, const Vec3& n, float d, const Vec3& p);
bool ThreePlanes(const Plane& a, const Plane& b, const Plane& c, Vec3* out);
bool SegmentPlane(const Vec3& p0, const Vec3& p1, const Vec3& n, float d, Vec3* out);
bool RayPlane(const Vec3& origin, const Vec3& direction, const Vec3& q, const Vec3& n, float* t);
bool SpherePlane(const Vec3& centre, float radius, const Plane& plane, float* distance);

// The standard two-sided ray–triangle test: true when the ray from origin along
// direction meets the triangle at a distance ≥ 0, with the weights u (of v1)
// and v (of v2) and the distance in units of the direction's length.
bool IntersectTri(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& origin,
                  const Vec3& direction, float* u, float* v, float* distance);
bool IntersectTriangle(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& origin,
                       const Vec3& direction, float* u, float* v, float* distance);
// The ray from `from` towards `to` (not limited to the segment).
bool RayTriangleHit(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& from,
                    const Vec3& to, Vec3* out);
bool RayTriangleBary(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& origin,
                     const Vec3& direction, Vec3* point, float* u, float* v, float* t);

// Closest points of the infinite lines p1p2 and p3p4; outputs untouched when false.
bool ClosestPointsOfLines(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4,
                          Vec3* a, Vec3* b);
// t is a distance along a → b; false with the clamped end point outside it.
bool ClosestPointOnSegment(const Vec3& a, const Vec3& b, const Vec3& p, Vec3* point, float* t);
Vec3* ClosestPointOnTriangleEdges(Vec3* out, const Vec3& a, const Vec3& b, const Vec3& c,
                                  const Vec3& p);
// p = αA + βB + γC with each coefficient in [0, 1] (their sum is not tested).
bool IsPointInTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);
// count triangles of three consecutive points each; false for count ≤ 0.
bool PointInTriangles(const Vec3& p, const Vec3* triangles, int count);
bool IsPointInTriangleBarycentric(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);
bool TrianglesIntersect(const Vec3& a0, const Vec3& a1, const Vec3& a2, const Vec3& b0,
                        const Vec3& b1, const Vec3& b2, Vec3* out);
// Distance in the XY plane from a to the line through b along d; divided by the
// full 3-D length of d.
float DistanceToLineXY(const Vec2& a, const Vec2& b, const Vec3& d);

bool SpheresOverlap(const Vec3& c1, float r1, const Vec3& c2, float r2);
bool PointInSphere(const Vec3& p, const Vec3& c, float r);
// The nearer crossing (behind the origin when it starts inside).
bool RaySphere(const Vec3& origin, const Vec3& direction, const Vec3& centre, float radius,
               Vec3* point, float* t);
Vec3* EllipsoidNormal(Vec3* out, const Vec3& p, const Vec3& centre, const Vec3& radii);
