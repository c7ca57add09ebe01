// Screenshots: the back buffer as a 24-bit picture, written by the name's
// extension.
#include "app/media/game_screenshot.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/files/file_system.h"
#include "image/texture_io.h"
#include "platform/clock.h"
#include "platform/gfx/device.h"
#include "platform/gfx/surface.h"
#include "platform/sysinfo.h"
#include "render/pixel_format.h"
#include "render/render.h"

namespace {

QEN_String DefaultScreenshotName() {
  time_t seconds = static_cast<time_t>(plat::WallClockMillis() / 1000);
  struct tm utc {};
  gmtime_r(&seconds, &utc);
  QEN_String name;
  name.Format("screenshots/screenshot_%02d%02d%04d_%02d%02d%02d.jpg", utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900,
              utc.tm_hour, utc.tm_min, utc.tm_sec);
  return name;
}

std::string ExtensionOf(const char* name) {
  const char* dot = strrchr(name, '.');
  const char* slash = strrchr(name, '/');
  const char* back = strrchr(name, '\\');
  if (!dot || (slash && slash > dot) || (back && back > dot)) return std::string();
  return std::string(dot);
}

}  // namespace

bool SaveScreenshot(Render* render, const QEN_String& requested) {
  const QEN_String name = requested.IsEmpty() ? DefaultScreenshotName() : requested;
  const std::string rule(82, '=');
  Log("%s", rule.c_str());
  Log("SAVE SCREENSHOT - Filename:%s - Memory_Available:%d / Used:%d", name.CStr(),
      static_cast<int>(plat::Saturate32(plat::AvailablePhysicalMemory() / 1024) & 0x7fffffff),
      static_cast<int>(MemGetUsed() / 1024));
  Log("%s", rule.c_str());

  // The writer is chosen first: an unknown extension leaves no file behind.
  const std::string extension = ExtensionOf(name.CStr());
  std::string lower = extension;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  bool (*writer)(const TextureIOImage*, File*) = nullptr;
  if (lower == ".tga")
    writer = TextureIO::SaveTGA;
  else if (lower == ".pcx")
    writer = TextureIO::SavePCX;
  else if (lower == ".jpg")
    writer = TextureIO::SaveJPG;
  else if (lower == ".png")
    writer = TextureIO::SavePNG;
  if (!writer) {
    Log("SaveScreenshot :: File ext unknown %s", extension.c_str());
    return false;
  }

  gfx::Device* device = render ? render->Device() : nullptr;
  gfx::Ref<gfx::Surface> surface;
  if (!device || device->GetBackBuffer(&surface) != gfx::Result::Ok || !surface) return false;
  PixelFormatInfo info{};
  const bool known = Render::GetFormatInfo(surface->Format(), &info) && !info.compressed &&
                     (info.bitsPerPixel == 16 || info.bitsPerPixel == 24 || info.bitsPerPixel == 32);
  if (!known) return false;
  gfx::LockedRect locked;
  if (surface->LockRect(&locked, nullptr, 0) != gfx::Result::Ok) return false;
  const uint32_t width = surface->Width(), height = surface->Height();
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  const uint32_t bytes = info.bitsPerPixel / 8;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t value = 0;
      memcpy(&value, row + static_cast<size_t>(x) * bytes, bytes);
      uint8_t bgra[4];
      Render::UnpackPixel(bgra, info, value);
      uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      out[0] = bgra[2];
      out[1] = bgra[1];
      out[2] = bgra[0];
    }
  }
  surface->UnlockRect();

  TextureIOImage image;
  TextureIO::ClearImage(&image);
  image.width = width;
  image.height = height;
  image.pixelFormat = 24;
  image.sourceBits = 24;
  image.pitch = width * 3;
  image.pixels = rgb.data();
  image.dataSize = static_cast<uint32_t>(rgb.size());
  // Every writer takes the pixels red first (the TGA writer turns them into
  // the file's blue-first order itself).
  // The folder "screenshots" is not made here: without it nothing is saved.
  File* file = FileSystemCreate("", name.CStr());
  if (!file) return false;
  const bool written = writer(&image, file);
  FileSystemClose(file);
  // A writer that failed half-way leaves no broken picture behind.
  if (!written) FileSystemDeleteFile(name.CStr());
  return written;
}
