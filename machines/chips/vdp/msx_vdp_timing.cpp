// The chip's raster: the I/O access timing, the frame and its seven timers,
// the interrupts they raise, the lazy render catch-up, mode changes at line
// starts and the reset.
#include <cstring>

#include "events/event_manager.h"
#include "machines/chips/vdp/msx_vdp.h"
#include "machines/chips/vdp/vdp_command_engine.h"
#include "machines/chips/vdp/vdp_picture.h"
#include "machines/framework/machine_host.h"
#include "machines/framework/z80/msx_cpu.h"
#include "machines/framework/zk_machine.h"

namespace {

constexpr int32_t kAdjustTable[16] = {0, -1, -2, -3, -4, -5, -6, -7, 8, 7, 6, 5, 4, 3, 2, 1};
constexpr uint32_t L = uint32_t(MSX_VDP::kLineTicks);

}  // namespace

// ---- Access timing ----

void MSX_VDP::AccessTiming(uint16_t port) {
  if (hz_ == 50) return;
  ZK_CPU* cpu = machine_ ? machine_->GetCPU() : nullptr;
  if (!cpu) return;
  if ((port & 0xFC) == 0x98) cpu->AddTime(cpu->GetWaitStates(29));
  auto* msx_cpu = dynamic_cast<MSX_CPU*>(cpu);
  if (!msx_cpu || msx_cpu->GetCore().cpuMode != chips::Z80Core::kModeR800) return;
  uint32_t t = cpu->GetTime();
  t += (6 - t % 6) % 6;
  const uint32_t spacing = cpu->GetWaitStates(28);
  if (t - last_access_time_ < spacing) t = last_access_time_ + spacing;
  cpu->SetTime(t);
  last_access_time_ = t;
}

// ---- Timers ----

template <int Index>
void MSX_VDP::OnTimer(void* owner, uint32_t due) {
  static_cast<MSX_VDP*>(owner)->FireTimer(Index, due);
}

void MSX_VDP::Schedule(TimerIndex index, uint32_t due) {
  static constexpr ZK_TimerCallback kCallbacks[kTimers] = {
      &OnTimer<kFrame>,   &OnTimer<kDisplayStart>, &OnTimer<kRetraceClear>, &OnTimer<kModeChange>,
      &OnTimer<kLineIrq>, &OnTimer<kVerticalIrq>,  &OnTimer<kDisplayEnd>,
  };
  ZK_Timer& timer = timers_[index];
  timer.owner = this;
  timer.callback = kCallbacks[index];
  // A due time already passed leaves the timer unqueued for this frame.
  if (machine_) machine_->SetTimer(&timer, due);
}

void MSX_VDP::FireTimer(int32_t index, uint32_t due) {
  switch (index) {
    case kFrame: StartFrame(due); break;
    case kDisplayStart:
      Sync(due);
      display_area_ = 1;
      status_[2] &= uint8_t(~0x40);
      SetEngineTimingClass((registers_[1] >> 6) & 1);
      break;
    case kRetraceClear:
      Sync(due);
      status_[2] &= uint8_t(~0x40);
      break;
    case kModeChange: ApplyMode(due); break;
    case kLineIrq:
      Sync(due);
      if (registers_[0] & 0x10) SetIrq(line_irq_, true);
      break;
    case kVerticalIrq:
      Sync(due);
      status_[0] |= 0x80;
      status_[2] |= 0x40;
      if (registers_[1] & 0x20) SetIrq(frame_irq_, true);
      SetEngineTimingClass(0);
      break;
    case kDisplayEnd:
      Sync(due);
      display_area_ = 0;
      break;
    default: break;
  }
}

void MSX_VDP::ScheduleDisplay() {
  const int32_t first = display_area_ ? 16 : first_display_line_;
  Schedule(kDisplayStart, frame_start_ + uint32_t(first) * L + uint32_t(display_width_ + left_border_ - 1355));
  Schedule(kRetraceClear, frame_start_ + uint32_t(first_display_line_) * L + uint32_t(left_border_ - 1378));
}

