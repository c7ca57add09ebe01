// The span paths of the rasterizer and pixel pipeline against the plain
// per-pixel reference: random states, textures and triangles drawn on two
// devices, one forced onto the reference, must leave identical bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/gfx/affine_span.h"
#include "platform/gfx/vertex_pipeline.h"
#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;

// XYZRHW | DIFFUSE | SPECULAR | TEX2.
struct SpanVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u0, v0, u1, v1;
};
constexpr uint32_t kSpanFvf = kFvfXyzRhw | kFvfDiffuse | kFvfSpecular | (2u << kFvfTexCountShift);
// gfxt::TLVertex: XYZRHW | DIFFUSE | TEX1.
constexpr uint32_t kTlFvf = kFvfXyzRhw | kFvfDiffuse | (1u << kFvfTexCountShift);

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(engine_() % n); }
  uint32_t Word() { return static_cast<uint32_t>(engine_()); }
  float Range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Below(1u << 20)) / (1 << 20); }
  template <size_t N>
  uint32_t Pick(const uint32_t (&table)[N]) { return table[Below(N)]; }
  bool Chance(uint32_t percent) { return Below(100) < percent; }

 private:
  std::mt19937 engine_;
};

// A colour word that leans on the values where rounding matters: 0, 255 and
// the middle.
uint32_t Colour(Random& r) {
  uint32_t c = 0;
  for (int i = 0; i < 4; ++i) {
    static const uint32_t kBytes[] = {0, 1, 127, 128, 254, 255};
    uint32_t byte = r.Chance(40) ? r.Pick(kBytes) : r.Below(256);
    c |= byte << (8 * i);
  }
  return c;
}

const uint32_t kTextureFormats[] = {kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtR5G6B5, kFmtA4R4G4B4, kFmtA1R5G5B5};
const uint32_t kOps[] = {kTopSelectArg1,      kTopSelectArg2,        kTopModulate,          kTopModulate2x,
                         kTopModulate4x,      kTopAdd,               kTopAddSigned,         kTopAddSigned2x,
                         kTopSubtract,        kTopAddSmooth,         kTopBlendDiffuseAlpha, kTopBlendTextureAlpha,
                         kTopBlendFactorAlpha, kTopBlendCurrentAlpha, kTopLerp,              kTopModulate,
                         15 /* unknown: selects the first argument */};
const uint32_t kArgs[] = {kTaDiffuse, kTaCurrent, kTaTexture, kTaTFactor, kTaSpecular, kTaTemp, kTaTexture, 6};
const uint32_t kBlends[] = {kBlendZero,         kBlendOne,          kBlendSrcColor,   kBlendInvSrcColor,
                            kBlendSrcAlpha,     kBlendInvSrcAlpha,  kBlendDestAlpha,  kBlendInvDestAlpha,
                            kBlendDestColor,    kBlendInvDestColor, kBlendSrcAlphaSat, kBlendBothSrcAlpha,
                            kBlendBothInvSrcAlpha, kBlendBlendFactor, kBlendInvBlendFactor, kBlendSrcAlpha};

const uint32_t kProjectedCounts[] = {0, 2, 3, 4};

struct Pair {
  std::unique_ptr<gfxt::Fixture> fast, reference;
  std::vector<Ref<Texture>> fastTextures, referenceTextures;

  template <typename Fn>
  void Both(Fn fn) {
    fn(*fast->device);
    fn(*reference->device);
  }
};

uint32_t Argument(Random& r) {
  uint32_t a = r.Pick(kArgs);
  if (r.Chance(15)) a |= kTaComplement;
  if (r.Chance(15)) a |= kTaAlphaReplicate;
  return a;
}

void RandomStates(Random& r, Pair& p, bool depth) {
  struct Setting {
    int state;
    uint32_t value;
  };
  std::vector<Setting> rs = {
      {kRsAlphaBlendEnable, r.Below(4) != 0},
      {kRsSrcBlend, r.Pick(kBlends)},
      {kRsDestBlend, r.Pick(kBlends)},
      {kRsBlendOp, r.Chance(60) ? kBlendOpAdd : 1 + r.Below(5)},
      {kRsSeparateAlphaBlendEnable, r.Chance(25)},
      {kRsSrcBlendAlpha, r.Pick(kBlends)},
      {kRsDestBlendAlpha, r.Pick(kBlends)},
      {kRsBlendOpAlpha, 1 + r.Below(5)},
      {kRsAlphaTestEnable, r.Chance(30)},
      {kRsAlphaFunc, 1 + r.Below(8)},
      {kRsAlphaRef, r.Below(256)},
      {kRsZEnable, depth && r.Chance(70)},
      {kRsZWriteEnable, r.Chance(70)},
      {kRsZFunc, 1 + r.Below(8)},
      {kRsColorWriteEnable, r.Chance(70) ? 0xfu : r.Below(16)},
      {kRsSpecularEnable, r.Chance(30)},
      {kRsShadeMode, r.Chance(20) ? static_cast<uint32_t>(kShadeFlat) : static_cast<uint32_t>(kShadeGouraud)},
      {kRsTextureFactor, Colour(r)},
      {kRsBlendFactor, Colour(r)},
      {kRsFogEnable, r.Chance(25)},
      {kRsFogTableMode, r.Below(4)},
      {kRsFogColor, Colour(r)},
      {kRsFogStart, FloatState(r.Range(0.0f, 1.0f))},
      {kRsFogEnd, FloatState(r.Range(0.5f, 3.0f))},
      {kRsFogDensity, FloatState(r.Range(0.0f, 2.0f))},
      // Stencil, two-sided now and then; it acts only where the depth
      // surface has its plane.
      {kRsStencilEnable, depth && r.Chance(40)},
      {kRsStencilFunc, 1 + r.Below(8)},
      {kRsStencilRef, r.Chance(70) ? r.Below(4) : r.Word()},
      {kRsStencilMask, r.Chance(60) ? 0xffu : r.Word()},
      {kRsStencilWriteMask, r.Chance(60) ? 0xffu : r.Word()},
      {kRsStencilFail, 1 + r.Below(8)},
      {kRsStencilZFail, 1 + r.Below(8)},
      {kRsStencilPass, 1 + r.Below(8)},
      {kRsTwoSidedStencilMode, r.Chance(40)},
      {kRsCcwStencilFunc, 1 + r.Below(8)},
      {kRsCcwStencilFail, 1 + r.Below(8)},
      {kRsCcwStencilZFail, 1 + r.Below(8)},
      {kRsCcwStencilPass, 1 + r.Below(8)},
      {kRsCullMode, r.Chance(70) ? static_cast<uint32_t>(kCullNone) : 2 + r.Below(2)},
      {kRsFillMode, r.Chance(85) ? static_cast<uint32_t>(kFillSolid) : 1 + r.Below(2)},
      {kRsLastPixel, r.Chance(50)},
      {kRsDepthBias, r.Chance(70) ? 0u : FloatState(r.Range(-0.3f, 0.3f))},
      {kRsSlopeScaleDepthBias, r.Chance(70) ? 0u : FloatState(r.Range(-2.0f, 2.0f))},
  };
  p.Both([&](Device& d) {
    for (const Setting& s : rs) d.SetRenderState(s.state, s.value);
  });

  int stages = 1 + static_cast<int>(r.Below(3));
  for (int s = 0; s < 3; ++s) {
    uint32_t colorOp = s < stages ? r.Pick(kOps) : static_cast<uint32_t>(kTopDisable);
    uint32_t alphaOp = r.Chance(15) ? static_cast<uint32_t>(kTopDisable) : (r.Chance(50) ? colorOp : r.Pick(kOps));
    std::vector<Setting> ts = {
        {kTssColorOp, colorOp},
        {kTssAlphaOp, alphaOp},
        {kTssColorArg0, Argument(r)},
        {kTssColorArg1, Argument(r)},
        {kTssColorArg2, Argument(r)},
        {kTssAlphaArg0, Argument(r)},
        {kTssAlphaArg1, Argument(r)},
        {kTssAlphaArg2, Argument(r)},
        {kTssResultArg, r.Chance(20) ? static_cast<uint32_t>(kTaTemp) : static_cast<uint32_t>(kTaCurrent)},
        {kTssTexCoordIndex, r.Below(2)},
        // Projected coordinates, through a texture matrix that makes the
        // divisor vary, or by the set's own last component.
        {kTssTextureTransformFlags, r.Chance(75) ? 0u : kTtfProjected | r.Pick(kProjectedCounts)},
    };
    float matrix[16];
    for (float& m : matrix) m = r.Chance(30) ? 0.0f : r.Range(-2.0f, 2.0f);
    p.Both([&](Device& d) { d.SetTransform(kTsTexture0 + s, matrix); });
    static const uint32_t kFilters[] = {kTexfNone, kTexfPoint, kTexfLinear, kTexfLinear, kTexfAnisotropic};
    std::vector<Setting> ss = {
        {kSampAddressU, 1 + r.Below(5)},
        {kSampAddressV, 1 + r.Below(5)},
        {kSampMagFilter, r.Pick(kFilters)},
        {kSampMinFilter, r.Pick(kFilters)},
        {kSampMipFilter, r.Chance(70) ? static_cast<uint32_t>(kTexfNone) : r.Pick(kFilters)},
        {kSampBorderColor, Colour(r)},
        {kSampMaxMipLevel, r.Chance(80) ? 0 : r.Below(3)},
    };
    // The minifying filter follows the magnifying one mostly, so most draws
    // need no gradients and take the span path.
    if (r.Chance(80)) ss[3].value = ss[2].value;
    size_t texture = r.Below(static_cast<uint32_t>(p.fastTextures.size()) + 1);
    bool none = texture == p.fastTextures.size();
    p.fast->device->SetTexture(s, none ? nullptr : p.fastTextures[texture].get());
    p.reference->device->SetTexture(s, none ? nullptr : p.referenceTextures[texture].get());
    p.Both([&](Device& d) {
      for (const Setting& t : ts) d.SetTextureStageState(s, t.state, t.value);
      for (const Setting& t : ss) d.SetSamplerState(s, t.state, t.value);
    });
  }
}

// wordsOnly: 32-bit textures only, which the specialised spans read directly.
void MakeTextures(Random& r, Pair& p, bool wordsOnly = false, uint32_t side = 13) {
  for (int t = 0; t < 3; ++t) {
    uint32_t w = 1 + r.Below(side), h = 1 + r.Below(side);
    if (side > 16 && r.Chance(40)) w = 16u << r.Below(2), h = 16u << r.Below(2);  // wraps by a mask
    uint32_t format = r.Pick(kTextureFormats);
    if (wordsOnly && format != kFmtX8R8G8B8) format = kFmtA8R8G8B8;
    uint32_t levels = r.Chance(25) ? 0 : 1;
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(r.Chance(20) ? (r.Chance(50) ? 0 : 255) : r.Below(256));
    auto make = [&](Device& d, std::vector<Ref<Texture>>* out) {
      Ref<Texture> tex;
      ASSERT_EQ(d.CreateTexture(w, h, levels, 0, format, kPoolManaged, &tex), Result::Ok);
      for (uint32_t level = 0; level < tex->LevelCount(); ++level) {
        LockedRect lr;
        ASSERT_EQ(tex->LockRect(level, &lr, nullptr, 0), Result::Ok);
        SurfaceDesc desc;
        tex->GetLevelDesc(level, &desc);
        uint32_t rowBytes = desc.width * (format == kFmtA8R8G8B8 || format == kFmtX8R8G8B8 ? 4 : 2);
        for (uint32_t y = 0; y < desc.height; ++y)
          for (uint32_t i = 0; i < rowBytes; ++i)
            static_cast<uint8_t*>(lr.bits)[static_cast<size_t>(y) * lr.pitch + i] =
                bytes[(level * 131u + y * rowBytes + i) % bytes.size()];
        tex->UnlockRect(level);
      }
      out->push_back(tex);
    };
    make(*p.fast->device, &p.fastTextures);
    make(*p.reference->device, &p.referenceTextures);
  }
}

