// Drawing: raster rules, texturing, the stage cascade, tests and blending,
// with expected pixels worked out here from the rules themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;
using gfxt::Argb;
using gfxt::Ch;
using gfxt::DrawQuad;
using gfxt::LVertex;
using gfxt::MakeDevice;
using gfxt::Pixel;
using gfxt::TLVertex;

void SelectTexture(Device& d) {
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaTexture);
  d.SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssAlphaArg1, kTaTexture);
}

// Adds the vertex colour, alpha included, so overdraw shows as a larger sum.
void Additive(Device& d) {
  d.SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssAlphaArg1, kTaDiffuse);
  d.SetRenderState(kRsAlphaBlendEnable, 1);
  d.SetRenderState(kRsSrcBlend, kBlendOne);
  d.SetRenderState(kRsDestBlend, kBlendOne);
}

TEST(GfxRaster, QuadWithHalfPixelOffsetCoversExactlyItsPixels) {
  auto f = MakeDevice(10, 10);
  Device& d = *f->device;
  d.Clear(kClearTarget, 0xff000000, 1.0f, 0);
  d.BeginScene();
  DrawQuad(d, 2, 3, 6, 7, 0xffff0000);
  d.EndScene();
  auto px = gfxt::ReadBackBuffer(d);
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 10; ++x) {
      bool inside = x >= 2 && x < 6 && y >= 3 && y < 7;
      ASSERT_EQ(Pixel(px, 10, x, y), inside ? 0xffff0000u : 0xff000000u) << x << "," << y;
    }
  EXPECT_EQ(d.Stats().pixels, 16u);
  EXPECT_EQ(d.Stats().primitives, 2u);
}

TEST(GfxRaster, TopLeftRuleCoversSharedEdgesOnce) {
  // Edges through pixel centres: the diagonal of each quad, the edge between
  // the quads, and the outer edges. Added up, every pixel must be hit once.
  auto f = MakeDevice(20, 10);
  Device& d = *f->device;
  d.Clear(kClearTarget, 0x00000000, 1.0f, 0);
  Additive(d);
  const uint32_t c = 0x01010101;
  TLVertex v[] = {{0, 8, 0, 1, c, 0, 0}, {0, 0, 0, 1, c, 0, 0},  {8, 8, 0, 1, c, 0, 0},
                  {8, 0, 0, 1, c, 0, 0}, {16, 8, 0, 1, c, 0, 0}, {16, 0, 0, 1, c, 0, 0}};
  ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleStrip, 4, v, sizeof(TLVertex)), Result::Ok);
  auto px = gfxt::ReadBackBuffer(d);
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 20; ++x)
      ASSERT_EQ(Pixel(px, 20, x, y), (x < 16 && y < 8) ? c : 0u) << x << "," << y;
}

TEST(GfxRaster, StripsFansAndListsTileWithoutOverlap) {
  auto f = MakeDevice(8, 8);
  Device& d = *f->device;
  const uint32_t c = 0x01010101;
  // A fan round the centre (4, 4) of the square 0..8.
  TLVertex fan[] = {{4, 4, 0, 1, c, 0, 0}, {0, 0, 0, 1, c, 0, 0}, {8, 0, 0, 1, c, 0, 0},
                    {8, 8, 0, 1, c, 0, 0}, {0, 8, 0, 1, c, 0, 0}, {0, 0, 0, 1, c, 0, 0}};
  TLVertex list[] = {{0, 0, 0, 1, c, 0, 0}, {8, 0, 0, 1, c, 0, 0}, {0, 8, 0, 1, c, 0, 0},
                     {8, 0, 0, 1, c, 0, 0}, {8, 8, 0, 1, c, 0, 0}, {0, 8, 0, 1, c, 0, 0}};
  struct Case {
    int type;
    uint32_t count;
    const TLVertex* v;
  } cases[] = {{kPrimTriangleFan, 4, fan}, {kPrimTriangleList, 2, list}};
  for (const Case& k : cases) {
    d.Clear(kClearTarget, 0, 1.0f, 0);
    Additive(d);
    ASSERT_EQ(d.DrawPrimitiveUP(k.type, k.count, k.v, sizeof(TLVertex)), Result::Ok);
    auto px = gfxt::ReadBackBuffer(d);
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(px[i], c) << "type " << k.type << " pixel " << i;
  }
}

TEST(GfxRaster, TexelCentresCopyATextureOneToOne) {
  auto f = MakeDevice(4, 4);
  Device& d = *f->device;
  std::vector<uint32_t> texels(16);
  for (uint32_t i = 0; i < 16; ++i) texels[i] = 0xff000000u | (i * 0x0f0d0b);
  auto tex = gfxt::MakeTexture(d, 4, 4, texels);
  d.SetTexture(0, tex.get());
  SelectTexture(d);
  for (uint32_t filter : {kTexfPoint, kTexfLinear}) {
    d.SetSamplerState(0, kSampMagFilter, filter);
    d.SetSamplerState(0, kSampMinFilter, filter);
    d.Clear(kClearTarget, 0, 1.0f, 0);
    DrawQuad(d, 0, 0, 4, 4, 0xffffffff);
    EXPECT_EQ(gfxt::ReadBackBuffer(d), texels) << "filter " << filter;
  }
}

