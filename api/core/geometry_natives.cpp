// The containment, intersection, nearest-point, rotation and orientation
// natives. The geometry is the maths library's; these unpack the arguments,
// call it and pack the result.
#include "api/core/geometry_natives.h"

#include <cmath>

#include "api/core/native_args.h"
#include "foundation/maths/bezier.h"
#include "foundation/maths/bounding_box.h"
#include "foundation/maths/geometry.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/shapes_2d.h"
#include "foundation/maths/vector.h"

namespace geometry_natives {

using native_args::Float;
using native_args::Point;
using native_args::ReturnBool;
using native_args::ReturnBoolAndFloats;
using native_args::ReturnIntAndFloats;
using native_args::ReturnVec3;

namespace {

constexpr float kHalfPi = 1.5707964f;

// A rotated box from its centre, full size and quaternion (qx, qy, qz, qw)
// arguments starting at i.
BoundingBox RotatedBox(QEN_Array* a, int i) {
  Vec3 half(Float(a, i + 3) / 2.0f, Float(a, i + 4) / 2.0f, Float(a, i + 5) / 2.0f);
  Vec3 corners[8];
  GetBoxCorners(Vec3(-half.x, -half.y, -half.z), half, corners);
  Quaternion q(Float(a, i + 9), Float(a, i + 6), Float(a, i + 7), Float(a, i + 8));
  // Turned about its own centre, then moved there: translating first would
  // swing the centre about the origin too.
  Matrix m;
  Matrix::SetTranslationXYZ(0.0f, 0.0f, 0.0f, &m);
  Matrix::Rotate(q, &m);
  m.m[3][0] = Float(a, i);
  m.m[3][1] = Float(a, i + 1);
  m.m[3][2] = Float(a, i + 2);
  BoundingBox box;
  BoundingBox::FromTransformedCorners(&box, corners, m);
  return box;
}

Quaternion QuaternionArgument(QEN_Array* a) { return Quaternion(Float(a, 3), Float(a, 0), Float(a, 1), Float(a, 2)); }

}  // namespace

QEN_ScriptValue* PointInTriangle(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnBool(c, IsPointInTriangle(Point(a, 0), Point(a, 3), Point(a, 6), Point(a, 9)));
}

// Every z is 1, which ties the three coefficients to sum 1.
QEN_ScriptValue* PointInTriangle2D(QEN_Array* a, QEN_ScriptContext* c) {
  auto at = [a](int i) { return Vec3(Float(a, i), Float(a, i + 1), 1.0f); };
  return ReturnBool(c, IsPointInTriangle(at(0), at(2), at(4), at(6)));
}

QEN_ScriptValue* PointInRect(QEN_Array* a, QEN_ScriptContext* c) {
  float px = Float(a, 0), py = Float(a, 1), x = Float(a, 2), y = Float(a, 3);
  return ReturnBool(c, px >= x && py >= y && px < Float(a, 4) + x && py < Float(a, 5) + y);
}

// The corners are those of the rectangle's pixels, turned about the centre
// moved back by the pivot; the point is tested against the two halves.
QEN_ScriptValue* PointInORect(QEN_Array* a, QEN_ScriptContext* c) {
  float x = Float(a, 2), y = Float(a, 3), w = Float(a, 4), h = Float(a, 5), angle = Float(a, 6);
  float t = Float(a, 7) - w / 2.0f, u = Float(a, 8) - h / 2.0f;
  const Vec2 local[4] = {Vec2(t, u), Vec2(t + w - 1.0f, u), Vec2(t + w - 1.0f, u + h - 1.0f), Vec2(t, u + h - 1.0f)};
  Vec3 corner[4];
  for (int i = 0; i < 4; ++i) {
    Vec2 r;
    RotateVec2(&r, local[i], angle);
    corner[i] = Vec3(r.x + (x - t), r.y + (y - u), 0.0f);
  }
  Vec3 p(Float(a, 0), Float(a, 1), 0.0f);
  return ReturnBool(c, IsPointInTriangleBarycentric(p, corner[0], corner[1], corner[2]) ||
                           IsPointInTriangleBarycentric(p, corner[0], corner[2], corner[3]));
}

// The union's far edge is one past the last pixel that UnionRects gives.
QEN_ScriptValue* UnionRectWithRect(QEN_Array* a, QEN_ScriptContext* c) {
  Vec2 lo, hi;
  UnionRects(Float(a, 0), Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4), Float(a, 5), Float(a, 6), Float(a, 7),
             &lo, &hi);
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) ScriptList_SetValueFloat4(lo.x, lo.y, hi.x + 1.0f - lo.x, hi.y + 1.0f - lo.y, v, c);
  return v;
}

QEN_ScriptValue* IntersectRectWithRect(QEN_Array* a, QEN_ScriptContext* c) {
  float r[4];
  if (!IntersectRectsCore(Float(a, 0), Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4), Float(a, 5), Float(a, 6),
                          Float(a, 7), &r[0], &r[1], &r[2], &r[3])) {
    return ReturnIntAndFloats(c, 0, nullptr, 0);
  }
  return ReturnIntAndFloats(c, 1, r, 4);
}

