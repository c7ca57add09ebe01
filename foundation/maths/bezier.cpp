// Nearest point on a cubic Bezier curve by subdividing the degree-5 distance
// polynomial until its control polygon is flat or the depth limit is reached.
#include "foundation/maths/bezier.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kCubicDegree = 3;
constexpr int kDistanceDegree = 5;
// 2^-(depth + 1): the width below which a flat control polygon's chord stands
// in for the curve.
const double kFlatTolerance = std::ldexp(1.0, -(kBezierMaxDepth + 1));

// z[j][i] = C(2, j)·C(3, i)/C(5, i + j), the weights of the products of the
// derivative's and the curve's control points in the degree-5 product.
constexpr double kProductWeights[3][4] = {
    {1.0, 0.6, 0.3, 0.1},
    {0.4, 0.6, 0.6, 0.4},
    {0.1, 0.3, 0.6, 1.0},
};

bool ValidDegree(int degree) { return degree >= 0 && degree <= kBezierMaxDegree; }

}  // namespace

int GcdInt(int a, int b) {
  if (a < 0 || b < 0) return 1;
  if (a == 0) return b;
  if (b == 0) return a;
  unsigned ua = static_cast<unsigned>(a);
  unsigned ub = static_cast<unsigned>(b);
  int shift = 0;
  while (((ua | ub) & 1u) == 0) {
    ua >>= 1;
    ub >>= 1;
    ++shift;
  }
  while ((ua & 1u) == 0) ua >>= 1;
  do {
    while ((ub & 1u) == 0) ub >>= 1;
    if (ua > ub) {
      unsigned t = ua;
      ua = ub;
      ub = t;
    }
    ub -= ua;
  } while (ub != 0);
  return static_cast<int>(ua << shift);
}

int QuadraticRoots(double a, double b, double c, double roots[2]) {
  double disc = b * b - 4.0 * a * c;
  if (disc < 0.0) {
    roots[0] = roots[1] = 0.0;
    return 0;
  }
  double sign = b < 0.0 ? -1.0 : 1.0;
  double q = -(b + sign * std::sqrt(disc)) / 2.0;
  int count = 0;
  if (a != 0.0) roots[count++] = q / a;
  if (q != 0.0) roots[count++] = c / q;
  return count;
}

double RegulaFalsiStep(RootFunction f, double a, double b) {
  double fa = f(a);
  double fb = f(b);
  if (fb - fa == 0.0) return (a + b) / 2.0;
  return b - fb * (b - a) / (fb - fa);
}

double NewtonStep(RootFunction f, RootFunction df, double x) {
  double slope = df(x);
  if (slope == 0.0) return x - 1.0;
  return x - f(x) / slope;
}

double HybridRoot(double lo, double hi, double tolerance, RootFunction f, RootFunction df) {
  double x = lo;
  for (int step = 0; step < kHybridRootMaxSteps; ++step) {
    if (std::fabs(f(x)) <= tolerance) return x;
    x = NewtonStep(f, df, x);
    if (!(x >= lo && x <= hi)) x = RegulaFalsiStep(f, lo, hi);
    if (f(lo) * f(x) <= 0.0) {
      hi = x;
    } else {
      lo = x;
    }
  }
  return x;
}

DVec2* BezierPoint(DVec2* out, const DVec2* v, int degree, double t, DVec2* left, DVec2* right) {
  if (!ValidDegree(degree)) {
    out->x = out->y = 0.0;
    return out;
  }
  DVec2 table[kBezierMaxDegree + 1][kBezierMaxDegree + 1] = {};
  for (int j = 0; j <= degree; ++j) table[0][j] = v[j];
  for (int i = 1; i <= degree; ++i) {
    for (int j = 0; j <= degree - i; ++j) {
      table[i][j].x = (1.0 - t) * table[i - 1][j].x + t * table[i - 1][j + 1].x;
      table[i][j].y = (1.0 - t) * table[i - 1][j].y + t * table[i - 1][j + 1].y;
    }
  }
  if (left != nullptr) {
    for (int j = 0; j <= degree; ++j) left[j] = table[j][0];
  }
  if (right != nullptr) {
    for (int j = 0; j <= degree; ++j) right[j] = table[degree - j][j];
  }
  *out = table[degree][0];
  return out;
}

