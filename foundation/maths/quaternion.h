// Rotations as quaternions {x, y, z, w}: Hamilton algebra, conversions to and
// from matrices, axis–angle pairs and Euler angles, slerp and squad.
//
// Conventions the rest of the engine relies on: ToMatrix writes the rotation in
// the column-vector sense, so with the row-vector Matrix it turns vectors the
// opposite way from RotateVector; FromMatrix reads in the row-vector sense and
// so gives conj(q) for ToMatrix(q).
#pragma once
#include "foundation/maths/vector.h"

struct Matrix;
struct Matrix3;

struct Quaternion {
  float x = 0, y = 0, z = 0, w = 0;

  Quaternion() = default;
  Quaternion(float w_, float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(w_) {}

  static const Quaternion& Zero();  // the shared zero quaternion

  Quaternion* Copy(const Quaternion& q);
  Quaternion* AddAssign(const Quaternion& q);
  Quaternion* SubAssign(const Quaternion& q);
  Quaternion* Add(Quaternion* out, const Quaternion& q) const;
  Quaternion* Sub(Quaternion* out, const Quaternion& q) const;
  Quaternion* Multiply(Quaternion* out, const Quaternion& other) const;  // this · other
  Quaternion* MulScalar(Quaternion* out, float s) const;
  static Quaternion* MulScalar(Quaternion* out, const Quaternion& q, float s);
  static Quaternion* MulScalar(Quaternion* out, float s, const Quaternion& q);
  Quaternion* Negated(Quaternion* out) const;
  Quaternion* Conjugate(Quaternion* out) const;
  static Quaternion* Conjugate(Quaternion* out, const Quaternion& q);

  Quaternion* MulVector(Quaternion* out, const Vec3& v) const;  // this · (v, 0)
  Quaternion* VectorMul(Quaternion* out, const Vec3& v) const;  // (v, 0) · this
  Vec3* RotateVector(Vec3* out, const Vec3& v) const;          // this · v · conj(this)
  Quaternion* Sandwich(Quaternion* out, const Quaternion& p) const;

  float Length() const;
  float LengthSq() const;
  float Dot(const Quaternion& q) const;
  Quaternion* DivByLengthSq(Quaternion* out) const;
  Quaternion* Inverse(Quaternion* out) const;  // the zero quaternion for a zero input
  Quaternion* Exp(Quaternion* out) const;      // of the vector part; w is ignored
  Quaternion* Log(Quaternion* out) const;

  Matrix* ToMatrix(Matrix* out) const;
  Matrix3* ToMatrix3(Matrix3* out) const;
  Quaternion* FromMatrix(const Matrix& m);  // upper 3 × 3
  Quaternion* FromMatrix3(const Matrix3& m);

  // (axis·sin(a/2), cos(a/2)); the axis is not normalised.
  Quaternion* FromAxisAngle(float angle, float ax, float ay, float az);
  Quaternion* FromAxisAngleVec(float angle, const Vec3& axis);
  void ToAxisAngle(float* angle, float* ax, float* ay, float* az) const;
  void ToAxisAngle(float* angle, Vec3* axis) const;

  // qz · qy · qx of the angles in e, divided by the squared length.
  Quaternion* FromEuler(const Vec3& e);
  // qx · qy · qz, divided by the squared length (the matrix builders use this).
  Quaternion* FromEulerAngles(float ax, float ay, float az);
  static Quaternion* FromEulerAngles(float ax, float ay, float az, Quaternion* out);
  // Angles (about x, about y, about z) with q = qy · qz · qx; near the poles of
  // the z angle the x angle is 0.
  Vec3* ToEuler(Vec3* out) const;

  static Quaternion* Slerp(Quaternion* out, float t, const Quaternion& q0, const Quaternion& q1);
  static void SquadControlPoints(const Quaternion& prev, const Quaternion& cur,
                                 const Quaternion& next, Quaternion* a, Quaternion* b);
  static Quaternion* Squad(Quaternion* out, float t, const Quaternion& q1, const Quaternion& a,
                           const Quaternion& b, const Quaternion& q2);
};

static_assert(sizeof(Quaternion) == 16 && std::is_standard_layout_v<Quaternion>);
