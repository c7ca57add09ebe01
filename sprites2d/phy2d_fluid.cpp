#include "sprites2d/phy2d_fluid.h"

#include <cmath>

#include "sprites2d/phy2d_box2d.h"
#include "sprites2d/phy2d_scene.h"

namespace {

constexpr float kFluidEpsilon = 1.1920929e-7f;
constexpr double kFluidPi = 3.1415927f;
// Scales the SPH terms down to the tiny particle bodies.
constexpr float kPressureScale = 0.001f;
constexpr float kForceScale = 1e-6f;

}  // namespace

// ---- Kernels ---------------------------------------------------------------

bool Phy2DFluid_SPH::Within(float x, float y, float* r2, float* r) const {
  float d2 = x * x + y * y;
  if (d2 > h2_) return false;
  if (d2 < kFluidEpsilon) d2 = kFluidEpsilon;
  *r2 = d2;
  *r = std::sqrt(d2);
  return true;
}

Phy2DFluid_SPH_Poly6::Phy2DFluid_SPH_Poly6(float h, float factor) : Phy2DFluid_SPH(h) {
  coefficient_ = static_cast<float>(factor * 315.0 / (64.0 * kFluidPi * std::pow(static_cast<double>(h), 9)));
}

float Phy2DFluid_SPH_Poly6::Value(float x, float y) const {
  float r2, r;
  if (!Within(x, y, &r2, &r)) return 0.0f;
  const float d = h2_ - r2;
  return coefficient_ * d * d * d;
}

Vec2 Phy2DFluid_SPH_Poly6::Gradient(float x, float y) const {
  float r2, r;
  if (!Within(x, y, &r2, &r)) return Vec2(0, 0);
  const float d = h2_ - r2;
  const float k = -6.0f * coefficient_ * d * d;
  return Vec2(k * x, k * y);
}

Phy2DFluid_SPH_Spiky::Phy2DFluid_SPH_Spiky(float h, float factor) : Phy2DFluid_SPH(h) {
  coefficient_ = static_cast<float>(factor * 15.0 / (kFluidPi * std::pow(static_cast<double>(h), 6)));
}

float Phy2DFluid_SPH_Spiky::Value(float x, float y) const {
  float r2, r;
  if (!Within(x, y, &r2, &r)) return 0.0f;
  const float d = h_ - r;
  return coefficient_ * d * d * d;
}

Vec2 Phy2DFluid_SPH_Spiky::Gradient(float x, float y) const {
  float r2, r;
  if (!Within(x, y, &r2, &r)) return Vec2(0, 0);
  const float d = h_ - r;
  const float k = -3.0f * coefficient_ * d * d / r;
  return Vec2(k * x, k * y);
}

Phy2DFluid_SPH_Viscosity::Phy2DFluid_SPH_Viscosity(float h, float factor) : Phy2DFluid_SPH(h) {
  coefficient_ = static_cast<float>(factor * 15.0 / (2.0 * kFluidPi * static_cast<double>(h3_)));
}

float Phy2DFluid_SPH_Viscosity::Value(float x, float y) const {
  float r2, r;
  if (!Within(x, y, &r2, &r)) return 0.0f;
  return coefficient_ * (r2 / h2_ - r2 * r / (2.0f * h3_) + h_ / (2.0f * r) - 1.0f);
}

float Phy2DFluid_SPH_Viscosity::Laplacian(float x, float y) const {
  float r2, r;
  if (!Within(x, y, &r2, &r)) return 0.0f;
  return coefficient_ * (6.0f / h3_) * (h_ - r);
}

// ---- Particle --------------------------------------------------------------

Vec2 Phy2DFluidParticle::Position() const {
  const float s = scene_->Scale();
  const b2Vec2& p = body_->GetPosition();
  return Vec2(p.x * s, p.y * s);
}

Vec2 Phy2DFluidParticle::Velocity() const {
  const b2Vec2& v = body_->GetLinearVelocity();
  return Vec2(v.x, v.y);
}

void Phy2DFluidParticle::MoveTo(float x, float y) {
  const float s = scene_->Scale();
  const b2Vec2 p(x / s, y / s);
  if (phy2d::Usable(p)) body_->SetTransform(p, body_->GetAngle());
}

// ---- Grid ------------------------------------------------------------------