std::vector<SpanVertex> RandomTriangles(Random& r, int count, float width, float height) {
  std::vector<SpanVertex> v;
  for (int i = 0; i < count * 3; ++i) {
    SpanVertex s;
    // Some vertices snapped to half pixels, where the fill rule decides.
    s.x = r.Chance(30) ? static_cast<float>(r.Below(static_cast<uint32_t>(width) + 8)) - 4.5f : r.Range(-6, width + 6);
    s.y = r.Chance(30) ? static_cast<float>(r.Below(static_cast<uint32_t>(height) + 8)) - 4.5f : r.Range(-6, height + 6);
    s.z = r.Range(-0.2f, 1.2f);
    s.rhw = r.Chance(50) ? 1.0f : r.Range(0.1f, 3.0f);
    s.diffuse = Colour(r);
    s.specular = Colour(r);
    s.u0 = r.Range(-1.5f, 2.5f);
    s.v0 = r.Range(-1.5f, 2.5f);
    s.u1 = r.Range(-0.5f, 1.5f);
    s.v1 = r.Range(-0.5f, 1.5f);
    v.push_back(s);
  }
  return v;
}

// The two devices' depth and stencil planes, cell for cell.
void ExpectSameDepthStencil(Pair& p, uint32_t w, uint32_t h, int trial) {
  Ref<Surface> a, b;
  ASSERT_EQ(p.fast->device->GetDepthStencilSurface(&a), Result::Ok);
  ASSERT_EQ(p.reference->device->GetDepthStencilSurface(&b), Result::Ok);
  const size_t cells = static_cast<size_t>(w) * h;
  EXPECT_TRUE(std::equal(a->Depth(), a->Depth() + cells, b->Depth())) << "depth, trial " << trial;
  EXPECT_TRUE(std::equal(a->Stencil(), a->Stencil() + cells, b->Stencil())) << "stencil, trial " << trial;
}

// A trial's two devices of one size and format, the second on the per-pixel reference.
void MakePair(Pair& p, uint32_t w, uint32_t h, bool depth, uint32_t format) {
  p.fast = gfxt::MakeDevice(w, h, depth, format);
  p.reference = gfxt::MakeDevice(w, h, depth, format);
  ASSERT_TRUE(p.fast->device && p.reference->device);
  p.reference->device->UseReferenceRaster(true);
}

// A trial's fast frame against its reference frame, naming the first pixel that differs.
void ExpectSameFrame(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t w, int trial) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    ASSERT_EQ(a[i], b[i]) << "trial " << trial << " pixel " << i % w << "," << i / w;
}

TEST(GfxSpanPath, RandomDrawsMatchTheReferenceByteForByte) {
  Random r(20240611);
  const uint32_t kBackFormats[] = {kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtA8R8G8B8, kFmtA32B32G32R32F};
  int compared = 0;
  for (int trial = 0; trial < 120; ++trial) {
    const uint32_t w = 24 + r.Below(24), h = 16 + r.Below(20);
    const bool depth = r.Chance(60);
    const uint32_t format = r.Pick(kBackFormats);
    Pair p;
    const bool small = format == kFmtA32B32G32R32F;  // a float render target: the general pixel path
    ASSERT_NO_FATAL_FAILURE(MakePair(p, w, h, depth, small ? kFmtA8R8G8B8 : format));
    Ref<Surface> targets[2];
    if (small) {
      ASSERT_EQ(p.fast->device->CreateRenderTarget(w, h, format, 0, 0, true, &targets[0]), Result::Ok);
      ASSERT_EQ(p.reference->device->CreateRenderTarget(w, h, format, 0, 0, true, &targets[1]), Result::Ok);
      p.fast->device->SetRenderTarget(0, targets[0].get());
      p.reference->device->SetRenderTarget(0, targets[1].get());
    }
    MakeTextures(r, p);
    uint32_t clear = Colour(r);
    float clearZ = r.Range(0.0f, 1.0f);
    const uint32_t clearStencil = r.Below(4);
    p.Both([&](Device& d) {
      d.SetFVF(kSpanFvf);
      d.Clear(kClearTarget | (depth ? kClearZBuffer | kClearStencil : 0u), clear, clearZ, clearStencil);
      d.BeginScene();
    });
    for (int draw = 0; draw < 6; ++draw) {
      RandomStates(r, p, depth);
      std::vector<SpanVertex> tris = RandomTriangles(r, 1 + static_cast<int>(r.Below(4)), static_cast<float>(w),
                                                     static_cast<float>(h));
      uint32_t kind = r.Below(3);
      p.Both([&](Device& d) {
        uint32_t n = static_cast<uint32_t>(tris.size());
        if (kind == 0) d.DrawPrimitiveUP(kPrimTriangleList, n / 3, tris.data(), sizeof(SpanVertex));
        else if (kind == 1) d.DrawPrimitiveUP(kPrimTriangleStrip, n - 2, tris.data(), sizeof(SpanVertex));
        else d.DrawPrimitiveUP(kPrimTriangleFan, n - 2, tris.data(), sizeof(SpanVertex));
      });
    }
    p.Both([&](Device& d) { d.EndScene(); });
    std::vector<uint32_t> a, b;
    if (small) {
      ASSERT_EQ(p.fast->device->ReadBack(targets[0].get(), &a), Result::Ok);
      ASSERT_EQ(p.reference->device->ReadBack(targets[1].get(), &b), Result::Ok);
    } else {
      a = gfxt::ReadBackBuffer(*p.fast->device);
      b = gfxt::ReadBackBuffer(*p.reference->device);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSameFrame(a, b, w, trial));
    EXPECT_EQ(p.fast->device->Stats().pixels, p.reference->device->Stats().pixels) << "trial " << trial;
    if (depth) ExpectSameDepthStencil(p, w, h, trial);
    ++compared;
  }
  EXPECT_EQ(compared, 120);
}

using gfxt::SpriteStates;

// The sprite span's forms: 16-pixel vectors with and without dot products,
// 8-pixel vectors, scalar.
struct SpanForm {
  bool vectors, wide, dots = true;
};
const SpanForm kSpanForms[] = {{true, true}, {true, true, false}, {true, false}, {false, false}};

// Every span form the processor has, as a test leaves them.
void AllSpanForms() {
  SetSpanVectors(true);
  SetWideSpanVectors(true);
  SetSpanDotProducts(true);
}

// Two devices drawing by the given form, the second on the per-pixel
// reference; the form stays set until the test sets it back.
std::array<std::unique_ptr<gfxt::Fixture>, 2> FormPair(const SpanForm& form, uint32_t w, uint32_t h, bool depth) {
  SetSpanVectors(form.vectors);
  SetWideSpanVectors(form.wide);
  SetSpanDotProducts(form.dots);
  std::array<std::unique_ptr<gfxt::Fixture>, 2> dev = {gfxt::MakeDevice(w, h, depth), gfxt::MakeDevice(w, h, depth)};
  if (dev[1]->device) dev[1]->device->UseReferenceRaster(true);
  return dev;
}

// The fast device's frame against the reference's, naming the first pixel
// that differs and the form that drew it.
void ExpectFormFrame(const std::vector<uint32_t>& fast, const std::vector<uint32_t>& reference, const char* what,
                     const SpanForm& form, uint32_t w) {
  ASSERT_EQ(fast.size(), reference.size()) << what;
  for (size_t i = 0; i < fast.size(); ++i)
    ASSERT_EQ(fast[i], reference[i]) << what << " vectors " << form.vectors << " wide " << form.wide << " dots "
                                     << form.dots << " pixel " << i % w << "," << i / w;
}

// The common 2-D case: textured, blended quads at 1:1, magnified and
// minified, point and linear, clamped, wrapped and mirrored.
TEST(GfxSpanPath, SpritesMatchTheReference) {
  Random r(7);
  auto fast = gfxt::MakeDevice(64, 48);
  auto ref = gfxt::MakeDevice(64, 48);
  ref->device->UseReferenceRaster(true);
  std::vector<uint32_t> texels(32 * 32);
  for (uint32_t& t : texels) t = Colour(r);
  auto texA = gfxt::MakeTexture(*fast->device, 32, 32, texels);
  auto texB = gfxt::MakeTexture(*ref->device, 32, 32, texels);
  for (int mode = 0; mode < 4; ++mode) {
    auto setup = [&](Device& d, Texture* t) {
      d.SetTexture(0, t);
      SpriteStates(d, mode & 1 ? kTexfLinear : kTexfPoint);
      d.SetSamplerState(0, kSampAddressU, mode & 2 ? kTaddWrap : kTaddClamp);
      d.SetSamplerState(0, kSampAddressV, mode & 2 ? kTaddMirror : kTaddClamp);
      d.BeginScene();
      for (float side : {32.0f, 47.0f, 13.0f, 64.0f}) {
        float x = static_cast<float>(mode * 7) - 0.5f, y = static_cast<float>(mode * 3) - 0.5f;
        auto q = gfxt::Quad(x + 0.5f, y + 0.5f, x + side + 0.5f, y + side * 0.75f + 0.5f, 0xc0ffffff);
        d.DrawPrimitiveUP(kPrimTriangleStrip, 2, q.data(), sizeof(gfxt::TLVertex));
      }
      d.EndScene();
    };
    setup(*fast->device, texA.get());
    setup(*ref->device, texB.get());
  }
  EXPECT_EQ(gfxt::ReadBackBuffer(*fast->device), gfxt::ReadBackBuffer(*ref->device));
}

