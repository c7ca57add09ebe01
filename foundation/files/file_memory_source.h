// A File's memory source: a block of fixed size, the caller's or its own. The
// cursor never leaves the block; writes past its end are dropped.
#pragma once
#include <cstdint>

#include "foundation/files/file_source.h"

class FileMemorySource : public FileSource {
 public:
  // Over the caller's block (not owned, writing as the caller says) or, without
  // one, over a new zeroed block of the size that it owns and that is written.
  // Null when the size is 0 or the block cannot be allocated.
  static FileMemorySource* Create(void* block, uint32_t size, bool writing);
  ~FileMemorySource() override;

  int GetMode() const override { return FILE_MODE_MEMORY; }
  bool IsWriting() const override { return writing_; }
  bool OwnsBlock() const { return owned_; }
  FileSource* ShallowCopy() const override;

  uint32_t Read(uint8_t* out, uint32_t n, uint8_t key) override;
  void PushBack(uint8_t byte, uint8_t key) override;
  uint32_t Write(const void* buffer, uint32_t size, uint32_t count) override;

  int64_t Tell() override { return cursor_ - block_; }
  int SeekTo(int64_t offset) override;
  int Seek(int64_t offset, int origin) override;
  // The block's size when reading; the offset written so far when writing.
  int64_t GetSize() override { return writing_ ? cursor_ - block_ : block_size_; }
  bool IsEOF() override { return cursor_ == block_ + block_size_; }
  uint8_t* GetBlock() const override { return block_; }

 private:
  FileMemorySource(uint8_t* block, uint32_t size, bool writing, bool owned)
      : block_(block), cursor_(block), block_size_(size), writing_(writing), owned_(owned) {}

  uint8_t* block_;
  uint8_t* cursor_;
  uint32_t block_size_;
  bool writing_;
  bool owned_;
  bool shallow_ = false;
};
