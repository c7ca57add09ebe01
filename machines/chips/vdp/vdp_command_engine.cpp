// The V9938 command set: point commands, search, line, the rectangle moves
// and the CPU transfers, each advanced step by step against a budget of
// master ticks so a command that runs out of time resumes where it stopped.
#include "machines/chips/vdp/vdp_command_engine.h"

#include "machines/chips/vdp/msx_vdp.h"

namespace {

struct ModeShape {
  int32_t pixels_per_byte;
  int32_t x_overflow;
  uint8_t colour_mask;
};
constexpr ModeShape kShapes[4] = {{2, 0x100, 15}, {4, 0x200, 3}, {2, 0x200, 15}, {1, 0x100, 255}};

// Ticks per step by timing class, in command order SRCH..HMMC; the CPU
// transfers LMCM and LMMC cost nothing. Classes: display off, display on,
// display and sprites off, display on without sprites. The block commands'
// figures are the machine's measured speed (a command's polls counted by a
// cartridge), which is what a program's frame budget was written against.
constexpr int32_t kCosts[10][4] = {
    {92, 125, 92, 92},     // SRCH
    {134, 170, 134, 141},  // LINE
    {101, 141, 101, 130},  // LMMV
    {134, 157, 134, 137},  // LMMM
    {0, 0, 0, 0},          // LMCM
    {0, 0, 0, 0},          // LMMC
    {51, 73, 51, 65},      // HMMV
    {93, 139, 93, 100},    // HMMM
    {67, 118, 67, 93},     // YMMM
    {51, 73, 51, 65},      // HMMC
};

}  // namespace

VdpCommandEngine::VdpCommandEngine(MSX_VDP* owner, uint32_t time) : owner_(owner), last_time_(time) {}

void VdpCommandEngine::SetMode(int32_t mode) {
  if (mode == -1 && mode_ != -1) {
    status_ &= uint8_t(~kCE);
    cmd_ = 0;
  }
  mode_ = mode;
}

void VdpCommandEngine::WriteCommandRegister(uint32_t n, uint8_t value, uint32_t time) {
  switch (n & 0x1F) {
    case 0: sx_ = (sx_ & 0x100) | value; break;
    case 1: sx_ = (sx_ & 0xFF) | ((value & 1) << 8); break;
    case 2: sy_ = (sy_ & 0x300) | value; break;
    case 3: sy_ = (sy_ & 0xFF) | ((value & 3) << 8); break;
    case 4: dx_ = (dx_ & 0x100) | value; break;
    case 5: dx_ = (dx_ & 0xFF) | ((value & 1) << 8); break;
    case 6: dy_ = (dy_ & 0x300) | value; break;
    case 7: dy_ = (dy_ & 0xFF) | ((value & 3) << 8); break;
    case 8: nx_ = (nx_ & 0x300) | value; break;
    case 9: nx_ = (nx_ & 0xFF) | ((value & 3) << 8); break;
    case 10: ny_ = (ny_ & 0x300) | value; break;
    case 11: ny_ = (ny_ & 0xFF) | ((value & 3) << 8); break;
    case 12:
      status_ &= uint8_t(~kTR);
      clr_ = value;
      break;
    case 13: arg_ = value; break;
    case 14:
      cmd_ = value >> 4;
      lop_ = value & 15;
      StartCommand(time);
      break;
    default: break;
  }
}

// ---- VRAM access ----

uint8_t* VdpCommandEngine::SourceBank() const {
  const uint32_t size = owner_->GetVramSize();
  return owner_->GetVramData() + ((arg_ & 0x10) && size > 0x20000 ? 0x20000 : 0);
}

uint8_t* VdpCommandEngine::DestinationBank() const {
  const uint32_t size = owner_->GetVramSize();
  return owner_->GetVramData() + ((arg_ & 0x20) && size > 0x20000 ? 0x20000 : 0);
}

namespace {

// The bank masks: the whole VRAM up to 128 KB; past it 128 KB, and the
// 64 KB expansion for bank 1.
uint32_t BankMask(uint32_t size, bool expansion) {
  if (size <= 0x20000) return size - 1;
  return expansion ? 0xFFFF : 0x1FFFF;
}

}  // namespace

uint32_t VdpCommandEngine::PixelAddress(int32_t x, int32_t y) const {
  switch (cmd_mode_) {
    case 0: return (uint32_t(y & 0x3FF) << 7) + uint32_t((x >> 1) & 0x7F);
    case 1: return (uint32_t(y & 0x3FF) << 7) + uint32_t((x >> 2) & 0x7F);
    case 2: return ((uint32_t((x & 2) << 8) + uint32_t(y & 0x1FF)) << 7) + uint32_t((x >> 2) & 0x7F);
    default: return ((uint32_t((x & 1) << 9) + uint32_t(y & 0x1FF)) << 7) + uint32_t((x >> 1) & 0x7F);
  }
}

