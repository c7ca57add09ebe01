// Browser windows over the game window, on the display's own browser engine
// (WebKitGTK). The browser code lives in a module of its own that is loaded
// the first time a page is shown: linking it into the program would cost every
// start more than half a second, most of which never shows a page.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

struct WebWindowEvent {
  enum Kind { kLoadStarted, kLoadFinished, kLoadFailed, kRefused };
  uint64_t window = 0;
  Kind kind = kLoadStarted;
  std::string address;  // kRefused: only the scheme, the rest may hold a password
};

// Every call comes from one thread, the one that made the object (the game
// thread): the toolkit is not thread safe, so its events are not run by a
// thread of their own but by Pump, which never waits.
class WebWindows {
 public:
  virtual ~WebWindows() = default;
  // An undecorated window at (x, y) in screen pixels, kept above the window
  // `owner` (an X11 window id, 0 for none) and not taking the focus from it.
  // 0 when it cannot be made.
  virtual uint64_t Open(int32_t x, int32_t y, uint32_t width, uint32_t height, uint64_t owner) = 0;
  virtual void Close(uint64_t window) = 0;
  virtual void Move(uint64_t window, int32_t x, int32_t y, uint32_t width, uint32_t height) = 0;
  virtual void Show(uint64_t window, bool visible) = 0;
  virtual void Redraw(uint64_t window) = 0;
  // False when the address's scheme is not allowed (nothing is loaded).
  virtual bool Navigate(uint64_t window, const std::string& address) = 0;
  virtual bool LoadHTML(uint64_t window, const std::string& html) = 0;
  // Runs what the toolkit has ready, without waiting.
  virtual void Pump() = 0;
  // The oldest event not yet taken; false when none.
  virtual bool NextEvent(WebWindowEvent* out) = 0;
};

// The process's browser windows on the X display, made once and kept to the
// end (the toolkit cannot start twice); null with the reason when there is no
// display or no browser module.
WebWindows* WebWindowsOnDisplay(std::string* why);

// The scheme of an address in lower case ("" without one), for a log line
// that must not show the rest. Inline: the module shares it.
inline std::string WebAddressScheme(const std::string& address) {
  std::string scheme;
  for (char ch : address) {
    if (ch == ':') return scheme;
    const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
    const bool other = !scheme.empty() && ((ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.');
    if (!letter && !other) break;
    scheme += static_cast<char>(letter && ch < 'a' ? ch - 'A' + 'a' : ch);
  }
  return "";
}

// Pages come only from the web (http, https) and from files.
inline bool WebAddressAllowed(const std::string& address) {
  const std::string scheme = WebAddressScheme(address);
  return scheme == "http" || scheme == "https" || scheme == "file";
}

}  // namespace plat

// What the module exports: the windows, or null with the reason.
extern "C" plat::WebWindows* kolven_webkit_open(std::string* why);
