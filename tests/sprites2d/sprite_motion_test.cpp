// Scripted motion: speeds along the written direction, the groups a write
// switches on, fades, and the action list run one waiting step per update.
#include "sprites2d/sprite_motion.h"

#include <cmath>
#include <map>

#include "sprites2d/sprite_physics.h"
#include "tests/sprites2d/script_value_tree.h"
#include "tests/sprites2d/sprite_test_world.h"

namespace {

using sprite_test::SpriteWorld;
using sprite_test::TheHooks;
using value_tree::L;
using value_tree::V;

constexpr float kPi = 3.14159265f;

class SpriteMotionTest : public SpriteWorld {
 protected:
  void SetUp() override {
    SpriteWorld::SetUp();
    host.frame_time = 0.5f;
    TheHooks().on_move = [this](Sprite* s) {
      called.push_back(s);
      if (on_call) on_call(s);
    };
    // Ready(sprite) answers a value; Move(sprite) answers none.
    QEN_ScriptObjectFunction* ready = Function("Ready", 1, TYPE_INT);
    ready->sentences.Push(st::Return(st::Leaf(st::Int(1))));
    Publish(ready);
  }

  // A 20 x 10 sprite at (10, 20): its centre is (20, 25).
  Sprite* Mover() {
    Sprite* s = Box("mover", 10, 20, 20, 10);
    EXPECT_TRUE(s->EnableMotion());
    return s;
  }
  static void Set(Sprite* s, int32_t id, const V& v) {
    QEN_ScriptValue value;
    v.Fill(value);
    s->SetMotionProperty(id, value);
  }
  static float Get(const Sprite* s, int32_t id) {
    QEN_ScriptValue value;
    value.SetInt(-7);
    s->GetMotionProperty(id, value);
    return value.GetFloat();
  }
  SpriteDynamics_Motion* Motion(Sprite* s) { return static_cast<SpriteDynamics_Motion*>(s->dynamics); }
  // The handle value whose context runs EVENT and CHECK functions.
  V Service() { return V::Pointer(service.get(), 1); }
  static float CentreX(const Sprite* s) { return s->x + s->wf / 2; }
  static float CentreY(const Sprite* s) { return s->y + s->hf / 2; }

  std::vector<Sprite*> called;
  std::function<void(Sprite*)> on_call;
};

TEST_F(SpriteMotionTest, EnableStartsAtTheCentreAndClearsScalePos) {
  Sprite* s = Box("s", 10, 20, 20, 10);
  s->state |= SPRITE_STATE_SCALEPOS;
  ASSERT_TRUE(s->EnableMotion());
  EXPECT_EQ(s->dynamics->kind, 2u);
  EXPECT_FALSE(s->Has(SPRITE_STATE_SCALEPOS));
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_POSX), 20);
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_POSY), 25);
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_SCALEX), 1);

  // A second enable starts afresh.
  Set(s, SPRITE_MOTION_DIR_SPEED, 9.0f);
  ASSERT_TRUE(s->EnableMotion());
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_DIR_SPEEDX), 0);
}

TEST_F(SpriteMotionTest, SpeedMovesOnlyAlongTheWrittenDirection) {
  Sprite* s = Mover();
  Set(s, SPRITE_MOTION_DIR_SPEED, 100.0f);
  s->Move();
  // No angle written yet: cosine and sine are 0.
  EXPECT_FLOAT_EQ(CentreX(s), 20);
  EXPECT_FLOAT_EQ(CentreY(s), 25);

  Set(s, SPRITE_MOTION_DIR_ANGLE, kPi / 2);
  s->Move();
  EXPECT_NEAR(CentreX(s), 20, 1e-3);
  EXPECT_NEAR(CentreY(s), 25 + 100 * 0.5f, 1e-3);

  Set(s, SPRITE_MOTION_DIR_ANGLE, 0.0f);
  s->Move();
  EXPECT_NEAR(CentreX(s), 20 + 50, 1e-3);
  EXPECT_NEAR(Get(s, SPRITE_MOTION_POSX), 70, 1e-3);
}

TEST_F(SpriteMotionTest, SpeedGrowsByTheAccelerationAfterItMoved) {
  Sprite* s = Mover();
  Set(s, SPRITE_MOTION_DIR_ANGLE, 0.0f);
  Set(s, SPRITE_MOTION_DIR_SPEEDX, 10.0f);
  Set(s, SPRITE_MOTION_DIR_ACCX, 4.0f);
  s->Move();
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_POSX), 20 + 10 * 0.5f);
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_DIR_SPEEDX), 10 + 4 * 0.5f);
  s->Move();
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_POSX), 25 + 12 * 0.5f);
}

