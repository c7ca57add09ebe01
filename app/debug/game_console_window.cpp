// The console window over the game: an input line (a one-line document at the
// bottom of the screen), typing with a history of eight commands, scrolling
// through the console lines and their drawing. The documents' fonts and blink
// timers come from the game.
#include <algorithm>
#include <utility>

#include "app/debug/game_console_window.h"
#include "app/input/input.h"
#include "app/objects/game_objects.h"
#include "app/services/game_timers.h"
#include "foundation/core/log.h"
#include "render/font/render_font.h"
#include "render/render.h"
#include "script/runtime/qen_script_value.h"

namespace {

constexpr uint32_t kConsoleBackground = 0xC80A0A0Au;
constexpr uint32_t kSelectedLine = 0xDCC80000u;
constexpr float kInputHeight = 20.0f;
constexpr int kLeftControl = 0x1D, kLeftShift = 0x2A;

void BlinkCursor(GameTimer* timer) { static_cast<TextDoc*>(timer->user)->OnCursorTimer(); }

void SetDocInt(TextDoc* doc, unsigned property, int32_t value) {
  QEN_ScriptValue v;
  v.SetInt(value);
  doc->SetProperty(property, v);
}

QEN_String UnitsText(const std::string& text) { return QEN_String(text.c_str()); }

}  // namespace

// ---------------------------------------------------------------------------
// What documents reach of the game

GameTimer* GameObjects::CursorTimerOf(TextDoc* doc, int32_t period_ms) {
  auto it = cursor_timers_.find(doc);
  if (it != cursor_timers_.end()) return it->second;
  GameTimer* t = links_.timers().New(QEN_String("TextDocCursor"), BlinkCursor, period_ms, false);
  t->user = doc;
  cursor_timers_[doc] = t;
  return t;
}

void GameObjects::StartCursorTimer(TextDoc* doc, int32_t period_ms) { links_.timers().Start(CursorTimerOf(doc, period_ms)); }

void GameObjects::StopCursorTimer(TextDoc* doc) {
  auto it = cursor_timers_.find(doc);
  if (it != cursor_timers_.end()) links_.timers().Stop(it->second);
}

void GameObjects::SetCursorTimerPeriod(TextDoc* doc, int32_t period_ms) {
  auto it = cursor_timers_.find(doc);
  if (it != cursor_timers_.end()) links_.timers().SetPeriod(it->second, period_ms);
}

void GameObjects::DeleteCursorTimer(TextDoc* doc) {
  auto it = cursor_timers_.find(doc);
  if (it == cursor_timers_.end()) return;
  // The game may have freed every timer at its shut-down already.
  links_.timers().Delete(it->second, true);
  cursor_timers_.erase(it);
}

// ---------------------------------------------------------------------------
// Opening and closing

GameConsoleWindow::GameConsoleWindow(ConsoleWindowLinks links) : links_(std::move(links)) {}

void GameConsoleWindow::Open() {
  // No script event handler runs while the console is open.
  EventManager::DisableAll();
  ConsoleWindow& w = state_;
  w.history_index = 0;
  Render* r = links_.render();
  if (r) {
    GameObjects& objects = links_.objects();
    w.input = std::make_unique<TextDoc>(r, &objects);
    SetDocInt(w.input.get(), TEXTDOC_CURSOR_VISIBLE, 1);
    SetDocInt(w.input.get(), TEXTDOC_MULTILINE, 0);
    SetDocInt(w.input.get(), TEXTDOC_MAXLEN, 256);
    w.input->SetStyle(0, QEN_String("Lucida Console"), 0.0f, 20.0f, 0, 0xFFFFFFFFu, 0);
    w.font = objects.NewFont(QEN_String("Lucida Console"), 0.0f, 16.0f, 0);
    w.input->SetSize(static_cast<float>(r->Screen().virtualWidth), kInputHeight);
    w.visible_lines = r->Screen().virtualHeight / 16;
  }
  w.scroll = 0;
  // Typed characters wait in the input queue for the console.
  if (Input* in = links_.input()) in->hold_characters = true;
  links_.open() = true;
}

void GameConsoleWindow::Close() {
  if (!links_.open()) return;
  EventManager::EnableAll();
  ConsoleWindow& w = state_;
  for (std::string& h : w.history) h.clear();
  w.input.reset();
  links_.objects().DeleteFont(w.font);
  w.font = nullptr;
  if (Input* in = links_.input()) in->hold_characters = false;
  links_.open() = false;
}

// ---------------------------------------------------------------------------
// Typing

