// The registration, per-object frame, sound and ordering natives on a scene
// sized by hand with objects placed by the test: which list an object lands
// in, whose scene removes it, drawing out of view, the sounds of a scene tree
// and the order of equal hits and of sorted object lists.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/scene3d/scene_natives.h"
#include "render/drawables.h"
#include "scene3d/camera.h"
#include "scene3d/qen_scene_obj.h"
#include "scene3d/scene.h"
#include "scene3d/scene_sprite3d.h"
#include "script/runtime/qen_script_list.h"
#include "tests/render/render_test_fixture.h"
#include "tests/scene3d/scene_test_support.h"
#include "tests/support/native_call.h"
#include "tests/support/test_support.h"

namespace {

NativeCallback RegistrationNative(const char* name) {
  for (const native_args::NativeRow& row : SceneNativeTable())
    if (std::strcmp(row.name, name) == 0) return row.callback;
  ADD_FAILURE() << name;
  return nullptr;
}

class RegCall : public kt::NativeArgs<RegCall> {
 public:
  std::string Run(const char* name) {
    NativeCallback native = RegistrationNative(name);
    return kt::DescribeResult(native ? Invoke(native) : nullptr);
  }
  // A list result's items as handles (pointers) or numbers, space separated.
  std::vector<std::string> Items(const char* name) {
    NativeCallback native = RegistrationNative(name);
    QEN_ScriptValue* r = native ? Invoke(native) : nullptr;
    std::vector<std::string> out;
    const QEN_ScriptList* list = r ? r->GetList() : nullptr;
    for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
      const QEN_ScriptValue* v = list->GetValue(i);
      out.push_back(v->GetType() == TYPE_POINTER ? "p" + std::to_string(v->GetPointerHandle())
                                                 : std::to_string(v->GetFloat()));
    }
    if (r) ReleaseScriptValue(r);
    return out;
  }
};

// Counts its draws and moves.
class CountingObj : public QEN_SceneObj {
 public:
  using QEN_SceneObj::QEN_SceneObj;
  void Move() override { ++moves; }
  void Draw() override { ++draws; }
  int moves = 0, draws = 0;
};

// Sounds are tokens here; the device records what the scene asked of it.
class TokenSounds : public SceneSoundDevice {
 public:
  QEN_String GetFolder() override { return QEN_String(); }
  void SetFolder(const QEN_String&) override {}
  QEN_Sound* LoadSound(const QEN_String&, int32_t, int32_t, int32_t, bool) override { return Next(); }
  QEN_Sound* LoadSound3D(const QEN_String&, const Vec3&, int32_t, int32_t, int32_t, bool) override { return Next(); }
  int32_t DeleteSound(QEN_Sound*) override { return 0; }
  void StopSound(QEN_Sound*) override {}
  void Stop(QEN_Sound* s) override { Note("stop", s); }
  void Play(QEN_Sound* s) override { Note("play", s); }
  void Pause(QEN_Sound* s) override { Note("pause", s); }
  void Resume(QEN_Sound* s) override { Note("resume", s); }
  void SetPosition3D(QEN_Sound*, const Vec3&, const Quaternion&) override {}
  void SetDuckingExempt(QEN_Sound*) override {}
  void SetRadius3D(QEN_Sound*, float) override {}
  void SetVolume3D(QEN_Sound*, int32_t) override {}
  bool Is3D(QEN_Sound*) override { return false; }
  QEN_String GetName(QEN_Sound*) override { return QEN_String(); }

  std::vector<std::string> heard;

 private:
  QEN_Sound* Next() { return reinterpret_cast<QEN_Sound*>(&tokens_[count_++ % 4]); }
  void Note(const char* what, QEN_Sound* s) {
    heard.push_back(what + std::to_string(reinterpret_cast<char*>(s) - reinterpret_cast<char*>(tokens_)));
  }
  char tokens_[4] = {};
  int count_ = 0;
};

class SceneRegistration : public testing::Test {
 protected:
  void SetUp() override {
    rtest::InitRender(render_);
    if (HasFatalFailure()) return;
    scene_ = MakeScene("reg");
  }
  std::unique_ptr<Scene> MakeScene(const char* name) {
    auto s = std::make_unique<Scene>(Vec3(100, 100, 100));
    s->Init(QEN_String(name), QEN_String(""), nullptr, &render_, &sounds_, &host_);
    s->grid_cell_size_ = Vec3(500, 500, 0);
    kt::LogCapture quiet;
    s->SetSize(Vec3(-2000, -2000, -500), Vec3(2000, 2000, 500));
    s->EndInit();
    return s;
  }
  // A colliding box of half size 1 at the point, not yet placed.
  CountingObj* Box(Scene* s, float x, float y, float z) {
    auto* o = new CountingObj(s);
    o->SetCollide(true);
    o->position_ = Vec3(x, y, z);
    o->rotation_ = Quaternion(1, 0, 0, 0);
    o->SetBBox(Vec3(-1, -1, -1), Vec3(1, 1, 1));
    o->UpdateWorldMatrix(false);
    s->AttachObject(o);
    return o;
  }
  RegCall& On(RegCall& call, Scene* s = nullptr) { return call.Handle((s ? s : scene_.get())->GetHandle()); }

