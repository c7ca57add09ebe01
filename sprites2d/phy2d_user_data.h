// The record set as user data on every Box2D body that the Phy2D layer makes,
// so contact code can find the engine object behind a Box2D body.
#pragma once
#include <cstdint>

enum Phy2DUserDataKind : int32_t {
  PHY2D_USER_BODY = 0,            // owner is a Phy2DBody
  PHY2D_USER_FLUID_PARTICLE = 1,  // owner is a fluid particle
  PHY2D_USER_BODY_JOINT_ANCHOR = 2,  // owner is a Phy2DBodyJoint; touches nothing
};

struct Phy2DUserData {
  int32_t kind = PHY2D_USER_BODY;
  void* owner = nullptr;
};
