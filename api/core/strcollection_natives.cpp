// The StrCollection family: read-only tables of message lines, loaded from the
// message folder up to the first empty line.
#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/system_host.h"
#include "api/core/text_backends.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/script_types.h"

namespace {

constexpr int32_t kMessageDirectory = 10;

QEN_ScriptValue* StrCollection_Load(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  QEN_String folder = host ? host->GetDirectory(kMessageDirectory) : QEN_String();
  StrCollection* collection = LoadStrCollection(folder, native_args::Text(a, 0), c);
  return native_args::ReturnHandle(c, collection ? collection->handle : 0);
}

QEN_ScriptValue* StrCollection_Delete(QEN_Array* a, QEN_ScriptContext*) {
  DeleteStrCollection(FindStrCollection(native_args::Handle(a, 0)));
  return nullptr;
}

QEN_ScriptValue* StrCollection_Get(QEN_Array* a, QEN_ScriptContext* c) {
  StrCollection* collection = FindStrCollection(native_args::Handle(a, 0));
  if (!collection) {
    Native_ReportBadPointer(c, "StrCollection");
    return native_args::ReturnText(c, QEN_String());
  }
  int32_t index = native_args::Int(a, 1);
  bool inside = index >= 0 && static_cast<size_t>(index) < collection->texts.size();
  return native_args::ReturnText(c, inside ? collection->texts[static_cast<size_t>(index)] : QEN_String());
}

}  // namespace

void RegisterStrCollectionNatives(NativeLibrary* library) {
  native_args::Register(library, "StrCollection_Load", StrCollection_Load, 1, 1, TYPE_POINTER);
  native_args::Register(library, "StrCollection_Delete", StrCollection_Delete, 1, 1, TYPE_VOID);
  native_args::Register(library, "StrCollection_Get", StrCollection_Get, 2, 2, TYPE_STRING);
}
