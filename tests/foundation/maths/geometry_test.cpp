#include "foundation/maths/geometry.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/foundation/maths/maths_reference.h"

using namespace mref;

namespace {

// glm's ray–triangle test reports hits on the line in both directions; the
// engine's counts only those ahead of the origin.
bool ReferenceRayTriangle(const Vec3& v0, const Vec3& v1, const Vec3& v2, const Vec3& o,
                          const Vec3& d, glm::vec2* bary, float* dist) {
  return glm::intersectRayTriangle(G(o), G(d), G(v0), G(v1), G(v2), *bary, *dist) && *dist >= 0;
}

// Segment a → b against a triangle, by glm.
bool ReferenceSegmentTriangle(const Vec3& a, const Vec3& b, const Vec3& v0, const Vec3& v1,
                              const Vec3& v2) {
  glm::vec2 bary;
  float dist;
  return glm::intersectRayTriangle(G(a), G(b) - G(a), G(v0), G(v1), G(v2), bary, dist) &&
         dist >= 0 && dist <= 1;
}

}  // namespace

TEST(Geometry, RayTriangleMatchesGlm) {
  Inputs in;
  int hits = 0, misses = 0, disagreements = 0;
  for (int i = 0; i < 2000; ++i) {
    Vec3 v0 = in.Vector(3), v1 = in.Vector(3), v2 = in.Vector(3), origin = in.Vector(10);
    Vec3 aim = in.Vector(3), dir;
    Vec3::Sub(&dir, aim, origin);
    if (i % 3 == 0) dir.Negate();  // some rays point away
    glm::vec2 bary;
    float ref_dist;
    bool expected = ReferenceRayTriangle(v0, v1, v2, origin, dir, &bary, &ref_dist);
    float u = -1, v = -1, dist = -1;
    bool got = IntersectTri(v0, v1, v2, origin, dir, &u, &v, &dist);
    if (got != expected) {
      // Only rays grazing an edge may disagree through rounding.
      ++disagreements;
      continue;
    }
    if (!got) {
      ++misses;
      continue;
    }
    ++hits;
    EXPECT_TRUE(Near(u, bary.x, 1e-4f) && Near(v, bary.y, 1e-4f) && Near(dist, ref_dist, 1e-4f));
    float u2, v2b, d2;
    EXPECT_TRUE(IntersectTriangle(v0, v1, v2, origin, dir, &u2, &v2b, &d2));
    EXPECT_EQ(u2, u);

    // RayTriangleBary finds the same crossing with its own method.
    Vec3 point;
    float bu, bv, bt;
    if (RayTriangleBary(v0, v1, v2, origin, dir, &point, &bu, &bv, &bt)) {
      EXPECT_TRUE(Near(bu, u, 1e-3f) && Near(bv, v, 1e-3f) && Near(bt, dist, 1e-3f));
    } else {
      EXPECT_TRUE(u < 1e-3f || v < 1e-3f || u + v > 0.999f) << "missed an inner hit";
    }
    // RayTriangleHit walks the normalised direction from `from` towards `to`.
    Vec3 to, hit;
    Vec3::Add(&to, origin, dir);
    ASSERT_TRUE(RayTriangleHit(v0, v1, v2, origin, to, &hit));
    glm::vec3 ref_point = G(v0) + bary.x * (G(v1) - G(v0)) + bary.y * (G(v2) - G(v0));
    EXPECT_TRUE(VecNear(hit, ref_point, 1e-3f));
  }
  EXPECT_GT(hits, 100);
  EXPECT_GT(misses, 100);
  EXPECT_LT(disagreements, 5);
}

