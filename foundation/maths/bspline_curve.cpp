// Rational B-spline sampling. The basis is rebuilt for every sample from the
// first-order step functions upwards; one scratch array serves all samples.
#include "foundation/maths/bspline_curve.h"

#include <cstddef>
#include <vector>

namespace {

// Parameters this close below the last knot are taken as the last knot, so the
// final sample lands on the curve's end despite rounding in the steps.
constexpr double kEndSnap = 5e-6;

bool ValidShape(int32_t n, int32_t order) {
  return order >= 2 && order <= n && n <= kBSplineMaxControlPoints;
}

// Cox–de Boor with the temporary values in scratch (n + order − 1 entries).
void EvaluateBasis(int32_t k, double t, int32_t n, const double* knots, const double* weights,
                   double* result, double* scratch) {
  double* basis = scratch;
  const int32_t first_order_count = n + k - 1;
  for (int32_t i = 0; i < first_order_count; ++i) {
    basis[i] = (knots[i] <= t && t < knots[i + 1]) ? 1.0 : 0.0;
  }
  for (int32_t m = 2; m <= k; ++m) {
    for (int32_t i = 0; i < n + k - m; ++i) {
      double value = 0.0;
      // A zero span can only carry a zero basis value for ordered knots; for a
      // script's unordered knots the term is dropped instead of dividing by 0.
      double left_span = knots[i + m - 1] - knots[i];
      if (basis[i] != 0.0 && left_span != 0.0) value = (t - knots[i]) * basis[i] / left_span;
      double right_span = knots[i + m] - knots[i + 1];
      if (basis[i + 1] != 0.0 && right_span != 0.0) {
        value += (knots[i + m] - t) * basis[i + 1] / right_span;
      }
      basis[i] = value;
    }
  }
  if (t >= knots[n + k - 1]) basis[n - 1] = 1.0;
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum += basis[i] * weights[i];
  for (int32_t i = 0; i < n; ++i) result[i] = sum == 0.0 ? 0.0 : weights[i] * basis[i] / sum;
}

}  // namespace

bool RationalBasis(int32_t order, double t, int32_t n, const double* knots, const double* weights,
                   double* result) {
  if (!ValidShape(n, order) || knots == nullptr || weights == nullptr || result == nullptr) {
    return false;
  }
  std::vector<double> scratch(static_cast<size_t>(n) + static_cast<size_t>(order));
  EvaluateBasis(order, t, n, knots, weights, result, scratch.data());
  return true;
}

void BSplineCurve::Clear() {
  control_points.clear();
  knots.clear();
}

std::vector<double> BSplineCurve::OpenKnots(int32_t n, int32_t order) {
  std::vector<double> out;
  if (!ValidShape(n, order)) return out;
  out.resize(static_cast<size_t>(n) + static_cast<size_t>(order));
  for (int32_t i = 0; i < n + order; ++i) {
    if (i < order) {
      out[i] = 0.0;
    } else if (i < n) {
      out[i] = i - order + 1;
    } else {
      out[i] = n - order + 1;
    }
  }
  return out;
}

std::vector<double> BSplineCurve::PeriodicKnots(int32_t n, int32_t order) {
  std::vector<double> out;
  if (!ValidShape(n, order)) return out;
  out.resize(static_cast<size_t>(n) + static_cast<size_t>(order));
  for (int32_t i = 0; i < n + order; ++i) out[i] = i;
  return out;
}

bool BSplineCurve::SampleOpen(int32_t n, int32_t order, int32_t count, const Vec2* control,
                              const double* weights, Vec2* output) const {
  return Sample(n, order, count, control, weights, output, false);
}

bool BSplineCurve::SamplePeriodic(int32_t n, int32_t order, int32_t count, const Vec2* control,
                                  const double* weights, Vec2* output) const {
  return Sample(n, order, count, control, weights, output, true);
}

bool BSplineCurve::Sample(int32_t n, int32_t order, int32_t count, const Vec2* control,
                          const double* weights, Vec2* output, bool periodic) const {
  if (!ValidShape(n, order) || count < 2 || count > kBSplineMaxSamples || control == nullptr ||
      weights == nullptr || output == nullptr) {
    return false;
  }
  const size_t knot_count = static_cast<size_t>(n) + static_cast<size_t>(order);
  std::vector<double> generated;
  const double* knot = knots.data();
  if (knots.size() != knot_count) {
    generated = periodic ? PeriodicKnots(n, order) : OpenKnots(n, order);
    knot = generated.data();
  }
  const double last = knot[knot_count - 1];
  double t = periodic ? order - 1 : 0.0;
  const double step = (periodic ? static_cast<double>(n - order + 1) : last) / (count - 1);
  std::vector<double> basis(static_cast<size_t>(n));
  std::vector<double> scratch(knot_count);
  for (int32_t p = 0; p < count; ++p) {
    if (last - t < kEndSnap) t = last;
    EvaluateBasis(order, t, n, knot, weights, basis.data(), scratch.data());
    for (int32_t i = 0; i < n; ++i) {
      float r = static_cast<float>(basis[i]);
      output[p].x += control[i].x * r;
      output[p].y += control[i].y * r;
    }
    t += step;
  }
  return true;
}
