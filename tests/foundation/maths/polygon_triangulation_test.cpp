#include "foundation/maths/polygon_triangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/core/memory.h"

namespace {

using Outline = std::vector<Vec2>;

double SignedArea(const Outline& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const Vec2& u = p[i];
    const Vec2& v = p[(i + 1) % p.size()];
    a += double(u.x) * v.y - double(v.x) * u.y;
  }
  return a / 2;
}

double TriangleArea(const Vec2& a, const Vec2& b, const Vec2& c) {
  return ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y)) /
         2;
}

// d strictly inside the circle through the counterclockwise a, b, c, by more
// than rounding.
bool InsideCircumcircle(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
  double adx = double(a.x) - d.x, ady = double(a.y) - d.y;
  double bdx = double(b.x) - d.x, bdy = double(b.y) - d.y;
  double cdx = double(c.x) - d.x, cdy = double(c.y) - d.y;
  double al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
  double det = al * (bdx * cdy - cdx * bdy) + bl * (cdx * ady - adx * cdy) +
               cl * (adx * bdy - bdx * ady);
  double scale = al * (std::fabs(bdx * cdy) + std::fabs(cdx * bdy)) +
                 bl * (std::fabs(cdx * ady) + std::fabs(adx * cdy)) +
                 cl * (std::fabs(adx * bdy) + std::fabs(bdx * ady));
  return det > 1e-9 * scale;
}

// Checks that a triangulation of a simple outline fills it exactly, keeps its
// edges and is Delaunay across every inner edge.
void ExpectConstrainedDelaunay(const std::string& name, const Outline& outline) {
  SCOPED_TRACE(name);
  const int32_t n = static_cast<int32_t>(outline.size());
  int32_t count = -1;
  Vec2* tris = TriangulatePolygon(outline.data(), n, &count);
  ASSERT_NE(tris, nullptr);
  EXPECT_EQ(count, n - 2);

  std::map<std::pair<float, float>, int32_t> index;
  for (int32_t i = 0; i < n; ++i) index[{outline[i].x, outline[i].y}] = i;
  auto id = [&](const Vec2& v) {
    auto it = index.find({v.x, v.y});
    EXPECT_NE(it, index.end()) << "corner not from the outline";
    return it == index.end() ? -1 : it->second;
  };

  double area = 0;
  std::map<std::pair<int32_t, int32_t>, int32_t> edges;  // directed edge → triangle
  for (int32_t t = 0; t < count; ++t) {
    const Vec2* c = tris + 3 * t;
    double a = TriangleArea(c[0], c[1], c[2]);
    EXPECT_GT(a, 0) << "triangle " << t << " is not counterclockwise";
    area += a;
    for (int e = 0; e < 3; ++e) {
      auto key = std::make_pair(id(c[e]), id(c[(e + 1) % 3]));
      EXPECT_EQ(edges.count(key), 0u) << "edge used twice in one direction";
      edges[key] = t;
    }
  }
  double outline_area = std::fabs(SignedArea(outline));
  EXPECT_NEAR(area, outline_area, 1e-6 * outline_area);

  // Each outline edge is a triangle edge (in the counterclockwise direction)
  // with nothing on its other side.
  bool ccw = SignedArea(outline) > 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t u = i, v = (i + 1) % n;
    if (!ccw) std::swap(u, v);
    EXPECT_EQ(edges.count({u, v}), 1u) << "outline edge " << i << " missing";
    EXPECT_EQ(edges.count({v, u}), 0u) << "outline edge " << i << " has a triangle outside";
  }
  // Across each inner edge, the far corner lies outside the near circumcircle.
  int32_t inner = 0;
  for (const auto& [key, t] : edges) {
    auto twin = edges.find({key.second, key.first});
    if (twin == edges.end()) continue;
    ++inner;
    const Vec2* near = tris + 3 * t;
    const Vec2* far = tris + 3 * twin->second;
    for (int k = 0; k < 3; ++k) {
      int32_t v = id(far[k]);
      if (v == key.first || v == key.second) continue;
      EXPECT_FALSE(InsideCircumcircle(near[0], near[1], near[2], far[k]))
          << "edge " << key.first << "-" << key.second;
    }
  }
  EXPECT_EQ(inner, 2 * (n - 3));
  MemFree(tris);
}

Outline Regular(int32_t n, float rx, float ry) {
  Outline p;
  for (int32_t i = 0; i < n; ++i) {
    double a = 2 * 3.14159265358979 * i / n;
    p.emplace_back(static_cast<float>(rx * std::cos(a)), static_cast<float>(ry * std::sin(a)));
  }
  return p;
}

Outline RandomStar(int32_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> radius(20, 100);
  Outline p;
  for (int32_t i = 0; i < n; ++i) {
    double a = 2 * 3.14159265358979 * i / n, r = radius(rng);
    p.emplace_back(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)));
  }
  return p;
}