Phy2DFluidGrid::Phy2DFluidGrid(float left, float top, float width, float height, float cell)
    : left_(left),
      top_(top),
      width_(width),
      height_(height),
      right_(left + width),
      bottom_(top + height),
      cell_(cell),
      columns_(static_cast<int>(width / cell) + 1),
      rows_(static_cast<int>(height / cell) + 1),
      cell_count_(columns_ * rows_) {
  cells_.resize(static_cast<size_t>(cell_count_));
}

int Phy2DFluidGrid::CellIndex(float x, float y) const {
  return static_cast<int>((x - left_) / cell_) + static_cast<int>((y - top_) / cell_) * columns_;
}

bool Phy2DFluidGrid::UpdateParticle(Phy2DFluidParticle* p) {
  const Vec2 at = p->Position();
  if (!Contains(at.x, at.y)) return false;
  const int index = CellIndex(at.x, at.y);
  if (index == p->cell_) return true;
  Leave(p);
  // Rounding at the far edges could reach one past the last cell.
  if (index < 0 || index >= cell_count_) return false;
  cells_[static_cast<size_t>(index)].Add(p);
  p->cell_ = index;
  return true;
}

void Phy2DFluidGrid::Leave(Phy2DFluidParticle* p) {
  if (p->cell_ >= 0 && p->cell_ < cell_count_) cells_[static_cast<size_t>(p->cell_)].Remove(p);
  p->cell_ = -1;
}

Phy2DFluidParticle* Phy2DFluidGrid::FirstNeighbour(const Phy2DFluidParticle* p) {
  run_ = 3;
  if (p == nullptr || p->cell_ < 0) return nullptr;
  const int b = p->cell_, n = columns_;
  run_start_[0] = b - n - 1;
  run_start_[1] = b - 1;
  run_start_[2] = b + n - 1;
  run_ = 0;
  at_cell_ = run_start_[0];
  at_item_ = 0;
  return NextNeighbour();
}

Phy2DFluidParticle* Phy2DFluidGrid::NextNeighbour() {
  while (run_ < 3) {
    if (at_cell_ > run_start_[run_] + 2) {
      if (++run_ < 3) at_cell_ = run_start_[run_];
      at_item_ = 0;
      continue;
    }
    if (at_cell_ >= cell_count_) {
      run_ = 3;  // the search ends at the first index past the grid
      break;
    }
    if (at_cell_ < 0) {
      ++at_cell_;
      continue;
    }
    const auto& list = cells_[static_cast<size_t>(at_cell_)];
    if (at_item_ < list.Count()) return list.Get(at_item_++);
    ++at_cell_;
    at_item_ = 0;
  }
  return nullptr;
}

// ---- Fluid -----------------------------------------------------------------

Phy2DFluid::Phy2DFluid(Phy2DScene* scene, float r, float c, float left, float top, float width, float height)
    : scene_(scene),
      grid_(left, top, width, height, c),
      poly6_(kSmoothing, 0.1f),
      spiky_(kSmoothing, 0.2f),
      viscosity_(kSmoothing, 0.1f),
      k_(c / kSmoothing),
      inv_k_(1.0f / k_),
      min_distance_(c / 2),
      min_distance2_(min_distance_ * min_distance_),
      radius_(r),
      cell_(c) {}

Phy2DFluid::~Phy2DFluid() {
  for (Phy2DFluidParticle* p : particles_) Destroy(p);
  particles_.Free();
}

void Phy2DFluid::Destroy(Phy2DFluidParticle* p) {
  grid_.Leave(p);
  b2World* world = scene_->World();
  if (p->body_ != nullptr && world != nullptr && !world->IsLocked()) world->DestroyBody(p->body_);
  delete p;
}

void Phy2DFluid::ApplyMass(b2Body* body) const {
  b2MassData md;
  body->GetMassData(&md);
  md.mass = particle_body_mass_;
  md.I = 0.0f;  // fixed rotation: no inertia
  body->SetMassData(&md);
}

