// The cassette recorder of the Z80 machines: plays a chain of tape blocks or a
// live one-bit source, advanced after every CPU instruction by a machine timer,
// and hands the line level to the machine.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/core/qen_string.h"
#include "machines/framework/zk_timer.h"

class TapeSignal;
class TapeWavReader;
class ZK_Machine;
class LoopBlock;
class ZX_TapeBlock;

class ZX_Tape {
 public:
  explicit ZX_Tape(ZK_Machine* machine);
  // Not virtual: machines own their tape by its own class.
  ~ZX_Tape();
  ZX_Tape(const ZX_Tape&) = delete;
  ZX_Tape& operator=(const ZX_Tape&) = delete;

  virtual void Update(uint32_t cycles);
  // Loads a tape file by its contents; true on success.
  virtual bool Load(const QEN_String& name) { return LoadTapeFile(name); }
  virtual void Unload();
  // 3.5 MHz T-states to this machine's CPU cycles.
  virtual uint32_t ConvertCycles(uint32_t t_states) { return t_states; }

  bool LoadTapeFile(const QEN_String& name);
  // 0 on success, 1 on failure.
  int LoadTAP(const QEN_String& name);
  int LoadTZX(const QEN_String& name);
  // MSX CAS: each record becomes a KansasBlock in the MSX 1200-baud encoding.
  int LoadCAS(const QEN_String& name);
  int LoadWAV(const QEN_String& name);

  void AttachSignal(TapeSignal* signal);  // takes ownership
  bool HasSignal() const { return live_source_ != nullptr; }
  bool HasWav() const { return wav_source_ != nullptr; }
  TapeWavReader* GetWav() const { return wav_source_; }
  TapeSignal* GetSignal() const { return live_source_; }
  // Appends one block to the chain (takes ownership) without starting it.
  void AppendBlock(ZX_TapeBlock* block);
  // Makes a block of the chain the one that plays next.
  void SetCurrentBlock(ZX_TapeBlock* block) { current_block_ = block; }
  void Play();
  void Stop();
  void Rewind();
  void Reset();
  void SetMotor(uint8_t on);
  uint8_t GetLevel() const;
  void Halt();
  static void OnTimer(void* owner, uint32_t due);

  bool IsHalted() const { return halted_ != 0; }
  uint8_t GetMotor() const { return motor_; }
  bool IsPlaying() const { return playing_ != 0; }
  ZX_TapeBlock* GetFirstBlock() const { return first_block_; }
  ZX_TapeBlock* GetCurrentBlock() const { return current_block_; }
  const QEN_String& GetFileName() const { return file_name_; }
  bool IsTimerQueued() const { return timer_.IsScheduled(); }
  // Cycles of signal the block chain has played, and the steps it has taken
  // (pulse pairs loaded and blocks left), since the tape was made.
  uint64_t GetPlayedCycles() const { return played_cycles_; }
  uint64_t GetStepCount() const { return steps_; }

  // Steps one Update may take that play no time (silent blocks, empty pulse
  // pairs): past them the call ends and the rest waits for the next one.
  static constexpr uint32_t kIdleStepsPerUpdate = 256;

 private:
  void Release();
  void EndOfTape();
  // Starts the first block of a freshly loaded chain.
  void StartChain();

  ZK_Machine* machine_;
  ZK_Timer timer_;
  uint32_t last_time_ = 0;
  ZX_TapeBlock* first_block_ = nullptr;
  ZX_TapeBlock* current_block_ = nullptr;
  ZX_TapeBlock* last_block_ = nullptr;
  // The loop read last whose end has not come yet; loops do not nest.
  LoopBlock* open_loop_ = nullptr;
  bool nested_loop_logged_ = false;
  uint64_t played_cycles_ = 0;
  uint64_t steps_ = 0;
  uint8_t halted_ = 1;
  uint8_t motor_ = 1;
  uint8_t playing_ = 0;
  float sample_credit_ = 0.0f;
  uint8_t source_level_ = 0;
  TapeWavReader* wav_source_ = nullptr;
  TapeSignal* live_source_ = nullptr;
  QEN_String file_name_;
};

class MSX_Tape final : public ZX_Tape {
 public:
  using ZX_Tape::ZX_Tape;
};

// The CPC runs at 4 MHz.
class CPC_Tape : public ZX_Tape {
 public:
  using ZX_Tape::ZX_Tape;
  // In 64 bits: long pulses would wrap in 32.
  uint32_t ConvertCycles(uint32_t t_states) override { return uint32_t((uint64_t(t_states) * 74898u) >> 16); }
};
