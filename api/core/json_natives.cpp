// The JSON family: documents parsed by the JSON reader, walked by index or
// name, converted to and from script values, extended and printed. Documents
// and free objects stay listed until closed or until the game's final step.
#include "api/core/json_natives.h"

#include <algorithm>
#include <string>
#include <vector>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "api/core/script_containers.h"
#include "foundation/containers/json_reader.h"
#include "foundation/core/log.h"
#include "script/runtime/native_handles.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/script_types.h"

namespace {

std::vector<JSONReader*> g_documents;
// Objects from JSON_NewObject that no object holds yet.
std::vector<JSONObject*> g_free_objects;

JSONReader* DocumentArg(QEN_Array* a, QEN_ScriptContext* c) {
  auto* reader = static_cast<JSONReader*>(HandleLookup(native_args::Handle(a, 0), JSONReader::kTypeMask));
  if (!reader || std::find(g_documents.begin(), g_documents.end(), reader) == g_documents.end()) {
    Native_ReportBadPointer(c, "JSON");
    return nullptr;
  }
  return reader;
}

JSONObject* ObjectArg(QEN_Array* a, QEN_ScriptContext* c) {
  JSONObject* object = JSONObject::FromHandle(native_args::Handle(a, 0));
  if (!object) Native_ReportBadPointer(c, "JSONObject");
  return object;
}

void ValueToScript(const JSONValue* node, QEN_ScriptValue* target, QEN_ScriptContext* context) {
  if (!node) {
    Log("JSONValueToScript vin == qen_null");
    target->SetInt(0);
    return;
  }
  switch (node->GetType()) {
    case JSON_STRING: target->SetString(node->Text()); break;
    case JSON_NUMBER: target->SetFloat(node->GetNumber()); break;
    case JSON_OBJECT:
      target->SetPointer(nullptr, node->GetObject() ? node->GetObject()->GetHandle() : 0, QEN_String());
      break;
    case JSON_ARRAY: {
      QEN_ScriptList* list = ScriptList_MakeValue(target);
      const JSONArray* array = node->GetArray();
      for (uint32_t i = 0; list && array && i < array->GetCount(); ++i) {
        const JSONValue* item = array->GetAt(i);
        if (!item) continue;
        QEN_ScriptValue blank;
        int32_t at = ScriptList_AddCopy(blank, list, context);
        if (at >= 0) ValueToScript(item, list->GetValue(static_cast<uint32_t>(at)), context);
      }
      break;
    }
    case JSON_BOOL: target->SetBool(node->GetBool() ? 1 : 0); break;
    case JSON_NULL: target->SetNullPointer(); break;
    default: break;
  }
}

// The objects a value would insert, in order; false when one of them cannot
// go into target: unknown, held already (a document's or another object's),
// the target itself or one that holds the target, or named twice.
bool CollectInsertedObjects(const QEN_ScriptValue* value, JSONObject* target, std::vector<JSONObject*>& found,
                            int depth) {
  if (!value || depth > JSONReader::kMaxDepth) return depth <= JSONReader::kMaxDepth;
  if (value->GetType() == TYPE_POINTER) {
    JSONObject* object = JSONObject::FromHandle(value->GetPointerHandle());
    if (!object || object->GetOwner() || object->IsRoot()) return false;
    if (std::find(g_free_objects.begin(), g_free_objects.end(), object) == g_free_objects.end()) return false;
    for (JSONObject* up = target; up; up = up->GetParent())
      if (up == object) return false;
    if (std::find(found.begin(), found.end(), object) != found.end()) return false;
    found.push_back(object);
    return true;
  }
  if (value->GetType() == TYPE_LIST_VALUES) {
    const QEN_ScriptList* list = value->GetList();
    for (uint32_t i = 0; list && i < list->GetCount(); ++i)
      if (!CollectInsertedObjects(list->GetValue(i), target, found, depth + 1)) return false;
  }
  return true;
}

void ScriptToValue(const QEN_ScriptValue* value, JSONValue* node, JSONObject* parent) {
  if (!value) {
    Log("JSONValueToScript vin == qen_null");
    node->SetNumber(0.0f);
    return;
  }
  uint8_t type = value->GetType();
  if (type == TYPE_BOOL) {
    node->SetBool(value->GetBool());
  } else if (type >= TYPE_UBYTE && type <= TYPE_DOUBLE) {
    node->SetNumber(value->GetFloat());
  } else if (type == TYPE_POINTER) {
    JSONObject* object = JSONObject::FromHandle(value->GetPointerHandle());
    if (!object) return;
    g_free_objects.erase(std::remove(g_free_objects.begin(), g_free_objects.end(), object), g_free_objects.end());
    node->SetObject(object);
    object->SetParent(parent);
  } else if (type == TYPE_STRING) {
    QEN_String text;
    value->GetString(text);
    node->SetString(text);
  } else if (type == TYPE_LIST_VALUES) {
    auto* array = JSONArray::New(nullptr);
    if (!array) return;
    node->SetArray(array);
    const QEN_ScriptList* list = value->GetList();
    for (uint32_t i = 0; list && i < list->GetCount(); ++i) {
      auto* item = JSONValue::New(nullptr);
      if (!item) return;
      ScriptToValue(list->GetValue(i), item, parent);
      if (!array->Add(item)) {
        delete item;
        return;
      }
    }
  }
}

QEN_ScriptValue* JSON_Open(QEN_Array* a, QEN_ScriptContext* c) {
  auto* reader = new (std::nothrow) JSONReader();
  if (!reader) return native_args::ReturnHandle(c, 0);
  if (!reader->Parse(native_args::Text(a, 0))) {
    if (!reader->GetErrorMessage().IsEmpty())
      Log("JSON Compile Error(%d, %d) :: %s", reader->GetErrorLine(), reader->GetErrorColumn(),
          reader->GetErrorMessage().CStr());
    delete reader;
    return native_args::ReturnHandle(c, 0);
  }
  g_documents.push_back(reader);
  TraceScriptObject(c, "JSON", reader, true);
  return native_args::ReturnHandle(c, reader->GetHandle());
}

void CloseDocument(JSONReader* reader) {
  auto at = std::find(g_documents.begin(), g_documents.end(), reader);
  if (at == g_documents.end()) return;
  g_documents.erase(at);
  TraceScriptObject(nullptr, nullptr, reader, false);
  delete reader;
}

// Any other handle is ignored.
QEN_ScriptValue* JSON_Close(QEN_Array* a, QEN_ScriptContext*) {
  CloseDocument(static_cast<JSONReader*>(HandleLookup(native_args::Handle(a, 0), JSONReader::kTypeMask)));
  return nullptr;
}

QEN_ScriptValue* JSON_GetRootObject(QEN_Array* a, QEN_ScriptContext* c) {
  JSONReader* reader = DocumentArg(a, c);
  JSONObject* root = reader ? reader->GetRoot() : nullptr;
  return native_args::ReturnHandle(c, root ? root->GetHandle() : 0);
}

QEN_ScriptValue* JSON_CountObjectItems(QEN_Array* a, QEN_ScriptContext* c) {
  JSONObject* object = ObjectArg(a, c);
  return native_args::ReturnInt(c, object ? static_cast<int32_t>(object->GetCount()) : 0);
}

QEN_ScriptValue* JSON_GetObjectItem(QEN_Array* a, QEN_ScriptContext* c) {
  JSONObject* object = ObjectArg(a, c);
  if (!object) return native_args::ReturnInt(c, 0);
  uint32_t index = native_args::UInt(a, 1);
  JSONValue* node = object->GetAt(index);
  if (!node) {
    Log("JSONValueToScript index <%d> not found", static_cast<int32_t>(index));
    return native_args::ReturnInt(c, 0);
  }
  QEN_ScriptValue* result = NewScriptValueFor(c);
  if (result) ValueToScript(node, result, c);
  return result;
}

QEN_ScriptValue* JSON_GetObjectKey(QEN_Array* a, QEN_ScriptContext* c) {
  JSONObject* object = ObjectArg(a, c);
  QEN_String key;
  if (object) object->GetKeyAt(native_args::UInt(a, 1), key);
  return native_args::ReturnText(c, key);
}

QEN_ScriptValue* JSON_FindObjectItem(QEN_Array* a, QEN_ScriptContext* c) {
  JSONObject* object = ObjectArg(a, c);
  JSONValue* node = object ? object->Find(native_args::Text(a, 1)) : nullptr;
  if (!node) return native_args::ReturnInt(c, 0);
  QEN_ScriptValue* result = NewScriptValueFor(c);
  if (result) ValueToScript(node, result, c);
  return result;
}

QEN_ScriptValue* JSON_IsObjectItem(QEN_Array* a, QEN_ScriptContext* c) {
  JSONObject* object = ObjectArg(a, c);
  return native_args::ReturnBool(c, object && object->Find(native_args::Text(a, 1)));
}

QEN_ScriptValue* JSON_ToString(QEN_Array* a, QEN_ScriptContext* c) {
  JSONReader* reader = DocumentArg(a, c);
  QEN_String out;
  if (reader) reader->ToString(out);
  return native_args::ReturnText(c, out);
}

QEN_ScriptValue* JSON_NewObject(QEN_Array*, QEN_ScriptContext* c) {
  auto* object = JSONObject::New(nullptr);
  EngineHandle handle = object ? object->GetHandle() : 0;
  if (!handle) {
    delete object;
    return native_args::ReturnHandle(c, 0);
  }
  g_free_objects.push_back(object);
  return native_args::ReturnHandle(c, handle);
}

QEN_ScriptValue* JSON_InsertObjectItem(QEN_Array* a, QEN_ScriptContext* c) {
  JSONObject* object = ObjectArg(a, c);
  if (!object || a->GetCount() < 3) return native_args::ReturnBool(c, false);
  QEN_String key = native_args::Text(a, 1);
  if (object->Find(key)) {
    QEN_String shown = key.IsWide() ? key.ToUTF8() : key;
    Log("Value key <%s> exists", shown.CStr());
    return native_args::ReturnBool(c, false);
  }
  const QEN_ScriptValue* value = native_args::Value(a, 2);
  std::vector<JSONObject*> inserted;
  if (!CollectInsertedObjects(value, object, inserted, 0)) return native_args::ReturnBool(c, false);
  auto* node = JSONValue::New(nullptr);
  if (!node) return native_args::ReturnBool(c, false);
  ScriptToValue(value, node, object);
  if (!object->Add(key, node)) {
    delete node;  // also frees the objects it took: their handles stop resolving
    return native_args::ReturnBool(c, false);
  }
  return native_args::ReturnBool(c, true);
}

}  // namespace