TEST(Geometry, RayTriangleEdgeCases) {
  Vec3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  float u, v, d;
  // Parallel to the triangle's plane.
  EXPECT_FALSE(IntersectTri(a, b, c, Vec3(0.2f, 0.2f, 1), Vec3(1, 0, 0), &u, &v, &d));
  EXPECT_FALSE(IntersectTri(a, b, c, Vec3(0.2f, 0.2f, 0), Vec3(1, 0, 0), &u, &v, &d));
  // Pointing away.
  EXPECT_FALSE(IntersectTri(a, b, c, Vec3(0.2f, 0.2f, 1), Vec3(0, 0, 1), &u, &v, &d));
  // Either winding; the distance is in units of the direction.
  ASSERT_TRUE(IntersectTri(a, b, c, Vec3(0.2f, 0.3f, 2), Vec3(0, 0, -0.5f), &u, &v, &d));
  EXPECT_FLOAT_EQ(u, 0.2f);
  EXPECT_FLOAT_EQ(v, 0.3f);
  EXPECT_FLOAT_EQ(d, 4.0f);
  ASSERT_TRUE(IntersectTri(a, c, b, Vec3(0.2f, 0.3f, -2), Vec3(0, 0, 1), &u, &v, &d));
  EXPECT_FLOAT_EQ(u, 0.3f);
  // A degenerate triangle and a zero direction never hit.
  EXPECT_FALSE(IntersectTri(a, b, Vec3(2, 0, 0), Vec3(0.5f, 0, 1), Vec3(0, 0, -1), &u, &v, &d));
  EXPECT_FALSE(IntersectTri(a, b, c, Vec3(0.2f, 0.2f, 1), Vec3(0, 0, 0), &u, &v, &d));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(IntersectTri(a, b, c, Vec3(nan, 0.2f, 1), Vec3(0, 0, -1), &u, &v, &d));
  EXPECT_FALSE(IntersectTri(a, b, c, Vec3(0.2f, 0.2f, 1), Vec3(0, nan, -1), nullptr, nullptr, nullptr));

  // RayTriangleHit is a ray: hits beyond `to` count.
  Vec3 hit;
  EXPECT_TRUE(RayTriangleHit(a, b, c, Vec3(0.25f, 0.25f, 10), Vec3(0.25f, 0.25f, 9), &hit));
  EXPECT_TRUE(VecNear(hit, Vec3(0.25f, 0.25f, 0)));

  // RayTriangleBary, one triangle per dominant axis so every projection runs.
  struct Case {
    Vec3 v0, v1, v2, origin, dir;
    bool hit;
    float u, v, t;
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2f, 0.3f, 5}, {0, 0, -1}, true, 0.2f, 0.3f, 5},
      {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0.2f, 0.3f}, {-2, 0, 0}, true, 0.2f, 0.3f, 2.5f},
      {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0.3f, -4, 0.2f}, {0, 1, 0}, true, 0.2f, 0.3f, 4},
      // v1 − v0 has no extent on the first kept axis: the other branch.
      {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0.3f, 0.2f, 5}, {0, 0, -1}, true, 0.2f, 0.3f, 5},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.8f, 0.8f, 5}, {0, 0, -1}, false, 0, 0, 5},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2f, 0.2f, 5}, {0, 0, 1}, false, 0, 0, 0},   // behind
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2f, 0.2f, 5}, {1, 0, 0}, false, 0, 0, 0},   // parallel
  };
  for (const Case& k : cases) {
    Vec3 point(-9, -9, -9);
    float bu = -9, bv = -9, bt = -9;
    EXPECT_EQ(RayTriangleBary(k.v0, k.v1, k.v2, k.origin, k.dir, &point, &bu, &bv, &bt), k.hit);
    if (k.hit) {
      EXPECT_NEAR(bu, k.u, 1e-6);
      EXPECT_NEAR(bv, k.v, 1e-6);
    }
    if (k.t > 0) {
      // Past the plane test the point and t are written, hit or not.
      EXPECT_NEAR(bt, k.t, 1e-6);
      Vec3 expected;
      Vec3::Add(&expected, k.origin, *Vec3::MulScalar(&expected, k.dir, k.t));
      EXPECT_TRUE(VecNear(point, expected));
    }
  }
}

