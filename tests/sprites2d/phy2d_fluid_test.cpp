#include "sprites2d/phy2d_fluid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "sprites2d/phy2d_box2d.h"
#include "tests/sprites2d/phy2d_test_world.h"

using namespace phy2d_test;

namespace {

constexpr double kH = 0.190625f;
constexpr double kPiF = 3.1415927f;
constexpr double kEps = 1.1920929e-7;

// The kernel formulas in double precision.
double Poly6(double x, double y) {
  double r2 = x * x + y * y;
  if (r2 > kH * kH) return 0;
  r2 = std::max(r2, kEps);
  const double c = 0.1f * 315.0 / (64.0 * kPiF * std::pow(kH, 9));
  return c * std::pow(kH * kH - r2, 3);
}
double SpikyGradientX(double x, double y) {
  double r2 = x * x + y * y;
  if (r2 > kH * kH) return 0;
  r2 = std::max(r2, kEps);
  const double r = std::sqrt(r2);
  const double c = 0.2f * 15.0 / (kPiF * std::pow(kH, 6));
  return -3 * c * (kH - r) * (kH - r) / r * x;
}
double ViscosityLaplacian(double x, double y) {
  double r2 = x * x + y * y;
  if (r2 > kH * kH) return 0;
  const double r = std::sqrt(std::max(r2, kEps));
  const double c = 0.1f * 15.0 / (2 * kPiF * kH * kH * kH);
  return c * (6 / (kH * kH * kH)) * (kH - r);
}
double ViscosityValue(double x, double y) {
  double r2 = x * x + y * y;
  if (r2 > kH * kH) return 0;
  r2 = std::max(r2, kEps);
  const double r = std::sqrt(r2);
  const double c = 0.1f * 15.0 / (2 * kPiF * kH * kH * kH);
  return c * (r2 / (kH * kH) - r * r2 / (2 * kH * kH * kH) + kH / (2 * r) - 1);
}

void ExpectClose(double got, double want) { EXPECT_NEAR(got, want, 1e-5 * std::max(1.0, std::fabs(want))); }

struct FluidWorld {
  FluidWorld() {
    w.scene->SetGravity(0, 0);
    fluid = w.scene->CreateFluid(1.0f, 4.0f, 0, 0, 100, 100);
  }
  World w;
  Phy2DFluid* fluid;
};

}  // namespace

