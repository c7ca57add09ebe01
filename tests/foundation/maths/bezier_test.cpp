#include "foundation/maths/bezier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Each nearest-point call prints its trace line; tests keep stdout clean.
class StdoutCapture {
 public:
  StdoutCapture() { testing::internal::CaptureStdout(); }
  ~StdoutCapture() {
    if (!taken_) testing::internal::GetCapturedStdout();
  }
  std::string Take() {
    taken_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};

DVec2 Cubic(const DVec2 v[4], double t) {
  double s = 1 - t;
  return {s * s * s * v[0].x + 3 * s * s * t * v[1].x + 3 * s * t * t * v[2].x + t * t * t * v[3].x,
          s * s * s * v[0].y + 3 * s * s * t * v[1].y + 3 * s * t * t * v[2].y + t * t * t * v[3].y};
}

// Brute force: the closest of many samples, refined by ternary search around it.
double BruteForceDistance(const DVec2 v[4], const DVec2& p) {
  const int kSamples = 20000;
  double best = 1e300;
  int best_i = 0;
  for (int i = 0; i <= kSamples; ++i) {
    DVec2 q = Cubic(v, double(i) / kSamples);
    double d = std::hypot(q.x - p.x, q.y - p.y);
    if (d < best) {
      best = d;
      best_i = i;
    }
  }
  double lo = std::max(0.0, (best_i - 1.0) / kSamples), hi = std::min(1.0, (best_i + 1.0) / kSamples);
  auto dist = [&](double t) {
    DVec2 q = Cubic(v, t);
    return std::hypot(q.x - p.x, q.y - p.y);
  };
  for (int i = 0; i < 100; ++i) {
    double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (dist(m1) < dist(m2)) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  return std::min(best, dist((lo + hi) / 2));
}

TEST(Bezier, NearestPointMatchesBruteForceSampling) {
  const DVec2 curves[][4] = {
      {{0, 0}, {1, 2}, {3, 2}, {4, 0}},
      {{0, 0}, {4, 4}, {0, 4}, {4, 0}},      // self-crossing loop
      {{0, 0}, {10, 0}, {-5, 5}, {5, 5}},    // S bend
      {{-3, 1}, {2, -4}, {5, 6}, {-1, -2}},
  };
  const DVec2 points[] = {{2, 1}, {2, 3}, {-1, -1}, {5, 5}, {0.5, 0.2}, {2, 2.2}, {10, -3}};
  StdoutCapture quiet;
  for (const auto& v : curves) {
    for (const DVec2& p : points) {
      DVec2 out;
      NearestPointOnBezier(&out, p, v);
      double got = std::hypot(out.x - p.x, out.y - p.y);
      double reference = BruteForceDistance(v, p);
      EXPECT_NEAR(got, reference, 1e-7) << "point " << p.x << "," << p.y;
      // And the answer lies on the curve.
      double on_curve = BruteForceDistance(v, out);
      EXPECT_LT(on_curve, 1e-6);
    }
  }
}

TEST(Bezier, NearestPointEdgeCasesAndTraceLine) {
  const DVec2 v[4] = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
  DVec2 out;
  {
    StdoutCapture capture;
    NearestPointOnBezier(&out, DVec2{0, 0}, v);
    EXPECT_EQ(capture.Take(), "t : 0.000000000000\n");
  }
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0);
  {
    StdoutCapture capture;
    NearestPointOnBezier(&out, DVec2{9, -3}, v);
    EXPECT_EQ(capture.Take(), "t : 1.000000000000\n");
  }
  EXPECT_EQ(out.x, 4);
  EXPECT_EQ(out.y, 0);
  // Evenly spaced collinear control points: the foot of the perpendicular.
  const DVec2 line[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  StdoutCapture quiet;
  NearestPointOnBezier(&out, DVec2{1.3, 2}, line);
  EXPECT_NEAR(out.x, 1.3, 1e-9);
  EXPECT_NEAR(out.y, 0, 1e-12);
  Vec2 f(7, 7);
  NearestPointOnCubic(&f, Vec2(0, 0), Vec2(1, 0), Vec2(2, 0), Vec2(3, 0), Vec2(2.25f, -1));
  EXPECT_FLOAT_EQ(f.x, 2.25f);
  EXPECT_FLOAT_EQ(f.y, 0);
  // Non-finite input ends in an end point, not in a runaway search.
  NearestPointOnBezier(&out, DVec2{std::nan(""), 0}, v);
  EXPECT_EQ(out.x, 0);
}

TEST(Bezier, FindRootsOfAKnownQuintic) {
  // (t − 0.2)(t − 0.5)(t − 0.9)(t + 1)(t + 2) in Bernstein form.
  const double y[6] = {-0.18, 0.058, 0.186, -0.003, -0.436, 0.24};
  DVec2 w[6];
  for (int k = 0; k < 6; ++k) w[k] = {k / 5.0, y[k]};
  double roots[5];
  ASSERT_EQ(FindBezierRoots(w, 5, roots, 0), 3);
  EXPECT_NEAR(roots[0], 0.2, 1e-12);
  EXPECT_NEAR(roots[1], 0.5, 1e-12);
  EXPECT_NEAR(roots[2], 0.9, 1e-12);
  // No sign change, no root; an unsupported degree finds nothing.
  const DVec2 positive[6] = {{0, 1}, {0.2, 2}, {0.4, 0}, {0.6, 3}, {0.8, 1}, {1, 1}};
  EXPECT_EQ(FindBezierRoots(positive, 5, roots, 0), 0);
  EXPECT_EQ(FindBezierRoots(w, 6, roots, 0), 0);
  // (t − 1/3)², a double root: two sign changes may survive every halving;
  // the depth limit still ends the search with at most two roots near 1/3.
  const DVec2 touching[3] = {{0, 1.0 / 9}, {0.5, -2.0 / 9}, {1, 4.0 / 9}};
  int found = FindBezierRoots(touching, 2, roots, 0);
  EXPECT_LE(found, 2);
  for (int i = 0; i < found; ++i) EXPECT_NEAR(roots[i], 1.0 / 3, 1e-6);
}

TEST(Bezier, SignChangesCountZeroAsPositive) {
  const DVec2 w[4] = {{0, 0}, {0, -1}, {0, 0}, {0, 1}};
  EXPECT_EQ(CountSignChanges(w, 3), 2);
  const DVec2 flat[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  EXPECT_EQ(CountSignChanges(flat, 3), 0);
}

TEST(Bezier, DeCasteljauPointAndHalves) {
  const DVec2 v[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  DVec2 left[4], right[4], mid;
  BezierPoint(&mid, v, 3, 0.5, left, right);
  EXPECT_DOUBLE_EQ(mid.x, 0.5);
  EXPECT_DOUBLE_EQ(mid.y, 0.75);
  // The halves trace the same curve: left(s) = B(s/2), right(s) = B(1/2 + s/2).
  for (double s : {0.0, 0.3, 1.0}) {
    DVec2 a, b, ref_a, ref_b;
    BezierPoint(&a, left, 3, s, nullptr, nullptr);
    BezierPoint(&b, right, 3, s, nullptr, nullptr);
    BezierPoint(&ref_a, v, 3, s / 2, nullptr, nullptr);
    BezierPoint(&ref_b, v, 3, 0.5 + s / 2, nullptr, nullptr);
    EXPECT_NEAR(a.x, ref_a.x, 1e-15);
    EXPECT_NEAR(a.y, ref_a.y, 1e-15);
    EXPECT_NEAR(b.x, ref_b.x, 1e-15);
    EXPECT_NEAR(b.y, ref_b.y, 1e-15);
  }
  DVec2 bad{5, 5};
  BezierPoint(&bad, v, 9, 0.5, nullptr, nullptr);
  EXPECT_EQ(bad.x, 0);
}

TEST(Bezier, DistanceFormVanishesAtTheFoot) {
  // Straight cubic along x from 0 to 3, point above x = 1.5: the distance
  // polynomial's root is t = 0.5.
  const DVec2 v[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  DVec2* w = BezierDistanceForm(DVec2{1.5, 1}, v);
  ASSERT_NE(w, nullptr);
  DVec2 at_half;
  BezierPoint(&at_half, w, 5, 0.5, nullptr, nullptr);
  EXPECT_NEAR(at_half.y, 0, 1e-12);
  EXPECT_DOUBLE_EQ(w[5].x, 1.0);
  free(w);
}

TEST(Bezier, QuadraticRoots) {
  const struct {
    double a, b, c;
    int count;
    double r0, r1;
  } cases[] = {
      {1, -3, 2, 2, 2, 1},
      {0, 2, -4, 1, 2, 0},  // linear: one root, in the first slot
      {1, 0, 1, 0, 0, 0},   // complex: both slots zeroed
      {1, 2, 1, 2, -1, -1},
      {0, 0, 5, 0, 0, 0},
  };
  for (const auto& c : cases) {
    double roots[2] = {-99, -99};
    ASSERT_EQ(QuadraticRoots(c.a, c.b, c.c, roots), c.count) << c.a << " " << c.b << " " << c.c;
    if (c.count > 0) {
      EXPECT_DOUBLE_EQ(roots[0], c.r0);
    }
    if (c.count > 1) {
      EXPECT_DOUBLE_EQ(roots[1], c.r1);
    }
    if (c.count == 0 && c.b * c.b - 4 * c.a * c.c < 0) {
      EXPECT_EQ(roots[0], 0);
      EXPECT_EQ(roots[1], 0);
    }
  }
}

TEST(Bezier, GcdAndRootFinders) {
  const int gcd[][3] = {{12, 18, 6}, {17, 5, 1}, {0, 7, 7}, {7, 0, 7}, {-4, 6, 1},
                        {48, 180, 12}, {1 << 30, 1 << 20, 1 << 20}, {0, 0, 0}};
  for (const auto& g : gcd) EXPECT_EQ(GcdInt(g[0], g[1]), g[2]) << g[0] << " " << g[1];

  auto f = [](double x) { return x * x - 2; };
  auto df = [](double x) { return 2 * x; };
  EXPECT_NEAR(HybridRoot(0, 2, 1e-12, f, df), std::sqrt(2.0), 1e-12);
  EXPECT_DOUBLE_EQ(NewtonStep(f, df, 0), -1.0);  // flat slope: one step left
  EXPECT_DOUBLE_EQ(RegulaFalsiStep(f, 0, 2), 1.0);
  auto flat = [](double) { return 3.0; };
  EXPECT_DOUBLE_EQ(RegulaFalsiStep(flat, 0, 2), 1.0);
  // No root at all: the step bound ends the search.
  auto g = [](double x) { return x * x + 1; };
  double x = HybridRoot(-1, 1, 1e-12, g, df);
  EXPECT_GE(x, -1);
  EXPECT_LE(x, 1);
}

TEST(DoubleVector, OperationsAndHomogeneousTransforms) {
  DVec2 v{3, 4};
  EXPECT_DOUBLE_EQ(DVec2::Length(v), 5);
  DVec2::SetLength(&v, 10);
  EXPECT_DOUBLE_EQ(v.x, 6);
  DVec2 zero{0, 0};
  DVec2::Normalize(&zero);
  DVec2::SetLength(&zero, 3);
  EXPECT_EQ(zero.x, 0);
  DVec2 out;
  DVec2::Combine(DVec2{1, 2}, DVec2{3, 4}, &out, 2, -1);
  EXPECT_DOUBLE_EQ(out.x, -1);
  EXPECT_DOUBLE_EQ(out.y, 0);
  DVec2::Perpendicular(DVec2{1, 2}, &out);
  EXPECT_DOUBLE_EQ(out.x, -2);

  // Translation by (5, 7) and a uniform scale of 2 in the homogeneous row.
  DMatrix3 m = {{{1, 0, 0}, {0, 1, 0}, {5, 7, 0.5}}};
  DVec2 p{1, 1};
  DVec2::TransformHomogeneous(&p, m);
  EXPECT_DOUBLE_EQ(p.x, 12);
  EXPECT_DOUBLE_EQ(p.y, 16);
  DMatrix3 flat = {{{1, 0, 0}, {0, 1, 0}, {5, 7, 0}}};  // w = 0: left undivided
  DVec2 q{1, 1};
  DVec2::TransformHomogeneous(&q, flat);
  EXPECT_DOUBLE_EQ(q.x, 6);

  DMatrix3 product;
  DMatrix3::Multiply(m, m, &product);
  EXPECT_DOUBLE_EQ(product.m[2][0], 5 + 5 * 0.5);
  DMatrix3::Multiply(m, m, &m);  // the output may be an input
  EXPECT_DOUBLE_EQ(m.m[2][2], 0.25);

  DVec3 c;
  DVec3::Cross(DVec3{1, 0, 0}, DVec3{0, 1, 0}, &c);
  EXPECT_DOUBLE_EQ(c.z, 1);
  DMatrix4 t = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}}};
  DVec3 r{1, 1, 1};
  DVec3::TransformHomogeneous(&r, t);
  EXPECT_DOUBLE_EQ(r.x, 3);
  EXPECT_DOUBLE_EQ(r.z, 5);
  DVec3* heap = DVec3::New(1, 2, 3);
  ASSERT_NE(heap, nullptr);
  DVec3* copy = DVec3::Duplicate(*heap);
  EXPECT_DOUBLE_EQ(DVec3::Distance(*heap, *copy), 0);
  free(heap);
  free(copy);
}

}  // namespace