  Render render_;
  TokenSounds sounds_;
  s3test::TestHost host_;
  std::unique_ptr<Scene> scene_;
};

TEST_F(SceneRegistration, PlacementNativesFileTheObjectWhereTheirArgumentsSay) {
  CountingObj* o = Box(scene_.get(), 0, 0, 0);
  const EngineHandle h = o->GetHandle();
  RegCall stat, plain, radius, modes;
  On(stat).Handle(h).Run("Scene_AddStatic");
  EXPECT_TRUE(o->IsStatic());
  EXPECT_EQ(o->move_radius_, 0.0f);
  On(plain).Handle(h).Float(0).Run("Scene_AddDynamic");
  ASSERT_NE(o->dynamic_entry_, nullptr);
  EXPECT_FALSE(o->IsStatic());
  EXPECT_EQ(o->dynamic_entry_->move_mode, 1) << "OM_ALWAYS by default";
  EXPECT_EQ(scene_->GetPlainEntries().size(), 1u);
  On(radius).Handle(h).Float(50).Int(3).Run("Scene_AddDynamic");
  EXPECT_EQ(scene_->GetRadiusEntries().size(), 1u);
  EXPECT_TRUE(scene_->GetPlainEntries().empty());
  EXPECT_EQ(o->move_radius_, 50.0f);
  EXPECT_EQ(o->dynamic_entry_->move_value, 3);

  // Removed by its own scene, whichever scene the script names.
  std::unique_ptr<Scene> other = MakeScene("other");
  RegCall remove, again;
  On(remove, other.get()).Handle(h).Run("Scene_RemoveDynamic");
  EXPECT_EQ(o->dynamic_entry_, nullptr);
  EXPECT_TRUE(scene_->GetRadiusEntries().empty());
  EXPECT_TRUE(scene_->HasObject(o)) << "still listed, neither static nor dynamic";
  EXPECT_FALSE(o->IsStatic());
  On(again).Handle(h).Run("Scene_RemoveDynamic");
}

TEST_F(SceneRegistration, DrawActorDrawsAnObjectOutOfView) {
  CountingObj* o = Box(scene_.get(), 1900, 1900, 0);
  EXPECT_FALSE(o->IsInView());
  RegCall draw, bad;
  On(draw).Handle(o->GetHandle()).Run("Scene_DrawActor");
  EXPECT_EQ(o->draws, 1);
  On(bad).Handle(scene_->GetHandle()).Run("Scene_DrawActor");  // a scene is no object
  EXPECT_EQ(o->draws, 1);
}

TEST_F(SceneRegistration, SoundsOfASubSceneAreItsMastersSounds) {
  std::unique_ptr<Scene> sub = MakeScene("sub");
  ASSERT_NE(scene_->AddSubScene(sub.get()), nullptr);
  scene_->LoadSound(QEN_String("a.wav"), 0, 1);
  sub->LoadSound(QEN_String("b.wav"), 0, 1);
  RegCall pause, cont, stop;
  On(pause, sub.get()).Run("Scene_PauseSounds");
  On(cont, sub.get()).Run("Scene_ContinueSounds");
  On(stop).Run("Scene_StopSounds");
  EXPECT_EQ(sounds_.heard, (std::vector<std::string>{"pause0", "pause1", "resume0", "resume1", "stop0", "stop1"}));
  scene_->ClearAll();
  sub.release();  // the master's clear took it
}

TEST_F(SceneRegistration, EqualHeightsReportTheFirstHitOfTheList) {
  CountingObj* first = Box(scene_.get(), 0, 0, 0);
  CountingObj* second = Box(scene_.get(), 0, 0, 0);
  first->dynamic_entry_ = scene_->AddDynamic(first, 0, 0, 1);
  second->dynamic_entry_ = scene_->AddDynamic(second, 0, 0, 1);
  for (const char* native : {"Scene_GetLowerFloorZ", "Scene_GetUpperFloorZ"}) {
    RegCall call;
    const std::vector<std::string> items = On(call).Float(0).Float(0).Float(5).Float(-5).Int(-1).Items(native);
    ASSERT_EQ(items.size(), 7u) << native;
    EXPECT_EQ(items[6], "p" + std::to_string(first->GetHandle())) << native;
    EXPECT_EQ(scene_->hit_.object, first) << native;
  }
}

