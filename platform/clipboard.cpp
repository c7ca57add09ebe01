#include "platform/clipboard.h"

#include "platform/sdl_calls.h"

#include <mutex>

namespace plat {

namespace {

std::mutex g_clipboard_lock;
std::string g_own_clipboard;
bool g_own_clipboard_used = false;

// The window starts SDL's video with SDL_VideoInit, which SDL_WasInit does
// not count: a current video driver is what tells that video runs. Without
// SDL in the process no video runs.
bool SdlClipboardUsable() { return SdlInProcess() && LoadSdl() && Sdl().GetCurrentVideoDriver() != nullptr; }

}  // namespace

std::string GetClipboardText() {
  std::lock_guard<std::mutex> lock(g_clipboard_lock);
  if (SdlClipboardUsable() && !g_own_clipboard_used) {
    std::string text;
    if (char* sdl_text = Sdl().GetClipboardText()) {
      text = sdl_text;
      Sdl().free(sdl_text);
    }
    return text;
  }
  return g_own_clipboard;
}

bool SetClipboardText(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_clipboard_lock);
  if (SdlClipboardUsable() && Sdl().SetClipboardText(text.c_str()) == 0) {
    g_own_clipboard_used = false;
    return true;
  }
  // No video part (or a driver without a clipboard): keep it in the process.
  g_own_clipboard = text;
  g_own_clipboard_used = true;
  return true;
}

}  // namespace plat
