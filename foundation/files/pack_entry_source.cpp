// The pack-entry source: every operation goes to the reader's entry handle.
#include "foundation/files/pack_entry_source.h"

#include <algorithm>
#include <memory>
#include <new>

#include "foundation/files/file.h"
#include "foundation/files/inner_unzip.h"

PackEntrySource::~PackEntrySource() {
  // May delete a discarded reader along with its last entry.
  if (!shallow_ && reader_) reader_->CloseEntry(entry_);
}

FileSource* PackEntrySource::ShallowCopy() const {
  auto* copy = new (std::nothrow) PackEntrySource(reader_, entry_);
  if (!copy) return nullptr;
  copy->cached_size_ = cached_size_;
  copy->shallow_ = true;
  return copy;
}

uint32_t PackEntrySource::Read(uint8_t* out, uint32_t n, uint8_t key) {
  uint32_t got = 0;
  reader_->Read(entry_, out, n, &got);
  got = std::min(got, n);
  FileRemoveKey(out, got, key);
  return got;
}

void PackEntrySource::PushBack(uint8_t byte, uint8_t key) {
  reader_->UngetByte(entry_, static_cast<uint8_t>(byte ^ key));
}

int64_t PackEntrySource::Tell() {
  int64_t position = 0;
  return reader_->Tell(entry_, &position) == 0 ? position : 0;
}

int PackEntrySource::SeekTo(int64_t offset) { return reader_->Seek(entry_, offset, 0); }

int PackEntrySource::Seek(int64_t offset, int origin) { return reader_->Seek(entry_, offset, origin); }

int64_t PackEntrySource::GetSize() {
  if (cached_size_) return cached_size_;
  int64_t size = 0;
  if (reader_->GetSize(entry_, &size) != 0 || size < 0) return 0;
  cached_size_ = size;
  return size;
}

bool PackEntrySource::IsEOF() { return reader_->IsEOF(entry_) == UNZIP_EOF; }

bool OpenPackEntryFile(File& file, CUnzip* reader, int entry, int encoding) {
  file.Close();
  if (!reader || entry < 0) return false;
  std::unique_ptr<FileSource> source(new (std::nothrow) PackEntrySource(reader, entry));
  return source && file.OpenSource(std::move(source), encoding);
}
