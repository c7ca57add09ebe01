// The Registry natives: 32-bit integers and texts kept under a key prefix the
// script sets once. Texts are stored as UTF-8 and read back 8-bit when every
// character fits. While the game has registry access off, reads answer their
// default and writes false (the path layer gates every access).
#include <cstring>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "foundation/files/registry_path.h"
#include "script/runtime/script_types.h"

namespace {

QEN_String g_registry_prefix;

// The prefix joined to the path with no separator; the store reads 8-bit names.
QEN_String RegistryFullPath(QEN_Array* a) {
  QEN_String path = g_registry_prefix + native_args::Text(a, 0);
  return path.IsWide() ? path.ToUTF8() : path;
}

QEN_String FromRegistryText(const QEN_String& bytes) {
  QEN_String text;
  if (!bytes.IsEmpty()) text.FromUTF8(bytes.CStr(), bytes.GetLength());
  if (text.IsSingleByte()) text.ToNarrow();
  return text;
}

QEN_ScriptValue* Registry_SetValueInt(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::ReturnBool(c, RegistryWriteInt(RegistryFullPath(a).CStr(), native_args::Int(a, 1)));
}

QEN_ScriptValue* Registry_GetValueInt(QEN_Array* a, QEN_ScriptContext* c) {
  return native_args::ReturnInt(c, RegistryReadInt(RegistryFullPath(a).CStr(), native_args::Int(a, 1)));
}

QEN_ScriptValue* Registry_SetValueStr(QEN_Array* a, QEN_ScriptContext* c) {
  const QEN_String utf8 = native_args::Text(a, 1).ToUTF8();
  return native_args::ReturnBool(c, RegistryWriteString(RegistryFullPath(a).CStr(), utf8));
}

QEN_ScriptValue* Registry_GetValueStr(QEN_Array* a, QEN_ScriptContext* c) {
  // The default goes through the same UTF-8 decoding as a stored text, so it
  // is encoded first to come back unchanged.
  const QEN_String fallback = native_args::Text(a, 1).ToUTF8();
  return native_args::ReturnText(c, FromRegistryText(RegistryReadString(RegistryFullPath(a).CStr(), fallback)));
}

QEN_ScriptValue* Registry_DeleteValue(QEN_Array* a, QEN_ScriptContext*) {
  RegistryDeleteValue(RegistryFullPath(a).CStr());
  return nullptr;
}

QEN_ScriptValue* Registry_SetKeyPrefix(QEN_Array* a, QEN_ScriptContext*) {
  g_registry_prefix = native_args::Text(a, 0);
  return nullptr;
}

QEN_ScriptValue* Registry_GetKeyPrefix(QEN_Array*, QEN_ScriptContext* c) {
  return native_args::ReturnText(c, g_registry_prefix);
}

}  // namespace

void RegisterRegistryNatives(NativeLibrary* library) {
  struct Row {
    const char* name;
    NativeCallback callback;
    int32_t min_args, max_args, type;
  };
  static const Row kRows[] = {
      {"Registry_SetValueInt", Registry_SetValueInt, 2, 2, TYPE_BOOL},
      {"Registry_GetValueInt", Registry_GetValueInt, 1, 2, TYPE_INT},
      {"Registry_SetValueStr", Registry_SetValueStr, 2, 2, TYPE_BOOL},
      {"Registry_GetValueStr", Registry_GetValueStr, 1, 2, TYPE_STRING},
      // Declared as a text result; it answers no value.
      {"Registry_DeleteValue", Registry_DeleteValue, 1, 1, TYPE_STRING},
      {"Registry_SetKeyPrefix", Registry_SetKeyPrefix, 1, 1, TYPE_VOID},
      {"Registry_GetKeyPrefix", Registry_GetKeyPrefix, 0, 0, TYPE_STRING},
  };
  for (const Row& row : kRows)
    native_args::Register(library, row.name, row.callback, row.min_args, row.max_args, row.type);
}
