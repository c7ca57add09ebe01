// Matrix: arithmetic, transforms, builders, decomposition and the standard
// matrix toolkit (products, inverse, look-at and projections) in the row-vector
// convention with depth 0 … 1.
#include "foundation/maths/matrix.h"

#include <cmath>

#include "foundation/maths/geometry.h"
#include "foundation/maths/matrix_detail.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/scalar_helpers.h"
#include "foundation/maths/small_matrix.h"

using matrix_detail::ForEach;
using matrix_detail::ForEachPair;

namespace {

constexpr float kHalfPi = 1.5707964f;
// The polar decomposition converges quadratically; the cap only stops
// matrices that never settle (NaN, degenerate input).
constexpr int kMaxPolarIterations = 64;

const Matrix kIdentity = [] {
  Matrix m;
  m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
  return m;
}();
const Matrix kZero{};

// The adjugate of m and its determinant, in double so that near-singular
// inverses keep their precision.
double Adjugate4(const Matrix& src, double adj[4][4]) {
  double a[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) a[i][j] = src.m[i][j];
  double s0 = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  double s1 = a[0][0] * a[1][2] - a[0][2] * a[1][0];
  double s2 = a[0][0] * a[1][3] - a[0][3] * a[1][0];
  double s3 = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  double s4 = a[0][1] * a[1][3] - a[0][3] * a[1][1];
  double s5 = a[0][2] * a[1][3] - a[0][3] * a[1][2];
  double c5 = a[2][2] * a[3][3] - a[2][3] * a[3][2];
  double c4 = a[2][1] * a[3][3] - a[2][3] * a[3][1];
  double c3 = a[2][1] * a[3][2] - a[2][2] * a[3][1];
  double c2 = a[2][0] * a[3][3] - a[2][3] * a[3][0];
  double c1 = a[2][0] * a[3][2] - a[2][2] * a[3][0];
  double c0 = a[2][0] * a[3][1] - a[2][1] * a[3][0];
  adj[0][0] = a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3;
  adj[0][1] = -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3;
  adj[0][2] = a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3;
  adj[0][3] = -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3;
  adj[1][0] = -a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1;
  adj[1][1] = a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1;
  adj[1][2] = -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1;
  adj[1][3] = a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1;
  adj[2][0] = a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0;
  adj[2][1] = -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0;
  adj[2][2] = a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0;
  adj[2][3] = -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0;
  adj[3][0] = -a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0;
  adj[3][1] = a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0;
  adj[3][2] = -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0;
  adj[3][3] = a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0;
  return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

Matrix* SetRows3(Matrix* out, const Vec3& r0, const Vec3& r1, const Vec3& r2, const Vec3& r3) {
  return out->Set(r0.x, r0.y, r0.z, 0, r1.x, r1.y, r1.z, 0, r2.x, r2.y, r2.z, 0, r3.x, r3.y, r3.z,
                  1);
}

// View matrix from the camera's axes: the axes in the columns, the eye's
// coordinates negated in the fourth row.
Matrix* ViewFromAxes(Matrix* out, const Vec3& xaxis, const Vec3& yaxis, const Vec3& zaxis,
                     const Vec3& eye) {
  return out->Set(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z,
                  zaxis.z, 0, -xaxis.Dot(eye), -yaxis.Dot(eye), -zaxis.Dot(eye), 1);
}

Matrix* LookAt(Matrix* out, const Vec3& eye, const Vec3& zdir, const Vec3& up) {
  Vec3 zaxis, xaxis, yaxis, t;
  Vec3Normalize(&zaxis, zdir);
  Vec3Normalize(&xaxis, *Vec3::Cross(&t, up, zaxis));
  Vec3::Cross(&yaxis, zaxis, xaxis);
  return ViewFromAxes(out, xaxis, yaxis, zaxis, eye);
}

Matrix* PostMultiply(Matrix* m, const Matrix& x) { return m->MultiplyInPlace(x); }

}  // namespace

// ---- the standard toolkit ----

Matrix* MatrixMultiply(Matrix* out, const Matrix& a, const Matrix& b) {
  return matrix_detail::Multiply(out, a, b);
}

Matrix* MatrixInverse(Matrix* out, float* det, const Matrix& m) {
  double adj[4][4];
  double d = Adjugate4(m, adj);
  if (det) *det = static_cast<float>(d);
  if (d == 0.0) return nullptr;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = static_cast<float>(adj[i][j] / d);
  return out;
}

Matrix* MatrixTranspose(Matrix* out, const Matrix& m) { return matrix_detail::Transpose(out, m); }

float MatrixDeterminant(const Matrix& m) {
  double adj[4][4];
  return static_cast<float>(Adjugate4(m, adj));
}

Matrix* MatrixTranslation(Matrix* out, float x, float y, float z) {
  *out = kIdentity;
  out->m[3][0] = x;
  out->m[3][1] = y;
  out->m[3][2] = z;
  return out;
}

Matrix* MatrixLookAtLH(Matrix* out, const Vec3& eye, const Vec3& at, const Vec3& up) {
  Vec3 z;
  return LookAt(out, eye, *Vec3::Sub(&z, at, eye), up);
}
Matrix* MatrixLookAtRH(Matrix* out, const Vec3& eye, const Vec3& at, const Vec3& up) {
  Vec3 z;
  return LookAt(out, eye, *Vec3::Sub(&z, eye, at), up);
}

Matrix* MatrixPerspectiveFovLH(Matrix* out, float fov_y, float aspect, float zn, float zf) {
  float ys = 1.0f / Tan(fov_y * 0.5f), xs = ys / aspect, q = zf / (zf - zn);
  return out->Set(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
}
Matrix* MatrixPerspectiveFovRH(Matrix* out, float fov_y, float aspect, float zn, float zf) {
  float ys = 1.0f / Tan(fov_y * 0.5f), xs = ys / aspect, q = zf / (zn - zf);
  return out->Set(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, -1, 0, 0, zn * q, 0);
}
Matrix* MatrixOrthoLH(Matrix* out, float w, float h, float zn, float zf) {
  return out->Set(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
}
Matrix* MatrixOrthoRH(Matrix* out, float w, float h, float zn, float zf) {
  return out->Set(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zn - zf), 0, 0, 0, zn / (zn - zf), 1);
}
Matrix* MatrixOrthoOffCenterLH(Matrix* out, float l, float r, float b, float t, float zn,
                               float zf) {
  return out->Set(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0,
                  (l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1);
}
Matrix* MatrixOrthoOffCenterRH(Matrix* out, float l, float r, float b, float t, float zn,
                               float zf) {
  return out->Set(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zn - zf), 0,
                  (l + r) / (l - r), (t + b) / (b - t), zn / (zn - zf), 1);
}

Matrix* MatrixReflect(Matrix* out, const Plane& plane) {
  float len = plane.normal.Length();
  float a = plane.normal.x, b = plane.normal.y, c = plane.normal.z, d = plane.d;
  if (len != 0.0f) {
    a /= len;
    b /= len;
    c /= len;
    d /= len;
  }
  return out->Set(1 - 2 * a * a, -2 * a * b, -2 * a * c, 0,  //
                  -2 * a * b, 1 - 2 * b * b, -2 * b * c, 0,  //
                  -2 * a * c, -2 * b * c, 1 - 2 * c * c, 0,  //
                  -2 * a * d, -2 * b * d, -2 * c * d, 1);
}

Vec4* Vec4Transform(Vec4* out, const Vec4& v, const Matrix& m) {
  Vec4 r;
  r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0];
  r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1];
  r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2];
  r.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3];
  *out = r;
  return out;
}
Vec4* Vec3Transform(Vec4* out, const Vec3& v, const Matrix& m) {
  return Vec4Transform(out, Vec4(v.x, v.y, v.z, 1.0f), m);
}
Vec3* Vec3TransformCoord(Vec3* out, const Vec3& v, const Matrix& m) {
  Vec4 r;
  Vec3Transform(&r, v, m);
  return out->Set(r.x / r.w, r.y / r.w, r.z / r.w);
}
Vec3* Vec3TransformNormal(Vec3* out, const Vec3& v, const Matrix& m) {
  Vec4 r;
  Vec4Transform(&r, Vec4(v.x, v.y, v.z, 0.0f), m);
  return out->Set(r.x, r.y, r.z);
}

