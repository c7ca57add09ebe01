// System natives that extend and drive the script engine while it runs.
// Run-time additions go to the engine's first library, the one every
// compile searches first; nothing here reports an error to the script.
#include "api/core/system_script_natives.h"

#include "api/core/native_args.h"
#include "api/core/system_host.h"
#include "scene3d/floor_types.h"
#include "scene3d/qen_kinematic.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_types.h"

namespace system_script {

namespace {

using native_args::Int;
using native_args::ReturnBool;
using native_args::ReturnInt;
using native_args::Value;

QEN_Script* EngineScript(QEN_ScriptContext* c) {
  return c && c->GetScript() ? c->GetScript() : QEN_Script::GetCurrent();
}

NativeLibrary* FirstLibrary(QEN_ScriptContext* c) {
  QEN_Script* script = EngineScript(c);
  return script ? script->GetLibrary(0) : nullptr;
}

// Names and paths are 8-bit texts to the engine's tables.
QEN_String NarrowText(QEN_Array* a, int32_t i) {
  QEN_String text = native_args::Text(a, i);
  if (text.IsWide()) text.ToNarrow();
  return text;
}

// The script context of an engine object argument; null when there is none.
QEN_ScriptContext* ObjectContext(QEN_Array* a, int32_t i) {
  QEN_ScriptValue* v = Value(a, i);
  return v ? v->GetPointerContext() : nullptr;
}

bool ImportPackage(QEN_Array* a, QEN_ScriptContext* c, bool removal) {
  QEN_Script* script = EngineScript(c);
  if (!script) return false;
  script->ClearError();
  const QEN_String path = NarrowText(a, 0);
  if (path.IsEmpty()) return false;
  return script->ImportPackage(path, NarrowText(a, 1), removal);
}

}  // namespace

// ---- Packages and classes

QEN_ScriptValue* AddScriptPackage(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnBool(c, ImportPackage(a, c, false));
}

QEN_ScriptValue* RemoveScriptPackage(QEN_Array* a, QEN_ScriptContext* c) {
  return ReturnBool(c, ImportPackage(a, c, true));
}

QEN_ScriptValue* FindScriptClass(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Script* script = EngineScript(c);
  const QEN_String* path = script ? script->FindPackageFile(NarrowText(a, 0)) : nullptr;
  return native_args::ReturnText(c, path ? *path : QEN_String());
}

QEN_ScriptValue* AddScriptClass(QEN_Array* a, QEN_ScriptContext* c) {
  NativeLibrary* library = FirstLibrary(c);
  NativeClass* added = library ? library->RegisterClass(NarrowText(a, 0), Int(a, 1), native_args::Text(a, 2)) : nullptr;
  return native_args::ReturnHandle(c, NativeClassHandle(added));
}

// ---- Globals, constants and functions

QEN_ScriptValue* AddScriptGlobal(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Script* script = EngineScript(c);
  const QEN_String name = NarrowText(a, 0);
  QEN_ScriptValue* value = Value(a, 1);
  if (!script || !value || name.IsEmpty()) return nullptr;
  if (QEN_ScriptObjectProperty* global = FindScriptGlobal(name)) {
    global->SetFlags(global->GetFlags() | SCRIPT_FLAG_GLOBAL);
    global->SetReferenceCount(global->GetReferenceCount() + 1);
    global->Assign(*value);
    return nullptr;
  }
  script->NewScriptGlobal(name, value);
  return nullptr;
}

QEN_ScriptValue* AddScriptConstant(QEN_Array* a, QEN_ScriptContext* c) {
  NativeLibrary* library = FirstLibrary(c);
  QEN_ScriptValue* value = Value(a, 1);
  if (!library || !value) return nullptr;
  const QEN_String name = NarrowText(a, 0);
  const uint8_t type = value->GetType();
  if (type >= TYPE_UBYTE && type <= TYPE_LONG) {
    library->RegisterIntConstant(name, value->GetInt());
  } else if (type == TYPE_FLOAT) {
    library->RegisterFloatConstant(name, value->GetFloat());
  } else if (type == TYPE_STRING) {
    QEN_String text;
    value->GetString(text);
    library->RegisterStringConstant(name, text);
  }
  return nullptr;
}

QEN_ScriptValue* AddScriptGlobalFunction(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_Script* script = EngineScript(c);
  const int32_t count = Value(a, 3) ? Int(a, 3) : -1;
  QEN_ScriptContext* owner = ObjectContext(a, 1);
  return ReturnBool(c, script && owner && script->AddGlobalFunction(NarrowText(a, 0), owner, NarrowText(a, 2), count));
}

QEN_ScriptValue* AliasScriptFunction(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  QEN_Script* script = EngineScript(c);
  // A master service's compiled calls stay bound as they are.
  if (!script || (host && host->HasMasterService())) return ReturnInt(c, 0);
  return ReturnInt(c, script->AliasNativeToGlobal(NarrowText(a, 0), NarrowText(a, 1)) ? 1 : 0);
}

// ---- Running code

QEN_ScriptValue* RunScriptExpr(QEN_Array* a, QEN_ScriptContext* c) {
  const QEN_String text = native_args::Text(a, 0);
  QEN_ScriptContext* target = ObjectContext(a, 1);
  if (!target) target = c;
  if (text.IsEmpty() || !target) return ReturnInt(c, 0);
  QEN_ScriptValue* value = target->Evaluate(target->GetFrames(), text);
  return value ? native_args::ReturnCopy(c, value) : ReturnInt(c, 0);
}

QEN_ScriptValue* RunScriptBlock(QEN_Array* a, QEN_ScriptContext* c) {
  QEN_ScriptContext* target = ObjectContext(a, 1);
  if (!target) target = c;
  const bool ran = target && target->RunBlock(native_args::Text(a, 0));
  if (!ran)
    if (SystemHost* host = GetSystemHost()) host->ConsoleError("System_RunScriptBlock");
  return ReturnBool(c, ran);
}

// ---- Errors

// Message 0 of the compiler is an error whose code is 0: the record's own
// flag tells it apart from no error.
QEN_ScriptValue* GetScriptError(QEN_Array*, QEN_ScriptContext* c) {
  QEN_Script* script = EngineScript(c);
  QEN_ScriptList* list;
  QEN_ScriptValue* result = native_args::ReturnList(c, &list);
  const ScriptCompileErrorRecord empty;
  const ScriptCompileErrorRecord& record = script ? script->GetErrorRecord() : empty;
  ScriptList_AddInt(record.code != 0 || record.has_error ? 1 : 0, list, c);
  ScriptList_AddString(record.text, list, c);
  ScriptList_AddString(script ? script->GetErrorFile() : QEN_String(), list, c);
  ScriptList_AddInt(record.line, list, c);
  ScriptList_AddInt(record.column, list, c);
  ScriptList_AddString(script ? script->GetErrorFunction() : QEN_String(), list, c);
  ScriptList_AddInt(record.code, list, c);
  return result;
}

QEN_ScriptValue* ClearScriptError(QEN_Array*, QEN_ScriptContext* c) {
  if (QEN_Script* script = EngineScript(c)) script->ClearError();
  return nullptr;
}

// ---- Tables of the 3-D scene

QEN_ScriptValue* AddKinEvent(QEN_Array* a, QEN_ScriptContext* c) {
  const QEN_String name = NarrowText(a, 0);
  const int32_t number = Int(a, 1);
  AddKinEventName(name.CStr(), number);
  if (NativeLibrary* library = FirstLibrary(c)) library->RegisterIntConstant(QEN_String("KE_") + name, number);
  return nullptr;
}

QEN_ScriptValue* AddSceneFloorID(QEN_Array* a, QEN_ScriptContext*) {
  AddFloorType(NarrowText(a, 0), Int(a, 1));
  return nullptr;
}

// ---- Plug-in libraries

QEN_ScriptValue* LoadDLL(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return ReturnBool(c, host && host->LoadPlugin(NarrowText(a, 0)));
}

QEN_ScriptValue* UnloadDLL(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return ReturnBool(c, host && host->UnloadPlugin(NarrowText(a, 0)));
}

QEN_ScriptValue* IsDLL(QEN_Array* a, QEN_ScriptContext* c) {
  SystemHost* host = GetSystemHost();
  return ReturnBool(c, host && host->IsPluginLoaded(NarrowText(a, 0)));
}

// ---- Garbage

QEN_ScriptValue* PushGarbageCollection(QEN_Array*, QEN_ScriptContext*) {
  if (SystemHost* host = GetSystemHost()) host->PushGarbageCollection();
  return nullptr;
}

QEN_ScriptValue* PopGarbageCollection(QEN_Array*, QEN_ScriptContext*) {
  if (SystemHost* host = GetSystemHost()) host->PopGarbageCollection();
  return nullptr;
}

}  // namespace system_script
