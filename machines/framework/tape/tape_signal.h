// One-bit cassette line fed by recorded sound: each PCM sample becomes one bit
// (1 when negative) in a ring the tape player reads from. Can also write the
// recorded PCM out as a WAV file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

class File;
class QEN_String;

class TapeSignal {
 public:
  static constexpr uint32_t kRingBytes = 1048576;

  TapeSignal();
  ~TapeSignal();
  TapeSignal(const TapeSignal&) = delete;
  TapeSignal& operator=(const TapeSignal&) = delete;

  void Start();
  void Stop();
  // The capture source's entry; may run on its own thread.
  void AddSamples(const void* samples, uint32_t byte_count);
  bool HasBits() const;
  uint8_t ReadBit();

  bool OpenWAV(const QEN_String& name);
  void AppendWAVData(const void* bytes, uint32_t n);
  void CloseWAV();
  bool SaveWAV(const QEN_String& name);
  void ResetCounters();

  int32_t GetUserValue() const { return user_value_; }
  void SetUserValue(int32_t value) { user_value_ = value; }

  uint8_t stereo_ = 0;
  int32_t sample_rate_ = 44100;
  int32_t bits_per_sample_ = 16;
  // Raw recorded bytes for SaveWAV; the capture source appends to it.
  std::vector<uint8_t> pcm_;

  uint32_t GetBitsWritten() const { return bits_written_; }
  uint32_t GetBitsRead() const { return bits_read_; }
  uint8_t GetLastBit() const { return last_bit_; }
  bool IsSpooling() const { return spool_ != nullptr; }

 private:
  int32_t user_value_ = 0;
  std::vector<uint8_t> ring_;
  uint32_t read_byte_ = 0, write_byte_ = 0;
  uint8_t read_mask_ = 0x80, write_mask_ = 0x80;
  uint32_t bits_written_ = 0, bits_read_ = 0;
  uint8_t last_bit_ = 0;
  // Private scratch file for the capture side; the system removes it when
  // closed, so nothing in the game's folder is touched.
  std::FILE* spool_ = nullptr;
  File* wav_ = nullptr;
  uint32_t riff_size_ = 0;
};
