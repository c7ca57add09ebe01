// The Buffer family: byte blocks that scripts create, read and write as
// little-endian numbers and texts, encode, compare, search and pack.
#include <zlib.h>

#include <cstring>
#include <string>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/script_containers.h"
#include "foundation/codecs/cbb.h"
#include "foundation/codecs/pletter.h"
#include "foundation/text/url_encoding.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_types.h"

namespace {

// No buffer that a script asks for, or that packed data claims, is larger.
constexpr uint32_t kMaxScriptBufferSize = 256u << 20;

constexpr int32_t kCompressMethodZip = 0;
constexpr int32_t kCompressMethodPletter = 0x10000;
constexpr int32_t kCompressMethodBitbuster = 0x20000;

// A buffer value gives its own record; a handle may be any live buffer, also
// one the engine lends (a machine's video memory) for reading and writing.
Buffer* BufferArg(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context) {
  QEN_ScriptValue* v = native_args::Value(arguments, i);
  Buffer* buffer = nullptr;
  if (v && v->GetType() == TYPE_BUFFER) {
    buffer = v->GetBuffer();
  } else if (v && v->GetType() == TYPE_POINTER) {
    buffer = static_cast<Buffer*>(HandleLookup(v->GetPointerHandle(), Buffer::kTypeMask));
  }
  if (!buffer) Native_ReportBadPointer(context, "Buffer");
  return buffer;
}

// Deleting, resizing and refilling with new bytes take only the buffers
// scripts made: a lent buffer keeps the size and the life its owner gave it.
Buffer* OwnedBufferArg(QEN_Array* arguments, int32_t i, QEN_ScriptContext* context) {
  QEN_ScriptValue* v = native_args::Value(arguments, i);
  Buffer* buffer = nullptr;
  if (v && v->GetType() == TYPE_POINTER) {
    buffer = static_cast<Buffer*>(HandleLookup(v->GetPointerHandle(), Buffer::kTypeMask));
    if (buffer && !IsScriptBuffer(buffer)) buffer = nullptr;
  } else if (v && v->GetType() == TYPE_BUFFER) {
    buffer = v->GetBuffer();
  }
  if (!buffer) Native_ReportBadPointer(context, "Buffer");
  return buffer;
}

uint32_t UIntArg(QEN_Array* arguments, int32_t i) {
  QEN_ScriptValue* v = native_args::Value(arguments, i);
  return v ? v->GetUInt() : 0;
}

int32_t OptionalInt(QEN_Array* arguments, int32_t i, int32_t fallback) {
  return static_cast<int32_t>(arguments->GetCount()) > i ? native_args::Int(arguments, i) : fallback;
}

// True when [offset, offset + width) lies inside the buffer.
bool Inside(const Buffer* buffer, int64_t offset, int64_t width) {
  return buffer && offset >= 0 && width >= 0 && offset + width <= static_cast<int64_t>(buffer->GetSize());
}

QEN_ScriptValue* TextValue(QEN_ScriptContext* context, const QEN_String& text) {
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetString(text);
  return r;
}

QEN_String BytesText(const uint8_t* bytes, uint32_t n) {
  QEN_String text;
  char* out = text.Allocate(static_cast<int>(n) + 1);
  if (!out) return QEN_String();
  if (n) std::memcpy(out, bytes, n);
  out[n] = 0;
  text.SetLength(static_cast<int>(n));
  return text;
}

// The bytes of a text argument, one per character (UTF-16 units keep their low byte).
QEN_String NarrowArg(QEN_Array* arguments, int32_t i) {
  QEN_String text = native_args::Text(arguments, i);
  if (text.IsWide()) text.ToNarrow();
  return text;
}

// Replaces the buffer's bytes; on a failed allocation the buffer is left empty.
void ReplaceBytes(Buffer* buffer, const uint8_t* bytes, uint32_t n) {
  if (!buffer->Allocate(n)) return;
  if (n) std::memcpy(buffer->GetData(), bytes, n);
}

// Resizes in place so every handle stays valid; bytes added are zero.
void ResizeZeroed(Buffer* buffer, uint32_t n) {
  uint32_t old = buffer->GetSize();
  buffer->Resize(n);
  if (buffer->GetSize() > old) std::memset(buffer->GetData() + old, 0, buffer->GetSize() - old);
}

QEN_ScriptValue* NewBufferResult(QEN_ScriptContext* context, Buffer* buffer, const char* class_name) {
  return native_args::ReturnHandle(context, buffer ? buffer->GetHandle() : 0, class_name);
}

// ---- Creation ----

void StoreListItems(Buffer* buffer, const QEN_ScriptList* list, uint8_t type, uint32_t width) {
  for (uint32_t i = 0; i < list->GetCount(); ++i) {
    const QEN_ScriptValue* item = list->GetValue(i);
    if (!item) continue;
    uint8_t* at = buffer->GetData() + static_cast<size_t>(i) * width;
    switch (type) {
      case TYPE_UBYTE:
      case TYPE_BYTE: *at = item->GetUByte(); break;
      case TYPE_USHORT:
      case TYPE_SHORT: {
        uint16_t n = item->GetUShort();
        std::memcpy(at, &n, 2);
        break;
      }
      case TYPE_UINT:
      case TYPE_INT: {
        uint32_t n = item->GetUInt();
        std::memcpy(at, &n, 4);
        break;
      }
      case TYPE_FLOAT: {
        float x = item->GetFloat();
        std::memcpy(at, &x, 4);
        break;
      }
      case TYPE_DOUBLE: {
        double x = item->GetDouble();
        std::memcpy(at, &x, 8);
        break;
      }
      default: return;  // the other kinds store nothing; the bytes stay zero
    }
  }
}

Buffer* BufferFromList(const QEN_ScriptList* list, QEN_ScriptContext* context) {
  const QEN_ScriptValue* first = list->GetCount() ? list->GetValue(0) : nullptr;
  if (!first) return NewScriptBuffer(0, context);
  int32_t width = first->GetSize();
  if (width < 0) width = 0;
  uint64_t total = static_cast<uint64_t>(width) * list->GetCount();
  if (total > kMaxScriptBufferSize) return nullptr;
  Buffer* buffer = NewScriptBuffer(static_cast<uint32_t>(total), context);
  if (buffer && total) StoreListItems(buffer, list, first->GetType(), static_cast<uint32_t>(width));
  return buffer;
}

QEN_ScriptValue* Buffer_New(QEN_Array* arguments, QEN_ScriptContext* context) {
  Buffer* buffer = nullptr;
  QEN_ScriptValue* source = arguments->GetCount() ? native_args::Value(arguments, 0) : nullptr;
  if (!source) {
    buffer = NewScriptBuffer(0, context);
  } else if (source->GetType() == TYPE_LIST_VALUES) {
    if (const QEN_ScriptList* list = source->GetList()) buffer = BufferFromList(list, context);
  } else if (source->GetType() == TYPE_STRING) {
    QEN_String text = NarrowArg(arguments, 0);
    buffer = NewScriptBuffer(static_cast<uint32_t>(text.GetLength()) + 1, context);
    if (buffer && text.GetLength()) std::memcpy(buffer->GetData(), text.GetText(), text.GetLength());
  } else {
    uint32_t n = source->GetUInt();
    if (n <= kMaxScriptBufferSize) buffer = NewScriptBuffer(n, context);
  }
  return NewBufferResult(context, buffer, "Buffer");
}

QEN_ScriptValue* Buffer_Delete(QEN_Array* arguments, QEN_ScriptContext* context) {
  if (Buffer* buffer = OwnedBufferArg(arguments, 0, context)) DeleteScriptBuffer(buffer);
  return nullptr;
}

QEN_ScriptValue* Buffer_ReSize(QEN_Array* arguments, QEN_ScriptContext* context) {
  Buffer* buffer = OwnedBufferArg(arguments, 0, context);
  uint32_t n = UIntArg(arguments, 1);
  if (buffer && n <= kMaxScriptBufferSize) ResizeZeroed(buffer, n);
  return nullptr;
}

// ---- Numbers ----

template <class T>
bool ReadAt(QEN_Array* arguments, QEN_ScriptContext* context, T* out) {
  Buffer* buffer = BufferArg(arguments, 0, context);
  int64_t offset = native_args::Int(arguments, 1);
  *out = T{};
  if (!Inside(buffer, offset, sizeof(T))) return false;
  std::memcpy(out, buffer->GetData() + offset, sizeof(T));
  return true;
}

template <class T>
void WriteAt(QEN_Array* arguments, QEN_ScriptContext* context, T value) {
  Buffer* buffer = BufferArg(arguments, 0, context);
  int64_t offset = native_args::Int(arguments, 1);
  if (Inside(buffer, offset, sizeof(T))) std::memcpy(buffer->GetData() + offset, &value, sizeof(T));
}

QEN_ScriptValue* Buffer_GetByte(QEN_Array* arguments, QEN_ScriptContext* context) {
  int8_t n;
  ReadAt(arguments, context, &n);
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetByte(n);
  return r;
}

QEN_ScriptValue* Buffer_GetUByte(QEN_Array* arguments, QEN_ScriptContext* context) {
  uint8_t n;
  ReadAt(arguments, context, &n);
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetUByte(n);
  return r;
}

QEN_ScriptValue* Buffer_GetShort(QEN_Array* arguments, QEN_ScriptContext* context) {
  int16_t n;
  ReadAt(arguments, context, &n);
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetShort(n);
  return r;
}

QEN_ScriptValue* Buffer_GetUShort(QEN_Array* arguments, QEN_ScriptContext* context) {
  uint16_t n;
  ReadAt(arguments, context, &n);
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetUShort(n);
  return r;
}

QEN_ScriptValue* Buffer_GetInt(QEN_Array* arguments, QEN_ScriptContext* context) {
  int32_t n;
  ReadAt(arguments, context, &n);
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetInt(n);
  return r;
}

QEN_ScriptValue* Buffer_GetUInt(QEN_Array* arguments, QEN_ScriptContext* context) {
  uint32_t n;
  ReadAt(arguments, context, &n);
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetUInt(n);
  return r;
}

QEN_ScriptValue* Buffer_GetLong(QEN_Array* arguments, QEN_ScriptContext* context) {
  uint64_t n;
  ReadAt(arguments, context, &n);
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetLong(static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32));
  return r;
}

