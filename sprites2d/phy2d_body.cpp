#include "sprites2d/phy2d_body.h"

#include <cmath>

#include "sprites2d/phy2d_body_joint.h"
#include "sprites2d/phy2d_box2d.h"
#include "sprites2d/phy2d_joint.h"
#include "sprites2d/phy2d_scene.h"
#include "sprites2d/phy2d_shape.h"

namespace {

// What every fixture of this layer starts from.
b2FixtureDef StandardFixtureDef() {
  b2FixtureDef def;
  def.friction = 0.2f;
  def.restitution = 0.0f;
  def.density = 0.0f;
  def.isSensor = false;
  def.filter.categoryBits = 0x0001;
  def.filter.maskBits = 0xFFFF;
  def.filter.groupIndex = 0;
  return def;
}

b2Vec2 ToB2(const Vec2& v, float factor) { return b2Vec2(v.x * factor, v.y * factor); }

}  // namespace

Phy2DBody::Phy2DBody(Phy2DScene* scene) : scene_(scene), world_(scene->World()) {
  user_.kind = PHY2D_USER_BODY;
  user_.owner = this;
}

Phy2DBody::~Phy2DBody() {
  scene_->RemoveImpulseBody(this);
  scene_->RemoveJointDrivenBody(this);
  DestroyBodyJoints();
  RemoveSideSensors();
  while (!sensors_.Empty()) RemoveSensor(sensors_.Last());
  sensors_.Free();
  for (auto it = shapes_.rbegin(); it != shapes_.rend(); ++it) delete *it;
  shapes_.clear();
  if (body_ != nullptr) {
    for (b2Fixture* f : fixtures_) body_->DestroyFixture(f);
    fixtures_.Free();
    world_->DestroyBody(body_);
    body_ = nullptr;
  }
}

bool Phy2DBody::Changeable() const { return body_ != nullptr && !world_->IsLocked(); }

float Phy2DBody::SceneScale() const { return scene_->Scale(); }

void Phy2DBody::CreateBox2DBody(int type) {
  b2BodyDef def;
  def.type = static_cast<b2BodyType>(type);
  phy2d::SetUserPointer(def, &user_);
  body_ = world_->CreateBody(&def);
}

bool Phy2DBody::Create(int type) {
  if (body_ != nullptr || world_ == nullptr || world_->IsLocked() || !phy2d::ValidBodyType(type)) return false;
  CreateBox2DBody(type);
  BuildFixtures();
  type_ = type;
  return true;
}

