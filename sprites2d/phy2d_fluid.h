// A smoothed-particle-hydrodynamics fluid living in a scene: every particle is
// a small dynamic Box2D circle, so the world resolves collisions with the
// other bodies, while the fluid adds pressure and viscosity between particles
// and keeps them apart. A uniform grid over a rectangle finds neighbours.
//
// Particle positions are engine units; the kernels work in their own units,
// where the smoothing length is kSmoothing, and a cell size c makes
// k = c / kSmoothing engine units per kernel unit.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"
#include "sprites2d/phy2d_ptr_list.h"
#include "sprites2d/phy2d_user_data.h"

class b2Body;
class Phy2DFluid;
class Phy2DFluidGrid;
class Phy2DScene;

// A smoothing kernel: zero beyond h; r² is raised to the float epsilon so a
// particle on top of another never divides by zero.
class Phy2DFluid_SPH {
 public:
  virtual ~Phy2DFluid_SPH() = default;
  virtual float Value(float x, float y) const = 0;
  virtual Vec2 Gradient(float x, float y) const = 0;
  virtual float Laplacian(float x, float y) const = 0;
  float Coefficient() const { return coefficient_; }

 protected:
  explicit Phy2DFluid_SPH(float h) : h_(h), h2_(h * h), h3_(h * h * h) {}
  // False beyond h; otherwise r² (raised) and r.
  bool Within(float x, float y, float* r2, float* r) const;
  float coefficient_ = 0;
  float h_, h2_, h3_;
};

class Phy2DFluid_SPH_Poly6 : public Phy2DFluid_SPH {
 public:
  Phy2DFluid_SPH_Poly6(float h, float factor);
  float Value(float x, float y) const override;
  Vec2 Gradient(float x, float y) const override;
  float Laplacian(float, float) const override { return 0.0f; }
};

class Phy2DFluid_SPH_Spiky : public Phy2DFluid_SPH {
 public:
  Phy2DFluid_SPH_Spiky(float h, float factor);
  float Value(float x, float y) const override;
  Vec2 Gradient(float x, float y) const override;
  float Laplacian(float, float) const override { return 0.0f; }
};

class Phy2DFluid_SPH_Viscosity : public Phy2DFluid_SPH {
 public:
  Phy2DFluid_SPH_Viscosity(float h, float factor);
  float Value(float x, float y) const override;
  Vec2 Gradient(float, float) const override { return Vec2(0, 0); }
  float Laplacian(float x, float y) const override;
};

class Phy2DFluidParticle {
 public:
  // Engine units.
  Vec2 Position() const;
  // Physics units per second.
  Vec2 Velocity() const;
  b2Body* Body() const { return body_; }
  float Pressure() const { return pressure_; }
  float Density() const { return density_; }
  float Mass() const { return mass_; }
  float Age() const { return age_; }
  int32_t Cell() const { return cell_; }
  int32_t Index() const { return index_; }
  const Phy2DUserData* UserData() const { return &user_; }

 private:
  friend class Phy2DFluid;
  friend class Phy2DFluidGrid;
  // Moves the body to an engine position, keeping its angle.
  void MoveTo(float x, float y);

  Phy2DUserData user_;
  Phy2DScene* scene_ = nullptr;
  Phy2DFluid* fluid_ = nullptr;
  Phy2DFluidGrid* grid_ = nullptr;
  b2Body* body_ = nullptr;
  float pressure_ = 0, density_ = 0, mass_ = 0, age_ = 0;
  int32_t cell_ = -1;
  int32_t index_ = 0;
};

class Phy2DFluidGrid {
 public:
  Phy2DFluidGrid(float left, float top, float width, float height, float cell);
  // False outside the rectangle; otherwise moves the particle to its cell.
  bool UpdateParticle(Phy2DFluidParticle* p);
  // Takes the particle out of its cell.
  void Leave(Phy2DFluidParticle* p);
  // The particles of the 3 × 3 cells around the particle's cell, taken by
  // index: a particle in the first or last column also sees the last or
  // first column of the neighbouring rows. Null at the end.
  Phy2DFluidParticle* FirstNeighbour(const Phy2DFluidParticle* p);
  Phy2DFluidParticle* NextNeighbour();

  bool Contains(float x, float y) const { return x >= left_ && x < right_ && y >= top_ && y < bottom_; }
  int CellIndex(float x, float y) const;
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  int CellCount() const { return cell_count_; }
  const Phy2DPtrList<Phy2DFluidParticle>& CellList(int index) const { return cells_[static_cast<size_t>(index)]; }

