// The cursor over SDL's dummy video driver and the reference device: the
// three modes, the mouse in render pixels through the picture's offset and
// scale, and the hardware cursor made from a texture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/core/game.h"
#include "app/input/input.h"
#include "app/loop/game_cursor.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/gfx/device.h"
#include "render/font/render_font.h"
#include "render/render.h"
#include "render/render_resources.h"
#include "tests/support/test_support.h"

namespace {

class CursorTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    game_.headless = true;
    game_.no_sound = true;
    game_.OwnConfig().width = 320;
    game_.OwnConfig().height = 240;
    ASSERT_TRUE(game_.InitSystem());
    started_ = true;
    ASSERT_NE(game_.GetRender(), nullptr);
    ASSERT_NE(game_.GetInput(), nullptr);
  }
  void TearDown() override {
    if (texture_) game_.GetRender()->ReleaseResource(texture_);
    if (started_) game_.Shutdown();
  }
  void Picture(int offset_x, int offset_y, float scale_x, float scale_y) {
    Render* r = game_.GetRender();
    RenderScreen screen = r->Screen();
    screen.offset2DX = offset_x;
    screen.offset2DY = offset_y;
    screen.screenScaleX = scale_x;
    screen.screenScaleY = scale_y;
    r->SetScreen(screen);
  }
  void Mouse(int x, int y) {
    game_.GetInput()->mouse_x = x;
    game_.GetInput()->mouse_y = y;
  }
  gfx::Device::CursorState DeviceCursor() { return game_.GetRender()->Device()->Cursor(); }

  Game game_;
  bool started_ = false;
  QEN_Texture* texture_ = nullptr;
};

}  // namespace

TEST_F(CursorTest, MousePositionInRenderPixelsIsNeverNegativeAndAddsTheHotSpot) {
  Picture(80, 10, 2.0f, 4.0f);
  const struct {
    int mouse_x, mouse_y, hot_x, hot_y, want_x, want_y;
  } cases[] = {
      {100, 50, 0, 0, 10, 10},  // (100 - 80) / 2, (50 - 10) / 4
      {50, 0, 0, 0, 0, 0},      // left of and above the picture: raised to 0
      {50, 0, 3, 4, 3, 4},      // ... and the hot spot added after that
      {101, 13, 0, 0, 10, 0},   // truncated
      {100, 50, -2, 5, 8, 15},
  };
  for (const auto& c : cases) {
    Mouse(c.mouse_x, c.mouse_y);
    game_.Config().cursor_hot_x = c.hot_x;
    game_.Config().cursor_hot_y = c.hot_y;
    EXPECT_EQ(game_.Cursor().X(), c.want_x) << c.mouse_x;
    EXPECT_EQ(game_.Cursor().Y(), c.want_y) << c.mouse_y;
  }
  Mouse(100, 50);
  EXPECT_EQ(game_.Cursor().MouseWindowX(), 20);
  EXPECT_EQ(game_.Cursor().MouseWindowY(), 40);
}

TEST_F(CursorTest, MouseInRectHasHalfOpenEdges) {
  Picture(0, 0, 1.0f, 1.0f);
  const struct {
    int x, y;
    bool inside;
  } cases[] = {{10, 10, true}, {14, 14, true}, {15, 10, false}, {10, 15, false}, {9, 12, false}, {12, 9, false}};
  for (const auto& c : cases) {
    Mouse(c.x, c.y);
    EXPECT_EQ(game_.Cursor().IsMouseInRect(10, 10, 5, 5), c.inside) << c.x << "," << c.y;
  }
}

TEST_F(CursorTest, SetCursorXYMovesTheMouseByTheScale) {
  Picture(80, 0, 2.0f, 3.0f);
  game_.Cursor().SetXY(10, 7);
  EXPECT_EQ(game_.GetInput()->mouse_x, 20);
  EXPECT_EQ(game_.GetInput()->mouse_y, 21);
  int x = 0, y = 0;
  game_.GetInput()->Devices().GetCursor(&x, &y);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 21);
}