void Phy2DBody::BuildFixtures() {
  if (!Changeable()) return;
  b2FixtureDef def = StandardFixtureDef();
  const bool rebuild = !fixtures_.Empty();
  std::vector<b2Fixture*> old;
  if (!rebuild) {
    def.density = 1.0f;
    def.friction = 0.6f;
    def.restitution = 0.1f;
    def.isSensor = false;
  } else {
    old.assign(fixtures_.begin(), fixtures_.end());
    fixtures_.Clear();
    DestroyBodyJoints();
  }

  const float k = body_scale_;
  auto add = [&](const b2Shape& shape) {
    b2FixtureDef fd = def;
    fd.shape = &shape;
    const size_t at = static_cast<size_t>(fixtures_.Count());
    if (rebuild && at < old.size()) {
      const b2Fixture* was = old[at];
      fd.density = was->GetDensity();
      fd.friction = was->GetFriction();
      fd.restitution = was->GetRestitution();
      fd.isSensor = was->IsSensor();
      fd.filter = was->GetFilterData();
    }
    fixtures_.Add(body_->CreateFixture(&fd));
  };

  bool have_bounds = false;
  for (size_t i = 0; i < shapes_.size(); ++i) {
    const Phy2DShape* shape = shapes_[i];
    // A shape with coordinates that are not finite would make the bounds, the
    // size and the sprite offset NaN: it adds neither bounds nor a fixture.
    Vec2 lo, hi;
    shape->GetBounds(&lo, &hi, true);
    if (!phy2d::Usable(lo.x, lo.y) || !phy2d::Usable(hi.x, hi.y)) continue;
    shape->GetBounds(&bounds_min_, &bounds_max_, !have_bounds);
    have_bounds = true;
    switch (shape->Kind()) {
      case PHY2D_SHAPE_CIRCLE: {
        const auto* c = static_cast<const Phy2DShapeCircle*>(shape);
        b2CircleShape circle;
        circle.m_radius = c->Radius() * k;
        // The centre scales with the body like every other coordinate.
        circle.m_p.Set(c->X() * k, c->Y() * k);
        if (phy2d::Usable(circle.m_radius) && circle.m_radius > 0.0f && phy2d::Usable(circle.m_p) &&
            phy2d::MassAccepted(circle))
          add(circle);
        break;
      }
      case PHY2D_SHAPE_POLYGON:
      case PHY2D_SHAPE_RECT: {
        const auto* p = static_cast<const Phy2DShapePoints*>(shape);
        if (p->Count() > b2_maxPolygonVertices) break;
        b2Vec2 points[b2_maxPolygonVertices];
        for (int j = 0; j < p->Count(); ++j) points[j] = ToB2(p->Points()[j], k);
        if (!phy2d::PolygonAccepted(points, p->Count())) break;
        b2PolygonShape polygon;
        polygon.Set(points, p->Count());
        if (phy2d::MassAccepted(polygon)) add(polygon);
        break;
      }
      case PHY2D_SHAPE_EDGE: {
        const auto* e = static_cast<const Phy2DShapePoints*>(shape);
        for (int j = 1; j < e->Count(); ++j) {
          const b2Vec2 a = ToB2(e->Points()[j - 1], k), b = ToB2(e->Points()[j], k);
          if (!phy2d::EdgeAccepted(a, b)) continue;
          b2EdgeShape edge;
          phy2d::SetEdge(&edge, a, b);
          add(edge);
        }
        break;
      }
      default: break;
    }
  }

  bounds_min_.x *= k;
  bounds_min_.y *= k;
  bounds_max_.x *= k;
  bounds_max_.y *= k;
  width_ = bounds_max_.x - bounds_min_.x;
  height_ = bounds_max_.y - bounds_min_.y;

  if (rebuild) {
    for (b2Fixture* f : old) body_->DestroyFixture(f);
    if (side_sensors_enabled_) {
      RemoveSideSensors();
      CreateSideSensors();
    }
  }
}

void Phy2DBody::Rebuild() {
  if (!Changeable()) return;
  DestroyBodyJoints();
  const bool sides = side_sensors_enabled_ != 0;
  RemoveSideSensors();
  for (b2Fixture* f : fixtures_) body_->DestroyFixture(f);
  fixtures_.Clear();

  // Free sensors live on the Box2D body too: carry their shapes and filters
  // over to the new body rather than leave them pointing at freed fixtures.
  struct Kept {
    Phy2DSensor* sensor;
    b2CircleShape circle;
    b2PolygonShape polygon;
    bool is_circle;
    b2Filter filter;
  };
  std::vector<Kept> kept;
  for (Phy2DSensor* s : sensors_) {
    Kept k{s, {}, {}, s->fixture_->GetType() == b2Shape::e_circle, s->fixture_->GetFilterData()};
    if (k.is_circle)
      k.circle = *static_cast<b2CircleShape*>(s->fixture_->GetShape());
    else
      k.polygon = *static_cast<b2PolygonShape*>(s->fixture_->GetShape());
    body_->DestroyFixture(s->fixture_);
    s->fixture_ = nullptr;
    s->ClearContacts();
    kept.push_back(k);
  }

  world_->DestroyBody(body_);
  CreateBox2DBody(type_);
  BuildFixtures();
  if (sides) CreateSideSensors();

  for (Kept& k : kept) {
    b2FixtureDef def = StandardFixtureDef();
    def.isSensor = true;
    def.filter = k.filter;
    def.shape = k.is_circle ? static_cast<const b2Shape*>(&k.circle) : &k.polygon;
    k.sensor->fixture_ = body_->CreateFixture(&def);
  }
}

