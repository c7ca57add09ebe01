// Script file forms, told apart by their first 32-bit word: packed source
// (".cbb" block), token cache (".pic"), compiled class (".obj") or source
// text. Also the token cache itself: written after a compile, read back to
// replay the tokens without scanning the text again.
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "foundation/codecs/cbb.h"
#include "foundation/files/file.h"
#include "foundation/files/file_system.h"
#include "foundation/core/log.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_object.h"
#include "script/compiler/script_parser_internal.h"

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

bool HasIntegerPayload(uint32_t kind) { return kind >= 3 && kind <= 10; }
bool HasRealPayload(uint32_t kind) { return kind == 11 || kind == 12; }

uint32_t ReadWordAt(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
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

// Unpacks a headed .cbb block; false when its length is out of bounds or
// the stream is damaged.
bool Unpack(const std::vector<uint8_t>& block, std::vector<uint8_t>& out) {
  if (block.size() < kCbbHeaderSize) return false;
  uint32_t length = ReadWordAt(block.data() + 4);
  if (length > kMaxUnpackedSize) return false;
  out.resize(length);
  if (length == 0) return true;
  uint32_t unpacked = CbbDepack(out.data(), length, block.data(), static_cast<uint32_t>(block.size()), true);
  return unpacked == length;
}

class PayloadReader {
 public:
  PayloadReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Has(size_t n) const { return size_ - at_ >= n; }
  size_t Left() const { return size_ - at_; }
  uint64_t Read(int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t{data_[at_ + i]} << (8 * i);
    at_ += static_cast<size_t>(bytes);
    return value;
  }
  size_t Offset() const { return at_; }
  const char* Take(size_t n) {
    const char* p = reinterpret_cast<const char*>(data_ + at_);
    at_ += n;
    return p;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

void PutValue(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}


}  // namespace

// Plain or packed text; false for the other forms, a damaged packed text or
// a file past the cap. The stream is read from its position.
bool QEN_Script::ReadTextForm(File* stream, QEN_String& text, uint32_t* magic) {
  int64_t start = stream->Tell();
  uint32_t word = static_cast<uint32_t>(stream->ReadInt());
  stream->SeekTo(start);
  if (stream->GetSize() - start < 4) word = 0;
  if (magic) *magic = word;
  if (word == kTokenCacheMagic || word == kScriptClassFileMagic) return false;
  std::vector<uint8_t> bytes;
  if (!ReadRest(stream, bytes, kMaxSourceSize)) {
    Log("Script source too large: %s", lexer_.file_name.CStr());
    return false;
  }
  if (word == kCbbMagic) {
    std::vector<uint8_t> unpacked;
    if (!Unpack(bytes, unpacked)) {
      Log("Packed script source damaged: %s", lexer_.file_name.CStr());
      return false;
    }
    bytes.swap(unpacked);
  }
  script_parser::SetTextBytes(text, reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return true;
}

bool QEN_Script::LoadSource(File* stream, QEN_String& text) {
  if (!stream) return false;
  int64_t start = stream->Tell();
  uint32_t word = stream->GetSize() - start >= 4 ? static_cast<uint32_t>(stream->ReadInt()) : 0;
  stream->SeekTo(start);
  lexer_.replay = 0;
  lexer_.packed = 0;
  if (word == kTokenCacheMagic) {
    lexer_.replay = 1;
    return ReadTokenCache(stream);
  }
  if (word == kScriptClassFileMagic) {
    stream->ReadInt();
    auto* script_class = new (std::nothrow) QEN_ScriptObject(this);
    if (!script_class) return false;
    lexer_.class_loaded = 1;
    lexer_.current_class = script_class;
    script_class->SetResourceName(lexer_.file_name);
    if (script_class->Load(*stream)) return true;
    // Nothing of a class that failed to load was filed: it goes at once.
    delete script_class;
    lexer_.current_class = nullptr;
    lexer_.class_loaded = 0;
    return false;
  }
  QEN_String read;
  if (!ReadTextForm(stream, read, nullptr)) return false;
  if (word == kCbbMagic) {
    lexer_.packed = 1;
  } else if (read.IsEmpty()) {
    return false;  // the text is left as it was
  }
  text = read;
  return true;
}

// The form flags belong to the compile that loaded the file; a later compile
// of a text must not replay an old token list.
void QEN_Script::EndLoadedForms() {
  lexer_.replay = 0;
  lexer_.packed = 0;
}

void QEN_Script::AttachTokenCache(QEN_Array* cache) {
  FreeTokenCache();
  lexer_.token_cache = cache;
}

void QEN_Script::ClearTokenCache() {
  if (lexer_.token_cache) FreeTokenRecords(lexer_.token_cache);
}

bool QEN_Script::ReadTokenCache(File* stream) {
  QEN_Array* list = lexer_.token_cache;
  if (!list || !stream) return false;
  FreeTokenRecords(list);
  if (static_cast<uint32_t>(stream->ReadInt()) != kTokenCacheMagic) return false;
  std::vector<uint8_t> block;
  std::vector<uint8_t> payload;
  if (!ReadRest(stream, block, kMaxSourceSize) || !Unpack(block, payload) || payload.size() < 4) {
    Log("Token cache damaged: %s", lexer_.file_name.CStr());
    return false;
  }
  PayloadReader reader(payload.data(), payload.size());
  auto count = static_cast<uint32_t>(reader.Read(4));
  if (count > reader.Left() / kMinRecordSize) {
    Log("Token cache damaged: %s", lexer_.file_name.CStr());
    return false;
  }
  // One block holds every record; the list points into it.
  auto* records = count ? new (std::nothrow) ScriptToken[count] : nullptr;
  if (count && !records) return false;
  std::vector<uint32_t> text_at(count);
  if (list->GetCapacity() < count) list->Reset(count);
  for (uint32_t i = 0; i < count; ++i) {
    bool ok = reader.Has(2);
    auto kind = ok ? static_cast<uint32_t>(reader.Read(2)) : 0;
    ScriptToken* token = ok ? &records[i] : nullptr;
    if (token) {
      token->kind = static_cast<int32_t>(kind);
      if (HasIntegerPayload(kind) || HasRealPayload(kind)) {
        ok = reader.Has(8);
        uint64_t bits = ok ? reader.Read(8) : 0;
        if (HasIntegerPayload(kind)) {
          token->int_value = static_cast<int64_t>(bits);
        } else {
          std::memcpy(&token->real_value, &bits, sizeof(double));
        }
      } else {
        ok = reader.Has(4);
        auto length = ok ? static_cast<uint32_t>(reader.Read(4)) : 0;
        if (length > 0) {
          ok = length <= kMaxTokenText && reader.Has(size_t{length} + 1);
          if (ok) {
            text_at[i] = static_cast<uint32_t>(reader.Offset() - 4);
            reader.Take(size_t{length} + 1);
          }
        }
      }
    }
    if (!ok || !token || list->Push(token) < 0) {
      list->Clear();
      delete[] records;
      Log("Token cache damaged: %s", lexer_.file_name.CStr());
      return false;
    }
  }
  if (records) token_blocks_.push_back(TokenBlock{list, records, count, std::move(payload), std::move(text_at)});
  return true;
}

// The replayed text of a record read from a cache file into the given text;
// false when the record's text is its own.
bool QEN_Script::ReplayedTokenText(const ScriptToken& record, QEN_String& text) const {
  const TokenBlock* block = FindTokenBlock(lexer_.token_cache);
  if (!block || &record < block->records || &record >= block->records + block->count) return false;
  uint32_t at = block->text_at[static_cast<size_t>(&record - block->records)];
  if (at == 0) return false;
  const uint8_t* p = block->payload.data() + at;
  script_parser::SetTokenTextBytes(text, reinterpret_cast<const char*>(p + 4), ReadWordAt(p));
  return true;
}

bool QEN_Script::WriteTokenCache(File* stream) {
  QEN_Array* list = lexer_.token_cache;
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

bool QEN_Script::WriteTokenCacheFile(const QEN_String& folder, const QEN_String& name) {
  QEN_String file_name = name + QEN_String(".pic");
  File* stream = FileSystemCreate(folder.CStr(), file_name.CStr());
  if (!stream) return false;
  bool written = WriteTokenCache(stream);
  FileSystemClose(stream);
  // A cache that could not be written leaves no empty or partial file behind.
  if (!written) FileSystemDeleteFile((folder + file_name).CStr());
  return written;
}
