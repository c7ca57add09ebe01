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
  hotkeys_.DrawOverlay();
  hotkeys_.DrawNotice();
  MessageBoxes().Draw(objects_.DefaultFont());
  Cursor().Draw();
}
