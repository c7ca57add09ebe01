// The stream object: text, typed values and strings over the bytes of its
// source. Every length taken from the data is checked against the bytes that
// are left and against the caller's room before it is used.
#include "foundation/files/file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/core/memory.h"
#include "foundation/core/qen_string.h"
#include "foundation/files/file_disk_source.h"
#include "foundation/files/file_memory_source.h"
#include "platform/fs.h"

namespace {

uint32_t ClampCount(uint64_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n); }

template <typename Unit>
int StripBreaks(Unit* text, int n) {
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
  text[n] = 0;
  return n;
}

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// Bytes of the UTF-8 sequence a lead byte starts (1 for anything else).
int SequenceLength(uint8_t lead) {
  if (lead >= 0xFC && lead <= 0xFD) return 6;
  if (lead >= 0xF8 && lead < 0xFC) return 5;
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  return 1;
}

// Start of a UTF-8 sequence that the last bytes of text begin but do not finish;
// n when the text ends on a whole character.
int IncompleteTail(const char* text, int n) {
  int lead = n - 1;
  while (lead >= 0 && n - lead < 6 && (static_cast<uint8_t>(text[lead]) & 0xC0) == 0x80) --lead;
  if (lead < 0) return n;
  int needed = SequenceLength(static_cast<uint8_t>(text[lead]));
  return (needed > 1 && lead + needed > n) ? lead : n;
}

