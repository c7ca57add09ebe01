// Render states of the rasterizer and the texture stages that change what a
// draw covers or samples: point and wireframe fill, depth bias and its
// slope-scaled part on each depth format, projected and generated texture
// coordinates, and the capability bits that claim them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gfx/vertex_pipeline.h"
#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;
using gfxt::TLVertex;

constexpr uint32_t kRW = 32, kRH = 32;

std::unique_ptr<gfxt::Fixture> DiffuseDevice(uint32_t w = kRW, uint32_t h = kRH, bool depth = false) {
  auto f = gfxt::MakeDevice(w, h, depth);
  Device& d = *f->device;
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
  d.SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssAlphaArg1, kTaDiffuse);
  d.Clear(kClearTarget | (depth ? kClearZBuffer : 0u), 0xff000000, 1.0f, 0);
  return f;
}

// A triangle with three colours, corners off the pixel grid, clockwise on
// the screen.
const TLVertex kTriangle[] = {{3.3f, 2.7f, 0.2f, 1, 0xffff0000, 0, 0},
                              {28.6f, 9.2f, 0.4f, 1, 0xff00ff00, 0, 0},
                              {9.1f, 27.4f, 0.6f, 1, 0xff0000ff, 0, 0}};

std::vector<uint32_t> Frame(Device& d) { return gfxt::ReadBackBuffer(d); }

}  // namespace

// Wireframe draws each triangle's edges as the line primitive would, last
// pixel rule included, and leaves the inside alone; point fill draws its
// vertices as the point primitive would.
TEST(GfxFillMode, EdgesAndVerticesDrawAsLinesAndPoints) {
  for (uint32_t lastPixel : {1u, 0u}) {
    for (uint32_t fill : {static_cast<uint32_t>(kFillWireframe), static_cast<uint32_t>(kFillPoint)}) {
      auto filled = DiffuseDevice(), primitives = DiffuseDevice();
      for (auto* f : {&filled, &primitives}) (*f)->device->SetRenderState(kRsLastPixel, lastPixel);
      filled->device->SetRenderState(kRsFillMode, fill);
      ASSERT_EQ(filled->device->DrawPrimitiveUP(kPrimTriangleList, 1, kTriangle, sizeof(TLVertex)), Result::Ok);
      if (fill == kFillWireframe) {
        const TLVertex edges[] = {kTriangle[0], kTriangle[1], kTriangle[1], kTriangle[2], kTriangle[2], kTriangle[0]};
        primitives->device->DrawPrimitiveUP(kPrimLineList, 3, edges, sizeof(TLVertex));
      } else {
        primitives->device->DrawPrimitiveUP(kPrimPointList, 3, kTriangle, sizeof(TLVertex));
      }
      auto a = Frame(*filled->device), b = Frame(*primitives->device);
      EXPECT_EQ(a, b) << "fill " << fill << " last pixel " << lastPixel;
      EXPECT_EQ(gfxt::Pixel(a, kRW, 13, 13), 0xff000000u) << "the inside stays empty";
      int lit = 0;
      for (uint32_t p : a) lit += p != 0xff000000u;
      EXPECT_GT(lit, fill == kFillWireframe ? 40 : 2);
    }
  }
  // The solid fill covers the inside.
  auto solid = DiffuseDevice();
  solid->device->DrawPrimitiveUP(kPrimTriangleList, 1, kTriangle, sizeof(TLVertex));
  EXPECT_NE(gfxt::Pixel(Frame(*solid->device), kRW, 13, 13), 0xff000000u);
}

