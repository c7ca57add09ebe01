// Bases of the two joint families as the scene and the bodies see them, and
// the parameter ids the sprite side writes and reads them with.
#pragma once
#include <cstdint>
#include <memory>

class b2Body;
class b2Joint;
struct b2JointDef;
class Phy2DBody;
class Phy2DScene;

// Kinds of scene joints; 0 while a joint holds no Box2D joint.
enum Phy2DJointKind : int32_t {
  PHY2D_JOINT_NONE = 0,
  PHY2D_JOINT_DISTANCE = 1,
  PHY2D_JOINT_REVOLUTE = 2,
  PHY2D_JOINT_PRISMATIC = 3,
  PHY2D_JOINT_PULLEY = 4,
  PHY2D_JOINT_GEAR = 5,
  PHY2D_JOINT_MOUSE = 6,
  PHY2D_JOINT_WHEEL = 7,
  PHY2D_JOINT_WELD = 8,
  PHY2D_JOINT_ROPE = 9,
  PHY2D_JOINT_FRICTION = 10,
};

// Scene joint parameters: flags are one byte, numbers a float, the mouse
// target two floats.
enum Phy2DJointParam : int {
  SPRITE_PHYSICS_JOINT_DISTANCE_LENGTH = 0,
  SPRITE_PHYSICS_JOINT_DISTANCE_FREQUENCY = 1,
  SPRITE_PHYSICS_JOINT_DISTANCE_DAMPINGRATION = 2,
  SPRITE_PHYSICS_JOINT_REVOLUTE_ANGLE = 3,
  SPRITE_PHYSICS_JOINT_REVOLUTE_SPEED = 4,
  SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_ENABLED = 5,
  SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_UPPER = 6,
  SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_LOWER = 7,
  SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_ENABLED = 8,
  SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_SPEED = 9,
  SPRITE_PHYSICS_JOINT_REVOLUTE_MOTOR_MAXTORQUE = 10,
  SPRITE_PHYSICS_JOINT_PRISMATIC_TRANSLATION = 11,
  SPRITE_PHYSICS_JOINT_PRISMATIC_SPEED = 12,
  SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_ENABLED = 13,
  SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_UPPER = 14,
  SPRITE_PHYSICS_JOINT_PRISMATIC_LIMIT_LOWER = 15,
  SPRITE_PHYSICS_JOINT_PRISMATIC_MOTOR_ENABLED = 16,
  SPRITE_PHYSICS_JOINT_PRISMATIC_MOTOR_SPEED = 17,
  SPRITE_PHYSICS_JOINT_PRISMATIC_MOTOR_MAXFORCE = 18,
  SPRITE_PHYSICS_JOINT_GEAR_RATIO = 19,
  SPRITE_PHYSICS_JOINT_MOUSE_TARGET = 20,
  SPRITE_PHYSICS_JOINT_MOUSE_MAXFORCE = 21,
  SPRITE_PHYSICS_JOINT_MOUSE_FREQUENCY = 22,
  SPRITE_PHYSICS_JOINT_MOUSE_DAMPING_RATIO = 23,
  SPRITE_PHYSICS_JOINT_WHEEL_TRANSLATION = 24,
  SPRITE_PHYSICS_JOINT_WHEEL_SPEED = 25,
  SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_ENABLED = 26,
  SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_SPEED = 27,
  SPRITE_PHYSICS_JOINT_WHEEL_MOTOR_MAXTORQUE = 28,
  SPRITE_PHYSICS_JOINT_WHEEL_SPRING_FREQUENCY = 29,
  SPRITE_PHYSICS_JOINT_WHEEL_SPRING_DAMPING_RATIO = 30,
  SPRITE_PHYSICS_JOINT_FRICTION_MAXFORCE = 31,
  SPRITE_PHYSICS_JOINT_FRICTION_MAXTORQUE = 32,
};

enum Phy2DBodyJointKind : int32_t {
  SPRITE_PHYSICS_JOINT_BODY_TYPE_REVOLUTE = 0,
  SPRITE_PHYSICS_JOINT_BODY_TYPE_PRISMATIC = 1,
};

