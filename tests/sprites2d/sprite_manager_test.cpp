// The sprite manager: its lists, property tables, physics properties, edge
// chains, the joint table with its refusals, and the debug overlay.
#include <box2d/box2d.h>

#include "render/drawables.h"
#include "render/render_op.h"
#include "script/runtime/script_list_helpers.h"
#include "sprites2d/phy2d_body.h"
#include "sprites2d/phy2d_joint.h"
#include "tests/sprites2d/sprite_test_world.h"

namespace {

using sprite_test::SpriteWorld;

// A physics controller holding one body of the manager's main scene.
class BodyDynamics : public SpriteDynamics {
 public:
  explicit BodyDynamics(Phy2DBody* body) : SpriteDynamics(1), body_(body) {}
  void Update(Sprite*) override {}
  void SetPaused(bool) override {}
  void Reset() override {}
  Phy2DBody* PhysicsBody() override { return body_; }

 private:
  Phy2DBody* body_;
};

class SpriteManagerTest : public SpriteWorld {
 protected:
  // A list value built item by item.
  struct ListValue {
    QEN_ScriptValue value;
    QEN_ScriptList* list;
    ListValue() : list(ScriptList_MakeValue(&value)) {}
    ListValue& Handle(EngineHandle h) {
      ScriptList_AddPointer(nullptr, h, list, nullptr);
      return *this;
    }
    ListValue& Point(float x, float y) {
      QEN_ScriptList* p = ScriptList_AddList(list, nullptr);
      ScriptList_AddFloat2(x, y, p, nullptr);
      return *this;
    }
    ListValue& Number(float f) {
      ScriptList_AddFloat(f, list, nullptr);
      return *this;
    }
    ListValue& Int(int32_t n) {
      ScriptList_AddInt(n, list, nullptr);
      return *this;
    }
    ListValue& Bool(bool b) {
      ScriptList_AddBool(b, list, nullptr);
      return *this;
    }
  };

