// Web views on the display's browser.
#include "api/services/web_view_display.h"

#include <string>

#include "foundation/core/log.h"
#include "platform/web_window.h"

namespace {

// 8-bit texts are Latin-1; the browser takes UTF-8.
std::string WebUtf8(const QEN_String& text) {
  const QEN_String utf8 = text.ToUTF8();
  return utf8.CStr() ? utf8.CStr() : "";
}

QEN_String WebFromUtf8(const std::string& text) {
  QEN_String out;
  if (text.empty()) return out;
  out.FromUTF8(text.c_str(), static_cast<int>(text.size()));
  if (out.IsSingleByte()) out.ToNarrow();
  return out;
}

}  // namespace

DisplayBrowserHost::~DisplayBrowserHost() {
  for (WebWindowId window : open_) windows_->Close(window);
}

WebPoint DisplayBrowserHost::GameClientOrigin() {
  WebPoint origin;
  uint64_t id = 0;
  if (game_window_ && !game_window_(&origin, &id)) return {};
  return origin;
}

WebWindowId DisplayBrowserHost::OpenWindow(int32_t x, int32_t y, uint32_t width, uint32_t height) {
  WebPoint origin;
  uint64_t owner = 0;
  if (!game_window_ || !game_window_(&origin, &owner)) {
    Log("web view not available: the game window is not on a display");
    return 0;
  }
  std::string why;
  if (!windows_) windows_ = plat::WebWindowsOnDisplay(&why);
  if (!windows_) {
    Log("web view not available: %s", why.c_str());
    return 0;
  }
  const WebWindowId window = windows_->Open(x, y, width, height, owner);
  if (!window) {
    Log("web view not available: no window could be made");
    return 0;
  }
  open_.insert(window);
  return window;
}

void DisplayBrowserHost::CloseWindow(WebWindowId window) {
  if (open_.erase(window)) windows_->Close(window);
}

void DisplayBrowserHost::MoveWindow(WebWindowId window, int32_t x, int32_t y, uint32_t width, uint32_t height, bool) {
  if (open_.count(window)) windows_->Move(window, x, y, width, height);
}

void DisplayBrowserHost::ShowWindow(WebWindowId window, bool visible) {
  if (open_.count(window)) windows_->Show(window, visible);
}

void DisplayBrowserHost::InvalidateWindow(WebWindowId window) {
  if (open_.count(window)) windows_->Redraw(window);
}

int32_t DisplayBrowserHost::Navigate(WebWindowId window, const QEN_String& address) {
  if (!open_.count(window)) return -5;
  return windows_->Navigate(window, WebUtf8(address)) ? 0 : -6;
}

int32_t DisplayBrowserHost::WriteHTML(WebWindowId window, const QEN_String& html) {
  if (!open_.count(window)) return -1;
  return windows_->LoadHTML(window, WebUtf8(html)) ? 0 : -1;
}

void DisplayBrowserHost::Pump() {
  if (!windows_) return;
  windows_->Pump();
  plat::WebWindowEvent e;
  while (windows_->NextEvent(&e)) {
    if (e.kind == plat::WebWindowEvent::kRefused) {
      Log("web view: a page's link to a \"%s\" address is refused", e.address.c_str());
      continue;
    }
    // A window closed since: its page's news is nobody's.
    if (!open_.count(e.window) || !sink_) continue;
    const int32_t event = e.kind == plat::WebWindowEvent::kLoadStarted    ? kLoadStarted
                          : e.kind == plat::WebWindowEvent::kLoadFinished ? kLoadFinished
                                                                          : kLoadFailed;
    sink_(event, WebFromUtf8(e.address));
  }
}