TEST_F(SpriteMotionTest, CombinedIdsWriteBothAxesAndReadTheFirst) {
  Sprite* s = Mover();
  struct Case {
    int32_t both, x, y;
  } cases[] = {{SPRITE_MOTION_DIR_SPEED, SPRITE_MOTION_DIR_SPEEDX, SPRITE_MOTION_DIR_SPEEDY},
               {SPRITE_MOTION_DIR_ACC, SPRITE_MOTION_DIR_ACCX, SPRITE_MOTION_DIR_ACCY},
               {SPRITE_MOTION_SCALE, SPRITE_MOTION_SCALEX, SPRITE_MOTION_SCALEY}};
  for (const Case& c : cases) {
    Set(s, c.y, 1.0f);
    Set(s, c.both, 3.0f);
    EXPECT_FLOAT_EQ(Get(s, c.x), 3) << c.both;
    EXPECT_FLOAT_EQ(Get(s, c.y), 3) << c.both;
    Set(s, c.x, 5.0f);
    EXPECT_FLOAT_EQ(Get(s, c.both), 5) << c.both;
  }
  // Ids it does not read leave the result alone.
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_ACTIONS), -7);
  EXPECT_FLOAT_EQ(Get(s, 42), -7);
  EXPECT_FLOAT_EQ(Get(s, -1), -7);
}

TEST_F(SpriteMotionTest, WritesSwitchOnTheirGroupOnly) {
  struct Case {
    int32_t id;
    uint32_t flag;
  } cases[] = {{SPRITE_MOTION_POSX, 0},
               {SPRITE_MOTION_DIR_ACCY, 0},
               {SPRITE_MOTION_ROTATE_ANGLE, 0},
               {SPRITE_MOTION_DIR_VIB_SPEED, 0x2},
               {SPRITE_MOTION_DIR_VIB_RANGEY, 0x2},
               {SPRITE_MOTION_SCALE, 0x10},
               {SPRITE_MOTION_SCALE_ACCY, 0x10},
               {SPRITE_MOTION_SCALE_VIB_SPEED, 0x20},
               {SPRITE_MOTION_SCALE_VIB_RANGEY, 0x20},
               {SPRITE_MOTION_ROTATE_SPEED, 0x40},
               {SPRITE_MOTION_ROTATE_ACC, 0x40},
               {SPRITE_MOTION_COLOR_A, 0x4},
               {SPRITE_MOTION_COLOR_SPEED_A, 0x4},
               {SPRITE_MOTION_COLOR_ACC_A, 0x4},
               {SPRITE_MOTION_COLOR_R, 0x8},
               {SPRITE_MOTION_COLOR_SPEED_B, 0x8},
               {SPRITE_MOTION_COLOR_ACC_G, 0x8}};
  for (const Case& c : cases) {
    Sprite* s = Mover();
    Set(s, c.id, 1.0f);
    EXPECT_EQ(Motion(s)->Flags(), c.flag) << c.id;
    EXPECT_FLOAT_EQ(Get(s, c.id), 1) << c.id;
  }
}

TEST_F(SpriteMotionTest, PositionWritesMoveTheSpriteAtOnce) {
  Sprite* s = Mover();
  Set(s, SPRITE_MOTION_POSX, 100.0f);
  Set(s, SPRITE_MOTION_POSY, 50.0f);
  EXPECT_FLOAT_EQ(s->x, 90);
  EXPECT_FLOAT_EQ(s->xf, 90);
  EXPECT_FLOAT_EQ(s->y, 45);
}