// The cull mode removes a triangle before its edges or vertices are drawn.
TEST(GfxFillMode, CullingComesFirst) {
  const TLVertex counter[] = {kTriangle[0], kTriangle[2], kTriangle[1]};
  struct Case {
    uint32_t cull;
    bool clockwiseDrawn, counterDrawn;
  };
  for (const Case c : {Case{kCullNone, true, true}, Case{kCullCw, false, true}, Case{kCullCcw, true, false}}) {
    for (uint32_t fill : {static_cast<uint32_t>(kFillWireframe), static_cast<uint32_t>(kFillPoint)}) {
      for (bool clockwise : {true, false}) {
        auto f = DiffuseDevice();
        Device& d = *f->device;
        d.SetRenderState(kRsFillMode, fill);
        d.SetRenderState(kRsCullMode, c.cull);
        d.DrawPrimitiveUP(kPrimTriangleList, 1, clockwise ? kTriangle : counter, sizeof(TLVertex));
        int lit = 0;
        for (uint32_t p : Frame(d)) lit += p != 0xff000000u;
        EXPECT_EQ(lit > 0, clockwise ? c.clockwiseDrawn : c.counterDrawn)
            << "cull " << c.cull << " fill " << fill << " clockwise " << clockwise;
      }
    }
  }
}

// Flat shading colours every edge pixel from the triangle's first vertex.
TEST(GfxFillMode, FlatWireframeTakesTheFirstVertex) {
  auto f = DiffuseDevice();
  Device& d = *f->device;
  d.SetRenderState(kRsFillMode, kFillWireframe);
  d.SetRenderState(kRsShadeMode, kShadeFlat);
  d.DrawPrimitiveUP(kPrimTriangleList, 1, kTriangle, sizeof(TLVertex));
  int lit = 0;
  for (uint32_t p : Frame(d)) {
    if (p == 0xff000000u) continue;
    ++lit;
    EXPECT_EQ(p, 0xffff0000u);
  }
  EXPECT_GT(lit, 40);
}

// A decal drawn over its plane at the same depth shows only when its bias
// brings it in front. The bias is in depth units, whatever the format: one
// too small for a 16-bit step still counts on 24 bits.
TEST(GfxDepthBias, ACoplanarDecalShowsByItsBiasOnEveryFormat) {
  struct Case {
    uint32_t format, zfunc;
    float bias;
    bool shows;
    bool flatOnly;  // a bias within one step rounds either way on a slope
  };
  const Case cases[] = {
      {kFmtD24S8, kCmpLess, 0.0f, false, false},
      {kFmtD24S8, kCmpLess, -1.0f / 2048, true, false},
      {kFmtD24S8, kCmpLessEqual, 1.0f / 2048, false, false},
      {kFmtD24S8, kCmpLessEqual, 0.0f, true, false},
      {kFmtD24S8, kCmpLess, -4.0e-6f, true, false},
      {kFmtD16, kCmpLess, 0.0f, false, false},
      {kFmtD16, kCmpLess, -1.0f / 2048, true, false},
      {kFmtD16, kCmpLessEqual, 1.0f / 2048, false, false},
      {kFmtD16, kCmpLessEqual, 0.0f, true, false},
      {kFmtD16, kCmpLess, -4.0e-6f, false, true},
  };
  for (bool sloped : {false, true}) {
    for (const Case& c : cases) {
      if (sloped && c.flatOnly) continue;
      auto f = DiffuseDevice();
      Device& d = *f->device;
      Ref<Surface> depth;
      ASSERT_EQ(d.CreateDepthStencilSurface(kRW, kRH, c.format, 0, 0, false, &depth), Result::Ok);
      ASSERT_EQ(d.SetDepthStencilSurface(depth.get()), Result::Ok);
      d.SetRenderState(kRsZEnable, 1);
      d.Clear(kClearZBuffer, 0, 1.0f, 0);
      d.SetRenderState(kRsZFunc, c.zfunc);
      // The flat plane takes the 8-bit path, the sloped one the float spans.
      // At 0.4 a 16-bit depth sits on a whole step.
      auto plane = gfxt::Quad(0, 0, kRW, kRH, 0xffff0000, 0.4f);
      if (sloped) plane[2].z = plane[3].z = 0.25f;
      d.DrawPrimitiveUP(kPrimTriangleStrip, 2, plane.data(), sizeof(TLVertex));
      for (TLVertex& v : plane) v.color = 0xff00ff00;
      d.SetRenderState(kRsDepthBias, FloatState(c.bias));
      d.DrawPrimitiveUP(kPrimTriangleStrip, 2, plane.data(), sizeof(TLVertex));
      auto px = Frame(d);
      for (uint32_t x : {2u, 16u, 29u})
        EXPECT_EQ(gfxt::Pixel(px, kRW, x, 11), c.shows ? 0xff00ff00u : 0xffff0000u)
            << "format " << c.format << " func " << c.zfunc << " bias " << c.bias << " sloped " << sloped << " x " << x;
    }
  }
}

