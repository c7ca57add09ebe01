// A smooth 2-D curve through N points: a tangent is solved at every point and
// the curve is cut into cubic Hermite segments, drawn as line strips through
// the line sink or turned into point lists. Point counts and step counts come
// from scripts, so both are capped and every writer checks its room.
#pragma once
#include <cstdint>

#include "foundation/maths/vector.h"

constexpr uint32_t kSplineLineColour = 0xFFFFFF00u;  // opaque yellow
// Line pieces of one segment; longer segments are drawn with this many.
constexpr int32_t kSplineMaxSegmentSteps = 1 << 16;
// Points a spline accepts.
constexpr int32_t kSplineMaxPoints = 1 << 18;
// Points all segments of one spline may produce together.
constexpr int32_t kSplineMaxSamples = 1 << 22;

struct HermiteSegment {
  float offset_x = 0, offset_y = 0;  // end point minus start point
  float start_tangent_x = 0, start_tangent_y = 0;
  float end_tangent_x = 0, end_tangent_y = 0;
  int32_t steps = 0;  // line pieces; 0 is read as 1

  void Set(float ox, float oy, float stx, float sty, float etx, float ety, int32_t step_count);
  // Steps from the offset: |x| when it exceeds |y|, else |y| / 10 (both
  // truncated first), at most kSplineMaxSegmentSteps.
  void SetAuto(float ox, float oy, float stx, float sty, float etx, float ety);
  static int32_t AutoSteps(float ox, float oy);

  // A line strip from (x, y), each point truncated to whole pixels.
  void Draw(float x, float y, float sx, float sy, uint32_t colour = kSplineLineColour) const;
  // steps + 1 (steps 0 read as 1); 1 when steps is negative.
  int32_t PointCount() const;
  // Writes PointCount() points at *index and advances it; false, writing
  // nothing, when they do not fit in capacity.
  bool GetPoints(float x, float y, Vec2* points, int32_t capacity, int32_t* index) const;
};

class CubicSpline {
 public:
  // Copies the points. Fewer than 2 or more than kSplineMaxPoints points, or no
  // memory, leave an empty spline (Count() 0) that computes and draws nothing.
  CubicSpline(const Vec2* points, int32_t n);
  ~CubicSpline();
  CubicSpline(const CubicSpline&) = delete;
  CubicSpline& operator=(const CubicSpline&) = delete;

  int32_t Count() const { return n_; }

  // Tangents of the open spline; N − 2, or −1 for an empty spline.
  int32_t ComputeOpen();
  // Tangents of the closed spline (the last point joins the first).
  void ComputeClosed();

  // Segment j (0 … N − 2) of the open spline, or (0 … N − 1) of the closed one.
  HermiteSegment Segment(int32_t j) const;

  void DrawOpen(float ox, float oy, float sx, float sy, uint32_t colour = kSplineLineColour) const;
  void DrawClosed() const;

  // Points of the N − 1 open segments together; 0 when they would exceed
  // kSplineMaxSamples.
  int32_t CountPoints() const;
  // Writes CountPoints() points at *index (each segment starts with the
  // previous one's last point) and returns N − 1; 0, writing nothing, when they
  // do not fit in capacity.
  int32_t GetPoints(Vec2* points, int32_t capacity, int32_t* index) const;

 private:
  // Relaxes the tridiagonal system in place; closed wraps the first and last
  // rows round to each other.
  void Solve(float* rhs, bool closed);
  int64_t TotalOpenPoints() const;

  int32_t n_ = 0;
  float* x_ = nullptr;
  float* y_ = nullptr;
  float* dx_ = nullptr;
  float* dy_ = nullptr;
  float* bx_ = nullptr;
  float* by_ = nullptr;
  float* ex_ = nullptr;
  float* ey_ = nullptr;
  float* ratio_ = nullptr;
  float* lower_ = nullptr;
  float* main_ = nullptr;
  float* upper_ = nullptr;
};