uint32_t VdpCommandEngine::PixelShift(int32_t x) const {
  switch (cmd_mode_) {
    case 0:
    case 2: return (x & 1) ? 0 : 4;
    case 1: return uint32_t(3 - (x & 3)) * 2;
    default: return 0;
  }
}

uint8_t VdpCommandEngine::ReadByte(int32_t x, int32_t y) const {
  if (!owner_->GetVramData()) return 0xFF;
  return SourceBank()[PixelAddress(x, y) & BankMask(owner_->GetVramSize(), arg_ & 0x10)];
}

void VdpCommandEngine::WriteByte(int32_t x, int32_t y, uint8_t value) {
  if (!owner_->GetVramData()) return;
  const uint32_t address = PixelAddress(x, y);
  if (address & ~BankMask(owner_->GetVramSize(), arg_ & 0x20)) return;
  DestinationBank()[address] = value;
}

uint8_t VdpCommandEngine::ReadPixel(int32_t x, int32_t y) const {
  const uint8_t mask = kShapes[cmd_mode_].colour_mask;
  return uint8_t((ReadByte(x, y) >> PixelShift(x)) & mask);
}

void VdpCommandEngine::WritePixel(int32_t x, int32_t y, uint8_t colour) {
  if (!owner_->GetVramData()) return;
  const uint32_t address = PixelAddress(x, y);
  if (address & ~BankMask(owner_->GetVramSize(), arg_ & 0x20)) return;
  const uint8_t mask = kShapes[cmd_mode_].colour_mask;
  colour &= mask;
  if ((lop_ & 8) && colour == 0) return;
  const uint32_t shift = PixelShift(x);
  const uint8_t c = uint8_t(colour << shift);
  const uint8_t keep = uint8_t(~(mask << shift));
  uint8_t& d = DestinationBank()[address];
  switch (lop_ & 7) {
    case 0: d = uint8_t((d & keep) | c); break;
    case 1: d = uint8_t(d & (c | keep)); break;
    case 2: d = uint8_t(d | c); break;
    case 3: d = uint8_t(d ^ c); break;
    case 4: d = uint8_t(~(c | keep) | (d & keep)); break;
    default: break;
  }
}

// ---- Starting and running ----

void VdpCommandEngine::Finish() {
  status_ &= uint8_t(~kCE);
  cmd_ = 0;
  dy_ &= 0x3FF;
  sy_ &= 0x3FF;
  ny_ &= 0x3FF;
}

void VdpCommandEngine::StartCommand(uint32_t time) {
  cmd_mode_ = mode_;
  if (cmd_mode_ == -1) {
    status_ &= uint8_t(~kCE);
    cmd_ = 0;
    return;
  }
  sx_ &= 0x1FF;
  sy_ &= 0x3FF;
  dx_ &= 0x1FF;
  dy_ &= 0x3FF;
  ny_ &= 0x3FF;
  const ModeShape& shape = kShapes[cmd_mode_];
  switch (cmd_) {
    case kStop: status_ &= uint8_t(~kCE); return;
    case 1:
    case 2:
    case 3: cmd_ = 0; return;
    case kPoint:
      status_ &= uint8_t(~kCE);
      cmd_ = 0;
      clr_ = ReadPixel(sx_, sy_);
      return;
    case kPset:
      status_ &= uint8_t(~kCE);
      cmd_ = 0;
      WritePixel(dx_, dy_, uint8_t(clr_ & shape.colour_mask));
      return;
    default: break;
  }
  x_overflow_ = shape.x_overflow;
  y_step_ = (arg_ & 0x08) ? -1 : 1;
  const int32_t dix = (arg_ & 0x04) ? -1 : 1;
  if (cmd_ >= kHmmv) {
    x_step_ = dix * shape.pixels_per_byte;
    row_count_ = nx_ / shape.pixels_per_byte;
  } else {
    x_step_ = dix;
    row_count_ = nx_;
  }
  if (cmd_ == kLine) {
    rows_ = 0;
    error_ = (row_count_ - 1) >> 1;
    wdx_ = dx_;
  } else {
    // YMMM copies within one column range: its source X is its destination X.
    wsx_ = cmd_ == kYmmm ? dx_ : sx_;
    wdx_ = dx_;
  }
  count_ = cmd_ == kSrch ? (arg_ >> 1) & 1 : row_count_;
  status_ |= kCE;
  last_time_ = time;
}