void MSX_VDP::ScheduleLineIrq() {
  const uint32_t line = uint32_t(first_display_line_) + ((registers_[19] - registers_[23]) & 0xFFu);
  line_irq_time_ = frame_start_ + line * L + uint32_t(display_width_ + left_border_);
  Schedule(kLineIrq, line_irq_time_ + 20);
}

void MSX_VDP::ScheduleVblank() {
  const uint32_t end = frame_start_ + uint32_t(first_display_line_ + ((registers_[9] & 0x80) ? 212 : 192)) * L;
  Schedule(kVerticalIrq, end + uint32_t(left_border_ - 10));
  Schedule(kDisplayEnd, end);
}

void MSX_VDP::ScheduleModeChange() {
  const uint32_t now = Now();
  Schedule(kModeChange, frame_start_ + ((now - frame_start_) / L + 1) * L);
}

// ---- Frame ----

void MSX_VDP::StartFrame(uint32_t time) {
  bool pal;
  switch (framerate_mode_) {
    case 1: pal = true; break;
    case 2: pal = false; break;
    default: pal = ((registers_[9] & pal_mask_ & 2) | forced_pal_) != 0; break;
  }
  hz_ = pal ? 50 : 60;
  MachineHost& host = GetMachineHost();
  if (host.GetFrameRate() != hz_) {
    host.SetFrameRate(hz_);
    host.SetFramePeriod(1.0 / hz_);
  }
  Sync(time);
  render_line_ = 0;
  vertical_adjust_ = kAdjustTable[registers_[18] >> 4];
  lines_per_frame_ = pal ? 313 : 262;
  first_rendered_line_ = pal ? 27 : 0;
  first_display_line_ = ((registers_[9] & 0x80) ? 14 : 24) + first_rendered_line_ + vertical_adjust_;
  if (!(registers_[0] & 0x10)) SetIrq(line_irq_, false);
  status_[2] ^= 0x02;
  CopyPicture();
  StepBlink();
  frame_start_ = time;
  Schedule(kFrame, frame_start_ + uint32_t(lines_per_frame_) * L);
  ScheduleDisplay();
  ScheduleLineIrq();
  ScheduleVblank();
}

// ---- Lazy rendering ----

void MSX_VDP::RenderRow(int32_t line, int32_t from, int32_t to) {
  const int32_t row = line - first_rendered_line_;
  if (renderer_ && row >= 0 && row < int32_t(kRenderedLines)) renderer_->RenderBlocks(*this, row, from, to);
}

void MSX_VDP::Sync(uint32_t time) {
  const int32_t t = int32_t(time - frame_start_);
  const int32_t line = t / kLineTicks;
  const int32_t x = t - line * kLineTicks - left_border_ + 20;
  if (engine_) engine_->RunCommand(time);
  if (!visible_) return;
  while (render_line_ < line) {
    if (last_block_ <= block_count_) RenderRow(render_line_, last_block_, last_block_index_);
    ++render_line_;
    last_block_ = -1;
    if (render_line_ < line) {
      RenderRow(render_line_, -1, last_block_index_);
      last_block_ = last_block_index_;
    }
  }
  if (last_block_ <= block_count_ && x >= -1) {
    int32_t b = (x + block_count_) / block_count_ - 1;
    if (b > last_block_index_) b = last_block_index_;
    if (b > last_block_) {
      RenderRow(render_line_, last_block_, b);
      last_block_ = b;
    }
  }
}

// ---- Modes ----

