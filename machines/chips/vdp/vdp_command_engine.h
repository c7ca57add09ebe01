// The drawing processor of the V9938-class chips: the commands written
// through R#32-R#46. Commands take emulated time; each step costs master
// ticks by what the display is doing, and a command advances only when the
// chip brings the engine up to the CPU's time, so the CPU sees its progress
// through CE, TR and BD.
#pragma once
#include <cstdint>

class MSX_VDP;

class VdpCommandEngine {
 public:
  enum Status : uint8_t { kCE = 0x01, kBD = 0x10, kTR = 0x80 };
  enum Command : uint8_t {
    kStop = 0,
    kPoint = 4,
    kPset = 5,
    kSrch = 6,
    kLine = 7,
    kLmmv = 8,
    kLmmm = 9,
    kLmcm = 10,
    kLmmc = 11,
    kHmmv = 12,
    kHmmm = 13,
    kYmmm = 14,
    kHmmc = 15,
  };

  VdpCommandEngine(MSX_VDP* owner, uint32_t time);

  // n = register - 32; the chip has stored the value in its own file.
  void WriteCommandRegister(uint32_t n, uint8_t value, uint32_t time);
  void RunCommand(uint32_t time);

  uint8_t GetStatus() const { return status_; }
  // S#7: the colour register; reading it hands the pixel over (TR cleared).
  uint8_t ReadColour() {
    status_ &= uint8_t(~kTR);
    return clr_;
  }
  uint16_t GetBorderX() const { return border_x_; }
  // -1 switches commands off (a running command stops).
  void SetMode(int32_t mode);
  int32_t GetMode() const { return mode_; }
  // Bit 0: display on inside the display area; bit 1: sprites off.
  void SetTimingClass(int32_t timing_class) { timing_class_ = timing_class & 3; }
  int32_t GetTimingClass() const { return timing_class_; }
  uint8_t GetCommand() const { return cmd_; }

 private:
  void StartCommand(uint32_t time);
  void Finish();
  uint32_t PixelAddress(int32_t x, int32_t y) const;
  uint32_t PixelShift(int32_t x) const;
  uint8_t ReadPixel(int32_t x, int32_t y) const;
  void WritePixel(int32_t x, int32_t y, uint8_t colour);
  uint8_t ReadByte(int32_t x, int32_t y) const;
  void WriteByte(int32_t x, int32_t y, uint8_t value);
  uint8_t* SourceBank() const;
  uint8_t* DestinationBank() const;
  // Next pixel or byte of a rectangle; false once the command has ended.
  bool AdvanceRect(bool moves_source);
  void RunSearch();
  void RunLine();
  void RunRect();
  void RunTransfer();

  MSX_VDP* owner_;
  int32_t sx_ = 0, sy_ = 0, dx_ = 0, dy_ = 0, rows_ = 0, nx_ = 0, ny_ = 0;
  int32_t wsx_ = 0, wdx_ = 0, count_ = 0;
  int32_t row_count_ = 0, error_ = 0;
  uint8_t arg_ = 0, clr_ = 0, lop_ = 0, cmd_ = 0;
  uint8_t status_ = 0;
  uint16_t border_x_ = 0;
  int32_t x_step_ = 1, y_step_ = 1, x_overflow_ = 0x100;
  int32_t budget_ = 0;
  uint32_t last_time_ = 0;
  int32_t cmd_mode_ = -1, mode_ = -1;
  int32_t timing_class_ = 0;
};
