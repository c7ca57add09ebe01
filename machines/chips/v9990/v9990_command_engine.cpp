// The command engine's set-up, addressing, logical operations and the
// per-command catch-up loops.
#include "machines/chips/v9990/v9990_command_engine.h"

#include "machines/chips/v9990/msx_v9990.h"

namespace {

// Half ticks per unit by command kind, mode class x display state, and
// R#6 bits 1-0; mode classes: 0 the 2/4/6 B modes, 1 the other B modes,
// 2 P1, 3 P2.
struct CostRow {
  uint8_t c[4];
};
constexpr CostRow Same(uint8_t v) { return {{v, v, v, v}}; }

constexpr CostRow kCosts[5][12] = {
    // LMMV
    {{{8, 11, 15, 30}}, {{7, 10, 13, 26}}, {{7, 10, 13, 25}}, {{5, 7, 9, 18}}, {{5, 6, 8, 17}}, {{5, 6, 8, 17}},
     Same(56), Same(25), Same(9), Same(28), Same(15), Same(6)},
    // LMMM
    {{{10, 16, 32, 66}}, {{8, 14, 28, 57}}, {{8, 13, 27, 54}}, {{6, 10, 20, 39}}, {{5, 9, 18, 35}}, {{5, 9, 17, 35}},
     Same(115), Same(52), Same(18), Same(57), Same(25), Same(9)},
    // BMXL
    {{{38, 33, 32, 33}}, {{33, 28, 28, 28}}, {{33, 27, 27, 27}}, {{24, 20, 20, 19}}, {{22, 18, 18, 18}},
     {{21, 17, 17, 17}}, Same(171), Same(82), Same(29), Same(114), Same(50), Same(18)},
    // BMLL
    {Same(33), Same(28), Same(27), Same(20), Same(18), Same(18), Same(118), Same(52), Same(18), Same(118), Same(52),
     Same(18)},
    // BMLX: LMMM but for P1
    {{{10, 16, 32, 66}}, {{8, 14, 28, 57}}, {{8, 13, 27, 54}}, {{6, 10, 20, 39}}, {{5, 9, 18, 35}}, {{5, 9, 17, 35}},
     Same(84), Same(44), Same(17), Same(57), Same(25), Same(9)},
};

constexpr uint32_t kLineCost = 24;

template <typename T>
T ApplyLop(uint8_t lop, T s, T d) {
  T r = 0;
  if (lop & 8) r |= T(s & d);
  if (lop & 4) r |= T(s & ~d);
  if (lop & 2) r |= T(~s & d);
  if (lop & 1) r |= T(~s & ~d);
  return r;
}

// The fields of a byte whose source pixel is not 0, for pixels of 2, 4 or 8 bits.
uint8_t OpaqueFields(uint8_t source, int32_t bits) {
  const uint8_t field = uint8_t((1u << bits) - 1);
  uint8_t mask = 0;
  for (int32_t shift = 0; shift < 8; shift += bits)
    if (source & (field << shift)) mask |= uint8_t(field << shift);
  return mask;
}

}  // namespace

V9990CommandEngine::V9990CommandEngine(MSX_V9990& device) : device_(device) {}

void V9990CommandEngine::Reset() {
  op_ = 0;
  status_ = 0;
  search_result_ = 0;
  last_byte_ = false;
  byte_toggle_ = 0;
}

void V9990CommandEngine::WriteRegister(uint32_t n, uint8_t value, uint32_t now) {
  auto low = [value](uint16_t& field) { field = uint16_t((field & 0xFF00) | value); };
  auto high = [value](uint16_t& field, uint8_t mask) { field = uint16_t((field & 0xFF) | ((value & mask) << 8)); };
  switch (n) {
    case 32: low(sx_); break;
    case 33: high(sx_, 0x07); break;
    case 34: low(sy_); break;
    case 35: high(sy_, 0x0F); break;
    case 36: low(dx_); break;
    case 37: high(dx_, 0x07); break;
    case 38: low(dy_); break;
    case 39: high(dy_, 0x0F); break;
    case 40: low(nx_); break;
    case 41: high(nx_, 0x0F); break;
    case 42: low(ny_); break;
    case 43: high(ny_, 0x0F); break;
    case 44:
      arg_ = value & 15;
      dix_ = (arg_ & 4) ? -1 : 1;
      diy_ = (arg_ & 8) ? -1 : 1;
      break;
    case 45: lop_ = value & 31; break;
    case 46: low(wm_); break;
    case 47: high(wm_, 0xFF); break;
    case 48: low(fc_); break;
    case 49: high(fc_, 0xFF); break;
    case 50: low(bc_); break;
    case 51: high(bc_, 0xFF); break;
    case 52: Start(value, now); break;
    default: break;
  }
}

