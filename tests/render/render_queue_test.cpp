// The render-operation queue: record reservation and growth, the flush order of
// the three buffers, the transparent sort, the mid-pass 2-D flush and the
// colour-target filter. Water records (3-D) and text records (2-D) with
// recording stand-ins tell the order in which records ran.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/memory.h"
#include "render/render.h"
#include "render/drawables.h"
#include "tests/render/render_test_fixture.h"
#include "tests/support/test_support.h"

namespace {

using rtest::RenderFixture;

struct Journal {
  std::string order;
};

class RecordingWater : public DrawableWater {
 public:
  RecordingWater(Journal* j, char name) : journal(j), name(name) {}
  void DrawWaterSurface() override { journal->order += name; }
  Journal* journal;
  char name;
};

class RecordingFont : public RenderFontDrawer {
 public:
  explicit RecordingFont(Journal* j) : journal(j) {}
  int DrawText(const void* text, int length, bool, gfx::Rect* rect, uint32_t, uint32_t) override {
    journal->order.append(static_cast<const char*>(text), static_cast<size_t>(length));
    lastRect = *rect;
    return 1;
  }
  Journal* journal;
  gfx::Rect lastRect{};
};

class QueueTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    font.drawer = &drawer;
  }
  void Water(RecordingWater* w, bool transparent, int key = 0, float depth = 0.0f) {
    auto* r = Queue<RenderOpWaterDraw>(RENDEROP_WATERDRAW, transparent);
    ASSERT_NE(r, nullptr);
    r->prefix.sortKey = key;
    r->prefix.depth = depth;
    std::memcpy(r->world, Matrix::Identity().m, 64);
    std::memcpy(r->view, Matrix::Identity().m, 64);
    std::memcpy(r->projection, Matrix::Identity().m, 64);
    r->water = w;
  }
  void Text(const char* s) {
    auto* r = Queue<RenderOpText2D>(RENDEROP_TEXT2D);
    ASSERT_NE(r, nullptr);
    r->font = &font;
    r->length = static_cast<uint32_t>(std::strlen(s));
    std::memcpy(r->text, s, r->length);
    r->left = 2, r->top = 3, r->right = 12, r->bottom = 13;
  }

  Journal journal;
  RecordingFont drawer{&journal};
  QEN_RenderFont font;
};

TEST_F(QueueTest, FlushOrderIsOpaqueThenSortedTransparentThen2D) {
  RecordingWater a(&journal, 'a'), b(&journal, 'b'), k1(&journal, 'K'), near(&journal, 'n'), far(&journal, 'f');
  Text("1");
  Water(&k1, true, 1, 0.1f);
  Water(&a, false);
  Water(&near, true, 0, 0.1f);
  Text("2");
  Water(&far, true, 0, 0.9f);
  Water(&b, false);
  render.FlushOperations(true, true, true, false);
  EXPECT_EQ(journal.order, "abfnK12");
  for (int i = 0; i < RENDER_BUFFER_COUNT; ++i) EXPECT_EQ(render.OpBuffer(i).used, 0u);
  // Text maps its rectangle without touching the record: 2-D pixels minus a half.
  EXPECT_EQ(drawer.lastRect.left, 1);
  EXPECT_EQ(drawer.lastRect.bottom, 12);
}

TEST_F(QueueTest, StateRecordsSortAmongTransparentDraws) {
  RecordingWater neg(&journal, 'm'), pos(&journal, 'p');
  Water(&pos, true, 0, 0.5f);
  auto* blend = Queue<RenderOpBlendMode>(RENDEROP_BLENDMODE_TRANSPARENT);
  ASSERT_NE(blend, nullptr);
  blend->blendOp = gfx::kBlendOpAdd;
  blend->srcBlend = gfx::kBlendOne;
  blend->destBlend = gfx::kBlendZero;
  Water(&neg, true, 0, -0.5f);
  render.FlushOperations(true, true, false, false);
  EXPECT_EQ(journal.order, "pm");
  uint32_t v = 0;
  device().GetRenderState(gfx::kRsDestBlend, &v);
  EXPECT_EQ(v, gfx::kBlendZero);
}

TEST_F(QueueTest, TransparentBufferOnlyWhenAsked) {
  RecordingWater o(&journal, 'o'), t(&journal, 't');
  Water(&t, true);
  Water(&o, false);
  render.FlushOperations(true, false, false, false);  // opaque only: buffer 2 is neither drawn nor emptied
  EXPECT_EQ(journal.order, "o");
  EXPECT_NE(render.OpBuffer(RENDER_BUFFER_TRANSPARENT).used, 0u);
  render.FlushOperations(false, true, false, false);  // transparent: buffer 1 runs too (it is empty)
  EXPECT_EQ(journal.order, "ot");
  EXPECT_EQ(render.OpBuffer(RENDER_BUFFER_TRANSPARENT).used, 0u);
}

