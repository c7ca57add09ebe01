// The one place where the Phy2D layer meets the Box2D library. The layer was
// laid out for the Box2D 2.2 interface; Debian ships 2.4.1, and every
// difference between the two is bridged here, so the rest of sprites2d reads
// as if it had one library:
//
// - User data: 2.2 kept one void* per body, fixture and joint; 2.4 keeps a
//   b2BodyUserData / b2FixtureUserData / b2JointUserData whose `pointer`
//   field holds it. b2Body::SetUserData is declared in 2.4's header but not
//   exported by the shared library, so user data is only ever set through the
//   definitions or through GetUserData().pointer.
// - 2.2's "active" flag is 2.4's "enabled" flag (SetEnabled / IsEnabled).
// - Force and impulse calls take a wake argument in 2.4; the layer always
//   wakes the body first, so it passes true.
// - An edge without ghost vertices is b2EdgeShape::SetTwoSided in 2.4.
// - b2World::DrawDebugData became b2World::DebugDraw.
// - b2World::Dump in 2.4 writes "box2d_dump.inl" into the working folder:
//   it is never called. Phy2DSceneManager::Dump walks the world itself.
// - 2.4's b2Log prints to standard output and cannot be routed, so
//   Phy2D_SetLogCallback / Phy2D_Log stay on the engine side and the
//   library's own lines (it logs only from Dump) go where it writes them.
// - 2.4 has no rope joint: a rope is a distance joint with the local
//   anchors, its minimum length at the library's floor (b2_linearSlop), its
//   maximum at the rope's length and no spring (InitRopeDef). It never pushes
//   and stretches past its length by no more than the solver's slop.
// - A 2.2 distance joint of frequency 0 was rigid at its length; 2.4 holds a
//   joint rigid only when both limits meet, at the minimum. SetDistanceRigid
//   puts both limits at the length; a spring (frequency > 0) opens them
//   (SetDistanceSpring) so it pushes and pulls around its length.
// - 2.2 springs (distance, mouse, wheel) took a frequency and a damping
//   ratio; 2.4 takes a stiffness and a damping. The joint objects keep the
//   frequency and ratio as written and turn them into stiffness and damping
//   from the bodies' masses whenever either changes (SpringFromFrequency).
// - The 2.2 wheel spring started at 2.0 Hz and ratio 0.7; 2.4 starts with
//   none, so the factory sets the 2.2 spring.
// - 2.2's b2WheelJoint::GetJointSpeed was the wheel's angular speed; 2.4
//   names that GetJointAngularSpeed (WheelJointSpeed).
// - b2Draw::DrawPoint is pure virtual in 2.4 (2.2 had none): the debug draw
//   draws the four edges of a square there.
// - 2.4 asserts what 2.2 let pass: a joint's two bodies differ, a gear's
//   coupled joints have dynamic second bodies, a pulley ratio is not 0,
//   limits stay ordered, maximum forces and torques are not negative. The
//   factories and parameter writes check each before calling.
// - b2Joint::SetUserData is not exported either: joints are tagged through
//   GetUserData().pointer like bodies.
//
// Debian builds the library with assertions on: a value that breaks Box2D's
// contract aborts the process. The checks in this header are what the layer
// runs before handing anything to the library.
#pragma once
#include <box2d/box2d.h>

#include <cmath>
#include <cstdint>

struct Vec2;