TEST(GfxRaster, AddressModes) {
  auto f = MakeDevice(12, 1);
  Device& d = *f->device;
  const std::vector<uint32_t> texels = {0xff000010, 0xff000020, 0xff000030, 0xff000040};
  auto tex = gfxt::MakeTexture(d, 4, 1, texels);
  d.SetTexture(0, tex.get());
  SelectTexture(d);
  d.SetSamplerState(0, kSampBorderColor, 0xffabcdef);
  // u runs from -1 to 2 over 12 pixels: pixel p samples texel p - 4.
  TLVertex v[] = {{-0.5f, 0.5f, 0, 1, 0, -1, 1}, {-0.5f, -0.5f, 0, 1, 0, -1, 0},
                  {11.5f, 0.5f, 0, 1, 0, 2, 1},  {11.5f, -0.5f, 0, 1, 0, 2, 0}};
  auto wrap = [](int i) { return ((i % 4) + 4) % 4; };
  auto mirror = [](int i) {
    int m = ((i % 8) + 8) % 8;
    return m < 4 ? m : 7 - m;
  };
  auto clamp = [](int i) { return i < 0 ? 0 : (i > 3 ? 3 : i); };
  struct Case {
    uint32_t mode;
    int (*index)(int);
  } cases[] = {{kTaddWrap, wrap}, {kTaddMirror, mirror}, {kTaddClamp, clamp}, {kTaddBorder, nullptr}};
  for (const Case& c : cases) {
    d.SetSamplerState(0, kSampAddressU, c.mode);
    ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(TLVertex)), Result::Ok);
    auto px = gfxt::ReadBackBuffer(d);
    for (int p = 0; p < 12; ++p) {
      int i = p - 4;
      uint32_t expected = c.index ? texels[c.index(i)] : (i >= 0 && i < 4 ? texels[i] : 0xffabcdefu);
      EXPECT_EQ(px[p], expected) << "mode " << c.mode << " pixel " << p;
    }
  }
}

TEST(GfxRaster, LinearFilterWeighsNeighbouringTexels) {
  auto f = MakeDevice(4, 1);
  Device& d = *f->device;
  auto tex = gfxt::MakeTexture(d, 2, 1, {0xff000000, 0xffffffff});
  d.SetTexture(0, tex.get());
  SelectTexture(d);
  d.SetSamplerState(0, kSampAddressU, kTaddClamp);
  d.SetSamplerState(0, kSampMagFilter, kTexfLinear);
  d.SetSamplerState(0, kSampMinFilter, kTexfLinear);
  DrawQuad(d, 0, 0, 4, 1, 0xffffffff);
  // Pixel p sits at texel coordinate p / 2 - 0.25: weights 0, 0.25, 0.75, 1 of white.
  auto px = gfxt::ReadBackBuffer(d);
  const uint32_t grey[] = {0, 64, 191, 255};
  for (int p = 0; p < 4; ++p) EXPECT_EQ(px[p], 0xff000000u | grey[p] * 0x010101u) << p;
}

TEST(GfxRaster, StageOperationsOnDiffuseAndTexture) {
  auto f = MakeDevice(2, 2);
  Device& d = *f->device;
  const uint32_t texel = 0xc0806040, diffuse = 0x80ff8020;
  auto tex = gfxt::MakeTexture(d, 1, 1, {texel});
  d.SetTexture(0, tex.get());
  struct Case {
    uint32_t op;
    uint32_t arg1, arg2;
    uint32_t aop;
  } cases[] = {{kTopModulate, kTaTexture, kTaDiffuse, kTopModulate},
               {kTopSelectArg1, kTaDiffuse, kTaTexture, kTopSelectArg1},
               {kTopSelectArg1, kTaTexture, kTaDiffuse, kTopSelectArg1},
               {kTopAdd, kTaDiffuse, kTaTexture, kTopModulate},
               {kTopSubtract, kTaDiffuse, kTaTexture, kTopSelectArg1},
               {kTopBlendTextureAlpha, kTaTexture, kTaDiffuse, kTopSelectArg1},
               {kTopModulate, kTaDiffuse, kTaTFactor, kTopModulate}};
  d.SetRenderState(kRsTextureFactor, 0x40102030);
  auto arg = [&](uint32_t a, int shift) { return Ch(a == kTaTexture ? texel : a == kTaDiffuse ? diffuse : 0x40102030u, shift); };
  for (const Case& c : cases) {
    d.SetTextureStageState(0, kTssColorOp, c.op);
    d.SetTextureStageState(0, kTssColorArg1, c.arg1);
    d.SetTextureStageState(0, kTssColorArg2, c.arg2);
    d.SetTextureStageState(0, kTssAlphaOp, c.aop);
    d.SetTextureStageState(0, kTssAlphaArg1, c.arg1);
    d.SetTextureStageState(0, kTssAlphaArg2, c.arg2);
    DrawQuad(d, 0, 0, 2, 2, diffuse);
    float ch[4];
    for (int i = 0; i < 4; ++i) {
      int shift = 24 - 8 * i;  // a, r, g, b
      float a1 = arg(c.arg1, shift), a2 = arg(c.arg2, shift);
      uint32_t op = i == 0 ? c.aop : c.op;
      switch (op) {
        case kTopModulate: ch[i] = a1 * a2; break;
        case kTopSelectArg1: ch[i] = a1; break;
        case kTopAdd: ch[i] = a1 + a2; break;
        case kTopSubtract: ch[i] = a1 - a2; break;
        case kTopBlendTextureAlpha: {
          float ta = Ch(texel, 24);
          ch[i] = a1 * ta + a2 * (1.0f - ta);
          break;
        }
      }
    }
    uint32_t expected = Argb(ch[0], ch[1], ch[2], ch[3]);
    EXPECT_EQ(Pixel(gfxt::ReadBackBuffer(d), 2, 1, 1), expected) << "op " << c.op;
  }
}

