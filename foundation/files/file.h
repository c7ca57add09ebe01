// File: the engine's one stream object. The same object reads and writes a disk
// file, reads one entry of a mounted pack, or reads and writes a block of
// memory, each through its source (file_source.h); every asset reader works on
// it. A key byte, when set, is XORed out of everything read (scrambled packs),
// and text is read line by line in four encodings with the line ending detected
// from the first break.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/core/handle_table.h"
#include "foundation/files/file_source.h"

class QEN_String;

enum FileEncoding : int32_t {
  FILE_ENCODING_ANSI = 0,
  FILE_ENCODING_UTF8 = 1,
  FILE_ENCODING_UTF16 = 2,     // FF FE written at open
  FILE_ENCODING_UTF16_BE = 3,  // FE FF written at open; the units stay little-endian
};

enum FileLineEnding : uint32_t {
  FILE_LINE_UNKNOWN = 0,
  FILE_LINE_CRLF = 1,
  FILE_LINE_LF = 2,
  FILE_LINE_CR = 3,
};

class File {
 public:
  static constexpr uint64_t kTypeMask = 0x100;
  static constexpr uint32_t kFlagOwnsBlock = 1;
  static constexpr uint32_t kFlagShallow = 2;

  File();
  File(const char* path, const char* mode);
  File(const QEN_String& path, const char* mode);
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // --- Opening
  // -1 on success, 0 when the path is empty or the file cannot be opened.
  int Open(const char* path, const char* mode, bool cache = false, int encoding = 0);
  // A disk file's read cache; false for the other sources.
  bool CreateCache();
  // Closes, then reads and writes through the source, which the File now owns
  // (the pack reader opens pack entries this way). False for a null source.
  bool OpenSource(std::unique_ptr<FileSource> source, int encoding);
  // Over the caller's block (not owned) or, without one, a new owned block that is
  // written. Size 0 fails.
  bool OpenMemory(void* block, uint32_t size, int encoding, bool writing);
  void SetEncoding(int encoding);
  // Reads through the other File's handles without ever closing them.
  void CopyFrom(const File& other);
  int Close();
  bool IsOpen() const { return source_ != nullptr; }
  int GetFileNo() const;
  int Flush();

  // --- Reading and positioning
  // Mode 1: whole items read; modes 2 and 3: bytes read. The key is removed.
  uint32_t Read(void* buffer, uint32_t size, uint32_t count);
  uint32_t ReadBytes(void* buffer, uint32_t n) { return Read(buffer, 1, n); }
  uint32_t ReadItems(void* buffer, uint32_t size, uint32_t count) { return Read(buffer, size, count); }
  // Little-endian values; 0 when the data ends before the value does.
  uint8_t ReadByte();
  int16_t ReadShort();
  int32_t ReadInt();
  int64_t ReadLong();
  float ReadFloat();
  double ReadDouble();
  // Reads up to and including a NUL (or to the end of the data); stores at most
  // capacity - 1 characters and always terminates. Returns the characters stored.
  uint32_t ReadCString(char* buffer, uint32_t capacity);
  // A 32-bit length n, then n characters and a NUL; the length is capped by the
  // bytes left and by the capacity (the rest of the string is skipped).
  uint32_t ReadSizedCString(char* buffer, uint32_t capacity);
  uint32_t ReadString(QEN_String& out);
  uint32_t ReadSizedString(QEN_String& out);
  int64_t Tell();
  int SeekTo(int64_t offset);
  int Seek(int64_t offset, int origin);
  int64_t GetSize();
  bool IsEOF();

  // --- Writing (pack entries cannot be written)
  uint32_t WriteBytes(const void* buffer, uint32_t n);
  uint32_t Write(const void* buffer, uint32_t size, uint32_t count);
  uint32_t WriteByte(uint8_t value);
  uint32_t WriteShort(int16_t value);
  uint32_t WriteInt(int32_t value);
  uint32_t WriteLong(int64_t value);
  uint32_t WriteFloat(float value);
  uint32_t WriteDouble(double value);
  uint32_t WriteCString(const char* text);
  uint32_t WriteString(const QEN_String& text);
  uint32_t WriteSizedCString(const char* text);
  uint32_t WriteSizedString(const QEN_String& text);
  int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int Print(const char* text);

  // --- Text
  // One line of at most max - 1 units with its break; null when nothing was read.
  char* ReadLine(char* buffer, int max);
  char16_t* ReadLineWide(char16_t* buffer, int max);
  // One line into a buffer of max bytes, decoded from the file's encoding; the
  // length in bytes, 0 at the end.
  int ReadTextBuffer(char* buffer, int max, bool strip);
  int ReadText(QEN_String& out, int max, bool strip);
  uint32_t WriteText(const QEN_String& text);

  // --- State
  int GetMode() const { return source_ ? source_->GetMode() : FILE_MODE_CLOSED; }
  int GetEncoding() const { return encoding_; }
  bool IsWriting() const { return writing_; }
  uint32_t GetLineEnding() const { return line_ending_; }
  void SetLineEnding(uint32_t mode) { line_ending_ = mode; }
  uint8_t GetKey() const { return key_; }
  void SetKey(uint8_t key) { key_ = key; }
  bool IsCached() const { return source_ && source_->IsCached(); }
  uint32_t GetFlags() const { return flags_; }
  // The memory block, or a disk file's read cache.
  uint8_t* GetBlock() const { return source_ ? source_->GetBlock() : nullptr; }
  EngineHandle GetHandle() const { return handle_; }

  // Puts one byte back in front of the read position (the line readers' lookahead).
  void PushBackByte(uint8_t byte);

  uint64_t typeMask = kTypeMask;

 private:
  uint32_t ReadRaw(void* buffer, uint32_t n);
  bool ReadUnit(char* unit);
  bool ReadUnit(char16_t* unit);
  void PushBack(char unit) { PushBackByte(static_cast<uint8_t>(unit)); }
  void PushBack(char16_t unit);
  template <typename Unit>
  Unit* ReadLineUnits(Unit* buffer, int max);
  int64_t BytesLeft();
  uint32_t WriteValue(uint64_t bits, int bytes);

  uint32_t flags_ = 0;
  std::unique_ptr<FileSource> source_;
  uint8_t key_ = 0;
  int32_t encoding_ = FILE_ENCODING_ANSI;
  bool writing_ = false;
  uint32_t line_ending_ = FILE_LINE_UNKNOWN;
  EngineHandle handle_ = 0;
};
