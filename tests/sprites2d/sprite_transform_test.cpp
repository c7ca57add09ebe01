// World values: rotation about the parent's centre and the pivot, the scale
// pivot, SCALEPOS, the IGNORE_PARENT_* switches, the property lock and the
// mirrored collision offsets.
#include <cmath>

#include "tests/sprites2d/sprite_test_world.h"

namespace {

using sprite_test::SpriteWorld;

constexpr float kHalfPi = 1.57079632679f;

class SpriteTransformTest : public SpriteWorld {};

TEST_F(SpriteTransformTest, ChildTurnsAboutTheParentsCentre) {
  Sprite* p = Box("p", 10, 10, 20, 10);
  SetF(p, SPRITE_ANGLE, kHalfPi);
  Sprite* c = Box("c", 0, 0, 4, 2);
  SetF(c, SPRITE_ANGLE, 0.25f);
  p->AddChild(c);
  // The child's centre (12, 11) is (-8, -4) from the parent's centre (20, 15);
  // turned by a quarter it is (4, -8) from it.
  EXPECT_NEAR(c->xf, 22.0f, 1e-4);
  EXPECT_NEAR(c->yf, 6.0f, 1e-4);
  EXPECT_NEAR(c->anglef, kHalfPi + 0.25f, 1e-6);

  // With a pivot the child turns about its own pivot point instead.
  SetF(c, SPRITE_PIVOTX, 2.0f);
  c->UpdateTransform();
  // p = (-8 + 2, -4) turned = (4, -6); XF = 10 + 4 - (2 + 2) + 10.
  EXPECT_NEAR(c->xf, 20.0f, 1e-4);
  EXPECT_NEAR(c->yf, 8.0f, 1e-4);
}

TEST_F(SpriteTransformTest, ScalePivotKeepsThatPointInPlace) {
  Sprite* s = Box("s", 5, 0, 10, 4);
  SetF(s, SPRITE_SCALEPX, 10.0f);
  SetF(s, SPRITE_SCALEX, 2.0f);
  EXPECT_EQ(s->wf, 20.0f);
  EXPECT_EQ(s->xf, -5.0f);
  EXPECT_EQ(s->xf + s->wf, 15.0f) << "the right edge stays at X + W";
}

TEST_F(SpriteTransformTest, ParentSwitchesTable) {
  const struct {
    const char* name;
    uint32_t bits;
    float xf, yf, wf, anglef;
  } cases[] = {
      // Parent at (100, 50), scale 2, no angle; child at (3, 4) of width 5.
      {"inherit all", 0, 103, 54, 10, 0},
      {"scalepos", SPRITE_STATE_SCALEPOS, 106, 58, 10, 0},
      {"ignore position", SPRITE_STATE_IGNORE_PARENT_POS, 3, 4, 10, 0},
      {"ignore scale", SPRITE_STATE_IGNORE_PARENT_SCL, 103, 54, 5, 0},
      {"ignore scale, scalepos", SPRITE_STATE_IGNORE_PARENT_SCL | SPRITE_STATE_SCALEPOS, 103, 54, 5, 0},
  };
  for (const auto& c : cases) {
    Sprite* p = Box("p", 100, 50, 10, 10);
    SetF(p, SPRITE_SCALE, 2.0f);
    Sprite* child = Box("c", 3, 4, 5, 5);
    child->state |= c.bits;
    p->AddChild(child);
    EXPECT_EQ(child->xf, c.xf) << c.name;
    EXPECT_EQ(child->yf, c.yf) << c.name;
    EXPECT_EQ(child->wf, c.wf) << c.name;
  }
  // A turned parent turns its child unless the child ignores it.
  Sprite* p = Box("p", 0, 0, 10, 10);
  SetF(p, SPRITE_ANGLE, 1.0f);
  Sprite* a = Box("a", 0, 0, 2, 2);
  Sprite* b = Box("b", 0, 0, 2, 2);
  b->state |= SPRITE_STATE_IGNORE_PARENT_ROT;
  p->AddChild(a);
  p->AddChild(b);
  EXPECT_NEAR(a->anglef, 1.0f, 1e-6);
  EXPECT_NE(a->xf, 0.0f);
  EXPECT_EQ(b->anglef, 0.0f);
  EXPECT_EQ(b->xf, 0.0f);
}

TEST_F(SpriteTransformTest, PropertyLockDefersTheRefreshToItsRelease) {
  Sprite* p = Box("p", 0, 0, 10, 10);
  Sprite* c = Box("c", 1, 1, 2, 2);
  p->AddChild(c);
  SetB(p, SPRITE_SETPROPERTY_LOCK, true);
  SetF(p, SPRITE_X, 40.0f);
  SetF(p, SPRITE_SCALE, 3.0f);
  EXPECT_EQ(p->xf, 0.0f);
  EXPECT_EQ(c->xf, 1.0f);
  EXPECT_EQ(GetI(p, SPRITE_SETPROPERTY_LOCK), 0) << "the lock reads as the int 0";
  SetB(p, SPRITE_SETPROPERTY_LOCK, false);
  EXPECT_EQ(p->xf, 40.0f);
  EXPECT_EQ(p->wf, 30.0f);
  EXPECT_EQ(c->xf, 41.0f) << "the children follow with the one refresh";
  EXPECT_EQ(c->wf, 6.0f);
}

TEST_F(SpriteTransformTest, VisibilityAndCollisionFollowTheParent) {
  Sprite* p = Box("p", 0, 0, 10, 10);
  Sprite* c = Box("c", 0, 0, 2, 2);
  p->AddChild(c);
  SetB(c, SPRITE_COLLIDE, true);
  EXPECT_FALSE(c->Has(SPRITE_STATE_COLLIDEF)) << "the parent does not collide";
  SetB(p, SPRITE_COLLIDE, true);
  EXPECT_TRUE(c->Has(SPRITE_STATE_COLLIDEF));
  SetB(p, SPRITE_VISIBLE, false);
  EXPECT_FALSE(c->Has(SPRITE_STATE_VISIBLEF));
  SetB(p, SPRITE_STOP, true);
  EXPECT_TRUE(p->Has(SPRITE_STATE_STOPF));
  EXPECT_FALSE(p->Has(SPRITE_STATE_IN_MOVE_LIST));
  SetB(p, SPRITE_STOP, false);
  EXPECT_TRUE(p->Has(SPRITE_STATE_IN_MOVE_LIST));
}

TEST_F(SpriteTransformTest, CollisionOffsetsMirrorWithTheQuadFlags) {
  QEN_Texture t;
  Sprite* s = Box("m", 0, 0, 0, 0);
  SpriteFrame* f = s->AddFrame(&t, 0, 0, 20, 10, 0xFFFFFFFFu);
  SpriteRect r{2, 1, 5, 4};
  f->SetCollisionRect(&r);
  SetB(s, SPRITE_COLLIDE, true);
  const struct {
    int flags;
    float cxf, cyf;
  } cases[] = {{0, 2, 1}, {2, 13, 1}, {4, 2, 5}, {6, 13, 5}};
  for (const auto& c : cases) {
    SetF(s, SPRITE_FLAGS, 0);
    QEN_ScriptValue v;
    v.SetInt(c.flags);
    s->SetProperty(SPRITE_FLAGS, v);
    EXPECT_EQ(GetF(s, SPRITE_CXF), c.cxf) << c.flags;
    EXPECT_EQ(GetF(s, SPRITE_CYF), c.cyf) << c.flags;
  }
  EXPECT_EQ(GetF(s, SPRITE_CWF), 5.0f);
}

}  // namespace