TEST(Geometry, Planes) {
  Vec3 n;
  float d;
  PlaneFromPoints(Vec3(0, 2, 0), Vec3(1, 2, 0), Vec3(0, 2, -1), &n, &d);
  EXPECT_TRUE(VecNear(n, Vec3(0, 1, 0)));
  EXPECT_FLOAT_EQ(d, -2);
  Vec3 only;
  PlaneFromPoints(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), &only, nullptr);
  EXPECT_TRUE(VecNear(only, Vec3(0, 0, 1)));

  const Vec3 square[] = {{0, 0, 3}, {2, 0, 3}, {2, 2, 3}, {0, 2, 3}};
  ASSERT_TRUE(PlaneFromPolygon(square, 4, &n, &d));
  EXPECT_TRUE(VecNear(n, Vec3(0, 0, 1)));
  EXPECT_FLOAT_EQ(d, -3);
  Vec3 untouched(7, 7, 7);
  float ud = 7;
  EXPECT_FALSE(PlaneFromPolygon(nullptr, 0, &untouched, &ud));
  EXPECT_FALSE(PlaneFromPolygon(square, -3, &untouched, &ud));
  EXPECT_EQ(ud, 7.0f);

  Inputs in;
  for (int i = 0; i < 50; ++i) {
    Vec3 a = in.Vector(), b = in.Vector(), c = in.Vector();
    const Vec3 tri[] = {a, b, c};
    Vec3 n1, n2;
    float d1, d2;
    PlaneFromPoints(a, b, c, &n1, &d1);
    PlaneFromPolygon(tri, 3, &n2, &d2);
    glm::vec3 ref = glm::normalize(glm::cross(G(b) - G(a), G(c) - G(a)));
    EXPECT_TRUE(VecNear(n1, ref, 1e-4f));
    EXPECT_TRUE(VecNear(n2, ref, 1e-4f));
    EXPECT_TRUE(Near(d1, -glm::dot(G(a), ref), 1e-4f));
    EXPECT_TRUE(PointOnPlane(n1, a, d1) || std::fabs(PlaneDotCoord(n1, a, d1)) < 1e-5f);

    Vec3 origin = in.Vector(), dir = in.UnitVector(), q = in.Vector(), pn = in.UnitVector();
    float t, ref_t;
    bool ref_hit = glm::intersectRayPlane(G(origin), G(dir), G(q), G(pn), ref_t);
    ASSERT_TRUE(RayPlane(origin, dir, q, pn, &t));
    if (ref_hit) {
      EXPECT_TRUE(Near(t, ref_t, 1e-3f));
    } else if (std::fabs(pn.Dot(dir)) > 0.01f) {
      EXPECT_LE(t, 1e-4f) << "behind the origin";
    }

    Vec3 p = in.Vector(), cp;
    ClosestPointOnPlane(&cp, pn, -pn.Dot(q), p);
    EXPECT_TRUE(Near(PlaneDotCoord(pn, cp, -pn.Dot(q)), 0, 1e-4f));
    glm::vec3 offset = G(p) - G(cp);
    EXPECT_TRUE(Near(glm::length(glm::cross(offset, G(pn))), 0, 1e-3f)) << "along the normal";
  }
  float t = 5;
  EXPECT_FALSE(RayPlane(Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0, 0, 0), Vec3(0, 1, 0), &t));
  EXPECT_EQ(t, 5.0f);

  struct Side {
    Vec3 p;
    int side;
  } sides[] = {{{0, 1, 0}, -1}, {{0, -1, 0}, 1}, {{5, 0.0005f, 0}, 0}, {{5, -0.0005f, 0}, 0}};
  for (const Side& s : sides) EXPECT_EQ(PointSide(Vec3(0, 0, 0), s.p, Vec3(0, 1, 0)), s.side);
  EXPECT_TRUE(PointOnPlane(Vec3(0, 1, 0), Vec3(3, 2, 1), -2));
  EXPECT_FALSE(PointOnPlane(Vec3(0, 1, 0), Vec3(3, 2.001f, 1), -2));
  // A plane's normal need not be unit for the closest point.
  Vec3 cp;
  ClosestPointOnPlane(&cp, Vec3(0, 2, 0), -4, Vec3(1, 7, 1));
  EXPECT_TRUE(VecNear(cp, Vec3(1, 2, 1)));
}

