// Phy2DBody: side sensors, free sensors, contact collection and recorded
// contact impulses.
#include <cmath>

#include "foundation/core/handle_table.h"
#include "sprites2d/phy2d_body.h"
#include "sprites2d/phy2d_box2d.h"
#include "sprites2d/phy2d_scene.h"

namespace {

b2FixtureDef SensorFixtureDef(const b2Shape* shape) {
  b2FixtureDef def;
  def.friction = 0.2f;
  def.restitution = 0.0f;
  def.density = 0.0f;
  def.isSensor = true;
  def.filter.categoryBits = 0x0001;
  def.filter.maskBits = 0xFFFF;
  def.filter.groupIndex = 0;
  def.shape = shape;
  return def;
}

const Phy2DPtrList<Phy2DBody> kNoBodies;

}  // namespace

// ---- Phy2DSensor -----------------------------------------------------------

Phy2DSensor::~Phy2DSensor() { HandleUnregister(HandleOf(this)); }

void Phy2DSensor::SetParam(int type, int value) {
  if (type == kEnabled) {
    enabled_ = value != 0 ? 1 : 0;
    return;
  }
  if ((type != kMask && type != kCategory) || fixture_ == nullptr) return;
  if (fixture_->GetBody()->GetWorld()->IsLocked()) return;
  b2Filter filter = fixture_->GetFilterData();
  if (type == kMask)
    filter.maskBits = static_cast<uint16_t>(value);
  else
    filter.categoryBits = static_cast<uint16_t>(value);
  fixture_->SetFilterData(filter);
}

int Phy2DSensor::GetParam(int type) const {
  switch (type) {
    case kEnabled: return enabled_;
    case kMask: return fixture_ != nullptr ? fixture_->GetFilterData().maskBits : 0;
    case kCategory: return fixture_ != nullptr ? fixture_->GetFilterData().categoryBits : 0;
    default: return 0;
  }
}

void Phy2DSensor::AddContact(Phy2DBody* body, b2Manifold* manifold) {
  contact_bodies_.Add(body);
  contact_manifolds_.Add(manifold);
}

void Phy2DSensor::ClearContacts() {
  contact_bodies_.Clear();
  contact_manifolds_.Clear();
}

// ---- Side sensors ----------------------------------------------------------

void Phy2DBody::CreateSideSensors() {
  side_sensors_enabled_ = 1;
  if (!Changeable()) return;
  const float s = SceneScale();
  float size[8];
  for (int i = 0; i < 8; ++i) size[i] = side_sizes_[static_cast<size_t>(i)] / s;
  const float cx = bounds_min_.x + width_ / 2, cy = bounds_min_.y + height_ / 2;
  // Half extents and centre of each box: the sizes act as half extents while
  // the centre moves out by half a size.
  const float boxes[4][4] = {
      {size[0], size[1], bounds_min_.x - size[0] / 2, cy},
      {size[2], size[3], bounds_max_.x + size[2] / 2, cy},
      {size[4], size[5], cx, bounds_min_.y - size[5] / 2},
      {size[6], size[7], cx, bounds_max_.y + size[7] / 2},
  };
  for (int i = 0; i < 4; ++i) {
    const float* b = boxes[i];
    if (!phy2d::Usable(b[0], b[1]) || !phy2d::Usable(b[2], b[3]) || !(b[0] > 0.0f) || !(b[1] > 0.0f)) continue;
    b2PolygonShape box;
    box.SetAsBox(b[0], b[1], b2Vec2(b[2], b[3]), 0.0f);
    b2FixtureDef def = SensorFixtureDef(&box);
    side_fixtures_[static_cast<size_t>(i)] = body_->CreateFixture(&def);
  }
}

void Phy2DBody::RemoveSideSensors() {
  for (b2Fixture*& f : side_fixtures_) {
    if (f != nullptr && body_ != nullptr) body_->DestroyFixture(f);
    f = nullptr;
  }
}

void Phy2DBody::SetSideSensorsEnabled(bool on) {
  if ((side_sensors_enabled_ != 0) == on || !Changeable()) return;
  if (on) {
    CreateSideSensors();
  } else {
    RemoveSideSensors();
    side_sensors_enabled_ = 0;
  }
}

void Phy2DBody::SetSideSensorSizes(const float sizes[8]) {
  if (sizes == nullptr) return;
  for (int i = 0; i < 8; ++i)
    if (!phy2d::Usable(sizes[i]) || !(sizes[i] > 0.0f)) return;
  if (side_sensors_enabled_ && !Changeable()) return;
  for (int i = 0; i < 8; ++i) side_sizes_[static_cast<size_t>(i)] = sizes[i];
  if (side_sensors_enabled_) {
    RemoveSideSensors();
    CreateSideSensors();
  }
}

// ---- Free sensors ----------------------------------------------------------

Phy2DSensor* Phy2DBody::AddSensor(const void* shape) {
  b2FixtureDef def = SensorFixtureDef(static_cast<const b2Shape*>(shape));
  auto* sensor = new Phy2DSensor(this, body_->CreateFixture(&def));
  sensors_.Add(sensor);
  return sensor;
}

Phy2DSensor* Phy2DBody::AddSensorCircle(float x, float y, float r) {
  const float s = SceneScale();
  b2CircleShape circle;
  circle.m_p.Set(x / s, y / s);
  circle.m_radius = r / s;
  if (!Changeable() || !phy2d::Usable(circle.m_p) || !phy2d::Usable(circle.m_radius) || !(circle.m_radius > 0.0f))
    return nullptr;
  return AddSensor(static_cast<const b2Shape*>(&circle));
}

