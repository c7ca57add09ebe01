// Lines drawn again only when something they read changed. A bitmap line's
// row is a function of the chip's state the line reads: its registers, the
// palette, the VRAM bytes of its ring and the sprite codes over it. Those
// are gathered before the line is drawn and compared with the ones its row
// was last drawn from; when they are equal the row already holds the line.
// The bytes themselves are compared, not a record of writes: the VRAM is
// also written straight through its buffer by scripts.
#include <algorithm>
#include <cstring>

#include "machines/chips/vdp/vdp_picture.h"

namespace {

constexpr uint32_t kRows = 241;

}  // namespace

void VdpPicture::ForgetLines() {
  std::fill(remembered_size_.begin(), remembered_size_.end(), uint16_t(0));
  inputs_size_ = 0;
}

size_t VdpPicture::LineInputs(uint8_t* out, size_t* sprites_at) const {
  if (kind_ != Kind::kG4 && kind_ != Kind::kG5 && kind_ != Kind::kG6 && kind_ != Kind::kG7) return 0;
  uint8_t* o = out;
  const auto put = [&o](const void* data, size_t n) {
    std::memcpy(o, data, n);
    o += n;
  };
  const uint8_t* reg = vdp_.registers_;
  const int32_t head[] = {
      int32_t(kind_),
      line_,
      vdp_.display_enabled_ && vdp_.display_area_,
      vdp_.horizontal_adjust_,
      int32_t(line_address_),
      int32_t(ring_mask_),
      position_,
      int32_t(bank1_),
      int32_t(vdp_.read_base_offset_),
      vdp_.address_mask_,
      // R#0-R#11 (mode, display, tables, colours), R#13, R#18, R#23, R#25-R#27.
      int32_t(reg[0] | reg[1] << 8 | reg[2] << 16 | uint32_t(reg[3]) << 24),
      int32_t(reg[4] | reg[5] << 8 | reg[6] << 16 | uint32_t(reg[7]) << 24),
      int32_t(reg[8] | reg[9] << 8 | reg[10] << 16 | uint32_t(reg[11]) << 24),
      int32_t(reg[13] | reg[18] << 8 | reg[23] << 16 | uint32_t(reg[25]) << 24),
      int32_t(reg[26] | reg[27] << 8),
  };
  put(head, sizeof head);
  put(vdp_.palette_, 16 * sizeof(uint32_t));

  // The ring of bytes the line may scroll through: 128 of a page, both
  // pages with SP2, both banks in the planar modes.
  const uint8_t* vram = vdp_.vram_.GetData() + vdp_.read_base_offset_;
  const uint32_t mask = uint32_t(vdp_.address_mask_);
  const auto chunk = [&](uint32_t address) {
    if ((address & mask) + 127 == ((address + 127) & mask)) {
      put(vram + (address & mask), 128);
      return;
    }
    for (uint32_t i = 0; i < 128; ++i) *o++ = vram[(address + i) & mask];
  };
  const bool two_pages = ring_mask_ > (planar_ ? 255u : 127u);
  for (const uint32_t page : {line_address_, line_address_ ^ 0x8000u}) {
    chunk(page);
    if (planar_) chunk(page + bank1_);
    if (!two_pages) break;
  }

  // The sprite codes over the line; the line buffer is zero outside where
  // its sprites were put.
  *sprites_at = size_t(o - out);
  if (sprites_ == no_sprites_) {
    *o++ = 0;
  } else {
    const int16_t* reach = written_[sprites_ == sprite_lines_[1] ? 1 : 0];
    const int16_t lo = std::clamp<int16_t>(reach[0], 0, 384), hi = std::clamp<int16_t>(reach[1], lo, 384);
    *o++ = 1;
    put(&lo, sizeof lo);
    put(&hi, sizeof hi);
    put(sprites_ + lo, size_t(hi - lo));
  }
  return size_t(o - out);
}

bool VdpPicture::ReuseLine() {
  inputs_size_ = 0;
  const int32_t row = target_row_;
  if (uint32_t(row) >= kRows) return false;
  if (!reuse_ || !whole_) {
    // A line drawn in parts: its row is drawn from more than one state.
    if (!remembered_size_.empty()) remembered_size_[size_t(row)] = 0;
    return false;
  }
  if (remembered_size_.empty()) {
    remembered_size_.assign(kRows, 0);
    remembered_.assign(kRows * kInputsSize, 0);
  }
  size_t sprites_at = 0;
  const size_t size = LineInputs(inputs_, &sprites_at);
  uint8_t* before = remembered_.data() + size_t(row) * kInputsSize;
  const size_t before_size = remembered_size_[size_t(row)];
  const bool same = size != 0 && before_size == size && std::memcmp(before, inputs_, size) == 0;
  // The row is about to change or is left as it is: either way what it
  // was drawn from is known again only after a whole line.
  remembered_size_[size_t(row)] = 0;
  if (!same) {
    if (size == 0 || before_size == 0 || !RedrawSprites(before, before_size, sprites_at)) {
      inputs_size_ = size;
      return false;
    }
    std::memcpy(before, inputs_, size);
  }
  remembered_size_[size_t(row)] = uint16_t(size);
  ++reused_lines_;
  // What drawing the line does besides drawing it.
  if (sprite_mode_ == 2) EvaluateSprites2(line_);
  if (sprite_mode_ == 1) EvaluateSprites1(line_);
  pending_ = false;
  skip_ = true;
  return true;
}

void VdpPicture::RememberLine() {
  if (inputs_size_ == 0 || uint32_t(target_row_) >= kRows || remembered_size_.empty()) return;
  std::memcpy(remembered_.data() + size_t(target_row_) * kInputsSize, inputs_, inputs_size_);
  remembered_size_[size_t(target_row_)] = uint16_t(inputs_size_);
  inputs_size_ = 0;
}

// A shown G4 line whose sprites alone changed: the background is drawn
// again only where the old or the new sprites reach, and the new ones
// merged over it, straight into the row.
bool VdpPicture::RedrawSprites(const uint8_t* before, size_t before_size, size_t sprites_at) {
  const int32_t stride = int32_t(frame_.stride);
  if (kind_ != Kind::kG4 || !vdp_.display_enabled_ || !vdp_.display_area_ || (position_ & 1) ||
      (vdp_.registers_[25] & 0x02) || x_ < 0 || x_ + 256 > stride)
    return false;
  if (before_size <= sprites_at || std::memcmp(before, inputs_, sprites_at) != 0) return false;
  int32_t lo = 384, hi = 0;
  for (const uint8_t* part : {before + sprites_at, static_cast<const uint8_t*>(inputs_) + sprites_at}) {
    if (!part[0]) continue;
    int16_t reach[2];
    std::memcpy(reach, part + 1, sizeof reach);
    lo = std::min<int32_t>(lo, reach[0]), hi = std::max<int32_t>(hi, reach[1]);
  }
  // Screen pixels, whole bytes of two.
  const int32_t a = std::clamp(lo - 32, 0, 256) & ~1, b = (std::clamp(hi - 32, 0, 256) + 1) & ~1;
  if (a >= b) return true;
  uint32_t* o = frame_.pixels + size_t(target_row_) * frame_.stride + x_;
  RefreshPixelTables();
  for (int32_t x = a; x < b; x += 2) std::memcpy(o + x, &pairs_[LineByte(uint32_t(position_ + x) >> 1)], 8);
  MergeSprites(o + a, a, b - a);
  changed_[target_row_] = 1;
  return true;
}