// The combinations the pipeline has specialised spans for, forced: one stage
// selecting or multiplying texture and diffuse, point or linear, clamp or
// wrap, with and without source-alpha blending, alpha test and depth; plus
// near misses (mirror, other operations, a second stage) that must fall back.
TEST(GfxSpanPath, SpecialisedCombinationsMatchTheReference) {
  Random r(90210);
  struct StageChoice {
    uint32_t op, arg1, arg2;
  };
  const StageChoice kChoices[] = {
      {kTopModulate, kTaTexture, kTaDiffuse}, {kTopModulate, kTaDiffuse, kTaTexture},
      {kTopModulate, kTaCurrent, kTaTexture}, {kTopSelectArg1, kTaTexture, kTaDiffuse},
      {kTopSelectArg2, kTaDiffuse, kTaTexture}, {kTopSelectArg1, kTaDiffuse, kTaTexture},
      {kTopSelectArg1, kTaCurrent, kTaTexture}, {kTopModulate, kTaTexture, kTaDiffuse | kTaComplement},
      {kTopModulate, kTaTexture, kTaTexture},   {kTopAdd, kTaTexture, kTaDiffuse},
  };
  const uint32_t kAddresses[] = {kTaddClamp, kTaddWrap, kTaddClamp, kTaddWrap, kTaddMirror};
  for (int trial = 0; trial < 80; ++trial) {
    const uint32_t w = 24 + r.Below(40), h = 16 + r.Below(30);
    const bool depth = r.Chance(40);
    const uint32_t format = r.Chance(50) ? kFmtX8R8G8B8 : kFmtA8R8G8B8;
    Pair p;
    ASSERT_NO_FATAL_FAILURE(MakePair(p, w, h, depth, format));
    MakeTextures(r, p, true);
    uint32_t clear = Colour(r);
    p.Both([&](Device& d) {
      d.SetFVF(kSpanFvf);
      d.Clear(kClearTarget | (depth ? kClearZBuffer : 0u), clear, 0.6f, 0);
      d.BeginScene();
    });
    for (int draw = 0; draw < 6; ++draw) {
      const StageChoice& colour = kChoices[r.Below(r.Chance(80) ? 7 : 10)];
      const StageChoice& alpha = kChoices[r.Below(r.Chance(80) ? 7 : 10)];
      const uint32_t alphaOp = r.Chance(15) ? static_cast<uint32_t>(kTopDisable) : alpha.op;
      const uint32_t filter = r.Chance(50) ? kTexfLinear : kTexfPoint;
      const uint32_t address = r.Pick(kAddresses);
      const uint32_t srcBlend = r.Chance(80) ? kBlendSrcAlpha : (r.Chance(50) ? kBlendBothSrcAlpha : kBlendOne);
      const bool blend = r.Chance(70), alphaTest = r.Chance(20), second = r.Chance(10);
      const uint32_t alphaRef = r.Below(256), zFunc = 1 + r.Below(8);
      const bool flat = r.Chance(15);
      size_t texture = r.Below(static_cast<uint32_t>(p.fastTextures.size()) + 1);
      bool none = texture == p.fastTextures.size();
      p.fast->device->SetTexture(0, none ? nullptr : p.fastTextures[texture].get());
      p.reference->device->SetTexture(0, none ? nullptr : p.referenceTextures[texture].get());
      p.Both([&](Device& d) {
        d.SetRenderState(kRsAlphaBlendEnable, blend);
        d.SetRenderState(kRsSrcBlend, srcBlend);
        d.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
        d.SetRenderState(kRsAlphaTestEnable, alphaTest);
        d.SetRenderState(kRsAlphaFunc, kCmpGreaterEqual);
        d.SetRenderState(kRsAlphaRef, alphaRef);
        d.SetRenderState(kRsZEnable, depth);
        d.SetRenderState(kRsZFunc, zFunc);
        d.SetRenderState(kRsShadeMode, flat ? static_cast<uint32_t>(kShadeFlat) : static_cast<uint32_t>(kShadeGouraud));
        d.SetTextureStageState(0, kTssColorOp, colour.op);
        d.SetTextureStageState(0, kTssColorArg1, colour.arg1);
        d.SetTextureStageState(0, kTssColorArg2, colour.arg2);
        d.SetTextureStageState(0, kTssAlphaOp, alphaOp);
        d.SetTextureStageState(0, kTssAlphaArg1, alpha.arg1);
        d.SetTextureStageState(0, kTssAlphaArg2, alpha.arg2);
        d.SetTextureStageState(0, kTssTexCoordIndex, 0);
        d.SetTextureStageState(1, kTssColorOp, second ? static_cast<uint32_t>(kTopModulate) : static_cast<uint32_t>(kTopDisable));
        d.SetSamplerState(0, kSampMagFilter, filter);
        d.SetSamplerState(0, kSampMinFilter, filter);
        d.SetSamplerState(0, kSampMipFilter, kTexfNone);
        d.SetSamplerState(0, kSampAddressU, address);
        d.SetSamplerState(0, kSampAddressV, address);
      });
      std::vector<SpanVertex> tris = RandomTriangles(r, 1 + static_cast<int>(r.Below(4)), static_cast<float>(w),
                                                     static_cast<float>(h));
      p.Both([&](Device& d) {
        d.DrawPrimitiveUP(kPrimTriangleList, static_cast<uint32_t>(tris.size() / 3), tris.data(), sizeof(SpanVertex));
      });
    }
    p.Both([&](Device& d) { d.EndScene(); });
    std::vector<uint32_t> a = gfxt::ReadBackBuffer(*p.fast->device), b = gfxt::ReadBackBuffer(*p.reference->device);
    ASSERT_NO_FATAL_FAILURE(ExpectSameFrame(a, b, w, trial));
  }
}

}  // namespace

// Flat 2-D triangles (equal rhw and depth) take the 8-bit path: the spans,
// the sprite span among them, against the per-pixel reference, over random
// stage choices, blend factors, filters, address modes, mip chains, shading
// and depth.
// With the vector forms on, textures wide enough for whole blocks of pixels.
void FlatTrianglesAgainstReference(bool vectors, uint32_t seed, uint32_t textureSide) {
  SetSpanVectors(vectors);
  Random r(seed);
  struct StageChoice {
    uint32_t op, arg1, arg2;
  };
  const StageChoice kChoices[] = {
      {kTopModulate, kTaTexture, kTaDiffuse},   {kTopModulate, kTaTexture, kTaDiffuse},
      {kTopModulate, kTaDiffuse, kTaTexture},   {kTopSelectArg1, kTaTexture, kTaDiffuse},
      {kTopSelectArg2, kTaTexture, kTaDiffuse}, {kTopSelectArg1, kTaCurrent, kTaTexture},
      {kTopAdd, kTaTexture, kTaDiffuse},  // not on the 8-bit path: falls back
  };
  const uint32_t kFactors[] = {kBlendSrcAlpha, kBlendSrcAlpha,  kBlendInvSrcAlpha, kBlendOne,
                               kBlendZero,     kBlendDestAlpha, kBlendInvDestAlpha};
  const uint32_t kAddresses[] = {kTaddClamp, kTaddWrap, kTaddMirror, kTaddBorder};
  for (int trial = 0; trial < 60; ++trial) {
    const uint32_t w = 24 + r.Below(40), h = 16 + r.Below(30);
    const bool depth = r.Chance(50);
    const uint32_t format = r.Chance(50) ? kFmtX8R8G8B8 : kFmtA8R8G8B8;
    Pair p;
    ASSERT_NO_FATAL_FAILURE(MakePair(p, w, h, depth, format));
    MakeTextures(r, p, r.Chance(70), textureSide);
    uint32_t clear = Colour(r);
    p.Both([&](Device& d) {
      d.SetFVF(kSpanFvf);
      d.Clear(kClearTarget | (depth ? kClearZBuffer : 0u), clear, 0.5f, 0);
      d.BeginScene();
    });
    for (int draw = 0; draw < 6; ++draw) {
      const StageChoice& colour = kChoices[r.Below(7)];
      const StageChoice& alpha = kChoices[r.Below(6)];
      const bool sprite = r.Chance(50);  // the renderer's own states
      const uint32_t filter = r.Chance(60) ? kTexfLinear : kTexfPoint;
      const uint32_t mip = r.Chance(70) ? static_cast<uint32_t>(kTexfNone) : (r.Chance(50) ? kTexfPoint : kTexfLinear);
      const uint32_t address = r.Pick(kAddresses);
      const bool blend = sprite || r.Chance(70), alphaTest = !sprite && r.Chance(20);
      const uint32_t src = sprite ? kBlendSrcAlpha : r.Pick(kFactors),
                     dest = sprite ? kBlendInvSrcAlpha : r.Pick(kFactors);
      const bool separate = r.Chance(50), flat = r.Chance(15);
      const uint32_t alphaFunc = 1 + r.Below(8), alphaRef = r.Below(256), zFunc = 1 + r.Below(8);
      const uint32_t minFilter = r.Chance(80) ? filter : kTexfPoint, addressV = r.Chance(80) ? address : kTaddClamp;
      size_t texture = r.Below(static_cast<uint32_t>(p.fastTextures.size()) + (sprite ? 0 : 1));
      bool none = texture == p.fastTextures.size();
      p.fast->device->SetTexture(0, none ? nullptr : p.fastTextures[texture].get());
      p.reference->device->SetTexture(0, none ? nullptr : p.referenceTextures[texture].get());
      p.Both([&](Device& d) {
        d.SetRenderState(kRsAlphaBlendEnable, blend);
        d.SetRenderState(kRsSrcBlend, src);
        d.SetRenderState(kRsDestBlend, dest);
        d.SetRenderState(kRsSeparateAlphaBlendEnable, separate);
        d.SetRenderState(kRsSrcBlendAlpha, separate ? kBlendOne : src);
        d.SetRenderState(kRsDestBlendAlpha, separate ? kBlendInvSrcAlpha : dest);
        d.SetRenderState(kRsAlphaTestEnable, alphaTest);
        d.SetRenderState(kRsAlphaFunc, alphaFunc);
        d.SetRenderState(kRsAlphaRef, alphaRef);
        d.SetRenderState(kRsZEnable, depth);
        d.SetRenderState(kRsZFunc, zFunc);
        d.SetRenderState(kRsShadeMode, flat ? static_cast<uint32_t>(kShadeFlat) : static_cast<uint32_t>(kShadeGouraud));
        d.SetTextureStageState(0, kTssColorOp, sprite ? kTopModulate : colour.op);
        d.SetTextureStageState(0, kTssColorArg1, sprite ? kTaTexture : colour.arg1);
        d.SetTextureStageState(0, kTssColorArg2, sprite ? kTaDiffuse : colour.arg2);
        d.SetTextureStageState(0, kTssAlphaOp, sprite ? kTopModulate : alpha.op);
        d.SetTextureStageState(0, kTssAlphaArg1, sprite ? kTaTexture : alpha.arg1);
        d.SetTextureStageState(0, kTssAlphaArg2, sprite ? kTaDiffuse : alpha.arg2);
        d.SetTextureStageState(0, kTssTexCoordIndex, 0);
        d.SetTextureStageState(1, kTssColorOp, kTopDisable);
        d.SetSamplerState(0, kSampMagFilter, filter);
        d.SetSamplerState(0, kSampMinFilter, minFilter);
        d.SetSamplerState(0, kSampMipFilter, mip);
        d.SetSamplerState(0, kSampAddressU, address);
        d.SetSamplerState(0, kSampAddressV, addressV);
        d.SetSamplerState(0, kSampBorderColor, 0x80402010u);
      });
      // Quads and free triangles, every vertex of a triangle at one rhw and depth.
      std::vector<SpanVertex> tris =
          RandomTriangles(r, 2 + static_cast<int>(r.Below(4)), static_cast<float>(w), static_cast<float>(h));
      for (size_t t = 0; t < tris.size(); t += 3) {
        float rhw = r.Chance(50) ? 1.0f : r.Range(0.1f, 3.0f), z = r.Range(-0.2f, 1.2f);
        bool white = sprite && r.Chance(50);
        for (size_t k = t; k < t + 3; ++k) {
          tris[k].rhw = rhw;
          tris[k].z = z;
          if (white) tris[k].diffuse = 0xffffffffu;
        }
      }
      if (r.Chance(50)) {
        // An axis-aligned sprite over the whole texture at a place in 1/256
        // pixels: one texel a pixel exactly (the row path of the sprite span)
        // or scaled.
        SurfaceDesc desc{};
        desc.width = desc.height = 13;
        if (!none) p.fastTextures[texture]->GetLevelDesc(0, &desc);
        float x = static_cast<float>(r.Below(256 * w)) / 256 - 4, y = static_cast<float>(r.Below(256 * h)) / 256 - 4;
        float s = r.Chance(60) ? 1 : r.Range(0.3f, 3);
        float u0 = static_cast<float>(r.Below(64)) / 64, v0 = static_cast<float>(r.Below(64)) / 64;
        SpanVertex a{x, y, 0.25f, 1, r.Chance(70) ? 0xffffffffu : Colour(r), 0, u0, v0, 0, 0};
        SpanVertex b = a, c = a, e = a;
        b.x += static_cast<float>(desc.width) * s, b.u0 += 1;
        c.y += static_cast<float>(desc.height) * s, c.v0 += 1;
        e.x = b.x, e.y = c.y, e.u0 = b.u0, e.v0 = c.v0;
        for (const SpanVertex& q : {a, b, c, c, b, e}) tris.push_back(q);
      }
      p.Both([&](Device& d) {
        d.DrawPrimitiveUP(kPrimTriangleList, static_cast<uint32_t>(tris.size() / 3), tris.data(), sizeof(SpanVertex));
      });
      ASSERT_EQ(gfxt::ReadBackBuffer(*p.fast->device), gfxt::ReadBackBuffer(*p.reference->device))
          << "trial " << trial << " draw " << draw << " sprite " << sprite << " filter " << filter << " mip " << mip
          << " address " << address << " blend " << blend << " " << src << "/" << dest << " test " << alphaTest
          << " texture " << texture << " colour op " << colour.op;
    }
    p.Both([&](Device& d) { d.EndScene(); });
    std::vector<uint32_t> a = gfxt::ReadBackBuffer(*p.fast->device), b = gfxt::ReadBackBuffer(*p.reference->device);
    ASSERT_NO_FATAL_FAILURE(ExpectSameFrame(a, b, w, trial));
    EXPECT_EQ(p.fast->device->Stats().pixels, p.reference->device->Stats().pixels) << "trial " << trial;
  }
}

