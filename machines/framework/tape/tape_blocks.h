// Tape blocks: each turns its data into pulse pairs (a low part, then a high
// part) whose lengths are CPU cycles of the owning tape's machine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class File;
class ZX_Tape;

class ZX_TapeBlock {
 public:
  explicit ZX_TapeBlock(ZX_Tape* tape) : tape_(tape) {}
  // Owns the rest of the chain.
  virtual ~ZX_TapeBlock();
  ZX_TapeBlock(const ZX_TapeBlock&) = delete;
  ZX_TapeBlock& operator=(const ZX_TapeBlock&) = delete;

  // Reads the block body; true on failure.
  virtual bool Load(File* file) { return false; }
  // Writes this block and the rest of the chain.
  void Save(File* file);
  virtual bool GetStandardData(uint8_t* buffer, uint32_t* length, uint8_t* flag);
  // Links the block at the end of the chain.
  void Append(ZX_TapeBlock* block);
  virtual ZX_TapeBlock* Next() { return next_; }
  virtual uint32_t Advance(uint32_t cycles);
  // Loads the next pulse pair; false when the block is over.
  virtual bool Step() = 0;
  virtual void Start() {}
  // False when the block surely plays no time (a loop around only such
  // blocks would spin); true when it may.
  virtual bool MayPlayTime() const { return false; }

  uint8_t GetLevel() const { return level_; }
  void SetLevel(uint8_t level) { level_ = level; }
  uint32_t GetLow() const { return low_; }
  uint32_t GetHigh() const { return high_; }

 protected:
  virtual void SaveBody(File* file) = 0;
  uint32_t CyclesPerMs() const;

  ZX_TapeBlock* next_ = nullptr;
  ZX_Tape* tape_;
  uint8_t level_ = 0;
  uint32_t low_ = 0, high_ = 0;
};

// Pilot tone, sync pulses, data bits and a pause.
class FullBlock : public ZX_TapeBlock {
 public:
  using ZX_TapeBlock::ZX_TapeBlock;
  bool GetStandardData(uint8_t* buffer, uint32_t* length, uint8_t* flag) override;
  bool Step() override;
  void Start() override;
  bool MayPlayTime() const override;

  std::vector<uint8_t> data_;
  uint32_t size_ = 0;
  // Converted lengths may pass 16 bits on faster machines.
  uint32_t pilot_pulse_ = 0, sync1_ = 0, sync2_ = 0, zero_pulse_ = 0, one_pulse_ = 0;
  uint16_t pilot_pulses_ = 0;
  uint8_t last_byte_bits_ = 8;
  int32_t pause_ = 0;
  uint8_t standard_ = 0;
  uint8_t lsb_first_ = 0;
  uint16_t extra_zero_pairs_ = 0, extra_one_pairs_ = 0;
  uint32_t trailing_bits_ = 0, leading_bits_ = 0;
  uint8_t trailing_value_ = 0, leading_value_ = 0;

 protected:
  // Sets the standard ZX timings for the data now held.
  void SetStandardTimings(int32_t pause_ms);

 private:
  bool DataStep();
  uint8_t ResetMask() const { return lsb_first_ ? 0x01 : 0x80; }

  uint8_t bit_mask_ = 0x80;
  uint8_t bits_left_ = 0;
  uint32_t pilot_pairs_left_ = 0;
  uint32_t current_pulse_ = 0;
  uint16_t pairs_left_in_bit_ = 0;
  uint32_t trailing_left_ = 0, leading_left_ = 0;
  int32_t byte_index_ = 0;
  int32_t phase_ = 0;
};

// TZX 0x10: standard timings with the block's own pause.
class TZXBlock : public FullBlock {
 public:
  using FullBlock::FullBlock;
  bool Load(File* file) override;
  void SaveBody(File* file) override;
};

// TZX 0x11: pilot, sync and data with the block's own timings.
class TurboBlock : public FullBlock {
 public:
  using FullBlock::FullBlock;
  bool Load(File* file) override;
  void SaveBody(File* file) override;
};

// TZX 0x4B: framed bytes, each bit a run of equal pulses.
class KansasBlock : public FullBlock {
 public:
  using FullBlock::FullBlock;
  bool Load(File* file) override;
  void SaveBody(File* file) override;
  // Fills the block as a 0x4B body with these fields does; pulses in T-states.
  void Set(uint16_t pause_ms, uint16_t pilot_t, uint16_t pilot_pulses, uint16_t zero_t, uint16_t one_t,
           uint8_t pulses_per_bit, uint8_t framing, std::vector<uint8_t> data);

 private:
  uint16_t pause_ms_ = 0, pilot_t_ = 0, pilot_given_ = 0, zero_t_ = 0, one_t_ = 0;
  uint8_t pulses_per_bit_ = 0, framing_ = 0;
};

// TZX 0x2B and 0x5A: bodies skipped by their stated size; they play nothing.
class SignalLevel : public FullBlock {
 public:
  using FullBlock::FullBlock;
  bool Load(File* file) override;
  void SaveBody(File*) override {}
};

class GLUEBlock : public FullBlock {
 public:
  using FullBlock::FullBlock;
  bool Load(File* file) override;
  void SaveBody(File*) override {}
};