  Sprite* Body(const char* name, float x, float y) {
    Sprite* s = Box(name, x, y, 2, 2);
    Phy2DBody* b = manager->Physics().MainScene()->CreateCircleBody(x, y, 1, 2);
    EXPECT_NE(b, nullptr);
    s->dynamics = new BodyDynamics(b);
    return s;
  }
  static float Float(SpriteManager* m, int32_t id) {
    QEN_ScriptValue v;
    EXPECT_TRUE(m->GetProperty(id, v));
    return v.GetFloat();
  }
  static int32_t Int(SpriteManager* m, int32_t id) {
    QEN_ScriptValue v;
    EXPECT_TRUE(m->GetProperty(id, v));
    return v.GetInt();
  }
};

TEST_F(SpriteManagerTest, PropertyTable) {
  const struct {
    int32_t id;
    float written, read;
  } floats[] = {
      {SPRITEMANAGER_CAMERA_POSX, 3, 3},  {SPRITEMANAGER_CAMERA_POSY, 4, 4},  {SPRITEMANAGER_CAMERA_CLIPX, 5, 5},
      {SPRITEMANAGER_CAMERA_CLIPY, 6, 6}, {SPRITEMANAGER_CAMERA_CLIPW, 7, 7}, {SPRITEMANAGER_CAMERA_CLIPH, 8, 8},
      {SPRITEMANAGER_CAMERA_ZOOM, 2, 2},  {SPRITEMANAGER_DRAW_X, 9, 9},       {SPRITEMANAGER_DRAW_Y, 10, 10},
      {SPRITEMANAGER_DRAW_W, 640, 640},   {SPRITEMANAGER_DRAW_H, 480, 480},   {SPRITEMANAGER_DRAW_SCALE, 1.5f, 1.5f},
  };
  for (const auto& f : floats) {
    QEN_ScriptValue v;
    v.SetFloat(f.written);
    EXPECT_TRUE(manager->SetProperty(f.id, v)) << f.id;
    EXPECT_EQ(Float(manager, f.id), f.read) << f.id;
  }
  const struct {
    int32_t id;
    int32_t written, read;
  } ints[] = {
      {SPRITEMANAGER_SCISSOR_X, 5, 5},   {SPRITEMANAGER_SCISSOR_Y, 6, 6}, {SPRITEMANAGER_SCISSOR_W, 100, 102},
      {SPRITEMANAGER_SCISSOR_H, 50, 52}, {SPRITEMANAGER_PRIORITY, 3, 3},  {SPRITEMANAGER_DEBUG, 1, 1},
      {SPRITEMANAGER_VISIBLE, 0, 0},     {SPRITEMANAGER_SCISSOR, 1, 1},
  };
  for (const auto& i : ints) {
    QEN_ScriptValue v;
    v.SetInt(i.written);
    EXPECT_TRUE(manager->SetProperty(i.id, v)) << i.id;
    EXPECT_EQ(Int(manager, i.id), i.read) << i.id;
  }
  // Draw size starts as the screen.
  SpriteManager* fresh = NewManager();
  EXPECT_EQ(Float(fresh, SPRITEMANAGER_DRAW_W), static_cast<float>(sprite_test::kWidth));
  EXPECT_EQ(Float(fresh, SPRITEMANAGER_DRAW_H), static_cast<float>(sprite_test::kHeight));

  // Roots only; the count cannot be written; unknown ids leave the result.
  Sprite* root = Box("root", 0, 0, 1, 1);
  root->AddChild(Box("child", 0, 0, 1, 1));
  Box("other", 0, 0, 1, 1);
  EXPECT_EQ(Int(manager, SPRITEMANAGER_NUM_SPRITES), 2);
  QEN_ScriptValue v;
  v.SetInt(9);
  EXPECT_FALSE(manager->SetProperty(SPRITEMANAGER_NUM_SPRITES, v));
  EXPECT_FALSE(manager->SetProperty(21, v));
  EXPECT_FALSE(manager->GetProperty(21, v));
  EXPECT_EQ(v.GetInt(), 9);
  EXPECT_EQ(manager->CountSprites(SPRITE_STATE_VISIBLE), 3u);
  EXPECT_TRUE(manager->Contains(root->children[0]));
  EXPECT_FALSE(fresh->Contains(root->children[0]));
}

TEST_F(SpriteManagerTest, ListsFindOrderAndRemoval) {
  Sprite* a = Box("Alpha", 0, 0, 1, 1);
  Sprite* b = Box("beta", 0, 0, 1, 1);
  Sprite* c = Box("gamma", 0, 0, 1, 1);
  EXPECT_EQ(manager->FindSprite(QEN_String("BETA")), b);
  EXPECT_EQ(manager->FindSprite(QEN_String("delta")), nullptr);
  EXPECT_TRUE(manager->ChangeSpriteOrder(a, c, true));
  EXPECT_EQ(manager->Roots(), (std::vector<Sprite*>{b, c, a}));
  EXPECT_TRUE(manager->ChangeSpriteOrder(a, nullptr, false));
  EXPECT_EQ(manager->Roots(), (std::vector<Sprite*>{a, b, c}));
  c->SetZ(-1);
  EXPECT_EQ(manager->Roots().front(), c);

  // A root whose parent link names a removed sprite is unparented or released.
  // (SPRITE_PARENT re-parents through the child lists, so the link is bare.)
  Sprite* d = Box("d", 0, 0, 1, 1);
  d->parent = a;
  EXPECT_TRUE(manager->RemoveSprite(a, false));
  EXPECT_EQ(d->parent, nullptr);
  EXPECT_FALSE(d->Has(SPRITE_STATE_DELETED));
  EXPECT_FALSE(manager->RemoveSprite(a, false)) << "no longer a root";
  d->parent = b;
  EXPECT_TRUE(manager->RemoveSprite(b, true));
  EXPECT_TRUE(d->Has(SPRITE_STATE_DELETED));
  manager->Move();
  EXPECT_EQ(manager->Roots(), (std::vector<Sprite*>{c}));

  // A sprite handed to another manager by property.
  SpriteManager* other = NewManager();
  QEN_ScriptValue m;
  m.SetPointer(nullptr, other->Handle(), QEN_String());
  c->SetProperty(SPRITE_MANAGER, m);
  EXPECT_TRUE(manager->Roots().empty());
  EXPECT_EQ(other->Roots(), (std::vector<Sprite*>{c}));
  EXPECT_EQ(other->MoveList(), (std::vector<Sprite*>{c}));

  // Released roots wait for the next Move; removal without release frees at once.
  other->RemoveAllSprites(true);
  EXPECT_EQ(other->Pending().size(), 1u);
  other->Move();
  Box("e", 0, 0, 1, 1, other)->AddChild(Box("f", 0, 0, 1, 1, other));
  other->RemoveAllSprites(false);
  EXPECT_TRUE(other->Roots().empty());
  EXPECT_TRUE(other->MoveList().empty());
}

TEST_F(SpriteManagerTest, RectanglesAndGroupsStartStates) {
  Sprite* r = manager->AddRect(QEN_String("r"), 3, 4, 5, 6);
  Sprite* g = manager->AddGroup(QEN_String("g"), 3, 4, 5, 6);
  EXPECT_FALSE(r->Has(SPRITE_STATE_VISIBLEF));
  EXPECT_TRUE(r->Has(SPRITE_STATE_COLLIDEF));
  EXPECT_TRUE(r->Has(SPRITE_STATE_STOPF));
  EXPECT_EQ(r->cw, 5.0f);
  EXPECT_EQ(r->ch, 6.0f);
  EXPECT_TRUE(g->Has(SPRITE_STATE_VISIBLEF));
  EXPECT_FALSE(g->Has(SPRITE_STATE_STOP));
  EXPECT_EQ(manager->MoveList(), (std::vector<Sprite*>{g})) << "rectangles are never moved";
  EXPECT_EQ(manager->Roots(), (std::vector<Sprite*>{r, g}));
  // Adopting a root twice changes nothing; another manager takes it over.
  EXPECT_FALSE(manager->Adopt(g));
  SpriteManager* other = NewManager();
  EXPECT_TRUE(other->Adopt(g));
  EXPECT_EQ(manager->Roots(), (std::vector<Sprite*>{r}));
  EXPECT_TRUE(manager->MoveList().empty());
  EXPECT_EQ(other->MoveList(), (std::vector<Sprite*>{g}));
  EXPECT_EQ(g->GetManager(), other);
}

TEST_F(SpriteManagerTest, PhysicsPropertyTable) {
  QEN_ScriptValue g;
  EXPECT_TRUE(manager->GetPhysicsProperty(SPRITEMANAGER_PHYSICS_GRAVITY, g));
  ASSERT_TRUE(g.IsList());
  EXPECT_EQ(g.GetList()->GetFloat(1), 10.0f);

  QEN_ScriptValue scale;
  scale.SetFloat(2.0f);
  EXPECT_TRUE(manager->SetPhysicsProperty(SPRITEMANAGER_PHYSICS_SCALE, scale));
  ListValue gravity;
  gravity.Number(1).Number(-3);
  EXPECT_TRUE(manager->SetPhysicsProperty(SPRITEMANAGER_PHYSICS_GRAVITY, gravity.value));
  QEN_ScriptValue out;
  manager->GetPhysicsProperty(SPRITEMANAGER_PHYSICS_GRAVITY, out);
  EXPECT_EQ(out.GetList()->GetFloat(0), 2.0f) << "read back times the scale";
  EXPECT_EQ(out.GetList()->GetFloat(1), -6.0f);

  // Not a point: reported on the console, gravity unchanged.
  ListValue three;
  three.Number(1).Number(2).Number(3);
  manager->SetPhysicsProperty(SPRITEMANAGER_PHYSICS_GRAVITY, three.value);
  ASSERT_EQ(host.console.size(), 1u);
  EXPECT_EQ(host.console[0], "ConvertValueToVector wrong param number");
  manager->GetPhysicsProperty(SPRITEMANAGER_PHYSICS_GRAVITY, out);
  EXPECT_EQ(out.GetList()->GetFloat(1), -6.0f);

  const struct {
    int32_t id;
    float value;
  } floats[] = {{SPRITEMANAGER_PHYSICS_SCALE, 4.0f},
                {SPRITEMANAGER_PHYSICS_FPS, 30.0f},
                {SPRITEMANAGER_PHYSICS_DEBUG_RENDER_SCALE, 0.5f}};
  for (const auto& f : floats) {
    QEN_ScriptValue v;
    v.SetFloat(f.value);
    EXPECT_TRUE(manager->SetPhysicsProperty(f.id, v));
    QEN_ScriptValue r;
    EXPECT_TRUE(manager->GetPhysicsProperty(f.id, r));
    EXPECT_EQ(r.GetFloat(), f.value) << f.id;
  }
  QEN_ScriptValue r;
  EXPECT_TRUE(manager->GetPhysicsProperty(SPRITEMANAGER_PHYSICS_STOP, r));
  EXPECT_TRUE(r.GetBool()) << "a new manager's physics is stopped";
  QEN_ScriptValue on;
  on.SetBool(1);
  EXPECT_TRUE(manager->SetPhysicsProperty(SPRITEMANAGER_PHYSICS_DEBUG_RENDER_MODE3D, on));
  EXPECT_EQ(manager->Physics().DebugDraw()->LineCallback(), &Phy2D_DrawDebugLine3D);
  EXPECT_FALSE(manager->SetPhysicsProperty(6, on));
  EXPECT_FALSE(manager->GetPhysicsProperty(6, r));
}

TEST_F(SpriteManagerTest, EdgeChainsReadPointsAndOptionPairs) {
  ListValue empty;
  EXPECT_FALSE(manager->AddPhysicsEdges(*empty.list, nullptr));
  EXPECT_TRUE(manager->EdgeBodies().empty());
  ListValue points;
  points.Point(0, 0).Point(10, 0).Number(5).Point(10, 10);
  ListValue options;
  options.Int(19).Number(0.25f).Int(18).Number(0.5f).Int(3);  // the last id has no value
  ASSERT_TRUE(manager->AddPhysicsEdges(*points.list, options.list));
  ASSERT_EQ(manager->EdgeBodies().size(), 1u);
  Phy2DBody* edge = manager->EdgeBodies()[0];
  EXPECT_FLOAT_EQ(edge->GetFriction(), 0.25f);
  EXPECT_FLOAT_EQ(edge->GetRestitution(), 0.5f);
  EXPECT_EQ(edge->GetCollisionMask(0), 0xFFFF);
  int fixtures = 0;
  for (b2Fixture* f = edge->Body()->GetFixtureList(); f; f = f->GetNext()) ++fixtures;
  EXPECT_GE(fixtures, 1);
  // The manager's end deletes its edge bodies from the scene.
  Phy2DScene* scene = manager->Physics().MainScene();
  manager->Destroy();
  EXPECT_FALSE(scene->HasBody(edge));
}

TEST_F(SpriteManagerTest, JointTableRefusesShortListsAndSpritesWithoutBodies) {
  Sprite* a = Body("a", 0, 0);
  Sprite* b = Body("b", 5, 0);
  Sprite* plain = Box("plain", 0, 0, 1, 1);
  kt::LogCapture log;
  ListValue short_list;
  short_list.Handle(a->Handle()).Handle(b->Handle());
  ListValue no_body;
  no_body.Handle(a->Handle()).Handle(plain->Handle()).Point(0, 0).Bool(false);
  struct {
    int32_t type;
    const QEN_ScriptList* list;
  } refused[] = {{0, short_list.list},
                 {11, short_list.list},
                 {SPRITE_PHYSICS_JOINT_TYPE_REVOLUTE, short_list.list},
                 {SPRITE_PHYSICS_JOINT_TYPE_REVOLUTE, no_body.list},
                 {SPRITE_PHYSICS_JOINT_TYPE_GEAR, short_list.list}};
  int32_t joints_before = manager->Physics().MainScene()->World()->GetJointCount();
  for (const auto& r : refused) {
    log.Clear();
    EXPECT_EQ(manager->AddPhysicsJoint(r.type, *r.list), nullptr) << r.type;
    EXPECT_TRUE(log.Contains("AddPhysicsJoint wrong type")) << r.type;
  }
  EXPECT_EQ(manager->Physics().MainScene()->World()->GetJointCount(), joints_before);

  // An anchor that is no point is reported and taken as (0, 0).
  ListValue bad_point;
  bad_point.Handle(a->Handle()).Handle(b->Handle()).Number(3).Bool(false);
  Phy2DJoint* at_origin = manager->AddPhysicsJoint(SPRITE_PHYSICS_JOINT_TYPE_REVOLUTE, *bad_point.list);
  ASSERT_NE(at_origin, nullptr);
  ASSERT_EQ(host.console.size(), 1u);
  EXPECT_EQ(host.console[0], "ConvertValueToVector wrong param number");
  b2Vec2 anchor = at_origin->Joint()->GetAnchorA();
  EXPECT_EQ(anchor.x, 0.0f);
  EXPECT_EQ(anchor.y, 0.0f);
  manager->RemovePhysicsJoint(at_origin);

  ListValue revolute;
  revolute.Handle(a->Handle()).Handle(b->Handle()).Point(2, 0).Bool(false);
  Phy2DJoint* r1 = manager->AddPhysicsJoint(SPRITE_PHYSICS_JOINT_TYPE_REVOLUTE, *revolute.list);
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(r1->Joint()->GetAnchorA().x, 2.0f);
  EngineHandle h1 = HandleOf(r1);
  EXPECT_NE(h1, 0u);

  // Joint properties by kind: a bool, a float, ids past the table.
  QEN_ScriptValue on;
  on.SetBool(1);
  manager->SetPhysicsJointProperty(r1, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_ENABLED, on);
  QEN_ScriptValue read;
  manager->GetPhysicsJointProperty(r1, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_ENABLED, read);
  EXPECT_EQ(read.GetType(), TYPE_BOOL);
  EXPECT_TRUE(read.GetBool());
  QEN_ScriptValue upper;
  upper.SetFloat(1.5f);
  manager->SetPhysicsJointProperty(r1, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_UPPER, upper);
  manager->GetPhysicsJointProperty(r1, SPRITE_PHYSICS_JOINT_REVOLUTE_LIMIT_UPPER, read);
  EXPECT_EQ(read.GetType(), TYPE_FLOAT);
  EXPECT_EQ(read.GetFloat(), 1.5f);
  read.SetFloat(1.0f);
  manager->GetPhysicsJointProperty(r1, 33, read);
  EXPECT_EQ(read.GetType(), TYPE_INT);
  EXPECT_EQ(read.GetInt(), 0);

  // A gear couples two joints named by handle.
  Sprite* c = Body("c", 10, 0);
  ListValue second;
  second.Handle(b->Handle()).Handle(c->Handle()).Point(7, 0).Bool(false);
  Phy2DJoint* r2 = manager->AddPhysicsJoint(SPRITE_PHYSICS_JOINT_TYPE_REVOLUTE, *second.list);
  ASSERT_NE(r2, nullptr);
  ListValue gear;
  gear.Handle(h1).Handle(HandleOf(r2)).Number(2.0f);
  EXPECT_NE(manager->AddPhysicsJoint(SPRITE_PHYSICS_JOINT_TYPE_GEAR, *gear.list), nullptr);

  manager->RemovePhysicsJoint(r1);
  EXPECT_EQ(HandleLookup(h1, kSpriteJointTypeMask), nullptr) << "a removed joint's handle is dead";
  ListValue stale;
  stale.Handle(h1).Handle(HandleOf(r2)).Number(2.0f);
  EXPECT_EQ(manager->AddPhysicsJoint(SPRITE_PHYSICS_JOINT_TYPE_GEAR, *stale.list), nullptr);
}

TEST_F(SpriteManagerTest, DebugOverlayDrawsTheCameraAndOriginInMagentaAndRed) {
  manager->debug = true;
  manager->camera_clip_x = 10, manager->camera_clip_y = 8;
  manager->camera_clip_w = 20, manager->camera_clip_h = 16;
  manager->Draw();
  render.FlushOperations(true, true, true, false);
  EXPECT_EQ(Pixel(15, 8), 0xff00ffu) << "camera rectangle";
  EXPECT_EQ(Pixel(15, 10), 0xff00ffu) << "inner rectangle";
  EXPECT_EQ(Pixel(15, 12), 0u);
  EXPECT_EQ(Pixel(0, 5), 0xff0000u) << "origin cross";
  // Zero camera clip: no rectangles.
  render.Clear(true, false, false, 0xff000000u, 1.0f, 0);
  manager->camera_clip_w = 0;
  manager->Draw();
  render.FlushOperations(true, true, true, false);
  EXPECT_EQ(Pixel(15, 8), 0u);
}

TEST_F(SpriteManagerTest, DebugLinesIn3DNeedACameraAndAreProjected) {
  const float red[3] = {1.0f, 0.0f, 0.5f};
  Phy2D_DrawDebugLine3D(0, 0, 1, 1, red);
  auto lines = [&]() {
    std::vector<RenderOpLine2D*> out;
    const RenderOpBuffer& b = render.OpBuffer(RENDER_BUFFER_2D);
    for (uint32_t at = 0; at < b.used; at += reinterpret_cast<RenderOp*>(b.data + at)->size) {
      auto* op = reinterpret_cast<RenderOp*>(b.data + at);
      if (op->type == RENDEROP_LINE2D) out.push_back(static_cast<RenderOpLine2D*>(op));
    }
    return out;
  };
  EXPECT_TRUE(lines().empty()) << "no camera, no line";
  CameraView camera;
  render.SetCamera(&camera);
  render.SetViewMatrix(Matrix::Identity(), true);
  render.SetProjectionMatrix(Matrix::Identity(), true, false);
  render.SetWorldIdentity();
  render.SetDeviceViewport(0, 0, sprite_test::kWidth, sprite_test::kHeight);
  // (x, y) becomes the point (x, 0, -y): with identity matrices x spans the
  // screen's width from its centre and every point sits on the middle row.
  Phy2D_DrawDebugLine3D(0, 0, 1, 0.5f, red);
  render.SetCamera(nullptr);
  std::vector<RenderOpLine2D*> drawn = lines();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_FLOAT_EQ(drawn[0]->x0, sprite_test::kWidth / 2.0f);
  EXPECT_FLOAT_EQ(drawn[0]->x1, static_cast<float>(sprite_test::kWidth));
  EXPECT_FLOAT_EQ(drawn[0]->y0, sprite_test::kHeight / 2.0f);
  EXPECT_FLOAT_EQ(drawn[0]->y1, sprite_test::kHeight / 2.0f);
  EXPECT_EQ(drawn[0]->color, 0xFFFF007Fu);
}

}  // namespace
