// The line renderers: each frame row is a left border, the mode's active
// blocks and a right border. Blocks are drawn as Sync reaches them, so every
// table base, colour and palette entry is read when its block is drawn and a
// change shows from the next block on.
#include "machines/chips/vdp/vdp_picture.h"

#include <algorithm>
#include <cstring>

#include "machines/framework/machine_screen.h"

namespace {

uint32_t DeviceRgb(int32_t r, int32_t g, int32_t b) {
  const auto clamp = [](int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  return FramePixel(0xFF000000u | (clamp(r) << 16) | (clamp(g) << 8) | clamp(b));
}

constexpr uint8_t kG7Sprites[16][3] = {
    {0, 0, 0},       {0, 0, 0x48},       {0x6D, 0, 0},       {0x6D, 0, 0x48},    {0, 0x6D, 0}, {0, 0x6D, 0x48},
    {0x6D, 0x6D, 0}, {0x6D, 0x6D, 0x48}, {0xFF, 0x91, 0x48}, {0, 0, 0xFF},       {0xFF, 0, 0}, {0xFF, 0, 0xFF},
    {0, 0xFF, 0},    {0, 0xFF, 0xFF},    {0xFF, 0xFF, 0},    {0xFF, 0xFF, 0xFF},
};

}  // namespace

VdpPicture::VdpPicture(MSX_VDP& vdp) : vdp_(vdp) {}

void VdpPicture::BuildColourTables() {
  yjk_.resize(32 * 64 * 64);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t j = -32; j < 32; ++j)
      for (int32_t k = -32; k < 32; ++k) {
        const int32_t r = (y + j) * 255 / 31, g = (y + k) * 255 / 31, b = ((5 * y - 2 * j - k) / 4) * 255 / 31;
        yjk_[size_t((y << 12) | ((j & 63) << 6) | (k & 63))] = DeviceRgb(r, g, b);
      }
  static constexpr int32_t kBlue[4] = {0, 510, 1020, 1785};
  for (int32_t i = 0; i < 256; ++i)
    g7_[i] = DeviceRgb(((i >> 2) & 7) * 255 / 7, ((i >> 5) & 7) * 255 / 7, kBlue[i & 3] / 7);
  for (int32_t i = 0; i < 16; ++i) g7_sprite_[i] = DeviceRgb(kG7Sprites[i][0], kG7Sprites[i][1], kG7Sprites[i][2]);
}

void VdpPicture::ClearSprites() { shown_[0] = shown_[1] = no_sprites_; }

void VdpPicture::SelectMode() {
  const uint8_t* reg = vdp_.registers_;
  const uint32_t key = ((reg[0] >> 1) & 7) | (reg[1] & 0x18);
  const bool tms = vdp_.chip_type_ <= MSX_VDP::kTMS99x8A;
  sprite_mode_ = 0;
  switch (vdp_.mode_index_) {
    case 0:
      kind_ = key == 0x10 ? Kind::kText1 : !tms ? Kind::kBlank : key == 0x11 ? Kind::kTextG2 : Kind::kTextMulti;
      break;
    case 1:
      kind_ = key == 0x00 ? Kind::kG1 : Kind::kBlank;
      sprite_mode_ = key == 0x00 ? 1 : 0;
      break;
    case 2: kind_ = Kind::kG2, sprite_mode_ = 1; break;
    case 3: kind_ = Kind::kMulti, sprite_mode_ = 1; break;
    case 4: kind_ = Kind::kG2, sprite_mode_ = 2; break;
    case 5: kind_ = Kind::kG4, sprite_mode_ = 2; break;
    case 6: kind_ = Kind::kG5, sprite_mode_ = 2; break;
    case 7: kind_ = Kind::kG6, sprite_mode_ = 2; break;
    case 8: kind_ = Kind::kG7, sprite_mode_ = 2; break;
    case 9: kind_ = Kind::kMode9, sprite_mode_ = 2; break;
    case 10: kind_ = Kind::kYjkYae, sprite_mode_ = 2; break;
    case 12: kind_ = Kind::kYjk, sprite_mode_ = 2; break;
    case 13: kind_ = Kind::kText2; break;
    case 14: kind_ = Kind::kColourText; break;
    default: kind_ = Kind::kBlank; break;
  }
}

// ---- Rows ----

