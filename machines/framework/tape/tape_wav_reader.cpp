#include "machines/framework/tape/tape_wav_reader.h"

#include <cstring>
#include <new>

#include "foundation/files/file.h"
#include "foundation/files/file_system.h"

namespace {

uint32_t WavLE(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

}  // namespace

TapeWavReader* TapeWavReader::Open(File* file) {
  if (!file) return nullptr;
  const int64_t file_size = file->GetSize();
  uint8_t head[12];
  bool ok =
      file->ReadBytes(head, 12) == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
  bool have_fmt = false, have_data = false;
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  int64_t data_start = 0, data_size = 0;
  while (ok && !(have_fmt && have_data)) {
    uint8_t chunk[8];
    if (file->ReadBytes(chunk, 8) != 8) break;
    const uint32_t size = WavLE(chunk + 4, 4);
    const int64_t body = file->Tell();
    const int64_t left = file_size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !have_fmt) {
      if (size < 16 || size > left) break;
      uint8_t fmt[16];
      if (file->ReadBytes(fmt, 16) != 16) break;
      channels = uint16_t(WavLE(fmt + 2, 2));
      rate = WavLE(fmt + 4, 4);
      bits = uint16_t(WavLE(fmt + 14, 2));
      have_fmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !have_data) {
      data_start = body;
      data_size = int64_t(size) > left ? left : int64_t(size);
      have_data = true;
    }
    int64_t next = body + int64_t(size) + (size & 1);
    if (next > file_size) next = file_size;
    if (file->SeekTo(next) < 0) break;
  }
  if (!have_fmt || !have_data || channels == 0 || rate == 0 || bits == 0 || bits > 32) {
    FileSystemClose(file);
    return nullptr;
  }
  auto* reader = new (std::nothrow) TapeWavReader();
  if (!reader) {
    FileSystemClose(file);
    return nullptr;
  }
  reader->file_ = file;
  reader->rate_ = rate;
  reader->channels_ = channels;
  reader->bits_ = bits;
  reader->sample_bytes_ = bits <= 8 ? 1u : (uint32_t(bits) + 7) / 8;
  reader->frame_bytes_ = reader->sample_bytes_ * channels;
  reader->data_start_ = data_start;
  reader->data_end_ = data_start + data_size;
  reader->Rewind();
  return reader;
}

TapeWavReader::~TapeWavReader() { FileSystemClose(file_); }

uint8_t TapeWavReader::ReadLevel() {
  uint8_t sample[4] = {};
  const int64_t at = data_start_ + int64_t(frames_read_) * frame_bytes_;
  if (at + frame_bytes_ > data_end_) return 0;
  // Only the first channel counts; the others of the frame are passed over.
  if (file_->SeekTo(at) < 0) return 0;
  const uint32_t take = sample_bytes_ < 4 ? sample_bytes_ : 4;
  if (file_->ReadBytes(sample + 4 - take, take) != take) return 0;
  ++frames_read_;
  if (sample_bytes_ == 1) return sample[3] >= 0x80 ? 1 : 0;
  // Wider samples are signed: the top bit of the most significant byte.
  return (sample[3] & 0x80) ? 1 : 0;
}

void TapeWavReader::Rewind() {
  frames_read_ = 0;
  file_->SeekTo(data_start_);
}
