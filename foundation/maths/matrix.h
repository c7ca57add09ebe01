// The engine's 4 × 4 transform. Row vectors: a point transforms as v' = v · M,
// so M = Scale · Rotate · Translate applies the scale first; the translation is
// the fourth row. Projections map depth to 0 … 1 and are left-handed unless a
// flag asks for right-handed. Every builder writes a caller-supplied output and
// returns it; nothing allocates.
#pragma once
#include <type_traits>

#include "foundation/maths/vector.h"

struct Matrix3;
struct Quaternion;
struct Plane;

struct Matrix {
  float m[4][4] = {};

  static const Matrix& Identity();
  static const Matrix& Zero();

  Matrix* Copy(const Matrix& other);
  Matrix* Set(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
              float m13, float m20, float m21, float m22, float m23, float m30, float m31,
              float m32, float m33);
  Matrix* FromMatrix3(const Matrix3& r);
  Matrix* SetIdentity();
  Matrix* SetZero();

  Matrix* MulAssign(float s);
  Matrix* DivAssign(float s);
  Matrix* AddScalarAssign(float s);
  Matrix* SubScalarAssign(float s);
  Matrix* AddAssign(const Matrix& other);
  Matrix* SubAssign(const Matrix& other);
  Matrix* MulScalar(Matrix* out, float s) const;
  Matrix* DivScalar(Matrix* out, float s) const;
  Matrix* AddScalar(Matrix* out, float s) const;
  Matrix* SubScalar(Matrix* out, float s) const;
  static Matrix* AddMatrices(Matrix* out, const Matrix& a, const Matrix& b);
  static Matrix* SubMatrices(Matrix* out, const Matrix& a, const Matrix& b);

  static Matrix* Multiply(Matrix* out, const Matrix& a, const Matrix& b);  // a · b
  Matrix* MultiplyInPlace(const Matrix& other);  // this · other; other may be this
  Matrix* MulMatrixAssign(const Matrix& other);
  // A singular matrix (determinant exactly 0) leaves the output untouched.
  Matrix* Inverse(Matrix* out) const;
  static Matrix* Inverse(Matrix* out, const Matrix& m);
  Matrix* Transpose(Matrix* out) const;
  float Determinant() const;
  Matrix* Adjugate(Matrix* out) const;      // Adjugate / Determinant is the inverse
  Matrix* InverseRigid(Matrix* out) const;  // rotation plus translation only

  Vec3* TransformPoint(Vec3* out, const Vec3& v) const;  // xyz of (v, 1) · M, no w division
  Vec3* TransformPointW(Vec3* out, const Vec3& v, float* out_w) const;
  Vec3* TransformVec4(Vec3* out, const Vec3& v, float w, float* out_w) const;
  Vec3* TransformCoord(Vec3* out, const Vec3& v) const;  // divided by w
  Vec4* TransformToVec4(Vec4* out, const Vec3& v) const;
  Vec3* TransformNormal(Vec3* out, const Vec3& v) const;  // upper 3 × 3 only

