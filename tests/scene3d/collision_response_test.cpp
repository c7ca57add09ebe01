// The swept-ellipsoid response against a floor-and-wall fixture, checked
// against a plain double-precision collide-and-slide written here, and its
// rules at the edges: faces turned away, parallel motion, contacts too near to
// move, the six-slide limit, the last pass's flag and normal, zero motion and
// non-finite input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/maths/bounding_box.h"
#include "scene3d/collision_response.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

// --- The oracle: the textbook method in doubles, written independently.
struct D3 {
  double x = 0, y = 0, z = 0;
};
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Len(D3 a) { return std::sqrt(Dot(a, a)); }
D3 FromVec(const Vec3& v) { return {v.x, v.y, v.z}; }

class SlideOracle {
 public:
  SlideOracle(std::vector<D3> world_triangles, int max_depth) : world_(std::move(world_triangles)), max_(max_depth) {}

  D3 Run(D3 position, D3 velocity, D3 gravity, D3 radii) {
    radii_ = radii;
    tris_.clear();
    for (const D3& p : world_) tris_.push_back(Div(p));
    D3 at = Slide(Div(position), Div(velocity), 0);
    if (Len(gravity) > 0) at = Slide(at, Div(gravity), 0);
    return {at.x * radii.x, at.y * radii.y, at.z * radii.z};
  }

 private:
  D3 Div(D3 p) const { return {p.x / radii_.x, p.y / radii_.y, p.z / radii_.z}; }

  static bool Root(double a, double b, double c, double limit, double* r) {
    const double d = b * b - 4 * a * c;
    if (a == 0 || d < 0) return false;
    double r1 = (-b - std::sqrt(d)) / (2 * a), r2 = (-b + std::sqrt(d)) / (2 * a);
    if (r1 > r2) std::swap(r1, r2);
    if (r1 > 0 && r1 < limit) return *r = r1, true;
    if (r2 > 0 && r2 < limit) return *r = r2, true;
    return false;
  }

  static bool Inside(D3 p, D3 a, D3 b, D3 c) {
    // Same side of each edge as the triangle's normal.
    const D3 n = Cross(b - a, c - a);
    return Dot(Cross(b - a, p - a), n) >= 0 && Dot(Cross(c - b, p - b), n) >= 0 && Dot(Cross(a - c, p - c), n) >= 0;
  }

  // Earliest contact time of the unit sphere at base moving by v, or false.
  static bool Sweep(D3 base, D3 v, D3 a, D3 b, D3 c, double* time, D3* point) {
    D3 n = Cross(b - a, c - a);
    n = n * (1 / Len(n));
    if (Dot(n, v) > 0) return false;
    const double d = Dot(n, base - a), nv = Dot(n, v);
    if (nv == 0 && std::fabs(d) >= 1) return false;
    if (nv != 0) {
      double t0 = (-1 - d) / nv, t1 = (1 - d) / nv;
      if (t0 > t1) std::swap(t0, t1);
      if (t0 > 1 || t1 < 0) return false;
      t0 = std::clamp(t0, 0.0, 1.0);
      const D3 p = base - n + v * t0;
      if (Inside(p, a, b, c)) return *time = t0, *point = p, true;
    }
    double t = 1, r;
    bool hit = false;
    const double vv = Dot(v, v);
    for (D3 p : {a, b, c})
      if (Root(vv, 2 * Dot(v, base - p), Dot(p - base, p - base) - 1, t, &r)) t = r, *point = p, hit = true;
    const D3 edges[3][2] = {{a, b}, {b, c}, {c, a}};
    for (const auto& e : edges) {
      const D3 edge = e[1] - e[0], to = e[0] - base;
      const double ee = Dot(edge, edge), ev = Dot(edge, v), et = Dot(edge, to);
      if (!Root(ee * -vv + ev * ev, ee * 2 * Dot(v, to) - 2 * ev * et, ee * (1 - Dot(to, to)) + et * et, t, &r)) continue;
      const double f = (ev * r - et) / ee;
      if (f >= 0 && f <= 1) t = r, *point = e[0] + edge * f, hit = true;
    }
    return hit && (*time = t, true);
  }