void StoreLE(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t LoadLE(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

}  // namespace

File::File() { handle_ = HandleRegister(this, kTypeMask); }

File::File(const char* path, const char* mode) : File() { Open(path, mode, false, FILE_ENCODING_ANSI); }

File::File(const QEN_String& path, const char* mode) : File() {
  Open(path.CStr(), mode, false, FILE_ENCODING_ANSI);
}

File::~File() {
  Close();
  HandleUnregister(handle_);
}

// ---------------------------------------------------------------------------
// Opening and closing

int File::Open(const char* path, const char* mode, bool cache, int encoding) {
  if (!path || !*path || !mode) return 0;
  FILE* stream = plat::OpenFile(path, mode);
  if (!stream) return 0;
  bool writing = std::strchr(mode, 'w') || std::strchr(mode, '+');
  std::unique_ptr<FileSource> source(new (std::nothrow) FileDiskSource(stream, writing));
  if (!source) {
    std::fclose(stream);
    return 0;
  }
  if (cache && !writing && !source->CreateCache()) Log("File::Open -> cache can't be created");
  // A File that was open keeps no dangling stream or block.
  OpenSource(std::move(source), encoding);
  return -1;
}

bool File::CreateCache() { return source_ && source_->CreateCache(); }

bool File::OpenSource(std::unique_ptr<FileSource> source, int encoding) {
  Close();
  if (!source) return false;
  source_ = std::move(source);
  writing_ = source_->IsWriting();
  line_ending_ = FILE_LINE_UNKNOWN;
  SetEncoding(encoding);
  return true;
}

bool File::OpenMemory(void* block, uint32_t size, int encoding, bool writing) {
  if (size == 0) return false;
  Close();
  FileMemorySource* source = FileMemorySource::Create(block, size, writing);
  if (!source) return false;
  bool owned = source->OwnsBlock();
  OpenSource(std::unique_ptr<FileSource>(source), encoding);
  if (owned) flags_ |= kFlagOwnsBlock;
  return true;
}

void File::SetEncoding(int encoding) {
  encoding_ = encoding;
  if (encoding != FILE_ENCODING_UTF16 && encoding != FILE_ENCODING_UTF16_BE) return;
  if (writing_) {
    if (GetMode() == FILE_MODE_PACK_ENTRY) return;
    if (encoding == FILE_ENCODING_UTF16) {
      static const uint8_t kMark[2] = {0xFF, 0xFE};
      WriteBytes(kMark, 2);
    } else {
      WriteShort(static_cast<int16_t>(0xFFFE));
    }
    return;
  }
  uint8_t skipped[2];
  ReadBytes(skipped, 2);
}

void File::CopyFrom(const File& other) {
  if (&other == this) return;
  Close();
  flags_ = other.flags_ | kFlagShallow;
  if (other.source_) source_.reset(other.source_->ShallowCopy());
  key_ = other.key_;
  encoding_ = other.encoding_;
  writing_ = other.writing_;
  line_ending_ = other.line_ending_;
}

int File::Close() {
  bool shallow = flags_ & kFlagShallow;
  // The source releases its handle, unless it is a shallow copy's.
  source_.reset();
  flags_ = 0;
  return shallow ? 0 : 1;
}

int File::GetFileNo() const { return source_ ? source_->GetFileNo() : -1; }

int File::Flush() { return source_ ? source_->Flush() : 0; }

// ---------------------------------------------------------------------------
// Reading

uint32_t File::Read(void* buffer, uint32_t size, uint32_t count) {
  uint32_t n = ClampCount(static_cast<uint64_t>(size) * count);
  if (!buffer || n == 0 || !source_) return 0;
  uint32_t got = source_->Read(static_cast<uint8_t*>(buffer), n, key_);
  // A disk file counts whole items, the other sources bytes.
  return GetMode() == FILE_MODE_DISK ? got / size : got;
}

uint32_t File::ReadRaw(void* buffer, uint32_t n) {
  // Item size 1: every mode then counts bytes.
  return Read(buffer, 1, n);
}

uint8_t File::ReadByte() {
  uint8_t b = 0;
  return ReadRaw(&b, 1) == 1 ? b : 0;
}

int16_t File::ReadShort() {
  uint8_t b[2];
  return ReadRaw(b, 2) == 2 ? static_cast<int16_t>(LoadLE(b, 2)) : 0;
}

int32_t File::ReadInt() {
  uint8_t b[4];
  return ReadRaw(b, 4) == 4 ? static_cast<int32_t>(LoadLE(b, 4)) : 0;
}

int64_t File::ReadLong() {
  uint8_t b[8];
  return ReadRaw(b, 8) == 8 ? static_cast<int64_t>(LoadLE(b, 8)) : 0;
}

float File::ReadFloat() {
  uint32_t bits = static_cast<uint32_t>(ReadInt());
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

double File::ReadDouble() {
  uint64_t bits = static_cast<uint64_t>(ReadLong());
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

int64_t File::BytesLeft() {
  int64_t left = GetSize() - Tell();
  return left > 0 ? left : 0;
}

uint32_t File::ReadCString(char* buffer, uint32_t capacity) {
  uint32_t stored = 0;
  uint8_t b;
  // The whole string is consumed so the next field starts after its NUL; only
  // what fits is kept.
  while (ReadRaw(&b, 1) == 1 && b != 0)
    if (buffer && stored + 1 < capacity) buffer[stored++] = static_cast<char>(b);
  if (buffer && capacity) buffer[stored] = 0;
  return stored;
}

uint32_t File::ReadSizedCString(char* buffer, uint32_t capacity) {
  if (buffer && capacity) buffer[0] = 0;
  uint32_t n = static_cast<uint32_t>(ReadInt());
  if (n == 0) return 0;
  uint64_t total = std::min<uint64_t>(static_cast<uint64_t>(n) + 1, BytesLeft());
  uint32_t keep = buffer ? static_cast<uint32_t>(std::min<uint64_t>(total, capacity)) : 0;
  uint32_t got = keep ? ReadRaw(buffer, keep) : 0;
  if (buffer && capacity) buffer[std::min(got, capacity - 1)] = 0;
  if (total > got) Seek(static_cast<int64_t>(total - got), 1);
  return got;
}

uint32_t File::ReadString(QEN_String& out) {
  int64_t start = Tell();
  uint32_t count = 0;
  bool terminated = false;
  uint8_t b;
  while (ReadRaw(&b, 1) == 1) {
    if (b == 0) {
      terminated = true;
      break;
    }
    ++count;
  }
  SeekTo(start);
  char* text = out.Allocate(static_cast<int>(std::min<uint32_t>(count + 1, INT32_MAX)));
  if (!text) {
    Seek(count + (terminated ? 1 : 0), 1);
    return 0;
  }
  uint32_t got = ReadRaw(text, count + (terminated ? 1 : 0));
  text[std::min(got, count)] = 0;
  out.SetLength(static_cast<int>(std::min(got, count)));
  return got;
}

uint32_t File::ReadSizedString(QEN_String& out) {
  uint8_t size[4];
  uint32_t got = ReadRaw(size, 4);
  uint32_t n = got == 4 ? static_cast<uint32_t>(LoadLE(size, 4)) : 0;
  if (n == 0) return got;
  // A damaged length can claim more than the data holds.
  uint64_t chars = std::min<uint64_t>(n, BytesLeft());
  chars = std::min<uint64_t>(chars, INT32_MAX - 1);
  char* text = out.Allocate(static_cast<int>(chars) + 1);
  if (!text) return 0;
  uint32_t read = ReadRaw(text, static_cast<uint32_t>(chars));
  text[read] = 0;
  out.SetLength(static_cast<int>(read));
  uint8_t nul;
  if (read == n) read += ReadRaw(&nul, 1);
  return read;
}

int64_t File::Tell() { return source_ ? source_->Tell() : 0; }

int File::SeekTo(int64_t offset) { return source_ ? source_->SeekTo(offset) : -1; }

int File::Seek(int64_t offset, int origin) { return source_ ? source_->Seek(offset, origin) : -1; }

int64_t File::GetSize() { return source_ ? source_->GetSize() : 0; }

bool File::IsEOF() { return source_ ? source_->IsEOF() : true; }

// ---------------------------------------------------------------------------
// Pushing back

void File::PushBackByte(uint8_t byte) {
  if (source_) source_->PushBack(byte, key_);
}

void File::PushBack(char16_t unit) {
  // The second byte goes back first, so the next read delivers them in order.
  PushBackByte(static_cast<uint8_t>(unit >> 8));
  PushBackByte(static_cast<uint8_t>(unit & 0xFF));
}

// ---------------------------------------------------------------------------
// Writing

uint32_t File::WriteBytes(const void* buffer, uint32_t n) {
  if (!buffer || n == 0 || !source_) return 0;
  return source_->Write(buffer, 1, n);
}

uint32_t File::Write(const void* buffer, uint32_t size, uint32_t count) {
  return (source_ && buffer) ? source_->Write(buffer, size, count) : 0;
}

namespace {

template <typename T>
uint64_t BitsOf(T value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof(T));
  return bits;
}

}  // namespace

// One item on disk, the byte count in memory.
uint32_t File::WriteValue(uint64_t bits, int bytes) {
  uint8_t le[8];
  StoreLE(le, bits, bytes);
  return Write(le, static_cast<uint32_t>(bytes), 1);
}

uint32_t File::WriteByte(uint8_t value) { return WriteValue(value, 1); }
uint32_t File::WriteShort(int16_t value) { return WriteValue(BitsOf(value), 2); }
uint32_t File::WriteInt(int32_t value) { return WriteValue(BitsOf(value), 4); }
uint32_t File::WriteLong(int64_t value) { return WriteValue(BitsOf(value), 8); }
uint32_t File::WriteFloat(float value) { return WriteValue(BitsOf(value), 4); }
uint32_t File::WriteDouble(double value) { return WriteValue(BitsOf(value), 8); }

uint32_t File::WriteCString(const char* text) {
  if (!text) text = "";
  return WriteBytes(text, static_cast<uint32_t>(std::strlen(text)) + 1);
}

uint32_t File::WriteString(const QEN_String& text) {
  if (!text.IsWide()) return WriteBytes(text.CStr(), static_cast<uint32_t>(text.GetLength()) + 1);
  QEN_String narrow(text);
  narrow.ToNarrow();
  return WriteBytes(narrow.CStr(), static_cast<uint32_t>(narrow.GetLength()) + 1);
}

uint32_t File::WriteSizedCString(const char* text) {
  uint32_t n = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
  WriteInt(static_cast<int32_t>(n));
  return 4 + (n ? WriteBytes(text, n + 1) : 0);
}

uint32_t File::WriteSizedString(const QEN_String& text) {
  if (!text.IsWide()) return WriteSizedCString(text.CStr());
  QEN_String narrow(text);
  narrow.ToNarrow();
  return WriteSizedCString(narrow.CStr());
}

// Text output goes to disk files only.
int File::Printf(const char* format, ...) {
  if (GetMode() != FILE_MODE_DISK || !format) return 0;
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // The text is measured first, so any length fits.
  char* text = length >= 0 ? static_cast<char*>(MemAlloc(static_cast<size_t>(length) + 1)) : nullptr;
  if (text) {
    std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
    source_->Write(text, 1, static_cast<uint32_t>(length));
    MemFree(text);
  }
  va_end(args);
  return -1;
}

int File::Print(const char* text) {
  if (GetMode() != FILE_MODE_DISK) return 0;
  if (text) source_->Write(text, 1, static_cast<uint32_t>(std::strlen(text)));
  return -1;
}

// ---------------------------------------------------------------------------
// Text

bool File::ReadUnit(char* unit) {
  uint8_t b;
  if (ReadRaw(&b, 1) != 1) return false;
  *unit = static_cast<char>(b);
  return true;
}

bool File::ReadUnit(char16_t* unit) {
  uint8_t b[2];
  if (ReadRaw(b, 2) != 2) return false;
  *unit = static_cast<char16_t>(b[0] | (b[1] << 8));
  return true;
}

template <typename Unit>
Unit* File::ReadLineUnits(Unit* buffer, int max) {
  if (!buffer || max <= 0 || IsEOF()) return nullptr;
  if (max == 1) {
    buffer[0] = 0;
    return buffer;
  }
  int stored = 0;
  bool ended = false;
  while (!ended && stored < max - 1) {
    Unit unit;
    if (!ReadUnit(&unit)) break;
    buffer[stored++] = unit;
    if (unit == '\r' && line_ending_ != FILE_LINE_LF) {
      if (line_ending_ == FILE_LINE_CR) {
        ended = true;
        continue;
      }
      Unit next;
      if (!ReadUnit(&next)) continue;  // the data ends after the CR
      if (next == '\n') {
        // A CR LF that meets the limit keeps its LF out of the buffer.
        if (stored < max - 1) buffer[stored++] = next;
        line_ending_ = FILE_LINE_CRLF;
        ended = true;
      } else {
        PushBack(next);
        if (line_ending_ == FILE_LINE_UNKNOWN) {
          line_ending_ = FILE_LINE_CR;
          ended = true;
        }
      }
    } else if (unit == '\n' && (line_ending_ == FILE_LINE_UNKNOWN || line_ending_ == FILE_LINE_LF)) {
      line_ending_ = FILE_LINE_LF;
      ended = true;
    }
  }
  buffer[stored] = 0;
  return stored ? buffer : nullptr;
}

char* File::ReadLine(char* buffer, int max) { return ReadLineUnits(buffer, max); }

char16_t* File::ReadLineWide(char16_t* buffer, int max) { return ReadLineUnits(buffer, max); }

namespace {

// A line may be cut by the limit in the middle of a UTF-8 sequence; those bytes
// are given back so that the next line starts with the whole character.
int KeepWholeCharacters(File& file, char* line, int n, int max) {
  if (n != max - 1 || n == 0 || IsBreak(line[n - 1])) return n;
  int whole = IncompleteTail(line, n);
  if (whole == 0 || whole == n) return n;
  file.Seek(whole - n, 1);
  line[whole] = 0;
  return whole;
}

}  // namespace

int File::ReadTextBuffer(char* buffer, int max, bool strip) {
  if (!buffer || max <= 0) return 0;
  if (encoding_ == FILE_ENCODING_UTF16 || encoding_ == FILE_ENCODING_UTF16_BE) {
    // The caller's buffer holds max bytes, that is max / 2 units.
    int units = max / 2;
    buffer[0] = 0;
    if (units < 1) return 0;
    std::vector<char16_t> line(static_cast<size_t>(units));
    if (!ReadLineWide(line.data(), units)) return 0;
    int n = WideTextLength(line.data());
    if (strip) n = StripBreaks(line.data(), n);
    std::memcpy(buffer, line.data(), static_cast<size_t>(n + 1) * 2);
    return n * 2;
  }
  if (!ReadLine(buffer, max)) return 0;
  int n = static_cast<int>(std::strlen(buffer));
  if (encoding_ == FILE_ENCODING_UTF8) n = KeepWholeCharacters(*this, buffer, n, max);
  if (strip) n = StripBreaks(buffer, n);
  if (encoding_ != FILE_ENCODING_UTF8) return n;
  // The file holds UTF-8: decode it once into 8-bit characters; a character
  // beyond 8 bits has no 8-bit form and becomes '?'.
  QEN_String decoded;
  decoded.FromUTF8(buffer, n);
  int length = decoded.GetLength();
  for (int i = 0; i < length; ++i) {
    char16_t unit = decoded.IsWide() ? decoded.GetWideText()[i] : static_cast<uint8_t>(decoded[i]);
    buffer[i] = unit <= 0xFF ? static_cast<char>(unit) : '?';
  }
  buffer[length] = 0;
  return length;
}

int File::ReadText(QEN_String& out, int max, bool strip) {
  if (max <= 0) {
    out.Clear();
    return 0;
  }
  max = std::min(max, INT32_MAX - 2);
  if (encoding_ == FILE_ENCODING_UTF16 || encoding_ == FILE_ENCODING_UTF16_BE) {
    char16_t* line = out.AllocateWide(max + 2);
    if (!line || !ReadLineWide(line, max)) {
      out.Clear();
      return 0;
    }
    int n = WideTextLength(line);
    if (strip) n = StripBreaks(line, n);
    out.SetLength(n);
    out.UpdateLength();
    return n * 2;
  }
  char* line = out.Allocate(max + 2);
  if (!line || !ReadLine(line, max)) {
    out.Clear();
    return 0;
  }
  int n = static_cast<int>(std::strlen(line));
  if (encoding_ == FILE_ENCODING_UTF8) n = KeepWholeCharacters(*this, line, n, max);
  if (strip) n = StripBreaks(line, n);
  out.SetLength(n);
  out.UpdateLength();
  if (encoding_ != FILE_ENCODING_UTF8) return n;
  // Decoded once; the text stays 8-bit unless a character needs 16 bits.
  QEN_String decoded;
  decoded.FromUTF8(out.CStr(), out.GetLength());
  if (decoded.IsSingleByte()) decoded.ToNarrow();
  out = decoded;
  return decoded.IsWide() ? decoded.GetLength() * 2 : decoded.GetLength();
}

uint32_t File::WriteText(const QEN_String& text) {
  uint32_t written = 0;
  bool wide_file = encoding_ == FILE_ENCODING_UTF16 || encoding_ == FILE_ENCODING_UTF16_BE;
  if (wide_file) {
    QEN_String units(text);
    units.ToWide();
    std::vector<uint8_t> bytes(static_cast<size_t>(units.GetLength()) * 2);
    for (int i = 0; i < units.GetLength(); ++i) StoreLE(&bytes[static_cast<size_t>(i) * 2], units.GetWideText()[i], 2);
    written += WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  } else if (encoding_ == FILE_ENCODING_UTF8) {
    QEN_String encoded = text.ToUTF8();
    written += WriteBytes(encoded.CStr(), static_cast<uint32_t>(encoded.GetLength()));
  } else {
    QEN_String narrow(text);
    narrow.ToNarrow();
    written += WriteBytes(narrow.CStr(), static_cast<uint32_t>(narrow.GetLength()));
  }
  uint8_t brk = line_ending_ == FILE_LINE_CR ? '\r' : '\n';
  uint8_t unit[2] = {brk, 0};
  written += WriteBytes(unit, wide_file ? 2 : 1);
  return written;
}