  // Builders: each overwrites the whole output.
  static Matrix* SetTranslation(const Vec3& v, Matrix* out);
  static Matrix* SetTranslationXYZ(float x, float y, float z, Matrix* out);
  static Matrix* SetScaling(const Vec3& v, Matrix* out);
  static Matrix* SetScalingXYZ(float x, float y, float z, Matrix* out);
  static Matrix* SetRotationX(float angle, Matrix* out);
  static Matrix* SetRotationY(float angle, Matrix* out);
  static Matrix* SetRotationZ(float angle, Matrix* out);
  // The axis is not normalised. About z this turns the other way from
  // SetRotationZ.
  static Matrix* SetRotationAxis(float angle, float x, float y, float z, Matrix* out);
  static Matrix* SetRotationAxis(float angle, const Vec3& axis, Matrix* out);
  static Matrix* FromQuaternion(const Quaternion& q, Matrix* out);
  static Matrix* SetRotationEuler(float x, float y, float z, Matrix* out);
  static bool SetLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Matrix* out,
                        bool right_handed);
  static Matrix* SetPerspective(float fov_y, float aspect, float zn, float zf, Matrix* out,
                                bool right_handed);
  static Matrix* SetOrtho(float width, float height, float zn, float zf, Matrix* out,
                          bool right_handed);
  static Matrix* SetOrthoRect(float left, float top, float right, float bottom, float zn,
                              float zf, Matrix* out, bool right_handed);
  static Matrix* SetOrthoOffCenter(float left, float top, float right, float bottom, float zn,
                                   float zf, Matrix* out, bool right_handed);
  static Matrix* SetScreenOrtho(float width, float height, float zn, float zf, Matrix* out,
                                bool right_handed);
  // Column-vector orthographic projection (translation in the fourth column).
  static Matrix* SetOrthoGL(float left, float top, float right, float bottom, float zn, float zf,
                            Matrix* out);
  static Matrix* SetReflect(Matrix* out, const Plane& plane);
  // Right-handed object frame at position p looking along −z towards d.
  static Matrix* SetFrame(const Vec3& position, const Vec3& direction, const Vec3& up,
                          Matrix* out);

  // Modifiers: m = m · X.
  static Matrix* Scale(float x, float y, float z, Matrix* m);
  static Matrix* ScaleVec(const Vec3& v, Matrix* m);
  static Matrix* Rotate(const Quaternion& q, Matrix* m);
  static Matrix* RotateAxis(float angle, float x, float y, float z, Matrix* m);
  static Matrix* RotateAxisVec(float angle, const Vec3& axis, Matrix* m);
  static Matrix* RotateX(float angle, Matrix* m);
  static Matrix* RotateY(float angle, Matrix* m);
  static Matrix* RotateZ(float angle, Matrix* m);
  static Matrix* RotateEuler(float x, float y, float z, Matrix* m);
  static Matrix* TranslateXYZ(float x, float y, float z, Matrix* m);
  static Matrix* Translate(const Vec3& v, Matrix* m);

  Vec3* GetTranslation(Vec3* out) const;
  Matrix* SetTranslationRow(const Vec3& v);
  Matrix* ClearTranslation();
  Vec3* GetScale(Vec3* out) const;  // lengths of the upper 3 × 3 columns
  Quaternion* GetRotation(Quaternion* out) const;
  Vec3* GetEulerAngles(Vec3* out) const;
  Vec3* ToEuler(Vec3* out) const;  // (heading, pitch, roll)
  // Translation, rotation (by polar decomposition) and scale. A matrix whose
  // linear part cannot be inverted gives the identity rotation and the diagonal
  // of that part as the scale.
  void Decompose(Vec3* translation, Matrix* rotation, Vec3* scale) const;
};

static_assert(sizeof(Matrix) == 64 && std::is_standard_layout_v<Matrix> &&
              std::is_trivially_copyable_v<Matrix>);

// Screen projection; hw and hh are half the viewport size. Returns w.
float ProjectPoint(const Vec3& v, Vec3* out, const Matrix& m, float hw, float hh);
float UnprojectPoint(const Vec3& s, float w, Vec3* out, const Matrix& m, unsigned hw,
                     unsigned hh);

Vec3* TransformPointBy(Vec3* out, const Matrix& m, const Vec3& v);
Vec3* TransformPointOf(Vec3* out, const Vec3& v, const Matrix& m);

// The standard matrix toolkit the engine builds on (row vectors, depth 0 … 1).
Matrix* MatrixMultiply(Matrix* out, const Matrix& a, const Matrix& b);
// Null (output untouched) when the determinant is exactly 0; det may be null.
Matrix* MatrixInverse(Matrix* out, float* det, const Matrix& m);
Matrix* MatrixTranspose(Matrix* out, const Matrix& m);
float MatrixDeterminant(const Matrix& m);
Matrix* MatrixTranslation(Matrix* out, float x, float y, float z);
Matrix* MatrixLookAtLH(Matrix* out, const Vec3& eye, const Vec3& at, const Vec3& up);
Matrix* MatrixLookAtRH(Matrix* out, const Vec3& eye, const Vec3& at, const Vec3& up);
Matrix* MatrixPerspectiveFovLH(Matrix* out, float fov_y, float aspect, float zn, float zf);
Matrix* MatrixPerspectiveFovRH(Matrix* out, float fov_y, float aspect, float zn, float zf);
Matrix* MatrixOrthoLH(Matrix* out, float w, float h, float zn, float zf);
Matrix* MatrixOrthoRH(Matrix* out, float w, float h, float zn, float zf);
Matrix* MatrixOrthoOffCenterLH(Matrix* out, float l, float r, float b, float t, float zn,
                               float zf);
Matrix* MatrixOrthoOffCenterRH(Matrix* out, float l, float r, float b, float t, float zn,
                               float zf);
// Reflection about the plane, which is normalised first.
Matrix* MatrixReflect(Matrix* out, const Plane& plane);
Vec4* Vec4Transform(Vec4* out, const Vec4& v, const Matrix& m);
Vec4* Vec3Transform(Vec4* out, const Vec3& v, const Matrix& m);  // (v, 1) · M
Vec3* Vec3TransformCoord(Vec3* out, const Vec3& v, const Matrix& m);
Vec3* Vec3TransformNormal(Vec3* out, const Vec3& v, const Matrix& m);