TEST_F(SceneRegistration, SortedObjectListsFollowTheCameraEye) {
  CountingObj* objects[] = {Box(scene_.get(), 100, 0, 0), Box(scene_.get(), 200, 0, 0), Box(scene_.get(), 300, 0, 0)};
  for (CountingObj* o : objects) o->dynamic_entry_ = scene_->AddDynamic(o, 0, 0, 1);
  auto handle = [&](int i) { return "p" + std::to_string(objects[i]->GetHandle()); };
  CameraView view;
  render_.SetCamera(&view);
  view.eye = Vec3(1000, 0, 0);
  RegCall east, west;
  EXPECT_EQ(On(east).Int(-1).Int(-1).Float(0).Float(0).Float(0).Float(-1).Int(-1).Int(1).Items("Scene_GetObjects"),
            (std::vector<std::string>{handle(2), handle(1), handle(0)}));
  view.eye = Vec3(-1000, 0, 0);
  EXPECT_EQ(On(west).Int(-1).Int(-1).Float(0).Float(0).Float(0).Float(-1).Int(-1).Int(1).Items("Scene_GetObjects"),
            (std::vector<std::string>{handle(0), handle(1), handle(2)}));
  render_.SetCamera(nullptr);
}

TEST_F(SceneRegistration, ClassPausesReachTheObjectsOfThatClassOnly) {
  CountingObj* a = Box(scene_.get(), 0, 0, 0);
  a->class_id_ = 0;
  CountingObj* b = Box(scene_.get(), 10, 0, 0);
  scene_->DetachObject(b);
  b->class_id_ = 9;
  scene_->AttachObject(b);
  RegCall stop, is_stopped, cont;
  On(stop).Int(9).Run("Scene_Stop");
  EXPECT_EQ(b->suspended_, 1);
  EXPECT_EQ(a->suspended_, 0);
  EXPECT_EQ(On(is_stopped).Run("Scene_IsStopped"), "int:0") << "class pauses do not show";
  On(cont).Int(9).Run("Scene_Continue");
  EXPECT_EQ(b->suspended_, 0);
}

TEST_F(SceneRegistration, TheObjectMasterLeavesItsLists) {
  CountingObj* o = Box(scene_.get(), 0, 0, 0);
  o->dynamic_entry_ = scene_->AddDynamic(o, 0, 0, 1);
  RegCall set, get, none, get_none;
  On(set).Handle(o->GetHandle()).Run("Scene_SetObjMaster");
  EXPECT_EQ(o->dynamic_entry_, nullptr);
  EXPECT_EQ(On(get).Run("Scene_GetObjMaster"), "handle:" + std::to_string(o->GetHandle()));
  On(none).Handle(0).Run("Scene_SetObjMaster");
  EXPECT_EQ(On(get_none).Run("Scene_GetObjMaster"), "handle:0");
}

// A sprite measured on a 64 x 48 screen by a camera 10 in front of it with a
// right-angle field of view: its width in pixels is width x 64 / 10.
TEST_F(SceneRegistration, SpritesAreMeasuredOnTheScreen) {
  QEN_Camera camera;
  camera.fov = 1.5707964f;
  scene_->frame_camera_ = &camera;
  auto* sprite = new SceneSprite3D(scene_.get());
  sprite->width_ = 2, sprite->height_ = 1;
  sprite->SetPosition(Vec3(0, 0, 0));
  Matrix view, projection, m;
  Matrix::SetLookAt(Vec3(0, -10, 0), Vec3(0, 0, 0), Vec3(0, 0, 1), &view, true);
  Matrix::SetPerspective(1.5707964f, 64.0f / 48.0f, 1, 1000, &projection, true);
  Matrix::Multiply(&m, view, projection);
  ASSERT_TRUE(sprite->UpdateVisibility(m));
  EXPECT_NEAR(sprite->screen_width_, 2 * 64 / sprite->projected_w_, 1e-3);
  EXPECT_NEAR(sprite->projected_w_, 10, 1e-3);
  EXPECT_NEAR(sprite->projected_x_, 32 - sprite->screen_width_ / 2, 1e-3) << "centred";
  EXPECT_NEAR(sprite->projected_y_, 24 - sprite->screen_height_ / 2, 1e-3);
  sprite->SetPosition(Vec3(0, -20, 0));
  EXPECT_FALSE(sprite->UpdateVisibility(m)) << "behind the eye";
  sprite->SetPosition(Vec3(500, 0, 0));
  EXPECT_FALSE(sprite->UpdateVisibility(m)) << "wholly right of the screen";
  delete sprite;
  scene_->frame_camera_ = nullptr;
}

}  // namespace