uint32_t JSONObjectCount() { return static_cast<uint32_t>(g_documents.size() + g_free_objects.size()); }

void FreeJSONObjects() {
  while (!g_documents.empty()) CloseDocument(g_documents.back());
  while (!g_free_objects.empty()) {
    JSONObject* object = g_free_objects.back();
    g_free_objects.pop_back();
    delete object;
  }
}

void RegisterJSONNatives(NativeLibrary* library) {
  struct Row {
    const char* name;
    NativeCallback callback;
    int32_t min_args, max_args, type;
  };
  static const Row kRows[] = {
      {"JSON_Open", JSON_Open, 1, 1, TYPE_POINTER},
      {"JSON_Close", JSON_Close, 1, 1, TYPE_VOID},
      {"JSON_GetRootObject", JSON_GetRootObject, 1, 1, TYPE_POINTER},
      {"JSON_CountObjectItems", JSON_CountObjectItems, 1, 1, TYPE_INT},
      {"JSON_GetObjectItem", JSON_GetObjectItem, 2, 2, TYPE_VALUE},
      {"JSON_GetObjectKey", JSON_GetObjectKey, 2, 2, TYPE_STRING},
      {"JSON_FindObjectItem", JSON_FindObjectItem, 2, 2, TYPE_VALUE},
      {"JSON_IsObjectItem", JSON_IsObjectItem, 2, 2, TYPE_BOOL},
      {"JSON_ToString", JSON_ToString, 1, 1, TYPE_STRING},
      {"JSON_NewObject", JSON_NewObject, 1, 1, TYPE_POINTER},
      {"JSON_InsertObjectItem", JSON_InsertObjectItem, 1, 3, TYPE_BOOL},
  };
  for (const Row& row : kRows)
    native_args::Register(library, row.name, row.callback, row.min_args, row.max_args, row.type);
}
