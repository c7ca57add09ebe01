// The fixed-function vertex stage: lights with the material and the colour
// sources, fog in vertex and table modes, and generated and transformed
// texture coordinates. Expected colours are worked out here from the
// lighting and fog equations, in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;

constexpr uint32_t kW = 32, kH = 32;

// XYZ | NORMAL | DIFFUSE | TEX1.
struct NVertex {
  float x, y, z, nx, ny, nz;
  uint32_t color;
  float u, v;
};
constexpr uint32_t kNFvf = kFvfXyz | kFvfNormal | kFvfDiffuse | (1u << kFvfTexCountShift);
// XYZ | NORMAL only: every colour comes from the material.
struct BareVertex {
  float x, y, z, nx, ny, nz;
};
constexpr uint32_t kBareFvf = kFvfXyz | kFvfNormal;

// A quad covering the whole viewport at eye depth z (identity transforms),
// with one normal, as a strip.
std::vector<NVertex> ViewportQuad(float z, float nx, float ny, float nz, uint32_t color = 0xffffffff,
                                  float half = 1.0f, float zRight = -1.0f) {
  float zr = zRight < 0.0f ? z : zRight;
  return {{-half, -half, z, nx, ny, nz, color, 0, 1},
          {-half, half, z, nx, ny, nz, color, 0, 0},
          {half, -half, zr, nx, ny, nz, color, 1, 1},
          {half, half, zr, nx, ny, nz, color, 1, 0}};
}

std::unique_ptr<gfxt::Fixture> LitDevice() {
  auto f = gfxt::MakeDevice(kW, kH);
  Device& d = *f->device;
  d.SetRenderState(kRsLighting, 1);
  d.SetRenderState(kRsAmbient, 0);
  d.SetFVF(kNFvf);
  d.Clear(kClearTarget, 0xff000000, 1.0f, 0);
  return f;
}

uint32_t Centre(Device& d) { return gfxt::Pixel(gfxt::ReadBackBuffer(d), kW, kW / 2, kH / 2); }

// Channels of ARGB within one step of the expected 0..1 values.
void ExpectNear(uint32_t argb, double r, double g, double b, const char* what) {
  auto ch = [&](int shift) { return static_cast<double>((argb >> shift) & 0xff); };
  auto want = [](double v) { return std::round(std::clamp(v, 0.0, 1.0) * 255.0); };
  EXPECT_NEAR(ch(16), want(r), 1.0) << what << " red of " << std::hex << argb;
  EXPECT_NEAR(ch(8), want(g), 1.0) << what << " green of " << std::hex << argb;
  EXPECT_NEAR(ch(0), want(b), 1.0) << what << " blue of " << std::hex << argb;
}

void Draw(Device& d, const std::vector<NVertex>& q) {
  d.BeginScene();
  EXPECT_EQ(d.DrawPrimitiveUP(kPrimTriangleStrip, 2, q.data(), sizeof(NVertex)), Result::Ok);
  d.EndScene();
}

Material MakeMaterial(ColorValue diffuse, ColorValue ambient, ColorValue specular, ColorValue emissive, float power) {
  Material m;
  m.diffuse = diffuse;
  m.ambient = ambient;
  m.specular = specular;
  m.emissive = emissive;
  m.power = power;
  return m;
}

Light Directional(float dx, float dy, float dz, ColorValue diffuse, ColorValue specular = {}, ColorValue ambient = {}) {
  Light l;
  l.type = 3;
  l.direction[0] = dx;
  l.direction[1] = dy;
  l.direction[2] = dz;
  l.diffuse = diffuse;
  l.specular = specular;
  l.ambient = ambient;
  return l;
}