enum Phy2DBodyJointParam : int {
  SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_ORIENTED = 0,
  SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_FRICTION = 1,
  SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_TOANGLE = 2,
  SPRITE_PHYSICS_JOINT_BODY_REVOLUTE_ORIENTATIONPOWER = 3,
  SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_FRICTION = 4,
  SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_ENDURANCE = 5,
  SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_ENABLED = 6,
  SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_UPPER = 7,
  SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_LIMIT_LOWER = 8,
  SPRITE_PHYSICS_JOINT_BODY_PRISMATIC_AXIS = 9,
};

// A scene joint: owned by its scene, it holds at most one Box2D joint, whose
// user data points back at it. The kinds override SetParam / GetParam.
class Phy2DJoint {
 public:
  explicit Phy2DJoint(Phy2DScene* scene) : scene_(scene) {}
  virtual ~Phy2DJoint();
  Phy2DJoint(const Phy2DJoint&) = delete;
  Phy2DJoint& operator=(const Phy2DJoint&) = delete;

  // Releases any joint held, then takes this one.
  void Attach(int32_t kind, b2Joint* joint);
  // Destroys the Box2D joint (after any gear that couples it); the object
  // stays, with kind 0.
  virtual void Release();
  // The Box2D joint went with one of its bodies: drop it without destroying.
  void Forget();
  // Ids of another kind, and any id once the joint is released, do nothing.
  virtual void SetParam(int /*id*/, const void* /*value*/) {}
  virtual void GetParam(int /*id*/, void* /*result*/) const {}

  int32_t Kind() const { return kind_; }
  b2Joint* Joint() const { return joint_; }
  Phy2DScene* Scene() const { return scene_; }
  // Pulley, gear: the ratio; rope: the maximum length; revolute, prismatic:
  // the last maximum motor torque or force.
  float StoredValue() const { return stored_; }
  // Distance, mouse and wheel springs in the units scripts use; the Box2D
  // joint holds the stiffness and damping made from them.
  float Frequency() const { return frequency_; }
  float DampingRatio() const { return damping_ratio_; }
  Phy2DBody* FirstBody() const { return first_; }
  Phy2DBody* SecondBody() const { return second_; }
  // Mouse and friction joints: the static body the joint owns.
  b2Body* GroundBody() const { return ground_; }
  // Mouse joint: the dynamic body it drags.
  b2Body* PickedBody() const { return picked_; }
  // Gear joint: the two joints it couples (null once released).
  Phy2DJoint* GearJointA() const { return gear_a_; }
  Phy2DJoint* GearJointB() const { return gear_b_; }
  const b2JointDef* Definition() const { return definition_.get(); }

 protected:
  friend class Phy2DScene;
  template <typename Def>
  void KeepDefinition(const Def& def) {
    definition_ = std::make_shared<Def>(def);
  }
  void DestroyGround();

  Phy2DScene* scene_;
  int32_t kind_ = 0;
  b2Joint* joint_ = nullptr;
  // shared_ptr remembers the definition's real type for the delete.
  std::shared_ptr<b2JointDef> definition_;
  Phy2DBody* first_ = nullptr;
  Phy2DBody* second_ = nullptr;
  b2Body* ground_ = nullptr;
  b2Body* picked_ = nullptr;
  Phy2DJoint* gear_a_ = nullptr;
  Phy2DJoint* gear_b_ = nullptr;
  float stored_ = 0.0f;
  float frequency_ = 0.0f;
  float damping_ratio_ = 0.0f;
};

// A joint that belongs to one body, pinned to an invisible static anchor body
// of its own. Its owner deletes it after Destroy.
class Phy2DBodyJoint {
 public:
  // A handle scripts were given stops resolving.
  virtual ~Phy2DBodyJoint();
  virtual void Init(Phy2DBody* body) = 0;
  // Releases the Box2D objects; the owner deletes the joint afterwards.
  virtual void Destroy() = 0;
  virtual void Update(float frame_time) = 0;
  virtual void SetParam(int id, const void* value) = 0;
  virtual void GetParam(int /*id*/, void* /*result*/) {}
  // Engine units: moves the anchor, keeping its angle.
  virtual void SetPosition(float x, float y) = 0;

  int32_t Kind() const { return kind_; }
  b2Joint* Joint() const { return joint_; }
  Phy2DBody* Body() const { return body_; }

 protected:
  explicit Phy2DBodyJoint(int32_t kind) : kind_(kind) {}
  int32_t kind_;
  b2Joint* joint_ = nullptr;
  Phy2DBody* body_ = nullptr;
};
