// The CPC's 6845 CRT controller (HD6845S behaviour) and the monitor it
// drives: character, raster and row counters from the registers, HSYNC and
// VSYNC, the screen start latched at each frame start, and the monitor's own
// line and frame, which decide when the gate array draws each line.
#pragma once
#include <cstdint>

#include "machines/framework/zk_device.h"

class CPC_GateArray;

class CPC_CRT : public ZK_Device_Interface {
 public:
  static constexpr uint32_t kMonitorLines = 312;
  // A VSYNC within this many CRTC lines of the last monitor frame start is ignored.
  static constexpr uint32_t kMonitorMinLines = 271;
  static const uint8_t kWriteMasks[32];
  // Frame rows count from this many monitor lines after the monitor's frame
  // start, which puts the firmware's 200-line screen 56 rows from the top.
  static constexpr uint32_t kRowsBeforeFirstRow = 15;
  // HSYNC to picture start, in characters, of the firmware's screen (R0 63, R2 46).
  static constexpr int32_t kFirmwareHsyncToPicture = 18;

  explicit CPC_CRT(ZK_Machine* machine);

  void WriteIO(uint16_t port, uint8_t value) override;
  uint8_t ReadIO(uint16_t port) override;
  void Reset() override;

  // The gate array that receives HSYNC ends and draws the monitor's lines (may be null).
  void SetGateArray(CPC_GateArray* gate_array) { gate_array_ = gate_array; }
  // Runs n character clocks.
  void Run(uint32_t n);
  // Register i (0-31) as the Z80 writes it through port BDxx.
  void SetRegister(uint32_t i, uint8_t value);

  uint8_t GetRegister(uint32_t i) const { return regs_[i & 31]; }
  uint8_t GetSelected() const { return selected_; }
  uint16_t GetStartAddress() const { return start_address_; }
  uint8_t GetVsyncOutput() const { return vsync_output_; }
  uint8_t GetHcc() const { return hcc_; }
  uint8_t GetRa() const { return ra_; }
  uint8_t GetVcc() const { return vcc_; }
  uint8_t GetField() const { return field_; }
  uint8_t GetHsyncWidth() const { return hsync_width_; }
  uint8_t GetVsyncWidth() const { return vsync_width_; }
  uint8_t GetMonitorHsyncWidth() const { return monitor_hsync_width_; }
  uint8_t GetInterlaceMode() const { return interlace_; }
  bool IsHsyncActive() const { return hsync_active_; }
  bool IsVsyncActive() const { return vsync_active_; }
  bool IsLastRaster() const { return last_raster_; }
  bool IsInAdjust() const { return in_adjust_; }
  uint32_t GetMonitorLine() const { return monitor_line_; }
  // The line being displayed: inside the R6 displayed rows, the memory
  // address of its row's first character (start + R1 per row) and its raster.
  bool IsDisplayLine() const { return vertical_display_; }
  uint16_t GetRowAddress() const { return row_address_; }
  // Characters the picture stands right of the firmware's position, from
  // where R0 and R2 put the HSYNC.
  int32_t GetPictureShift() const { return int32_t(regs_[0]) + 1 - int32_t(regs_[2]) - kFirmwareHsyncToPicture; }
  // The frame row of a monitor line.
  static uint32_t RowOfMonitorLine(uint32_t line) {
    return (line + kMonitorLines - kRowsBeforeFirstRow) % kMonitorLines;
  }
  uint32_t GetMonitorClock() const { return monitor_clock_; }
  // Counts since Reset, for the tests and the benchmark.
  uint64_t GetHsyncEnds() const { return hsync_ends_; }
  uint64_t GetMonitorLinesStarted() const { return monitor_lines_started_; }
  uint64_t GetFrameStarts() const { return frame_starts_; }

 private:
  void VerticalChecks();
  void FrameStart();
  void EndLine();
  void HsyncEnd();
  void NewMonitorLine();
  // VCC moved on to the next character row.
  void NextRow();
  // One character clock, every step.
  void Clock();
  // Clocks from now in which nothing but the counters would change.
  uint32_t QuietClocks() const;

  CPC_GateArray* gate_array_ = nullptr;
  uint8_t selected_ = 0;
  uint8_t regs_[32] = {};
  uint8_t raw_[32] = {};
  uint8_t hsync_width_ = 0;
  uint8_t vsync_width_ = 16;
  uint8_t monitor_hsync_width_ = 0;
  uint8_t interlace_ = 0;
  uint8_t hcc_ = 0, ra_ = 0, vcc_ = 0, adjust_count_ = 0, vsync_count_ = 0, hsync_count_ = 0, field_ = 0;
  bool line_end_pending_ = false, frame_end_pending_ = false, last_raster_ = false, in_adjust_ = false;
  bool hsync_active_ = false, vsync_active_ = false;
  uint8_t vsync_output_ = 0, half_line_output_ = 0;
  uint16_t start_address_ = 0;
  uint16_t row_address_ = 0;
  bool vertical_display_ = false;
  uint32_t monitor_clock_ = 0, monitor_line_ = 0, crtc_lines_ = 0;
  bool new_frame_pending_ = false;
  uint8_t last_vsync_seen_ = 0;
  uint32_t last_line_drawn_ = 0;
  uint64_t hsync_ends_ = 0, monitor_lines_started_ = 0, frame_starts_ = 0;
};