TEST(GfxRaster, StageWithoutTextureReadsWhite) {
  auto f = MakeDevice(2, 2);
  Device& d = *f->device;
  d.SetTexture(0, nullptr);  // stage 0 stays MODULATE(TEXTURE, CURRENT)
  DrawQuad(d, 0, 0, 2, 2, 0x80123456);
  EXPECT_EQ(gfxt::ReadBackBuffer(d)[0], 0xff123456u);  // the default alpha op selects the texture: white
}

TEST(GfxRaster, TwoStagesCascade) {
  auto f = MakeDevice(2, 2);
  Device& d = *f->device;
  auto t0 = gfxt::MakeTexture(d, 1, 1, {0xff804020});
  auto t1 = gfxt::MakeTexture(d, 1, 1, {0xff102030});
  d.SetTexture(0, t0.get());
  d.SetTexture(1, t1.get());
  d.SetTextureStageState(0, kTssColorOp, kTopModulate);
  d.SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
  d.SetTextureStageState(0, kTssColorArg2, kTaTexture);
  d.SetTextureStageState(1, kTssColorOp, kTopAdd);
  d.SetTextureStageState(1, kTssColorArg1, kTaTexture);
  d.SetTextureStageState(1, kTssColorArg2, kTaCurrent);
  d.SetTextureStageState(1, kTssAlphaOp, kTopSelectArg1);
  d.SetTextureStageState(1, kTssAlphaArg1, kTaCurrent);
  d.SetTextureStageState(1, kTssTexCoordIndex, 0);
  DrawQuad(d, 0, 0, 2, 2, 0xffffffff);
  EXPECT_EQ(gfxt::ReadBackBuffer(d)[0], 0xff906050u);
}

TEST(GfxRaster, AlphaTestDiscardsBelowTheReference) {
  auto f = MakeDevice(4, 1);
  Device& d = *f->device;
  d.Clear(kClearTarget, 0xff000000, 1.0f, 0);
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
  d.SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssAlphaArg1, kTaDiffuse);
  d.SetRenderState(kRsAlphaTestEnable, 1);
  d.SetRenderState(kRsAlphaRef, 0x80);
  d.SetRenderState(kRsAlphaFunc, kCmpGreaterEqual);
  DrawQuad(d, 0, 0, 1, 1, 0x7fff0000);
  DrawQuad(d, 1, 0, 2, 1, 0x80ff0000);
  d.SetRenderState(kRsAlphaFunc, kCmpLess);
  DrawQuad(d, 2, 0, 3, 1, 0x7f00ff00);
  DrawQuad(d, 3, 0, 4, 1, 0x8000ff00);
  auto px = gfxt::ReadBackBuffer(d);
  EXPECT_EQ(px[0], 0xff000000u);
  EXPECT_EQ(px[1], 0x80ff0000u);
  EXPECT_EQ(px[2], 0x7f00ff00u);
  EXPECT_EQ(px[3], 0xff000000u);
}