void VdpPicture::RenderBlocks(MSX_VDP& vdp, int32_t row, int32_t from, int32_t to) {
  if (from < 0) {
    BeginLine(row + vdp_.first_rendered_line_);
    if (skip_) return;
    whole_ = to >= vdp_.last_block_index_;
    if (ReuseLine()) return;
  }
  if (skip_) return;
  // Nothing a block reads from the chip changes within one call.
  const bool shown = vdp_.display_enabled_ && vdp_.display_area_ && kind_ != Kind::kBlank &&
                     !(kind_ == Kind::kColourText && line_ < 51);
  const int32_t last = std::min(to, blocks_);
  int32_t b = std::max(from, 0);
  if (!shown && b < last) {
    // The border over every block at once; sprites are still evaluated.
    if (sprite_mode_ == 2 && b <= 24 && 24 < last) EvaluateSprites2(line_);
    FillBorder(block_width_ * (last - b) - (last == blocks_ ? text_scroll_ : 0));
    b = last;
  } else if (kind_ == Kind::kG4 && b < last) {
    G4Span(b, last);
    b = last;
  } else if ((kind_ == Kind::kG5 || kind_ == Kind::kG6 || kind_ == Kind::kG7) && b < last) {
    BitmapSpan(b, last);
    b = last;
  } else if ((kind_ == Kind::kG1 || kind_ == Kind::kG2) && b < last) {
    PatternSpan(b, last);
    b = last;
  }
  for (; b < last; ++b) DrawBlock(b, shown);
  if (to >= vdp_.last_block_index_) EndLine();
}

void VdpPicture::Commit(int32_t n) {
  if (x_ < 0 || x_ + n > int32_t(frame_.stride)) {
    // Only the part inside the row is kept.
    const int32_t first = std::max(0, -x_), end = std::min(n, int32_t(frame_.stride) - x_);
    for (int32_t i = first; i < end; ++i) row_[x_ + i] = scratch_[i];
  }
  x_ += n;
  drawn_ = std::max(drawn_, std::min(x_, int32_t(frame_.stride)));
}

void VdpPicture::Flush() {
  // The row is found again here: the frame may have been allocated anew.
  if (!pending_ || drawn_ <= 0 || !frame_.pixels || uint32_t(target_row_) >= frame_.height) return;
  uint32_t* target = frame_.pixels + size_t(target_row_) * frame_.stride;
  const size_t bytes = size_t(std::min(drawn_, int32_t(frame_.stride))) * sizeof(uint32_t);
  if (std::memcmp(target, line_buffer_, bytes) == 0) return;
  std::memcpy(target, line_buffer_, bytes);
  changed_[target_row_] = 1;
}

void VdpPicture::CopyChangedRows(QEN_Texture* texture, int32_t rows) {
  Flush();
  if (!texture || !frame_.pixels) return;
  const bool all = texture != copied_to_ || frame_.width != copied_width_ || frame_.pixels != copied_from_;
  copied_to_ = texture;
  copied_width_ = frame_.width;
  copied_from_ = frame_.pixels;
  rows = std::min(rows, int32_t(frame_.height));
  int32_t first = 0;
  while (first < rows && !all && !changed_[first]) ++first;
  if (first == rows) return;
  MachineScreen& screen = GetMachineScreen();
  if (!screen.BeginRows(texture)) {
    copied_to_ = nullptr;
    return;
  }
  for (int32_t row = first; row < rows; ++row) {
    if (!all && !changed_[row]) continue;
    changed_[row] = 0;
    screen.WriteRow(texture, row, frame_.pixels + size_t(row) * frame_.stride, frame_.width);
  }
  screen.EndRows(texture);
}

uint32_t VdpPicture::BorderColour(int32_t x) const {
  const uint8_t r7 = vdp_.registers_[7];
  switch (kind_) {
    case Kind::kG5: return vdp_.palette_[(x & 1) ? (r7 & 3) : ((r7 >> 2) & 3)];
    case Kind::kG7:
    case Kind::kYjk:
    case Kind::kYjkYae: return g7_[r7];
    case Kind::kMode9: return vdp_.palette_[r7];
    case Kind::kBlank: return vdp_.palette_[0];
    default: return vdp_.palette_[vdp_.backdrop_colour_];
  }
}

