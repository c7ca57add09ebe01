// Throughput of the reference device on the renderer's common case:
// textured, alpha-blended 2-D quads on a 1024 x 768 back buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/system.h"

namespace {

using namespace gfx;

struct TLVertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

struct Scene {
  System system;
  std::unique_ptr<Device> device;
  Ref<Texture> texture;
};

std::unique_ptr<Scene> MakeScene() {
  auto s = std::make_unique<Scene>();
  PresentParams p;
  p.backBufferWidth = 1024;
  p.backBufferHeight = 768;
  p.backBufferFormat = kFmtX8R8G8B8;
  s->system.CreateDevice(kDevHardware, kCreateHardwareVertexProcessing, &p, &s->device);
  Device& d = *s->device;
  d.CreateTexture(64, 64, 1, 0, kFmtA8R8G8B8, kPoolManaged, &s->texture);
  LockedRect lr;
  s->texture->LockRect(0, &lr, nullptr, 0);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      uint32_t c = (x * 4) << 16 | (y * 4) << 8 | 0x80 | ((x ^ y) & 8 ? 0xff000000u : 0x80000000u);
      std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &c, 4);
    }
  s->texture->UnlockRect(0);
  // The renderer's 2-D state: modulate texture and diffuse, blend by source alpha.
  d.SetFVF(kFvfPreTransformed);
  d.SetRenderState(kRsLighting, 0);
  d.SetRenderState(kRsCullMode, kCullNone);
  d.SetRenderState(kRsAlphaBlendEnable, 1);
  d.SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
  d.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
  d.SetTextureStageState(0, kTssColorOp, kTopModulate);
  d.SetTextureStageState(0, kTssAlphaOp, kTopModulate);
  d.SetTextureStageState(0, kTssAlphaArg2, kTaDiffuse);
  d.SetSamplerState(0, kSampMagFilter, kTexfLinear);
  d.SetSamplerState(0, kSampMinFilter, kTexfLinear);
  d.SetSamplerState(0, kSampAddressU, kTaddClamp);
  d.SetSamplerState(0, kSampAddressV, kTaddClamp);
  d.SetTexture(0, s->texture.get());
  return s;
}

// Quads of side `range(0)` pixels scattered over the screen, drawn as one
// triangle list per batch of 256.
void BM_TexturedBlendedQuads(benchmark::State& state) {
  auto scene = MakeScene();
  Device& d = *scene->device;
  const float side = static_cast<float>(state.range(0));
  const int batch = 256;
  std::vector<TLVertex> v;
  uint32_t seed = 12345;
  for (int i = 0; i < batch; ++i) {
    seed = seed * 214013u + 2531011u;
    float x = static_cast<float>((seed >> 16) % static_cast<uint32_t>(1024 - side)) - 0.5f;
    seed = seed * 214013u + 2531011u;
    float y = static_cast<float>((seed >> 16) % static_cast<uint32_t>(768 - side)) - 0.5f;
    TLVertex a{x, y, 0, 1, 0xc0ffffff, 0, 0}, b{x + side, y, 0, 1, 0xc0ffffff, 1, 0},
        c{x, y + side, 0, 1, 0xc0ffffff, 0, 1}, e{x + side, y + side, 0, 1, 0xc0ffffff, 1, 1};
    for (const TLVertex& t : {a, b, c, c, b, e}) v.push_back(t);
  }
  d.BeginScene();
  for (auto _ : state) {
    d.DrawPrimitiveUP(kPrimTriangleList, 2 * batch, v.data(), sizeof(TLVertex));
  }
  d.EndScene();
  state.SetItemsProcessed(state.iterations() * batch);
  state.counters["quads/s"] = benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TexturedBlendedQuads)->Arg(16)->Arg(32)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// Whole-screen quads: fill rate at 1024 x 768.
