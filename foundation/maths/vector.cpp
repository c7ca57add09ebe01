// Vec2, Vec3 and the free vector functions. Results are formed in locals before
// they are stored, so an output may be one of the inputs.
#include "foundation/maths/vector.h"

#include <cmath>

#include "foundation/maths/scalar_helpers.h"

namespace {

constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23
constexpr float kHalfTurn = 3.1415927f;
constexpr float kFullTurn = 6.2831855f;

Vec3* Store(Vec3* out, float x, float y, float z) {
  out->x = x;
  out->y = y;
  out->z = z;
  return out;
}

Vec2* Store(Vec2* out, float x, float y) {
  out->x = x;
  out->y = y;
  return out;
}

}  // namespace

// ---- Vec3 ----

Vec3* Vec3::Set(float x_, float y_, float z_) { return Store(this, x_, y_, z_); }
Vec3* Vec3::Copy(const Vec3& v) { return Store(this, v.x, v.y, v.z); }
Vec3* Vec3::FromVec2(const Vec2& v) { return Store(this, v.x, v.y, 0.0f); }

Vec3* Vec3::AddAssign(const Vec3& v) { return Store(this, x + v.x, y + v.y, z + v.z); }
Vec3* Vec3::SubAssign(const Vec3& v) { return Store(this, x - v.x, y - v.y, z - v.z); }
Vec3* Vec3::MulAssign(float s) { return Store(this, x * s, y * s, z * s); }
Vec3* Vec3::DivAssign(float s) { return Store(this, x / s, y / s, z / s); }

Vec3* Vec3::Add(Vec3* out, const Vec3& a, const Vec3& b) {
  return Store(out, a.x + b.x, a.y + b.y, a.z + b.z);
}
Vec3* Vec3::Sub(Vec3* out, const Vec3& a, const Vec3& b) {
  return Store(out, a.x - b.x, a.y - b.y, a.z - b.z);
}
Vec3* Vec3::MulScalar(Vec3* out, const Vec3& v, float s) {
  return Store(out, v.x * s, v.y * s, v.z * s);
}
Vec3* Vec3::ScalarMul(Vec3* out, float s, const Vec3& v) { return MulScalar(out, v, s); }
Vec3* Vec3::DivScalar(Vec3* out, const Vec3& v, float s) {
  float r = 1.0f / s;
  return Store(out, v.x * r, v.y * r, v.z * r);
}
Vec3* Vec3::DivScalar(Vec3* out, float s, const Vec3& v) { return DivScalar(out, v, s); }
Vec3* Vec3::DivComponents(Vec3* out, const Vec3& a, const Vec3& b) {
  return Store(out, a.x / b.x, a.y / b.y, a.z / b.z);
}

Vec3* Vec3::Negated(Vec3* out) const { return Negated(out, *this); }
Vec3* Vec3::Negated(Vec3* out, const Vec3& v) { return Store(out, -v.x, -v.y, -v.z); }
Vec3* Vec3::Negate() { return Store(this, -x, -y, -z); }

