// The engine's message box: a modeless dialog drawn over the game. While one
// is open the game is paused (frames are still drawn), the game window's
// clicks and keys go to the box, and a pressed button reaches the scripts as
// the MESSAGEBOX system event.
#include <memory>

#include "app/core/game.h"
#include "app/loop/message_box_dialog.h"
#include "platform/window_messages.h"
#include "render/font/render_font.h"
#include "render/render.h"

namespace {

constexpr int32_t kMessageBoxEvent = 6;
constexpr int32_t kMessageBoxPause = 0x0FFFFFFF;

// Program-wide: the context the open box reports to and its handler name.
struct MessageBoxState {
  Game* game = nullptr;
  QEN_ScriptContext* context = nullptr;
  QEN_String function;
  std::vector<std::unique_ptr<MessageBoxDialog>> boxes;
  std::vector<MessageBoxDialog*> views;
};

MessageBoxState& State(Game* game) {
  static MessageBoxState state;
  // Boxes of a game that has ended are not this game's.
  if (state.game != game) {
    state = MessageBoxState();
    state.game = game;
  }
  return state;
}

void RefreshViews(MessageBoxState& s) {
  s.views.clear();
  for (auto& b : s.boxes) s.views.push_back(b.get());
}

QEN_String ButtonEventText(int32_t id) {
  QEN_String text;
  text.Format("@I%d", id);
  return text;
}

}  // namespace

int32_t Game::MessageBox(const QEN_String& title, const QEN_String& text, int32_t kind, QEN_ScriptContext* context,
                         const QEN_String& function, const std::vector<QEN_String>& button_texts) {
  MessageBoxState& s = State(this);
  if (context) AddSystemEvent(kMessageBoxEvent, context, function.IsEmpty() ? QEN_String("OnMessageBox") : function);
  if (s.context) return 0;
  if (context) {
    s.context = context;
    s.function = function;
  }
  int32_t width = GetScreenWidth(), height = GetScreenHeight();
  if (render_) {
    width = render_->Screen().virtualWidth;
    height = render_->Screen().virtualHeight;
  }
  auto box = std::make_unique<MessageBoxDialog>(title, text, kind, button_texts, width, height);
  box->reports = context != nullptr;
  GameConfig& c = Config();
  box->saved_cursor = c.cursor_visible;
  box->saved_mouse_over_frame = mouse_over_frame;
  c.cursor_visible = 1;
  mouse_over_frame = true;
  ApplyCursor();
  Pause(kMessageBoxPause);
  s.boxes.push_back(std::move(box));
  RefreshViews(s);
  return 1;
}

namespace {

void CloseTopBox(Game* game, MessageBoxState& s) {
  if (s.boxes.empty()) return;
  std::unique_ptr<MessageBoxDialog> box = std::move(s.boxes.back());
  s.boxes.pop_back();
  RefreshViews(s);
  GameConfig& c = game->Config();
  c.cursor_visible = box->saved_cursor;
  game->mouse_over_frame = box->saved_mouse_over_frame;
  game->ApplyCursor();
  if (!(game->pause_flags & PAUSE_LOCKED)) game->Resume(kMessageBoxPause);
  if (box->reports) s.context = nullptr;
}

}  // namespace

void Game::MessageBoxPress(int32_t button_id) {
  MessageBoxState& s = State(this);
  if (s.boxes.empty()) return;
  if (s.boxes.back()->reports) FireSystemEvent(kMessageBoxEvent, ButtonEventText(button_id));
  CloseTopBox(this, s);
}

void Game::MessageBoxCloseFromFrame() {
  MessageBoxState& s = State(this);
  if (s.boxes.empty()) return;
  FireSystemEvent(kMessageBoxEvent, ButtonEventText(IDCANCEL));
  const bool reported = s.boxes.back()->reports;
  CloseTopBox(this, s);
  if (reported) s.function.Clear();
}

const std::vector<MessageBoxDialog*>& Game::OpenMessageBoxes() const { return State(const_cast<Game*>(this)).views; }

bool Game::MessageBoxInput(uint32_t message, int32_t x, int32_t y) {
  MessageBoxState& s = State(this);
  if (s.boxes.empty()) return false;
  switch (message) {
    case WM_LBUTTONUP: {
      float ox, oy, sx, sy;
      PictureMapping(&ox, &oy, &sx, &sy);
      const auto px = static_cast<int32_t>((static_cast<float>(x) - ox) / (sx > 0.0f ? sx : 1.0f));
      const auto py = static_cast<int32_t>((static_cast<float>(y) - oy) / (sy > 0.0f ? sy : 1.0f));
      const MessageBoxDialog& box = *s.boxes.back();
      if (const int32_t id = box.ButtonAt(px, py))
        MessageBoxPress(id);
      else if (box.OnCloseBox(px, py))
        MessageBoxCloseFromFrame();
      return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSCHAR: return true;
    default: return false;
  }
}

void Game::DrawMessageBoxes(QEN_Font* font) {
  MessageBoxState& s = State(this);
  Render* r = render_.get();
  if (!r) return;
  const auto fx = [](int32_t v) { return static_cast<float>(v); };
  // Filled boxes: the rectangle call only outlines.
  const auto fill = [&](int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb) {
    r->Draw().Box(fx(x), fx(y), fx(w), fx(h), argb, r->Options().depth2D, r->Options().rhw2D, 0);
  };
  for (const auto& b : s.boxes) {
    const MessageBoxDialog& box = *b;
    fill(box.Left(), box.Top(), box.OuterWidth(), box.OuterHeight(), 0xFF2B4F7Cu);
    fill(box.ClientLeft(), box.ClientTop(), MessageBoxDialog::kClientWidth, MessageBoxDialog::kClientHeight,
         0xFFF0F0F0u);
    int32_t cx, cy, size;
    box.CloseBox(&cx, &cy, &size);
    fill(cx, cy, size, size, 0xFFC42B1Cu);
    r->Draw().Line(fx(cx + 4), fx(cy + 4), fx(cx + size - 4), fx(cy + size - 4), 0xFFFFFFFFu);
    r->Draw().Line(fx(cx + size - 4), fx(cy + 4), fx(cx + 4), fx(cy + size - 4), 0xFFFFFFFFu);
    for (const MessageBoxDialog::Button& button : box.Buttons()) {
      const float bx = fx(box.ClientLeft() + button.x), by = fx(box.ClientTop() + button.y);
      fill(box.ClientLeft() + button.x, box.ClientTop() + button.y, MessageBoxDialog::kButtonWidth,
           MessageBoxDialog::kButtonHeight, 0xFFE1E1E1u);
      r->Draw().RectOutline(bx, by, fx(MessageBoxDialog::kButtonWidth), fx(MessageBoxDialog::kButtonHeight),
                            0xFF0078D7u);
      if (font)
        font->PrintRect(bx, by, fx(MessageBoxDialog::kButtonWidth), fx(MessageBoxDialog::kButtonHeight), button.text,
                        0xFF000000u, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (font) {
      font->Print(fx(box.Left() + 6), fx(box.Top() + MessageBoxDialog::kBorder + 3), box.Title(), 0xFFFFFFFFu, 0);
      font->PrintRect(fx(box.ClientLeft() + MessageBoxDialog::kTextX), fx(box.ClientTop() + MessageBoxDialog::kTextY),
                      fx(MessageBoxDialog::kTextWidth), fx(MessageBoxDialog::kTextHeight), box.Text(), 0xFF000000u,
                      DT_CENTER | DT_WORDBREAK);
    }
  }
}