void BM_FullScreenQuad(benchmark::State& state) {
  auto scene = MakeScene();
  Device& d = *scene->device;
  TLVertex v[] = {{-0.5f, 767.5f, 0, 1, 0xc0ffffff, 0, 1}, {-0.5f, -0.5f, 0, 1, 0xc0ffffff, 0, 0},
                  {1023.5f, 767.5f, 0, 1, 0xc0ffffff, 1, 1}, {1023.5f, -0.5f, 0, 1, 0xc0ffffff, 1, 0}};
  for (auto _ : state) d.DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(TLVertex));
  state.counters["quads/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullScreenQuad)->Unit(benchmark::kMillisecond);

// XYZ | NORMAL | DIFFUSE | TEX1: the 3-D scene's fixed-function input.
struct LitVertex {
  float x, y, z, nx, ny, nz;
  uint32_t color;
  float u, v;
};

// A grid of lit, fogged, textured triangles filling the screen: two lights,
// specular, linear fog in vertex (range 0) or table (range 1) mode.
void BM_LitFoggedTriangles(benchmark::State& state) {
  auto scene = MakeScene();
  Device& d = *scene->device;
  d.SetFVF(kFvfXyz | kFvfNormal | kFvfDiffuse | (1u << kFvfTexCountShift));
  d.SetRenderState(kRsAlphaBlendEnable, 0);
  d.SetRenderState(kRsLighting, 1);
  d.SetRenderState(kRsSpecularEnable, 1);
  d.SetRenderState(kRsAmbient, 0x00202020);
  d.SetRenderState(kRsFogEnable, 1);
  d.SetRenderState(state.range(0) ? kRsFogTableMode : kRsFogVertexMode, 3);
  d.SetRenderState(kRsFogColor, 0x00808890);
  d.SetRenderState(kRsFogStart, FloatState(1.0f));
  d.SetRenderState(kRsFogEnd, FloatState(4.0f));
  float proj[16] = {0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.25f, 1, 0, 0, -1.25f, 0};
  d.SetTransform(kTsProjection, proj);
  Material m;
  m.diffuse = {0.8f, 0.8f, 0.8f, 1};
  m.ambient = {1, 1, 1, 1};
  m.specular = {1, 1, 1, 1};
  m.power = 16;
  d.SetMaterial(m);
  Light point;
  point.type = 1;
  point.position[1] = 1;
  point.position[2] = 1;
  point.diffuse = {1, 0.9f, 0.7f, 1};
  point.specular = {1, 1, 1, 1};
  point.range = 100;
  point.attenuation0 = 1;
  Light sun;
  sun.type = 3;
  sun.direction[1] = -0.6f;
  sun.direction[2] = 0.8f;
  sun.diffuse = {0.3f, 0.3f, 0.5f, 1};
  d.SetLight(0, point);
  d.SetLight(1, sun);
  d.LightEnable(0, true);
  d.LightEnable(1, true);
  // A 32 x 24 grid of quads on a floor running from depth 1.2 to 4.
  std::vector<LitVertex> v;
  const int gx = 32, gy = 24;
  auto at = [&](int i, int j) {
    float fx = -1.4f + 2.8f * static_cast<float>(i) / gx, fz = 1.2f + 2.8f * static_cast<float>(j) / gy;
    return LitVertex{fx, -0.5f + 0.4f * fz, fz, 0, 0.8f, -0.6f, 0xffffffff,
                     static_cast<float>(i) / 4, static_cast<float>(j) / 4};
  };
  for (int j = 0; j < gy; ++j)
    for (int i = 0; i < gx; ++i)
      for (const LitVertex& t : {at(i, j), at(i, j + 1), at(i + 1, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)})
        v.push_back(t);
  d.BeginScene();
  for (auto _ : state) d.DrawPrimitiveUP(kPrimTriangleList, static_cast<uint32_t>(v.size() / 3), v.data(), sizeof(LitVertex));
  d.EndScene();
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LitFoggedTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
