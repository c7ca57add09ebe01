// The draw pass checked by pixels: the camera, zoom, draw scale and offset,
// the screen clip, children clipped to their parent, the draw function's
// stages, text scaled with the drawing factor, animation and texture masks.
#include "render/font/render_font.h"
#include "render/render_op.h"
#include "tests/sprites2d/sprite_test_world.h"

namespace {

using sprite_test::DrawCall;
using sprite_test::SpriteWorld;
using sprite_test::TheHooks;

class SpriteDrawTest : public SpriteWorld {
 protected:
  void SetUp() override {
    SpriteWorld::SetUp();
    MakeTexture(&white, 1, 1, {0xffffffffu});
    MakeTexture(&red, 1, 1, {0xffff0000u});
    TheHooks().on_draw = [this](const DrawCall& c) { calls.push_back(c); };
  }
  Sprite* Quad(const char* name, float x, float y, float w, float h, QEN_Texture* t = nullptr) {
    Sprite* s = Box(name, x, y, 0, 0);
    s->AddFrame(t ? t : &white, 0, 0, w, h, 0xFFFFFFFFu);
    return s;
  }
  void Drawer(Sprite* s, uint32_t stages) {
    ASSERT_TRUE(s->SetFunction(Sprite::kDrawSlot, service.get(), QEN_String("Draw")));
    s->state |= stages;
  }
  std::vector<RenderOp*> Records() {
    std::vector<RenderOp*> out;
    const RenderOpBuffer& b = render.OpBuffer(RENDER_BUFFER_2D);
    for (uint32_t at = 0; at < b.used; at += reinterpret_cast<RenderOp*>(b.data + at)->size)
      out.push_back(reinterpret_cast<RenderOp*>(b.data + at));
    return out;
  }

  QEN_Texture white, red;
  std::vector<DrawCall> calls;
};

TEST_F(SpriteDrawTest, CameraZoomScaleAndOffsetPlaceTheQuad) {
  Quad("q", 12, 2, 3, 3);
  manager->camera_x = 10;
  manager->zoom = 2;
  manager->draw_scale = 1.5f;
  manager->draw_x = 4;
  manager->draw_y = 1;
  manager->Draw();
  Flush();
  // x = (12 - 10) * 3 + 4 = 10, y = 2 * 3 + 1 = 7, size 9.
  EXPECT_EQ(Row(10, 8, 21), "..WWWWWWWWW..");
  EXPECT_EQ(Pixel(12, 6), 0u);
  EXPECT_EQ(Pixel(12, 7), 0xffffffu);
  EXPECT_EQ(Pixel(12, 15), 0xffffffu);
  EXPECT_EQ(Pixel(12, 16), 0u);
}

TEST_F(SpriteDrawTest, ScreenClipSkipsSpritesOffScreenWithTheirChildren) {
  Sprite* off = Quad("off", 70, 0, 4, 4);
  Sprite* kid = Quad("kid", 0, 0, 4, 4);
  kid->state |= SPRITE_STATE_IGNORE_PARENT_POS;
  off->AddChild(kid);
  Drawer(off, SPRITE_STATE_DRAW_STAGE2);
  uint64_t draws = Sprite::DrawCount();
  manager->Draw();
  EXPECT_TRUE(off->Has(SPRITE_STATE_CLIPPED));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Sprite::DrawCount(), draws + 1) << "the child is not drawn";
  SetB(off, SPRITE_CLIP_WITH_SCREEN, false);
  manager->Draw();
  EXPECT_FALSE(off->Has(SPRITE_STATE_CLIPPED));
  EXPECT_EQ(calls.size(), 1u);
  Flush();
  EXPECT_EQ(Row(1, 0, 5), "WWWW.") << "the child at the origin is drawn now";
}

TEST_F(SpriteDrawTest, ChildrenClipToTheirParentWithInclusiveLastPixels) {
  Sprite* p = Box("p", 0, 0, 64, 48);
  p->state |= SPRITE_STATE_CLIP_CHILDREN;
  p->work_clip_x = 4, p->work_clip_y = 4, p->work_clip_w = 10, p->work_clip_h = 10;
  Sprite* big = Quad("big", 0, 0, 30, 30);
  p->AddChild(big);
  manager->Draw();
  Flush();
  EXPECT_EQ(Row(8, 0, 18), "....WWWWWWWWWW....");
  EXPECT_EQ(Pixel(8, 3), 0u);
  EXPECT_EQ(Pixel(8, 13), 0xffffffu);
  EXPECT_EQ(Pixel(8, 14), 0u);
  EXPECT_EQ(big->work_clip_x, 4.0f);
  EXPECT_EQ(big->work_clip_w, 10.0f);

  // Which children are drawn at all: the parent clip spans 4 .. 13.
  const struct {
    float x, w, angle;
    bool drawn;
  } cases[] = {
      {13, 1, 0, true},  {14, 4, 0, false},   {-5, 10, 0, true},
      {-5, 9, 0, false}, {40, 4, 0.5f, true},  // turned children are always drawn
  };
  for (const auto& c : cases) {
    Sprite* kid = Box("kid", c.x, 6, c.w, 2);
    kid->angle = c.angle;
    p->AddChild(kid);
    Drawer(kid, SPRITE_STATE_DRAW_STAGE1);
    calls.clear();
    manager->Draw();
    EXPECT_EQ(!calls.empty(), c.drawn) << c.x << " " << c.w;
    kid->Release();
    manager->Move();
  }
}