TEST(GfxRaster, BlendFactorsAndOperations) {
  auto f = MakeDevice(1, 1);
  Device& d = *f->device;
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
  d.SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssAlphaArg1, kTaDiffuse);
  const uint32_t src = 0x60c08020, dst = 0x40204080, factor = 0x30506070;
  d.SetRenderState(kRsBlendFactor, factor);
  struct Case {
    uint32_t sf, df, op;
  } cases[] = {{kBlendSrcAlpha, kBlendInvSrcAlpha, kBlendOpAdd},   {kBlendOne, kBlendOne, kBlendOpAdd},
               {kBlendDestColor, kBlendZero, kBlendOpAdd},         {kBlendOne, kBlendOne, kBlendOpRevSubtract},
               {kBlendOne, kBlendOne, kBlendOpSubtract},           {kBlendOne, kBlendOne, kBlendOpMin},
               {kBlendZero, kBlendZero, kBlendOpMax},              {kBlendDestAlpha, kBlendInvDestAlpha, kBlendOpAdd},
               {kBlendSrcAlphaSat, kBlendOne, kBlendOpAdd},        {kBlendBlendFactor, kBlendInvBlendFactor, kBlendOpAdd},
               {kBlendInvSrcColor, kBlendSrcColor, kBlendOpAdd},   {kBlendBothSrcAlpha, kBlendOne, kBlendOpAdd},
               {kBlendBothInvSrcAlpha, kBlendZero, kBlendOpAdd},   {kBlendInvDestColor, kBlendDestAlpha, kBlendOpAdd}};
  for (const Case& c : cases) {
    d.SetRenderState(kRsAlphaBlendEnable, 0);
    DrawQuad(d, 0, 0, 1, 1, dst);
    d.SetRenderState(kRsAlphaBlendEnable, 1);
    d.SetRenderState(kRsSrcBlend, c.sf);
    d.SetRenderState(kRsDestBlend, c.df);
    d.SetRenderState(kRsBlendOp, c.op);
    DrawQuad(d, 0, 0, 1, 1, src);
    float s[4], t[4], k[4], out[4];
    for (int i = 0; i < 4; ++i) {
      s[i] = Ch(src, 24 - 8 * i);
      t[i] = Ch(dst, 24 - 8 * i);
      k[i] = Ch(factor, 24 - 8 * i);
    }
    uint32_t sfac = c.sf, dfac = c.df;
    if (sfac == kBlendBothSrcAlpha) sfac = kBlendSrcAlpha, dfac = kBlendInvSrcAlpha;
    if (sfac == kBlendBothInvSrcAlpha) sfac = kBlendInvSrcAlpha, dfac = kBlendSrcAlpha;
    auto fac = [&](uint32_t which, int i) -> float {
      switch (which) {
        case kBlendZero: return 0;
        case kBlendOne: return 1;
        case kBlendSrcColor: return s[i];
        case kBlendInvSrcColor: return 1 - s[i];
        case kBlendSrcAlpha: return s[0];
        case kBlendInvSrcAlpha: return 1 - s[0];
        case kBlendDestAlpha: return t[0];
        case kBlendInvDestAlpha: return 1 - t[0];
        case kBlendDestColor: return t[i];
        case kBlendInvDestColor: return 1 - t[i];
        case kBlendSrcAlphaSat: return i == 0 ? 1 : std::min(s[0], 1 - t[0]);
        case kBlendBlendFactor: return k[i];
        case kBlendInvBlendFactor: return 1 - k[i];
      }
      return -1;
    };
    for (int i = 0; i < 4; ++i) {
      float a = s[i] * fac(sfac, i), b = t[i] * fac(dfac, i);
      switch (c.op) {
        case kBlendOpAdd: out[i] = a + b; break;
        case kBlendOpSubtract: out[i] = a - b; break;
        case kBlendOpRevSubtract: out[i] = b - a; break;
        case kBlendOpMin: out[i] = std::min(s[i], t[i]); break;
        case kBlendOpMax: out[i] = std::max(s[i], t[i]); break;
      }
    }
    EXPECT_EQ(gfxt::ReadBackBuffer(d)[0], Argb(out[0], out[1], out[2], out[3]))
        << "factors " << c.sf << "," << c.df << " op " << c.op;
  }
}

TEST(GfxRaster, SeparateAlphaBlendAndWriteMask) {
  auto f = MakeDevice(1, 1);
  Device& d = *f->device;
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
  d.SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssAlphaArg1, kTaDiffuse);
  DrawQuad(d, 0, 0, 1, 1, 0x40102030);
  d.SetRenderState(kRsAlphaBlendEnable, 1);
  d.SetRenderState(kRsSrcBlend, kBlendOne);
  d.SetRenderState(kRsDestBlend, kBlendOne);
  d.SetRenderState(kRsSeparateAlphaBlendEnable, 1);
  d.SetRenderState(kRsSrcBlendAlpha, kBlendZero);
  d.SetRenderState(kRsDestBlendAlpha, kBlendOne);
  DrawQuad(d, 0, 0, 1, 1, 0x80010203);
  EXPECT_EQ(gfxt::ReadBackBuffer(d)[0], 0x40112233u);  // colours added, alpha kept
  d.SetRenderState(kRsAlphaBlendEnable, 0);
  d.SetRenderState(kRsColorWriteEnable, 0x2 | 0x8);  // green and alpha only
  DrawQuad(d, 0, 0, 1, 1, 0xffffffff);
  EXPECT_EQ(gfxt::ReadBackBuffer(d)[0], 0xff11ff33u);
}