int32_t V9990CommandEngine::TakeGroup() const {
  switch (device_.GetDisplayMode()) {
    case 0: return 0;
    case 1: return 16;
    default: break;
  }
  switch (device_.GetColourMode()) {
    case 9: return 32;
    case 8:
    case 0: return 48;
    case 5: return 80;
    default: return 64;
  }
}

uint8_t V9990CommandEngine::PixelBits() const {
  switch (group_) {
    case 32: return 2;
    case 64: return 8;
    default: return 4;
  }
}

uint32_t V9990CommandEngine::Cost(CostKind kind) const {
  const int32_t mode = device_.GetDisplayMode();
  const int32_t mode_class = mode == 0 ? 2 : mode == 1 ? 3 : (mode == 2 || mode == 4 || mode == 6) ? 0 : 1;
  int32_t state = 2;
  if (device_.InActiveDisplay() && device_.IsDisplayEnabled()) state = (device_.GetRegister(8) & 0x40) ? 1 : 0;
  return kCosts[kind][mode_class * 3 + state].c[device_.GetRegister(6) & 3];
}

// ---- Addressing ----

V9990CommandEngine::Pixel V9990CommandEngine::Locate(uint32_t x, uint32_t y) const {
  const uint32_t w = device_.GetImageWidth();
  switch (group_) {
    case 0: {
      // P1 is not interleaved: X bit 9 picks layer B's half of VRAM.
      const uint32_t index = ((((x / 2) & (w / 2 - 1)) + (w / 2) * y) & 0x3FFFF) | ((x & 0x200) << 9);
      return {index, uint8_t((x & 1) ? 0 : 4), 4, uint8_t((x >> 9) & 1)};
    }
    case 16: {
      const uint32_t index = MSX_V9990::VramIndexFor(1, ((x / 2) & (w / 2 - 1)) + (w / 2) * y);
      return {index, uint8_t((x & 1) ? 0 : 4), 4, uint8_t(index >= 0x40000 ? 1 : 0)};
    }
    case 32: {
      const uint32_t a = ((x / 4) & (w / 4 - 1)) + (w / 4) * y;
      return {MSX_V9990::Interleaved(a), uint8_t(6 - 2 * (x & 3)), 2, uint8_t(a & 1)};
    }
    case 64: {
      const uint32_t a = (x & (w - 1)) + w * y;
      return {MSX_V9990::Interleaved(a), 0, 8, uint8_t(a & 1)};
    }
    default: {
      const uint32_t a = ((x / 2) & (w / 2 - 1)) + (w / 2) * y;
      return {MSX_V9990::Interleaved(a), uint8_t((x & 1) ? 0 : 4), 4, uint8_t(a & 1)};
    }
  }
}

uint8_t V9990CommandEngine::ReadPixel(uint32_t x, uint32_t y) const {
  const Pixel p = Locate(x, y);
  return uint8_t((device_.Vram()[p.index] >> p.shift) & ((1u << p.bits) - 1));
}

// The 16-bit group keeps the low bytes in the first 256 KB, the high ones in the second.
uint16_t V9990CommandEngine::ReadPixel16(uint32_t x, uint32_t y) const {
  const uint32_t w = device_.GetImageWidth();
  const uint32_t i = ((x & (w - 1)) + w * y) & 0x3FFFF;
  const uint8_t* vram = device_.Vram();
  return uint16_t(vram[i] | (vram[i + 0x40000] << 8));
}

uint8_t V9990CommandEngine::Lop(uint8_t source, uint8_t destination) const {
  return ApplyLop<uint8_t>(lop_, source, destination);
}

void V9990CommandEngine::WriteByte(uint32_t index, uint8_t source, uint8_t mask, int32_t transparency_bits) {
  if (lop_ & 0x10) mask &= OpaqueFields(source, transparency_bits);
  if (!mask) return;
  uint8_t& d = device_.Vram()[index];
  d = uint8_t((d & ~mask) | (Lop(source, d) & mask));
}