TEST(GfxFixedFunction, DirectionalLightWithMaterialAmbientAndEmissive) {
  auto f = LitDevice();
  Device& d = *f->device;
  d.SetFVF(kBareFvf);
  d.SetRenderState(kRsAmbient, 0x00204060);
  d.SetMaterial(MakeMaterial({1.0f, 0.5f, 0.25f, 1}, {1, 0.5f, 0, 1}, {}, {0.1f, 0, 0.05f, 0}, 0));
  // Shining down and away: the vector to the light is (0, 0.6, -0.8).
  d.SetLight(0, Directional(0, -0.6f, 0.8f, {0.5f, 1, 1, 1}, {}, {0.1f, 0.1f, 0.1f, 0}));
  d.LightEnable(0, true);
  std::vector<BareVertex> q = {{-1, -1, 0.5f, 0, 0, -1}, {-1, 1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1},
                               {1, 1, 0.5f, 0, 0, -1}};
  d.BeginScene();
  ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleStrip, 2, q.data(), sizeof(BareVertex)), Result::Ok);
  d.EndScene();
  const double nl = 0.8;
  double ga[3] = {0x20 / 255.0, 0x40 / 255.0, 0x60 / 255.0};
  double r = 0.1 + 1.0 * (ga[0] + 0.1) + 1.0 * 0.5 * nl;
  double g = 0.0 + 0.5 * (ga[1] + 0.1) + 0.5 * 1.0 * nl;
  double b = 0.05 + 0.0 * (ga[2] + 0.1) + 0.25 * 1.0 * nl;
  ExpectNear(Centre(d), r, g, b, "lit");

  // Turned away from the light only ambient and emissive remain.
  d.SetLight(0, Directional(0, 0, -1, {1, 1, 1, 1}));
  d.Clear(kClearTarget, 0xff000000, 1.0f, 0);
  d.BeginScene();
  d.DrawPrimitiveUP(kPrimTriangleStrip, 2, q.data(), sizeof(BareVertex));
  d.EndScene();
  ExpectNear(Centre(d), 0.1 + ga[0], 0.5 * ga[1], 0.05, "back-lit");

  // Lighting off: the vertex has no colour, so it is white.
  d.SetRenderState(kRsLighting, 0);
  d.BeginScene();
  d.DrawPrimitiveUP(kPrimTriangleStrip, 2, q.data(), sizeof(BareVertex));
  d.EndScene();
  EXPECT_EQ(Centre(d), 0xffffffffu);
}

TEST(GfxFixedFunction, ColourSourcesTakeTheVertexColours) {
  struct Case {
    uint32_t colorVertex, diffuseSource, ambientSource, emissiveSource;
    double r, g, b, a;
  };
  // Vertex colour (0.8, 0.4, 0.2, a 0.5); material diffuse (0.2, 0.2, 0.2, a 1),
  // ambient (0.4, 0.4, 0.4), emissive (0, 0, 0.25). Head-on white light,
  // global ambient 0.2 on every channel (0x33).
  const double ga = 0x33 / 255.0;
  const Case cases[] = {
      {1, 1, 0, 0, 0.8 + 0.4 * ga, 0.4 + 0.4 * ga, 0.2 + 0.4 * ga + 0.25, 0.5},
      {0, 1, 0, 0, 0.2 + 0.4 * ga, 0.2 + 0.4 * ga, 0.2 + 0.4 * ga + 0.25, 1.0},  // colour vertex off
      {1, 0, 1, 0, 0.2 + 0.8 * ga, 0.2 + 0.4 * ga, 0.2 + 0.2 * ga + 0.25, 1.0},
      {1, 0, 0, 1, 0.2 + 0.4 * ga + 0.8, 0.2 + 0.4 * ga + 0.4, 0.2 + 0.4 * ga + 0.2, 1.0},
  };
  for (const Case& c : cases) {
    auto f = LitDevice();
    Device& d = *f->device;
    d.SetRenderState(kRsAmbient, 0x00333333);
    d.SetRenderState(kRsColorVertex, c.colorVertex);
    d.SetRenderState(kRsDiffuseMaterialSource, c.diffuseSource);
    d.SetRenderState(kRsAmbientMaterialSource, c.ambientSource);
    d.SetRenderState(kRsEmissiveMaterialSource, c.emissiveSource);
    d.SetTextureStageState(0, kTssAlphaArg1, kTaDiffuse);
    d.SetMaterial(MakeMaterial({0.2f, 0.2f, 0.2f, 1}, {0.4f, 0.4f, 0.4f, 1}, {}, {0, 0, 0.25f, 0}, 0));
    d.SetLight(0, Directional(0, 0, 1, {1, 1, 1, 1}));
    d.LightEnable(0, true);
    Draw(d, ViewportQuad(0.5f, 0, 0, -1, 0x80cc6633));
    uint32_t px = Centre(d);
    ExpectNear(px, c.r, c.g, c.b, "colour source");
    EXPECT_NEAR(static_cast<double>(px >> 24), std::round(c.a * 255.0), 1.0);
  }
}

