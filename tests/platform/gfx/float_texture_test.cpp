// Float textures (R32F, A32B32G32R32F) sampled by point and linear filters,
// and random draws with float textures, built-in programs and several
// targets, where the fast paths must still match the reference byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/gfx/shader.h"
#include "platform/gfx/shader_program.h"
#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;

// A texture of a float format filled with floats, components per texel as
// the format has them (1 or 4).
Ref<Texture> FloatTexture(Device& d, uint32_t w, uint32_t h, uint32_t format, const std::vector<float>& values,
                          uint32_t usage = 0, uint32_t pool = kPoolManaged) {
  Ref<Texture> tex;
  EXPECT_EQ(d.CreateTexture(w, h, 1, usage, format, pool, &tex), Result::Ok);
  if (!tex) return tex;
  size_t per = format == kFmtR32F ? 1 : 4;
  EXPECT_EQ(values.size(), static_cast<size_t>(w) * h * per);
  LockedRect lr;
  EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), Result::Ok);
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch, &values[y * w * per],
                w * per * sizeof(float));
  tex->UnlockRect(0);
  return tex;
}

void SelectTexture(Device& d, uint32_t filter) {
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaTexture);
  d.SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssAlphaArg1, kTaTexture);
  d.SetSamplerState(0, kSampMagFilter, filter);
  d.SetSamplerState(0, kSampMinFilter, filter);
  d.SetSamplerState(0, kSampAddressU, kTaddClamp);
  d.SetSamplerState(0, kSampAddressV, kTaddClamp);
}

// R32F reads as (r, 1, 1, 1); values beyond 0..1 clamp only when written to
// an 8-bit target.
TEST(GfxFloatTexture, SingleChannelPointAndLinear) {
  auto f = gfxt::MakeDevice(4, 2);
  Device& d = *f->device;
  auto tex = FloatTexture(d, 2, 1, kFmtR32F, {0.0f, 1.0f});
  d.SetTexture(0, tex.get());
  struct Case {
    uint32_t filter;
    uint32_t reds[4];
  };
  // Four pixels over two texels: point repeats each; linear weighs the
  // texel centres at (i + 0.5) / 2 against pixel centres at (x + 0.5) / 4.
  const Case cases[] = {{kTexfPoint, {0, 0, 255, 255}}, {kTexfLinear, {0, 64, 191, 255}}};
  for (const Case& c : cases) {
    SelectTexture(d, c.filter);
    d.BeginScene();
    gfxt::DrawQuad(d, 0, 0, 4, 2, 0xffffffff);
    d.EndScene();
    auto px = gfxt::ReadBackBuffer(d);
    for (uint32_t x = 0; x < 4; ++x)
      EXPECT_EQ(gfxt::Pixel(px, 4, x, 1), 0xff00ffffu | c.reds[x] << 16) << "filter " << c.filter << " x " << x;
  }
  auto big = FloatTexture(d, 1, 1, kFmtR32F, {7.5f});
  d.SetTexture(0, big.get());
  d.BeginScene();
  gfxt::DrawQuad(d, 0, 0, 4, 2, 0xffffffff);
  d.EndScene();
  EXPECT_EQ(gfxt::ReadBackBuffer(d)[0], 0xffffffffu);
}

// Four channels drawn into a four-channel float target keep their exact
// values, also outside 0..1, through point and linear sampling.
TEST(GfxFloatTexture, FourChannelsIntoAFloatTargetKeepTheirValues) {
  auto f = gfxt::MakeDevice(4, 2);
  Device& d = *f->device;
  Ref<Surface> rt;
  ASSERT_EQ(d.CreateRenderTarget(4, 2, kFmtA32B32G32R32F, 0, 0, true, &rt), Result::Ok);
  d.SetRenderTarget(0, rt.get());
  auto tex = FloatTexture(d, 2, 1, kFmtA32B32G32R32F, {-2.0f, 0.5f, 10.0f, 1.0f, 2.0f, 0.5f, -6.0f, 3.0f});
  d.SetTexture(0, tex.get());
  struct Case {
    uint32_t filter;
    float weight[4];  // share of the second texel per pixel
  };
  const Case cases[] = {{kTexfPoint, {0, 0, 1, 1}}, {kTexfLinear, {0, 0.25f, 0.75f, 1}}};
  for (const Case& c : cases) {
    SelectTexture(d, c.filter);
    d.BeginScene();
    gfxt::DrawQuad(d, 0, 0, 4, 2, 0xffffffff);
    d.EndScene();
    for (uint32_t x = 0; x < 4; ++x) {
      Color4 got = rt->ReadPixel(x, 0);
      float t = c.weight[x];
      EXPECT_FLOAT_EQ(got.r, -2.0f + 4.0f * t) << x;
      EXPECT_FLOAT_EQ(got.g, 0.5f) << x;
      EXPECT_FLOAT_EQ(got.b, 10.0f - 16.0f * t) << x;
      EXPECT_FLOAT_EQ(got.a, 1.0f + 2.0f * t) << x;
    }
  }
}