void V9990CommandEngine::WritePixel(const Pixel& p, uint8_t source) {
  const uint8_t field = uint8_t(((1u << p.bits) - 1) << p.shift);
  const uint8_t wm = p.high ? uint8_t(wm_ >> 8) : uint8_t(wm_);
  WriteByte(p.index, source, uint8_t(wm & field), p.bits);
}

void V9990CommandEngine::WritePixel16(uint32_t x, uint32_t y, uint16_t source) {
  if ((lop_ & 0x10) && source == 0) return;
  const uint32_t w = device_.GetImageWidth();
  const uint32_t i = ((x & (w - 1)) + w * y) & 0x3FFFF;
  uint8_t* vram = device_.Vram();
  const uint16_t d = uint16_t(vram[i] | (vram[i + 0x40000] << 8));
  const uint16_t r = uint16_t((d & ~wm_) | (ApplyLop<uint16_t>(lop_, source, d) & wm_));
  vram[i] = uint8_t(r);
  vram[i + 0x40000] = uint8_t(r >> 8);
}

void V9990CommandEngine::WriteColour(uint32_t x, uint32_t y, uint16_t colour) {
  if (group_ == 80) {
    WritePixel16(x, y, colour);
    return;
  }
  const Pixel p = Locate(x, y);
  WritePixel(p, p.high ? uint8_t(colour >> 8) : uint8_t(colour));
}

uint8_t V9990CommandEngine::ReadLinear(uint32_t linear) const {
  return device_.Vram()[MSX_V9990::Interleaved(linear)];
}

void V9990CommandEngine::WriteLinear(uint32_t linear, uint8_t value) {
  device_.Vram()[MSX_V9990::Interleaved(linear)] = value;
}

// ---- Set-up and stepping ----

void V9990CommandEngine::LoadCounts() {
  columns_ = nx_ ? nx_ : 2048;
  rows_ = ny_ ? ny_ : 4096;
  row_sx_ = sx_;
  row_dx_ = dx_;
}

bool V9990CommandEngine::StepRect(bool source, bool destination) {
  if (source) sx_ = uint16_t((sx_ + dix_) & 0x7FF);
  if (destination) dx_ = uint16_t((dx_ + dix_) & 0x7FF);
  if (--columns_) return false;
  if (source) sx_ = row_sx_, sy_ = uint16_t((sy_ + diy_) & 0xFFF);
  if (destination) dx_ = row_dx_, dy_ = uint16_t((dy_ + diy_) & 0xFFF);
  if (--rows_ == 0) return true;
  columns_ = nx_ ? nx_ : 2048;
  return false;
}

void V9990CommandEngine::RewindCursor(uint32_t now2, uint32_t cost) {
  // Each look at a fill finds at least one more pixel done.
  if (!TimeLeft(now2)) cursor_ = now2 - cost;
}

