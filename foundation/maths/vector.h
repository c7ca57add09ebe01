// The engine's single-precision vector value types and the free vector
// functions built on them. Every operation that makes a new vector writes it to
// a caller-supplied output and returns that output, so calls chain; nothing
// allocates and nothing fails (division by zero follows IEEE arithmetic).
#pragma once
#include <type_traits>

struct Vec2;

struct Vec3 {
  float x = 0, y = 0, z = 0;

  Vec3() = default;
  Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  Vec3* Set(float x_, float y_, float z_);
  Vec3* Copy(const Vec3& v);
  Vec3* FromVec2(const Vec2& v);  // z becomes 0

  Vec3* AddAssign(const Vec3& v);
  Vec3* SubAssign(const Vec3& v);
  Vec3* MulAssign(float s);
  Vec3* DivAssign(float s);

  static Vec3* Add(Vec3* out, const Vec3& a, const Vec3& b);
  static Vec3* Sub(Vec3* out, const Vec3& a, const Vec3& b);
  static Vec3* MulScalar(Vec3* out, const Vec3& v, float s);
  static Vec3* ScalarMul(Vec3* out, float s, const Vec3& v);
  // One reciprocal, then three multiplications; both argument orders.
  static Vec3* DivScalar(Vec3* out, const Vec3& v, float s);
  static Vec3* DivScalar(Vec3* out, float s, const Vec3& v);
  static Vec3* DivComponents(Vec3* out, const Vec3& a, const Vec3& b);

  Vec3* Negated(Vec3* out) const;
  static Vec3* Negated(Vec3* out, const Vec3& v);
  Vec3* Negate();

  float Dot(const Vec3& o) const;
  static float Dot(const Vec3& a, const Vec3& b);
  Vec3* Cross(Vec3* out, const Vec3& o) const;  // this × o
  static Vec3* Cross(Vec3* out, const Vec3& a, const Vec3& b);
  Vec3* PerpendicularXY(Vec3* out) const;  // this × (0, 0, 1)

  float Length() const;
  float LengthSq() const;
  float LengthXY() const;
  float LengthXZ() const;
  float LengthYZ() const;

  Vec3* Normalize();                     // a zero vector stays zero
  Vec3* Normalized(Vec3* out) const;
  Vec3* NormalizeSafe(Vec3* out) const;  // copied unchanged when length ≤ 2^-23
  Vec3* WithLength(Vec3* out, float s) const;
  Vec3* Lerp(const Vec3& a, const Vec3& b, float t);  // this = a + (b − a)·t

  bool Equals(const Vec3& o) const;     // exact
  bool Differs(const Vec3& o) const;    // exact
  bool NotEquals(const Vec3& o) const;  // some component differs by more than 2^-23
  bool IsZero() const;
};

struct Vec2 {
  float x = 0, y = 0;

  Vec2() = default;
  Vec2(float x_, float y_) : x(x_), y(y_) {}

  Vec2* Set(float x_, float y_);
  Vec2* Zero();
  Vec2* Copy(const Vec2& v);
  Vec2* Assign(const Vec2& v);
  Vec2* CopyFrom(const Vec2& v);

  Vec2* AddAssign(const Vec2& v);
  Vec2* SubAssign(const Vec2& v);
  Vec2* MulAssign(float s);
  Vec2* DivAssign(float s);

  static Vec2* Add(Vec2* out, const Vec2& a, const Vec2& b);
  Vec2* Add(Vec2* out, const Vec2& other) const;
  static Vec2* Sub(Vec2* out, const Vec2& a, const Vec2& b);
  static Vec2* MulScalar(Vec2* out, const Vec2& v, float s);
  static Vec2* ScalarMul(Vec2* out, float s, const Vec2& v);
  Vec2* MulScalar(Vec2* out, float s) const;
  static Vec2* DivScalar(Vec2* out, const Vec2& v, float s);
  static Vec2* DivScalar(Vec2* out, float s, const Vec2& v);
  static Vec2* DivComponents(Vec2* out, const Vec2& a, const Vec2& b);
  static Vec2* MulComponents(Vec2* out, const Vec2& a, const Vec2& b);

  Vec2* Negated(Vec2* out) const;
  Vec2* Negate();

  float Dot(const Vec2& o) const;
  static float Dot(const Vec2& a, const Vec2& b);
  float Cross(const Vec2& o) const;  // z of the 3-D cross product
  static float Cross(const Vec2& a, const Vec2& b);

  float Length() const;
  float LengthSq() const;
  float Distance(const Vec2& o) const;

  Vec2* Normalize();  // a zero vector stays zero
  Vec2* WithLength(Vec2* out, float s) const;
  Vec2* Perpendicular(Vec2* out) const;  // (−y, x)
  static Vec2* ComplexMul(Vec2* out, const Vec2& a, const Vec2& b);

  // Counterclockwise from +x, in [0, 2π].
  float Angle() const;
  float AngleTo(const Vec2& other) const;
  static Vec2* FromAngle(Vec2* out, float length, float angle);
  Vec2* SetFromAngle(float length, float angle);

  bool Equals(const Vec2& o) const;
  bool Differs(const Vec2& o) const;
  bool IsZero() const;

  // Spherical interpolation of unit vectors; nothing is renormalised.
  static Vec2* Slerp(Vec2* out, const Vec2& a, const Vec2& b, float t);
};

// Four floats, for transforms that keep w.
struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  Vec4() = default;
  Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

static_assert(sizeof(Vec3) == 12 && std::is_standard_layout_v<Vec3> &&
              std::is_trivially_copyable_v<Vec3>);
static_assert(sizeof(Vec2) == 8 && std::is_standard_layout_v<Vec2>);
static_assert(sizeof(Vec4) == 16 && std::is_standard_layout_v<Vec4>);

// The standard normalisation the matrix and geometry code rely on: v divided by
// its length, and the zero vector for a zero length.
Vec3* Vec3Normalize(Vec3* out, const Vec3& v);

float Distance(const Vec3& a, const Vec3& b);
float DistanceSq(const Vec3& a, const Vec3& b);
float DistanceXY(const Vec3& a, const Vec3& b);
float Distance2D(float x1, float y1, float x2, float y2);
Vec3* Midpoint(const Vec3& a, const Vec3& b, Vec3* out);
Vec3* Centroid(const Vec3& a, const Vec3& b, const Vec3& c, Vec3* out);
Vec3* Direction(Vec3* out, const Vec3& from, const Vec3& to);
// (a + bi)(c + di).
void ComplexMultiply(float a, float b, float c, float d, float* out_re, float* out_im);
Vec3* RotateAroundX(Vec3* out, const Vec3& v, float angle);
Vec3* RotateAroundY(Vec3* out, const Vec3& v, float angle);
Vec3* RotateAroundZ(Vec3* out, const Vec3& v, float angle);
// The axis is expected to be unit length; it is not normalised.
Vec3* RotateAroundAxis(Vec3* out, const Vec3& v, const Vec3& axis, float angle);
Vec2* RotateVec2(Vec2* out, const Vec2& v, float angle);
