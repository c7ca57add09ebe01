// The update pass: the camera test, one-for-all children, blur trails, and
// deletions made by move functions while the manager walks its move list.
#include <algorithm>
#include <map>

#include "tests/sprites2d/sprite_test_world.h"

namespace {

using sprite_test::SpriteWorld;
using sprite_test::TheHooks;

class SpriteMoveTest : public SpriteWorld {
 protected:
  void SetUp() override {
    SpriteWorld::SetUp();
    TheHooks().on_move = [this](Sprite* s) {
      moved.push_back(s ? std::string(s->name.CStr()) : "?");
      auto hook = extra.find(s);
      if (hook != extra.end()) hook->second(s);
    };
  }
  Sprite* Mover(const char* name, float x, float y, float w = 4, float h = 4) {
    Sprite* s = Box(name, x, y, w, h);
    EXPECT_TRUE(s->SetFunction(Sprite::kMoveSlot, service.get(), QEN_String("Move")));
    return s;
  }
  void Camera(float w, float h) {
    manager->camera_clip_w = w;
    manager->camera_clip_h = h;
  }
  bool Moved(const char* name) const { return std::find(moved.begin(), moved.end(), name) != moved.end(); }

  std::vector<std::string> moved;
  std::map<Sprite*, std::function<void(Sprite*)>> extra;
};

TEST_F(SpriteMoveTest, CameraTestFreezesASpriteOutsideButMovesItsChildren) {
  Camera(50, 50);
  Sprite* out = Mover("out", 100, 100);
  Sprite* child = Mover("child", 0, 0);
  child->state |= SPRITE_STATE_IGNORE_CAMERA;
  out->AddChild(child);
  manager->Move();
  EXPECT_TRUE(out->Has(SPRITE_STATE_STOPF));
  EXPECT_FALSE(out->Has(SPRITE_STATE_IN_CAMERA));
  EXPECT_FALSE(Moved("out"));
  EXPECT_TRUE(Moved("child"));

  // The camera comes to it: the frozen sprite is released by this update's
  // test and runs from the next.
  manager->camera_x = 80;
  manager->camera_y = 80;
  moved.clear();
  manager->Move();
  EXPECT_FALSE(out->Has(SPRITE_STATE_STOPF));
  EXPECT_FALSE(Moved("out"));
  manager->Move();
  EXPECT_TRUE(Moved("out"));
  EXPECT_TRUE(out->Has(SPRITE_STATE_IN_CAMERA));
}

TEST_F(SpriteMoveTest, ZeroCameraClipNeverFreezes) {
  const float clips[][2] = {{0, 50}, {50, 0}, {0, 0}};
  for (const auto& clip : clips) {
    Camera(clip[0], clip[1]);
    Sprite* far = Mover("far", 5000, 5000);
    moved.clear();
    manager->Move();
    EXPECT_TRUE(Moved("far")) << clip[0] << "x" << clip[1];
    EXPECT_TRUE(far->Has(SPRITE_STATE_IN_CAMERA));
    far->Release();
    manager->Move();
  }
}

TEST_F(SpriteMoveTest, OneForAllMovesAllChildrenOrNone) {
  Camera(50, 50);
  Sprite* parent = Mover("parent", 0, 0, 10, 10);
  parent->state |= SPRITE_STATE_IGNORE_CAMERA;
  Sprite* in = Mover("in", 1, 1);
  Sprite* out = Mover("out", 200, 0);
  out->state |= SPRITE_STATE_IGNORE_PARENT_POS;
  parent->AddChild(in);
  parent->AddChild(out);
  SetB(parent, SPRITE_ONEFORALL_MOVE, true);
  EXPECT_TRUE(out->Has(SPRITE_STATE_ONEFORALL_MOVE)) << "set on the whole subtree";
  // Children are moved by their parent only here.
  manager->RemoveFromMoveList(in);
  manager->RemoveFromMoveList(out);
  moved.clear();
  parent->Move();
  EXPECT_TRUE(Moved("in"));
  EXPECT_TRUE(Moved("out"));
  EXPECT_FALSE(out->Has(SPRITE_STATE_STOPF));
  EXPECT_FALSE(out->Has(SPRITE_STATE_IGNORE_CAMERA)) << "only for that one Move";

  // Both outside: neither runs.
  SetF(in, SPRITE_X, 300);
  in->state |= SPRITE_STATE_IGNORE_PARENT_POS;
  in->UpdateTransform();
  manager->RemoveFromMoveList(in);
  moved.clear();
  parent->Move();
  EXPECT_FALSE(Moved("in"));
  EXPECT_FALSE(Moved("out"));
}

TEST_F(SpriteMoveTest, BlurTrailRecordsOncePerPeriodAndDrawsWithFallingAlpha) {
  QEN_Texture white;
  MakeTexture(&white, 1, 1, {0xffffffffu});
  Sprite* s = Box("blur", 0, 10, 0, 0);
  s->AddFrame(&white, 0, 0, 4, 4, 0xFFFFFFFFu);
  s->SetBlur(4, 0.0f);
  for (int i = 0; i < 6; ++i) {
    SetF(s, SPRITE_X, static_cast<float>(8 * i));
    manager->Move();
  }
  ASSERT_EQ(s->blur->count, 4u) << "the oldest entries were dropped";
  EXPECT_EQ(s->blur->entries[0].x, 16.0f);
  EXPECT_EQ(s->blur->entries[3].x, 40.0f);
  // Trail entry i is drawn left of the sprite by its distance from the oldest.
  manager->Draw();
  Flush();
  const struct {
    int x;
    uint32_t grey;
  } expected[] = {{17, 105}, {25, 155}, {33, 205}, {41, 255}};
  for (const auto& e : expected)
    EXPECT_NEAR(static_cast<int>(Pixel(e.x, 11) & 0xff), static_cast<int>(e.grey), 2) << e.x;

  // A period of 3 frame-time units records every fourth Move.
  Sprite* slow = Box("slow", 0, 30, 1, 1);
  slow->SetBlur(8, 3.0f);
  for (int i = 0; i < 8; ++i) manager->Move();
  EXPECT_EQ(slow->blur->count, 2u);
}

TEST_F(SpriteMoveTest, MoveFunctionDeletesItselfAndTheNextInTheWalk) {
  Sprite* a = Mover("a", 0, 0);
  Sprite* b = Mover("b", 0, 0);
  Sprite* c = Mover("c", 0, 0);
  EngineHandle hb = b->Handle(), hc = c->Handle();
  extra[c] = [b](Sprite* self) {
    self->Release();
    b->Release();
  };
  manager->Move();
  EXPECT_EQ(moved, (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(HandleLookup(hb, kSpriteTypeMask), nullptr);
  EXPECT_EQ(HandleLookup(hc, kSpriteTypeMask), nullptr);
  EXPECT_EQ(manager->Roots(), (std::vector<Sprite*>{a}));
}

TEST_F(SpriteMoveTest, ManagerDestroyedFromAMoveFunctionEndsAfterTheWalk) {
  Sprite* a = Mover("a", 0, 0);
  Mover("b", 0, 0);
  bool destroyed_inside = true;
  extra[a] = [&](Sprite*) {
    manager->Destroy();
    destroyed_inside = !host.destroyed.empty();
  };
  manager->Move();
  EXPECT_FALSE(destroyed_inside);
  EXPECT_EQ(moved, (std::vector<std::string>{"b", "a"}));
  ASSERT_EQ(host.destroyed.size(), 1u);
  EXPECT_TRUE(manager->Roots().empty());
  EXPECT_TRUE(manager->MoveList().empty());
}

TEST_F(SpriteMoveTest, NestedMoveLeavesThePendingListToTheOutermost) {
  Sprite* a = Mover("a", 0, 0);
  Sprite* child = Box("child", 0, 0, 1, 1);
  a->AddChild(child);
  EngineHandle ha = a->Handle();
  bool once = false;
  extra[a] = [&](Sprite* self) {
    if (once) return;
    once = true;
    self->Release();
    manager->Move();  // a whole pass from inside the walk
    EXPECT_NE(HandleLookup(ha, kSpriteTypeMask), nullptr) << "still inside its Move";
  };
  manager->Move();  // a's Move goes on to its children after the function
  EXPECT_EQ(HandleLookup(ha, kSpriteTypeMask), nullptr);
}

}  // namespace