TEST_F(SpriteMotionTest, RotationScaleAndVibrationStepByTheFrameTime) {
  Sprite* s = Mover();
  Set(s, SPRITE_MOTION_ROTATE_SPEED, 0.2f);
  Set(s, SPRITE_MOTION_ROTATE_ACC, 0.4f);
  Set(s, SPRITE_MOTION_SCALE_SPEEDX, 2.0f);
  Set(s, SPRITE_MOTION_SCALE_SPEEDY, 4.0f);
  Set(s, SPRITE_MOTION_SCALE_VIB_RANGEX, 1.0f);
  Set(s, SPRITE_MOTION_SCALE_VIB_RANGEY, 3.0f);
  Set(s, SPRITE_MOTION_SCALE_VIB_SPEED, kPi);
  Set(s, SPRITE_MOTION_DIR_VIB_RANGEX, 8.0f);
  Set(s, SPRITE_MOTION_DIR_VIB_RANGEY, 6.0f);
  Set(s, SPRITE_MOTION_DIR_VIB_ANGLE, kPi / 2);
  s->Move();
  EXPECT_FLOAT_EQ(s->angle, 0.1f);
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_ROTATE_SPEED), 0.4f);
  // Scale: speed first, then the pulse of cos(0) on both axes.
  EXPECT_FLOAT_EQ(s->scale_x, 1 + 1 + 0.5f);
  EXPECT_FLOAT_EQ(s->scale_y, 1 + 2 + 1.5f);
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_SCALE_VIB_ANGLE), kPi / 2);
  // Vibration at angle π/2: only y moves.
  EXPECT_NEAR(Get(s, SPRITE_MOTION_POSX), 20, 1e-4);
  EXPECT_NEAR(Get(s, SPRITE_MOTION_POSY), 25 + 3, 1e-4);
  s->Move();
  EXPECT_FLOAT_EQ(s->angle, 0.1f + 0.2f);
  // cos(π/2) pulses nothing; the speed went on.
  EXPECT_NEAR(s->scale_x, 2.5f + 1, 1e-5);
}

TEST_F(SpriteMotionTest, ColourFadesClampAndWriteTheirBytes) {
  Sprite* s = Mover();
  s->color = 0x80102030u;
  Set(s, SPRITE_MOTION_COLOR_A, 250.0f);
  Set(s, SPRITE_MOTION_COLOR_SPEED_A, 30.0f);
  Set(s, SPRITE_MOTION_COLOR_R, 10.0f);
  Set(s, SPRITE_MOTION_COLOR_SPEED_R, -40.0f);
  Set(s, SPRITE_MOTION_COLOR_G, 100.0f);
  Set(s, SPRITE_MOTION_COLOR_B, 7.9f);
  s->Move();
  EXPECT_EQ(s->color, 0xFF006407u);
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_COLOR_A), 255);
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_COLOR_R), 0);
}

TEST_F(SpriteMotionTest, PausedByStopDynamics) {
  Sprite* s = Mover();
  Set(s, SPRITE_MOTION_DIR_ANGLE, 0.0f);
  Set(s, SPRITE_MOTION_DIR_SPEED, 10.0f);
  s->state |= SPRITE_STATE_STOP_DYNAMICS;
  s->Move();  // the update ran before the pause was taken
  s->Move();
  s->Move();
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_POSX), 25);
  EXPECT_TRUE(Motion(s)->Flags() & 0x100);
  s->state &= ~SPRITE_STATE_STOP_DYNAMICS;
  s->Move();
  s->Move();
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_POSX), 30);
}

TEST_F(SpriteMotionTest, SetWaitDeleteRunsOneWaitingStepPerUpdate) {
  Sprite* s = Mover();
  Set(s, SPRITE_MOTION_ACTIONS, L({L({1, SPRITE_MOTION_DIR_SPEED, 50}), L({0, 1.0f}), L({10})}));
  s->Move();  // SET chains into WAIT, which starts its timer
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_DIR_SPEEDY), 50);
  EXPECT_EQ(Motion(s)->CurrentAction(), 1u);
  s->Move();  // 1 -> 0.5
  s->Move();  // 0.5 -> 0
  EXPECT_EQ(Motion(s)->CurrentAction(), 1u);
  s->Move();  // timer run down: next selected
  EXPECT_EQ(Motion(s)->CurrentAction(), 2u);
  EXPECT_FALSE(s->Has(SPRITE_STATE_DELETED));
  s->Move();
  EXPECT_TRUE(s->Has(SPRITE_STATE_DELETED));
  manager->Move();  // frees it without complaint
}

TEST_F(SpriteMotionTest, MoveToSnapsOnTheFirstStartedUpdate) {
  Sprite* s = Mover();
  Set(s, SPRITE_MOTION_DIR_SPEEDX, 30.0f);
  Set(s, SPRITE_MOTION_DIR_SPEEDY, 30.0f);
  Set(s, SPRITE_MOTION_ACTIONS, L({L({2, 26.0f, 33.0f})}));  // 10 away from (20, 25)
  s->Move();
  EXPECT_EQ(Motion(s)->CurrentAction(), 0u);
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_DIR_ANGLE), std::atan2(0.8f, 0.6f));
  s->Move();
  EXPECT_EQ(Motion(s)->CurrentAction(), 1u);
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_POSX), 26);
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_POSY), 33);
}

