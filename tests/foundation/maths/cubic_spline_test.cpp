#include "foundation/maths/cubic_spline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/maths/line_sink.h"

namespace {

struct Line {
  float x0, y0, x1, y1;
  uint32_t colour;
};

// Stands in for the renderer while alive.
class LineRecorder : public LineSink {
 public:
  LineRecorder() { SetLineSink(this); }
  ~LineRecorder() override { SetLineSink(nullptr); }
  void DrawLine(float x0, float y0, float x1, float y1, uint32_t colour) override {
    lines.push_back({x0, y0, x1, y1, colour});
  }
  // Each line starts where the previous one ended.
  bool Chained() const {
    for (size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].x0 != lines[i - 1].x1 || lines[i].y0 != lines[i - 1].y1) return false;
    }
    return true;
  }
  std::vector<Line> lines;
};

TEST(HermiteSegment, StepsFromTheOffset) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float ox, oy;
    int32_t steps;
  } cases[] = {
      {120, 30, 120},   // mostly horizontal: one step per unit of x
      {30, 120, 12},    // mostly vertical: one step per ten units of y
      {5, 5, 0},        // a tie goes the vertical way
      {-120.9f, 30, 120},
      {0, -99.9f, 9},
      {nan, 0, 0},
      {1e30f, 0, kSplineMaxSegmentSteps},
      {0, -1e30f, kSplineMaxSegmentSteps},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HermiteSegment::AutoSteps(c.ox, c.oy), c.steps) << c.ox << "," << c.oy;
  }
  const struct {
    int32_t steps, points;
  } counts[] = {{0, 2}, {1, 2}, {5, 6}, {-3, 1}, {1 << 30, kSplineMaxSegmentSteps + 1}};
  for (const auto& c : counts) {
    HermiteSegment s;
    s.Set(1, 1, 0, 0, 0, 0, c.steps);
    EXPECT_EQ(s.PointCount(), c.points) << c.steps;
  }
}

TEST(HermiteSegment, DrawsAndSamplesTheHermiteCurve) {
  // Offset (100, 0) leaving straight up and arriving straight down.
  HermiteSegment s;
  s.Set(100, 0, 0, 300, 0, -300, 4);
  const float expected[][2] = {{10, 20}, {26, 76}, {60, 95}, {95, 76}, {110, 20}};
  {
    LineRecorder recorder;
    s.Draw(10.7f, 20.2f, 1, 1);
    ASSERT_EQ(recorder.lines.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(recorder.lines[i].x0, expected[i][0]) << i;
      EXPECT_EQ(recorder.lines[i].y0, expected[i][1]) << i;
      EXPECT_EQ(recorder.lines[i].x1, expected[i + 1][0]) << i;
      EXPECT_EQ(recorder.lines[i].y1, expected[i + 1][1]) << i;
      EXPECT_EQ(recorder.lines[i].colour, 0xFFFFFF00u);
    }
  }
  Vec2 points[7];
  int32_t index = 1;
  ASSERT_TRUE(s.GetPoints(10.7f, 20.2f, points, 7, &index));
  EXPECT_EQ(index, 6);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(points[i + 1].x, expected[i][0]) << i;
    EXPECT_EQ(points[i + 1].y, expected[i][1]) << i;
  }
  // No room: nothing written, index unchanged.
  index = 3;
  points[3] = Vec2(-1, -1);
  EXPECT_FALSE(s.GetPoints(0, 0, points, 7, &index));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(points[3].x, -1);
  index = -1;
  EXPECT_FALSE(s.GetPoints(0, 0, points, 7, &index));
}

