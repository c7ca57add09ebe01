#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "foundation/maths/vector.h"
#include "tests/foundation/maths/maths_reference.h"

using namespace mref;

TEST(Vec3, ArithmeticMatchesGlm) {
  Inputs in;
  for (int i = 0; i < 200; ++i) {
    Vec3 a = in.Vector(), b = in.Vector(), out;
    float s = in.Uniform(-5, 5), t = in.Uniform(0, 1);
    if (std::fabs(s) < 0.01f) s = 0.5f;
    glm::vec3 ga = G(a), gb = G(b);
    EXPECT_TRUE(VecNear(*Vec3::Add(&out, a, b), ga + gb));
    EXPECT_TRUE(VecNear(*Vec3::Sub(&out, a, b), ga - gb));
    EXPECT_TRUE(VecNear(*Vec3::MulScalar(&out, a, s), ga * s));
    EXPECT_TRUE(VecNear(*Vec3::ScalarMul(&out, s, a), ga * s));
    EXPECT_TRUE(VecNear(*Vec3::DivScalar(&out, a, s), ga / s));
    EXPECT_TRUE(VecNear(*Vec3::DivScalar(&out, s, a), ga / s));
    EXPECT_TRUE(VecNear(*Vec3::Cross(&out, a, b), glm::cross(ga, gb), 1e-4f));
    EXPECT_TRUE(VecNear(*a.Cross(&out, b), glm::cross(ga, gb), 1e-4f));
    EXPECT_TRUE(VecNear(*a.Normalized(&out), glm::normalize(ga)));
    EXPECT_TRUE(VecNear(*a.NormalizeSafe(&out), glm::normalize(ga)));
    EXPECT_TRUE(VecNear(*a.WithLength(&out, s), glm::normalize(ga) * s));
    EXPECT_TRUE(VecNear(*out.Lerp(a, b, t), glm::mix(ga, gb, t)));
    EXPECT_TRUE(VecNear(*Direction(&out, a, b), glm::normalize(gb - ga)));
    EXPECT_TRUE(VecNear(*Midpoint(a, b, &out), (ga + gb) * 0.5f));
    EXPECT_TRUE(Near(Vec3::Dot(a, b), glm::dot(ga, gb), 1e-4f));
    EXPECT_TRUE(Near(a.Length(), glm::length(ga)));
    EXPECT_TRUE(Near(Distance(a, b), glm::distance(ga, gb)));
    EXPECT_TRUE(Near(DistanceSq(a, b), glm::dot(gb - ga, gb - ga), 1e-4f));
    EXPECT_TRUE(Near(DistanceXY(a, b), glm::length(glm::vec2(gb - ga))));
    EXPECT_TRUE(Near(a.LengthXZ(), glm::length(glm::vec2(ga.x, ga.z))));
    EXPECT_TRUE(Near(a.LengthYZ(), glm::length(glm::vec2(ga.y, ga.z))));
  }
}

TEST(Vec3, OutputMayBeAnInput) {
  Vec3 a(1, 2, 3), b(4, 5, 6);
  Vec3::Cross(&a, a, b);
  EXPECT_TRUE(VecNear(a, glm::cross(glm::vec3(1, 2, 3), glm::vec3(4, 5, 6))));
  Vec3 c(1, 2, 3);
  c.Cross(&c, b);
  EXPECT_TRUE(VecNear(c, a));
}

