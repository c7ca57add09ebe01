#include "foundation/maths/bounding_box.h"

#include <gtest/gtest.h>

#include "foundation/maths/matrix.h"
#include "tests/foundation/maths/maths_reference.h"

using namespace mref;

namespace {

BoundingBox Box(const Vec3& min, const Vec3& max) {
  Vec3 corners[8];
  GetBoxCorners(min, max, corners);
  BoundingBox box;
  BoundingBox::FromCorners(&box, corners);
  return box;
}

BoundingBox TransformedBox(const Vec3& min, const Vec3& max, const Matrix& m) {
  Vec3 corners[8];
  GetBoxCorners(min, max, corners);
  BoundingBox box;
  BoundingBox::FromTransformedCorners(&box, corners, m);
  return box;
}

Matrix RotationTranslation(float angle, const Vec3& axis, const Vec3& t) {
  Matrix m;
  Matrix::SetRotationAxis(angle, axis, &m);
  m.SetTranslationRow(t);
  return m;
}

}  // namespace

TEST(BoundingBox, CornerNumberingAndFields) {
  Vec3 c[8];
  GetBoxCorners(Vec3(1, 2, 3), Vec3(4, 6, 8), c);
  const Vec3 expected[8] = {{1, 2, 3}, {4, 2, 3}, {1, 6, 3}, {4, 6, 3},
                            {1, 2, 8}, {4, 2, 8}, {1, 6, 8}, {4, 6, 8}};
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(c[i].Equals(expected[i])) << i;

  BoundingBox box = Box(Vec3(1, 2, 3), Vec3(4, 6, 8));
  EXPECT_TRUE(box.min.Equals(Vec3(1, 2, 3)));
  EXPECT_TRUE(box.max.Equals(Vec3(4, 6, 8)));
  EXPECT_TRUE(box.size.Equals(Vec3(3, 4, 5)));
  EXPECT_TRUE(box.centre.Equals(Vec3(2.5f, 4, 5.5f)));
  EXPECT_EQ(box.radius, 2.5f);
  // Outward unit normals in face order: −y, +y, −x, +x, +z, −z.
  const Plane faces[6] = {{0, -1, 0, 2}, {0, 1, 0, -6}, {-1, 0, 0, 1},
                          {1, 0, 0, -4}, {0, 0, 1, -8}, {0, 0, -1, 3}};
  for (int f = 0; f < 6; ++f) {
    EXPECT_TRUE(VecNear(box.planes[f].normal, faces[f].normal)) << f;
    EXPECT_FLOAT_EQ(box.planes[f].d, faces[f].d) << f;
  }

  Vec3 tris[36];
  BoxTriangles(box.corners, tris);
  const int(*indices)[3] = BoxTriangleIndices();
  for (int t = 0; t < 12; ++t) {
    EXPECT_TRUE(tris[3 * t + 1].Equals(box.corners[indices[t][1]]));
    glm::vec3 n = glm::cross(G(tris[3 * t + 1]) - G(tris[3 * t]), G(tris[3 * t + 2]) - G(tris[3 * t]));
    EXPECT_GT(glm::dot(n, G(tris[3 * t]) - G(box.centre)), 0) << "triangle " << t << " faces out";
  }
}

TEST(BoundingBox, TransformedCornersAreEnclosed) {
  Inputs in;
  Matrix mirror;
  Matrix::SetScalingXYZ(-1, 1, 1, &mirror);
  BoundingBox box = TransformedBox(Vec3(1, 0, 0), Vec3(3, 1, 1), mirror);
  EXPECT_TRUE(box.min.Equals(Vec3(-3, 0, 0)));
  EXPECT_TRUE(box.max.Equals(Vec3(-1, 1, 1)));

  for (int i = 0; i < 50; ++i) {
    Matrix m = RotationTranslation(in.Uniform(-3, 3), in.UnitVector(), in.Vector());
    Vec3 lo = in.Vector(2), hi;
    Vec3::Add(&hi, lo, Vec3(in.Uniform(0.1f, 3), in.Uniform(0.1f, 3), in.Uniform(0.1f, 3)));
    BoundingBox b = TransformedBox(lo, hi, m);
    Vec3 corners[8];
    GetBoxCorners(lo, hi, corners);
    glm::vec3 rmin(1e9f), rmax(-1e9f);
    for (int k = 0; k < 8; ++k) {
      glm::vec3 p(G(m) * glm::vec4(G(corners[k]), 1));
      EXPECT_TRUE(VecNear(b.corners[k], p, 1e-4f));
      rmin = glm::min(rmin, p);
      rmax = glm::max(rmax, p);
    }
    EXPECT_TRUE(VecNear(b.min, rmin, 1e-4f));
    EXPECT_TRUE(VecNear(b.max, rmax, 1e-4f));
    // Face planes still face outwards after a rotation.
    for (const Plane& pl : b.planes) EXPECT_LT(pl.normal.Dot(b.centre) + pl.d, 0.0f);
  }
}