Phy2DFluidParticle* Phy2DFluid::AddParticle(const Vec2& position, const Vec2& velocity) {
  b2World* world = scene_->World();
  const float s = scene_->Scale();
  const b2Vec2 at(position.x / s, position.y / s);
  if (world == nullptr || world->IsLocked() || !phy2d::Usable(at) || !phy2d::Usable(velocity.x, velocity.y))
    return nullptr;

  auto* p = new Phy2DFluidParticle();
  p->user_.kind = PHY2D_USER_FLUID_PARTICLE;
  p->user_.owner = p;
  p->scene_ = scene_;
  p->fluid_ = this;
  p->grid_ = &grid_;

  b2BodyDef def;
  def.type = b2_dynamicBody;
  phy2d::SetUserPointer(def, &p->user_);
  p->body_ = world->CreateBody(&def);
  p->body_->SetFixedRotation(true);
  p->body_->SetTransform(at, 0.0f);
  p->body_->SetGravityScale(0.0f);  // the fluid brings its own gravity

  b2CircleShape circle;
  circle.m_radius = radius_ / s;
  b2FixtureDef fixture;
  fixture.shape = &circle;
  fixture.density = particle_density_;
  fixture.friction = particle_friction_;
  fixture.restitution = particle_restitution_;
  // Particles never collide with each other, only with everything else.
  fixture.filter.categoryBits = 0x0001;
  fixture.filter.maskBits = 0xFFFF;
  fixture.filter.groupIndex = -1;
  p->body_->CreateFixture(&fixture);
  ApplyMass(p->body_);
  if ((velocity.x != 0.0f || velocity.y != 0.0f) && p->body_->GetType() != b2_staticBody) p->body_->SetAwake(true);
  p->body_->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
  p->mass_ = sph_mass_;

  if (max_particles_ >= 0 && particles_.Count() >= max_particles_ && !particles_.Empty())
    RemoveParticle(particles_.Get(0));
  particles_.Add(p);
  return p;
}

void Phy2DFluid::RemoveParticle(Phy2DFluidParticle* p) {
  if (p == nullptr || !particles_.Contains(p)) return;
  b2World* world = scene_->World();
  if (world != nullptr && world->IsLocked()) return;
  particles_.Remove(p);
  Destroy(p);
}

void Phy2DFluid::Step(float frame_time) {
  b2World* world = scene_->World();
  if (world == nullptr || world->IsLocked()) return;

  // Bookkeeping: drop particles that left the grid, number the rest.
  for (int i = 0; i < particles_.Count();) {
    Phy2DFluidParticle* p = particles_.Get(i);
    if (!grid_.UpdateParticle(p)) {
      particles_.Remove(p);
      Destroy(p);
      continue;
    }
    p->index_ = i;
    p->age_ += frame_time;
    ++i;
  }

  // Densities and pressures.
  for (Phy2DFluidParticle* pi : particles_) {
    const Vec2 xi = pi->Position();
    float density = 0.0f;
    for (Phy2DFluidParticle* pj = grid_.FirstNeighbour(pi); pj != nullptr; pj = grid_.NextNeighbour()) {
      const Vec2 xj = pj->Position();
      density += pi->mass_ * poly6_.Value((xi.x - xj.x) * inv_k_, (xi.y - xj.y) * inv_k_);
    }
    pi->density_ = density;
    pi->pressure_ = (density - kRestDensity) * kStiffness;
  }

  // Pressure and viscosity, each pair once, applied to both sides.
  for (Phy2DFluidParticle* pi : particles_) {
    const Vec2 xi = pi->Position();
    const Vec2 vi = pi->Velocity();
    float fx = gravity_.x * pi->mass_, fy = gravity_.y * pi->mass_;
    for (Phy2DFluidParticle* pj = grid_.FirstNeighbour(pi); pj != nullptr; pj = grid_.NextNeighbour()) {
      if (pi->index_ >= pj->index_ || !(pj->density_ > kFluidEpsilon)) continue;
      const Vec2 xj = pj->Position();
      const Vec2 vj = pj->Velocity();
      const float dx = (xi.x - xj.x) * inv_k_, dy = (xi.y - xj.y) * inv_k_;
      const Vec2 g = spiky_.Gradient(dx, dy);
      const float a = (pi->pressure_ + pj->pressure_) * pj->mass_ / (2.0f * pj->density_) * kPressureScale;
      const float px = g.x * a, py = g.y * a;
      const float v = viscosity_.Laplacian(dx, dy) * pj->mass_ * viscosity_mu_ / pj->density_ * kPressureScale;
      const float wx = (vj.x - vi.x) * v, wy = (vj.y - vi.y) * v;
      fx += -px + wx;
      fy += -py + wy;
      const b2Vec2 fj((px - wx) * kForceScale, (py - wy) * kForceScale);
      if (pj->body_->GetType() == b2_dynamicBody && phy2d::Usable(fj)) phy2d::ApplyForceToCenter(pj->body_, fj);
    }
    const b2Vec2 fi(fx * kForceScale, fy * kForceScale);
    if (pi->body_->GetType() == b2_dynamicBody && phy2d::Usable(fi)) phy2d::ApplyForceToCenter(pi->body_, fi);
  }

  // Separation: close pairs move apart to half a cell.
  for (Phy2DFluidParticle* pi : particles_) {
    for (Phy2DFluidParticle* pj = grid_.FirstNeighbour(pi); pj != nullptr; pj = grid_.NextNeighbour()) {
      if (pi->index_ >= pj->index_) continue;
      const Vec2 xi = pi->Position();
      const Vec2 xj = pj->Position();
      const float dx = xj.x - xi.x, dy = xj.y - xi.y;
      const float d2 = dx * dx + dy * dy;
      if (!(d2 < min_distance2_)) continue;
      if (d2 > kFluidEpsilon) {
        const float length = std::sqrt(d2);
        const float f = (length - min_distance_) * 0.5f / length;
        pj->MoveTo(xj.x - f * dx, xj.y - f * dy);
        pi->MoveTo(xi.x + f * dx, xi.y + f * dy);
      } else {
        // On top of each other: no direction to push along, so split them
        // vertically.
        const float q = cell_ / 4;
        pj->MoveTo(xj.x, xj.y - q);
        pi->MoveTo(xi.x, xi.y + q);
      }
    }
  }
}