TEST(GfxSpanPath, FlatTrianglesMatchTheReference) {
  FlatTrianglesAgainstReference(true, 31337, 13);
  FlatTrianglesAgainstReference(true, 2718, 48);
  SetSpanVectors(true);
}

TEST(GfxSpanPath, FlatTrianglesMatchTheReferenceWithScalarSpans) {
  FlatTrianglesAgainstReference(false, 31337, 13);
  FlatTrianglesAgainstReference(false, 2718, 48);
  SetSpanVectors(true);
}

// The vector forms a processor with more would not take, each set back after.
void FlatTrianglesInVectorForm(const SpanForm& form) {
  SetWideSpanVectors(form.wide);
  SetSpanDotProducts(form.dots);
  FlatTrianglesAgainstReference(true, 31337, 13);
  FlatTrianglesAgainstReference(true, 2718, 48);
  SetWideSpanVectors(true);
  SetSpanDotProducts(true);
  SetSpanVectors(true);
}

// The 8-pixel vector form where the processor also has the 16-pixel one.
TEST(GfxSpanPath, FlatTrianglesMatchTheReferenceWithNarrowVectors) { FlatTrianglesInVectorForm({true, false}); }

// The 16-pixel form for processors without dot products.
TEST(GfxSpanPath, FlatTrianglesMatchTheReferenceWithoutDotProducts) { FlatTrianglesInVectorForm({true, true, false}); }

// Banded raster threads: random states and many primitives drawn with one
// thread and with several must leave the same bytes, depth included, and
// count the same pixels.
// Draw kinds 4 and 5 read their vertices through indices that repeat some
// vertices and skip others; some draws have few primitives on a target
// large enough to spread them anyway.
TEST(GfxSpanPath, ThreadCountDoesNotChangeTheFrame) {
  Random r(4242);
  for (int trial = 0; trial < 24; ++trial) {
    const bool large = trial % 4 == 3;
    const uint32_t w = large ? 200 + r.Below(64) : 64 + r.Below(64), h = large ? 170 + r.Below(40) : 64 + r.Below(64);
    const bool depth = r.Chance(70);
    const uint32_t format = r.Chance(50) ? kFmtX8R8G8B8 : kFmtA8R8G8B8;
    Pair p;
    p.fast = gfxt::MakeDevice(w, h, depth, format);
    p.reference = gfxt::MakeDevice(w, h, depth, format);
    ASSERT_TRUE(p.fast->device && p.reference->device);
    const int threads = 2 + static_cast<int>(r.Below(6));
    p.fast->device->SetRasterThreads(threads);
    // Devices start with a thread a core: the one to compare with draws alone.
    p.reference->device->SetRasterThreads(1);
    MakeTextures(r, p);
    uint32_t clear = Colour(r);
    const uint32_t clearStencil = r.Below(4);
    p.Both([&](Device& d) {
      d.SetFVF(kSpanFvf);
      d.Clear(kClearTarget | (depth ? kClearZBuffer | kClearStencil : 0u), clear, 0.5f, clearStencil);
      d.BeginScene();
    });
    for (int draw = 0; draw < 5; ++draw) {
      RandomStates(r, p, depth);
      const int count = large && r.Chance(50) ? 2 + static_cast<int>(r.Below(6)) : 16 + static_cast<int>(r.Below(24));
      std::vector<SpanVertex> tris = RandomTriangles(r, count, static_cast<float>(w), static_cast<float>(h));
      for (size_t t = 0; t + 2 < tris.size(); t += 3)
        if (r.Chance(50))  // flat ones too, for the 8-bit path
          for (size_t k = t; k < t + 3; ++k) tris[k].rhw = tris[t].rhw, tris[k].z = tris[t].z;
      // Now and then a broken or far position, which no band may take for
      // one wholly above or below it.
      const float kBroken[] = {std::nanf(""), INFINITY, -INFINITY, 1e30f, -1e30f};
      for (SpanVertex& v : tris)
        if (r.Chance(3)) v.y = kBroken[r.Below(5)];
      const uint32_t kind = r.Below(6), n = static_cast<uint32_t>(tris.size());
      // Indices into the upper part of the vertices (a base vertex skips the
      // rest), every fifth vertex never read.
      const uint32_t base = r.Below(n / 2);
      std::vector<uint16_t> idx16;
      std::vector<uint32_t> idx32;
      for (uint32_t k = 0; k < n; ++k) {
        uint32_t i = r.Below(n - base);
        if (i % 5 == 4) --i;
        idx16.push_back(static_cast<uint16_t>(i));
        idx32.push_back(i);
      }
      p.Both([&](Device& d) {
        if (kind == 0) {
          d.DrawPrimitiveUP(kPrimTriangleList, n / 3, tris.data(), sizeof(SpanVertex));
        } else if (kind == 1) {
          d.DrawPrimitiveUP(kPrimTriangleStrip, n - 2, tris.data(), sizeof(SpanVertex));
        } else if (kind == 2) {
          d.DrawPrimitiveUP(kPrimTriangleFan, n - 2, tris.data(), sizeof(SpanVertex));
        } else if (kind == 3) {
          d.DrawPrimitiveUP(kPrimLineList, n / 2, tris.data(), sizeof(SpanVertex));
        } else if (kind == 4) {
          d.DrawIndexedPrimitiveUP(kPrimTriangleList, 0, n - base, n / 3, idx16.data(), kFmtIndex16, &tris[base],
                                   sizeof(SpanVertex));
        } else {
          Ref<VertexBuffer> vb;
          Ref<IndexBuffer> ib;
          ASSERT_EQ(d.CreateVertexBuffer(n * sizeof(SpanVertex), 0, kSpanFvf, kPoolManaged, &vb), Result::Ok);
          ASSERT_EQ(d.CreateIndexBuffer(n * 4, 0, kFmtIndex32, kPoolManaged, &ib), Result::Ok);
          void* bits = nullptr;
          ASSERT_EQ(vb->Lock(0, 0, &bits, 0), Result::Ok);
          std::memcpy(bits, tris.data(), n * sizeof(SpanVertex));
          vb->Unlock();
          ASSERT_EQ(ib->Lock(0, 0, &bits, 0), Result::Ok);
          std::memcpy(bits, idx32.data(), n * 4);
          ib->Unlock();
          d.SetStreamSource(0, vb.get(), 0, sizeof(SpanVertex));
          d.SetIndices(ib.get());
          ASSERT_EQ(d.DrawIndexedPrimitive(kPrimTriangleStrip, static_cast<int>(base), 0, n - base, 0, n - 2),
                    Result::Ok);
          d.SetStreamSource(0, nullptr, 0, 0);
          d.SetIndices(nullptr);
        }
      });
    }
    p.Both([&](Device& d) { d.EndScene(); });
    ASSERT_EQ(gfxt::ReadBackBuffer(*p.fast->device), gfxt::ReadBackBuffer(*p.reference->device))
        << "trial " << trial << " threads " << threads;
    EXPECT_EQ(p.fast->device->Stats().pixels, p.reference->device->Stats().pixels) << "trial " << trial;
    if (depth) ExpectSameDepthStencil(p, w, h, trial);
  }
}

