#include "foundation/maths/shapes_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

TEST(Shapes2D, IntersectSegments) {
  const struct {
    const char* what;
    Vec2 a1, a2, b1, b2;
    int result;
    Vec2 point;
  } cases[] = {
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, {1, 1}},
      {"meeting at an end point", {0, 0}, {1, 0}, {1, 0}, {1, 1}, 1, {1, 0}},
      {"T junction", {0, 0}, {4, 0}, {2, -1}, {2, 0}, 1, {2, 0}},
      {"collinear overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, -1, {}},
      {"collinear apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, -1, {}},
      {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, -2, {}},
      {"lines cross beyond the segments", {0, 0}, {1, 1}, {3, 0}, {2, 1}, 0, {}},
  };
  for (const auto& c : cases) {
    Vec2 out(-9, -9);
    EXPECT_EQ(IntersectSegments2D(c.a1, c.a2, c.b1, c.b2, &out), c.result) << c.what;
    if (c.result == 1) {
      EXPECT_FLOAT_EQ(out.x, c.point.x) << c.what;
      EXPECT_FLOAT_EQ(out.y, c.point.y) << c.what;
    } else {
      EXPECT_EQ(out.x, -9) << c.what;  // untouched
    }
    EXPECT_EQ(IntersectSegments2D(c.a1, c.a2, c.b1, c.b2), c.result) << c.what;
  }
}

TEST(Shapes2D, SegmentCircle) {
  const struct {
    const char* what;
    Vec2 p0, p1;
    bool hit;
    Vec2 point;
  } cases[] = {
      {"through the circle: entry point", {-2, 0}, {2, 0}, true, {-1, 0}},
      {"starting inside: exit point", {0, 0}, {2, 0}, true, {1, 0}},
      {"tangent", {-2, 1}, {2, 1}, true, {0, 1}},
      {"passing beside", {-2, 2}, {2, 2}, false, {}},
      {"ending before the circle", {-3, 0}, {-2, 0}, false, {}},
      {"wholly inside", {-0.5f, 0}, {0.5f, 0}, false, {}},
  };
  for (const auto& c : cases) {
    Vec2 out(-9, -9);
    EXPECT_EQ(SegmentCircle2D(c.p0, c.p1, Vec2(0, 0), 1.0f, &out), c.hit) << c.what;
    if (c.hit) {
      EXPECT_NEAR(out.x, c.point.x, 1e-6) << c.what;
      EXPECT_NEAR(out.y, c.point.y, 1e-6) << c.what;
    }
  }
  // A zero-length segment hits nothing and does not divide by zero into a hit.
  EXPECT_FALSE(SegmentCircle2D(Vec2(1, 0), Vec2(1, 0), Vec2(0, 0), 1.0f));
}

TEST(Shapes2D, ClosestPointOnSegment) {
  const struct {
    const char* what;
    Vec2 p;
    bool inside;
    Vec2 point;
    float t;
  } cases[] = {
      {"above the middle", {3, 4}, true, {3, 0}, 3},
      {"beyond b", {12, 1}, false, {10, 0}, 12},
      {"before a", {-2, 5}, false, {0, 0}, -2},
      {"on b", {10, 0}, true, {10, 0}, 10},
  };
  for (const auto& c : cases) {
    Vec2 out;
    float t = -99;
    EXPECT_EQ(ClosestPointOnSegment2D(Vec2(0, 0), Vec2(10, 0), c.p, &out, &t), c.inside) << c.what;
    EXPECT_FLOAT_EQ(out.x, c.point.x) << c.what;
    EXPECT_FLOAT_EQ(out.y, c.point.y) << c.what;
    EXPECT_FLOAT_EQ(t, c.t) << c.what;
  }
  Vec2 out;
  EXPECT_TRUE(ClosestPointOnSegment2D(Vec2(2, 2), Vec2(2, 2), Vec2(5, 5), &out));
  EXPECT_EQ(out.x, 2.0f);
}

TEST(Shapes2D, IntersectRectsPixelConvention) {
  const struct {
    const char* what;
    float r1[4], r2[4];
    bool overlap;
    Vec2 position, far_corner;
  } cases[] = {
      {"touching columns do not overlap", {0, 0, 10, 10}, {10, 0, 5, 5}, false, {}, {}},
      {"one shared pixel", {0, 0, 10, 10}, {9, 9, 5, 5}, true, {9, 9}, {9, 9}},
      {"negative sizes extend up and left", {10, 10, -5, -5}, {6, 6, 1, 1}, true, {6, 6}, {6, 6}},
      {"second inside the first", {0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3}, {5, 7}},
      {"first inside the second", {2, 3, 4, 5}, {0, 0, 10, 10}, true, {2, 3}, {5, 7}},
      {"overlap at the top left", {5, 5, 10, 10}, {0, 0, 8, 8}, true, {5, 5}, {7, 7}},
      {"rows apart", {0, 0, 10, 10}, {0, 10, 10, 10}, false, {}, {}},
  };
  for (const auto& c : cases) {
    Vec2 position, far_corner;
    EXPECT_EQ(IntersectRects(c.r1[0], c.r1[1], c.r1[2], c.r1[3], c.r2[0], c.r2[1], c.r2[2],
                             c.r2[3], &position, &far_corner),
              c.overlap)
        << c.what;
    EXPECT_EQ(IntersectRects(c.r1[0], c.r1[1], c.r1[2], c.r1[3], c.r2[0], c.r2[1], c.r2[2],
                             c.r2[3]),
              c.overlap)
        << c.what;
    if (!c.overlap) continue;
    EXPECT_EQ(position.x, c.position.x) << c.what;
    EXPECT_EQ(position.y, c.position.y) << c.what;
    EXPECT_EQ(far_corner.x, c.far_corner.x) << c.what;
    EXPECT_EQ(far_corner.y, c.far_corner.y) << c.what;
    // The same rectangles by their included corners.
    float r1x = c.r1[2] < 0 ? c.r1[0] + c.r1[2] : c.r1[0];
    float r1y = c.r1[3] < 0 ? c.r1[1] + c.r1[3] : c.r1[1];
    Vec2 tl1(r1x, r1y), br1(r1x + std::fabs(c.r1[2]) - 1, r1y + std::fabs(c.r1[3]) - 1);
    Vec2 tl2(c.r2[0], c.r2[1]), br2(c.r2[0] + c.r2[2] - 1, c.r2[1] + c.r2[3] - 1);
    Vec2 p2, f2;
    EXPECT_TRUE(IntersectRectCorners(tl1, br1, tl2, br2, &p2, &f2)) << c.what;
    EXPECT_EQ(p2.x, c.position.x) << c.what;
    EXPECT_EQ(f2.y, c.far_corner.y) << c.what;
  }
  float x, y, w, h;
  ASSERT_TRUE(IntersectRectsCore(5, 5, 10, 10, 0, 0, 8, 8, &x, &y, &w, &h));
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 5);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 3);
}

