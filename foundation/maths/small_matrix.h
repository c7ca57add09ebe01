// 3 × 3 and 2 × 2 matrices (rotations, linear parts of transforms, 2-D linear
// maps) and Cramer's-rule solvers. Stored row by row; every result goes to
// this or to a caller-supplied output, which is returned.
#pragma once
#include "foundation/maths/vector.h"

struct Matrix3 {
  float m[3][3] = {};

  Matrix3* SetIdentity();
  Matrix3* SetScaling(const Vec3& v);
  Matrix3* Set(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
               float m21, float m22);
  Matrix3* FromRows(const Vec3& r0, const Vec3& r1, const Vec3& r2);
  Matrix3* Copy(const Matrix3& other);

  // Element (row, column). An index outside 0 … 2 reaches a scratch element
  // that reads 0 and forgets what is written to it.
  float& At(int row, int column);
  float At(int row, int column) const;

  Matrix3* MulAssign(float s);
  Matrix3* DivAssign(float s);
  Matrix3* AddScalarAssign(float s);
  Matrix3* SubScalarAssign(float s);
  Matrix3* MulScalar(Matrix3* out, float s) const;
  Matrix3* DivScalar(Matrix3* out, float s) const;
  Matrix3* AddScalar(Matrix3* out, float s) const;
  Matrix3* SubScalar(Matrix3* out, float s) const;
  static Matrix3* AddMatrices(Matrix3* out, const Matrix3& a, const Matrix3& b);
  static Matrix3* SubMatrices(Matrix3* out, const Matrix3& a, const Matrix3& b);

  static Matrix3* Multiply(Matrix3* out, const Matrix3& a, const Matrix3& b);  // a · b
  Matrix3* MulMatrixAssign(const Matrix3& other);                             // this · other
  Matrix3* PreMultiply(const Matrix3& other);                                 // other · this

  Vec3* TransformColumn(Vec3* out, const Vec3& v) const;  // M · v
  Vec3* Transform(Vec3* out, const Vec3& v) const;        // v · M
  Vec3* TransformRow(Vec3* out, const Vec3& v) const;     // v · M
  static Vec3* TransformRow(Vec3* out, const Vec3& v, const Matrix3& m);
  void TransformXYZ(float x, float y, float z, float* ox, float* oy, float* oz) const;

  float Determinant() const;
  Matrix3* Adjugate(Matrix3* out) const;
  Matrix3* Inverse(Matrix3* out) const;  // the adjugate itself when the determinant is 0
  Matrix3* Transpose(Matrix3* out) const;
};

struct Matrix2 {
  float m[2][2] = {};

  Matrix2* SetIdentity();
  Matrix2* Copy(const Matrix2& other);

  float& At(int row, int column);  // out-of-range indices as for Matrix3
  float At(int row, int column) const;

  Matrix2* MulAssign(float s);
  Matrix2* DivAssign(float s);
  Matrix2* AddScalarAssign(float s);
  Matrix2* SubScalarAssign(float s);
  Matrix2* MulScalar(Matrix2* out, float s) const;
  Matrix2* DivScalar(Matrix2* out, float s) const;
  Matrix2* AddScalar(Matrix2* out, float s) const;
  Matrix2* SubScalar(Matrix2* out, float s) const;

  static Matrix2* Multiply(Matrix2* out, const Matrix2& a, const Matrix2& b);            // a · b
  static Matrix2* MultiplyTransposed(Matrix2* out, const Matrix2& a, const Matrix2& b);  // a · bᵀ
  Matrix2* MulMatrixAssign(const Matrix2& other);  // this · other
  Matrix2* PreMultiply(const Matrix2& other);      // other · this

  Vec2* Transform(Vec2* out, const Vec2& v) const;  // M · v
  Vec2* TransformColumn(Vec2* out, const Vec2& v) const;
  static Vec2* Transform(Vec2* out, const Matrix2& m, const Vec2& v);
  void TransformXY(float x, float y, float* ox, float* oy) const;
  Vec2* TransformRow(Vec2* out, const Vec2& v) const;  // v · M

  float Determinant() const;
  Matrix2* Adjugate(Matrix2* out) const;
  Matrix2* Inverse(Matrix2* out) const;  // a copy of the matrix when singular
  Matrix2* Transpose(Matrix2* out) const;
};

// M · (x, y, z) = b by Cramer's rule; false (outputs untouched) when
// |det| < 1e-6.
bool Solve3x3(const Matrix3& m, const Vec3& b, float* x, float* y, float* z);
bool Solve2x2(const Matrix2& m, float b0, float b1, float* x, float* y);
float Determinant3(const Matrix3& m);  // expansion along the first column
float Determinant2(const Matrix2& m);