TEST(GfxRaster, CullModesByWinding) {
  auto f = MakeDevice(4, 4);
  Device& d = *f->device;
  const uint32_t c = 0xffffffff;
  TLVertex clockwise[] = {{0, 0, 0, 1, c, 0, 0}, {4, 0, 0, 1, c, 0, 0}, {0, 4, 0, 1, c, 0, 0}};  // on screen
  TLVertex counter[] = {{0, 0, 0, 1, c, 0, 0}, {0, 4, 0, 1, c, 0, 0}, {4, 0, 0, 1, c, 0, 0}};
  struct Case {
    uint32_t cull;
    const TLVertex* v;
    bool drawn;
  } cases[] = {{kCullNone, clockwise, true}, {kCullNone, counter, true}, {kCullCw, clockwise, false},
               {kCullCw, counter, true},     {kCullCcw, clockwise, true}, {kCullCcw, counter, false}};
  for (const Case& k : cases) {
    d.Clear(kClearTarget, 0, 1.0f, 0);
    d.SetRenderState(kRsCullMode, k.cull);
    d.DrawPrimitiveUP(kPrimTriangleList, 1, k.v, sizeof(TLVertex));
    EXPECT_EQ(gfxt::ReadBackBuffer(d)[0] != 0, k.drawn) << "cull " << k.cull;
  }
}

TEST(GfxRaster, ScissorAndViewportLimitDrawing) {
  auto f = MakeDevice(8, 8);
  Device& d = *f->device;
  d.Clear(kClearTarget, 0, 1.0f, 0);
  d.SetScissorRect(Rect{1, 2, 5, 4});
  d.SetRenderState(kRsScissorTestEnable, 1);
  DrawQuad(d, 0, 0, 8, 8, 0xff00ff00);
  d.SetRenderState(kRsScissorTestEnable, 0);
  d.SetViewport(Viewport{6, 6, 2, 2, 0.0f, 1.0f});
  DrawQuad(d, 0, 0, 8, 8, 0xffff0000);
  auto px = gfxt::ReadBackBuffer(d);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      uint32_t expected = 0;
      if (x >= 1 && x < 5 && y >= 2 && y < 4) expected = 0xff00ff00;
      if (x >= 6 && y >= 6) expected = 0xffff0000;
      ASSERT_EQ(Pixel(px, 8, x, y), expected) << x << "," << y;
    }
}

TEST(GfxRaster, DepthTestAndWrite) {
  auto f = MakeDevice(2, 1, true);
  Device& d = *f->device;
  d.Clear(kClearTarget | kClearZBuffer, 0, 1.0f, 0);
  d.SetRenderState(kRsZFunc, kCmpLess);
  DrawQuad(d, 0, 0, 2, 1, 0xffff0000, 0.5f);
  DrawQuad(d, 0, 0, 1, 1, 0xff00ff00, 0.7f);  // behind: hidden
  DrawQuad(d, 1, 0, 2, 1, 0xff0000ff, 0.3f);  // in front
  auto px = gfxt::ReadBackBuffer(d);
  EXPECT_EQ(px[0], 0xffff0000u);
  EXPECT_EQ(px[1], 0xff0000ffu);
  d.SetRenderState(kRsZWriteEnable, 0);
  DrawQuad(d, 0, 0, 2, 1, 0xffffffff, 0.1f);  // passes, but leaves depth as it was
  d.SetRenderState(kRsZWriteEnable, 1);
  DrawQuad(d, 0, 0, 2, 1, 0xff00ff00, 0.4f);  // passes against 0.5 and fails against 0.3
  px = gfxt::ReadBackBuffer(d);
  EXPECT_EQ(px[0], 0xff00ff00u);
  EXPECT_EQ(px[1], 0xffffffffu);
  d.SetRenderState(kRsZEnable, 0);
  DrawQuad(d, 0, 0, 2, 1, 0xff123456, 0.9f);
  EXPECT_EQ(gfxt::ReadBackBuffer(d)[1], 0xff123456u);
}

TEST(GfxRaster, FlatShadingTakesTheFirstVertex) {
  auto f = MakeDevice(4, 4);
  Device& d = *f->device;
  d.SetRenderState(kRsShadeMode, kShadeFlat);
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
  TLVertex v[] = {{0, 0, 0, 1, 0xffff0000, 0, 0}, {4, 0, 0, 1, 0xff00ff00, 0, 0}, {0, 4, 0, 1, 0xff0000ff, 0, 0}};
  d.DrawPrimitiveUP(kPrimTriangleList, 1, v, sizeof(TLVertex));
  auto px = gfxt::ReadBackBuffer(d);
  for (uint32_t i : {0u, 1u, 2u, 4u, 5u, 8u}) EXPECT_EQ(px[i], 0xffff0000u) << i;
  d.SetRenderState(kRsShadeMode, kShadeGouraud);
  d.DrawPrimitiveUP(kPrimTriangleList, 1, v, sizeof(TLVertex));
  EXPECT_NE(gfxt::ReadBackBuffer(d)[2], 0xffff0000u);
}

