// What scripts do to the chip between frames: pixels in screen coordinates,
// VRAM peeks and pokes, registers, screen-mode presets, the palette, a whole
// frame rendered at once and two views of the pattern tables.
#include <cstring>
#include <vector>

#include "machines/chips/vdp/msx_vdp.h"
#include "machines/chips/vdp/vdp_picture.h"
#include "machines/framework/machine_screen.h"

namespace {

struct TableMasks {
  uint32_t name, pattern, colour, attribute, sprite_pattern;
};

constexpr TableMasks kBitmapMasks = {0xFFFF8000u, 0, 0, 0x0001FE00u, 0x0001F800u};
constexpr TableMasks kTableMasks[15] = {
    {0xFFFFF000u, 0xFFFFF800u, 0, 0, 0},
    {0xFFFFFC00u, 0xFFFFF800u, 0xFFFFFFC0u, 0xFFFFFF80u, 0xFFFFF800u},
    {0xFFFFFC00u, 0xFFFFE000u, 0xFFFFE000u, 0xFFFFFF80u, 0xFFFFF800u},
    {0xFFFFFC00u, 0xFFFFF800u, 0xFFFFF800u, 0xFFFFFF80u, 0xFFFFF800u},
    {0xFFFFFC00u, 0xFFFFE000u, 0xFFFFE000u, 0x0001FE00u, 0x0001F800u},
    kBitmapMasks,
    kBitmapMasks,
    kBitmapMasks,
    kBitmapMasks,
    kBitmapMasks,
    kBitmapMasks,
    kBitmapMasks,
    kBitmapMasks,
    {0xFFFFF000u, 0xFFFFF800u, 0xFFFFFE00u, 0, 0},
    {0xFFFFF000u, 0xFFFFF800u, 0xFFFFFE00u, 0, 0},
};

const TableMasks& MasksOf(int32_t mode) { return kTableMasks[mode >= 0 && mode < 15 ? mode : 1]; }

bool Planar(int32_t mode) { return mode >= 7 && mode <= 12; }

// Registers 0-6 of each preset; -1 keeps R#1 without M1 and M2.
struct Preset {
  int16_t r[7];
};
constexpr int16_t kKept = -1, kMulti = -2;
constexpr Preset kPresets[15] = {
    {{0x00, 0x70, 0x00, 0x80, 0x01, 0x36, 0x07}},  {{0x00, 0x60, 0x06, 0x80, 0x00, 0x36, 0x07}},
    {{0x03, kKept, 0x06, 0xFF, 0x03, 0x36, 0x07}}, {{0x01, kMulti, 0x02, 0x00, 0x00, 0x36, 0x07}},
    {{0x05, kKept, 0x06, 0xFF, 0x03, 0x36, 0x07}}, {{0x07, kKept, 0x1F, 0x80, 0x01, 0xEF, 0x0F}},
    {{0x09, kKept, 0x1F, 0x80, 0x01, 0xEC, 0x0F}}, {{0x0B, kKept, 0x1F, 0x80, 0x01, 0xF7, 0x1E}},
    {{0x0E, 0x60, 0x1F, 0x80, 0x00, 0xF7, 0x1E}},  {{0x08, 0x70, 0x1F, 0x80, 0x00, 0xF7, 0x1E}},
    {{0x0E, 0x60, 0x1F, 0x80, 0x00, 0xF7, 0x1E}},  {{0x0E, 0x60, 0x1F, 0x80, 0x00, 0xF7, 0x1E}},
    {{0x0E, 0x60, 0x1F, 0x80, 0x00, 0xF7, 0x1E}},  {{0x04, 0x70, 0x03, 0x27, 0x02, 0x36, 0x07}},
    {{0x06, 0x70, 0x03, 0x27, 0x02, 0x36, 0x07}},
};

}  // namespace

// ---- VRAM ----

uint8_t MSX_VDP::VPeek(uint32_t address) {
  last_vram_address_ = int32_t(address);
  if (Planar(mode_index_)) address = ((address & 1) << 16) | ((address >> 1) & 0xFFFF);
  return vram_.GetData() ? vram_.GetData()[read_base_offset_ + (address & uint32_t(address_mask_))] : 0;
}

void MSX_VDP::VPoke(uint32_t address, uint8_t value) {
  last_vram_address_ = int32_t(address);
  if (Planar(mode_index_)) address = ((address & 1) << 16) | ((address >> 1) & 0xFFFF);
  if (vram_.GetData()) vram_.GetData()[read_base_offset_ + (address & uint32_t(address_mask_))] = value;
}

