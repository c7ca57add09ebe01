// The point and vector natives. Every coordinate arrives as its own float
// argument; vectors go back as lists of floats in component order.
#include "api/core/point_natives.h"

#include "api/core/native_args.h"
#include "foundation/maths/matrix.h"
#include "foundation/maths/scalar_helpers.h"
#include "foundation/maths/vector.h"
#include "render/render.h"

namespace point_natives {

using native_args::Float;
using native_args::Point;
using native_args::ReturnFloat;
using native_args::ReturnVec3;

namespace {

// The vectors with one axis set to 0, normalised, as the signed angle about
// that axis expects them.
Vec3 Flattened(const Vec3& v, int axis) {
  Vec3 out(axis == 0 ? 0.0f : v.x, axis == 1 ? 0.0f : v.y, axis == 2 ? 0.0f : v.z);
  out.Normalize();
  return out;
}

}  // namespace

QEN_ScriptValue* IncreaseValue(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnFloat(c, StepTowards(Float(a, 0), Float(a, 1), Float(a, 2)));
}

QEN_ScriptValue* IncreaseValueWithInertia(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnFloat(c, EaseTowards(Float(a, 0), Float(a, 1), Float(a, 2)));
}

QEN_ScriptValue* IncreaseAngle(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnFloat(c, StepAngleTowards(Float(a, 0), Float(a, 1), Float(a, 2)));
}

QEN_ScriptValue* IncreaseAngleWithInertia(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnFloat(c, EaseAngleTowards(Float(a, 0), Float(a, 1), Float(a, 2)));
}

QEN_ScriptValue* PointDistance(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnFloat(c, Distance(Point(a, 0), Point(a, 3)));
}

QEN_ScriptValue* PointDistance2D(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 p1(Float(a, 0), Float(a, 1), 0.0f), p2(Float(a, 2), Float(a, 3), 0.0f);
  return ReturnFloat(c, DistanceXY(p1, p2));
}

QEN_ScriptValue* PointAdd(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 out;
  return ReturnVec3(c, *Vec3::Add(&out, Point(a, 0), Point(a, 3)));
}

QEN_ScriptValue* PointSub(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 out;
  return ReturnVec3(c, *Vec3::Sub(&out, Point(a, 0), Point(a, 3)));
}

QEN_ScriptValue* PointMul(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 p1 = Point(a, 0), p2 = Point(a, 3);
  return ReturnVec3(c, Vec3(p1.x * p2.x, p1.y * p2.y, p1.z * p2.z));
}

QEN_ScriptValue* PointDiv(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 out;
  return ReturnVec3(c, *Vec3::DivComponents(&out, Point(a, 0), Point(a, 3)));
}

QEN_ScriptValue* PointDot(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnFloat(c, Vec3::Dot(Point(a, 0), Point(a, 3)));
}

QEN_ScriptValue* PointCross(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 out;
  return ReturnVec3(c, *Vec3::Cross(&out, Point(a, 0), Point(a, 3)));
}

QEN_ScriptValue* PointScale(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 out;
  return ReturnVec3(c, *Vec3::ScalarMul(&out, Float(a, 3), Point(a, 0)));
}

QEN_ScriptValue* PointNormalize(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 p = Point(a, 0);
  return ReturnVec3(c, *p.Normalize());
}

QEN_ScriptValue* PointLength(QEN_Array* a, QEN_ScriptContext* c) { return ReturnFloat(c, Point(a, 0).Length()); }

QEN_ScriptValue* PointRotate2D(QEN_Array* a, QEN_ScriptContext* c) {
  Vec2 out;
  return native_args::ReturnVec2(c, *RotateVec2(&out, Vec2(Float(a, 0), Float(a, 1)), Float(a, 2)));
}

QEN_ScriptValue* AngleXBetweenLines(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnFloat(c, SignedAngleAroundX(Flattened(Point(a, 0), 0), Flattened(Point(a, 3), 0)));
}

QEN_ScriptValue* AngleYBetweenLines(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnFloat(c, SignedAngleAroundY(Flattened(Point(a, 0), 1), Flattened(Point(a, 3), 1)));
}

QEN_ScriptValue* AngleZBetweenLines(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnFloat(c, SignedAngleAroundZ(Flattened(Point(a, 0), 2), Flattened(Point(a, 3), 2)));
}

QEN_ScriptValue* GetRayVector(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 out;
  return ReturnVec3(c, *Vec3::Sub(&out, Point(a, 3), Point(a, 0))->Normalize());
}

// The full cross product with +z, so an infinite or NaN component spreads.
QEN_ScriptValue* GetPerpendicularVector(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 out;
  return ReturnVec3(c, *Vec3::Cross(&out, Point(a, 0), Vec3(0.0f, 0.0f, 1.0f)));
}

// Screen position (in the scripts' virtual 2-D units), depth and 1/w. A
// point in the camera plane projects to (0, 0, 0) with no w: 0 then.
QEN_ScriptValue* Convert3DTo2D(QEN_Array* a, QEN_ScriptContext* c) {
  float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 0.0f;
  if (Render* r = Render::Current()) {
    r->SetWorldIdentity();
    Vec3 screen;
    float w = 0.0f;
    r->ProjectToScreen(&screen, Point(a, 0), &w);
    x = screen.x / r->Screen().screenScaleX;
    y = screen.y / r->Screen().screenScaleY;
    z = screen.z;
    if (w != 0.0f) rhw = 1.0f / w;
  }
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) ScriptList_SetValueFloat4(x, y, z, rhw, v, c);
  return v;
}

QEN_ScriptValue* Convert2DTo3D(QEN_Array* a, QEN_ScriptContext* c) {
  Vec3 out;
  if (Render* r = Render::Current()) {
    Matrix identity;
    identity.SetIdentity();
    r->SetWorldMatrix(identity, false);
    Vec3 screen(Float(a, 0) * r->Screen().screenScaleX, Float(a, 1) * r->Screen().screenScaleY, Float(a, 2));
    r->UnprojectFromScreen(&out, screen);
  }
  return ReturnVec3(c, out);
}

}  // namespace point_natives