TEST(CubicSpline, TwoPointsUseTheTenSweepTangents) {
  const Vec2 horizontal[] = {{0, 0}, {100, 0}};
  CubicSpline spline(horizontal, 2);
  EXPECT_EQ(spline.ComputeOpen(), 0);
  // The 2 × 2 system 2a + b = 3d, a + 2b = 3d starts at 1.5d; each sweep halves
  // the error and flips its sign: after ten, d·(1 + 1/2048).
  HermiteSegment s = spline.Segment(0);
  EXPECT_FLOAT_EQ(s.start_tangent_x, 100.048828125f);
  EXPECT_FLOAT_EQ(s.end_tangent_x, 100.048828125f);
  EXPECT_EQ(s.start_tangent_y, 0);
  EXPECT_EQ(s.steps, 100);

  LineRecorder recorder;
  spline.DrawOpen(0, 0, 1, 1);
  ASSERT_EQ(recorder.lines.size(), 100u);
  EXPECT_TRUE(recorder.Chained());
  EXPECT_EQ(recorder.lines.front().x0, 0);
  EXPECT_EQ(recorder.lines.back().x1, 100);
  EXPECT_EQ(recorder.lines.back().y1, 0);

  recorder.lines.clear();
  spline.DrawOpen(10, 20, 2, 3, 0xFF00FF00u);
  ASSERT_EQ(recorder.lines.size(), 100u);  // steps follow the unscaled span
  EXPECT_EQ(recorder.lines.front().x0, 10);
  EXPECT_EQ(recorder.lines.front().y0, 20);
  EXPECT_EQ(recorder.lines.back().x1, 210);
  EXPECT_EQ(recorder.lines.back().colour, 0xFF00FF00u);

  const Vec2 vertical[] = {{0, 0}, {0, 100}};
  CubicSpline upright(vertical, 2);
  upright.ComputeOpen();
  recorder.lines.clear();
  upright.DrawOpen(0, 0, 1, 1);
  EXPECT_EQ(recorder.lines.size(), 10u);
  EXPECT_EQ(recorder.lines.back().y1, 100);
}

TEST(CubicSpline, EvenChordsApproachTheNaturalSpline) {
  // Equal chord lengths make the system the textbook natural spline:
  // 2m0 + m1 = 3(p1 − p0), m(i−1) + 4m(i) + m(i+1) = 3(p(i+1) − p(i−1)), …
  // whose exact tangents here are x: 30 each, y: 480/7, −120/7, 0, 120/7, −480/7.
  const Vec2 zigzag[] = {{0, 0}, {30, 40}, {60, 0}, {90, 40}, {120, 0}};
  const float exact_y[] = {480.0f / 7, -120.0f / 7, 0, 120.0f / 7, -480.0f / 7};
  CubicSpline spline(zigzag, 5);
  EXPECT_EQ(spline.ComputeOpen(), 3);
  for (int32_t j = 0; j < 4; ++j) {
    HermiteSegment s = spline.Segment(j);
    EXPECT_NEAR(s.start_tangent_x, 30, 0.02) << j;
    EXPECT_NEAR(s.start_tangent_y, exact_y[j], 0.02) << j;
    EXPECT_NEAR(s.end_tangent_x, 30, 0.02) << j;
    EXPECT_NEAR(s.end_tangent_y, exact_y[j + 1], 0.02) << j;
    EXPECT_EQ(s.offset_x, 30);
  }
  // The sampled curve passes through every point.
  std::vector<Vec2> points(static_cast<size_t>(spline.CountPoints()));
  int32_t index = 0;
  EXPECT_EQ(spline.GetPoints(points.data(), static_cast<int32_t>(points.size()), &index), 4);
  EXPECT_EQ(index, static_cast<int32_t>(points.size()));
  int32_t at = 0;
  for (int32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(points[at].x, zigzag[j].x);
    EXPECT_EQ(points[at].y, zigzag[j].y);
    at += spline.Segment(j).PointCount();
    EXPECT_NEAR(points[at - 1].x, zigzag[j + 1].x, 1.0f);
    EXPECT_NEAR(points[at - 1].y, zigzag[j + 1].y, 1.0f);
  }
}

TEST(CubicSpline, PointListsRepeatSegmentEnds) {
  const Vec2 p[] = {{0, 0}, {3, 0}, {8, 0}};  // segments of 3 and 5 steps
  CubicSpline spline(p, 3);
  spline.ComputeOpen();
  EXPECT_EQ(spline.CountPoints(), 10);
  Vec2 points[12];
  int32_t index = 2;
  EXPECT_EQ(spline.GetPoints(points, 12, &index), 2);
  EXPECT_EQ(index, 12);
  EXPECT_EQ(points[2].x, 0);
  EXPECT_EQ(points[5].x, 3);
  EXPECT_EQ(points[6].x, 3);
  EXPECT_EQ(points[11].x, 8);
  index = 2;
  points[2] = Vec2(-1, -1);
  EXPECT_EQ(spline.GetPoints(points, 11, &index), 0);  // one point short
  EXPECT_EQ(index, 2);
  EXPECT_EQ(points[2].x, -1);
}

