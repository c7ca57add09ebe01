// The frame's object pass on the reference device: which objects are filed
// for drawing and moved (radii, move modes, skip and pause counts, fading,
// the focus and sky objects), the level of detail drawn, the pass masks of
// the layer walk, the frame's lights and a draw without a camera.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/render_resources.h"
#include "scene3d/camera.h"
#include "scene3d/kin_manager.h"
#include "scene3d/qen_kinematic.h"
#include "scene3d/qen_mesh.h"
#include "scene3d/qen_scene.h"
#include "scene3d/qen_scene_light.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/model_file_writer.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Counts its moves and draws.
class FrameCountingObj : public QEN_SceneObj {
 public:
  using QEN_SceneObj::QEN_SceneObj;
  void Move() override { ++moves; }
  void Draw() override { ++draws; }
  void OnSkinUpdated(Render* render) override {
    ++skin_updates;
    skinned_for = render;
  }
  int moves = 0, draws = 0, skin_updates = 0;
  Render* skinned_for = nullptr;
};

class FrameTest : public rtest::RenderFixture {
 protected:
  void SetUp() override {
    rtest::RenderFixture::SetUp();
    scene_ = std::make_unique<QEN_Scene>(Vec3(100, 100, 100));
    scene_->Init(QEN_String("frame"), QEN_String(""), nullptr, &render, nullptr, &host_);
    scene_->grid_cell_size_ = Vec3(500, 500, 0);
    {
      kt::LogCapture quiet;
      scene_->SetSize(Vec3(-2000, -2000, -500), Vec3(2000, 2000, 500));
    }
    scene_->SetState(SCENE_STATE_READY);
    scene_->draw_radius_ = 1000;
    scene_->move_radius_ = 1500;
  }
  void TearDown() override {
    scene_.reset();
    meshes_.clear();
    kinematic_.reset();
  }

  // Everything within 1000 units of the origin lies inside this view.
  void WideView() {
    Matrix scale, shift;
    Matrix::SetScalingXYZ(1.0f / 2000, 1.0f / 2000, 1.0f / 2000, &scale);
    Matrix::SetTranslationXYZ(0, 0, 0.5f, &shift);
    Matrix::Multiply(&scene_->view_projection_, scale, shift);
  }
  FrameCountingObj* NewObject(Vec3 at) {
    auto* object = new FrameCountingObj(scene_.get());
    auto* mesh = s3test::NewMesh("box", 0, Vec3(-5, -5, 0), Vec3(5, 5, 10));
    meshes_.emplace_back(mesh);
    s3test::GiveLods(*object, 1, mesh);
    object->SetBBox(Vec3(-5, -5, 0), Vec3(5, 5, 10));
    object->SetPosition(at);
    return object;
  }
  FrameCountingObj* Static(Vec3 at) {
    FrameCountingObj* object = NewObject(at);
    scene_->AddStatic(object);
    return object;
  }
  FrameCountingObj* Dynamic(Vec3 at, float move_radius, int32_t mode) {
    FrameCountingObj* object = NewObject(at);
    object->dynamic_entry_ = scene_->AddDynamic(object, move_radius, 0, mode);
    return object;
  }
  void Frame(Vec3 centre = Vec3(0, 0, 0)) {
    WideView();
    scene_->Move(centre);
  }
  bool Filed(QEN_SceneObj* object, int layer = 0) {
    const auto& list = scene_->DrawLayer(layer);
    return std::find(list.begin(), list.end(), object) != list.end();
  }

  s3test::TestHost host_;
  std::vector<std::unique_ptr<QEN_Mesh>> meshes_;
  std::unique_ptr<QEN_Kinematic> kinematic_;  // outlives the objects that play it
  std::unique_ptr<QEN_Scene> scene_;
};