// One block of a TAP file: WORD length, then the bytes (flag byte first).
class TAPBlock : public FullBlock {
 public:
  using FullBlock::FullBlock;
  bool Load(File* file) override;
  void SaveBody(File* file) override;
};

// Equal pulses.
class ToneBlock : public ZX_TapeBlock {
 public:
  ToneBlock(ZX_Tape* tape, uint16_t pulse_t_states, uint16_t pulses);
  bool Load(File* file) override;
  void SaveBody(File* file) override;
  bool Step() override;
  void Start() override;
  bool MayPlayTime() const override;

 private:
  uint32_t pulse_;
  uint16_t pulses_;
  uint32_t pairs_left_ = 0;
};

// Silence for a while, or with 0 ms a stop of the tape until play is pressed.
class PauseBlock : public ZX_TapeBlock {
 public:
  PauseBlock(ZX_Tape* tape, uint16_t pause_ms) : ZX_TapeBlock(tape), pause_(pause_ms) {}
  bool Load(File* file) override;
  void SaveBody(File* file) override;
  bool Step() override;
  void Start() override;
  bool MayPlayTime() const override;

 private:
  uint16_t pause_;
};

// TZX 0x13: a list of pulses, played in pairs.
class PulsesBlock : public ZX_TapeBlock {
 public:
  using ZX_TapeBlock::ZX_TapeBlock;
  bool Load(File* file) override;
  void SaveBody(File* file) override;
  bool Step() override;
  void Start() override;
  bool MayPlayTime() const override;

 private:
  std::vector<uint32_t> pulses_;
  uint32_t pairs_left_ = 0, index_ = 0;
};

// TZX 0x14: data bits only, then the pause.
class PureDataBlock : public ZX_TapeBlock {
 public:
  using ZX_TapeBlock::ZX_TapeBlock;
  bool Load(File* file) override;
  void SaveBody(File* file) override;
  bool Step() override;
  void Start() override;
  bool MayPlayTime() const override;

 private:
  std::vector<uint8_t> data_;
  uint32_t size_ = 0;
  uint32_t zero_pulse_ = 0, one_pulse_ = 0;
  uint16_t pause_ = 0;
  uint8_t last_byte_bits_ = 8, bit_mask_ = 0x80, bits_left_ = 0;
  uint32_t byte_index_ = 0;
};

// TZX 0x15: one level per bit for a fixed sample length.
class DirectRecording : public ZX_TapeBlock {
 public:
  using ZX_TapeBlock::ZX_TapeBlock;
  bool Load(File* file) override;
  void SaveBody(File* file) override;
  bool Step() override;
  void Start() override;
  bool MayPlayTime() const override;

 private:
  std::vector<uint8_t> data_;
  uint32_t size_ = 0;
  uint16_t t_states_ = 0, pause_ = 0;
  uint32_t sample_cycles_ = 0;
  uint8_t last_byte_bits_ = 8, bit_mask_ = 0x80, bits_left_ = 8, finished_ = 0;
  uint32_t byte_index_ = 0;
};

// Group marks, texts and information: kept, never played.
class GroupStartBlock : public ZX_TapeBlock {
 public:
  using ZX_TapeBlock::ZX_TapeBlock;
  bool Load(File* file) override;
  void SaveBody(File* file) override;
  bool Step() override { return false; }
  std::string name_;
};

class GroupEndBlock : public ZX_TapeBlock {
 public:
  using ZX_TapeBlock::ZX_TapeBlock;
  void SaveBody(File* file) override;
  bool Step() override { return false; }
};

class TextBlock : public ZX_TapeBlock {
 public:
  using ZX_TapeBlock::ZX_TapeBlock;
  bool Load(File* file) override;
  void SaveBody(File* file) override;
  bool Step() override { return false; }
  std::string text_;
};

class InfoBlock : public ZX_TapeBlock {
 public:
  using ZX_TapeBlock::ZX_TapeBlock;
  bool Load(File* file) override;
  void SaveBody(File* file) override;
  bool Step() override { return false; }
  std::vector<uint8_t> bytes_;
};

class CustomInfoBlock : public ZX_TapeBlock {
 public:
  using ZX_TapeBlock::ZX_TapeBlock;
  bool Load(File* file) override;
  void SaveBody(File* file) override;
  bool Step() override { return false; }
  char id_[16] = {};
  std::vector<uint8_t> bytes_;
};

class LoopBlock;

class EndLoopBlock : public ZX_TapeBlock {
 public:
  using ZX_TapeBlock::ZX_TapeBlock;
  void SaveBody(File* file) override;
  ZX_TapeBlock* Next() override;
  bool Step() override { return false; }

  LoopBlock* loop_ = nullptr;
  uint16_t counter_ = 0;
  // Nothing between the loop and this end plays time: no jump back.
  bool silent_body_ = false;
};

class LoopBlock : public ZX_TapeBlock {
 public:
  LoopBlock(ZX_Tape* tape, uint16_t repetitions) : ZX_TapeBlock(tape), repetitions_(repetitions) {}
  bool Load(File* file) override;
  void SaveBody(File* file) override;
  // Pairs the loop with its end (appended after the body).
  void Close(EndLoopBlock* end);
  bool Step() override { return false; }
  void Start() override;
  ZX_TapeBlock* Body() const { return next_; }

 private:
  uint16_t repetitions_;
  EndLoopBlock* end_ = nullptr;
};