float Vec3::Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
float Vec3::Dot(const Vec3& a, const Vec3& b) { return a.Dot(b); }
Vec3* Vec3::Cross(Vec3* out, const Vec3& o) const { return Cross(out, *this, o); }
Vec3* Vec3::Cross(Vec3* out, const Vec3& a, const Vec3& b) {
  return Store(out, a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
Vec3* Vec3::PerpendicularXY(Vec3* out) const { return Store(out, y, -x, 0.0f); }

float Vec3::Length() const { return std::sqrt(LengthSq()); }
float Vec3::LengthSq() const { return x * x + y * y + z * z; }
float Vec3::LengthXY() const { return std::sqrt(x * x + y * y); }
float Vec3::LengthXZ() const { return std::sqrt(x * x + z * z); }
float Vec3::LengthYZ() const { return std::sqrt(y * y + z * z); }

Vec3* Vec3::Normalize() { return Vec3Normalize(this, *this); }
Vec3* Vec3::Normalized(Vec3* out) const { return Vec3Normalize(out, *this); }
Vec3* Vec3::NormalizeSafe(Vec3* out) const {
  float len = Length();
  if (len <= kEpsilon) return Store(out, x, y, z);
  return Store(out, x / len, y / len, z / len);
}
Vec3* Vec3::WithLength(Vec3* out, float s) const {
  float f = s / Length();
  return Store(out, x * f, y * f, z * f);
}
Vec3* Vec3::Lerp(const Vec3& a, const Vec3& b, float t) {
  return Store(this, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

bool Vec3::Equals(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
bool Vec3::Differs(const Vec3& o) const { return !Equals(o); }
bool Vec3::NotEquals(const Vec3& o) const {
  return std::fabs(x - o.x) > kEpsilon || std::fabs(y - o.y) > kEpsilon ||
         std::fabs(z - o.z) > kEpsilon;
}
bool Vec3::IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }

Vec3* Vec3Normalize(Vec3* out, const Vec3& v) {
  float len = v.Length();
  if (len == 0.0f) return Store(out, 0.0f, 0.0f, 0.0f);
  return Store(out, v.x / len, v.y / len, v.z / len);
}

// ---- Vec2 ----

Vec2* Vec2::Set(float x_, float y_) { return Store(this, x_, y_); }
Vec2* Vec2::Zero() { return Store(this, 0.0f, 0.0f); }
Vec2* Vec2::Copy(const Vec2& v) { return Store(this, v.x, v.y); }
Vec2* Vec2::Assign(const Vec2& v) { return Copy(v); }
Vec2* Vec2::CopyFrom(const Vec2& v) { return Copy(v); }

Vec2* Vec2::AddAssign(const Vec2& v) { return Store(this, x + v.x, y + v.y); }
Vec2* Vec2::SubAssign(const Vec2& v) { return Store(this, x - v.x, y - v.y); }
Vec2* Vec2::MulAssign(float s) { return Store(this, x * s, y * s); }
Vec2* Vec2::DivAssign(float s) { return Store(this, x / s, y / s); }

Vec2* Vec2::Add(Vec2* out, const Vec2& a, const Vec2& b) { return Store(out, a.x + b.x, a.y + b.y); }
Vec2* Vec2::Add(Vec2* out, const Vec2& other) const { return Add(out, *this, other); }
Vec2* Vec2::Sub(Vec2* out, const Vec2& a, const Vec2& b) { return Store(out, a.x - b.x, a.y - b.y); }
Vec2* Vec2::MulScalar(Vec2* out, const Vec2& v, float s) { return Store(out, v.x * s, v.y * s); }
Vec2* Vec2::ScalarMul(Vec2* out, float s, const Vec2& v) { return MulScalar(out, v, s); }
Vec2* Vec2::MulScalar(Vec2* out, float s) const { return MulScalar(out, *this, s); }
Vec2* Vec2::DivScalar(Vec2* out, const Vec2& v, float s) { return Store(out, v.x / s, v.y / s); }
Vec2* Vec2::DivScalar(Vec2* out, float s, const Vec2& v) { return DivScalar(out, v, s); }
Vec2* Vec2::DivComponents(Vec2* out, const Vec2& a, const Vec2& b) {
  return Store(out, a.x / b.x, a.y / b.y);
}
Vec2* Vec2::MulComponents(Vec2* out, const Vec2& a, const Vec2& b) {
  return Store(out, a.x * b.x, a.y * b.y);
}

Vec2* Vec2::Negated(Vec2* out) const { return Store(out, -x, -y); }
Vec2* Vec2::Negate() { return Store(this, -x, -y); }

float Vec2::Dot(const Vec2& o) const { return x * o.x + y * o.y; }
float Vec2::Dot(const Vec2& a, const Vec2& b) { return a.Dot(b); }
float Vec2::Cross(const Vec2& o) const { return x * o.y - y * o.x; }
float Vec2::Cross(const Vec2& a, const Vec2& b) { return a.Cross(b); }

float Vec2::Length() const { return std::sqrt(LengthSq()); }
float Vec2::LengthSq() const { return x * x + y * y; }
float Vec2::Distance(const Vec2& o) const {
  Vec2 d;
  return Sub(&d, *this, o)->Length();
}

Vec2* Vec2::Normalize() {
  float len = Length();
  float f = len != 0.0f ? 1.0f / len : 1.0f;
  return Store(this, x * f, y * f);
}
Vec2* Vec2::WithLength(Vec2* out, float s) const {
  float f = s / Length();
  return Store(out, x * f, y * f);
}
Vec2* Vec2::Perpendicular(Vec2* out) const { return Store(out, -y, x); }
Vec2* Vec2::ComplexMul(Vec2* out, const Vec2& a, const Vec2& b) {
  return Store(out, a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x);
}

// atan2 gives (−π, π]; shifting by π and taking the remainder by 2π (ties to
// even) folds it into [0, 2π] counterclockwise from +x.
float Vec2::Angle() const {
  float a = Atan2(y, x) - kHalfTurn;
  return std::remainder(a, kFullTurn) + kHalfTurn;
}
float Vec2::AngleTo(const Vec2& other) const {
  Vec2 d;
  return Sub(&d, other, *this)->Angle();
}
Vec2* Vec2::FromAngle(Vec2* out, float length, float angle) {
  double a = angle, len = length;
  return Store(out, static_cast<float>(std::cos(a) * len), static_cast<float>(std::sin(a) * len));
}
Vec2* Vec2::SetFromAngle(float length, float angle) { return FromAngle(this, length, angle); }

bool Vec2::Equals(const Vec2& o) const { return x == o.x && y == o.y; }
bool Vec2::Differs(const Vec2& o) const { return !Equals(o); }
bool Vec2::IsZero() const { return x == 0.0f && y == 0.0f; }

Vec2* Vec2::Slerp(Vec2* out, const Vec2& a, const Vec2& b, float t) {
  if (t == 0.0f) return Store(out, a.x, a.y);
  if (a.Equals(b) || t == 1.0f) return Store(out, b.x, b.y);
  float theta = Acos(a.Dot(b));
  if (theta == 0.0f) return Store(out, b.x, b.y);
  float s = Sin(theta);
  float wa = Sin((1.0f - t) * theta) / s;
  float wb = Sin(t * theta) / s;
  return Store(out, a.x * wa + b.x * wb, a.y * wa + b.y * wb);
}

// ---- free functions ----

float Distance(const Vec3& a, const Vec3& b) { return std::sqrt(DistanceSq(a, b)); }
float DistanceSq(const Vec3& a, const Vec3& b) {
  Vec3 d;
  return Vec3::Sub(&d, b, a)->LengthSq();
}
float DistanceXY(const Vec3& a, const Vec3& b) {
  Vec3 d;
  return Vec3::Sub(&d, b, a)->LengthXY();
}
float Distance2D(float x1, float y1, float x2, float y2) {
  float dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}
Vec3* Midpoint(const Vec3& a, const Vec3& b, Vec3* out) {
  return Store(out, (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
}
Vec3* Centroid(const Vec3& a, const Vec3& b, const Vec3& c, Vec3* out) {
  return Store(out, (a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, (a.z + b.z + c.z) / 3.0f);
}
Vec3* Direction(Vec3* out, const Vec3& from, const Vec3& to) {
  Vec3 d;
  return Vec3Normalize(out, *Vec3::Sub(&d, to, from));
}
void ComplexMultiply(float a, float b, float c, float d, float* out_re, float* out_im) {
  float re = a * c - b * d, im = b * c + a * d;
  *out_re = re;
  *out_im = im;
}

Vec3* RotateAroundX(Vec3* out, const Vec3& v, float angle) {
  float c = Cos(angle), s = Sin(angle);
  return Store(out, v.x, v.y * c - v.z * s, v.z * c + v.y * s);
}
// About Y the sense is the opposite of the right-hand rule, as the engine has it.
Vec3* RotateAroundY(Vec3* out, const Vec3& v, float angle) {
  float c = Cos(angle), s = Sin(angle);
  return Store(out, v.x * c - v.z * s, v.y, v.z * c + v.x * s);
}
Vec3* RotateAroundZ(Vec3* out, const Vec3& v, float angle) {
  float c = Cos(angle), s = Sin(angle);
  return Store(out, v.x * c - v.y * s, v.y * c + v.x * s, v.z);
}
// Rodrigues' formula expanded per component; it equals a(a·v) + cos·(v − a(a·v))
// + sin·(a × v) only for a unit axis.
Vec3* RotateAroundAxis(Vec3* out, const Vec3& v, const Vec3& a, float angle) {
  float c = Cos(angle), s = Sin(angle);
  float av = a.Dot(v);
  float x = ((a.y * a.y + a.z * a.z) * v.x - (a.y * v.y + a.z * v.z) * a.x) * c + a.x * av +
            (a.y * v.z - a.z * v.y) * s;
  float y = ((a.z * a.z + a.x * a.x) * v.y - (a.z * v.z + a.x * v.x) * a.y) * c + a.y * av +
            (a.z * v.x - a.x * v.z) * s;
  float z = ((a.x * a.x + a.y * a.y) * v.z - (a.x * v.x + a.y * v.y) * a.z) * c + a.z * av +
            (a.x * v.y - a.y * v.x) * s;
  return Store(out, x, y, z);
}
Vec2* RotateVec2(Vec2* out, const Vec2& v, float angle) {
  float c = Cos(angle), s = Sin(angle);
  return Store(out, c * v.x - s * v.y, c * v.y + s * v.x);
}
