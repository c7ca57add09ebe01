// Helpers shared by the TextureIO readers and writers: checked buffer sizes,
// bytes left in a File, little-endian fields and whole-file reads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/texture_io.h"

class File;

namespace textureio {

// Bytes between the File's position and its end (0 when unknown).
uint64_t BytesLeft(File* file);

// Moves to an absolute position; false when the File is not there afterwards
// (the File's seek results differ by mode, its position does not).
bool SeekExact(File* file, int64_t position);

// Reads exactly n bytes; false when fewer came.
bool ReadExact(File* file, void* buffer, uint32_t n);

// a * b * c when it stays within kTextureIOMaxBytes, else 0.
uint64_t CheckedSize(uint64_t a, uint64_t b, uint64_t c = 1);

// Sets pitch and dataSize and allocates the pixel buffer (zeroed) from the
// engine's counting allocator; false when the size is 0, too large or the
// allocation fails.
bool AllocatePixels(TextureIOImage* image, uint32_t pitch, uint32_t height);
// Allocates count palette entries (zeroed).
bool AllocatePalette(TextureIOImage* image, uint32_t count);

// True when `bytes` bytes of data can encode a picture of `pixels` pixels at
// `pixelsPerByte`, the format's best ratio: a header must not size a buffer by
// claims the file cannot back.
inline bool DataCanHold(uint64_t bytes, uint64_t pixels, uint64_t pixelsPerByte) {
  return pixels / pixelsPerByte <= bytes;
}

// Why a reader turned a file down. The reader's entry logs it as one line
// naming the file (TextureIOSourceName), so every refusal is heard once.
class Refusal {
 public:
  // Records the reason (the first one wins); returns false for `return why->Set(...)`.
  bool Set(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The failure already has its own log line.
  bool Logged() {
    logged_ = true;
    return false;
  }
  // Logs "<reader> -> <file> refused: <reason>" for a failure not yet logged; returns ok.
  bool Verdict(const char* reader, bool ok) const;

 private:
  char text_[160] = "";
  bool logged_ = false;
};

// Reads the rest of the File (capped) into a MemAlloc block the caller frees
// with MemFree; null when empty, too large or short.
uint8_t* ReadRest(File* file, uint32_t* size);

inline uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t LE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void PutLE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Collects the writes of a writer so that one short write fails the whole file.
class WriteTracker {
 public:
  explicit WriteTracker(File* file) : file_(file) {}
  void Bytes(const void* data, size_t n);
  void Byte(uint8_t value) { Bytes(&value, 1); }
  // True when every write went through (and a disk file flushed cleanly).
  bool Finish();

 private:
  File* file_;
  bool ok_ = true;
};

}  // namespace textureio
