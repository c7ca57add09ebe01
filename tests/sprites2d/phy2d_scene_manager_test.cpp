#include "sprites2d/phy2d_scene_manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sprites2d/phy2d_fluid.h"
#include "sprites2d/phy2d_ptr_list.h"
#include "tests/sprites2d/phy2d_test_world.h"

using namespace phy2d_test;

TEST(Phy2DPtrList, AddsOnceRemovesInOrderAndGrowsBySixteen) {
  int a = 0, b = 0, c = 0;
  Phy2DPtrList<int> list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&a);
  list.Add(&c);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Capacity(), 16);
  list.Remove(&b);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(0), &a);
  EXPECT_EQ(list.Get(1), &c);
  list.Remove(&b);  // absent: nothing
  EXPECT_EQ(list.Count(), 2);

  std::vector<int> many(17);
  Phy2DPtrList<int> grown;
  for (int& x : many) grown.Add(&x);
  EXPECT_EQ(grown.Capacity(), 32);
  grown.Clear();
  EXPECT_EQ(grown.Count(), 0);
  EXPECT_EQ(grown.Capacity(), 32);
  grown.Free();
  EXPECT_EQ(grown.Capacity(), 0);
}

TEST(Phy2DSceneManager, StartsWithTheMainSceneAndItsDefaults) {
  Phy2DSceneManager manager;
  ASSERT_NE(manager.MainScene(), nullptr);
  EXPECT_EQ(manager.SceneCount(), 1);
  EXPECT_EQ(manager.GetScene(0), manager.MainScene());
  EXPECT_EQ(manager.MainScene()->Manager(), &manager);
  EXPECT_FLOAT_EQ(manager.FixedStep(), 0.016666668f);
  EXPECT_FLOAT_EQ(manager.StepDivider(), 25.0f);
  EXPECT_EQ(manager.StepMode(), 0);
  EXPECT_FALSE(manager.Stopped());
  const b2Vec2 g = manager.MainScene()->World()->GetGravity();
  EXPECT_FLOAT_EQ(g.x, 0.0f);
  EXPECT_FLOAT_EQ(g.y, 10.0f);
}

// A body moving at a known speed without gravity shows the time step taken.
struct StepCase {
  uint8_t mode;
  float divider;
  float fixed;
  float frame_time;
  float expected_dt;
};

class Phy2DStepModes : public testing::TestWithParam<StepCase> {};

