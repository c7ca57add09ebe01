// Shared by the maths tests: the glm reference (left-handed, depth 0 … 1 where
// it applies), seeded random inputs and comparisons.
//
// glm stores column-major matrices for column vectors; the engine stores
// row-major matrices for row vectors. The same transform therefore has the same
// sixteen floats in memory in both, so engine m[i][j] compares with glm g[i][j].
#pragma once
#define GLM_FORCE_DEPTH_ZERO_TO_ONE
#define GLM_ENABLE_EXPERIMENTAL
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/intersect.hpp>
#include <glm/gtx/quaternion.hpp>
#include <glm/gtx/rotate_vector.hpp>
#include <random>

#include "foundation/maths/matrix.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/small_matrix.h"
#include "foundation/maths/vector.h"

namespace mref {

constexpr float kTol = 1e-5f;
constexpr float kPi = 3.14159265358979f;

inline glm::vec3 G(const Vec3& v) { return glm::vec3(v.x, v.y, v.z); }
inline glm::vec2 G(const Vec2& v) { return glm::vec2(v.x, v.y); }
inline glm::quat G(const Quaternion& q) { return glm::quat(q.w, q.x, q.y, q.z); }
inline glm::mat4 G(const Matrix& m) { return glm::make_mat4(&m.m[0][0]); }
inline glm::mat3 G(const Matrix3& m) { return glm::make_mat3(&m.m[0][0]); }
inline glm::mat2 G(const Matrix2& m) { return glm::make_mat2(&m.m[0][0]); }
inline Vec3 E(const glm::vec3& v) { return Vec3(v.x, v.y, v.z); }
inline Quaternion E(const glm::quat& q) { return Quaternion(q.w, q.x, q.y, q.z); }
inline Matrix E(const glm::mat4& g) {
  Matrix m;
  std::memcpy(&m.m[0][0], glm::value_ptr(g), sizeof m.m);
  return m;
}
inline Matrix3 E(const glm::mat3& g) {
  Matrix3 m;
  std::memcpy(&m.m[0][0], glm::value_ptr(g), sizeof m.m);
  return m;
}

// Absolute below 1, relative above.
inline bool Near(float a, float b, float tol = kTol) {
  return std::fabs(a - b) <= tol * std::fmax(1.0f, std::fabs(b));
}

inline ::testing::AssertionResult VecNear(const Vec3& a, const glm::vec3& b, float tol = kTol) {
  if (Near(a.x, b.x, tol) && Near(a.y, b.y, tol) && Near(a.z, b.z, tol))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}
inline ::testing::AssertionResult VecNear(const Vec3& a, const Vec3& b, float tol = kTol) {
  return VecNear(a, G(b), tol);
}

inline ::testing::AssertionResult QuatNear(const Quaternion& a, const glm::quat& b,
                                           float tol = kTol) {
  if (Near(a.x, b.x, tol) && Near(a.y, b.y, tol) && Near(a.z, b.z, tol) && Near(a.w, b.w, tol))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << "; " << a.w
                                       << ") vs (" << b.x << ", " << b.y << ", " << b.z << "; "
                                       << b.w << ")";
}

// Compares memory element by element (see the note at the top).
template <int N, typename M, typename GM>
::testing::AssertionResult SameFloats(const M& m, const GM& g, float tol) {
  const float* a = &m.m[0][0];
  const float* b = glm::value_ptr(g);
  for (int i = 0; i < N * N; ++i)
    if (!Near(a[i], b[i], tol))
      return ::testing::AssertionFailure()
             << "element " << i / N << "," << i % N << ": " << a[i] << " vs " << b[i];
  return ::testing::AssertionSuccess();
}
inline ::testing::AssertionResult MatNear(const Matrix& m, const glm::mat4& g, float tol = kTol) {
  return SameFloats<4>(m, g, tol);
}
inline ::testing::AssertionResult MatNear(const Matrix& m, const Matrix& o, float tol = kTol) {
  return SameFloats<4>(m, G(o), tol);
}
inline ::testing::AssertionResult MatNear(const Matrix3& m, const glm::mat3& g, float tol = kTol) {
  return SameFloats<3>(m, g, tol);
}
inline ::testing::AssertionResult MatNear(const Matrix2& m, const glm::mat2& g, float tol = kTol) {
  return SameFloats<2>(m, g, tol);
}

// Deterministic inputs for the table-driven comparisons.
class Inputs {
 public:
  explicit Inputs(unsigned seed = 12345) : rng_(seed) {}
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
  Vec3 Vector(float range = 10.0f) {
    return Vec3(Uniform(-range, range), Uniform(-range, range), Uniform(-range, range));
  }
  Vec3 UnitVector() {
    for (;;) {
      Vec3 v = Vector(1.0f);
      float len = v.Length();
      if (len > 0.1f && len <= 1.0f) return Vec3(v.x / len, v.y / len, v.z / len);
    }
  }
  Quaternion Rotation() {
    return E(glm::angleAxis(Uniform(-kPi, kPi), G(UnitVector())));
  }
  // A matrix whose entries are O(1) and whose determinant is well away from 0.
  Matrix WellConditioned() {
    for (;;) {
      Matrix m;
      for (auto& row : m.m)
        for (float& e : row) e = Uniform(-2.0f, 2.0f);
      if (std::fabs(glm::determinant(G(m))) > 0.5f) return m;
    }
  }

 private:
  std::mt19937 rng_;
};

}  // namespace mref
