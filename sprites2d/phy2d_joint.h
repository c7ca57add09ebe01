// Bases of the two joint families as the scene and the bodies see them. The
// joint kinds themselves build on these.
#pragma once
#include <cstdint>

class b2Joint;
class Phy2DBody;
class Phy2DScene;

// A scene joint: owned by its scene, it holds at most one Box2D joint, whose
// user data points back at it.
class Phy2DJoint {
 public:
  explicit Phy2DJoint(Phy2DScene* scene) : scene_(scene) {}
  virtual ~Phy2DJoint();
  Phy2DJoint(const Phy2DJoint&) = delete;
  Phy2DJoint& operator=(const Phy2DJoint&) = delete;

  // Releases any joint held, then takes this one.
  void Attach(int32_t kind, b2Joint* joint);
  // Destroys the Box2D joint; the object stays, with kind 0.
  virtual void Release();
  // The Box2D joint went with one of its bodies: drop it without destroying.
  void Forget();

  int32_t Kind() const { return kind_; }
  b2Joint* Joint() const { return joint_; }
  Phy2DScene* Scene() const { return scene_; }

 protected:
  Phy2DScene* scene_;
  int32_t kind_ = 0;
  b2Joint* joint_ = nullptr;
};

// A joint that belongs to one body (pinned to an anchor of its own).
class Phy2DBodyJoint {
 public:
  virtual ~Phy2DBodyJoint() = default;
  virtual void Init(Phy2DBody* body) = 0;
  // Releases the Box2D objects; the owner deletes the joint afterwards.
  virtual void Destroy() = 0;
  virtual void Update(float frame_time) = 0;
  virtual void SetParam(int id, const void* value) = 0;
  virtual void GetParam(int id, void* result) = 0;
  // Engine units.
  virtual void SetPosition(float x, float y) = 0;
};