// A base strip with narrow teeth rising from it: many reflex corners.
Outline Comb(int32_t teeth) {
  Outline p = {{0, 0}, {10.0f * teeth, 0}};
  for (int32_t i = teeth - 1; i >= 0; --i) {
    float x = 10.0f * i;
    p.push_back({x + 10, 50});
    p.push_back({x + 5, 50});
    p.push_back({x + 5, 10});
    p.push_back({x, 10});
  }
  return p;
}

TEST(PolygonTriangulation, ConvexQuadrilateralGivesTwoTriangles) {
  Outline quad = {{0, 0}, {4, 0}, {5, 3}, {0, 2}};
  ExpectConstrainedDelaunay("quad", quad);
  // The Delaunay diagonal of this quadrilateral is (4, 0)–(0, 2).
  int32_t count = 0;
  Vec2* tris = TriangulatePolygon(quad.data(), 4, &count);
  ASSERT_EQ(count, 2);
  int uses_short_diagonal = 0;
  for (int i = 0; i < 6; ++i) {
    if ((tris[i].x == 4 && tris[i].y == 0) || (tris[i].x == 0 && tris[i].y == 2)) {
      ++uses_short_diagonal;
    }
  }
  EXPECT_EQ(uses_short_diagonal, 4);
  MemFree(tris);
}

TEST(PolygonTriangulation, SimpleOutlinesAreFilledExactlyAndDelaunay) {
  ExpectConstrainedDelaunay("triangle", {{0, 0}, {3, 0}, {0, 4}});
  ExpectConstrainedDelaunay("clockwise square", {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  ExpectConstrainedDelaunay("square with points along its edges",
                            {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}});
  ExpectConstrainedDelaunay("L shape", {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}});
  ExpectConstrainedDelaunay("arrow", {{0, 0}, {10, 5}, {0, 10}, {3, 5}});
  ExpectConstrainedDelaunay("comb", Comb(12));
  ExpectConstrainedDelaunay("regular 64-gon", Regular(64, 50, 50));
  ExpectConstrainedDelaunay("ellipse", Regular(300, 200, 30));
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    ExpectConstrainedDelaunay("random star " + std::to_string(seed), RandomStar(40, seed));
  }
  Outline spiral;
  for (int32_t i = 0; i < 60; ++i) {
    double a = 0.3 * i, r = 10 + 3 * i;
    spiral.emplace_back(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)));
  }
  for (int32_t i = 59; i >= 0; --i) {
    double a = 0.3 * i, r = 10 + 3 * i + 1.5;
    spiral.emplace_back(static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)));
  }
  ExpectConstrainedDelaunay("spiral band", spiral);
}

TEST(PolygonTriangulation, LargeOutlinesStayQuick) {
  Outline star = RandomStar(4000, 5);
  int32_t count = 0;
  Vec2* tris = TriangulatePolygon(star.data(), 4000, &count);
  ASSERT_NE(tris, nullptr);
  EXPECT_EQ(count, 3998);
  MemFree(tris);
}

TEST(PolygonTriangulation, RefusesOutlinesItCannotTriangulate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    Outline points;
  } cases[] = {
      {"no points", {}},
      {"two points", {{0, 0}, {1, 1}}},
      {"all on one line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"bow tie", {{0, 0}, {2, 2}, {2, 0}, {0, 2}}},
      {"repeated point", {{0, 0}, {4, 0}, {4, 4}, {4, 0}, {0, 4}}},
      {"closing point repeated", {{0, 0}, {4, 0}, {4, 4}, {0, 0}}},
      {"corner touching an edge", {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}},
      {"spike folding back", {{0, 0}, {10, 0}, {10, 10}, {10, 15}, {10, 12}, {0, 10}}},
      {"crossing far apart", {{0, 0}, {10, 0}, {10, 10}, {-5, 5}, {15, 5}, {0, 10}}},
      {"not a number", {{0, 0}, {10, 0}, {nan, 10}}},
      {"infinite", {{0, 0}, {10, 0}, {std::numeric_limits<float>::infinity(), 10}}},
  };
  for (const auto& c : cases) {
    int32_t count = 77;
    uint32_t before = MemGetUsed();
    EXPECT_EQ(TriangulatePolygon(c.points.data(), static_cast<int32_t>(c.points.size()), &count),
              nullptr)
        << c.what;
    EXPECT_EQ(count, 0) << c.what;
    EXPECT_EQ(MemGetUsed(), before) << c.what;
  }
  Outline square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  int32_t count = 77;
  EXPECT_EQ(TriangulatePolygon(nullptr, 4, &count), nullptr);
  EXPECT_EQ(TriangulatePolygon(square.data(), -4, &count), nullptr);
  EXPECT_EQ(count, 0);
  Outline huge = Regular(kTriangulateMaxPoints + 1, 1000, 1000);
  EXPECT_EQ(TriangulatePolygon(huge.data(), kTriangulateMaxPoints + 1, &count), nullptr);
}

}  // namespace