  D3 Slide(D3 base, D3 v, int depth) {
    const double very_close = 0.005;
    if (depth >= max_ || Len(v) == 0) return base + v;
    double best = 0;
    D3 contact;
    bool any = false;
    for (size_t i = 0; i + 2 < tris_.size(); i += 3) {
      double t;
      D3 p;
      if (!Sweep(base, v, tris_[i], tris_[i + 1], tris_[i + 2], &t, &p)) continue;
      const double distance = t * Len(v);
      if (!any || distance < best) best = distance, contact = p, any = true;
    }
    if (!any) return base + v;
    const D3 destination = base + v;
    D3 new_base = base;
    if (best >= very_close) {
      const D3 u = v * (1 / Len(v));
      new_base = base + u * (best - very_close);
      contact = contact - u * very_close;
    }
    D3 n = new_base - contact;
    n = n * (1 / Len(n));
    const D3 slid = destination - n * Dot(n, destination - contact);
    const D3 rest = slid - contact;
    if (Len(rest) < very_close) return new_base;
    return Slide(new_base, rest, depth + 1);
  }

  std::vector<D3> world_, tris_;
  D3 radii_;
  int max_;
};

// --- The fixture: a floor at z = 0 facing up and a wall at x = 100 facing -x.
std::vector<Vec3> FloorAndWall() {
  return {Vec3(-1000, -1000, 0), Vec3(1000, -1000, 0),  Vec3(-1000, 1000, 0),  // floor
          Vec3(1000, -1000, 0),  Vec3(1000, 1000, 0),   Vec3(-1000, 1000, 0),
          Vec3(100, -1000, -1000), Vec3(100, -1000, 1000), Vec3(100, 1000, -1000),  // wall
          Vec3(100, 1000, 1000),   Vec3(100, 1000, -1000),  Vec3(100, -1000, 1000)};
}

std::vector<const Vec3*> Pointers(const std::vector<Vec3>& v) {
  std::vector<const Vec3*> out;
  for (const Vec3& p : v) out.push_back(&p);
  return out;
}

std::vector<D3> Doubles(const std::vector<Vec3>& v) {
  std::vector<D3> out;
  for (const Vec3& p : v) out.push_back(FromVec(p));
  return out;
}

