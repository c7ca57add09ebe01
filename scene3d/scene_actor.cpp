#include "scene3d/scene_actor.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/log.h"
#include "render/render.h"
#include "scene3d/camera.h"
#include "scene3d/kin_manager.h"
#include "scene3d/phy3d.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/route_planner.h"
#include "scene3d/scene.h"
#include "scene3d/scene_host.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_body.h"

namespace {

// The scene's unit scale has no setting of its own in this engine.
constexpr float kUnitScale = 1.0f;

QEN_String DummyName(const QEN_MeshDummy* dummy) { return dummy ? dummy->name : QEN_String(); }

void AddObjectArgument(QEN_ScriptContext* context, QEN_ScriptList* list, QEN_SceneObj* object) {
  if (object)
    context->AddPointerArgument(list, object->GetScriptContext(), object->GetHandle(), true);
  else
    context->AddPointerArgument(list, nullptr, 0, true);
}

}  // namespace

float SceneActorEase(float current, float target, float k) {
  if (std::fabs(target - current) <= 0.01f) return target;
  const float next = current + (target - current) * k;
  if ((target > current && next > target) || (target < current && next < target)) return target;
  return next;
}

SceneActor::SceneActor(QEN_Scene* scene) : QEN_SceneObj(scene) {
  AddTypeBits(kSceneActorTypeMask);
  SetCollide(true);
  SetVisible(true);
  collide_flags_ = -1;
}

SceneActor::~SceneActor() {
  if (route_) {
    if (scene_)
      scene_->GetRoutePlanner().DeleteRoute(route_);
    else
      RoutePlanner::FreeRoute(route_);
    route_ = nullptr;
  }
  ClearHiddenObjects();
}

void SceneActor::Move() {
  QEN_SceneObj::Move();
  UpdateSound3DPositions();
}

void SceneActor::Draw() {
  QEN_Actor::Draw();
  // The debug label needs the game's debug font, which this engine's scene
  // does not reach; the text is there for the game to print.
}

void SceneActor::OnMove() {
  if (Render* render = GetRender()) last_move_frame_ = render->GetFrameCount();
  if (auto_hide_) UpdateAutoHide();
  UpdatePhysics(GetFrameTime());
}

void SceneActor::UpdateWorldMatrix(bool recursive) {
  if (use_angles_) Quaternion::FromEulerAngles(angles_.x, angles_.y, angles_.z, &rotation_);
  QEN_SceneObj::UpdateWorldMatrix(recursive);
}

// --- Script events

void SceneActor::OnHit(QEN_SceneObj* other, float force, const Vec3& point, QEN_MeshDummy* dummy) {
  QEN_ScriptContext* context = GetScriptContext();
  if (!context) return;
  QEN_ScriptList arguments;
  AddObjectArgument(context, &arguments, other);
  context->AddFloatArgument(&arguments, point.x, true);
  context->AddFloatArgument(&arguments, point.y, true);
  context->AddFloatArgument(&arguments, point.z, true);
  context->AddFloatArgument(&arguments, force, true);
  context->AddStringArgument(&arguments, DummyName(dummy), true);
  context->CallFunctionByName(QEN_String("Hit"), &arguments, nullptr, nullptr);
}

namespace {

void CallCollision(QEN_SceneObj* self, const char* name, QEN_SceneObj* other, const Vec3& point, QEN_MeshDummy* dummy,
                   QEN_MeshDummy* other_dummy) {
  QEN_ScriptContext* context = self->GetScriptContext();
  if (!context) return;
  QEN_ScriptList arguments;
  AddObjectArgument(context, &arguments, other);
  context->AddFloatArgument(&arguments, point.x, true);
  context->AddFloatArgument(&arguments, point.y, true);
  context->AddFloatArgument(&arguments, point.z, true);
  context->AddStringArgument(&arguments, DummyName(dummy), true);
  context->AddStringArgument(&arguments, DummyName(other_dummy), true);
  context->CallFunctionByName(QEN_String(name), &arguments, nullptr, nullptr);
}

}  // namespace

void SceneActor::OnSceneCollision(QEN_SceneObj* other, const Vec3& point, QEN_MeshDummy* dummy,
                                  QEN_MeshDummy* other_dummy) {
  CallCollision(this, "SceneCollision", other, point, dummy, other_dummy);
}

void SceneActor::OnActorCollision(QEN_SceneObj* other, const Vec3& point, QEN_MeshDummy* dummy,
                                  QEN_MeshDummy* other_dummy) {
  CallCollision(this, "ActorCollision", other, point, dummy, other_dummy);
}

void SceneActor::OnFloorCollision(QEN_SceneObj* floor_object) {
  QEN_ScriptContext* context = GetScriptContext();
  if (!context || !floor_object) return;
  QEN_ScriptList arguments;
  AddObjectArgument(context, &arguments, floor_object);
  context->AddFloatArgument(&arguments, floor_object_position_.x, true);
  context->AddFloatArgument(&arguments, floor_object_position_.y, true);
  context->AddFloatArgument(&arguments, floor_object_position_.z, true);
  context->CallFunctionByName(QEN_String("ActorFloorCollision"), &arguments, nullptr, nullptr);
}

