#include "foundation/maths/quaternion.h"

#include <gtest/gtest.h>

#include "foundation/maths/matrix.h"
#include "tests/foundation/maths/maths_reference.h"

using namespace mref;

namespace {

glm::quat AxisAngle(float angle, float x, float y, float z) {
  return glm::angleAxis(angle, glm::normalize(glm::vec3(x, y, z)));
}

// q and −q are the same rotation.
::testing::AssertionResult SameRotation(const Quaternion& a, const glm::quat& b, float tol = 1e-4f) {
  if (QuatNear(a, b, tol)) return ::testing::AssertionSuccess();
  return QuatNear(a, -b, tol);
}

}  // namespace

TEST(Quaternion, AlgebraMatchesGlm) {
  Inputs in;
  for (int i = 0; i < 100; ++i) {
    Quaternion p = in.Rotation(), q = in.Rotation(), out;
    Quaternion r(in.Uniform(-2, 2), in.Uniform(-2, 2), in.Uniform(-2, 2), in.Uniform(-2, 2));
    Vec3 v = in.Vector(), vout;
    EXPECT_TRUE(QuatNear(*p.Multiply(&out, q), G(p) * G(q)));
    EXPECT_TRUE(QuatNear(*r.Inverse(&out), glm::inverse(G(r))));
    EXPECT_TRUE(QuatNear(*r.Conjugate(&out), glm::conjugate(G(r))));
    EXPECT_TRUE(QuatNear(*Quaternion::Conjugate(&out, r), glm::conjugate(G(r))));
    EXPECT_TRUE(QuatNear(*r.Negated(&out), -G(r)));
    EXPECT_TRUE(QuatNear(*r.Add(&out, p), G(r) + G(p)));
    EXPECT_TRUE(QuatNear(*r.MulScalar(&out, 3), G(r) * 3.0f));
    EXPECT_TRUE(QuatNear(*Quaternion::MulScalar(&out, 3, r), G(r) * 3.0f));
    EXPECT_TRUE(QuatNear(*Quaternion::MulScalar(&out, r, 3), G(r) * 3.0f));
    EXPECT_TRUE(QuatNear(*r.DivByLengthSq(&out), G(r) / glm::dot(G(r), G(r))));
    EXPECT_TRUE(Near(r.Length(), glm::length(G(r))));
    EXPECT_TRUE(Near(r.Dot(p), glm::dot(G(r), G(p))));
    EXPECT_TRUE(VecNear(*q.RotateVector(&vout, v), G(q) * G(v), 1e-4f));
    glm::quat pure(0, G(v));
    EXPECT_TRUE(QuatNear(*q.MulVector(&out, v), G(q) * pure, 1e-4f));
    EXPECT_TRUE(QuatNear(*q.VectorMul(&out, v), pure * G(q), 1e-4f));
    EXPECT_TRUE(QuatNear(*q.Sandwich(&out, r), G(q) * G(r) * glm::conjugate(G(q)), 1e-4f));
    Quaternion acc = r;
    acc.AddAssign(p)->SubAssign(p);
    EXPECT_TRUE(QuatNear(acc, G(r)));
  }
  Quaternion out(1, 2, 3, 4);
  EXPECT_EQ(out.w, 1.0f);
  EXPECT_EQ(out.x, 2.0f);
  Quaternion().Inverse(&out);
  EXPECT_TRUE(QuatNear(out, glm::quat(0, 0, 0, 0), 0));
  EXPECT_TRUE(QuatNear(Quaternion::Zero(), glm::quat(0, 0, 0, 0), 0));
}