// Sprite quads, drawn as pairs of triangles (which the rasterizer may draw a
// row at a time as one span), against the same triangles drawn one per call
// and against the per-pixel reference: colour, depth and pixel counts.
TEST(GfxSpanPath, QuadPairsMatchSingleTrianglesAndTheReference) {
  using gfxt::TLVertex;
  Random r(3434);
  for (int trial = 0; trial < 60; ++trial) {
    // Vectors of sixteen pixels, of eight, or none.
    const bool vectors = trial % 3 != 2;
    SetSpanVectors(vectors);
    SetWideSpanVectors(trial % 3 == 0);
    const uint32_t w = 40 + r.Below(60), h = 40 + r.Below(60);
    const bool depth = r.Chance(70);
    const uint32_t format = r.Chance(50) ? kFmtX8R8G8B8 : kFmtA8R8G8B8;
    std::unique_ptr<gfxt::Fixture> dev[3];  // pairs, single triangles, reference
    for (auto& d : dev) d = gfxt::MakeDevice(w, h, depth, format);
    ASSERT_TRUE(dev[0]->device && dev[1]->device && dev[2]->device);
    dev[2]->device->UseReferenceRaster(true);
    if (r.Chance(40)) dev[0]->device->SetRasterThreads(2 + static_cast<int>(r.Below(4)));
    const uint32_t side = 8u << r.Below(3);
    std::vector<uint32_t> texels(static_cast<size_t>(side) * side);
    // Some textures in patches of clear and opaque texels, where whole
    // blocks of a row share one alpha.
    const bool patches = r.Chance(60);
    for (size_t i = 0; i < texels.size(); ++i) {
      texels[i] = Colour(r);
      uint32_t patch = (static_cast<uint32_t>(i) % side / 5 + static_cast<uint32_t>(i) / side / 3) % 3;
      if (patches && patch < 2) texels[i] = (texels[i] & 0x00ffffffu) | (patch == 0 ? 0u : 0xff000000u);
    }
    Ref<Texture> tex[3];
    for (int i = 0; i < 3; ++i) tex[i] = gfxt::MakeTexture(*dev[i]->device, side, side, texels);

    const bool blend = r.Chance(80), linear = r.Chance(60), zTest = depth && r.Chance(80);
    const uint32_t address = r.Chance(70) ? (r.Chance(50) ? kTaddClamp : kTaddWrap) : kTaddMirror;
    const uint32_t zFunc = r.Chance(40) ? static_cast<uint32_t>(kCmpLessEqual) : 1 + r.Below(8);
    const bool zWrite = r.Chance(80), modulate = r.Chance(80);
    const uint32_t clear = Colour(r);
    // Depths from a few values, so that quads meet the cleared depth and
    // each other's exactly, where the comparison's equality decides.
    const float kDepths[] = {0.0f, 0.25f, 0.5f, 1.0f};
    const float clearZ = r.Chance(70) ? kDepths[r.Below(4)] : r.Range(0.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
      Device& d = *dev[i]->device;
      d.SetFVF(kTlFvf);
      d.SetTexture(0, tex[i].get());
      d.SetRenderState(kRsAlphaBlendEnable, blend);
      d.SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
      d.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
      d.SetRenderState(kRsZEnable, zTest);
      d.SetRenderState(kRsZWriteEnable, zWrite);
      d.SetRenderState(kRsZFunc, zFunc);
      d.SetTextureStageState(0, kTssColorOp, modulate ? kTopModulate : kTopSelectArg1);
      d.SetTextureStageState(0, kTssAlphaOp, kTopModulate);
      d.SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse);
      d.SetSamplerState(0, kSampMagFilter, linear ? kTexfLinear : kTexfPoint);
      d.SetSamplerState(0, kSampMinFilter, linear ? kTexfLinear : kTexfPoint);
      d.SetSamplerState(0, kSampAddressU, address);
      d.SetSamplerState(0, kSampAddressV, address);
      d.Clear(kClearTarget | (depth ? kClearZBuffer : 0u), clear, clearZ, 0);
      d.BeginScene();
    }

    std::vector<TLVertex> list;  // the pairs, two triangles per quad
    const int quads = 4 + static_cast<int>(r.Below(12));
    for (int q = 0; q < quads; ++q) {
      // Corners between pixel centres, on them (where the fill rule decides)
      // or anywhere.
      const uint32_t place = r.Below(10);
      auto coord = [&](uint32_t size) {
        if (place < 4) return static_cast<float>(r.Below(size + 8)) - 4.5f;
        if (place < 6) return static_cast<float>(r.Below(size + 8)) - 4.0f;
        return r.Range(-6.0f, static_cast<float>(size) + 6.0f);
      };
      float x0 = coord(w), y0 = coord(h);
      float x1 = x0 + (r.Chance(50) ? static_cast<float>(1 + r.Below(40)) : r.Range(0.2f, 40.0f));
      float y1 = y0 + (r.Chance(50) ? static_cast<float>(1 + r.Below(40)) : r.Range(0.2f, 40.0f));
      float u0 = r.Chance(50) ? 0.0f : r.Range(-1.0f, 1.0f), v0 = r.Chance(50) ? 0.0f : r.Range(-1.0f, 1.0f);
      float u1 = r.Chance(50) ? (x1 - x0) / static_cast<float>(side) + u0 : r.Range(-1.0f, 2.0f);
      float v1 = r.Chance(50) ? (y1 - y0) / static_cast<float>(side) + v0 : r.Range(-1.0f, 2.0f);
      if (r.Chance(35)) {
        // A cell of an atlas at its own size and a place in 1/256 pixels:
        // one texel a pixel, every texel read inside the texture.
        auto cell = [&](uint32_t size, float* p0, float* p1, float* t0, float* t1) {
          uint32_t at = r.Below(side - 1), extent = 1 + r.Below(side - 1 - at);
          *p0 = static_cast<float>(r.Below(256 * (size + 8))) / 256 - 4;
          *p1 = *p0 + static_cast<float>(extent);
          *t0 = static_cast<float>(at) / static_cast<float>(side);
          *t1 = static_cast<float>(at + extent) / static_cast<float>(side);
        };
        cell(w, &x0, &x1, &u0, &u1);
        cell(h, &y0, &y1, &v0, &v1);
      }
      float z = r.Chance(30) ? clearZ : (r.Chance(60) ? kDepths[r.Below(4)] : r.Range(0.0f, 1.0f));
      float rhw = r.Chance(80) ? 1.0f : r.Range(0.2f, 2.0f);
      uint32_t colour = r.Chance(50) ? 0xffffffffu : Colour(r);
      TLVertex c[4] = {{x0, y0, z, rhw, colour, u0, v0}, {x1, y0, z, rhw, colour, u1, v0},
                       {x0, y1, z, rhw, colour, u0, v1}, {x1, y1, z, rhw, colour, u1, v1}};
      if (r.Chance(20))
        for (TLVertex& v : c) v.color = Colour(r);
      if (r.Chance(10)) c[r.Below(4)].z = r.Range(0.0f, 1.0f);
      if (r.Chance(10)) c[r.Below(4)].x += r.Range(-3.0f, 3.0f);  // not a rectangle
      // Either diagonal, either winding, any first vertex.
      int tri[2][3] = {{0, 1, 2}, {2, 1, 3}};
      if (r.Chance(50)) tri[0][2] = 3, tri[1][0] = 0, tri[1][1] = 3, tri[1][2] = 2;
      // Or two halves that overlap (they leave out neighbouring corners):
      // the shared pixels are drawn twice.
      if (r.Chance(10)) tri[1][0] = 0, tri[1][1] = 1, tri[1][2] = 3;
      for (auto& t : tri) {
        if (r.Chance(50)) std::swap(t[1], t[2]);
        std::rotate(t, t + r.Below(3), t + 3);
        for (int k : t) list.push_back(c[k]);
      }
    }
    const uint32_t n = static_cast<uint32_t>(list.size() / 3);
    dev[0]->device->DrawPrimitiveUP(kPrimTriangleList, n, list.data(), sizeof(TLVertex));
    dev[2]->device->DrawPrimitiveUP(kPrimTriangleList, n, list.data(), sizeof(TLVertex));
    for (uint32_t t = 0; t < n; ++t) dev[1]->device->DrawPrimitiveUP(kPrimTriangleList, 1, &list[3 * t], sizeof(TLVertex));
    // The same quads as strips of two.
    std::vector<TLVertex> strip(4);
    for (uint32_t t = 0; t + 1 < n; t += 2) {
      strip[0] = list[3 * t], strip[1] = list[3 * t + 1], strip[2] = list[3 * t + 2];
      strip[3] = list[3 * t + 4];
      std::vector<TLVertex> odd = {strip[1], strip[3], strip[2]};
      dev[0]->device->DrawPrimitiveUP(kPrimTriangleStrip, 2, strip.data(), sizeof(TLVertex));
      dev[2]->device->DrawPrimitiveUP(kPrimTriangleStrip, 2, strip.data(), sizeof(TLVertex));
      dev[1]->device->DrawPrimitiveUP(kPrimTriangleList, 1, strip.data(), sizeof(TLVertex));
      dev[1]->device->DrawPrimitiveUP(kPrimTriangleList, 1, odd.data(), sizeof(TLVertex));
    }
    for (auto& d : dev) d->device->EndScene();

    auto colour = gfxt::ReadBackBuffer(*dev[0]->device);
    EXPECT_EQ(colour, gfxt::ReadBackBuffer(*dev[1]->device)) << "trial " << trial;
    EXPECT_EQ(colour, gfxt::ReadBackBuffer(*dev[2]->device)) << "trial " << trial;
    EXPECT_EQ(dev[0]->device->Stats().pixels, dev[2]->device->Stats().pixels) << "trial " << trial;
    if (depth) {
      Ref<Surface> s[3];
      for (int i = 0; i < 3; ++i) ASSERT_EQ(dev[i]->device->GetDepthStencilSurface(&s[i]), Result::Ok);
      size_t cells = static_cast<size_t>(w) * h;
      EXPECT_TRUE(std::equal(s[0]->Depth(), s[0]->Depth() + cells, s[1]->Depth())) << "trial " << trial;
      EXPECT_TRUE(std::equal(s[0]->Depth(), s[0]->Depth() + cells, s[2]->Depth())) << "trial " << trial;
    }
  }
  AllSpanForms();
}

// Many sprite quads crossing the bands' edges, set up once and drawn by
// every band they reach: one thread against two to eight, colour, depth
// and pixel counts, for each way the quads arrive (lists, strips, indexed
// quads sharing corners, a base vertex), with and without a scissor, with
// quads that are no rectangle, are culled, are partly off the target, or
// have a broken corner.
TEST(GfxSpanPath, SpriteQuadsSetUpOnceDrawAlikeOnAnyThreadCount) {
  using gfxt::TLVertex;
  constexpr uint32_t kW = 240, kH = 200, kSide = 64;
  enum Form { kList, kStrip, kIndexedGrid, kBufferGrid };
  struct Case {
    Form form;
    bool scissor;
  };
  const Case kCases[] = {{kList, false},        {kList, true},        {kStrip, false},      {kStrip, true},
                         {kIndexedGrid, false}, {kIndexedGrid, true}, {kBufferGrid, false}, {kBufferGrid, true}};
  Random r(9090);
  for (int trial = 0; trial < 32; ++trial) {
    const Case& c = kCases[trial % 8];
    const bool depth = r.Chance(70);
    std::unique_ptr<gfxt::Fixture> dev[2];  // threads, one thread
    for (auto& d : dev) d = gfxt::MakeDevice(kW, kH, depth);
    ASSERT_TRUE(dev[0]->device && dev[1]->device);
    const int threads = 2 + static_cast<int>(r.Below(7));
    dev[0]->device->SetRasterThreads(threads);
    dev[1]->device->SetRasterThreads(1);
    std::vector<uint32_t> texels(kSide * kSide);
    for (uint32_t& t : texels) t = Colour(r);
    Ref<Texture> tex[2];
    for (int i = 0; i < 2; ++i) tex[i] = gfxt::MakeTexture(*dev[i]->device, kSide, kSide, texels);
    const bool linear = r.Chance(50);
    const uint32_t cull = r.Chance(50) ? static_cast<uint32_t>(kCullNone) : kCullCcw;
    const Rect scissor = {static_cast<int>(r.Below(40)), 3 + static_cast<int>(r.Below(50)),
                          200 + static_cast<int>(r.Below(40)), 120 + static_cast<int>(r.Below(70))};
    for (int i = 0; i < 2; ++i) {
      Device& d = *dev[i]->device;
      d.SetFVF(kTlFvf);
      d.SetTexture(0, tex[i].get());
      d.SetRenderState(kRsAlphaBlendEnable, 1);
      d.SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
      d.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
      d.SetRenderState(kRsZEnable, depth);
      d.SetRenderState(kRsZFunc, kCmpLessEqual);
      d.SetRenderState(kRsCullMode, cull);
      d.SetTextureStageState(0, kTssColorOp, kTopModulate);
      d.SetTextureStageState(0, kTssAlphaOp, kTopModulate);
      d.SetSamplerState(0, kSampMagFilter, linear ? kTexfLinear : kTexfPoint);
      d.SetSamplerState(0, kSampMinFilter, linear ? kTexfLinear : kTexfPoint);
      d.SetRenderState(kRsScissorTestEnable, c.scissor);
      d.SetScissorRect(scissor);
      d.Clear(kClearTarget | (depth ? kClearZBuffer : 0u), 0xff203040u, 1.0f, 0);
      d.BeginScene();
    }
    auto corner = [&](float x, float y, float u, float v) {
      return TLVertex{x, y, 0.0f, 1.0f, r.Chance(80) ? 0xffffffffu : Colour(r), u, v};
    };
    // Spoils a few quads: no rectangle, a second depth, a broken corner.
    auto spoil = [&](TLVertex* v, size_t count) {
      if (r.Chance(8)) v[r.Below(static_cast<uint32_t>(count))].x += r.Range(-3.0f, 3.0f);
      if (r.Chance(6)) v[r.Below(static_cast<uint32_t>(count))].z = 0.5f;
      if (r.Chance(2)) v[r.Below(static_cast<uint32_t>(count))].y = std::nanf("");
    };
    auto place = [&](uint32_t size) {
      return r.Chance(50) ? static_cast<float>(r.Below(size + 40)) - 20.5f
                          : static_cast<float>(r.Below(256 * (size + 40))) / 256 - 20;
    };
    std::vector<TLVertex> verts;
    std::vector<uint16_t> idx16;
    std::vector<uint32_t> idx32;
    uint32_t primitives = 0, base = 0;
    if (c.form == kList || c.form == kStrip) {
      // Quads on their own; a strip draws one quad as two triangles and
      // ties it to the next by four empty ones.
      const int quads = 40 + static_cast<int>(r.Below(60));
      for (int q = 0; q < quads; ++q) {
        const float x0 = place(kW), y0 = place(kH), x1 = x0 + static_cast<float>(1 + r.Below(48)),
                    y1 = y0 + static_cast<float>(1 + r.Below(48));
        const float u0 = static_cast<float>(r.Below(kSide)) / kSide, v0 = static_cast<float>(r.Below(kSide)) / kSide;
        const float u1 = u0 + (x1 - x0) / kSide, v1 = v0 + (y1 - y0) / kSide;
        TLVertex q4[4] = {corner(x0, y0, u0, v0), corner(x1, y0, u1, v0), corner(x0, y1, u0, v1),
                          corner(x1, y1, u1, v1)};
        if (r.Chance(50)) std::swap(q4[1], q4[2]);  // the other winding
        spoil(q4, 4);
        if (c.form == kList) {
          for (int k : {0, 1, 2, 2, 1, 3}) verts.push_back(q4[k]);
          primitives += 2;
        } else {
          if (!verts.empty()) {
            verts.push_back(verts.back());
            verts.push_back(q4[0]);
          }
          verts.insert(verts.end(), q4, q4 + 4);
        }
      }
      if (c.form == kStrip) primitives = static_cast<uint32_t>(verts.size()) - 2;
    } else {
      // A grid of rectangles of uneven sides sharing their corners, each
      // cell two indexed triangles, after some vertices no index names.
      base = c.form == kBufferGrid ? 1 + r.Below(9) : 0;
      verts.resize(base, corner(0, 0, 0, 0));
      const int cols = 6 + static_cast<int>(r.Below(6)), rowsOfCells = 6 + static_cast<int>(r.Below(8));
      std::vector<float> xs{place(kW) - 40}, ys{place(kH) - 40};
      for (int i = 0; i < cols; ++i) xs.push_back(xs.back() + static_cast<float>(4 + r.Below(40)));
      for (int i = 0; i < rowsOfCells; ++i) ys.push_back(ys.back() + static_cast<float>(4 + r.Below(30)));
      for (float y : ys)
        for (float x : xs) verts.push_back(corner(x, y, x / kSide, y / kSide));
      spoil(verts.data() + base, verts.size() - base);
      const uint32_t stride = static_cast<uint32_t>(cols) + 1;
      for (uint32_t j = 0; j < static_cast<uint32_t>(rowsOfCells); ++j)
        for (uint32_t i = 0; i < static_cast<uint32_t>(cols); ++i) {
          const uint32_t a = j * stride + i, b = a + 1, d = a + stride, e = d + 1;
          for (uint32_t k : {a, b, d, d, b, e}) {
            idx16.push_back(static_cast<uint16_t>(k));
            idx32.push_back(k);
          }
          primitives += 2;
        }
    }
    const uint32_t used = static_cast<uint32_t>(verts.size()) - base;
    for (int i = 0; i < 2; ++i) {
      Device& d = *dev[i]->device;
      if (c.form == kList) {
        ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleList, primitives, verts.data(), sizeof(TLVertex)), Result::Ok);
      } else if (c.form == kStrip) {
        ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleStrip, primitives, verts.data(), sizeof(TLVertex)), Result::Ok);
      } else if (c.form == kIndexedGrid) {
        ASSERT_EQ(d.DrawIndexedPrimitiveUP(kPrimTriangleList, 0, used, primitives, idx16.data(), kFmtIndex16,
                                           verts.data(), sizeof(TLVertex)),
                  Result::Ok);
      } else {
        Ref<VertexBuffer> vb;
        Ref<IndexBuffer> ib;
        ASSERT_EQ(
            d.CreateVertexBuffer(static_cast<uint32_t>(verts.size() * sizeof(TLVertex)), 0, kTlFvf, kPoolManaged, &vb),
            Result::Ok);
        ASSERT_EQ(d.CreateIndexBuffer(static_cast<uint32_t>(idx32.size() * 4), 0, kFmtIndex32, kPoolManaged, &ib),
                  Result::Ok);
        void* bits = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &bits, 0), Result::Ok);
        std::memcpy(bits, verts.data(), verts.size() * sizeof(TLVertex));
        vb->Unlock();
        ASSERT_EQ(ib->Lock(0, 0, &bits, 0), Result::Ok);
        std::memcpy(bits, idx32.data(), idx32.size() * 4);
        ib->Unlock();
        d.SetStreamSource(0, vb.get(), 0, sizeof(TLVertex));
        d.SetIndices(ib.get());
        ASSERT_EQ(d.DrawIndexedPrimitive(kPrimTriangleList, static_cast<int>(base), 0, used, 0, primitives),
                  Result::Ok);
        d.SetStreamSource(0, nullptr, 0, 0);
        d.SetIndices(nullptr);
      }
      d.EndScene();
    }
    EXPECT_EQ(gfxt::ReadBackBuffer(*dev[0]->device), gfxt::ReadBackBuffer(*dev[1]->device))
        << "trial " << trial << " threads " << threads;
    EXPECT_EQ(dev[0]->device->Stats().pixels, dev[1]->device->Stats().pixels) << "trial " << trial;
    if (depth) {
      Ref<Surface> s[2];
      for (int i = 0; i < 2; ++i) ASSERT_EQ(dev[i]->device->GetDepthStencilSurface(&s[i]), Result::Ok);
      EXPECT_TRUE(std::equal(s[0]->Depth(), s[0]->Depth() + size_t{kW} * kH, s[1]->Depth())) << "trial " << trial;
    }
  }
}