// A float render-target texture, drawn into and then sampled, as the scene's
// depth buffer of the deferred passes is.
TEST(GfxFloatTexture, RenderTargetTextureIsSampledAfterDrawing) {
  auto f = gfxt::MakeDevice(4, 4);
  Device& d = *f->device;
  Ref<Texture> target;
  ASSERT_EQ(d.CreateTexture(4, 4, 1, kUsageRenderTarget, kFmtR32F, kPoolDefault, &target), Result::Ok);
  Ref<Surface> back;
  d.GetBackBuffer(&back);
  d.SetRenderTarget(0, target->Level(0));
  d.Clear(kClearTarget, 0xff000000, 1.0f, 0);
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
  d.BeginScene();
  gfxt::DrawQuad(d, 0, 0, 2, 4, 0xff800000);
  d.EndScene();
  d.SetRenderTarget(0, back.get());
  d.SetTexture(0, target.get());
  SelectTexture(d, kTexfPoint);
  d.BeginScene();
  gfxt::DrawQuad(d, 0, 0, 4, 4, 0xffffffff);
  d.EndScene();
  auto px = gfxt::ReadBackBuffer(d);
  EXPECT_EQ(gfxt::Pixel(px, 4, 1, 2), 0xff80ffffu);
  EXPECT_EQ(gfxt::Pixel(px, 4, 2, 2), 0xff00ffffu);
}

// ---- random comparison ----------------------------------------------------

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(engine_() % n); }
  float Range(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(Below(1u << 20)) / (1 << 20); }
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  uint32_t Word() { return static_cast<uint32_t>(engine_()); }

 private:
  std::mt19937 engine_;
};

// Position as x, y, z, w for the pass-through program; colour; one set.
struct ClipVertex {
  float x, y, z, w;
  uint32_t color;
  float u, v;
};

constexpr uint32_t kMrtCopyProgram = kFirstUserProgram + 0x7d0;

// oC0 stage 0 at set 0 times diffuse; oC1 stage 1 at set 0 as it is.
bool MrtCopy(const PixelProgramContext& ctx, Color4 out[kMaxColorOutputs]) {
  Color4 a = ctx.Sample(0, 0), b = ctx.Sample(1, 0), dif = ctx.Diffuse();
  out[0] = {a.r * dif.r, a.g * dif.g, a.b * dif.b, a.a * dif.a};
  out[1] = b;
  return true;
}

struct Side {
  std::unique_ptr<gfxt::Fixture> f;
  Ref<Surface> floats;
  Ref<VertexDecl> decl;
  Ref<Shader> vs, ps[2];
  std::vector<Ref<Texture>> textures;
};