// ---- Matrix: copying, constants, arithmetic ----

const Matrix& Matrix::Identity() { return kIdentity; }
const Matrix& Matrix::Zero() { return kZero; }

Matrix* Matrix::Copy(const Matrix& other) {
  *this = other;
  return this;
}
Matrix* Matrix::Set(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                    float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                    float m32, float m33) {
  const float v[16] = {m00, m01, m02, m03, m10, m11, m12, m13,
                       m20, m21, m22, m23, m30, m31, m32, m33};
  for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = v[i];
  return this;
}
Matrix* Matrix::FromMatrix3(const Matrix3& r) {
  return Set(r.m[0][0], r.m[0][1], r.m[0][2], 0, r.m[1][0], r.m[1][1], r.m[1][2], 0, r.m[2][0],
             r.m[2][1], r.m[2][2], 0, 0, 0, 0, 1);
}
Matrix* Matrix::SetIdentity() { return Copy(kIdentity); }
Matrix* Matrix::SetZero() { return Copy(kZero); }

Matrix* Matrix::MulAssign(float s) { return MulScalar(this, s); }
Matrix* Matrix::DivAssign(float s) { return DivScalar(this, s); }
Matrix* Matrix::AddScalarAssign(float s) { return AddScalar(this, s); }
Matrix* Matrix::SubScalarAssign(float s) { return SubScalar(this, s); }
Matrix* Matrix::AddAssign(const Matrix& other) { return AddMatrices(this, *this, other); }
Matrix* Matrix::SubAssign(const Matrix& other) { return SubMatrices(this, *this, other); }
Matrix* Matrix::MulScalar(Matrix* out, float s) const {
  return ForEach(out, *this, [s](float e) { return e * s; });
}
Matrix* Matrix::DivScalar(Matrix* out, float s) const {
  return ForEach(out, *this, [s](float e) { return e / s; });
}
Matrix* Matrix::AddScalar(Matrix* out, float s) const {
  return ForEach(out, *this, [s](float e) { return e + s; });
}
Matrix* Matrix::SubScalar(Matrix* out, float s) const {
  return ForEach(out, *this, [s](float e) { return e - s; });
}
Matrix* Matrix::AddMatrices(Matrix* out, const Matrix& a, const Matrix& b) {
  return ForEachPair(out, a, b, [](float x, float y) { return x + y; });
}
Matrix* Matrix::SubMatrices(Matrix* out, const Matrix& a, const Matrix& b) {
  return ForEachPair(out, a, b, [](float x, float y) { return x - y; });
}