TEST_F(SpriteDrawTest, DrawFunctionRunsAtItsStagesWithTheScreenRectangle) {
  Sprite* s = Quad("s", 3, 4, 5, 6);
  manager->zoom = 2;
  Drawer(s, SPRITE_STATE_DRAW_STAGE0 | SPRITE_STATE_DRAW_STAGE1 | SPRITE_STATE_DRAW_STAGE2);
  manager->Draw();
  ASSERT_EQ(calls.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[i].sprite, s);
    EXPECT_EQ(calls[i].stage, i);
    EXPECT_EQ(calls[i].x, 6.0f);
    EXPECT_EQ(calls[i].y, 8.0f);
    EXPECT_EQ(calls[i].w, 10.0f);
    EXPECT_EQ(calls[i].h, 12.0f);
  }
  // A stage bit alone, without a function, calls nothing.
  calls.clear();
  s->SetFunction(Sprite::kDrawSlot, nullptr, QEN_String());
  manager->Draw();
  EXPECT_TRUE(calls.empty());
}

TEST_F(SpriteDrawTest, AnimationWrapsToTheLoopStartAndCountsLoops) {
  Sprite* s = Quad("a", 0, 0, 2, 2);
  for (int i = 0; i < 4; ++i) s->AddFrame(&white, 0, 0, 2, 2, 0xFFFFFFFFu);
  s->SetAnimation(0, 3, 1);
  s->frame = 3.9f;
  s->ani_speed = 1;
  render.Frame().SetFrameTime(0.2f);
  manager->Draw();
  EXPECT_EQ(s->frame, 1.0f);
  EXPECT_EQ(s->ani_loops, 1u);
  EXPECT_EQ(s->current_frame, s->frames[1]);
  manager->Draw();
  EXPECT_NEAR(s->frame, 1.2f, 1e-6);
  // A frozen sprite does not animate.
  SetB(s, SPRITE_STOP, true);
  manager->Draw();
  EXPECT_NEAR(s->frame, 1.2f, 1e-6);
}

TEST_F(SpriteDrawTest, TextIsPrintedWithTheFontScaledByTheDrawingFactor) {
  kt::TempDir dir;
  ASSERT_EQ(kt::RunCommand("cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf '" + dir.File("sans.ttf") + "'"), 0);
  QEN_Font::Globals() = QEN_FontGlobals{};
  QEN_Font font(&render);
  ASSERT_TRUE(font.Load(QEN_String((dir.path() + "/").c_str()), QEN_String("sans"), 5, 10, 0));
  Sprite* s = Box("t", 1, 1, 30, 20);
  s->text = QEN_String("H");
  s->text_font = &font;
  auto lit_rows = [&]() {
    render.FlushOperations(true, true, true, false);
    int rows = 0;
    for (int y = 0; y < sprite_test::kHeight; ++y) {
      bool on = false;
      for (int x = 0; x < sprite_test::kWidth; ++x) on = on || (Pixel(x, y) & 0xff) > 0x80;
      rows += on;
    }
    render.Clear(true, false, false, 0xff000000u, 1.0f, 0);
    return rows;
  };
  manager->Draw();
  int one = lit_rows();
  manager->zoom = 2;
  manager->Draw();
  int two = lit_rows();
  EXPECT_GT(one, 3);
  EXPECT_GE(two, 2 * one - 2) << one << " rows at zoom 1, " << two << " at zoom 2";
  EXPECT_EQ(font.height, 10.0f);
  EXPECT_EQ(font.width, 5.0f);
  QEN_Font::Globals() = QEN_FontGlobals{};
}

