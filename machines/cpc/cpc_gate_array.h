// The CPC's gate array: the 17 pens and the screen mode, the ROM banking, the
// 300 Hz interrupt counted from HSYNC ends, the picture drawn one monitor line
// at a time into a 672 x 312 frame, the pacing of the CRTC against CPU time
// and the end of each emulated frame. It is also the port dispatcher: every
// IN and OUT of the Z80 reaches it, and it forwards the CRTC's and the PPI's.
#pragma once
#include <cstdint>

#include "machines/framework/zk_device.h"
#include "machines/framework/zk_memory_interface.h"
#include "machines/framework/zk_timer.h"

class CPC;
class QEN_Texture;

// The CPC's copies of the framework's video and memory bases.
class CPC_VideoDevice_Interface : public ZK_VideoDevice_Interface {
 public:
  using ZK_VideoDevice_Interface::ZK_VideoDevice_Interface;
};

class CPC_Memory_Interface : public ZK_Memory_Interface {
 public:
  void Write(uint16_t, uint8_t) override {}
  uint32_t Read(uint16_t) override { return 0xFF; }
};

class CPC_GateArray : public CPC_VideoDevice_Interface, public CPC_Memory_Interface {
 public:
  static constexpr uint32_t kFrameWidth = 672;
  static constexpr uint32_t kFrameHeight = 312;
  static constexpr uint32_t kBorderPixels = 16;
  static constexpr uint32_t kBorderPen = 16;
  static constexpr uint32_t kLinesPerInterrupt = 52;
  // CRTC clocks in each emulated frame: 312 monitor lines of 64 clocks.
  static constexpr uint32_t kFrameClocks = 19968;
  // Master ticks per CRTC clock: one microsecond of the 24 MHz master clock.
  static constexpr uint32_t kTicksPerClock = 24;
  // Full lines for the first unknown port accesses, then one line per interval.
  static constexpr uint64_t kPortLinesInFull = 1000;
  static constexpr uint64_t kPortLineInterval = 65536;
  // The 32 hardware colours, ARGB.
  static const uint32_t kHardwareColours[32];

  explicit CPC_GateArray(CPC* machine);
  ~CPC_GateArray() override;

  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;
  void DrawFrame() override;
  QEN_Texture* GetTexture(QEN_String*) override { return texture_; }
  uint32_t GetWidth() override { return PictureWidth(mode_); }
  uint32_t GetHeight() override { return 200; }

  // From the CRTC: each HSYNC end, the start of a VSYNC, and each line it
  // begins, drawn into frame row `line` from the CRTC's row address, raster
  // and displayed rows (R1, R6).
  void OnHsyncEnd();
  void StartVsyncDelay() { vsync_delay_ = 2; }
  void RenderLine(uint32_t line);
  // The Z80 took the interrupt.
  void AcknowledgeInterrupt();
  // Catches the CRTC up with the CPU (the timer's work).
  void Update();

  static uint32_t PictureWidth(uint32_t mode) { return mode == 1 ? 320 : mode == 2 ? 640 : 160; }
  const MachineFrameBuffer& GetFrameBuffer() const { return frame_; }
  uint8_t GetMode() const { return mode_; }
  uint8_t GetPendingMode() const { return pending_mode_; }
  uint8_t GetSelectedPen() const { return selected_pen_; }
  uint8_t GetPenColour(uint32_t pen) const { return pen_colours_[pen % 17]; }
  uint32_t GetPenDeviceColour(uint32_t pen) const { return pen_device_[pen % 17]; }
  uint8_t GetLastColour() const { return last_colour_; }
  uint32_t GetLineCounter() const { return line_counter_; }
  uint32_t GetVsyncDelay() const { return vsync_delay_; }
  uint32_t GetFrameClock() const { return frame_clock_; }
  uint32_t GetIrqBit() const { return irq_.GetBit(); }
  uint8_t GetRomConfig() const { return rom_config_; }
  uint64_t GetUnknownPortCount() const { return unknown_ports_; }

 private:
  static void OnTimer(void* owner, uint32_t due);
  void WriteFunction(uint8_t value);
  void MapRoms(uint8_t value);
  // Bounded like the cores' illegal-opcode lines: a guest polling a port would flood the log.
  bool ShouldLogPort();
  // The device colours of each byte's pixels in the mode, rebuilt after a pen changes.
  void BuildByteColours(uint32_t mode);

  CPC* cpc_;
  QEN_Texture* texture_ = nullptr;
  const void* screen_owner_ = nullptr;  // the screen that made texture_
  MachineFrameBuffer frame_;
  uint8_t last_colour_ = 0;
  uint8_t selected_pen_ = 0;
  uint8_t pen_colours_[17] = {};
  uint32_t pen_device_[17] = {};
  uint32_t line_counter_ = 0;
  uint32_t vsync_delay_ = 0;
  ZK_IrqSource irq_;
  ZK_Timer timer_;
  uint32_t last_run_time_ = 0;
  uint8_t mode_ = 0;
  uint8_t pending_mode_ = 0;
  uint8_t rom_config_ = 0;
  uint32_t frame_clock_ = 0;
  uint64_t unknown_ports_ = 0;
  uint32_t byte_colours_[256][8] = {};
  int32_t byte_colours_mode_ = -1;
};
