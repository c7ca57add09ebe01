// Reads a RIFF/WAVE file one sample at a time for the tape player. The shell's
// sound readers sit above the machines, so the tape keeps this small reader
// with the same acceptance rules (a "fmt " and a "data" chunk, channels and
// rate not 0; a data size past the end is cut to what is there).
#pragma once
#include <cstdint>

class File;

class TapeWavReader {
 public:
  // Takes the file; null (and the file closed) when it is not a WAV.
  static TapeWavReader* Open(File* file);
  ~TapeWavReader();
  TapeWavReader(const TapeWavReader&) = delete;
  TapeWavReader& operator=(const TapeWavReader&) = delete;

  // The first channel's sample of the next frame as a line level: a 16-bit
  // sample is 1 when negative, an 8-bit one when at least 0x80; past the end
  // of the data the level is 0.
  uint8_t ReadLevel();
  // Back to the first frame.
  void Rewind();

  uint32_t GetRate() const { return rate_; }
  uint16_t GetChannels() const { return channels_; }
  uint16_t GetBits() const { return bits_; }
  uint32_t GetFramesRead() const { return frames_read_; }

 private:
  TapeWavReader() = default;

  File* file_ = nullptr;
  uint32_t rate_ = 0;
  uint16_t channels_ = 0, bits_ = 0;
  uint32_t frame_bytes_ = 0, sample_bytes_ = 0;
  int64_t data_start_ = 0, data_end_ = 0;
  uint32_t frames_read_ = 0;
};
