// What a File reads and writes through: a disk file, a block of memory or one
// entry of a pack. The File keeps the text state (key, encoding, line ending);
// its source keeps the handle, the position, the size and the end of the data.
// Disk and memory sources live beside File; the pack reader supplies the
// pack-entry source, so File never needs to know the pack reader.
#pragma once
#include <cstdint>
#include <cstring>

enum FileMode : int32_t {
  FILE_MODE_CLOSED = 0,
  FILE_MODE_DISK = 1,
  FILE_MODE_PACK_ENTRY = 2,
  FILE_MODE_MEMORY = 3,
};

// Removes the key from bytes just read: a machine word at a time (the byte
// repeated in every lane), then the bytes that are left. Nothing when key is 0.
inline void FileRemoveKey(uint8_t* bytes, uint32_t n, uint8_t key) {
  if (!key || !bytes) return;
  uint64_t word_key = 0x0101010101010101ull * key;
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    word ^= word_key;
    std::memcpy(bytes + i, &word, 8);
  }
  for (; i < n; ++i) bytes[i] ^= key;
}

class FileSource {
 public:
  FileSource() = default;
  // Releases the handle (closes the stream, frees an owned block, closes the
  // entry), except in a shallow copy, which never releases anything.
  virtual ~FileSource() = default;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  virtual int GetMode() const = 0;
  virtual bool IsWriting() const { return false; }
  // A copy that reads through the same handle from the same state and never
  // releases it (File::CopyFrom); null when it cannot be allocated.
  virtual FileSource* ShallowCopy() const = 0;

  // --- Reading: up to n bytes with the key removed; the bytes delivered.
  virtual uint32_t Read(uint8_t* out, uint32_t n, uint8_t key) = 0;
  // Puts back one byte as it was delivered (key removed) in front of the position.
  virtual void PushBack(uint8_t byte, uint8_t key) = 0;

  // --- Writing: size × count bytes; whole items on disk, bytes in memory, 0
  // where nothing can be written (pack entries).
  virtual uint32_t Write(const void* /*buffer*/, uint32_t /*size*/, uint32_t /*count*/) { return 0; }
  virtual int Flush() { return 0; }

  // --- Position and size, with the results File gives.
  virtual int64_t Tell() = 0;
  virtual int SeekTo(int64_t offset) = 0;
  virtual int Seek(int64_t offset, int origin) = 0;
  virtual int64_t GetSize() = 0;
  virtual bool IsEOF() = 0;

  // --- What only some sources have.
  virtual int GetFileNo() const { return -1; }
  virtual bool CreateCache() { return false; }
  virtual bool IsCached() const { return false; }
  // The memory block, or a disk file's read cache; null otherwise.
  virtual uint8_t* GetBlock() const { return nullptr; }
};