TEST(Shapes2D, IntersectRectsIntegerCorners) {
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  const struct {
    const char* what;
    int32_t a[4], b[4];
    bool overlap;
    int32_t out[4];
  } cases[] = {
      {"one shared pixel", {0, 0, 9, 9}, {9, 9, 20, 20}, true, {9, 9, 9, 9}},
      {"apart", {0, 0, 9, 9}, {10, 0, 12, 5}, false, {}},
      {"partial", {0, 0, 9, 9}, {5, -5, 20, 4}, true, {5, 0, 9, 4}},
      // Corners given the wrong way round still include both corner pixels.
      {"reversed corners", {9, 9, 0, 0}, {0, 0, 0, 0}, true, {0, 0, 0, 0}},
      {"reversed second", {0, 0, 9, 9}, {12, 12, 9, 9}, true, {9, 9, 9, 9}},
      {"single pixels", {3, 3, 3, 3}, {3, 3, 3, 3}, true, {3, 3, 3, 3}},
      {"whole integer range", {kMin, kMin, kMax, kMax}, {5, 5, 6, 6}, true, {5, 5, 6, 6}},
      {"range ends", {kMax, kMax, kMax, kMax}, {kMin, kMin, kMax, kMax}, true,
       {kMax, kMax, kMax, kMax}},
  };
  for (const auto& c : cases) {
    int32_t l = -1, t = -1, r = -1, b = -1;
    EXPECT_EQ(IntersectRectsInt(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3],
                                &l, &t, &r, &b),
              c.overlap)
        << c.what;
    EXPECT_EQ(IntersectRectsInt(c.a[0], c.a[1], c.a[2], c.a[3], c.b[0], c.b[1], c.b[2], c.b[3]),
              c.overlap)
        << c.what;
    if (!c.overlap) continue;
    EXPECT_EQ(l, c.out[0]) << c.what;
    EXPECT_EQ(t, c.out[1]) << c.what;
    EXPECT_EQ(r, c.out[2]) << c.what;
    EXPECT_EQ(b, c.out[3]) << c.what;
  }
}

TEST(Shapes2D, UnionRects) {
  Vec2 min, max;
  UnionRects(0, 0, 10, 10, 5, 5, 10, 10, &min, &max);
  EXPECT_EQ(min.x, 0);
  EXPECT_EQ(min.y, 0);
  EXPECT_EQ(max.x, 14);
  EXPECT_EQ(max.y, 14);
  UnionRects(5, 5, 2, 2, 0, 0, 3, 3, &min, &max);
  EXPECT_EQ(min.x, 0);
  EXPECT_EQ(max.x, 6);
  EXPECT_EQ(max.y, 6);
  // Sizes are not normalised: a negative width simply reaches less far.
  UnionRects(10, 0, -5, 1, 0, 0, 3, 1, &min, &max);
  EXPECT_EQ(min.x, 0);
  EXPECT_EQ(max.x, 4);
}

