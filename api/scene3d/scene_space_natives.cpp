// Scene natives over the scene's space: floor ids, the floor tolerance and
// gravity, the cell-collision grid, the global transform (read back at once,
// applied to the objects at the next update), depth fading and one
// swept-ellipsoid collision response computed for a script.
#include <cmath>
#include <vector>

#include "api/scene3d/scene_native_rows.h"
#include "api/scene3d/scene_native_support.h"
#include "scene3d/collision_response.h"
#include "script/runtime/script_list_helpers.h"

using namespace scene_natives;
using native_args::Float;
using native_args::Int;
using native_args::Point;

namespace {

// The collision response slides on what can be seen and touched.
bool VisibleAndColliding(QEN_SceneObj* object) { return object->GetVisible() && object->GetCollide(); }

bool Finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

Quaternion AxisAngle(Args* a) {
  Quaternion q;
  q.FromAxisAngle(Float(a, 1), Float(a, 2), Float(a, 3), Float(a, 4));
  return q;
}

}  // namespace

// Nothing is masked: a second byte of 256 or more spills into the flags.
Result Scene_MakeFloorID(Args* a, Context* c) {
  return native_args::ReturnInt(c, Scene::MakeFloorID(Int(a, 1), Int(a, 2), Int(a, 3)));
}

Result Scene_SetFloorHeps(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->floor_heps_ = Float(a, 1);
  return NoResult();
}

Result Scene_SetGravityFactor(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->gravity_factor_ = Float(a, 1);
  return NoResult();
}

Result Scene_GetCellCollisionSize(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  QEN_ScriptList* list;
  Result r = native_args::ReturnList(c, &list);
  ScriptList_AddInt(s ? s->GetCellColumns() : 0, list, c);
  ScriptList_AddInt(s ? s->GetCellRows() : 0, list, c);
  return r;
}

// The fourth argument is read by old scripts' habit and means nothing.
Result Scene_GetCellCollisionByIndex(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnBool(c, s && s->GetCellCollision(Int(a, 1), Int(a, 2)));
}

// A point with no place (NaN, infinity) lies in no cell, not the border's.
Result Scene_GetCellCollision(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  const Vec3 p = Point(a, 1);
  return native_args::ReturnBool(c, s && Finite(p) && s->GetCellCollisionAt(p));
}

Result Scene_SetCellCollision(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  const Vec3 p = Point(a, 1);
  if (s && Finite(p)) s->SetCellCollisionAt(p, scene_natives::Bool(a, 4) ? 1 : 0);
  return NoResult();
}

Result Scene_SetGlobalPosition(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) {
    s->global_position_ = Point(a, 1);
    s->global_dirty_ = 1;
  }
  return NoResult();
}

Result Scene_GetGlobalPosition(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnVec3(c, s ? s->global_position_ : Vec3(0, 0, 0));
}

Result Scene_SetGlobalScale(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) {
    s->global_scale_ = Point(a, 1);
    s->global_dirty_ = 1;
  }
  return NoResult();
}

Result Scene_GetGlobalScale(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  return native_args::ReturnVec3(c, s ? s->global_scale_ : Vec3(0, 0, 0));
}

Result Scene_SetGlobalRotation(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) {
    s->global_rotation_ = AxisAngle(a);
    s->global_dirty_ = 1;
  }
  return NoResult();
}

Result Scene_GetGlobalRotation(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  const Quaternion q = s ? s->global_rotation_ : Quaternion();
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) ScriptList_SetValueFloat4(q.x, q.y, q.z, q.w, v, c);
  return v;
}

// The new turn comes first: it is applied after the present rotation.
Result Scene_ApplyGlobalRotation(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) {
    Quaternion turned;
    AxisAngle(a).Multiply(&turned, s->global_rotation_);
    s->global_rotation_ = turned;
    s->global_dirty_ = 1;
  }
  return NoResult();
}

// Static objects and the floor follow now instead of at the next update.
Result Scene_UpdateGlobalTransform(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->UpdateGlobalTransform();
  return NoResult();
}

Result Scene_ApplyFXDepthFading(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->SetFadeRange(Float(a, 1), -1);
  return NoResult();
}

Result Scene_ApplyFloorToCollisionMap(Args* a, Context* c) {
  if (Scene* s = SceneAt(a, 0, c)) s->ApplyFloorToCollisionMap(Int(a, 1));
  return NoResult();
}

// The scene reads the value by the kind of the property; a read-only or
// unknown id changes nothing.
Result Scene_SetProperty(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  QEN_ScriptValue* value = native_args::Value(a, 2);
  if (s && value) s->SetProperty(native_args::UInt(a, 1), *value);
  return NoResult();
}

// An id without a property leaves the fresh value unset.
Result Scene_GetProperty(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (s && v) s->GetProperty(native_args::UInt(a, 1), v);
  return v;
}

// The floor faces of the start cell and the static, visible, colliding
// objects around the whole move; the velocity pass, then gravity's.
Result Scene_GetCollisionResponse(Args* a, Context* c) {
  Scene* s = SceneAt(a, 0, c);
  const Vec3 p = Point(a, 1), v = Point(a, 4), radii = Point(a, 7);
  CollisionResponse response;
  Vec3 moved = p;
  if (s) {
    std::vector<const Vec3*> triangles;
    if (std::vector<FloorFace*>* faces = s->GetCellFloorFacesAt(p))
      for (const FloorFace* face : *faces) triangles.insert(triangles.end(), {face->p0, face->p1, face->p2});
    std::vector<QEN_SceneObj*> objects;
    s->GetObjectsInRadius(p, (radii.Length() + v.Length()) * 5.0f, &objects, true, false, VisibleAndColliding, 0);
    response.velocity_scale = 1.0f;
    moved = response.Collide(p, v, Vec3(0, 0, -s->gravity_factor_), radii, &objects, &triangles);
  }
  QEN_ScriptList* list;
  Result r = native_args::ReturnList(c, &list);
  for (const Vec3& item : {moved, response.remaining_velocity}) {
    ScriptList_AddFloat(item.x, list, c);
    ScriptList_AddFloat(item.y, list, c);
    ScriptList_AddFloat(item.z, list, c);
  }
  ScriptList_AddBool(response.found != 0, list, c);
  const Vec3& n = response.sliding_normal;
  for (float f : {n.x, n.y, n.z}) ScriptList_AddFloat(f, list, c);
  return r;
}