TEST_F(FrameTest, StaticObjectsAreFiledAndMovedWithinTheirRadii) {
  FrameCountingObj* near = Static(Vec3(100, 0, 0));
  FrameCountingObj* beyond_draw = Static(Vec3(1200, 0, 0));  // drawn within 1000, moved within 1500
  FrameCountingObj* caster = Static(Vec3(1200, 100, 0));
  caster->SetShadow(true);
  FrameCountingObj* unclipped = Static(Vec3(1800, 0, 0));
  unclipped->SetClipping(false);
  FrameCountingObj* hidden = Static(Vec3(50, 50, 0));
  hidden->SetVisible(false);
  FrameCountingObj* paused = Static(Vec3(60, 0, 0));
  paused->suspended_ = 1;
  FrameCountingObj* own_radius = Static(Vec3(300, 0, 0));
  own_radius->move_radius_ = 200;

  Frame();
  EXPECT_TRUE(Filed(near));
  EXPECT_EQ(near->moves, 1);
  EXPECT_FALSE(Filed(beyond_draw));
  EXPECT_EQ(beyond_draw->moves, 0);  // culled before the move
  EXPECT_TRUE(Filed(caster));        // out of view, filed and moved for its shadow
  EXPECT_FALSE(caster->IsInView());
  EXPECT_EQ(caster->moves, 1);
  EXPECT_TRUE(Filed(unclipped));  // always in view at distance 0
  EXPECT_TRUE(unclipped->IsInView());
  EXPECT_EQ(unclipped->camera_distance_, 0.0f);
  EXPECT_EQ(unclipped->moves, 1);
  EXPECT_FALSE(Filed(hidden));
  EXPECT_EQ(hidden->moves, 0);
  EXPECT_TRUE(Filed(paused));
  EXPECT_EQ(paused->moves, 0);
  EXPECT_EQ(own_radius->moves, 0);  // 300 away, its own radius is 200
  EXPECT_EQ(scene_->culled_count_, 1);
  EXPECT_EQ(scene_->tested_count_, 7);  // each once, whatever cells it spans
  EXPECT_EQ(scene_->moved_count_, 3);
  EXPECT_EQ(scene_->update_count_, 1);

  scene_->paused_ = 1;
  Frame();
  EXPECT_TRUE(Filed(near));
  EXPECT_EQ(near->moves, 1);
}

TEST_F(FrameTest, SkipCountsMoveOnceEverySkipPlusOnePasses) {
  FrameCountingObj* object = Static(Vec3(100, 0, 0));
  object->frame_skip_ = 2;
  for (int i = 0; i < 7; ++i) Frame();
  EXPECT_EQ(object->moves, 3);  // passes 1, 4 and 7
}

TEST_F(FrameTest, FadeByDistanceFollowsTheBandBeforeTheDrawRadius) {
  struct Case {
    float x;
    bool fading;
    uint8_t alpha;
  };
  const Case cases[] = {{100, false, 255}, {500, false, 255}, {700, true, 191}, {999, true, 0}};
  std::vector<FrameCountingObj*> objects;
  for (const Case& c : cases) objects.push_back(Static(Vec3(c.x, 0, 0)));
  for (FrameCountingObj* o : objects) o->SetDepthFading(true), o->depth_fade_range_ = 400;
  Frame();
  for (size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ((objects[i]->flags & ACTOR_FXTRANSPARENCY) != 0, cases[i].fading) << cases[i].x;
    EXPECT_EQ(objects[i]->GetFXAlpha(), cases[i].alpha) << cases[i].x;
  }
}

TEST_F(FrameTest, PlainEntriesMoveByTheirModes) {
  struct Case {
    int32_t mode;
    float x;
    bool visible;
    float own_radius;
    bool moved;
  };
  const Case cases[] = {
      {OM_NEVER, 100, true, 0, false},
      {OM_ALWAYS, 100, false, 0, true},      // whatever its visibility
      {OM_ALWAYS, 200, true, 100, false},    // but not beyond its own move radius
      {OM_SHOW, 100, true, 0, true},
      {OM_SHOW, 1200, true, 0, false},       // out of view (past the draw radius)
      {OM_VISIBLE, 100, false, 0, false},
      {OM_VISIBLE, 1200, true, 0, true},     // visible though not in view
      {OM_APPEAR, 1200, true, 0, false},
      {OM_RADIUS, 50, true, 100, true},
      {OM_RADIUS | OM_SHOW, 150, true, 100, false},
      {OM_ALWAYS, 1400, true, 0, true},      // within the scene's move radius
      {OM_ALWAYS, 1600, true, 0, false},
  };
  std::vector<FrameCountingObj*> objects;
  for (const Case& c : cases) {
    FrameCountingObj* object = Dynamic(Vec3(c.x, 0, 0), 0, OM_ALWAYS);
    object->dynamic_entry_->move_mode = c.mode;
    object->move_radius_ = c.own_radius;
    object->SetVisible(c.visible);
    objects.push_back(object);
  }
  Frame();
  int moved = 0;
  for (size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(objects[i]->moves, cases[i].moved ? 1 : 0) << "case " << i;
    moved += cases[i].moved;
  }
  EXPECT_EQ(scene_->moved_count_, moved);
  EXPECT_EQ(scene_->tested_count_, static_cast<int32_t>(objects.size()));
  objects[1]->suspended_ = 1;
  Frame();
  EXPECT_EQ(objects[1]->moves, 1);
}

