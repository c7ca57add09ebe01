// The CRTC's counters, clock by clock, and the monitor line model.
#include "machines/cpc/cpc_crt.h"

#include <algorithm>

#include "machines/cpc/cpc_gate_array.h"

namespace {

// The monitor locks onto HSYNC this many clocks after it starts (by R3's low nibble).
constexpr uint8_t kMonitorHsyncWidths[16] = {0, 0, 0, 3, 4, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};

}  // namespace

const uint8_t CPC_CRT::kWriteMasks[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x1F, 0x7F, 0x7F,
                                          0xF3, 0x1F, 0x7F, 0x1F, 0x3F, 0xFF, 0x3F, 0xFF};

CPC_CRT::CPC_CRT(ZK_Machine* machine) : ZK_Device_Interface(machine, "CRT") {}

void CPC_CRT::WriteIO(uint16_t port, uint8_t value) {
  switch (port >> 8) {
    case 0xBC: selected_ = value; break;
    case 0xBD: SetRegister(selected_ & 31u, value); break;
    default: break;
  }
}

uint8_t CPC_CRT::ReadIO(uint16_t port) {
  switch (port >> 8) {
    case 0xBE: return 0xFF;
    case 0xBF: {
      const uint32_t i = selected_ & 31u;
      return i >= 12 && i <= 15 ? regs_[i] : 0;
    }
    default: return 0xFF;
  }
}

void CPC_CRT::SetRegister(uint32_t i, uint8_t value) {
  i &= 31;
  raw_[i] = value;
  regs_[i] = value & kWriteMasks[i];
  switch (i) {
    case 3:
      hsync_width_ = regs_[3] & 15;
      vsync_width_ = (regs_[3] >> 4) ? (regs_[3] >> 4) : 16;
      monitor_hsync_width_ = kMonitorHsyncWidths[regs_[3] & 15];
      break;
    case 6:
      VerticalChecks();
      if (vcc_ >= regs_[6]) vertical_display_ = false;
      break;
    case 8:
      interlace_ = regs_[8] & 3;
      if (interlace_ == 3) ra_ &= 0x1E;
      break;
    case 9: last_raster_ = ra_ == regs_[9] && hcc_ <= 2u * regs_[0]; break;
    default: break;
  }
}

void CPC_CRT::Reset() {
  hsync_ends_ = monitor_lines_started_ = frame_starts_ = 0;
  line_end_pending_ = frame_end_pending_ = last_raster_ = in_adjust_ = false;
  hsync_active_ = vsync_active_ = new_frame_pending_ = false;
  vsync_output_ = half_line_output_ = last_vsync_seen_ = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    selected_ = uint8_t(i);
    SetRegister(i, 0);
  }
  hcc_ = ra_ = vcc_ = field_ = 0;
  adjust_count_ = vsync_count_ = hsync_count_ = 0;
  start_address_ = row_address_ = 0;
  vertical_display_ = false;
  monitor_clock_ = crtc_lines_ = monitor_line_ = last_line_drawn_ = 0;
}

void CPC_CRT::VerticalChecks() {
  if (vcc_ == regs_[7] && !vsync_active_) {
    vsync_count_ = 0;
    vsync_active_ = true;
  }
}

void CPC_CRT::FrameStart() {
  ++frame_starts_;
  start_address_ = uint16_t(regs_[12] << 8 | regs_[13]);
  row_address_ = start_address_;
  vcc_ = 0;
  vertical_display_ = regs_[6] != 0;
  ra_ = interlace_ == 3 ? field_ : 0;
  VerticalChecks();
}

void CPC_CRT::EndLine() {
  ra_ = (ra_ + 1) & 31;
  if (vsync_active_) {
    vsync_count_ = (vsync_count_ + 1) & 15;
    if (vsync_count_ == (vsync_width_ & 15)) {
      vsync_active_ = false;
      vsync_count_ = 0;
    }
  }
  if (last_raster_) {
    last_raster_ = false;
    ra_ = 0;
    if (!frame_end_pending_ && !in_adjust_) NextRow();
  }
  if (in_adjust_) {
    adjust_count_ = (adjust_count_ + 1) & 31;
    if (adjust_count_ == regs_[5]) {
      in_adjust_ = false;
      FrameStart();
    }
  }
  if (frame_end_pending_) {
    field_ ^= 1;
    frame_end_pending_ = false;
    if (regs_[5] == 0) {
      FrameStart();
    } else {
      adjust_count_ = 0;
      in_adjust_ = true;
      NextRow();
    }
  }
  if (interlace_ == 3)
    last_raster_ = ra_ == ((field_ ^ vcc_) & regs_[9] & 1) + (regs_[9] >> 1);
  else
    last_raster_ = ra_ == regs_[9];
  if (last_raster_ && vcc_ == regs_[4]) frame_end_pending_ = true;
  VerticalChecks();
}

