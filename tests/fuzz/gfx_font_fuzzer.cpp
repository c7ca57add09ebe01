// Fuzz target for the font files a game adds for the device's text
// (gfx::AddFontFile): the input is the font file, which is added, picked by
// the family name it gives and drawn with the formatting flags. The first
// byte picks the pixel height and the weight.
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gfx/device.h"
#include "platform/gfx/font.h"
#include "platform/gfx/system.h"
#include "tests/fuzz/fuzz_files.h"

namespace {

gfx::System* g_system = nullptr;
std::unique_ptr<gfx::Device> g_device;
std::string g_folder;

// The family fontconfig reads from the file, as a game would name the face.
std::string FamilyOf(const std::string& path) {
  std::string family;
  FcFontSet* set = FcFontSetCreate();
  if (set && FcFileScan(set, nullptr, nullptr, nullptr, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue) &&
      set->nfont > 0) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(set->fonts[0], FC_FAMILY, 0, &name) == FcResultMatch && name)
      family = reinterpret_cast<const char*>(name);
  }
  if (set) FcFontSetDestroy(set);
  return family;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = fuzz::MakeFuzzFolder("gfx_font_fuzzer");
  if (g_folder.empty()) return 0;
  // The family lookup below scans with the current configuration: an empty
  // one, so the library never loads (and leaks from) its global one.
  FcConfigSetCurrent(FcConfigCreate());
  g_system = new gfx::System();
  gfx::PresentParams params;
  params.backBufferWidth = 64;
  params.backBufferHeight = 48;
  params.backBufferFormat = gfx::kFmtA8R8G8B8;
  g_system->CreateDevice(gfx::kDevHardware, gfx::kCreateHardwareVertexProcessing, &params, &g_device);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_device || size < 2 || size > (1 << 20)) return 0;
  const std::string path = g_folder + "face.ttf";
  if (!fuzz::WriteFuzzFile(path, data + 1, size - 1)) return 0;
  if (gfx::AddFontFile(path.c_str())) {
    const std::string family = FamilyOf(path);
    // Without a family the lookup can only fall back to the system's faces.
    if (!family.empty()) {
      const int height = (data[0] & 1 ? -1 : 1) * (4 + (data[0] >> 1) % 40);
      auto font =
          gfx::Font::Create(*g_device, height, 0, data[0] & 0x80 ? 700 : 400, 1, false, 0, 0, 0, 0, family.c_str());
      if (font) {
        static const char kText[] =
            "Ag1 .Wx Qz|\tThe quick brown fox jumps\nover the lazy dog !\"#$%&'()*+,-/:;<=>?@[\\]^_`{}~";
        static const uint16_t kWide[] = {0xE9, 0x3B1, 0x416, 0x5D0, 0x4E00, 0xFFFD, 0xD83D, 0xDE00, 0xDC00, 0x20, 0x41};
        gfx::Rect rect = {0, 0, 64, 48};
        font->DrawTextA(kText, -1, &rect, gfx::kDtWordBreak | gfx::kDtCenter | gfx::kDtVCenter, 0xFFFFFFFF);
        gfx::Rect measured = {0, 0, 1, 1};
        font->DrawTextA(kText, -1, &measured, gfx::kDtCalcRect | gfx::kDtWordBreak, 0xFFFFFFFF);
        rect = {-5, -5, 20, 10};
        font->DrawTextW(kWide, sizeof kWide / sizeof kWide[0], &rect,
                        gfx::kDtRight | gfx::kDtBottom | gfx::kDtSingleLine, 0x80FF8040);
      }
    }
    gfx::RemoveFontFile(path.c_str());
  }
  unlink(path.c_str());
  return 0;
}
