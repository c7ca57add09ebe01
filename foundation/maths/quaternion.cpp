// Quaternion algebra, conversions and interpolation.
#include "foundation/maths/quaternion.h"

#include <cmath>

#include "foundation/maths/matrix.h"
#include "foundation/maths/scalar_helpers.h"
#include "foundation/maths/small_matrix.h"

namespace {

constexpr float kQuarterTurn = 1.5707964f;
const Quaternion kZeroQuaternion{};

Quaternion* Store(Quaternion* out, float x, float y, float z, float w) {
  out->x = x;
  out->y = y;
  out->z = z;
  out->w = w;
  return out;
}

Quaternion* Hamilton(Quaternion* out, const Quaternion& p, const Quaternion& q) {
  return Store(out, p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
               p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
               p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w,
               p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}

Quaternion Pure(const Vec3& v) { return Quaternion(0.0f, v.x, v.y, v.z); }

Quaternion* DivideBySquaredLength(Quaternion* q) {
  float n = q->LengthSq();
  return Store(q, q->x / n, q->y / n, q->z / n, q->w / n);
}

// The rotation in the column-vector sense, element (row, column).
void RotationElements(const Quaternion& q, float r[3][3]) {
  float x = q.x, y = q.y, z = q.z, w = q.w;
  r[0][0] = 1 - 2 * (y * y + z * z);
  r[0][1] = 2 * (x * y - w * z);
  r[0][2] = 2 * (x * z + w * y);
  r[1][0] = 2 * (x * y + w * z);
  r[1][1] = 1 - 2 * (x * x + z * z);
  r[1][2] = 2 * (y * z - w * x);
  r[2][0] = 2 * (x * z - w * y);
  r[2][1] = 2 * (y * z + w * x);
  r[2][2] = 1 - 2 * (x * x + y * y);
}

// Reads m in the row-vector sense: the transpose of RotationElements' layout.
Quaternion* FromElements(Quaternion* out, const float m[3][3]) {
  float trace = m[0][0] + m[1][1] + m[2][2];
  float c[3];
  float w;
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f);
    float f = 0.5f / s;
    return Store(out, (m[1][2] - m[2][1]) * f, (m[2][0] - m[0][2]) * f, (m[0][1] - m[1][0]) * f,
                 s / 2);
  }
  static constexpr int kNext[3] = {1, 2, 0};
  int i = m[1][1] > m[0][0] ? 1 : 0;
  if (m[2][2] > m[i][i]) i = 2;
  int j = kNext[i], k = kNext[j];
  float s = std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0f);
  float f = 0.5f / s;
  c[i] = s / 2;
  w = (m[j][k] - m[k][j]) * f;
  c[j] = (m[i][j] + m[j][i]) * f;
  c[k] = (m[i][k] + m[k][i]) * f;
  return Store(out, c[0], c[1], c[2], w);
}

float DoubleAtan2(float y, float x) { return static_cast<float>(std::atan2(double(y), double(x))); }

}  // namespace

const Quaternion& Quaternion::Zero() { return kZeroQuaternion; }

Quaternion* Quaternion::Copy(const Quaternion& q) { return Store(this, q.x, q.y, q.z, q.w); }
Quaternion* Quaternion::AddAssign(const Quaternion& q) { return Add(this, q); }
Quaternion* Quaternion::SubAssign(const Quaternion& q) { return Sub(this, q); }
Quaternion* Quaternion::Add(Quaternion* out, const Quaternion& q) const {
  return Store(out, x + q.x, y + q.y, z + q.z, w + q.w);
}
Quaternion* Quaternion::Sub(Quaternion* out, const Quaternion& q) const {
  return Store(out, x - q.x, y - q.y, z - q.z, w - q.w);
}
Quaternion* Quaternion::Multiply(Quaternion* out, const Quaternion& other) const {
  return Hamilton(out, *this, other);
}
Quaternion* Quaternion::MulScalar(Quaternion* out, float s) const {
  return Store(out, x * s, y * s, z * s, w * s);
}
Quaternion* Quaternion::MulScalar(Quaternion* out, const Quaternion& q, float s) {
  return q.MulScalar(out, s);
}
Quaternion* Quaternion::MulScalar(Quaternion* out, float s, const Quaternion& q) {
  return q.MulScalar(out, s);
}
Quaternion* Quaternion::Negated(Quaternion* out) const { return Store(out, -x, -y, -z, -w); }
Quaternion* Quaternion::Conjugate(Quaternion* out) const { return Store(out, -x, -y, -z, w); }
Quaternion* Quaternion::Conjugate(Quaternion* out, const Quaternion& q) {
  return q.Conjugate(out);
}