TEST(Geometry, ThreePlanesAndSegments) {
  Vec3 out;
  ASSERT_TRUE(ThreePlanes(Plane(1, 0, 0, -1), Plane(0, 1, 0, -2), Plane(0, 0, 1, -3), &out));
  EXPECT_TRUE(VecNear(out, Vec3(1, 2, 3)));
  Inputs in;
  for (int i = 0; i < 50; ++i) {
    Plane a(in.UnitVector(), in.Uniform(-5, 5)), b(in.UnitVector(), in.Uniform(-5, 5)),
        c(in.UnitVector(), in.Uniform(-5, 5));
    glm::mat3 normals = glm::transpose(glm::mat3(G(a.normal), G(b.normal), G(c.normal)));
    if (std::fabs(glm::determinant(normals)) < 0.1f) continue;
    ASSERT_TRUE(ThreePlanes(a, b, c, &out));
    EXPECT_TRUE(VecNear(out, glm::inverse(normals) * glm::vec3(-a.d, -b.d, -c.d), 1e-3f));
  }
  out.Set(9, 9, 9);
  EXPECT_FALSE(ThreePlanes(Plane(0, 1, 0, 0), Plane(0, 1, 0, -1), Plane(1, 0, 0, 0), &out));
  EXPECT_TRUE(out.IsZero());

  struct Seg {
    Vec3 p0, p1;
    bool hit;
    Vec3 point;
  } segs[] = {
      {{0, -1, 0}, {0, 3, 0}, true, {0, 2, 0}},
      {{1, 2, 1}, {1, 5, 1}, true, {1, 2, 1}},   // starts on the plane
      {{1, -2, 1}, {1, 2, 1}, true, {1, 2, 1}},  // ends on it
      {{0, 3, 0}, {0, 5, 0}, false, {}},         // beyond
      {{0, 2, 0}, {4, 2, 0}, false, {}},         // lying in the plane
  };
  for (const Seg& s : segs) {
    Vec3 p;
    EXPECT_EQ(SegmentPlane(s.p0, s.p1, Vec3(0, 1, 0), -2, &p), s.hit);
    if (s.hit) {
      EXPECT_TRUE(VecNear(p, s.point));
    }
  }

  float dist = 0;
  EXPECT_TRUE(SpherePlane(Vec3(0, 3, 0), 1, Plane(0, 1, 0, -2), &dist));
  EXPECT_EQ(dist, 1.0f);
  EXPECT_FALSE(SpherePlane(Vec3(0, -0.5f, 0), 2, Plane(0, 1, 0, -2), &dist));
  EXPECT_EQ(dist, -2.5f);
  EXPECT_TRUE(SpherePlane(Vec3(0, -0.5f, 0), 2.5f, Plane(0, 1, 0, -2), nullptr));
}