TEST_F(FrameTest, RadiusEntriesMoveUncountedAndStampTheirFrameOtherwise) {
  FrameCountingObj* near = Dynamic(Vec3(1600, 0, 0), 200, OM_ALWAYS);  // 1600 - 200 is within 1500
  FrameCountingObj* far = Dynamic(Vec3(3000, 0, 0), 200, OM_ALWAYS);
  ASSERT_EQ(scene_->GetRadiusEntries().size(), 2u);
  near->frame_skip_ = 1;
  render.Frame().SetCount(42);
  Frame();
  EXPECT_EQ(near->moves, 1);
  EXPECT_EQ(near->last_move_frame_, 42);
  EXPECT_EQ(far->moves, 0);
  EXPECT_EQ(far->last_move_frame_, 42);
  EXPECT_EQ(scene_->moved_count_, 0);
  EXPECT_FALSE(Filed(far));
  render.Frame().SetCount(43);
  Frame();
  EXPECT_EQ(near->moves, 1);  // its countdown ran
  EXPECT_EQ(near->last_move_frame_, 42);
}

TEST_F(FrameTest, FocusAndSkyObjectsMoveEveryPass) {
  FrameCountingObj* focus = NewObject(Vec3(5000, 0, 0));
  scene_->AttachObject(focus);
  scene_->SetFocusObject(focus);
  auto* sky = new FrameCountingObj(scene_.get());
  scene_->AddSkyObject(sky);
  sky->frame_skip_ = 1;
  Frame();
  Frame();
  Frame();
  EXPECT_EQ(focus->moves, 3);  // however far
  EXPECT_TRUE(Filed(focus));
  EXPECT_FLOAT_EQ(focus->camera_distance_, 5000);
  EXPECT_EQ(sky->moves, 2);
  EXPECT_EQ(scene_->moved_count_, 2);  // the focus and the sky object
  focus->SetDeleted(true);
  Frame();
  EXPECT_EQ(scene_->GetFocusObject(), nullptr);
  focus->SetDeleted(false);
}

TEST_F(FrameTest, SelectLodFollowsTheForcedLodRules) {
  FrameCountingObj* object = NewObject(Vec3(0, 0, 0));
  delete[] object->lods_;
  object->lods_ = new ActorLod[3];
  object->lod_count_ = 3;
  object->lods_[0].distance = 100;
  object->lods_[1].distance = 300;
  object->lods_[2].distance = 600;
  scene_->AttachObject(object);
  struct Case {
    int32_t forced, fixed;
    float distance;
    uint32_t start, lod;
    bool drawn;
  };
  const Case cases[] = {
      {-1, -1, 50, 2, 0, true},   {-1, -1, 200, 0, 1, true}, {-1, -1, 600, 0, 2, true},
      {-1, -1, 700, 0, 2, false},  // beyond every switch distance
      {-2, -1, 500, 0, 2, true},  {-2, -1, 700, 0, 2, false}, {-3, -1, 50, 2, 0, true},
      {-3, -1, 150, 2, 0, false}, {5, -1, 700, 1, 1, true},   // any other value keeps the current one
      {-1, 1, 700, 0, 1, true},   // the object's own forced level first
  };
  for (const Case& c : cases) {
    scene_->forced_lod_ = c.forced;
    object->fixed_lod_ = c.fixed;
    object->current_lod_ = c.start;
    object->camera_distance_ = c.distance;
    object->SetInView(true);
    EXPECT_EQ(scene_->SelectLod(object), c.drawn) << c.forced << " at " << c.distance;
    EXPECT_EQ(object->current_lod_, c.lod) << c.forced << " at " << c.distance;
  }
  object->SetInView(false);
  scene_->forced_lod_ = -1;
  object->fixed_lod_ = -1;
  object->camera_distance_ = 50;
  EXPECT_FALSE(scene_->SelectLod(object));
}