void ExpectNear(const Vec3& got, D3 want, double tolerance, const char* what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

const Vec3 kBody(10, 10, 20);

TEST(CollisionResponseTest, MatchesThePlainCollideAndSlide) {
  const std::vector<Vec3> world = FloorAndWall();
  const std::vector<const Vec3*> triangles = Pointers(world);
  SlideOracle oracle(Doubles(world), CollisionResponse::kMaxDepth);
  struct Case {
    const char* what;
    Vec3 position, velocity, gravity;
  };
  const Case cases[] = {
      {"into the wall, then down", Vec3(50, 0, 20.5f), Vec3(30, 10, 0), Vec3(0, 0, -5)},
      {"gravity alone", Vec3(0, 0, 40), Vec3(0, 0, 0), Vec3(0, 0, -30)},
      {"along the floor", Vec3(0, 0, 20), Vec3(20, 5, 0), Vec3(0, 0, 0)},
      {"faster than the body is wide", Vec3(0, 0, 25), Vec3(300, 0, 0), Vec3(0, 0, 0)},
      {"down into the corner", Vec3(60, 0, 50), Vec3(50, 20, -60), Vec3(0, 0, -1)},
      {"nothing in reach", Vec3(-500, -500, 300), Vec3(10, 10, 10), Vec3(0, 0, -1)},
  };
  for (const Case& c : cases) {
    CollisionResponse response;
    const Vec3 got = response.Collide(c.position, c.velocity, c.gravity, kBody, nullptr, &triangles);
    ExpectNear(got, oracle.Run(FromVec(c.position), FromVec(c.velocity), FromVec(c.gravity), FromVec(kBody)), 2e-3,
               c.what);
    EXPECT_LT(got.x, 90.0f + 1e-3f) << c.what;  // never into the wall
    EXPECT_GE(got.z, 20.0f - 1e-3f) << c.what;  // never into the floor
  }
}

TEST(CollisionResponseTest, FacesTurnedAwayAndParallelMotionNeverTouch) {
  const std::vector<Vec3> world = FloorAndWall();
  const std::vector<const Vec3*> triangles = Pointers(world);
  struct Case {
    const char* what;
    Vec3 position, velocity;
  };
  const Case cases[] = {
      {"up through the floor from below", Vec3(0, 0, -50), Vec3(0, 0, 100)},
      {"away from the wall", Vec3(89, 0, 50), Vec3(-30, 0, 0)},
      {"along the floor at one radius", Vec3(0, 0, 20), Vec3(40, 30, 0)},
      {"along the wall at one radius", Vec3(90, 0, 50), Vec3(0, 40, 10)},
  };
  for (const Case& c : cases) {
    CollisionResponse response;
    const Vec3 got = response.Collide(c.position, c.velocity, Vec3(0, 0, 0), kBody, nullptr, &triangles);
    EXPECT_FLOAT_EQ(got.x, c.position.x + c.velocity.x) << c.what;
    EXPECT_FLOAT_EQ(got.y, c.position.y + c.velocity.y) << c.what;
    EXPECT_FLOAT_EQ(got.z, c.position.z + c.velocity.z) << c.what;
    EXPECT_EQ(response.found, 0) << c.what;
    EXPECT_EQ(response.sliding_normal.Length(), 0.0f) << c.what;
  }
}

TEST(CollisionResponseTest, AContactNearerThanTheMarginSlidesWithoutMoving) {
  const std::vector<Vec3> world = FloorAndWall();
  const std::vector<const Vec3*> triangles = Pointers(world);
  // 0.002 body units from the wall, moving into it and along it.
  const Vec3 start(89.98f, 0, 50);
  CollisionResponse response;
  const Vec3 got = response.Collide(start, Vec3(5, 5, 0), Vec3(0, 0, 0), kBody, nullptr, &triangles);
  EXPECT_LE(got.x, start.x);  // the slide runs along a plane tilted by the contact's offset
  EXPECT_NEAR(got.x, start.x, 0.02);
  EXPECT_NEAR(got.y, 5, 0.05);
  EXPECT_NEAR(response.sliding_normal.x, -1, 1e-3);
  SlideOracle oracle(Doubles(world), CollisionResponse::kMaxDepth);
  ExpectNear(got, oracle.Run(FromVec(start), D3{5, 5, 0}, D3{}, FromVec(kBody)), 2e-3, "near contact");
}

TEST(CollisionResponseTest, FlagNormalAndRemainingVelocityAreTheLastPasss) {
  const std::vector<Vec3> world = FloorAndWall();
  const std::vector<const Vec3*> triangles = Pointers(world);
  {
    CollisionResponse response;  // the wall slide, then gravity onto the floor
    const Vec3 got = response.Collide(Vec3(50, 0, 20.5f), Vec3(60, 10, 0), Vec3(0, 0, -5), kBody, nullptr, &triangles);
    EXPECT_EQ(response.found, 1);
    EXPECT_NEAR(response.sliding_normal.z, 1, 1e-4);
    EXPECT_EQ(response.remaining_velocity.Length(), 0.0f);  // straight down: nothing left to slide
    EXPECT_NEAR(got.z, 20 + 0.005 * 20, 1e-3);
  }
  {
    CollisionResponse response;  // no gravity: the wall's normal stays, the slide along it found nothing
    const Vec3 got = response.Collide(Vec3(50, 0, 20.5f), Vec3(60, 10, 0), Vec3(0, 0, 0), kBody, nullptr, &triangles);
    EXPECT_EQ(response.found, 0);
    EXPECT_NEAR(response.sliding_normal.x, -1, 1e-4);
    EXPECT_NEAR(got.x, 90 - 0.005 * 10, 1e-3);
    EXPECT_GT(response.remaining_velocity.y, 0.0f);  // the last level's motion, in world units
  }
}

TEST(CollisionResponseTest, AfterSixSlidesTheRestIsAppliedUntested) {
  // A narrow, steep V along y: every slide down one wall runs into the other.
  const std::vector<Vec3> wedge = {
      Vec3(-10, -1000, 100), Vec3(0, -1000, 0), Vec3(-10, 1000, 100),  // left wall, facing +x
      Vec3(0, -1000, 0),     Vec3(0, 1000, 0),  Vec3(-10, 1000, 100),
      Vec3(10, -1000, 100), Vec3(10, 1000, 100), Vec3(0, -1000, 0),  // right wall, facing -x
      Vec3(0, 1000, 0),     Vec3(0, -1000, 0),   Vec3(10, 1000, 100)};
  const std::vector<const Vec3*> triangles = Pointers(wedge);
  const Vec3 start(-1, 0, 80), velocity(3, 0, -200);
  CollisionResponse response;
  const Vec3 got = response.Collide(start, velocity, Vec3(0, 0, 0), Vec3(1, 1, 1), nullptr, &triangles);
  EXPECT_EQ(response.depth, CollisionResponse::kMaxDepth);
  const D3 six = SlideOracle(Doubles(wedge), 6).Run(FromVec(start), FromVec(velocity), D3{}, D3{1, 1, 1});
  const D3 unlimited = SlideOracle(Doubles(wedge), 1000).Run(FromVec(start), FromVec(velocity), D3{}, D3{1, 1, 1});
  ExpectNear(got, six, 0.05, "six levels");
  EXPECT_GT(Len(six - unlimited), 0.5);  // the cut shows
  EXPECT_LT(got.z, 0.0f);               // the untested rest leaves the V through its apex
}

// A unit triangle, small against the body: the face, an edge and a corner
// each stop it where the oracle says, and a body passing beside it, past the
// end of an edge's line, is not stopped by that line.
TEST(CollisionResponseTest, SmallTrianglesStopOnTheirFaceEdgesAndCornersOnly) {
  const std::vector<Vec3> unit = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)};  // facing +z
  const std::vector<const Vec3*> triangles = Pointers(unit);
  SlideOracle oracle(Doubles(unit), CollisionResponse::kMaxDepth);
  struct Case {
    const char* what;
    Vec3 position, velocity;
    float first_z;  // where the first pass meets the triangle; 0: it meets nothing
  };
  const Case cases[] = {
      {"onto the face", Vec3(0.25f, 0.25f, 3), Vec3(0, 0, -4), 1.0f},
      {"onto the edge along x", Vec3(0.5f, -0.5f, 3), Vec3(0, 0, -4), std::sqrt(0.75f)},
      {"onto the corner at the origin", Vec3(-0.5f, -0.5f, 3), Vec3(0, 0, -4), std::sqrt(0.5f)},
      {"onto the slanted edge", Vec3(1, 1, 3), Vec3(0, 0, -4), std::sqrt(0.5f)},
      {"2 units beside the corner, on the edge's line", Vec3(3, 0, 2), Vec3(0, 0, -2.5f), 0.0f},
      {"beside the slanted edge's line end", Vec3(-1.5f, 2.5f, 2), Vec3(0, 0, -2.5f), 0.0f},
  };
  for (const Case& c : cases) {
    CollisionResponse response;
    const Vec3 got = response.Collide(c.position, c.velocity, Vec3(0, 0, 0), Vec3(1, 1, 1), nullptr, &triangles);
    ExpectNear(got, oracle.Run(FromVec(c.position), FromVec(c.velocity), D3{}, D3{1, 1, 1}), 2e-3, c.what);
    if (c.first_z == 0.0f) {
      EXPECT_FLOAT_EQ(got.x, c.position.x + c.velocity.x) << c.what;
      EXPECT_FLOAT_EQ(got.y, c.position.y + c.velocity.y) << c.what;
      EXPECT_FLOAT_EQ(got.z, c.position.z + c.velocity.z) << c.what;
      EXPECT_EQ(response.sliding_normal.Length(), 0.0f) << c.what;
      continue;
    }
    // One pass alone stops the body just short of the first contact.
    CollisionResponse first;
    first.triangle_list = &triangles;
    first.radii = Vec3(1, 1, 1);
    first.depth = CollisionResponse::kMaxDepth - 1;
    first.CollideWithWorld(c.position, c.velocity);
    ASSERT_TRUE(first.found) << c.what;
    EXPECT_NEAR(first.nearest_distance, c.position.z - c.first_z, 1e-4) << c.what;
    EXPECT_GT(response.sliding_normal.Length(), 0.0f) << c.what;
  }
  // The body passing 2 units beside reaches the end of its motion.
  CollisionResponse response;
  const Vec3 got = response.Collide(Vec3(3, 0, 2), Vec3(0, 0, -2.5f), Vec3(0, 0, 0), Vec3(1, 1, 1), nullptr, &triangles);
  EXPECT_FLOAT_EQ(got.z, -0.5f);
}