// The slope-scaled part adds the scale times the larger of the depth's
// changes per pixel across and down, to lines and points at none.
TEST(GfxDepthBias, SlopeScaleFollowsTheSteepestChange) {
  struct Case {
    bool across;  // depth changes along x, else along y
    float scale, constant;
  };
  for (const Case c :
       {Case{true, 2.0f, 0.0f}, Case{false, 2.0f, 0.0f}, Case{true, -3.0f, 0.125f}, Case{false, 0.5f, -0.0625f}}) {
    uint32_t cells[2][kRW * kRH];
    for (int biased = 0; biased < 2; ++biased) {
      auto f = DiffuseDevice(kRW, kRH, true);
      Device& d = *f->device;
      d.Clear(kClearZBuffer, 0, 1.0f, 0);
      d.SetRenderState(kRsZFunc, kCmpAlways);
      d.SetRenderState(kRsDepthBias, FloatState(biased ? c.constant : 0.0f));
      d.SetRenderState(kRsSlopeScaleDepthBias, FloatState(biased ? c.scale : 0.0f));
      // Depth from 0.4 to 0.6 over the 32 pixels: 1/160 a pixel.
      auto quad = gfxt::Quad(0, 0, kRW, kRH, 0xffffffff, 0.4f);
      const int deeper[2][2] = {{2, 3}, {0, 2}};  // the right corners, or the bottom ones
      for (int k : deeper[c.across ? 0 : 1]) quad[k].z = 0.6f;
      d.DrawPrimitiveUP(kPrimTriangleStrip, 2, quad.data(), sizeof(TLVertex));
      Ref<Surface> depth;
      ASSERT_EQ(d.GetDepthStencilSurface(&depth), Result::Ok);
      std::copy(depth->Depth(), depth->Depth() + kRW * kRH, cells[biased]);
    }
    const double steps = 16777215.0, shift = (c.constant + c.scale * (0.2 / 32)) * steps;
    for (uint32_t i = 0; i < kRW * kRH; ++i)
      ASSERT_NEAR(static_cast<double>(cells[1][i]) - static_cast<double>(cells[0][i]), shift, 3.0)
          << "scale " << c.scale << " across " << c.across << " cell " << i;
  }
  // Lines have no slope: only the constant part moves them.
  uint32_t line[2];
  for (int biased = 0; biased < 2; ++biased) {
    auto f = DiffuseDevice(kRW, kRH, true);
    Device& d = *f->device;
    d.Clear(kClearZBuffer, 0, 1.0f, 0);
    d.SetRenderState(kRsZFunc, kCmpAlways);
    d.SetRenderState(kRsSlopeScaleDepthBias, FloatState(biased ? 100.0f : 0.0f));
    d.SetRenderState(kRsDepthBias, FloatState(biased ? 0.25f : 0.0f));
    const TLVertex seg[] = {{1.0f, 4.0f, 0.1f, 1, 0xffffffff, 0, 0}, {20.0f, 4.0f, 0.5f, 1, 0xffffffff, 0, 0}};
    d.DrawPrimitiveUP(kPrimLineList, 1, seg, sizeof(TLVertex));
    Ref<Surface> depth;
    ASSERT_EQ(d.GetDepthStencilSurface(&depth), Result::Ok);
    line[biased] = depth->Depth()[4 * kRW + 10];
  }
  EXPECT_NEAR(static_cast<double>(line[1]) - line[0], 0.25 * 16777215.0, 3.0);
}

