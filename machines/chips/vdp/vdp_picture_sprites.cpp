// Sprite evaluation: while line L is drawn, the sprites of line L + 1 are
// found in the attribute table and drawn as colour codes into the line buffer
// of L's parity, which the renderer of L + 1 merges over its background.
#include <algorithm>
#include <cstring>

#include "machines/chips/vdp/vdp_picture.h"

namespace {

struct Found {
  int32_t number;
  int32_t x;
  uint32_t pattern;  // bits from bit 15 down, the sprite's leftmost pixel first
  uint8_t code;
  bool cc, ic;
};

}  // namespace

// After a sprite that collided, the first collision of the frame is latched.
void VdpPicture::MarkCollision(int32_t line, int32_t* leftmost) {
  uint8_t* status = vdp_.status_;
  if (status[0] & 0x20) return;
  status[0] |= 0x20;
  const uint32_t x = uint32_t(*leftmost + 12);
  const uint32_t y = uint32_t(((vdp_.registers_[23] + line - vdp_.first_display_line_) & 0xFF) + 8);
  status[3] = uint8_t(x), status[4] = uint8_t(x >> 8);
  status[5] = uint8_t(y), status[6] = uint8_t(y >> 8);
}

namespace {

// Writes one sprite into the line buffer; true when one of its pixels lands
// on a position another sprite already holds.
bool PutSprite(uint8_t* buffer, uint8_t* collision, int32_t* leftmost, const Found& s, int32_t width, int32_t mag,
               bool write, bool collide, bool merge) {
  bool hit = false;
  for (int32_t i = 0; i < width; ++i) {
    if (!((s.pattern << i) & 0x8000)) continue;
    for (int32_t m = 0; m < mag; ++m) {
      const int32_t x = s.x + i * mag + m;
      if (write) {
        uint8_t& cell = buffer[x + 32];
        cell = merge ? uint8_t(cell | s.code) : s.code;
      }
      if (collide && x >= 0 && x <= 255) {
        if (collision[x]) hit = true;
        collision[x] = 1;
        if (x < *leftmost) *leftmost = x;
      }
    }
  }
  return hit;
}

}  // namespace

// The line buffer of a parity and the collision map, cleared only where the
// sprites last put on them reached; [lo, hi) is noted the same way for the
// sprites of this line.
uint8_t* VdpPicture::StartSpriteLine(int32_t parity, int32_t lo, int32_t hi) {
  uint8_t* buffer = sprite_lines_[parity];
  std::memset(buffer + written_[parity][0], 0, size_t(written_[parity][1] - written_[parity][0]));
  std::memset(collision_ + collided_[0], 0, size_t(collided_[1] - collided_[0]));
  written_[parity][0] = int16_t(lo + 32), written_[parity][1] = int16_t(hi + 32);
  collided_[0] = int16_t(std::clamp(lo, 0, 256)), collided_[1] = int16_t(std::clamp(hi, int32_t(collided_[0]), 256));
  return buffer;
}

namespace {

// The positions the found sprites can cover: [*lo, *hi).
void Reach(const Found* found, int32_t count, int32_t width, int32_t* lo, int32_t* hi) {
  *lo = found[0].x, *hi = found[0].x + width;
  for (int32_t i = 1; i < count; ++i) *lo = std::min(*lo, found[i].x), *hi = std::max(*hi, found[i].x + width);
}

}  // namespace

void VdpPicture::EvaluateSprites1(int32_t line) {
  const uint8_t* reg = vdp_.registers_;
  uint8_t* status = vdp_.status_;
  const int32_t parity = line & 1;
  shown_[parity] = no_sprites_;
  if (line == 0 || !vdp_.display_enabled_ || (status[2] & 0x40) || (reg[8] & 0x02) || !vdp_.vram_.GetData()) return;
  const int32_t y = (reg[23] + line - vdp_.first_display_line_) & 0xFF;
  const int32_t size = (reg[1] & 2) ? 16 : 8, mag = (reg[1] & 1) ? 2 : 1, shift = mag - 1;
  const uint32_t attributes = uint32_t(vdp_.sprite_attribute_base_) & ~0x7Fu;
  const uint32_t patterns = uint32_t(vdp_.sprite_pattern_base_) & ~0x7FFu;
  Found found[4];
  int32_t count = 0, j = 0;
  bool over = false;
  for (; j < 32; ++j) {
    const uint32_t a = attributes + uint32_t(j) * 4;
    const uint8_t sy = Read(a);
    if (sy == 208) break;
    const int32_t row = ((y - sy) & 0xFF) >> shift;
    if (row >= size) continue;
    if (count == 4) {
      over = true;
      break;
    }
    const uint8_t colour = Read(a + 3);
    uint32_t pattern = Read(a + 2);
    if (size == 16) pattern &= 0xFC;
    const uint32_t p = patterns + pattern * 8 + uint32_t(row);
    Found& s = found[count++];
    s.number = j;
    s.x = Read(a + 1) - ((colour & 0x80) ? 32 : 0);
    s.pattern = uint32_t(Read(p)) << 8;
    if (size == 16) s.pattern |= Read(p + 16);
    s.code = colour & 15;
    s.cc = s.ic = false;
  }
  if (count == 0) return;
  if (!(status[0] & 0xC0)) status[0] = uint8_t((status[0] & 0xE0) | (over ? 0x40 | j : std::min(j, 31)));
  int32_t lo = 0, hi = 0;
  Reach(found, count, size * mag, &lo, &hi);
  uint8_t* buffer = StartSpriteLine(parity, lo, hi);
  int32_t leftmost = 256;
  const bool tp = reg[8] & 0x20;
  for (int32_t i = count - 1; i >= 0; --i) {
    const Found& s = found[i];
    if (PutSprite(buffer, collision_, &leftmost, s, size, mag, s.code != 0 || tp, true, false))
      MarkCollision(line, &leftmost);
  }
  shown_[parity] = buffer;
}