// ---- Pixels ----

namespace {

// The page base of the bitmap pixel operations.
uint32_t PageBase(uint8_t r25, int32_t page, uint32_t name_mask, int32_t table_mask) {
  const uint32_t sp2 = uint32_t(r25 & 1) << 15;
  return ((~sp2 & (uint32_t(page) * 0x8000u + 0x7C00u)) | 0x3FFu) & name_mask & uint32_t(table_mask);
}

}  // namespace

void MSX_VDP::SetPixel(uint32_t x, uint32_t y, uint32_t c) {
  if (x >= GetWidth() || y >= GetHeight() || !vram_.GetData()) return;
  const TableMasks& masks = MasksOf(mode_index_);
  const uint32_t page = PageBase(registers_[25], pages_[1], masks.name, table_mask_) & ~0x7FFFu;
  switch (mode_index_) {
    case 2:
    case 4: {
      const uint32_t name = (masks.name & uint32_t(name_base_)) + ((y >> 3) & 0xFF) * 32 + x / 8;
      const uint32_t e = ((y >> 6) & 0x1F) * 2048 + uint32_t(VPeek(name)) * 8;
      const uint32_t pa = e + (masks.pattern & uint32_t(pattern_base_)) + (y & 7);
      const uint32_t ca = e + (masks.colour & uint32_t(colour_base_)) + (y & 7);
      const uint8_t bit = uint8_t(0x80 >> (x & 7));
      uint8_t p = VPeek(pa), k = VPeek(ca);
      const uint32_t c4 = c & 15;
      if (c4 == (k & 15u)) {
        p &= uint8_t(~bit);
      } else {
        p |= bit;
        if (c4 != uint32_t(k >> 4)) {
          // Seven foreground pixels left: the new colour takes the background.
          if ((p | bit) == 0xFF) {
            p &= uint8_t(~bit);
            k = uint8_t((k & 0xF0) | c4);
          } else {
            k = uint8_t(((c << 4) & 0xFF) | (k & 15));
          }
        }
      }
      VPoke(pa, p);
      VPoke(ca, k);
      break;
    }
    case 3: {
      const uint32_t name = (masks.name & uint32_t(name_base_)) + (y & 0xF8) * 4 + x / 8;
      const uint32_t pa = ((y >> 2) & 7) + (masks.pattern & uint32_t(pattern_base_)) + uint32_t(VPeek(name)) * 8;
      const uint8_t p = VPeek(pa);
      VPoke(pa, (x & 4) ? uint8_t((p & 0xF0) | (c & 15)) : uint8_t((p & 0x0F) | ((c & 15) << 4)));
      break;
    }
    case 5:
    case 6: {
      const bool g5 = mode_index_ == 6;
      const uint32_t a = page + y * 128 + (g5 ? x / 4 : x / 2);
      const uint32_t shift = g5 ? 6 - 2 * (x & 3) : (x & 1) ? 0 : 4;
      const uint8_t keep = uint8_t(VPeek(a) & ~((g5 ? 3u : 15u) << shift));
      VPoke(a, uint8_t(keep | (c << shift)));
      break;
    }
    case 7: {
      const uint32_t a = page + y * 256 + x / 2, shift = (x & 1) ? 0 : 4;
      VPoke(a, uint8_t((VPeek(a) & ~(15u << shift)) | (c << shift)));
      break;
    }
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: VPoke(page + y * 256 + x, uint8_t(c)); break;
    default: break;
  }
}

uint32_t MSX_VDP::GetPixel(uint32_t x, uint32_t y) {
  if (x >= GetWidth() || y >= GetHeight() || !vram_.GetData()) return 0;
  const TableMasks& masks = MasksOf(mode_index_);
  const uint32_t page = PageBase(registers_[25], pages_[1], masks.name, table_mask_) & ~0x7FFFu;
  switch (mode_index_) {
    case 2:
    case 4: {
      const uint32_t name = (masks.name & uint32_t(name_base_)) + ((y >> 3) & 0xFF) * 32 + x / 8;
      const uint32_t e = ((y >> 6) & 0x1F) * 2048 + uint32_t(VPeek(name)) * 8;
      const uint8_t p = VPeek(e + (masks.pattern & uint32_t(pattern_base_)) + (y & 7));
      const uint8_t k = VPeek(e + (masks.colour & uint32_t(colour_base_)) + (y & 7));
      return (p & (0x80 >> (x & 7))) ? k >> 4 : k & 15u;
    }
    case 3: {
      const uint32_t name = (masks.name & uint32_t(name_base_)) + (y & 0xF8) * 4 + x / 8;
      const uint8_t p = VPeek(((y >> 2) & 7) + (masks.pattern & uint32_t(pattern_base_)) + uint32_t(VPeek(name)) * 8);
      return (x & 4) ? p & 15u : p >> 4;
    }
    case 5: return (VPeek(page + y * 128 + x / 2) >> ((x & 1) ? 0 : 4)) & 15u;
    case 6: return (VPeek(page + y * 128 + x / 4) >> (6 - 2 * (x & 3))) & 3u;
    case 7: return (VPeek(page + y * 256 + x / 2) >> ((x & 1) ? 0 : 4)) & 15u;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: return VPeek(page + y * 256 + x);
    default: return 0;
  }
}

