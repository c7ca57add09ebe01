// Built-in shader programs selected by a container's program id, and drawing
// into several render targets at once.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gfx/shader.h"
#include "platform/gfx/shader_program.h"
#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;
using gfxt::Argb;
using gfxt::Pixel;

Ref<Shader> MakeShader(Device& d, ShaderKind kind, uint32_t program) {
  ShaderCode code;
  code.kind = kind;
  code.program = program;
  std::vector<uint8_t> bytes = BuildShaderCode(code);
  Ref<Shader> s;
  Result r = kind == ShaderKind::Vertex ? d.CreateVertexShader(bytes.data(), bytes.size(), &s)
                                        : d.CreatePixelShader(bytes.data(), bytes.size(), &s);
  EXPECT_EQ(r, Result::Ok);
  return s;
}

void SetConstant(Device& d, bool pixel, uint32_t reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  ASSERT_EQ(d.SetShaderConstantF(pixel, reg, v, 1), Result::Ok);
}

// Untransformed vertices (0x152) of a quad given in clip space.
std::vector<gfxt::LVertex> ClipQuad(float x0, float y0, float x1, float y1, uint32_t color) {
  return {{x0, y0, 0.5f, 0, 0, -1, color, 0, 1}, {x0, y1, 0.5f, 0, 0, -1, color, 0, 0},
          {x1, y0, 0.5f, 0, 0, -1, color, 1, 1}, {x1, y1, 0.5f, 0, 0, -1, color, 1, 0}};
}

// Whether pixel i along a side of size pixels lies in the clip-space interval
// lo..hi: pixel centres sit on whole coordinates, and the top-left rule keeps
// the lower edge and drops the upper one.
bool Covered(float lo, float hi, int i, int size) {
  float centre = static_cast<float>(i);
  float a = (lo + 1.0f) * 0.5f * static_cast<float>(size), b = (hi + 1.0f) * 0.5f * static_cast<float>(size);
  return centre >= a && centre < b;
}

TEST(GfxProgram, PixelProgramSamplesStageZeroTimesAConstant) {
  auto f = gfxt::MakeDevice(8, 8);
  Device& d = *f->device;
  const std::vector<uint32_t> texels = {0xff80ff40, 0x80ffffff, 0xff204060, 0x00000000};
  auto tex = gfxt::MakeTexture(d, 2, 2, texels);
  d.SetTexture(0, tex.get());
  d.SetSamplerState(0, kSampMagFilter, kTexfPoint);
  d.SetSamplerState(0, kSampMinFilter, kTexfPoint);
  // Stage states that would change the picture if the stages still ran.
  d.SetTextureStageState(0, kTssColorOp, kTopAdd);
  d.SetRenderState(kRsSpecularEnable, 1);
  Ref<Shader> ps = MakeShader(d, ShaderKind::Pixel, kPixelProgramTextureTimesConstant);
  ASSERT_EQ(d.SetPixelShader(ps.get()), Result::Ok);
  SetConstant(d, true, 0, 0.5f, 1.0f, 0.25f, 1.0f);
  d.Clear(kClearTarget, 0xff000000, 1.0f, 0);
  d.BeginScene();
  gfxt::DrawQuad(d, 0, 0, 8, 8, 0xff102030);  // the diffuse colour is not read
  d.EndScene();
  auto px = gfxt::ReadBackBuffer(d);
  for (int i = 0; i < 4; ++i) {
    uint32_t t = texels[i];
    uint32_t expected = Argb(gfxt::Ch(t, 24), gfxt::Ch(t, 16) * 0.5f, gfxt::Ch(t, 8), gfxt::Ch(t, 0) * 0.25f);
    uint32_t x = (i % 2) * 4 + 1, y = (i / 2) * 4 + 2;
    EXPECT_EQ(Pixel(px, 8, x, y), expected) << "texel " << i;
  }
  // Unbound again: the stages are back.
  d.SetPixelShader(nullptr);
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetRenderState(kRsSpecularEnable, 0);
  d.BeginScene();
  gfxt::DrawQuad(d, 0, 0, 8, 8, 0xff102030);
  d.EndScene();
  EXPECT_EQ(Pixel(gfxt::ReadBackBuffer(d), 8, 1, 2), 0xff80ff40u);
}