// The body is the unit sphere in its own space whatever its radii: a body
// smaller than 1 in every axis still sees a triangle a little more than its
// radius away when its motion is short.
TEST(CollisionResponseTest, SmallBodiesStillSeeTrianglesWithinTheUnitSphere) {
  const std::vector<Vec3> world = FloorAndWall();
  const std::vector<const Vec3*> triangles = Pointers(world);
  SlideOracle oracle(Doubles(world), CollisionResponse::kMaxDepth);
  const Vec3 small(0.25f, 0.25f, 0.25f);
  struct Case {
    const char* what;
    Vec3 position, velocity;
  };
  const Case cases[] = {
      {"down onto the floor", Vec3(0, 0, 0.2625f), Vec3(0, 0, -0.025f)},
      {"into the wall", Vec3(99.7375f, 0, 50), Vec3(0.025f, 0, 0)},
  };
  for (const Case& c : cases) {
    CollisionResponse response;
    const Vec3 got = response.Collide(c.position, c.velocity, Vec3(0, 0, 0), small, nullptr, &triangles);
    ExpectNear(got, oracle.Run(FromVec(c.position), FromVec(c.velocity), D3{}, FromVec(small)), 1e-3, c.what);
    EXPECT_GE(got.z, 0.25f - 1e-4f) << c.what;   // never into the floor
    EXPECT_LE(got.x, 99.75f + 1e-3f) << c.what;  // never into the wall
    EXPECT_EQ(response.found, 1) << c.what;      // straight on: nothing left to slide
    EXPECT_GT(response.sliding_normal.Length(), 0.0f) << c.what;
  }
}

