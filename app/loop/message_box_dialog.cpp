#include "app/loop/message_box_dialog.h"

#include <algorithm>

namespace {

struct KindButton {
  const char* text;
  int32_t id;
};

// The buttons of each kind, top to bottom.
const std::vector<KindButton>& ButtonsOfKind(int32_t kind) {
  static const std::vector<KindButton> kKinds[] = {
      {},
      {{"Ok", 1}},
      {{"Ok", 1}, {"Cancel", 2}},
      {{"Abort", 3}, {"Retry", 4}, {"Ignore", 5}},
      {{"Yes", 6}, {"No", 7}, {"Cancel", 2}},
      {{"Yes", 6}, {"No", 7}},
      {{"Retry", 4}, {"Cancel", 2}},
      {{"Cancel", 2}, {"Try Again", 8}, {"Continue", 9}},
  };
  return kind >= MB_OK && kind <= MB_CANCELTRYCONTINUE ? kKinds[kind] : kKinds[MB_USER];
}

}  // namespace

MessageBoxDialog::MessageBoxDialog(const QEN_String& title, const QEN_String& text, int32_t kind,
                                   const std::vector<QEN_String>& user_texts, int32_t screen_width,
                                   int32_t screen_height)
    : title_(title), text_(text) {
  // On a screen smaller than the box its caption stays reachable.
  left_ = std::max(0, (screen_width - OuterWidth()) / 2);
  top_ = std::max(0, (screen_height - OuterHeight()) / 2);
  const int32_t x = (OuterWidth() - kButtonWidth) / 2;
  int32_t y = kFirstButtonY;
  auto add = [&](const QEN_String& label, int32_t id) {
    buttons_.push_back({label, id, x, y});
    y += kButtonHeight;
  };
  if (kind >= MB_OK && kind <= MB_CANCELTRYCONTINUE) {
    for (const KindButton& b : ButtonsOfKind(kind)) add(QEN_String(b.text), b.id);
  } else {
    int32_t id = IDUSER;
    for (const QEN_String& label : user_texts) add(label, id++);
  }
}

int32_t MessageBoxDialog::ButtonAt(int32_t x, int32_t y) const {
  const int32_t cx = x - ClientLeft(), cy = y - ClientTop();
  for (const Button& b : buttons_)
    if (cx >= b.x && cx < b.x + kButtonWidth && cy >= b.y && cy < b.y + kButtonHeight) return b.id;
  return 0;
}

void MessageBoxDialog::CloseBox(int32_t* x, int32_t* y, int32_t* size) const {
  *size = kCaption - 4;
  *x = left_ + OuterWidth() - 1 - kBorder - 2 - *size;
  *y = top_ + kBorder + 2;
}

bool MessageBoxDialog::OnCloseBox(int32_t x, int32_t y) const {
  int32_t bx, by, size;
  CloseBox(&bx, &by, &size);
  return x >= bx && x < bx + size && y >= by && y < by + size;
}