TEST_F(SpriteDrawTest, TextureMaskComesFromTheNearestEnabledAncestor) {
  QEN_Texture mask;
  MakeTexture(&mask, 1, 1, {0xffffffffu});
  Sprite* p = Quad("p", 0, 0, 8, 8);
  Sprite* c = Quad("c", 0, 0, 4, 4, &red);
  p->AddChild(c);
  p->SetTextureMask(&mask);
  c->mask_enabled = true;
  EXPECT_EQ(c->GetTextureMask(), nullptr) << "the parent has masking off";
  p->mask_enabled = true;
  EXPECT_EQ(c->GetTextureMask(), &mask);
  manager->Draw();
  std::vector<RenderOp*> ops = Records();
  int masked = 0;
  for (RenderOp* op : ops)
    if (op->type == RENDEROP_MULTITEXQUAD2D) {
      ++masked;
      EXPECT_EQ(static_cast<RenderOpTexQuad2D*>(op)->textures[1], &mask);
    }
  EXPECT_EQ(masked, 2);
  Flush();
  EXPECT_EQ(Pixel(2, 2), 0xff0000u) << "the masked child drawn over its parent";
}

TEST_F(SpriteDrawTest, DrawRestoresTheClipAndDebugRectanglesShowCollision) {
  Sprite* p = Box("p", 0, 0, 40, 40);
  p->state |= SPRITE_STATE_CLIP_CHILDREN;
  p->work_clip_x = 0, p->work_clip_y = 0, p->work_clip_w = 2, p->work_clip_h = 2;
  p->AddChild(Quad("c", 0, 0, 4, 4));
  Sprite* after = Quad("after", 20, 20, 4, 4);
  manager->debug = true;
  Sprite* rect = manager->AddRect(QEN_String("r"), 40, 0, 6, 6);
  rect->state |= SPRITE_STATE_DEBUG;
  rect->debug_color = 0x0000ff00u;
  (void)after;
  manager->Draw();
  RenderOpRect* last_clip = nullptr;
  for (RenderOp* op : Records())
    if (op->type == RENDEROP_CLIP2D) last_clip = static_cast<RenderOpRect*>(op);
  ASSERT_NE(last_clip, nullptr);
  EXPECT_EQ(last_clip->width, static_cast<float>(render.Clip2D()[2])) << "the clip before the pass is restored";
  EXPECT_EQ(last_clip->height, static_cast<float>(render.Clip2D()[3]));
  Flush();
  EXPECT_EQ(Pixel(21, 21), 0xffffffu) << "a later root is not clipped by an earlier one's children";
  EXPECT_EQ(Pixel(3, 3), 0u);
  EXPECT_EQ(Pixel(43, 0), 0x00ff00u) << "a colliding rectangle's debug outline at full alpha";
  EXPECT_EQ(Pixel(40, 3), 0x00ff00u);
  EXPECT_EQ(Pixel(43, 3), 0u);
  EXPECT_EQ(rect->debug_color >> 24, 0xffu);
}

TEST_F(SpriteDrawTest, ManagerDestroyedFromADrawFunctionEndsAfterThePass) {
  Sprite* a = Quad("a", 0, 0, 4, 4);
  Sprite* b = Quad("b", 8, 0, 4, 4);
  a->AddChild(Quad("child", 1, 1, 2, 2));
  Drawer(a, SPRITE_STATE_DRAW_STAGE0 | SPRITE_STATE_DRAW_STAGE2);
  Drawer(b, SPRITE_STATE_DRAW_STAGE0);
  bool destroyed_inside = true;
  TheHooks().on_draw = [&](const DrawCall& c) {
    calls.push_back(c);
    if (calls.size() != 1) return;
    manager->Destroy();
    destroyed_inside = !host.destroyed.empty();
  };
  manager->Draw();
  EXPECT_FALSE(destroyed_inside);
  // The sprites drawing still existed for the rest of the pass.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].sprite, a);
  EXPECT_EQ(calls[1].sprite, a);
  EXPECT_EQ(calls[1].stage, 2);
  EXPECT_EQ(calls[2].sprite, b);
  ASSERT_EQ(host.destroyed.size(), 1u);
  EXPECT_TRUE(manager->Roots().empty());
  manager->Draw();
  EXPECT_EQ(calls.size(), 3u) << "a destroyed manager draws nothing";
}

TEST_F(SpriteDrawTest, MovePassFromADrawFunctionLeavesReleasedSpritesToTheNextMove) {
  Sprite* a = Quad("a", 0, 0, 4, 4);
  Drawer(a, SPRITE_STATE_DRAW_STAGE0 | SPRITE_STATE_DRAW_STAGE2);
  EngineHandle ha = a->Handle();
  TheHooks().on_draw = [&](const DrawCall& c) {
    calls.push_back(c);
    if (calls.size() != 1) return;
    c.sprite->Release();
    manager->Move();
    EXPECT_NE(HandleLookup(ha, kSpriteTypeMask), nullptr) << "still inside its Draw";
  };
  manager->Draw();
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_NE(HandleLookup(ha, kSpriteTypeMask), nullptr);
  manager->Move();
  EXPECT_EQ(HandleLookup(ha, kSpriteTypeMask), nullptr);
}

}  // namespace
