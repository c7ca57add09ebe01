#include "foundation/maths/bspline_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(BSplineCurve, GeneratedKnotVectors) {
  EXPECT_EQ(BSplineCurve::OpenKnots(4, 3), (std::vector<double>{0, 0, 0, 1, 2, 2, 2}));
  EXPECT_EQ(BSplineCurve::PeriodicKnots(4, 3), (std::vector<double>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(BSplineCurve::OpenKnots(5, 2), (std::vector<double>{0, 0, 1, 2, 3, 4, 4}));
  EXPECT_TRUE(BSplineCurve::OpenKnots(2, 3).empty());
  EXPECT_TRUE(BSplineCurve::PeriodicKnots(4, 1).empty());
}

TEST(BSplineCurve, RationalBasisOfTheClampedQuadratic) {
  // Knots 0 0 0 1 2 2 2: on [0, 1) the basis is (1 − t)², 2t − 3t²/2, t²/2, 0;
  // on [1, 2) it is 0, (2 − t)²/2, −3t²/2 + 4t − 2 … evaluated by hand below.
  const std::vector<double> knots = BSplineCurve::OpenKnots(4, 3);
  const double ones[4] = {1, 1, 1, 1};
  const struct {
    double t;
    double basis[4];
  } cases[] = {
      {0.0, {1, 0, 0, 0}},
      {0.5, {0.25, 0.625, 0.125, 0}},
      {1.0, {0, 0.5, 0.5, 0}},
      {1.5, {0, 0.125, 0.625, 0.25}},
      {2.0, {0, 0, 0, 1}},  // at the last knot the last control point is reached exactly
  };
  for (const auto& c : cases) {
    double r[4];
    ASSERT_TRUE(RationalBasis(3, c.t, 4, knots.data(), ones, r));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], c.basis[i], 1e-15) << c.t << " " << i;
  }
  // Weights pull the curve: w = (1, 3, 1, 1) at t = 0.5 gives 3·0.625 / (0.25 +
  // 3·0.625 + 0.125) for the second point.
  const double weighted[4] = {1, 3, 1, 1};
  double r[4];
  ASSERT_TRUE(RationalBasis(3, 0.5, 4, knots.data(), weighted, r));
  EXPECT_NEAR(r[1], 1.875 / 2.25, 1e-15);
  EXPECT_NEAR(r[0] + r[1] + r[2] + r[3], 1.0, 1e-15);
  // Outside the knot range every basis value is 0.
  ASSERT_TRUE(RationalBasis(3, -1.0, 4, knots.data(), ones, r));
  EXPECT_EQ(r[0] + r[1] + r[2] + r[3], 0.0);
  EXPECT_FALSE(RationalBasis(5, 0.5, 4, knots.data(), ones, r));
  EXPECT_FALSE(RationalBasis(1, 0.5, 4, knots.data(), ones, r));
}

TEST(BSplineCurve, PartitionOfUnityInsideTheRange) {
  for (int32_t order = 2; order <= 5; ++order) {
    const int32_t n = 7;
    std::vector<double> knots = BSplineCurve::OpenKnots(n, order);
    std::vector<double> ones(n, 1.0), r(n);
    for (double t = 0; t < knots.back(); t += 0.37) {
      ASSERT_TRUE(RationalBasis(order, t, n, knots.data(), ones.data(), r.data()));
      double sum = 0;
      for (double v : r) sum += v;
      EXPECT_NEAR(sum, 1.0, 1e-12) << order << " " << t;
    }
  }
}

