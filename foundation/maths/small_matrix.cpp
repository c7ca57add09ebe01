// Matrix3, Matrix2 and the Cramer's-rule solvers. Products are formed in a
// temporary, so an output may be one of the operands.
#include "foundation/maths/small_matrix.h"

#include <cmath>

#include "foundation/maths/matrix_detail.h"

using matrix_detail::ForEach;
using matrix_detail::ForEachPair;

namespace {

// Out-of-range element indices (they may come from scripts) land here.
thread_local float g_scratch_element = 0.0f;

float& Scratch() {
  g_scratch_element = 0.0f;
  return g_scratch_element;
}

bool InRange(int i, int n) { return i >= 0 && i < n; }

}  // namespace

// ---- Matrix3 ----

Matrix3* Matrix3::SetIdentity() { return Set(1, 0, 0, 0, 1, 0, 0, 0, 1); }
Matrix3* Matrix3::SetScaling(const Vec3& v) { return Set(v.x, 0, 0, 0, v.y, 0, 0, 0, v.z); }
Matrix3* Matrix3::Set(float m00, float m01, float m02, float m10, float m11, float m12,
                      float m20, float m21, float m22) {
  m[0][0] = m00; m[0][1] = m01; m[0][2] = m02;
  m[1][0] = m10; m[1][1] = m11; m[1][2] = m12;
  m[2][0] = m20; m[2][1] = m21; m[2][2] = m22;
  return this;
}
Matrix3* Matrix3::FromRows(const Vec3& r0, const Vec3& r1, const Vec3& r2) {
  return Set(r0.x, r0.y, r0.z, r1.x, r1.y, r1.z, r2.x, r2.y, r2.z);
}
Matrix3* Matrix3::Copy(const Matrix3& other) {
  *this = other;
  return this;
}

float& Matrix3::At(int row, int column) {
  if (!InRange(row, 3) || !InRange(column, 3)) return Scratch();
  return m[row][column];
}
float Matrix3::At(int row, int column) const {
  if (!InRange(row, 3) || !InRange(column, 3)) return 0.0f;
  return m[row][column];
}

Matrix3* Matrix3::MulAssign(float s) { return MulScalar(this, s); }
Matrix3* Matrix3::DivAssign(float s) { return DivScalar(this, s); }
Matrix3* Matrix3::AddScalarAssign(float s) { return AddScalar(this, s); }
Matrix3* Matrix3::SubScalarAssign(float s) { return SubScalar(this, s); }
Matrix3* Matrix3::MulScalar(Matrix3* out, float s) const {
  return ForEach(out, *this, [s](float e) { return e * s; });
}
Matrix3* Matrix3::DivScalar(Matrix3* out, float s) const {
  return ForEach(out, *this, [s](float e) { return e / s; });
}
Matrix3* Matrix3::AddScalar(Matrix3* out, float s) const {
  return ForEach(out, *this, [s](float e) { return e + s; });
}
Matrix3* Matrix3::SubScalar(Matrix3* out, float s) const {
  return ForEach(out, *this, [s](float e) { return e - s; });
}
Matrix3* Matrix3::AddMatrices(Matrix3* out, const Matrix3& a, const Matrix3& b) {
  return ForEachPair(out, a, b, [](float x, float y) { return x + y; });
}
Matrix3* Matrix3::SubMatrices(Matrix3* out, const Matrix3& a, const Matrix3& b) {
  return ForEachPair(out, a, b, [](float x, float y) { return x - y; });
}

Matrix3* Matrix3::Multiply(Matrix3* out, const Matrix3& a, const Matrix3& b) {
  return matrix_detail::Multiply(out, a, b);
}
Matrix3* Matrix3::MulMatrixAssign(const Matrix3& other) { return Multiply(this, *this, other); }
Matrix3* Matrix3::PreMultiply(const Matrix3& other) { return Multiply(this, other, *this); }

