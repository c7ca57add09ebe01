#include "foundation/maths/small_matrix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "tests/foundation/maths/maths_reference.h"

using namespace mref;

namespace {

Matrix3 RandomMatrix3(Inputs& in, float min_det) {
  for (;;) {
    Matrix3 m;
    for (auto& row : m.m)
      for (float& e : row) e = in.Uniform(-2, 2);
    if (std::fabs(glm::determinant(G(m))) > min_det) return m;
  }
}

Matrix2 RandomMatrix2(Inputs& in) {
  for (;;) {
    Matrix2 m;
    for (auto& row : m.m)
      for (float& e : row) e = in.Uniform(-2, 2);
    if (std::fabs(glm::determinant(G(m))) > 0.3f) return m;
  }
}

}  // namespace

TEST(Matrix3, ProductsInverseAndTransformsMatchGlm) {
  Inputs in;
  for (int i = 0; i < 100; ++i) {
    Matrix3 a = RandomMatrix3(in, 0.3f), b = RandomMatrix3(in, 0.0f), out;
    Vec3 v = in.Vector(3), r;
    // Engine a·b has the memory of glm G(b)·G(a).
    EXPECT_TRUE(MatNear(*Matrix3::Multiply(&out, a, b), G(b) * G(a), 1e-4f));
    EXPECT_TRUE(MatNear(*a.Inverse(&out), glm::inverse(G(a)), 1e-3f));
    EXPECT_TRUE(MatNear(*a.Adjugate(&out), glm::inverse(G(a)) * glm::determinant(G(a)), 1e-3f));
    EXPECT_TRUE(MatNear(*a.Transpose(&out), glm::transpose(G(a))));
    EXPECT_TRUE(Near(a.Determinant(), glm::determinant(G(a)), 1e-4f));
    EXPECT_TRUE(Near(Determinant3(a), glm::determinant(G(a)), 1e-4f));
    EXPECT_TRUE(VecNear(*a.TransformRow(&r, v), G(a) * G(v), 1e-4f));
    EXPECT_TRUE(VecNear(*a.Transform(&r, v), G(a) * G(v), 1e-4f));
    EXPECT_TRUE(VecNear(*Matrix3::TransformRow(&r, v, a), G(a) * G(v), 1e-4f));
    EXPECT_TRUE(VecNear(*a.TransformColumn(&r, v), G(v) * G(a), 1e-4f));
    float x, y, z;
    a.TransformXYZ(v.x, v.y, v.z, &x, &y, &z);
    EXPECT_TRUE(VecNear(Vec3(x, y, z), G(a) * G(v), 1e-4f));

    Matrix3 c = a;
    c.MulMatrixAssign(c);  // other may be this
    EXPECT_TRUE(MatNear(c, G(a) * G(a), 1e-4f));
    c = a;
    c.PreMultiply(b);
    EXPECT_TRUE(MatNear(c, G(a) * G(b), 1e-4f));
  }
}

TEST(Matrix3, ElementWiseAndAccess) {
  Matrix3 m, out;
  m.Set(1, 2, 3, 4, 5, 6, 7, 8, 9);
  glm::mat3 g = G(m);
  EXPECT_TRUE(MatNear(*m.MulScalar(&out, 2), g * 2.0f));
  EXPECT_TRUE(MatNear(*m.DivScalar(&out, 4), g / 4.0f));
  EXPECT_TRUE(MatNear(*m.AddScalar(&out, 1), g + 1.0f));
  EXPECT_TRUE(MatNear(*m.SubScalar(&out, 1), g - 1.0f));
  EXPECT_TRUE(MatNear(*Matrix3::AddMatrices(&out, m, m), g + g));
  EXPECT_TRUE(MatNear(*Matrix3::SubMatrices(&out, m, m), glm::mat3(0.0f)));
  Matrix3 n = m;
  EXPECT_TRUE(MatNear(*n.MulAssign(3)->DivAssign(3)->AddScalarAssign(2)->SubScalarAssign(2), g));
  out.FromRows(Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 9));
  EXPECT_TRUE(MatNear(out, g));
  out.SetScaling(Vec3(2, 3, 4));
  EXPECT_TRUE(MatNear(out, glm::mat3(glm::vec3(2, 0, 0), glm::vec3(0, 3, 0), glm::vec3(0, 0, 4))));
  EXPECT_TRUE(MatNear(*out.SetIdentity(), glm::mat3(1.0f)));

  EXPECT_EQ(m.At(1, 2), 6.0f);
  m.At(2, 0) = 70;
  EXPECT_EQ(m.m[2][0], 70.0f);
  // Indices from scripts may be anything: they reach nothing.
  Matrix3 before = m;
  m.At(3, 0) = 99;
  m.At(-1, 1) = 99;
  m.At(0, 7) = 99;
  EXPECT_TRUE(MatNear(m, G(before), 0));
  EXPECT_EQ(m.At(5, 5), 0.0f);
  const Matrix3& cm = m;
  EXPECT_EQ(cm.At(-2, 0), 0.0f);
}