Matrix* Matrix::Multiply(Matrix* out, const Matrix& a, const Matrix& b) {
  return MatrixMultiply(out, a, b);
}
Matrix* Matrix::MultiplyInPlace(const Matrix& other) { return MatrixMultiply(this, *this, other); }
Matrix* Matrix::MulMatrixAssign(const Matrix& other) { return MultiplyInPlace(other); }
Matrix* Matrix::Inverse(Matrix* out) const {
  MatrixInverse(out, nullptr, *this);
  return out;
}
Matrix* Matrix::Inverse(Matrix* out, const Matrix& m) { return m.Inverse(out); }
Matrix* Matrix::Transpose(Matrix* out) const { return MatrixTranspose(out, *this); }
float Matrix::Determinant() const { return MatrixDeterminant(*this); }
Matrix* Matrix::Adjugate(Matrix* out) const {
  double adj[4][4];
  Adjugate4(*this, adj);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out->m[i][j] = static_cast<float>(adj[i][j]);
  return out;
}
Matrix* Matrix::InverseRigid(Matrix* out) const {
  Vec3 t(m[3][0], m[3][1], m[3][2]);
  Vec3 r0(m[0][0], m[0][1], m[0][2]), r1(m[1][0], m[1][1], m[1][2]), r2(m[2][0], m[2][1], m[2][2]);
  return out->Set(r0.x, r1.x, r2.x, 0, r0.y, r1.y, r2.y, 0, r0.z, r1.z, r2.z, 0, -t.Dot(r0),
                  -t.Dot(r1), -t.Dot(r2), 1);
}

// ---- transforming vectors ----