// ---- Transform and motion --------------------------------------------------

void Phy2DBody::SetType(int type) {
  if (Changeable() && phy2d::ValidBodyType(type)) body_->SetType(static_cast<b2BodyType>(type));
}

void Phy2DBody::SetPosition(float x, float y) {
  const float s = SceneScale();
  const b2Vec2 p(x / s, y / s);
  if (!Changeable() || !phy2d::Usable(p)) return;
  body_->SetTransform(p, body_->GetAngle());
  for (Phy2DBodyJoint* joint : body_joints_) joint->SetPosition(x, y);
}

void Phy2DBody::SetAngle(float radians) {
  if (Changeable() && phy2d::Usable(radians)) body_->SetTransform(body_->GetPosition(), radians);
}

void Phy2DBody::SetLinearVelocity(float vx, float vy) {
  if (Changeable() && phy2d::Usable(vx, vy)) body_->SetLinearVelocity(b2Vec2(vx, vy));
}

void Phy2DBody::SetAngularVelocity(float w) {
  if (Changeable() && phy2d::Usable(w)) body_->SetAngularVelocity(w);
}

Vec2 Phy2DBody::GetPosition() const {
  if (body_ == nullptr) return Vec2();
  const float s = SceneScale();
  const b2Vec2& p = body_->GetPosition();
  return Vec2(p.x * s, p.y * s);
}

Vec2 Phy2DBody::GetSpritePosition() const {
  Vec2 p = GetPosition();
  return Vec2(p.x + offset_.x, p.y + offset_.y);
}

float Phy2DBody::GetAngle() const { return body_ != nullptr ? body_->GetAngle() : 0.0f; }
float Phy2DBody::GetWidth() const { return width_ * SceneScale(); }
float Phy2DBody::GetHeight() const { return height_ * SceneScale(); }

void Phy2DBody::ApplyForce(float fx, float fy, float px, float py) {
  if (Changeable() && phy2d::Usable(fx, fy) && phy2d::Usable(px, py))
    phy2d::ApplyForce(body_, b2Vec2(fx, fy), b2Vec2(px, py));
}

void Phy2DBody::ApplyForceToCenter(float fx, float fy) {
  if (Changeable() && phy2d::Usable(fx, fy)) phy2d::ApplyForceToCenter(body_, b2Vec2(fx, fy));
}

void Phy2DBody::ApplyTorque(float t) {
  if (Changeable() && phy2d::Usable(t)) phy2d::ApplyTorque(body_, t);
}

void Phy2DBody::ApplyLinearImpulse(float ix, float iy, float px, float py) {
  if (Changeable() && phy2d::Usable(ix, iy) && phy2d::Usable(px, py))
    phy2d::ApplyLinearImpulse(body_, b2Vec2(ix, iy), b2Vec2(px, py));
}

void Phy2DBody::ApplyAngularImpulse(float i) {
  if (Changeable() && phy2d::Usable(i)) phy2d::ApplyAngularImpulse(body_, i);
}

// ---- Material and behaviour ------------------------------------------------