TEST(GfxRaster, LinesAndPoints) {
  auto f = MakeDevice(10, 10);
  Device& d = *f->device;
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
  const uint32_t c = 0xffffffff;
  // Engine coordinates minus 0.5: a line from (2, 3) to (8, 3) and one from (1, 1) down to (1, 5).
  TLVertex lines[] = {{1.5f, 2.5f, 0, 1, c, 0, 0}, {7.5f, 2.5f, 0, 1, c, 0, 0},
                      {0.5f, 0.5f, 0, 1, c, 0, 0}, {0.5f, 4.5f, 0, 1, c, 0, 0}};
  struct Case {
    uint32_t lastPixel;
    uint32_t xEnd, yEnd;
  } cases[] = {{1, 9, 6}, {0, 8, 5}};
  for (const Case& k : cases) {
    d.Clear(kClearTarget, 0, 1.0f, 0);
    d.SetRenderState(kRsLastPixel, k.lastPixel);
    ASSERT_EQ(d.DrawPrimitiveUP(kPrimLineList, 2, lines, sizeof(TLVertex)), Result::Ok);
    auto px = gfxt::ReadBackBuffer(d);
    for (uint32_t y = 0; y < 10; ++y)
      for (uint32_t x = 0; x < 10; ++x) {
        bool on = (y == 3 && x >= 2 && x < k.xEnd) || (x == 1 && y >= 1 && y < k.yEnd);
        ASSERT_EQ(Pixel(px, 10, x, y) != 0, on) << "last pixel " << k.lastPixel << " at " << x << "," << y;
      }
  }
  d.Clear(kClearTarget, 0, 1.0f, 0);
  d.SetRenderState(kRsLastPixel, 0);
  TLVertex strip[] = {{0.5f, 0.5f, 0, 1, c, 0, 0}, {4.5f, 0.5f, 0, 1, c, 0, 0}, {4.5f, 3.5f, 0, 1, c, 0, 0}};
  ASSERT_EQ(d.DrawPrimitiveUP(kPrimLineStrip, 2, strip, sizeof(TLVertex)), Result::Ok);
  TLVertex points[] = {{7.0f, 7.0f, 0, 1, c, 0, 0}, {8.4f, 8.6f, 0, 1, c, 0, 0}};
  ASSERT_EQ(d.DrawPrimitiveUP(kPrimPointList, 2, points, sizeof(TLVertex)), Result::Ok);
  auto px = gfxt::ReadBackBuffer(d);
  int lit = 0;
  for (uint32_t p : px) lit += p != 0;
  EXPECT_EQ(lit, 4 + 3 + 2);
  EXPECT_NE(Pixel(px, 10, 1, 1), 0u);
  EXPECT_NE(Pixel(px, 10, 5, 3), 0u);
  EXPECT_EQ(Pixel(px, 10, 5, 4), 0u);
  EXPECT_NE(Pixel(px, 10, 7, 7), 0u);
  EXPECT_NE(Pixel(px, 10, 8, 9), 0u);
}

TEST(GfxRaster, IndexedBufferedAndUserDrawsAgree) {
  auto f = MakeDevice(8, 8);
  Device& d = *f->device;
  auto quad = gfxt::Quad(1, 1, 7, 7, 0xff3080c0);
  std::vector<TLVertex> verts(2);  // two unused vertices first, reached through the base vertex
  verts.insert(verts.end(), quad.begin(), quad.end());
  Ref<VertexBuffer> vb;
  ASSERT_EQ(d.CreateVertexBuffer(verts.size() * sizeof(TLVertex), kUsageWriteOnly, kFvfPreTransformed, kPoolManaged, &vb),
            Result::Ok);
  void* p;
  vb->Lock(0, 0, &p, 0);
  std::memcpy(p, verts.data(), verts.size() * sizeof(TLVertex));
  vb->Unlock();
  const uint16_t idx16[] = {0, 1, 2, 2, 1, 3};
  const uint32_t idx32[] = {0, 1, 2, 2, 1, 3};
  Ref<IndexBuffer> ib16, ib32;
  ASSERT_EQ(d.CreateIndexBuffer(sizeof idx16, 0, kFmtIndex16, kPoolManaged, &ib16), Result::Ok);
  ASSERT_EQ(d.CreateIndexBuffer(sizeof idx32, 0, kFmtIndex32, kPoolManaged, &ib32), Result::Ok);
  ib16->Lock(0, 0, &p, 0);
  std::memcpy(p, idx16, sizeof idx16);
  ib16->Unlock();
  ib32->Lock(0, 0, &p, 0);
  std::memcpy(p, idx32, sizeof idx32);
  ib32->Unlock();

  d.Clear(kClearTarget, 0, 1.0f, 0);
  gfxt::DrawQuad(d, 1, 1, 7, 7, 0xff3080c0);
  auto expected = gfxt::ReadBackBuffer(d);

  auto check = [&](const char* what, Result r) {
    ASSERT_EQ(r, Result::Ok) << what;
    EXPECT_EQ(gfxt::ReadBackBuffer(d), expected) << what;
    d.Clear(kClearTarget, 0, 1.0f, 0);
  };
  d.Clear(kClearTarget, 0, 1.0f, 0);
  d.SetStreamSource(0, vb.get(), 0, sizeof(TLVertex));
  check("strip", d.DrawPrimitive(kPrimTriangleStrip, 2, 2));
  d.SetStreamSource(0, vb.get(), 2 * sizeof(TLVertex), sizeof(TLVertex));
  check("offset", d.DrawPrimitive(kPrimTriangleStrip, 0, 2));
  d.SetStreamSource(0, vb.get(), 0, sizeof(TLVertex));
  d.SetIndices(ib16.get());
  check("16-bit", d.DrawIndexedPrimitive(kPrimTriangleList, 2, 0, 4, 0, 2));
  d.SetIndices(ib32.get());
  check("32-bit", d.DrawIndexedPrimitive(kPrimTriangleList, 2, 0, 4, 0, 2));
  check("user indexed", d.DrawIndexedPrimitiveUP(kPrimTriangleList, 0, 4, 2, idx16, kFmtIndex16, quad.data(), sizeof(TLVertex)));
}