TEST(Geometry, ClosestPoints) {
  Vec3 a, b;
  ASSERT_TRUE(ClosestPointsOfLines(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(2, -1, 1), Vec3(2, 1, 1), &a, &b));
  EXPECT_TRUE(VecNear(a, Vec3(2, 0, 0)));
  EXPECT_TRUE(VecNear(b, Vec3(2, 0, 1)));
  Inputs in;
  for (int i = 0; i < 50; ++i) {
    Vec3 p1 = in.Vector(), p2 = in.Vector(), p3 = in.Vector(), p4 = in.Vector();
    ASSERT_TRUE(ClosestPointsOfLines(p1, p2, p3, p4, &a, &b));
    // The connecting segment is perpendicular to both lines.
    glm::vec3 ab = G(b) - G(a);
    EXPECT_TRUE(Near(glm::dot(ab, glm::normalize(G(p2) - G(p1))), 0, 1e-3f));
    EXPECT_TRUE(Near(glm::dot(ab, glm::normalize(G(p4) - G(p3))), 0, 1e-3f));
  }
  a.Set(7, 7, 7);
  EXPECT_FALSE(ClosestPointsOfLines(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(3, 1, 0), &a, &b));
  EXPECT_FALSE(ClosestPointsOfLines(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(3, 1, 0), &a, &b));
  EXPECT_TRUE(a.Equals(Vec3(7, 7, 7)));

  struct Case {
    Vec3 p;
    bool inside;
    Vec3 point;
    float t;
  } cases[] = {
      {{1, 3, 0}, true, {1, 0, 0}, 1},
      {{-1, 3, 0}, false, {0, 0, 0}, -1},
      {{5, 3, 0}, false, {2, 0, 0}, 5},  // beyond b: b and false
      {{2, 1, 0}, true, {2, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    Vec3 point;
    float t;
    EXPECT_EQ(ClosestPointOnSegment(Vec3(0, 0, 0), Vec3(2, 0, 0), c.p, &point, &t), c.inside);
    EXPECT_TRUE(VecNear(point, c.point));
    EXPECT_FLOAT_EQ(t, c.t);
  }
  EXPECT_TRUE(ClosestPointOnSegment(Vec3(1, 1, 1), Vec3(1, 1, 1), Vec3(5, 5, 5), nullptr, nullptr));

  Vec3 out;
  ClosestPointOnTriangleEdges(&out, Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(0, 4, 0), Vec3(3, 3, 1));
  EXPECT_TRUE(VecNear(out, Vec3(2, 2, 0)));
  ClosestPointOnTriangleEdges(&out, Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(0, 4, 0), Vec3(1, -2, 0));
  EXPECT_TRUE(VecNear(out, Vec3(1, 0, 0)));
  ClosestPointOnTriangleEdges(&out, Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(0, 4, 0), Vec3(-1, -1, 0));
  EXPECT_TRUE(VecNear(out, Vec3(0, 0, 0))) << "a tie goes to the earlier edge";

  EXPECT_FLOAT_EQ(DistanceToLineXY(Vec2(3, 4), Vec2(0, 0), Vec3(1, 0, 0)), 4);
  EXPECT_FLOAT_EQ(DistanceToLineXY(Vec2(3, 4), Vec2(0, 0), Vec3(2, 0, 0)), 4);
  EXPECT_FLOAT_EQ(DistanceToLineXY(Vec2(3, 4), Vec2(0, 0), Vec3(1, 0, 1)), 4 / std::sqrt(2.0f))
      << "divided by the full 3-D length";
}

TEST(Geometry, PointsInTriangles) {
  Vec3 a(1, 0, 0), b(0, 1, 0), c(0, 0, 1);
  EXPECT_TRUE(IsPointInTriangle(Vec3(0.3f, 0.3f, 0.4f), a, b, c));
  EXPECT_FALSE(IsPointInTriangle(Vec3(0.9f, 0.9f, -0.8f), a, b, c));
  // Off the plane but inside the cone from the origin: the weights need not sum to 1.
  EXPECT_TRUE(IsPointInTriangle(Vec3(0.1f, 0.1f, 0.1f), a, b, c));
  // A triangle through the origin has no such cone (det = 0).
  EXPECT_FALSE(IsPointInTriangle(Vec3(0.1f, 0.1f, 0), Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)));

  const Vec3 tris[] = {Vec3(5, 0, 0), Vec3(0, 5, 0), Vec3(0, 0, 5), a, b, c};
  EXPECT_TRUE(PointInTriangles(Vec3(0.3f, 0.3f, 0.4f), tris, 2));
  EXPECT_FALSE(PointInTriangles(Vec3(0.3f, 0.3f, 0.4f), tris, 0));
  EXPECT_FALSE(PointInTriangles(Vec3(0.3f, 0.3f, 0.4f), tris, -4));
  EXPECT_FALSE(PointInTriangles(Vec3(0.3f, 0.3f, 0.4f), nullptr, 0));

  Vec3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
  struct Case {
    Vec3 p;
    bool inside;
  } cases[] = {
      {{0.2f, 0.2f, 0}, true},  {{0.5f, 0, 0}, true},  // edge a–b
      {{0, 0.5f, 0}, true},                            // edge a–c
      {{0.5f, 0.5f, 0}, false},                        // edge b–c counts as outside
      {{0.6f, 0.6f, 0}, false}, {{-0.1f, 0.2f, 0}, false}, {{0.2f, -0.1f, 0}, false},
      {{0.2f, 0.2f, 5}, true},  // projected onto the plane
  };
  for (const Case& k : cases)
    EXPECT_EQ(IsPointInTriangleBarycentric(k.p, p0, p1, p2), k.inside) << k.p.x << "," << k.p.y;
}

TEST(Geometry, TrianglesIntersectMatchesEdgeTests) {
  Vec3 out;
  // Two triangles crossing like links of a chain.
  ASSERT_TRUE(TrianglesIntersect(Vec3(-1, 0, -1), Vec3(1, 0, -1), Vec3(0, 0, 1), Vec3(0, -1, 0),
                                 Vec3(0, 1, 0), Vec3(0, 0, 3), &out));
  EXPECT_NEAR(out.y, 0, 1e-6);
  EXPECT_NEAR(out.x, 0, 1e-6);
  EXPECT_FALSE(TrianglesIntersect(Vec3(-1, 0, -1), Vec3(1, 0, -1), Vec3(0, 0, 1), Vec3(0, 1, 0),
                                  Vec3(1, 2, 0), Vec3(0, 2, 3), &out));
  // Coplanar triangles: no crossing is found, and nothing is undefined.
  EXPECT_FALSE(TrianglesIntersect(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0.2f, 0.2f, 0),
                                  Vec3(2, 0, 0), Vec3(0, 2, 0), &out));

  Inputs in;
  int crossings = 0;
  for (int i = 0; i < 2000; ++i) {
    Vec3 a[3] = {in.Vector(2), in.Vector(2), in.Vector(2)};
    Vec3 b[3] = {in.Vector(2), in.Vector(2), in.Vector(2)};
    bool expected = false;
    for (int e = 0; e < 3 && !expected; ++e) {
      expected = ReferenceSegmentTriangle(a[e], a[(e + 1) % 3], b[0], b[1], b[2]) ||
                 ReferenceSegmentTriangle(b[e], b[(e + 1) % 3], a[0], a[1], a[2]);
    }
    Vec3 p;
    bool got = TrianglesIntersect(a[0], a[1], a[2], b[0], b[1], b[2], &p);
    EXPECT_EQ(got, expected) << "pair " << i;
    if (got && expected) {
      ++crossings;
      // The point lies in both triangles' planes.
      glm::vec3 na = glm::normalize(glm::cross(G(a[1]) - G(a[0]), G(a[2]) - G(a[0])));
      glm::vec3 nb = glm::normalize(glm::cross(G(b[1]) - G(b[0]), G(b[2]) - G(b[0])));
      EXPECT_NEAR(glm::dot(na, G(p) - G(a[0])), 0, 1e-3);
      EXPECT_NEAR(glm::dot(nb, G(p) - G(b[0])), 0, 1e-3);
    }
  }
  EXPECT_GT(crossings, 100);
}