QEN_ScriptValue* IntersectORectWithORect(QEN_Array* a, QEN_ScriptContext* c) {
  float f[14];
  for (int i = 0; i < 14; ++i) f[i] = Float(a, i);
  bool hit =
      IntersectOrientedRects(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13]);
  return ReturnIntAndFloats(c, hit ? 1 : 0, nullptr, 0);
}

// Nothing is computed for the points after a 0: they read as 0.
QEN_ScriptValue* IntersectLineWithLine(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 pa, pb;
  bool found = ClosestPointsOfLines(Point(a, 0), Point(a, 3), Point(a, 6), Point(a, 9), &pa, &pb);
  const float r[6] = {pa.x, pa.y, pa.z, pb.x, pb.y, pb.z};
  const float none[6] = {};
  return ReturnIntAndFloats(c, found ? 1 : 0, found ? r : none, 6);
}

QEN_ScriptValue* IntersectLine2DWithCircle(QEN_Array* a, QEN_ScriptContext* c) {
  Vec2 hit;
  bool found = SegmentCircle2D(Vec2(Float(a, 0), Float(a, 1)), Vec2(Float(a, 2), Float(a, 3)),
                               Vec2(Float(a, 4), Float(a, 5)), Float(a, 6), &hit);
  const float r[2] = {found ? hit.x : 0.0f, found ? hit.y : 0.0f};
  return ReturnIntAndFloats(c, found ? 1 : 0, r, 2);
}

QEN_ScriptValue* IntersectLine2DWithLine2D(QEN_Array* a, QEN_ScriptContext* c) {
  Vec2 hit;
  int code = IntersectSegments2D(Vec2(Float(a, 0), Float(a, 1)), Vec2(Float(a, 2), Float(a, 3)),
                                 Vec2(Float(a, 4), Float(a, 5)), Vec2(Float(a, 6), Float(a, 7)), &hit);
  const float r[2] = {code == 1 ? hit.x : 0.0f, code == 1 ? hit.y : 0.0f};
  return ReturnIntAndFloats(c, code, r, 2);
}

// After a miss t and the point read as 0.
QEN_ScriptValue* IntersectRayWithSphere(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 p;
  float t = 0.0f;
  bool hit = RaySphere(Point(a, 0), Point(a, 3), Point(a, 6), Float(a, 9), &p, &t);
  const float r[4] = {hit ? t : 0.0f, hit ? p.x : 0.0f, hit ? p.y : 0.0f, hit ? p.z : 0.0f};
  return ReturnBoolAndFloats(c, hit, r, 4);
}

QEN_ScriptValue* IntersectRayWithPlane(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 origin = Point(a, 0), direction = Point(a, 3);
  float t = 0.0f;
  bool hit = RayPlane(origin, direction, Point(a, 6), Point(a, 9), &t);
  float r[4] = {};
  if (hit) {
    r[0] = t;
    r[1] = origin.x + t * direction.x;
    r[2] = origin.y + t * direction.y;
    r[3] = origin.z + t * direction.z;
  }
  return ReturnBoolAndFloats(c, hit, r, 4);
}

QEN_ScriptValue* IntersectSphereWithSphere(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 c1 = Point(a, 0), c2 = Point(a, 4);
  float r1 = Float(a, 3), r2 = Float(a, 7);
  const float d = Distance(c1, c2);
  return ReturnIntAndFloats(c, SpheresOverlap(c1, r1, c2, r2) ? 1 : 0, &d, 1);
}

QEN_ScriptValue* IntersectBoxWithBox(QEN_Array* a, QEN_ScriptContext* c) {
  BoundingBox b1 = RotatedBox(a, 0), b2 = RotatedBox(a, 10);
  return ReturnIntAndFloats(c, BoundingBox::Collide(b1, b2, nullptr, nullptr) ? 1 : 0, nullptr, 0);
}

QEN_ScriptValue* IntersectPointWithBox(QEN_Array* a, QEN_ScriptContext* c) {
  BoundingBox box = RotatedBox(a, 3);
  return ReturnIntAndFloats(c, PointInBoundingBox(Point(a, 0), box, nullptr) ? 1 : 0, nullptr, 0);
}

QEN_ScriptValue* RotateVectorX(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 out;
  return ReturnVec3(c, *RotateAroundX(&out, Point(a, 0), Float(a, 3)));
}

QEN_ScriptValue* RotateVectorY(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 out;
  return ReturnVec3(c, *RotateAroundY(&out, Point(a, 0), Float(a, 3)));
}

QEN_ScriptValue* RotateVectorZ(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 out;
  return ReturnVec3(c, *RotateAroundZ(&out, Point(a, 0), Float(a, 3)));
}

QEN_ScriptValue* RotateVectorAxis(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 out;
  return ReturnVec3(c, *RotateAroundAxis(&out, Point(a, 0), Point(a, 3), Float(a, 6)));
}