// Four corners at (+-1, +-1, 0.5) around a light on the axis at (0, 0, -1):
// every corner is lit alike, so the whole quad shows one colour.
TEST(GfxFixedFunction, PointAndSpotLightsAttenuateAndCutOff) {
  const double dist = std::sqrt(1.0 + 1.0 + 1.5 * 1.5);
  const double nl = 1.5 / dist;
  struct Case {
    uint32_t type;
    float range, a0, a1, a2, theta, phi, falloff;
    double expected;  // light on the red channel
  };
  const double atten = 1.0 / (0.5 + 0.25 * dist + 0.125 * dist * dist);
  const double rho = nl;  // the spot axis is the quad's normal reversed
  const double cosT = std::cos(60.0 * M_PI / 360.0), cosP = std::cos(120.0 * M_PI / 360.0);
  const Case cases[] = {
      {1, 100, 1, 0, 0, 0, 0, 0, nl},
      {1, 100, 0.5f, 0.25f, 0.125f, 0, 0, 0, nl * atten},
      {1, 2.0f, 1, 0, 0, 0, 0, 0, 0.0},  // out of range
      {2, 100, 1, 0, 0, static_cast<float>(M_PI / 3), static_cast<float>(2 * M_PI / 3), 1.0f,
       nl * (rho - cosP) / (cosT - cosP)},
      {2, 100, 1, 0, 0, static_cast<float>(M_PI / 3), static_cast<float>(2 * M_PI / 3), 2.0f,
       nl * std::pow((rho - cosP) / (cosT - cosP), 2.0)},
      {2, 100, 1, 0, 0, static_cast<float>(M_PI * 0.9), static_cast<float>(M_PI * 0.95), 1.0f, nl},  // inner cone
      {2, 100, 1, 0, 0, 0.2f, 0.4f, 1.0f, 0.0},                                                   // outside the cone
  };
  for (const Case& c : cases) {
    auto f = LitDevice();
    Device& d = *f->device;
    d.SetMaterial(MakeMaterial({1, 1, 1, 1}, {}, {}, {}, 0));
    Light l;
    l.type = c.type;
    l.position[2] = -1.0f;
    l.direction[2] = 1.0f;
    l.diffuse = {1, 0, 0, 1};
    l.range = c.range;
    l.attenuation0 = c.a0;
    l.attenuation1 = c.a1;
    l.attenuation2 = c.a2;
    l.theta = c.theta;
    l.phi = c.phi;
    l.falloff = c.falloff;
    ASSERT_EQ(d.SetLight(0, l), Result::Ok);
    d.LightEnable(0, true);
    d.SetRenderState(kRsDiffuseMaterialSource, 0);
    Draw(d, ViewportQuad(0.5f, 0, 0, -1));
    ExpectNear(Centre(d), c.expected, 0, 0, c.type == 1 ? "point" : "spot");
    // The corners agree, so the colour is the same everywhere.
    auto px = gfxt::ReadBackBuffer(d);
    EXPECT_EQ(gfxt::Pixel(px, kW, 1, 1), gfxt::Pixel(px, kW, kW - 2, kH - 2));
  }
}