// A companion rides on its object's move: the same radius and pause rules
// and its own skip countdown, once a frame however many objects carry it.
TEST_F(FrameTest, CompanionsMoveWithTheirObjectOnceAFrame) {
  struct Case {
    const char* what;
    float x;  // the object's distance from the centre
    int32_t suspended;
    bool paused;
    int32_t countdown;  // the companion's before the pass
    bool stamped;       // already handled this frame
    int moves;          // the companion's moves
    int32_t countdown_after;
    bool stamped_after;
  };
  const Case cases[] = {
      {"countdown 0", 100, 0, false, 0, false, 1, 2, true},
      {"countdown runs", 100, 0, false, 1, false, 0, 0, true},
      {"beyond the move radius", 300, 0, false, 0, false, 0, 0, true},
      {"object paused", 100, 1, false, 0, false, 0, 0, true},
      {"already stamped", 100, 0, false, 0, true, 0, 0, true},
      {"scene paused", 100, 0, true, 0, false, 0, 0, false},
      {"culled", 1200, 0, false, 0, false, 0, 0, false},
  };
  render.Frame().SetCount(7);
  for (const Case& c : cases) {
    FrameCountingObj* object = NewObject(Vec3(c.x, 0, 0));
    object->move_radius_ = 200;
    object->suspended_ = c.suspended;
    scene_->AttachObject(object);
    FrameCountingObj* companion = NewObject(Vec3(5000, 0, 0));  // its own place does not matter
    scene_->AttachObject(companion);
    companion->frame_skip_ = 2;
    companion->frame_skip_countdown_ = c.countdown;
    companion->companion_move_frame_ = c.stamped ? 7 : 6;
    object->SetCompanion(companion);
    scene_->paused_ = c.paused ? 1 : 0;
    scene_->moved_count_ = 0;
    Frame();  // sets the view the object is tested against
    scene_->MoveStaticObject(object);
    EXPECT_EQ(companion->moves, c.moves) << c.what;
    EXPECT_EQ(companion->frame_skip_countdown_, c.countdown_after) << c.what;
    EXPECT_EQ(companion->companion_move_frame_, c.stamped_after ? 7 : 6) << c.what;
    EXPECT_EQ(companion->last_move_frame_, -1) << c.what;  // the object's move, not its own
    EXPECT_EQ(scene_->moved_count_, object->moves) << c.what << ": only the object counts as moved";
    object->SetCompanion(nullptr);
  }
  scene_->paused_ = 0;

  // Two objects carrying one companion through the frame's pass move it once.
  FrameCountingObj* first = Static(Vec3(100, 0, 0));
  FrameCountingObj* second = Static(Vec3(-100, 0, 0));
  FrameCountingObj* shared = NewObject(Vec3(0, 0, 0));
  scene_->AttachObject(shared);
  first->SetCompanion(shared);
  second->SetCompanion(shared);
  render.Frame().SetCount(8);
  Frame();
  EXPECT_EQ(shared->moves, 1);
  render.Frame().SetCount(9);
  Frame();
  EXPECT_EQ(shared->moves, 2);
}

// The link never outlives either end.
TEST_F(FrameTest, ACompanionLinkGoesWithEitherEnd) {
  FrameCountingObj* object = Static(Vec3(100, 0, 0));
  FrameCountingObj* companion = NewObject(Vec3(0, 0, 0));
  scene_->AttachObject(companion);
  object->SetCompanion(companion);
  scene_->DeleteObject(companion);  // unlinked now, freed by the next move
  EXPECT_EQ(object->GetCompanion(), nullptr);
  Frame();  // ASan reports a move of the freed companion here

  auto* carrier = NewObject(Vec3(0, 0, 0));
  auto* kept = NewObject(Vec3(0, 0, 0));
  carrier->SetCompanion(kept);
  delete carrier;  // the companion must not keep it
  delete kept;     // ASan reports a write to the freed carrier here

  auto* gone = NewObject(Vec3(0, 0, 0));
  object->SetCompanion(gone);
  delete gone;
  EXPECT_EQ(object->GetCompanion(), nullptr);
  object->SetCompanion(object);
  EXPECT_EQ(object->GetCompanion(), nullptr) << "an object is not its own companion";
}