TEST(GfxRaster, ReadsOutsideBuffersAreRefused) {
  auto f = MakeDevice(4, 4);
  Device& d = *f->device;
  Ref<VertexBuffer> vb;
  ASSERT_EQ(d.CreateVertexBuffer(4 * sizeof(TLVertex), 0, kFvfPreTransformed, kPoolManaged, &vb), Result::Ok);
  const uint16_t idx[] = {0, 1, 2, 2, 1, 9};
  Ref<IndexBuffer> ib;
  ASSERT_EQ(d.CreateIndexBuffer(sizeof idx, 0, kFmtIndex16, kPoolManaged, &ib), Result::Ok);
  void* p;
  ib->Lock(0, 0, &p, 0);
  std::memcpy(p, idx, sizeof idx);
  ib->Unlock();
  d.SetStreamSource(0, vb.get(), 0, sizeof(TLVertex));
  d.SetIndices(ib.get());
  d.ResetStats();
  EXPECT_EQ(d.DrawPrimitive(kPrimTriangleStrip, 0, 3), Result::InvalidCall);          // five vertices of four
  EXPECT_EQ(d.DrawPrimitive(kPrimTriangleStrip, 1, 2), Result::InvalidCall);
  EXPECT_EQ(d.DrawIndexedPrimitive(kPrimTriangleList, 0, 0, 4, 0, 2), Result::InvalidCall);  // index 9
  EXPECT_EQ(d.DrawIndexedPrimitive(kPrimTriangleList, 0, 0, 4, 0, 3), Result::InvalidCall);  // past the indices
  EXPECT_EQ(d.DrawIndexedPrimitive(kPrimTriangleList, -1, 0, 4, 0, 1), Result::InvalidCall);  // negative vertex
  EXPECT_EQ(d.DrawIndexedPrimitive(kPrimTriangleList, 0, 0, 4, 0, 1), Result::Ok);
  EXPECT_EQ(d.DrawPrimitive(7, 0, 1), Result::InvalidCall);
  d.SetStreamSource(0, vb.get(), 0, 8);  // stride shorter than a vertex
  EXPECT_EQ(d.DrawPrimitive(kPrimTriangleList, 0, 1), Result::Ok);
  EXPECT_EQ(d.DrawPrimitive(kPrimTriangleList, 12, 1), Result::InvalidCall);
  d.SetStreamSource(0, nullptr, 0, 0);
  EXPECT_EQ(d.DrawPrimitive(kPrimTriangleList, 0, 1), Result::InvalidCall);
  d.SetFVF(0);
  EXPECT_EQ(d.DrawPrimitiveUP(kPrimTriangleList, 1, idx, 28), Result::InvalidCall);
  EXPECT_EQ(d.Stats().primitives, 2u);
}