TEST(GfxFixedFunction, SpecularWithAndWithoutTheLocalViewer) {
  for (int local = 0; local < 2; ++local) {
    auto f = LitDevice();
    Device& d = *f->device;
    d.SetRenderState(kRsSpecularEnable, 1);
    d.SetRenderState(kRsLocalViewer, static_cast<uint32_t>(local));
    d.SetMaterial(MakeMaterial({0, 0, 0, 1}, {}, {0, 1, 0.5f, 1}, {}, 8.0f));
    d.SetRenderState(kRsSpecularMaterialSource, 0);
    d.SetRenderState(kRsDiffuseMaterialSource, 0);
    d.SetLight(0, Directional(0, 0, 1, {1, 1, 1, 1}, {1, 1, 1, 1}));
    d.LightEnable(0, true);
    Draw(d, ViewportQuad(0.5f, 0, 0, -1));
    // Head-on light: the far viewer sees the highlight at full strength; the
    // near one sees each corner from (+-1, +-1, 0.5), halfway vector
    // (-+2/3, -+2/3, -4/3) normalised.
    double nh = local ? (4.0 / 3.0) / std::sqrt(4.0 / 9.0 + 4.0 / 9.0 + 16.0 / 9.0) : 1.0;
    double s = std::pow(nh, 8.0);
    ExpectNear(Centre(d), 0, s, 0.5 * s, local ? "local viewer" : "far viewer");
    // Specular off: no highlight is added.
    d.SetRenderState(kRsSpecularEnable, 0);
    d.Clear(kClearTarget, 0xff000000, 1.0f, 0);
    Draw(d, ViewportQuad(0.5f, 0, 0, -1));
    EXPECT_EQ(Centre(d) & 0xffffff, 0u);
  }
}

TEST(GfxFixedFunction, NormalizeNormalsUndoesTheWorldScale) {
  for (int normalize = 0; normalize < 2; ++normalize) {
    auto f = LitDevice();
    Device& d = *f->device;
    float world[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, -0.5f, 1};  // z 0.5 lands on 0.5
    d.SetTransform(kTsWorld, world);
    d.SetRenderState(kRsNormalizeNormals, static_cast<uint32_t>(normalize));
    d.SetMaterial(MakeMaterial({1, 1, 1, 1}, {}, {}, {}, 0));
    d.SetRenderState(kRsDiffuseMaterialSource, 0);
    d.SetLight(0, Directional(0, 0, 1, {0, 0, 1, 1}));
    d.LightEnable(0, true);
    Draw(d, ViewportQuad(0.5f, 0, 0, -1, 0xffffffff, 0.5f));
    // The scale shrinks a normal by the inverse transpose to half length.
    ExpectNear(Centre(d), 0, 0, normalize ? 1.0 : 0.5, "normalize");
  }
}

TEST(GfxFixedFunction, VertexFogModesAndRangeFog) {
  struct Case {
    uint32_t mode;
    bool range;
    double factor;
  };
  // Eye depth 0.5 at every corner; corners lie at distance 1.5.
  const Case cases[] = {
      {kFogLinear, false, (2.0 - 0.5) / (2.0 - 0.25)},
      {kFogLinear, true, (2.0 - 1.5) / (2.0 - 0.25)},
      {kFogExp, false, std::exp(-0.8 * 0.5)},
      {kFogExp2, false, std::exp(-(0.8 * 0.5) * (0.8 * 0.5))},
      {kFogExp, true, std::exp(-0.8 * 1.5)},
  };
  for (const Case& c : cases) {
    auto f = LitDevice();
    Device& d = *f->device;
    d.SetRenderState(kRsLighting, 0);
    d.SetRenderState(kRsFogEnable, 1);
    d.SetRenderState(kRsFogVertexMode, c.mode);
    d.SetRenderState(kRsRangeFogEnable, c.range);
    d.SetRenderState(kRsFogColor, 0x000000ff);
    d.SetRenderState(kRsFogStart, FloatState(0.25f));
    d.SetRenderState(kRsFogEnd, FloatState(2.0f));
    d.SetRenderState(kRsFogDensity, FloatState(0.8f));
    Draw(d, ViewportQuad(0.5f, 0, 0, -1, 0xffff8000));
    double k = c.factor;
    // Range fog makes the corners fogged alike but the middle is only
    // interpolated between them, as vertex fog is.
    ExpectNear(Centre(d), k, 0.5 * k, 1.0 - k, "vertex fog");
  }
}