void VdpCommandEngine::RunCommand(uint32_t time) {
  budget_ += int32_t(time - last_time_);
  last_time_ = time;
  if (budget_ < 1) return;
  switch (cmd_) {
    case kSrch: RunSearch(); break;
    case kLine: RunLine(); break;
    case kLmmv:
    case kLmmm:
    case kHmmv:
    case kHmmm:
    case kYmmm: RunRect(); break;
    case kLmcm:
    case kLmmc:
    case kHmmc: RunTransfer(); break;
    default: budget_ = 0; break;
  }
}

void VdpCommandEngine::RunSearch() {
  const uint8_t c = uint8_t(clr_ & kShapes[cmd_mode_].colour_mask);
  int32_t x = sx_;
  while (budget_ > 0) {
    const bool match = ReadPixel(x, sy_) == c;
    budget_ -= kCosts[0][timing_class_];
    if (match != (count_ != 0)) {
      status_ |= kBD;
      border_x_ = uint16_t(x | 0xFE00);
      Finish();
      return;
    }
    x += x_step_;
    if (x & x_overflow_) {
      status_ &= uint8_t(~kBD);
      border_x_ = uint16_t(x | 0xFE00);
      Finish();
      return;
    }
  }
  sx_ = x;
}

void VdpCommandEngine::RunLine() {
  const uint8_t c = clr_;
  while (budget_ > 0) {
    WritePixel(wdx_, dy_, c);
    budget_ -= kCosts[1][timing_class_];
    ++rows_;
    if (arg_ & 0x01) {
      error_ -= ny_;
      if (error_ < 0) {
        error_ = (error_ + row_count_) & 0x3FF;
        wdx_ += x_step_;
      }
      dy_ += y_step_;
    } else {
      wdx_ += x_step_;
      error_ -= ny_;
      if (error_ < 0) {
        dy_ += y_step_;
        error_ = (error_ + row_count_) & 0x3FF;
      }
    }
    if (rows_ > row_count_ || (wdx_ & x_overflow_)) {
      Finish();
      return;
    }
  }
}

bool VdpCommandEngine::AdvanceRect(bool moves_source) {
  wdx_ += x_step_;
  if (moves_source) wsx_ += x_step_;
  count_ = (count_ - 1) & 0x3FF;
  const bool yank = cmd_ == kYmmm;
  const bool row_done = (!yank && count_ == 0) || (wdx_ & x_overflow_) || (moves_source && (wsx_ & x_overflow_));
  if (!row_done) return true;
  wdx_ = dx_;
  wsx_ = yank ? dx_ : sx_;
  count_ = row_count_;
  dy_ += y_step_;
  if (moves_source) sy_ += y_step_;
  ny_ = (ny_ - 1) & 0x3FF;
  if (ny_ == 0 || dy_ == -1 || (moves_source && sy_ == -1)) {
    Finish();
    return false;
  }
  return true;
}

void VdpCommandEngine::RunRect() {
  const uint8_t command = cmd_;
  const int32_t row = command - kSrch;
  const bool moves_source = command == kLmmm || command == kHmmm || command == kYmmm;
  while (budget_ > 0) {
    switch (command) {
      case kLmmv: WritePixel(wdx_, dy_, clr_); break;
      case kLmmm: WritePixel(wdx_, dy_, ReadPixel(wsx_, sy_)); break;
      case kHmmv: WriteByte(wdx_, dy_, clr_); break;
      default: WriteByte(wdx_, dy_, ReadByte(wsx_, sy_)); break;
    }
    budget_ -= kCosts[row][timing_class_];
    if (!AdvanceRect(moves_source)) return;
  }
}

void VdpCommandEngine::RunTransfer() {
  if (status_ & kTR) return;
  const uint8_t command = cmd_;
  switch (command) {
    case kLmcm:
      clr_ = ReadPixel(wsx_, sy_);
      status_ |= kTR;
      // The source walks the rectangle as LMMV walks its destination.
      wsx_ += x_step_;
      count_ = (count_ - 1) & 0x3FF;
      if (count_ == 0 || (wsx_ & x_overflow_)) {
        wsx_ = sx_;
        count_ = row_count_;
        sy_ += y_step_;
        ny_ = (ny_ - 1) & 0x3FF;
        if (ny_ == 0 || sy_ == -1) Finish();
      }
      return;
    case kLmmc:
      WritePixel(wdx_, dy_, clr_);
      status_ |= kTR;
      break;
    default:
      WriteByte(wdx_, dy_, clr_);
      status_ |= kTR;
      budget_ -= kCosts[9][timing_class_];
      break;
  }
  AdvanceRect(false);
}
