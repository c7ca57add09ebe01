// Web views and the game's web window over a WebBrowserHost.
#include "api/services/web_view.h"

#include <algorithm>
#include <string>

#include "foundation/core/log.h"
#include "platform/web_window.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"

namespace {

const QEN_ScriptList* ListOf(const QEN_ScriptValue& value) {
  const uint8_t type = value.GetType();
  return type == TYPE_LIST || type == TYPE_LIST_VALUES ? value.GetList() : nullptr;
}

const QEN_ScriptValue* ItemOf(const QEN_ScriptList* list, uint32_t i) {
  return list && i < list->GetCount() ? list->GetValue(i) : nullptr;
}

int32_t IntItem(const QEN_ScriptList* list, uint32_t i) {
  const QEN_ScriptValue* v = ItemOf(list, i);
  return v ? v->GetInt() : 0;
}

uint32_t UIntItem(const QEN_ScriptList* list, uint32_t i) {
  const QEN_ScriptValue* v = ItemOf(list, i);
  return v ? v->GetUInt() : 0u;
}

QEN_String TextItem(const QEN_ScriptList* list, uint32_t i) {
  QEN_String text;
  if (const QEN_ScriptValue* v = ItemOf(list, i)) v->GetString(text);
  return text;
}

// Only web and file addresses are opened; the log names the scheme alone,
// since the rest may hold a password.
bool AddressAllowed(const QEN_String& address) {
  const std::string text = address.CStr() ? address.CStr() : "";
  if (plat::WebAddressAllowed(text)) return true;
  const std::string scheme = plat::WebAddressScheme(text);
  if (scheme.empty())
    Log("web view: an address without http, https or file is refused");
  else
    Log("web view: a \"%s\" address is refused", scheme.c_str());
  return false;
}

}  // namespace

WebWindowId WebBrowserHost::OpenBrowserWindow(int32_t x, int32_t y, uint32_t width, uint32_t height) {
  if (open_) return 0;
  WebWindowId window = OpenWindow(x, y, width, height);
  if (window && Embed(window, 0, 0) != 0) {
    CloseWindow(window);
    window = 0;
  }
  open_ = window;
  return window;
}

void WebBrowserHost::CloseBrowserWindow(WebWindowId window) {
  if (!window) return;
  Destroy(window);
  CloseWindow(window);
  if (open_ == window) open_ = 0;
}

WebWindowId NoBrowserHost::OpenWindow(int32_t, int32_t, uint32_t, uint32_t) {
  Log("web view not available on this platform");
  return 0;
}

// --- WebView

WebView::WebView(WebBrowserHost* host) : host_(host) { handle_ = HandleRegister(this, kWebViewTypeMask); }

WebView::~WebView() {
  Destroy();
  HandleUnregister(handle_);
}

bool WebView::Create() {
  window_ = host_ ? host_->OpenBrowserWindow(x_, y_, width_, height_) : 0;
  if (!window_) return false;
  Move();
  host_->FocusGameWindow();
  host_->ShowWindow(window_, visible_);
  return true;
}

void WebView::Destroy() {
  if (window_) host_->CloseBrowserWindow(window_);
  window_ = 0;
}

bool WebView::Init() {
  Destroy();
  const bool created = Create();
  if (created) host_->ShowWindow(window_, visible_);
  return created;
}

void WebView::Move() {
  if (!window_) return;
  const WebPoint origin = host_->GameClientOrigin();
  host_->MoveWindow(window_, x_ + origin.x, y_ + origin.y, width_, height_, visible_);
  host_->Resize(window_, static_cast<int32_t>(width_), static_cast<int32_t>(height_));
}

void WebView::SetRect(int32_t x, int32_t y, uint32_t width, uint32_t height) {
  x_ = x;
  y_ = y;
  width_ = width;
  height_ = height;
  Move();
}

void WebView::SetVisible(bool visible) {
  visible_ = visible;
  if (window_) host_->ShowWindow(window_, visible_);
}