namespace {

// XYZRHW | DIFFUSE | TEX1 with a three-component set.
struct ProjVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v, q;
};
constexpr uint32_t kProjFvf = kFvfXyzRhw | kFvfDiffuse | (1u << kFvfTexCountShift) | (1u << 16);

}  // namespace

// Projected coordinates are divided per pixel: u = U / Q with U and Q
// interpolated. U runs 0 to 3 and Q 1 to 3 across 32 pixels, so u passes
// 0.5 a quarter of the way, at pixel 8; dividing at the vertices would
// put the edge halfway, not dividing at a sixth.
TEST(GfxTexCoords, ProjectedCoordinatesAreDividedPerPixel) {
  struct Case {
    uint32_t flags;
    uint32_t firstWhite;
  };
  for (const Case c : {Case{kTtfProjected | 3, 8}, Case{kTtfProjected, 8}, Case{0, 5}}) {
    auto f = gfxt::MakeDevice(kRW, 4);
    Device& d = *f->device;
    auto tex = gfxt::MakeTexture(d, 2, 1, {0xff000000, 0xffffffff});
    d.SetTexture(0, tex.get());
    d.SetSamplerState(0, kSampAddressU, kTaddClamp);
    d.SetSamplerState(0, kSampAddressV, kTaddClamp);
    d.SetTextureStageState(0, kTssTextureTransformFlags, c.flags);
    d.SetFVF(kProjFvf);
    const ProjVertex quad[] = {{-0.5f, 3.5f, 0, 1, 0xffffffff, 0, 0.5f, 1},
                               {-0.5f, -0.5f, 0, 1, 0xffffffff, 0, 0.5f, 1},
                               {31.5f, 3.5f, 0, 1, 0xffffffff, 3, 1.5f, 3},
                               {31.5f, -0.5f, 0, 1, 0xffffffff, 3, 1.5f, 3}};
    ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleStrip, 2, quad, sizeof(ProjVertex)), Result::Ok);
    auto px = Frame(d);
    for (uint32_t x = 0; x < kRW; ++x)
      ASSERT_EQ(gfxt::Pixel(px, kRW, x, 2), x < c.firstWhite ? 0xff000000u : 0xffffffffu)
          << "flags " << c.flags << " x " << x;
  }
}

namespace {

// XYZ | NORMAL | DIFFUSE | TEX1.
struct EyeVertex {
  float x, y, z, nx, ny, nz;
  uint32_t color;
  float u, v;
};
constexpr uint32_t kEyeFvf = kFvfXyz | kFvfNormal | kFvfDiffuse | (1u << kFvfTexCountShift);

uint32_t GridTexel(uint32_t x, uint32_t y) { return 0xff000000u | (x * 64u) << 16 | (y * 64u) << 8; }

}  // namespace