Vec3* Matrix3::TransformColumn(Vec3* out, const Vec3& v) const {
  return out->Set(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                  m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                  m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}
Vec3* Matrix3::Transform(Vec3* out, const Vec3& v) const { return TransformRow(out, v); }
Vec3* Matrix3::TransformRow(Vec3* out, const Vec3& v) const {
  return out->Set(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0],
                  v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                  v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
}
Vec3* Matrix3::TransformRow(Vec3* out, const Vec3& v, const Matrix3& m) {
  return m.TransformRow(out, v);
}
void Matrix3::TransformXYZ(float x, float y, float z, float* ox, float* oy, float* oz) const {
  Vec3 r;
  TransformRow(&r, Vec3(x, y, z));
  *ox = r.x;
  *oy = r.y;
  *oz = r.z;
}

float Matrix3::Determinant() const {
  return m[0][0] * m[1][1] * m[2][2] - m[2][1] * m[0][0] * m[1][2] +
         m[1][0] * m[2][1] * m[0][2] - m[0][1] * m[1][0] * m[2][2] +
         m[2][0] * m[0][1] * m[1][2] - m[2][0] * m[1][1] * m[0][2];
}
Matrix3* Matrix3::Adjugate(Matrix3* out) const {
  Matrix3 r;
  r.Set(m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
        m[0][1] * m[1][2] - m[0][2] * m[1][1],
        m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
        m[0][2] * m[1][0] - m[0][0] * m[1][2],
        m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
        m[0][0] * m[1][1] - m[0][1] * m[1][0]);
  *out = r;
  return out;
}
Matrix3* Matrix3::Inverse(Matrix3* out) const {
  float det = Determinant();
  if (det == 0.0f) det = 1.0f;
  Adjugate(out);
  return out->DivAssign(det);
}
Matrix3* Matrix3::Transpose(Matrix3* out) const { return matrix_detail::Transpose(out, *this); }

// ---- Matrix2 ----

Matrix2* Matrix2::SetIdentity() {
  m[0][0] = 1; m[0][1] = 0;
  m[1][0] = 0; m[1][1] = 1;
  return this;
}
Matrix2* Matrix2::Copy(const Matrix2& other) {
  *this = other;
  return this;
}

float& Matrix2::At(int row, int column) {
  if (!InRange(row, 2) || !InRange(column, 2)) return Scratch();
  return m[row][column];
}
float Matrix2::At(int row, int column) const {
  if (!InRange(row, 2) || !InRange(column, 2)) return 0.0f;
  return m[row][column];
}

Matrix2* Matrix2::MulAssign(float s) { return MulScalar(this, s); }
Matrix2* Matrix2::DivAssign(float s) { return DivScalar(this, s); }
Matrix2* Matrix2::AddScalarAssign(float s) { return AddScalar(this, s); }
Matrix2* Matrix2::SubScalarAssign(float s) { return SubScalar(this, s); }
Matrix2* Matrix2::MulScalar(Matrix2* out, float s) const {
  return ForEach(out, *this, [s](float e) { return e * s; });
}
Matrix2* Matrix2::DivScalar(Matrix2* out, float s) const {
  return ForEach(out, *this, [s](float e) { return e / s; });
}
Matrix2* Matrix2::AddScalar(Matrix2* out, float s) const {
  return ForEach(out, *this, [s](float e) { return e + s; });
}
Matrix2* Matrix2::SubScalar(Matrix2* out, float s) const {
  return ForEach(out, *this, [s](float e) { return e - s; });
}

Matrix2* Matrix2::Multiply(Matrix2* out, const Matrix2& a, const Matrix2& b) {
  return matrix_detail::Multiply(out, a, b);
}
Matrix2* Matrix2::MultiplyTransposed(Matrix2* out, const Matrix2& a, const Matrix2& b) {
  Matrix2 bt;
  return Multiply(out, a, *b.Transpose(&bt));
}
Matrix2* Matrix2::MulMatrixAssign(const Matrix2& other) { return Multiply(this, *this, other); }
Matrix2* Matrix2::PreMultiply(const Matrix2& other) { return Multiply(this, other, *this); }

Vec2* Matrix2::Transform(Vec2* out, const Vec2& v) const {
  return out->Set(m[0][0] * v.x + m[0][1] * v.y, m[1][0] * v.x + m[1][1] * v.y);
}
Vec2* Matrix2::TransformColumn(Vec2* out, const Vec2& v) const { return Transform(out, v); }
Vec2* Matrix2::Transform(Vec2* out, const Matrix2& m, const Vec2& v) {
  return m.Transform(out, v);
}
void Matrix2::TransformXY(float x, float y, float* ox, float* oy) const {
  Vec2 r;
  Transform(&r, Vec2(x, y));
  *ox = r.x;
  *oy = r.y;
}
Vec2* Matrix2::TransformRow(Vec2* out, const Vec2& v) const {
  return out->Set(m[0][0] * v.x + m[1][0] * v.y, m[0][1] * v.x + m[1][1] * v.y);
}

float Matrix2::Determinant() const { return m[0][0] * m[1][1] - m[1][0] * m[0][1]; }
Matrix2* Matrix2::Adjugate(Matrix2* out) const {
  Matrix2 r;
  r.m[0][0] = m[1][1];
  r.m[0][1] = -m[0][1];
  r.m[1][0] = -m[1][0];
  r.m[1][1] = m[0][0];
  *out = r;
  return out;
}
Matrix2* Matrix2::Inverse(Matrix2* out) const {
  float det = Determinant();
  if (det == 0.0f) return out->Copy(*this);
  Adjugate(out);
  return out->DivAssign(det);
}
Matrix2* Matrix2::Transpose(Matrix2* out) const { return matrix_detail::Transpose(out, *this); }

// ---- solvers ----

float Determinant3(const Matrix3& a) {
  const auto& m = a.m;
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[1][0] * (m[0][1] * m[2][2] - m[0][2] * m[2][1]) +
         m[2][0] * (m[0][1] * m[1][2] - m[0][2] * m[1][1]);
}
float Determinant2(const Matrix2& a) { return a.Determinant(); }

namespace {

Matrix3 WithColumn(const Matrix3& a, int column, const Vec3& b) {
  Matrix3 r = a;
  r.m[0][column] = b.x;
  r.m[1][column] = b.y;
  r.m[2][column] = b.z;
  return r;
}

}  // namespace

bool Solve3x3(const Matrix3& m, const Vec3& b, float* x, float* y, float* z) {
  float det = Determinant3(m);
  if (std::fabs(det) < 1e-6) return false;
  *x = Determinant3(WithColumn(m, 0, b)) / det;
  *y = Determinant3(WithColumn(m, 1, b)) / det;
  *z = Determinant3(WithColumn(m, 2, b)) / det;
  return true;
}

bool Solve2x2(const Matrix2& m, float b0, float b1, float* x, float* y) {
  float det = m.Determinant();
  if (std::fabs(det) < 1e-6) return false;
  *x = (m.m[1][1] * b0 - m.m[0][1] * b1) / det;
  *y = (m.m[0][0] * b1 - m.m[1][0] * b0) / det;
  return true;
}
