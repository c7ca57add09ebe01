// The chip's raster: display modes and their frame and line timing, the
// five timers of a frame, the line interrupt, mode changes at line starts,
// construction and reset.
#include <cstring>

#include "machines/chips/v9990/msx_v9990.h"
#include "machines/chips/v9990/v9990_command_engine.h"
#include "machines/chips/v9990/v9990_renderer.h"
#include "machines/framework/machine_host.h"
#include "machines/framework/zk_cpu.h"
#include "machines/framework/zk_machine.h"

namespace {

using Timing = MSX_V9990::Timing;

constexpr Timing kHorizontalA = {2736, 400, 112, 2048, 112};
constexpr Timing kHorizontalB = {2736, 372, 0, 2304, 0};
constexpr Timing kVerticalPal = {313, 15, 41, 212, 37};
constexpr Timing kVerticalNtsc = {262, 15, 14, 212, 14};
constexpr Timing kVerticalPalWide = {313, 15, 0, 290, 0};
constexpr Timing kVerticalNtscWide = {262, 15, 0, 240, 0};

constexpr uint32_t kWidths[10] = {256, 512, 192, 256, 384, 512, 768, 640, 640, 1024};
constexpr uint32_t kHeights[10] = {212, 212, 240, 212, 240, 212, 240, 400, 480, 212};

bool IsWideTimingMode(int32_t mode) { return mode == 2 || mode == 4 || mode == 6; }

}  // namespace

MSX_V9990::MSX_V9990(ZK_Machine* machine) : MSX_VideoDevice_Interface(machine, "V9990") {
  irq_.Acquire(machine);
  display_mode_ = WorkOutDisplayMode();
  vram_.assign(kVramSize, 0);
  engine_ = std::make_unique<V9990CommandEngine>(*this);
  for (int i = 0; i < 64; ++i) {
    palette_ram_[i * 4] = 0x9F;
    palette_ram_[i * 4 + 1] = palette_ram_[i * 4 + 2] = 0x1F;
  }
  horizontal_ = &kHorizontalB;
  vertical_ = &kVerticalNtsc;
  UpdateDisplayPosition();
  renderer_ = std::make_unique<V9990Renderer>(*this);
  Reset();
}

MSX_V9990::~MSX_V9990() {
  for (ZK_Timer& timer : timers_) timer.Unlink();
  SetIrqLine(false);
}

uint32_t MSX_V9990::GetWidth() { return kWidths[display_mode_]; }

uint32_t MSX_V9990::ModeHeight(int32_t mode) { return kHeights[mode >= 0 && mode < 10 ? mode : 0]; }

uint32_t MSX_V9990::GetHeight() { return ModeHeight(display_mode_) * (interlace_ ? 2 : 1); }

int32_t MSX_V9990::WorkOutDisplayMode() const {
  const uint8_t r6 = registers_[6];
  const bool clock = IsClockSelect();
  switch (r6 >> 6) {
    case 1: return 1;
    case 2: {
      static constexpr int32_t kBModes[4][2] = {{3, 2}, {5, 4}, {9, 6}, {0, 0}};
      return kBModes[(r6 >> 4) & 3][clock ? 1 : 0];
    }
    default: return 0;
  }
}

void MSX_V9990::UpdateDisplayPosition() {
  const int32_t h = registers_[16] & 15, v = registers_[16] >> 4;
  horizontal_display_start_ = horizontal_->sync + horizontal_->border_before + ((7 - h) & 15) * 8 - 64;
  vertical_display_start_ = vertical_->sync + vertical_->border_before + (v ^ 7) - 8;
}

uint32_t MSX_V9990::GetLineInterruptTime() const {
  const ZK_Timer& timer = timers_[kLineInterrupt];
  return timer.IsScheduled() ? timer.due : 0;
}

// ---- Timers ----

template <int Index>
void MSX_V9990::OnTimer(void* owner, uint32_t due) {
  static_cast<MSX_V9990*>(owner)->FireTimer(Index, due);
}

void MSX_V9990::Schedule(TimerIndex index, uint32_t due) {
  static constexpr ZK_TimerCallback kCallbacks[kTimers] = {
      &OnTimer<kFrameStart>, &OnTimer<kDisplayStart>, &OnTimer<kVerticalBlank>, &OnTimer<kLineInterrupt>,
      &OnTimer<kModeChange>,
  };
  ZK_Timer& timer = timers_[index];
  timer.owner = this;
  timer.callback = kCallbacks[index];
  if (machine_) machine_->SetTimer(&timer, due);
}

