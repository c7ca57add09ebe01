// What the chip's core needs of its picture side: the mode decoding, the
// picture size, the palette with its port and the backdrop colour that the
// machine fills around the picture, and the text blink step.
#include "events/event_manager.h"
#include "foundation/maths/scalar_helpers.h"
#include "machines/chips/vdp/msx_vdp.h"
#include "machines/framework/machine_screen.h"
#include "machines/framework/zk_machine.h"

namespace {

// Mode index by key: M3 bit 0, M4 bit 1, M5 bit 2, M2 bit 3, M1 bit 4.
int32_t ModeOfKey(uint32_t key) {
  switch (key) {
    case 0x10: return 0;
    case 0x00: return 1;
    case 0x01: return 2;
    case 0x08: return 3;
    case 0x02: return 4;
    case 0x03: return 5;
    case 0x04: return 6;
    case 0x05: return 7;
    case 0x07: return 8;
    case 0x14: return 9;
    case 0x12: return 13;
    case 0x13: return 14;
    case 0x11:
    case 0x18:
    case 0x19: return 0;
    default: return 1;
  }
}

constexpr uint32_t kWidths[15] = {256, 256, 256, 256, 256, 256, 512, 512, 256, 256, 256, 256, 256, 512, 640};

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kV99x8Palette[16] = {{0, 0, 0},     {0, 0, 0},       {36, 218, 36},   {104, 255, 104},
                                   {36, 36, 255}, {72, 104, 255},  {182, 36, 36},   {72, 218, 255},
                                   {255, 36, 36}, {255, 104, 104}, {218, 218, 36},  {218, 218, 145},
                                   {36, 145, 36}, {218, 72, 182},  {182, 182, 182}, {255, 255, 255}};
constexpr Rgb kTmsPalette[16] = {{0, 0, 0},      {0, 0, 0},       {62, 184, 73},   {116, 208, 125},
                                 {89, 85, 224},  {128, 118, 241}, {185, 94, 81},   {101, 219, 239},
                                 {219, 101, 89}, {255, 137, 125}, {204, 195, 94},  {222, 208, 135},
                                 {58, 162, 65},  {183, 102, 181}, {204, 204, 204}, {255, 255, 255}};

uint32_t DeviceColour(uint8_t r, uint8_t g, uint8_t b) {
  return FramePixel(0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b);
}

}  // namespace

int32_t MSX_VDP::DecodeMode() const {
  const uint32_t key = ((registers_[0] >> 1) & 7) | (registers_[1] & 0x18);
  if ((key == 0x05 || key == 0x07) && (registers_[25] & 0x08)) return (registers_[25] & 0x10) ? 10 : 12;
  return ModeOfKey(key);
}

uint32_t MSX_VDP::GetWidth() { return kWidths[mode_index_ >= 0 && mode_index_ < 15 ? mode_index_ : 1]; }

uint32_t MSX_VDP::GetHeight() {
  const uint32_t height = (registers_[9] & 0x80) ? 212 : 192;
  return (registers_[9] & 0x08) ? height * 2 : height;
}

void MSX_VDP::WritePalette(uint8_t value) {
  if (palette_phase_ == 0) {
    latched_ = value;
    palette_phase_ = 1;
    return;
  }
  Sync(Now());
  const uint32_t entry = registers_[16];
  const uint8_t r = uint8_t(((latched_ & 0x70) * 255) / 112);
  const uint8_t g = uint8_t(((value & 7) * 255) / 7);
  const uint8_t b = uint8_t(((latched_ & 7) * 255) / 7);
  SetPaletteRGB(entry, r, g, b);
  registers_[16] = uint8_t(mode_index_ == 9 ? (entry + 1) & 255 : (entry + 1) & 15);
  palette_phase_ = 0;
}

void MSX_VDP::SetPaletteRGB(uint32_t index, uint8_t r, uint8_t g, uint8_t b) {
  index &= 255;
  const uint32_t colour = DeviceColour(r, g, b);
  if (index == 0) {
    colour0_ = colour;
    UpdateBackdrop();
    return;
  }
  palette_[index] = colour;
  if (index == backdrop_colour_) UpdateBackdrop();
}

void MSX_VDP::LoadDefaultPalette() {
  const Rgb* table = chip_type_ <= kTMS99x8A ? kTmsPalette : kV99x8Palette;
  for (uint32_t i = 0; i < 16; ++i) SetPaletteRGB(i, table[i].r, table[i].g, table[i].b);
  if (chip_type_ != kVDP9978) return;
  for (uint32_t j = 16; j < 256; ++j) {
    const float f = float(j) / 255.0f;
    const uint32_t argb = ColorFromHSV(f, f, f);
    SetPaletteRGB(j, uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
  }
}

void MSX_VDP::UpdateBackdrop() {
  const uint32_t simultaneous = (registers_[9] >> 4) & 3;
  const bool transparent = (mode_index_ < 8 || mode_index_ > 12) && !(registers_[8] & 0x20);
  const bool keep = simultaneous == 2 || (!(registers_[8] & 0x80) && (registers_[8] & 0x10)) || (registers_[0] & 0x40);
  if (!keep) {
    if (simultaneous == 1 && transparent)
      palette_[0] = FramePixel(0);
    else if (backdrop_colour_ != 0 && transparent)
      palette_[0] = palette_[backdrop_colour_];
    else
      palette_[0] = colour0_;
  }
  if (!events_enabled_ || palette_[0] == last_back_colour_) return;
  last_back_colour_ = palette_[0];
  border_color_ = palette_[0];
  if (EventManager* events = machine_ ? machine_->GetEvents() : nullptr) {
    QEN_String arguments;
    arguments.Format("@I%u", unsigned(palette_[0]));
    events->Fire(ZK_EVENT_VDP_CHANGE_BACK_COLOR, arguments, false, 1);
  }
}

void MSX_VDP::SetBackColour(uint32_t argb) { border_color_ = FramePixel(argb); }

void MSX_VDP::StepBlink() {
  if (blink_counter_ != 0) {
    --blink_counter_;
    return;
  }
  blink_phase_ ^= 1;
  const uint8_t r13 = registers_[13];
  if (r13 == 0) {
    blink_text_colour_ = text_colour_;
    blink_back_colour_ = backdrop_colour_;
    return;
  }
  blink_counter_ = (blink_phase_ ? (r13 & 15) : (r13 >> 4)) * 10;
  if (blink_counter_ == 0) return;
  if (blink_phase_) {
    blink_text_colour_ = text_colour_;
    blink_back_colour_ = backdrop_colour_;
  } else {
    blink_text_colour_ = registers_[12] >> 4;
    blink_back_colour_ = registers_[12] & 15;
  }
}