TEST(Vec3, EdgeCases) {
  Vec3 out;
  // A zero vector normalises to zero rather than NaN.
  Vec3 zero;
  EXPECT_TRUE(zero.Normalize()->IsZero());
  EXPECT_TRUE(Direction(&out, Vec3(1, 1, 1), Vec3(1, 1, 1))->IsZero());

  Vec3 tiny(1e-8f, 0, 0);
  tiny.NormalizeSafe(&out);
  EXPECT_EQ(out.x, 1e-8f);
  EXPECT_EQ(out.y, 0.0f);

  const float eps = std::ldexp(1.0f, -23);
  EXPECT_FALSE(Vec3(1, 0, 0).NotEquals(Vec3(1 + eps, 0, 0)));
  EXPECT_FALSE(Vec3(0, 0, 0).NotEquals(Vec3(0, -eps, 0)));
  EXPECT_TRUE(Vec3(0, 0, 0).NotEquals(Vec3(0, 0, 2 * eps)));
  EXPECT_TRUE(Vec3(1, 2, 3).Equals(Vec3(1, 2, 3)));
  EXPECT_TRUE(Vec3(1, 2, 3).Differs(Vec3(1, 2, 3.0000005f)));
  EXPECT_FALSE(Vec3(0, -0.0f, 0).Differs(Vec3()));

  Vec3(1, 2, 3).PerpendicularXY(&out);
  EXPECT_TRUE(out.Equals(Vec3(2, -1, 0)));
  EXPECT_TRUE(Vec3(1, -2, 3).Negated(&out)->Equals(Vec3(-1, 2, -3)));
  EXPECT_TRUE(Vec3::DivComponents(&out, Vec3(6, 8, 9), Vec3(2, 4, 3))->Equals(Vec3(3, 2, 3)));
  EXPECT_TRUE(Centroid(Vec3(0, 0, 0), Vec3(3, 0, 0), Vec3(0, 6, 3), &out)->Equals(Vec3(1, 2, 1)));
  EXPECT_TRUE(out.FromVec2(Vec2(7, 8))->Equals(Vec3(7, 8, 0)));
  EXPECT_EQ(Distance2D(1, 1, 4, 5), 5.0f);
}

TEST(Vec3, RotationsAboutAxesMatchGlm) {
  Inputs in;
  for (int i = 0; i < 100; ++i) {
    Vec3 v = in.Vector(), axis = in.UnitVector(), out;
    float a = in.Uniform(-kPi, kPi);
    glm::vec3 gv = G(v);
    EXPECT_TRUE(VecNear(*RotateAroundX(&out, v, a), glm::rotateX(gv, a), 1e-4f));
    EXPECT_TRUE(VecNear(*RotateAroundZ(&out, v, a), glm::rotateZ(gv, a), 1e-4f));
    // About Y the engine turns the other way.
    EXPECT_TRUE(VecNear(*RotateAroundY(&out, v, a), glm::rotateY(gv, -a), 1e-4f));
    EXPECT_TRUE(VecNear(*RotateAroundAxis(&out, v, axis, a), glm::rotate(gv, a, G(axis)), 1e-4f));
  }
  Vec3 out;
  RotateAroundZ(&out, Vec3(1, 0, 0), kPi / 2);
  EXPECT_TRUE(VecNear(out, Vec3(0, 1, 0)));
  RotateAroundY(&out, Vec3(1, 0, 0), kPi / 2);
  EXPECT_TRUE(VecNear(out, Vec3(0, 0, 1)));
}