TEST(Geometry, Spheres) {
  EXPECT_TRUE(SpheresOverlap(Vec3(0, 0, 0), 1, Vec3(3, 0, 0), 2)) << "touching counts";
  EXPECT_FALSE(SpheresOverlap(Vec3(0, 0, 0), 1, Vec3(3.001f, 0, 0), 2));
  EXPECT_TRUE(PointInSphere(Vec3(0, 2, 0), Vec3(0, 0, 0), 2));
  EXPECT_FALSE(PointInSphere(Vec3(0, 2.01f, 0), Vec3(0, 0, 0), 2));

  Inputs in;
  int hits = 0;
  for (int i = 0; i < 500; ++i) {
    Vec3 origin = in.Vector(10), centre = in.Vector(3), aim = in.Vector(4), dir, point;
    Vec3::Add(&aim, aim, centre);
    Direction(&dir, origin, aim);
    float r = in.Uniform(0.5f, 4);
    if (Distance(origin, centre) <= r) continue;
    float ref_dist, t;
    bool ref = glm::intersectRaySphere(G(origin), G(dir), G(centre), r * r, ref_dist);
    bool got = RaySphere(origin, dir, centre, r, &point, &t);
    // The engine also reports spheres behind the origin; glm does not.
    if (ref) {
      ++hits;
      ASSERT_TRUE(got);
      EXPECT_TRUE(Near(t, ref_dist, 1e-3f));
      EXPECT_TRUE(Near(Distance(point, centre), r, 1e-3f));
    } else if (got) {
      EXPECT_LT(t, 0.0f);
    }
  }
  EXPECT_GT(hits, 20);
  Vec3 point;
  float t;
  ASSERT_TRUE(RaySphere(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 0), 2, &point, &t));
  EXPECT_FLOAT_EQ(t, -2) << "from inside: the hit behind the origin";
  EXPECT_FALSE(RaySphere(Vec3(0, 5, 0), Vec3(1, 0, 0), Vec3(0, 0, 0), 2, &point, &t));
  EXPECT_TRUE(RaySphere(Vec3(-5, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 0), 2, nullptr, nullptr));

  Vec3 n;
  EllipsoidNormal(&n, Vec3(0, 3, 0), Vec3(0, 0, 0), Vec3(1, 3, 1));
  EXPECT_TRUE(VecNear(n, Vec3(0, 1, 0)));
  EllipsoidNormal(&n, Vec3(1, 1, 0), Vec3(0, 0, 0), Vec3(2, 1, 1));
  EXPECT_TRUE(VecNear(n, E(glm::normalize(glm::vec3(0.25f, 1, 0)))));
}
