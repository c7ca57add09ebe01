#include "sprites2d/phy2d_scene.h"

#include <vector>

#include "sprites2d/phy2d_body.h"
#include "sprites2d/phy2d_box2d.h"
#include "sprites2d/phy2d_fluid.h"
#include "sprites2d/phy2d_joint.h"
#include "sprites2d/phy2d_scene_manager.h"
#include "sprites2d/phy2d_shape.h"
#include "sprites2d/phy2d_user_data.h"

namespace {
constexpr int kVelocityIterations = 10;
constexpr int kPositionIterations = 8;
// Longer steps only blow velocities up past what floats hold.
constexpr float kMaxTimeStep = 1.0e4f;

bool UsableScale(float s) { return std::isfinite(s) && s > 0.0f; }
}  // namespace

Phy2DScene::Phy2DScene() = default;

Phy2DScene::~Phy2DScene() {
  Clear();
  world_.reset();
}

bool Phy2DScene::Init(const char* /*name*/, float gx, float gy, float scale) {
  if (world_ != nullptr || !UsableScale(scale)) return false;
  const b2Vec2 gravity(gx * scale, gy * scale);
  if (!phy2d::Usable(gravity)) return false;
  scale_ = scale;
  if (manager_ != nullptr && manager_->DebugDraw() != nullptr) manager_->DebugDraw()->SetPhysicsScale(scale);
  world_ = std::make_unique<b2World>(b2Vec2(0, 0));
  world_->SetGravity(gravity);
  world_->SetDestructionListener(this);
  world_->SetContactListener(this);
  return true;
}

void Phy2DScene::SetScale(float scale) {
  if (!UsableScale(scale)) return;
  scale_ = scale;
  if (manager_ != nullptr && manager_->DebugDraw() != nullptr) manager_->DebugDraw()->SetPhysicsScale(scale);
}

void Phy2DScene::SetGravity(float gx, float gy) {
  const b2Vec2 gravity(gx * scale_, gy * scale_);
  if (world_ != nullptr && phy2d::Usable(gravity)) world_->SetGravity(gravity);
}

int32_t Phy2DScene::StepCounter() const { return manager_ != nullptr ? manager_->StepCounter() : 0; }

bool Phy2DScene::Locked() const { return world_ == nullptr || world_->IsLocked(); }

void Phy2DScene::Step(float dt, float frame_time) {
  if (Locked()) return;
  for (Phy2DBody* body : impulse_bodies_) body->ClearImpulses();
  for (Phy2DFluid* fluid : fluids_) fluid->Step(frame_time);
  if (std::isfinite(dt) && dt <= kMaxTimeStep) world_->Step(dt, kVelocityIterations, kPositionIterations);
  for (Phy2DBody* body : joint_driven_) body->UpdateBodyJoints(frame_time);
}

void Phy2DScene::ToPhysics(Vec2* points, int n) const {
  if (points == nullptr) return;
  for (int i = 0; i < n; ++i) {
    points[i].x /= scale_;
    points[i].y /= scale_;
  }
}

Phy2DBody* Phy2DScene::FinishBody(Phy2DBody* body, int type) {
  body->Create(type);
  bodies_.Add(body);
  return body;
}

Phy2DBody* Phy2DScene::CreateBody(Phy2DShape** shapes, int count, float ax, float ay, int type) {
  const bool refused =
      Locked() || !phy2d::ValidBodyType(type) || !phy2d::Usable(ax, ay) || (shapes == nullptr && count > 0);
  if (refused) {
    for (int i = 0; shapes != nullptr && i < count; ++i) delete shapes[i];
    return nullptr;
  }
  auto* body = new Phy2DBody(this);
  for (int i = 0; i < count; ++i) {
    Phy2DShape* shape = shapes[i];
    if (shape == nullptr) continue;
    switch (shape->Kind()) {
      case PHY2D_SHAPE_CIRCLE:
      case PHY2D_SHAPE_POLYGON:
      case PHY2D_SHAPE_EDGE:
      case PHY2D_SHAPE_RECT: shape->Scale(1.0f / scale_); break;
      default: break;
    }
    body->AddShape(shape);
  }
  FinishBody(body, type);
  body->SetOffset(-(body->GetWidth() / 2 + ax), -(body->GetHeight() / 2 + ay));
  body->SetCenter(0, 0);
  return body;
}

Phy2DBody* Phy2DScene::CreateEdgeBody(const Vec2* points, int n, int type) {
  if (Locked() || !phy2d::ValidBodyType(type) || (points == nullptr && n > 0)) return nullptr;
  auto* edge = new Phy2DShapeEdge();
  edge->Set(points, n);
  edge->Scale(1.0f / scale_);
  auto* body = new Phy2DBody(this);
  body->AddShape(edge);
  return FinishBody(body, type);
}

Phy2DBody* Phy2DScene::CreateCircleBody(float x, float y, float r, int type) {
  if (Locked() || !phy2d::ValidBodyType(type)) return nullptr;
  auto* circle = new Phy2DShapeCircle();
  circle->Set(x, y, r);
  circle->Scale(1.0f / scale_);
  auto* body = new Phy2DBody(this);
  body->AddShape(circle);
  return FinishBody(body, type);
}

