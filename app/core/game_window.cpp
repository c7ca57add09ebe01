// The window's position through the placement, the screen and its modes, and
// what InitSystem reports of the machine.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/core/game.h"
#include "app/loop/game_window_placement.h"
#include "foundation/core/log.h"
#include "platform/gfx/font.h"
#include "platform/message_box.h"
#include "platform/sysinfo.h"
#include "platform/window.h"
#include "render/render.h"

namespace {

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

void Game::MoveWindowTo(int32_t x, int32_t y) { placement_->MoveTo(x, y); }

void Game::SetWindowX(int32_t x) { MoveWindowTo(x, Config().window_y); }
void Game::SetWindowY(int32_t y) { MoveWindowTo(Config().window_x, y); }

void Game::ApplyCursorClip(bool clip) {
  if (clip) placement_->ClipCursor();
  else placement_->UnclipCursor();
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