TEST(CollisionResponseTest, ZeroMotionAndNonFiniteInputNeverGiveNaN) {
  const std::vector<Vec3> world = FloorAndWall();
  const std::vector<const Vec3*> triangles = Pointers(world);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    Vec3 position, velocity, gravity, radii, expected;
  };
  const Case cases[] = {
      {Vec3(0, 0, 50), Vec3(0, 0, 0), Vec3(0, 0, 0), kBody, Vec3(0, 0, 50)},
      {Vec3(0, 0, 50), Vec3(nan, 0, 0), Vec3(0, 0, -5), kBody, Vec3(0, 0, 50)},
      {Vec3(0, 0, 50), Vec3(10, 0, 0), Vec3(0, inf, 0), kBody, Vec3(0, 0, 50)},
      {Vec3(0, 0, 50), Vec3(10, 0, 0), Vec3(0, 0, -5), Vec3(0, 10, 20), Vec3(0, 0, 50)},
      {Vec3(0, 0, 50), Vec3(10, 0, 0), Vec3(0, 0, -5), Vec3(10, nan, 20), Vec3(0, 0, 50)},
      {Vec3(nan, 0, 50), Vec3(10, 0, 0), Vec3(0, 0, -5), kBody, Vec3(0, 0, 0)},
  };
  for (const Case& c : cases) {
    CollisionResponse response;
    const Vec3 got = response.Collide(c.position, c.velocity, c.gravity, c.radii, nullptr, &triangles);
    EXPECT_EQ(got.x, c.expected.x);
    EXPECT_EQ(got.y, c.expected.y);
    EXPECT_EQ(got.z, c.expected.z);
    EXPECT_EQ(response.remaining_velocity.Length(), 0.0f);
    EXPECT_EQ(response.found, 0);
  }
  // A triangle with a corner at infinity has no plane to meet.
  const Vec3 far(inf, 0, 0), a(-100, -100, 0), b(100, -100, 0);
  const std::vector<const Vec3*> broken = {&a, &b, &far};
  CollisionResponse response;
  const Vec3 got = response.Collide(Vec3(0, 0, 50), Vec3(0, 0, -100), Vec3(0, 0, 0), kBody, nullptr, &broken);
  EXPECT_TRUE(std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.z));
}

