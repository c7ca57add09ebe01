// The cursor: the system arrow, the texture the engine draws itself, or the
// renderer's hardware cursor; and the mouse between window and render pixels.
#include "app/loop/game_cursor.h"

#include <cmath>

#include "app/config/game_config.h"
#include "app/input/input.h"
#include "platform/cursor.h"
#include "render/font/render_font.h"
#include "render/render.h"

namespace {

constexpr int32_t kCursorSystem = 0, kCursorEngine = 1, kCursorRenderer = 2;

}  // namespace

GameCursor::GameCursor(const std::unique_ptr<Render>& render, const std::unique_ptr<Input>& input, CursorLinks links)
    : render_(render), input_(input), links_(std::move(links)) {}

void GameCursor::Apply() {
  const GameConfig& c = links_.config();
  Render* r = render_.get();
  switch (c.cursor_mode) {
    case kCursorSystem:
      plat::ShowSystemCursor(c.cursor_visible != 0);
      plat::SetSystemCursorImage(plat::CursorImage::kArrow);
      if (r) r->ShowCursor(false);
      break;
    case kCursorEngine:
      plat::SetSystemCursorImage(plat::CursorImage::kNone);
      if (r) r->ShowCursor(false);
      break;
    case kCursorRenderer:
      plat::SetSystemCursorImage(plat::CursorImage::kNone);
      if (r) r->ShowCursor(c.cursor_visible != 0);
      break;
    default: break;
  }
}

void GameCursor::SetShow(bool show) {
  links_.config().cursor_visible = show ? 1 : 0;
  links_.apply();
}

bool GameCursor::IsTextureShown() { return links_.config().cursor_visible && links_.config().cursor_image; }

void GameCursor::PictureMapping(float* offset_x, float* offset_y, float* scale_x, float* scale_y) const {
  *offset_x = *offset_y = 0.0f;
  *scale_x = *scale_y = 1.0f;
  if (!render_) return;
  *offset_x = static_cast<float>(render_->Screen().offset2DX);
  *offset_y = static_cast<float>(render_->Screen().offset2DY);
  // A scale of zero (no picture yet) would divide by zero.
  if (render_->Screen().screenScaleX > 0.0f) *scale_x = render_->Screen().screenScaleX;
  if (render_->Screen().screenScaleY > 0.0f) *scale_y = render_->Screen().screenScaleY;
}

int32_t GameCursor::MouseWindowX() {
  float ox, oy, sx, sy;
  PictureMapping(&ox, &oy, &sx, &sy);
  return input_ ? input_->mouse_x - static_cast<int32_t>(ox) : 0;
}

int32_t GameCursor::MouseWindowY() {
  float ox, oy, sx, sy;
  PictureMapping(&ox, &oy, &sx, &sy);
  return input_ ? input_->mouse_y - static_cast<int32_t>(oy) : 0;
}

int32_t GameCursor::X() {
  float ox, oy, sx, sy;
  PictureMapping(&ox, &oy, &sx, &sy);
  const float mouse = input_ ? static_cast<float>(input_->mouse_x) : 0.0f;
  const int32_t x = static_cast<int32_t>((mouse - ox) / sx);
  return (x < 0 ? 0 : x) + links_.config().cursor_hot_x;
}

int32_t GameCursor::Y() {
  float ox, oy, sx, sy;
  PictureMapping(&ox, &oy, &sx, &sy);
  const float mouse = input_ ? static_cast<float>(input_->mouse_y) : 0.0f;
  const int32_t y = static_cast<int32_t>((mouse - oy) / sy);
  return (y < 0 ? 0 : y) + links_.config().cursor_hot_y;
}

void GameCursor::SetXY(int32_t x, int32_t y) {
  if (!input_) return;
  float ox, oy, sx, sy;
  PictureMapping(&ox, &oy, &sx, &sy);
  // Quiet: a placed pointer is no move of the user's, so no move event follows.
  input_->SetMousePos(static_cast<int32_t>(static_cast<float>(x) * sx),
                      static_cast<int32_t>(static_cast<float>(y) * sy), true);
}

// Unlike X/Y the picture offset is not taken off: the renderer adds
// it to the quad, which lands at mouse + cursor offset + picture offset.
void GameCursor::Draw() {
  const GameConfig& c = links_.config();
  if (!render_ || !input_ || !c.cursor_visible || !c.cursor_image || c.cursor_mode != kCursorEngine) return;
  float ox, oy, sx, sy;
  PictureMapping(&ox, &oy, &sx, &sy);
  const float x = static_cast<float>(input_->mouse_x + c.cursor_offset_x) / sx;
  const float y = static_cast<float>(input_->mouse_y + c.cursor_offset_y) / sy;
  render_->Draw().Tex(static_cast<QEN_Texture*>(c.cursor_image), x, y, 0.0f, static_cast<float>(c.cursor_image_width),
                      static_cast<float>(c.cursor_image_height), 0xFFFFFFFFu, render_->Options().depth2D,
                      render_->Options().rhw2D, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0.0f, 0.0f);
}

void GameCursor::SetTexture(QEN_Texture* texture) {
  GameConfig& c = links_.config();
  if (c.cursor_image == texture) return;
  c.cursor_image = texture;
  if (texture) {
    c.cursor_image_width = static_cast<int32_t>(texture->width);
    c.cursor_image_height = static_cast<int32_t>(texture->height);
  }
  if (c.cursor_mode != kCursorRenderer || !render_ || !texture) return;
  if (c.cursor_object) render_->ReleaseResource(static_cast<QEN_RenderCursor*>(c.cursor_object));
  c.cursor_object = render_->NewCursor(texture);
  PlaceRendererCursor();
}

void GameCursor::PlaceRendererCursor() {
  const GameConfig& c = links_.config();
  if (render_)
    render_->SetCursor(c.cursor_offset_x + c.cursor_hot_x, c.cursor_offset_y + c.cursor_hot_y,
                       static_cast<QEN_RenderCursor*>(c.cursor_object));
}

void GameCursor::SetSize(int32_t width, int32_t height) {
  links_.config().cursor_image_width = width;
  links_.config().cursor_image_height = height;
}

void GameCursor::SetHotSpot(int32_t x, int32_t y) {
  GameConfig& c = links_.config();
  c.cursor_hot_x = x;
  c.cursor_hot_y = y;
  if (c.cursor_mode == kCursorRenderer && c.cursor_object) PlaceRendererCursor();
}

void GameCursor::SetOffset(int32_t x, int32_t y) {
  GameConfig& c = links_.config();
  c.cursor_offset_x = x;
  c.cursor_offset_y = y;
  if (c.cursor_mode == kCursorRenderer && c.cursor_object) PlaceRendererCursor();
}

bool GameCursor::IsMouseInRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  const int32_t cx = X(), cy = Y();
  return x <= cx && cx < x + width && y <= cy && cy < y + height;
}

bool GameCursor::IsOverText(QEN_Font* font, float x, float y, const QEN_String& text, uint32_t flags) {
  if (!font) return false;
  float ox, oy, sx, sy;
  PictureMapping(&ox, &oy, &sx, &sy);
  QEN_TextRect rect{};
  // The text is placed at whole pixels, as it is printed.
  font->GetTextRect(text, std::trunc(x * sx), std::trunc(y * sy), &rect, flags | 0x10);
  const int32_t cx = X(), cy = Y();
  return rect.left <= cx && cx <= rect.right && rect.top <= cy && cy <= rect.bottom;
}