void WebView::SetProperty(uint32_t id, const QEN_ScriptValue& value) {
  switch (id) {
    case WEB_X: SetRect(value.GetInt(), y_, width_, height_); break;
    case WEB_Y: SetRect(x_, value.GetInt(), width_, height_); break;
    case WEB_W: SetRect(x_, y_, value.GetUInt(), height_); break;
    case WEB_H: SetRect(x_, y_, width_, value.GetUInt()); break;
    case WEB_RECT:
      // Anything but a list leaves the view as it is.
      if (const QEN_ScriptList* list = ListOf(value))
        SetRect(IntItem(list, 0), IntItem(list, 1), UIntItem(list, 2), UIntItem(list, 3));
      break;
    case WEB_SCALE: scale_ = value.GetFloat(); break;
    case WEB_VISIBLE: SetVisible(value.GetBool()); break;
    default: break;
  }
}

void WebView::GetProperty(uint32_t id, QEN_ScriptValue& result) const {
  switch (id) {
    case WEB_X: result.SetInt(x_); break;
    case WEB_Y: result.SetInt(y_); break;
    case WEB_W: result.SetUInt(width_); break;
    case WEB_H: result.SetUInt(height_); break;
    case WEB_RECT: {
      QEN_ScriptList* list = ScriptList_MakeValue(&result);
      ScriptList_AddInt(x_, list, nullptr);
      ScriptList_AddInt(y_, list, nullptr);
      ScriptList_AddUInt(width_, list, nullptr);
      ScriptList_AddUInt(height_, list, nullptr);
      break;
    }
    case WEB_SCALE: result.SetFloat(scale_); break;
    case WEB_VISIBLE: result.SetBool(visible_ ? 1 : 0); break;
    default: break;
  }
}

void WebView::DoAction(uint32_t id, const QEN_ScriptList* arguments) {
  if (!window_) return;
  switch (id) {
    case WEB_ACTION_OPEN_URL:
      if (ItemOf(arguments, 0)) {
        const QEN_String address = TextItem(arguments, 0);
        if (AddressAllowed(address)) host_->Navigate(window_, address);
      }
      break;
    case WEB_ACTION_OPEN_HTML:
      if (ItemOf(arguments, 0)) host_->WriteHTML(window_, TextItem(arguments, 0));
      break;
    case WEB_ACTION_UPDATE: host_->InvalidateWindow(window_); break;
    default: break;  // the browser's own buttons: nothing here
  }
}

// --- The game's side

void GameWebViews::SetHost(WebBrowserHost* host) {
  FreeAll();
  host_ = host;
}

WebView* GameWebViews::NewWebView() {
  auto* view = new WebView(host_);
  views_.push_back(view);
  return view;
}

void GameWebViews::DeleteWebView(WebView* view) {
  auto at = std::find(views_.begin(), views_.end(), view);
  if (at == views_.end()) return;
  views_.erase(at);
  delete view;
}

bool GameWebViews::Contains(const WebView* view) const {
  return std::find(views_.begin(), views_.end(), view) != views_.end();
}

void GameWebViews::FreeAll() {
  while (!views_.empty()) {
    WebView* last = views_.back();
    views_.pop_back();
    delete last;
  }
  HideWindow();
}

bool GameWebViews::ShowWindow(const QEN_String& text, bool html, int32_t x, int32_t y, uint32_t width,
                              uint32_t height) {
  HideWindow();
  if (!host_ || (!html && !AddressAllowed(text))) return false;
  const WebPoint origin = host_->GameClientOrigin();
  window_ = host_->OpenBrowserWindow(origin.x + x, origin.y + y, width, height);
  if (!window_) return false;
  offset_ = {x, y};
  width_ = width;
  height_ = height;
  host_->FocusGameWindow();
  if (html)
    host_->WriteHTML(window_, text);
  else
    host_->Navigate(window_, text);
  return true;
}

void GameWebViews::HideWindow() {
  if (window_) host_->CloseBrowserWindow(window_);
  window_ = 0;
}

void GameWebViews::GameWindowMoved() {
  for (WebView* view : views_) view->SetRect(view->x(), view->y(), view->width(), view->height());
  if (!window_) return;
  const WebPoint origin = host_->GameClientOrigin();
  host_->MoveWindow(window_, origin.x + offset_.x, origin.y + offset_.y, width_, height_, true);
}