void VdpPicture::FillBorder(int32_t n) {
  if (n <= 0) return;
  // One colour, except the two alternating ones of G5; only the part inside
  // the row is stored.
  const uint32_t even = BorderColour(x_ & ~1), odd = BorderColour(x_ | 1);
  const int32_t stride = int32_t(frame_.stride);
  const int32_t first = std::max(x_, 0), end = std::min(x_ + n, stride);
  if (even == odd) {
    // Eight at a time: borders are most of the pixels of the lines above
    // and below the picture.
    uint32_t eight[8];
    for (uint32_t& e : eight) e = even;
    int32_t i = first;
    for (; i + 8 <= end; i += 8) std::memcpy(row_ + i, eight, sizeof eight);
    for (; i < end; ++i) row_[i] = even;
  } else {
    for (int32_t i = first; i < end; ++i) row_[i] = (i & 1) ? odd : even;
  }
  x_ += n;
  drawn_ = std::max(drawn_, std::min(x_, stride));
}

void VdpPicture::BeginLine(int32_t line) {
  Flush();
  pending_ = false;
  const int32_t row = line - vdp_.first_rendered_line_;
  skip_ = row < 0 || row > 240 || !frame_.pixels || !vdp_.vram_.GetData();
  if (skip_) return;
  line_ = line;
  pending_ = true;
  target_row_ = row;
  row_ = line_buffer_;
  drawn_ = 0;
  const bool wide = kind_ == Kind::kG5 || kind_ == Kind::kG6 || kind_ == Kind::kText2 || kind_ == Kind::kColourText;
  if (!wide && frame_.width == 672) {
    uint32_t* target = frame_.pixels + size_t(row) * frame_.stride;
    std::fill(target + 272, target + 528, 0u);
    changed_[row] = 1;
  }
  frame_.width = wide ? 672 : 336;
  block_width_ = wide ? 16 : 8;
  blocks_ = kind_ == Kind::kColourText ? 40 : 32;
  text_scroll_ = 0;
  sprites_ = shown_[(line + 1) & 1];
  const uint8_t* reg = vdp_.registers_;
  y_ = (reg[23] + line - vdp_.first_display_line_) & 0xFF;
  const int32_t h = vdp_.horizontal_adjust_, t = vdp_.text_shift_;
  int32_t left;
  switch (kind_) {
    case Kind::kText1:
    case Kind::kTextG2:
    case Kind::kTextMulti: left = 8 + h + t; break;
    case Kind::kText2: left = 16 + 2 * (h + t); break;
    case Kind::kG5:
    case Kind::kG6:
    case Kind::kColourText: left = 16 + 2 * h; break;
    default: left = 8 + h; break;
  }
  x_ = 0;
  if (left > 0)
    FillBorder(left);
  else
    x_ = left;
  switch (kind_) {
    case Kind::kText1:
    case Kind::kTextG2:
    case Kind::kTextMulti:
    case Kind::kText2:
    case Kind::kColourText: BeginText(); break;
    case Kind::kG1:
    case Kind::kG2:
    case Kind::kMulti: BeginPattern(); break;
    case Kind::kBlank: break;
    default: BeginBitmap(); break;
  }
}

void VdpPicture::DrawBlock(int32_t block, bool shown) {
  if (sprite_mode_ == 2 && block == 24) EvaluateSprites2(line_);
  const bool masked = block == 0 && (vdp_.registers_[25] & 0x02) && kind_ != Kind::kText1 && kind_ != Kind::kText2 &&
                      kind_ != Kind::kTextG2 && kind_ != Kind::kTextMulti && kind_ != Kind::kColourText &&
                      kind_ != Kind::kMulti;
  if (!shown || masked) {
    int32_t n = block_width_;
    if (block == blocks_ - 1) n -= text_scroll_;
    FillBorder(n);
    return;
  }
  switch (kind_) {
    case Kind::kText1:
    case Kind::kTextG2:
    case Kind::kTextMulti:
    case Kind::kText2:
    case Kind::kColourText: TextBlock(block); break;
    case Kind::kG1:
    case Kind::kG2: PatternBlock(block); break;
    case Kind::kMulti: MultiBlock(block); break;
    default: BitmapBlock(block); break;
  }
}

void VdpPicture::EndLine() {
  const int32_t end = kind_ == Kind::kColourText ? 672 : frame_.width == 672 ? 544 : 272;
  if (end > x_) FillBorder(end - x_);
  if (sprite_mode_ == 1) EvaluateSprites1(line_);
  Flush();
  pending_ = false;
  skip_ = true;
  RememberLine();
}

// ---- Text modes ----