TEST_F(FrameTest, ADrawnObjectHandsItsLodToItsCompanion) {
  FrameCountingObj* object = NewObject(Vec3(0, 0, 0));
  FrameCountingObj* companion = NewObject(Vec3(0, 0, 0));
  for (FrameCountingObj* o : {object, companion}) {
    delete[] o->lods_;
    o->lods_ = new ActorLod[3];
    o->lod_count_ = 3;
    o->lods_[0].distance = 100, o->lods_[1].distance = 300, o->lods_[2].distance = 600;
    scene_->AttachObject(o);
  }
  object->SetCompanion(companion);
  struct Case {
    const char* what;
    bool in_view;
    int32_t stamp;  // the companion's before
    uint32_t lod;   // the companion's after
    int32_t stamp_after;
  };
  const Case cases[] = {
      {"drawn", true, 4, 1, 5},
      {"not drawn", false, 4, 0, 4},
      {"stamped this frame", true, 5, 0, 5},
  };
  render.Frame().SetCount(5);
  for (const Case& c : cases) {
    object->SetInView(c.in_view);
    object->camera_distance_ = 200;  // the second level
    companion->current_lod_ = 0;
    companion->companion_lod_frame_ = c.stamp;
    EXPECT_EQ(scene_->SelectLod(object), c.in_view) << c.what;
    EXPECT_EQ(companion->current_lod_, c.lod) << c.what;
    EXPECT_EQ(companion->companion_lod_frame_, c.stamp_after) << c.what;
  }
  EXPECT_EQ(object->skin_updates, 1) << "once, for the one drawn case";
  EXPECT_EQ(object->skinned_for, &render);
  object->SetCompanion(nullptr);
}

// Without a vertex shader the object's mesh is skinned on the CPU in the
// pose of its kinematic's current frame before the companion draws.
TEST_F(FrameTest, ACompanionPosesTheObjectsMeshForTheFixedPath) {
  using namespace s3files;
  MshModel model;
  MshVertex v;
  v.pos[0] = 1, v.pos[1] = 0, v.pos[2] = 0;
  v.weights = {{0, 1.0f}};
  model.vertices = {v, v, v};
  model.vertices[1].pos[0] = 0, model.vertices[1].pos[1] = 1;
  model.vertices[2].pos[0] = 0, model.vertices[2].pos[2] = 1;
  model.materials = {MshMaterial{}};
  model.groups = {{1, {0, 1, 2}, {0, 1, 2}}};
  model.bones = {MshBone{"bone", {}, {0, 0, 0, 1}, {1, 1, 1}, {}}};
  auto* mesh = new QEN_Mesh();
  meshes_.emplace_back(mesh);
  mesh->render_ = &render;
  const Bytes msh = WriteMsh(model);
  ASSERT_TRUE(mesh->ParseMSH(msh.data(), msh.size()));
  mesh->SetLoaded(true);
  // The bone moves 10 units along x a frame over frames 0 to 3.
  KinModel k;
  k.first = 0, k.last = 3;
  KinBone bone{"bone", -1, {}};
  for (int f = 0; f <= 3; ++f) {
    KinKey key;
    key.pos[0] = 10.0f * static_cast<float>(f);
    bone.keys.push_back(key);
  }
  k.bones = {bone};
  const Bytes kin = WriteKin(k);
  kinematic_ = std::make_unique<QEN_Kinematic>();
  ASSERT_TRUE(kinematic_->LoadKINImage(kin.data(), kin.size()));

  auto* object = new FrameCountingObj(scene_.get());
  s3test::GiveLods(*object, 1, mesh);
  scene_->AttachObject(object);
  ASSERT_EQ(object->AddKinematic(kinematic_.get()), 0);
  ASSERT_NE(object->kin_manager_->GetCurrent(), nullptr);
  object->kin_manager_->GetCurrent()->frame = 2;
  FrameCountingObj* companion = NewObject(Vec3(0, 0, 0));
  scene_->AttachObject(companion);
  object->SetCompanion(companion);
  object->SetInView(true);

  render.Frame().SetCount(11);
  ASSERT_TRUE(scene_->SelectLod(object));
  ASSERT_FALSE(mesh->blendVertices.empty());
  EXPECT_NEAR(mesh->blendVertices[0].skinned.x, 21, 1e-4) << "posed at frame 2";
  EXPECT_EQ(object->skin_updates, 1);

  // With a vertex shader the draw skins; the companion still takes the LOD.
  auto* shader = new QEN_VertexShader();
  render.RegisterResource("companion_vs", shader, RENDER_RESOURCE_VERTEXSHADER);
  render.Set3DVertexShader(shader);
  object->kin_manager_->GetCurrent()->frame = 3;
  render.Frame().SetCount(12);
  ASSERT_TRUE(scene_->SelectLod(object));
  EXPECT_NEAR(mesh->blendVertices[0].skinned.x, 21, 1e-4) << "left to the shader";
  EXPECT_EQ(object->skin_updates, 1);
  EXPECT_EQ(companion->companion_lod_frame_, 12);
  render.Set3DVertexShader(nullptr);
  render.ReleaseResource(shader);
  object->SetCompanion(nullptr);
}