void CPC_CRT::NextRow() {
  vcc_ = (vcc_ + 1) & 127;
  row_address_ = uint16_t((row_address_ + regs_[1]) & 0x3FFF);
  if (vcc_ == regs_[6]) vertical_display_ = false;
}

void CPC_CRT::HsyncEnd() {
  ++hsync_ends_;
  if (vsync_output_ && !last_vsync_seen_) {
    new_frame_pending_ = true;
    if (gate_array_) gate_array_->StartVsyncDelay();
  }
  last_vsync_seen_ = vsync_output_;
  if (gate_array_) gate_array_->OnHsyncEnd();
}

void CPC_CRT::NewMonitorLine() {
  ++monitor_lines_started_;
  if (++monitor_line_ >= kMonitorLines) monitor_line_ = 0;
}

uint32_t CPC_CRT::QuietClocks() const {
  // Clocks until HCC next equals t (1-256).
  auto until = [this](uint32_t t) { return ((t - hcc_ - 1) & 255u) + 1; };
  uint32_t d = std::min(until(regs_[0]), until(regs_[0] >> 1));
  if (hsync_width_) {
    d = std::min(d, until(regs_[2]));
  } else {
    d = std::min(d, monitor_clock_ < 64 ? 64 - monitor_clock_ : 1u);
  }
  return d - 1;
}

void CPC_CRT::Run(uint32_t n) {
  while (n) {
    // Between events only HCC and the monitor's clock move: take those clocks at once.
    if (!line_end_pending_ && !hsync_active_) {
      const uint32_t skip = std::min(n, QuietClocks());
      hcc_ = uint8_t(hcc_ + skip);
      monitor_clock_ += skip;
      n -= skip;
      if (!n) break;
    }
    Clock();
    --n;
  }
}

void CPC_CRT::Clock() {
  hcc_ = uint8_t(hcc_ + 1);
  ++monitor_clock_;
  if (monitor_clock_ > 63 && hsync_width_ == 0) {
    NewMonitorLine();
    monitor_clock_ = 0;
  }
  if (line_end_pending_) {
    ++crtc_lines_;
    hcc_ = 0;
    line_end_pending_ = false;
    const bool was_vsync = vsync_active_;
    EndLine();
    // Interlace mode 1 and 3 give the even field its VSYNC half a line later.
    const bool shown = (interlace_ & 1) == 0 || field_ == 1;
    if (!was_vsync && vsync_active_) {
      half_line_output_ = 1;
      if (shown) vsync_output_ = 1;
    } else if (was_vsync && !vsync_active_) {
      if (shown) vsync_output_ = 0;
      half_line_output_ = 0;
    }
    if (new_frame_pending_) {
      new_frame_pending_ = false;
      if (crtc_lines_ > kMonitorMinLines) {
        monitor_line_ = 0;
        crtc_lines_ = 0;
      }
    }
    // A line begins: the monitor line the beam is on shows it, once.
    if (monitor_line_ != last_line_drawn_) {
      if (gate_array_) gate_array_->RenderLine(RowOfMonitorLine(monitor_line_));
      last_line_drawn_ = monitor_line_;
    }
  }
  if (hcc_ == regs_[0]) line_end_pending_ = true;
  if (hcc_ == regs_[0] >> 1) vsync_output_ = half_line_output_;
  if (hsync_active_) {
    ++hsync_count_;
    if (hsync_count_ == monitor_hsync_width_ && monitor_clock_ > 62) {
      NewMonitorLine();
      monitor_clock_ = 0;
    }
    if (hsync_count_ == hsync_width_) {
      hsync_active_ = false;
      hsync_count_ = 0;
      HsyncEnd();
    }
  }
  if (hcc_ == regs_[2] && hsync_width_ != 0 && !hsync_active_) {
    hsync_active_ = true;
    hsync_count_ = 0;
  }
}