TEST(GfxProgram, VertexProgramsReplaceTheFixedFunctionTransform) {
  auto f = gfxt::MakeDevice(16, 8);
  Device& d = *f->device;
  d.SetFVF(kFvfSimple);
  // A world matrix that would squash everything if the fixed-function transform ran.
  float zero[16] = {};
  d.SetTransform(kTsWorld, zero);
  d.SetRenderState(kRsLighting, 1);  // would turn the vertex colour black without lights
  struct Case {
    uint32_t program;
    float matrix[16];  // c0..c3 for the transform program
    float x0, y0, x1, y1;  // where the clip quad -1..1 lands
  };
  const Case cases[] = {
      {kVertexProgramPassThrough, {}, -1.0f, -0.5f, 0.0f, 0.5f},
      // Scale by a half and move right by a half.
      {kVertexProgramTransform, {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1}, 0.0f, -0.5f, 1.0f, 0.5f},
  };
  for (const Case& c : cases) {
    Ref<Shader> vs = MakeShader(d, ShaderKind::Vertex, c.program);
    ASSERT_EQ(d.SetVertexShader(vs.get()), Result::Ok);
    ASSERT_EQ(d.SetShaderConstantF(false, 0, c.matrix, 4), Result::Ok);
    auto quad = c.program == kVertexProgramPassThrough ? ClipQuad(-1.0f, -0.5f, 0.0f, 0.5f, 0xff3366cc)
                                                        : ClipQuad(-1.0f, -1.0f, 1.0f, 1.0f, 0xff3366cc);
    d.Clear(kClearTarget, 0xff000000, 1.0f, 0);
    d.BeginScene();
    ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleStrip, 2, quad.data(), sizeof(gfxt::LVertex)), Result::Ok);
    d.EndScene();
    auto px = gfxt::ReadBackBuffer(d);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        bool inside = Covered(c.x0, c.x1, x, 16) && Covered(-c.y1, -c.y0, y, 8);
        EXPECT_EQ(Pixel(px, 16, x, y), inside ? 0xff3366ccu : 0xff000000u)
            << "program " << c.program << " at " << x << "," << y;
      }
  }
}

TEST(GfxProgram, UnknownProgramsAndPreTransformedVerticesDrawFixedFunction) {
  auto f = gfxt::MakeDevice(8, 8);
  Device& d = *f->device;
  Ref<Shader> vs = MakeShader(d, ShaderKind::Vertex, 0xbeef);
  Ref<Shader> ps = MakeShader(d, ShaderKind::Pixel, 0xbeef);
  d.SetVertexShader(vs.get());
  d.SetPixelShader(ps.get());
  d.BeginScene();
  gfxt::DrawQuad(d, 0, 0, 8, 8, 0xff336699);
  d.EndScene();
  EXPECT_EQ(Pixel(gfxt::ReadBackBuffer(d), 8, 4, 4), 0xff336699u);
  // A known vertex program is skipped for pre-transformed vertices: the quad
  // lands in pixels, not in clip space.
  Ref<Shader> pass = MakeShader(d, ShaderKind::Vertex, kVertexProgramPassThrough);
  d.SetVertexShader(pass.get());
  d.SetPixelShader(nullptr);
  d.Clear(kClearTarget, 0, 1.0f, 0);
  d.BeginScene();
  gfxt::DrawQuad(d, 2, 2, 4, 4, 0xff00ff00);
  d.EndScene();
  auto px = gfxt::ReadBackBuffer(d);
  EXPECT_EQ(Pixel(px, 8, 2, 2), 0xff00ff00u);
  EXPECT_EQ(Pixel(px, 8, 4, 4), 0u);
}

TEST(GfxProgram, RegistryKeepsTheFirstProgramOfAnId) {
  EXPECT_NE(FindVertexProgram(kVertexProgramPassThrough), nullptr);
  EXPECT_NE(FindPixelProgram(kPixelProgramTextureTimesConstant), nullptr);
  EXPECT_EQ(FindPixelProgram(0xfffffff0u), nullptr);
  PixelProgram p;
  p.id = kPixelProgramTextureTimesConstant;
  p.name = "impostor";
  p.run = [](const PixelProgramContext&, Color4*) { return true; };
  EXPECT_FALSE(RegisterPixelProgram(p));
  EXPECT_STRNE(FindPixelProgram(kPixelProgramTextureTimesConstant)->name, "impostor");
  p.id = kFirstUserProgram + 0x7f0;
  p.outputs = 0x2;  // oC0 is always written
  EXPECT_FALSE(RegisterPixelProgram(p));
  p.outputs = 0x11;
  EXPECT_FALSE(RegisterPixelProgram(p));
  VertexProgram v;
  v.id = kFirstUserProgram + 0x7f0;
  EXPECT_FALSE(RegisterVertexProgram(v));  // no code
}

