// Outlines: the nine build modes, the inside test, line crossings, nearest
// points, bounding boxes, the step cursor across pieces, clones, and drawing
// on the reference device (polylines that outlive their outline, triangle
// edges, and an outline that cannot be triangulated).
#include "sprites2d/poly2d.h"

#include <cmath>
#include <memory>

#include "render/render_op.h"
#include "tests/sprites2d/script_value_tree.h"
#include "tests/sprites2d/sprite_test_world.h"

namespace {

using value_tree::L;
using value_tree::V;

constexpr float kTau = 6.28318530718f;

std::unique_ptr<Poly2D> Make(const V& description, int32_t mode) {
  QEN_ScriptValue v;
  description.Fill(v);
  auto p = std::make_unique<Poly2D>();
  p->Build(v.GetList(), mode);
  return p;
}

V Pt(float x, float y) { return L({x, y}); }
V Pt(float x, float y, float b) { return L({x, y, b}); }

std::unique_ptr<Poly2D> Square(float size) {
  return Make(L({Pt(0, 0), Pt(size, 0), Pt(size, size), Pt(0, size)}), POLY2D_MODE_VERTEX);
}

::testing::AssertionResult Near(const Vec2& v, float x, float y) {
  if (std::fabs(v.x - x) <= 1e-3f && std::fabs(v.y - y) <= 1e-3f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << v.x << ", " << v.y << ") is not (" << x << ", " << y << ")";
}
#define EXPECT_VEC(v, ex, ey) EXPECT_TRUE(Near((v), (ex), (ey)))

TEST(Poly2DBuild, BulgesArcsAndCircles) {
  auto flat = Make(L({Pt(0, 0, 0), Pt(5, 0, 0), Pt(5, 5, 0)}), POLY2D_MODE_VERTEX_BULGE);
  EXPECT_EQ(flat->GetNumPoints(), 3u);
  EXPECT_TRUE(flat->Children().empty());

  // A half circle of radius 5 about (5, 0), through negative y, step 0.4.
  auto half = Make(L({Pt(0, 0, 1), Pt(10, 0, 0)}), POLY2D_MODE_VERTEX_BULGE);
  EXPECT_EQ(half->GetNumPoints(), 0u);
  ASSERT_EQ(half->Children().size(), 1u);
  const Poly2D& arc = *half->Children()[0];
  ASSERT_EQ(arc.GetNumPoints(), 9u);
  EXPECT_VEC(arc.GetPoint(0), 0, 0);
  EXPECT_VEC(arc.GetPoint(1), 5 + 5 * std::cos(3.14159265f + 0.4f), 5 * std::sin(3.14159265f + 0.4f));
  EXPECT_LT(arc.GetPoint(4).y, -4.5f);
  EXPECT_VEC(arc.GetPoint(8), 10, 0);

  // A negative bulge turns the other way: through positive y.
  auto other_way = Make(L({Pt(0, 0, -1), Pt(10, 0, 0)}), POLY2D_MODE_VERTEX_BULGE);
  ASSERT_EQ(other_way->Children().size(), 1u);
  EXPECT_GT(other_way->Children()[0]->GetPoint(4).y, 4.5f);

  auto quarter = Make(L({0.0f, 0.0f, 10.0f, 0.0f, 1.5708f}), POLY2D_MODE_ARC);
  ASSERT_EQ(quarter->GetNumPoints(), 9u) << "steps of 0.2 from 0, then the end";
  EXPECT_VEC(quarter->GetPoint(0), 10 * std::cos(1.5708f), 10 * std::sin(1.5708f));
  EXPECT_VEC(quarter->GetPoint(8), 10, 0);

  auto circle = Make(L({1.0f, 2.0f, 100.0f}), POLY2D_MODE_CIRCLE);
  // Steps of 0.01: 629 points from 0 below 2π, then the point at 2π.
  EXPECT_EQ(circle->GetNumPoints(), 630u);
  EXPECT_VEC(circle->GetPoint(1), 1 + 100 * std::cos(0.01f), 2 - 100 * std::sin(0.01f));
  for (uint32_t i = 0; i < circle->GetNumPoints(); i += 37) {
    const Vec2 p = circle->GetPoint(i);
    EXPECT_NEAR(std::hypot(p.x - 1, p.y - 2), 100, 1e-3) << i;
  }

  auto nothing = Make(L({0.0f, 0.0f, 0.0f, 0.0f, 1.0f}), POLY2D_MODE_ARC);
  EXPECT_EQ(nothing->GetNumPoints(), 0u) << "radius below 1e-6";
  auto huge = Make(L({0.0f, 0.0f, 1e30f, 0.0f, 1.0f}), POLY2D_MODE_ARC);
  EXPECT_GT(huge->GetNumPoints(), 2u) << "ends, however small the step would be";
}

TEST(Poly2DBuild, EllipseTurnsByItsMajorAxis) {
  auto e = Make(L({0.0f, 0.0f, 0.0f, 10.0f, 0.5f, 0.0f, kTau}), POLY2D_MODE_ELLIPSE);
  ASSERT_GT(e->GetNumPoints(), 20u);
  EXPECT_VEC(e->GetPoint(0), 0, 10);
  Vec2 lo, hi;
  e->GetBBox(&lo, &hi);
  EXPECT_NEAR(lo.x, -5, 0.05f);
  EXPECT_NEAR(hi.x, 5, 0.05f);
  EXPECT_NEAR(lo.y, -10, 0.05f);
  EXPECT_NEAR(hi.y, 10, 0.05f);
}

TEST(Poly2DBuild, BezierSplineBSplineAndLine) {
  auto bez =
      Make(L({Pt(0, 0), Pt(0, 10), Pt(10, 10), Pt(10, 0), Pt(20, 0), Pt(20, 5), Pt(25, 5), Pt(30, 0), Pt(99, 99)}),
           POLY2D_MODE_BEZIER);
  ASSERT_EQ(bez->Children().size(), 2u) << "the ninth point is ignored";
  const Poly2D& first = *bez->Children()[0];
  ASSERT_EQ(first.GetNumPoints(), 10u);
  EXPECT_VEC(first.GetPoint(0), 0, 0);
  // t = 0.5: (P0 + 3 P1 + 3 P2 + P3) / 8.
  EXPECT_VEC(first.GetPoint(5), 5, 7.5f);
  EXPECT_LT(first.GetPoint(9).x, 10) << "P3 itself is not a point";
  EXPECT_EQ(bez->Children()[1]->Index(), 1);

  auto spline = Make(L({Pt(0, 0), Pt(10, 5), Pt(20, 0)}), POLY2D_MODE_SPLINE);
  ASSERT_GT(spline->GetNumPoints(), 3u);
  EXPECT_VEC(spline->GetPoint(0), 0, 0);
  EXPECT_VEC(spline->GetPoint(spline->GetNumPoints() - 1), 20, 0);

  const V control = L({Pt(0, 0), Pt(10, 0), Pt(10, 10), Pt(0, 10)});
  auto open = Make(L({2, 0, control, L({})}), POLY2D_MODE_BSPLINE);
  ASSERT_EQ(open->GetNumPoints(), 32u) << "8 samples per control point";
  EXPECT_VEC(open->GetPoint(0), 0, 0);
  EXPECT_VEC(open->GetPoint(31), 0, 10);
  auto closed = Make(L({2, 1, control, L({})}), POLY2D_MODE_BSPLINE);
  EXPECT_EQ(closed->GetNumPoints(), 48u) << "the first two points appended again";
  // Degree first, then flags: flags 2 in the first place would be degree 2.
  auto swapped = Make(L({1, 2, control, L({})}), POLY2D_MODE_BSPLINE);
  EXPECT_VEC(swapped->GetPoint(16), 10, 10 * (16 / 31.0f * 3 - 1)) << "degree 1 is the polygon itself";
  // Given knots are used when there are m + d + 1 of them.
  auto knotted = Make(L({1, 0, L({Pt(0, 0), Pt(10, 0)}), L({0.0f, 0.0f, 0.0f, 1.0f})}), POLY2D_MODE_BSPLINE);
  ASSERT_EQ(knotted->GetNumPoints(), 16u);

  auto line = Make(L({1.0f, 2.0f, 3.0f, 4.0f}), POLY2D_MODE_LINE);
  ASSERT_EQ(line->GetNumPoints(), 2u);
  EXPECT_VEC(line->GetPoint(1), 3, 4);
  EXPECT_EQ(Make(L({1.0f}), 9)->GetNumPoints(), 0u);
  EXPECT_EQ(Make(L({1, 2, 3}), POLY2D_MODE_VERTEX)->GetNumPoints(), 0u) << "items that are no points";
}

TEST(Poly2DQuery, InsideCrossingNearestAndBox) {
  auto sq = Square(100);
  EXPECT_TRUE(sq->IsPointInside(Vec2(50, 50)));
  EXPECT_FALSE(sq->IsPointInside(Vec2(150, 50)));
  EXPECT_FALSE(sq->IsPointInside(Vec2(50, -1)));
  EXPECT_FALSE(Make(L({Pt(3, 3)}), POLY2D_MODE_VERTEX)->IsPointInside(Vec2(3, 3)));

  auto s10 = Square(10);
  // The outline is open: no segment from the last point back to the first.
  const struct {
    Vec2 a, b;
    bool hit;
    Vec2 at;
  } crossings[] = {
      {{-5, 5}, {15, 5}, true, {10, 5}}, {{15, 5}, {-5, 5}, true, {10, 5}}, {{5, -5}, {5, 15}, true, {5, 0}},
      {{5, 15}, {5, -5}, true, {5, 10}}, {{-5, 5}, {5, 5}, false, {0, 0}},  {{20, 20}, {30, 30}, false, {0, 0}},
  };
  for (const auto& c : crossings) {
    Vec2 at;
    EXPECT_EQ(s10->IntersectLine(c.a, c.b, &at), c.hit) << c.a.x << "," << c.a.y;
    if (c.hit) {
      EXPECT_VEC(at, c.at.x, c.at.y);
    }
  }

  Vec2 q, n;
  ASSERT_TRUE(s10->FindNearestPoint(Vec2(5, -3), &q, &n));
  EXPECT_VEC(q, 5, 0);
  EXPECT_VEC(n, 0, -1);
  ASSERT_TRUE(s10->FindNearestPoint(Vec2(14, 12), &q, &n));
  EXPECT_VEC(q, 10, 10);
  auto one = Make(L({Pt(3, 4)}), POLY2D_MODE_VERTEX);
  ASSERT_TRUE(one->FindNearestPoint(Vec2(0, 0), &q, &n));
  EXPECT_VEC(q, 3, 4);
  EXPECT_VEC(n, 888, 888);
  EXPECT_FALSE(Make(L({}), POLY2D_MODE_VERTEX)->FindNearestPoint(Vec2(0, 0), &q, &n));
  auto pieces = Make(L({Pt(0, 0, 0), Pt(10, 0, 1), Pt(20, 0, 0)}), POLY2D_MODE_VERTEX_BULGE);
  ASSERT_TRUE(pieces->FindNearestPoint(Vec2(15, -20), &q, &n));
  EXPECT_NEAR(q.y, -5, 0.1f) << "the arc piece is nearer than the straight one";

  auto negative = Make(L({Pt(-30, -20), Pt(-10, -5)}), POLY2D_MODE_VERTEX);
  Vec2 lo, hi;
  negative->GetBBox(&lo, &hi);
  EXPECT_VEC(lo, -30, -20);
  EXPECT_VEC(hi, -10, -5);
  negative->SetPos(100, 0);
  negative->GetBBox(&lo, &hi);
  EXPECT_VEC(hi, 90, -5);
  EXPECT_VEC(negative->GetPoint(1), 90, -5);
  EXPECT_VEC(negative->GetPoint(7), 0, 0);
  Make(L({}), 42)->GetBBox(&lo, &hi);
  EXPECT_GT(lo.x, hi.x) << "an empty outline keeps the starting values";
}

TEST(Poly2DQuery, NearestPointsOfTwoOutlines) {
  auto a = Make(L({Pt(0, 0), Pt(100, 0)}), POLY2D_MODE_VERTEX);
  auto b = Make(L({Pt(100, 45), Pt(100, 15)}), POLY2D_MODE_VERTEX);
  Vec2 p(-1, -1), q(-1, -1);
  a->FindNearestPolyPoints(b.get(), &p, &q, 10);
  EXPECT_VEC(p, 100, 0);
  EXPECT_VEC(q, 100, 15);
  b->SetPos(0, 100);
  a->FindNearestPolyPoints(b.get(), &p, &q, 0);  // a step of 0 samples every 10
  EXPECT_VEC(q, 100, 115);
  a->FindNearestPolyPoints(a.get(), &p, &q, 10);
  EXPECT_VEC(p, 0, 0);
  EXPECT_VEC(q, 0, 0);
  auto pieces = Make(L({Pt(7, 8, 1), Pt(17, 8, 0)}), POLY2D_MODE_VERTEX_BULGE);
  pieces->FindNearestPolyPoints(pieces.get(), &p, &q, 10);
  EXPECT_VEC(p, 7, 8);
  Vec2 untouched(-1, -1);
  auto empty = Make(L({}), POLY2D_MODE_VERTEX);
  a->FindNearestPolyPoints(empty.get(), &untouched, &untouched, 10);
  EXPECT_VEC(untouched, -1, -1);
}

TEST(Poly2DStepping, StatusesOnASimpleOutline) {
  auto p = Make(L({Pt(0, 0), Pt(10, 0), Pt(10, 10)}), POLY2D_MODE_VERTEX);
  const struct {
    float start;  // distance walked first from the start
    float step;
    bool loop;
    int32_t status;
    Vec2 at, normal;
  } cases[] = {
      {0, 4, false, POLY2D_STEP_ON_SEGMENT, {4, 0}, {0, -1}},
      {0, 14, false, POLY2D_STEP_NEXT_SEGMENT, {10, 4}, {1, 0}},
      {0, 50, false, POLY2D_STEP_END, {10, 10}, {1, 0}},
      {0, 50, true, POLY2D_STEP_END, {0, 0}, {0, -1}},
      {2, -5, false, POLY2D_STEP_WRAPPED_BACK, {10, 10}, {1, 0}},
      {12, -5, false, POLY2D_STEP_NEXT_SEGMENT, {10, 0}, {0, -1}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<Poly2DStep> cursor(p->StartStep());
    ASSERT_TRUE(cursor);
    EXPECT_VEC(cursor->point, 0, 0);
    if (c.start != 0) Poly2D::NextStep(cursor.get(), c.start, false);
    EXPECT_EQ(Poly2D::NextStep(cursor.get(), c.step, c.loop), c.status) << c.start << " " << c.step;
    EXPECT_VEC(cursor->point, c.at.x, c.at.y);
    EXPECT_VEC(cursor->normal, c.normal.x, c.normal.y);
  }
  std::unique_ptr<Poly2DStep> at(p->StartStepAt(Vec2(13, 6)));
  ASSERT_TRUE(at);
  EXPECT_EQ(at->segment, 1);
  EXPECT_VEC(at->point, 10, 6);
  EXPECT_EQ(Poly2D::NextStep(at.get(), 1, false), POLY2D_STEP_ON_SEGMENT);
  EXPECT_VEC(at->point, 10, 7);
  EXPECT_EQ(p->StartStepAt(Vec2(20, -5)), nullptr) << "projects inside no segment";
  EXPECT_EQ(Make(L({}), POLY2D_MODE_VERTEX)->StartStep(), nullptr);
}

TEST(Poly2DStepping, WalksAcrossPiecesWithAndWithoutLoop) {
  // A straight piece (0,0)-(10,0), then a half circle to (20,0).
  auto p = Make(L({Pt(0, 0, 0), Pt(10, 0, 1), Pt(20, 0, 0)}), POLY2D_MODE_VERTEX_BULGE);
  ASSERT_EQ(p->Children().size(), 2u);
  const Poly2D* straight = p->Children()[0].get();
  const Poly2D* arc = p->Children()[1].get();
  std::unique_ptr<Poly2DStep> c(p->StartStep());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Current(), straight);
  EXPECT_EQ(c->Parent(), p.get());
  EXPECT_EQ(Poly2D::NextStep(c.get(), 15, false), POLY2D_STEP_NEXT_SEGMENT);
  EXPECT_EQ(c->Current(), arc);
  EXPECT_VEC(c->point, 10, 0) << "the rest of the distance is dropped";
  EXPECT_EQ(Poly2D::NextStep(c.get(), -1, false), POLY2D_STEP_WRAPPED_BACK);
  EXPECT_EQ(c->Current(), straight);
  EXPECT_VEC(c->point, 10, 0);
  EXPECT_EQ(Poly2D::NextStep(c.get(), 1000, false), POLY2D_STEP_NEXT_SEGMENT);
  EXPECT_EQ(Poly2D::NextStep(c.get(), 1000, false), POLY2D_STEP_END);
  EXPECT_EQ(c->Current(), arc);
  EXPECT_VEC(c->point, 20, 0);
  EXPECT_EQ(Poly2D::NextStep(c.get(), 1000, true), POLY2D_STEP_END);
  EXPECT_EQ(c->Current(), straight);
  EXPECT_VEC(c->point, 0, 0);
  EXPECT_EQ(Poly2D::NextStep(c.get(), -1, false), POLY2D_STEP_WRAPPED_BACK) << "from the first piece to the last";
  EXPECT_EQ(c->Current(), arc);
  EXPECT_VEC(c->point, 20, 0);

  // A cursor whose outline is gone stops.
  std::unique_ptr<Poly2DStep> orphan(p->StartStep());
  p.reset();
  EXPECT_EQ(orphan->Current(), nullptr);
  EXPECT_EQ(Poly2D::NextStep(orphan.get(), 1, false), POLY2D_STEP_END);
}

TEST(Poly2DCopy, CloneIsDeepAndKeepsPositionAndIndex) {
  auto p = Make(L({Pt(0, 0, 0), Pt(10, 0, 1), Pt(20, 0, 0)}), POLY2D_MODE_VERTEX_BULGE);
  p->SetPos(5, 6);
  std::unique_ptr<Poly2D> copy = p->Clone();
  ASSERT_EQ(copy->Children().size(), 2u);
  EXPECT_EQ(copy->Children()[1]->Index(), 1);
  EXPECT_VEC(copy->Position(), 5, 6);
  EXPECT_VEC(copy->Children()[0]->GetPoint(1), 15, 6);
  p->SetPos(0, 0);
  p->Build(nullptr, POLY2D_MODE_VERTEX);
  EXPECT_VEC(copy->Children()[0]->GetPoint(1), 15, 6);
  copy->Flatten();
  EXPECT_TRUE(copy->Children().empty());
  EXPECT_EQ(copy->GetNumPoints(), 2u + 9u);
}

class Poly2DDrawTest : public sprite_test::SpriteWorld {
 protected:
  std::vector<RenderOp*> Records(uint32_t type) {
    std::vector<RenderOp*> out;
    const RenderOpBuffer& b = render.OpBuffer(RENDER_BUFFER_2D);
    for (uint32_t at = 0; at < b.used; at += reinterpret_cast<RenderOp*>(b.data + at)->size) {
      auto* op = reinterpret_cast<RenderOp*>(b.data + at);
      if (op->type == type) out.push_back(op);
    }
    return out;
  }
};

TEST_F(Poly2DDrawTest, PolylinesOutliveTheirOutline) {
  auto p = Make(L({Pt(2, 5), Pt(30, 5)}), POLY2D_MODE_VERTEX);
  p->SetPos(0, 10);
  p->Draw(&render, 1, 2, 1, 1, 0xFFFFFFFFu);
  auto pieces = Make(L({Pt(0, 0, 0), Pt(10, 0, 0.5f), Pt(20, 0, 0)}), POLY2D_MODE_VERTEX_BULGE);
  pieces->Draw(&render, 0, 0, 2, 2, 0xFF00FF00u);
  std::vector<RenderOp*> lines = Records(RENDEROP_POLYLINE2D);
  ASSERT_EQ(lines.size(), 3u) << "own points, then every piece";
  auto* first = static_cast<RenderOpPolyline2D*>(lines[0]);
  EXPECT_NE(first->points, &p->Points()[0].x) << "a copy, not the outline's array";
  EXPECT_FLOAT_EQ(first->originY, 2 + 10);
  EXPECT_EQ(first->pointCount, 2u);
  EXPECT_EQ(static_cast<RenderOpPolyline2D*>(lines[2])->pointCount, pieces->Children()[1]->GetNumPoints());
  // Rebuilt and freed in the same frame: the queued copies are what is drawn.
  p->Build(nullptr, POLY2D_MODE_VERTEX);
  p.reset();
  pieces.reset();
  Flush();
  EXPECT_EQ(Row(17, 0, 8), "...WWWWW");
}

TEST_F(Poly2DDrawTest, TriangleEdgesAndAnOutlineThatCannotBeTriangulated) {
  auto sq = Square(10);
  sq->DrawTriangles(&render, 5, 6, 2, 2, 0xFFFF0000u);
  EXPECT_EQ(sq->TriangleCount(), 2);
  std::vector<RenderOp*> lines = Records(RENDEROP_LINE2D);
  ASSERT_EQ(lines.size(), 6u);
  for (RenderOp* op : lines) {
    auto* l = static_cast<RenderOpLine2D*>(op);
    for (float v : {l->x0, l->x1}) EXPECT_TRUE(v == 5 || v == 25) << v;
    for (float v : {l->y0, l->y1}) EXPECT_TRUE(v == 6 || v == 26) << v;
  }
  EXPECT_TRUE(sq->IsPointInsideTriangles(Vec2(3, 3)));
  EXPECT_FALSE(sq->IsPointInsideTriangles(Vec2(13, 3)));
  render.DiscardOperations(true, true, true);

  auto bow = Make(L({Pt(0, 0), Pt(10, 10), Pt(10, 0), Pt(0, 10)}), POLY2D_MODE_VERTEX);
  bow->DrawTriangles(&render, 0, 0, 1, 1, 0xFFFF0000u);
  EXPECT_EQ(bow->GetNumPoints(), 0u) << "cleared";
  EXPECT_TRUE(Records(RENDEROP_LINE2D).empty());
}

}  // namespace
