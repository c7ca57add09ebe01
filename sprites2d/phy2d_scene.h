// A physics scene: one Box2D world and the engine objects that live in it
// (bodies, fluids, joints), with the scale s that converts engine units
// (positions, sizes, radii: divided by s) into physics units. The scene is the
// world's contact listener (it records contact impulses) and its destruction
// listener.
#pragma once
#include <box2d/b2_world_callbacks.h>

#include <cstdint>
#include <memory>

#include "foundation/maths/vector.h"
#include "sprites2d/phy2d_ptr_list.h"

class b2World;
class b2Joint;
struct b2JointDef;
class Phy2DBody;
class Phy2DFluid;
class Phy2DJoint;
class Phy2DSceneManager;
class Phy2DShape;
struct Phy2DUserData;

class Phy2DScene : public b2ContactListener, public b2DestructionListener {
 public:
  Phy2DScene();
  ~Phy2DScene() override;
  Phy2DScene(const Phy2DScene&) = delete;
  Phy2DScene& operator=(const Phy2DScene&) = delete;

  // The name is not kept. Gravity is multiplied by scale. Refused (false) for
  // a scale that is not a positive finite number, a gravity that is not
  // finite, or a scene that already has a world.
  bool Init(const char* name, float gx, float gy, float scale);
  void SetManager(Phy2DSceneManager* manager) { manager_ = manager; }
  // Leaves the world's gravity as it is.
  void SetScale(float scale);
  void SetGravity(float gx, float gy);
  void Step(float dt, float frame_time);
  void ToPhysics(Vec2* points, int n) const;

  // Body factories; null when refused (bad type or numbers, world stepping).
  // CreateBody always takes the shapes: a refused call deletes them.
  Phy2DBody* CreateBody(Phy2DShape** shapes, int count, float ax, float ay, int type);
  Phy2DBody* CreateEdgeBody(const Vec2* points, int n, int type);
  Phy2DBody* CreateCircleBody(float x, float y, float r, int type);
  Phy2DBody* CreateRectBody(float cx, float cy, float w, float h, int type);
  Phy2DBody* CreatePolygonBody(const Vec2* points, int n, int type);
  void DeleteBody(Phy2DBody* body);
  bool HasBody(const Phy2DBody* body) const { return bodies_.Contains(body); }
  void RebuildBodies();

  void AddJointDrivenBody(Phy2DBody* body) { joint_driven_.Add(body); }
  void RemoveJointDrivenBody(Phy2DBody* body) { joint_driven_.Remove(body); }
  void AddImpulseBody(Phy2DBody* body) { impulse_bodies_.Add(body); }
  void RemoveImpulseBody(Phy2DBody* body) { impulse_bodies_.Remove(body); }

  // The scene owns fluids and joints handed to it.
  void AddFluid(Phy2DFluid* fluid);
  void DeleteFluid(Phy2DFluid* fluid);
  void AddJoint(Phy2DJoint* joint);
  void DeleteJoint(Phy2DJoint* joint);

  // r: particle radius, c: cell size (engine units); the grid covers the
  // rectangle. Null for a cell size that is not positive, a grid above
  // kMaxFluidCells cells, numbers that are not finite, or a stepping world.
  static constexpr double kMaxFluidCells = 1000000.0;
  Phy2DFluid* CreateFluid(float r, float c, float left, float top, float width, float height);

  // Scene joint factories. Positions are engine units (divided by the scale);
  // axes, lengths, ratios, forces pass unchanged. Null when refused: a body
  // not of this scene or joined to itself, numbers Box2D would assert on, or
  // a world inside its step.
  Phy2DJoint* CreateDistanceJoint(Phy2DBody* a, Phy2DBody* b, float ax, float ay, float bx, float by, bool collide);
  Phy2DJoint* CreateRevoluteJoint(Phy2DBody* a, Phy2DBody* b, float x, float y, bool collide);
  Phy2DJoint* CreatePrismaticJoint(Phy2DBody* a, Phy2DBody* b, float x, float y, float axis_x, float axis_y,
                                   bool collide);
  Phy2DJoint* CreatePulleyJoint(Phy2DBody* a, Phy2DBody* b, float gax, float gay, float gbx, float gby, float ax,
                                float ay, float bx, float by, float ratio, bool collide);
  // Both joints live revolute or prismatic joints of this scene whose second
  // bodies are dynamic.
  Phy2DJoint* CreateGearJoint(Phy2DJoint* joint_a, Phy2DJoint* joint_b, float ratio);
  // Null (and the world unchanged) unless a dynamic body lies under the target.
  Phy2DJoint* CreateMouseJoint(float x, float y, float max_force, float frequency, float damping_ratio);
  Phy2DJoint* CreateWheelJoint(Phy2DBody* a, Phy2DBody* b, float x, float y, float axis_x, float axis_y, bool collide);
  Phy2DJoint* CreateWeldJoint(Phy2DBody* a, Phy2DBody* b, float x, float y, bool collide);
  // Anchors are local to their own body.
  Phy2DJoint* CreateRopeJoint(Phy2DBody* a, Phy2DBody* b, float lax, float lay, float lbx, float lby, float max_length,
                              bool collide);
  Phy2DJoint* CreateFrictionJoint(Phy2DBody* a, float x, float y, bool collide);
  // Plain forwards to the world (null / nothing while it steps). A Box2D
  // joint that belongs to a scene joint is released through it.
  b2Joint* CreateJoint(const b2JointDef* def);
  void DestroyJoint(b2Joint* joint);

  void Clear();

  // b2ContactListener.
  void BeginContact(b2Contact*) override {}
  void EndContact(b2Contact*) override {}
  void PreSolve(b2Contact*, const b2Manifold*) override {}
  void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;
  // b2DestructionListener.
  void SayGoodbye(b2Joint* joint) override;
  void SayGoodbye(b2Fixture*) override {}

  Phy2DSceneManager* Manager() const { return manager_; }
  b2World* World() const { return world_.get(); }
  float Scale() const { return scale_; }
  // The manager's step counter (0 without a manager).
  int32_t StepCounter() const;
  const Phy2DPtrList<Phy2DBody>& Bodies() const { return bodies_; }
  const Phy2DPtrList<Phy2DFluid>& Fluids() const { return fluids_; }
  const Phy2DPtrList<Phy2DBody>& JointDrivenBodies() const { return joint_driven_; }
  const Phy2DPtrList<Phy2DBody>& ImpulseBodies() const { return impulse_bodies_; }
  const Phy2DPtrList<Phy2DJoint>& Joints() const { return joints_; }
  const Phy2DUserData* LastContactA() const { return last_pair_[0]; }
  const Phy2DUserData* LastContactB() const { return last_pair_[1]; }

 private:
  Phy2DBody* FinishBody(Phy2DBody* body, int type);
  bool Joinable(const Phy2DBody* a, const Phy2DBody* b) const;
  template <typename J, typename Def>
  Phy2DJoint* FinishJoint(J* joint, int32_t kind, const Def& def);
  bool Locked() const;

  Phy2DSceneManager* manager_ = nullptr;
  std::unique_ptr<b2World> world_;
  float scale_ = 1.0f;
  Phy2DPtrList<Phy2DBody> bodies_;
  Phy2DPtrList<Phy2DFluid> fluids_;
  Phy2DPtrList<Phy2DBody> joint_driven_;
  Phy2DPtrList<Phy2DBody> impulse_bodies_;
  Phy2DPtrList<Phy2DJoint> joints_;
  const Phy2DUserData* last_pair_[2] = {nullptr, nullptr};
};
