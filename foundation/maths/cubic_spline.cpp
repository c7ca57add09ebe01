// Cubic Hermite segments and the chord-length cubic spline built from them.
// The tangents come from exactly ten Jacobi sweeps over the tridiagonal system,
// not from an exact solve: the curves scripts see depend on that.
#include "foundation/maths/cubic_spline.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "foundation/maths/line_sink.h"
#include "foundation/core/memory.h"
#include "foundation/maths/scalar_helpers.h"

namespace {

constexpr int kRelaxationSweeps = 10;
constexpr int kArrayCount = 12;

// Whole units of |v|, saturated well above any step cap (NaN counts as 0).
int32_t WholeUnits(float v) {
  float a = std::fabs(v);
  if (!(a >= 0.0f)) return 0;
  if (a >= 1073741824.0f) return 1073741824;
  return static_cast<int32_t>(a);
}

int32_t EffectiveSteps(int32_t steps) {
  if (steps == 0) return 1;
  return steps > kSplineMaxSegmentSteps ? kSplineMaxSegmentSteps : steps;
}

struct HermitePoint {
  int32_t x, y;
};

// The point at step i of steps, scaled and moved, truncated to whole pixels.
HermitePoint PointAt(const HermiteSegment& s, int32_t i, int32_t steps, float x, float y, float sx,
                     float sy) {
  float t = static_cast<float>(i) / static_cast<float>(steps);
  float h01 = (3.0f - 2.0f * t) * t * t;
  float h10 = t * (t - 1.0f) * (t - 1.0f);
  float h11 = t * t * (t - 1.0f);
  float px = (s.offset_x * h01 + s.start_tangent_x * h10 + s.end_tangent_x * h11) * sx + x;
  float py = (s.offset_y * h01 + s.start_tangent_y * h10 + s.end_tangent_y * h11) * sy + y;
  return {TruncateToInt(px), TruncateToInt(py)};
}

// Chord-length ratio of consecutive segments; a zero-length chord would make
// the system singular, so it counts as an even ratio.
float ChordRatio(float len, float next_len) {
  if (!(len > 0.0f) || !(next_len > 0.0f)) return 1.0f;
  float r = len / next_len;
  return std::isfinite(r) ? r : 1.0f;
}

float ChordLength(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }

}  // namespace

// ---- HermiteSegment ----

void HermiteSegment::Set(float ox, float oy, float stx, float sty, float etx, float ety,
                         int32_t step_count) {
  offset_x = ox;
  offset_y = oy;
  start_tangent_x = stx;
  start_tangent_y = sty;
  end_tangent_x = etx;
  end_tangent_y = ety;
  steps = step_count;
}

int32_t HermiteSegment::AutoSteps(float ox, float oy) {
  int32_t ax = WholeUnits(ox);
  int32_t ay = WholeUnits(oy);
  int32_t s = ax > ay ? ax : ay / 10;
  return s > kSplineMaxSegmentSteps ? kSplineMaxSegmentSteps : s;
}

void HermiteSegment::SetAuto(float ox, float oy, float stx, float sty, float etx, float ety) {
  Set(ox, oy, stx, sty, etx, ety, AutoSteps(ox, oy));
}

void HermiteSegment::Draw(float x, float y, float sx, float sy, uint32_t colour) const {
  LineSink* sink = GetLineSink();
  if (sink == nullptr) return;
  int32_t n = EffectiveSteps(steps);
  HermitePoint prev{TruncateToInt(x), TruncateToInt(y)};
  for (int32_t i = 1; i <= n; ++i) {
    HermitePoint p = PointAt(*this, i, n, x, y, sx, sy);
    sink->DrawLine(static_cast<float>(prev.x), static_cast<float>(prev.y), static_cast<float>(p.x),
                   static_cast<float>(p.y), colour);
    prev = p;
  }
}

int32_t HermiteSegment::PointCount() const {
  if (steps < 0) return 1;
  return EffectiveSteps(steps) + 1;
}