void VdpPicture::BeginText() {
  cached_column_ = -1;
  const uint8_t* reg = vdp_.registers_;
  const uint32_t limit = (reg[25] & 1) && (reg[2] & 0x20) ? 0x1FF : 0xFF;
  const uint32_t hscroll = (uint32_t(reg[26] & 0x3F) * 8 - (reg[27] & 7)) & limit;
  if (kind_ == Kind::kColourText) {
    FillBorder((-reg[27]) & 7);
    x_ -= 4;
    return;
  }
  text_scroll_ = int32_t(hscroll % 6);
  FillBorder(text_scroll_);
}

void VdpPicture::TextBlock(int32_t block) {
  const uint32_t* pal = vdp_.palette_;
  const bool colour_text = kind_ == Kind::kColourText;
  const int32_t bw = block_width_;
  int32_t n = bw;
  if (block == blocks_ - 1) n -= text_scroll_;
  if (n <= 0) return;
  const int32_t margin = colour_text ? 0 : kind_ == Kind::kText2 ? 16 : 8;
  const int32_t columns = colour_text || kind_ == Kind::kText2 ? 80 : 40;
  const int32_t cell = colour_text ? 8 : 6;
  const uint32_t n_base = uint32_t(vdp_.name_base_), p_base = uint32_t(vdp_.pattern_base_);
  const uint32_t y = uint32_t(y_), row = y >> 3;
  uint32_t fg = pal[vdp_.text_colour_], bg = pal[vdp_.backdrop_colour_];
  uint32_t char_fg = fg, char_bg = bg;
  uint32_t* o = Out(n);
  cached_column_ = -1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t q = block * bw + i - margin;
    if (q < 0 || q >= columns * cell) {
      o[i] = bg;
      continue;
    }
    const int32_t column = q / cell, bit = q % cell;
    if (column != cached_column_) {
      cached_column_ = column;
      const uint32_t index = row * uint32_t(columns) + uint32_t(column);
      char_fg = fg, char_bg = bg;
      if (kind_ == Kind::kTextMulti) {
        pattern_ = 0xF0;
      } else {
        const uint32_t name =
            colour_text || kind_ == Kind::kText2 ? (index | ~0xFFFu) & n_base : ((index + 0xC00) | ~0xFFFu) & n_base;
        const uint32_t ch = Read(name);
        if (kind_ == Kind::kTextG2)
          pattern_ = Read(((((y & 0xC0) << 5) | (ch << 3) | (y & 7)) | ~0x1FFFu) & p_base);
        else
          pattern_ = Read(((ch << 3) | (y & 7) | ~0x7FFu) & p_base);
        if (colour_text) {
          const uint8_t attribute = Read(index + 0x800);
          char_fg = pal[attribute >> 4], char_bg = pal[attribute & 15];
        } else if (kind_ == Kind::kText2) {
          const uint8_t blink = Read(((index / 8) | ~0x1FFu) & uint32_t(vdp_.colour_base_));
          if (blink & (0x80 >> (index & 7)))
            char_fg = pal[vdp_.blink_text_colour_], char_bg = pal[vdp_.blink_back_colour_];
        }
      }
    }
    o[i] = ((pattern_ << bit) & 0x80) ? char_fg : char_bg;
  }
  Commit(n);
}

// ---- Pattern modes ----

void VdpPicture::BeginPattern() {
  const uint8_t* reg = vdp_.registers_;
  const uint32_t limit = (reg[25] & 1) && (reg[2] & 0x20) ? 0x1FF : 0xFF;
  const uint32_t hscroll = (uint32_t(reg[26] & 0x3F) * 8 - (reg[27] & 7)) & limit;
  name_row_ = ((uint32_t(y_ >> 3) << 5) | ~0x3FFu) & uint32_t(vdp_.name_base_);
  column_mask_ = (reg[25] & 1) ? 63 : 31;
  if (kind_ == Kind::kMulti)
    position_ = 0;
  else if (kind_ == Kind::kG1)
    position_ = (-int32_t(reg[27])) & 7;
  else
    position_ = int32_t(hscroll);
}