TEST(Quaternion, MatrixConventions) {
  Inputs in;
  for (int i = 0; i < 100; ++i) {
    Quaternion q = in.Rotation(), back, conj;
    Matrix m;
    Matrix3 m3;
    q.ToMatrix(&m);
    q.ToMatrix3(&m3);
    // Column-vector rotation, stored row by row: glm's memory transposed.
    EXPECT_TRUE(MatNear(m, glm::transpose(glm::mat4_cast(G(q)))));
    EXPECT_TRUE(MatNear(m3, glm::transpose(glm::mat3_cast(G(q)))));
    // Row vectors through that matrix turn the opposite way from RotateVector.
    Vec3 v = in.Vector(), a, b;
    m.TransformPoint(&a, v);
    q.Conjugate(&conj)->RotateVector(&b, v);
    EXPECT_TRUE(VecNear(a, b, 1e-4f));
    // FromMatrix reads the row-vector sense: the conjugate comes back.
    EXPECT_TRUE(SameRotation(*back.FromMatrix(m), glm::conjugate(G(q))));
    EXPECT_TRUE(SameRotation(*back.FromMatrix3(m3), glm::conjugate(G(q))));
    // The same, against glm's own extraction of the transposed matrix.
    EXPECT_TRUE(SameRotation(back, glm::quat_cast(G(m3))));
  }
  // Half turns take the branch that starts from the largest diagonal element.
  for (glm::vec3 axis : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1),
                         glm::vec3(1, 1, 0), glm::vec3(0, -1, 1)}) {
    Quaternion q = E(glm::angleAxis(kPi * 0.999f, glm::normalize(axis))), back;
    Matrix m;
    EXPECT_TRUE(SameRotation(*back.FromMatrix(*q.ToMatrix(&m)), glm::conjugate(G(q))));
  }
  for (float a : {0.3f, -1.2f, 2.9f}) {
    Matrix rz;
    Quaternion q;
    q.FromMatrix(*Matrix::SetRotationZ(a, &rz));
    EXPECT_TRUE(QuatNear(q, glm::quat(std::cos(a / 2), 0, 0, std::sin(a / 2))));
  }
}

TEST(Quaternion, AxisAngle) {
  Inputs in;
  for (int i = 0; i < 100; ++i) {
    Vec3 axis = in.UnitVector();
    float angle = in.Uniform(0.01f, 3.1f);
    Quaternion q, qv;
    q.FromAxisAngle(angle, axis.x, axis.y, axis.z);
    EXPECT_TRUE(QuatNear(q, glm::angleAxis(angle, G(axis))));
    EXPECT_TRUE(QuatNear(*qv.FromAxisAngleVec(angle, axis), G(q), 0));
    float a;
    Vec3 back;
    q.ToAxisAngle(&a, &back);
    EXPECT_NEAR(a, glm::angle(G(q)), 1e-4);
    EXPECT_TRUE(VecNear(back, glm::axis(G(q)), 1e-4f));
  }
  float a, x, y, z;
  Quaternion(1, 0, 0, 0).ToAxisAngle(&a, &x, &y, &z);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(z, 0.0f);
  // w a hair above 1 (rounding) is clamped rather than giving NaN.
  Quaternion(1.0000001f, 1e-4f, 0, 0).ToAxisAngle(&a, &x, &y, &z);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(x, 1.0f);
}