bool HermiteSegment::GetPoints(float x, float y, Vec2* points, int32_t capacity,
                               int32_t* index) const {
  int32_t count = PointCount();
  if (points == nullptr || index == nullptr || *index < 0 || capacity < 0 ||
      int64_t{*index} + count > capacity) {
    return false;
  }
  Vec2* out = points + *index;
  out[0] = Vec2(static_cast<float>(TruncateToInt(x)), static_cast<float>(TruncateToInt(y)));
  int32_t n = count - 1;
  for (int32_t i = 1; i <= n; ++i) {
    HermitePoint p = PointAt(*this, i, n, x, y, 1.0f, 1.0f);
    out[i] = Vec2(static_cast<float>(p.x), static_cast<float>(p.y));
  }
  *index += count;
  return true;
}

// ---- CubicSpline ----

CubicSpline::CubicSpline(const Vec2* points, int32_t n) {
  if (points == nullptr || n < 2 || n > kSplineMaxPoints) return;
  float** arrays[kArrayCount] = {&x_,  &y_,  &dx_,    &dy_,    &bx_,   &by_,
                                 &ex_, &ey_, &ratio_, &lower_, &main_, &upper_};
  size_t bytes = static_cast<size_t>(n) * sizeof(float);
  for (float** array : arrays) {
    *array = static_cast<float*>(MemAlloc(bytes));
    if (*array == nullptr) {
      for (float** done : arrays) {
        MemFree(*done);
        *done = nullptr;
      }
      return;
    }
    std::memset(*array, 0, bytes);
  }
  n_ = n;
  for (int32_t i = 0; i < n; ++i) {
    x_[i] = points[i].x;
    y_[i] = points[i].y;
  }
}

CubicSpline::~CubicSpline() {
  for (float* array : {x_, y_, dx_, dy_, bx_, by_, ex_, ey_, ratio_, lower_, main_, upper_}) {
    MemFree(array);
  }
}

int32_t CubicSpline::ComputeOpen() {
  if (n_ < 2) return -1;
  const int32_t last = n_ - 1;
  for (int32_t i = 0; i < last; ++i) {
    dx_[i] = x_[i + 1] - x_[i];
    dy_[i] = y_[i + 1] - y_[i];
  }
  for (int32_t i = 0; i + 1 < last; ++i) {
    ratio_[i] = ChordRatio(ChordLength(dx_[i], dy_[i]), ChordLength(dx_[i + 1], dy_[i + 1]));
  }
  ratio_[last - 1] = 1.0f;
  for (int32_t j = 1; j < last; ++j) {
    float r = ratio_[j - 1];
    lower_[j] = 1.0f;
    main_[j] = 2.0f * r * (r + 1.0f);
    upper_[j] = r * r * ratio_[j];
    bx_[j] = 3.0f * (r * r * dx_[j] + dx_[j - 1]);
    by_[j] = 3.0f * (r * r * dy_[j] + dy_[j - 1]);
  }
  main_[0] = 2.0f;
  upper_[0] = ratio_[0];
  bx_[0] = 3.0f * dx_[0];
  by_[0] = 3.0f * dy_[0];
  lower_[last] = 1.0f;
  main_[last] = 2.0f * ratio_[last - 1];
  bx_[last] = 3.0f * dx_[last - 1];
  by_[last] = 3.0f * dy_[last - 1];
  Solve(bx_, false);
  Solve(by_, false);
  for (int32_t j = 0; j < last; ++j) {
    ex_[j] = bx_[j + 1] * ratio_[j];
    ey_[j] = by_[j + 1] * ratio_[j];
  }
  return n_ - 2;
}