// A sprite at its own size over depth cells below, equal to and above its
// depth, for every comparison, with each form of the span: the drawn pixels
// and the depth left behind equal the per-pixel reference's.
TEST(GfxSpanPath, SpriteDepthComparisonsMatchTheReference) {
  using gfxt::TLVertex;
  constexpr uint32_t kW = 60, kH = 12, kSide = 64;
  Random r(777);
  std::vector<uint32_t> texels(kSide * kSide);
  for (uint32_t& t : texels) t = Colour(r);
  for (uint32_t func = kCmpNever; func <= kCmpAlways; ++func) {
    for (const SpanForm& form : kSpanForms) {
      auto dev = FormPair(form, kW, kH, true);
      ASSERT_TRUE(dev[0]->device && dev[1]->device);
      for (auto& f : dev) {
        Device& d = *f->device;
        Ref<Texture> tex = gfxt::MakeTexture(d, kSide, kSide, texels);
        d.SetFVF(kTlFvf);
        d.Clear(kClearTarget | kClearZBuffer, 0xff203040u, 0.5f, 0);
        d.BeginScene();
        // Depth 0.25 on the left third and 0.75 on the right, written
        // whatever is there; the middle keeps the cleared 0.5.
        d.SetRenderState(kRsZEnable, 1);
        d.SetRenderState(kRsZWriteEnable, 1);
        d.SetRenderState(kRsZFunc, kCmpAlways);
        d.SetTexture(0, nullptr);
        for (int third : {0, 2}) {
          float x0 = static_cast<float>(third * kW / 3) - 0.5f, x1 = x0 + kW / 3.0f, z = third == 0 ? 0.25f : 0.75f;
          TLVertex q[4] = {{x0, -0.5f, z, 1, 0xff808080u, 0, 0},
                           {x1, -0.5f, z, 1, 0xff808080u, 0, 0},
                           {x0, kH - 0.5f, z, 1, 0xff808080u, 0, 0},
                           {x1, kH - 0.5f, z, 1, 0xff808080u, 0, 0}};
          d.DrawPrimitiveUP(kPrimTriangleStrip, 2, q, sizeof(TLVertex));
        }
        // The sprite at depth 0.5, blended, a sub-pixel place, texels 3..
        d.SetTexture(0, tex.get());
        d.SetRenderState(kRsZFunc, func);
        SpriteStates(d, kTexfLinear);
        const float x0 = 0.3125f, y0 = 0.75f, u0 = 3.0f / kSide, v0 = 2.0f / kSide;
        const float x1 = x0 + (kW - 2), y1 = y0 + (kH - 3), u1 = u0 + (kW - 2.0f) / kSide,
                    v1 = v0 + (kH - 3.0f) / kSide;
        TLVertex q[4] = {{x0, y0, 0.5f, 1, 0xffffffffu, u0, v0},
                         {x1, y0, 0.5f, 1, 0xffffffffu, u1, v0},
                         {x0, y1, 0.5f, 1, 0xffffffffu, u0, v1},
                         {x1, y1, 0.5f, 1, 0xffffffffu, u1, v1}};
        d.DrawPrimitiveUP(kPrimTriangleStrip, 2, q, sizeof(TLVertex));
        d.EndScene();
      }
      EXPECT_EQ(gfxt::ReadBackBuffer(*dev[0]->device), gfxt::ReadBackBuffer(*dev[1]->device))
          << "function " << func << " vectors " << form.vectors << " wide " << form.wide << " dots " << form.dots;
      Ref<Surface> s[2];
      for (int i = 0; i < 2; ++i) ASSERT_EQ(dev[i]->device->GetDepthStencilSurface(&s[i]), Result::Ok);
      EXPECT_TRUE(std::equal(s[0]->Depth(), s[0]->Depth() + kW * kH, s[1]->Depth())) << "function " << func;
    }
  }
  AllSpanForms();
}

// Depth and stencil left by clears and 2-D draws, cell by cell: a clear of
// whole rows, a scissored clear of part of some, sprites at depth 0 that
// always pass (the rows a clear covered whole take them as marks), and a
// quad at another depth over some of the same rows. Each span form, both
// depth formats.
TEST(GfxSpanPath, DepthAfterClearsAndSpritesIsExact) {
  using gfxt::TLVertex;
  constexpr int kW = 100, kH = 24;
  struct Box {
    int x0, y0, x1, y1;
    float z;
    uint32_t func;
  };
  // Sprites at the texture's size but the last, stretched across; the
  // third meets rows the quad wrote out and rows still short and reaches
  // past the bottom; the last two cross a word of marks.
  const Box kDraws[] = {{5, 4, 21, 16, 0.0f, kCmpLessEqual},
                        {18, 10, 30, 20, 0.5f, kCmpAlways},
                        {2, 14, 18, 26, 0.0f, kCmpLessEqual},
                        {50, 1, 66, 13, 0.0f, kCmpAlways},
                        {40, 16, 95, 24, 0.0f, kCmpLessEqual}};
  for (uint32_t format : {kFmtD24S8, kFmtD16}) {
    for (bool scissored : {false, true}) {
      for (const SpanForm& form : kSpanForms) {
        SCOPED_TRACE(testing::Message() << "format " << format << " scissored " << scissored << " vectors "
                                        << form.vectors << " wide " << form.wide << " dots " << form.dots);
        SetSpanVectors(form.vectors);
        SetWideSpanVectors(form.wide);
        SetSpanDotProducts(form.dots);
        auto f = gfxt::MakeDevice(kW, kH, true);
        ASSERT_TRUE(f->device);
        Device& d = *f->device;
        Ref<Surface> depth;
        if (format == kFmtD16) {
          ASSERT_EQ(d.CreateDepthStencilSurface(kW, kH, kFmtD16, 0, 0, false, &depth), Result::Ok);
          ASSERT_EQ(d.SetDepthStencilSurface(depth.get()), Result::Ok);
        } else {
          ASSERT_EQ(d.GetDepthStencilSurface(&depth), Result::Ok);
        }
        const uint32_t steps = DepthSteps(format);
        const uint32_t stencilFlag = format == kFmtD24S8 ? kClearStencil : 0u;
        std::vector<uint32_t> want(kW * kH, ToUnorm(0.75f, steps));
        std::vector<uint8_t> wantStencil(kW * kH, 0x5a);
        ASSERT_EQ(d.Clear(kClearTarget | kClearZBuffer | stencilFlag, 0xff102030u, 0.75f, 0x5a), Result::Ok);
        if (scissored) {
          const Rect part = {4, 2, 40, 11};
          d.SetScissorRect(part);
          d.SetRenderState(kRsScissorTestEnable, 1);
          ASSERT_EQ(d.Clear(kClearZBuffer | stencilFlag, 0, 0.25f, 0x11), Result::Ok);
          d.SetRenderState(kRsScissorTestEnable, 0);
          for (int y = part.top; y < part.bottom; ++y)
            for (int x = part.left; x < part.right; ++x) {
              want[y * kW + x] = ToUnorm(0.25f, steps);
              wantStencil[y * kW + x] = 0x11;
            }
        }
        // Texels at their own size, some clear: depth is written under them too.
        std::vector<uint32_t> texels(16 * 12);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = (i % 3 == 0 ? 0u : 0xc0000000u) | 0x00406080u;
        Ref<Texture> tex = gfxt::MakeTexture(d, 16, 12, texels);
        d.SetFVF(kTlFvf);
        d.SetTexture(0, tex.get());
        SpriteStates(d, kTexfLinear);
        d.SetSamplerState(0, kSampAddressU, kTaddClamp);
        d.SetSamplerState(0, kSampAddressV, kTaddClamp);
        d.SetRenderState(kRsZEnable, 1);
        d.SetRenderState(kRsZWriteEnable, 1);
        d.BeginScene();
        for (const Box& b : kDraws) {
          d.SetRenderState(kRsZFunc, b.func);
          gfxt::DrawQuad(d, static_cast<float>(b.x0), static_cast<float>(b.y0), static_cast<float>(b.x1),
                         static_cast<float>(b.y1), 0xffffffffu, b.z);
          for (int y = b.y0; y < std::min(b.y1, kH); ++y)
            for (int x = b.x0; x < std::min(b.x1, kW); ++x) want[y * kW + x] = ToUnorm(b.z, steps);
        }
        d.EndScene();
        const uint32_t* cells = depth->Depth();
        for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(cells[i], want[i]) << "cell " << i % kW << "," << i / kW;
        if (stencilFlag) {
          const uint8_t* stencil = depth->Stencil();
          for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(stencil[i], wantStencil[i]) << "cell " << i % kW << "," << i / kW;
        }
      }
    }
  }
  AllSpanForms();
}