TEST(BSplineCurve, OpenSamplesStartAndEndOnTheControlPolygon) {
  BSplineCurve curve;
  const Vec2 control[] = {{0, 0}, {10, 20}, {30, 20}, {40, 0}};
  const double ones[] = {1, 1, 1, 1};
  Vec2 out[5];
  ASSERT_TRUE(curve.SampleOpen(4, 3, 5, control, ones, out));
  EXPECT_EQ(out[0].x, 0);
  EXPECT_EQ(out[0].y, 0);
  // t = 1 lies halfway between the middle control points.
  EXPECT_FLOAT_EQ(out[2].x, 20);
  EXPECT_FLOAT_EQ(out[2].y, 20);
  EXPECT_FLOAT_EQ(out[4].x, 40);
  EXPECT_FLOAT_EQ(out[4].y, 0);
  // t = 0.5: 0.25·P0 + 0.625·P1 + 0.125·P2.
  EXPECT_FLOAT_EQ(out[1].x, 6.25f + 3.75f);
  EXPECT_FLOAT_EQ(out[1].y, 12.5f + 2.5f);
}

TEST(BSplineCurve, RationalQuadraticTracesAQuarterCircle) {
  BSplineCurve curve;
  curve.knots = {0, 0, 0, 1, 1, 1};  // own knots: exactly n + order entries
  const Vec2 control[] = {{1, 0}, {1, 1}, {0, 1}};
  const double weights[] = {1, std::sqrt(0.5), 1};
  Vec2 out[33] = {};
  ASSERT_TRUE(curve.SampleOpen(3, 3, 33, control, weights, out));
  for (const Vec2& p : out) EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-6);
  EXPECT_FLOAT_EQ(out[32].x, 0);
  EXPECT_FLOAT_EQ(out[32].y, 1);
  // A knot vector of another size is ignored in favour of the generated one.
  curve.knots = {0, 1};
  Vec2 generated[5] = {}, reference[5] = {};
  const Vec2 square[] = {{0, 0}, {10, 20}, {30, 20}, {40, 0}};
  const double ones[] = {1, 1, 1, 1};
  ASSERT_TRUE(curve.SampleOpen(4, 3, 5, square, ones, generated));
  BSplineCurve plain;
  ASSERT_TRUE(plain.SampleOpen(4, 3, 5, square, ones, reference));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(generated[i].x, reference[i].x);
}

TEST(BSplineCurve, PeriodicSamplesRunThroughLegMidpoints) {
  // A uniform quadratic passes through the midpoints of its control legs at
  // the knots: t = 2 and t = 4 are the first and last samples.
  BSplineCurve curve;
  const Vec2 control[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const double ones[] = {1, 1, 1, 1};
  Vec2 out[3] = {};
  ASSERT_TRUE(curve.SamplePeriodic(4, 3, 3, control, ones, out));
  EXPECT_FLOAT_EQ(out[0].x, 5);
  EXPECT_FLOAT_EQ(out[0].y, 0);
  EXPECT_FLOAT_EQ(out[1].x, 10);
  EXPECT_FLOAT_EQ(out[1].y, 5);
  EXPECT_FLOAT_EQ(out[2].x, 5);
  EXPECT_FLOAT_EQ(out[2].y, 10);
}

TEST(BSplineCurve, RefusesShapesOutsideItsLimits) {
  BSplineCurve curve;
  const Vec2 control[] = {{0, 0}, {1, 1}, {2, 0}};
  const double ones[] = {1, 1, 1};
  Vec2 out[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
  const struct {
    int32_t n, order, count;
  } cases[] = {{3, 1, 4}, {3, 4, 4}, {3, 3, 1}, {3, 3, -2},
               {kBSplineMaxControlPoints + 1, 3, 4}, {3, 3, kBSplineMaxSamples + 1}};
  for (const auto& c : cases) {
    EXPECT_FALSE(curve.SampleOpen(c.n, c.order, c.count, control, ones, out));
    EXPECT_FALSE(curve.SamplePeriodic(c.n, c.order, c.count, control, ones, out));
  }
  EXPECT_EQ(out[0].x, 7);  // untouched
  // Unordered knots from a script give finite points, not NaN.
  curve.knots = {0, 2, 1, 1, 0, 3};
  Vec2 samples[6] = {};
  ASSERT_TRUE(curve.SampleOpen(3, 3, 6, control, ones, samples));
  for (const Vec2& p : samples) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  curve.Clear();
  EXPECT_TRUE(curve.knots.empty());
  EXPECT_TRUE(curve.control_points.empty());
}

}  // namespace
