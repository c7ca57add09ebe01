// Spline_Draw through a recording line sink: each span in the number of steps
// its size gives (its width, or a tenth of its height when that is not
// smaller), as one connected strip of whole-pixel lines from the first point
// to the last, placed by the scale and offset, in the colour given.
#include "api/core/spline_graph_natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "foundation/maths/line_sink.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"
#include "tests/render/render_test_fixture.h"

namespace {

namespace sg = spline_graph_natives;

struct Line {
  float x0, y0, x1, y1;
  uint32_t colour;
};

class Recorder : public LineSink {
 public:
  Recorder() { SetLineSink(this); }
  ~Recorder() override { SetLineSink(nullptr); }
  void DrawLine(float x0, float y0, float x1, float y1, uint32_t colour) override {
    lines.push_back({x0, y0, x1, y1, colour});
  }
  std::vector<Line> lines;
};

// Arguments of one native call, released with it.
class Args {
 public:
  ~Args() {
    for (uint32_t i = 0; i < array_.GetCount(); ++i)
      ReleaseScriptValue(static_cast<QEN_ScriptValue*>(array_.Get(static_cast<int32_t>(i))));
  }
  Args& Points(const std::vector<std::pair<float, float>>& points) {
    QEN_ScriptList* list = ScriptList_MakeValue(New());
    for (auto [x, y] : points) {
      QEN_ScriptList* item = ScriptList_AddList(list, nullptr);
      ScriptList_AddFloat(x, item, nullptr);
      ScriptList_AddFloat(y, item, nullptr);
    }
    return *this;
  }
  Args& Handle(uint32_t h) {
    New()->SetPointer(nullptr, h, QEN_String());
    return *this;
  }
  Args& Float(float x) {
    New()->SetFloat(x);
    return *this;
  }
  Args& UInt(uint32_t n) {
    New()->SetUInt(n);
    return *this;
  }
  QEN_Array* operator&() { return &array_; }

 private:
  QEN_ScriptValue* New() {
    auto* v = new QEN_ScriptValue();
    array_.Push(v);
    return v;
  }
  QEN_Array array_;
};

uint32_t NewSpline(const std::vector<std::pair<float, float>>& points) {
  Args args;
  args.Points(points);
  QEN_ScriptValue* made = sg::Spline_New(&args, nullptr);
  uint32_t h = made ? made->GetPointerHandle() : 0;
  ReleaseScriptValue(made);
  return h;
}

void DeleteSpline(uint32_t h) {
  Args args;
  args.Handle(h);
  sg::Spline_Delete(&args, nullptr);
}

std::vector<Line> Draw(uint32_t spline, float x, float y, float sx, float sy, uint32_t colour) {
  Recorder recorder;
  Args args;
  args.Handle(spline).Float(x).Float(y).Float(sx).Float(sy).UInt(colour);
  EXPECT_EQ(sg::Spline_Draw(&args, nullptr), nullptr);
  return recorder.lines;
}

// One strip: each line starts where the last ended, every end is a whole pixel.
void ExpectStrip(const std::vector<Line>& lines, float x0, float y0, float x1, float y1, uint32_t colour) {
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().x0, x0);
  EXPECT_EQ(lines.front().y0, y0);
  EXPECT_EQ(lines.back().x1, x1);
  EXPECT_EQ(lines.back().y1, y1);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].colour, colour);
    EXPECT_EQ(lines[i].x1, std::trunc(lines[i].x1));
    EXPECT_EQ(lines[i].y1, std::trunc(lines[i].y1));
    if (i > 0) {
      EXPECT_EQ(lines[i].x0, lines[i - 1].x1);
      EXPECT_EQ(lines[i].y0, lines[i - 1].y1);
    }
  }
}

