// A rational B-spline sampled from control points, weights and a knot vector
// by the Cox–de Boor recursion, open and clamped or periodic. Coordinates are
// floats; the basis is evaluated in double precision. Degrees, point counts and
// sample counts come from scripts, so the samplers check them before use.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"

// Control points a curve may be sampled from, and samples one call may make.
constexpr int32_t kBSplineMaxControlPoints = 1 << 16;
constexpr int32_t kBSplineMaxSamples = 1 << 20;

class BSplineCurve {
 public:
  int32_t degree = 0;  // order = degree + 1
  int32_t closed = 0;
  std::vector<Vec2> control_points;
  std::vector<double> knots;  // used when it holds exactly n + order entries

  void Clear();

  // Fill count output points with the curve of n control points of the given
  // order (the caller passes them zeroed; each receives its sum). The arrays
  // hold n entries each and output count entries. False, writing nothing,
  // unless 2 ≤ order ≤ n ≤ kBSplineMaxControlPoints and
  // 2 ≤ count ≤ kBSplineMaxSamples.
  bool SampleOpen(int32_t n, int32_t order, int32_t count, const Vec2* control,
                  const double* weights, Vec2* output) const;
  bool SamplePeriodic(int32_t n, int32_t order, int32_t count, const Vec2* control,
                      const double* weights, Vec2* output) const;

  // n + order knots: order zeros, 1 … n − order, then n − order + 1 repeated.
  static std::vector<double> OpenKnots(int32_t n, int32_t order);
  // n + order knots: 0, 1, … , n + order − 1.
  static std::vector<double> PeriodicKnots(int32_t n, int32_t order);

 private:
  bool Sample(int32_t n, int32_t order, int32_t count, const Vec2* control, const double* weights,
              Vec2* output, bool periodic) const;
};

// The n rational basis values at t over n + order knots, written to result.
// All zero when the weighted sum is 0. False, writing nothing, for arguments
// outside 2 ≤ order ≤ n ≤ kBSplineMaxControlPoints.
bool RationalBasis(int32_t order, double t, int32_t n, const double* knots, const double* weights,
                   double* result);
