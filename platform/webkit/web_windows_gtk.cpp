// Browser windows on WebKitGTK, built as a module of its own (see
// platform/web_window.h). GTK is used from the thread that opened the windows
// only; its main context is pumped by the game loop rather than run by a
// thread of its own: WebKit's work happens in its own child processes, so
// what is left here is light, the game thread never waits for it, and the
// windows need no locking. While the game thread is blocked (a modal video, a
// dialog) the page is not repainted.
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "platform/web_window.h"

namespace {

class GtkWebWindows final : public plat::WebWindows {
 public:
  explicit GtkWebWindows(WebKitWebContext* context) : context_(context) {}

  uint64_t Open(int32_t x, int32_t y, uint32_t width, uint32_t height, uint64_t owner) override {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) return 0;
    // A tool window without a frame that leaves the keyboard with the game.
    gtk_window_set_title(GTK_WINDOW(window), "webView");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    GtkWidget* view = webkit_web_view_new_with_context(context_);
    // Pages are drawn in software: on a display without direct rendering
    // (Xvfb, a remote X server) the accelerated path shows nothing at all,
    // and a game's page gains little from it.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    const uint64_t id = ++last_id_;
    g_object_set_data(G_OBJECT(view), "kolven-window", reinterpret_cast<gpointer>(static_cast<uintptr_t>(id)));
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    // The page's right-button menu is not the game's.
    g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                           WebKitHitTestResult*, gpointer) { return TRUE; }),
                     nullptr);
    windows_[id] = Entry{window, WEBKIT_WEB_VIEW(view)};
    gtk_widget_realize(window);
    if (owner) {
      GdkDisplay* display = gtk_widget_get_display(window);
      if (GDK_IS_X11_DISPLAY(display)) {
        GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, static_cast<Window>(owner));
        if (foreign) {
          gdk_window_set_transient_for(gtk_widget_get_window(window), foreign);
          g_object_unref(foreign);
        }
      }
    }
    Place(window, x, y, width, height);
    gtk_widget_show_all(window);
    return id;
  }

  void Close(uint64_t window) override {
    auto at = windows_.find(window);
    if (at == windows_.end()) return;
    GtkWidget* widget = at->second.window;
    windows_.erase(at);
    gtk_widget_destroy(widget);
  }

  void Move(uint64_t window, int32_t x, int32_t y, uint32_t width, uint32_t height) override {
    if (Entry* e = Find(window)) Place(e->window, x, y, width, height);
  }

  void Show(uint64_t window, bool visible) override {
    Entry* e = Find(window);
    if (!e) return;
    if (visible)
      gtk_widget_show_all(e->window);
    else
      gtk_widget_hide(e->window);
  }

  void Redraw(uint64_t window) override {
    if (Entry* e = Find(window)) gtk_widget_queue_draw(e->window);
  }

  bool Navigate(uint64_t window, const std::string& address) override {
    Entry* e = Find(window);
    if (!e || !plat::WebAddressAllowed(address)) return false;
    webkit_web_view_load_uri(e->view, address.c_str());
    return true;
  }

  bool LoadHTML(uint64_t window, const std::string& html) override {
    Entry* e = Find(window);
    if (!e) return false;
    webkit_web_view_load_html(e->view, html.c_str(), "about:blank");
    return true;
  }

  void Pump() override {
    // Bounded: a page that keeps the context busy cannot hold the frame.
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }

  bool NextEvent(plat::WebWindowEvent* out) override {
    if (events_.empty()) return false;
    *out = std::move(events_.front());
    events_.pop_front();
    return true;
  }

 private:
  struct Entry {
    GtkWidget* window;
    WebKitWebView* view;
  };

  Entry* Find(uint64_t window) {
    auto at = windows_.find(window);
    return at == windows_.end() ? nullptr : &at->second;
  }

  static void Place(GtkWidget* window, int32_t x, int32_t y, uint32_t width, uint32_t height) {
    // GTK has no empty window: the smallest it makes is one pixel.
    const gint w = width ? static_cast<gint>(width > 16384 ? 16384 : width) : 1;
    const gint h = height ? static_cast<gint>(height > 16384 ? 16384 : height) : 1;
    gtk_widget_set_size_request(window, w, h);
    gtk_window_resize(GTK_WINDOW(window), w, h);
    gtk_window_move(GTK_WINDOW(window), x, y);
  }

  static uint64_t IdOf(WebKitWebView* view) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(view), "kolven-window")));
  }

  void Push(WebKitWebView* view, plat::WebWindowEvent::Kind kind, const char* address) {
    plat::WebWindowEvent e;
    e.window = IdOf(view);
    e.kind = kind;
    e.address = address ? address : "";
    events_.push_back(std::move(e));
  }

  // A load's end names the address its start named, also when it failed
  // (the view's own address is then empty or the previous page's).
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* me = static_cast<GtkWebWindows*>(self);
    if (event == WEBKIT_LOAD_STARTED) {
      const char* address = webkit_web_view_get_uri(view);
      g_object_set_data_full(G_OBJECT(view), "kolven-address", g_strdup(address ? address : ""), g_free);
      me->Push(view, plat::WebWindowEvent::kLoadStarted, address);
    } else if (event == WEBKIT_LOAD_FINISHED) {
      me->Push(view, plat::WebWindowEvent::kLoadFinished,
               static_cast<const char*>(g_object_get_data(G_OBJECT(view), "kolven-address")));
    }
  }

  // The failure is the game's to show: no error page of the browser's own,
  // which would come as a load of its own.
  static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* address, GError*, gpointer self) {
    static_cast<GtkWebWindows*>(self)->Push(view, plat::WebWindowEvent::kLoadFailed, address);
    return TRUE;
  }

  // Links and scripts of a page cannot lead elsewhere than an address the
  // game itself could open; new windows are never made.
  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string address = uri ? uri : "";
    if (address == "about:blank" || plat::WebAddressAllowed(address)) return FALSE;
    webkit_policy_decision_ignore(decision);
    static_cast<GtkWebWindows*>(self)->Push(view, plat::WebWindowEvent::kRefused,
                                            plat::WebAddressScheme(address).c_str());
    return TRUE;
  }

  WebKitWebContext* context_;
  std::map<uint64_t, Entry> windows_;
  std::deque<plat::WebWindowEvent> events_;
  uint64_t last_id_ = 0;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) plat::WebWindows* kolven_webkit_open(std::string* why) {
  const char* display = getenv("DISPLAY");
  if (!display || !*display) {
    if (why) *why = "no display";
    return nullptr;
  }
  // The windows are placed in X11 screen pixels and kept above an X11 window.
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    if (why) *why = "the display cannot be opened";
    return nullptr;
  }
  // Nothing of the pages is kept on disk: no cookies or caches in the
  // player's home folder from a game's page.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return new GtkWebWindows(context);
}
