// The stencil test of the reference device: the comparison of the masked
// reference with the masked stencil value, the operations on a stencil
// failure, a depth failure and a pass under the write mask, the second set
// of operations for counter-clockwise triangles, and what the device claims.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;

constexpr uint32_t kSW = 16, kSH = 16;

struct StencilRig {
  std::unique_ptr<gfxt::Fixture> f;
  Device* d = nullptr;
};

// A device with a D24S8 surface, cleared to black, depth 0.5 and stencil
// `start`; the stencil test is on with the given comparison.
StencilRig Rig(uint32_t start, uint32_t func, uint32_t ref, uint32_t mask = 0xff, uint32_t writeMask = 0xff) {
  StencilRig rig;
  rig.f = gfxt::MakeDevice(kSW, kSH, true);
  rig.d = rig.f->device.get();
  Device& d = *rig.d;
  EXPECT_EQ(d.Clear(kClearTarget | kClearZBuffer | kClearStencil, 0xff000000, 0.5f, start), Result::Ok);
  d.SetRenderState(kRsStencilEnable, 1);
  d.SetRenderState(kRsStencilFunc, func);
  d.SetRenderState(kRsStencilRef, ref);
  d.SetRenderState(kRsStencilMask, mask);
  d.SetRenderState(kRsStencilWriteMask, writeMask);
  d.SetRenderState(kRsStencilFail, kStencilKeep);
  d.SetRenderState(kRsStencilZFail, kStencilKeep);
  d.SetRenderState(kRsStencilPass, kStencilKeep);
  d.SetRenderState(kRsZFunc, kCmpLess);
  return rig;
}

uint8_t StencilAt(Device& d, uint32_t x, uint32_t y) {
  Ref<Surface> depth;
  EXPECT_EQ(d.GetDepthStencilSurface(&depth), Result::Ok);
  return depth->Stencil()[y * depth->Width() + x];
}

void Quad(Device& d, float z, uint32_t color = 0xff00ff00) {
  d.BeginScene();
  gfxt::DrawQuad(d, 4, 4, 12, 12, color, z);
  d.EndScene();
}

}  // namespace

// The reference is compared with the stencil value, reference on the left,
// both through the mask.
TEST(GfxStencil, EveryComparisonOfTheMaskedReference) {
  struct Case {
    uint32_t func, ref, stored, mask;
    bool drawn;
  };
  const Case cases[] = {
      {kCmpNever, 5, 5, 0xff, false},
      {kCmpAlways, 9, 5, 0xff, true},
      {kCmpLess, 3, 5, 0xff, true},
      {kCmpLess, 5, 3, 0xff, false},
      {kCmpLess, 5, 5, 0xff, false},
      {kCmpEqual, 5, 5, 0xff, true},
      {kCmpEqual, 5, 6, 0xff, false},
      {kCmpLessEqual, 5, 5, 0xff, true},
      {kCmpLessEqual, 6, 5, 0xff, false},
      {kCmpGreater, 6, 5, 0xff, true},
      {kCmpGreater, 5, 6, 0xff, false},
      {kCmpNotEqual, 5, 6, 0xff, true},
      {kCmpNotEqual, 6, 6, 0xff, false},
      {kCmpGreaterEqual, 6, 6, 0xff, true},
      {kCmpGreaterEqual, 5, 6, 0xff, false},
      // The mask: only the low nibble is compared.
      {kCmpEqual, 0x15, 0xf5, 0x0f, true},
      {kCmpEqual, 0x15, 0xf5, 0xff, false},
      {kCmpLess, 0xf3, 0x04, 0x0f, true},
      {kCmpGreater, 0xf3, 0x04, 0x0f, false},
      // A reference beyond the stencil's eight bits keeps its low byte.
      {kCmpEqual, 0x105, 0x05, 0xffffffff, true},
  };
  for (const Case& c : cases) {
    StencilRig rig = Rig(c.stored, c.func, c.ref, c.mask);
    Quad(*rig.d, 0.1f);
    auto px = gfxt::ReadBackBuffer(*rig.d);
    EXPECT_EQ(gfxt::Pixel(px, kSW, 8, 8), c.drawn ? 0xff00ff00u : 0xff000000u)
        << "func " << c.func << " ref " << c.ref << " stored " << c.stored << " mask " << c.mask;
    EXPECT_EQ(gfxt::Pixel(px, kSW, 1, 1), 0xff000000u);
  }
}

