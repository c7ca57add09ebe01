// The V9990 video chip of a cartridge video card: 512 KB of VRAM of its
// own, 64 registers, a 64-entry palette, the frame and line timing and three
// interrupts. Drawing commands and the picture live in two helpers that run
// lazily and are brought up to the CPU's time whenever something could see
// their work.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "machines/chips/vdp/msx_vdp.h"
#include "machines/framework/zk_timer.h"

class V9990CommandEngine;
class V9990Renderer;

class MSX_V9990 : public MSX_VideoDevice_Interface {
 public:
  static constexpr uint32_t kVramSize = 0x80000;
  // The chip counts half ticks of the machine's master clock.
  static constexpr uint32_t kLineHalfTicks = 2736;
  static constexpr uint32_t kLineTicks = kLineHalfTicks / 2;

  struct Timing {
    int32_t total, sync, border_before, display, border_after;
  };

  explicit MSX_V9990(ZK_Machine* machine);
  ~MSX_V9990() override;

  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;
  void DrawFrame() override;
  QEN_Texture* GetTexture(QEN_String* class_name) override;
  uint32_t GetWidth() override;
  uint32_t GetHeight() override;
  // Lines of a display mode without interlace.
  static uint32_t ModeHeight(int32_t mode);

  // The VRAM byte behind a 19-bit CPU address in the current display mode.
  uint32_t CpuVramIndex(uint32_t linear) const { return VramIndexFor(display_mode_, linear); }
  static uint32_t VramIndexFor(int32_t display_mode, uint32_t linear);
  // Outside P1 the even linear bytes are the first 256 KB, the odd the second.
  static uint32_t Interleaved(uint32_t linear) {
    return ((linear & 1) << 18) | ((linear >> 1) & 0x3FFFF);
  }

  uint8_t* Vram() { return vram_.data(); }
  const uint8_t* Vram() const { return vram_.data(); }
  uint8_t GetRegister(uint32_t n) const { return registers_[n & 63]; }
  const uint8_t* GetPaletteRam() const { return palette_ram_; }
  uint8_t GetInterruptFlags() const { return interrupt_flags_; }
  uint8_t GetRegisterSelect() const { return register_select_; }
  bool IsEvenOdd() const { return (status_ & 0x02) != 0; }
  bool IsClockSelect() const { return (status_ & 0x04) != 0; }
  int32_t GetDisplayMode() const { return display_mode_; }
  int32_t GetColourMode() const;
  uint32_t GetImageWidth() const;
  bool IsPal() const { return pal_; }
  bool IsInterlace() const { return interlace_; }
  bool IsDisplayEnabled() const { return display_enable_; }
  bool InActiveDisplay() const { return in_active_display_; }
  const Timing& Horizontal() const { return *horizontal_; }
  const Timing& Vertical() const { return *vertical_; }
  int32_t GetHorizontalDisplayStart() const { return horizontal_display_start_; }
  int32_t GetVerticalDisplayStart() const { return vertical_display_start_; }
  uint32_t GetFrameStart() const { return frame_start_; }
  // Master time of the queued line interrupt; 0 when none is queued.
  uint32_t GetLineInterruptTime() const;
  uint32_t GetIrqBit() const { return irq_.GetBit(); }
  uint32_t Now() const;
  // Half ticks from the frame start to a master time.
  uint32_t HalfTicksIntoFrame(uint32_t time) const { return (time - frame_start_) * 2; }
  V9990CommandEngine& Engine() { return *engine_; }
  V9990Renderer& Renderer() { return *renderer_; }
  const MachineFrameBuffer& Frame() const;
  QEN_Texture* GetBackgroundTexture() const;

  // Sets interrupt flags (bit 0 vertical, 1 line, 2 command end) and raises
  // the line when one of them is enabled.
  void RaiseFlags(uint8_t flags);

 private:
  enum TimerIndex { kFrameStart, kDisplayStart, kVerticalBlank, kLineInterrupt, kModeChange, kTimers };

  void WriteRegister(uint32_t n, uint8_t value);
  uint8_t ReadRegisterPort();
  void WritePalette(uint8_t value);
  void StepPalettePointer();
  uint8_t ReadStatus();
  void WriteInterruptFlags(uint8_t value);
  void WriteSystemControl(uint8_t value);
  void WriteVramData(uint8_t value);
  uint8_t ReadVramData();
  void LoadReadAhead();
  int32_t WorkOutDisplayMode() const;
  void UpdateDisplayPosition();
  void StartFrame(uint32_t time);
  // The frame start without finishing a previous frame (reset).
  void BeginFrame(uint32_t time);
  void ScheduleLineInterrupt();
  void QueueModeChange();
  void ChangeMode(uint32_t time);
  void SetIrqLine(bool on);
  void Schedule(TimerIndex index, uint32_t due);
  template <int Index>
  static void OnTimer(void* owner, uint32_t due);
  void FireTimer(int32_t index, uint32_t due);

  std::vector<uint8_t> vram_;
  uint8_t registers_[64] = {};
  uint8_t palette_ram_[256] = {};
  uint8_t register_select_ = 0xFF;
  uint8_t status_ = 0;
  uint8_t interrupt_flags_ = 0;
  bool system_reset_ = false;
  uint8_t read_ahead_ = 0;
  int32_t display_mode_ = 0;
  bool pal_ = false, interlace_ = false, display_enable_ = false, in_active_display_ = false;
  const Timing* horizontal_ = nullptr;
  const Timing* vertical_ = nullptr;
  int32_t horizontal_display_start_ = 0, vertical_display_start_ = 0;
  uint32_t frame_start_ = 0;
  uint32_t next_line_interrupt_ = 0;  // half ticks
  ZK_IrqSource irq_;
  ZK_Timer timers_[kTimers];
  std::unique_ptr<V9990CommandEngine> engine_;
  std::unique_ptr<V9990Renderer> renderer_;
};
