// The scene's joint factories. Box2D is built with assertions on, so every
// value is checked here before a definition reaches the world.
#include "sprites2d/phy2d_body.h"
#include "sprites2d/phy2d_box2d.h"
#include "sprites2d/phy2d_joint_kinds.h"
#include "sprites2d/phy2d_scene.h"
#include "sprites2d/phy2d_user_data.h"

namespace {

// Finds a dynamic body whose shape holds the point.
class QueryCallback : public b2QueryCallback {
 public:
  explicit QueryCallback(const b2Vec2& point) : point_(point) {}
  bool ReportFixture(b2Fixture* fixture) override {
    b2Body* body = fixture->GetBody();
    if (body->GetType() != b2_dynamicBody) return true;
    if (!fixture->TestPoint(point_)) return true;
    fixture_ = fixture;
    return false;
  }
  b2Fixture* Found() const { return fixture_; }

 private:
  b2Vec2 point_;
  b2Fixture* fixture_ = nullptr;
};

bool NonNegativeBounded(float v) { return std::isfinite(v) && v <= phy2d::kMaxCoordinate && v >= 0.0f; }

}  // namespace

bool Phy2DScene::Joinable(const Phy2DBody* a, const Phy2DBody* b) const {
  if (Locked() || a == nullptr || b == nullptr || !bodies_.Contains(a) || !bodies_.Contains(b)) return false;
  // Box2D asserts that a joint has two different bodies.
  return a->Body() != nullptr && b->Body() != nullptr && a->Body() != b->Body();
}

template <typename J, typename Def>
Phy2DJoint* Phy2DScene::FinishJoint(J* joint, int32_t kind, const Def& def) {
  b2Joint* made = world_->CreateJoint(&def);
  if (made == nullptr) {
    delete joint;
    return nullptr;
  }
  joint->Attach(kind, made);
  joint->KeepDefinition(def);
  joints_.Add(joint);
  return joint;
}

Phy2DJoint* Phy2DScene::CreateDistanceJoint(Phy2DBody* a, Phy2DBody* b, float ax, float ay, float bx, float by,
                                            bool collide) {
  const b2Vec2 pa(ax / scale_, ay / scale_), pb(bx / scale_, by / scale_);
  if (!Joinable(a, b) || !phy2d::Usable(pa) || !phy2d::Usable(pb)) return nullptr;
  b2DistanceJointDef def;
  // Sets the length to the anchors' distance and both limits to it: rigid.
  def.Initialize(a->Body(), b->Body(), pa, pb);
  def.collideConnected = collide;
  auto* joint = new Phy2DJoint_Distance(this);
  joint->first_ = a;
  joint->second_ = b;
  return FinishJoint(joint, PHY2D_JOINT_DISTANCE, def);
}

Phy2DJoint* Phy2DScene::CreateRevoluteJoint(Phy2DBody* a, Phy2DBody* b, float x, float y, bool collide) {
  const b2Vec2 p(x / scale_, y / scale_);
  if (!Joinable(a, b) || !phy2d::Usable(p)) return nullptr;
  b2RevoluteJointDef def;
  def.Initialize(a->Body(), b->Body(), p);
  def.collideConnected = collide;
  auto* joint = new Phy2DJoint_Revolute(this);
  joint->first_ = a;
  joint->second_ = b;
  return FinishJoint(joint, PHY2D_JOINT_REVOLUTE, def);
}

Phy2DJoint* Phy2DScene::CreatePrismaticJoint(Phy2DBody* a, Phy2DBody* b, float x, float y, float axis_x, float axis_y,
                                             bool collide) {
  const b2Vec2 p(x / scale_, y / scale_);
  if (!Joinable(a, b) || !phy2d::Usable(p) || !phy2d::Usable(axis_x, axis_y)) return nullptr;
  b2PrismaticJointDef def;
  def.Initialize(a->Body(), b->Body(), p, b2Vec2(axis_x, axis_y));
  def.collideConnected = collide;
  auto* joint = new Phy2DJoint_Prismatic(this);
  joint->first_ = a;
  joint->second_ = b;
  return FinishJoint(joint, PHY2D_JOINT_PRISMATIC, def);
}