TEST_P(Phy2DStepModes, TimeStepFollowsTheMode) {
  const StepCase& c = GetParam();
  Phy2DSceneManager manager;
  manager.SetStepMode(c.mode);
  manager.SetStepDivider(c.divider);
  manager.SetFixedStep(c.fixed);
  Phy2DScene* scene = manager.MainScene();
  scene->SetGravity(0, 0);
  Phy2DBody* body = MakeBody(scene, {Circle(0, 0, 0.5f)}, 2);
  const float v = 0.05f;
  body->SetLinearVelocity(v, 0);
  manager.Step(c.frame_time);
  EXPECT_NEAR(body->GetPosition().x, v * c.expected_dt, 1e-6f + 1e-4f * v * c.expected_dt);
  EXPECT_EQ(manager.StepCounter(), 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, Phy2DStepModes,
                         testing::Values(StepCase{0, 60.0f, 0.5f, 1.0f, 1.0f / 60.0f},   // frame time / divider
                                         StepCase{0, 25.0f, 0.5f, 2.5f, 0.1f},           //
                                         StepCase{1, 25.0f, 0.5f, 1.0f, 25.0f},          // the divider itself
                                         StepCase{2, 25.0f, 0.25f, 9.0f, 0.25f},         // fixed step
                                         StepCase{7, 25.0f, 1.0f / 60, 3.0f, 1.0f / 60}  // any other mode
                                         ));

TEST(Phy2DSceneManager, StopFlagFreezesEverything) {
  World w;
  Phy2DBody* body = MakeBody(w.scene, {Circle(0, 0, 1)}, 2);
  w.manager.SetStop(true);
  w.Steps(5);
  EXPECT_EQ(w.manager.StepCounter(), 0);
  EXPECT_EQ(body->GetPosition().y, 0.0f);
  w.manager.SetStop(false);
  w.Steps(2);
  EXPECT_EQ(w.manager.StepCounter(), 2);
  EXPECT_GT(body->GetPosition().y, 0.0f);
}

TEST(Phy2DSceneManager, SeventeenthSceneIsRefusedAndRemovalMovesLaterSlotsDown) {
  Phy2DSceneManager manager;
  std::vector<Phy2DScene*> added;
  for (int i = 1; i < Phy2DSceneManager::kMaxScenes; ++i) added.push_back(manager.AddScene("more"));
  for (Phy2DScene* s : added) EXPECT_NE(s, nullptr);
  EXPECT_EQ(manager.SceneCount(), 16);
  EXPECT_EQ(manager.AddScene("one too many"), nullptr);
  EXPECT_EQ(manager.SceneCount(), 16);

  manager.RemoveScene(added[0]);  // slot 1
  EXPECT_EQ(manager.SceneCount(), 15);
  EXPECT_EQ(manager.GetScene(1), added[1]);
  EXPECT_EQ(manager.GetScene(14), added[14]);
  EXPECT_EQ(manager.GetScene(15), nullptr);

  Phy2DScene* main = manager.MainScene();
  manager.RemoveScene(main);
  EXPECT_EQ(manager.MainScene(), nullptr);
  EXPECT_EQ(manager.GetScene(0), added[1]);
  manager.Step(1.0f);  // the remaining scenes still step
  EXPECT_EQ(manager.StepCounter(), 1);
}

TEST(Phy2DScene, GravityIsScaledAtInitAndSetGravityButNotBySetScale) {
  Phy2DScene scene;
  ASSERT_TRUE(scene.Init("s", 0, 10, 2));
  EXPECT_FLOAT_EQ(scene.World()->GetGravity().y, 20.0f);
  scene.SetScale(4);
  EXPECT_FLOAT_EQ(scene.World()->GetGravity().y, 20.0f);
  scene.SetGravity(1, 10);
  EXPECT_FLOAT_EQ(scene.World()->GetGravity().x, 4.0f);
  EXPECT_FLOAT_EQ(scene.World()->GetGravity().y, 40.0f);
}

TEST(Phy2DScene, PositionsAndRadiiAreDividedByTheScaleOnTheWayIn) {
  Phy2DScene scene;
  ASSERT_TRUE(scene.Init("s", 0, 0, 10));
  Phy2DBody* body = scene.CreateCircleBody(20, 30, 5, 2);
  ASSERT_EQ(body->Fixtures().Count(), 1);
  auto* circle = static_cast<b2CircleShape*>(body->Fixtures().Get(0)->GetShape());
  EXPECT_FLOAT_EQ(circle->m_radius, 0.5f);
  EXPECT_FLOAT_EQ(circle->m_p.x, 2.0f);
  EXPECT_FLOAT_EQ(circle->m_p.y, 3.0f);

  body->SetPosition(100, -50);
  EXPECT_FLOAT_EQ(body->Body()->GetPosition().x, 10.0f);
  EXPECT_FLOAT_EQ(body->Body()->GetPosition().y, -5.0f);
  EXPECT_FLOAT_EQ(body->GetPosition().x, 100.0f);
  EXPECT_FLOAT_EQ(body->GetPosition().y, -50.0f);

  Vec2 points[2] = {Vec2(10, 20), Vec2(-30, 40)};
  scene.ToPhysics(points, 2);
  EXPECT_FLOAT_EQ(points[1].x, -3.0f);
  EXPECT_FLOAT_EQ(points[1].y, 4.0f);
}

TEST(Phy2DScene, DynamicBodyFallsHalfGTSquaredOverASecond) {
  // Box2D integrates semi-implicitly: after n steps the drop is g·h²·n(n+1)/2,
  // within 1 % of g·t²/2 from 120 steps a second on.
  World w(1.0f / 120.0f);
  Phy2DBody* body = MakeBody(w.scene, {Circle(0, 0, 0.25f)}, 2);
  w.Steps(120);
  const float expected = 10.0f * 1.0f * 1.0f / 2.0f;
  EXPECT_NEAR(body->GetPosition().y, expected, 0.01f * expected);
  EXPECT_EQ(body->GetPosition().x, 0.0f);
}

// Records what the scene has done when the fluids take their step.
class OrderProbe : public Phy2DFluid {
 public:
  OrderProbe(Phy2DBody* watched, Phy2DBody* recorder, int* deleted)
      : watched_(watched), recorder_(recorder), deleted_(deleted) {}
  ~OrderProbe() override { ++*deleted_; }
  void Step(float frame_time) override {
    seen_y.push_back(watched_->GetPosition().y);
    seen_impulses.push_back(recorder_->GetImpulses().count);
    seen_frame_time.push_back(frame_time);
  }
  std::vector<float> seen_y;
  std::vector<int> seen_impulses;
  std::vector<float> seen_frame_time;

 private:
  Phy2DBody* watched_;
  Phy2DBody* recorder_;
  int* deleted_;
};

TEST(Phy2DScene, StepClearsImpulsesThenStepsFluidsThenTheWorld) {
  World w;
  Phy2DBody* ground = MakeBody(w.scene, {Rect(0, 1, 20, 2)}, 0);
  Phy2DBody* box = MakeBody(w.scene, {Rect(0, -0.5f, 1, 1)}, 2);
  Phy2DBody* faller = MakeBody(w.scene, {Circle(100, 0, 0.5f)}, 2);
  ground->SetRecordImpulses(true);
  int deleted = 0;
  auto* probe = new OrderProbe(faller, ground, &deleted);
  w.scene->AddFluid(probe);
  w.manager.Step(2.5f);
  w.manager.Step(2.5f);
  ASSERT_EQ(probe->seen_y.size(), 2u);
  EXPECT_EQ(probe->seen_y[0], 0.0f);  // before the first world step
  EXPECT_GT(probe->seen_y[1], 0.0f);
  EXPECT_EQ(probe->seen_impulses[1], 0);  // the first step's impulses are gone
  EXPECT_GT(ground->GetImpulses().count, 0);
  EXPECT_EQ(probe->seen_frame_time[0], 2.5f);
  (void)box;
  w.scene->Clear();
  EXPECT_EQ(deleted, 1);
}

TEST(Phy2DScene, ClearFreesBodiesFluidsAndWhatIsLeftInTheWorld) {
  World w;
  int deleted = 0;
  for (int i = 0; i < 3; ++i) MakeBody(w.scene, {Circle(static_cast<float>(i) * 3, 0, 1)}, 2);
  w.scene->AddFluid(new OrderProbe(w.scene->Bodies().Get(0), w.scene->Bodies().Get(1), &deleted));
  w.scene->AddFluid(new OrderProbe(w.scene->Bodies().Get(0), w.scene->Bodies().Get(1), &deleted));
  // A body of the world's own (as joints and particles make them), jointed to a scene body.
  b2BodyDef def;
  b2Body* stray = w.scene->World()->CreateBody(&def);
  b2RevoluteJointDef joint;
  joint.Initialize(stray, w.scene->Bodies().Get(2)->Body(), b2Vec2(6, 0));
  w.scene->World()->CreateJoint(&joint);
  w.scene->Clear();
  EXPECT_EQ(w.scene->Bodies().Count(), 0);
  EXPECT_EQ(w.scene->Fluids().Count(), 0);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(w.scene->World()->GetBodyCount(), 0);
  EXPECT_EQ(w.scene->World()->GetJointCount(), 0);
}

TEST(Phy2DSceneManager, DumpWritesTheHeaderAndCountsThenWalksTheWorld) {
  namespace fs = std::filesystem;
  World w;
  Phy2DBody* a = MakeBody(w.scene, {Rect(0, 0, 2, 2), Circle(3, 0, 1)}, 2);
  Phy2DBody* b = MakeBody(w.scene, {Circle(10, 0, 1)}, 0);
  b2RevoluteJointDef def;
  def.Initialize(a->Body(), b->Body(), b2Vec2(5, 0));
  w.scene->World()->CreateJoint(&def);
  w.manager.AddScene("empty");

  Phy2DLogLines log;
  w.manager.Dump();
  const std::vector<std::string> header0 = {"\n",
                                            "\n",
                                            "--------- -------------- ---------\n",
                                            "------ DUMPING SCENE [ 0 ] -------\n",
                                            "--------- -------------- ---------\n",
                                            "- Num bodies = 2\n",
                                            "- Num fixtures = 3\n",
                                            "- Num joints = 2\n",
                                            "\n",
                                            "- DATA:\n",
                                            "\n"};
  ASSERT_GE(log.text.size(), header0.size());
  EXPECT_EQ(std::vector<std::string>(log.text.begin(), log.text.begin() + 11), header0);

  auto find = [&](const std::string& t) {
    for (size_t i = 0; i < log.text.size(); ++i)
      if (log.text[i].rfind(t, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  EXPECT_GE(find("body 0: type "), 11);
  EXPECT_GE(find("body 1: type "), 11);
  EXPECT_GE(find("joint 0: type 1, bodies "), 11);  // b2_revoluteJoint
  const int second = find("------ DUMPING SCENE [ 1 ] -------\n");
  ASSERT_GT(second, 11);
  EXPECT_EQ(log.text[static_cast<size_t>(second) + 2], "- Num bodies = 0\n");
  EXPECT_EQ(log.text[static_cast<size_t>(second) + 3], "- Num fixtures = 0\n");
  EXPECT_EQ(log.text[static_cast<size_t>(second) + 4], "- Num joints = 0\n");
  EXPECT_FALSE(fs::exists("box2d_dump.inl"));
}

TEST(Phy2DLog, HookIsResetByANewManagerAndCanBeSwitchedOff) {
  std::vector<std::string>* sink = new std::vector<std::string>();
  static std::vector<std::string>* s_sink = nullptr;
  s_sink = sink;
  Phy2D_SetLogCallback([](const char* t) { s_sink->push_back(t); });
  Phy2D_Log("one");
  { Phy2DSceneManager manager; }
  Phy2D_Log("lost");  // the manager switched the hook off
  Phy2D_SetLogCallback([](const char* t) { s_sink->push_back(t); });
  Phy2D_Logf("%s %d", "two", 2);
  Phy2D_SetLogCallback(nullptr);
  Phy2D_Log("lost too");
  EXPECT_EQ(*sink, (std::vector<std::string>{"one", "two 2"}));
  delete sink;
}