void V9990CommandEngine::Start(uint8_t op, uint32_t now) {
  op_ = op;
  status_ |= kExecuting;
  group_ = TakeGroup();
  const uint32_t now2 = now * 2;
  byte_toggle_ = 0;
  last_byte_ = false;
  switch (op >> 4) {
    case 1:  // LMMC
    case 5:  // CMMC
      LoadCounts();
      status_ |= kTransferReady;
      break;
    case 2:  // LMMV
      cursor_ = now2;
      LoadCounts();
      break;
    case 3:  // LMCM
      LoadCounts();
      status_ &= uint8_t(~kTransferReady);
      break;
    case 4:  // LMMM
      cursor_ = now2;
      LoadCounts();
      lmmm_cost_ = Cost(kCostLmmm);
      break;
    case 7:  // CMMM
    case 8:  // BMXL
      cursor_ = now2;
      linear_source_ = (uint32_t(sy_) * 256 + (sx_ & 0xFF)) & 0x7FFFF;
      LoadCounts();
      bits_left_ = 0;
      break;
    case 9:  // BMLX
      cursor_ = now2;
      linear_destination_ = (uint32_t(dy_) * 256 + (dx_ & 0xFF)) & 0x7FFFF;
      LoadCounts();
      packing_ = 0;
      packed_bits_ = 0;
      break;
    case 10: {  // BMLL
      cursor_ = now2;
      linear_source_ = (uint32_t(sy_) * 256 + (sx_ & 0xFF)) & 0x7FFFF;
      linear_destination_ = (uint32_t(dy_) * 256 + (dx_ & 0xFF)) & 0x7FFFF;
      length_ = (uint32_t(ny_) * 256 + (nx_ & 0xFF)) & 0x7FFFF;
      if (!length_) length_ = 0x80000;
      if (group_ == 80) linear_source_ /= 2, linear_destination_ /= 2, length_ /= 2;
      if (!length_) End();
      break;
    }
    case 11:  // LINE
      cursor_ = now2;
      line_error_ = uint16_t((int32_t(nx_) - 1) / 2);
      line_x_ = dx_;
      line_steps_ = 0;
      break;
    case 12:  // SRCH
      cursor_ = now2;
      search_x_ = sx_;
      status_ &= uint8_t(~kBorderFound);
      break;
    case 13: {  // POINT
      if (group_ == 80) {
        const uint16_t v = ReadPixel16(sx_, sy_);
        latch_ = uint8_t(v);
        second_byte_ = uint8_t(v >> 8);
        byte_toggle_ = 1;
      } else {
        latch_ = device_.Vram()[Locate(sx_, sy_).index];
        last_byte_ = true;
      }
      status_ |= kTransferReady;
      break;
    }
    case 14:  // PSET
      WriteColour(dx_, dy_, fc_);
      End();
      break;
    default:  // STOP, CMMK and ADVANCE do nothing
      End();
      break;
  }
}

void V9990CommandEngine::End() {
  status_ &= uint8_t(~(kExecuting | kTransferReady));
  op_ = 0;
  device_.RaiseFlags(4);
}

// ---- Catch-up ----

void V9990CommandEngine::CatchUp(uint32_t now) {
  if (op_ <= 15) return;
  const uint32_t now2 = now * 2;
  switch (op_ >> 4) {
    case 1: RunLmmc(); break;
    case 2: RunLmmv(now2); break;
    case 3: RunLmcm(); break;
    case 4: RunLmmm(now2); break;
    case 5: RunCmmc(); break;
    case 7: RunCmmm(now2); break;
    case 8: RunBmxl(now2); break;
    case 9: RunBmlx(now2); break;
    case 10: RunBmll(now2); break;
    case 11: RunLine(now2); break;
    case 12: RunSearch(now2); break;
    case 13: RunPoint(); break;
    default: break;
  }
}

void V9990CommandEngine::WriteData(uint8_t value, uint32_t now) {
  CatchUp(now);
  status_ &= uint8_t(~kTransferReady);
  latch_ = value;
}

uint8_t V9990CommandEngine::ReadData(uint32_t now) {
  CatchUp(now);
  if (!(status_ & kTransferReady)) return 0xFF;
  status_ &= uint8_t(~kTransferReady);
  if (last_byte_) End();
  return latch_;
}

void V9990CommandEngine::RunLmmc() {
  if (status_ & kTransferReady) return;
  status_ |= kTransferReady;
  if (group_ == 80) {
    // The low byte waits for its high byte.
    if (!byte_toggle_) {
      second_byte_ = latch_;
      byte_toggle_ = 1;
      return;
    }
    byte_toggle_ = 0;
    WritePixel16(dx_, dy_, uint16_t(second_byte_ | (latch_ << 8)));
    if (StepRect(false, true)) End();
    return;
  }
  const uint8_t bits = PixelBits();
  for (int32_t used = bits; used <= 8; used += bits) {
    const Pixel p = Locate(dx_, dy_);
    const uint8_t value = uint8_t((latch_ >> (8 - used)) & ((1u << bits) - 1));
    WritePixel(p, uint8_t(value << p.shift));
    if (StepRect(false, true)) {
      End();
      return;
    }
  }
}