void Phy2DBody::SetMass(float m) {
  if (!Changeable() || !phy2d::Usable(m) || body_->GetType() != b2_dynamicBody) return;
  b2MassData md;
  body_->GetMassData(&md);
  // Box2D stores 1 for a mass that is not positive.
  const float mass = m > 0.0f ? m : 1.0f;
  // The rotational inertia about the centre scales with the mass; keeping the
  // inertia about the origin instead lets the centred part go negative.
  const float d2 = b2Dot(md.center, md.center);
  const float centred = md.I - md.mass * d2;
  float inertia = 0.0f;
  if (centred > 0.0f && md.mass > 0.0f) {
    inertia = centred * (mass / md.mass) + mass * d2;
    // Box2D recentres with the same float arithmetic and asserts on the sign.
    if (!std::isfinite(inertia) || !(inertia - mass * d2 > 0.0f)) inertia = 0.0f;
  }
  md.mass = mass;
  md.I = inertia;
  body_->SetMassData(&md);
}

void Phy2DBody::SetDensity(float d) {
  if (!Changeable() || !phy2d::Usable(d) || d < 0.0f) return;
  for (b2Fixture* f : fixtures_) f->SetDensity(d);
  body_->ResetMassData();
}

void Phy2DBody::SetFriction(float f) {
  // A negative friction mixes into a square root of a negative number.
  if (!Changeable() || !phy2d::Usable(f) || f < 0.0f) return;
  for (b2Fixture* x : fixtures_) x->SetFriction(f);
  for (b2ContactEdge* e = body_->GetContactList(); e != nullptr; e = e->next) e->contact->ResetFriction();
}

void Phy2DBody::SetRestitution(float r) {
  if (!Changeable() || !phy2d::Usable(r) || r < 0.0f) return;
  for (b2Fixture* x : fixtures_) x->SetRestitution(r);
  for (b2ContactEdge* e = body_->GetContactList(); e != nullptr; e = e->next) e->contact->ResetRestitution();
}

void Phy2DBody::SetSensorMode(bool on) {
  if (!Changeable()) return;
  for (b2Fixture* f : fixtures_) f->SetSensor(on);
}

b2Fixture* Phy2DBody::FixtureAt(int index) const {
  return index >= 0 && index < fixtures_.Count() ? fixtures_.Get(index) : nullptr;
}

namespace {
void SetMaskBits(b2Fixture* f, uint16_t bits) {
  b2Filter filter = f->GetFilterData();
  filter.maskBits = bits;
  f->SetFilterData(filter);
}
void SetCategoryBits(b2Fixture* f, uint16_t bits) {
  b2Filter filter = f->GetFilterData();
  filter.categoryBits = bits;
  f->SetFilterData(filter);
}
}  // namespace

void Phy2DBody::SetCollisionMask(uint16_t bits) {
  if (!Changeable()) return;
  for (b2Fixture* f : fixtures_) SetMaskBits(f, bits);
}

void Phy2DBody::SetCollisionMask(int index, uint16_t bits) {
  if (b2Fixture* f = FixtureAt(index); f != nullptr && Changeable()) SetMaskBits(f, bits);
}

void Phy2DBody::SetCollisionCategory(uint16_t bits) {
  if (!Changeable()) return;
  for (b2Fixture* f : fixtures_) SetCategoryBits(f, bits);
}

void Phy2DBody::SetCollisionCategory(int index, uint16_t bits) {
  if (b2Fixture* f = FixtureAt(index); f != nullptr && Changeable()) SetCategoryBits(f, bits);
}

uint16_t Phy2DBody::GetCollisionMask(int index) const {
  const b2Fixture* f = FixtureAt(index);
  return f != nullptr ? f->GetFilterData().maskBits : 0;
}

uint16_t Phy2DBody::GetCollisionCategory(int index) const {
  const b2Fixture* f = FixtureAt(index);
  return f != nullptr ? f->GetFilterData().categoryBits : 0;
}

float Phy2DBody::GetDensity() const { return fixtures_.Empty() ? 0.0f : fixtures_.Get(0)->GetDensity(); }
float Phy2DBody::GetFriction() const { return fixtures_.Empty() ? 0.0f : fixtures_.Get(0)->GetFriction(); }
float Phy2DBody::GetRestitution() const { return fixtures_.Empty() ? 0.0f : fixtures_.Get(0)->GetRestitution(); }
bool Phy2DBody::GetSensorMode() const { return !fixtures_.Empty() && fixtures_.Get(0)->IsSensor(); }