Vec3* Matrix::TransformPoint(Vec3* out, const Vec3& v) const {
  float w;
  return TransformPointW(out, v, &w);
}
Vec3* Matrix::TransformPointW(Vec3* out, const Vec3& v, float* out_w) const {
  return TransformVec4(out, v, 1.0f, out_w);
}
Vec3* Matrix::TransformVec4(Vec3* out, const Vec3& v, float w, float* out_w) const {
  Vec4 r;
  Vec4Transform(&r, Vec4(v.x, v.y, v.z, w), *this);
  if (out_w) *out_w = r.w;
  return out->Set(r.x, r.y, r.z);
}
Vec3* Matrix::TransformCoord(Vec3* out, const Vec3& v) const {
  return Vec3TransformCoord(out, v, *this);
}
Vec4* Matrix::TransformToVec4(Vec4* out, const Vec3& v) const {
  return Vec3Transform(out, v, *this);
}
Vec3* Matrix::TransformNormal(Vec3* out, const Vec3& v) const {
  return Vec3TransformNormal(out, v, *this);
}
Vec3* TransformPointBy(Vec3* out, const Matrix& m, const Vec3& v) {
  return m.TransformPoint(out, v);
}
Vec3* TransformPointOf(Vec3* out, const Vec3& v, const Matrix& m) {
  return m.TransformPoint(out, v);
}

// ---- builders ----

