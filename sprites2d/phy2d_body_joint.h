// Body joints: a body pinned to an invisible static anchor where it stood
// when the joint was made, with engine-computed pulls after every world step.
#pragma once
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_revolute_joint.h>

#include "sprites2d/phy2d_joint.h"
#include "sprites2d/phy2d_user_data.h"

class b2Fixture;

// The anchor both kinds share. Its body carries a user record of its own kind
// so contact and query code never takes it for a Phy2DBody.
class Phy2DBodyJointAnchor : public Phy2DBodyJoint {
 public:
  void Destroy() override;
  void SetPosition(float x, float y) override;
  b2Body* AnchorBody() const { return anchor_body_; }
  const Phy2DUserData* AnchorUserData() const { return &anchor_user_; }

 protected:
  explicit Phy2DBodyJointAnchor(int32_t kind);
  // False when the body cannot take a joint now.
  bool MakeAnchor(Phy2DBody* body);
  // Destroys the live joint and makes it again from the kept definition.
  void Recreate();
  virtual void InitDefinition() = 0;
  virtual const b2JointDef* Definition() const = 0;

  b2Body* anchor_body_ = nullptr;
  b2Fixture* anchor_fixture_ = nullptr;
  Phy2DUserData anchor_user_;
};

class Phy2DBodyJoint_Revolute : public Phy2DBodyJointAnchor {
 public:
  Phy2DBodyJoint_Revolute() : Phy2DBodyJointAnchor(SPRITE_PHYSICS_JOINT_BODY_TYPE_REVOLUTE) {}
  void Init(Phy2DBody* body) override;
  void Update(float frame_time) override;
  void SetParam(int id, const void* value) override;

  const b2RevoluteJointDef& Def() const { return definition_; }
  bool Oriented() const { return oriented_ != 0; }
  float Friction() const { return friction_; }
  float TargetAngle() const { return target_angle_; }
  float OrientationPower() const { return orientation_power_; }

 private:
  void InitDefinition() override;
  const b2JointDef* Definition() const override { return &definition_; }

  b2RevoluteJointDef definition_;
  uint8_t oriented_ = 0;
  float friction_ = 0;
  float target_angle_ = 0;
  float orientation_power_ = 0;
};

class Phy2DBodyJoint_Prismatic : public Phy2DBodyJointAnchor {
 public:
  Phy2DBodyJoint_Prismatic() : Phy2DBodyJointAnchor(SPRITE_PHYSICS_JOINT_BODY_TYPE_PRISMATIC) {}
  void Init(Phy2DBody* body) override;
  void Update(float frame_time) override;
  void SetParam(int id, const void* value) override;

  const b2PrismaticJointDef& Def() const { return definition_; }
  float Friction() const { return friction_; }
  float Endurance() const { return endurance_; }
  float UpperLimit() const { return upper_; }
  float LowerLimit() const { return lower_; }
  bool LimitEnabled() const { return limit_enabled_ != 0; }
  float AxisX() const { return axis_x_; }
  float AxisY() const { return axis_y_; }

 private:
  void InitDefinition() override;
  const b2JointDef* Definition() const override { return &definition_; }

  b2PrismaticJointDef definition_;
  float friction_ = 0;
  float endurance_ = 0;
  float upper_ = 0;
  float lower_ = 0;
  uint8_t limit_enabled_ = 0;
  float axis_x_ = 0, axis_y_ = 0;
};
