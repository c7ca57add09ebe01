// The application class's draw pass: the background canvas, the services,
// then what the game draws over them (console, overlay, notice and the
// software cursor).
#include "app/core/game_app.h"
#include "app/loop/game_cursor.h"
#include "app/loop/game_message_box.h"
#include "render/font/render_font.h"
#include "render/render.h"

void GameApp::Draw() {
  // A pass nested in the services' draw (a blocking script run) draws only
  // what lies over everything.
  if (!in_draw) {
    DrawBackgroundCanvas();
    Game::Draw();
    if (Render* r = GetRender()) {
      auto primitives = static_cast<uint32_t>(r->Frame().Primitives());
      if (primitives > max_primitives) max_primitives = primitives;
    }
    if (in_draw) {
      in_draw = false;
      return;
    }
    ConsoleDraw();
  }
  DrawOverlay();
  DrawNotice();
  MessageBoxes().Draw(objects_.DefaultFont());
  Cursor().Draw();
}

// Loaded large and shown small, so that its glyphs stay sharp when resized.
void GameApp::ShowNotice(const QEN_String& text) {
  notice_text = text;
  notice_timer = 100.0f;
}

void GameApp::DrawNotice() {
  if (notice_timer <= 0.0f) return;
  Render* r = GetRender();
  QEN_Font* font = objects_.DefaultFont();
  if (r && font) {
    const float h = static_cast<float>(r->Screen().virtualHeight);
    float tw = static_cast<float>(r->Screen().virtualWidth), th = h;
    font->GetTextSize(notice_text, &tw, &th, nullptr, 0);
    font->Print(6.0f, h - 5.0f + 1.0f - th, notice_text, 0xFF000000u, 0);
    font->Print(5.0f, h - 5.0f - th, notice_text, 0xFFFFFFFFu, 0);
  }
  notice_timer -= Config().ftime;
}