// A G1 or G2 column's character on this line: its pattern byte goes to
// pattern_, its colour byte is returned. Inlined into the block and span
// loops, which call it for every column.
[[gnu::always_inline]] inline uint8_t VdpPicture::FetchCharacter(int32_t column) {
  const uint32_t y = uint32_t(y_);
  const uint32_t p_base = uint32_t(vdp_.pattern_base_), c_base = uint32_t(vdp_.colour_base_);
  const uint32_t ch = Read(((column & 32) ? name_row_ ^ 0x8000u : name_row_) + uint32_t(column & 31));
  if (kind_ == Kind::kG1) {
    pattern_ = Read(((ch << 3) | (y & 7) | ~0x7FFu) & p_base);
    return Read(((ch >> 3) | ~0x3Fu) & c_base);
  }
  const uint32_t e = ((y & 0xC0) << 5) | (ch << 3) | (y & 7);
  pattern_ = Read((e | ~0x1FFFu) & p_base);
  return Read((e | ~0x1FFFu) & c_base);
}

void VdpPicture::PatternBlock(int32_t block) {
  const uint32_t* pal = vdp_.palette_;
  // In G1 the masked block does not move the name pointer.
  const int32_t skipped = kind_ == Kind::kG1 && (vdp_.registers_[25] & 0x02) ? 1 : 0;
  const int32_t p = position_ + 8 * (block - skipped);
  uint32_t* o = Out(8);
  int32_t cached = -1;
  uint32_t fg = 0, bg = 0;
  auto fetch = [&](int32_t column) {
    const uint8_t colour = FetchCharacter(column);
    fg = pal[colour >> 4], bg = pal[colour & 15];
  };
  if ((p & 7) == 0) {
    // The block is one whole character: its bytes are read once.
    fetch((p >> 3) & column_mask_);
    const uint32_t bits = pattern_;
    for (int32_t i = 0; i < 8; ++i) o[i] = ((bits << i) & 0x80) ? fg : bg;
    MergeSprites(o, block * 8, 8);
    Commit(8);
    return;
  }
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t q = p + i;
    const int32_t column = (q >> 3) & column_mask_;
    if (column != cached) {
      cached = column;
      fetch(column);
    }
    o[i] = ((pattern_ << (q & 7)) & 0x80) ? fg : bg;
  }
  MergeSprites(o, block * 8, 8);
  Commit(8);
}

void VdpPicture::MultiBlock(int32_t block) {
  const uint32_t* pal = vdp_.palette_;
  const uint32_t y = uint32_t(y_);
  const uint32_t ch = Read(name_row_ + uint32_t(block));
  const uint8_t colours = Read(((ch << 3) | ((y >> 2) & 7) | ~0x7FFu) & uint32_t(vdp_.pattern_base_));
  uint32_t* o = Out(8);
  const uint32_t left = pal[colours >> 4], right = pal[colours & 15];
  for (int32_t i = 0; i < 4; ++i) o[i] = left, o[i + 4] = right;
  MergeSprites(o, block * 8, 8);
  Commit(8);
}

// ---- Bitmap modes ----

void VdpPicture::BeginBitmap() {
  const uint8_t* reg = vdp_.registers_;
  planar_ = kind_ == Kind::kG6 || kind_ == Kind::kG7 || kind_ == Kind::kMode9 || kind_ == Kind::kYjk ||
            kind_ == Kind::kYjkYae;
  const bool sp2 = reg[25] & 1;
  ring_mask_ = (planar_ ? 255u : 127u) | (sp2 ? (planar_ ? 256u : 128u) : 0u);
  bank1_ = vdp_.vram_.GetSize() >= 0x20000 ? 0x10000u : 0u;
  const uint32_t limit = sp2 && (reg[2] & 0x20) ? 0x1FF : 0xFF;
  const uint32_t hscroll = (uint32_t(reg[26] & 0x3F) * 8 - (reg[27] & 7)) & limit;
  position_ = int32_t(kind_ == Kind::kG5 || kind_ == Kind::kG6 ? hscroll * 2 : hscroll);
  if (kind_ == Kind::kYjk && reg[13] != 0) vdp_.StepBlink();
  LocateBitmap();
}

void VdpPicture::LocateBitmap() {
  const uint8_t* reg = vdp_.registers_;
  start_r23_ = reg[23];
  start_name_ = vdp_.name_base_;
  const uint32_t y = uint32_t(reg[23] + line_ - vdp_.first_display_line_) & 0xFF;
  line_address_ = ((y << 7) | ~0x7FFFu) & uint32_t(vdp_.name_base_);
  if ((reg[9] & 0x04) && !(vdp_.status_[2] & 0x02)) line_address_ &= ~0x8000u;
  if (kind_ == Kind::kYjk && reg[13] != 0 && vdp_.blink_phase_ == 1) line_address_ ^= 0x8000u;
}

