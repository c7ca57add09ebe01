#include "sprites2d/phy2d_joint.h"

#include "sprites2d/phy2d_box2d.h"
#include "sprites2d/phy2d_scene.h"

namespace {
b2World* WorldOf(Phy2DScene* scene) { return scene != nullptr ? scene->World() : nullptr; }
}  // namespace

Phy2DJoint::~Phy2DJoint() {
  if (joint_ == nullptr) return;
  // Never leave the Box2D joint pointing at a freed object.
  phy2d::SetUserPointer<Phy2DJoint>(joint_, nullptr);
  b2World* world = WorldOf(scene_);
  if (world != nullptr && !world->IsLocked()) world->DestroyJoint(joint_);
}

void Phy2DJoint::Attach(int32_t kind, b2Joint* joint) {
  Release();
  kind_ = kind;
  joint_ = joint;
  if (joint_ != nullptr) phy2d::SetUserPointer(joint_, this);
}

void Phy2DJoint::Release() {
  b2World* world = WorldOf(scene_);
  if (joint_ != nullptr) {
    if (world != nullptr && world->IsLocked()) return;  // Box2D asserts; released when asked again
    phy2d::SetUserPointer<Phy2DJoint>(joint_, nullptr);
    if (world != nullptr) world->DestroyJoint(joint_);
  }
  joint_ = nullptr;
  kind_ = 0;
}

void Phy2DJoint::Forget() {
  joint_ = nullptr;
  kind_ = 0;
}