TEST(CollisionResponseTest, EmptyListsMoveByTheScaledVelocityThenGravity) {
  CollisionResponse response;
  response.velocity_scale = 0.5f;
  const Vec3 got = response.Collide(Vec3(1, 2, 3), Vec3(10, 0, 0), Vec3(0, 0, -4), kBody, nullptr, nullptr);
  EXPECT_FLOAT_EQ(got.x, 6);
  EXPECT_FLOAT_EQ(got.z, 1);
  EXPECT_FLOAT_EQ(response.remaining_velocity.z, -4);
}

TEST(CollisionResponseTest, ObjectsOfferTheirCollisionDummyBoxes) {
  std::unique_ptr<QEN_Mesh> mesh(s3test::NewMesh("pillar", 0, Vec3(-10, -10, 0), Vec3(10, 10, 40)));
  QEN_Scene scene(Vec3(100, 100, 100));
  {
    kt::LogCapture quiet;
    scene.SetSize(Vec3(-500, -500, -500), Vec3(500, 500, 500));
  }
  auto* dummy = new QEN_MeshDummy();
  GetBoxCorners(Vec3(-10, -10, 0), Vec3(10, 10, 40), dummy->corners);
  mesh->dummies.push_back(dummy);
  auto* pillar = new QEN_SceneObj(&scene);
  s3test::GiveLods(*pillar, 1, mesh.get());
  pillar->SetPosition(Vec3(0, 0, 0));
  pillar->SetCollide(true);
  scene.AddStatic(pillar);
  const std::vector<QEN_SceneObj*> objects = {pillar};

  Vec3 corners[8];
  GetBoxCorners(Vec3(-10, -10, 0), Vec3(10, 10, 40), corners);
  Vec3 box[36];
  BoxTriangles(corners, box);
  SlideOracle oracle(Doubles(std::vector<Vec3>(box, box + 36)), CollisionResponse::kMaxDepth);

  struct Case {
    Vec3 position, velocity;
  };
  const Case cases[] = {{Vec3(-50, 0, 20), Vec3(100, 0, 0)}, {Vec3(-50, -5, 20), Vec3(80, 30, 0)}};
  for (const Case& c : cases) {
    CollisionResponse response;
    const Vec3 got = response.Collide(c.position, c.velocity, Vec3(0, 0, 0), kBody, &objects, nullptr);
    ExpectNear(got, oracle.Run(FromVec(c.position), FromVec(c.velocity), D3{}, FromVec(kBody)), 2e-3, "pillar");
    EXPECT_LT(got.x, -20.0f + 1e-3f);
  }
  // A dummy that does not collide offers nothing.
  dummy->collision = 0;
  pillar->UpdateWorldBounds(true);
  CollisionResponse response;
  const Vec3 got = response.Collide(Vec3(-50, 0, 20), Vec3(100, 0, 0), Vec3(0, 0, 0), kBody, &objects, nullptr);
  EXPECT_FLOAT_EQ(got.x, 50);
}

}  // namespace