TEST(Matrix3, SingularInverseIsTheAdjugate) {
  Matrix3 m, inv, adj;
  m.Set(1, 2, 3, 2, 4, 6, 1, 0, 1);  // second row = 2 × first
  ASSERT_EQ(m.Determinant(), 0.0f);
  m.Inverse(&inv);
  m.Adjugate(&adj);
  EXPECT_TRUE(MatNear(inv, G(adj), 0));
  // The adjugate is the transposed cofactor matrix: known by hand here.
  EXPECT_TRUE(MatNear(adj, glm::transpose(glm::mat3(4, 4, -4, -2, -2, 2, 0, 0, 0))));
}

TEST(Matrix3, RotationThenScalingDiffersFromScalingThenRotation) {
  Matrix3 rot, scale, a, b;
  rot.Set(0, 1, 0, -1, 0, 0, 0, 0, 1);
  scale.SetScaling(Vec3(2, 1, 1));
  a = rot;
  a.MulMatrixAssign(scale);
  b = rot;
  b.PreMultiply(scale);
  EXPECT_TRUE(MatNear(a, G(scale) * G(rot)));
  EXPECT_TRUE(MatNear(b, G(rot) * G(scale)));
  EXPECT_FALSE(MatNear(a, G(b)));
}

TEST(Matrix2, MatchesGlm) {
  Inputs in;
  for (int i = 0; i < 100; ++i) {
    Matrix2 a = RandomMatrix2(in), b = RandomMatrix2(in), out;
    Vec2 v(in.Uniform(-3, 3), in.Uniform(-3, 3)), r;
    EXPECT_TRUE(MatNear(*Matrix2::Multiply(&out, a, b), G(b) * G(a), 1e-4f));
    EXPECT_TRUE(
        MatNear(*Matrix2::MultiplyTransposed(&out, a, b), glm::transpose(G(b)) * G(a), 1e-4f));
    EXPECT_TRUE(MatNear(*a.Inverse(&out), glm::inverse(G(a)), 1e-3f));
    EXPECT_TRUE(MatNear(*a.Transpose(&out), glm::transpose(G(a))));
    EXPECT_TRUE(Near(a.Determinant(), glm::determinant(G(a)), 1e-5f));
    EXPECT_TRUE(Near(Determinant2(a), glm::determinant(G(a)), 1e-5f));
    glm::vec2 column = G(v) * G(a), row = G(a) * G(v);
    a.Transform(&r, v);
    EXPECT_TRUE(Near(r.x, column.x) && Near(r.y, column.y));
    Matrix2::Transform(&r, a, v);
    EXPECT_TRUE(Near(r.x, column.x) && Near(r.y, column.y));
    a.TransformColumn(&r, v);
    EXPECT_TRUE(Near(r.x, column.x) && Near(r.y, column.y));
    a.TransformXY(v.x, v.y, &r.x, &r.y);
    EXPECT_TRUE(Near(r.x, column.x) && Near(r.y, column.y));
    a.TransformRow(&r, v);
    EXPECT_TRUE(Near(r.x, row.x) && Near(r.y, row.y));
    Matrix2 c = a;
    c.MulMatrixAssign(b);
    EXPECT_TRUE(MatNear(c, G(b) * G(a), 1e-4f));
    c = a;
    c.PreMultiply(b);
    EXPECT_TRUE(MatNear(c, G(a) * G(b), 1e-4f));
  }
}