void MSX_VDP::ApplyMode(uint32_t time) {
  Sync(time);
  timers_[kModeChange].Unlink();
  mode_index_ = DecodeMode();
  if (picture_) picture_->SelectMode();
  RecomputeTables();
  display_enabled_ = registers_[1] & 0x40;
  if (engine_) {
    const int32_t m = mode_index_ & 15;
    int32_t mode = -1;
    if (m >= 9 && m <= 12)
      mode = 3;
    else if (m >= 5 && m <= 8)
      mode = m - 5;
    else if (registers_[25] & 0x40)
      mode = 2;
    engine_->SetMode(mode);
  }
  if (mode_index_ == 0 || mode_index_ == 13) {
    display_width_ = 960;
    left_border_ = 194;
    block_count_ = 32;
    last_block_index_ = 33;
  } else if (mode_index_ == 14) {
    display_width_ = 1024;
    left_border_ = 158;
    block_count_ = 42;
    last_block_index_ = 43;
    first_display_line_ = 51;
  } else {
    display_width_ = 1024;
    left_border_ = 158;
    block_count_ = 32;
    last_block_index_ = 33;
  }
  horizontal_adjust_ = kAdjustTable[registers_[18] & 15] + ((registers_[25] & 8) ? 4 : 0);
  left_border_ += horizontal_adjust_;
  CheckResolution();
}

void MSX_VDP::CheckResolution() {
  if (!events_enabled_ || !machine_) return;
  const int32_t width = int32_t(GetWidth()), height = int32_t(GetHeight());
  if (width == last_width_ && height == last_height_) return;
  last_width_ = width;
  last_height_ = height;
  if (EventManager* events = machine_->GetEvents()) {
    QEN_String arguments;
    arguments.Format("@I%d|@I%d", int(width), int(height));
    events->Fire(ZK_EVENT_VDP_CHANGE_RESOLUTION, arguments, false, 1);
  }
}

// ---- Reset ----

void MSX_VDP::Reset() {
  ResetState();
  pages_[0] = pages_[1] = 0;
}

void MSX_VDP::ResetState() {
  const uint32_t now = Now();
  events_enabled_ = false;
  frame_start_ = now;
  read_ahead_ = latched_ = 0;
  address_ = 0;
  palette_phase_ = control_phase_ = 0;
  text_colour_ = backdrop_colour_ = blink_text_colour_ = blink_back_colour_ = 0;
  blink_phase_ = blink_counter_ = display_area_ = first_rendered_line_ = display_enabled_ = 0;
  vertical_adjust_ = horizontal_adjust_ = display_width_ = render_line_ = 0;
  sprite_pattern_base_ = sprite_attribute_base_ = colour_base_ = name_base_ = pattern_base_ = 0;
  left_border_ = 200;
  mode_index_ = 1;
  last_block_ = 256;
  first_display_line_ = 1;
  lines_per_frame_ = -1;
  for (ZK_Timer& timer : timers_) timer.Unlink();
  block_count_ = 32;
  last_block_index_ = 33;
  std::memset(registers_, 0, sizeof registers_);
  std::memset(status_, 0, sizeof status_);
  status_[0] = 0x9F;
  status_[1] = chip_type_ == kVDP9958 ? 0x04 : chip_type_ == kVDP9978 ? 0x06 : 0x00;
  status_[2] = 0x6C;
  registers_[1] = 0x10;
  registers_[2] = registers_[3] = registers_[4] = registers_[5] = 0xFF;
  registers_[8] = 0x08;
  registers_[9] = framerate_mode_ == 0 || framerate_mode_ == 1 ? 0x02 : 0x00;
  registers_[21] = 0x3B;
  registers_[22] = 0x05;
  if (chip_type_ == kTMS99x8A) registers_[9] &= uint8_t(~0x02);
  // Register changes above bypass WriteReg: the derived state follows them.
  read_base_offset_ = 0;
  address_mask_ = address_masks_[2];
  vram_access_ = vram_.GetData() ? 1 : 0;
  SetIrq(frame_irq_, false);
  SetIrq(line_irq_, false);
  LoadDefaultPalette();
  if (picture_) picture_->ClearSprites();
  last_r23_line_ = -1;
  ApplyMode(now);
  StartFrame(now);
  events_enabled_ = true;
}