TEST(GfxFixedFunction, TableFogIsWorkedOutPerPixel) {
  // A quad whose eye depth runs from 0.2 on the left to 0.8 on the right;
  // identity transforms make screen z the eye depth, and w is 1.
  for (uint32_t mode : {kFogLinear, kFogExp, kFogExp2}) {
    auto f = LitDevice();
    Device& d = *f->device;
    d.SetRenderState(kRsLighting, 0);
    d.SetRenderState(kRsFogEnable, 1);
    d.SetRenderState(kRsFogTableMode, mode);
    d.SetRenderState(kRsFogVertexMode, kFogLinear);  // the table mode wins
    d.SetRenderState(kRsFogColor, 0x00ffffff);
    d.SetRenderState(kRsFogStart, FloatState(0.1f));
    d.SetRenderState(kRsFogEnd, FloatState(0.9f));
    d.SetRenderState(kRsFogDensity, FloatState(3.0f));
    Draw(d, ViewportQuad(0.2f, 0, 0, -1, 0xff000000, 1.0f, 0.8f));
    auto px = gfxt::ReadBackBuffer(d);
    for (uint32_t x : {1u, 8u, 16u, 27u, 30u}) {
      double z = 0.2 + 0.6 * static_cast<double>(x) / kW;
      double k = mode == kFogLinear ? (0.9 - z) / 0.8 : mode == kFogExp ? std::exp(-3.0 * z) : std::exp(-9.0 * z * z);
      ExpectNear(gfxt::Pixel(px, kW, x, 10), 1.0 - k, 1.0 - k, 1.0 - k, "table fog");
    }
  }
}

TEST(GfxFixedFunction, PreTransformedFogReadsSpecularAlphaOrTheDepth) {
  // XYZRHW | DIFFUSE | SPECULAR.
  struct TV {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
  };
  auto f = gfxt::MakeDevice(kW, kH);
  Device& d = *f->device;
  d.SetFVF(kFvfXyzRhw | kFvfDiffuse | kFvfSpecular);
  d.SetRenderState(kRsFogEnable, 1);
  d.SetRenderState(kRsFogColor, 0x00ff0000);
  auto quad = [&](float rhw, uint32_t specular) {
    std::vector<TV> v = {{-0.5f, kH - 0.5f, 0.5f, rhw, 0xff0000ff, specular},
                         {-0.5f, -0.5f, 0.5f, rhw, 0xff0000ff, specular},
                         {kW - 0.5f, kH - 0.5f, 0.5f, rhw, 0xff0000ff, specular},
                         {kW - 0.5f, -0.5f, 0.5f, rhw, 0xff0000ff, specular}};
    d.BeginScene();
    d.DrawPrimitiveUP(kPrimTriangleStrip, 2, v.data(), sizeof(TV));
    d.EndScene();
  };
  quad(1.0f, 0x40000000);  // no table mode: the fog factor is the specular alpha
  ExpectNear(Centre(d), 1.0 - 0x40 / 255.0, 0, 0x40 / 255.0, "specular alpha");
  d.SetRenderState(kRsFogTableMode, kFogLinear);
  d.SetRenderState(kRsFogStart, FloatState(1.0f));
  d.SetRenderState(kRsFogEnd, FloatState(5.0f));
  quad(0.5f, 0xff000000);  // w = 2
  ExpectNear(Centre(d), 0.25, 0, 0.75, "table fog on w");
}

// A 4 x 4 texture whose texel (x, y) is 0xff000000 | x << 16 | y << 8 scaled
// to be told apart.
gfx::Ref<Texture> GridTexture(Device& d) {
  std::vector<uint32_t> t(16);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) t[y * 4 + x] = 0xff000000u | (x * 64u) << 16 | (y * 64u) << 8;
  return gfxt::MakeTexture(d, 4, 4, t);
}

uint32_t GridTexel(uint32_t x, uint32_t y) { return 0xff000000u | (x * 64u) << 16 | (y * 64u) << 8; }

