// The engine's message box: a dialog the engine draws over the game itself,
// laid out in pixels as the 150 x 237 dialog-unit template with an 8-point
// dialog font gives it (225 x 385 client pixels), with push buttons of
// 200 x 24 from y 150 down, and a close box in its caption.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/qen_string.h"

class QEN_ScriptContext;

constexpr int32_t MB_USER = 0;
constexpr int32_t MB_OK = 1;
constexpr int32_t MB_OKCANCEL = 2;
constexpr int32_t MB_ABORTRETRYIGNORE = 3;
constexpr int32_t MB_YESNOCANCEL = 4;
constexpr int32_t MB_YESNO = 5;
constexpr int32_t MB_RETRYCANCEL = 6;
constexpr int32_t MB_CANCELTRYCONTINUE = 7;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDUSER = 10;

class MessageBoxDialog {
 public:
  static constexpr int32_t kClientWidth = 225, kClientHeight = 385;
  static constexpr int32_t kBorder = 3, kCaption = 22;
  static constexpr int32_t kButtonWidth = 200, kButtonHeight = 24, kFirstButtonY = 150;
  // The static text: 7, 7 and 136 x 60 dialog units.
  static constexpr int32_t kTextX = 10, kTextY = 11, kTextWidth = 204, kTextHeight = 97;

  struct Button {
    QEN_String text;
    int32_t id = 0;
    int32_t x = 0, y = 0;  // in the client area
  };

  // Lays the box out centred on a screen of that size.
  MessageBoxDialog(const QEN_String& title, const QEN_String& text, int32_t kind,
                   const std::vector<QEN_String>& user_texts, int32_t screen_width, int32_t screen_height);

  // The window rectangle plus one pixel each way.
  int32_t OuterWidth() const { return kClientWidth + 2 * kBorder + 1; }
  int32_t OuterHeight() const { return kClientHeight + kCaption + 2 * kBorder + 1; }
  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t ClientLeft() const { return left_ + kBorder; }
  int32_t ClientTop() const { return top_ + kBorder + kCaption; }
  const QEN_String& Title() const { return title_; }
  const QEN_String& Text() const { return text_; }
  const std::vector<Button>& Buttons() const { return buttons_; }

  // The id of the button under a screen point, 0 for none.
  int32_t ButtonAt(int32_t x, int32_t y) const;
  // The close box of the caption (right end, 18 x 18).
  bool OnCloseBox(int32_t x, int32_t y) const;
  void CloseBox(int32_t* x, int32_t* y, int32_t* size) const;

  // The box reports its buttons to the game's event (it was opened with a context).
  bool reports = false;
  // Saved while the box is open.
  int32_t saved_cursor = 0;
  bool saved_mouse_over_frame = false;

 private:
  QEN_String title_, text_;
  std::vector<Button> buttons_;
  int32_t left_ = 0, top_ = 0;
};
