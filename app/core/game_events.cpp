// System events by number and by name, and the window procedure: the
// platform window's messages as the game handles them.
#include <strings.h>

#include <algorithm>

#include "app/core/game.h"
#include "app/loop/game_message_box.h"
#include "app/input/input.h"
#include "platform/window_messages.h"
#include "foundation/core/log.h"

namespace {

struct NamedEvent {
  const char* name;
  int32_t id;
};

// In the order the names are tested.
constexpr NamedEvent kNamedEvents[] = {
    {"COPYDATA", 0},       {"DRAGFILES", 1},       {"MESSAGEBOX", 6},
    {"PUSH_NOTIFICATION_INIT", 7}, {"PUSH_NOTIFICATION_RECEIVED", 8}, {"ALARM_SET", 12},
    {"ALARM_WAKEUP", 13},  {"ALARM_CANCEL", 14},   {"SYSTEM_BOOT", 15},
    {"APP_ENTER", 3},      {"APP_MINIMIZE", 5},    {"APP_LEAVE", 4},
    {"APP_CLOSE", 2},      {"VIRTUALKEYBOARD_OPENED", 16}, {"VIRTUALKEYBOARD_CLOSED", 17},
    {"OPEN_URL", 19},      {"FILEDIALOG", 21},     {"SCRIPT_ERROR", 22},
};

}  // namespace

void Game::FireSystemEvent(int32_t id, const QEN_String& text) { events_.Fire(id, text, false, 0); }

void Game::FireSystemEventByName(const QEN_String& name, const QEN_String& text) {
  for (const NamedEvent& e : kNamedEvents) {
    if (strcasecmp(name.CStr(), e.name) == 0) {
      FireSystemEvent(e.id, text);
      return;
    }
  }
  Log("Event <%s> not found!", name.CStr());
}

bool Game::AddSystemEvent(int32_t id, QEN_ScriptContext* context, const QEN_String& function) {
  return events_.AddEvent(id, context, function);
}

void Game::RemoveSystemEvent(int32_t id, QEN_ScriptContext* context) { events_.RemoveEvent(id, context); }

bool Game::HasSystemEventHandlers(int32_t id) const { return events_.HasHandlers(id); }

bool Game::OnClose() {
  // A script that listens for the close decides: the window stays.
  if (events_.HasHandlers(SYSTEM_EVENT_APP_CLOSE)) {
    FireSystemEvent(SYSTEM_EVENT_APP_CLOSE, QEN_String());
    return false;
  }
  return true;
}

int32_t Game::WindowProc(uint32_t message, uint64_t first, int64_t second) {
  const uint32_t low = static_cast<uint32_t>(second) & 0xffff;
  const uint32_t high = (static_cast<uint32_t>(second) >> 16) & 0xffff;
  const int32_t pass_on = host_frames ? 0 : 1;
  GameConfig& c = Config();
  // An open message box takes the game window's clicks and keys.
  if (message_boxes_->Input(message, static_cast<int32_t>(low), static_cast<int32_t>(high))) return 0;
  switch (message) {
    case WM_SIZE:
      if (first != SIZE_MINIMIZED && render_) {
        pending_width = std::clamp(static_cast<int32_t>(low), c.min_width, c.max_width);
        pending_height = std::clamp(static_cast<int32_t>(high), c.min_height, c.max_height);
      }
      return pass_on;
    case WM_MOVE: OnWindowMoved(); return pass_on;
    case WM_ACTIVATE: {
      const uint32_t state = static_cast<uint32_t>(first) & 0xffff;
      const uint32_t minimised = static_cast<uint32_t>(first >> 16) & 0xffff;
      if (state == 0) {
        FireSystemEvent(SYSTEM_EVENT_APP_LEAVE, QEN_String());
      } else if (minimised) {
        FireSystemEvent(5, QEN_String());
      } else {
        if (c.clip_cursor) ApplyCursorClip(true);
        Resume(0x0FFFFFFF);
        active_ = true;
        FireSystemEvent(SYSTEM_EVENT_APP_ENTER, QEN_String());
        if (HasInput()) {
          PollInputDevices(false, pause_flags);
          ClearInputKeys();
        }
      }
      return pass_on;
    }
    case WM_CLOSE:
      if (OnClose() && !host_frames) {
        quit_ = true;
        return 1;
      }
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      OnKey(static_cast<int32_t>(first), static_cast<int32_t>((second >> 16) & 0xff), message == WM_KEYDOWN);
      return pass_on;
    case WM_CHAR:
      OnChar(static_cast<int32_t>(first), static_cast<int32_t>(second));
      return pass_on;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (c.system_keys) {
        // Alt+F4 closes the window as the system would.
        if (message == WM_SYSKEYDOWN && first == VK_F4) return WindowProc(WM_CLOSE, 0, 0);
        return pass_on;
      }
      OnKey(static_cast<int32_t>(first), static_cast<int32_t>((second >> 16) & 0xff), message == WM_SYSKEYDOWN);
      return 1;
    case WM_SYSCHAR:
      return c.system_keys ? pass_on : 1;
    case WM_NCMOUSEMOVE:
      mouse_over_frame = true;
      return pass_on;
    case WM_NCMOUSELEAVE:
      mouse_over_frame = false;
      return pass_on;
    case WM_SETCURSOR:
      ApplyCursor();
      return pass_on;
    // The window captures the mouse itself; the input object keeps the notes.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      if (input_) input_->capture = message == WM_LBUTTONDOWN;
      return pass_on;
    case WM_LBUTTONDBLCLK:
      if (input_) input_->double_left = true;
      return pass_on;
    case WM_RBUTTONDBLCLK:
      if (input_) input_->double_right = true;
      return pass_on;
    default:
      return pass_on;
  }
}

void Game::DropFiles(const std::vector<std::string>& names, float x, float y) {
  std::vector<QEN_String> list;
  list.reserve(names.size());
  for (const std::string& n : names) list.emplace_back(n.substr(0, 256).c_str());
  OnDropFiles(static_cast<int32_t>(list.size()), list.data(), x, y);
}
