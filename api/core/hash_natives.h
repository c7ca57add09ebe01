// The hashing natives: CRC-32, SHA-1 at once or through a handle, and
// HMAC-SHA1, each over the bytes of a text or a buffer.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace hash_natives {

#define KOLVEN_HASH_NATIVE(name) QEN_ScriptValue* name(QEN_Array* arguments, QEN_ScriptContext* context)
KOLVEN_HASH_NATIVE(Crypto_CRC32);
KOLVEN_HASH_NATIVE(Crypto_HMAC_SHA1);
KOLVEN_HASH_NATIVE(Crypto_SHA1);
KOLVEN_HASH_NATIVE(Crypto_SHA1_New);
KOLVEN_HASH_NATIVE(Crypto_SHA1_Delete);
KOLVEN_HASH_NATIVE(Crypto_SHA1_Update);
KOLVEN_HASH_NATIVE(Crypto_SHA1_Get);
#undef KOLVEN_HASH_NATIVE

}  // namespace hash_natives