// Byte j of the line's ring: planar modes alternate banks byte by byte; with
// SP2 the second half of the ring is the other page.
uint8_t VdpPicture::LineByte(uint32_t j) const {
  j &= ring_mask_;
  const uint32_t k = planar_ ? j >> 1 : j;
  uint32_t address = ((k & 128) ? line_address_ ^ 0x8000u : line_address_) + (k & 127);
  if (planar_ && (j & 1)) address += bank1_;
  return Read(address);
}

void VdpPicture::BitmapBlock(int32_t block) {
  if (vdp_.registers_[23] != start_r23_ || vdp_.name_base_ != start_name_) LocateBitmap();
  const uint32_t* pal = vdp_.palette_;
  const int32_t bw = block_width_;
  const uint32_t p = uint32_t(position_ + bw * block);
  uint32_t* o = Out(bw);
  switch (kind_) {
    case Kind::kG4:
      if ((p & 1) == 0) {
        // Byte-aligned: one fetch per two pixels, straight from the VRAM
        // when the four bytes neither wrap the line nor the address mask.
        const uint32_t j = (p >> 1) & ring_mask_;
        const uint32_t address = ((j & 128) ? line_address_ ^ 0x8000u : line_address_) + (j & 127);
        const uint32_t mask = uint32_t(vdp_.address_mask_);
        if ((j & 127) <= 124 && (address & mask) + 3 == ((address + 3) & mask)) {
          const uint8_t* bytes = vdp_.vram_.GetData() + vdp_.read_base_offset_ + (address & mask);
          for (uint32_t k = 0; k < 4; ++k) {
            o[2 * k] = pal[bytes[k] >> 4];
            o[2 * k + 1] = pal[bytes[k] & 15];
          }
          break;
        }
        for (uint32_t k = 0; k < 4; ++k) {
          const uint8_t byte = LineByte((p >> 1) + k);
          o[2 * k] = pal[byte >> 4];
          o[2 * k + 1] = pal[byte & 15];
        }
        break;
      }
      for (int32_t i = 0; i < 8; ++i) {
        const uint32_t q = p + uint32_t(i);
        const uint8_t byte = LineByte(q >> 1);
        o[i] = pal[(q & 1) ? (byte & 15) : (byte >> 4)];
      }
      break;
    case Kind::kG5:
      for (int32_t i = 0; i < 16; ++i) {
        const uint32_t q = p + uint32_t(i);
        o[i] = pal[(LineByte(q >> 2) >> (6 - 2 * (q & 3))) & 3];
      }
      break;
    case Kind::kG6:
      for (int32_t i = 0; i < 16; ++i) {
        const uint32_t q = p + uint32_t(i);
        const uint8_t byte = LineByte(q >> 1);
        o[i] = pal[(q & 1) ? (byte & 15) : (byte >> 4)];
      }
      break;
    case Kind::kG7:
      for (int32_t i = 0; i < 8; ++i) o[i] = g7_[LineByte(p + uint32_t(i))];
      break;
    case Kind::kMode9:
      for (int32_t i = 0; i < 8; ++i) o[i] = pal[LineByte(p + uint32_t(i))];
      break;
    default: {
      const bool yae = kind_ == Kind::kYjkYae;
      for (int32_t i = 0; i < 8; ++i) {
        const uint32_t q = p + uint32_t(i), group = q & ~3u;
        const uint8_t b0 = LineByte(group), b1 = LineByte(group + 1), b2 = LineByte(group + 2),
                      b3 = LineByte(group + 3);
        const uint8_t bi = LineByte(q);
        if (yae && (bi & 8)) {
          o[i] = pal[bi >> 4];
          continue;
        }
        const uint32_t k = uint32_t(((b1 & 7) << 3) | (b0 & 7)), j = uint32_t(((b3 & 7) << 3) | (b2 & 7));
        o[i] = yjk_[(uint32_t(bi >> 3) << 12) | (j << 6) | k];
      }
      break;
    }
  }
  MergeSprites(o, block * bw, bw);
  Commit(bw);
}