QEN_ScriptValue* Buffer_GetULong(QEN_Array* arguments, QEN_ScriptContext* context) {
  uint64_t n;
  ReadAt(arguments, context, &n);
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetULong(static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32));
  return r;
}

QEN_ScriptValue* Buffer_GetFloat(QEN_Array* arguments, QEN_ScriptContext* context) {
  float x;
  ReadAt(arguments, context, &x);
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetFloat(x);
  return r;
}

QEN_ScriptValue* Buffer_GetDouble(QEN_Array* arguments, QEN_ScriptContext* context) {
  double x;
  ReadAt(arguments, context, &x);
  QEN_ScriptValue* r = context->NewValue();
  if (r) r->SetDouble(x);
  return r;
}

QEN_ScriptValue* Buffer_SetByte(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ScriptValue* v = native_args::Value(arguments, 2);
  WriteAt(arguments, context, static_cast<uint8_t>(v ? v->GetInt() : 0));
  return nullptr;
}

QEN_ScriptValue* Buffer_SetShort(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ScriptValue* v = native_args::Value(arguments, 2);
  WriteAt(arguments, context, static_cast<uint16_t>(v ? v->GetInt() : 0));
  return nullptr;
}

QEN_ScriptValue* Buffer_SetInt(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ScriptValue* v = native_args::Value(arguments, 2);
  WriteAt(arguments, context, static_cast<uint32_t>(v ? v->GetInt() : 0));
  return nullptr;
}