// ---- Registers ----

void MSX_VDP::SetRegister(uint8_t n, uint8_t value) {
  // The same path as the indirect port.
  registers_[17] = n;
  latched_ = value;
  if ((n & 0x3F) != 17) WriteReg(n, value);
  if (!(n & 0x80)) registers_[17] = uint8_t((n + 1) & 0x3F);
}

uint8_t MSX_VDP::ReadRegisterFile(uint32_t n) const {
  if (n < 64) return registers_[n];
  return n < 80 ? status_[n - 64] : 0;
}

uint8_t MSX_VDP::ReadStatusRegister(uint8_t n) {
  registers_[15] = n;
  return ReadStatus();
}

void MSX_VDP::SetScreenMode(uint32_t preset) {
  const uint8_t before = registers_[1];
  registers_[0] = 0x0F;
  registers_[23] = registers_[25] = 0;
  if (preset < 15) {
    const Preset& p = kPresets[preset];
    for (int i = 0; i < 7; ++i) {
      if (p.r[i] >= 0)
        registers_[i] = uint8_t(p.r[i]);
      else if (p.r[i] == kKept)
        registers_[i] &= 0xE7;
      else
        registers_[i] = uint8_t((registers_[i] & 0xEF) | 0x08);
    }
    switch (preset) {
      case 0:
      case 1: registers_[9] = 0x02; break;
      case 5:
      case 6: registers_[9] = 0x80; break;
      case 13:
      case 14: registers_[9] = 0x02, registers_[10] = registers_[11] = 0; break;
      default:
        if (preset >= 7) registers_[8] = 0x08, registers_[9] = 0x80, registers_[10] = 0, registers_[11] = 1;
        break;
    }
    if (preset == 10) registers_[25] = 0x18;
    if (preset == 12) registers_[25] = 0x08;
  }
  // Blanking, sprite size and magnification survive the preset.
  registers_[1] |= uint8_t(before & 0x43);
  ApplyMode(Now());
}

// ---- Palette ----