Phy2DSensor* Phy2DBody::AddSensorRect(float x, float y, float w, float h, float angle) {
  const float s = SceneScale();
  const float hx = w / 2 / s, hy = h / 2 / s;
  const b2Vec2 c(x / s, y / s);
  if (!Changeable() || !phy2d::Usable(hx, hy) || !phy2d::Usable(c) || !phy2d::Usable(angle) || !(hx > 0.0f) ||
      !(hy > 0.0f))
    return nullptr;
  b2PolygonShape box;
  box.SetAsBox(hx, hy, c, angle);
  return AddSensor(static_cast<const b2Shape*>(&box));
}

Phy2DSensor* Phy2DBody::AddSensorPolygon(Vec2* points, int n) {
  if (!Changeable() || points == nullptr || n < 3 || n > b2_maxPolygonVertices) return nullptr;
  scene_->ToPhysics(points, n);
  b2Vec2 ps[b2_maxPolygonVertices];
  for (int i = 0; i < n; ++i) ps[i].Set(points[i].x, points[i].y);
  if (!phy2d::PolygonAccepted(ps, n)) return nullptr;
  b2PolygonShape polygon;
  polygon.Set(ps, n);
  Phy2DSensor* sensor = AddSensor(static_cast<const b2Shape*>(&polygon));
  sensor->points_.assign(points, points + n);
  return sensor;
}

void Phy2DBody::RemoveSensor(Phy2DSensor* sensor) {
  if (sensor == nullptr || !sensors_.Contains(sensor) || world_->IsLocked()) return;
  if (sensor->fixture_ != nullptr && body_ != nullptr) body_->DestroyFixture(sensor->fixture_);
  sensor->fixture_ = nullptr;
  sensor->points_.clear();
  sensor->ClearContacts();
  sensors_.Remove(sensor);
  delete sensor;
}

// ---- Contacts --------------------------------------------------------------

void Phy2DBody::CollectContacts() {
  const int32_t counter = scene_->StepCounter();
  if (contact_stamp_ == counter) return;
  contact_stamp_ = counter;
  side_flags_ = 0;
  for (auto& list : side_lists_) list.Clear();
  for (Phy2DSensor* s : sensors_) s->ClearContacts();
  if (body_ == nullptr) return;

  for (b2ContactEdge* edge = body_->GetContactList(); edge != nullptr; edge = edge->next) {
    b2Contact* contact = edge->contact;
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    b2Body* ba = fa->GetBody();
    b2Body* bb = fb->GetBody();
    const auto* ua = phy2d::UserPointer<Phy2DUserData>(ba);
    const auto* ub = phy2d::UserPointer<Phy2DUserData>(bb);
    if (ua == nullptr || ub == nullptr) continue;
    // Fluid particles and anchors carry no Phy2DBody.
    if (ua->kind != PHY2D_USER_BODY || ub->kind != PHY2D_USER_BODY) continue;
    if (fa->IsSensor() && fb->IsSensor()) continue;
    // Box2D keeps no points for sensor contacts and the kept ones date from
    // before the solver moved the bodies: evaluate afresh.
    b2Manifold manifold;
    contact->Evaluate(&manifold, ba->GetTransform(), bb->GetTransform());
    if (manifold.pointCount == 0) continue;
    // A sensor contact's manifold is rebuilt by the next step anyway; a solid
    // contact keeps its own for warm starting.
    if (fa->IsSensor() || fb->IsSensor()) *contact->GetManifold() = manifold;

    auto* other = static_cast<Phy2DBody*>((ba == body_ ? ub : ua)->owner);
    for (int i = 0; i < 4; ++i) {
      b2Fixture* side = side_fixtures_[static_cast<size_t>(i)];
      if (side != nullptr && (side == fa || side == fb)) {
        side_flags_ |= 1 << i;
        side_lists_[static_cast<size_t>(i)].Add(other);
      }
    }
    for (b2Fixture* f : fixtures_) {
      if (f == fa || f == fb) {
        side_flags_ |= 1 << PHY2D_SIDE_BODY;
        side_lists_[PHY2D_SIDE_BODY].Add(other);
      }
    }
    for (Phy2DSensor* s : sensors_) {
      if (s->Enabled() && s->fixture_ != nullptr && (s->fixture_ == fa || s->fixture_ == fb))
        s->AddContact(other, contact->GetManifold());
    }
  }
}

Phy2DSideCollisions Phy2DBody::GetSideCollisions() {
  CollectContacts();
  Phy2DSideCollisions out{};
  for (int i = 0; i < PHY2D_SIDE_COUNT; ++i) {
    out.items[i] = side_lists_[static_cast<size_t>(i)].Items();
    out.count[i] = side_lists_[static_cast<size_t>(i)].Count();
  }
  return out;
}

const Phy2DPtrList<Phy2DBody>& Phy2DBody::GetCollisionList(int side) {
  CollectContacts();
  if (side < 0 || side >= PHY2D_SIDE_COUNT) return kNoBodies;
  return side_lists_[static_cast<size_t>(side)];
}

// ---- Impulses --------------------------------------------------------------

void Phy2DBody::SetRecordImpulses(bool on) {
  if ((records_impulses_ != 0) == on) return;
  records_impulses_ = on ? 1 : 0;
  if (on)
    scene_->AddImpulseBody(this);
  else
    scene_->RemoveImpulseBody(this);
}

void Phy2DBody::AddImpulse(Phy2DBody* partner, float a, float b) {
  impulse_partners_.Add(partner);
  impulse_vectors_.emplace_back(a, b);
}

void Phy2DBody::ClearImpulses() {
  impulse_partners_.Clear();
  impulse_vectors_.clear();
}

Phy2DImpulses Phy2DBody::GetImpulses() const {
  return Phy2DImpulses{impulse_partners_.Items(), impulse_vectors_.data(), impulse_partners_.Count()};
}