// Blocks from..last-1 of a G4 line in one pass: what DrawBlock and
// BitmapBlock do block by block, with the chip's state read once (nothing
// it reads changes within one call). Odd scroll positions, the masked first
// block and lines running off the row go block by block.
void VdpPicture::G4Span(int32_t block, int32_t last) {
  while (block < last) {
    const bool masked = block == 0 && (vdp_.registers_[25] & 0x02);
    if (masked || block == 24 || (position_ & 1) || x_ < 0 ||
        x_ + 8 * (last - block) > int32_t(frame_.stride)) {
      DrawBlock(block, true);
      ++block;
      continue;
    }
    const int32_t end = block < 24 ? std::min(last, 24) : last;
    if (vdp_.registers_[23] != start_r23_ || vdp_.name_base_ != start_name_) LocateBitmap();
    // Both pixels of a byte at once, from a table kept for the palette.
    RefreshPixelTables();
    const uint8_t* vram = vdp_.vram_.GetData() + vdp_.read_base_offset_;
    const uint32_t mask = uint32_t(vdp_.address_mask_), ring = ring_mask_, line = line_address_;
    uint32_t* o = row_ + x_;
    const int32_t n = 8 * (end - block);
    const uint32_t j = uint32_t(position_ + 8 * block) >> 1, bytes = uint32_t(n / 2);
    const uint32_t k = j & ring;
    const uint32_t address = ((k & 128) ? line ^ 0x8000u : line) + (k & 127);
    if ((k & 127) + bytes <= 128 && (address & mask) + bytes - 1 == ((address + bytes - 1) & mask)) {
      // Neither the line's ring nor the address mask wraps inside the span.
      const uint8_t* from = vram + (address & mask);
      for (uint32_t i = 0; i < bytes; ++i) std::memcpy(o + 2 * i, &pairs_[from[i]], sizeof(uint64_t));
    } else {
      for (uint32_t i = 0; i < bytes; ++i) {
        const uint32_t q = (j + i) & ring;
        const uint8_t byte = vram[(((q & 128) ? line ^ 0x8000u : line) + (q & 127)) & mask];
        std::memcpy(o + 2 * i, &pairs_[byte], sizeof(uint64_t));
      }
    }
    MergeSprites(o, block * 8, n);
    Commit(n);
    block = end;
  }
}

void VdpPicture::RefreshPixelTables() {
  if (std::memcmp(pairs_palette_, vdp_.palette_, sizeof pairs_palette_) == 0) return;
  std::memcpy(pairs_palette_, vdp_.palette_, sizeof pairs_palette_);
  const uint32_t* pal = pairs_palette_;
  for (uint32_t byte = 0; byte < 256; ++byte) {
    const uint32_t pixels[2] = {pal[byte >> 4], pal[byte & 15]};
    std::memcpy(&pairs_[byte], pixels, sizeof pixels);
    quads_[byte][0] = pal[byte >> 6], quads_[byte][1] = pal[(byte >> 4) & 3];
    quads_[byte][2] = pal[(byte >> 2) & 3], quads_[byte][3] = pal[byte & 3];
  }
}

// Blocks from..last-1 of a G5, G6 or G7 line in one pass: each byte of the
// line is fetched once and gives all its pixels from a table. Scroll
// positions inside a byte, the masked first block, the block that evaluates
// sprites and lines running off the row go block by block.
void VdpPicture::BitmapSpan(int32_t block, int32_t last) {
  const int32_t bw = block_width_;
  const int32_t per_byte = kind_ == Kind::kG5 ? 4 : kind_ == Kind::kG6 ? 2 : 1;
  while (block < last) {
    const bool masked = block == 0 && (vdp_.registers_[25] & 0x02);
    if (masked || block == 24 || position_ % per_byte != 0 || x_ < 0 ||
        x_ + bw * (last - block) > int32_t(frame_.stride)) {
      DrawBlock(block, true);
      ++block;
      continue;
    }
    const int32_t end = block < 24 ? std::min(last, 24) : last;
    if (vdp_.registers_[23] != start_r23_ || vdp_.name_base_ != start_name_) LocateBitmap();
    const int32_t n = bw * (end - block), count = n / per_byte;
    const uint32_t first = uint32_t((position_ + bw * block) / per_byte);
    uint8_t bytes[256];
    for (int32_t i = 0; i < count; ++i) bytes[i] = LineByte(first + uint32_t(i));
    uint32_t* o = row_ + x_;
    switch (kind_) {
      case Kind::kG5:
        RefreshPixelTables();
        for (int32_t i = 0; i < count; ++i) std::memcpy(o + 4 * i, quads_[bytes[i]], sizeof quads_[0]);
        break;
      case Kind::kG6:
        RefreshPixelTables();
        for (int32_t i = 0; i < count; ++i) std::memcpy(o + 2 * i, &pairs_[bytes[i]], sizeof(uint64_t));
        break;
      default:
        for (int32_t i = 0; i < count; ++i) o[i] = g7_[bytes[i]];
        break;
    }
    MergeSprites(o, block * bw, n);
    Commit(n);
    block = end;
  }
}

