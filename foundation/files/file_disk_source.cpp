// The disk source. Reads of at least the cache's size go straight to the
// caller; smaller ones are served from the cache.
#include "foundation/files/file_disk_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/core/memory.h"

FileDiskSource::~FileDiskSource() {
  if (shallow_) return;
  FreeCache();
  if (stream_) std::fclose(stream_);
}

FileSource* FileDiskSource::ShallowCopy() const {
  auto* copy = new (std::nothrow) FileDiskSource(stream_, writing_);
  if (!copy) return nullptr;
  copy->shallow_ = true;
  copy->cached_size_ = cached_size_;
  copy->block_ = block_;
  copy->cursor_ = cursor_;
  copy->block_size_ = block_size_;
  copy->bytes_left_ = bytes_left_;
  copy->fill_position_ = fill_position_;
  copy->end_ = end_;
  copy->cache_on_ = cache_on_;
  return copy;
}

bool FileDiskSource::CreateCache() {
  FreeCache();
  block_ = static_cast<uint8_t*>(MemAlloc(kFileCacheSize));
  if (!block_) return false;
  cursor_ = block_;
  block_size_ = kFileCacheSize;
  bytes_left_ = 0;
  long here = stream_ ? std::ftell(stream_) : 0;
  fill_position_ = here > 0 ? here : 0;
  end_ = false;
  cache_on_ = true;
  return true;
}

void FileDiskSource::FreeCache() {
  if (cache_on_) {
    MemFree(block_);
    block_ = cursor_ = nullptr;
  }
  cache_on_ = false;
  bytes_left_ = 0;
}

// ---------------------------------------------------------------------------
// Reading

uint32_t FileDiskSource::ReadStream(uint8_t* out, uint32_t n, uint8_t key) {
  uint32_t got = static_cast<uint32_t>(std::fread(out, 1, n, stream_));
  fill_position_ += got;
  FileRemoveKey(out, got, key);
  return got;
}

uint32_t FileDiskSource::ReadCached(uint8_t* out, uint32_t n, uint8_t key) {
  uint32_t done = 0;
  while (done < n) {
    if (bytes_left_) {
      uint32_t take = std::min(n - done, bytes_left_);
      std::memcpy(out + done, cursor_, take);
      cursor_ += take;
      bytes_left_ -= take;
      done += take;
      continue;
    }
    uint32_t rest = n - done;
    uint32_t got;
    if (rest >= block_size_) {
      got = ReadStream(out + done, rest - rest % block_size_, key);
      done += got;
    } else {
      cursor_ = block_;
      got = ReadStream(block_, block_size_, key);
      bytes_left_ = got;
    }
    if (got == 0) {
      end_ = true;
      break;
    }
  }
  return done;
}

uint32_t FileDiskSource::Read(uint8_t* out, uint32_t n, uint8_t key) {
  if (!stream_) return 0;
  if (cache_on_) return ReadCached(out, n, key);
  uint32_t got = static_cast<uint32_t>(std::fread(out, 1, n, stream_));
  FileRemoveKey(out, got, key);
  if (got == 0) end_ = true;
  return got;
}

void FileDiskSource::PushBack(uint8_t byte, uint8_t key) {
  if (cache_on_) {
    if (cursor_ > block_) {
      *--cursor_ = byte;
      ++bytes_left_;
    } else {
      // No room in front of the cursor: read the byte again from the disk.
      int64_t here = Tell();
      if (here > 0) SeekTo(here - 1);
    }
  } else if (std::fseek(stream_, -1, SEEK_CUR) != 0) {
    std::ungetc(byte ^ key, stream_);
  }
  end_ = false;
}

// ---------------------------------------------------------------------------
// Writing

uint32_t FileDiskSource::Write(const void* buffer, uint32_t size, uint32_t count) {
  return stream_ ? static_cast<uint32_t>(std::fwrite(buffer, size, count, stream_)) : 0;
}

int FileDiskSource::Flush() { return stream_ ? std::fflush(stream_) : 0; }

// ---------------------------------------------------------------------------
// Position and size

int64_t FileDiskSource::Tell() {
  if (cache_on_) return fill_position_ - bytes_left_;
  return stream_ ? std::ftell(stream_) : 0;
}

int FileDiskSource::SeekTo(int64_t offset) {
  if (!stream_ || offset < 0) return -1;
  if (!cache_on_) return std::fseek(stream_, static_cast<long>(offset), SEEK_SET) == 0 ? 0 : -1;
  cursor_ = block_;
  bytes_left_ = 0;
  fill_position_ = offset;
  int result = std::fseek(stream_, static_cast<long>(offset), SEEK_SET) == 0 ? 0 : -1;
  end_ = offset >= GetSize();
  return result;
}

int FileDiskSource::Seek(int64_t offset, int origin) {
  if (!stream_) return -1;
  if (!cache_on_) return std::fseek(stream_, static_cast<long>(offset), origin) == 0 ? 0 : -1;
  if (origin == 1) return SeekTo(offset + Tell());
  if (origin == 2) return SeekTo(offset + GetSize());
  return origin == 0 ? SeekTo(offset) : -1;
}

int64_t FileDiskSource::GetSize() {
  if (!writing_ && cached_size_) return cached_size_;
  if (!stream_) return 0;
  if (writing_) std::fflush(stream_);
  struct stat st {};
  if (fstat(fileno(stream_), &st) != 0) return 0;
  cached_size_ = st.st_size;
  return cached_size_;
}

bool FileDiskSource::IsEOF() {
  if (cache_on_) return end_;
  end_ = !stream_ || std::feof(stream_) != 0;
  return end_;
}

int FileDiskSource::GetFileNo() const { return stream_ ? fileno(stream_) : -1; }