TEST_F(CursorTest, ModesShowTheArrowTheEngineOrTheRenderersCursor) {
  GameConfig& c = game_.Config();
  texture_ =
      game_.GetRender()->NewTexture(QEN_String("cursor"), 8, 6, 14, 0, nullptr, gfx::kFmtA8R8G8B8, 0, 0, nullptr, 0);
  ASSERT_NE(texture_, nullptr);
  c.cursor_offset_x = 1;
  c.cursor_offset_y = 2;
  c.cursor_hot_x = 3;
  c.cursor_hot_y = 1;

  // Mode 0: the arrow follows SP_CURSOR. The cursor is applied again on
  // every mouse move: many shows are still undone by one hide.
  c.cursor_mode = 0;
  game_.Cursor().SetShow(false);
  EXPECT_EQ(plat::SystemCursorCount(), -1);
  EXPECT_FALSE(plat::SystemCursorVisible());
  for (int i = 0; i < 5; ++i) game_.Cursor().SetShow(true);
  EXPECT_EQ(plat::SystemCursorCount(), 0);
  EXPECT_EQ(plat::SystemCursorImage(), plat::CursorImage::kArrow);
  EXPECT_TRUE(plat::SystemCursorVisible());
  game_.Cursor().SetShow(false);
  EXPECT_FALSE(plat::SystemCursorVisible());
  game_.Cursor().SetShow(true);
  EXPECT_FALSE(DeviceCursor().visible);

  // Mode 1: no system cursor; the texture is the engine's to draw.
  c.cursor_mode = 1;
  game_.ApplyCursor();
  EXPECT_FALSE(plat::SystemCursorVisible());
  EXPECT_FALSE(DeviceCursor().visible);
  EXPECT_FALSE(game_.Cursor().IsTextureShown());
  game_.Cursor().SetTexture(texture_);
  EXPECT_TRUE(game_.Cursor().IsTextureShown());
  EXPECT_EQ(c.cursor_image_width, 8);
  EXPECT_EQ(c.cursor_image_height, 6);
  EXPECT_EQ(c.cursor_object, nullptr);  // only mode 2 makes a renderer cursor

  // Mode 2: the renderer's cursor, made from the texture, hot spot + offset.
  c.cursor_mode = 2;
  game_.Cursor().SetTexture(nullptr);
  game_.Cursor().SetTexture(texture_);
  ASSERT_NE(c.cursor_object, nullptr);
  // The current texture again makes no second renderer cursor.
  void* made = c.cursor_object;
  game_.Cursor().SetTexture(texture_);
  EXPECT_EQ(c.cursor_object, made);
  game_.ApplyCursor();
  EXPECT_FALSE(plat::SystemCursorVisible());
  gfx::Device::CursorState state = DeviceCursor();
  EXPECT_TRUE(state.visible);
  EXPECT_TRUE(state.hasImage);
  EXPECT_EQ(state.width, 8u);
  EXPECT_EQ(state.hotX, 4u);
  EXPECT_EQ(state.hotY, 3u);
  game_.Cursor().SetHotSpot(2, 2);
  EXPECT_EQ(DeviceCursor().hotX, 3u);
  EXPECT_EQ(DeviceCursor().hotY, 4u);
  game_.Cursor().SetOffset(0, 0);
  EXPECT_EQ(DeviceCursor().hotX, 2u);
  game_.Cursor().SetShow(false);
  EXPECT_FALSE(DeviceCursor().visible);
  game_.Cursor().SetShow(true);
  EXPECT_TRUE(DeviceCursor().visible);
  game_.Cursor().SetSize(16, 12);
  EXPECT_EQ(c.cursor_image_width, 16);

  game_.GetRender()->ReleaseResource(static_cast<QEN_RenderCursor*>(c.cursor_object));
  c.cursor_object = nullptr;
  c.cursor_image = nullptr;
  c.cursor_mode = 0;
  game_.ApplyCursor();
}

TEST_F(CursorTest, CursorOverTextIncludesTheRightAndBottomEdges) {
  kt::TempDir dir;
  ASSERT_EQ(kt::RunCommand("/usr/bin/convert -size 128x48 xc:white '" + dir.File("cells.png") + "'"), 0);
  // A picture sheet of 16 by 6 cells.
  QEN_Font::Globals() = QEN_FontGlobals{};
  QEN_Font::Globals().textureHSpace = 16;
  QEN_Font::Globals().textureVSpace = 6;
  QEN_Font font(game_.GetRender());
  ASSERT_TRUE(font.Load(QEN_String((dir.path() + "/").c_str()), QEN_String("cells"), 8, 8, 0));
  Picture(0, 0, 2.0f, 2.0f);
  // The text placed at (20, 10) in render pixels lies at (40, 20) for the font.
  QEN_TextRect rect{};
  font.GetTextRect(QEN_String("AB"), 40.0f, 20.0f, &rect, 0x10);
  ASSERT_GT(rect.right, rect.left);
  ASSERT_GT(rect.bottom, rect.top);
  const struct {
    int x, y;
    bool over;
  } cases[] = {{rect.left, rect.top, true},          {rect.right, rect.bottom, true},
               {rect.right + 1, rect.bottom, false}, {rect.right, rect.bottom + 1, false},
               {rect.left - 1, rect.top, false},     {rect.left, rect.top - 1, false}};
  for (const auto& c : cases) {
    Mouse(c.x * 2, c.y * 2);  // cursor position = mouse / scale
    ASSERT_EQ(game_.Cursor().X(), c.x);
    EXPECT_EQ(game_.Cursor().IsOverText(&font, 20.0f, 10.0f, QEN_String("AB"), 0), c.over) << c.x << "," << c.y;
  }
  EXPECT_FALSE(game_.Cursor().IsOverText(nullptr, 20.0f, 10.0f, QEN_String("AB"), 0));
  QEN_Font::Globals() = QEN_FontGlobals{};
}