// Blocks from..last-1 of a G1 or G2 line in one pass when every block is
// one whole character: what DrawBlock and PatternBlock do block by block,
// with the chip's state read once. The masked first block, the block that
// evaluates sprites, scrolled lines and lines running off the row go block
// by block.
void VdpPicture::PatternSpan(int32_t block, int32_t last) {
  const bool g1 = kind_ == Kind::kG1;
  const int32_t skipped = g1 && (vdp_.registers_[25] & 0x02) ? 1 : 0;
  while (block < last) {
    const bool masked = block == 0 && (vdp_.registers_[25] & 0x02);
    const bool evaluate = sprite_mode_ == 2 && block == 24;
    if (masked || evaluate || (position_ & 7) || x_ < 0 || x_ + 8 * (last - block) > int32_t(frame_.stride)) {
      DrawBlock(block, true);
      ++block;
      continue;
    }
    const int32_t end = sprite_mode_ == 2 && block < 24 ? std::min(last, 24) : last;
    uint32_t pal[16];
    std::memcpy(pal, vdp_.palette_, sizeof pal);
    const int32_t column_mask = column_mask_;
    uint32_t* o = row_ + x_;
    for (int32_t b = block; b < end; ++b, o += 8) {
      const uint8_t colour = FetchCharacter(((position_ >> 3) + b - skipped) & column_mask);
      const uint32_t fg = pal[colour >> 4], bg = pal[colour & 15], bits = pattern_;
#pragma GCC unroll 8
      for (int32_t i = 0; i < 8; ++i) o[i] = ((bits << i) & 0x80) ? fg : bg;
    }
    const int32_t n = 8 * (end - block);
    MergeSprites(row_ + x_, block * 8, n);
    Commit(n);
    block = end;
  }
}

// ---- Sprites over the background ----

void VdpPicture::MergeSprites(uint32_t* o, int32_t first, int32_t n) {
  if (sprites_ == no_sprites_) return;
  const uint32_t* pal = vdp_.palette_;
  const uint8_t* s = sprites_ + 32;
  // Where one position is one pixel, only the pixels the line's sprites
  // can reach are looked at.
  const int16_t* reach = written_[sprites_ == sprite_lines_[1] ? 1 : 0];
  const int32_t from = std::max(0, reach[0] - 32 - first), to = std::min(n, reach[1] - 32 - first);
  switch (kind_) {
    case Kind::kG1:
    case Kind::kMulti:
      for (int32_t i = from; i < to; ++i)
        if (const uint8_t c = s[first + i]) o[i] = pal[c];
      break;
    case Kind::kG2:
      for (int32_t i = from; i < to; ++i)
        if (const uint8_t c = s[first + i]) o[i] = pal[sprite_mode_ == 1 ? c : c >> 1];
      break;
    case Kind::kG4:
    case Kind::kYjk:
    case Kind::kYjkYae:
      for (int32_t i = from; i < to; ++i)
        if (const uint8_t c = s[first + i]) o[i] = pal[c >> 1];
      break;
    case Kind::kG6:
      for (int32_t i = 0; i < n; ++i)
        if (const uint8_t c = s[(first + i) >> 1]) o[i] = pal[c >> 1];
      break;
    case Kind::kG5:
      // Each sprite position covers two output pixels with colours of their own.
      for (int32_t i = 0; i < n; i += 2) {
        const uint8_t c = s[(first + i) >> 1];
        if (c >= 8) o[i] = pal[(c >> 4) & 3];
        if (c & 7) o[i + 1] = pal[(c >> 1) & 3];
      }
      break;
    case Kind::kG7:
    case Kind::kMode9:
      for (int32_t i = from; i < to; ++i)
        if (const uint8_t c = s[first + i]) o[i] = g7_sprite_[c >> 1];
      break;
    default: break;
  }
}
