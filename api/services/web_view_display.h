// The web views' browser host on the display: windows of the platform's
// browser placed over the game window, and the pages' loading reported to the
// game as it pumps them.
#pragma once
#include <cstdint>
#include <functional>
#include <set>

#include "api/services/web_view.h"

namespace plat {
class WebWindows;
}

class DisplayBrowserHost final : public WebBrowserHost {
 public:
  // Where the game window is: its client origin in screen pixels and its X11
  // id; false when it is not on a display.
  using GameWindowQuery = std::function<bool(WebPoint* origin, uint64_t* id)>;
  // A page's loading: the event (started, finished, failed) and its address.
  using LoadSink = std::function<void(int32_t event, const QEN_String& address)>;
  enum : int32_t { kLoadStarted = 9, kLoadFinished = 10, kLoadFailed = 11 };

  DisplayBrowserHost(GameWindowQuery game_window, LoadSink sink)
      : game_window_(std::move(game_window)), sink_(std::move(sink)) {}
  ~DisplayBrowserHost() override;

  WebPoint GameClientOrigin() override;
  WebWindowId OpenWindow(int32_t x, int32_t y, uint32_t width, uint32_t height) override;
  void CloseWindow(WebWindowId window) override;
  void MoveWindow(WebWindowId window, int32_t x, int32_t y, uint32_t width, uint32_t height, bool repaint) override;
  void ShowWindow(WebWindowId window, bool visible) override;
  void InvalidateWindow(WebWindowId window) override;
  // The windows are made so that they never take the focus.
  void FocusGameWindow() override {}
  // The browser comes with the window.
  int32_t Embed(WebWindowId window, int32_t, int32_t) override { return open_.count(window) ? 0 : -2; }
  void Destroy(WebWindowId) override {}
  int32_t Navigate(WebWindowId window, const QEN_String& address) override;
  int32_t WriteHTML(WebWindowId window, const QEN_String& html) override;
  // The browser fills its window: nothing more to size.
  void Resize(WebWindowId, int32_t, int32_t) override {}

  // Once per update on the game thread: the browser runs what it has ready
  // and its events of open windows go to the sink, in their order.
  void Pump();

 private:
  GameWindowQuery game_window_;
  LoadSink sink_;
  plat::WebWindows* windows_ = nullptr;
  std::set<WebWindowId> open_;
};