// --- Physics step

float SceneActor::GravityFactor() const {
  const Scene* scene = dynamic_cast<const Scene*>(scene_);
  return scene ? scene->gravity_factor_ : Scene::kDefaultGravityFactor;
}

float SceneActor::FloorSearch() const {
  const Scene* scene = dynamic_cast<const Scene*>(scene_);
  return scene ? scene->floor_heps_ : Scene::kDefaultFloorHeps;
}

bool SceneActor::FindFloor(Vec3* point, Vec3* normal, bool objects) {
  const float h = FloorSearch();
  if (objects && scene_->GetFloorZ(position_, h, point, normal, false, true, false)) return true;
  return scene_->GetFloorZ(position_, h, point, normal, true, false, false);
}

void SceneActor::UpdatePhysics(float dt) {
  if (!scene_) return;
  Vec3 point, normal(0, 0, 1);
  if (!gravity_) {
    falling_ = 1;
    floor_distance_ = 0.0f;
    if (!z_mirror_) return;
    if (!FindFloor(&point, &normal, false)) return;
    floor_id_ = scene_->hit_.floor_id;
    floor_height_ = point.z;
    SetFloorPlane((floor_id_ >> 24) & 1, floor_height_);
    return;
  }
  const bool collide = GetCollide();
  SetCollide(false);
  if (!FindFloor(&point, &normal, true)) {
    point = Vec3(position_.x, position_.y, floor_height_);
    normal = Vec3(0, 0, 1);
    scene_->hit_.object = nullptr;
  }
  SetCollide(collide);
  floor_height_ = point.z;
  floor_found_ = 1;

  if (floor_tilt_) {
    const float k = dt * 0.25f;
    const float c = std::cos(angles_.z);
    angles_.x = SceneActorEase(angles_.x, -(c * normal.x), k);
    angles_.y = SceneActorEase(angles_.y, c * normal.y, k);
  }
  floor_distance_ = position_.z - floor_height_;

  QEN_SceneObj* below = scene_->hit_.object;
  if (below && scene_->HasObject(below)) {
    if (below == floor_object_ && std::fabs(floor_distance_) <= 10.0f / kUnitScale && floor_height_ <= position_.z) {
      floor_object_position_.SubAssign(below->GetPosition());
      OnFloorCollision(below);
      position_.z = floor_height_;
    }
    floor_object_ = below;
    floor_object_position_ = below->GetPosition();
  } else {
    floor_object_position_ = Vec3(0, 0, 0);
    floor_object_ = nullptr;
  }
  floor_id_ = scene_->hit_.floor_id;

  const float g = GravityFactor();
  if (std::fabs(position_.z - floor_height_) < g || position_.z <= floor_height_) {
    position_.z = floor_height_;
    fall_speed_ = 0.0f;
    falling_ = 0;
  } else {
    fall_speed_ = std::min(fall_speed_ + g * dt, g * kMaxFallFactor);
    position_.z = std::max(position_.z - fall_speed_ * dt, floor_height_);
    falling_ = 1;
  }
  SetFloorPlane((floor_id_ >> 24) & 1, floor_height_);
}

// --- Speed step

namespace {

bool CheckCollisions(SceneActor* actor, QEN_Scene* scene) {
  SceneHost* host = scene ? scene->GetHost() : nullptr;
  if (!host) {
    actor->last_hit_ = nullptr;
    return false;
  }
  return host->CheckActorCollisions(actor, &actor->last_hit_);
}

}  // namespace

bool SceneActor::UpdateSpeed() {
  const float dt = GetFrameTime();
  if (speed_.x > 0) {
    position_.x += direction_.x * speed_.x * dt;
    speed_.x = std::max(0.0f, speed_.x - dt * mass_);
  }
  if (speed_.y > 0) {
    position_.y += direction_.y * speed_.y * dt;
    speed_.y = std::max(0.0f, speed_.y - dt * mass_);
  }
  if (!GetCollide()) return false;
  CheckCollisions(this, scene_);
  if (!last_hit_) return false;
  direction_.x = -direction_.x;
  direction_.y = -direction_.y;
  if (last_hit_->class_id_ == kSceneActorClassId) {
    const auto* other = dynamic_cast<const SceneActor*>(last_hit_);
    const float push = ((other ? other->mass_ : 0.0f) + mass_) * 0.5f;
    speed_.x += push;
    speed_.y += push;
  }
  for (int i = 0; i < kMaxPushes && last_hit_; ++i) {
    --bounds_stamp_;
    position_.x += direction_.x;
    position_.y += direction_.y;
    UpdateWorldMatrix(false);
    CheckCollisions(this, scene_);
  }
  return last_hit_ != nullptr;
}

// --- Auto-hide

