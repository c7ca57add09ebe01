// The ten kinds of scene joints. The scene's factories make them; each kind
// answers only its own parameter ids.
#pragma once
#include "sprites2d/phy2d_joint.h"

class Phy2DJoint_Distance : public Phy2DJoint {
 public:
  using Phy2DJoint::Phy2DJoint;
  void SetParam(int id, const void* value) override;
  // Opens the limits for a spring, or holds a rigid joint at its length.
  void ApplySpring();
};

class Phy2DJoint_Revolute : public Phy2DJoint {
 public:
  using Phy2DJoint::Phy2DJoint;
  void SetParam(int id, const void* value) override;
  void GetParam(int id, void* result) const override;
};

class Phy2DJoint_Prismatic : public Phy2DJoint {
 public:
  using Phy2DJoint::Phy2DJoint;
  void SetParam(int id, const void* value) override;
  void GetParam(int id, void* result) const override;
};

class Phy2DJoint_Pulley : public Phy2DJoint {
 public:
  using Phy2DJoint::Phy2DJoint;
};

class Phy2DJoint_Gear : public Phy2DJoint {
 public:
  using Phy2DJoint::Phy2DJoint;
  void Release() override;
  void SetParam(int id, const void* value) override;
  void GetParam(int id, void* result) const override;
};

class Phy2DJoint_Mouse : public Phy2DJoint {
 public:
  using Phy2DJoint::Phy2DJoint;
  ~Phy2DJoint_Mouse() override;
  void SetParam(int id, const void* value) override;
  void GetParam(int id, void* result) const override;
  void ApplySpring();
};

class Phy2DJoint_Wheel : public Phy2DJoint {
 public:
  using Phy2DJoint::Phy2DJoint;
  void SetParam(int id, const void* value) override;
  void GetParam(int id, void* result) const override;
  void ApplySpring();
};

class Phy2DJoint_Weld : public Phy2DJoint {
 public:
  using Phy2DJoint::Phy2DJoint;
};

class Phy2DJoint_Rope : public Phy2DJoint {
 public:
  using Phy2DJoint::Phy2DJoint;
};

class Phy2DJoint_Friction : public Phy2DJoint {
 public:
  using Phy2DJoint::Phy2DJoint;
  ~Phy2DJoint_Friction() override;
  void SetParam(int id, const void* value) override;
  void GetParam(int id, void* result) const override;
};