// Coordinates made from eye space: the normal or the position through the
// texture matrix, and the sphere map of the reflected view ray. The
// vertices' own coordinates read texel (0, 0), which no case expects.
TEST(GfxTexCoords, GeneratedFromEyeSpace) {
  const float h = 0.70710678f;
  struct Case {
    uint32_t tci;
    float nx, ny, nz;
    uint32_t px, py;  // pixel looked at
    uint32_t tx, ty;  // texel expected there
  };
  const Case cases[] = {
      {kTciCameraSpaceNormal, 0, 0, -1, 16, 16, 2, 2},
      {kTciCameraSpaceNormal, 0.6f, 0.8f, 0, 16, 16, 3, 0},
      {kTciCameraSpaceNormal, -0.8f, -0.6f, 0, 16, 16, 0, 3},
      // The position: the quad covers the viewport, so pixel (x, y) reads
      // texel (x / 8, y / 8).
      {kTciCameraSpacePosition, 0, 0, -1, 3, 29, 0, 3},
      {kTciCameraSpacePosition, 0, 0, -1, 20, 9, 2, 1},
      {kTciSphereMap, 0, 0, -1, 16, 16, 2, 2},
      {kTciSphereMap, 0, h, -h, 16, 16, 2, 0},
      {kTciSphereMap, h, 0, -h, 16, 16, 3, 2},
      {kTciSphereMap, 0, -h, -h, 16, 16, 2, 3},
  };
  for (const Case& c : cases) {
    auto f = gfxt::MakeDevice(kRW, kRH);
    Device& d = *f->device;
    std::vector<uint32_t> grid(16);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) grid[y * 4 + x] = GridTexel(x, y);
    auto tex = gfxt::MakeTexture(d, 4, 4, grid);
    d.SetTexture(0, tex.get());
    d.SetSamplerState(0, kSampAddressU, kTaddClamp);
    d.SetSamplerState(0, kSampAddressV, kTaddClamp);
    d.SetTextureStageState(0, kTssTexCoordIndex, c.tci);
    d.SetRenderState(kRsLocalViewer, 0);  // the view ray is (0, 0, 1) at every vertex
    if (c.tci != kTciSphereMap) {
      // (x, y) to (0.5 + x / 2, 0.5 - y / 2).
      const float m[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 1};
      d.SetTransform(kTsTexture0, m);
      d.SetTextureStageState(0, kTssTextureTransformFlags, 2);
    }
    d.SetFVF(kEyeFvf);
    const EyeVertex quad[] = {{-1, -1, 0.5f, c.nx, c.ny, c.nz, 0xffffffff, 0, 0},
                              {-1, 1, 0.5f, c.nx, c.ny, c.nz, 0xffffffff, 0, 0},
                              {1, -1, 0.5f, c.nx, c.ny, c.nz, 0xffffffff, 0, 0},
                              {1, 1, 0.5f, c.nx, c.ny, c.nz, 0xffffffff, 0, 0}};
    d.BeginScene();
    ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleStrip, 2, quad, sizeof(EyeVertex)), Result::Ok);
    d.EndScene();
    EXPECT_EQ(gfxt::Pixel(Frame(d), kRW, c.px, c.py), GridTexel(c.tx, c.ty))
        << "index " << std::hex << c.tci << std::dec << " normal " << c.nx << "," << c.ny << "," << c.nz;
  }
}

// The capabilities claim the states that take effect, so the renderer can
// rely on them, and nothing the device leaves undone.
TEST(GfxCaps, ClaimWhatTakesEffect) {
  System system;
  Caps caps;
  ASSERT_EQ(system.GetDeviceCaps(kDevHardware, &caps), Result::Ok);
  for (uint32_t op = kStencilKeep; op <= kStencilDecr; ++op) EXPECT_TRUE(caps.stencilCaps & StencilCap(op)) << op;
  EXPECT_TRUE(caps.stencilCaps & kStencilCapsTwoSided);
  for (uint32_t bit : {kRasterCapsFogVertex, kRasterCapsFogTable, kRasterCapsFogRange, kRasterCapsWFog,
                       kRasterCapsDepthBias, kRasterCapsSlopeScaleDepthBias})
    EXPECT_TRUE(caps.rasterCaps & bit) << std::hex << bit;
  EXPECT_TRUE(caps.textureCaps & kTextureCapsProjected);
  EXPECT_FALSE(caps.textureCaps & kTextureCapsPow2);
  EXPECT_TRUE(caps.vertexProcessingCaps & kVtxpCapsTexGen);
  EXPECT_TRUE(caps.vertexProcessingCaps & kVtxpCapsTexGenSphereMap);
  for (uint32_t op : {kTopModulate, kTopBlendTextureAlpha, kTopBlendCurrentAlpha, kTopLerp})
    EXPECT_TRUE(caps.textureOpCaps & TexOpCap(op)) << op;
  // Bump mapping, premultiplied and dot-product operations are not done.
  EXPECT_FALSE(caps.textureOpCaps & (kTexOpCapsBumpEnvMap | kTexOpCapsBumpEnvMapLuminance));
  for (uint32_t op : {15u, 17u, 24u, 25u}) EXPECT_FALSE(caps.textureOpCaps & TexOpCap(op)) << op;
}