TEST_F(SpriteMotionTest, MoveStepTakesItsTargetFromWhereItStarts) {
  Sprite* s = Mover();
  Set(s, SPRITE_MOTION_DIR_SPEED, 2.0f);
  Set(s, SPRITE_MOTION_ACTIONS, L({L({0, 0.0f}), L({3, -6.0f, 0.0f})}));
  Set(s, SPRITE_MOTION_POSX, 100.0f);
  for (int i = 0; i < 3; ++i) s->Move();  // wait starts, ends, the step starts at x 100
  EXPECT_EQ(Motion(s)->CurrentAction(), 1u);
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_DIR_ANGLE), kPi);
  int updates = 0;
  while (Motion(s)->CurrentAction() == 1u && updates < 10) {
    s->Move();
    ++updates;
  }
  EXPECT_EQ(updates, 4);  // 99, 98, 97, 96: within 2 of 94, snapped
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_POSX), 94);
}

TEST_F(SpriteMotionTest, AlphaToFadesThenMovesOn) {
  Sprite* s = Mover();
  host.frame_time = 10.0f;
  Set(s, SPRITE_MOTION_ACTIONS, L({L({4, 0, 3.0f}), L({4, 0, 3.0f}), L({0, 1000.0f})}));
  s->Move();  // starts: speed -3
  EXPECT_EQ(s->color >> 24, 255u);
  s->Move();
  EXPECT_EQ(s->color >> 24, 225u);
  int updates = 0;
  while (Motion(s)->CurrentAction() == 0u && updates < 20) {
    s->Move();
    ++updates;
  }
  EXPECT_EQ(s->color >> 24, 0u);
  EXPECT_EQ(updates, 8);  // 225 down by 30 to 0, then seen at 0
  EXPECT_FALSE(Motion(s)->Flags() & 0x4);
  // Already at 0: the second ALPHA_TO moves on in its first update.
  s->Move();
  EXPECT_EQ(Motion(s)->CurrentAction(), 2u);
}

TEST_F(SpriteMotionTest, GotoRepeatsTheList) {
  Sprite* s = Mover();
  Set(s, SPRITE_MOTION_ACTIONS, L({L({1, SPRITE_MOTION_POSX, 5}), L({0, 0.0f}), L({9, 0})}));
  for (int round = 0; round < 3; ++round) {
    Set(s, SPRITE_MOTION_POSX, 77.0f);
    s->Move();  // SET then WAIT starts
    EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_POSX), 5) << round;
    s->Move();  // WAIT over
    s->Move();  // GOTO 0
    EXPECT_EQ(Motion(s)->CurrentAction(), 0u) << round;
  }
}

TEST_F(SpriteMotionTest, ReachWaitsForTheOverlap) {
  Sprite* s = Mover();  // (10, 20) 20 x 10
  Sprite* other = Box("other", 65, 20, 10, 10);
  Set(s, SPRITE_MOTION_DIR_ANGLE, 0.0f);
  Set(s, SPRITE_MOTION_DIR_SPEED, 20.0f);
  Set(s, SPRITE_MOTION_ACTIONS, L({L({5, V::Pointer(nullptr, other->handle)}), L({6, 102.0f, 0.0f, 5.0f, 100.0f})}));
  std::vector<float> reached_at;
  for (int i = 0; i < 12; ++i) {
    uint32_t before = Motion(s)->CurrentAction();
    s->Move();
    if (Motion(s)->CurrentAction() != before) reached_at.push_back(s->xf);
  }
  // The action tests the transform of the update before: x 50 (right edge
  // 70) overlaps the sprite at 65, and the update that sees it ends at 60.
  ASSERT_EQ(reached_at.size(), 2u);
  EXPECT_FLOAT_EQ(reached_at[0], 60);
  EXPECT_FLOAT_EQ(reached_at[1], 100);
}

TEST_F(SpriteMotionTest, EventCallsWithTheSpriteAndMovesOnEvenWhenMissing) {
  Sprite* s = Mover();
  Set(s, SPRITE_MOTION_ACTIONS,
      L({L({7, Service(), "Move"}), L({7, Service(), "Nowhere"}), L({7, 0, "Move"}), L({0, 100.0f})}));
  s->Move();
  ASSERT_EQ(called.size(), 1u);
  EXPECT_EQ(called[0], s);
  EXPECT_EQ(Motion(s)->CurrentAction(), 1u);
  s->Move();
  std::string reports;
  for (size_t i = 0; i < service->reports.size(); ++i) reports += service->Message(i) + "\n";
  EXPECT_NE(reports.find("Nowhere"), std::string::npos) << reports;
  EXPECT_EQ(Motion(s)->CurrentAction(), 2u);
  s->Move();  // no context behind the handle: moves on too
  EXPECT_EQ(Motion(s)->CurrentAction(), 3u);
  EXPECT_EQ(called.size(), 1u);
}