TEST(Vec2, AngleIsCounterclockwiseInZeroToTwoPi) {
  struct Case {
    Vec2 v;
    float angle;
  } cases[] = {
      {{1, 0}, 0.0f},           {{0, 1}, kPi / 2},         {{-1, 0}, kPi},
      {{0, -1}, 3 * kPi / 2},   {{1, 1}, kPi / 4},         {{-1, -1}, 5 * kPi / 4},
      {{1, -1}, 7 * kPi / 4},   {{2, -1e-6f}, 2 * kPi},    {{0, 0}, 0.0f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.v.Angle(), c.angle, 1e-5) << c.v.x << "," << c.v.y;
  // Just below the +x axis stays below 2π rather than wrapping to 0.
  float below = Vec2(1, -1e-4f).Angle();
  EXPECT_GT(below, 6.28f);
  EXPECT_LE(below, 6.2831855f);

  Inputs in;
  for (int i = 0; i < 200; ++i) {
    Vec2 v(in.Uniform(-5, 5), in.Uniform(-5, 5));
    double ref = std::fmod(std::atan2(double(v.y), double(v.x)) + 2 * M_PI, 2 * M_PI);
    EXPECT_NEAR(v.Angle(), ref, 1e-5);
    Vec2 from(in.Uniform(-5, 5), in.Uniform(-5, 5)), d;
    EXPECT_NEAR(from.AngleTo(v), Vec2::Sub(&d, v, from)->Angle(), 1e-6);
  }
}

TEST(Vec2, ConstructionFromAngleAndComplexProducts) {
  Inputs in;
  for (int i = 0; i < 100; ++i) {
    float len = in.Uniform(0, 10), a = in.Uniform(-7, 7);
    Vec2 v, out;
    Vec2::FromAngle(&v, len, a);
    EXPECT_NEAR(v.x, len * std::cos(a), 1e-5);
    EXPECT_NEAR(v.y, len * std::sin(a), 1e-5);
    Vec2 w;
    w.SetFromAngle(len, a);
    EXPECT_TRUE(w.Equals(v));

    Vec2 p(in.Uniform(-3, 3), in.Uniform(-3, 3)), q(in.Uniform(-3, 3), in.Uniform(-3, 3));
    std::complex<double> ref = std::complex<double>(p.x, p.y) * std::complex<double>(q.x, q.y);
    Vec2::ComplexMul(&out, p, q);
    EXPECT_NEAR(out.x, ref.real(), 1e-4);
    EXPECT_NEAR(out.y, ref.imag(), 1e-4);
    float re, im;
    ComplexMultiply(p.x, p.y, q.x, q.y, &re, &im);
    EXPECT_EQ(re, out.x);
    EXPECT_EQ(im, out.y);

    glm::vec2 rotated = glm::rotate(G(p), a);
    RotateVec2(&out, p, a);
    EXPECT_NEAR(out.x, rotated.x, 1e-4);
    EXPECT_NEAR(out.y, rotated.y, 1e-4);
  }
}

TEST(Vec2, NormalizeLengthAndSlerp) {
  Vec2 zero;
  zero.Normalize();
  EXPECT_TRUE(zero.IsZero());
  Vec2 v(3, 4), out;
  v.WithLength(&out, 10);
  EXPECT_TRUE(out.Equals(Vec2(6, 8)));
  v.Normalize();
  EXPECT_NEAR(v.x, 0.6, 1e-7);
  EXPECT_NEAR(v.y, 0.8, 1e-7);
  EXPECT_TRUE(Vec2(1, 2).Perpendicular(&out)->Equals(Vec2(-2, 1)));
  EXPECT_EQ(Vec2(1, 2).Cross(Vec2(3, 4)), -2.0f);
  EXPECT_EQ(Vec2::Dot(Vec2(1, 2), Vec2(3, 4)), 11.0f);
  EXPECT_EQ(Vec2(1, 1).Distance(Vec2(4, 5)), 5.0f);
  Vec2 d(9, 6);
  EXPECT_TRUE(d.DivAssign(3)->Equals(Vec2(3, 2)));

  // Equal end points give the second exactly, whatever t is.
  Vec2 a(0.6f, 0.8f);
  for (float t : {0.25f, 0.5f, 3.0f, -1.0f}) {
    Vec2::Slerp(&out, a, a, t);
    EXPECT_TRUE(out.Equals(a));
  }
  Vec2::Slerp(&out, Vec2(1, 0), Vec2(0, 1), 0.0f);
  EXPECT_TRUE(out.Equals(Vec2(1, 0)));

  Inputs in;
  for (int i = 0; i < 100; ++i) {
    float a1 = in.Uniform(-3, 3), a2 = a1 + in.Uniform(-3, 3), t = in.Uniform(0, 1);
    Vec2 u(std::cos(a1), std::sin(a1)), w(std::cos(a2), std::sin(a2));
    glm::vec3 ref = glm::slerp(glm::vec3(u.x, u.y, 0), glm::vec3(w.x, w.y, 0), t);
    Vec2::Slerp(&out, u, w, t);
    EXPECT_NEAR(out.x, ref.x, 1e-4);
    EXPECT_NEAR(out.y, ref.y, 1e-4);
  }
}