TEST(BoundingBox, PointTests) {
  BoundingBox box = Box(Vec3(0, 0, 0), Vec3(2, 2, 2));
  Vec3 n;
  EXPECT_TRUE(PointInBoundingBox(Vec3(1, 1, 1), box, &n));
  EXPECT_TRUE(VecNear(n, Vec3(0, 0, -4))) << "the minimum-z face's normal, not normalised";
  EXPECT_FALSE(PointInBoxCorners(Vec3(2, 1, 1), box.corners, &n)) << "a point on a face is outside";
  EXPECT_FALSE(PointInBoxCorners(Vec3(1, 3, 1), box.corners, nullptr));
  EXPECT_TRUE(PointInAABB(Vec3(2, 2, 2), box.min, box.max)) << "bounds included";
  EXPECT_TRUE(PointInAABB(Vec3(0, 1, 2), box.min, box.max));
  EXPECT_FALSE(PointInAABB(Vec3(0, 1, 2.001f), box.min, box.max));

  // Rotated boxes against the same test done in the box's own frame.
  Inputs in;
  int inside = 0;
  for (int i = 0; i < 300; ++i) {
    Matrix m = RotationTranslation(in.Uniform(-3, 3), in.UnitVector(), in.Vector(1));
    BoundingBox b = TransformedBox(Vec3(-1, -2, -1), Vec3(1, 2, 3), m);
    Vec3 p = in.Vector(3);
    glm::vec3 local(glm::inverse(G(m)) * glm::vec4(G(p), 1));
    bool expected = local.x > -1 && local.x < 1 && local.y > -2 && local.y < 2 && local.z > -1 &&
                    local.z < 3;
    EXPECT_EQ(PointInBoundingBox(p, b, nullptr), expected);
    inside += expected;
  }
  EXPECT_GT(inside, 30);

  Vec3 out;
  EXPECT_TRUE(NudgeIntoBox(Vec3(1, 1, 1), 0.5f, box, &out));
  EXPECT_TRUE(out.Equals(Vec3(1, 1, 1)));
  EXPECT_TRUE(NudgeIntoBox(Vec3(1, 0, 1), 0.5f, box, &out));
  EXPECT_TRUE(out.Equals(Vec3(1, 0.5f, 1))) << "tries +x, −x, then +y";
  EXPECT_TRUE(NudgeIntoBox(Vec3(2, 1, 1), 0.5f, box, &out));
  EXPECT_TRUE(out.Equals(Vec3(1.5f, 1, 1)));
  EXPECT_FALSE(NudgeIntoBox(Vec3(5, 5, 5), 0.5f, box, &out));
  EXPECT_TRUE(out.Equals(Vec3(5, 5, 4.5f))) << "the last candidate stays";
}

