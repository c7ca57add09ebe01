#include "sprites2d/phy2d_debug_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/sprites2d/phy2d_test_world.h"

using namespace phy2d_test;

namespace {

struct Line {
  float x1, y1, x2, y2, r, g, b;
};

// What reached the line callback.
std::vector<Line>& Lines() {
  static std::vector<Line> lines;
  return lines;
}
void Record(float x1, float y1, float x2, float y2, const float* rgb) {
  Lines().push_back({x1, y1, x2, y2, rgb[0], rgb[1], rgb[2]});
}
int other_calls = 0;
void CountOther(float, float, float, float, const float*) { ++other_calls; }

class Phy2DDebugDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    Lines().clear();
    draw.SetLineCallback(Record);
  }
  Phy2DDebugDraw draw;
  const b2Color blue{0, 0, 1};
};

}  // namespace

TEST_F(Phy2DDebugDrawTest, PointsMapThroughBothScalesAndTheCamera) {
  draw.SetPhysicsScale(10);
  draw.SetRenderScale(2);
  draw.SetCamera(100, 50);
  draw.DrawSegment(b2Vec2(1, 1), b2Vec2(0, 0), blue);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_FLOAT_EQ(Lines()[0].x1, 120);
  EXPECT_FLOAT_EQ(Lines()[0].y1, 70);
  EXPECT_FLOAT_EQ(Lines()[0].x2, 100);
  EXPECT_FLOAT_EQ(Lines()[0].y2, 50);
  // Red whatever the library asks for.
  EXPECT_EQ(Lines()[0].r, 1.0f);
  EXPECT_EQ(Lines()[0].g, 0.0f);
  EXPECT_EQ(Lines()[0].b, 0.0f);

  // The camera stays in engine units when a scale changes afterwards.
  draw.SetRenderScale(4);
  draw.SetPhysicsScale(5);
  draw.DrawSegment(b2Vec2(1, 1), b2Vec2(0, 0), blue);
  EXPECT_FLOAT_EQ(Lines()[1].x1, 1 * 5 * 4 + 100.0f);
  EXPECT_FLOAT_EQ(Lines()[1].y1, 1 * 5 * 4 + 50.0f);
  EXPECT_FLOAT_EQ(Lines()[1].x2, 100);
}

TEST_F(Phy2DDebugDrawTest, PolygonsGiveOneSegmentPerEdgeClosed) {
  const b2Vec2 tri[3] = {{0, 0}, {4, 0}, {0, 3}};
  draw.DrawPolygon(tri, 3, blue);
  draw.DrawSolidPolygon(tri, 3, blue);
  ASSERT_EQ(Lines().size(), 6u);
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      const Line& l = Lines()[static_cast<size_t>(k * 3 + i)];
      EXPECT_EQ(l.x1, tri[i].x);
      EXPECT_EQ(l.y1, tri[i].y);
      EXPECT_EQ(l.x2, tri[(i + 1) % 3].x);
      EXPECT_EQ(l.y2, tri[(i + 1) % 3].y);
    }
  }
}

TEST_F(Phy2DDebugDrawTest, CirclesAreTwentyChordsAndTheAxisIsNotDrawn) {
  draw.DrawCircle(b2Vec2(1, 2), 3, blue);
  draw.DrawSolidCircle(b2Vec2(1, 2), 3, b2Vec2(1, 0), blue);
  ASSERT_EQ(Lines().size(), 40u);
  EXPECT_FLOAT_EQ(Lines()[0].x1, 4);  // angle 0 first
  EXPECT_FLOAT_EQ(Lines()[0].y1, 2);
  for (size_t i = 0; i < 20; ++i) {
    const Line& l = Lines()[i];
    EXPECT_NEAR(std::hypot(l.x2 - 1, l.y2 - 2), 3.0f, 1e-5f);
    if (i > 0) {
      EXPECT_EQ(l.x1, Lines()[i - 1].x2);  // one chain
    }
    EXPECT_EQ(Lines()[i + 20].x1, l.x1);
  }
  EXPECT_NEAR(Lines()[19].x2, 4.0f, 1e-4f);  // back round to the start
  EXPECT_NEAR(Lines()[19].y2, 2.0f, 1e-4f);
}

TEST_F(Phy2DDebugDrawTest, PointsAndBoxesAreSquaresAndTransformsDrawNothing) {
  draw.DrawTransform(b2Transform(b2Vec2(1, 1), b2Rot(0.5f)));
  EXPECT_TRUE(Lines().empty());
  draw.DrawPoint(b2Vec2(10, 20), 2.7f, blue);  // half size trunc(2.7) = 2
  ASSERT_EQ(Lines().size(), 4u);
  float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
  for (const Line& l : Lines()) {
    minx = std::min({minx, l.x1, l.x2});
    maxx = std::max({maxx, l.x1, l.x2});
    miny = std::min({miny, l.y1, l.y2});
    maxy = std::max({maxy, l.y1, l.y2});
  }
  EXPECT_EQ(minx, 8);
  EXPECT_EQ(maxx, 12);
  EXPECT_EQ(miny, 18);
  EXPECT_EQ(maxy, 22);
  b2AABB box;
  box.lowerBound.Set(0, 0);
  box.upperBound.Set(2, 1);
  draw.DrawAABB(box);
  draw.DrawLine(0, 0, 5, 5);
  draw.DrawString(0, 0, "text");
  EXPECT_EQ(Lines().size(), 9u);
}

TEST(Phy2DDebugDrawWorld, TheMainSceneDrawsItsShapesInEngineUnits) {
  Lines().clear();
  World w;
  w.scene->SetScale(10);
  w.manager.SetDebugDraw(Record);
  Phy2DDebugDraw* draw = w.manager.DebugDraw();
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->GetFlags(), b2Draw::e_shapeBit | b2Draw::e_jointBit);
  EXPECT_EQ(draw->PhysicsScale(), 10.0f);
  w.scene->SetScale(20);
  EXPECT_EQ(draw->PhysicsScale(), 20.0f);
  w.scene->SetScale(10);

  Phy2DBody* box = MakeBody(w.scene, {Rect(0, 0, 20, 20)}, 0);
  box->SetPosition(50, 50);
  Phy2DBody* ball = MakeBody(w.scene, {Circle(0, 0, 5)}, 2);
  ball->SetPosition(200, 0);
  w.manager.DrawDebugData();
  // Four edges and twenty chords; joints would add the library's own lines.
  ASSERT_EQ(Lines().size(), 24u);
  for (const Line& l : Lines()) {
    if (l.x1 > 150) continue;  // the ball
    EXPECT_GE(l.x1, 40.0f - 1e-3f);
    EXPECT_LE(l.x1, 60.0f + 1e-3f);
    EXPECT_GE(l.y1, 40.0f - 1e-3f);
    EXPECT_LE(l.y1, 60.0f + 1e-3f);
  }

  // A new callback means a new debug draw; the old one is never called.
  w.manager.SetDebugDraw(CountOther);
  Lines().clear();
  w.manager.DrawDebugData();
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(other_calls, 24);
}