 private:
  float left_, top_, width_, height_, right_, bottom_, cell_;
  std::vector<Phy2DPtrList<Phy2DFluidParticle>> cells_;
  int columns_, rows_, cell_count_;
  // Neighbour search state.
  int run_ = 3;
  int run_start_[3] = {0, 0, 0};
  int at_cell_ = 0;
  int at_item_ = 0;
};

// (x, y, vx, vy, density and pressure in unit range, age).
using Phy2DFluidDrawCallback = void (*)(float x, float y, float vx, float vy, float density, float pressure, float age);

class Phy2DFluid {
 public:
  static constexpr float kSmoothing = 0.190625f;
  static constexpr float kRestDensity = 100.0f;
  static constexpr float kStiffness = 0.1f;

  // r: particle radius, c: cell size, engine units. The scene checks them.
  Phy2DFluid(Phy2DScene* scene, float r, float c, float left, float top, float width, float height);
  virtual ~Phy2DFluid();
  Phy2DFluid(const Phy2DFluid&) = delete;
  Phy2DFluid& operator=(const Phy2DFluid&) = delete;

  // Position in engine units, velocity in physics units per second. Null
  // while the world steps or for numbers Box2D cannot take.
  Phy2DFluidParticle* AddParticle(const Vec2& position, const Vec2& velocity);
  void RemoveParticle(Phy2DFluidParticle* p);
  // Run by the scene before every world step.
  virtual void Step(float frame_time);

  void SetDrawCallback(Phy2DFluidDrawCallback callback) { draw_ = callback; }
  void Draw() const;
  float DensityToUnit(float v) const { return ToUnit(v, density_min_, density_max_, density_width_); }
  float PressureToUnit(float v) const { return ToUnit(v, pressure_min_, pressure_max_, pressure_width_); }
  void SetColorRanges(float density_min, float density_max, float pressure_min, float pressure_max);
  void GetColorRanges(float* density_min, float* density_max, float* pressure_min, float* pressure_max) const;

  void SetParticleDensity(float d);
  void SetParticleFriction(float f);
  void SetParticleRestitution(float r);
  void SetParticleMass(float m);
  // Negative: no limit. Adding past the limit drops the oldest particle.
  void SetMaxParticles(int32_t count) { max_particles_ = count; }

  const Phy2DPtrList<Phy2DFluidParticle>& Particles() const { return particles_; }
  const Phy2DFluidGrid& Grid() const { return grid_; }
  const Phy2DFluid_SPH& Poly6() const { return poly6_; }
  const Phy2DFluid_SPH& Spiky() const { return spiky_; }
  const Phy2DFluid_SPH& Viscosity() const { return viscosity_; }
  float UnitsPerKernelUnit() const { return k_; }
  float CellSize() const { return cell_; }
  float Radius() const { return radius_; }

 protected:
  // An empty fluid in no scene, for test probes that watch the scene's step.
  Phy2DFluid() : Phy2DFluid(nullptr, 1.0f, 1.0f, 0, 0, 0, 0) {}

 private:
  static float ToUnit(float v, float lo, float hi, float width);
  void Destroy(Phy2DFluidParticle* p);
  void ApplyMass(b2Body* body) const;

  Phy2DScene* scene_;
  Phy2DPtrList<Phy2DFluidParticle> particles_;
  Phy2DFluidGrid grid_;
  Phy2DFluid_SPH_Poly6 poly6_;
  Phy2DFluid_SPH_Spiky spiky_;
  Phy2DFluid_SPH_Viscosity viscosity_;
  float k_, inv_k_;
  float min_distance_, min_distance2_;
  Phy2DFluidDrawCallback draw_ = nullptr;
  float density_min_ = 86.0f, density_max_ = 140.0f, density_width_ = 54.0f;
  float pressure_min_ = -1.0f, pressure_max_ = 5.0f, pressure_width_ = 6.0f;
  float radius_, cell_;
  int32_t max_particles_ = -1;
  Vec2 gravity_{0.0f, 1.0f};
  float sph_mass_ = 3.8125f;
  float viscosity_mu_ = 0.001f;
  float particle_density_ = 1.0f, particle_friction_ = 0.6f, particle_restitution_ = 0.1f;
  float particle_body_mass_ = 1e-8f;
};
