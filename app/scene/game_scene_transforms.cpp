// Scene-object back ends that place objects: copying another object's pose
// (its world pose when it hangs on a parent), taking a dummy's pose, the own
// view matrix of objects drawn in camera space, distances and dummy points.
#include <cmath>

#include "app/scene/game_scene_objects.h"
#include "foundation/maths/quaternion.h"
#include "scene3d/camera.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"

namespace {

Vec3 TranslationOf(const Matrix& m) { return Vec3(m.m[3][0], m.m[3][1], m.m[3][2]); }

Matrix Product(const Matrix& a, const Matrix& b) {
  Matrix out;
  Matrix::Multiply(&out, a, b);
  return out;
}

// An actor keeps the zero quaternion for "not turned" (its matrix build
// reads it as the identity); a product must read it the same way.
Quaternion Orientation(const Quaternion& q) {
  if (q.x == 0 && q.y == 0 && q.z == 0 && q.w == 0) return Quaternion(1, 0, 0, 0);
  return q;
}

Quaternion Times(const Quaternion& a, const Quaternion& b) {
  Quaternion out;
  Orientation(a).Multiply(&out, Orientation(b));
  return out;
}

Vec3 Scaled(const Vec3& a, const Vec3& b) { return Vec3(a.x * b.x, a.y * b.y, a.z * b.z); }

void Place(QEN_SceneObj* object, const Vec3& position, const Quaternion& rotation, const Vec3& scale) {
  object->SetPosition(position);
  object->rotation_ = rotation;
  object->scale_ = scale;
}

void RefreshDynamic(QEN_SceneObj* object) {
  if (object->dynamic_entry_ && object->GetScene()) object->GetScene()->UpdateDynamic(object->dynamic_entry_);
}

Vec3 WorldPosition(QEN_SceneObj* object) { return TranslationOf(object->world); }

}  // namespace

void GameSceneObjects::CopyTransform(QEN_SceneObj* object, QEN_SceneObj* source) {
  if (!object || !source) return;
  if (source->parent_) {
    Quaternion rotation(1, 0, 0, 0);
    Vec3 scale(1, 1, 1);
    for (QEN_Actor* a = source; a; a = a->parent_) {
      rotation = Times(a->rotation_, rotation);
      scale = Scaled(scale, a->scale_);
    }
    Place(object, TranslationOf(source->world), rotation, scale);
  } else {
    Place(object, source->GetPosition(), source->rotation_, source->scale_);
  }
  object->UpdateWorldMatrix(false);
  RefreshDynamic(object);
}

void GameSceneObjects::CopyDummyPose(QEN_SceneObj* object, QEN_SceneObj* source, int32_t index) {
  if (!object || !source) return;
  QEN_Mesh* mesh = source->GetCurrentLodMesh();
  if (!mesh) return;
  const QEN_MeshDummy* dummy = index >= 0 ? mesh->GetDummy(index) : nullptr;
  Vec3 position = source->GetPosition(), scale = source->scale_;
  Quaternion rotation = source->rotation_;
  if (dummy && dummy->bone < 0) {
    position = TranslationOf(Product(dummy->matrix, source->world));
    rotation = Times(dummy->rotation, source->rotation_);
    scale = Scaled(source->scale_, dummy->scale);
  } else if (dummy) {
    Matrix bone = Matrix::Identity();
    if (source->bone_matrices_ && static_cast<uint32_t>(dummy->bone) < source->bone_count_)
      bone = source->bone_matrices_[dummy->bone];
    position = TranslationOf(Product(Product(dummy->matrix, bone), source->world));
    Vec3 key_position, key_scale(1, 1, 1);
    Quaternion key_rotation(1, 0, 0, 0);
    const QEN_Kinematic* kinematic = source->GetKinematic();
    if (kinematic && static_cast<uint32_t>(dummy->bone) < kinematic->bones.size())
      kinematic->InterpolateKey(static_cast<uint32_t>(dummy->bone), source->GetKinFrame(), &key_position, &key_rotation,
                                &key_scale);
    rotation = Times(Times(dummy->rotation, key_rotation), source->rotation_);
    scale = Scaled(Scaled(dummy->scale, key_scale), source->scale_);
  }
  Place(object, position, rotation, scale);
  object->UpdateWorldMatrix(false);
  object->UpdateWorldBounds(true);
  RefreshDynamic(object);
}

void GameSceneObjects::SetObjectViewMatrix(QEN_SceneObj* object, const Vec3& eye, const Vec3& target, const Vec3& up) {
  if (!object) return;
  if (eye.x == target.x && eye.y == target.y && eye.z == target.z) {
    // Atomic like every flag write: the loader thread clears its own bit.
    __atomic_fetch_and(&object->flags, ~static_cast<uint32_t>(ACTOR_OWNVIEW), __ATOMIC_ACQ_REL);
    return;
  }
  __atomic_fetch_or(&object->flags, static_cast<uint32_t>(ACTOR_OWNVIEW), __ATOMIC_ACQ_REL);
  Matrix::SetLookAt(eye, target, up, &object->view, false);
}

float GameSceneObjects::ObjectDistance(QEN_SceneObj* object, QEN_SceneObj* other) {
  return std::sqrt(ObjectDistance2(object, other));
}

float GameSceneObjects::ObjectDistance2(QEN_SceneObj* object, QEN_SceneObj* other) {
  if (!object || !other) return 0.0f;
  const Vec3 a = WorldPosition(object), b = WorldPosition(other);
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

float GameSceneObjects::ObjectDistanceXY(QEN_SceneObj* object, QEN_SceneObj* other) {
  if (!object || !other) return 0.0f;
  const Vec3 a = WorldPosition(object), b = WorldPosition(other);
  return std::hypot(a.x - b.x, a.y - b.y);
}

void GameSceneObjects::GetDummyMatrix(Matrix* out, QEN_SceneObj* object, const QEN_MeshDummy* dummy) {
  if (!out) return;
  if (!object) {
    *out = Matrix::Identity();
    return;
  }
  object->GetDummyMatrix(out, dummy);
}

void GameSceneObjects::GetDummyPosition(Vec3* out, QEN_SceneObj* object, const QEN_MeshDummy* dummy) {
  if (!out) return;
  *out = Vec3(0, 0, 0);
  if (!object) return;
  Matrix m;
  object->GetDummyMatrix(&m, dummy);
  Vec3 point = TranslationOf(m);
  QEN_Camera* camera = object->GetScene() ? object->GetScene()->GetFrameCamera() : nullptr;
  if ((object->flags & ACTOR_OWNVIEW) && camera) {
    // From the object's own camera space into the scene camera's world.
    Matrix inverse_view;
    Matrix::Inverse(&inverse_view, camera->GetViewMatrix());
    Vec3 moved;
    Product(object->view, inverse_view).TransformPoint(&moved, point);
    point = moved;
  }
  *out = point;
}