// A test program that leaves the position of vertices whose diffuse alpha is
// 0 unwritten and passes every other through.
constexpr uint32_t kSkipsPositionProgram = kFirstUserProgram + 0x7e1;

void SkipsPositionRun(const VertexInput& in, const float*, PVertex* out) {
  if (in.diffuse[3] == 0.0f) return;
  for (int k = 0; k < 4; ++k) out->pos[k] = in.position[k];
  for (int k = 0; k < 4; ++k) out->var[kVarDiffuse + k] = in.diffuse[k];
}

// An index range too wide for the processed-vertex cache makes each vertex
// afresh: what a program leaves unwritten must read as it does in a cached
// draw, not as the vertex made before it left it.
TEST(GfxProgram, OutputsAProgramLeavesAreTheSameInWideAndNarrowIndexRanges) {
  VertexProgram v;
  v.id = kSkipsPositionProgram;
  v.name = "test: skips some positions";
  v.run = &SkipsPositionRun;
  RegisterVertexProgram(v);  // once per process; a repeat is refused and harmless
  ASSERT_NE(FindVertexProgram(kSkipsPositionProgram), nullptr);

  // Triangles in clip space; the ones with a skipped vertex would cover the
  // screen if it kept the position of the vertex before it.
  const uint32_t shown = 0xff3366cc, skipped = 0x00ff0000;
  const std::vector<gfxt::LVertex> vertices = {
      {-1.0f, -1.0f, 0.5f, 0, 0, -1, shown, 0, 0}, {-1.0f, 1.0f, 0.5f, 0, 0, -1, shown, 0, 0},
      {1.0f, -1.0f, 0.5f, 0, 0, -1, shown, 0, 0},  {1.0f, 1.0f, 0.5f, 0, 0, -1, skipped, 0, 0},
      {-0.5f, -0.5f, 0.5f, 0, 0, -1, shown, 0, 0}, {0.5f, -0.5f, 0.5f, 0, 0, -1, skipped, 0, 0}};
  const std::vector<uint32_t> triangles = {0, 1, 2, 2, 1, 3, 4, 1, 5, 5, 3, 0};
  constexpr uint32_t kFar = 70000;  // past the cache's reach
  std::vector<gfxt::LVertex> wide(kFar + vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) wide[kFar + i] = vertices[i];
  wide[0] = vertices[0];  // the range's low end, read once first
  std::vector<uint32_t> wideIndices = {0, 0, 0};
  for (uint32_t i : triangles) wideIndices.push_back(kFar + i);
  std::vector<uint32_t> narrowIndices = {0, 0, 0};
  for (uint32_t i : triangles) narrowIndices.push_back(i);

  auto draw = [&](const std::vector<gfxt::LVertex>& from, const std::vector<uint32_t>& indices) {
    auto f = gfxt::MakeDevice(16, 16);
    Device& d = *f->device;
    d.SetFVF(kFvfSimple);
    d.SetRenderState(kRsCullMode, kCullNone);
    Ref<Shader> vs = MakeShader(d, ShaderKind::Vertex, kSkipsPositionProgram);
    EXPECT_EQ(d.SetVertexShader(vs.get()), Result::Ok);
    d.Clear(kClearTarget, 0xff000000, 1.0f, 0);
    d.BeginScene();
    EXPECT_EQ(d.DrawIndexedPrimitiveUP(kPrimTriangleList, 0, static_cast<uint32_t>(from.size()),
                                       static_cast<uint32_t>(indices.size() / 3), indices.data(), kFmtIndex32,
                                       from.data(), sizeof(gfxt::LVertex)),
              Result::Ok);
    d.EndScene();
    return gfxt::ReadBackBuffer(d);
  };
  const std::vector<uint32_t> narrow = draw(vertices, narrowIndices), far = draw(wide, wideIndices);
  // The first triangle shows, the ones with a skipped vertex do not.
  EXPECT_EQ(Pixel(narrow, 16, 2, 13), shown);
  EXPECT_EQ(Pixel(narrow, 16, 14, 2), 0xff000000u);
  EXPECT_EQ(far, narrow);
}

// A test program for several targets: oC0 the diffuse colour; oC1 texture
// set 0 as (u, v, c1.x, c1.y); oC2 c2; oC3 c3. It discards where u > c1.z.
constexpr uint32_t kMrtProgram = kFirstUserProgram + 0x7e0;

bool MrtRun(const PixelProgramContext& ctx, Color4 out[kMaxColorOutputs]) {
  float u = ctx.Var(kVarTex), v = ctx.Var(kVarTex + 1);
  Color4 c1 = ctx.Constant(1);
  if (u > c1.b) return false;
  out[0] = ctx.Diffuse();
  out[1] = {u, v, c1.r, c1.g};
  out[2] = ctx.Constant(2);
  out[3] = ctx.Constant(3);
  return true;
}