// Mode 1 draws the texture itself: at (mouse + cursor offset) / scale in
// render pixels, which the renderer moves by the picture offset.
TEST_F(CursorTest, EngineCursorCoversTheMouseMovedByBothOffsetsOnTheDevice) {
  Render* r = game_.GetRender();
  GameConfig& c = game_.Config();
  texture_ = r->NewTexture(QEN_String("cursor"), 8, 6, 14, 0, nullptr, gfx::kFmtA8R8G8B8, 0, 0, nullptr, 0);
  ASSERT_NE(texture_, nullptr);
  texture_->Fill(0xff00ff00u);
  c.cursor_mode = 1;
  c.cursor_visible = 1;
  game_.Cursor().SetTexture(texture_);
  const struct {
    int picture_x, picture_y;
    float scale;
    int mouse_x, mouse_y, offset_x, offset_y;
    int left, top, width, height;  // the green block, in back-buffer pixels
  } cases[] = {
      {0, 0, 1.0f, 100, 50, 0, 0, 100, 50, 8, 6},
      {0, 0, 1.0f, 100, 50, -3, 5, 97, 55, 8, 6},
      {80, 10, 2.0f, 100, 50, 4, 2, 184, 62, 16, 12},  // (100 + 4) / 2 * 2 + 80
      {30, 0, 2.0f, 0, 0, 0, 0, 30, 0, 16, 12},
  };
  for (const auto& k : cases) {
    r->Set2DOffset(k.picture_x, k.picture_y);
    r->Set2DScaleX(k.scale);
    r->Set2DScaleY(k.scale);
    Mouse(k.mouse_x, k.mouse_y);
    c.cursor_offset_x = k.offset_x;
    c.cursor_offset_y = k.offset_y;
    ASSERT_TRUE(r->ClearViewport());
    game_.Cursor().Draw();
    r->FlushOperations(true, true, true, false);
    std::vector<uint32_t> argb;
    ASSERT_EQ(r->Device()->ReadBack(r->Platform().backBuffer.get(), &argb), gfx::Result::Ok);
    auto green = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= r->Screen().width || y >= r->Screen().height) return false;
      return (argb[static_cast<size_t>(y) * static_cast<size_t>(r->Screen().width) + static_cast<size_t>(x)] &
              0xffffffu) == 0x00ff00u;
    };
    const int right = k.left + k.width - 1, bottom = k.top + k.height - 1;
    EXPECT_TRUE(green(k.left, k.top)) << k.left << "," << k.top;
    EXPECT_TRUE(green(right, bottom)) << k.left << "," << k.top;
    EXPECT_FALSE(green(k.left - 1, k.top)) << k.left << "," << k.top;
    EXPECT_FALSE(green(k.left, k.top - 1)) << k.left << "," << k.top;
    EXPECT_FALSE(green(right + 1, bottom)) << k.left << "," << k.top;
    EXPECT_FALSE(green(right, bottom + 1)) << k.left << "," << k.top;
  }
  // Another mode, or the cursor hidden, draws nothing.
  for (int mode : {0, 2}) {
    c.cursor_mode = mode;
    const uint32_t from = r->OpBuffer(RENDER_BUFFER_2D).used;
    game_.Cursor().Draw();
    EXPECT_EQ(r->OpBuffer(RENDER_BUFFER_2D).used, from) << mode;
  }
  c.cursor_mode = 1;
  c.cursor_visible = 0;
  const uint32_t from = r->OpBuffer(RENDER_BUFFER_2D).used;
  game_.Cursor().Draw();
  EXPECT_EQ(r->OpBuffer(RENDER_BUFFER_2D).used, from);
  c.cursor_image = nullptr;
  c.cursor_mode = 0;
}
