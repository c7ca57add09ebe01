// Collision queries: kind and type filters, script conditions, the limit
// (also across managers), reverse walks, groups, parent clips; and the
// visibility test with occluding roots and siblings.
#include "script/runtime/script_list_helpers.h"
#include "tests/sprites2d/sprite_test_world.h"

namespace {

using sprite_test::SpriteWorld;

class SpriteCollisionTest : public SpriteWorld {
 protected:
  Sprite* Colliding(const char* name, float x, float y, float w, float h, SpriteManager* m = nullptr) {
    Sprite* s = Box(name, x, y, w, h, m);
    s->cw = w;
    s->ch = h;
    SetB(s, SPRITE_COLLIDE, true);
    return s;
  }
  std::string Query(SpriteManager* m, uint32_t flags, int32_t limit = 0, uint32_t types = 0,
                    const QEN_ScriptList* conditions = nullptr, float x = 0, float y = 0, float w = 10, float h = 10) {
    std::vector<Sprite*> results;
    SpriteCollisionQuery q;
    q.x = x, q.y = y, q.w = w, q.h = h;
    q.flags = flags;
    q.limit = limit;
    q.type_mask = types;
    q.conditions = conditions;
    q.results = &results;
    bool hit = m->CheckCollision(&q);
    EXPECT_EQ(hit, !results.empty());
    return Names(results);
  }
  static std::string Names(const std::vector<Sprite*>& list) {
    std::string out;
    for (Sprite* s : list) out += (out.empty() ? "" : " ") + std::string(s->name.CStr());
    return out;
  }
};

TEST_F(SpriteCollisionTest, OneSpritesQueryCoversItAndItsChildren) {
  Sprite* p = Box("p", 0, 0, 4, 4);
  p->cw = p->ch = 4;
  Sprite* c = Colliding("c", 1, 1, 2, 2);
  p->AddChild(c);
  Colliding("other", 0, 0, 4, 4);
  const struct {
    bool parent_collides;
    uint32_t flags;
    const char* expected;
  } cases[] = {
      {false, SPRITE_CHECK_ALL, ""},  // a sprite that does not collide hides its children
      {false, SPRITE_CHECK_ALL | SPRITE_CHECK_IGNORE_COLLIDE, "p c"},
      {true, SPRITE_CHECK_ALL, "p c"},
      {true, SPRITE_CHECK_RECTS, ""},
  };
  for (const auto& k : cases) {
    SetB(p, SPRITE_COLLIDE, k.parent_collides);
    std::vector<Sprite*> results;
    SpriteCollisionQuery q;
    q.x = 0, q.y = 0, q.w = 10, q.h = 10;
    q.flags = k.flags;
    q.results = &results;
    const bool hit = p->CheckCollision(&q);
    EXPECT_EQ(hit, !results.empty()) << k.expected;
    EXPECT_EQ(Names(results), k.expected) << k.parent_collides << " " << k.flags;
  }
}

TEST_F(SpriteCollisionTest, KindFilterTypesLimitAndReverse) {
  Sprite* sprite = Colliding("sprite", 0, 0, 4, 4);
  manager->AddRect(QEN_String("rect"), 1, 1, 4, 4);
  Sprite* group = manager->AddGroup(QEN_String("group"), 2, 2, 4, 4);
  Sprite* inner = Colliding("inner", 0, 0, 2, 2);
  group->AddChild(inner);
  Colliding("far", 40, 40, 4, 4);
  sprite->type = 0x5;
  inner->type = 0x2;
  const struct {
    uint32_t flags;
    int32_t limit;
    uint32_t types;
    const char* expected;
  } cases[] = {
      {SPRITE_CHECK_ALL, 0, 0, "sprite rect inner"},
      {SPRITE_CHECK_RECTS, 0, 0, "rect"},
      {SPRITE_CHECK_SPRITES, 0, 0, "sprite inner"},
      {SPRITE_CHECK_GROUPS, 0, 0, ""},  // groups are walked, never reported
      {3, 0, 0, "sprite rect inner"},
      {SPRITE_CHECK_ALL | SPRITE_CHECK_TYPES, 0, 0x4, "sprite"},
      {SPRITE_CHECK_ALL | SPRITE_CHECK_TYPES, 0, 0x3, "sprite inner"},
      {SPRITE_CHECK_ALL, 1, 0, "sprite"},
      {SPRITE_CHECK_ALL | SPRITE_CHECK_REVERSE, 1, 0, "inner"},
      {SPRITE_CHECK_ALL | SPRITE_CHECK_REVERSE, 0, 0, "inner rect sprite"},
      {SPRITE_CHECK_ALL, 2, 0, "sprite rect"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Query(manager, c.flags, c.limit, c.types), c.expected) << c.flags << "/" << c.limit;
  // Without COLLIDE a sprite is only found when the query ignores it.
  SetB(sprite, SPRITE_COLLIDE, false);
  EXPECT_EQ(Query(manager, SPRITE_CHECK_SPRITES), "inner");
  EXPECT_EQ(Query(manager, SPRITE_CHECK_SPRITES | SPRITE_CHECK_IGNORE_COLLIDE), "sprite inner");
}

TEST_F(SpriteCollisionTest, ConditionsTestPropertiesScriptObjectsAndFunctions) {
  Sprite* a = Colliding("a", 0, 0, 4, 4);
  Sprite* b = Colliding("b", 0, 0, 4, 4);
  a->type = 5;
  b->type = 6;
  a->context = b->context = service.get();
  auto conditions = [](std::function<void(QEN_ScriptList*)> fill) {
    auto value = std::make_unique<QEN_ScriptValue>();
    fill(ScriptList_MakeValue(value.get()));
    return value;
  };
  auto type5 = conditions([](QEN_ScriptList* l) {
    ScriptList_AddInt(SPRITE_TYPE, l, nullptr);
    ScriptList_AddInt(5, l, nullptr);
  });
  EXPECT_EQ(Query(manager, SPRITE_CHECK_ALL, 0, 0, type5->GetList()), "a");
  auto score = conditions([](QEN_ScriptList* l) {
    ScriptList_AddString(QEN_String("score"), l, nullptr);
    ScriptList_AddInt(7, l, nullptr);
  });
  EXPECT_EQ(Query(manager, SPRITE_CHECK_ALL, 0, 0, score->GetList()), "a b");
  auto hero_and_type = conditions([](QEN_ScriptList* l) {
    ScriptList_AddString(QEN_String("Hero"), l, nullptr);
    ScriptList_AddBool(true, l, nullptr);
    ScriptList_AddInt(SPRITE_TYPE, l, nullptr);
    ScriptList_AddInt(6, l, nullptr);
  });
  EXPECT_EQ(Query(manager, SPRITE_CHECK_ALL, 0, 0, hero_and_type->GetList()), "b");
  auto unknown = conditions([](QEN_ScriptList* l) {
    ScriptList_AddString(QEN_String("nothing"), l, nullptr);
    ScriptList_AddInt(0, l, nullptr);
  });
  EXPECT_EQ(Query(manager, SPRITE_CHECK_ALL, 0, 0, unknown->GetList()), "");
  // A last key left without its value never matches.
  auto dangling = conditions([](QEN_ScriptList* l) {
    ScriptList_AddInt(SPRITE_TYPE, l, nullptr);
    ScriptList_AddInt(5, l, nullptr);
    ScriptList_AddInt(SPRITE_TYPE, l, nullptr);
  });
  EXPECT_EQ(Query(manager, SPRITE_CHECK_ALL, 0, 0, dangling->GetList()), "");
  // A sprite without a script object is not held to conditions.
  b->context = nullptr;
  EXPECT_EQ(Query(manager, SPRITE_CHECK_ALL, 0, 0, unknown->GetList()), "b");
}

TEST_F(SpriteCollisionTest, LimitIsCountedAcrossManagers) {
  SpriteManager* second = NewManager();
  Colliding("a1", 0, 0, 4, 4);
  Colliding("a2", 0, 0, 4, 4);
  Colliding("b1", 0, 0, 4, 4, second);
  Colliding("b2", 0, 0, 4, 4, second);
  const struct {
    int32_t limit;
    const char* expected;
  } cases[] = {{0, "a1 a2 b1 b2"}, {3, "a1 a2 b1"}, {2, "a1 a2"}, {1, "a1"}};
  for (const auto& c : cases) {
    std::vector<Sprite*> results;
    SpriteCollisionQuery q;
    q.w = q.h = 10;
    q.limit = c.limit;
    q.results = &results;
    EXPECT_TRUE(SpriteManagers_CheckCollision({manager, second}, &q));
    EXPECT_EQ(Names(results), c.expected) << c.limit;
  }
}

TEST_F(SpriteCollisionTest, ParentClipHidesChildrenOutsideIt) {
  Sprite* p = Colliding("p", 0, 0, 40, 40);
  p->state |= SPRITE_STATE_CLIP_CHILDREN;
  p->work_clip_x = 0, p->work_clip_y = 0, p->work_clip_w = 10, p->work_clip_h = 10;
  Sprite* c = Colliding("c", 20, 20, 5, 5);
  p->AddChild(c);
  EXPECT_EQ(Query(manager, SPRITE_CHECK_ALL, 0, 0, nullptr, 20, 20, 4, 4), "p");
  EXPECT_EQ(Query(manager, SPRITE_CHECK_ALL, 0, 0, nullptr, 8, 8, 20, 20), "p c");
}

TEST_F(SpriteCollisionTest, TurnedSpritesAreTestedAsTurned) {
  // A long thin bar turned by a quarter about its centre covers (20, 0..40).
  Sprite* bar = Colliding("bar", 0, 18, 40, 4);
  SetF(bar, SPRITE_ANGLE, 1.5707963f);
  EXPECT_EQ(Query(manager, SPRITE_CHECK_ALL, 0, 0, nullptr, 18, 0, 4, 4), "bar");
  EXPECT_EQ(Query(manager, SPRITE_CHECK_ALL, 0, 0, nullptr, 0, 18, 4, 4), "");
}

TEST_F(SpriteCollisionTest, VisibilityWithOccludingRootsAndSiblings) {
  Sprite* s = Box("s", 10, 10, 5, 5);
  EXPECT_TRUE(s->CheckVisibility());
  Sprite* cover = Box("cover", 0, 0, 30, 30);
  cover->z = s->z;  // a root with a Z not below covers it
  EXPECT_FALSE(s->CheckVisibility());
  cover->z = s->z - 1.0f;
  EXPECT_TRUE(s->CheckVisibility());
  cover->Release();
  Box("off", 100, 100, 5, 5);
  EXPECT_FALSE(Box("gone", 100, 100, 5, 5)->CheckVisibility()) << "off screen";

  Sprite* p = Box("p", 30, 0, 30, 30);
  Sprite* a = Box("a", 2, 2, 4, 4);
  Sprite* b = Box("b", 0, 0, 10, 10);
  p->AddChild(a);
  p->AddChild(b);  // equal Z, later in the list: it covers a
  EXPECT_FALSE(a->CheckVisibility());
  EXPECT_TRUE(b->CheckVisibility());
  SetF(b, SPRITE_Z, a->z - 1.0f);
  EXPECT_TRUE(a->CheckVisibility());
  // Outside the parent's clip the child cannot be seen.
  p->state |= SPRITE_STATE_CLIP_CHILDREN;
  p->work_clip_x = 50, p->work_clip_y = 0, p->work_clip_w = 5, p->work_clip_h = 5;
  EXPECT_FALSE(a->CheckVisibility());
  SetB(p, SPRITE_VISIBLE, false);
  EXPECT_FALSE(b->CheckVisibility());
}

}  // namespace