DVec2* BezierDistanceForm(const DVec2& p, const DVec2* v) {
  DVec2 c[kCubicDegree + 1];
  DVec2 d[kCubicDegree];
  for (int i = 0; i <= kCubicDegree; ++i) DVec2::Sub(v[i], p, &c[i]);
  for (int i = 0; i < kCubicDegree; ++i) {
    DVec2::Sub(v[i + 1], v[i], &d[i]);
    d[i].x *= 3.0;
    d[i].y *= 3.0;
  }
  double cd[kCubicDegree][kCubicDegree + 1];
  for (int j = 0; j < kCubicDegree; ++j) {
    for (int i = 0; i <= kCubicDegree; ++i) cd[j][i] = DVec2::Dot(d[j], c[i]);
  }
  auto* w = static_cast<DVec2*>(malloc((kDistanceDegree + 1) * sizeof(DVec2)));
  if (w == nullptr) return nullptr;
  for (int k = 0; k <= kDistanceDegree; ++k) {
    w[k].x = static_cast<double>(k) / kDistanceDegree;
    w[k].y = 0.0;
  }
  for (int k = 0; k <= kDistanceDegree; ++k) {
    int lo = k - 2 > 0 ? k - 2 : 0;
    int hi = k < kCubicDegree ? k : kCubicDegree;
    for (int i = lo; i <= hi; ++i) {
      int j = k - i;
      w[k].y += cd[j][i] * kProductWeights[j][i];
    }
  }
  return w;
}

int CountSignChanges(const DVec2* w, int degree) {
  int changes = 0;
  int sign = w[0].y < 0.0 ? -1 : 1;
  for (int i = 1; i <= degree; ++i) {
    int next = w[i].y < 0.0 ? -1 : 1;
    if (next != sign) ++changes;
    sign = next;
  }
  return changes;
}

bool ControlPolygonFlat(const DVec2* w, int degree) {
  const DVec2& first = w[0];
  const DVec2& last = w[degree];
  double a = first.y - last.y;
  double b = last.x - first.x;
  double c = first.x * last.y - last.x * first.y;
  double above = 0.0;
  double below = 0.0;
  for (int i = 1; i < degree; ++i) {
    double v = a * w[i].x + b * w[i].y + c;
    if (v > above) {
      above = v;
    } else if (v < below) {
      below = v;
    }
  }
  double cross_above = (c - above) / -a;
  double cross_below = (c - below) / -a;
  return std::fabs(cross_above - cross_below) < kFlatTolerance;
}

int FindBezierRoots(const DVec2* w, int degree, double* roots, int depth) {
  if (!ValidDegree(degree) || degree == 0) return 0;
  int changes = CountSignChanges(w, degree);
  if (changes == 0) return 0;
  // At the depth limit the interval's middle is the root; this also ends the
  // search at a double root, whose two sign changes survive every subdivision.
  if (depth >= kBezierMaxDepth) {
    roots[0] = (w[0].x + w[degree].x) / 2.0;
    return 1;
  }
  if (changes == 1 && ControlPolygonFlat(w, degree)) {
    roots[0] = w[0].x - w[0].y * (w[degree].x - w[0].x) / (w[degree].y - w[0].y);
    return 1;
  }
  DVec2 left[kBezierMaxDegree + 1];
  DVec2 right[kBezierMaxDegree + 1];
  DVec2 mid;
  BezierPoint(&mid, w, degree, 0.5, left, right);
  double left_roots[kBezierMaxDegree];
  double right_roots[kBezierMaxDegree];
  int left_count = FindBezierRoots(left, degree, left_roots, depth + 1);
  int right_count = FindBezierRoots(right, degree, right_roots, depth + 1);
  // Subdivision never adds sign changes, so the halves cannot find more roots
  // than the degree; the bound guards the caller's array all the same.
  int count = 0;
  for (int i = 0; i < left_count && count < degree; ++i) roots[count++] = left_roots[i];
  for (int i = 0; i < right_count && count < degree; ++i) roots[count++] = right_roots[i];
  return count;
}

DVec2* NearestPointOnBezier(DVec2* out, const DVec2& p, const DVec2* v) {
  double roots[kDistanceDegree];
  int count = 0;
  DVec2* w = BezierDistanceForm(p, v);
  if (w != nullptr) {
    count = FindBezierRoots(w, kDistanceDegree, roots, 0);
    free(w);
  }
  DVec2 d;
  double best = DVec2::LengthSq(*DVec2::Sub(p, v[0], &d));
  double best_t = 0.0;
  for (int i = 0; i < count; ++i) {
    DVec2 q;
    BezierPoint(&q, v, kCubicDegree, roots[i], nullptr, nullptr);
    double dist = DVec2::LengthSq(*DVec2::Sub(p, q, &d));
    if (dist < best) {
      best = dist;
      best_t = roots[i];
    }
  }
  if (DVec2::LengthSq(*DVec2::Sub(p, v[kCubicDegree], &d)) < best) best_t = 1.0;
  std::printf("t : %4.12f\n", best_t);
  return BezierPoint(out, v, kCubicDegree, best_t, nullptr, nullptr);
}

Vec2* NearestPointOnCubic(Vec2* out, const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3,
                          const Vec2& point) {
  out->x = out->y = 0.0f;
  const DVec2 v[4] = {{p0.x, p0.y}, {p1.x, p1.y}, {p2.x, p2.y}, {p3.x, p3.y}};
  DVec2 nearest;
  NearestPointOnBezier(&nearest, DVec2{point.x, point.y}, v);
  out->x = static_cast<float>(nearest.x);
  out->y = static_cast<float>(nearest.y);
  return out;
}
