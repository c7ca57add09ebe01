// Checked reading of compiled-class records. Every length and count is checked
// against the bytes left in the stream before anything is allocated, a short
// read fails the record, and nesting is capped so that a crafted file cannot
// exhaust the stack.
#pragma once
#include <cstdint>
#include <string>

class File;
class QEN_String;

uint64_t ScriptBytesLeft(File& stream);
bool ScriptReadBytes(File& stream, void* out, uint32_t n);
bool ScriptReadByte(File& stream, uint8_t& out);
bool ScriptReadShort(File& stream, uint16_t& out);
bool ScriptReadInt(File& stream, int32_t& out);
bool ScriptReadLong(File& stream, int64_t& out);
bool ScriptReadFloat(File& stream, float& out);
bool ScriptReadDouble(File& stream, double& out);
// A 32-bit length, the characters and a NUL when the length is not 0; an empty
// text leaves out as it was.
bool ScriptReadSizedString(File& stream, QEN_String& out);
// The same record read into a buffer kept from call to call (up to its first
// NUL, as the string form reads it); empty for a zero length.
bool ScriptReadSizedText(File& stream, std::string& out);
// A 32-bit count of records that take at least min_record_bytes each.
bool ScriptReadCount(File& stream, uint32_t& out, uint32_t min_record_bytes);

// Counts the nesting of records being read on this thread.
class ScriptRecordDepth {
 public:
  static constexpr int kMaxDepth = 2048;
  ScriptRecordDepth();
  ~ScriptRecordDepth();
  ScriptRecordDepth(const ScriptRecordDepth&) = delete;
  ScriptRecordDepth& operator=(const ScriptRecordDepth&) = delete;
  // False once the nesting is deeper than kMaxDepth.
  bool Ok() const { return ok_; }

 private:
  bool ok_;
};

// The log line of a record that cannot be read.
void ScriptLogBadRecord(const char* what);