TEST(GfxFixedFunction, ReflectionVectorCoordinatesThroughTheTextureMatrix) {
  auto f = LitDevice();
  Device& d = *f->device;
  d.SetRenderState(kRsLighting, 0);
  auto tex = GridTexture(d);
  d.SetTexture(0, tex.get());
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssTexCoordIndex, kTciCameraSpaceReflection);
  d.SetRenderState(kRsLocalViewer, 0);  // the view ray is (0, 0, 1) everywhere
  d.SetTextureStageState(0, kTssTextureTransformFlags, 2);
  // u = x / 2 + 0.5, v = y / 2 + 0.25; the generated (x, y, z) has w 1.
  float m[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, 0, 1};
  d.SetTransform(kTsTexture0, m);
  // Normal (0, 0.6, -0.8) mirrors the view ray (0, 0, 1) to (0, 0.96, -0.28):
  // u 0.5, v 0.73, texel (2, 2).
  Draw(d, ViewportQuad(0.5f, 0, 0.6f, -0.8f));
  EXPECT_EQ(Centre(d), GridTexel(2, 2));
  // Facing the viewer the ray comes straight back: (0, 0, -1), texel (2, 1).
  Draw(d, ViewportQuad(0.5f, 0, 0, -1));
  EXPECT_EQ(Centre(d), GridTexel(2, 1));
  // Camera-space normal instead: (0, 0.6) -> u 0.5, v 0.55, texel (2, 2)... and
  // (0, -0.8 normal y) checks the other direction: texel (2, 0).
  d.SetTextureStageState(0, kTssTexCoordIndex, 0x10000);
  Draw(d, ViewportQuad(0.5f, 0, -0.4f, -0.9f));
  EXPECT_EQ(Centre(d), GridTexel(2, 0));
}

TEST(GfxFixedFunction, TextureTransformOfTwoDimensionalCoordinatesAndTheIndex) {
  // XYZ | TEX2: set 0 points at texel (0, 0), set 1 at texel (3, 1).
  struct TV {
    float x, y, z;
    float u0, v0, u1, v1;
  };
  auto f = gfxt::MakeDevice(kW, kH);
  Device& d = *f->device;
  d.SetFVF(kFvfXyz | (2u << kFvfTexCountShift));
  auto tex = GridTexture(d);
  d.SetTexture(0, tex.get());
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  std::vector<TV> v = {{-1, -1, 0.5f, 0.1f, 0.1f, 0.9f, 0.3f},
                       {-1, 1, 0.5f, 0.1f, 0.1f, 0.9f, 0.3f},
                       {1, -1, 0.5f, 0.1f, 0.1f, 0.9f, 0.3f},
                       {1, 1, 0.5f, 0.1f, 0.1f, 0.9f, 0.3f}};
  auto draw = [&] {
    d.BeginScene();
    d.DrawPrimitiveUP(kPrimTriangleStrip, 2, v.data(), sizeof(TV));
    d.EndScene();
    return Centre(d);
  };
  EXPECT_EQ(draw(), GridTexel(0, 0));
  d.SetTextureStageState(0, kTssTexCoordIndex, 1);
  EXPECT_EQ(draw(), GridTexel(3, 1));
  // A 2-D coordinate takes its translation from the third row.
  d.SetTextureStageState(0, kTssTexCoordIndex, 0);
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0.25f, 0.5f, 1, 0, 9, 9, 0, 1};
  d.SetTransform(kTsTexture0, m);
  d.SetTextureStageState(0, kTssTextureTransformFlags, 2);
  EXPECT_EQ(draw(), GridTexel(1, 2));
  d.SetTextureStageState(0, kTssTextureTransformFlags, 0);  // off again: the matrix is not used
  EXPECT_EQ(draw(), GridTexel(0, 0));
}