TEST(Matrix2, SingularInverseIsACopyAndAdjugateIsKnown) {
  Matrix2 m, out;
  m.m[0][0] = 1, m.m[0][1] = 2, m.m[1][0] = 2, m.m[1][1] = 4;
  m.Inverse(&out);
  EXPECT_TRUE(MatNear(out, G(m), 0));
  m.m[1][1] = 5;
  m.Adjugate(&out);
  EXPECT_EQ(out.m[0][0], 5.0f);
  EXPECT_EQ(out.m[0][1], -2.0f);
  EXPECT_EQ(out.m[1][0], -2.0f);
  EXPECT_EQ(out.m[1][1], 1.0f);
  Matrix2 before = m;
  m.At(2, 0) = 1;
  EXPECT_TRUE(MatNear(m, G(before), 0));
  EXPECT_EQ(m.At(0, -1), 0.0f);
  EXPECT_TRUE(MatNear(*out.SetIdentity(), glm::mat2(1.0f)));
  m.MulScalar(&out, 2);
  EXPECT_EQ(out.m[1][1], 10.0f);
}

TEST(Solvers, CramerMatchesGlmInverse) {
  Inputs in;
  for (int i = 0; i < 100; ++i) {
    Matrix3 m = RandomMatrix3(in, 0.1f);
    Vec3 b = in.Vector(5);
    float x, y, z;
    ASSERT_TRUE(Solve3x3(m, b, &x, &y, &z));
    // M · x = b with x a column vector; glm's matrix is the transpose.
    glm::vec3 ref = glm::inverse(glm::transpose(G(m))) * G(b);
    EXPECT_TRUE(VecNear(Vec3(x, y, z), ref, 1e-3f));

    Matrix2 m2 = RandomMatrix2(in);
    float b0 = in.Uniform(-5, 5), b1 = in.Uniform(-5, 5);
    ASSERT_TRUE(Solve2x2(m2, b0, b1, &x, &y));
    glm::vec2 ref2 = glm::inverse(glm::transpose(G(m2))) * glm::vec2(b0, b1);
    EXPECT_TRUE(Near(x, ref2.x, 1e-4f) && Near(y, ref2.y, 1e-4f));
  }
}

TEST(Solvers, NearSingularSystemsFailWithoutWriting) {
  Matrix3 m;
  m.Set(1, 0, 0, 0, 1, 0, 0, 0, 9.9e-7f);  // determinant just below 1e-6
  float x = 7, y = 7, z = 7;
  EXPECT_FALSE(Solve3x3(m, Vec3(1, 1, 1), &x, &y, &z));
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(y, 7.0f);
  EXPECT_EQ(z, 7.0f);
  m.m[2][2] = 1.1e-6f;
  EXPECT_TRUE(Solve3x3(m, Vec3(1, 2, 1.1e-6f), &x, &y, &z));
  EXPECT_TRUE(VecNear(Vec3(x, y, z), Vec3(1, 2, 1)));

  Matrix2 m2;
  m2.m[0][0] = 1, m2.m[1][1] = 9e-7f;
  EXPECT_FALSE(Solve2x2(m2, 1, 1, &x, &y));
  EXPECT_EQ(x, 1.0f);
  Matrix2 parallel;
  parallel.m[0][0] = 1, parallel.m[0][1] = 2, parallel.m[1][0] = 2, parallel.m[1][1] = 4;
  EXPECT_FALSE(Solve2x2(parallel, 1, 2, &x, &y));
}

// The 4 × 4, 3 × 3 and 2 × 2 products and transposes share one loop: each
// must still build its result aside, so writing over an operand is safe.
TEST(SquareMatrices, ProductsAndTransposesMayWriteOverAnOperand) {
  Inputs in;
  auto check = [&](auto a, auto b, auto multiply) {
    for (auto& row : a.m)
      for (float& e : row) e = in.Uniform(-2, 2);
    for (auto& row : b.m)
      for (float& e : row) e = in.Uniform(-2, 2);
    decltype(a) product, transposed, x = a;
    multiply(&product, a, b);
    a.Transpose(&transposed);
    multiply(&x, x, b);
    EXPECT_EQ(std::memcmp(&x, &product, sizeof x), 0);
    x = b;
    multiply(&x, a, x);
    EXPECT_EQ(std::memcmp(&x, &product, sizeof x), 0);
    x = a;
    x.Transpose(&x);
    EXPECT_EQ(std::memcmp(&x, &transposed, sizeof x), 0);
    for (size_t i = 0; i < std::size(a.m); ++i)
      for (size_t j = 0; j < std::size(a.m); ++j) EXPECT_EQ(transposed.m[i][j], a.m[j][i]);
  };
  for (int i = 0; i < 20; ++i) {
    check(Matrix(), Matrix(), Matrix::Multiply);
    check(Matrix3(), Matrix3(), Matrix3::Multiply);
    check(Matrix2(), Matrix2(), Matrix2::Multiply);
  }
}