void MSX_VDP::SetPaletteFromScript(uint32_t index, uint32_t rgb) {
  if (index >= uint32_t(palette_entries_)) return;
  const bool events = events_enabled_;
  events_enabled_ = false;
  SetPaletteRGB(index, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
  events_enabled_ = events;
}

uint32_t MSX_VDP::GetPaletteEntry(uint32_t index) const {
  return index < uint32_t(palette_entries_) ? palette_[index] : 0;
}

// ---- Tables ----

uint32_t MSX_VDP::GetNameTable() const { return MasksOf(mode_index_).name & uint32_t(name_base_); }
uint32_t MSX_VDP::GetPatternTable() const { return MasksOf(mode_index_).pattern & uint32_t(pattern_base_); }
uint32_t MSX_VDP::GetColourTable() const { return MasksOf(mode_index_).colour & uint32_t(colour_base_); }
uint32_t MSX_VDP::GetSpriteAttributeTable() const {
  return MasksOf(mode_index_).attribute & uint32_t(sprite_attribute_base_);
}
uint32_t MSX_VDP::GetSpritePatternTable() const {
  return MasksOf(mode_index_).sprite_pattern & uint32_t(sprite_pattern_base_);
}

// ---- A whole frame at once ----

void MSX_VDP::UpdateScreen(uint32_t page) {
  const int32_t saved_area = display_area_;
  display_area_ = 0;
  const uint32_t sp2 = uint32_t(registers_[25] & 1) << 15;
  name_base_ = int32_t((~sp2 & (page * 0x8000u + 0x7FFFu)) & uint32_t(table_mask_));
  for (int32_t line = 0; line < 240; ++line) {
    if (line == first_display_line_) display_area_ = 1;
    RenderRow(line, -1, last_block_index_);
  }
  if (visible_ && bg_tex_ && picture_) {
    const MachineFrameBuffer& frame = picture_->Frame();
    if (registers_[9] & 0x08)
      frame.CopyToTexture(bg_tex_, (registers_[9] & 0x04) && !(status_[2] & 0x02) ? 1 : 0, 479, 2, 0);
    else
      frame.CopyToTexture(bg_tex_, 0, int32_t(kRenderedLines) - 1, 1, 0);
    picture_->ForgetCopies();
  }
  display_area_ = saved_area;
  RecomputeTables();
}

// ---- Pattern views ----

namespace {

constexpr int kViewSize = 256;

QEN_Texture* MakeView(QEN_Texture** view, const char* name) {
  MachineScreen& screen = GetMachineScreen();
  if (!screen.Current()) return nullptr;
  if (!*view) *view = screen.NewPicture(name, kViewSize, kViewSize, MachinePictureKind::kView);
  return *view;
}

// Hands the first rows of a view's pixels to its picture.
void FinishView(QEN_Texture* view, const std::vector<uint32_t>& pixels, int rows) {
  MachineScreen& screen = GetMachineScreen();
  for (int y = 0; y < rows; ++y) screen.WriteRow(view, y, pixels.data() + size_t(y) * kViewSize, kViewSize);
  screen.EndRows(view);
  screen.RemakeLevels(view);
}

}  // namespace

QEN_Texture* MSX_VDP::GetSpritePatternTexture() {
  QEN_Texture* view = MakeView(&sprite_view_, "vdp_sprite_patterns");
  if (!view || !GetMachineScreen().BeginRows(view)) return view;
  const uint32_t base = MasksOf(mode_index_).sprite_pattern & uint32_t(sprite_pattern_base_);
  const bool planar = Planar(mode_index_);
  const auto byte = [&](uint32_t a) {
    if (planar) a = ((a & 1) << 16) | ((a >> 1) & 0xFFFF);
    return vram_.GetData() ? vram_.GetData()[read_base_offset_ + (a & uint32_t(address_mask_))] : uint8_t(0);
  };
  std::vector<uint32_t> pixels(size_t(kViewSize) * kViewSize, 0);
  const auto row = [&](int x, int y, uint8_t bits) {
    for (int i = 0; i < 8; ++i)
      if (bits & (0x80 >> i)) pixels[size_t(y) * kViewSize + size_t(x + i)] = 0xFFFFFFFFu;
  };
  if (registers_[1] & 2) {
    for (uint32_t n = 0; n < 64; ++n)
      for (uint32_t i = 0; i < 32; ++i) {
        const int x = int(n % 8) * 16 + (i >= 16 ? 8 : 0), y = int(n / 8) * 16 + int(i & 15);
        row(x, y, byte(base + n * 32 + i));
      }
  } else {
    for (uint32_t n = 0; n < 256; ++n)
      for (uint32_t i = 0; i < 8; ++i) row(int(n % 32) * 8, int(n / 32) * 8 + int(i), byte(base + n * 8 + i));
  }
  FinishView(view, pixels, kViewSize);
  return view;
}

QEN_Texture* MSX_VDP::GetPatternTexture() {
  QEN_Texture* view = MakeView(&pattern_view_, "vdp_patterns");
  if (!view || !GetMachineScreen().BeginRows(view)) return view;
  std::vector<uint32_t> pixels(size_t(kViewSize) * kViewSize, 0);
  const TableMasks& masks = MasksOf(mode_index_);
  const uint32_t patterns = masks.pattern & uint32_t(pattern_base_);
  const uint32_t colours = masks.colour & uint32_t(colour_base_);
  for (uint32_t t = 0; t < 3; ++t)
    for (uint32_t n = 0; n < 256; ++n)
      for (uint32_t r = 0; r < 8; ++r) {
        const uint32_t offset = (t << 11) + n * 8 + r;
        const uint8_t colour = VPeek(offset + colours);
        uint32_t* out = &pixels[size_t(t * 64 + (n / 32) * 8 + r) * kViewSize + (n % 32) * 8];
        const uint8_t bits = VPeek(offset + patterns);
        for (int i = 0; i < 8; ++i) out[i] = bits & (0x80 >> i) ? palette_[colour >> 4] : palette_[colour & 15];
      }
  // The three tables fill the top 192 rows; the rows below keep what they had.
  FinishView(view, pixels, 192);
  return view;
}