void GameConsoleWindow::ReadInput() {
  if (!links_.open()) return;
  Input* in = links_.input();
  ConsoleWindow& w = state_;
  TextDoc* doc = w.input.get();
  const bool ctrl_shift = in && in->keys[kLeftControl] && in->keys[kLeftShift];
  // Read every frame the console is open: the count alone, not a copy of the lines.
  const int count = static_cast<int>(links_.line_count());
  auto show_history = [&] {
    if (!doc) return;
    doc->SetText(UnitsText(w.history[w.history_index]), false);
    doc->DoAction(TEXTDOC_ACTION_END_OF_LINE);
  };
  uint32_t code = 0;
  if (in && in->PopChar(&code) && doc) {
    if (code >= 32) {
      if (code <= 0xFFFF) {
        const int at = doc->cursorPos;
        doc->InsertText(TextDocUnitsToString(std::u16string(1, static_cast<char16_t>(code))), at, false, false);
        doc->MoveCursor(at + 1);
      }
    } else {
      switch (code) {
        case 5:
          if (ctrl_shift)
            w.scroll = std::max(count - 1, 0);
          else
            doc->DoAction(TEXTDOC_ACTION_BEGIN_OF_LINE);
          break;
        case 6:
          if (ctrl_shift)
            w.scroll = 0;
          else
            doc->DoAction(TEXTDOC_ACTION_END_OF_LINE);
          break;
        case 7: doc->DeleteText(doc->cursorPos, 1); break;
        case 8:
          if (ctrl_shift) {
            std::vector<ConsoleLine> lines = links_.lines();
            const int selected = count - w.scroll - 1;
            if (selected >= 0 && selected < count)
              links_.go_to(lines[static_cast<size_t>(selected)].file, lines[static_cast<size_t>(selected)].line);
            links_.bring_to_front();
          } else {
            doc->DoAction(TEXTDOC_ACTION_BACKSPACE);
          }
          break;
        case 13: {
          QEN_String text;
          doc->GetText(text, 0, -1);
          doc->SetText(QEN_String(), false);
          std::string command = text.CStr();
          links_.command(command.c_str());
          // A command that closed the console ("exit") left no history behind.
          if (!links_.open()) return;
          w.history[w.history_index] = command;
          w.history_index = (w.history_index + 1) % ConsoleWindow::kHistory;
          break;
        }
        case 14: doc->DoAction(TEXTDOC_ACTION_LEFT); break;
        case 15: doc->DoAction(TEXTDOC_ACTION_RIGHT); break;
        case 16:
          if (ctrl_shift) {
            if (w.scroll < count - 1) ++w.scroll;
          } else {
            if (w.history_index > 0) --w.history_index;
            show_history();
          }
          break;
        case 17:
          if (ctrl_shift) {
            if (w.scroll > 0) --w.scroll;
          } else {
            if (w.history_index < ConsoleWindow::kHistory - 1) ++w.history_index;
            show_history();
          }
          break;
        default: break;  // 9, 12 and the other control codes
      }
    }
  }
  if (in && links_.open()) {
    if (in->offset_z < 0 && w.scroll > 0)
      --w.scroll;
    else if (in->offset_z > 0 && w.scroll < count - 1)
      ++w.scroll;
  }
}

// ---------------------------------------------------------------------------
// Drawing

void GameConsoleWindow::Draw() {
  Render* r = links_.render();
  ConsoleWindow& w = state_;
  if (!links_.open() || !r) return;
  const float W = static_cast<float>(r->Screen().virtualWidth), H = static_cast<float>(r->Screen().virtualHeight);
  links_.draw_box(0.0f, H - kInputHeight, W, kInputHeight, kConsoleBackground);
  if (w.input) w.input->Draw(0.0f, H - kInputHeight, false, 0.0f, 0.0f, nullptr);
  links_.draw_box(0.0f, -19.0f, W, H, kConsoleBackground);
  if (!w.font) return;
  // A copy taken under the lock: drawing may log, and logging takes the lock.
  const std::vector<ConsoleLine> lines = links_.lines();
  const int count = static_cast<int>(lines.size());
  float y = H - kInputHeight;
  for (int i = count - w.scroll - 1; i >= 0 && y >= -19.0f; --i) {
    const QEN_String text(lines[static_cast<size_t>(i)].text.c_str());
    float tw = W, th = H;
    w.font->GetTextSize(text, &tw, &th, nullptr, 0x110);
    if (i == count - w.scroll - 1) links_.draw_box(0.0f, y - th, W, th, kSelectedLine);
    w.font->PrintRect(0.0f, y - th, W, th, text, links_.text_colour(), 0x8000100);
    y -= th;
    if (th <= 0.0f) break;
  }
}
