// The water surface: its grid and strip, a drop's pattern and how one
// update spreads it (the values worked out by hand from the wave rules),
// the bowl that keeps a field at rest, the damping threshold, the vertex
// grid, and the strip drawn by the reference device.
#include "scene3d/water_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/qen_material.h"
#include "render/render.h"
#include "tests/render/render_test_fixture.h"

namespace {

TEST(WaterSurface, StripSpiralsInwardsOverTheGrid) {
  EXPECT_EQ(WaterStripIndices(1), (std::vector<uint16_t>{0, 0}));
  EXPECT_EQ(WaterStripIndices(2), (std::vector<uint16_t>{0, 2, 1, 3, 3, 2, 2, 0}));
  const std::vector<uint16_t> four = {0,  4, 1,  5, 2, 6, 3, 7, 7, 6, 11, 10, 15, 14, 14, 10,
                                      13, 9, 12, 8, 8, 9, 4, 5, 5, 9, 6,  10, 10, 9,  9,  5};
  EXPECT_EQ(WaterStripIndices(4), four);
  const std::vector<uint16_t> big = WaterStripIndices(128);
  ASSERT_EQ(big.size(), 2u * 128 * 128);
  for (uint16_t i : big) ASSERT_LT(i, 128 * 128);
}

TEST(WaterSurface, InitSizesTheGridAndClampsTheLevel) {
  struct Case {
    uint32_t level;
    uint16_t side, cells, indices;
  };
  for (const Case c : {Case{0, 1, 1, 2}, Case{2, 4, 16, 32}, Case{7, 128, 16384, 32768}, Case{9, 128, 16384, 32768}}) {
    WaterSurface s;
    // No renderer: no buffers, but a field that simulates.
    EXPECT_FALSE(s.Init(nullptr, 200, 100, 3, c.level));
    EXPECT_EQ(s.side_, c.side);
    EXPECT_EQ(s.mask_, c.side - 1);
    EXPECT_EQ(s.cell_count_, c.cells);
    EXPECT_EQ(s.vertex_count_, c.cells);
    EXPECT_EQ(s.index_count_, c.indices);
    EXPECT_EQ(s.cells_.size(), c.cells);
    EXPECT_FLOAT_EQ(s.u_scale_, 0.005f);
    EXPECT_FLOAT_EQ(s.v_scale_, 0.01f);
    EXPECT_EQ(s.bowl_depth_, 3.0f);
    EXPECT_EQ(s.bowl_radius2_, 20000.0f);
    EXPECT_EQ(s.wave_speed_, 0.25f);
    EXPECT_EQ(s.refraction_on_, 1);
  }
}

TEST(WaterSurface, DropPatternWrapsAroundTheGrid) {
  WaterSurface s;
  s.Init(nullptr, 16, 16, 0, 2);
  s.DoDrop(1, 1, 0);
  EXPECT_EQ(s.wave_speed_, 0.25f) << "a drop leaves the simulation's speed";
  const float expected[4][4] = {
      {-6.25f, -12.5f, -6.25f, 0}, {-12.5f, -25.0f, -12.5f, 0}, {-6.25f, -12.5f, -6.25f, 0}, {0, 0, 0, 0}};
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(s.GetVelocity(x, y), expected[y][x]) << x << "," << y;
  EXPECT_EQ(s.GetVelocity(5, 5), s.GetVelocity(1, 1));
  WaterSurface edge;
  edge.Init(nullptr, 16, 16, 0, 2);
  edge.DoDrop(0, 0, 100);
  EXPECT_EQ(edge.GetVelocity(0, 0), -25.0f);
  EXPECT_EQ(edge.GetVelocity(3, 0), -12.5f);
  EXPECT_EQ(edge.GetVelocity(0, 3), -12.5f);
  EXPECT_EQ(edge.GetVelocity(3, 3), -6.25f);
  EXPECT_EQ(edge.GetVelocity(2, 2), 0.0f);
}

// One update after a drop at (1, 1) of a resting 4 x 4 field: every target
// is 0, so the velocities are only damped (x 0.99) and the mean of their sum
// is -99 / 16; each height becomes its velocity less that mean.
TEST(WaterSurface, UpdateSpreadsADropAroundTheMean) {
  WaterSurface s;
  s.Init(nullptr, 16, 16, 0, 2);
  s.DoDrop(1, 1, 0);
  s.Update(Vec3(0, 0, 10), Vec3(0, 0, 1));
  EXPECT_FLOAT_EQ(s.mean_, -6.1875f);
  EXPECT_FLOAT_EQ(s.GetVelocity(1, 1), -24.75f);
  EXPECT_FLOAT_EQ(s.GetHeight(1, 1), -18.5625f);
  EXPECT_FLOAT_EQ(s.GetHeight(2, 1), -6.1875f);
  EXPECT_FLOAT_EQ(s.GetHeight(0, 0), 0.0f);
  EXPECT_FLOAT_EQ(s.GetHeight(3, 3), 6.1875f);
  EXPECT_FLOAT_EQ(s.GetHeight(3, 1), 6.1875f);
}

TEST(WaterSurface, ABowlNoWiderThanItsDepthKeepsTheFieldAtRest) {
  WaterSurface s;
  s.Init(nullptr, 1, 1, 2, 2);  // radius squared 1, depth squared 4
  EXPECT_EQ(s.GetHeight(2, 2), 0.0f);
  s.DoDrop(2, 2, 0);
  s.Update(Vec3(0, 0, 10), Vec3(0, 0, 1));
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(s.GetHeight(x, y), 0.0f);
      EXPECT_EQ(s.GetVelocity(x, y), 0.0f);
    }
}