// Texels, sub-texel weights, diffuse and target picked so that the filter's,
// the modulation's or the blend's sum lands exactly on (or one short of) a
// rounding step: random draws almost never do, so a rounding constant off by
// one passes them. Each row is drawn 1:1 by every span form and compared
// with the per-pixel reference; pixel 0 of the first row is also worked out
// by hand, so the weights are known to be the ones meant. Texture columns
// alternate a, b (rows 0 and 2) and c, d (rows 1 and 3): even pixels mix
// a b over c d, the third row mixes the second row's lower texels again.
TEST(GfxSpanPath, RoundingBoundariesMatchTheReferenceInEveryForm) {
  using gfxt::TLVertex;
  constexpr uint32_t kW = 37, kH = 3, kSide = 64, kTexRows = 4;  // 37: whole blocks of 8 and 16 and a part
  struct Case {
    const char* what;
    uint32_t wx, wy;  // 1/256 texel
    uint32_t a, b, c, d, diffuse, target;
    uint32_t first;  // pixel 0 by hand
  };
  const Case kCases[] = {
      // Colour: 0 * 255 + (128 * 255 + 127 * 1) * 1 is half a unit short of 1.
      {"filter sum 0x7fff", 1, 1, 0xff000000, 0xff000000, 0xff808080, 0xff7f7f7f, 0xffffffff, 0xff204060, 0xff000000},
      // Colour: 128 * 256 * 1 is exactly half a unit: rounds up to 1.
      {"filter sum 0x8000", 0, 1, 0xff000000, 0xff000000, 0xff808080, 0xff808080, 0xffffffff, 0xff204060, 0xff010101},
      // The same sums in the alpha: 0 leaves the target, 1 lets a white texel show.
      {"alpha sum 0x7fff", 1, 1, 0x00ffffff, 0x00ffffff, 0x80ffffff, 0x7fffffff, 0xffffffff, 0xff000000, 0xff000000},
      {"alpha sum 0x8000", 0, 1, 0x00ffffff, 0x00ffffff, 0x80ffffff, 0x80ffffff, 0xffffffff, 0xff000000, 0xfe010101},
      // Modulation: 128 * 1 + 127 = 255 divides to exactly 1.
      {"product 255", 0, 0, 0xff808080, 0xff808080, 0xff808080, 0xff808080, 0xff010101, 0xff204060, 0xff010101},
      // 127 * 1 + 127 = 254: one short of 1.
      {"product 254", 0, 0, 0xff7f7f7f, 0xff7f7f7f, 0xff7f7f7f, 0xff7f7f7f, 0xff010101, 0xff204060, 0xff000000},
      // 128 * 254 + 127 = 255 * 127 + 254: the largest remainder, high in the range.
      {"product 32639", 0, 0, 0xff808080, 0xff808080, 0xff808080, 0xff808080, 0xfffefefe, 0xff204060, 0xff7f7f7f},
      // Blending over black: 128 * 1 + 0 * 254 + 127 = 255, and 254 one short.
      {"blend 255", 0, 0, 0x01808080, 0x01808080, 0x01808080, 0x01808080, 0xffffffff, 0xff000000, 0xfe010101},
      {"blend 254", 0, 0, 0x017f7f7f, 0x017f7f7f, 0x017f7f7f, 0x017f7f7f, 0xffffffff, 0xff000000, 0xfe000000},
      // 254 * 128 + 127 = 32639 again; alpha (128 * 128 + 255 * 127 + 127) / 255 = 191.
      {"blend 32639", 0, 0, 0x80fefefe, 0x80fefefe, 0x80fefefe, 0x80fefefe, 0xffffffff, 0xff000000, 0xbf7f7f7f},
  };
  for (const Case& c : kCases) {
    std::vector<uint32_t> texels(kSide * kTexRows);
    for (uint32_t y = 0; y < kTexRows; ++y)
      for (uint32_t x = 0; x < kSide; ++x) texels[y * kSide + x] = y % 2 ? (x % 2 ? c.d : c.c) : (x % 2 ? c.b : c.a);
    // Pixel centres sit half a pixel in from the quad's edges; the texel
    // centres half a texel in, so the edge's coordinate is the weight alone.
    const float u0 = static_cast<float>(c.wx) / 256.0f / kSide, v0 = static_cast<float>(c.wy) / 256.0f / kTexRows;
    const float u1 = u0 + static_cast<float>(kW) / kSide, v1 = v0 + static_cast<float>(kH) / kTexRows;
    const TLVertex q[4] = {{-0.5f, -0.5f, 0, 1, c.diffuse, u0, v0},
                           {kW - 0.5f, -0.5f, 0, 1, c.diffuse, u1, v0},
                           {-0.5f, kH - 0.5f, 0, 1, c.diffuse, u0, v1},
                           {kW - 0.5f, kH - 0.5f, 0, 1, c.diffuse, u1, v1}};
    for (const SpanForm& form : kSpanForms) {
      auto dev = FormPair(form, kW, kH, false);
      ASSERT_TRUE(dev[0]->device && dev[1]->device);
      for (auto& f : dev) {
        Device& d = *f->device;
        Ref<Texture> tex = gfxt::MakeTexture(d, kSide, kTexRows, texels);
        d.SetFVF(kTlFvf);
        d.Clear(kClearTarget, c.target, 1.0f, 0);
        d.BeginScene();
        d.SetTexture(0, tex.get());
        SpriteStates(d, kTexfLinear);
        d.DrawPrimitiveUP(kPrimTriangleStrip, 2, q, sizeof(TLVertex));
        d.EndScene();
      }
      const std::vector<uint32_t> fast = gfxt::ReadBackBuffer(*dev[0]->device);
      const std::vector<uint32_t> reference = gfxt::ReadBackBuffer(*dev[1]->device);
      ASSERT_EQ(reference.size(), size_t{kW * kH});
      EXPECT_EQ(reference[0], c.first) << c.what;
      ExpectFormFrame(fast, reference, c.what, form, kW);
    }
  }
  AllSpanForms();
}

// A textured quad over a background of differing pixels (so that a blend
// reading the wrong one shows), drawn in every span form: the fast frame must
// equal the reference's, and the quad must change some pixels.
struct LayerQuad {
  const char* what;
  uint32_t texW, texH, format, filter, address;
  float x0, y0, x1, y1;  // pixel edges
  float u0, v0, u1, v1;
  uint32_t diffuse;
};
void ExpectLayerInEveryForm(const LayerQuad& c, const std::vector<uint32_t>& texels,
                            const std::vector<uint32_t>& background, uint32_t w, uint32_t h) {
  using gfxt::TLVertex;
  const TLVertex q[4] = {{c.x0 - 0.5f, c.y0 - 0.5f, 0, 1, c.diffuse, c.u0, c.v0},
                         {c.x1 - 0.5f, c.y0 - 0.5f, 0, 1, c.diffuse, c.u1, c.v0},
                         {c.x0 - 0.5f, c.y1 - 0.5f, 0, 1, c.diffuse, c.u0, c.v1},
                         {c.x1 - 0.5f, c.y1 - 0.5f, 0, 1, c.diffuse, c.u1, c.v1}};
  const auto under = gfxt::Quad(0, 0, static_cast<float>(w), static_cast<float>(h), 0xffffffff);
  for (const SpanForm& form : kSpanForms) {
    auto dev = FormPair(form, w, h, false);
    ASSERT_TRUE(dev[0]->device && dev[1]->device);
    for (auto& f : dev) {
      Device& d = *f->device;
      Ref<Texture> back = gfxt::MakeTexture(d, w, h, background, kFmtX8R8G8B8);
      Ref<Texture> tex = gfxt::MakeTexture(d, c.texW, c.texH, texels, c.format);
      d.SetFVF(kTlFvf);
      d.BeginScene();
      d.SetTexture(0, back.get());
      SpriteStates(d, kTexfPoint);
      d.DrawPrimitiveUP(kPrimTriangleStrip, 2, under.data(), sizeof(TLVertex));
      d.SetTexture(0, tex.get());
      SpriteStates(d, c.filter);
      d.SetSamplerState(0, kSampAddressU, c.address);
      d.SetSamplerState(0, kSampAddressV, c.address);
      d.DrawPrimitiveUP(kPrimTriangleStrip, 2, q, sizeof(TLVertex));
      d.EndScene();
    }
    const std::vector<uint32_t> fast = gfxt::ReadBackBuffer(*dev[0]->device);
    const std::vector<uint32_t> reference = gfxt::ReadBackBuffer(*dev[1]->device);
    ASSERT_EQ(reference.size(), size_t{w} * h);
    size_t drawn = 0;
    for (size_t i = 0; i < reference.size(); ++i) drawn += reference[i] != (background[i] | 0xff000000u);
    EXPECT_GT(drawn, size_t{0}) << c.what;
    ExpectFormFrame(fast, reference, c.what, form, w);
  }
}

