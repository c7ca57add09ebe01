// Small 3-D scenes, one for each family of render states a game sets, held
// as golden pictures: a mirror drawn through the stencil, a wireframe cube,
// decals biased onto a sloped plane, and exponential fog over a row of quads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;
using gfxt::LVertex;

constexpr uint32_t kGW = 96, kGH = 72;

struct V3 {
  float x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Unit(V3 a) {
  float l = std::sqrt(Dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

// The platform's left-handed camera: looking from eye at target, y up; a
// projection of 60 degrees, near 1, far 50.
void Camera(Device& d, V3 eye, V3 target) {
  V3 z = Unit(Sub(target, eye)), x = Unit(Cross({0, 1, 0}, z)), y = Cross(z, x);
  const float view[16] = {x.x, y.x, z.x, 0, x.y,          y.y,          z.y,          0,
                          x.z, y.z, z.z, 0, -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1};
  const float fov = 1.0471976f, n = 1, fa = 50, ys = 1.0f / std::tan(fov / 2),
              xs = ys * static_cast<float>(kGH) / static_cast<float>(kGW), q = fa / (fa - n);
  const float proj[16] = {xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -n * q, 0};
  d.SetTransform(kTsView, view);
  d.SetTransform(kTsProjection, proj);
}

void World(Device& d, float sx, float sy, float sz, float tx, float ty, float tz, float turn = 0.0f) {
  const float c = std::cos(turn), s = std::sin(turn);
  // Scale, turn about y, move.
  const float m[16] = {sx * c, 0, -sx * s, 0, 0, sy, 0, 0, sz * s, 0, sz * c, 0, tx, ty, tz, 1};
  d.SetTransform(kTsWorld, m);
}

// The unit cube (-1..1), one colour a face, as a triangle list whose front
// faces are clockwise on the screen.
std::vector<LVertex> Cube(const uint32_t colours[6]) {
  const float axes[6][3][3] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
                               {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                               {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
  std::vector<LVertex> out;
  for (int f = 0; f < 6; ++f) {
    const auto& ax = axes[f];
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    LVertex quad[4];
    for (int c = 0; c < 4; ++c) {
      float p[3];
      for (int k = 0; k < 3; ++k) p[k] = ax[0][k] + corners[c][0] * ax[1][k] + corners[c][1] * ax[2][k];
      quad[c] = {
          p[0], p[1], p[2], ax[0][0], ax[0][1], ax[0][2], colours[f], (corners[c][0] + 1) / 2, (1 - corners[c][1]) / 2};
    }
    for (int k : {0, 1, 2, 2, 1, 3}) out.push_back(quad[k]);
  }
  return out;
}

// A flat rectangle in the y = 0 plane, facing up, clockwise from above.
std::vector<LVertex> Floor(float x0, float z0, float x1, float z1, uint32_t colour) {
  const LVertex a = {x0, 0, z0, 0, 1, 0, colour, 0, 1}, b = {x0, 0, z1, 0, 1, 0, colour, 0, 0},
                c = {x1, 0, z0, 0, 1, 0, colour, 1, 1}, e = {x1, 0, z1, 0, 1, 0, colour, 1, 0};
  return {a, b, c, c, b, e};
}

void DrawList(Device& d, const std::vector<LVertex>& v) {
  ASSERT_EQ(d.DrawPrimitiveUP(kPrimTriangleList, static_cast<uint32_t>(v.size() / 3), v.data(), sizeof(LVertex)),
            Result::Ok);
}

// A device cleared to `clear`, drawing vertex colours with back faces culled,
// its camera at eye looking at target.
std::unique_ptr<gfxt::Fixture> Scene(uint32_t clear, V3 eye, V3 target) {
  auto f = gfxt::MakeDevice(kGW, kGH, true);
  Device& d = *f->device;
  d.SetFVF(kFvfSimple);
  d.SetRenderState(kRsCullMode, kCullCcw);
  d.SetTextureStageState(0, kTssColorOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssColorArg1, kTaDiffuse);
  d.Clear(kClearTarget | kClearZBuffer | kClearStencil, clear, 1.0f, 0);
  Camera(d, eye, target);
  return f;
}

// Ends the scene and holds its picture against the golden one of that name;
// returns the picture.
std::vector<uint32_t> EndSceneMatching(Device& d, const char* golden) {
  d.EndScene();
  std::vector<uint32_t> px = gfxt::ReadBackBuffer(d);
  EXPECT_TRUE(gfxt::MatchesGolden(golden, px, kGW, kGH)) << golden;
  return px;
}

const uint32_t kCubeColours[6] = {0xffe04040, 0xff40e040, 0xff4040e0, 0xffe0e040, 0xff40e0e0, 0xffe040e0};

int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

}  // namespace

// A cube over a mirror on the floor: the mirror marks the stencil, the
// reflected cube is drawn only where it is marked, the floor around it is
// drawn where it is not.
TEST(GfxStateGolden, StencilMirror) {
  auto f = Scene(0xff202830, {0, 3.5f, -6}, {0, 0, 0});
  Device& d = *f->device;
  d.BeginScene();
  // The mirror: stencil 1, no colour, no depth.
  World(d, 1, 1, 1, 0, 0, 0);
  d.SetRenderState(kRsStencilEnable, 1);
  d.SetRenderState(kRsStencilFunc, kCmpAlways);
  d.SetRenderState(kRsStencilRef, 1);
  d.SetRenderState(kRsStencilPass, kStencilReplace);
  d.SetRenderState(kRsColorWriteEnable, 0);
  d.SetRenderState(kRsZWriteEnable, 0);
  DrawList(d, Floor(-2, -2, 2, 2, 0xffffffff));
  d.SetRenderState(kRsColorWriteEnable, 0xf);
  d.SetRenderState(kRsZWriteEnable, 1);
  // The reflection, mirrored in y: its faces turn round.
  d.SetRenderState(kRsStencilFunc, kCmpEqual);
  d.SetRenderState(kRsStencilPass, kStencilKeep);
  d.SetRenderState(kRsCullMode, kCullCw);
  World(d, 0.8f, -0.8f, 0.8f, 0, -1.2f, 0, 0.6f);
  DrawList(d, Cube(kCubeColours));
  d.SetRenderState(kRsCullMode, kCullCcw);
  // The mirror's tint over the reflection, then the floor outside it.
  World(d, 1, 1, 1, 0, 0, 0);
  d.SetRenderState(kRsAlphaBlendEnable, 1);
  d.SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
  d.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
  d.SetTextureStageState(0, kTssAlphaOp, kTopSelectArg1);
  d.SetTextureStageState(0, kTssAlphaArg1, kTaDiffuse);
  DrawList(d, Floor(-2, -2, 2, 2, 0x6080a0c0));
  d.SetRenderState(kRsAlphaBlendEnable, 0);
  d.SetRenderState(kRsStencilFunc, kCmpNotEqual);
  DrawList(d, Floor(-4, -4, 4, 4, 0xff705840));
  // The cube itself.
  d.SetRenderState(kRsStencilEnable, 0);
  World(d, 0.8f, 0.8f, 0.8f, 0, 1.2f, 0, 0.6f);
  DrawList(d, Cube(kCubeColours));
  EndSceneMatching(d, "state_stencil_mirror");
}

// A cube in wireframe, back faces culled first: only the edges of its three
// front faces show.
TEST(GfxStateGolden, WireframeCube) {
  auto f = Scene(0xff101010, {2.5f, 2.5f, -5}, {0, 0, 0});
  Device& d = *f->device;
  d.SetRenderState(kRsFillMode, kFillWireframe);
  d.BeginScene();
  World(d, 1.3f, 1.3f, 1.3f, 0, 0, 0, 0.3f);
  DrawList(d, Cube(kCubeColours));
  const std::vector<uint32_t> px = EndSceneMatching(d, "state_wireframe_cube");
  // The culled faces would add edges of their own.
  d.SetRenderState(kRsCullMode, kCullNone);
  d.Clear(kClearTarget | kClearZBuffer, 0xff101010, 1.0f, 0);
  d.BeginScene();
  DrawList(d, Cube(kCubeColours));
  d.EndScene();
  EXPECT_GT(Differing(px, gfxt::ReadBackBuffer(d)), 20);
}

// Decals lying on a sloped plane: the left one with no bias fights the
// plane, the middle one has a constant bias, the right one a slope-scaled
// bias; both biased ones show whole.
TEST(GfxStateGolden, BiasedDecalOnAPlane) {
  auto f = Scene(0xff000000, {0, 4, -5}, {0, 0, 1});
  Device& d = *f->device;
  d.SetRenderState(kRsZFunc, kCmpLess);
  d.SetRenderState(kRsCullMode, kCullNone);
  d.BeginScene();
  World(d, 1, 1, 1, 0, 0, 0);
  DrawList(d, Floor(-4, -2, 4, 6, 0xff6080a0));
  struct Decal {
    float x0, x1, bias, slope;
    uint32_t colour;
  };
  for (const Decal& k : {Decal{-3.6f, -1.4f, 0, 0, 0xffff4040}, Decal{-1.1f, 1.1f, -0.002f, 0, 0xff40ff40},
                         Decal{1.4f, 3.6f, 0, -1.0f, 0xffffff40}}) {
    d.SetRenderState(kRsDepthBias, FloatState(k.bias));
    d.SetRenderState(kRsSlopeScaleDepthBias, FloatState(k.slope));
    DrawList(d, Floor(k.x0, -1, k.x1, 5, k.colour));
  }
  EndSceneMatching(d, "state_biased_decal");
}

// A row of quads going away from the eye under table fog, each as large on
// the screen as the others: exponential above, squared exponential below.
TEST(GfxStateGolden, ExponentialFogOverARowOfQuads) {
  auto f = Scene(0xffc0c8d0, {0, 0, 0}, {0, 0, 1});
  Device& d = *f->device;
  d.SetRenderState(kRsCullMode, kCullNone);
  d.SetRenderState(kRsFogEnable, 1);
  d.SetRenderState(kRsFogColor, 0xffc0c8d0);
  d.SetRenderState(kRsFogDensity, FloatState(0.08f));
  d.BeginScene();
  World(d, 1, 1, 1, 0, 0, 0);
  const float halfWidth = 0.57735f * static_cast<float>(kGW) / static_cast<float>(kGH), halfHeight = 0.57735f;
  for (uint32_t mode : {static_cast<uint32_t>(kFogExp), static_cast<uint32_t>(kFogExp2)}) {
    d.SetRenderState(kRsFogTableMode, mode);
    const float row = mode == kFogExp ? 0.12f : -0.62f;  // the bottom of the quads, in the screen's half-heights
    for (int i = 0; i < 6; ++i) {
      const float depth = 2.0f + 2.5f * static_cast<float>(i), across = -0.9f + 0.3f * static_cast<float>(i);
      const float x = across * halfWidth * depth, y = row * halfHeight * depth, side = 0.4f * halfHeight * depth;
      const uint32_t colour = i % 2 ? 0xffd03020 : 0xff2040d0;
      const LVertex a = {x, y, depth, 0, 0, -1, colour, 0, 1}, b = {x, y + side, depth, 0, 0, -1, colour, 0, 0},
                    c = {x + side, y, depth, 0, 0, -1, colour, 1, 1},
                    e = {x + side, y + side, depth, 0, 0, -1, colour, 1, 0};
      DrawList(d, {a, b, c, c, b, e});
    }
  }
  EndSceneMatching(d, "state_exp_fog");
}