void Phy2DBody::SetGravityScale(float g) {
  if (Changeable() && phy2d::Usable(g)) body_->SetGravityScale(g);
}

void Phy2DBody::SetLinearDamping(float d) {
  // Negative damping divides by zero once h·damping reaches −1.
  if (Changeable() && phy2d::Usable(d) && d >= 0.0f) body_->SetLinearDamping(d);
}

void Phy2DBody::SetAngularDamping(float d) {
  if (Changeable() && phy2d::Usable(d) && d >= 0.0f) body_->SetAngularDamping(d);
}

void Phy2DBody::SetFixedRotation(bool on) {
  if (Changeable()) body_->SetFixedRotation(on);  // resets the mass data itself
}

void Phy2DBody::SetSleepingAllowed(bool on) {
  if (Changeable()) body_->SetSleepingAllowed(on);  // clearing it wakes the body
}

void Phy2DBody::SetScale(float scale) {
  if (!std::isfinite(scale) || scale <= 0.0f || scale == body_scale_ || !Changeable()) return;
  body_scale_ = scale;
  BuildFixtures();
}

// ---- Joints ----------------------------------------------------------------

Phy2DBodyJoint* Phy2DBody::AddBodyJoint(int kind) {
  if (!Changeable()) return nullptr;
  Phy2DBodyJoint* joint = nullptr;
  if (kind == SPRITE_PHYSICS_JOINT_BODY_TYPE_REVOLUTE)
    joint = new Phy2DBodyJoint_Revolute();
  else if (kind == SPRITE_PHYSICS_JOINT_BODY_TYPE_PRISMATIC)
    joint = new Phy2DBodyJoint_Prismatic();
  else
    return nullptr;
  joint->Init(this);
  body_joints_.Add(joint);
  return joint;
}

void Phy2DBody::RemoveBodyJoint(Phy2DBodyJoint* joint) {
  if (joint == nullptr || !body_joints_.Contains(joint) || world_->IsLocked()) return;
  joint->Destroy();
  body_joints_.Remove(joint);
  delete joint;
}

void Phy2DBody::UpdateBodyJoints(float frame_time) {
  if (body_ == nullptr || !phy2d::IsActive(body_)) return;
  for (Phy2DBodyJoint* joint : body_joints_) joint->Update(frame_time);
}

void Phy2DBody::DestroyBodyJoints() {
  if (world_->IsLocked()) return;
  while (!body_joints_.Empty()) {
    Phy2DBodyJoint* joint = body_joints_.Last();
    joint->Destroy();
    body_joints_.Remove(joint);
    delete joint;
  }
  body_joints_.Clear();
  if (body_ == nullptr) return;
  // Releasing a joint unlinks it from this list, so start over each time.
  for (b2JointEdge* e = body_->GetJointList(); e != nullptr;) {
    auto* joint = phy2d::UserPointer<Phy2DJoint>(e->joint);
    if (joint == nullptr) {
      e = e->next;
      continue;
    }
    joint->Release();
    if (joint->Joint() != nullptr) break;  // could not let go; never spin
    e = body_->GetJointList();
  }
}

void Phy2DBody::GetJoints(Phy2DPtrList<Phy2DJoint>* list) const {
  if (list == nullptr || body_ == nullptr) return;
  for (b2JointEdge* e = body_->GetJointList(); e != nullptr; e = e->next)
    if (auto* joint = phy2d::UserPointer<Phy2DJoint>(e->joint)) list->Add(joint);
}

void Phy2DBody::Forget(Phy2DBody* gone) {
  for (auto& list : side_lists_) list.Remove(gone);
  for (Phy2DSensor* s : sensors_) s->contact_bodies_.Remove(gone);
  impulse_partners_.Remove(gone);
}