// Quads stretched along the texture (at most one texel a pixel across, none
// down a row, as a full-screen layer drawn from a smaller texture) in every
// span form against the per-pixel reference: rows whose texels lie inside
// the texture row and rows near or past its ends, clamped and wrapped,
// weights landing on whole texels, one texel down a row, partial blocks.
TEST(GfxSpanPath, StretchedRowsMatchTheReferenceInEveryForm) {
  constexpr uint32_t kW = 160, kH = 24;
  struct Case {
    const char* what;
    uint32_t texW, texH, format;
    float x0, y0, width, height;       // pixels
    float u0, v0, uPerPixel, vPerRow;  // texels
    uint32_t filter, address, diffuse;
  };
  const uint32_t kArgb = kFmtA8R8G8B8, kXrgb = kFmtX8R8G8B8, kLin = kTexfLinear, kPt = kTexfPoint;
  const uint32_t kClamp = kTaddClamp, kWrap = kTaddWrap;
  const Case kCases[] = {
      // Values of few binary digits, so that both halves of a quad fit the
      // same planes and it is drawn as one rectangle; the second case's are
      // not, and its triangles are drawn row by row.
      {"a quarter texel a pixel", 64, 64, kArgb, 0, 0, 160, 24, 0, 0, 0.25f, 1.0f / 3, kLin, kClamp, 0xc0ffffff},
      {"a third, from off the left edge", 64, 32, kArgb, 2.25f, 1.5f, 150, 20, -3.3f, 2, 1.0f / 3, 0.2f, kLin, kClamp,
       0xffffffff},
      {"wrapped past the right edge", 32, 32, kArgb, 0, 0, 160, 24, 20.5f, 5, 0.375f, 0.3125f, kLin, kWrap, 0x80ff8040},
      {"point sampled", 64, 16, kArgb, 1, 0, 157, 24, 0.75f, 0, 0.3125f, 0.5f, kPt, kClamp, 0xffffffff},
      {"point sampled and wrapped", 16, 16, kArgb, 0, 0, 160, 24, 3.125f, 0, 0.375f, 0.5f, kPt, kWrap, 0xfe7f80ff},
      {"nearly a texel a pixel", 256, 8, kArgb, 0, 0, 160, 8, 1.5f, 0, 0.99f, 0.5f, kLin, kClamp, 0xffffffff},
      // The fourth block starts at texel 48 and its last pixel mixes texels 63 and 64, clamped.
      {"nearly a texel a pixel to the right edge", 64, 16, kArgb, 0, 0, 160, 16, 0.5f, 0, 0.99609375f, 0.5f, kLin,
       kClamp, 0xffffffff},
      {"weights on whole texels every other pixel", 128, 16, kArgb, 0, 0, 160, 16, 0.25f, 0.5f, 0.5f, 0.5f, kLin,
       kClamp, 0xffffffff},
      {"one texel down a row", 128, 32, kArgb, 0, 0, 160, 24, 0.125f, 0.25f, 0.75f, 1, kLin, kClamp, 0xffffffff},
      {"a texture narrower than a block", 8, 8, kArgb, 0, 0, 160, 24, 0, 0, 0.1875f, 0.25f, kLin, kWrap, 0xffffffff},
      {"a width no power of two, wrapped", 48, 16, kArgb, 0, 0, 160, 24, 1, 0, 0.5f, 0.5f, kLin, kWrap, 0xffffffff},
      {"an opaque texture", 64, 64, kXrgb, 0, 0, 160, 24, 0, 0, 0.25f, 0.25f, kLin, kClamp, 0x9fffffff},
      {"short rows at a fraction", 64, 64, kArgb, 3.3f, 2.7f, 37, 11, 5.25f, 4.875f, 0.625f, 0.4375f, kLin, kClamp,
       0xffffffff},
      {"one-pixel rows", 64, 64, kArgb, 7, 1, 1, 20, 30, 4, 0.5f, 0.5f, kLin, kClamp, 0xffffffff},
  };
  Random r(4242);
  std::vector<uint32_t> background(kW * kH);
  for (uint32_t& t : background) t = Colour(r);
  for (const Case& c : kCases) {
    std::vector<uint32_t> texels(c.texW * c.texH);
    for (uint32_t& t : texels) t = Colour(r);
    const float x1 = c.x0 + c.width, y1 = c.y0 + c.height;
    const float u0 = c.u0 / static_cast<float>(c.texW), v0 = c.v0 / static_cast<float>(c.texH);
    const float u1 = u0 + c.width * c.uPerPixel / static_cast<float>(c.texW);
    const float v1 = v0 + c.height * c.vPerRow / static_cast<float>(c.texH);
    ASSERT_NO_FATAL_FAILURE(ExpectLayerInEveryForm(
        {c.what, c.texW, c.texH, c.format, c.filter, c.address, c.x0, c.y0, x1, y1, u0, v0, u1, v1, c.diffuse}, texels,
        background, kW, kH));
  }
  AllSpanForms();
}

// Sprites at their own size on whole pixels under the linear filter: where
// both weights are 0 in every row the fast span reads one texel a pixel, and
// that must be exactly what the filter gives, at the texture's edges too;
// near misses (a weight of 1, a fraction below the weights' bits, a
// fraction down only) keep the filter.
TEST(GfxSpanPath, WholePixelSpritesMatchTheReferenceInEveryForm) {
  constexpr uint32_t kW = 96, kH = 40;
  struct Case {
    const char* what;
    uint32_t texW, texH, format;
    float x0, y0, width, height;  // pixels
    float u0, v0;                 // texels at the first pixel's centre, less a half
    uint32_t address, diffuse;
  };
  const uint32_t kArgb = kFmtA8R8G8B8, kXrgb = kFmtX8R8G8B8, kClamp = kTaddClamp, kWrap = kTaddWrap;
  const Case kCases[] = {
      {"a cell of an atlas", 64, 64, kArgb, 3, 2, 32, 32, 16, 32, kClamp, 0xffffffff},
      {"tinted and translucent", 64, 64, kArgb, 40, 5, 32, 32, 0, 0, kClamp, 0x80ff8040},
      {"from off the top left edge", 32, 32, kArgb, 1, 1, 40, 36, -3, -2, kClamp, 0xffffffff},
      {"past the bottom right edge", 32, 32, kArgb, 10, 0, 40, 40, 8, 9, kClamp, 0xffffffff},
      {"wrapped past the right edge", 32, 32, kArgb, 0, 0, 90, 24, 20, 5, kWrap, 0xffffffff},
      {"an opaque texture", 64, 64, kXrgb, 7, 3, 33, 31, 1, 2, kClamp, 0x9fffffff},
      {"a row wider than a block", 128, 8, kArgb, 0, 0, 96, 8, 5, 0, kClamp, 0xffffffff},
      {"a fraction below the weights", 64, 64, kArgb, 2, 2, 32, 32, 5.0f + 1.0f / 1024, 3.0f + 1.0f / 2048, kClamp,
       0xffffffff},
      {"a weight of one across", 64, 64, kArgb, 2, 2, 32, 32, 5.0f + 1.0f / 256, 3, kClamp, 0xffffffff},
      {"a weight of one down", 64, 64, kArgb, 2, 2, 32, 32, 5, 3.0f + 1.0f / 256, kClamp, 0xffffffff},
      {"half a texel down", 64, 64, kArgb, 2, 2, 32, 32, 5, 3.5f, kWrap, 0xffffffff},
  };
  Random r(977);
  std::vector<uint32_t> background(kW * kH);
  for (uint32_t& t : background) t = Colour(r);
  for (const Case& c : kCases) {
    std::vector<uint32_t> texels(c.texW * c.texH);
    for (uint32_t& t : texels) t = Colour(r);
    const float x1 = c.x0 + c.width, y1 = c.y0 + c.height;
    const float tw = static_cast<float>(c.texW), th = static_cast<float>(c.texH);
    const float u0 = c.u0 / tw, v0 = c.v0 / th, u1 = (c.u0 + c.width) / tw, v1 = (c.v0 + c.height) / th;
    ASSERT_NO_FATAL_FAILURE(ExpectLayerInEveryForm(
        {c.what, c.texW, c.texH, c.format, kTexfLinear, c.address, c.x0, c.y0, x1, y1, u0, v0, u1, v1, c.diffuse},
        texels, background, kW, kH));
  }
  AllSpanForms();
}

// The inline rounding of vertex positions and plane values gives what
// std::llround gives: halves away from zero, both signs, near halves,
// large values with and without a fraction.
TEST(GfxSpanPath, RoundHalfAwayEqualsTheLibraryRounding) {
  const double kCases[] = {0.0,         -0.0,        0.5,          -0.5,           1.5,          -1.5,
                           2.5,         -2.5,        0.49999999999999994, -0.49999999999999994, 1e-300, -1e-300,
                           4503599627370495.5, -4503599627370495.5, 123456789.5, -123456789.49999997,
                           281474976710656.0 * 3.25, 7.0,  -7.0};
  for (double x : kCases) EXPECT_EQ(RoundHalfAway(x), std::llround(x)) << x;
  Random r(99);
  for (int i = 0; i < 100000; ++i) {
    double scale = std::ldexp(1.0, static_cast<int>(r.Below(52)));
    double x = (static_cast<double>(r.Word()) / 4294967296.0 - 0.5) * scale;
    if (r.Chance(20)) x = std::floor(x) + 0.5;
    ASSERT_EQ(RoundHalfAway(x), std::llround(x)) << x;
  }
}

// A sprite's depth marks are found once and set on every row: exactly the
// bits of its cells, whatever words the run starts, ends and spans, and the
// bits around it kept.
TEST(GfxSpanPath, ZeroRunsMarkExactlyTheirCells) {
  constexpr int kWords = 6;
  for (uint64_t around : {uint64_t{0}, uint64_t{0x8421'0842'1084'2108}}) {
    for (int x = 0; x < 3 * 64; ++x) {
      for (int n = 1; x + n <= kWords * 64; ++n) {
        uint64_t marks[kWords], want[kWords];
        std::fill(marks, marks + kWords, around);
        std::fill(want, want + kWords, around);
        for (int c = x; c < x + n; ++c) want[c >> 6] |= uint64_t{1} << (c & 63);
        MarkZeroRun(marks, ZeroRunOf(x, n));
        ASSERT_TRUE(std::equal(marks, marks + kWords, want)) << "x " << x << " n " << n;
      }
    }
  }
}

// Indexed pre-transformed draws on one thread keep only their last few
// vertices made: whatever the indices (the quad batch's, scattered, many
// falling on the same entry within one triangle, a few shared by all),
// the frame equals that of the same triangles drawn from their vertices in
// order, pixel counts included.
TEST(GfxSpanPath, IndexedVerticesDrawAsTheVerticesTheyName) {
  enum Pattern { kQuads, kScattered, kSameEntry, kShared };
  struct Case {
    Pattern pattern;
    uint32_t type;
  };
  const Case kCases[] = {{kQuads, kPrimTriangleList},     {kScattered, kPrimTriangleList},
                         {kSameEntry, kPrimTriangleList}, {kSameEntry, kPrimTriangleStrip},
                         {kSameEntry, kPrimTriangleFan},  {kShared, kPrimTriangleList}};
  constexpr uint32_t kW = 64, kH = 48, kVertices = 1000, kIndices = 600;
  Random r(777);
  for (const Case& c : kCases) {
    const std::vector<SpanVertex> vertices = RandomTriangles(r, kVertices / 3 + 1, kW, kH);
    std::vector<uint16_t> indices;
    for (uint32_t k = 0; k < kIndices; ++k) {
      uint32_t i = 0;
      switch (c.pattern) {
        case kQuads: {
          static const uint32_t kCorner[6] = {0, 1, 2, 2, 3, 1};
          i = k / 6 * 4 + kCorner[k % 6];
          break;
        }
        case kScattered: i = r.Below(kVertices); break;
        case kSameEntry: i = 64 * r.Below(kVertices / 64) + r.Below(2); break;
        case kShared: i = 500 + r.Below(12); break;
      }
      indices.push_back(static_cast<uint16_t>(i));
    }
    // The triangle fan and strip read their indices as the list of the
    // same triangles does.
    std::vector<SpanVertex> inOrder;
    const uint32_t primitives = c.type == kPrimTriangleList ? kIndices / 3 : kIndices - 2;
    for (uint32_t p = 0; p < primitives; ++p) {
      uint32_t at[3] = {3 * p, 3 * p + 1, 3 * p + 2};
      if (c.type == kPrimTriangleStrip) {
        at[0] = p, at[1] = p + 1, at[2] = p + 2;
        if (p % 2) std::swap(at[1], at[2]);
      } else if (c.type == kPrimTriangleFan) {
        at[0] = p + 1, at[1] = p + 2, at[2] = 0;
      }
      for (uint32_t k : at) inOrder.push_back(vertices[indices[k]]);
    }
    std::unique_ptr<gfxt::Fixture> dev[2];
    for (auto& d : dev) {
      d = gfxt::MakeDevice(kW, kH);
      ASSERT_TRUE(d->device);
      Device& g = *d->device;
      g.SetRasterThreads(1);
      g.SetFVF(kSpanFvf);
      g.SetRenderState(kRsAlphaBlendEnable, 1);
      g.SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
      g.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
      g.SetRenderState(kRsCullMode, kCullNone);
      g.Clear(kClearTarget, 0xff204060u, 1.0f, 0);
      g.BeginScene();
    }
    ASSERT_EQ(dev[0]->device->DrawIndexedPrimitiveUP(c.type, 0, kVertices, primitives, indices.data(), kFmtIndex16,
                                                     vertices.data(), sizeof(SpanVertex)),
              Result::Ok);
    ASSERT_EQ(dev[1]->device->DrawPrimitiveUP(kPrimTriangleList, primitives, inOrder.data(), sizeof(SpanVertex)),
              Result::Ok);
    for (auto& d : dev) d->device->EndScene();
    EXPECT_EQ(gfxt::ReadBackBuffer(*dev[0]->device), gfxt::ReadBackBuffer(*dev[1]->device))
        << "pattern " << c.pattern << " type " << c.type;
    EXPECT_EQ(dev[0]->device->Stats().pixels, dev[1]->device->Stats().pixels);
    EXPECT_GT(dev[0]->device->Stats().pixels, 0u);
  }
}