void MSX_V9990::FireTimer(int32_t index, uint32_t due) {
  switch (index) {
    case kFrameStart: StartFrame(due); break;
    case kDisplayStart:
      if (display_enable_) renderer_->SetDisplayActive(due, true);
      in_active_display_ = true;
      break;
    case kVerticalBlank:
      if (in_active_display_ && display_enable_) renderer_->SetDisplayActive(due, false);
      in_active_display_ = false;
      RaiseFlags(1);
      break;
    case kLineInterrupt: RaiseFlags(2); break;
    case kModeChange: ChangeMode(due); break;
    default: break;
  }
}

// ---- Frame ----

void MSX_V9990::StartFrame(uint32_t time) {
  renderer_->EndFrame(time);
  BeginFrame(time);
}

void MSX_V9990::BeginFrame(uint32_t time) {
  display_enable_ = (registers_[8] & 0x80) != 0;
  pal_ = (registers_[7] & 0x08) != 0;
  hz_ = pal_ ? 50 : 60;
  MachineHost& host = GetMachineHost();
  if (host.GetFrameRate() != hz_) {
    host.SetFrameRate(hz_);
    host.SetFramePeriod(1.0 / hz_);
  }
  interlace_ = (registers_[7] & 0x02) != 0;
  if (display_mode_ != 7 && display_mode_ != 8) {
    const bool wide = IsWideTimingMode(display_mode_);
    vertical_ = pal_ ? (wide ? &kVerticalPalWide : &kVerticalPal) : (wide ? &kVerticalNtscWide : &kVerticalNtsc);
  }
  UpdateDisplayPosition();
  status_ ^= 0x02;
  frame_start_ = time;
  Schedule(kFrameStart, time + uint32_t(vertical_->total) * kLineTicks);
  Schedule(kDisplayStart, time + uint32_t(vertical_display_start_) * kLineTicks);
  Schedule(kVerticalBlank, time + uint32_t(vertical_display_start_ + vertical_->display) * kLineTicks);
  renderer_->StartFrame();
}

void MSX_V9990::ScheduleLineInterrupt() {
  const uint32_t now = Now();
  ZK_Timer& timer = timers_[kLineInterrupt];
  if (timer.IsScheduled() && int32_t(timer.due - now) > 0) timer.Unlink();
  if (interrupt_flags_ & 2) return;
  const uint32_t t = HalfTicksIntoFrame(now);
  const uint32_t line = (registers_[11] & 0x80)
                            ? t / kLineHalfTicks
                            : (registers_[11] & 3u) * 256 + registers_[10] + uint32_t(vertical_display_start_);
  uint32_t target = line * kLineHalfTicks + (registers_[12] & 15u) * 64 * (IsClockSelect() ? 3 : 2);
  if (t >= target) target += (pal_ ? 313 : 262) * kLineHalfTicks;
  next_line_interrupt_ = target;
  Schedule(kLineInterrupt, frame_start_ + target / 2);
}

void MSX_V9990::QueueModeChange() {
  const uint32_t t = HalfTicksIntoFrame(Now());
  Schedule(kModeChange, frame_start_ + ((t / kLineHalfTicks) * kLineHalfTicks + kLineHalfTicks) / 2);
}

void MSX_V9990::ChangeMode(uint32_t time) {
  display_mode_ = WorkOutDisplayMode();
  horizontal_ = IsWideTimingMode(display_mode_) ? &kHorizontalA : &kHorizontalB;
  UpdateDisplayPosition();
  renderer_->SetDisplayMode(time, display_mode_);
  renderer_->SetColourMode(GetColourMode());
}

// ---- Reset ----

void MSX_V9990::Reset() {
  for (ZK_Timer& timer : timers_) timer.Unlink();
  std::memset(registers_, 0, sizeof registers_);
  status_ = 0;
  system_reset_ = false;
  read_ahead_ = 0;
  register_select_ = 0xFF;
  display_mode_ = WorkOutDisplayMode();
  horizontal_ = IsWideTimingMode(display_mode_) ? &kHorizontalA : &kHorizontalB;
  in_active_display_ = display_enable_ = false;
  WriteInterruptFlags(0xFF);
  pal_ = false;
  const uint32_t now = Now();
  engine_->CatchUp(now);
  renderer_->Reset();
  engine_->Reset();
  BeginFrame(now);
}

// ---- Picture ----

void MSX_V9990::DrawFrame() { renderer_->DrawFrame(); }

QEN_Texture* MSX_V9990::GetTexture(QEN_String* class_name) { return renderer_->GetTexture(); }

QEN_Texture* MSX_V9990::GetBackgroundTexture() const { return renderer_->GetTexture(); }

const MachineFrameBuffer& MSX_V9990::Frame() const { return renderer_->Frame(); }
