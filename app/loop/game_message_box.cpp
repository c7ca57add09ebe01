// The engine's message box: a modeless dialog drawn over the game. While one
// is open the game is paused (frames are still drawn), the game window's
// clicks and keys go to the box, and a pressed button reaches the scripts as
// the MESSAGEBOX system event.
#include "app/loop/game_message_box.h"

#include "app/config/game_config.h"
#include "app/loop/message_box_dialog.h"
#include "events/event_manager.h"
#include "platform/window_messages.h"
#include "render/font/render_font.h"
#include "render/render.h"

namespace {

constexpr int32_t kMessageBoxEvent = 6;
constexpr int32_t kMessageBoxPause = 0x0FFFFFFF;

QEN_String ButtonEventText(int32_t id) {
  QEN_String text;
  text.Format("@I%d", id);
  return text;
}

}  // namespace

GameMessageBoxes::GameMessageBoxes(EventManager& events, MessageBoxLinks links)
    : events_(events), links_(std::move(links)) {}

GameMessageBoxes::~GameMessageBoxes() = default;

void GameMessageBoxes::RefreshViews() {
  views_.clear();
  for (auto& b : boxes_) views_.push_back(b.get());
}

int32_t GameMessageBoxes::Open(const QEN_String& title, const QEN_String& text, int32_t kind,
                               QEN_ScriptContext* context, const QEN_String& function,
                               const std::vector<QEN_String>& button_texts) {
  if (context) events_.AddEvent(kMessageBoxEvent, context, function.IsEmpty() ? QEN_String("OnMessageBox") : function);
  if (context_) return 0;
  if (context) {
    context_ = context;
    function_ = function;
  }
  int32_t width = 0, height = 0;
  links_.screen_size(&width, &height);
  if (Render* r = links_.render()) {
    width = r->Screen().virtualWidth;
    height = r->Screen().virtualHeight;
  }
  auto box = std::make_unique<MessageBoxDialog>(title, text, kind, button_texts, width, height);
  box->reports = context != nullptr;
  GameConfig& c = links_.config();
  box->saved_cursor = c.cursor_visible;
  box->saved_mouse_over_frame = *links_.mouse_over_frame;
  c.cursor_visible = 1;
  *links_.mouse_over_frame = true;
  links_.apply_cursor();
  links_.pause(kMessageBoxPause);
  boxes_.push_back(std::move(box));
  RefreshViews();
  return 1;
}

void GameMessageBoxes::CloseTop() {
  if (boxes_.empty()) return;
  std::unique_ptr<MessageBoxDialog> box = std::move(boxes_.back());
  boxes_.pop_back();
  RefreshViews();
  GameConfig& c = links_.config();
  c.cursor_visible = box->saved_cursor;
  *links_.mouse_over_frame = box->saved_mouse_over_frame;
  links_.apply_cursor();
  if (!links_.pause_locked()) links_.resume(kMessageBoxPause);
  if (box->reports) context_ = nullptr;
}

void GameMessageBoxes::Press(int32_t button_id) {
  if (boxes_.empty()) return;
  if (boxes_.back()->reports) links_.fire(kMessageBoxEvent, ButtonEventText(button_id));
  CloseTop();
}

void GameMessageBoxes::CloseFromFrame() {
  if (boxes_.empty()) return;
  links_.fire(kMessageBoxEvent, ButtonEventText(IDCANCEL));
  const bool reported = boxes_.back()->reports;
  CloseTop();
  if (reported) function_.Clear();
}

bool GameMessageBoxes::Input(uint32_t message, int32_t x, int32_t y) {
  if (boxes_.empty()) return false;
  switch (message) {
    case WM_LBUTTONUP: {
      float ox, oy, sx, sy;
      links_.picture_mapping(&ox, &oy, &sx, &sy);
      const auto px = static_cast<int32_t>((static_cast<float>(x) - ox) / (sx > 0.0f ? sx : 1.0f));
      const auto py = static_cast<int32_t>((static_cast<float>(y) - oy) / (sy > 0.0f ? sy : 1.0f));
      const MessageBoxDialog& box = *boxes_.back();
      if (const int32_t id = box.ButtonAt(px, py))
        Press(id);
      else if (box.OnCloseBox(px, py))
        CloseFromFrame();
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

void GameMessageBoxes::Draw(QEN_Font* font) {
  Render* r = links_.render();
  if (!r) return;
  const auto fx = [](int32_t v) { return static_cast<float>(v); };
  // Filled boxes: the rectangle call only outlines.
  const auto fill = [&](int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb) {
    r->Draw().Box(fx(x), fx(y), fx(w), fx(h), argb, r->Options().depth2D, r->Options().rhw2D, 0);
  };
  for (const auto& b : boxes_) {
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
