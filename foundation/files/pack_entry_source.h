// A File's pack-entry source: one entry that a pack reader has open, read
// through the reader's entry handle. Entries cannot be written.
#pragma once
#include <cstdint>

#include "foundation/files/file_source.h"

class CUnzip;
class File;

class PackEntrySource : public FileSource {
 public:
  // Takes the open entry over: the source's end closes it.
  PackEntrySource(CUnzip* reader, int entry) : reader_(reader), entry_(entry) {}
  ~PackEntrySource() override;

  int GetMode() const override { return FILE_MODE_PACK_ENTRY; }
  FileSource* ShallowCopy() const override;

  uint32_t Read(uint8_t* out, uint32_t n, uint8_t key) override;
  void PushBack(uint8_t byte, uint8_t key) override;

  int64_t Tell() override;
  int SeekTo(int64_t offset) override;
  int Seek(int64_t offset, int origin) override;
  int64_t GetSize() override;
  bool IsEOF() override;

 private:
  CUnzip* reader_;
  int32_t entry_;
  int64_t cached_size_ = 0;  // 0 = not known yet
  bool shallow_ = false;
};

// Closes the File, then opens it in pack-entry mode over the entry the reader
// has open (the File's close then closes the entry). False for a null reader
// or a negative handle; the entry then stays open.
bool OpenPackEntryFile(File& file, CUnzip* reader, int entry, int encoding);