TEST(GfxProgramSpans, RandomDrawsWithProgramsAndFloatTexturesMatchTheReference) {
  PixelProgram p;
  p.id = kMrtCopyProgram;
  p.name = "test: two samples to two targets";
  p.reads = kReadsDiffuse | ReadsTexSet(0);
  p.stages = 0x3;
  p.outputs = 0x3;
  p.run = &MrtCopy;
  RegisterPixelProgram(p);
  ASSERT_NE(FindPixelProgram(kMrtCopyProgram), nullptr);

  Random r(4242);
  uint64_t shaded = 0;
  int floatTargetDrawn = 0;  // trials where a program reached target 1
  const uint32_t kFormats[] = {kFmtA8R8G8B8, kFmtR32F, kFmtA32B32G32R32F};
  const VertexElement kElements[] = {{0, 0, kDeclFloat4, 0, kDeclUsagePosition, 0},
                                     {0, 16, kDeclColor, 0, kDeclUsageColor, 0},
                                     {0, 20, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
                                     kDeclEnd};
  for (int trial = 0; trial < 40; ++trial) {
    const uint32_t w = 20 + r.Below(20), h = 12 + r.Below(16);
    const bool depth = r.Chance(50);
    Side sides[2];
    struct TexSpec {
      uint32_t w, h, format, levels;
      std::vector<uint8_t> bytes;
    };
    std::vector<TexSpec> specs;
    for (int t = 0; t < 3; ++t) {
      TexSpec s{1 + r.Below(9), 1 + r.Below(9), kFormats[r.Below(3)], r.Chance(40) ? 0u : 1u, {}};
      s.bytes.resize(static_cast<size_t>(s.w) * s.h * 16);
      for (size_t i = 0; i + 4 <= s.bytes.size(); i += 4) {
        float v = r.Range(-0.5f, 2.0f);
        uint32_t word = r.Word();
        if (s.format != kFmtA8R8G8B8) std::memcpy(&word, &v, 4);
        std::memcpy(&s.bytes[i], &word, 4);
      }
      specs.push_back(std::move(s));
    }
    for (int k = 0; k < 2; ++k) {
      Side& s = sides[k];
      s.f = gfxt::MakeDevice(w, h, depth);
      Device& d = *s.f->device;
      d.UseReferenceRaster(k == 1);
      ASSERT_EQ(d.CreateRenderTarget(w, h, kFmtA32B32G32R32F, 0, 0, true, &s.floats), Result::Ok);
      d.SetRenderTarget(1, s.floats.get());
      ASSERT_EQ(d.CreateVertexDeclaration(kElements, &s.decl), Result::Ok);
      ShaderCode code;
      code.kind = ShaderKind::Vertex;
      code.program = kVertexProgramPassThrough;
      auto bytes = BuildShaderCode(code);
      ASSERT_EQ(d.CreateVertexShader(bytes.data(), bytes.size(), &s.vs), Result::Ok);
      code.kind = ShaderKind::Pixel;
      for (int i = 0; i < 2; ++i) {
        code.program = i == 0 ? kPixelProgramTextureTimesConstant : kMrtCopyProgram;
        bytes = BuildShaderCode(code);
        ASSERT_EQ(d.CreatePixelShader(bytes.data(), bytes.size(), &s.ps[i]), Result::Ok);
      }
      for (const TexSpec& t : specs) {
        Ref<Texture> tex;
        ASSERT_EQ(d.CreateTexture(t.w, t.h, t.levels, 0, t.format, kPoolManaged, &tex), Result::Ok);
        for (uint32_t level = 0; level < tex->LevelCount(); ++level) {
          LockedRect lr;
          ASSERT_EQ(tex->LockRect(level, &lr, nullptr, 0), Result::Ok);
          SurfaceDesc desc;
          tex->GetLevelDesc(level, &desc);
          size_t row = static_cast<size_t>(desc.width) * BytesPerPixel(t.format);
          for (uint32_t y = 0; y < desc.height; ++y)
            std::memcpy(static_cast<uint8_t*>(lr.bits) + static_cast<size_t>(y) * lr.pitch, &t.bytes[y * row], row);
          tex->UnlockRect(level);
        }
        s.textures.push_back(tex);
      }
      d.SetVertexDeclaration(s.decl.get());
      d.Clear(kClearTarget | (depth ? kClearZBuffer : 0u), 0xff203040, 0.5f, 0);
      d.BeginScene();
    }
    for (int draw = 0; draw < 5; ++draw) {
      const int pixelChoice = static_cast<int>(r.Below(3));  // none, texture times c0, two targets
      const bool vertexProgram = r.Chance(70);
      const uint32_t t0 = r.Below(4), t1 = r.Below(4);  // 3: no texture
      const uint32_t filter = r.Chance(50) ? kTexfLinear : kTexfPoint;
      const uint32_t mip = r.Chance(40) ? kTexfLinear : kTexfNone;
      const uint32_t address = 1 + r.Below(4);
      const bool blend = r.Chance(50), alphaTest = r.Chance(25);
      const uint32_t src = 1 + r.Below(13), dst = 1 + r.Below(13), mask1 = r.Chance(70) ? 0xfu : r.Below(16);
      const uint32_t mask0 = r.Chance(80) ? 0xfu : r.Below(16), alphaRef = r.Below(256);
      const float c0[4] = {r.Range(0, 2), r.Range(0, 2), r.Range(0, 2), r.Range(0, 1)};
      std::vector<ClipVertex> tris;
      for (int i = 0; i < 3 * static_cast<int>(1 + r.Below(3)); ++i) {
        float vw = r.Range(0.3f, 3.0f);
        tris.push_back({r.Range(-1.3f, 1.3f) * vw, r.Range(-1.3f, 1.3f) * vw, r.Range(0.0f, 1.0f) * vw, vw, r.Word(),
                        r.Range(-1.5f, 2.5f), r.Range(-1.5f, 2.5f)});
      }
      for (Side& s : sides) {
        Device& d = *s.f->device;
        d.SetVertexShader(vertexProgram ? s.vs.get() : nullptr);
        d.SetPixelShader(pixelChoice == 0 ? nullptr : s.ps[pixelChoice - 1].get());
        d.SetShaderConstantF(true, 0, c0, 1);
        d.SetTexture(0, t0 < 3 ? s.textures[t0].get() : nullptr);
        d.SetTexture(1, t1 < 3 ? s.textures[t1].get() : nullptr);
        for (int stage = 0; stage < 2; ++stage) {
          d.SetSamplerState(stage, kSampMagFilter, filter);
          d.SetSamplerState(stage, kSampMinFilter, filter);
          d.SetSamplerState(stage, kSampMipFilter, mip);
          d.SetSamplerState(stage, kSampAddressU, address);
          d.SetSamplerState(stage, kSampAddressV, address);
        }
        d.SetRenderState(kRsAlphaBlendEnable, blend);
        d.SetRenderState(kRsSrcBlend, src);
        d.SetRenderState(kRsDestBlend, dst);
        d.SetRenderState(kRsAlphaTestEnable, alphaTest);
        d.SetRenderState(kRsAlphaFunc, kCmpGreaterEqual);
        d.SetRenderState(kRsAlphaRef, alphaRef);
        d.SetRenderState(kRsColorWriteEnable, mask0);
        d.SetRenderState(kRsColorWriteEnable1, mask1);
        d.SetRenderState(kRsZEnable, depth);
        ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleList, static_cast<uint32_t>(tris.size() / 3), tris.data(),
                                    sizeof(ClipVertex)),
                  Result::Ok);
      }
    }
    for (Side& s : sides) s.f->device->EndScene();
    EXPECT_EQ(gfxt::ReadBackBuffer(*sides[0].f->device), gfxt::ReadBackBuffer(*sides[1].f->device))
        << "trial " << trial;
    for (uint32_t y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(sides[0].floats->Bits() + static_cast<size_t>(y) * sides[0].floats->Pitch(),
                            sides[1].floats->Bits() + static_cast<size_t>(y) * sides[1].floats->Pitch(), w * 16),
                0)
          << "trial " << trial << " row " << y;
    EXPECT_EQ(sides[0].f->device->Stats().pixels, sides[1].f->device->Stats().pixels) << "trial " << trial;
    shaded += sides[0].f->device->Stats().pixels;
    const Surface& floats = *sides[0].floats;
    bool drawn = false;
    for (uint32_t y = 0; y < h && !drawn; ++y)
      for (uint32_t x = 0; x < w && !drawn; ++x) drawn = floats.ReadArgb(x, y) != 0xff203040u;
    floatTargetDrawn += drawn;
  }
  // The scenes are not empty: most pixels are covered and target 1 takes drawing.
  EXPECT_GT(shaded, 40u * 20 * 12);
  EXPECT_GT(floatTargetDrawn, 10);
}

}  // namespace
