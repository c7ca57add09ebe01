// The sprite record: defaults, frames and animation ranges, children ordered
// by Z, refused parents and slots, release and disposal, and copying.
#include <algorithm>
#include <cfloat>

#include "script/runtime/script_list_helpers.h"
#include "tests/sprites2d/sprite_test_world.h"

namespace {

using sprite_test::SpriteWorld;

class SpriteObjectTest : public SpriteWorld {
 protected:
  QEN_Texture tex[4];
  Sprite* WithFrames(const char* name, int n) {
    Sprite* s = Box(name, 0, 0, 0, 0);
    for (int i = 0; i < n; ++i) s->AddFrame(&tex[i % 4], 0, 0, 4, 4, 0xFFFFFFFFu);
    return s;
  }
};

TEST_F(SpriteObjectTest, NewSpriteReadsItsDefaults) {
  Sprite* s = manager->NewSprite(QEN_String("a"));
  EXPECT_EQ(GetF(s, SPRITE_Z), FLT_MIN);
  EXPECT_EQ(GetF(s, SPRITE_SCALE), 1.0f);
  EXPECT_EQ(GetI(s, SPRITE_COLOR), -1);
  EXPECT_EQ(GetF(s, SPRITE_CLIPW), -1.0f);
  EXPECT_EQ(GetI(s, SPRITE_SCISSOR_W), 1000000);
  EXPECT_EQ(s->state, 0x4010181u | SPRITE_STATE_IN_MOVE_LIST);
  QEN_ScriptValue v;
  s->GetProperty(SPRITE_DEBUG_COLOR, v);
  EXPECT_EQ(v.GetType(), TYPE_UINT);
  EXPECT_EQ(v.GetUInt(), 0xFFFFFF00u);
  // Ids outside the table read as the int 0.
  for (int id : {67, 98, 500, -1}) {
    QEN_ScriptValue r;
    r.SetFloat(3.0f);
    s->GetProperty(id, r);
    EXPECT_EQ(r.GetType(), TYPE_INT) << id;
    EXPECT_EQ(r.GetInt(), 0) << id;
  }
}

TEST_F(SpriteObjectTest, FramePropertyIsClampedIntoTheFrameList) {
  const struct {
    uint32_t ani_end;
    float written;
    int shown;
  } cases[] = {
      {3, 5.7f, 3},  {9, 5.7f, 5},   {9, -2.0f, 0},  // a negative position shows the first frame
      {9, 40.0f, 9}, {20, 15.0f, 9},                 // an end beyond the frames stops at the last one
  };
  for (const auto& c : cases) {
    Sprite* s = WithFrames("f", 10);
    s->ani_end = c.ani_end;
    SetF(s, SPRITE_FRAME, c.written);
    EXPECT_EQ(GetI(s, SPRITE_FRAME), c.shown) << c.written;
    EXPECT_EQ(s->current_frame, s->frames[static_cast<size_t>(c.shown)]) << c.written;
  }
}

TEST_F(SpriteObjectTest, AnimationRangeIsOnlySetThroughSetAnimation) {
  Sprite* s = WithFrames("a", 4);
  SetF(s, SPRITE_ANISTART, 2);
  SetF(s, SPRITE_ANIEND, 2);
  SetF(s, SPRITE_ANILOOPSTART, 2);
  EXPECT_EQ(GetI(s, SPRITE_ANISTART), 0);
  EXPECT_EQ(GetI(s, SPRITE_ANIEND), 0);
  s->SetAnimation(7, 2, 9);
  EXPECT_EQ(GetI(s, SPRITE_ANISTART), 3);
  EXPECT_EQ(GetI(s, SPRITE_ANIEND), 2);
  EXPECT_EQ(GetI(s, SPRITE_ANILOOPSTART), 3);
  EXPECT_EQ(s->current_frame, s->frames[3]);
}

TEST_F(SpriteObjectTest, RemovingFramesUnderARunningAnimationKeepsItInside) {
  Sprite* s = WithFrames("r", 6);
  s->SetAnimation(2, 5, 4);
  SetF(s, SPRITE_FRAME, 5.0f);
  s->RemoveFrame(s->frames[5]);
  s->RemoveFrame(s->frames[4]);
  s->RemoveFrame(s->frames[3]);
  ASSERT_EQ(s->FrameCount(), 3u);
  EXPECT_LE(s->ani_end, 2u);
  EXPECT_LE(s->ani_loop_start, 2u);
  EXPECT_LT(static_cast<uint32_t>(s->frame), 3u);
  ASSERT_NE(s->current_frame, nullptr);
  // Drawing walks the animation over the remaining frames only.
  render.Frame().SetFrameTime(1.0f);
  for (int i = 0; i < 8; ++i) {
    s->Draw();
    EXPECT_LT(static_cast<uint32_t>(s->frame), 3u);
  }
}

TEST_F(SpriteObjectTest, BlurCapacityIsCappedAndZeroFreesTheTrail) {
  Sprite* s = Box("b", 0, 0, 1, 1);
  s->SetBlur(40, 2.0f);
  ASSERT_NE(s->blur, nullptr);
  EXPECT_EQ(s->blur->capacity, 15u);
  EXPECT_EQ(s->blur->period, 2.0f);
  s->SetBlur(0, 2.0f);
  EXPECT_EQ(s->blur, nullptr);
}

TEST_F(SpriteObjectTest, ChildrenAreOrderedByZWithEqualZAfterTheExistingOne) {
  Sprite* p = Box("p", 0, 0, 10, 10);
  Sprite* a = Box("z1", 0, 0, 1, 1);
  Sprite* b = Box("z5", 0, 0, 1, 1);
  Sprite* c = Box("z9", 0, 0, 1, 1);
  Sprite* d = Box("z3", 0, 0, 1, 1);
  Sprite* e = Box("z5b", 0, 0, 1, 1);
  a->z = 1, b->z = 5, c->z = 9, d->z = 3, e->z = 5;
  for (Sprite* child : {a, b, c, d, e}) p->AddChild(child);
  EXPECT_EQ(p->children, (std::vector<Sprite*>{a, d, b, e, c}));
  // Children left the root list and joined the move list through their parent.
  EXPECT_EQ(manager->Roots(), (std::vector<Sprite*>{p}));
  EXPECT_TRUE(a->Has(SPRITE_STATE_IN_MOVE_LIST));
  QEN_ScriptValue v;
  a->GetProperty(SPRITE_MANAGER, v);
  EXPECT_EQ(v.GetPointerHandle(), manager->Handle());
}

TEST_F(SpriteObjectTest, ParentInsideItsOwnSubtreeIsRefused) {
  Sprite* a = Box("a", 0, 0, 1, 1);
  Sprite* b = Box("b", 0, 0, 1, 1);
  Sprite* c = Box("c", 0, 0, 1, 1);
  a->AddChild(b);
  b->AddChild(c);
  c->AddChild(a);  // a cycle
  a->AddChild(a);
  EXPECT_EQ(a->parent, nullptr);
  EXPECT_TRUE(c->children.empty());
  QEN_ScriptValue h;
  h.SetPointer(nullptr, c->Handle(), QEN_String());
  a->SetProperty(SPRITE_PARENT, h);
  EXPECT_EQ(a->parent, nullptr);
  h.SetPointer(nullptr, a->Handle(), QEN_String());
  a->SetProperty(SPRITE_PARENT, h);
  EXPECT_EQ(a->parent, nullptr);
  // Walks over the tree end.
  EXPECT_EQ(a->CountChildren(0xFFFFFFFFu), 2u);
}

// Writing SPRITE_PARENT re-parents like AddChild: the sprite leaves its old
// place, joins the new parent's children by Z, and so is unhooked when
// either parent is freed (the sanitizer run reports any link left behind).
TEST_F(SpriteObjectTest, ParentPropertyMovesTheSpriteBetweenChildLists) {
  enum Start { kRoot, kUnderOld };
  enum Target { kNew, kNone };
  enum Freed { kFreeNew, kFreeOld };
  struct Case {
    const char* what;
    Start start;
    Target target;
    Freed freed;
    bool parent_after;  // still under the new parent once the freed one is gone
  };
  const Case cases[] = {
      {"root given a parent, the parent freed", kRoot, kNew, kFreeNew, false},
      {"child moved to another parent, the new one freed", kUnderOld, kNew, kFreeNew, false},
      {"child moved to another parent, the old one freed", kUnderOld, kNew, kFreeOld, true},
      {"child given no parent, the old one freed", kUnderOld, kNone, kFreeOld, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sprite* old_parent = Box("old", 0, 0, 8, 8);
    Sprite* new_parent = Box("new", 10, 0, 8, 8);
    Sprite* low = Box("low", 0, 0, 1, 1);
    Sprite* high = Box("high", 0, 0, 1, 1);
    low->z = 1, high->z = 9;
    new_parent->AddChild(low);
    new_parent->AddChild(high);
    Sprite* s = Box("s", 1, 1, 2, 2);
    s->z = 5;
    if (c.start == kUnderOld) old_parent->AddChild(s);

    QEN_ScriptValue h;
    h.SetPointer(nullptr, c.target == kNew ? new_parent->Handle() : 0, QEN_String());
    s->SetProperty(SPRITE_PARENT, h);
    EXPECT_TRUE(old_parent->children.empty());
    if (c.target == kNew) {
      EXPECT_EQ(s->parent, new_parent);
      EXPECT_EQ(new_parent->children, (std::vector<Sprite*>{low, s, high}));
      EXPECT_EQ(std::count(manager->Roots().begin(), manager->Roots().end(), s), 0);
      EXPECT_EQ(s->xf, 11.0f) << "placed under the new parent at once";
    } else {
      EXPECT_EQ(s->parent, nullptr);
      EXPECT_EQ(std::count(manager->Roots().begin(), manager->Roots().end(), s), 1);
      EXPECT_TRUE(s->Has(SPRITE_STATE_IN_MOVE_LIST));
    }

    (c.freed == kFreeNew ? new_parent : old_parent)->Release();
    manager->Move();
    // The script goes on using the sprite.
    QEN_ScriptValue read;
    s->GetProperty(SPRITE_PARENT, read);
    EXPECT_EQ(read.GetPointerHandle(), c.parent_after ? new_parent->Handle() : 0u);
    SetF(s, SPRITE_X, 2);
    manager->Draw();
    manager->Move();
    manager->RemoveAllSprites(false);
  }
}

TEST_F(SpriteObjectTest, FunctionSlotsOtherThanMoveAndDrawAreRefused) {
  Sprite* s = Box("f", 0, 0, 1, 1);
  kt::LogCapture log;
  for (int slot : {-1, 2, 7}) {
    EXPECT_FALSE(s->SetFunction(slot, service.get(), QEN_String("Move"))) << slot;
    EXPECT_EQ(s->GetFunction(slot), nullptr) << slot;
  }
  EXPECT_TRUE(s->SetFunction(0, service.get(), QEN_String("Move")));
  EXPECT_EQ(s->GetFunction(0), service.get());
  // The draw slot wants six parameters.
  EXPECT_FALSE(s->SetFunction(1, service.get(), QEN_String("Move")));
  EXPECT_TRUE(log.Contains("Function Move needs 6 params"));
  EXPECT_EQ(s->GetFunction(1), nullptr);
  EXPECT_TRUE(s->SetFunction(0, nullptr, QEN_String()));
  EXPECT_EQ(s->GetFunction(0), nullptr);
}

TEST_F(SpriteObjectTest, SecondReleaseIsLoggedOnceAndTheSpriteFreedOnce) {
  Sprite* s = Box("twice", 0, 0, 1, 1);
  EngineHandle h = s->Handle();
  kt::LogCapture log;
  s->Release();
  s->Release();
  int lines = 0;
  for (const std::string& line : log.lines())
    if (line.find("Sprite::Release -> ERROR deleted more than one time!! twice") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(manager->Pending().size(), 1u);
  EXPECT_TRUE(manager->Roots().empty());
  EXPECT_NE(HandleLookup(h, kSpriteTypeMask), nullptr) << "valid until the next Move";
  manager->Move();
  EXPECT_EQ(HandleLookup(h, kSpriteTypeMask), nullptr);
  EXPECT_TRUE(manager->Pending().empty());
}

TEST_F(SpriteObjectTest, ReleasedParentsChildrenAreOrphanedThenFreedWithTheManager) {
  Sprite* p = Box("p", 0, 0, 4, 4);
  Sprite* c = Box("c", 0, 0, 1, 1);
  Sprite* d = Box("d", 0, 0, 1, 1);
  p->AddChild(c);
  p->AddChild(d);
  p->Release();
  EXPECT_EQ(c->parent, p) << "children stay attached until disposal";
  manager->Move();
  EXPECT_EQ(c->parent, nullptr);
  EXPECT_EQ(c->GetManager(), nullptr);
  EXPECT_FALSE(c->Has(SPRITE_STATE_IN_MOVE_LIST));
  // The orphan is neither moved nor drawn; the manager's end still frees it
  // (the sanitizer run reports it otherwise).
  EngineHandle h = c->Handle(), hd = d->Handle();
  // Deleted with no manager to wait in, it waits with the orphans.
  host.default_manager = nullptr;
  d->Release();
  EXPECT_TRUE(manager->Pending().empty());
  DeleteManager(manager);
  EXPECT_EQ(HandleLookup(h, kSpriteTypeMask), nullptr);
  EXPECT_EQ(HandleLookup(hd, kSpriteTypeMask), nullptr);
}

TEST_F(SpriteObjectTest, RefusedFrameTextureIsLoggedAndNotKept) {
  Sprite* s = WithFrames("hero", 2);
  host.unusable_texture = &tex[3];
  kt::LogCapture log;
  s->SetFrameTexture(s->GetFrame(1), &tex[3]);
  EXPECT_TRUE(log.Contains("Sprite::SetFrameTexture -> ADDING TEXTURE ERROR!!! in SPRITE hero"));
  EXPECT_EQ(s->GetFrame(1)->texture, nullptr);
  s->SetFrameTexture(s->GetFrame(1), &tex[2]);
  EXPECT_EQ(s->GetFrame(1)->texture, &tex[2]);
  EXPECT_EQ(log.lines().size(), 1u) << "a usable texture is stored silently";
}

TEST_F(SpriteObjectTest, CopyOntoItselfChangesNothing) {
  Sprite* s = WithFrames("self", 2);
  s->x = 5;
  kt::LogCapture log;
  s->Copy(s);
  EXPECT_TRUE(log.Contains("Sprite::Copy -> ERROR!! Trying to copy a sprite over self"));
  EXPECT_EQ(s->FrameCount(), 2u);
  EXPECT_EQ(s->x, 5.0f);
}

TEST_F(SpriteObjectTest, CopyRebuildsFramesAndKeepsTheAnimation) {
  Sprite* src = WithFrames("src", 3);
  src->frames[1]->SetCollisionX(2.0f);
  src->frames[2]->left = 0.5f;
  src->SetAnimation(1, 2, 1);
  SetF(src, SPRITE_FRAME, 2.0f);
  src->off_x = 9;
  src->SetBlur(4, 3.0f);
  Sprite* dst = Box("dst", 0, 0, 1, 1);
  dst->Copy(src);
  ASSERT_EQ(dst->FrameCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_NE(dst->frames[i], src->frames[i]);
    EXPECT_EQ(dst->frames[i]->texture, src->frames[i]->texture);
  }
  ASSERT_NE(dst->frames[1]->GetCollisionRect(), nullptr);
  EXPECT_NE(dst->frames[1]->GetCollisionRect(), src->frames[1]->GetCollisionRect());
  EXPECT_EQ(dst->frames[1]->GetCollisionX(), 2.0f);
  EXPECT_EQ(dst->frames[1]->GetCollisionW(), 4.0f) << "created as the frame's size, then changed";
  EXPECT_EQ(dst->frames[2]->left, 0.5f);
  EXPECT_EQ(dst->ani_start, 1u);
  EXPECT_EQ(dst->ani_end, 2u);
  EXPECT_EQ(dst->current_frame, dst->frames[2]);
  EXPECT_EQ(dst->name, QEN_String("src"));
  EXPECT_EQ(dst->off_x, 0.0f) << "offsets are not copied";
  ASSERT_NE(dst->blur, nullptr);
  EXPECT_EQ(dst->blur->capacity, 4u);
  EXPECT_TRUE(dst->Has(SPRITE_STATE_IN_MOVE_LIST)) << "the destination keeps its own move-list bit";
}

TEST_F(SpriteObjectTest, UserDataKeepsTheHandleAndItsContext) {
  Sprite* s = Box("u", 0, 0, 1, 1);
  Sprite* other = Box("o", 0, 0, 1, 1);
  // An engine object by handle, then a script object by its context.
  QEN_ScriptValue engine;
  engine.SetPointer(nullptr, other->Handle(), QEN_String());
  s->SetProperty(SPRITE_USERDATA, engine);
  QEN_ScriptValue out;
  s->GetProperty(SPRITE_USERDATA, out);
  EXPECT_EQ(out.GetPointerHandle(), other->Handle());
  EXPECT_EQ(out.GetPointerContext(), nullptr);
  EXPECT_EQ(static_cast<Sprite*>(HandleLookup(out.GetPointerHandle(), kSpriteTypeMask)), other);

  QEN_ScriptValue object;
  object.SetPointer(service.get(), 0, QEN_String("Thing"));
  s->SetProperty(SPRITE_USERDATA, object);
  QEN_ScriptValue back;
  s->GetProperty(SPRITE_USERDATA, back);
  EXPECT_EQ(back.GetPointerContext(), service.get());
  EXPECT_EQ(back.GetPointerHandle(), object.GetPointerHandle());
}

TEST_F(SpriteObjectTest, ClippingListsNeedExactlyFourNumbers) {
  Sprite* s = Box("c", 0, 0, 1, 1);
  QEN_ScriptValue good;
  QEN_ScriptList* list = ScriptList_MakeValue(&good);
  ScriptList_AddFloat4(1, 2, 3, 4, list, nullptr);
  s->SetProperty(SPRITE_CLIPPING, good);
  QEN_ScriptValue bad;
  list = ScriptList_MakeValue(&bad);
  ScriptList_AddFloat2(7, 7, list, nullptr);
  s->SetProperty(SPRITE_CLIPPING, bad);
  QEN_ScriptValue out;
  s->GetProperty(SPRITE_CLIPPING, out);
  ASSERT_TRUE(out.IsList());
  ASSERT_EQ(out.GetList()->GetCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(out.GetList()->GetFloat(i), static_cast<float>(i + 1));
}

}  // namespace
