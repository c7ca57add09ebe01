// Script file forms, told apart by their first 32-bit word: packed source
// (".cbb" block), token cache (".pic"), compiled class (".obj") or source
// text. Also the token cache itself: written after a compile, read back to
// replay the tokens without scanning the text again.
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "foundation/codecs/cbb.h"
#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "script/compiler/script_parser_internal.h"
#include "script/compiler/script_compiler.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object.h"

namespace script_parser {

// Bytes taken as they are (a 0 byte included) into an 8-bit text.
bool SetTextBytes(QEN_String& text, const char* bytes, uint32_t length) {
  char* buffer = text.Allocate(static_cast<int>(length) + 1);
  if (!buffer) return false;
  if (length) std::memcpy(buffer, bytes, length);
  buffer[length] = 0;
  text.SetLength(static_cast<int>(length));
  return true;
}

// The same, keeping the text's buffer where it is large enough (a replayed
// token reuses the current token's text).
void SetTokenTextBytes(QEN_String& text, const char* bytes, uint32_t length) {
  if (text.IsWide() || !text.GetText() || text.GetCapacity() <= static_cast<int>(length)) {
    SetTextBytes(text, bytes, length);
    return;
  }
  if (length) std::memcpy(text.GetText(), bytes, length);
  text.GetText()[length] = 0;
  text.SetLength(static_cast<int>(length));
}

}  // namespace script_parser

namespace {

constexpr uint32_t kTokenCacheMagic = 0xaa00aa00u;
// Caps what a script file may make us allocate.
constexpr int64_t kMaxSourceSize = int64_t{1} << 30;
constexpr uint32_t kMaxUnpackedSize = 64u << 20;
constexpr uint32_t kMaxTokenText = 16u << 20;
// The smallest record: a kind and an empty sized text.
constexpr uint32_t kMinRecordSize = 2 + 4;
// Bytes after a cache's payload, so that a short text is copied in one go.
constexpr size_t kTokenTextPadding = 16;

bool HasIntegerPayload(uint32_t kind) { return kind >= 3 && kind <= 10; }
bool HasRealPayload(uint32_t kind) { return kind == 11 || kind == 12; }

// A little-endian value of the type's size; one load where the host is
// little-endian too.
template <typename T>
T ReadLittle(const uint8_t* p) {
  T value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, p, sizeof(T));
  } else {
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T{p[i]} << (8 * i));
  }
  return value;
}

// The rest of the stream in a buffer; false when it is larger than the cap.
bool ReadRest(File* stream, std::vector<uint8_t>& out, int64_t cap) {
  int64_t size = stream->GetSize() - stream->Tell();
  if (size < 0 || size > cap) return false;
  out.resize(static_cast<size_t>(size));
  uint32_t read = size ? stream->ReadBytes(out.data(), static_cast<uint32_t>(size)) : 0;
  out.resize(read);
  return true;
}

// The unpacked length of a headed .cbb block; false when it is out of bounds.
bool UnpackedLength(const std::vector<uint8_t>& block, uint32_t* length) {
  if (block.size() < kCbbHeaderSize) return false;
  *length = ReadLittle<uint32_t>(block.data() + 4);
  return *length <= kMaxUnpackedSize;
}

// Unpacks a headed .cbb block of the given unpacked length into out; false
// when the stream is damaged.
bool UnpackInto(const std::vector<uint8_t>& block, uint8_t* out, uint32_t length) {
  if (length == 0) return true;
  return CbbDepack(out, length, block.data(), static_cast<uint32_t>(block.size()), true) == length;
}

// Unpacks a headed .cbb block; false when its length is out of bounds or
// the stream is damaged.
bool Unpack(const std::vector<uint8_t>& block, std::vector<uint8_t>& out) {
  uint32_t length = 0;
  if (!UnpackedLength(block, &length)) return false;
  out.resize(length);
  return UnpackInto(block, out.data(), length);
}