void V9990CommandEngine::RunLmcm() {
  if (status_ & kTransferReady) return;
  status_ |= kTransferReady;
  if (group_ == 80) {
    // Low byte first; the pixel steps once its high byte is out.
    if (!byte_toggle_) {
      const uint16_t v = ReadPixel16(sx_, sy_);
      latch_ = uint8_t(v);
      second_byte_ = uint8_t(v >> 8);
      byte_toggle_ = 1;
      return;
    }
    byte_toggle_ = 0;
    latch_ = second_byte_;
    if (StepRect(true, false)) last_byte_ = true;
    return;
  }
  const uint8_t bits = PixelBits();
  uint8_t byte = 0;
  for (int32_t used = bits; used <= 8; used += bits) {
    byte = uint8_t(byte | (ReadPixel(sx_, sy_) << (8 - used)));
    if (StepRect(true, false)) {
      last_byte_ = true;
      break;
    }
  }
  latch_ = byte;
}

void V9990CommandEngine::RunCmmc() {
  if (status_ & kTransferReady) return;
  status_ |= kTransferReady;
  for (int32_t bit = 7; bit >= 0; --bit) {
    WriteColour(dx_, dy_, ((latch_ >> bit) & 1) ? fc_ : bc_);
    if (StepRect(false, true)) {
      End();
      return;
    }
  }
}

void V9990CommandEngine::RunPoint() {
  if ((status_ & kTransferReady) || !byte_toggle_) return;
  byte_toggle_ = 0;
  latch_ = second_byte_;
  last_byte_ = true;
  status_ |= kTransferReady;
}

void V9990CommandEngine::RunLmmv(uint32_t now2) {
  const uint32_t cost = Cost(kCostLmmv);
  RewindCursor(now2, cost);
  while (TimeLeft(now2)) {
    cursor_ += cost;
    WriteColour(dx_, dy_, fc_);
    if (StepRect(false, true)) {
      End();
      return;
    }
  }
}

void V9990CommandEngine::RunLmmm(uint32_t now2) {
  RewindCursor(now2, lmmm_cost_);
  while (TimeLeft(now2)) {
    cursor_ += lmmm_cost_;
    if (group_ == 80) {
      WritePixel16(dx_, dy_, ReadPixel16(sx_, sy_));
    } else {
      const uint8_t value = ReadPixel(sx_, sy_);
      const Pixel p = Locate(dx_, dy_);
      WritePixel(p, uint8_t(value << p.shift));
    }
    if (StepRect(true, true)) {
      End();
      return;
    }
  }
}

void V9990CommandEngine::RunCmmm(uint32_t now2) {
  while (TimeLeft(now2)) {
    cursor_ += kLineCost;
    if (!bits_left_) {
      shifter_ = ReadLinear(linear_source_);
      linear_source_ = (linear_source_ + 1) & 0x7FFFF;
      bits_left_ = 8;
    }
    const bool set = (shifter_ & 0x80) != 0;
    shifter_ = uint8_t(shifter_ << 1);
    --bits_left_;
    WriteColour(dx_, dy_, set ? fc_ : bc_);
    if (StepRect(false, true)) {
      End();
      return;
    }
  }
}

void V9990CommandEngine::RunBmxl(uint32_t now2) {
  const uint32_t cost = Cost(kCostBmxl);
  while (TimeLeft(now2)) {
    cursor_ += cost;
    if (group_ == 80) {
      const uint16_t v = uint16_t(ReadLinear(linear_source_) | (ReadLinear(linear_source_ + 1) << 8));
      linear_source_ = (linear_source_ + 2) & 0x7FFFF;
      WritePixel16(dx_, dy_, v);
      if (StepRect(false, true)) {
        End();
        return;
      }
      continue;
    }
    const uint8_t byte = ReadLinear(linear_source_);
    linear_source_ = (linear_source_ + 1) & 0x7FFFF;
    const uint8_t bits = PixelBits();
    for (int32_t used = bits; used <= 8; used += bits) {
      WritePixel(Locate(dx_, dy_), byte);
      if (StepRect(false, true)) {
        End();
        return;
      }
    }
  }
}