void VdpPicture::EvaluateSprites2(int32_t line) {
  const uint8_t* reg = vdp_.registers_;
  uint8_t* status = vdp_.status_;
  const int32_t parity = line & 1;
  if (line == vdp_.first_display_line_ - 1) {
    cc_previous_ = cc_current_;
    cc_current_ = 0xF0;
    vdp_.last_r23_line_ = -1000;
  }
  shown_[parity] = no_sprites_;
  if (line == 0 || !vdp_.display_enabled_ || (status[2] & 0x40) || (reg[8] & 0x02) || !vdp_.vram_.GetData()) return;
  if (line - vdp_.first_display_line_ == vdp_.last_r23_line_) return;
  const int32_t y = (reg[23] + line - vdp_.first_display_line_) & 0xFF;
  const int32_t size = (reg[1] & 2) ? 16 : 8, mag = (reg[1] & 1) ? 2 : 1, shift = mag - 1;
  const bool planar = vdp_.mode_index_ >= 7 && vdp_.mode_index_ <= 12;
  const auto read = [&](uint32_t a) {
    if (planar) a = ((a & 1) << 16) | (a >> 1);
    return Read(a);
  };
  const uint32_t base = uint32_t(vdp_.sprite_attribute_base_);
  const uint32_t attributes = base & 0x1FE00u;
  const uint32_t patterns = uint32_t(vdp_.sprite_pattern_base_) & ~0x7FFu;
  const bool tp = reg[8] & 0x20;
  const bool g5 = vdp_.mode_index_ == 6;
  Found found[8];
  int32_t count = 0, j = 0;
  bool over = false;
  for (; j < 32; ++j) {
    const uint32_t a = attributes + uint32_t(j) * 4;
    const uint8_t sy = read(a);
    if (sy == 216) break;
    const int32_t row = ((y - sy) & 0xFF) >> shift;
    if (row >= size) continue;
    uint8_t colour = read(((uint32_t(j) * 16 + uint32_t(row)) | ~0x3FFu) & base);
    const bool cc = colour & 0x40;
    // A CC sprite needs one before it on the line to join.
    if (cc && count == 0) continue;
    if (count == 8) {
      over = true;
      break;
    }
    if (cc)
      colour &= cc_previous_;
    else if ((colour & 15) != 0 || tp)
      cc_current_ = 0xFF;
    const uint32_t c = colour & 15u;
    Found& s = found[count++];
    s.number = j;
    s.code = g5 ? uint8_t(((c & 0x0C) << 2) | ((c & 3) << 1) | (tp ? 9 : 0)) : uint8_t((c << 1) | (tp ? 1 : 0));
    s.cc = cc;
    s.ic = colour & 0x20;
    s.x = read(a + 1) - ((colour & 0x80) ? 32 : 0);
    uint32_t pattern = read(a + 2);
    if (size == 16) pattern &= 0xFC;
    const uint32_t p = patterns + pattern * 8 + uint32_t(row);
    s.pattern = uint32_t(read(p)) << 8;
    if (size == 16) s.pattern |= read(p + 16);
  }
  if (count == 0) return;
  if (!(status[0] & 0xC0)) status[0] = uint8_t((status[0] & 0xE0) | (over ? 0x40 | j : std::min(j, 31)));
  int32_t lo = 0, hi = 0;
  Reach(found, count, size * mag, &lo, &hi);
  uint8_t* buffer = StartSpriteLine(parity, lo, hi);
  int32_t leftmost = 256;
  for (int32_t i = count - 1; i >= 0; --i) {
    const Found& s = found[i];
    if (s.cc || s.code == 0) continue;
    if (PutSprite(buffer, collision_, &leftmost, s, size, mag, true, !s.ic, false)) MarkCollision(line, &leftmost);
    for (int32_t k = i + 1; k < count && found[k].cc; ++k)
      PutSprite(buffer, collision_, &leftmost, found[k], size, mag, true, false, true);
  }
  shown_[parity] = buffer;
}