TEST(Phy2DFluidKernels, ValuesFollowTheirFormulas) {
  FluidWorld f;
  ASSERT_NE(f.fluid, nullptr);
  const Phy2DFluid_SPH& poly6 = f.fluid->Poly6();
  const Phy2DFluid_SPH& spiky = f.fluid->Spiky();
  const Phy2DFluid_SPH& visc = f.fluid->Viscosity();
  for (auto [x, y] : {std::pair{0.0, 0.0}, {0.05, 0.0}, {0.03, -0.1}, {0.1, 0.12}, {0.19, 0.0}, {0.2, 0.0}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    ExpectClose(poly6.Value(fx, fy), Poly6(x, y));
    ExpectClose(spiky.Gradient(fx, fy).x, SpikyGradientX(x, y));
    ExpectClose(visc.Laplacian(fx, fy), ViscosityLaplacian(x, y));
    if (x != 0 || y != 0) ExpectClose(visc.Value(fx, fy), ViscosityValue(x, y));
    EXPECT_EQ(poly6.Laplacian(fx, fy), 0.0f);
    EXPECT_EQ(visc.Gradient(fx, fy).x, 0.0f);
  }
  // Beyond h everything is zero.
  EXPECT_EQ(poly6.Value(0.2f, 0), 0.0f);
  EXPECT_EQ(spiky.Gradient(0.15f, 0.15f).y, 0.0f);
}

TEST(Phy2DFluid, ALoneParticlesDensityIsItsOwnKernelAtZero) {
  FluidWorld f;
  Phy2DFluidParticle* p = f.fluid->AddParticle(Vec2(50, 50), Vec2(0, 0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->UserData()->kind, PHY2D_USER_FLUID_PARTICLE);
  EXPECT_EQ(phy2d::UserPointer<Phy2DUserData>(p->Body()), p->UserData());
  EXPECT_FLOAT_EQ(p->Body()->GetMass(), 1e-8f);
  EXPECT_EQ(p->Body()->GetGravityScale(), 0.0f);
  EXPECT_TRUE(p->Body()->IsFixedRotation());
  EXPECT_EQ(p->Body()->GetFixtureList()->GetFilterData().groupIndex, -1);
  f.fluid->Step(0.5f);
  ExpectClose(p->Density(), 3.8125 * Poly6(0, 0));
  ExpectClose(p->Pressure(), (3.8125 * Poly6(0, 0) - 100) * 0.1);
  EXPECT_FLOAT_EQ(p->Age(), 0.5f);
  EXPECT_EQ(p->Cell(), f.fluid->Grid().CellIndex(50, 50));
}

TEST(Phy2DFluid, TheCountLimitDropsTheOldestParticle) {
  FluidWorld f;
  f.fluid->SetMaxParticles(3);
  const int bodies = f.w.scene->World()->GetBodyCount();
  Phy2DFluidParticle* first = f.fluid->AddParticle(Vec2(10, 10), Vec2(0, 0));
  Phy2DFluidParticle* second = f.fluid->AddParticle(Vec2(20, 10), Vec2(0, 0));
  f.fluid->AddParticle(Vec2(30, 10), Vec2(0, 0));
  f.fluid->AddParticle(Vec2(40, 10), Vec2(1, 0));
  EXPECT_EQ(f.fluid->Particles().Count(), 3);
  EXPECT_FALSE(f.fluid->Particles().Contains(first));
  EXPECT_EQ(f.fluid->Particles().Get(0), second);
  EXPECT_EQ(f.w.scene->World()->GetBodyCount(), bodies + 3);
}

TEST(Phy2DFluid, CloseParticlesMoveApartToHalfACell) {
  FluidWorld f;  // cell 4: the minimum distance is 2
  Phy2DFluidParticle* a = f.fluid->AddParticle(Vec2(50, 50), Vec2(0, 0));
  Phy2DFluidParticle* b = f.fluid->AddParticle(Vec2(51, 50), Vec2(0, 0));  // 0.25 c apart
  Phy2DFluidParticle* c = f.fluid->AddParticle(Vec2(20, 20), Vec2(0, 0));
  Phy2DFluidParticle* d = f.fluid->AddParticle(Vec2(20, 20), Vec2(0, 0));  // on top of each other
  f.fluid->Step(0.1f);
  EXPECT_NEAR(a->Position().x, 49.5f, 1e-4f);
  EXPECT_NEAR(b->Position().x, 51.5f, 1e-4f);
  EXPECT_NEAR(a->Position().y, 50.0f, 1e-4f);
  // Split vertically by c/4 each: the later one up.
  EXPECT_NEAR(c->Position().y, 21.0f, 1e-4f);
  EXPECT_NEAR(d->Position().y, 19.0f, 1e-4f);
  EXPECT_NEAR(c->Position().x, 20.0f, 1e-4f);
}

TEST(Phy2DFluid, ParticlesLeavingTheGridAreDropped) {
  FluidWorld f;
  const int bodies = f.w.scene->World()->GetBodyCount();
  Phy2DFluidParticle* in = f.fluid->AddParticle(Vec2(99, 0), Vec2(0, 0));
  f.fluid->AddParticle(Vec2(100, 50), Vec2(0, 0));  // right edge is outside
  f.fluid->AddParticle(Vec2(-1, 50), Vec2(0, 0));
  f.fluid->AddParticle(Vec2(50, 120), Vec2(0, 0));
  f.fluid->Step(0.1f);
  ASSERT_EQ(f.fluid->Particles().Count(), 1);
  EXPECT_EQ(f.fluid->Particles().Get(0), in);
  EXPECT_EQ(in->Index(), 0);
  EXPECT_EQ(f.w.scene->World()->GetBodyCount(), bodies + 1);
  // Moved out by the world: dropped at the next step.
  in->Body()->SetTransform(b2Vec2(150, 0), 0);
  f.fluid->Step(0.1f);
  EXPECT_EQ(f.fluid->Particles().Count(), 0);
  EXPECT_EQ(f.w.scene->World()->GetBodyCount(), bodies);
}

TEST(Phy2DFluid, NeighboursAreTheNineCellsByIndex) {
  World w;
  // 3 columns × 3 rows of cell 10.
  Phy2DFluid* fluid = w.scene->CreateFluid(0.5f, 10, 0, 0, 29, 29);
  ASSERT_EQ(fluid->Grid().Columns(), 3);
  std::vector<Phy2DFluidParticle*> in_cell(9);
  for (int i = 0; i < 9; ++i)
    in_cell[static_cast<size_t>(i)] = fluid->AddParticle(Vec2(5.0f + 10 * (i % 3), 5.0f + 10 * (i / 3)), Vec2(0, 0));
  fluid->Step(0.0f);
  auto neighbours = [&](int cell) {
    std::set<int> cells;
    Phy2DFluidGrid& grid = const_cast<Phy2DFluidGrid&>(fluid->Grid());
    for (Phy2DFluidParticle* p = grid.FirstNeighbour(in_cell[static_cast<size_t>(cell)]); p != nullptr;
         p = grid.NextNeighbour())
      cells.insert(p->Cell());
    return cells;
  };
  EXPECT_EQ(neighbours(4), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // First column: the runs wrap to the last column of the rows above.
  EXPECT_EQ(neighbours(3), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(neighbours(0), (std::set<int>{0, 1, 2, 3, 4}));
  // Last cell: the search ends at the first index past the grid.
  EXPECT_EQ(neighbours(8), (std::set<int>{4, 5, 6, 7, 8}));
}

TEST(Phy2DFluid, UnitMapsAndColourRanges) {
  FluidWorld f;
  EXPECT_EQ(f.fluid->DensityToUnit(80), 0.0f);
  EXPECT_FLOAT_EQ(f.fluid->DensityToUnit(113), 0.5f);
  EXPECT_EQ(f.fluid->DensityToUnit(150), 1.0f);
  EXPECT_EQ(f.fluid->PressureToUnit(-2), 0.0f);
  EXPECT_FLOAT_EQ(f.fluid->PressureToUnit(2), 0.5f);
  EXPECT_EQ(f.fluid->PressureToUnit(6), 1.0f);
  f.fluid->SetColorRanges(0, 10, 0, 100);
  float a, b, c, d;
  f.fluid->GetColorRanges(&a, &b, &c, &d);
  EXPECT_EQ(b, 10.0f);
  EXPECT_EQ(d, 100.0f);
  EXPECT_FLOAT_EQ(f.fluid->DensityToUnit(2.5f), 0.25f);
}

TEST(Phy2DFluid, BadGridsAreRefused) {
  World w;
  EXPECT_EQ(w.scene->CreateFluid(1, 0, 0, 0, 10, 10), nullptr);
  EXPECT_EQ(w.scene->CreateFluid(1, -2, 0, 0, 10, 10), nullptr);
  EXPECT_EQ(w.scene->CreateFluid(1, NAN, 0, 0, 10, 10), nullptr);
  EXPECT_EQ(w.scene->CreateFluid(1, 1, 0, 0, INFINITY, 10), nullptr);
  EXPECT_EQ(w.scene->CreateFluid(0, 1, 0, 0, 10, 10), nullptr);
  // 1000 × 1001 cells is one row too many; 1000 × 1000 is fine.
  EXPECT_EQ(w.scene->CreateFluid(1, 1, 0, 0, 999, 1000), nullptr);
  Phy2DFluid* ok = w.scene->CreateFluid(1, 1, 0, 0, 999, 999);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->Grid().CellCount(), 1000000);
  EXPECT_TRUE(w.scene->Fluids().Contains(ok));
  w.scene->DeleteFluid(ok);
  EXPECT_EQ(w.scene->Fluids().Count(), 0);
}

TEST(Phy2DFluidPhysics, ParticlesFallAndStayInABox) {
  World w;  // scene gravity does not act on particles; the fluid's own does
  w.scene->SetScale(10);
  // An open box from (0, 0) to (100, 100), engine units, with thick walls:
  // separation moves particles without continuous collision, and a thin
  // edge lets a particle pushed past its line drop out.
  ASSERT_NE(MakeBody(w.scene, {Rect(50, 120, 180, 40)}, 0), nullptr);
  ASSERT_NE(MakeBody(w.scene, {Rect(-20, 50, 40, 140)}, 0), nullptr);
  ASSERT_NE(MakeBody(w.scene, {Rect(120, 50, 40, 140)}, 0), nullptr);
  Phy2DFluid* fluid = w.scene->CreateFluid(2.0f, 6.0f, -20, -20, 140, 140);
  ASSERT_NE(fluid, nullptr);
  for (int i = 0; i < 40; ++i) fluid->AddParticle(Vec2(30.0f + 5 * (i % 8), 10.0f + 5 * (i / 8)), Vec2(0, 0));
  float start = 0;
  for (const Phy2DFluidParticle* p : fluid->Particles()) start += p->Position().y;
  for (int i = 0; i < 300; ++i) w.manager.Step(1.0f);
  ASSERT_EQ(fluid->Particles().Count(), 40);
  float end = 0;
  for (const Phy2DFluidParticle* p : fluid->Particles()) {
    const Vec2 at = p->Position();
    EXPECT_GT(at.x, 0.0f);
    EXPECT_LT(at.x, 100.0f);
    EXPECT_LT(at.y, 100.0f);
    EXPECT_TRUE(std::isfinite(p->Density()));
    end += at.y;
  }
  EXPECT_GT(end / 40, start / 40 + 30);  // they fell toward the floor
}