void V9990CommandEngine::RunBmlx(uint32_t now2) {
  const uint32_t cost = Cost(kCostBmlx);
  while (TimeLeft(now2)) {
    cursor_ += cost;
    if (group_ == 80) {
      const uint16_t v = ReadPixel16(sx_, sy_);
      WriteLinear(linear_destination_, uint8_t(v));
      WriteLinear(linear_destination_ + 1, uint8_t(v >> 8));
      linear_destination_ = (linear_destination_ + 2) & 0x7FFFF;
    } else {
      const uint8_t bits = PixelBits();
      packing_ = uint16_t((packing_ << bits) | ReadPixel(sx_, sy_));
      packed_bits_ = uint8_t(packed_bits_ + bits);
      if (packed_bits_ == 16) {
        WriteLinear(linear_destination_, uint8_t(packing_ >> 8));
        WriteLinear(linear_destination_ + 1, uint8_t(packing_));
        linear_destination_ = (linear_destination_ + 2) & 0x7FFFF;
        packing_ = 0;
        packed_bits_ = 0;
      }
    }
    if (StepRect(true, false)) {
      // A rectangle that ends inside a word still delivers its whole byte.
      if (packed_bits_ >= 8) WriteLinear(linear_destination_, uint8_t(packing_ >> (packed_bits_ - 8)));
      End();
      return;
    }
  }
}

void V9990CommandEngine::RunBmll(uint32_t now2) {
  const uint32_t cost = Cost(kCostBmll);
  uint8_t* vram = device_.Vram();
  while (TimeLeft(now2)) {
    cursor_ += cost;
    if (group_ == 80) {
      const uint32_t s = linear_source_ & 0x3FFFF, d = linear_destination_ & 0x3FFFF;
      const uint16_t source = uint16_t(vram[s] | (vram[s + 0x40000] << 8));
      if (!((lop_ & 0x10) && source == 0)) {
        const uint16_t dest = uint16_t(vram[d] | (vram[d + 0x40000] << 8));
        const uint16_t r = uint16_t((dest & ~wm_) | (ApplyLop<uint16_t>(lop_, source, dest) & wm_));
        vram[d] = uint8_t(r);
        vram[d + 0x40000] = uint8_t(r >> 8);
      }
      linear_source_ = (linear_source_ + 1) & 0x3FFFF;
      linear_destination_ = (linear_destination_ + 1) & 0x3FFFF;
    } else {
      const uint8_t wm = (linear_destination_ & 1) ? uint8_t(wm_ >> 8) : uint8_t(wm_);
      WriteByte(MSX_V9990::Interleaved(linear_destination_), ReadLinear(linear_source_), wm, PixelBits());
      linear_source_ = (linear_source_ + 1) & 0x7FFFF;
      linear_destination_ = (linear_destination_ + 1) & 0x7FFFF;
    }
    if (--length_ == 0) {
      End();
      return;
    }
  }
}

void V9990CommandEngine::RunLine(uint32_t now2) {
  const int32_t w = int32_t(device_.GetImageWidth());
  while (TimeLeft(now2)) {
    cursor_ += kLineCost;
    WriteColour(uint32_t(line_x_), dy_, fc_);
    const bool major_y = (arg_ & 1) != 0;
    auto move_x = [this] { line_x_ += dix_; };
    auto move_y = [this] { dy_ = uint16_t((dy_ + diy_) & 0xFFF); };
    if (major_y)
      move_y();
    else
      move_x();
    if (line_error_ < ny_) {
      line_error_ = uint16_t(line_error_ + nx_);
      if (major_y)
        move_x();
      else
        move_y();
    }
    line_error_ = uint16_t(line_error_ - ny_);
    const bool done = line_steps_ == nx_;
    ++line_steps_;
    if (done || line_x_ < 0 || line_x_ >= w) {
      End();
      return;
    }
  }
}

void V9990CommandEngine::RunSearch(uint32_t now2) {
  const int32_t w = int32_t(device_.GetImageWidth());
  while (TimeLeft(now2)) {
    cursor_ += kLineCost;
    bool equal;
    if (group_ == 80) {
      equal = ReadPixel16(uint32_t(search_x_), sy_) == fc_;
    } else {
      const Pixel p = Locate(uint32_t(search_x_), sy_);
      const uint8_t field = uint8_t(((1u << p.bits) - 1) << p.shift);
      const uint8_t colour = p.high ? uint8_t(fc_ >> 8) : uint8_t(fc_);
      equal = ((device_.Vram()[p.index] ^ colour) & field) == 0;
    }
    if (((arg_ & 2) != 0) != equal) {
      status_ |= kBorderFound;
      search_result_ = uint16_t(search_x_ & 0x7FF);
      End();
      return;
    }
    search_x_ += dix_;
    if (search_x_ < 0 || search_x_ >= w) {
      search_result_ = uint16_t(search_x_ & 0x7FF);
      End();
      return;
    }
  }
}