TEST_F(QueueTest, ClearDepthFlushesThe2DBufferMidPass) {
  RecordingWater a(&journal, 'a'), b(&journal, 'b');
  Water(&a, false);
  Text("x");
  ASSERT_NE(render.NewRenderOp(RENDEROP_CLEARDEPTH, false), nullptr);
  Water(&b, false);
  Text("y");
  uint64_t clears = Calls(gfx::Call::Clear);
  render.FlushOperations(true, true, true, false);
  // Every 2-D record in the buffer when the clear runs is drawn there.
  EXPECT_EQ(journal.order, "axyb");
  EXPECT_EQ(render.OpBuffer(RENDER_BUFFER_2D).used, 0u);
  EXPECT_EQ(Calls(gfx::Call::Clear), clears + 1);
}

TEST_F(QueueTest, KeptRecordsRunAgainTheSameWay) {
  Text("k");
  render.FlushOperations(false, false, true, true);
  gfx::Rect first = drawer.lastRect;
  render.FlushOperations(false, false, true, false);
  EXPECT_EQ(journal.order, "kk");
  EXPECT_EQ(drawer.lastRect.left, first.left);
  EXPECT_EQ(drawer.lastRect.top, first.top);
  render.FlushOperations(false, false, true, false);
  EXPECT_EQ(journal.order, "kk");
}

TEST_F(QueueTest, RecordsOfAnotherColourTargetAreSkipped) {
  QEN_RenderTarget* target = render.NewRenderTarget("rt", 16, 16, 0);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(render.SetRenderTarget(0, target));
  Text("t");
  RecordingWater w(&journal, 'w');
  Water(&w, false);
  ASSERT_TRUE(render.SetRenderTarget(0, nullptr));
  Text("b");
  // Executing a foreign record changes no device state at all.
  const RenderOpBuffer& buffer = render.OpBuffer(RENDER_BUFFER_2D);
  gfx::CallStats before = device().Stats();
  render.ExecuteRenderOp(reinterpret_cast<RenderOp*>(buffer.data));
  gfx::CallStats after = device().Stats();
  EXPECT_EQ(std::memcmp(before.calls, after.calls, sizeof before.calls), 0);
  render.FlushOperations(true, true, true, false);
  EXPECT_EQ(journal.order, "b");
  render.ReleaseResource(target);
}

TEST_F(QueueTest, MoreThanTenThousandTransparentRecordsAreAllDrawn) {
  RecordingWater w(&journal, '.');
  for (int i = 0; i < 10001; ++i) Water(&w, true, 0, static_cast<float>(i));
  render.FlushOperations(true, true, true, false);
  EXPECT_EQ(journal.order.size(), 10001u);
  EXPECT_EQ(render.Frame().LargestSort(), 10001);
}

TEST_F(QueueTest, EmptyFrameTouchesNothing) {
  render.SetDirty2D(false);
  gfx::CallStats before = device().Stats();
  render.FlushOperations(true, true, true, false);
  gfx::CallStats after = device().Stats();
  EXPECT_EQ(std::memcmp(before.calls, after.calls, sizeof before.calls), 0);
  EXPECT_FALSE(render.Dirty2D());
}

