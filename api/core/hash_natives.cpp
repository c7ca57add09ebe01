// The hashing natives. Only a text value is read as text (a number is not
// converted); a buffer value or a live Buffer handle gives its bytes; any other
// value has no bytes. A wide text contributes the low byte of each character,
// so every text counts one byte per character.
#include "api/core/hash_natives.h"

#include <zlib.h>

#include <cstdio>
#include <new>

#include "api/core/native_args.h"
#include "foundation/codecs/sha1.h"
#include "foundation/containers/buffer.h"
#include "foundation/core/handle_table.h"
#include "script/runtime/script_types.h"

namespace hash_natives {

using native_args::ReturnText;
using native_args::UInt;

namespace {

// A kind of its own, so that no other handle resolves as a digest.
constexpr uint64_t kSha1TypeMask = 1ull << 55;

struct ScriptSha1 {
  ~ScriptSha1() { HandleUnregister(handle); }
  SHA1 sha;
  EngineHandle handle = 0;
};

// The bytes a value gives; text holds a narrowed copy when it is a text.
struct ValueBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool present = false;
  QEN_String text;
};

void ReadBytes(QEN_ScriptValue* v, ValueBytes& out) {
  if (!v) return;
  if (v->GetType() == TYPE_STRING) {
    v->GetString(out.text);
    if (out.text.IsWide()) out.text.ToNarrow();
    out.data = reinterpret_cast<const uint8_t*>(out.text.CStr());
    out.size = static_cast<size_t>(out.text.GetLength());
    out.present = true;
  } else if (Buffer* b = v->GetBuffer()) {
    out.data = b->GetData();
    out.size = b->GetData() ? b->GetSize() : 0;
    out.present = true;
  }
}

ScriptSha1* Resolve(EngineHandle handle) { return static_cast<ScriptSha1*>(HandleLookup(handle, kSha1TypeMask)); }

}  // namespace

QEN_ScriptValue* Crypto_CRC32(QEN_Array* a, QEN_ScriptContext* c) {
  ValueBytes bytes;
  ReadBytes(native_args::Value(a, 0), bytes);
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GiB minus one per call; a buffer's size is 32-bit.
  if (bytes.size) crc = crc32(crc, bytes.data, static_cast<uInt>(bytes.size));
  return native_args::ReturnUInt(c, static_cast<uint32_t>(crc));
}

QEN_ScriptValue* Crypto_SHA1(QEN_Array* a, QEN_ScriptContext* c) {
  ValueBytes bytes;
  ReadBytes(native_args::Value(a, 0), bytes);
  if (!bytes.present) return ReturnText(c, QEN_String());
  SHA1 sha;
  if (bytes.size) sha.Update(bytes.data, bytes.size);
  return ReturnText(c, QEN_String(sha.GetHex()));
}

QEN_ScriptValue* Crypto_SHA1_New(QEN_Array*, QEN_ScriptContext* c) {
  ScriptSha1* s = new (std::nothrow) ScriptSha1;
  if (s) {
    s->handle = HandleRegister(s, kSha1TypeMask);
    if (!s->handle) {
      delete s;
      s = nullptr;
    }
  }
  QEN_ScriptValue* v = NewScriptValueFor(c);
  if (v) v->SetPointer(nullptr, s ? s->handle : 0, QEN_String());
  return v;
}

QEN_ScriptValue* Crypto_SHA1_Delete(QEN_Array* a, QEN_ScriptContext*) {
  delete Resolve(UInt(a, 0));
  return nullptr;
}

// A stale or foreign handle adds nothing.
QEN_ScriptValue* Crypto_SHA1_Update(QEN_Array* a, QEN_ScriptContext*) {
  ScriptSha1* s = Resolve(UInt(a, 0));
  if (!s) return nullptr;
  ValueBytes bytes;
  ReadBytes(native_args::Value(a, 1), bytes);
  size_t n = bytes.size;
  if (a->GetCount() > 2) {
    int32_t count = native_args::Int(a, 2);
    if (count >= 0 && static_cast<size_t>(count) < n) n = static_cast<size_t>(count);
  }
  if (n) s->sha.Update(bytes.data, n);
  return nullptr;
}

// A stale or foreign handle gives the empty text.
QEN_ScriptValue* Crypto_SHA1_Get(QEN_Array* a, QEN_ScriptContext* c) {
  ScriptSha1* s = Resolve(UInt(a, 0));
  return ReturnText(c, s ? QEN_String(s->sha.GetHex()) : QEN_String());
}

// Any message length: the foundation's HMAC is not bounded by a fixed buffer.
QEN_ScriptValue* Crypto_HMAC_SHA1(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_String key = native_args::Text(a, 0);
  QEN_String message = native_args::Text(a, 1);
  if (key.IsWide()) key.ToNarrow();
  if (message.IsWide()) message.ToNarrow();
  uint8_t digest[20];
  HmacSha1(key.CStr(), key.GetLength(), message.CStr(), static_cast<size_t>(message.GetLength()), digest);
  char hex[41];
  for (int i = 0; i < 20; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return ReturnText(c, QEN_String(hex));
}

}  // namespace hash_natives
