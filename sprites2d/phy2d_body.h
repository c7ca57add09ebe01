// The engine's physics body: one Box2D body in a scene's world, its fixtures
// built from shape descriptions, and the extras the sprites read (offset and
// centre, side sensors with per-side contact lists, free sensors, recorded
// contact impulses, body joints).
//
// Positions and sizes given in engine units are divided by the scene scale;
// velocities, forces, impulses and torques are physics units. Every call that
// would hand Box2D a value outside its contract (not finite, a change while
// the world steps, an index past the fixtures) does nothing instead.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/maths/vector.h"
#include "sprites2d/phy2d_ptr_list.h"
#include "sprites2d/phy2d_user_data.h"

class b2Body;
class b2Fixture;
class b2Joint;
class b2World;
struct b2Manifold;
class Phy2DBody;
class Phy2DBodyJoint;
class Phy2DJoint;
class Phy2DScene;
class Phy2DShape;

enum Phy2DSide : int32_t {
  PHY2D_SIDE_LEFT = 0,
  PHY2D_SIDE_RIGHT = 1,
  PHY2D_SIDE_UP = 2,
  PHY2D_SIDE_DOWN = 3,
  PHY2D_SIDE_BODY = 4,
  PHY2D_SIDE_COUNT = 5,
};

// A free sensor fixture on a body, with what touched it at the body's last
// contact collection.
class Phy2DSensor {
 public:
  enum Param : int { kEnabled = 0, kMask = 1, kCategory = 2 };

  Phy2DSensor(Phy2DBody* body, b2Fixture* fixture) : fixture_(fixture), body_(body) {}
  // A handle scripts were given stops resolving.
  ~Phy2DSensor();
  Phy2DSensor(const Phy2DSensor&) = delete;
  Phy2DSensor& operator=(const Phy2DSensor&) = delete;

  void SetParam(int type, int value);
  // Answers what SetParam wrote (the filter bits are read from the fixture);
  // 0 for other types.
  int GetParam(int type) const;
  void AddContact(Phy2DBody* body, b2Manifold* manifold);
  void ClearContacts();

  bool Enabled() const { return enabled_ != 0; }
  b2Fixture* Fixture() const { return fixture_; }
  Phy2DBody* Body() const { return body_; }
  const Phy2DPtrList<Phy2DBody>& ContactBodies() const { return contact_bodies_; }
  // Valid until the next world step.
  const Phy2DPtrList<b2Manifold>& ContactManifolds() const { return contact_manifolds_; }
  const std::vector<Vec2>& Points() const { return points_; }

 private:
  friend class Phy2DBody;
  Phy2DPtrList<Phy2DBody> contact_bodies_;
  Phy2DPtrList<b2Manifold> contact_manifolds_;
  b2Fixture* fixture_;
  Phy2DBody* body_;
  uint8_t enabled_ = 1;
  std::vector<Vec2> points_;
};

struct Phy2DSideCollisions {
  Phy2DBody* const* items[PHY2D_SIDE_COUNT];
  int count[PHY2D_SIDE_COUNT];
};

struct Phy2DImpulses {
  Phy2DBody* const* partners;
  const Vec2* vectors;
  int count;  // the number of partners
};

class Phy2DBody {
 public:
  explicit Phy2DBody(Phy2DScene* scene);
  ~Phy2DBody();
  Phy2DBody(const Phy2DBody&) = delete;
  Phy2DBody& operator=(const Phy2DBody&) = delete;

  // Building (the scene calls these). The body owns the shapes it is given.
  void AddShape(Phy2DShape* shape) { shapes_.push_back(shape); }
  bool Create(int type);
  void BuildFixtures();
  void Rebuild();

  // Transform and motion.
  void SetType(int type);
  void SetPosition(float x, float y);
  void SetAngle(float radians);
  void SetLinearVelocity(float vx, float vy);
  void SetAngularVelocity(float w);
  Vec2 GetPosition() const;
  Vec2 GetSpritePosition() const;
  float GetAngle() const;
  float GetWidth() const;
  float GetHeight() const;
  void SetOffset(float x, float y) { offset_.Set(x, y); }
  void SetCenter(float x, float y) { center_.Set(x, y); }
  Vec2 GetOffset() const { return offset_; }
  Vec2 GetCenter() const { return center_; }
  void ApplyForce(float fx, float fy, float px, float py);
  void ApplyForceToCenter(float fx, float fy);
  void ApplyTorque(float t);
  void ApplyLinearImpulse(float ix, float iy, float px, float py);
  void ApplyAngularImpulse(float i);

