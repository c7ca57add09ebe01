// The TextureIOImage life cycle and the helpers every reader and writer share.
#include "image/texture_io.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/files/file.h"
#include "image/texture_io_detail.h"

void TextureIO::ClearImage(TextureIOImage* image) {
  uint32_t pitch = image->pitch;
  std::memset(image, 0, sizeof(*image));
  image->pitch = pitch;
}

void TextureIO::FreeImage(TextureIOImage* image) {
  MemFree(image->pixels);
  MemFree(image->palette);
  image->pixels = nullptr;
  image->palette = nullptr;
  image->width = 0;
  image->height = 0;
  image->pixelFormat = 0;
}

namespace {
thread_local const char* tCurrentSourceName = nullptr;
}  // namespace

TextureIOSourceName::TextureIOSourceName(const char* name) : previous_(tCurrentSourceName) {
  tCurrentSourceName = name;
}

TextureIOSourceName::~TextureIOSourceName() { tCurrentSourceName = previous_; }

const char* TextureIOSourceName::Current() {
  return tCurrentSourceName && *tCurrentSourceName ? tCurrentSourceName : "(unnamed)";
}

bool TextureIO::LoadTIF(TextureIOImage*, File*) {
  textureio::Refusal why;
  why.Set("TIF pictures are not read");
  return why.Verdict("TextureIO::LoadTIF", false);
}

namespace textureio {

bool Refusal::Set(const char* format, ...) {
  if (text_[0]) return false;
  va_list args;
  va_start(args, format);
  std::vsnprintf(text_, sizeof(text_), format, args);
  va_end(args);
  return false;
}

bool Refusal::Verdict(const char* reader, bool ok) const {
  if (ok || logged_) return ok;
  Log("%s -> <%s> refused: %s", reader, TextureIOSourceName::Current(), text_[0] ? text_ : "unreadable data");
  return false;
}

uint64_t BytesLeft(File* file) {
  int64_t size = file->GetSize();
  int64_t at = file->Tell();
  if (size <= 0 || at < 0 || at >= size) return 0;
  return static_cast<uint64_t>(size - at);
}

bool SeekExact(File* file, int64_t position) {
  file->SeekTo(position);
  return file->Tell() == position;
}

bool ReadExact(File* file, void* buffer, uint32_t n) {
  if (n == 0) return true;
  return file->ReadBytes(buffer, n) == n;
}

uint64_t CheckedSize(uint64_t a, uint64_t b, uint64_t c) {
  // Each factor comes from a 32-bit field, so checking after every step is enough.
  if (a > kTextureIOMaxBytes || b > kTextureIOMaxBytes || c > kTextureIOMaxBytes) return 0;
  uint64_t ab = a * b;
  if (ab > kTextureIOMaxBytes) return 0;
  uint64_t abc = ab * c;
  return abc > kTextureIOMaxBytes ? 0 : abc;
}

bool AllocatePixels(TextureIOImage* image, uint32_t pitch, uint32_t height) {
  uint64_t size = CheckedSize(pitch, height);
  if (size == 0) return false;
  image->pitch = pitch;
  image->dataSize = static_cast<uint32_t>(size);
  image->pixels = static_cast<uint8_t*>(MemAlloc(size));
  if (!image->pixels) return false;
  std::memset(image->pixels, 0, size);
  return true;
}

bool AllocatePalette(TextureIOImage* image, uint32_t count) {
  uint64_t size = CheckedSize(count, 4);
  if (size == 0) return false;
  image->palette = static_cast<uint8_t*>(MemAlloc(size));
  if (!image->palette) return false;
  std::memset(image->palette, 0, size);
  image->paletteCount = count;
  return true;
}

uint8_t* ReadRest(File* file, uint32_t* size) {
  uint64_t left = BytesLeft(file);
  *size = 0;
  if (left == 0 || left > kTextureIOMaxBytes) return nullptr;
  auto* block = static_cast<uint8_t*>(MemAlloc(left));
  if (!block) return nullptr;
  if (!ReadExact(file, block, static_cast<uint32_t>(left))) {
    MemFree(block);
    return nullptr;
  }
  *size = static_cast<uint32_t>(left);
  return block;
}

void WriteTracker::Bytes(const void* data, size_t n) {
  if (!ok_ || n == 0) return;
  if (file_->Write(data, 1, static_cast<uint32_t>(n)) != n) ok_ = false;
}

bool WriteTracker::Finish() {
  if (ok_ && file_->GetMode() == FILE_MODE_DISK && file_->Flush() != 0) ok_ = false;
  return ok_;
}

}  // namespace textureio