// Each operation as the outcome of a pass, a stencil failure and a depth
// failure, with the others keeping the value; what it writes goes through
// the write mask. The pass and the stencil failure are also tried with the
// depth test off, where the stencil alone decides.
TEST(GfxStencil, EveryOperationOnEveryOutcomeUnderTheWriteMask) {
  struct Case {
    uint32_t op, start, writeMask, result;
  };
  const Case cases[] = {
      {kStencilKeep, 0x81, 0xff, 0x81},    {kStencilZero, 0x81, 0xff, 0x00},    {kStencilReplace, 0x81, 0xff, 0x3c},
      {kStencilIncrSat, 0x81, 0xff, 0x82}, {kStencilIncrSat, 0xff, 0xff, 0xff}, {kStencilDecrSat, 0x81, 0xff, 0x80},
      {kStencilDecrSat, 0x00, 0xff, 0x00}, {kStencilInvert, 0x81, 0xff, 0x7e},  {kStencilIncr, 0xff, 0xff, 0x00},
      {kStencilIncr, 0x81, 0xff, 0x82},    {kStencilDecr, 0x00, 0xff, 0xff},    {kStencilDecr, 0x81, 0xff, 0x80},
      {kStencilReplace, 0x81, 0x0f, 0x8c}, {kStencilInvert, 0x81, 0xf0, 0x71},  {kStencilZero, 0xff, 0x00, 0xff},
  };
  enum Outcome { kPass, kStencilFails, kDepthFails };
  for (const Case& c : cases) {
    for (Outcome outcome : {kPass, kStencilFails, kDepthFails}) {
      for (bool depthTest : {true, false}) {
        if (outcome == kDepthFails && !depthTest) continue;
        StencilRig rig = Rig(c.start, outcome == kStencilFails ? kCmpNever : kCmpAlways, 0x3c, 0xff, c.writeMask);
        Device& d = *rig.d;
        d.SetRenderState(kRsZEnable, depthTest ? 1 : 0);
        const int state = outcome == kPass           ? kRsStencilPass
                          : outcome == kStencilFails ? kRsStencilFail
                                                     : kRsStencilZFail;
        d.SetRenderState(state, c.op);
        Quad(d, outcome == kDepthFails ? 0.9f : 0.1f);
        EXPECT_EQ(StencilAt(d, 8, 8), c.result)
            << "op " << c.op << " start " << c.start << " outcome " << outcome << " depth test " << depthTest;
        EXPECT_EQ(StencilAt(d, 2, 2), c.start) << "outside the quad";
        auto px = gfxt::ReadBackBuffer(d);
        EXPECT_EQ(gfxt::Pixel(px, kSW, 8, 8), outcome == kPass ? 0xff00ff00u : 0xff000000u);
      }
    }
  }
}

// Pixels the alpha test drops never reach the stencil test.
TEST(GfxStencil, AlphaTestedPixelsLeaveTheStencil) {
  StencilRig rig = Rig(7, kCmpAlways, 0);
  Device& d = *rig.d;
  d.SetRenderState(kRsStencilPass, kStencilIncr);
  d.SetRenderState(kRsStencilFail, kStencilIncr);
  d.SetRenderState(kRsStencilZFail, kStencilIncr);
  d.SetRenderState(kRsAlphaTestEnable, 1);
  d.SetRenderState(kRsAlphaFunc, kCmpGreaterEqual);
  d.SetRenderState(kRsAlphaRef, 0x80);
  d.SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssAlphaArg1, kTaDiffuse);
  Quad(d, 0.1f, 0x40ffffff);
  EXPECT_EQ(StencilAt(d, 8, 8), 7);
  Quad(d, 0.1f, 0xc0ffffff);
  EXPECT_EQ(StencilAt(d, 8, 8), 8);
}

