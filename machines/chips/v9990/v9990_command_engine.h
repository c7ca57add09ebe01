// The V9990's drawing commands: block transfers between the CPU and VRAM,
// fills, copies, colour expansion, linear moves, lines, border search and
// single pixels, each through a logical operation with transparency and a
// write mask. It runs lazily: work is done when somebody looks, charged per
// unit in half ticks, or one data byte per CPU exchange.
#pragma once
#include <cstdint>

class MSX_V9990;

class V9990CommandEngine {
 public:
  enum Status : uint8_t { kExecuting = 0x01, kBorderFound = 0x10, kTransferReady = 0x80 };

  explicit V9990CommandEngine(MSX_V9990& device);

  // Idle, with no result and nothing latched.
  void Reset();
  // R#32-R#52; R#52 starts a command.
  void WriteRegister(uint32_t n, uint8_t value, uint32_t now);
  // Runs the current command up to the master time now.
  void CatchUp(uint32_t now);
  void WriteData(uint8_t value, uint32_t now);
  uint8_t ReadData(uint32_t now);
  uint8_t GetStatus() const { return status_; }
  uint16_t GetSearchResult() const { return search_result_; }
  bool IsRunning() const { return op_ > 15; }
  int32_t GetGroup() const { return group_; }

 private:
  // Where a pixel lives: its VRAM byte, its bit field, and which byte of
  // FC, BC and WM colours it (1 for the high byte).
  struct Pixel {
    uint32_t index;
    uint8_t shift, bits, high;
  };
  enum CostKind { kCostLmmv, kCostLmmm, kCostBmxl, kCostBmll, kCostBmlx };

  void Start(uint8_t op, uint32_t now);
  void End();
  int32_t TakeGroup() const;
  uint32_t Cost(CostKind kind) const;
  Pixel Locate(uint32_t x, uint32_t y) const;
  uint8_t PixelBits() const;
  uint8_t ReadPixel(uint32_t x, uint32_t y) const;
  uint16_t ReadPixel16(uint32_t x, uint32_t y) const;
  // Writes a value already at the pixel's bit position.
  void WritePixel(const Pixel& p, uint8_t source);
  void WritePixel16(uint32_t x, uint32_t y, uint16_t source);
  void WriteColour(uint32_t x, uint32_t y, uint16_t colour);
  void WriteByte(uint32_t index, uint8_t source, uint8_t mask, int32_t transparency_bits);
  uint8_t Lop(uint8_t source, uint8_t destination) const;
  uint8_t ReadLinear(uint32_t linear) const;
  void WriteLinear(uint32_t linear, uint8_t value);
  // Moves to the next pixel of the rectangle; true after its last pixel.
  bool StepRect(bool source, bool destination);
  void LoadCounts();
  bool TimeLeft(uint32_t now2) const { return int32_t(cursor_ - now2) < 0; }
  void RewindCursor(uint32_t now2, uint32_t cost);

  void RunLmmc();
  void RunLmmv(uint32_t now2);
  void RunLmcm();
  void RunLmmm(uint32_t now2);
  void RunCmmc();
  void RunCmmm(uint32_t now2);
  void RunBmxl(uint32_t now2);
  void RunBmlx(uint32_t now2);
  void RunBmll(uint32_t now2);
  void RunLine(uint32_t now2);
  void RunSearch(uint32_t now2);
  void RunPoint();

  MSX_V9990& device_;
  uint16_t sx_ = 0, sy_ = 0, dx_ = 0, dy_ = 0, nx_ = 0, ny_ = 0;
  uint16_t wm_ = 0, fc_ = 0, bc_ = 0;
  uint8_t arg_ = 0, lop_ = 0, op_ = 0;
  int32_t dix_ = 1, diy_ = 1;
  uint8_t status_ = 0;
  uint8_t latch_ = 0, second_byte_ = 0, byte_toggle_ = 0;
  bool last_byte_ = false;
  uint32_t cursor_ = 0;  // half ticks
  uint32_t columns_ = 0, rows_ = 0;
  uint16_t row_sx_ = 0, row_dx_ = 0;
  uint32_t linear_source_ = 0, linear_destination_ = 0, length_ = 0;
  uint8_t shifter_ = 0, bits_left_ = 0;
  uint16_t packing_ = 0;
  uint8_t packed_bits_ = 0;
  int32_t search_x_ = 0;
  uint16_t search_result_ = 0;
  uint16_t line_error_ = 0, line_steps_ = 0;
  int32_t line_x_ = 0;
  int32_t group_ = 0;
  uint32_t lmmm_cost_ = 0;
};