TEST(CubicSpline, ClosedSquareIsSymmetric) {
  const Vec2 square[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  CubicSpline spline(square, 4);
  spline.ComputeClosed();
  // The exact closed spline has m(i) = 3/4 (p(i+1) − p(i−1)); ten sweeps get
  // within a few hundredths, and a quarter turn maps each tangent to the next.
  const float exact[][2] = {{75, -75}, {75, 75}, {-75, 75}, {-75, -75}};
  for (int32_t j = 0; j < 4; ++j) {
    HermiteSegment s = spline.Segment(j);
    EXPECT_NEAR(s.start_tangent_x, exact[j][0], 0.2) << j;
    EXPECT_NEAR(s.start_tangent_y, exact[j][1], 0.2) << j;
    EXPECT_NEAR(s.end_tangent_x, exact[(j + 1) % 4][0], 0.2) << j;
    HermiteSegment next = spline.Segment((j + 1) % 4);
    EXPECT_FLOAT_EQ(next.start_tangent_x, -s.start_tangent_y) << j;
    EXPECT_FLOAT_EQ(next.start_tangent_y, s.start_tangent_x) << j;
  }
  LineRecorder recorder;
  spline.DrawClosed();
  EXPECT_EQ(recorder.lines.size(), 100u + 10u + 100u + 10u);
  EXPECT_TRUE(recorder.Chained());
  EXPECT_EQ(recorder.lines.back().x1, 0);
  EXPECT_EQ(recorder.lines.back().y1, 0);
}

TEST(CubicSpline, RefusedAndDegenerateInput) {
  const Vec2 one[] = {{1, 1}};
  for (int32_t n : {-5, 0, 1, kSplineMaxPoints + 1}) {
    CubicSpline spline(n == 1 ? one : nullptr, n);
    EXPECT_EQ(spline.Count(), 0) << n;
    EXPECT_EQ(spline.ComputeOpen(), -1) << n;
    spline.ComputeClosed();
    EXPECT_EQ(spline.CountPoints(), 0) << n;
    Vec2 out[4];
    int32_t index = 0;
    EXPECT_EQ(spline.GetPoints(out, 4, &index), 0) << n;
    LineRecorder recorder;
    spline.DrawOpen(0, 0, 1, 1);
    spline.DrawClosed();
    EXPECT_TRUE(recorder.lines.empty()) << n;
  }
  // Repeated points would make a chord ratio 0/0; the tangents stay finite.
  const Vec2 repeated[] = {{0, 0}, {0, 0}, {10, 0}, {20, 5}};
  CubicSpline spline(repeated, 4);
  spline.ComputeOpen();
  for (int32_t j = 0; j < 3; ++j) {
    EXPECT_TRUE(std::isfinite(spline.Segment(j).start_tangent_x)) << j;
    EXPECT_TRUE(std::isfinite(spline.Segment(j).end_tangent_y)) << j;
  }
  // A huge span is drawn with the capped step count; a NaN point with one line.
  const Vec2 far[] = {{0, 0}, {1e9f, 0}};
  CubicSpline wide(far, 2);
  wide.ComputeOpen();
  EXPECT_EQ(wide.CountPoints(), kSplineMaxSegmentSteps + 1);
  const Vec2 bad[] = {{0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  CubicSpline broken(bad, 2);
  broken.ComputeOpen();
  LineRecorder recorder;
  wide.DrawOpen(0, 0, 1, 1);
  EXPECT_EQ(recorder.lines.size(), static_cast<size_t>(kSplineMaxSegmentSteps));
  recorder.lines.clear();
  broken.DrawOpen(0, 0, 1, 1);
  EXPECT_EQ(recorder.lines.size(), 1u);
}

TEST(CubicSpline, DrawsNothingWithoutASink) {
  ASSERT_EQ(GetLineSink(), nullptr);
  const Vec2 p[] = {{0, 0}, {50, 10}};
  CubicSpline spline(p, 2);
  spline.ComputeOpen();
  spline.DrawOpen(0, 0, 1, 1);  // no renderer: the lines go nowhere
  LineRecorder recorder;
  spline.DrawOpen(0, 0, 1, 1);
  EXPECT_EQ(recorder.lines.size(), 50u);
}

}  // namespace