// Drops keep the speed the surface was given, so their waves spread and
// settle: simulated at the drop's own speed they grew without bound.
TEST(WaterSurface, WavesAfterDropsStayBounded) {
  for (float speed : {0.25f, 0.5f}) {
    WaterSurface s;
    s.Init(nullptr, 16, 16, 0, 3);
    s.wave_speed_ = speed;
    s.DoDrop(2, 3, 1);
    s.DoDrop(5, 5, 1);
    for (int i = 0; i < 400; ++i) {
      s.Update(Vec3(0, 0, 10), Vec3(0, 0, 1));
      if (i == 20) s.DoDrop(1, 6, 1);
    }
    EXPECT_EQ(s.wave_speed_, speed);
    for (const WaterSurface::Cell& c : s.cells_) {
      ASSERT_TRUE(std::isfinite(c.height)) << speed;
      EXPECT_LT(std::fabs(c.height), 25.0f) << speed;
      EXPECT_LT(std::fabs(c.velocity), 25.0f) << speed;
    }
  }
}

TEST(WaterSurface, SmallVelocitiesAreNotDamped) {
  WaterSurface s;
  s.Init(nullptr, 16, 16, 0, 2);
  s.cells_[0].velocity = 0.005f;
  s.cells_[5].velocity = -0.01f;
  s.cells_[10].velocity = 0.02f;
  s.Update(Vec3(0, 0, 10), Vec3(0, 0, 1));
  EXPECT_EQ(s.cells_[0].velocity, 0.005f);
  EXPECT_EQ(s.cells_[5].velocity, -0.01f);
  EXPECT_FLOAT_EQ(s.cells_[10].velocity, 0.0198f);
}

class WaterSurfaceDraw : public rtest::RenderFixture {
 protected:
  void TearDown() override { render.ReleaseAllResources(); }
};

TEST_F(WaterSurfaceDraw, MaterialAndVertexGrid) {
  WaterSurface s;
  ASSERT_TRUE(s.Init(&render, 6, 3, 0, 2));
  ASSERT_NE(s.material_, nullptr);
  EXPECT_EQ(s.material_->GetSpecularColor(), 0xFF373737u);
  EXPECT_EQ(s.material_->GetEmissiveColor(), 0xFFFFFFFFu);
  EXPECT_EQ(s.material_->mode, 16);
  ASSERT_EQ(s.material_->stages[MAP_DI].size(), 1u);
  ASSERT_EQ(s.material_->stages[MAP_RL].size(), 1u);
  EXPECT_EQ(s.material_->stages[MAP_RL][0].flags & 1u, 0u);
  Vec3 p;
  s.material_->stages[MAP_RL][0].matrix.TransformPoint(&p, Vec3(10, 10, 0));
  EXPECT_FLOAT_EQ(p.x, 1.5f);
  EXPECT_FLOAT_EQ(p.y, -0.5f);
  s.refraction_on_ = 0;
  s.Update(Vec3(0, 0, 10), Vec3(0, 0, 1));
  auto* v = static_cast<const WaterVertex*>(s.vertex_buffer_->Lock(0, 0));
  ASSERT_NE(v, nullptr);
  // A flat field: the grid spans the size, normals point up.
  EXPECT_FLOAT_EQ(v[0].x, -3.0f);
  EXPECT_FLOAT_EQ(v[0].y, -1.5f);
  EXPECT_FLOAT_EQ(v[15].x, 3.0f);
  EXPECT_FLOAT_EQ(v[15].y, 1.5f);
  EXPECT_FLOAT_EQ(v[6].x, 1.0f);
  EXPECT_FLOAT_EQ(v[6].y, -0.5f);
  EXPECT_EQ(v[6].z, 0.0f);
  EXPECT_EQ(v[6].nz, 1.0f);
  EXPECT_EQ(v[6].diffuse, 0xFF000000u);
  EXPECT_FLOAT_EQ(v[15].tu, 0.5f);
  EXPECT_FLOAT_EQ(v[15].tv, 0.5f);
  s.vertex_buffer_->Unlock();
}

TEST_F(WaterSurfaceDraw, StripIsDrawnOnTheDevice) {
  IdentityCamera();
  WaterSurface s;
  ASSERT_TRUE(s.Init(&render, 1.5f, 1.5f, 0, 3));
  s.Update(Vec3(0, 0, -10), Vec3(0, 0, -1));
  Matrix world;
  Matrix::SetTranslationXYZ(0, 0, 0.5f, &world);
  const uint64_t before = Calls(gfx::Call::DrawIndexedPrimitive);
  ASSERT_TRUE(render.BeginScene());
  render.SetWorldMatrix(world, true);
  render.Draw().Water(&s, 0);
  render.EndScene(true, true, true);
  EXPECT_EQ(Calls(gfx::Call::DrawIndexedPrimitive) - before, 1u);
  EXPECT_NE(Pixel(rtest::kWidth / 2, rtest::kHeight / 2), rtest::kBackground & 0xffffffu);
  EXPECT_EQ(Pixel(0, 0), rtest::kBackground & 0xffffffu);
}

}  // namespace