TEST(SplineDraw, EachSpanInTheStepsItsSizeGives) {
  struct Case {
    std::vector<std::pair<float, float>> points;
    size_t lines;
  };
  const Case cases[] = {
      {{{0, 0}, {100, 0}}, 100},             // by its width
      {{{0, 0}, {0, 100}}, 10},              // a tenth of its height
      {{{0, 0}, {40, 40}}, 4},               // height not smaller than width
      {{{0, 0}, {40, 39}}, 40},              // height smaller
      {{{0, 0}, {3, 5}}, 1},                 // at least one step
      {{{0, 0}, {100, 0}, {100, 50}}, 105},  // 100 + 5
      {{{10, 10}, {10, 10}}, 1},             // a span of no size
  };
  for (const Case& c : cases) {
    uint32_t s = NewSpline(c.points);
    ASSERT_NE(s, 0u);
    std::vector<Line> lines = Draw(s, 0, 0, 1, 1, 0xFF00FF00u);
    EXPECT_EQ(lines.size(), c.lines) << c.points.size() << " points ending at " << c.points.back().first;
    ExpectStrip(lines, c.points.front().first, c.points.front().second, c.points.back().first,
                c.points.back().second, 0xFF00FF00u);
    DeleteSpline(s);
  }
}

TEST(SplineDraw, PlacedByScaleAndOffset) {
  uint32_t s = NewSpline({{0, 0}, {100, 0}, {100, 50}});
  std::vector<Line> lines = Draw(s, 10, 20, 2, 3, 0x80FFFFFFu);
  EXPECT_EQ(lines.size(), 105u);
  ExpectStrip(lines, 10, 20, 210, 170, 0x80FFFFFFu);
  // The first span ends at the second point, placed the same way.
  EXPECT_EQ(lines[99].x1, 210);
  EXPECT_EQ(lines[99].y1, 20);
  DeleteSpline(s);
}

TEST(SplineDraw, DeadOrOtherHandlesDrawNothing) {
  uint32_t s = NewSpline({{0, 0}, {100, 0}});
  QEN_Array none;
  QEN_ScriptValue* graph = sg::Dijkstra_New(&none, nullptr);
  uint32_t g = graph->GetPointerHandle();
  ReleaseScriptValue(graph);
  EXPECT_TRUE(Draw(g, 0, 0, 1, 1, 0).empty());
  EXPECT_TRUE(Draw(0, 0, 0, 1, 1, 0).empty());
  DeleteSpline(s);
  EXPECT_TRUE(Draw(s, 0, 0, 1, 1, 0).empty());
  Args del;
  del.Handle(g);
  sg::Dijkstra_Delete(&del, nullptr);
}

}  // namespace

// With no line sink installed the spline goes to the current renderer: on the
// reference device the strip lands on the back buffer's pixels.
class SplinePixels : public rtest::RenderFixture {};

TEST_F(SplinePixels, WithoutASinkTheStripReachesTheBackBuffer) {
  ASSERT_EQ(GetLineSink(), nullptr);
  ASSERT_EQ(Render::Current(), &render);
  uint32_t s = NewSpline({{8, 20}, {32, 20}, {56, 20}});
  ASSERT_NE(s, 0u);
  ASSERT_TRUE(render.BeginScene());
  Args args;
  args.Handle(s).Float(0).Float(4).Float(1).Float(1).UInt(0xFFFFFFFFu);  // moved down by 4
  EXPECT_EQ(sg::Spline_Draw(&args, nullptr), nullptr);
  render.EndScene(true, true, true);
  std::vector<uint32_t> pixels = Pixels();
  auto at = [&](int x, int y) { return pixels.at(static_cast<size_t>(y) * rtest::kWidth + x); };
  int lit = 0;
  for (int x = 10; x < 54; ++x) lit += at(x, 24) == 0xffffffu;
  EXPECT_EQ(lit, 44) << "the row the spline runs along";
  for (int y : {20, 22, 26}) {
    for (int x = 0; x < rtest::kWidth; ++x) EXPECT_EQ(at(x, y), rtest::kBackground & 0xffffffu) << x << "," << y;
  }
  EXPECT_EQ(at(2, 24), rtest::kBackground & 0xffffffu) << "left of the first point";
  EXPECT_EQ(at(60, 24), rtest::kBackground & 0xffffffu) << "right of the last point";
  DeleteSpline(s);
}
