#include "sprites2d/phy2d_scene_manager.h"

#include <unordered_map>

#include "sprites2d/phy2d_box2d.h"
#include "sprites2d/phy2d_log.h"

Phy2DSceneManager::Phy2DSceneManager() {
  // The hook goes live when the sprite side installs its callback.
  Phy2D_SetLogCallback(nullptr);
  auto scene = std::make_unique<Phy2DScene>();
  if (scene->Init("MainScene", 0, 10, 1)) {
    scene->SetManager(this);
    main_scene_ = scene.get();
    scenes_[0] = std::move(scene);
    scene_count_ = 1;
  }
}

Phy2DSceneManager::~Phy2DSceneManager() {
  for (int i = 0; i < scene_count_; ++i) scenes_[static_cast<size_t>(i)].reset();
  scene_count_ = 0;
  main_scene_ = nullptr;
  debug_draw_.reset();
}

void Phy2DSceneManager::SetDebugDraw(Phy2DLineCallback callback) {
  auto draw = std::make_unique<Phy2DDebugDraw>();
  draw->SetLineCallback(callback);
  if (main_scene_ != nullptr) draw->SetPhysicsScale(main_scene_->Scale());
  const Phy2DSettings& s = settings_;
  uint32_t flags = 0;
  if (s.draw_shapes) flags |= b2Draw::e_shapeBit;
  if (s.draw_joints) flags |= b2Draw::e_jointBit;
  if (s.draw_aabbs) flags |= b2Draw::e_aabbBit;
  if (s.draw_pairs) flags |= b2Draw::e_pairBit;
  if (s.draw_centers_of_mass) flags |= b2Draw::e_centerOfMassBit;
  draw->SetFlags(flags);
  // The world must never hold the old one once it is gone.
  if (main_scene_ != nullptr && main_scene_->World() != nullptr) main_scene_->World()->SetDebugDraw(draw.get());
  debug_draw_ = std::move(draw);
}

void Phy2DSceneManager::DrawDebugData() {
  if (debug_draw_ == nullptr || main_scene_ == nullptr) return;
  b2World* world = main_scene_->World();
  if (world == nullptr || world->IsLocked()) return;
  phy2d::DrawDebugData(world);
}

Phy2DScene* Phy2DSceneManager::GetScene(int index) const {
  if (index < 0 || index >= scene_count_) return nullptr;
  return scenes_[static_cast<size_t>(index)].get();
}

float Phy2DSceneManager::TimeStep(float frame_time) const {
  switch (step_mode_) {
    case kStepByFrameTime: return frame_time / step_divider_;
    case kStepByDivider: return step_divider_;
    default: return fixed_step_;
  }
}

void Phy2DSceneManager::Step(float frame_time) {
  if (stop_) return;
  ++step_counter_;
  const float dt = TimeStep(frame_time);
  for (int i = 0; i < scene_count_; ++i) scenes_[static_cast<size_t>(i)]->Step(dt, frame_time);
}

Phy2DScene* Phy2DSceneManager::AddScene(const char* name) {
  if (scene_count_ >= kMaxScenes) return nullptr;
  auto scene = std::make_unique<Phy2DScene>();
  if (!scene->Init(name, 0, 10, 1)) return nullptr;
  scene->SetManager(this);
  Phy2DScene* added = scene.get();
  scenes_[static_cast<size_t>(scene_count_++)] = std::move(scene);
  return added;
}

void Phy2DSceneManager::RemoveScene(Phy2DScene* scene) {
  if (scene == nullptr) return;
  std::unique_ptr<Phy2DScene> owned;
  for (int i = 0; i < scene_count_; ++i) {
    if (scenes_[static_cast<size_t>(i)].get() != scene) continue;
    owned = std::move(scenes_[static_cast<size_t>(i)]);
    for (int j = i + 1; j < scene_count_; ++j)
      scenes_[static_cast<size_t>(j - 1)] = std::move(scenes_[static_cast<size_t>(j)]);
    --scene_count_;
    break;
  }
  if (scene == main_scene_) main_scene_ = nullptr;
  if (owned == nullptr) owned.reset(scene);  // in no slot: still emptied and deleted
  owned->Clear();
}