TEST(Quaternion, EulerConversions) {
  Inputs in;
  const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
  for (int i = 0; i < 100; ++i) {
    float ax = in.Uniform(-3, 3), ay = in.Uniform(-3, 3), az = in.Uniform(-3, 3);
    Quaternion q;
    q.FromEuler(Vec3(ax, ay, az));
    EXPECT_TRUE(QuatNear(q, glm::angleAxis(az, Z) * glm::angleAxis(ay, Y) * glm::angleAxis(ax, X)));
    q.FromEulerAngles(ax, ay, az);
    EXPECT_TRUE(QuatNear(q, glm::angleAxis(ax, X) * glm::angleAxis(ay, Y) * glm::angleAxis(az, Z)));
    Quaternion r;
    EXPECT_TRUE(QuatNear(*Quaternion::FromEulerAngles(ax, ay, az, &r), G(q), 0));

    // ToEuler gives (about x, about y, about z) with q = qy · qz · qx.
    float pitch = in.Uniform(-1.5f, 1.5f);
    glm::quat g = glm::angleAxis(ay, Y) * glm::angleAxis(pitch, Z) * glm::angleAxis(ax, X);
    Vec3 e;
    E(g).ToEuler(&e);
    EXPECT_TRUE(VecNear(e, Vec3(ax, ay, pitch), 1e-3f));
  }
  // A single angle gives the same quaternion either way; two do not.
  Quaternion a, b;
  a.FromEuler(Vec3(0, 0.8f, 0));
  b.FromEulerAngles(0, 0.8f, 0);
  EXPECT_TRUE(QuatNear(a, G(b)));
  a.FromEuler(Vec3(kPi / 2, kPi / 2, 0));
  b.FromEulerAngles(kPi / 2, kPi / 2, 0);
  EXPECT_FALSE(QuatNear(a, G(b), 1e-3f));
  // The result is divided by its squared length, which is 1 for these.
  EXPECT_NEAR(a.LengthSq(), 1.0, 1e-6);
}

TEST(Quaternion, EulerAtTheGimbalPoles) {
  struct Case {
    float degrees;
    Vec3 expected;
  } cases[] = {
      {80, {0, 0, 80 * kPi / 180}},  // general formula
      {90, {0, 0, 1.5707964f}},      // pole: x forced to 0
      {-90, {0, 0, -1.5707964f}},
  };
  for (const Case& c : cases) {
    Vec3 e;
    E(glm::angleAxis(c.degrees * kPi / 180, glm::vec3(0, 0, 1))).ToEuler(&e);
    EXPECT_TRUE(VecNear(e, c.expected)) << c.degrees;
    EXPECT_EQ(e.x, 0.0f);
  }
  // At the pole the x turn folds into y: qy(0.4)·qz(90°)·qx(0.3) reads back
  // as a y angle of 2·atan2(x, w).
  glm::quat g = glm::angleAxis(0.4f, glm::vec3(0, 1, 0)) * glm::angleAxis(kPi / 2, glm::vec3(0, 0, 1)) *
                glm::angleAxis(0.3f, glm::vec3(1, 0, 0));
  Vec3 e;
  E(g).ToEuler(&e);
  EXPECT_EQ(e.x, 0.0f);
  EXPECT_EQ(e.z, 1.5707964f);
  EXPECT_NEAR(e.y, 2 * std::atan2(g.x, g.w), 1e-6);
  // The reading still names the same rotation.
  glm::quat rebuilt = glm::angleAxis(e.y, glm::vec3(0, 1, 0)) * glm::angleAxis(e.z, glm::vec3(0, 0, 1));
  EXPECT_TRUE(SameRotation(E(rebuilt), g, 1e-3f));
}

TEST(Quaternion, ExpAndLog) {
  Inputs in;
  for (int i = 0; i < 100; ++i) {
    Quaternion q = in.Rotation(), out;
    if (std::fabs(q.w) > 0.9999f) continue;
    glm::quat ref = glm::log(G(q));
    q.Log(&out);
    EXPECT_TRUE(QuatNear(out, glm::quat(0, ref.x, ref.y, ref.z), 1e-4f));
    Quaternion back;
    EXPECT_TRUE(QuatNear(*out.Exp(&back), G(q), 1e-4f)) << "exp undoes log";
    Vec3 v = in.Vector(1.5f);
    Quaternion pure(7, v.x, v.y, v.z);  // w is ignored by Exp
    EXPECT_TRUE(QuatNear(*pure.Exp(&out), glm::exp(glm::quat(0, G(v))), 1e-4f));
  }
  Quaternion tiny(0.5f, 1e-7f, 0, 0), out;
  tiny.Exp(&out);
  EXPECT_EQ(out.x, 1e-7f) << "small angles copy the vector part";
  EXPECT_EQ(out.w, 1.0f);
  Quaternion(1, 0.5f, 0, 0).Log(&out);
  EXPECT_EQ(out.x, 0.5f) << "|w| = 1 copies the vector part";
  EXPECT_EQ(out.w, 0.0f);
}

