// The collision check of a scene actor against the objects around it: the
// actor's dummy volumes, and those of its children, against the volumes of
// each collidable neighbour and its children. Every contact goes to the
// reporting object's collision operation; the last object reported is the hit.
#include <algorithm>
#include <vector>

#include "app/scene/game_scene_objects.h"
#include "foundation/maths/bounding_box.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_obj.h"

namespace {

bool Collidable(QEN_SceneObj* object) { return object->GetCollide(); }

size_t VolumeCount(const QEN_SceneObj* object) {
  return std::min(object->dummy_boxes_.size(), object->dummy_pointers_.size());
}

// Bounds brought up to date; false when the object has no volume to test.
bool HasVolumes(QEN_SceneObj* object) {
  object->UpdateWorldBounds(false);
  return VolumeCount(object) != 0;
}
}  // namespace

struct ActorCollisionPass {
  GameSceneObjects& game;
  QEN_Scene& scene;

  int32_t SceneMask() const { return scene.floor_query_mask_; }

  void Report(QEN_SceneObj* a, QEN_SceneObj* b, const Vec3& contact, QEN_MeshDummy* volume_a, QEN_MeshDummy* volume_b) {
    if (b->class_id_ != 0)
      a->OnActorCollision(b, contact, volume_a, volume_b);
    else
      a->OnSceneCollision(b, scene.hit_.point, volume_a, volume_b);
    game.last_hit_ = b;
  }

  // b's volumes whose mask meets the scene's against the fixed box.
  void VolumesAgainst(QEN_SceneObj* a, QEN_MeshDummy* volume, const BoundingBox& box, QEN_SceneObj* b) {
    for (size_t j = 0; j < VolumeCount(b); ++j) {
      QEN_MeshDummy* descriptor = b->dummy_pointers_[j];
      if (!descriptor || !(descriptor->collision & SceneMask())) continue;
      Vec3 contact, normal;
      if (BoundingBox::Collide(b->dummy_boxes_[j], box, &contact, &normal)) Report(a, b, contact, volume, descriptor);
    }
  }

  void CollideVolume(QEN_SceneObj* a, QEN_MeshDummy* volume, const BoundingBox& box, QEN_SceneObj* b) {
    if (!Collidable(b) || !HasVolumes(b) || !BoundingBox::Intersects(b->world_box_, box)) return;
    VolumesAgainst(a, volume, box, b);
    CriticalSectionLock guard(b->children_lock_);
    for (QEN_SceneObj* c : GameSceneObjects::ChildObjectsOf(b)) CollideVolume(a, volume, box, c);
  }

  // x stands for the candidate, y for a descendant of the actor.
  void CollidePair(QEN_SceneObj* x, QEN_SceneObj* y) {
    if (!Collidable(y) || !HasVolumes(y) || y->parent_ == x) return;
    for (QEN_SceneObj* c : GameSceneObjects::ChildObjectsOf(x)) CollidePair(y, c);
    for (size_t i = 0; i < VolumeCount(x); ++i) {
      QEN_MeshDummy* descriptor = x->dummy_pointers_[i];
      if (!descriptor || !(descriptor->collision & y->collide_flags_)) continue;
      if (!Collidable(y) || !HasVolumes(y)) continue;
      const BoundingBox box = x->dummy_boxes_[i];
      if (!BoundingBox::Intersects(y->world_box_, box)) continue;
      VolumesAgainst(x, descriptor, box, y);
      CriticalSectionLock guard(y->children_lock_);
      for (QEN_SceneObj* c : GameSceneObjects::ChildObjectsOf(y)) CollideVolume(x, descriptor, box, c);
    }
  }
};

bool GameSceneObjects::CheckActorCollisions(QEN_SceneObj* actor, QEN_SceneObj** last_collision) {
  if (!actor || !actor->GetCollide()) return false;
  QEN_Scene* scene = actor->GetScene();
  last_hit_ = nullptr;
  if (scene) {
    // The check filters by the actor's groups; the scene's other queries
    // keep the mask they had.
    const int32_t saved_mask = scene->floor_query_mask_;
    scene->floor_query_mask_ = actor->collide_flags_;
    actor->UpdateWorldBounds(false);
    if (VolumeCount(actor)) {
      std::vector<QEN_SceneObj*> candidates;
      scene->GetObjectsInRadius(actor->world_box_.centre, actor->world_box_.radius, &candidates, true, true, Collidable,
                                -1);
      ActorCollisionPass pass{*this, *scene};
      for (QEN_SceneObj* p : candidates) {
        if (p == actor || !Collidable(p) || !HasVolumes(p) || p->parent_ == actor) continue;
        for (QEN_SceneObj* c : GameSceneObjects::ChildObjectsOf(actor)) pass.CollidePair(p, c);
        for (size_t i = 0; i < VolumeCount(actor); ++i) {
          QEN_MeshDummy* descriptor = actor->dummy_pointers_[i];
          if (descriptor && (descriptor->collision & p->collide_flags_))
            pass.CollideVolume(actor, descriptor, BoundingBox(actor->dummy_boxes_[i]), p);
        }
      }
    }
    scene->floor_query_mask_ = saved_mask;
  }
  if (last_collision) *last_collision = last_hit_;
  return last_hit_ != nullptr;
}
