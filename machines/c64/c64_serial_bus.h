// The serial bus: ATN, CLK and DATA as open-collector lines joining CIA 2's
// port A and the drive's VIA 1 port B. Each side pulls a line low when its
// direction bit is set and its value is 0; a line is high unless pulled.
// The drive's ATN acknowledge holds DATA low while ATN is low.
#pragma once
#include <cstdint>

class C64;

class C64_SerialBus {
 public:
  explicit C64_SerialBus(C64* machine) : machine_(machine) {}

  void Reset();
  // CIA 2 port A: ATN out bit 3, CLK out bit 4, DATA out bit 5.
  void SetC64Port(uint8_t pra, uint8_t ddra);
  // VIA 1 port B: DATA out bit 1, CLK out bit 3, ATN acknowledge bit 4.
  void SetDrivePort(uint8_t orb, uint8_t ddrb);

  // Levels, 1 = released.
  uint8_t GetAtn() const { return atn_; }
  uint8_t GetClk() const { return clk_; }
  uint8_t GetData() const { return data_; }
  // Counted down once per frame while above 0.
  void FrameTick() {
    if (countdown_ > 0) --countdown_;
  }

  int32_t countdown_ = 0;
  uint8_t drive_connected_ = 1;

 private:
  // Works out the levels; a falling ATN may interrupt the drive.
  void Resolve(bool atn_interrupt);

  C64* machine_;
  uint8_t atn_ = 1, clk_ = 1, data_ = 1;
  uint8_t previous_atn_ = 1, previous_clk_ = 1, previous_data_ = 1;
  uint8_t drive_atn_ack_ = 0, drive_atn_ack_dir_ = 0;
  uint8_t drive_data_ = 0, drive_data_dir_ = 0;
  uint8_t drive_clk_ = 1, drive_clk_dir_ = 0;
  uint8_t c64_data_ = 1, c64_data_dir_ = 1;
  uint8_t c64_clk_ = 1, c64_clk_dir_ = 1;
  uint8_t c64_atn_ = 1, c64_atn_dir_ = 1;
};
