#include "machines/framework/tape/tape_signal.h"

#include <cstring>

#include "foundation/core/log.h"
#include "foundation/core/qen_string.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"

namespace {

void PutLE(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = uint8_t(value >> (8 * i));
}

}  // namespace

TapeSignal::TapeSignal() = default;

TapeSignal::~TapeSignal() {
  CloseWAV();
  Stop();
}

void TapeSignal::Start() {
  Stop();
  user_value_ = 0;
  wav_ = nullptr;
  read_byte_ = write_byte_ = 0;
  read_mask_ = write_mask_ = 0x80;
  bits_written_ = bits_read_ = 0;
  last_bit_ = 0;
  ring_.assign(kRingBytes, 0);
  spool_ = std::tmpfile();
  // No capture source is built in: the capture side has nothing to run.
}

void TapeSignal::Stop() {
  CloseWAV();
  bits_written_ = bits_read_ = 0;
  if (spool_) {
    std::fclose(spool_);
    spool_ = nullptr;
  }
}

void TapeSignal::AddSamples(const void* samples, uint32_t byte_count) {
  if (ring_.empty()) return;  // never started: no ring to write into
  const uint32_t sample_size = bits_per_sample_ == 32 ? 4 : 2;
  const uint32_t channels = stereo_ ? 2 : 1;
  if (byte_count % sample_size != 0) Log("Error SIZE(%u) NO ES MUL de %u", byte_count, sample_size);
  const uint32_t frames = byte_count / (sample_size * channels);
  const uint8_t* p = static_cast<const uint8_t*>(samples);
  for (uint32_t f = 0; f < frames; ++f, p += sample_size * channels) {
    bool bit;
    if (sample_size == 4) {
      uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      bit = (v & (1u << 19)) != 0;
    } else {
      bit = (uint32_t(p[0]) | uint32_t(p[1]) << 8) >= 0x8000;
    }
    if (write_mask_ == 0x80) ring_[write_byte_] = 0;
    if (bit) ring_[write_byte_] |= write_mask_;
    write_mask_ >>= 1;
    if (!write_mask_) {
      write_mask_ = 0x80;
      write_byte_ = (write_byte_ + 1) % kRingBytes;
    }
    ++bits_written_;
  }
}

bool TapeSignal::HasBits() const {
  int64_t ready = int64_t(bits_written_) - 8;
  return ready >= 0 && int64_t(bits_read_) < ready;
}

uint8_t TapeSignal::ReadBit() {
  uint8_t bit = 0;
  if (!ring_.empty()) bit = (ring_[read_byte_] & read_mask_) ? 1 : 0;
  ++bits_read_;
  last_bit_ = bit;
  read_mask_ >>= 1;
  if (!read_mask_) {
    read_mask_ = 0x80;
    read_byte_ = (read_byte_ + 1) % kRingBytes;
  }
  return bit;
}

bool TapeSignal::OpenWAV(const QEN_String& name) {
  CloseWAV();
  const uint32_t channels = stereo_ ? 2 : 1;
  uint8_t header[36];
  std::memcpy(header, "RIFF", 4);
  PutLE(header + 4, 36, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLE(header + 16, 16, 4);
  PutLE(header + 20, 1, 2);
  PutLE(header + 22, channels, 2);
  PutLE(header + 24, uint32_t(sample_rate_), 4);
  PutLE(header + 28, uint32_t(bits_per_sample_) * channels * uint32_t(sample_rate_) / 8, 4);
  PutLE(header + 32, uint32_t(bits_per_sample_) * channels / 8, 2);
  PutLE(header + 34, uint32_t(bits_per_sample_), 2);
  riff_size_ = 28;
  wav_ = FileSystemCreate("", name.CStr());
  if (!wav_) return false;
  wav_->WriteBytes(header, sizeof header);
  return true;
}

void TapeSignal::AppendWAVData(const void* bytes, uint32_t n) {
  if (!wav_) return;
  riff_size_ += n + 8;
  uint8_t head[8];
  std::memcpy(head, "data", 4);
  PutLE(head + 4, n, 4);
  wav_->WriteBytes(head, 8);
  if (n) wav_->WriteBytes(bytes, n);
}

void TapeSignal::CloseWAV() {
  if (!wav_) return;
  uint8_t size[4];
  PutLE(size, riff_size_, 4);
  wav_->SeekTo(4);
  wav_->WriteBytes(size, 4);
  FileSystemClose(wav_);
  wav_ = nullptr;
  riff_size_ = 0;
}

bool TapeSignal::SaveWAV(const QEN_String& name) {
  if (!OpenWAV(name)) return false;
  AppendWAVData(pcm_.data(), uint32_t(pcm_.size()));
  CloseWAV();
  return true;
}

void TapeSignal::ResetCounters() {
  CloseWAV();
  bits_written_ = bits_read_ = 0;
}
