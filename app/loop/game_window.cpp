// Window placement, the screen and its modes, and what InitSystem reports of
// the machine.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/core/game.h"
#include "foundation/core/log.h"
#include "platform/gfx/font.h"
#include "platform/message_box.h"
#include "platform/sysinfo.h"
#include "platform/window.h"
#include "render/render.h"

namespace {

struct WindowFrame {
  int left = 0, top = 0, right = 0, bottom = 0;
};

WindowFrame FrameOf(const plat::Window& w) {
  WindowFrame f;
  w.GetFrame(&f.left, &f.top, &f.right, &f.bottom);
  return f;
}

constexpr const char* kMachineNames[] = {
    "Unknown", "PC", "MAC", "PS2", "PS3", "PSP", "XBOX360", "IOS Simulator", "IPOD Touch", "IPHONE", "Unknown",
    "Unknown", "IPHONE 3G", "IPHONE 3GS", "IPHONE 4", "IPHONE 5", "IPHONE 6", "IPHONE 7", "IPAD", "IPAD2", "IPAD3",
    "IPAD4", "ZEEBO", "WII", "ANDROID", "Windows Phone 8", "RASPBERRY A", "RASPBERRY B", "RASPBERRY B+",
    "RASPBERRY Model B Revision 1.0 + ECN0001 (no fuses, D14 removed)",
    "RASPBERRY Model B Revision 2.0 Mounting holes", "RASPBERRY COMPUTE MODULE", "RASPBERRY A+", "RASPBERRY ZERO",
    "RASPBERRY 2 Model B", "RASPBERRY 3 Model B", "IPHONE 8", "IPHONE X",
};

}  // namespace

const char* Game::GetMachineName(int32_t id) {
  constexpr int32_t count = static_cast<int32_t>(sizeof kMachineNames / sizeof kMachineNames[0]);
  return id >= 1 && id < count ? kMachineNames[id] : "Unknown";
}

void Game::SetWindowed(bool size_from_resolution, bool force) {
  GameConfig& c = Config();
  if (render_ && !c.full_screen && !force) return;
  c.full_screen = 0;
  if (!GetInputWindow()) return;
  GetInputWindow()->SetWindowedStyle(c.window_resizable != 0);
  const WindowFrame f = FrameOf(*GetInputWindow());
  int outer_w = 0, outer_h = 0;
  if (size_from_resolution) {
    outer_w = c.width + f.left + f.right;
    outer_h = c.height + f.top + f.bottom;
  } else {
    GetInputWindow()->GetClientSize(&outer_w, &outer_h);
    outer_w += f.left + f.right + 1;
    outer_h += f.top + f.bottom + 1;
  }
  c.window_x = (GetScreenWidth() - outer_w) / 2;
  c.window_y = (GetScreenHeight() - outer_h) / 2;
  c.window_width = outer_w;
  c.window_height = outer_h;
  GetInputWindow()->SetClientSize(outer_w - f.left - f.right, outer_h - f.top - f.bottom);
  // The stored position is the frame's; the window is placed by its client area.
  GetInputWindow()->MoveTo(c.window_x + f.left, c.window_y + f.top);
  GetInputWindow()->Show();
  GetInputWindow()->Raise();
}

void Game::SetFullScreen() {
  GameConfig& c = Config();
  if (render_ && c.full_screen) return;
  c.full_screen = 1;
  if (!GetInputWindow()) return;
  GetInputWindow()->SetFullScreenStyle(c.width, c.height);
  GetInputWindow()->Raise();
}

void Game::MoveWindowTo(int32_t x, int32_t y) {
  GameConfig& c = Config();
  c.window_x = x;
  c.window_y = y;
  if (!GetInputWindow()) return;
  const WindowFrame f = FrameOf(*GetInputWindow());
  GetInputWindow()->MoveTo(x + f.left, y + f.top);
}

void Game::SetWindowX(int32_t x) { MoveWindowTo(x, Config().window_y); }
void Game::SetWindowY(int32_t y) { MoveWindowTo(Config().window_x, y); }

void Game::ResizeClient(int32_t width, int32_t height) {
  if (!GetInputWindow()) return;
  GameConfig& c = Config();
  GetInputWindow()->SetClientSize(width, height);
  const WindowFrame f = FrameOf(*GetInputWindow());
  int x = 0, y = 0;
  GetInputWindow()->GetPosition(&x, &y);
  c.window_x = x - f.left;
  c.window_y = y - f.top;
  c.window_width = width + f.left + f.right;
  c.window_height = height + f.top + f.bottom;
  if (c.clip_cursor) GetInputWindow()->ClipCursor(true);
}