// One record of a payload starting at base, read at `at` (moved past it) into
// a new token; text_at gets where its sized text starts, 0 for none. False
// when the record runs past the end or its text is too long.
bool ReadRecord(const uint8_t* base, const uint8_t*& at, const uint8_t* end, ScriptToken& token, uint32_t& text_at) {
  text_at = 0;
  if (end - at < 2) return false;
  auto kind = ReadLittle<uint16_t>(at);
  at += 2;
  token.kind = static_cast<int32_t>(kind);
  if (HasIntegerPayload(kind) || HasRealPayload(kind)) {
    if (end - at < 8) return false;
    uint64_t bits = ReadLittle<uint64_t>(at);
    at += 8;
    if (HasIntegerPayload(kind)) {
      token.int_value = static_cast<int64_t>(bits);
    } else {
      std::memcpy(&token.real_value, &bits, sizeof(double));
    }
    return true;
  }
  if (end - at < 4) return false;
  auto length = ReadLittle<uint32_t>(at);
  const uint8_t* sized = at;
  at += 4;
  if (length == 0) return true;
  if (length > kMaxTokenText || static_cast<size_t>(end - at) < size_t{length} + 1) return false;
  text_at = static_cast<uint32_t>(sized - base);
  at += size_t{length} + 1;
  return true;
}

// Records read from a cache are made in one uninitialised block, each one
// as it is read, so the block is written in one pass.
ScriptToken* NewRecords(uint32_t count) {
  return static_cast<ScriptToken*>(::operator new (size_t{count} * sizeof(ScriptToken), std::nothrow));
}

// Ends the first count records of a block and frees it. A record whose text
// holds no buffer has nothing for its destructor to free: it is skipped.
void DeleteRecords(ScriptToken* records, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (records[i].text.GetText()) records[i].~ScriptToken();
  ::operator delete(records);
}

// Whether a record lies in a block of count records (no pointer is formed
// outside the block).
bool InRecords(const ScriptToken* record, const ScriptToken* records, uint32_t count) {
  auto offset = reinterpret_cast<uintptr_t>(record) - reinterpret_cast<uintptr_t>(records);
  return offset < uintptr_t{count} * sizeof(ScriptToken);
}

void PutValue(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A compiled class is thousands of small records: read from a copy of the rest
// of the file in memory, each record skips the disk stream's cache, size and
// position calls. The stream is left where reading it directly would leave it.
bool LoadClassRecords(File& stream, QEN_ScriptObject& script_class) {
  int64_t start = stream.Tell();
  std::vector<uint8_t> bytes;
  if (!ReadRest(&stream, bytes, kMaxSourceSize) || bytes.empty()) return script_class.Load(stream);
  File memory;
  if (!memory.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), FILE_ENCODING_ANSI, false)) {
    stream.SeekTo(start);
    return script_class.Load(stream);
  }
  bool loaded = script_class.Load(memory);
  int64_t end = start + memory.Tell();
  if (stream.Tell() != end) stream.SeekTo(end);
  return loaded;
}

}  // namespace