  // Material and behaviour of the fixtures made from shapes.
  void SetMass(float m);
  void SetDensity(float d);
  void SetFriction(float f);
  void SetRestitution(float r);
  void SetSensorMode(bool on);
  void SetCollisionMask(uint16_t bits);
  void SetCollisionMask(int index, uint16_t bits);
  void SetCollisionCategory(uint16_t bits);
  void SetCollisionCategory(int index, uint16_t bits);
  // 0 for an index past the fixtures.
  uint16_t GetCollisionMask(int index) const;
  uint16_t GetCollisionCategory(int index) const;
  // Of the first fixture; 0 (false) for a body without fixtures.
  float GetDensity() const;
  float GetFriction() const;
  float GetRestitution() const;
  bool GetSensorMode() const;
  void SetGravityScale(float g);
  void SetLinearDamping(float d);
  void SetAngularDamping(float d);
  void SetFixedRotation(bool on);
  void SetSleepingAllowed(bool on);
  void SetScale(float scale);

  // Contacts and sensors.
  void CollectContacts();
  Phy2DSideCollisions GetSideCollisions();
  // One side list (PHY2D_SIDE_*); empty for another index.
  const Phy2DPtrList<Phy2DBody>& GetCollisionList(int side);
  int32_t SideFlags() const { return side_flags_; }
  // Overwritten by the next contact collection.
  void SetSideFlags(int32_t flags) { side_flags_ = flags; }
  bool SideSensorsEnabled() const { return side_sensors_enabled_ != 0; }
  const std::array<float, 8>& SideSensorSizes() const { return side_sizes_; }
  void SetSideSensorsEnabled(bool on);
  // Left w/h, right w/h, up w/h, down w/h, engine units.
  void SetSideSensorSizes(const float sizes[8]);
  b2Fixture* SideFixture(int side) const { return side_fixtures_[side]; }
  Phy2DSensor* AddSensorCircle(float x, float y, float r);
  Phy2DSensor* AddSensorRect(float x, float y, float w, float h, float angle);
  // Divides the caller's points by the scene scale in place.
  Phy2DSensor* AddSensorPolygon(Vec2* points, int n);
  void RemoveSensor(Phy2DSensor* sensor);
  const Phy2DPtrList<Phy2DSensor>& Sensors() const { return sensors_; }

  void SetRecordImpulses(bool on);
  bool RecordsImpulses() const { return records_impulses_ != 0; }
  void AddImpulse(Phy2DBody* partner, float a, float b);
  void ClearImpulses();
  Phy2DImpulses GetImpulses() const;

  // Joints. Kind 0 revolute, 1 prismatic; null for another kind or while the
  // world steps.
  Phy2DBodyJoint* AddBodyJoint(int kind);
  const Phy2DPtrList<Phy2DBodyJoint>& BodyJoints() const { return body_joints_; }
  void RemoveBodyJoint(Phy2DBodyJoint* joint);
  void UpdateBodyJoints(float frame_time);
  void DestroyBodyJoints();
  void GetJoints(Phy2DPtrList<Phy2DJoint>* list) const;

  // A body that is going away: drop it from every list of this body.
  void Forget(Phy2DBody* gone);

  int32_t Type() const { return type_; }
  b2Body* Body() const { return body_; }
  Phy2DScene* Scene() const { return scene_; }
  void* Owner() const { return owner_; }
  void SetOwner(void* owner) { owner_ = owner; }
  const Phy2DPtrList<b2Fixture>& Fixtures() const { return fixtures_; }
  const std::vector<Phy2DShape*>& Shapes() const { return shapes_; }
  Vec2 BoundsMin() const { return bounds_min_; }
  Vec2 BoundsMax() const { return bounds_max_; }
  float BodyScale() const { return body_scale_; }
  const Phy2DUserData* UserData() const { return &user_; }

 private:
  bool Changeable() const;
  float SceneScale() const;
  void CreateBox2DBody(int type);
  void CreateSideSensors();
  void RemoveSideSensors();
  b2Fixture* FixtureAt(int index) const;
  Phy2DSensor* AddSensor(const void* shape);

  int32_t type_ = 0;
  Phy2DUserData user_;
  Phy2DScene* scene_;
  b2World* world_;
  b2Body* body_ = nullptr;
  Phy2DPtrList<b2Fixture> fixtures_;
  void* owner_ = nullptr;
  float width_ = 0, height_ = 0;
  Vec2 bounds_min_, bounds_max_;
  float body_scale_ = 1.0f;
  Vec2 center_, offset_;
  Phy2DPtrList<Phy2DBodyJoint> body_joints_;
  uint8_t side_sensors_enabled_ = 0;
  int32_t side_flags_ = 0;
  std::array<b2Fixture*, 4> side_fixtures_{};
  std::array<Phy2DPtrList<Phy2DBody>, PHY2D_SIDE_COUNT> side_lists_;
  std::array<float, 8> side_sizes_{1, 1, 1, 1, 1, 1, 1, 1};
  Phy2DPtrList<Phy2DSensor> sensors_;
  int32_t contact_stamp_ = -1;
  uint8_t records_impulses_ = 0;
  Phy2DPtrList<Phy2DBody> impulse_partners_;
  std::vector<Vec2> impulse_vectors_;
  std::vector<Phy2DShape*> shapes_;
};