Matrix* Matrix::SetTranslation(const Vec3& v, Matrix* out) {
  return MatrixTranslation(out, v.x, v.y, v.z);
}
Matrix* Matrix::SetTranslationXYZ(float x, float y, float z, Matrix* out) {
  return MatrixTranslation(out, x, y, z);
}
Matrix* Matrix::SetScaling(const Vec3& v, Matrix* out) {
  return SetScalingXYZ(v.x, v.y, v.z, out);
}
Matrix* Matrix::SetScalingXYZ(float x, float y, float z, Matrix* out) {
  return out->Set(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1);
}
Matrix* Matrix::SetRotationX(float angle, Matrix* out) {
  float c = Cos(angle), s = Sin(angle);
  return out->Set(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}
Matrix* Matrix::SetRotationY(float angle, Matrix* out) {
  float c = Cos(angle), s = Sin(angle);
  return out->Set(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}
Matrix* Matrix::SetRotationZ(float angle, Matrix* out) {
  float c = Cos(angle), s = Sin(angle);
  return out->Set(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}
Matrix* Matrix::SetRotationAxis(float angle, float x, float y, float z, Matrix* out) {
  float c = Cos(angle), s = Sin(angle), t = 1.0f - c;
  return out->Set(t * x * x + c, t * x * y - s * z, t * x * z + s * y, 0,  //
                  t * x * y + s * z, t * y * y + c, t * y * z - s * x, 0,  //
                  t * x * z - s * y, t * y * z + s * x, t * z * z + c, 0,  //
                  0, 0, 0, 1);
}
Matrix* Matrix::SetRotationAxis(float angle, const Vec3& axis, Matrix* out) {
  return SetRotationAxis(angle, axis.x, axis.y, axis.z, out);
}
Matrix* Matrix::FromQuaternion(const Quaternion& q, Matrix* out) { return q.ToMatrix(out); }
Matrix* Matrix::SetRotationEuler(float x, float y, float z, Matrix* out) {
  Quaternion q;
  return q.FromEulerAngles(x, y, z)->ToMatrix(out);
}
bool Matrix::SetLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Matrix* out,
                       bool right_handed) {
  if (right_handed)
    MatrixLookAtRH(out, eye, target, up);
  else
    MatrixLookAtLH(out, eye, target, up);
  return true;
}
Matrix* Matrix::SetPerspective(float fov_y, float aspect, float zn, float zf, Matrix* out,
                               bool right_handed) {
  return right_handed ? MatrixPerspectiveFovRH(out, fov_y, aspect, zn, zf)
                      : MatrixPerspectiveFovLH(out, fov_y, aspect, zn, zf);
}
Matrix* Matrix::SetOrtho(float width, float height, float zn, float zf, Matrix* out,
                         bool right_handed) {
  return right_handed ? MatrixOrthoRH(out, width, height, zn, zf)
                      : MatrixOrthoLH(out, width, height, zn, zf);
}
Matrix* Matrix::SetOrthoRect(float left, float top, float right, float bottom, float zn,
                             float zf, Matrix* out, bool right_handed) {
  return SetOrtho(right - left, bottom - top, zn, zf, out, right_handed);
}
Matrix* Matrix::SetOrthoOffCenter(float left, float top, float right, float bottom, float zn,
                                  float zf, Matrix* out, bool right_handed) {
  return right_handed ? MatrixOrthoOffCenterRH(out, left, right, bottom, top, zn, zf)
                      : MatrixOrthoOffCenterLH(out, left, right, bottom, top, zn, zf);
}
Matrix* Matrix::SetScreenOrtho(float width, float height, float zn, float zf, Matrix* out,
                               bool right_handed) {
  return SetOrthoOffCenter(0, 0, width, height, zn, zf, out, right_handed);
}
Matrix* Matrix::SetOrthoGL(float l, float t, float r, float b, float zn, float zf, Matrix* out) {
  out->SetZero();
  out->m[0][0] = 2 / (r - l);
  out->m[0][3] = -(l + r) / (r - l);
  out->m[1][1] = 2 / (t - b);
  out->m[1][3] = -(t + b) / (t - b);
  out->m[2][2] = -2 / (zf - zn);
  out->m[2][3] = -(zn + zf) / (zf - zn);
  out->m[3][3] = 1;
  return out;
}
Matrix* Matrix::SetReflect(Matrix* out, const Plane& plane) { return MatrixReflect(out, plane); }
Matrix* Matrix::SetFrame(const Vec3& position, const Vec3& direction, const Vec3& up,
                         Matrix* out) {
  Vec3 f, r, u, t, back;
  Vec3Normalize(&f, direction);
  Vec3Normalize(&r, *Vec3::Cross(&t, direction, up));
  Vec3Normalize(&u, *Vec3::Cross(&t, r, direction));
  return SetRows3(out, r, u, *f.Negated(&back), position);
}

// ---- modifiers ----

Matrix* Matrix::Scale(float x, float y, float z, Matrix* m) {
  Matrix s;
  return PostMultiply(m, *SetScalingXYZ(x, y, z, &s));
}
Matrix* Matrix::ScaleVec(const Vec3& v, Matrix* m) { return Scale(v.x, v.y, v.z, m); }
Matrix* Matrix::Rotate(const Quaternion& q, Matrix* m) {
  Matrix r;
  return PostMultiply(m, *q.ToMatrix(&r));
}
Matrix* Matrix::RotateAxis(float angle, float x, float y, float z, Matrix* m) {
  Matrix r;
  return PostMultiply(m, *SetRotationAxis(angle, x, y, z, &r));
}
Matrix* Matrix::RotateAxisVec(float angle, const Vec3& axis, Matrix* m) {
  return RotateAxis(angle, axis.x, axis.y, axis.z, m);
}
Matrix* Matrix::RotateX(float angle, Matrix* m) {
  Matrix r;
  return PostMultiply(m, *SetRotationX(angle, &r));
}
Matrix* Matrix::RotateY(float angle, Matrix* m) {
  Matrix r;
  return PostMultiply(m, *SetRotationY(angle, &r));
}
Matrix* Matrix::RotateZ(float angle, Matrix* m) {
  Matrix r;
  return PostMultiply(m, *SetRotationZ(angle, &r));
}
Matrix* Matrix::RotateEuler(float x, float y, float z, Matrix* m) {
  Matrix r;
  return PostMultiply(m, *SetRotationEuler(x, y, z, &r));
}
Matrix* Matrix::TranslateXYZ(float x, float y, float z, Matrix* m) {
  Matrix t;
  return PostMultiply(m, *MatrixTranslation(&t, x, y, z));
}
Matrix* Matrix::Translate(const Vec3& v, Matrix* m) { return TranslateXYZ(v.x, v.y, v.z, m); }

// ---- reading parts ----

Vec3* Matrix::GetTranslation(Vec3* out) const { return out->Set(m[3][0], m[3][1], m[3][2]); }
Matrix* Matrix::SetTranslationRow(const Vec3& v) {
  m[3][0] = v.x;
  m[3][1] = v.y;
  m[3][2] = v.z;
  return this;
}
Matrix* Matrix::ClearTranslation() { return SetTranslationRow(Vec3()); }
Vec3* Matrix::GetScale(Vec3* out) const {
  return out->Set(Vec3(m[0][0], m[1][0], m[2][0]).Length(), Vec3(m[0][1], m[1][1], m[2][1]).Length(),
                  Vec3(m[0][2], m[1][2], m[2][2]).Length());
}
Quaternion* Matrix::GetRotation(Quaternion* out) const {
  Vec3 s;
  GetScale(&s);
  const float len[3] = {s.x, s.y, s.z};
  Matrix n = *this;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) n.m[i][j] /= len[j];
  return out->FromMatrix(n);
}
Vec3* Matrix::GetEulerAngles(Vec3* out) const {
  Quaternion q;
  return GetRotation(&q)->ToEuler(out);
}
Vec3* Matrix::ToEuler(Vec3* out) const {
  if (m[1][0] > 0.998)
    return out->Set(static_cast<float>(std::atan2(double(m[0][2]), double(m[2][2]))), kHalfPi, 0);
  if (m[1][0] < -0.998)
    return out->Set(static_cast<float>(std::atan2(double(m[0][2]), double(m[2][2]))), -kHalfPi,
                    0);
  return out->Set(static_cast<float>(std::atan2(-double(m[2][0]), double(m[0][0]))),
                  static_cast<float>(std::asin(double(m[1][0]))),
                  static_cast<float>(std::atan2(-double(m[1][2]), double(m[1][1]))));
}

namespace {

// Largest row sum of absolute differences over the upper 3 × 3.
float PolarStepSize(const Matrix& a, const Matrix& b) {
  float largest = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float sum = 0.0f;
    for (int j = 0; j < 3; ++j) sum += std::fabs(a.m[i][j] - b.m[i][j]);
    if (sum > largest || std::isnan(sum)) largest = sum;
  }
  return largest;
}

}  // namespace