// Lit, fogged, textured 3-D triangles with random states: the span paths
// must leave the same bytes as the per-pixel reference.
TEST(GfxFixedFunction, LitAndFoggedScenesMatchTheReferencePath) {
  std::mt19937 rng(99);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int trial = 0; trial < 30; ++trial) {
    auto fast = gfxt::MakeDevice(40, 30, true), ref = gfxt::MakeDevice(40, 30, true);
    ref->device->UseReferenceRaster(true);
    std::vector<uint32_t> texels(8 * 8);
    for (uint32_t& t : texels) t = static_cast<uint32_t>(rng());
    auto texA = gfxt::MakeTexture(*fast->device, 8, 8, texels), texB = gfxt::MakeTexture(*ref->device, 8, 8, texels);
    std::vector<NVertex> tris;
    for (int i = 0; i < 9; ++i)
      tris.push_back({uni(-1.5f, 1.5f), uni(-1.5f, 1.5f), uni(1.0f, 6.0f), uni(-1, 1), uni(-1, 1), uni(-1, 0),
                      static_cast<uint32_t>(rng()), uni(-1, 2), uni(-1, 2)});
    float proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.25f, 1, 0, 0, -1.25f, 0};  // near 1, far 5
    const uint32_t kIndexes[] = {
        0, 0, 0, kTciCameraSpaceNormal, kTciCameraSpacePosition, kTciCameraSpaceReflection, kTciSphereMap};
    uint32_t fogTable = rng() % 4, fogVertex = rng() % 4, tci = kIndexes[rng() % 7];
    uint32_t filter = 1 + rng() % 2, spec = rng() % 2, local = rng() % 2, range = rng() % 2;
    // Projected coordinates through a texture matrix, wireframe and point
    // fill of clipped triangles, depth bias.
    const uint32_t ttf = rng() % 3 == 0 ? kTtfProjected | (rng() % 5) : rng() % 2 ? 2u : 0u;
    const uint32_t fill = rng() % 4 == 0 ? 1 + rng() % 2 : static_cast<uint32_t>(kFillSolid);
    const uint32_t bias = rng() % 3 == 0 ? FloatState(uni(-0.1f, 0.1f)) : 0u;
    const uint32_t slope = rng() % 3 == 0 ? FloatState(uni(-2.0f, 2.0f)) : 0u;
    float texMatrix[16];
    for (float& m : texMatrix) m = uni(-1.5f, 1.5f);
    auto run = [&](Device& d, Texture* t) {
      d.SetFVF(kNFvf);
      d.SetTransform(kTsProjection, proj);
      d.SetRenderState(kRsLighting, 1);
      d.SetRenderState(kRsAmbient, 0x00202020);
      d.SetRenderState(kRsSpecularEnable, spec);
      d.SetRenderState(kRsLocalViewer, local);
      d.SetRenderState(kRsFogEnable, 1);
      d.SetRenderState(kRsFogTableMode, fogTable);
      d.SetRenderState(kRsFogVertexMode, fogVertex);
      d.SetRenderState(kRsRangeFogEnable, range);
      d.SetRenderState(kRsFogStart, FloatState(1.0f));
      d.SetRenderState(kRsFogEnd, FloatState(6.0f));
      d.SetRenderState(kRsFogDensity, FloatState(0.3f));
      d.SetRenderState(kRsFogColor, 0x00406080);
      d.SetMaterial(MakeMaterial({0.8f, 0.7f, 0.6f, 1}, {0.3f, 0.3f, 0.3f, 1}, {1, 1, 1, 1}, {0.05f, 0, 0, 0}, 10));
      Light p;
      p.type = 1;
      p.position[1] = 2;
      p.diffuse = {1, 0.9f, 0.8f, 1};
      p.specular = {1, 1, 1, 1};
      p.range = 50;
      p.attenuation0 = 1;
      d.SetLight(0, p);
      d.SetLight(1, Directional(0.3f, -0.5f, 0.8f, {0.4f, 0.4f, 0.6f, 1}, {0.5f, 0.5f, 0.5f, 1}));
      d.LightEnable(0, true);
      d.LightEnable(1, true);
      d.SetTexture(0, t);
      d.SetSamplerState(0, kSampMagFilter, filter);
      d.SetSamplerState(0, kSampMinFilter, filter);
      d.SetTextureStageState(0, kTssTexCoordIndex, tci);
      d.SetTextureStageState(0, kTssTextureTransformFlags, ttf);
      d.SetTransform(kTsTexture0, texMatrix);
      d.SetRenderState(kRsFillMode, fill);
      d.SetRenderState(kRsDepthBias, bias);
      d.SetRenderState(kRsSlopeScaleDepthBias, slope);
      d.Clear(kClearTarget | kClearZBuffer, 0xff102030, 1.0f, 0);
      d.BeginScene();
      d.DrawPrimitiveUP(kPrimTriangleList, 3, tris.data(), sizeof(NVertex));
      d.EndScene();
    };
    run(*fast->device, texA.get());
    run(*ref->device, texB.get());
    ASSERT_EQ(gfxt::ReadBackBuffer(*fast->device), gfxt::ReadBackBuffer(*ref->device)) << "trial " << trial;
  }
}

}  // namespace