TEST_F(FrameTest, PassMasksSplitObjectsByClassBits) {
  // Every combination of casting and receiving shadows, static and moving.
  std::vector<FrameCountingObj*> objects;
  for (int i = 0; i < 8; ++i) {
    FrameCountingObj* object = (i & 1) ? Static(Vec3(100.0f + i, 0, 0)) : Dynamic(Vec3(100.0f + i, 0, 0), 0, OM_ALWAYS);
    object->SetShadow(i & 2);
    object->SetRecvShadow(i & 4);
    objects.push_back(object);
  }
  Frame();
  QEN_Camera camera;
  scene_->frame_camera_ = &camera;
  ASSERT_TRUE(scene_->BindLights());
  struct Case {
    int32_t mask;
    int drawn_objects;  // Draw calls
    int counted;        // objects of the pass
  };
  const Case cases[] = {{287, 4, 4}, {303, 4, 4}, {311, 4, 4}, {191, 0, 8}, {-1, 8, 8}, {0x115, 1, 1}};
  for (const Case& c : cases) {
    for (FrameCountingObj* o : objects) o->draws = 0;
    scene_->pass_mask_ = c.mask;
    scene_->pass_layer_ = 0;
    scene_->drawn_count_ = 0;
    EXPECT_EQ(scene_->CountPassObjects(), c.counted) << c.mask;
    scene_->DrawLayer();
    int draws = 0;
    for (FrameCountingObj* o : objects) draws += o->draws;
    EXPECT_EQ(draws, c.drawn_objects) << c.mask;
    EXPECT_EQ(scene_->drawn_count_, c.counted) << c.mask;
  }
  // Out of view: drawn only with 0x40, never counted.
  for (FrameCountingObj* o : objects) o->SetInView(false), o->draws = 0;
  scene_->drawn_count_ = 0;
  scene_->pass_mask_ = -1 & ~0x40;
  scene_->DrawLayer();
  EXPECT_EQ(objects[0]->draws, 0);
  scene_->pass_mask_ = -1;
  scene_->DrawLayer();
  EXPECT_EQ(objects[0]->draws, 1);
  EXPECT_EQ(scene_->drawn_count_, 0);
  scene_->frame_camera_ = nullptr;
}

TEST_F(FrameTest, LightsAreBoundNearestFirstUpToTheDeviceMaximum) {
  QEN_Camera camera;
  scene_->frame_camera_ = &camera;
  const int32_t maximum = static_cast<int32_t>(render.GetMaxLights());
  ASSERT_GE(maximum, 3);
  std::vector<std::unique_ptr<QEN_SceneLight>> lights;
  const int32_t n = maximum + 2;
  for (int32_t i = 0; i < n; ++i) {
    lights.push_back(std::make_unique<QEN_SceneLight>(nullptr));
    lights.back()->SetType(1);  // a point light
    lights.back()->SetRange(static_cast<float>(i + 1));  // tells the lights apart on the device
    // Filled farthest first.
    scene_->light_table_[i] = {lights.back().get(), static_cast<float>(n - i)};
  }
  scene_->light_count_ = n;
  ASSERT_TRUE(scene_->BindLights());
  EXPECT_EQ(scene_->light_count_, maximum);
  for (int32_t i = 0; i < maximum; ++i) {
    gfx::Light bound;
    ASSERT_TRUE(render.GetLight(i, &bound));
    EXPECT_FLOAT_EQ(bound.range, static_cast<float>(n - i)) << i;  // nearest first
    EXPECT_TRUE(render.GetLightEnabled(i));
  }

  // Three entries keep their order; the rest of the device's lights go off.
  for (int32_t i = 0; i < 3; ++i) scene_->light_table_[i] = {lights[i].get(), 100.0f - i};
  scene_->light_count_ = 3;
  ASSERT_TRUE(scene_->BindLights());
  gfx::Light first;
  ASSERT_TRUE(render.GetLight(0, &first));
  EXPECT_FLOAT_EQ(first.range, 1.0f);
  for (int32_t i = 3; i < maximum; ++i) EXPECT_FALSE(render.GetLightEnabled(i)) << i;

  // No lights now or before: the device is left alone.
  scene_->light_count_ = 0;
  ASSERT_TRUE(scene_->BindLights());
  render.EnableLight(5 % maximum);
  scene_->light_count_ = 0;
  ASSERT_TRUE(scene_->BindLights());
  EXPECT_TRUE(render.GetLightEnabled(5 % maximum));
  scene_->frame_camera_ = nullptr;
}

