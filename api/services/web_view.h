// Web content over the game window: the script's web views and the game's own
// single web window, both placed over the game window's client area and kept
// there when it moves. Only WebBrowserHost talks to a browser; this engine's
// own host has none, so nothing opens here, but every rule of placement,
// properties, actions and life cycle holds for any host put behind it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/core/handle_table.h"
#include "foundation/core/qen_string.h"

class QEN_ScriptList;
class QEN_ScriptValue;

// A window of the host's own; 0 is none.
using WebWindowId = uint64_t;

struct WebPoint {
  int32_t x = 0, y = 0;
};

class WebBrowserHost {
 public:
  virtual ~WebBrowserHost() = default;

  // The game window's client origin in the coordinates its owned windows are
  // placed in (its parent's client area, or the screen).
  virtual WebPoint GameClientOrigin() = 0;
  // A visible tool window owned by the game window; 0 when none can be made.
  virtual WebWindowId OpenWindow(int32_t x, int32_t y, uint32_t width, uint32_t height) = 0;
  virtual void CloseWindow(WebWindowId window) = 0;
  virtual void MoveWindow(WebWindowId window, int32_t x, int32_t y, uint32_t width, uint32_t height, bool repaint) = 0;
  virtual void ShowWindow(WebWindowId window, bool visible) = 0;
  // The whole window drawn again, without erasing.
  virtual void InvalidateWindow(WebWindowId window) = 0;
  virtual void FocusGameWindow() = 0;

  // The browser inside a window. Embed answers 0 once a browser is there.
  virtual int32_t Embed(WebWindowId window, int32_t left, int32_t top) = 0;
  virtual void Destroy(WebWindowId window) = 0;
  virtual int32_t Navigate(WebWindowId window, const QEN_String& address) = 0;
  virtual int32_t WriteHTML(WebWindowId window, const QEN_String& html) = 0;
  virtual void Resize(WebWindowId window, int32_t width, int32_t height) = 0;

  // A window holding a browser: 0 while another one is open (one at a time
  // over the game, web views and the game's web window alike), or when no
  // window or no browser can be made (no empty window is left behind).
  WebWindowId OpenBrowserWindow(int32_t x, int32_t y, uint32_t width, uint32_t height);
  void CloseBrowserWindow(WebWindowId window);
  bool BrowserWindowOpen() const { return open_ != 0; }

 private:
  WebWindowId open_ = 0;
};

// This platform's host: no embeddable browser exists, so no window opens.
class NoBrowserHost final : public WebBrowserHost {
 public:
  WebPoint GameClientOrigin() override { return {}; }
  WebWindowId OpenWindow(int32_t, int32_t, uint32_t, uint32_t) override;
  void CloseWindow(WebWindowId) override {}
  void MoveWindow(WebWindowId, int32_t, int32_t, uint32_t, uint32_t, bool) override {}
  void ShowWindow(WebWindowId, bool) override {}
  void InvalidateWindow(WebWindowId) override {}
  void FocusGameWindow() override {}
  int32_t Embed(WebWindowId, int32_t, int32_t) override { return -2; }
  void Destroy(WebWindowId) override {}
  int32_t Navigate(WebWindowId, const QEN_String&) override { return -5; }
  int32_t WriteHTML(WebWindowId, const QEN_String&) override { return -1; }
  void Resize(WebWindowId, int32_t, int32_t) override {}
};

enum WebProperty : uint32_t { WEB_X, WEB_Y, WEB_W, WEB_H, WEB_RECT, WEB_SCALE, WEB_VISIBLE };
enum WebAction : uint32_t {
  WEB_ACTION_GO_FORWARD,
  WEB_ACTION_GO_BACK,
  WEB_ACTION_STOP,
  WEB_ACTION_GO_HOME,
  WEB_ACTION_REFRESH,
  WEB_ACTION_OPEN_URL,
  WEB_ACTION_OPEN_HTML,
  WEB_ACTION_UPDATE,
  WEB_ACTION_ENTER,
  WEB_ACTION_LEAVE,
  WEB_ACTION_FOCUS_ENTER,
  WEB_ACTION_FOCUS_LEAVE,
};

constexpr uint64_t kWebViewTypeMask = (1ull << 28) | (1ull << 3);

class WebView {
 public:
  explicit WebView(WebBrowserHost* host);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Opens the window with the browser at the stored place; false (no window)
  // when another browser window is open or none can be made here.
  bool Create();
  void Destroy();
  // Destroy, then Create; shown or hidden by the visible flag once open.
  bool Init();
  // Places the window over the game window; nothing without one.
  void Move();
  void SetRect(int32_t x, int32_t y, uint32_t width, uint32_t height);
  void SetVisible(bool visible);
  // Values are stored with or without a window; other ids are ignored.
  void SetProperty(uint32_t id, const QEN_ScriptValue& value);
  // Other ids leave the result as it was.
  void GetProperty(uint32_t id, QEN_ScriptValue& result) const;
  // The list may be null: the actions that read it then do nothing.
  void DoAction(uint32_t id, const QEN_ScriptList* arguments);

  EngineHandle GetHandle() const { return handle_; }
  WebWindowId GetWindow() const { return window_; }
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  bool visible() const { return visible_; }
  float scale() const { return scale_; }

 private:
  WebBrowserHost* host_;
  EngineHandle handle_ = 0;
  WebWindowId window_ = 0;
  int32_t x_ = 0, y_ = 0;
  uint32_t width_ = 100, height_ = 100;
  bool visible_ = true;
  float scale_ = 1.0f;
};

// The game's side: its list of web views and its single web window.
class GameWebViews {
 public:
  explicit GameWebViews(WebBrowserHost* host) : host_(host) {}
  ~GameWebViews() { FreeAll(); }
  GameWebViews(const GameWebViews&) = delete;
  GameWebViews& operator=(const GameWebViews&) = delete;

  // Tests put a host of their own here; no window may be open.
  void SetHost(WebBrowserHost* host);
  WebBrowserHost* Host() const { return host_; }

  WebView* NewWebView();
  // A view not in the list (already deleted) is ignored.
  void DeleteWebView(WebView* view);
  bool Contains(const WebView* view) const;
  size_t Count() const { return views_.size(); }
  // The game's final step: every view, the last made first, and the web window.
  void FreeAll();

  // The game's web window at (x, y) from the game window's client origin,
  // showing the address or the HTML text; any open one is closed first.
  bool ShowWindow(const QEN_String& text, bool html, int32_t x, int32_t y, uint32_t width, uint32_t height);
  void HideWindow();
  WebWindowId Window() const { return window_; }

  // The game window moved: every view and the web window follow it.
  void GameWindowMoved();

 private:
  WebBrowserHost* host_;
  std::vector<WebView*> views_;
  WebWindowId window_ = 0;
  WebPoint offset_;
  uint32_t width_ = 0, height_ = 0;
};