Phy2DJoint* Phy2DScene::CreatePulleyJoint(Phy2DBody* a, Phy2DBody* b, float gax, float gay, float gbx, float gby,
                                          float ax, float ay, float bx, float by, float ratio, bool collide) {
  const b2Vec2 ga(gax / scale_, gay / scale_), gb(gbx / scale_, gby / scale_);
  const b2Vec2 pa(ax / scale_, ay / scale_), pb(bx / scale_, by / scale_);
  const bool usable = phy2d::Usable(ga) && phy2d::Usable(gb) && phy2d::Usable(pa) && phy2d::Usable(pb);
  // Box2D asserts on a zero ratio; a negative one makes its mass negative.
  if (!Joinable(a, b) || !usable || !std::isfinite(ratio) || !(ratio > b2_epsilon)) return nullptr;
  b2PulleyJointDef def;
  def.Initialize(a->Body(), b->Body(), ga, gb, pa, pb, ratio);
  def.collideConnected = collide;
  auto* joint = new Phy2DJoint_Pulley(this);
  joint->first_ = a;
  joint->second_ = b;
  joint->stored_ = ratio;
  return FinishJoint(joint, PHY2D_JOINT_PULLEY, def);
}

Phy2DJoint* Phy2DScene::CreateGearJoint(Phy2DJoint* joint_a, Phy2DJoint* joint_b, float ratio) {
  auto usable = [this](const Phy2DJoint* j) {
    if (j == nullptr || !joints_.Contains(j) || j->Joint() == nullptr) return false;
    if (j->Kind() != PHY2D_JOINT_REVOLUTE && j->Kind() != PHY2D_JOINT_PRISMATIC) return false;
    // Box2D asserts that the second body of each coupled joint is dynamic.
    return j->Joint()->GetBodyB()->GetType() == b2_dynamicBody;
  };
  if (Locked() || joint_a == joint_b || !usable(joint_a) || !usable(joint_b) || !std::isfinite(ratio)) return nullptr;
  b2GearJointDef def;
  def.joint1 = joint_a->Joint();
  def.joint2 = joint_b->Joint();
  def.bodyA = joint_a->Joint()->GetBodyA();
  def.bodyB = joint_b->Joint()->GetBodyA();
  if (def.bodyB == def.bodyA) def.bodyB = joint_b->Joint()->GetBodyB();
  def.ratio = ratio;
  auto* joint = new Phy2DJoint_Gear(this);
  joint->gear_a_ = joint_a;
  joint->gear_b_ = joint_b;
  joint->stored_ = ratio;
  return FinishJoint(joint, PHY2D_JOINT_GEAR, def);
}

Phy2DJoint* Phy2DScene::CreateMouseJoint(float x, float y, float max_force, float frequency, float damping_ratio) {
  const b2Vec2 p(x / scale_, y / scale_);
  if (Locked() || !phy2d::Usable(p) || !NonNegativeBounded(max_force) || !NonNegativeBounded(frequency) ||
      !NonNegativeBounded(damping_ratio))
    return nullptr;
  QueryCallback query(p);
  b2AABB box;
  box.lowerBound = p - b2Vec2(0.001f, 0.001f);
  box.upperBound = p + b2Vec2(0.001f, 0.001f);
  world_->QueryAABB(&query, box);
  if (query.Found() == nullptr) return nullptr;

  b2BodyDef ground_def;
  b2Body* ground = world_->CreateBody(&ground_def);
  b2Body* picked = query.Found()->GetBody();
  b2MouseJointDef def;
  def.bodyA = ground;
  def.bodyB = picked;
  def.target = p;
  def.maxForce = max_force;
  phy2d::SpringFromFrequency(frequency, damping_ratio, ground, picked, &def.stiffness, &def.damping);
  auto* joint = new Phy2DJoint_Mouse(this);
  joint->picked_ = picked;
  joint->ground_ = ground;
  joint->frequency_ = frequency;
  joint->damping_ratio_ = damping_ratio;
  return FinishJoint(joint, PHY2D_JOINT_MOUSE, def);
}