TEST_F(FrameTest, DrawWithoutACameraDrawsNothing) {
  FrameCountingObj* object = Static(Vec3(100, 0, 0));
  auto* sky = new FrameCountingObj(scene_.get());
  scene_->AddSkyObject(sky);
  Frame();
  ASSERT_TRUE(Filed(object));
  EXPECT_FALSE(scene_->Draw());
  EXPECT_EQ(object->draws, 0);
  EXPECT_EQ(sky->draws, 0);

  QEN_Camera camera;
  scene_->frame_camera_ = &camera;
  // The floor takes only the lights of the first layer.
  QEN_SceneLight first(nullptr), later(nullptr);
  first.SetType(1), later.SetType(1);
  later.priority_ = 2;
  scene_->light_table_[0] = {&later, 1.0f};
  scene_->light_table_[1] = {&first, 2.0f};
  scene_->light_count_ = 2;
  scene_->floor_visible_ = 1;
  EXPECT_TRUE(scene_->Draw());
  EXPECT_EQ(object->draws, 1);
  EXPECT_EQ(sky->draws, 1);
  EXPECT_TRUE(render.GetLighting());  // back on after the sky
  EXPECT_FALSE(render.GetLightEnabled(0));
  EXPECT_TRUE(render.GetLightEnabled(1));
  scene_->frame_camera_ = nullptr;
}

TEST_F(FrameTest, LensFlaresLineUpThroughTheScreenCentre) {
  Scene scene(Vec3(100, 100, 100));
  scene.Init(QEN_String("flares"), QEN_String(""), nullptr, &render, nullptr, &host_);
  auto* camera = new QEN_Camera();
  scene.AddCamera(camera);  // the scene owns it
  camera->SetViewMatrix(Matrix::Identity());
  camera->SetProjectionMatrix(Matrix::Identity());
  auto* light = new QEN_SceneLight(&scene);
  scene.AttachObject(light);
  light->SetPosition(Vec3(0.5f, 0.5f, 0.5f));  // on the screen at (48, 12) of 64 x 48
  scene.SetMainLight(light);

  auto flares = [&] {
    std::vector<const RenderOpTexQuad2D*> out;
    const RenderOpBuffer& b = render.OpBuffer(RENDER_BUFFER_2D);
    for (uint32_t at = 0; at < b.used;) {
      auto* op = reinterpret_cast<const RenderOp*>(b.data + at);
      if (op->size == 0) break;
      if (op->type == RENDEROP_TEXQUAD2D) out.push_back(reinterpret_cast<const RenderOpTexQuad2D*>(op));
      at += op->size;
    }
    return out;
  };
  const size_t before = flares().size();
  scene.DrawLensFlares();
  EXPECT_EQ(flares().size(), before);  // switched off: nothing
  scene.SetLensFlares(true);
  EXPECT_FLOAT_EQ(scene.flare_angle_, 0.5235988f);
  scene.DrawLensFlares();
  const std::vector<const RenderOpTexQuad2D*> ops = flares();
  ASSERT_EQ(ops.size(), before + 7);
  // d = centre - light = (-16, 12), |d| = 20: alpha = sin(pi / 6) * (1 - 0.8) * 255.
  const float positions[7] = {0.3f, 0.35f, 0.4f, 0.45f, -0.4f, -0.3f, -0.2f};
  const float sizes[7] = {1.0f, 0.5f, 0.25f, 1.0f, 0.5f, 0.25f, 0.25f};
  for (int k = 0; k < 7; ++k) {
    const RenderOpTexQuad2D* q = ops[before + k];
    const float side = 64 * 256.0f / 800 * sizes[k];
    EXPECT_NEAR(q->width, side, 1e-4) << k;
    EXPECT_NEAR(q->height, side, 1e-4) << k;
    EXPECT_NEAR(q->x + side / 2, 32 - 16 * positions[k], 1e-3) << k;
    EXPECT_NEAR(q->y + side / 2, 24 + 12 * positions[k], 1e-3) << k;
    EXPECT_EQ(q->color, 0x19FFFFFFu) << k;
    EXPECT_EQ(q->textures[0], scene.flare_textures_[k]) << k;
  }
  // Switching to the state it has changes nothing.
  QEN_Texture* kept[kLensFlares];
  std::copy(std::begin(scene.flare_textures_), std::end(scene.flare_textures_), kept);
  scene.SetLensFlares(true);
  EXPECT_TRUE(std::equal(std::begin(kept), std::end(kept), std::begin(scene.flare_textures_)));
  scene.SetLensFlares(false);
}