void Phy2DSceneManager::ResetPhysics() {
  if (main_scene_ != nullptr) main_scene_->RebuildBodies();
}

namespace {

// The engine's own walk of a world, in place of b2World::Dump (which writes a
// source file into the working folder).
void DumpWorld(b2World* world) {
  std::unordered_map<const b2Body*, int> index;
  int i = 0;
  for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) index[b] = i++;
  const b2Vec2 g = world->GetGravity();
  Phy2D_Logf("gravity (%.9g, %.9g)\n", g.x, g.y);
  for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
    const b2Vec2 p = b->GetPosition();
    const b2Vec2 v = b->GetLinearVelocity();
    Phy2D_Logf("body %d: type %d, position (%.9g, %.9g), angle %.9g, velocity (%.9g, %.9g), angular %.9g\n", index[b],
               static_cast<int>(b->GetType()), p.x, p.y, b->GetAngle(), v.x, v.y, b->GetAngularVelocity());
    Phy2D_Logf("  damping %.9g/%.9g, gravity scale %.9g, awake %d, enabled %d, fixed rotation %d, bullet %d\n",
               b->GetLinearDamping(), b->GetAngularDamping(), b->GetGravityScale(), b->IsAwake() ? 1 : 0,
               phy2d::IsActive(b) ? 1 : 0, b->IsFixedRotation() ? 1 : 0, b->IsBullet() ? 1 : 0);
    int f_index = 0;
    for (b2Fixture* f = b->GetFixtureList(); f != nullptr; f = f->GetNext()) {
      const b2Filter& filter = f->GetFilterData();
      Phy2D_Logf(
          "  fixture %d: shape %d, density %.9g, friction %.9g, restitution %.9g, sensor %d, "
          "category 0x%04x, mask 0x%04x, group %d\n",
          f_index++, static_cast<int>(f->GetType()), f->GetDensity(), f->GetFriction(), f->GetRestitution(),
          f->IsSensor() ? 1 : 0, filter.categoryBits, filter.maskBits, filter.groupIndex);
    }
  }
  int j_index = 0;
  for (b2Joint* j = world->GetJointList(); j != nullptr; j = j->GetNext()) {
    Phy2D_Logf("joint %d: type %d, bodies %d and %d, collide connected %d\n", j_index++, static_cast<int>(j->GetType()),
               index[j->GetBodyA()], index[j->GetBodyB()], j->GetCollideConnected() ? 1 : 0);
  }
}

}  // namespace

void Phy2DSceneManager::Dump() const {
  for (int i = 0; i < scene_count_; ++i) {
    b2World* world = scenes_[static_cast<size_t>(i)]->World();
    int bodies = 0, fixtures = 0, joints = 0;
    if (world != nullptr) {
      for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext()) {
        ++bodies;
        for (b2Fixture* f = b->GetFixtureList(); f != nullptr; f = f->GetNext()) ++fixtures;
        // A joint between two bodies is on both bodies' lists.
        for (b2JointEdge* e = b->GetJointList(); e != nullptr; e = e->next) ++joints;
      }
    }
    Phy2D_Log("\n");
    Phy2D_Log("\n");
    Phy2D_Log("--------- -------------- ---------\n");
    Phy2D_Logf("------ DUMPING SCENE [ %d ] -------\n", i);
    Phy2D_Log("--------- -------------- ---------\n");
    Phy2D_Logf("- Num bodies = %d\n", bodies);
    Phy2D_Logf("- Num fixtures = %d\n", fixtures);
    Phy2D_Logf("- Num joints = %d\n", joints);
    Phy2D_Log("\n");
    Phy2D_Log("- DATA:\n");
    Phy2D_Log("\n");
    if (world != nullptr) DumpWorld(world);
  }
}