// An empty buffer takes one 8 KB step, then doubles whenever a record does
// not fit, so a frame of 40,000 records grows it a handful of times (steps
// of a fixed size grew it hundreds of times, copying it each time).
TEST_F(RenderFixture, BuffersGrowByDoublingAndKeepTheirRecords) {
  render.Shutdown();
  render.Queue().SetCapacity(RENDER_BUFFER_2D, 0);
  ASSERT_TRUE(render.InitDefaults(rtest::kWidth, rtest::kHeight, 32, 0, nullptr, 0, false, false));
  const RenderOpBuffer& b = render.OpBuffer(RENDER_BUFFER_2D);
  EXPECT_EQ(b.capacity, 0u);
  auto* first = Queue<RenderOpBox2D>(RENDEROP_BOX2D);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(b.allocated, 8192u);
  EXPECT_EQ(first->size, sizeof(RenderOpBox2D));
  EXPECT_EQ(first->size % 8, 0u);
  first->color1 = 0xdeadbeef;
  std::vector<uint32_t> sizes = {b.allocated};
  for (uint32_t i = 1; i < 40000; ++i) {
    const uint32_t before = b.used;
    auto* r = Queue<RenderOpBox2D>(RENDEROP_BOX2D);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(reinterpret_cast<uint8_t*>(r), b.data + before) << "record " << i;
    r->color1 = i;
    if (b.allocated != sizes.back()) sizes.push_back(b.allocated);
  }
  for (size_t k = 1; k < sizes.size(); ++k) EXPECT_EQ(sizes[k], 2 * sizes[k - 1]) << "growth " << k;
  EXPECT_LE(sizes.size(), 12u);
  EXPECT_GT(b.allocated, b.used);
  EXPECT_EQ(reinterpret_cast<RenderOpBox2D*>(b.data)->color1, 0xdeadbeefu);
  EXPECT_EQ(reinterpret_cast<RenderOpBox2D*>(b.data + b.used - sizeof(RenderOpBox2D))->color1, 39999u);
  const uint32_t used = b.used;
  render.DiscardOperations(false, false, true);
  EXPECT_EQ(b.used, 0u);
  EXPECT_EQ(b.peakUsed, used);
}

TEST_F(RenderFixture, NewRenderOpChoosesBuffersAndRefusesUnknownTypes) {
  for (uint32_t type : {11u, 19u, 35u, 1000u}) EXPECT_EQ(render.NewRenderOp(type, false), nullptr);
  struct Case {
    uint32_t type;
    bool transparent;
    int buffer;
  };
  const Case cases[] = {{RENDEROP_LINE2D, true, 0},  {RENDEROP_LINE3D, true, 1},   {RENDEROP_QUAD3D, false, 1},
                        {RENDEROP_QUAD3D, true, 2},  {RENDEROP_DEPTHTEST_2D, true, 0},
                        {RENDEROP_DEPTHTEST_TRANSPARENT, false, 2}, {RENDEROP_CLEARDEPTH, true, 1},
                        {RENDEROP_VIEWPORT, false, 1}, {RENDEROP_MESHDRAW, true, 2}};
  for (const Case& c : cases) {
    uint32_t before = render.OpBuffer(c.buffer).used;
    RenderOp* op = render.NewRenderOp(c.type, c.transparent);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->type, c.type);
    EXPECT_EQ(op->size, RenderOpSize(c.type));
    EXPECT_EQ(render.OpBuffer(c.buffer).used, before + op->size) << c.type;
  }
  kt::LogCapture log;
  EXPECT_EQ(render.NewBufferRP(3, 64), nullptr);
  EXPECT_TRUE(log.Contains("Render::NewBufferRP Type unknown"));
}

TEST(RenderQueueSort, CompareAlphaOps) {
  RenderOpMeshDraw a{}, b{};
  RenderOp* pa = &a;
  RenderOp* pb = &b;
  a.prefix = {1, 0.1f, 0};
  b.prefix = {0, 0.9f, 0};
  EXPECT_EQ(RenderQueue::CompareAlphaOps(&pa, &pb), 1);
  EXPECT_EQ(RenderQueue::CompareAlphaOps(&pb, &pa), -1);
  a.prefix = {0, 0.9f, 0};
  b.prefix = {0, 0.1f, 0};
  EXPECT_EQ(RenderQueue::CompareAlphaOps(&pa, &pb), -1);
  b.prefix.depth = 0.9f;
  EXPECT_EQ(RenderQueue::CompareAlphaOps(&pa, &pb), 0);
}

// An op-10 array that is never drawn (another target) is freed with its
// record: one made for its op, and one reserved as bytes and typed after,
// each in a frame of its own.
TEST_F(RenderFixture, DiscardedTriangleArraysAreFreed) {
  QEN_RenderTarget* target = render.NewRenderTarget("rt", 8, 8, 0);
  ASSERT_NE(target, nullptr);
  for (bool typedAfter : {false, true}) {
    render.SetRenderTarget(0, target);
    auto* r = typedAfter ? QueueIn<RenderOpTriangles2D>(RENDER_BUFFER_2D, RENDEROP_TRIANGLES2D)
                         : Queue<RenderOpTriangles2D>(RENDEROP_TRIANGLES2D);
    ASSERT_NE(r, nullptr);
    r->vertices = static_cast<RenderTriangleVertex2D*>(MemAlloc(3 * sizeof(RenderTriangleVertex2D)));
    r->triangleCount = 1;
    render.SetRenderTarget(0, nullptr);
    render.FlushOperations(true, true, true, false);  // LeakSanitizer reports the array otherwise
  }
  render.ReleaseResource(target);
}

}  // namespace