QEN_ScriptValue* YawPitchRollToQRotation(QEN_Array* a, QEN_ScriptContext* c) {
  Quaternion q;
  q.FromEulerAngles(Float(a, 0), Float(a, 1), Float(a, 2));
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) ScriptList_SetValueFloat4(q.x, q.y, q.z, q.w, v, c);
  return v;
}

QEN_ScriptValue* YawPitchRollToMatrix(QEN_Array* a, QEN_ScriptContext* c) {
  Quaternion q;
  q.FromEulerAngles(Float(a, 0), Float(a, 1), Float(a, 2));
  Matrix m;
  q.ToMatrix(&m);
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) ScriptList_SetValueMatrix(m, v, c);
  return v;
}

// Scripts expect the attitude to snap to a quarter turn from 0.449 of the
// squared length on, well before the usual pole test.
QEN_ScriptValue* QRotationToYawPitchRoll(QEN_Array* a, QEN_ScriptContext* c) {
  Quaternion q = QuaternionArgument(a);
  float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  float t = q.x * q.y + q.z * q.w;
  Vec3 out;
  if (t > 0.449f * n) {
    out = Vec3(0.0f, 2.0f * static_cast<float>(std::atan2(double(q.x), double(q.w))), kHalfPi);
  } else if (t < -0.449f * n) {
    out = Vec3(0.0f, -2.0f * static_cast<float>(std::atan2(double(q.x), double(q.w))), -kHalfPi);
  } else {
    q.ToEuler(&out);
  }
  return ReturnVec3(c, out);
}

QEN_ScriptValue* QRotationToAngleAxis(QEN_Array* a, QEN_ScriptContext* c) {
  float angle, x, y, z;
  QuaternionArgument(a).ToAxisAngle(&angle, &x, &y, &z);
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) ScriptList_SetValueFloat4(angle, x, y, z, v, c);
  return v;
}

QEN_ScriptValue* GetNearestPointOnLine(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 q;
  bool inside = ClosestPointOnSegment(Point(a, 0), Point(a, 3), Point(a, 6), &q, nullptr);
  const float r[3] = {q.x, q.y, q.z};
  return ReturnBoolAndFloats(c, inside, r, 3);
}

QEN_ScriptValue* GetNearestPointOnTriangle(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 q;
  ClosestPointOnTriangleEdges(&q, Point(a, 0), Point(a, 3), Point(a, 6), Point(a, 9));
  const float r[3] = {q.x, q.y, q.z};
  return ReturnBoolAndFloats(c, true, r, 3);
}

QEN_ScriptValue* GetNearestPointOnCurve(QEN_Array* a, QEN_ScriptContext* c) {
  auto at = [a](int i) { return Vec2(Float(a, i), Float(a, i + 1)); };
  Vec2 out;
  NearestPointOnCubic(&out, at(0), at(2), at(4), at(6), at(8));
  return native_args::ReturnVec2(c, out);
}

// The crossing of the line AB with the circle that lies nearer to A, found
// from the line's slope form once the segment is known to come close enough.
QEN_ScriptValue* GetNearestPointOnCircle(QEN_Array* a, QEN_ScriptContext* c) {
  float x1 = Float(a, 0), y1 = Float(a, 1), x2 = Float(a, 2), y2 = Float(a, 3);
  float cx = Float(a, 4), cy = Float(a, 5), radius = Float(a, 6);
  Vec3 q;
  ClosestPointOnSegment(Vec3(x1, y1, 0.0f), Vec3(x2, y2, 0.0f), Vec3(cx, cy, 0.0f), &q, nullptr);
  const float none[2] = {};
  if (Distance(q, Vec3(cx, cy, 0.0f)) > radius) return ReturnIntAndFloats(c, 0, none, 2);
  float run = x1 - x2;
  if (run == 0.0f) run = 1e-12f;
  float k = (y1 - y2) / run;
  float e = y1 - k * x1;
  float qa = k * k + 1.0f;
  float qb = 2.0f * k * e - 2.0f * k * cy - 2.0f * cx;
  float qc = cx * cx + cy * cy - radius * radius + e * e - 2.0f * e * cy;
  float root = std::sqrt(qb * qb - 4.0f * qa * qc);
  float xm = (-qb - root) / (2.0f * qa), xp = (-qb + root) / (2.0f * qa);
  float ym = k * xm + e, yp = k * xp + e;
  float dm = Distance2D(x1, y1, xm, ym), dp = Distance2D(x1, y1, xp, yp);
  const float r[2] = {dp < dm ? xp : xm, dp < dm ? yp : ym};
  return ReturnIntAndFloats(c, 1, r, 2);
}

QEN_ScriptValue* TangentPlaneNormalOfEllipsoid(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 out;
  return ReturnVec3(c, *EllipsoidNormal(&out, Point(a, 0), Point(a, 3), Point(a, 6)));
}

// The normal is taken as given, not normalised.
QEN_ScriptValue* ProjectPointOnToPlane(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 p = Point(a, 0), n = Point(a, 3);
  float s = n.Dot(p) + Float(a, 6);
  return ReturnVec3(c, Vec3(p.x - s * n.x, p.y - s * n.y, p.z - s * n.z));
}

}  // namespace geometry_natives