QEN_ScriptValue* Buffer_SetLong(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ScriptValue* v = native_args::Value(arguments, 2);
  WriteAt(arguments, context, static_cast<uint64_t>(v ? v->GetLong() : 0));
  return nullptr;
}

QEN_ScriptValue* Buffer_SetFloat(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ScriptValue* v = native_args::Value(arguments, 2);
  WriteAt(arguments, context, v ? v->GetFloat() : 0.0f);
  return nullptr;
}

QEN_ScriptValue* Buffer_SetDouble(QEN_Array* arguments, QEN_ScriptContext* context) {
  QEN_ScriptValue* v = native_args::Value(arguments, 2);
  WriteAt(arguments, context, v ? v->GetDouble() : 0.0);
  return nullptr;
}

// ---- Texts ----

// The bytes from the offset argument (default 0) to the end; false outside the buffer.
bool TailOf(QEN_Array* arguments, QEN_ScriptContext* context, const uint8_t** bytes, uint32_t* n) {
  Buffer* buffer = BufferArg(arguments, 0, context);
  int64_t offset = OptionalInt(arguments, 1, 0);
  *bytes = nullptr;
  *n = 0;
  if (!buffer || !buffer->GetData() || !Inside(buffer, offset, 0)) return false;
  *bytes = buffer->GetData() + offset;
  *n = buffer->GetSize() - static_cast<uint32_t>(offset);
  return true;
}