void RegisterMrtProgram() {
  PixelProgram p;
  p.id = kMrtProgram;
  p.name = "test: several targets";
  p.reads = kReadsDiffuse | ReadsTexSet(0);
  p.outputs = 0xf;
  p.run = &MrtRun;
  RegisterPixelProgram(p);  // once per process; a repeat is refused and harmless
  ASSERT_NE(FindPixelProgram(kMrtProgram), nullptr);
}

struct MrtScene {
  std::unique_ptr<gfxt::Fixture> f;
  Ref<Surface> floats, words;
  Ref<Shader> ps;
};

MrtScene MakeMrtScene() {
  RegisterMrtProgram();
  MrtScene s;
  s.f = gfxt::MakeDevice(8, 4);
  Device& d = *s.f->device;
  EXPECT_EQ(d.CreateRenderTarget(8, 4, kFmtA32B32G32R32F, 0, 0, true, &s.floats), Result::Ok);
  EXPECT_EQ(d.CreateRenderTarget(8, 4, kFmtX8R8G8B8, 0, 0, true, &s.words), Result::Ok);
  EXPECT_EQ(d.SetRenderTarget(1, s.floats.get()), Result::Ok);
  EXPECT_EQ(d.SetRenderTarget(2, s.words.get()), Result::Ok);
  s.ps = MakeShader(d, ShaderKind::Pixel, kMrtProgram);
  SetConstant(d, true, 1, 2.0f, -1.0f, 0.5f, 0);
  SetConstant(d, true, 2, 0.25f, 0.5f, 0.75f, 1.0f);
  return s;
}

Color4 FloatAt(Surface& s, uint32_t x, uint32_t y) { return s.ReadPixel(x, y); }

TEST(GfxMultipleTargets, ClearReachesEveryBoundTarget) {
  MrtScene s = MakeMrtScene();
  Device& d = *s.f->device;
  ASSERT_EQ(d.Clear(kClearTarget, 0xff0000ff, 1.0f, 0), Result::Ok);
  EXPECT_EQ(Pixel(gfxt::ReadBackBuffer(d), 8, 3, 3), 0xff0000ffu);
  Color4 c = FloatAt(*s.floats, 3, 3);
  EXPECT_EQ(c.b, 1.0f);
  EXPECT_EQ(c.r, 0.0f);
  std::vector<uint32_t> words;
  ASSERT_EQ(d.ReadBack(s.words.get(), &words), Result::Ok);
  EXPECT_EQ(words[5], 0xff0000ffu);
}

TEST(GfxMultipleTargets, ProgramOutputsGoToTheirTargetsWithTheSameRules) {
  MrtScene s = MakeMrtScene();
  Device& d = *s.f->device;
  d.Clear(kClearTarget, 0xff000000, 1.0f, 0);
  d.SetPixelShader(s.ps.get());
  d.SetRenderState(kRsColorWriteEnable2, 0x3);  // target 2 takes red and green only
  // The quad's texture coordinates run 0..1 over 8 pixels; u > 0.5 discards,
  // leaving the left half drawn.
  d.BeginScene();
  gfxt::DrawQuad(d, 0, 0, 8, 4, 0x80402010);
  d.EndScene();
  auto back = gfxt::ReadBackBuffer(d);
  std::vector<uint32_t> words;
  ASSERT_EQ(d.ReadBack(s.words.get(), &words), Result::Ok);
  for (uint32_t x = 0; x < 8; ++x) {
    bool drawn = (static_cast<float>(x) + 0.5f) / 8.0f <= 0.5f;
    Color4 f = FloatAt(*s.floats, x, 1);
    if (!drawn) {
      EXPECT_EQ(Pixel(back, 8, x, 1), 0xff000000u) << x;
      EXPECT_EQ(f.r, 0.0f) << x;
      EXPECT_EQ(words[8 + x], 0xff000000u) << x;
      continue;
    }
    EXPECT_EQ(Pixel(back, 8, x, 1), 0x80402010u) << x;
    // Float targets keep values outside 0..1.
    EXPECT_FLOAT_EQ(f.r, (static_cast<float>(x) + 0.5f) / 8.0f) << x;
    EXPECT_FLOAT_EQ(f.g, 1.5f / 4.0f) << x;
    EXPECT_EQ(f.b, 2.0f) << x;
    EXPECT_EQ(f.a, -1.0f) << x;
    // Write mask 0x3: red and green of c2 only; blue stays cleared.
    EXPECT_EQ(words[8 + x], 0xff408000u) << x;
  }

  // Additive blending applies to every target, each against its own pixels.
  d.SetRenderState(kRsAlphaBlendEnable, 1);
  d.SetRenderState(kRsSrcBlend, kBlendOne);
  d.SetRenderState(kRsDestBlend, kBlendOne);
  d.BeginScene();
  gfxt::DrawQuad(d, 0, 0, 8, 4, 0x80402010);
  d.EndScene();
  Color4 f = FloatAt(*s.floats, 0, 0);
  EXPECT_FLOAT_EQ(f.r, 2.0f * 0.5f / 8.0f);
  EXPECT_EQ(f.b, 4.0f);
  EXPECT_EQ(f.a, -2.0f);
  EXPECT_EQ(Pixel(gfxt::ReadBackBuffer(d), 8, 0, 0), 0xff804020u);
  ASSERT_EQ(d.ReadBack(s.words.get(), &words), Result::Ok);
  EXPECT_EQ(words[0], 0xff80ff00u);
}