TEST(BoundingBox, Collisions) {
  BoundingBox outer = Box(Vec3(0, 0, 0), Vec3(10, 10, 10));
  BoundingBox inner = Box(Vec3(2, 2, 2), Vec3(3, 3, 3));
  Vec3 point, normal;
  ASSERT_TRUE(BoundingBox::Collide(inner, outer, &point, &normal));
  EXPECT_TRUE(point.Equals(Vec3(2, 2, 2))) << "corner 0 of the inner box";
  EXPECT_TRUE(BoundingBox::Intersects(outer, inner));

  // Far apart: rejected by the radius test, outputs untouched.
  point.Set(7, 7, 7);
  EXPECT_FALSE(BoundingBox::Collide(inner, Box(Vec3(50, 0, 0), Vec3(51, 1, 1)), &point, &normal));
  EXPECT_TRUE(point.Equals(Vec3(7, 7, 7)));

  // A cross: two long bars through each other, no corner of either inside
  // the other. Only the edge–face tests see it.
  BoundingBox bar_x = Box(Vec3(-5, -0.5f, -0.5f), Vec3(5, 0.5f, 0.5f));
  BoundingBox bar_y = Box(Vec3(-0.5f, -5, -0.25f), Vec3(0.5f, 5, 0.25f));
  for (int i = 0; i < 8; ++i) {
    ASSERT_FALSE(PointInBoxCorners(bar_x.corners[i], bar_y.corners, nullptr));
    ASSERT_FALSE(PointInBoxCorners(bar_y.corners[i], bar_x.corners, nullptr));
  }
  ASSERT_TRUE(BoundingBox::Collide(bar_x, bar_y, &point, &normal));
  EXPECT_TRUE(PointInAABB(point, Vec3(-0.51f, -0.51f, -0.51f), Vec3(0.51f, 0.51f, 0.51f)));
  EXPECT_FALSE(normal.IsZero());

  // The same bars side by side: spheres overlap, boxes do not.
  BoundingBox apart = Box(Vec3(-0.5f, -5, 1), Vec3(0.5f, 5, 1.5f));
  EXPECT_FALSE(BoundingBox::Intersects(bar_x, apart));

  // Spheres that just touch go on to the detailed tests (which fail here).
  BoundingBox a = Box(Vec3(-1, -1, -0.1f), Vec3(1, 1, 0.1f));
  BoundingBox b = Box(Vec3(-1, -0.1f, 1.9f), Vec3(1, 0.1f, 2.1f));
  ASSERT_EQ((a.radius + b.radius) * (a.radius + b.radius), DistanceSq(a.centre, b.centre));
  point.Set(7, 7, 7);
  EXPECT_FALSE(BoundingBox::Collide(a, b, &point, &normal));
  EXPECT_FALSE(point.Equals(Vec3(7, 7, 7))) << "the detailed tests ran and left their point";
}

TEST(BoundingBox, SegmentEntry) {
  Vec3 lo(0, 0, 0), hi(2, 2, 2);
  struct Case {
    Vec3 p0, p1;
    bool hit;
    float t;
  } cases[] = {
      {{-2, 1, 1}, {2, 1, 1}, true, 0.5f},
      {{4, 1, 1}, {0, 1, 1}, true, 0.5f},     // from the far side
      {{1, 1, 1}, {5, 5, 5}, true, 0.0f},     // starts inside
      {{-2, 1, 1}, {0, 1, 1}, true, 1.0f},    // touches a face at its end
      {{-2, 3, 1}, {5, 3, 1}, false, 0},      // parallel to the y slab, outside it
      {{1, 3, 1}, {1, 3, 1}, false, 0},       // a point outside
      {{1, 1, 1}, {1, 1, 1}, true, 0.0f},     // a point inside
      {{-1, -1, 1}, {1, -3, 1}, false, 0},    // passes by a corner
      {{-1, 3, 1}, {3, -1, 1}, true, 0.25f},  // cuts the corner region
      {{-2, 1, 1}, {-1, 1, 1}, false, 0},     // stops short
  };
  for (const Case& c : cases) {
    float t = -1;
    EXPECT_EQ(SegmentBoxEntry(c.p0, c.p1, lo, hi, &t), c.hit) << c.p0.x << "," << c.p0.y;
    if (c.hit) {
      EXPECT_FLOAT_EQ(t, c.t);
    }
  }
}