uint32_t ZeroTerminated(const uint8_t* bytes, uint32_t n) {
  const void* zero = n ? std::memchr(bytes, 0, n) : nullptr;
  return zero ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - bytes) : n;
}

QEN_ScriptValue* Buffer_GetString(QEN_Array* arguments, QEN_ScriptContext* context) {
  const uint8_t* bytes;
  uint32_t n;
  if (!TailOf(arguments, context, &bytes, &n)) return TextValue(context, QEN_String());
  int32_t length = OptionalInt(arguments, 2, -1);
  n = length < 0 ? ZeroTerminated(bytes, n) : (static_cast<uint32_t>(length) < n ? length : n);
  return TextValue(context, BytesText(bytes, n));
}

QEN_ScriptValue* Buffer_GetUCString(QEN_Array* arguments, QEN_ScriptContext* context) {
  const uint8_t* bytes;
  uint32_t n;
  QEN_String text(u"");
  if (TailOf(arguments, context, &bytes, &n)) {
    uint32_t units = 0;
    while (units < n / 2 && (bytes[units * 2] | bytes[units * 2 + 1])) ++units;
    char16_t* out = text.AllocateWide(static_cast<int>(units) + 1);
    if (out) {
      for (uint32_t i = 0; i < units; ++i) out[i] = static_cast<char16_t>(bytes[i * 2] | (bytes[i * 2 + 1] << 8));
      out[units] = 0;
      text.SetLength(static_cast<int>(units));
    }
  }
  return TextValue(context, text);
}

QEN_ScriptValue* Buffer_GetUTF8String(QEN_Array* arguments, QEN_ScriptContext* context) {
  const uint8_t* bytes;
  uint32_t n;
  QEN_String text;
  if (TailOf(arguments, context, &bytes, &n)) {
    int32_t length = OptionalInt(arguments, 2, 0);
    if (length > 0 && static_cast<uint32_t>(length) < n) n = static_cast<uint32_t>(length);
    text.FromUTF8(reinterpret_cast<const char*>(bytes), static_cast<int>(ZeroTerminated(bytes, n)));
    bool narrow = true;
    for (int i = 0; i < text.GetLength() && narrow; ++i) narrow = text.GetWideText()[i] <= 0xFF;
    if (narrow) text.ToNarrow();
  }
  return TextValue(context, text);
}

QEN_ScriptValue* Buffer_GetURLString(QEN_Array* arguments, QEN_ScriptContext* context) {
  const uint8_t* bytes;
  uint32_t n;
  if (!TailOf(arguments, context, &bytes, &n)) return TextValue(context, QEN_String());
  return TextValue(context, URLDecodeString(BytesText(bytes, ZeroTerminated(bytes, n))));
}