void Game::BringToFront() {
  if (GetInputWindow()) GetInputWindow()->Raise();
}
void Game::HideWindow() {
  if (GetInputWindow()) GetInputWindow()->Hide();
}
void Game::MaximizeWindow() {
  if (GetInputWindow()) GetInputWindow()->Maximize();
}
void Game::MinimizeWindow() {
  if (GetInputWindow()) GetInputWindow()->Minimize();
}

void Game::ShowWindowFlags(int32_t flags) {
  if (flags & 1) BringToFront();
  if (flags & 2) MaximizeWindow();
  if (flags & 4) MinimizeWindow();
  if (flags & 8) HideWindow();
}

bool Game::IsForeground() { return GetInputWindow() && GetInputWindow()->HasInputFocus(); }

void Game::ClipCursorToWindow() {
  Config().clip_cursor = 1;
  if (GetInputWindow()) GetInputWindow()->ClipCursor(true);
}

void Game::UnclipCursor() {
  Config().clip_cursor = 0;
  if (GetInputWindow()) GetInputWindow()->ClipCursor(false);
}

void Game::ApplyCursorClip(bool clip) {
  if (clip) ClipCursorToWindow();
  else UnclipCursor();
}

int32_t Game::GetScreenWidth() {
  plat::DisplayMode m;
  return plat::DesktopDisplayMode(&m) ? m.width : 0;
}

int32_t Game::GetScreenHeight() {
  plat::DisplayMode m;
  return plat::DesktopDisplayMode(&m) ? m.height : 0;
}

int32_t Game::GetScreenBpp() {
  plat::DisplayMode m;
  return plat::DesktopDisplayMode(&m) ? m.bits : 0;
}

bool Game::EnumDisplayMode(int32_t index, int32_t* bpp, int32_t* width, int32_t* height, int32_t* hz) {
  plat::DisplayMode m;
  if (!plat::EnumDisplayMode(index, &m)) return false;
  if (bpp) *bpp = m.bits;
  if (width) *width = m.width;
  if (height) *height = m.height;
  if (hz) *hz = m.refresh;
  return true;
}

int32_t Game::GetOSVersion() {
  int major = 0, minor = 0;
  // The minor number reads as decimals (6.18), also past 9.
  if (plat::KernelVersion(&major, &minor)) {
    float fraction = static_cast<float>(minor);
    while (fraction >= 1.0f) fraction /= 10.0f;
    os_version_ = static_cast<float>(major) + fraction;
  }
  return 10;
}

void Game::GetCpuInfo() {
  const plat::CpuInfo info = plat::ReadCpuInfo();
  cpu = CpuRecord{};
  cpu.registry_mhz = info.mhz;
  cpu.vendor = QEN_String(info.vendor.empty() ? "Unknown" : info.vendor.c_str());
  // A 64-bit processor has no name in the type table.
  cpu.type = QEN_String(info.x86 && sizeof(void*) == 4 ? "Intel Pentium" : "Unknown ");
  cpu.processors = info.processors;
  if (info.x86 && info.family >= 5) {
    cpu.step = info.stepping & 0xff;
    cpu.model = info.model & 0xff;
    cpu.mmx = cpu.model >= 6;
  }
}

// The font files become faces of this process only; no other program here
// listens for a font change, so nothing is broadcast.
bool Game::AddFontResource(const char* file) { return gfx::AddFontFile(file); }

bool Game::RemoveFontResource(const char* file) { return gfx::RemoveFontFile(file); }

// A short span instead of a whole second: start-up runs it every time.
int32_t Game::MeasureCpuMHz() { return plat::MeasureCpuMHz(0.02); }

void Game::PushGarbageCollection() { ++level_id; }

void Game::PopGarbageCollection() {
  if (level_id <= 0) {
    Log("ERROR!! garbageCollectionID == 0");
    return;
  }
  --level_id;
}

void Game::Trace(const char* file, int32_t line, const char* format, ...) {
  if (!debug_mode || !format) return;
  const char* name = file ? file : "";
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Log("%s(%d) :: %s", name, static_cast<int>(line), text);
}

void Game::WarningBox(const char* format, ...) {
  if (!format) return;
  char text[256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  plat::MessageBoxOk(text, "WARNING");
}

void Game::DrawSafeFrame() {
  if (!render_) return;
  const float w = static_cast<float>(render_->Screen().width), h = static_cast<float>(render_->Screen().height);
  render_->Draw().RectOutline(w * 0.1f, h * 0.1f, w * 0.8f, h * 0.8f, 0xFFFF0000u);
}