float Phy2DFluid::ToUnit(float v, float lo, float hi, float width) {
  if (v < lo) return 0.0f;
  if (v > hi) return 1.0f;
  return width != 0.0f ? (v - lo) / width : 0.0f;
}

void Phy2DFluid::Draw() const {
  if (draw_ == nullptr) return;
  for (const Phy2DFluidParticle* p : particles_) {
    const Vec2 x = p->Position();
    const Vec2 v = p->Velocity();
    draw_(x.x, x.y, v.x, v.y, DensityToUnit(p->density_), PressureToUnit(p->pressure_), p->age_);
  }
}

void Phy2DFluid::SetColorRanges(float density_min, float density_max, float pressure_min, float pressure_max) {
  density_min_ = density_min;
  density_max_ = density_max;
  density_width_ = density_max - density_min;
  pressure_min_ = pressure_min;
  pressure_max_ = pressure_max;
  pressure_width_ = pressure_max - pressure_min;
}

void Phy2DFluid::GetColorRanges(float* density_min, float* density_max, float* pressure_min,
                                float* pressure_max) const {
  if (density_min != nullptr) *density_min = density_min_;
  if (density_max != nullptr) *density_max = density_max_;
  if (pressure_min != nullptr) *pressure_min = pressure_min_;
  if (pressure_max != nullptr) *pressure_max = pressure_max_;
}

void Phy2DFluid::SetParticleDensity(float d) {
  if (!std::isfinite(d) || d < 0.0f) return;
  particle_density_ = d;
  for (Phy2DFluidParticle* p : particles_)
    for (b2Fixture* f = p->body_->GetFixtureList(); f != nullptr; f = f->GetNext()) f->SetDensity(d);
}

void Phy2DFluid::SetParticleFriction(float f) {
  if (!std::isfinite(f) || f < 0.0f) return;
  particle_friction_ = f;
  for (Phy2DFluidParticle* p : particles_)
    for (b2Fixture* x = p->body_->GetFixtureList(); x != nullptr; x = x->GetNext()) x->SetFriction(f);
}

void Phy2DFluid::SetParticleRestitution(float r) {
  if (!std::isfinite(r) || r < 0.0f) return;
  particle_restitution_ = r;
  for (Phy2DFluidParticle* p : particles_)
    for (b2Fixture* x = p->body_->GetFixtureList(); x != nullptr; x = x->GetNext()) x->SetRestitution(r);
}

void Phy2DFluid::SetParticleMass(float m) {
  b2World* world = scene_->World();
  // Box2D treats a mass that is not positive as 1.
  if (!std::isfinite(m) || !(m > 0.0f) || world == nullptr || world->IsLocked()) return;
  particle_body_mass_ = m;
  for (Phy2DFluidParticle* p : particles_) ApplyMass(p->body_);
}
