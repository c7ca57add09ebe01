// A File's disk source: a C runtime stream with an optional 128 KB read cache.
// Every read from the stream removes the key as it arrives, so the cache holds
// the bytes as they are delivered.
#pragma once
#include <cstdint>
#include <cstdio>

#include "foundation/files/file_source.h"

constexpr uint32_t kFileCacheSize = 0x20000;

class FileDiskSource : public FileSource {
 public:
  // Takes the open stream over; writing when it was opened with "w" or "+".
  FileDiskSource(FILE* stream, bool writing) : stream_(stream), writing_(writing) {}
  ~FileDiskSource() override;

  int GetMode() const override { return FILE_MODE_DISK; }
  bool IsWriting() const override { return writing_; }
  FileSource* ShallowCopy() const override;

  uint32_t Read(uint8_t* out, uint32_t n, uint8_t key) override;
  void PushBack(uint8_t byte, uint8_t key) override;
  uint32_t Write(const void* buffer, uint32_t size, uint32_t count) override;
  int Flush() override;

  int64_t Tell() override;
  int SeekTo(int64_t offset) override;
  int Seek(int64_t offset, int origin) override;
  int64_t GetSize() override;
  bool IsEOF() override;

  int GetFileNo() const override;
  // Frees an old cache and starts an empty one at the stream's position.
  bool CreateCache() override;
  bool IsCached() const override { return cache_on_; }
  uint8_t* GetBlock() const override { return block_; }

 private:
  uint32_t ReadCached(uint8_t* out, uint32_t n, uint8_t key);
  uint32_t ReadStream(uint8_t* out, uint32_t n, uint8_t key);
  void FreeCache();

  FILE* stream_ = nullptr;
  bool writing_ = false;
  bool shallow_ = false;
  int64_t cached_size_ = 0;  // 0 = not known yet
  // The read cache: bytes_left_ bytes from cursor_ are still to deliver;
  // fill_position_ is the stream offset just past the bytes last read.
  uint8_t* block_ = nullptr;
  uint8_t* cursor_ = nullptr;
  uint32_t block_size_ = 0;
  uint32_t bytes_left_ = 0;
  int64_t fill_position_ = 0;
  bool end_ = false;
  bool cache_on_ = false;
};