Phy2DJoint* Phy2DScene::CreateWheelJoint(Phy2DBody* a, Phy2DBody* b, float x, float y, float axis_x, float axis_y,
                                         bool collide) {
  const b2Vec2 p(x / scale_, y / scale_);
  if (!Joinable(a, b) || !phy2d::Usable(p) || !phy2d::Usable(axis_x, axis_y)) return nullptr;
  b2WheelJointDef def;
  def.Initialize(a->Body(), b->Body(), p, b2Vec2(axis_x, axis_y));
  def.collideConnected = collide;
  auto* joint = new Phy2DJoint_Wheel(this);
  joint->first_ = a;
  joint->second_ = b;
  // The suspension starts soft; Box2D would start it with no spring at all.
  joint->frequency_ = 2.0f;
  joint->damping_ratio_ = 0.7f;
  phy2d::SpringFromFrequency(joint->frequency_, joint->damping_ratio_, a->Body(), b->Body(), &def.stiffness,
                             &def.damping);
  return FinishJoint(joint, PHY2D_JOINT_WHEEL, def);
}

Phy2DJoint* Phy2DScene::CreateWeldJoint(Phy2DBody* a, Phy2DBody* b, float x, float y, bool collide) {
  const b2Vec2 p(x / scale_, y / scale_);
  if (!Joinable(a, b) || !phy2d::Usable(p)) return nullptr;
  b2WeldJointDef def;
  def.Initialize(a->Body(), b->Body(), p);
  def.collideConnected = collide;
  auto* joint = new Phy2DJoint_Weld(this);
  joint->first_ = a;
  joint->second_ = b;
  return FinishJoint(joint, PHY2D_JOINT_WELD, def);
}

Phy2DJoint* Phy2DScene::CreateRopeJoint(Phy2DBody* a, Phy2DBody* b, float lax, float lay, float lbx, float lby,
                                        float max_length, bool collide) {
  const b2Vec2 la(lax / scale_, lay / scale_), lb(lbx / scale_, lby / scale_);
  if (!Joinable(a, b) || !phy2d::Usable(la) || !phy2d::Usable(lb) || !NonNegativeBounded(max_length)) return nullptr;
  b2DistanceJointDef def;
  phy2d::InitRopeDef(&def, a->Body(), b->Body(), la, lb, max_length);
  def.collideConnected = collide;
  auto* joint = new Phy2DJoint_Rope(this);
  joint->first_ = a;
  joint->second_ = b;
  joint->stored_ = max_length;
  return FinishJoint(joint, PHY2D_JOINT_ROPE, def);
}

Phy2DJoint* Phy2DScene::CreateFrictionJoint(Phy2DBody* a, float x, float y, bool collide) {
  const b2Vec2 p(x / scale_, y / scale_);
  if (Locked() || a == nullptr || !bodies_.Contains(a) || a->Body() == nullptr || !phy2d::Usable(p)) return nullptr;
  b2BodyDef ground_def;
  b2Body* ground = world_->CreateBody(&ground_def);
  b2FrictionJointDef def;
  def.Initialize(a->Body(), ground, p);
  def.collideConnected = collide;
  auto* joint = new Phy2DJoint_Friction(this);
  joint->first_ = a;
  joint->ground_ = ground;
  return FinishJoint(joint, PHY2D_JOINT_FRICTION, def);
}

b2Joint* Phy2DScene::CreateJoint(const b2JointDef* def) {
  if (Locked() || def == nullptr || def->bodyA == nullptr || def->bodyB == nullptr || def->bodyA == def->bodyB)
    return nullptr;
  return world_->CreateJoint(def);
}

void Phy2DScene::DestroyJoint(b2Joint* joint) {
  if (Locked() || joint == nullptr) return;
  for (b2Joint* j = world_->GetJointList(); j != nullptr; j = j->GetNext()) {
    if (j != joint) continue;
    if (auto* owner = phy2d::UserPointer<Phy2DJoint>(joint)) {
      owner->Release();
      return;
    }
    // A body joint's Box2D joint belongs to it: it goes with the body joint.
    for (b2Body* body : {joint->GetBodyA(), joint->GetBodyB()}) {
      const auto* user = phy2d::UserPointer<Phy2DUserData>(body);
      if (user != nullptr && user->kind == PHY2D_USER_BODY_JOINT_ANCHOR) return;
    }
    world_->DestroyJoint(joint);
    return;
  }
}