Quaternion* Quaternion::MulVector(Quaternion* out, const Vec3& v) const {
  return Hamilton(out, *this, Pure(v));
}
Quaternion* Quaternion::VectorMul(Quaternion* out, const Vec3& v) const {
  return Hamilton(out, Pure(v), *this);
}
Vec3* Quaternion::RotateVector(Vec3* out, const Vec3& v) const {
  Quaternion r;
  Sandwich(&r, Pure(v));
  return out->Set(r.x, r.y, r.z);
}
Quaternion* Quaternion::Sandwich(Quaternion* out, const Quaternion& p) const {
  Quaternion t, c;
  Hamilton(&t, *this, p);
  return Hamilton(out, t, *Conjugate(&c));
}

float Quaternion::Length() const { return std::sqrt(LengthSq()); }
float Quaternion::LengthSq() const { return x * x + y * y + z * z + w * w; }
float Quaternion::Dot(const Quaternion& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
Quaternion* Quaternion::DivByLengthSq(Quaternion* out) const {
  *out = *this;
  return DivideBySquaredLength(out);
}
Quaternion* Quaternion::Inverse(Quaternion* out) const {
  float n = LengthSq();
  if (!(n > 0.0f)) return out->Copy(kZeroQuaternion);
  return Store(out, -x / n, -y / n, -z / n, w / n);
}

Quaternion* Quaternion::Exp(Quaternion* out) const {
  float theta = std::sqrt(x * x + y * y + z * z);
  float s = Sin(theta);
  float f = std::fabs(s) >= 1e-5 ? s / theta : 1.0f;
  return Store(out, x * f, y * f, z * f, Cos(theta));
}
Quaternion* Quaternion::Log(Quaternion* out) const {
  float f = 1.0f;
  if (std::fabs(w) < 1.0f) {
    float theta = Acos(w);
    float s = Sin(theta);
    if (std::fabs(s) >= 1e-5) f = theta / s;
  }
  return Store(out, x * f, y * f, z * f, 0.0f);
}

Matrix* Quaternion::ToMatrix(Matrix* out) const {
  float r[3][3];
  RotationElements(*this, r);
  return out->Set(r[0][0], r[0][1], r[0][2], 0, r[1][0], r[1][1], r[1][2], 0, r[2][0], r[2][1],
                  r[2][2], 0, 0, 0, 0, 1);
}
Matrix3* Quaternion::ToMatrix3(Matrix3* out) const {
  RotationElements(*this, out->m);
  return out;
}
Quaternion* Quaternion::FromMatrix(const Matrix& m) {
  float e[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) e[i][j] = m.m[i][j];
  return FromElements(this, e);
}
Quaternion* Quaternion::FromMatrix3(const Matrix3& m) { return FromElements(this, m.m); }

Quaternion* Quaternion::FromAxisAngle(float angle, float ax, float ay, float az) {
  float s = Sin(angle * 0.5f);
  return Store(this, ax * s, ay * s, az * s, Cos(angle * 0.5f));
}
Quaternion* Quaternion::FromAxisAngleVec(float angle, const Vec3& axis) {
  return FromAxisAngle(angle, axis.x, axis.y, axis.z);
}
void Quaternion::ToAxisAngle(float* angle, float* ax, float* ay, float* az) const {
  float n = x * x + y * y + z * z;
  if (!(n > 0.0f)) {
    *angle = 0.0f;
    *ax = 1.0f;
    *ay = 0.0f;
    *az = 0.0f;
    return;
  }
  float len = std::sqrt(n);
  *angle = 2.0f * Acos(w);  // Acos clamps w to [−1, 1]
  *ax = x / len;
  *ay = y / len;
  *az = z / len;
}
void Quaternion::ToAxisAngle(float* angle, Vec3* axis) const {
  ToAxisAngle(angle, &axis->x, &axis->y, &axis->z);
}

Quaternion* Quaternion::FromEuler(const Vec3& e) {
  float cx = Cos(e.x * 0.5f), sx = Sin(e.x * 0.5f);
  float cy = Cos(e.y * 0.5f), sy = Sin(e.y * 0.5f);
  float cz = Cos(e.z * 0.5f), sz = Sin(e.z * 0.5f);
  Store(this, sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz,
        cx * cy * sz - sx * sy * cz, cx * cy * cz + sx * sy * sz);
  return DivideBySquaredLength(this);
}
Quaternion* Quaternion::FromEulerAngles(float ax, float ay, float az) {
  float cx = Cos(ax * 0.5f), sx = Sin(ax * 0.5f);
  float cy = Cos(ay * 0.5f), sy = Sin(ay * 0.5f);
  float cz = Cos(az * 0.5f), sz = Sin(az * 0.5f);
  Store(this, sx * cy * cz + cx * sy * sz, cx * sy * cz - sx * cy * sz,
        sx * sy * cz + cx * cy * sz, cx * cy * cz - sx * sy * sz);
  return DivideBySquaredLength(this);
}
Quaternion* Quaternion::FromEulerAngles(float ax, float ay, float az, Quaternion* out) {
  return out->FromEulerAngles(ax, ay, az);
}

Vec3* Quaternion::ToEuler(Vec3* out) const {
  float u = x * x + y * y + z * z + w * w;
  float test = x * y + z * w;
  if (2.0 * test > 0.998 * u) return out->Set(0.0f, 2.0f * DoubleAtan2(x, w), kQuarterTurn);
  if (2.0 * test < -0.998 * u) return out->Set(0.0f, -2.0f * DoubleAtan2(x, w), -kQuarterTurn);
  return out->Set(DoubleAtan2(2 * (x * w - y * z), w * w - x * x + y * y - z * z),
                  DoubleAtan2(2 * (y * w - x * z), w * w + x * x - y * y - z * z),
                  static_cast<float>(std::asin(double(2 * (x * y + z * w) / u))));
}

Quaternion* Quaternion::Slerp(Quaternion* out, float t, const Quaternion& q0,
                              const Quaternion& q1) {
  Quaternion end = q1;
  float c = q0.Dot(q1);
  if (c < 0.0f) {  // take the shorter arc
    c = -c;
    q1.Negated(&end);
  }
  float a, b;
  if (1.0f - c > 1e-5) {
    float theta = Acos(c), s = Sin(theta);
    a = Sin((1.0f - t) * theta) / s;
    b = Sin(t * theta) / s;
  } else {
    a = 1.0f - t;
    b = t;
  }
  return Store(out, a * q0.x + b * end.x, a * q0.y + b * end.y, a * q0.z + b * end.z,
               a * q0.w + b * end.w);
}

void Quaternion::SquadControlPoints(const Quaternion& prev, const Quaternion& cur,
                                    const Quaternion& next, Quaternion* a, Quaternion* b) {
  Quaternion cc, pc, t, l1, l2;
  cur.Conjugate(&cc);
  prev.Conjugate(&pc);
  Hamilton(&t, cc, next)->Log(&l1);
  Hamilton(&t, pc, cur)->Log(&l2);
  Quaternion e((0.0f), (l2.x - l1.x) / 4, (l2.y - l1.y) / 4, (l2.z - l1.z) / 4), ne, ex;
  e.Negated(&ne);
  ne.w = 0.0f;
  Quaternion ca = cur;  // a or b may alias cur
  Hamilton(a, ca, *e.Exp(&ex));
  Hamilton(b, ca, *ne.Exp(&ex));
}

Quaternion* Quaternion::Squad(Quaternion* out, float t, const Quaternion& q1, const Quaternion& a,
                              const Quaternion& b, const Quaternion& q2) {
  Quaternion outer, inner;
  Slerp(&outer, t, q1, q2);
  Slerp(&inner, t, a, b);
  return Slerp(out, 2.0f * t * (1.0f - t), outer, inner);
}