QEN_ScriptValue* Buffer_ToURLString(QEN_Array* arguments, QEN_ScriptContext* context) {
  const uint8_t* bytes;
  uint32_t n;
  if (!TailOf(arguments, context, &bytes, &n)) return TextValue(context, QEN_String());
  return TextValue(context, URLEncode(bytes, static_cast<int>(n)));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

QEN_ScriptValue* Buffer_FromURLString(QEN_Array* arguments, QEN_ScriptContext* context) {
  Buffer* buffer = OwnedBufferArg(arguments, 0, context);
  if (!buffer) return TextValue(context, QEN_String());
  QEN_String text = NarrowArg(arguments, 1);
  std::string bytes;
  for (int i = 0; i < text.GetLength();) {
    int used = 1;
    bytes += URLDecodeChar(text.GetText() + i, &used);
    i += used;
  }
  bytes += '\0';
  ReplaceBytes(buffer, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return TextValue(context, QEN_String());
}

QEN_ScriptValue* Buffer_ToHEXString(QEN_Array* arguments, QEN_ScriptContext* context) {
  const uint8_t* bytes;
  uint32_t n;
  if (!TailOf(arguments, context, &bytes, &n)) return TextValue(context, QEN_String());
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(static_cast<size_t>(n) * 2);
  for (uint32_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return TextValue(context, BytesText(reinterpret_cast<const uint8_t*>(out.data()), static_cast<uint32_t>(out.size())));
}

QEN_ScriptValue* Buffer_FromHEXString(QEN_Array* arguments, QEN_ScriptContext* context) {
  Buffer* buffer = OwnedBufferArg(arguments, 0, context);
  if (!buffer) return TextValue(context, QEN_String());
  QEN_String text = NarrowArg(arguments, 1);
  std::string bytes;
  for (int i = 0; i + 1 < text.GetLength(); i += 2) {
    int high = HexDigit(text.GetText()[i]), low = HexDigit(text.GetText()[i + 1]);
    bytes += static_cast<char>(high < 0 || low < 0 ? 0 : high * 16 + low);
  }
  ReplaceBytes(buffer, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return TextValue(context, QEN_String());
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

QEN_ScriptValue* Buffer_ToBase64String(QEN_Array* arguments, QEN_ScriptContext* context) {
  const uint8_t* bytes;
  uint32_t n;
  if (!TailOf(arguments, context, &bytes, &n)) return TextValue(context, QEN_String());
  std::string out;
  out.reserve((static_cast<size_t>(n) + 2) / 3 * 4);
  for (uint32_t i = 0; i < n; i += 3) {
    uint32_t left = n - i;
    uint32_t group = bytes[i] << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
    out += kBase64Alphabet[group >> 18 & 63];
    out += kBase64Alphabet[group >> 12 & 63];
    out += left > 1 ? kBase64Alphabet[group >> 6 & 63] : '=';
    out += left > 2 ? kBase64Alphabet[group & 63] : '=';
  }
  return TextValue(context, BytesText(reinterpret_cast<const uint8_t*>(out.data()), static_cast<uint32_t>(out.size())));
}

QEN_ScriptValue* Buffer_FromBase64String(QEN_Array* arguments, QEN_ScriptContext* context) {
  Buffer* buffer = OwnedBufferArg(arguments, 0, context);
  if (!buffer) return TextValue(context, QEN_String());
  QEN_String text = NarrowArg(arguments, 1);
  std::string bytes;
  uint32_t bits = 0;
  int pending = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    const char* at = std::strchr(kBase64Alphabet, text.GetText()[i]);
    if (!at || !*at) break;  // "=" or any character outside the alphabet ends the data
    bits = bits << 6 | static_cast<uint32_t>(at - kBase64Alphabet);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      bytes += static_cast<char>(bits >> pending & 0xFF);
    }
  }
  ReplaceBytes(buffer, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return TextValue(context, QEN_String());
}

QEN_ScriptValue* Buffer_SetString(QEN_Array* arguments, QEN_ScriptContext* context) {
  Buffer* buffer = BufferArg(arguments, 0, context);
  int64_t offset = native_args::Int(arguments, 1);
  if (!Inside(buffer, offset, 0)) return nullptr;
  QEN_String text = native_args::Text(arguments, 2);
  QEN_ScriptValue* flag = arguments->GetCount() > 3 ? native_args::Value(arguments, 3) : nullptr;
  bool terminator = !flag || flag->GetBool();
  uint32_t unit = text.IsWide() ? 2 : 1;
  uint64_t want = (static_cast<uint64_t>(text.GetLength()) + (terminator ? 1 : 0)) * unit;
  uint64_t room = buffer->GetSize() - static_cast<uint64_t>(offset);
  uint32_t n = static_cast<uint32_t>(want < room ? want : room);
  if (!n) return nullptr;
  // The stored characters are followed by their zero terminator in memory.
  const uint8_t* source = text.GetText() ? reinterpret_cast<const uint8_t*>(text.GetText()) : nullptr;
  if (source) {
    std::memcpy(buffer->GetData() + offset, source, n);
  } else {
    std::memset(buffer->GetData() + offset, 0, n);
  }
  return nullptr;
}

QEN_ScriptValue* Buffer_Len(QEN_Array* arguments, QEN_ScriptContext* context) {
  Buffer* buffer = BufferArg(arguments, 0, context);
  return native_args::ReturnInt(context, buffer ? static_cast<int32_t>(buffer->GetSize()) : 0);
}

// ---- Packing ----

QEN_ScriptValue* Buffer_Compress(QEN_Array* arguments, QEN_ScriptContext* context) {
  Buffer* source = BufferArg(arguments, 0, context);
  if (!source || source->GetSize() > kMaxScriptBufferSize) return NewBufferResult(context, nullptr, "");
  int32_t mode = native_args::Int(arguments, 1);
  int32_t method = mode & static_cast<int32_t>(0xFFFF0000u);
  uint32_t n = source->GetSize();
  Buffer* packed = nullptr;
  int64_t packed_size = -1;
  if (method == kCompressMethodZip) {
    static const int kLevels[] = {0, 1, 9, -1};
    int level = (mode & 0xFFFF) <= 3 ? kLevels[mode & 0xFFFF] : 0;
    packed = NewScriptBuffer(static_cast<uint32_t>(compressBound(n)), context);
    uLongf length = packed ? packed->GetSize() : 0;
    if (packed && compress2(packed->GetData(), &length, source->GetData(), n, level) == Z_OK)
      packed_size = static_cast<int64_t>(length);
  } else if (method == kCompressMethodPletter || method == kCompressMethodBitbuster) {
    // Twice the source, and room for the headers of tiny inputs.
    packed = NewScriptBuffer(n * 2 + 16, context);
    if (packed && method == kCompressMethodPletter)
      packed_size = PletterPack(source->GetData(), n, packed->GetData(), packed->GetSize());
    else if (packed)
      packed_size = CbbPackBuffer(source->GetData(), n, packed->GetData(), packed->GetSize());
  }
  if (packed_size < 0) {
    DeleteScriptBuffer(packed);  // the source stays the caller's
    return NewBufferResult(context, nullptr, "");
  }
  packed->Resize(static_cast<uint32_t>(packed_size));
  return NewBufferResult(context, packed, "");
}

QEN_ScriptValue* Buffer_UnCompress(QEN_Array* arguments, QEN_ScriptContext* context) {
  Buffer* source = BufferArg(arguments, 0, context);
  uint32_t capacity = UIntArg(arguments, 1);
  int32_t method = OptionalInt(arguments, 2, 0) & static_cast<int32_t>(0xFFFF0000u);
  if (!source || capacity > kMaxScriptBufferSize) return native_args::ReturnInt(context, 0);
  const uint8_t* data = source->GetData();
  uint32_t n = source->GetSize();
  Buffer* unpacked = nullptr;
  bool ok = false;
  if (method == kCompressMethodZip) {
    unpacked = NewScriptBuffer(capacity, context);
    uLongf length = capacity;
    if (unpacked && uncompress(unpacked->GetData(), &length, data, n) == Z_OK) {
      unpacked->Resize(static_cast<uint32_t>(length));
      ok = true;
    }
  } else if (method == kCompressMethodPletter) {
    unpacked = NewScriptBuffer(capacity, context);
    if (unpacked) {
      uint32_t length = PletterUnpack(data, n, unpacked->GetData(), capacity);
      ok = length != 0 || n == 0;
      unpacked->Resize(length);
    }
  } else if (method == kCompressMethodBitbuster && n >= kCbbHeaderSize) {
    // The stream names its unpacked length: it must fit the given size
    // before anything is allocated.
    uint32_t magic, length;
    std::memcpy(&magic, data, 4);
    std::memcpy(&length, data + 4, 4);
    if (magic == kCbbMagic && length <= capacity) {
      unpacked = NewScriptBuffer(length, context);
      ok = unpacked && (length == 0 || CbbDepack(unpacked->GetData(), length, data, n, true) == length);
    }
  }
  if (!ok) {
    DeleteScriptBuffer(unpacked);
    return native_args::ReturnInt(context, 0);
  }
  return NewBufferResult(context, unpacked, "");
}

// ---- Blocks ----

QEN_ScriptValue* Buffer_Copy(QEN_Array* arguments, QEN_ScriptContext* context) {
  Buffer* source = BufferArg(arguments, 0, context);
  if (!source) return nullptr;
  Buffer* destination = BufferArg(arguments, 2, context);
  int64_t from = native_args::Int(arguments, 1), to = native_args::Int(arguments, 3);
  int64_t count = native_args::Int(arguments, 4);
  if (count > 0 && Inside(source, from, count) && Inside(destination, to, count))
    std::memmove(destination->GetData() + to, source->GetData() + from, static_cast<size_t>(count));
  return nullptr;
}

QEN_ScriptValue* Buffer_Fill(QEN_Array* arguments, QEN_ScriptContext* context) {
  Buffer* buffer = BufferArg(arguments, 0, context);
  int64_t offset = native_args::Int(arguments, 1);
  int64_t count = native_args::Int(arguments, 3);
  if (!Inside(buffer, offset, 0)) return nullptr;
  if (count < 0) count = buffer->GetSize() - offset;
  if (count > 0 && Inside(buffer, offset, count))
    std::memset(buffer->GetData() + offset, native_args::Int(arguments, 2) & 0xFF, static_cast<size_t>(count));
  return nullptr;
}

QEN_ScriptValue* Buffer_Compare(QEN_Array* arguments, QEN_ScriptContext* context) {
  Buffer* first = BufferArg(arguments, 0, context);
  if (!first) return native_args::ReturnInt(context, 0);
  Buffer* second = BufferArg(arguments, 2, context);
  int64_t a = native_args::Int(arguments, 1), b = native_args::Int(arguments, 3);
  int64_t count = native_args::Int(arguments, 4);
  if (count <= 0 || !Inside(first, a, count) || !Inside(second, b, count)) return native_args::ReturnInt(context, 0);
  int c = std::memcmp(first->GetData() + a, second->GetData() + b, static_cast<size_t>(count));
  return native_args::ReturnInt(context, c == 0 ? 0 : (c > 0 ? -1 : 1));
}

QEN_ScriptValue* Buffer_Find(QEN_Array* arguments, QEN_ScriptContext* context) {
  Buffer* buffer = BufferArg(arguments, 0, context);
  int64_t start = native_args::Int(arguments, 1);
  QEN_ScriptValue* value = native_args::Value(arguments, 2);
  bool byte = value && (value->GetType() == TYPE_BYTE || value->GetType() == TYPE_UBYTE);
  if (!byte || !buffer || start < 0 || start >= buffer->GetSize()) return native_args::ReturnInt(context, -1);
  const uint8_t* data = buffer->GetData();
  const void* at = std::memchr(data + start, value->GetUByte(), buffer->GetSize() - static_cast<size_t>(start));
  return native_args::ReturnInt(context, at ? static_cast<int32_t>(static_cast<const uint8_t*>(at) - data) : -1);
}

QEN_ScriptValue* Buffer_OperateWithBuffer(QEN_Array*, QEN_ScriptContext*) { return nullptr; }

QEN_ScriptValue* Buffer_OperateWithConst(QEN_Array*, QEN_ScriptContext*) { return nullptr; }

}  // namespace

void RegisterBufferNatives(NativeLibrary* library) {
  struct Row {
    const char* name;
    NativeCallback callback;
    int32_t min_args, max_args, type;
  };
  static const Row kRows[] = {
      {"Buffer_New", Buffer_New, 0, 1, TYPE_POINTER},
      {"Buffer_Delete", Buffer_Delete, 1, 1, TYPE_VOID},
      {"Buffer_ReSize", Buffer_ReSize, 2, 2, TYPE_VOID},
      {"Buffer_GetByte", Buffer_GetByte, 2, 2, TYPE_BYTE},
      {"Buffer_GetUByte", Buffer_GetUByte, 2, 2, TYPE_UBYTE},
      {"Buffer_GetShort", Buffer_GetShort, 2, 2, TYPE_SHORT},
      {"Buffer_GetUShort", Buffer_GetUShort, 2, 2, TYPE_SHORT},
      {"Buffer_GetInt", Buffer_GetInt, 2, 2, TYPE_INT},
      {"Buffer_GetUInt", Buffer_GetUInt, 2, 2, TYPE_INT},
      {"Buffer_GetLong", Buffer_GetLong, 2, 2, TYPE_LONG},
      {"Buffer_GetULong", Buffer_GetULong, 2, 2, TYPE_LONG},
      {"Buffer_GetFloat", Buffer_GetFloat, 2, 2, TYPE_FLOAT},
      {"Buffer_GetDouble", Buffer_GetDouble, 2, 2, TYPE_DOUBLE},
      {"Buffer_GetString", Buffer_GetString, 1, 3, TYPE_STRING},
      {"Buffer_GetUCString", Buffer_GetUCString, 1, 2, TYPE_STRING},
      {"Buffer_GetUTF8String", Buffer_GetUTF8String, 1, 3, TYPE_STRING},
      {"Buffer_GetURLString", Buffer_GetURLString, 1, 2, TYPE_STRING},
      {"Buffer_ToURLString", Buffer_ToURLString, 1, 2, TYPE_STRING},
      {"Buffer_FromURLString", Buffer_FromURLString, 2, 2, TYPE_STRING},
      {"Buffer_ToHEXString", Buffer_ToHEXString, 1, 2, TYPE_STRING},
      {"Buffer_FromHEXString", Buffer_FromHEXString, 2, 2, TYPE_STRING},
      {"Buffer_ToBase64String", Buffer_ToBase64String, 1, 2, TYPE_STRING},
      {"Buffer_FromBase64String", Buffer_FromBase64String, 2, 2, TYPE_STRING},
      {"Buffer_SetByte", Buffer_SetByte, 3, 3, TYPE_VOID},
      {"Buffer_SetUByte", Buffer_SetByte, 3, 3, TYPE_VOID},
      {"Buffer_SetShort", Buffer_SetShort, 3, 3, TYPE_VOID},
      {"Buffer_SetUShort", Buffer_SetShort, 3, 3, TYPE_VOID},
      {"Buffer_SetInt", Buffer_SetInt, 3, 3, TYPE_VOID},
      {"Buffer_SetUInt", Buffer_SetInt, 3, 3, TYPE_VOID},
      {"Buffer_SetLong", Buffer_SetLong, 3, 3, TYPE_VOID},
      {"Buffer_SetULong", Buffer_SetLong, 3, 3, TYPE_VOID},
      {"Buffer_SetFloat", Buffer_SetFloat, 3, 3, TYPE_VOID},
      {"Buffer_SetDouble", Buffer_SetDouble, 3, 3, TYPE_VOID},
      {"Buffer_SetString", Buffer_SetString, 3, 4, TYPE_VOID},
      {"Buffer_Len", Buffer_Len, 1, 1, TYPE_INT},
      {"Buffer_Compress", Buffer_Compress, 2, 2, TYPE_POINTER},
      {"Buffer_UnCompress", Buffer_UnCompress, 2, 3, TYPE_POINTER},
      {"Buffer_Copy", Buffer_Copy, 5, 5, TYPE_VOID},
      {"Buffer_Fill", Buffer_Fill, 4, 4, TYPE_VOID},
      {"Buffer_Compare", Buffer_Compare, 5, 5, TYPE_INT},
      {"Buffer_Find", Buffer_Find, 3, 3, TYPE_INT},
      {"Buffer_OperateWithBuffer", Buffer_OperateWithBuffer, 8, 8, TYPE_VOID},
      {"Buffer_OperateWithConst", Buffer_OperateWithConst, 6, 6, TYPE_VOID},
  };
  for (const Row& row : kRows)
    native_args::Register(library, row.name, row.callback, row.min_args, row.max_args, row.type);
  static const struct {
    const char* name;
    int32_t value;
  } kConstants[] = {
      {"COMPRESS_NONE", 0},
      {"COMPRESS_BESTSPEED", 1},
      {"COMPRESS_BESTSIZE", 2},
      {"COMPRESS_DEFAULT", 3},
      {"COMPRESS_METHOD_ZIP", kCompressMethodZip},
      {"COMPRESS_METHOD_PLETTER", kCompressMethodPletter},
      {"COMPRESS_METHOD_BITBUSTER", kCompressMethodBitbuster},
  };
  for (const auto& c : kConstants) library->RegisterIntConstant(QEN_String(c.name), c.value);
}