// Separating-axis test on the corners, the independent reference for the
// rotated-rectangle overlap.
bool SeparatingAxisOverlap(Vec2 c1, Vec2 s1, double a1, Vec2 c2, Vec2 s2, double a2,
                           double* margin) {
  double corners[2][4][2];
  const double sx[4] = {-0.5, 0.5, 0.5, -0.5}, sy[4] = {-0.5, -0.5, 0.5, 0.5};
  const Vec2 cs[2] = {c1, c2}, ss[2] = {s1, s2};
  const double as[2] = {a1, a2};
  for (int r = 0; r < 2; ++r) {
    for (int k = 0; k < 4; ++k) {
      double lx = sx[k] * ss[r].x, ly = sy[k] * ss[r].y;
      corners[r][k][0] = cs[r].x + lx * std::cos(as[r]) - ly * std::sin(as[r]);
      corners[r][k][1] = cs[r].y + lx * std::sin(as[r]) + ly * std::cos(as[r]);
    }
  }
  double smallest = 1e30;
  for (int r = 0; r < 2; ++r) {
    for (int e = 0; e < 2; ++e) {
      double nx = -(corners[r][e + 1][1] - corners[r][e][1]);
      double ny = corners[r][e + 1][0] - corners[r][e][0];
      double len = std::hypot(nx, ny);
      double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
      for (int q = 0; q < 2; ++q) {
        for (int k = 0; k < 4; ++k) {
          double p = (corners[q][k][0] * nx + corners[q][k][1] * ny) / len;
          lo[q] = std::min(lo[q], p);
          hi[q] = std::max(hi[q], p);
        }
      }
      smallest = std::min(smallest, std::min(hi[0] - lo[1], hi[1] - lo[0]));
    }
  }
  *margin = smallest;
  return smallest >= 0;
}

TEST(Shapes2D, OrientedRectsOverlap) {
  const float kQuarter = 0.78539816f;
  EXPECT_TRUE(OrientedRectsOverlap(Vec2(0, 0), Vec2(1, 1), 0, Vec2(0, 0), Vec2(1, 1), kQuarter));
  EXPECT_FALSE(OrientedRectsOverlap(Vec2(0, 0), Vec2(1, 1), 0, Vec2(2, 0), Vec2(1, 1), 0));
  // A diamond's corner reaches 0.707 from its centre: it touches a square 1.2
  // away only when turned.
  EXPECT_TRUE(OrientedRectsOverlap(Vec2(0, 0), Vec2(1, 1), 0, Vec2(1.2f, 0), Vec2(1, 1), kQuarter));
  EXPECT_FALSE(OrientedRectsOverlap(Vec2(0, 0), Vec2(1, 1), 0, Vec2(1.2f, 0), Vec2(1, 1), 0));
  EXPECT_TRUE(OrientedRectsOverlap(Vec2(0, 0), Vec2(10, 1), 1.0f, Vec2(0, 0), Vec2(10, 1), -1.0f));

  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(0, 10), size(0.1f, 6), angle(-7, 7);
  int compared = 0;
  for (int i = 0; i < 5000; ++i) {
    Vec2 c1(pos(rng), pos(rng)), s1(size(rng), size(rng));
    Vec2 c2(pos(rng), pos(rng)), s2(size(rng), size(rng));
    float a1 = i % 5 == 0 ? 0 : angle(rng), a2 = i % 7 == 0 ? a1 : angle(rng);
    double margin;
    bool reference = SeparatingAxisOverlap(c1, s1, a1, c2, s2, a2, &margin);
    if (std::fabs(margin) < 1e-3) continue;  // too close to call in floats
    ++compared;
    EXPECT_EQ(OrientedRectsOverlap(c1, s1, a1, c2, s2, a2), reference)
        << "c1 " << c1.x << "," << c1.y << " s1 " << s1.x << "," << s1.y << " a1 " << a1
        << " c2 " << c2.x << "," << c2.y << " s2 " << s2.x << "," << s2.y << " a2 " << a2;
  }
  EXPECT_GT(compared, 4900);
}

TEST(Shapes2D, RotatedQuadCorners) {
  float c[8];
  RotatedQuadCorners(3, 5, 4, 2, 1, 0, 0, 0, c);
  const float unturned[8] = {3, 7, 3, 5, 7, 7, 7, 5};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(c[i], unturned[i]) << i;
  // A quarter turn about the centre (2, 1) of a 4 × 2 rectangle at the origin.
  RotatedQuadCorners(0, 0, 4, 2, 0, 1, 0, 0, c);
  const float turned[8] = {1, -1, 3, -1, 1, 3, 3, 3};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(c[i], turned[i]) << i;
  // With an offset the pivot moves to the centre minus the offset: (2, 1) − (2, 1)
  // is the rectangle's top-left corner, which stays put.
  RotatedQuadCorners(0, 0, 4, 2, 0, 1, 2, 1, c);
  EXPECT_FLOAT_EQ(c[2], 0);
  EXPECT_FLOAT_EQ(c[3], 0);
  EXPECT_FLOAT_EQ(c[6], 0);
  EXPECT_FLOAT_EQ(c[7], 4);
}

}  // namespace