TEST(GfxMultipleTargets, AlphaTestOnTheFirstOutputStopsEveryTarget) {
  MrtScene s = MakeMrtScene();
  Device& d = *s.f->device;
  d.Clear(kClearTarget, 0xff000000, 1.0f, 0);
  d.SetPixelShader(s.ps.get());
  d.SetRenderState(kRsAlphaTestEnable, 1);
  d.SetRenderState(kRsAlphaFunc, kCmpGreater);
  d.SetRenderState(kRsAlphaRef, 0x80);
  d.BeginScene();
  gfxt::DrawQuad(d, 0, 0, 8, 4, 0x80ffffff);  // alpha 0x80 fails "greater than 0x80"
  d.EndScene();
  EXPECT_EQ(Pixel(gfxt::ReadBackBuffer(d), 8, 1, 1), 0xff000000u);
  EXPECT_EQ(FloatAt(*s.floats, 1, 1).r, 0.0f);
  std::vector<uint32_t> words;
  ASSERT_EQ(d.ReadBack(s.words.get(), &words), Result::Ok);
  EXPECT_EQ(words[9], 0xff000000u);
}

// The fixed-function pipeline has one colour output: it reaches target 0
// only, and the other bound targets keep their pixels.
TEST(GfxMultipleTargets, FixedFunctionWritesTargetZeroOnly) {
  MrtScene s = MakeMrtScene();
  Device& d = *s.f->device;
  d.Clear(kClearTarget, 0xff000000, 1.0f, 0);
  d.BeginScene();
  gfxt::DrawQuad(d, 0, 0, 8, 4, 0xff123456);
  d.EndScene();
  EXPECT_EQ(Pixel(gfxt::ReadBackBuffer(d), 8, 6, 2), 0xff123456u);
  EXPECT_EQ(FloatAt(*s.floats, 6, 2).r, 0.0f);
  std::vector<uint32_t> words;
  ASSERT_EQ(d.ReadBack(s.words.get(), &words), Result::Ok);
  EXPECT_EQ(words[2 * 8 + 6], 0xff000000u);
}

// A smaller extra target limits the draw: no pixel is written outside any
// target it reaches.
TEST(GfxMultipleTargets, SmallerTargetClipsTheDraw) {
  MrtScene s = MakeMrtScene();
  Device& d = *s.f->device;
  Ref<Surface> small;
  ASSERT_EQ(d.CreateRenderTarget(4, 2, kFmtA8R8G8B8, 0, 0, true, &small), Result::Ok);
  d.SetRenderTarget(3, small.get());
  d.Clear(kClearTarget, 0, 1.0f, 0);
  d.SetPixelShader(s.ps.get());
  SetConstant(d, true, 1, 0, 0, 2.0f, 0);  // no discards
  SetConstant(d, true, 3, 1, 1, 1, 1);
  d.BeginScene();
  gfxt::DrawQuad(d, 0, 0, 8, 4, 0xffffffff);
  d.EndScene();
  auto back = gfxt::ReadBackBuffer(d);
  EXPECT_EQ(Pixel(back, 8, 3, 1), 0xffffffffu);
  EXPECT_EQ(Pixel(back, 8, 4, 1), 0u);
  EXPECT_EQ(Pixel(back, 8, 3, 2), 0u);
  std::vector<uint32_t> px;
  ASSERT_EQ(d.ReadBack(small.get(), &px), Result::Ok);
  EXPECT_EQ(px, std::vector<uint32_t>(8, 0xffffffffu));
}

}  // namespace