// Plain or packed text; false for the other forms, a damaged packed text or
// a file past the cap. The stream is read from its position.
bool ScriptCompiler::ReadTextForm(File* stream, QEN_String& text, uint32_t* magic) {
  int64_t start = stream->Tell();
  uint32_t word = static_cast<uint32_t>(stream->ReadInt());
  stream->SeekTo(start);
  if (stream->GetSize() - start < 4) word = 0;
  if (magic) *magic = word;
  if (word == kTokenCacheMagic || word == kScriptClassFileMagic) return false;
  std::vector<uint8_t> bytes;
  if (!ReadRest(stream, bytes, kMaxSourceSize)) {
    Log("Script source too large: %s", state_.lexer.file_name.CStr());
    return false;
  }
  if (word == kCbbMagic) {
    std::vector<uint8_t> unpacked;
    if (!Unpack(bytes, unpacked)) {
      Log("Packed script source damaged: %s", state_.lexer.file_name.CStr());
      return false;
    }
    bytes.swap(unpacked);
  }
  script_parser::SetTextBytes(text, reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return true;
}

bool ScriptCompiler::LoadSource(File* stream, QEN_String& text) {
  if (!stream) return false;
  int64_t start = stream->Tell();
  uint32_t word = stream->GetSize() - start >= 4 ? static_cast<uint32_t>(stream->ReadInt()) : 0;
  stream->SeekTo(start);
  state_.lexer.replay = 0;
  state_.lexer.packed = 0;
  if (word == kTokenCacheMagic) {
    state_.lexer.replay = 1;
    return ReadTokenCache(stream);
  }
  if (word == kScriptClassFileMagic) {
    stream->ReadInt();
    auto* script_class = new (std::nothrow) QEN_ScriptObject(&program);
    if (!script_class) return false;
    state_.lexer.class_loaded = 1;
    state_.lexer.current_class = script_class;
    script_class->SetResourceName(state_.lexer.file_name);
    if (LoadClassRecords(*stream, *script_class)) return true;
    // Nothing of a class that failed to load was filed: it goes at once.
    delete script_class;
    state_.lexer.current_class = nullptr;
    state_.lexer.class_loaded = 0;
    return false;
  }
  QEN_String read;
  if (!ReadTextForm(stream, read, nullptr)) return false;
  if (word == kCbbMagic) {
    state_.lexer.packed = 1;
  } else if (read.IsEmpty()) {
    return false;  // the text is left as it was
  }
  text = read;
  return true;
}

// The form flags belong to the compile that loaded the file; a later compile
// of a text must not replay an old token list.
void ScriptCompiler::EndLoadedForms() {
  state_.lexer.replay = 0;
  state_.lexer.packed = 0;
}

void ScriptCompiler::AttachTokenCache(QEN_Array* cache) {
  FreeTokenCache();
  state_.lexer.token_cache = cache;
}

void ScriptCompiler::ClearTokenCache() {
  if (state_.lexer.token_cache) FreeTokenRecords(state_.lexer.token_cache);
}

// Searched from the newest block: the list being replayed is nearly always
// the one read last.
const ScriptTokenBlock* ScriptCompiler::FindTokenBlock(const QEN_Array* list) const {
  for (auto block = state_.token_blocks.rbegin(); block != state_.token_blocks.rend(); ++block)
    if (block->list == list) return &*block;
  return nullptr;
}

void ScriptCompiler::FreeTokenRecords(QEN_Array* list) {
  if (!list) return;
  const ScriptTokenBlock* block = FindTokenBlock(list);
  for (uint32_t i = 0; i < list->GetCount(); ++i) {
    auto* record = static_cast<ScriptToken*>(list->Get(static_cast<int32_t>(i)));
    if (!block || !InRecords(record, block->records, block->count)) delete record;
  }
  list->Clear();
  if (block) {
    DeleteRecords(block->records, block->count);
    state_.token_blocks.erase(state_.token_blocks.begin() + (block - state_.token_blocks.data()));
  }
}

bool ScriptCompiler::ReadTokenCache(File* stream) {
  QEN_Array* list = state_.lexer.token_cache;
  if (!list || !stream) return false;
  FreeTokenRecords(list);
  if (static_cast<uint32_t>(stream->ReadInt()) != kTokenCacheMagic) return false;
  std::vector<uint8_t> block;
  uint32_t size = 0;
  bool read = ReadRest(stream, block, kMaxSourceSize) && UnpackedLength(block, &size);
  // Padded: a short replayed text is copied in one move of the padding's
  // size (see ReplayedTokenText), so a read past the last text stays inside
  // the block.
  std::unique_ptr<uint8_t[]> payload(read ? new (std::nothrow) uint8_t[size_t{size} + kTokenTextPadding] : nullptr);
  if (!payload || !UnpackInto(block, payload.get(), size) || size < 4) {
    Log("Token cache damaged: %s", state_.lexer.file_name.CStr());
    return false;
  }
  block = std::vector<uint8_t>();
  std::memset(payload.get() + size, 0, kTokenTextPadding);
  const uint8_t* at = payload.get() + 4;
  const uint8_t* end = payload.get() + size;
  auto count = ReadLittle<uint32_t>(payload.get());
  if (count > static_cast<size_t>(end - at) / kMinRecordSize) {
    Log("Token cache damaged: %s", state_.lexer.file_name.CStr());
    return false;
  }
  // One block holds every record; the list points into it.
  ScriptToken* records = count ? NewRecords(count) : nullptr;
  std::unique_ptr<uint32_t[]> text_at(count ? new (std::nothrow) uint32_t[count] : nullptr);
  if (count && (!records || !text_at)) {
    ::operator delete(records);
    return false;
  }
  if (list->GetCapacity() < count) list->Reset(count);
  for (uint32_t i = 0; i < count; ++i) {
    ScriptToken* token = new (&records[i]) ScriptToken;
    if (!ReadRecord(payload.get(), at, end, *token, text_at[i]) || list->Push(token) < 0) {
      list->Clear();
      DeleteRecords(records, i + 1);
      Log("Token cache damaged: %s", state_.lexer.file_name.CStr());
      return false;
    }
  }
  if (records) state_.token_blocks.push_back(ScriptTokenBlock{list, records, count, std::move(payload), std::move(text_at)});
  return true;
}

// The replayed text of a record read from a cache file into the given text;
// false when the record's text is its own.
bool ScriptCompiler::ReplayedTokenText(const ScriptToken& record, QEN_String& text) const {
  const ScriptTokenBlock* block = FindTokenBlock(state_.lexer.token_cache);
  if (!block || !InRecords(&record, block->records, block->count)) return false;
  uint32_t at = block->text_at[static_cast<size_t>(&record - block->records)];
  if (at == 0) return false;
  const uint8_t* p = block->payload.get() + at;
  auto length = ReadLittle<uint32_t>(p);
  constexpr int kMove = static_cast<int>(kTokenTextPadding);
  bool short_narrow = length < kTokenTextPadding && !text.IsWide();
  if (short_narrow && text.GetCapacity() < kMove) text.Reserve(kMove);
  char* to = text.GetText();
  if (short_narrow && to && text.GetCapacity() >= kMove) {
    // A short text is copied in one move of the padding's size: the bytes
    // after it are the payload's own or its padding, and the terminator
    // follows them.
    std::memcpy(to, p + 4, kTokenTextPadding);
    to[length] = 0;
    text.SetLength(static_cast<int>(length));
    return true;
  }
  script_parser::SetTokenTextBytes(text, reinterpret_cast<const char*>(p + 4), length);
  return true;
}

bool ScriptCompiler::WriteTokenCache(File* stream) {
  QEN_Array* list = state_.lexer.token_cache;
  if (!list || !stream) return false;
  std::vector<uint8_t> payload;
  payload.reserve(size_t{256} * (list->GetCount() + 1) < (size_t{1} << 24) ? 256 * (list->GetCount() + 1)
                                                                             : size_t{1} << 24);
  uint32_t count = list->GetCount();
  PutValue(payload, count, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const auto* token = static_cast<const ScriptToken*>(list->Get(static_cast<int32_t>(i)));
    auto kind = static_cast<uint32_t>(token->kind);
    PutValue(payload, kind & 0xffff, 2);
    if (HasIntegerPayload(kind)) {
      PutValue(payload, static_cast<uint64_t>(token->int_value), 8);
    } else if (HasRealPayload(kind)) {
      uint64_t bits;
      std::memcpy(&bits, &token->real_value, sizeof(bits));
      PutValue(payload, bits, 8);
    } else {
      // Token texts are 8-bit: a wide text keeps the low byte of each unit.
      QEN_String text;
      if (!ReplayedTokenText(*token, text)) text = token->text;
      if (text.IsWide()) text.ToNarrow();
      auto length = static_cast<uint32_t>(text.GetLength());
      PutValue(payload, length, 4);
      if (length) {
        payload.insert(payload.end(), text.CStr(), text.CStr() + length);
        payload.push_back(0);
      }
    }
  }
  if (payload.size() > 0xffffffffu - kCbbHeaderSize) return false;
  auto size = static_cast<uint32_t>(payload.size());
  std::vector<uint8_t> packed(size);
  int written = CbbPackBuffer(payload.data(), size, packed.data(), size);
  if (written <= 0) return false;  // would not pack smaller
  const uint8_t magic[4] = {0x00, 0xaa, 0x00, 0xaa};
  if (stream->WriteBytes(magic, 4) != 4) return false;
  return stream->WriteBytes(packed.data(), static_cast<uint32_t>(written)) == static_cast<uint32_t>(written);
}

bool ScriptCompiler::WriteTokenCacheFile(const QEN_String& folder, const QEN_String& name) {
  QEN_String file_name = name + QEN_String(".pic");
  File* stream = FileSystemCreate(folder.CStr(), file_name.CStr());
  if (!stream) return false;
  bool written = WriteTokenCache(stream);
  FileSystemClose(stream);
  // A cache that could not be written leaves no empty or partial file behind.
  if (!written) FileSystemDeleteFile((folder + file_name).CStr());
  return written;
}