// Two-sided: counter-clockwise triangles take the second set of operations
// and comparison; with the mode off they take the first.
TEST(GfxStencil, CounterClockwiseTrianglesTakeTheSecondSetWhenTwoSided) {
  // One clockwise triangle over the left half, one counter-clockwise over
  // the right half, in one draw.
  const gfxt::TLVertex tris[] = {
      {-0.5f, -0.5f, 0.1f, 1, 0xffffffff, 0, 0}, {7.5f, -0.5f, 0.1f, 1, 0xffffffff, 0, 0},
      {-0.5f, 15.5f, 0.1f, 1, 0xffffffff, 0, 0},  // clockwise on the screen
      {15.5f, -0.5f, 0.1f, 1, 0xffffffff, 0, 0}, {8.5f, -0.5f, 0.1f, 1, 0xffffffff, 0, 0},
      {15.5f, 15.5f, 0.1f, 1, 0xffffffff, 0, 0},  // counter-clockwise
  };
  struct Case {
    bool twoSided;
    uint8_t left, right;
  };
  for (const Case c : {Case{true, 11, 9}, Case{false, 11, 11}}) {
    StencilRig rig = Rig(10, kCmpAlways, 0x42);
    Device& d = *rig.d;
    d.SetRenderState(kRsZEnable, 0);  // the stencil alone decides, draw after draw
    d.SetRenderState(kRsTwoSidedStencilMode, c.twoSided ? 1 : 0);
    d.SetRenderState(kRsStencilPass, kStencilIncr);
    d.SetRenderState(kRsCcwStencilFunc, kCmpAlways);
    d.SetRenderState(kRsCcwStencilPass, kStencilDecr);
    d.SetRenderState(kRsCcwStencilFail, kStencilReplace);
    d.BeginScene();
    ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleList, 2, tris, sizeof(gfxt::TLVertex)), Result::Ok);
    d.EndScene();
    EXPECT_EQ(StencilAt(d, 1, 2), c.left) << "two-sided " << c.twoSided;
    EXPECT_EQ(StencilAt(d, 14, 2), c.right) << "two-sided " << c.twoSided;
    // The counter-clockwise comparison is its own too.
    d.SetRenderState(kRsCcwStencilFunc, kCmpNever);
    d.BeginScene();
    ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleList, 2, tris, sizeof(gfxt::TLVertex)), Result::Ok);
    d.EndScene();
    EXPECT_EQ(StencilAt(d, 1, 2), c.left + 1) << "two-sided " << c.twoSided;
    EXPECT_EQ(StencilAt(d, 14, 2), c.twoSided ? 0x42 : c.right + 1) << "two-sided " << c.twoSided;
  }
}

// Without stencil bits the test is off: everything passes and nothing is
// kept, and clearing a stencil is refused.
TEST(GfxStencil, ADepthFormatWithoutStencilPassesEverything) {
  auto f = gfxt::MakeDevice(kSW, kSH);
  Device& d = *f->device;
  Ref<Surface> d16;
  ASSERT_EQ(d.CreateDepthStencilSurface(kSW, kSH, kFmtD16, 0, 0, false, &d16), Result::Ok);
  ASSERT_EQ(d.SetDepthStencilSurface(d16.get()), Result::Ok);
  EXPECT_EQ(d.Clear(kClearStencil, 0, 1.0f, 3), Result::InvalidCall);
  d.Clear(kClearTarget | kClearZBuffer, 0xff000000, 1.0f, 0);
  d.SetRenderState(kRsStencilEnable, 1);
  d.SetRenderState(kRsStencilFunc, kCmpNever);
  Quad(d, 0.1f);
  EXPECT_EQ(gfxt::Pixel(gfxt::ReadBackBuffer(d), kSW, 8, 8), 0xff00ff00u);
}

// The stencil counts drawn layers: a clear from the threads' bands, sprite
// quads that the bands may draw after the call, then a read: the same as on
// one thread.
TEST(GfxStencil, LayersCountAlikeOnAnyThreadCount) {
  const uint32_t w = 160, h = 200;
  std::vector<uint8_t> stencil[2];
  std::vector<uint32_t> colour[2];
  for (int run = 0; run < 2; ++run) {
    auto f = gfxt::MakeDevice(w, h, true);
    Device& d = *f->device;
    d.SetRasterThreads(run == 0 ? 1 : 4);
    d.Clear(kClearTarget | kClearZBuffer | kClearStencil, 0xff000000, 1.0f, 0);
    d.SetRenderState(kRsStencilEnable, 1);
    d.SetRenderState(kRsStencilFunc, kCmpLess);  // drawn while the count is above 1
    d.SetRenderState(kRsStencilRef, 1);
    d.SetRenderState(kRsStencilPass, kStencilIncrSat);
    d.SetRenderState(kRsStencilFail, kStencilIncrSat);
    d.BeginScene();
    std::vector<gfxt::TLVertex> quads;
    for (int i = 0; i < 60; ++i) {
      const float x = static_cast<float>(4 + (i * 37) % 116), y = static_cast<float>(4 + (i * 53) % 146);
      auto q = gfxt::Quad(x, y, x + 40, y + 50, 0xff000000u | static_cast<uint32_t>(i * 4000));
      for (int k : {0, 1, 2, 2, 1, 3}) quads.push_back(q[k]);
    }
    ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleList, 120, quads.data(), sizeof(gfxt::TLVertex)), Result::Ok);
    d.EndScene();
    colour[run] = gfxt::ReadBackBuffer(d);
    Ref<Surface> ds;
    ASSERT_EQ(d.GetDepthStencilSurface(&ds), Result::Ok);
    stencil[run].assign(ds->Stencil(), ds->Stencil() + w * h);
  }
  EXPECT_EQ(colour[0], colour[1]);
  EXPECT_EQ(stencil[0], stencil[1]);
  EXPECT_EQ(stencil[0][0], 0);  // no quad reaches the corner
  EXPECT_GT(*std::max_element(stencil[0].begin(), stencil[0].end()), 2);
}