Phy2DBody* Phy2DScene::CreateRectBody(float cx, float cy, float w, float h, int type) {
  if (Locked() || !phy2d::ValidBodyType(type)) return nullptr;
  auto* rect = new Phy2DShapeRect();
  rect->Set(cx, cy, w, h);
  rect->Scale(1.0f / scale_);
  auto* body = new Phy2DBody(this);
  body->AddShape(rect);
  return FinishBody(body, type);
}

Phy2DBody* Phy2DScene::CreatePolygonBody(const Vec2* points, int n, int type) {
  if (Locked() || !phy2d::ValidBodyType(type) || (points == nullptr && n > 0)) return nullptr;
  auto* polygon = new Phy2DShapePolygon();
  polygon->Set(points, n);
  polygon->Scale(1.0f / scale_);
  auto* body = new Phy2DBody(this);
  body->AddShape(polygon);
  return FinishBody(body, type);
}

void Phy2DScene::DeleteBody(Phy2DBody* body) {
  if (body == nullptr || Locked() || !bodies_.Contains(body)) return;
  joint_driven_.Remove(body);
  bodies_.Remove(body);
  // Other bodies may still list it as a partner until their next collection.
  for (Phy2DBody* other : bodies_) other->Forget(body);
  delete body;
}

void Phy2DScene::RebuildBodies() {
  if (Locked()) return;
  for (Phy2DBody* body : bodies_) body->Rebuild();
}

void Phy2DScene::AddFluid(Phy2DFluid* fluid) {
  if (fluid != nullptr) fluids_.Add(fluid);
}

Phy2DFluid* Phy2DScene::CreateFluid(float r, float c, float left, float top, float width, float height) {
  if (Locked()) return nullptr;
  if (!phy2d::Usable(left, top) || !phy2d::Usable(width, height) || !phy2d::Usable(r, c)) return nullptr;
  if (!(c > 0.0f) || !(r > 0.0f) || width < 0.0f || height < 0.0f || !phy2d::Usable(r / scale_)) return nullptr;
  // The grid's cells are allocated up front.
  const double cells =
      (std::floor(static_cast<double>(width) / c) + 1) * (std::floor(static_cast<double>(height) / c) + 1);
  if (!(cells <= kMaxFluidCells)) return nullptr;
  auto* fluid = new Phy2DFluid(this, r, c, left, top, width, height);
  AddFluid(fluid);
  return fluid;
}

void Phy2DScene::DeleteFluid(Phy2DFluid* fluid) {
  if (fluid == nullptr || Locked() || !fluids_.Contains(fluid)) return;
  fluids_.Remove(fluid);
  delete fluid;
}

void Phy2DScene::AddJoint(Phy2DJoint* joint) {
  if (joint != nullptr) joints_.Add(joint);
}

void Phy2DScene::DeleteJoint(Phy2DJoint* joint) {
  if (joint == nullptr || Locked() || !joints_.Contains(joint)) return;
  joints_.Remove(joint);
  delete joint;
}

void Phy2DScene::Clear() {
  if (world_ != nullptr && world_->IsLocked()) return;
  while (!fluids_.Empty()) {
    Phy2DFluid* fluid = fluids_.Last();
    fluids_.Remove(fluid);
    delete fluid;
  }
  while (!bodies_.Empty()) {
    Phy2DBody* body = bodies_.Get(0);
    joint_driven_.Remove(body);
    bodies_.Remove(body);
    delete body;
  }
  bodies_.Free();
  // The joints' Box2D joints went with their bodies (or go now).
  while (!joints_.Empty()) {
    Phy2DJoint* joint = joints_.Last();
    joints_.Remove(joint);
    delete joint;
  }
  last_pair_[0] = last_pair_[1] = nullptr;
  if (world_ == nullptr) return;
  for (int n = world_->GetBodyCount(); n > 0; --n) world_->DestroyBody(world_->GetBodyList());
  for (int n = world_->GetJointCount(); n > 0; --n) {
    b2Joint* joint = world_->GetJointList();
    phy2d::SetUserPointer<Phy2DJoint>(joint, nullptr);
    world_->DestroyJoint(joint);
  }
}

void Phy2DScene::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) {
  auto* a = phy2d::UserPointer<Phy2DUserData>(contact->GetFixtureA()->GetBody());
  auto* b = phy2d::UserPointer<Phy2DUserData>(contact->GetFixtureB()->GetBody());
  last_pair_[0] = a;
  last_pair_[1] = b;
  if (a == nullptr || b == nullptr || a->kind != PHY2D_USER_BODY || b->kind != PHY2D_USER_BODY) return;
  // A contact with a single manifold point has no second impulse.
  const float first = impulse->count > 0 ? impulse->normalImpulses[0] / scale_ : 0.0f;
  const float second = impulse->count > 1 ? impulse->normalImpulses[1] / scale_ : 0.0f;
  auto* body_a = static_cast<Phy2DBody*>(a->owner);
  auto* body_b = static_cast<Phy2DBody*>(b->owner);
  if (body_a->RecordsImpulses()) body_a->AddImpulse(body_b, first, second);
  if (body_b->RecordsImpulses()) body_b->AddImpulse(body_a, first, second);
}

void Phy2DScene::SayGoodbye(b2Joint* joint) {
  // A body went and took its joints along: the scene joint must not keep a
  // pointer to a freed Box2D joint.
  if (auto* owner = phy2d::UserPointer<Phy2DJoint>(joint)) owner->Forget();
}
