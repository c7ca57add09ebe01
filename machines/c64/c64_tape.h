// The Commodore datasette: the framework's tape player with a block that
// plays a raw C64 TAP file as pulses counted in CPU cycles. Each pulse is low
// for its first half and high for its second, and its end raises CIA 1's
// FLAG interrupt, which is how the KERNAL reads the tape.
#pragma once
#include <cstdint>
#include <vector>

#include "machines/framework/tape/tape_blocks.h"
#include "machines/framework/tape/zx_tape.h"

class C64;
class C64_Tape;

class C64_TAP_Block final : public ZX_TapeBlock {
 public:
  static constexpr uint32_t kHeaderBytes = 20;

  C64_TAP_Block(C64_Tape* tape);

  // Reads the header and the pulse bytes; true on failure (as every block).
  bool Load(File* file) override;
  // Takes the next pulse; false when there was none left to take.
  bool NextPulse();
  void Rewind();
  bool Step() override { return NextPulse(); }
  void Start() override { Rewind(); }

  bool HasPulse() const { return has_pulse_; }
  int32_t GetPulseCounter() const { return pulse_counter_; }
  int32_t GetHalfPulseCounter() const { return half_pulse_counter_; }
  uint32_t GetVersion() const { return version_; }
  uint32_t GetDataSize() const { return uint32_t(data_.size()); }
  uint32_t GetReadIndex() const { return read_index_; }

 protected:
  void SaveBody(File*) override {}

 private:
  friend class C64_Tape;
  int32_t half_pulse_counter_ = 0;
  int32_t pulse_counter_ = 0;
  bool has_data_ = false;
  bool has_pulse_ = false;
  uint32_t version_ = 0;
  std::vector<uint8_t> data_;
  uint32_t read_index_ = 0;
};

class C64_Tape final : public ZX_Tape {
 public:
  explicit C64_Tape(C64* machine);

  // Advance: the machine calls it with 1 every cycle.
  void Update(uint32_t cycles) override;
  bool Load(const QEN_String& name) override;
  // T-states of a 3.5 MHz Spectrum to C64 cycles (about 4/7).
  uint32_t ConvertCycles(uint32_t t_states) override { return uint32_t((uint64_t(t_states) * 37449u) >> 16); }

  bool IsBusy() const { return busy_; }

 private:
  void EndOfData();

  C64* c64_;
  bool busy_ = false;
};