namespace phy2d {

// Coordinates beyond this (in physics units) overflow Box2D's bounding-box
// fattening to infinity, which its tree asserts on.
constexpr float kMaxCoordinate = 1.0e9f;

inline bool Usable(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }
inline bool Usable(float a, float b) { return Usable(a) && Usable(b); }
inline bool Usable(const b2Vec2& v) { return Usable(v.x, v.y); }

// Box2D's body types are 0 static, 1 kinematic, 2 dynamic; anything else is
// no valid enum value.
inline bool ValidBodyType(int type) { return type >= b2_staticBody && type <= b2_dynamicBody; }

template <typename T>
inline T* UserPointer(b2Body* body) {
  return reinterpret_cast<T*>(body->GetUserData().pointer);
}
template <typename T>
inline void SetUserPointer(b2BodyDef& def, T* p) {
  def.userData.pointer = reinterpret_cast<uintptr_t>(p);
}
template <typename T>
inline T* UserPointer(b2Joint* joint) {
  return reinterpret_cast<T*>(joint->GetUserData().pointer);
}
template <typename T>
inline void SetUserPointer(b2Joint* joint, T* p) {
  joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(p);
}

inline bool IsActive(const b2Body* body) { return body->IsEnabled(); }
inline void SetActive(b2Body* body, bool on) { body->SetEnabled(on); }

inline void ApplyForce(b2Body* b, const b2Vec2& f, const b2Vec2& p) { b->ApplyForce(f, p, true); }
inline void ApplyForceToCenter(b2Body* b, const b2Vec2& f) { b->ApplyForceToCenter(f, true); }
inline void ApplyTorque(b2Body* b, float t) { b->ApplyTorque(t, true); }
inline void ApplyLinearImpulse(b2Body* b, const b2Vec2& i, const b2Vec2& p) { b->ApplyLinearImpulse(i, p, true); }
inline void ApplyAngularImpulse(b2Body* b, float i) { b->ApplyAngularImpulse(i, true); }

inline void SetEdge(b2EdgeShape* edge, const b2Vec2& a, const b2Vec2& b) { edge->SetTwoSided(a, b); }

inline void DrawDebugData(b2World* world) { world->DebugDraw(); }

inline void SpringFromFrequency(float hertz, float ratio, const b2Body* a, const b2Body* b, float* stiffness,
                                float* damping) {
  b2LinearStiffness(*stiffness, *damping, hertz, ratio, a, b);
}

// Both limits at the length: 2.4's rigid distance joint.
inline void SetDistanceRigid(b2DistanceJoint* joint, float length) {
  joint->SetMinLength(0.0f);  // clamped to the floor, so the maximum can drop below the old minimum
  joint->SetMaxLength(length);
  joint->SetMinLength(length);
}

// No limits: a spring around the joint's length.
inline void SetDistanceSpring(b2DistanceJoint* joint) {
  joint->SetMaxLength(b2_maxFloat);
  joint->SetMinLength(0.0f);
}

inline void InitRopeDef(b2DistanceJointDef* def, b2Body* a, b2Body* b, const b2Vec2& local_a, const b2Vec2& local_b,
                        float max_length) {
  def->bodyA = a;
  def->bodyB = b;
  def->localAnchorA = local_a;
  def->localAnchorB = local_b;
  def->length = max_length;
  def->minLength = 0.0f;  // the library raises it to its floor
  def->maxLength = max_length;
  def->stiffness = 0.0f;
  def->damping = 0.0f;
}

inline float WheelJointSpeed(const b2WheelJoint* joint) { return joint->GetJointAngularSpeed(); }

// Whether b2PolygonShape::Set accepts these points without asserting. The
// library welds points closer than half the linear slop, wraps the rest in a
// hull, and asserts on fewer than 3 or more than 8 input points, on fewer
// than 3 hull points, on a hull edge of (near) zero length and on a hull
// whose area is not above epsilon. This repeats those steps in the library's
// own order and float arithmetic.
bool PolygonAccepted(const b2Vec2* points, int count);

// Whether a solid shape may join a body without breaking Box2D's mass
// computation. The library sums each fixture's inertia about the body origin
// in floats and then subtracts mass × distance² to centre it, asserting that
// the rest is positive: a shape that is small for its distance from the origin
// loses its own inertia to rounding (a circle of radius 0.1 a thousand units
// out already aborts). Its inertia about its own centroid must stand well
// clear of float precision next to mass × distance².
bool MassAccepted(const b2Shape& shape);

// Whether an edge between the two points is long enough to collide reliably.
inline bool EdgeAccepted(const b2Vec2& a, const b2Vec2& b) {
  return Usable(a) && Usable(b) && b2DistanceSquared(a, b) >= b2_linearSlop * b2_linearSlop;
}

}  // namespace phy2d