TEST(GfxRaster, DeclarationDrawsLikeTheFormatCode) {
  auto f = MakeDevice(8, 8);
  Device& d = *f->device;
  auto tex = gfxt::MakeTexture(d, 2, 2, {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff});
  d.SetTexture(0, tex.get());
  std::vector<TLVertex> v = gfxt::Quad(0, 0, 8, 8, 0xff808080);
  v[1].color = 0xff204080;
  d.DrawPrimitiveUP(kPrimTriangleStrip, 2, v.data(), sizeof(TLVertex));
  auto expected = gfxt::ReadBackBuffer(d);
  const VertexElement elements[] = {{0, 0, kDeclFloat4, 0, kDeclUsagePositionT, 0},
                                    {0, 16, kDeclColor, 0, kDeclUsageColor, 0},
                                    {0, 20, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
                                    kDeclEnd};
  Ref<VertexDecl> decl;
  ASSERT_EQ(d.CreateVertexDeclaration(elements, &decl), Result::Ok);
  d.Clear(kClearTarget, 0, 1.0f, 0);
  d.SetVertexDeclaration(decl.get());
  uint32_t fvf = 1;
  d.GetFVF(&fvf);
  EXPECT_EQ(fvf, 0u);
  d.DrawPrimitiveUP(kPrimTriangleStrip, 2, v.data(), sizeof(TLVertex));
  EXPECT_EQ(gfxt::ReadBackBuffer(d), expected);
}

TEST(GfxRaster, UntransformedVerticesMapThroughTheViewport) {
  auto f = MakeDevice(8, 8);
  Device& d = *f->device;
  d.SetFVF(kFvfSimple);
  Additive(d);
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
  const uint32_t c = 0x01010101;
  // Identity transforms: clip space -1..1 maps onto the pixel centres 0..8.
  LVertex v[] = {{-1, -1, 0.5f, 0, 0, 1, c, 0, 0}, {-1, 1, 0.5f, 0, 0, 1, c, 0, 0},
                 {1, -1, 0.5f, 0, 0, 1, c, 0, 0},  {1, 1, 0.5f, 0, 0, 1, c, 0, 0}};
  ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(LVertex)), Result::Ok);
  auto px = gfxt::ReadBackBuffer(d);
  for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(px[i], c) << i;

  // The same square moved by the world matrix half a screen right: half of it shows.
  d.Clear(kClearTarget, 0, 1.0f, 0);
  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
  d.SetTransform(kTsWorld, world);
  d.DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(LVertex));
  px = gfxt::ReadBackBuffer(d);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(Pixel(px, 8, x, y), x >= 4 ? c : 0u) << x << "," << y;
}

TEST(GfxRaster, TrianglesThroughTheEyePlaneAreClipped) {
  auto f = MakeDevice(16, 16, true);
  Device& d = *f->device;
  d.SetFVF(kFvfSimple);
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
  // Perspective looking down +z with near 1 and far 100 (left-handed form, as the
  // platform's fixed pipeline expects: z' = z * f/(f-n) - n f/(f-n), w' = z).
  const float n = 1, fa = 100, q = fa / (fa - n);
  float proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -n * q, 0};
  d.SetTransform(kTsProjection, proj);
  d.Clear(kClearTarget | kClearZBuffer, 0, 1.0f, 0);
  const uint32_t c = 0xff00ff00;
  // A floor from behind the eye to far ahead: must not blow up, must fill the lower half.
  LVertex v[] = {{-50, -1, -5, 0, 1, 0, c, 0, 0}, {-50, -1, 90, 0, 1, 0, c, 0, 0},
                 {50, -1, -5, 0, 1, 0, c, 0, 0},  {50, -1, 90, 0, 1, 0, c, 0, 0}};
  ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(LVertex)), Result::Ok);
  auto px = gfxt::ReadBackBuffer(d);
  EXPECT_EQ(Pixel(px, 16, 8, 15), c);
  EXPECT_EQ(Pixel(px, 16, 0, 12), c);
  EXPECT_EQ(Pixel(px, 16, 8, 2), 0u);
}

TEST(GfxRaster, MipLevelFollowsTheMinification) {
  auto f = MakeDevice(8, 8);
  Device& d = *f->device;
  Ref<Texture> tex;
  ASSERT_EQ(d.CreateTexture(8, 8, 0, 0, kFmtA8R8G8B8, kPoolManaged, &tex), Result::Ok);
  const uint32_t colours[] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
  for (uint32_t l = 0; l < 4; ++l) {
    LockedRect lr;
    tex->LockRect(l, &lr, nullptr, 0);
    uint32_t side = 8 >> l;
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x)
        std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &colours[l], 4);
    tex->UnlockRect(l);
  }
  d.SetTexture(0, tex.get());
  SelectTexture(d);
  struct Case {
    float size;
    uint32_t mip;
    uint32_t expected;
  } cases[] = {{8, kTexfPoint, 0xffff0000}, {4, kTexfPoint, 0xff00ff00}, {2, kTexfPoint, 0xff0000ff},
               {1, kTexfPoint, 0xffffffff}, {2, kTexfNone, 0xffff0000}, {2, kTexfLinear, 0xff0000ff}};
  for (const Case& c : cases) {
    d.SetSamplerState(0, kSampMipFilter, c.mip);
    d.Clear(kClearTarget, 0, 1.0f, 0);
    DrawQuad(d, 0, 0, c.size, c.size, 0xffffffff);
    EXPECT_EQ(gfxt::ReadBackBuffer(d)[0], c.expected) << "size " << c.size << " mip filter " << c.mip;
  }
}

TEST(GfxRaster, FloatTargetsTakeDrawing) {
  auto f = MakeDevice(4, 4);
  Device& d = *f->device;
  Ref<Surface> rt;
  ASSERT_EQ(d.CreateRenderTarget(2, 2, kFmtR32F, 0, 0, true, &rt), Result::Ok);
  d.SetRenderTarget(0, rt.get());
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
  DrawQuad(d, 0, 0, 2, 2, 0xff400000);
  EXPECT_FLOAT_EQ(rt->ReadPixel(1, 1).r, 64.0f / 255.0f);
}

}  // namespace