void SceneActor::UpdateAutoHide() {
  if (!scene_) return;
  const bool collide = GetCollide();
  SetCollide(false);
  std::vector<QEN_SceneObj*> switched;
  if (QEN_Camera* camera = scene_->GetFrameCamera()) {
    const Vec3 from(position_.x, position_.y, position_.z + 50.0f * kUnitScale);
    // Each pass switches one object off, so the walk ends; the cap keeps a
    // hit without an object from looping for ever.
    for (int i = 0; i < kMaxHideHits; ++i) {
      Vec3 out;
      if (!scene_->SegmentQuery(from, camera->eye, &out, true, true, true)) break;
      QEN_SceneObj* hit = scene_->hit_.object;
      if (!hit) break;
      if (hit->class_id_ == 0 && hit->floor_ == 0) {
        auto it =
            std::find_if(hidden_.begin(), hidden_.end(), [hit](const SceneHideRecord& r) { return r.object == hit; });
        if (it != hidden_.end())
          it->state = -1;
        else
          hidden_.push_back(SceneHideRecord{hit, -1, 255.0f});
        hit->drawLayer = static_cast<uint8_t>(drawLayer + 1);
      }
      hit->SetCollide(false);
      switched.push_back(hit);
    }
  }
  SetCollide(collide);
  for (QEN_SceneObj* object : switched) object->SetCollide(true);

  const float step = GetFrameTime() * 16.0f;
  for (size_t i = hidden_.size(); i-- > 0;) {
    SceneHideRecord& r = hidden_[i];
    r.object->SetCollide(true);
    if (r.state == -1) {
      r.alpha -= step;
      if (r.alpha <= 128.0f) {
        r.alpha = 128.0f;
        r.state = 1;
        continue;  // it keeps the transparency it had
      }
    } else {
      r.alpha += step;
      if (r.alpha >= 255.0f) {
        r.object->drawLayer = drawLayer;
        r.object->SetFXTransparency(false, 255);
        hidden_.erase(hidden_.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
    }
    r.object->SetFXTransparency(true, static_cast<uint8_t>(static_cast<int32_t>(r.alpha)));
  }
}

void SceneActor::ClearHiddenObjects() { hidden_.clear(); }

// --- Debug label

QEN_String SceneActor::DebugLabel() {
  QEN_String text;
  if (!IsInView()) return text;
  QEN_ScriptContext* context = GetScriptContext();
  QEN_ScriptObjectState* state = context ? context->GetCurrentState() : nullptr;
  if (!state) {
    text.Format("%s", name_.CStr());
  } else if (!kin_manager_) {
    text.Format("%s [ST:%s]", name_.CStr(), state->GetName().CStr());
  } else {
    KinEntry* shown = kin_manager_->GetBlendTarget() ? kin_manager_->GetBlendTarget() : kin_manager_->GetCurrent();
    KinEntry* current = kin_manager_->GetCurrent();
    text.Format("%s [ST:%s] [KIN:%d/%2.2f/%d]", name_.CStr(), state->GetName().CStr(),
                shown ? static_cast<int>(shown->index) : -1, current ? static_cast<double>(current->frame) : 0.0,
                shown ? static_cast<int>(shown->mode) : -1);
  }
  return text;
}

void SceneActor::DrawDebugLabel(Render* render) {
  // Printing needs the game's debug font; the label's text is DebugLabel.
}

// --- Physics actor

ScenePhyActor::ScenePhyActor(QEN_Scene* scene) : SceneActor(scene) {
  AddTypeBits(kScenePhyActorTypeMask);
  // The pose comes from the body (or stays as placed): the angles must not
  // rebuild the rotation.
  use_angles_ = 0;
}

ScenePhyActor::~ScenePhyActor() {
  Scene* scene = dynamic_cast<Scene*>(scene_);
  ReleaseBody(scene ? scene->GetPhysicsWorld() : nullptr);
}

void ScenePhyActor::ReleaseBody(Phy3DWorld* physics_world) {
  if (!physics_) return;
  if (physics_world) physics_world->RemoveActor(physics_);
  delete physics_;
  physics_ = nullptr;
}

void ScenePhyActor::InitBody() {
  Scene* scene = dynamic_cast<Scene*>(scene_);
  Phy3DWorld* physics_world = scene ? scene->GetPhysicsWorld() : nullptr;
  ReleaseBody(physics_world);
  if (!physics_world) return;
  const Vec3 size(box_[7].x - box_[0].x, box_[7].y - box_[0].y, box_[7].z - box_[0].z);
  physics_ = physics_world->CreateBoxActor(size);
  // No body is the normal case here: the object keeps its own pose.
  if (physics_) physics_->SetTransform(world);
}

void ScenePhyActor::Move() {
  // Without a body there is no transform to take: the pose stays.
  if (physics_) {
    physics_->GetTransform(&world);
    rotation_.FromMatrix(world);
    position_ = Vec3(world.m[3][0], world.m[3][1], world.m[3][2]);
  }
  QEN_SceneObj::Move();
  UpdateSound3DPositions();
}