TEST_F(SpriteMotionTest, CheckRetriesUntilTheCallYieldsAValue) {
  Sprite* s = Mover();
  Set(s, SPRITE_MOTION_ACTIONS, L({L({8, 0, "Ready"}), L({8, Service(), "Move"})}));
  s->Move();
  s->Move();
  EXPECT_EQ(Motion(s)->CurrentAction(), 0u);  // no context: stays
  Set(s, SPRITE_MOTION_ACTIONS, L({L({8, Service(), "Ready"}), L({8, Service(), "Move"})}));
  s->Move();
  EXPECT_EQ(Motion(s)->CurrentAction(), 1u);
  s->Move();
  s->Move();
  EXPECT_EQ(called.size(), 2u);
  EXPECT_EQ(Motion(s)->CurrentAction(), 1u);  // a void function yields nothing
}

TEST_F(SpriteMotionTest, CalledFunctionMayDropTheControllerOrItsList) {
  Sprite* s = Mover();
  Set(s, SPRITE_MOTION_ACTIONS, L({L({7, Service(), "Move"}), L({10})}));
  on_call = [](Sprite* sp) { sp->DisableDynamics(); };
  s->Move();
  EXPECT_EQ(s->dynamics, nullptr);
  EXPECT_FALSE(s->Has(SPRITE_STATE_DELETED));

  ASSERT_TRUE(s->EnableMotion());
  Set(s, SPRITE_MOTION_ACTIONS, L({L({7, Service(), "Move"}), L({10})}));
  on_call = [this](Sprite* sp) { Set(sp, SPRITE_MOTION_ACTIONS, L({L({0, 5.0f})})); };
  s->Move();
  // The new list starts at its first action, which the call did not skip.
  EXPECT_EQ(Motion(s)->CurrentAction(), 0u);
  EXPECT_EQ(Motion(s)->ActionCount(), 1u);
}

TEST_F(SpriteMotionTest, SetWritingActionsStartsTheNewList) {
  Sprite* s = Mover();
  Set(s, SPRITE_MOTION_ACTIONS,
      L({L({1, SPRITE_MOTION_ACTIONS, L({L({1, SPRITE_MOTION_DIR_SPEED, 3}), L({0, 9.0f})})}), L({10})}));
  s->Move();
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_DIR_SPEEDX), 3);
  EXPECT_EQ(Motion(s)->ActionCount(), 2u);
  EXPECT_EQ(Motion(s)->CurrentAction(), 1u);
  EXPECT_FALSE(s->Has(SPRITE_STATE_DELETED));
}

TEST_F(SpriteMotionTest, UnknownTypesAndShortListsDoNotStall) {
  Sprite* s = Mover();
  // Type 11, an empty item and a bare number are skipped; SET without a
  // value writes 0; MOVE_TO without numbers heads for (0, 0).
  Set(s, SPRITE_MOTION_DIR_SPEEDX, 4.0f);
  Set(s, SPRITE_MOTION_ACTIONS, L({L({11, 1}), L({}), 5, L({1, SPRITE_MOTION_DIR_SPEEDX}), L({2})}));
  s->Move();
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_DIR_SPEEDX), 0);
  EXPECT_EQ(Motion(s)->CurrentAction(), 4u);
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_DIR_ANGLE),
                  std::atan2(-25.0f / std::hypot(20.0f, 25.0f), -20.0f / std::hypot(20.0f, 25.0f)));
}

TEST_F(SpriteMotionTest, NoMotionControllerNoEffect) {
  Sprite* s = Box("plain", 0, 0, 4, 4);
  Set(s, SPRITE_MOTION_DIR_SPEED, 2.0f);
  EXPECT_FLOAT_EQ(Get(s, SPRITE_MOTION_DIR_SPEED), -7);
  EXPECT_FALSE(s->DisableDynamics());
  EXPECT_FALSE(s->ResetDynamics());
  ASSERT_TRUE(s->EnableMotion());
  EXPECT_TRUE(s->ResetDynamics());
  EXPECT_TRUE(s->DisableDynamics());
  EXPECT_EQ(s->dynamics, nullptr);
}

}  // namespace