void CubicSpline::ComputeClosed() {
  if (n_ < 2) return;
  const int32_t last = n_ - 1;
  for (int32_t i = 0; i < n_; ++i) {
    int32_t next = i == last ? 0 : i + 1;
    dx_[i] = x_[next] - x_[i];
    dy_[i] = y_[next] - y_[i];
  }
  for (int32_t i = 0; i < n_; ++i) {
    int32_t next = i == last ? 0 : i + 1;
    ratio_[i] = ChordRatio(ChordLength(dx_[i], dy_[i]), ChordLength(dx_[next], dy_[next]));
  }
  for (int32_t j = 0; j < n_; ++j) {
    int32_t prev = j == 0 ? last : j - 1;
    float r = ratio_[prev];
    lower_[j] = 1.0f;
    main_[j] = 2.0f * r * (r + 1.0f);
    upper_[j] = r * r * ratio_[j];
    bx_[j] = 3.0f * (r * r * dx_[j] + dx_[prev]);
    by_[j] = 3.0f * (r * r * dy_[j] + dy_[prev]);
  }
  Solve(bx_, true);
  Solve(by_, true);
  for (int32_t j = 0; j < n_; ++j) {
    int32_t next = j == last ? 0 : j + 1;
    ex_[j] = bx_[next] * ratio_[j];
    ey_[j] = by_[next] * ratio_[j];
  }
}

void CubicSpline::Solve(float* rhs, bool closed) {
  auto* prev = static_cast<float*>(MemAlloc(static_cast<size_t>(n_) * sizeof(float)));
  auto* next = static_cast<float*>(MemAlloc(static_cast<size_t>(n_) * sizeof(float)));
  if (prev != nullptr && next != nullptr) {
    const int32_t last = n_ - 1;
    for (int32_t i = 0; i < n_; ++i) prev[i] = rhs[i] / main_[i];
    for (int sweep = 0; sweep < kRelaxationSweeps; ++sweep) {
      for (int32_t i = 0; i < n_; ++i) {
        // An open curve's end rows have no neighbour beyond the end.
        float v = rhs[i];
        if (i > 0 || closed) v -= lower_[i] * prev[i == 0 ? last : i - 1];
        if (i < last || closed) v -= upper_[i] * prev[i == last ? 0 : i + 1];
        next[i] = v / main_[i];
      }
      float* t = prev;
      prev = next;
      next = t;
    }
    std::memcpy(rhs, prev, static_cast<size_t>(n_) * sizeof(float));
  }
  MemFree(prev);
  MemFree(next);
}

HermiteSegment CubicSpline::Segment(int32_t j) const {
  HermiteSegment s;
  if (j < 0 || j >= n_) return s;
  s.SetAuto(dx_[j], dy_[j], bx_[j], by_[j], ex_[j], ey_[j]);
  return s;
}

void CubicSpline::DrawOpen(float ox, float oy, float sx, float sy, uint32_t colour) const {
  if (TotalOpenPoints() > kSplineMaxSamples) return;
  for (int32_t j = 0; j + 1 < n_; ++j) {
    Segment(j).Draw(x_[j] * sx + ox, y_[j] * sy + oy, sx, sy, colour);
  }
}

void CubicSpline::DrawClosed() const {
  if (TotalOpenPoints() + Segment(n_ - 1).PointCount() > kSplineMaxSamples) return;
  for (int32_t j = 0; j < n_; ++j) Segment(j).Draw(x_[j], y_[j], 1.0f, 1.0f);
}

int64_t CubicSpline::TotalOpenPoints() const {
  int64_t total = 0;
  for (int32_t j = 0; j + 1 < n_; ++j) total += Segment(j).PointCount();
  return total;
}

int32_t CubicSpline::CountPoints() const {
  int64_t total = TotalOpenPoints();
  return total > kSplineMaxSamples ? 0 : static_cast<int32_t>(total);
}

int32_t CubicSpline::GetPoints(Vec2* points, int32_t capacity, int32_t* index) const {
  int32_t total = CountPoints();
  if (total == 0 || points == nullptr || index == nullptr || *index < 0 ||
      int64_t{*index} + total > capacity) {
    return 0;
  }
  for (int32_t j = 0; j + 1 < n_; ++j) Segment(j).GetPoints(x_[j], y_[j], points, capacity, index);
  return n_ - 1;
}