void Matrix::Decompose(Vec3* translation, Matrix* rotation, Vec3* scale) const {
  GetTranslation(translation);
  Matrix a = *this;
  a.m[0][3] = a.m[1][3] = a.m[2][3] = 0.0f;
  a.ClearTranslation();
  a.m[3][3] = 1.0f;

  // Polar decomposition: averaging Q with its inverse transpose converges on
  // the orthogonal factor.
  Matrix q = a;
  for (int i = 0; i < kMaxPolarIterations; ++i) {
    Matrix t, n, next;
    q.Transpose(&t);
    if (!MatrixInverse(&n, nullptr, t)) break;
    AddMatrices(&next, q, n)->DivAssign(2.0f);
    if (PolarStepSize(next, q) <= 1e-6) break;
    q = next;
  }

  Matrix qi, s;
  if (MatrixInverse(&qi, nullptr, q)) {
    MatrixMultiply(&s, qi, a);
  } else {
    q = kIdentity;
    s = a;
  }
  *rotation = q;
  scale->Set(s.m[0][0], s.m[1][1], s.m[2][2]);

  Vec3 r0(a.m[0][0], a.m[0][1], a.m[0][2]), r1(a.m[1][0], a.m[1][1], a.m[1][2]),
      r2(a.m[2][0], a.m[2][1], a.m[2][2]);
  Matrix3 rows;
  rows.FromRows(*r0.Normalize(), *r1.Normalize(), *r2.Normalize());
  if (Determinant3(rows) < 0.0f) scale->x = -scale->x;
}

// ---- screen projection ----

float ProjectPoint(const Vec3& v, Vec3* out, const Matrix& m, float hw, float hh) {
  Vec4 c;
  Vec3Transform(&c, v, m);
  out->Set((c.x / c.w + 1.0f) * hw, (1.0f - c.y / c.w) * hh, c.z / c.w);
  return c.w;
}

float UnprojectPoint(const Vec3& s, float w, Vec3* out, const Matrix& m, unsigned hw,
                     unsigned hh) {
  float fw = static_cast<float>(hw), fh = static_cast<float>(hh);
  Vec4 c((s.x - fw) * w / fw, -(s.y - fh) * w / fh, s.z * w, w), r;
  Matrix inv;  // stays zero when m cannot be inverted
  m.Inverse(&inv);
  Vec4Transform(&r, c, inv);
  out->Set(r.x, r.y, r.z);
  return r.w;
}