TEST(BoundingBox, RayProbeMatchesFaceIntersections) {
  Vec3 lo(-1, -2, -1), hi(1, 2, 3);
  struct Case {
    Vec3 from, to;
    bool hit;
  } cases[] = {
      {{-5, 0, 0}, {-4, 0, 0}, true},   // ahead, beyond `to`
      {{-5, 0, 0}, {-6, 0, 0}, false},  // pointing away
      {{0, 0, 0}, {0, 0, -9}, true},    // starting inside
      {{-5, 1, 0}, {5, 1, 0}, true},    // parallel to two slabs, inside them
      {{-5, 3, 0}, {5, 3, 0}, false},   // parallel, outside the y slab
      {{-5, 5, 0}, {0, 0, 0}, true},
      {{-5, 5, 0}, {-4, 5, 1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(RayBoxProbe(c.from, c.to, lo, hi), c.hit);

  // Random rays against the box's twelve triangles, tested by glm.
  Vec3 corners[8], tris[36];
  GetBoxCorners(lo, hi, corners);
  BoxTriangles(corners, tris);
  Inputs in;
  int hits = 0;
  for (int i = 0; i < 1000; ++i) {
    Vec3 origin = in.Vector(6), dir = in.UnitVector();
    if (PointInAABB(origin, lo, hi)) continue;
    bool expected = false;
    for (int t = 0; t < 12 && !expected; ++t) {
      glm::vec2 bary;
      float dist;
      expected = glm::intersectRayTriangle(G(origin), G(dir), G(tris[3 * t]), G(tris[3 * t + 1]),
                                           G(tris[3 * t + 2]), bary, dist) && dist >= 0;
    }
    EXPECT_EQ(BoxBoundProbe(lo, hi, origin, dir), expected) << i;
    hits += expected;
  }
  EXPECT_GT(hits, 50);
}

TEST(BoundingBox, Visibility) {
  Matrix view, proj, vp;
  Matrix::SetLookAt(Vec3(0, 0, -10), Vec3(0, 0, 0), Vec3(0, 1, 0), &view, false);
  Matrix::SetPerspective(kPi / 3, 1, 1, 100, &proj, false);
  Matrix::Multiply(&vp, view, proj);
  struct Case {
    Vec3 lo, hi;
    bool visible;
  } cases[] = {
      {{-1, -1, -1}, {1, 1, 1}, true},
      {{-1, -1, -30}, {1, 1, -20}, false},  // behind the camera
      {{50, -1, -1}, {52, 1, 1}, false},    // off to the side
      {{-1, -1, 200}, {1, 1, 210}, false},  // beyond the far plane
      {{-500, -500, -500}, {500, 500, 500}, true},  // around the camera: no corner inside
      {{-20, -1, 0}, {20, 1, 1}, true},     // corners left and right of the view
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AABBVisible(vp, c.lo, c.hi), c.visible) << c.lo.x << "," << c.lo.z;
    Vec3 corners[8];
    GetBoxCorners(c.lo, c.hi, corners);
    EXPECT_EQ(CornersVisibleBy(corners, vp), c.visible);
    EXPECT_EQ(CornersVisible(vp, corners), c.visible);
  }

  BoundingBox room = Box(Vec3(0, 0, 0), Vec3(10, 10, 10));
  Vec3 inside[8], outside[8], straddling[8];
  GetBoxCorners(Vec3(1, 1, 1), Vec3(2, 2, 2), inside);
  GetBoxCorners(Vec3(11, 1, 1), Vec3(12, 2, 2), outside);
  GetBoxCorners(Vec3(9, 1, 1), Vec3(12, 2, 2), straddling);
  // Frustum-style planes face inwards; a box's own planes face outwards.
  Plane inward[6];
  for (int f = 0; f < 6; ++f) {
    room.planes[f].normal.Negated(&inward[f].normal);
    inward[f].d = -room.planes[f].d;
  }
  EXPECT_TRUE(CornersInsidePlanes(inward, inside));
  EXPECT_TRUE(CornersInsidePlanes(inward, straddling));
  EXPECT_FALSE(CornersInsidePlanes(inward, outside));
  EXPECT_FALSE(CornersInsidePlanes(room.planes, inside)) << "all behind every outward plane";
}

TEST(BoundingBox, BoundsOfPoints) {
  const Vec3 pts[] = {{1, 5, -2}, {3, -1, 0}, {-4, 2, 7}, {0, 0, 0}};
  Vec3 lo, hi;
  ASSERT_TRUE(BoundsOfPoints(4, pts, &lo, &hi));
  EXPECT_TRUE(lo.Equals(Vec3(-4, -1, -2)));
  EXPECT_TRUE(hi.Equals(Vec3(3, 5, 7)));
  ASSERT_TRUE(BoundsOfPoints(1, pts, &lo, &hi));
  EXPECT_TRUE(lo.Equals(pts[0]) && hi.Equals(pts[0]));
  // A count from a script may be 0 or negative: nothing is read.
  lo.Set(9, 9, 9);
  EXPECT_FALSE(BoundsOfPoints(0, nullptr, &lo, &hi));
  EXPECT_TRUE(lo.IsZero() && hi.IsZero());
  EXPECT_FALSE(BoundsOfPoints(-5, pts, &lo, &hi));

  const Vec2 flat[] = {{1, 5}, {3, -1}, {-4, 2}};
  Vec2 lo2, hi2;
  ASSERT_TRUE(BoundsOfPoints2D(3, flat, &lo2, &hi2));
  EXPECT_TRUE(lo2.Equals(Vec2(-4, -1)));
  EXPECT_TRUE(hi2.Equals(Vec2(3, 5)));
  EXPECT_FALSE(BoundsOfPoints2D(0, nullptr, &lo2, &hi2));

  TriangleBounds(Vec3(1, 5, -2), Vec3(3, -1, 0), Vec3(-4, 2, 7), &lo, &hi);
  EXPECT_TRUE(lo.Equals(Vec3(-4, -1, -2)));
  EXPECT_TRUE(hi.Equals(Vec3(3, 5, 7)));
}
