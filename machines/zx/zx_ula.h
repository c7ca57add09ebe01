// The Spectrum 128's ULA: draws the picture line by line into a 352 x 296
// frame, raises the 50 Hz interrupt, flashes attributes, answers every port
// of the machine (keyboard, border, beeper, tape, 128 K paging, AY, Kempston,
// the 64-colour palette extension) and gives the contention delay of reads
// of 4000-7FFF.
#pragma once
#include <cstdint>

#include "machines/framework/zk_device.h"
#include "machines/framework/zk_memory_interface.h"
#include "machines/framework/zk_timer.h"

class QEN_Texture;
class ZX;

// The Spectrum's copies of the framework's video and memory bases.
class ZX_VideoDevice_Interface : public ZK_VideoDevice_Interface {
 public:
  using ZK_VideoDevice_Interface::ZK_VideoDevice_Interface;
};

class ZX_Memory_Interface : public ZK_Memory_Interface {
 public:
  void Write(uint16_t, uint8_t) override {}
  uint32_t Read(uint16_t) override { return 0xFF; }
};

class ZX_ULA : public ZX_VideoDevice_Interface, public ZX_Memory_Interface {
 public:
  static constexpr uint32_t kFrameWidth = 352;
  static constexpr uint32_t kFrameHeight = 296;
  static constexpr uint32_t kLastLine = 312;
  static constexpr uint32_t kScreenBank5 = 0x14000;
  static constexpr uint32_t kScreenBank7 = 0x1C000;
  // Full lines for the first unhandled port accesses, then one line per interval.
  static constexpr uint64_t kPortLinesInFull = 1000;
  static constexpr uint64_t kPortLineInterval = 65536;
  // ARGB, index bright x 8 + colour (bit 2 green, 1 red, 0 blue).
  static const uint32_t kBaseColours[16];
  // A palette-extension byte G G G R R R B B as ARGB.
  static uint32_t ExtensionColour(uint8_t v);

  explicit ZX_ULA(ZX* machine);
  ~ZX_ULA() override;

  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;
  void DrawFrame() override;
  QEN_Texture* GetTexture(QEN_String*) override { return texture_; }
  uint32_t GetWidth() override { return 256; }
  uint32_t GetHeight() override { return 192; }

  void SetModel(uint32_t line_ticks, bool paging_128k);
  void ApplyPaging();
  void PressKey(int32_t index);
  void ReleaseKey(int32_t index);
  // Extra master ticks a CPU read of the address costs now.
  uint32_t ContentionDelay(uint16_t address) const {
    if (!display_ || (address & 0xC000) != 0x4000) return 0;
    static constexpr uint8_t kDelays[8] = {6, 5, 4, 3, 2, 1, 0, 0};
    return kDelays[(line_ticks_ * line_ / 6 + 1) & 7] * 6u;
  }
  void SetBorder(uint8_t index);

  // The state as the machine and the tests see it.
  const MachineFrameBuffer& GetFrameBuffer() const { return frame_; }
  uint32_t GetLine() const { return line_; }
  bool IsDisplayLine() const { return display_ != 0; }
  uint8_t GetFlashPhase() const { return flash_phase_; }
  uint8_t GetBorderIndex() const { return border_index_; }
  uint8_t GetRow(uint32_t row) const { return rows_[row & 7]; }
  uint8_t GetRomSelect() const { return rom_select_; }
  uint8_t GetRamBank() const { return ram_bank_; }
  uint32_t GetScreenOffset() const { return screen_offset_; }
  bool IsPagingAllowed() const { return paging_allowed_ != 0; }
  bool IsPaletteEnabled() const { return palette_enabled_ != 0; }
  uint32_t GetPaletteColour(uint32_t i) const { return palette_[i & 63]; }
  uint32_t GetIrqBit() const { return irq_.GetBit(); }
  uint64_t GetUnhandledPortCount() const { return unhandled_ports_; }

 private:
  static void OnLine(void* owner, uint32_t due);
  // Draws the current line and steps the line counter (the frame interrupt at its end).
  void NextLine();
  static void OnInterruptEnd(void* owner, uint32_t due);
  void DrawLine(uint32_t n);
  uint8_t ReadKeyboard(uint16_t port);
  void WritePaging(uint8_t value);
  void WritePalette(uint16_t port, uint8_t value);
  // Bounded like the cores' illegal-opcode lines: a guest polling a port would flood the log.
  bool ShouldLogPort();

  ZX* zx_;
  QEN_Texture* texture_ = nullptr;
  const void* screen_owner_ = nullptr;  // the screen that made texture_
  uint8_t border_index_ = 0;
  ZK_IrqSource irq_;
  MachineFrameBuffer frame_;
  ZK_Timer line_timer_;
  ZK_Timer interrupt_end_timer_;
  uint8_t display_ = 0;
  uint32_t line_ = 0;
  uint32_t flash_counter_ = 0;
  uint8_t flash_phase_ = 0;
  uint8_t rows_[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint32_t line_ticks_ = 1368;
  uint8_t paging_allowed_ = 0;
  uint8_t paging_128k_ = 0;
  uint8_t rom_select_ = 0;
  uint8_t ram_bank_ = 0;
  uint32_t screen_offset_ = kScreenBank5;
  uint32_t device_colours_[16] = {};
  uint32_t palette_[64] = {};
  uint32_t palette_device_[64] = {};
  uint8_t palette_present_ = 1;
  uint32_t palette_group_ = 0;
  uint8_t palette_index_ = 0;
  uint8_t palette_enabled_ = 0;
  uint8_t palette_mode2_ = 0;
  uint64_t unhandled_ports_ = 0;
};