// The clear lets the flare textures go and switches the flares off, so
// switching them on after a reload loads them again.
TEST_F(FrameTest, ClearingReleasesTheLensFlares) {
  Scene scene(Vec3(100, 100, 100));
  scene.Init(QEN_String("flares"), QEN_String(""), nullptr, &render, nullptr, &host_);
  scene.SetLensFlares(true);
  scene.flare_angle_ = 0.0f;
  scene.ClearAll();
  EXPECT_EQ(scene.lens_flares_, 0);
  for (QEN_Texture* texture : scene.flare_textures_) EXPECT_EQ(texture, nullptr);
  scene.SetLensFlares(true);
  EXPECT_EQ(scene.lens_flares_, 1);
  EXPECT_FLOAT_EQ(scene.flare_angle_, 0.5235988f) << "loaded anew";
  scene.SetLensFlares(false);
}

// Queued 3-D lines of one colour.
size_t FrameLinesOf(Render& render, uint32_t colour) {
  size_t n = 0;
  const RenderOpBuffer& b = render.OpBuffer(RENDER_BUFFER_OPAQUE);
  for (uint32_t at = 0; at < b.used;) {
    auto* op = reinterpret_cast<const RenderOp*>(b.data + at);
    if (op->size == 0) break;
    if (op->type == RENDEROP_LINE3D && reinterpret_cast<const RenderOpLine3D*>(op)->color0 == colour) ++n;
    at += op->size;
  }
  return n;
}

TEST_F(FrameTest, DebugOverlayDrawsWhatItsFlagsAsk) {
  std::vector<Vec3> corners = {Vec3(0, 0, 0), Vec3(100, 0, 0), Vec3(0, 100, 0), Vec3(100, 100, 0)};
  FloorFaceList& floor = scene_->GetFloorFaceList();
  for (int t = 0; t < 2; ++t) {
    FloorFace face;
    face.normal = Vec3(0, 0, 1);
    face.p0 = &corners[t], face.p1 = &corners[t + 1], face.p2 = &corners[t + 2];
    floor.faces.push_back(face);
  }
  Static(Vec3(100, 0, 0));
  Static(Vec3(200, 0, 0));
  Static(Vec3(1800, 0, 0));  // not filed: no debug box
  Frame();
  QEN_Camera camera;
  scene_->frame_camera_ = &camera;
  ASSERT_TRUE(scene_->BindLights());

  scene_->debug_flags_ = SCENE_DEBUG_FLAG_FLOOR | SCENE_DEBUG_FLAG_BBOX;
  scene_->DrawDebugOverlay();
  EXPECT_EQ(FrameLinesOf(render, 0xFF00FF00u), 6u);   // three edges per floor face
  EXPECT_EQ(FrameLinesOf(render, 0xFF0000FFu), 24u);  // a box per filed object
  render.Flush3D(false);

  // Collision cells: ten cells each way around the focus object's cell, clipped to the grid.
  FrameCountingObj* focus = NewObject(Vec3(-1950, -1950, 0));
  scene_->AttachObject(focus);
  scene_->SetFocusObject(focus);
  focus->UpdateWorldMatrix(false);
  scene_->SetCellCollision(0, 0, 1);
  scene_->debug_flags_ = SCENE_DEBUG_FLAG_CELLS;
  scene_->DrawDebugOverlay();
  EXPECT_EQ(FrameLinesOf(render, 0xFFFFFF00u), 12u);
  EXPECT_EQ(FrameLinesOf(render, 0x32FFFFFFu), 120u * 12);
  EXPECT_EQ(FrameLinesOf(render, 0xFF0000FFu), 0u);
  render.Flush3D(false);
  scene_->frame_camera_ = nullptr;
  floor.faces.clear();
}

}  // namespace