TEST(Quaternion, SlerpTakesTheShortArc) {
  Inputs in;
  for (int i = 0; i < 100; ++i) {
    Quaternion a = in.Rotation(), b = in.Rotation(), out;
    float t = in.Uniform(0, 1);
    Quaternion::Slerp(&out, t, a, b);
    EXPECT_TRUE(QuatNear(out, glm::slerp(G(a), G(b), t), 1e-4f));
  }
  Quaternion q = E(AxisAngle(1.0f, 1, 2, 3)), neg, out;
  q.Negated(&neg);
  Quaternion::Slerp(&out, 0.5f, q, neg);
  EXPECT_TRUE(QuatNear(out, G(q))) << "−q is the same rotation, flipped back";
  // Nearly equal ends use the linear weights 1 − t and t, unnormalised.
  Quaternion p(1, 0, 0, 0), r(0.999995f, 0.003f, 0, 0);
  Quaternion::Slerp(&out, 0.25f, p, r);
  EXPECT_TRUE(QuatNear(out, glm::quat(0.75f + 0.25f * 0.999995f, 0.25f * 0.003f, 0, 0), 1e-7f));
  // Just past the threshold the spherical weights apply.
  Quaternion s(0.99998f, 0.0063f, 0, 0);
  Quaternion::Slerp(&out, 0.25f, p, s);
  EXPECT_FALSE(QuatNear(out, glm::quat(0.75f + 0.25f * 0.99998f, 0.25f * 0.0063f, 0, 0), 1e-7f));
}

TEST(Quaternion, SquadControlPointsAndInterpolation) {
  Inputs in;
  for (int i = 0; i < 50; ++i) {
    // Keys close enough that every pair lies on the same hemisphere.
    Quaternion base = in.Rotation(), keys[4];
    for (Quaternion& k : keys) {
      Vec3 axis = in.UnitVector();
      Quaternion d;
      d.FromAxisAngle(in.Uniform(0.1f, 0.8f), axis.x, axis.y, axis.z);
      base.Multiply(&k, d);
      base = k;
    }
    Quaternion a1, b1, a2, b2;
    Quaternion::SquadControlPoints(keys[0], keys[1], keys[2], &a1, &b1);
    Quaternion::SquadControlPoints(keys[1], keys[2], keys[3], &a2, &b2);
    // Shoemake's inner point: cur · exp(−(log(cur⁻¹·next) + log(cur⁻¹·prev)) / 4).
    glm::quat cur = G(keys[1]), inv = glm::inverse(cur);
    glm::quat sum = glm::log(inv * G(keys[2])) + glm::log(inv * G(keys[0]));
    glm::quat e(0, -sum.x / 4, -sum.y / 4, -sum.z / 4);
    EXPECT_TRUE(QuatNear(a1, cur * glm::exp(e), 1e-4f));
    EXPECT_TRUE(QuatNear(b1, cur * glm::exp(-e), 1e-4f));

    float t = in.Uniform(0, 1);
    Quaternion out;
    Quaternion::Squad(&out, t, keys[1], a1, b2, keys[2]);
    EXPECT_TRUE(QuatNear(out, glm::squad(G(keys[1]), G(keys[2]), G(a1), G(b2), t), 1e-4f));
  }
  // Squad passes through its keys.
  Quaternion q1 = E(AxisAngle(0.3f, 0, 1, 0)), q2 = E(AxisAngle(0.9f, 0, 1, 0)), out;
  Quaternion::Squad(&out, 0, q1, q1, q2, q2);
  EXPECT_TRUE(QuatNear(out, G(q1)));
  Quaternion::Squad(&out, 1, q1, q1, q2, q2);
  EXPECT_TRUE(QuatNear(out, G(q2)));
}
