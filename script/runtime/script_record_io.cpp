#include "script/runtime/script_record_io.h"

#include <cstring>

#include "foundation/files/file.h"
#include "foundation/core/log.h"
#include "foundation/core/qen_string.h"

namespace {
thread_local int t_depth = 0;

// Spelled out per width: the compiler turns each into one load, where a loop
// over a byte count stays a loop.
uint16_t LittleEndian16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | b[1] << 8); }
uint32_t LittleEndian32(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}
uint64_t LittleEndian64(const uint8_t* b) {
  return uint64_t{LittleEndian32(b)} | uint64_t{LittleEndian32(b + 4)} << 32;
}
}  // namespace

uint64_t ScriptBytesLeft(File& stream) {
  int64_t size = stream.GetSize();
  int64_t position = stream.Tell();
  return size > position ? static_cast<uint64_t>(size - position) : 0;
}

bool ScriptReadBytes(File& stream, void* out, uint32_t n) {
  if (n == 0) return true;
  if (ScriptBytesLeft(stream) < n) return false;
  return stream.Read(out, 1, n) == n;
}

bool ScriptReadByte(File& stream, uint8_t& out) { return ScriptReadBytes(stream, &out, 1); }

bool ScriptReadShort(File& stream, uint16_t& out) {
  uint8_t bytes[2];
  if (!ScriptReadBytes(stream, bytes, 2)) return false;
  out = LittleEndian16(bytes);
  return true;
}

bool ScriptReadInt(File& stream, int32_t& out) {
  uint8_t bytes[4];
  if (!ScriptReadBytes(stream, bytes, 4)) return false;
  out = static_cast<int32_t>(LittleEndian32(bytes));
  return true;
}

bool ScriptReadLong(File& stream, int64_t& out) {
  uint8_t bytes[8];
  if (!ScriptReadBytes(stream, bytes, 8)) return false;
  out = static_cast<int64_t>(LittleEndian64(bytes));
  return true;
}

bool ScriptReadFloat(File& stream, float& out) {
  int32_t bits;
  if (!ScriptReadInt(stream, bits)) return false;
  std::memcpy(&out, &bits, 4);
  return true;
}

bool ScriptReadDouble(File& stream, double& out) {
  int64_t bits;
  if (!ScriptReadLong(stream, bits)) return false;
  std::memcpy(&out, &bits, 8);
  return true;
}

// The length of a sized text record, checked against what the stream holds.
static bool ReadSizedLength(File& stream, uint32_t& n) {
  int32_t length;
  if (!ScriptReadInt(stream, length)) return false;
  n = static_cast<uint32_t>(length);
  if (length == 0) return true;
  // The characters and their NUL must be there, and the text must fit a string.
  return n < 0x7FFFFFFFu && ScriptBytesLeft(stream) >= static_cast<uint64_t>(n) + 1;
}

bool ScriptReadSizedText(File& stream, std::string& out) {
  uint32_t n;
  out.clear();
  if (!ReadSizedLength(stream, n)) return false;
  if (n == 0) return true;
  out.resize(n + 1);
  if (!ScriptReadBytes(stream, out.data(), n + 1)) {
    out.clear();
    return false;
  }
  out[n] = 0;
  out.resize(std::strlen(out.c_str()));
  return true;
}

bool ScriptReadSizedString(File& stream, QEN_String& out) {
  uint32_t n;
  if (!ReadSizedLength(stream, n)) return false;
  if (n == 0) return true;
  char* text = out.Allocate(static_cast<int>(n) + 1);
  if (!text) return false;
  if (!ScriptReadBytes(stream, text, n + 1)) {
    out.Clear();
    return false;
  }
  text[n] = 0;
  out.UpdateLength();
  return true;
}

bool ScriptReadCount(File& stream, uint32_t& out, uint32_t min_record_bytes) {
  int32_t count;
  if (!ScriptReadInt(stream, count) || count < 0) return false;
  uint64_t need = static_cast<uint64_t>(count) * (min_record_bytes ? min_record_bytes : 1);
  if (need > ScriptBytesLeft(stream)) return false;
  out = static_cast<uint32_t>(count);
  return true;
}

ScriptRecordDepth::ScriptRecordDepth() : ok_(++t_depth <= kMaxDepth) {}

ScriptRecordDepth::~ScriptRecordDepth() { --t_depth; }

void ScriptLogBadRecord(const char* what) {
  Log("Compiled class -> damaged or truncated %s record!", what);
}
