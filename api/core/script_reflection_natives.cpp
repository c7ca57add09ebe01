// The script reflection natives: a running script reads its own compiled
// program (classes, members, bodies, sentences, expressions, values). They
// only read. Every record reaches the script as a program handle of its own
// kind (script/runtime/program_handles.h), so a number of another kind, a
// freed record's number or a made-up number gives the neutral result.
#include <cstdint>

#include "api/core/native_args.h"
#include "api/core/native_registrars.h"
#include "foundation/containers/qen_hash_table.h"
#include "script/runtime/native_library.h"
#include "script/runtime/program_handles.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_host.h"
#include "script/runtime/script_list_helpers.h"
#include "script/runtime/script_types.h"

namespace script_reflection {
namespace {

using native_args::Int;
using native_args::ReturnBool;
using native_args::ReturnEmptyList;
using native_args::ReturnHandle;
using native_args::ReturnInt;
using native_args::ReturnList;
using native_args::ReturnText;
using native_args::Value;

using Args = QEN_Array;
using Context = QEN_ScriptContext;
using Result = QEN_ScriptValue*;

// ---- Handles out ----

EngineHandle ClassHandle(const QEN_ScriptObject* script_class) {
  return ScriptClassHandle(const_cast<QEN_ScriptObject*>(script_class));
}

EngineHandle ValueHandle(QEN_ScriptValue* value) {
  if (!value) return 0;
  value->MarkHandedOut();
  return ProgramHandle(value, ProgramKindMask(value->AsProperty() ? ProgramKind::kProperty : ProgramKind::kValue));
}

EngineHandle BodyHandle(QEN_ScriptObjectBody* body) {
  if (!body) return 0;
  bool function = dynamic_cast<QEN_ScriptObjectFunction*>(body) != nullptr;
  return ProgramHandle(body, ProgramKindMask(function ? ProgramKind::kFunction : ProgramKind::kState));
}

EngineHandle SentenceHandle(QEN_ScriptSentence* sentence) {
  return sentence ? ProgramHandle(sentence, ProgramKindMask(ProgramKind::kSentence, sentence->Shape())) : 0;
}

EngineHandle RecordHandle(const void* record, ProgramKind kind) { return ProgramHandle(record, ProgramKindMask(kind)); }

// ---- Handles in ----

EngineHandle HandleArg(Args* a, int32_t i) { return native_args::Handle(a, i); }

QEN_ScriptObject* ClassArg(Args* a, int32_t i) {
  return static_cast<QEN_ScriptObject*>(HandleLookup(HandleArg(a, i), kScriptClassTypeMask));
}

template <class T>
T* RecordArg(Args* a, int32_t i, ProgramKind kind) {
  return static_cast<T*>(ProgramObject(HandleArg(a, i), ProgramKindMask(kind)));
}

template <class T>
T* GroupArg(Args* a, int32_t i, ProgramKind kind) {
  return static_cast<T*>(ProgramObjectInGroup(HandleArg(a, i), ProgramGroupMask(kind)));
}

QEN_ScriptValue* ValueArg(Args* a, int32_t i) { return GroupArg<QEN_ScriptValue>(a, i, ProgramKind::kValue); }
QEN_ScriptObjectProperty* PropertyArg(Args* a, int32_t i) {
  return RecordArg<QEN_ScriptObjectProperty>(a, i, ProgramKind::kProperty);
}
QEN_ScriptObjectBody* BodyArg(Args* a, int32_t i) { return GroupArg<QEN_ScriptObjectBody>(a, i, ProgramKind::kState); }
QEN_ScriptObjectFunction* FunctionArg(Args* a, int32_t i) {
  return RecordArg<QEN_ScriptObjectFunction>(a, i, ProgramKind::kFunction);
}
QEN_ScriptExpression* ExpressionArg(Args* a, int32_t i) {
  return RecordArg<QEN_ScriptExpression>(a, i, ProgramKind::kExpression);
}
QEN_ScriptSentence* SentenceArg(Args* a, int32_t i) {
  return GroupArg<QEN_ScriptSentence>(a, i, ProgramKind::kSentence);
}
// A sentence of one node class.
template <class T>
T* ShapeArg(Args* a, int32_t i) {
  return static_cast<T*>(ProgramObject(HandleArg(a, i), ProgramKindMask(ProgramKind::kSentence, T::kShape)));
}

// An index argument inside 0..count-1, else -1.
int32_t IndexArg(Args* a, int32_t i, uint32_t count) {
  int32_t index = Int(a, i);
  return index >= 0 && static_cast<uint32_t>(index) < count ? index : -1;
}

// ---- Results ----

Result Handle(Context* c, EngineHandle handle) { return ReturnHandle(c, handle); }
Result Null(Context* c) { return ReturnHandle(c, 0); }

// [type code, element type code of a list, class name].
Result TypeList(Context* c, int32_t code, int32_t element, const QEN_String& class_name) {
  QEN_ScriptList* list;
  Result v = ReturnList(c, &list);
  ScriptList_AddInt(code, list, c);
  ScriptList_AddInt(element, list, c);
  ScriptList_AddString(class_name, list, c);
  return v;
}
Result NeutralType(Context* c) { return TypeList(c, 0, 0, QEN_String()); }
Result DeclaredType(Context* c, const QEN_ScriptType& type) {
  bool list = type.type_code == TYPE_LIST || type.type_code == TYPE_LIST_VALUES;
  return TypeList(c, type.type_code, list ? type.element_type_code : 0, type.class_name);
}

Result SentenceAt(Context* c, const QEN_Array* sentences, Args* a, int32_t i) {
  int32_t index = sentences ? IndexArg(a, i, sentences->GetCount()) : -1;
  if (index < 0) return Null(c);
  return Handle(c, SentenceHandle(static_cast<QEN_ScriptSentence*>(sentences->Get(index))));
}
Result CountOf(Context* c, const QEN_Array* items) {
  return ReturnInt(c, items ? static_cast<int32_t>(items->GetCount()) : 0);
}
Result ExpressionResult(Context* c, const QEN_ScriptExpression* node) {
  return Handle(c, RecordHandle(node, ProgramKind::kExpression));
}
// A list of expression handles, one per node of the array.
Result ExpressionList(Context* c, const QEN_Array* nodes) {
  QEN_ScriptList* list;
  Result v = ReturnList(c, &list);
  for (uint32_t i = 0; nodes && i < nodes->GetCount(); ++i)
    ScriptList_AddPointer(nullptr, RecordHandle(nodes->Get(static_cast<int32_t>(i)), ProgramKind::kExpression), list,
                          c);
  return v;
}

// The entry of a hash table at a bucket-order index, or null.
void* TableValueAt(const QEN_HashTable& table, Args* a, int32_t i) {
  int32_t index = IndexArg(a, i, table.GetCount());
  return index < 0 ? nullptr : table.GetValueAt(static_cast<uint32_t>(index));
}

// ==== The program and its classes ====

Result Script_GetPackagePathNumber(Args*, Context* c) {
  QEN_HashTable* table = GetPackageFileTable();
  return ReturnInt(c, table ? static_cast<int32_t>(table->GetCount()) : 0);
}

Result Script_GetPackagePath(Args* a, Context* c) {
  QEN_HashTable* table = GetPackageFileTable();
  int32_t index = table ? IndexArg(a, 0, table->GetCount()) : -1;
  QEN_HashEntry* entry = index < 0 ? nullptr : table->GetEntryAt(static_cast<uint32_t>(index));
  return ReturnText(c, entry ? entry->key : QEN_String());
}

Result Script_GetGlobalNumber(Args*, Context* c) {
  QEN_HashTable* table = GetScriptGlobalTable();
  return ReturnInt(c, table ? static_cast<int32_t>(table->GetCount()) : 0);
}

Result Script_GetGlobal(Args* a, Context* c) {
  QEN_HashTable* table = GetScriptGlobalTable();
  if (!table) return Null(c);
  return Handle(c, ValueHandle(static_cast<QEN_ScriptObjectProperty*>(TableValueAt(*table, a, 0))));
}

Result ScriptObject_GetName(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnText(c, k ? k->GetResourceName() : QEN_String());
}

Result ScriptObject_GetSizeOfClass(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnInt(c, k ? k->SizeOf(native_args::Text(a, 1)) : 0);
}

Result ScriptObject_GetClassNumber(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnInt(c, k ? static_cast<int32_t>(k->GetInnerCount()) : 0);
}

Result ScriptObject_GetClass(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  int32_t index = k ? IndexArg(a, 1, k->GetInnerCount()) : -1;
  return Handle(c, index < 0 ? 0 : ClassHandle(k->GetInner(static_cast<uint32_t>(index))));
}

Result ScriptObject_FindClass(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return Handle(c, k ? ClassHandle(k->FindClassByPath(native_args::Text(a, 1))) : 0);
}

Result ScriptObject_GetClassID(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnInt(c, k ? k->GetClassId() : 0);
}

Result ScriptObject_GetObjID(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnInt(c, k ? k->GetSerial() : 0);
}

Result ScriptObject_GetClassName(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnText(c, k ? k->GetName() : QEN_String());
}

Result ScriptObject_GetClassProtoName(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnText(c, k && k->GetNativeBase() ? k->GetNativeBase()->GetName() : QEN_String());
}

Result ScriptObject_GetClassParent(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return Handle(c, k ? ClassHandle(k->GetOuterClass()) : 0);
}

Result ScriptObject_GetInheritObjNumber(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnInt(c, k ? static_cast<int32_t>(k->GetBaseCount()) : 0);
}

Result ScriptObject_GetInheritObj(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  int32_t index = k ? IndexArg(a, 1, k->GetBaseCount()) : -1;
  return Handle(c, index < 0 ? 0 : ClassHandle(k->GetBase(static_cast<uint32_t>(index))));
}

Result ScriptObject_GetPropertyNumber(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnInt(c, k ? k->GetNumProperties(false, false) : 0);
}

// A property index as the class reads it: bit 15 picks the local list. Values
// outside 16 bits address nothing.
QEN_ScriptObjectProperty* PropertyByIndex(const QEN_ScriptObject* k, int32_t index) {
  if (!k || index < 0 || index > 0xFFFF) return nullptr;
  return k->GetProperty(static_cast<uint16_t>(index));
}

Result ScriptObject_GetProperty(Args* a, Context* c) {
  return Handle(c, ValueHandle(PropertyByIndex(ClassArg(a, 0), Int(a, 1))));
}

Result ScriptObject_GetPropertyIndex(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  QEN_ScriptObjectProperty* wanted = PropertyArg(a, 1);
  int32_t count = k ? k->GetNumProperties(false, false) : 0;
  for (int32_t i = 0; wanted && i < count; ++i)
    if (PropertyByIndex(k, i) == wanted) return ReturnInt(c, i);
  return ReturnInt(c, -1);
}

Result ScriptObject_GetPropertyByAddressPtr(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  int32_t address = Int(a, 1);
  if (!k || address < 0 || address > 0xFFFF) return Null(c);
  return Handle(c, ValueHandle(k->FindPropertyByIndex(static_cast<uint16_t>(address), false)));
}

Result ScriptObject_FindProperty(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  QEN_ScriptValue* name = Value(a, 1);
  // Only a text names a property; a number would be read as its digits.
  if (!k || !name || name->GetType() != TYPE_STRING) return Null(c);
  QEN_String text;
  name->GetString(text);
  return Handle(c, ValueHandle(k->FindProperty(text)));
}

Result ScriptObject_GetLocalNumber(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnInt(c, k ? static_cast<int32_t>(k->GetLocalCount()) : 0);
}

// The index-th entry of the local list, the list GetLocalNumber counts.
Result ScriptObject_GetLocal(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  int32_t index = k ? IndexArg(a, 1, k->GetLocalCount()) : -1;
  return Handle(c, index < 0 ? 0 : ValueHandle(k->GetLocal(static_cast<uint32_t>(index))));
}

Result ScriptObject_GetConstantNumber(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnInt(c, k ? static_cast<int32_t>(k->GetConstantTable().GetCount()) : 0);
}

Result ScriptObject_GetConstant(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  if (!k) return Null(c);
  return Handle(c, ValueHandle(static_cast<QEN_ScriptObjectProperty*>(TableValueAt(k->GetConstantTable(), a, 1))));
}

Result ScriptObject_GetGlobalNumber(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnInt(c, k ? static_cast<int32_t>(k->GetGlobalTable().GetCount()) : 0);
}

Result ScriptObject_GetGlobal(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  if (!k) return Null(c);
  return Handle(c, ValueHandle(static_cast<QEN_ScriptObjectProperty*>(TableValueAt(k->GetGlobalTable(), a, 1))));
}

Result ScriptObject_GetConstantIndex(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  QEN_ScriptObjectProperty* wanted = PropertyArg(a, 1);
  const uint32_t count = k ? k->GetConstantTable().GetCount() : 0;
  for (uint32_t i = 0; wanted && i < count; ++i)
    if (k->GetConstantTable().GetValueAt(i) == wanted) return ReturnInt(c, static_cast<int32_t>(i));
  return ReturnInt(c, -1);
}

Result ScriptObject_GetStateNumber(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnInt(c, k ? static_cast<int32_t>(k->GetStateCount()) : 0);
}

Result ScriptObject_GetState(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  int32_t index = k ? IndexArg(a, 1, k->GetStateCount()) : -1;
  return Handle(c, index < 0 ? 0 : BodyHandle(k->GetState(static_cast<uint32_t>(index))));
}

Result ScriptObject_GetStateByName(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return Handle(c, k ? BodyHandle(k->GetStateByName(native_args::Text(a, 1))) : 0);
}

// The class's function table (name -> body; a declaration used before its
// body has none yet).
Result ScriptObject_GetFunctionNumber(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnInt(c, k ? static_cast<int32_t>(k->GetVirtualFunctionTable().GetCount()) : 0);
}

Result ScriptObject_GetFunction(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  if (!k) return Null(c);
  return Handle(c,
                BodyHandle(static_cast<QEN_ScriptObjectFunction*>(TableValueAt(k->GetVirtualFunctionTable(), a, 1))));
}

Result ScriptObject_GetFunctionName(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  int32_t index = k ? IndexArg(a, 1, k->GetVirtualFunctionTable().GetCount()) : -1;
  QEN_HashEntry* entry = index < 0 ? nullptr : k->GetVirtualFunctionTable().GetEntryAt(static_cast<uint32_t>(index));
  return ReturnText(c, entry ? entry->key : QEN_String());
}

Result ScriptObject_GetFunctionByName(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  if (!k) return Null(c);
  return Handle(
      c,
      BodyHandle(static_cast<QEN_ScriptObjectFunction*>(k->GetVirtualFunctionTable().Find(native_args::Text(a, 1)))));
}

Result ScriptObject_IsFunctionOverride(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  QEN_ScriptObjectFunction* function = FunctionArg(a, 1);
  if (!k || !function) return ReturnInt(c, 0);
  const QEN_String& name = function->GetName();
  for (uint32_t b = 0; b < k->GetBaseCount(); ++b) {
    QEN_ScriptObject* base = k->GetBase(b);
    const QEN_HashTable& table = base->GetFunctionTable();
    for (uint32_t i = 0; i < table.GetCount(); ++i) {
      QEN_HashEntry* entry = table.GetEntryAt(i);
      if (entry && entry->value && table.KeyEquals(name, entry)) return ReturnInt(c, 1);
    }
  }
  return ReturnInt(c, 0);
}

Result ScriptObject_FindFunction(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  if (!k) return Null(c);
  QEN_ScriptValue* count = Value(a, 2);
  QEN_ScriptValue* exact = Value(a, 3);
  // Read unsigned as the lookup stores it: -1 (and 0xFFFFFFFF) means any count.
  auto n = static_cast<int32_t>(count ? count->GetUInt() : 0xFFFFFFFFu);
  QEN_HashEntry* entry =
      k->LookupFunction(native_args::Text(a, 1), false, QEN_String(), n, false, exact && exact->GetBool());
  return Handle(c, entry ? BodyHandle(static_cast<QEN_ScriptObjectFunction*>(entry->value)) : 0);
}

bool IsVirtual(const void* function) {
  return function && (static_cast<const QEN_ScriptObjectFunction*>(function)->flags & 0x80) != 0;
}

Result ScriptObject_GetVirtualFunctionNumber(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  int32_t count = 0;
  for (uint32_t i = 0; k && i < k->GetVirtualFunctionTable().GetCount(); ++i)
    if (IsVirtual(k->GetVirtualFunctionTable().GetValueAt(i))) ++count;
  return ReturnInt(c, count);
}

// Counted from 1, unlike the other indexed getters.
Result ScriptObject_GetVirtualFunction(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  int32_t n = Int(a, 1);
  for (uint32_t i = 0; k && n > 0 && i < k->GetVirtualFunctionTable().GetCount(); ++i) {
    void* function = k->GetVirtualFunctionTable().GetValueAt(i);
    if (IsVirtual(function) && --n == 0) return Handle(c, BodyHandle(static_cast<QEN_ScriptObjectFunction*>(function)));
  }
  return Null(c);
}

Result ScriptObject_GetExternalNumber(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  return ReturnInt(c, k ? static_cast<int32_t>(k->GetExternalTable().GetCount()) : 0);
}

Result ScriptObject_GetExternal(Args* a, Context* c) {
  QEN_ScriptObject* k = ClassArg(a, 0);
  if (!k) return Null(c);
  return Handle(c, ValueHandle(static_cast<QEN_ScriptObjectProperty*>(TableValueAt(k->GetExternalTable(), a, 1))));
}

// ==== Functions, parameters, properties and values ====

Result ScriptState_GetName(Args* a, Context* c) {
  auto* state = RecordArg<QEN_ScriptObjectBody>(a, 0, ProgramKind::kState);
  return ReturnText(c, state ? state->GetName() : QEN_String());
}

Result ScriptFunction_GetName(Args* a, Context* c) {
  QEN_ScriptObjectFunction* f = FunctionArg(a, 0);
  return ReturnText(c, f ? f->GetName() : QEN_String());
}

Result ScriptFunction_GetMetaData(Args* a, Context* c) {
  QEN_ScriptObjectFunction* f = FunctionArg(a, 0);
  return ReturnText(c, f ? f->GetAnnotation() : QEN_String());
}

Result ScriptFunction_GetSafeType(Args* a, Context* c) {
  QEN_ScriptObjectFunction* f = FunctionArg(a, 0);
  return ReturnInt(c, f ? f->flags & SCRIPT_SAFETYPE_MASK : 0);
}

Result ScriptFunction_GetParamNumber(Args* a, Context* c) {
  QEN_ScriptObjectFunction* f = FunctionArg(a, 0);
  return ReturnInt(c, f ? static_cast<int32_t>(f->GetArgumentCount()) : 0);
}

Result ScriptFunction_GetParam(Args* a, Context* c) {
  QEN_ScriptObjectFunction* f = FunctionArg(a, 0);
  int32_t index = f ? IndexArg(a, 1, f->GetArgumentCount()) : -1;
  if (index < 0) return Null(c);
  return Handle(c, RecordHandle(f->GetArgument(static_cast<uint32_t>(index)), ProgramKind::kParameter));
}

Result ScriptFunction_GetObject(Args* a, Context* c) {
  QEN_ScriptObjectFunction* f = FunctionArg(a, 0);
  return Handle(c, f ? ClassHandle(f->owner_class) : 0);
}

Result ScriptFunction_GetMinArgs(Args* a, Context* c) {
  QEN_ScriptObjectFunction* f = FunctionArg(a, 0);
  return ReturnInt(c, f ? f->min_args : 0);
}

Result ScriptFunction_GetMaxArgs(Args* a, Context* c) {
  QEN_ScriptObjectFunction* f = FunctionArg(a, 0);
  return ReturnInt(c, f ? f->max_args : 0);
}

// The calls of the function running now, not an inheritance depth.
Result ScriptFunction_GetInheritLevel(Args* a, Context* c) {
  QEN_ScriptObjectFunction* f = FunctionArg(a, 0);
  return ReturnInt(c, f ? f->recursion_depth : 0);
}

Result FunctionFlag(Args* a, Context* c, uint8_t bit) {
  QEN_ScriptObjectFunction* f = FunctionArg(a, 0);
  return ReturnInt(c, f && (f->flags & bit) ? 1 : 0);
}
Result ScriptFunction_IsVirtual(Args* a, Context* c) { return FunctionFlag(a, c, 0x80); }
Result ScriptFunction_IsGlobal(Args* a, Context* c) { return FunctionFlag(a, c, 0x20); }
Result ScriptFunction_IsPrototype(Args* a, Context* c) { return FunctionFlag(a, c, 0x40); }

Result ScriptFunction_GetRetType(Args* a, Context* c) {
  QEN_ScriptObjectFunction* f = FunctionArg(a, 0);
  return f ? DeclaredType(c, f->return_type) : NeutralType(c);
}

Result ScriptFunctionParam_GetName(Args* a, Context* c) {
  auto* p = RecordArg<ScriptArgument>(a, 0, ProgramKind::kParameter);
  return ReturnText(c, p ? p->name : QEN_String());
}

Result ScriptFunctionParam_GetType(Args* a, Context* c) {
  auto* p = RecordArg<ScriptArgument>(a, 0, ProgramKind::kParameter);
  return p ? DeclaredType(c, p->type) : NeutralType(c);
}

Result ScriptFunctionParam_GetDefValue(Args* a, Context* c) {
  auto* p = RecordArg<ScriptArgument>(a, 0, ProgramKind::kParameter);
  return Handle(c, p ? ValueHandle(p->default_value) : 0);
}

// The argument value itself as the interpreter passed it: a variable's own
// slot, or the temporary of the calling step.
Result ScriptValue_ToPointer(Args* a, Context* c) { return Handle(c, ValueHandle(Value(a, 0))); }

Result ScriptValue_GetRef(Args* a, Context* c) {
  QEN_ScriptValue* v = ValueArg(a, 0);
  return ReturnInt(c, v ? v->GetRefKind() : 0);
}

Result ScriptValue_GetType(Args* a, Context* c) {
  QEN_ScriptValue* v = ValueArg(a, 0);
  if (!v) return NeutralType(c);
  QEN_String class_name;
  switch (v->GetType()) {
    case TYPE_LIST:
    case TYPE_LIST_VALUES: {
      QEN_ScriptList* list = v->GetList();
      if (!list) return TypeList(c, v->GetType(), 0, class_name);
      return TypeList(c, v->GetType(), list->element_type.type_code, list->element_type.class_name);
    }
    case TYPE_POINTER: return TypeList(c, TYPE_POINTER, 0, v->GetPointerClass(class_name));
    case TYPE_OBJECT: return TypeList(c, TYPE_OBJECT, 0, v->GetObjectClass(class_name));
    default: return TypeList(c, v->GetType(), 0, class_name);
  }
}

Result ScriptValue_GetIndices(Args* a, Context* c) {
  QEN_ScriptValue* v = ValueArg(a, 0);
  QEN_ScriptList* list;
  Result result = ReturnList(c, &list);
  const QEN_Array* addresses = v ? &v->GetAddresses() : nullptr;
  for (uint32_t i = 0; addresses && i < addresses->GetCount(); ++i)
    ScriptList_AddPointer(nullptr, RecordHandle(addresses->Get(static_cast<int32_t>(i)), ProgramKind::kAddress), list,
                          c);
  return result;
}

Result ScriptValue_GetValue(Args* a, Context* c) { return native_args::ReturnCopy(c, ValueArg(a, 0)); }

// The expression list of a TYPE_LIST value; anything else is reported once.
QEN_ScriptList* ExpressionListArg(Args* a, Context* c) {
  QEN_ScriptValue* v = ValueArg(a, 0);
  if (!v) return nullptr;
  if (v->GetType() != TYPE_LIST) {
    ReportScriptError(c, "Value is not a list of expressions");
    return nullptr;
  }
  return v->GetList();
}

Result ScriptValue_GetList(Args* a, Context* c) {
  QEN_ScriptList* list = ExpressionListArg(a, c);
  return ExpressionList(c, list ? &list->Items() : nullptr);
}

// Evaluates the list type's index expressions now, in the calling context.
Result ScriptValue_GetListIndices(Args* a, Context* c) {
  QEN_ScriptList* source = ExpressionListArg(a, c);
  const QEN_Array* nodes = source ? source->element_type.expressions : nullptr;
  QEN_ScriptList* list;
  Result result = ReturnList(c, &list);
  for (uint32_t i = 0; c && nodes && i < nodes->GetCount(); ++i) {
    auto* node = static_cast<QEN_ScriptExpression*>(nodes->Get(static_cast<int32_t>(i)));
    QEN_ScriptValue* value = node ? c->ExecuteExpression(c->GetFrames(), node) : nullptr;
    if (value)
      ScriptList_AddCopy(*value, list, c);
    else
      ScriptList_AddInt(0, list, c);
  }
  return result;
}

// The payload word taken as a handle: a sentence for sentence and function
// references, the referenced property or class for the other references, a
// pointer's own handle, a scalar's word; records (texts, lists, buffers...)
// as opaque payload handles.
Result ScriptValue_GetData(Args* a, Context* c) {
  QEN_ScriptValue* v = ValueArg(a, 0);
  if (!v) return Null(c);
  switch (v->GetRefKind()) {
    case SCRIPT_REF_FUNCTION:
    case SCRIPT_REF_SENTENCE: return Handle(c, SentenceHandle(v->GetReferencedSentence()));
    case SCRIPT_REF_PROPERTY:
    case SCRIPT_REF_GLOBAL: return Handle(c, ValueHandle(v->GetReferencedProperty()));
    case SCRIPT_REF_THIS: return Handle(c, ClassHandle(static_cast<QEN_ScriptObject*>(v->GetReferenceTarget())));
    default: break;
  }
  switch (v->GetType()) {
    case TYPE_POINTER: return Handle(c, v->GetPointerHandle());
    case TYPE_STRING:
    case TYPE_LIST:
    case TYPE_LIST_VALUES:
    case TYPE_BUFFER:
    case TYPE_OBJECT: {
      const void* payload = v->GetType() == TYPE_STRING   ? static_cast<const void*>(v->GetStringPtr())
                            : v->GetType() == TYPE_BUFFER ? static_cast<const void*>(v->GetBuffer())
                            : v->GetType() == TYPE_LIST || v->GetType() == TYPE_LIST_VALUES
                                ? static_cast<const void*>(v->GetList())
                                : nullptr;
      if (!payload) return Null(c);
      v->MarkHandedOut();
      return Handle(c, RecordHandle(payload, ProgramKind::kPayload));
    }
    default: return Handle(c, v->GetWord());
  }
}

Result ScriptProperty_GetName(Args* a, Context* c) {
  QEN_ScriptObjectProperty* p = PropertyArg(a, 0);
  return ReturnText(c, p ? p->GetName() : QEN_String());
}

Result ScriptProperty_GetMetaData(Args* a, Context* c) {
  QEN_ScriptObjectProperty* p = PropertyArg(a, 0);
  return ReturnText(c, p ? p->GetAnnotation() : QEN_String());
}

Result ScriptProperty_GetInitExpression(Args* a, Context* c) {
  QEN_ScriptObjectProperty* p = PropertyArg(a, 0);
  return ExpressionResult(c, p ? p->GetInitialiser() : nullptr);
}

Result ScriptProperty_GetShortCut(Args* a, Context* c) {
  QEN_ScriptObjectProperty* p = PropertyArg(a, 0);
  return Handle(c, p ? RecordHandle(p->GetAccessors(), ProgramKind::kAccessors) : 0);
}

Result ScriptProperty_IsExternal(Args* a, Context* c) {
  QEN_ScriptObjectProperty* p = PropertyArg(a, 0);
  return ReturnInt(c, p && p->IsExternal() ? 1 : 0);
}

Result ScriptProperty_IsProperty(Args* a, Context* c) {
  QEN_ScriptObjectProperty* p = PropertyArg(a, 0);
  return ReturnInt(c, p && (p->GetFlags2() & SCRIPT_FLAG2_PROPERTY_SLOT) ? 1 : 0);
}

Result ScriptProperty_IsGlobal(Args* a, Context* c) {
  QEN_ScriptObjectProperty* p = PropertyArg(a, 0);
  return ReturnInt(c, p && (p->GetFlags() & SCRIPT_FLAG_GLOBAL) ? 1 : 0);
}

Result ScriptProperty_IsConstant(Args* a, Context* c) {
  QEN_ScriptObjectProperty* p = PropertyArg(a, 0);
  return ReturnInt(c, p && p->IsConstant() ? 1 : 0);
}

Result ScriptProperty_GetSafeType(Args* a, Context* c) {
  QEN_ScriptObjectProperty* p = PropertyArg(a, 0);
  return ReturnInt(c, p ? p->GetFlags() & SCRIPT_SAFETYPE_MASK : 0);
}

Result ScriptProperty_GetAddress(Args* a, Context* c) {
  QEN_ScriptObjectProperty* p = PropertyArg(a, 0);
  return ReturnInt(c, p ? p->GetPropertyIndex() : 0);
}

QEN_ScriptAddress* AddressArg(Args* a) { return RecordArg<QEN_ScriptAddress>(a, 0, ProgramKind::kAddress); }

Result ScriptAddress_GetProperty(Args* a, Context* c) {
  QEN_ScriptAddress* address = AddressArg(a);
  return Handle(c, address ? ValueHandle(address->property) : 0);
}

Result ScriptAddress_GetName(Args* a, Context* c) {
  QEN_ScriptAddress* address = AddressArg(a);
  return ReturnText(c, address ? address->name : QEN_String());
}

Result ScriptAddress_GetIndices(Args* a, Context* c) {
  QEN_ScriptAddress* address = AddressArg(a);
  return ExpressionList(c, address ? address->indexes.Array() : nullptr);
}

Result ScriptAddress_GetCall(Args* a, Context* c) {
  QEN_ScriptAddress* address = AddressArg(a);
  return Handle(c, address ? SentenceHandle(address->call) : 0);
}

// [script-function flag, name, accessor]: a script accessor as a function
// handle, a native one as an opaque handle.
Result AccessorHalf(Args* a, Context* c, bool setter) {
  auto* accessors = RecordArg<ScriptPropertyAccessors>(a, 0, ProgramKind::kAccessors);
  if (!accessors) return ReturnEmptyList(c);
  const ScriptPropertyAccessor& half = setter ? accessors->setter : accessors->getter;
  QEN_ScriptList* list;
  Result v = ReturnList(c, &list);
  ScriptList_AddBool(half.script_function != 0, list, c);
  ScriptList_AddString(half.name, list, c);
  EngineHandle target = half.script_function ? BodyHandle(static_cast<QEN_ScriptObjectFunction*>(half.target))
                                             : RecordHandle(half.target, ProgramKind::kNative);
  ScriptList_AddPointer(nullptr, target, list, c);
  return v;
}
Result ScriptShortCut_GetFunctionSet(Args* a, Context* c) { return AccessorHalf(a, c, true); }
Result ScriptShortCut_GetFunctionGet(Args* a, Context* c) { return AccessorHalf(a, c, false); }

// ==== Bodies, sentences and expressions ====

Result ScriptExpression_GetOp(Args* a, Context* c) {
  QEN_ScriptExpression* e = ExpressionArg(a, 0);
  return ReturnInt(c, e ? e->GetKind() : 0);
}

Result ScriptExpression_GetExpr1(Args* a, Context* c) {
  QEN_ScriptExpression* e = ExpressionArg(a, 0);
  return ExpressionResult(c, e ? e->Left() : nullptr);
}

Result ScriptExpression_GetExpr2(Args* a, Context* c) {
  QEN_ScriptExpression* e = ExpressionArg(a, 0);
  return ExpressionResult(c, e ? e->Right() : nullptr);
}

Result ScriptExpression_GetValue(Args* a, Context* c) {
  QEN_ScriptExpression* e = ExpressionArg(a, 0);
  return Handle(c, e ? ValueHandle(e->Value()) : 0);
}

ScriptCondition* ConditionArg(Args* a) { return RecordArg<ScriptCondition>(a, 0, ProgramKind::kCondition); }

Result ScriptCondition_GetExpression(Args* a, Context* c) {
  ScriptCondition* condition = ConditionArg(a);
  return ExpressionResult(c, condition ? condition->expression : nullptr);
}

Result ScriptCondition_IsNot(Args* a, Context* c) {
  ScriptCondition* condition = ConditionArg(a);
  return ReturnInt(c, condition ? condition->negate : 0);
}

Result ConditionResult(Context* c, const ScriptCondition* condition) {
  return Handle(c, RecordHandle(condition, ProgramKind::kCondition));
}

Result ScriptBody_GetType(Args* a, Context* c) {
  QEN_ScriptObjectBody* body = BodyArg(a, 0);
  return ReturnInt(c, body ? static_cast<int8_t>(body->body_kind) : 0);
}

Result ScriptBody_GetLocalNumber(Args* a, Context* c) {
  QEN_ScriptObjectBody* body = BodyArg(a, 0);
  return ReturnInt(c, body ? static_cast<int32_t>(body->locals.GetCount()) : 0);
}

Result ScriptBody_GetLocal(Args* a, Context* c) {
  QEN_ScriptObjectBody* body = BodyArg(a, 0);
  if (!body) return Null(c);
  return Handle(c, ValueHandle(static_cast<QEN_ScriptObjectProperty*>(TableValueAt(body->locals, a, 1))));
}

Result ScriptBody_GetName(Args* a, Context* c) {
  QEN_ScriptObjectBody* body = BodyArg(a, 0);
  return ReturnText(c, body ? body->GetName() : QEN_String());
}

Result ScriptBody_GetSentenceNumber(Args* a, Context* c) {
  QEN_ScriptObjectBody* body = BodyArg(a, 0);
  return CountOf(c, body ? &body->sentences : nullptr);
}

Result ScriptBody_GetSentence(Args* a, Context* c) {
  QEN_ScriptObjectBody* body = BodyArg(a, 0);
  return SentenceAt(c, body ? &body->sentences : nullptr, a, 1);
}

Result ScriptSentence_GetType(Args* a, Context* c) {
  QEN_ScriptSentence* s = SentenceArg(a, 0);
  if (!s) return NeutralType(c);
  QEN_ScriptType type;
  s->GetType(type);
  return DeclaredType(c, type);
}

Result ScriptSentence_GetCode(Args* a, Context* c) {
  QEN_ScriptSentence* s = SentenceArg(a, 0);
  return ReturnInt(c, s ? s->kind : 0);
}

Result ScriptSentence_GetDebugInfo(Args* a, Context* c) {
  QEN_ScriptSentence* s = SentenceArg(a, 0);
  QEN_ScriptList* list;
  Result v = ReturnList(c, &list);
  if (const ScriptDebugInfo* info = s ? s->debug_info : nullptr) {
    ScriptList_AddString(info->PathName(), list, c);
    ScriptList_AddString(info->FileName(), list, c);
    ScriptList_AddString(info->FunctionName(), list, c);
    ScriptList_AddInt(info->line, list, c);
    ScriptList_AddInt(info->column, list, c);
  }
  return v;
}

Result ScriptSentenceCast_GetRetType(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceCast>(a, 0);
  return s ? DeclaredType(c, s->target_type) : NeutralType(c);
}

Result ScriptSentenceCast_GetExpression(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceCast>(a, 0);
  return ExpressionResult(c, s ? s->expression : nullptr);
}

Result ScriptSentenceReturn_GetExpression(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceReturn>(a, 0);
  return ExpressionResult(c, s ? s->expression : nullptr);
}

Result ScriptSentenceValueIfElse_GetCondition(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceValueIfElse>(a, 0);
  return ExpressionResult(c, s ? s->condition : nullptr);
}

Result ScriptSentenceValueIfElse_GetTrueExpr(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceValueIfElse>(a, 0);
  return ExpressionResult(c, s ? s->if_true : nullptr);
}

Result ScriptSentenceValueIfElse_GetFalseExpr(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceValueIfElse>(a, 0);
  return ExpressionResult(c, s ? s->if_false : nullptr);
}

ScriptIfBranch* BranchArg(Args* a) { return RecordArg<ScriptIfBranch>(a, 0, ProgramKind::kIfBranch); }

Result ScriptSentenceIf_GetCondition(Args* a, Context* c) {
  ScriptIfBranch* branch = BranchArg(a);
  return ConditionResult(c, branch ? branch->condition : nullptr);
}

Result ScriptSentenceIf_GetSentenceNumber(Args* a, Context* c) {
  ScriptIfBranch* branch = BranchArg(a);
  return CountOf(c, branch ? &branch->body : nullptr);
}

Result ScriptSentenceIf_GetSentence(Args* a, Context* c) {
  ScriptIfBranch* branch = BranchArg(a);
  return SentenceAt(c, branch ? &branch->body : nullptr, a, 1);
}

Result ScriptSentenceIfElse_GetIfNumber(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceIfElse>(a, 0);
  return CountOf(c, s ? &s->branches : nullptr);
}

Result ScriptSentenceIfElse_GetIf(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceIfElse>(a, 0);
  int32_t index = s ? IndexArg(a, 1, s->branches.GetCount()) : -1;
  return Handle(c, index < 0 ? 0 : RecordHandle(s->branches.Get(index), ProgramKind::kIfBranch));
}

Result ScriptSentenceIfElse_GetElseSentenceNumber(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceIfElse>(a, 0);
  return CountOf(c, s ? &s->else_body : nullptr);
}

Result ScriptSentenceIfElse_GetElseSentence(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceIfElse>(a, 0);
  return SentenceAt(c, s ? &s->else_body : nullptr, a, 1);
}

Result ScriptSentenceBlock_GetSentenceNumber(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceBlock>(a, 0);
  return CountOf(c, s ? &s->body : nullptr);
}

Result ScriptSentenceBlock_GetSentence(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceBlock>(a, 0);
  return SentenceAt(c, s ? &s->body : nullptr, a, 1);
}

Result ScriptSentenceSwitch_GetExpression(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceSwitch>(a, 0);
  return ExpressionResult(c, s ? s->selector : nullptr);
}

Result ScriptSentenceSwitch_GetCaseNumber(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceSwitch>(a, 0);
  return CountOf(c, s ? &s->case_values : nullptr);
}

Result ScriptSentenceSwitch_GetCaseCondition(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceSwitch>(a, 0);
  int32_t index = s ? IndexArg(a, 1, s->case_values.GetCount()) : -1;
  return ExpressionResult(c, index < 0 ? nullptr : static_cast<QEN_ScriptExpression*>(s->case_values.Get(index)));
}

// The sentence list of a case; null for a case without one or a bad index.
const QEN_Array* CaseBody(Args* a) {
  auto* s = ShapeArg<QEN_ScriptSentenceSwitch>(a, 0);
  int32_t index = s ? IndexArg(a, 1, s->case_bodies.GetCount()) : -1;
  return index < 0 ? nullptr : static_cast<const QEN_Array*>(s->case_bodies.Get(index));
}

Result ScriptSentenceSwitch_GetCaseSentenceNumber(Args* a, Context* c) { return CountOf(c, CaseBody(a)); }

Result ScriptSentenceSwitch_GetCaseSentence(Args* a, Context* c) { return SentenceAt(c, CaseBody(a), a, 2); }

Result ScriptSentenceSwitch_GetDefaultCaseSentenceNumber(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceSwitch>(a, 0);
  return CountOf(c, s ? &s->default_body : nullptr);
}

Result ScriptSentenceSwitch_GetDefaultCaseSentence(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceSwitch>(a, 0);
  return SentenceAt(c, s ? &s->default_body : nullptr, a, 1);
}

Result ScriptSentenceFor_GetBeginExpression(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceFor>(a, 0);
  return Handle(c, s ? SentenceHandle(s->initial) : 0);
}

Result ScriptSentenceFor_GetCondition(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceFor>(a, 0);
  return ConditionResult(c, s ? s->condition : nullptr);
}

Result ScriptSentenceFor_GetSentenceNumber(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceFor>(a, 0);
  return CountOf(c, s ? &s->body : nullptr);
}

Result ScriptSentenceFor_GetSentence(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceFor>(a, 0);
  return SentenceAt(c, s ? &s->body : nullptr, a, 1);
}

Result ScriptSentenceRepeat_GetExpression(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceRepeat>(a, 0);
  return ExpressionResult(c, s ? s->count : nullptr);
}

Result ScriptSentenceRepeat_GetCondition(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceRepeat>(a, 0);
  return ConditionResult(c, s ? s->condition : nullptr);
}

Result ScriptSentenceRepeat_GetSentenceNumber(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceRepeat>(a, 0);
  return CountOf(c, s ? &s->body : nullptr);
}

Result ScriptSentenceRepeat_GetSentence(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceRepeat>(a, 0);
  return SentenceAt(c, s ? &s->body : nullptr, a, 1);
}

Result ScriptSentenceCallState_GetName(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceCallState>(a, 0);
  return ReturnText(c, s && s->state ? s->state->GetName() : QEN_String());
}

Result ScriptSentenceAssignation_GetExpression(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceAssignation>(a, 0);
  return ExpressionResult(c, s ? s->expression : nullptr);
}

Result ScriptSentenceAssignation_GetValue(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceAssignation>(a, 0);
  return Handle(c, s ? ValueHandle(s->target) : 0);
}

QEN_ScriptSentenceCall* CallArg(Args* a) { return ShapeArg<QEN_ScriptSentenceCall>(a, 0); }

Result ScriptSentenceCall_IsFunc(Args* a, Context* c) {
  QEN_ScriptSentenceCall* s = CallArg(a);
  return ReturnBool(c, s && (s->flags & SCRIPT_CALL_SCRIPT_FUNCTION));
}

// Declared bool, answered as the integer 0 or 1.
Result ScriptSentenceCall_IsVirtualized(Args* a, Context* c) {
  QEN_ScriptSentenceCall* s = CallArg(a);
  return ReturnInt(c, s && (s->flags & SCRIPT_CALL_DIRECT) ? 1 : 0);
}

Result ScriptSentenceCall_IsImported(Args* a, Context* c) {
  QEN_ScriptSentenceCall* s = CallArg(a);
  return ReturnInt(c, s && (s->flags & SCRIPT_CALL_PLUGIN) ? 1 : 0);
}

Result ScriptSentenceCall_IsMacro(Args* a, Context* c) {
  QEN_ScriptSentenceCall* s = CallArg(a);
  return ReturnInt(c, s ? s->call_mode : 0);
}

Result ScriptSentenceCall_GetName(Args* a, Context* c) {
  QEN_ScriptSentenceCall* s = CallArg(a);
  return ReturnText(c, s ? s->name : QEN_String());
}

Result ScriptSentenceCall_GetParamNumber(Args* a, Context* c) {
  QEN_ScriptSentenceCall* s = CallArg(a);
  return ReturnInt(c, s ? static_cast<int32_t>(s->GetArgumentCount()) : 0);
}

Result ScriptSentenceCall_GetParam(Args* a, Context* c) {
  QEN_ScriptSentenceCall* s = CallArg(a);
  int32_t index = s ? IndexArg(a, 1, s->GetArgumentCount()) : -1;
  return ExpressionResult(c, index < 0 ? nullptr : s->arguments->GetExpression(static_cast<uint32_t>(index)));
}

Result ScriptSentenceCall_GetMacroValue(Args* a, Context* c) {
  QEN_ScriptSentenceCall* s = CallArg(a);
  return Handle(c, s ? ValueHandle(s->result) : 0);
}

Result ScriptSentenceCall_GetFunction(Args* a, Context* c) {
  QEN_ScriptSentenceCall* s = CallArg(a);
  if (!s || !s->target) return Null(c);
  if (s->flags & SCRIPT_CALL_SCRIPT_FUNCTION)
    return Handle(c, BodyHandle(static_cast<QEN_ScriptObjectFunction*>(s->target)));
  // A call bound to a global's value or to a published script function holds
  // a record that can be freed behind the handle: only a native's own code
  // address is handed out.
  if (s->call_mode == NATIVE_KIND_ALIAS || s->call_mode == NATIVE_KIND_SCRIPT_FUNCTION) return Null(c);
  return Handle(c, RecordHandle(s->target, ProgramKind::kNative));
}

Result ScriptSentenceCall_GetRetType(Args* a, Context* c) {
  QEN_ScriptSentenceCall* s = CallArg(a);
  if (!s) return NeutralType(c);
  QEN_ScriptType type;
  s->GetType(type);
  return DeclaredType(c, type);
}

Result ScriptSentenceNative_GetCode(Args* a, Context* c) {
  auto* s = ShapeArg<QEN_ScriptSentenceNative>(a, 0);
  return ReturnText(c, s ? s->code : QEN_String());
}

// ==== Registration ====

using native_args::NativeRow;
constexpr int32_t kInt = TYPE_INT;
constexpr int32_t kBool = TYPE_BOOL;
constexpr int32_t kText = TYPE_STRING;
constexpr int32_t kPointer = TYPE_POINTER;
constexpr int32_t kList = TYPE_LIST_VALUES;
constexpr int32_t kAny = TYPE_VALUE;

#define ROW(name, min, max, type) \
  NativeRow { #name, name, min, max, type }
const NativeRow kNatives[] = {
    ROW(Script_GetPackagePathNumber, 0, 0, kInt),
    ROW(Script_GetPackagePath, 1, 1, kPointer),
    ROW(Script_GetGlobalNumber, 0, 0, kInt),
    ROW(Script_GetGlobal, 1, 1, kPointer),
    ROW(ScriptObject_GetName, 1, 1, kText),
    ROW(ScriptObject_GetSizeOfClass, 2, 2, kInt),
    ROW(ScriptObject_GetClassNumber, 1, 1, kInt),
    ROW(ScriptObject_GetClass, 2, 2, kPointer),
    ROW(ScriptObject_FindClass, 2, 2, kPointer),
    ROW(ScriptObject_GetClassID, 1, 1, kInt),
    ROW(ScriptObject_GetObjID, 1, 1, kInt),
    ROW(ScriptObject_GetClassName, 1, 1, kText),
    ROW(ScriptObject_GetClassProtoName, 1, 1, kText),
    ROW(ScriptObject_GetClassParent, 1, 1, kPointer),
    ROW(ScriptObject_GetInheritObjNumber, 1, 1, kInt),
    ROW(ScriptObject_GetInheritObj, 2, 2, kPointer),
    ROW(ScriptObject_GetPropertyNumber, 1, 1, kInt),
    ROW(ScriptObject_GetProperty, 2, 2, kPointer),
    ROW(ScriptObject_GetPropertyIndex, 2, 2, kInt),
    ROW(ScriptObject_GetPropertyByAddressPtr, 2, 2, kPointer),
    ROW(ScriptObject_FindProperty, 2, 2, kPointer),
    ROW(ScriptObject_GetLocalNumber, 1, 1, kInt),
    ROW(ScriptObject_GetLocal, 2, 2, kPointer),
    ROW(ScriptObject_GetConstantNumber, 1, 1, kInt),
    ROW(ScriptObject_GetConstant, 2, 2, kPointer),
    ROW(ScriptObject_GetGlobalNumber, 1, 1, kInt),
    ROW(ScriptObject_GetGlobal, 2, 2, kPointer),
    ROW(ScriptObject_GetConstantIndex, 2, 2, kInt),
    ROW(ScriptObject_GetStateNumber, 1, 1, kInt),
    ROW(ScriptObject_GetState, 2, 2, kPointer),
    ROW(ScriptObject_GetStateByName, 2, 2, kPointer),
    ROW(ScriptObject_GetFunctionNumber, 1, 1, kInt),
    ROW(ScriptObject_GetFunction, 2, 2, kPointer),
    ROW(ScriptObject_GetFunctionName, 2, 2, kText),
    ROW(ScriptObject_GetFunctionByName, 2, 2, kPointer),
    ROW(ScriptObject_IsFunctionOverride, 2, 2, kInt),
    ROW(ScriptObject_FindFunction, 2, 4, kPointer),
    ROW(ScriptObject_GetVirtualFunctionNumber, 1, 1, kInt),
    ROW(ScriptObject_GetVirtualFunction, 2, 2, kPointer),
    ROW(ScriptObject_GetExternalNumber, 1, 1, kInt),
    ROW(ScriptObject_GetExternal, 2, 2, kPointer),

    ROW(ScriptState_GetName, 1, 1, kText),
    ROW(ScriptFunction_GetName, 1, 1, kText),
    ROW(ScriptFunction_GetMetaData, 1, 1, kText),
    ROW(ScriptFunction_GetSafeType, 1, 1, kInt),
    ROW(ScriptFunction_GetParamNumber, 1, 1, kInt),
    ROW(ScriptFunction_GetParam, 2, 2, kPointer),
    ROW(ScriptFunction_GetObject, 1, 1, kPointer),
    ROW(ScriptFunction_GetMinArgs, 1, 1, kInt),
    ROW(ScriptFunction_GetMaxArgs, 1, 1, kInt),
    ROW(ScriptFunction_GetInheritLevel, 1, 1, kInt),
    ROW(ScriptFunction_IsVirtual, 1, 1, kInt),
    ROW(ScriptFunction_IsGlobal, 1, 1, kInt),
    ROW(ScriptFunction_IsPrototype, 1, 1, kInt),
    ROW(ScriptFunction_GetRetType, 1, 1, kList),
    ROW(ScriptFunctionParam_GetName, 1, 1, kText),
    ROW(ScriptFunctionParam_GetType, 1, 1, kList),
    ROW(ScriptFunctionParam_GetDefValue, 1, 1, kPointer),
    ROW(ScriptValue_ToPointer, 1, 1, kPointer),
    ROW(ScriptValue_GetRef, 1, 1, kInt),
    ROW(ScriptValue_GetType, 1, 1, kList),
    ROW(ScriptValue_GetIndices, 1, 1, kList),
    ROW(ScriptValue_GetValue, 1, 1, kAny),
    ROW(ScriptValue_GetList, 1, 1, kList),
    ROW(ScriptValue_GetListIndices, 1, 1, kList),
    ROW(ScriptValue_GetData, 1, 1, kPointer),
    ROW(ScriptProperty_GetName, 1, 1, kText),
    ROW(ScriptProperty_GetMetaData, 1, 1, kText),
    ROW(ScriptProperty_GetInitExpression, 1, 1, kPointer),
    ROW(ScriptProperty_GetShortCut, 1, 1, kPointer),
    ROW(ScriptProperty_IsExternal, 1, 1, kInt),
    ROW(ScriptProperty_IsProperty, 1, 1, kInt),
    ROW(ScriptProperty_IsGlobal, 1, 1, kInt),
    ROW(ScriptProperty_IsConstant, 1, 1, kInt),
    ROW(ScriptProperty_GetSafeType, 1, 1, kInt),
    ROW(ScriptProperty_GetAddress, 1, 1, kInt),
    ROW(ScriptAddress_GetProperty, 1, 1, kPointer),
    ROW(ScriptAddress_GetName, 1, 1, kText),
    ROW(ScriptAddress_GetIndices, 1, 1, kList),
    ROW(ScriptAddress_GetCall, 1, 1, kPointer),
    ROW(ScriptShortCut_GetFunctionSet, 1, 1, kList),
    ROW(ScriptShortCut_GetFunctionGet, 1, 1, kList),

    ROW(ScriptExpression_GetOp, 1, 1, kInt),
    ROW(ScriptExpression_GetExpr1, 1, 1, kPointer),
    ROW(ScriptExpression_GetExpr2, 1, 1, kPointer),
    ROW(ScriptExpression_GetValue, 1, 1, kPointer),
    ROW(ScriptCondition_GetExpression, 1, 1, kPointer),
    ROW(ScriptCondition_IsNot, 1, 1, kInt),
    ROW(ScriptBody_GetType, 1, 1, kInt),
    ROW(ScriptBody_GetLocalNumber, 1, 1, kInt),
    ROW(ScriptBody_GetLocal, 2, 2, kPointer),
    ROW(ScriptBody_GetName, 1, 1, kText),
    ROW(ScriptBody_GetSentenceNumber, 1, 1, kInt),
    ROW(ScriptBody_GetSentence, 2, 2, kPointer),
    ROW(ScriptSentence_GetType, 1, 1, kList),
    ROW(ScriptSentence_GetCode, 1, 1, kInt),
    ROW(ScriptSentence_GetDebugInfo, 1, 1, kList),
    ROW(ScriptSentenceCast_GetRetType, 1, 1, kList),
    ROW(ScriptSentenceCast_GetExpression, 1, 1, kPointer),
    ROW(ScriptSentenceReturn_GetExpression, 1, 1, kPointer),
    ROW(ScriptSentenceValueIfElse_GetCondition, 1, 1, kPointer),
    ROW(ScriptSentenceValueIfElse_GetTrueExpr, 1, 1, kPointer),
    ROW(ScriptSentenceValueIfElse_GetFalseExpr, 1, 1, kPointer),
    ROW(ScriptSentenceIf_GetCondition, 1, 1, kPointer),
    ROW(ScriptSentenceIf_GetSentenceNumber, 1, 1, kInt),
    ROW(ScriptSentenceIf_GetSentence, 2, 2, kPointer),
    ROW(ScriptSentenceIfElse_GetIfNumber, 1, 1, kInt),
    ROW(ScriptSentenceIfElse_GetIf, 2, 2, kPointer),
    ROW(ScriptSentenceIfElse_GetElseSentenceNumber, 1, 1, kInt),
    ROW(ScriptSentenceIfElse_GetElseSentence, 2, 2, kPointer),
    ROW(ScriptSentenceBlock_GetSentenceNumber, 1, 1, kInt),
    ROW(ScriptSentenceBlock_GetSentence, 2, 2, kPointer),
    ROW(ScriptSentenceSwitch_GetExpression, 1, 1, kPointer),
    ROW(ScriptSentenceSwitch_GetCaseNumber, 1, 1, kInt),
    ROW(ScriptSentenceSwitch_GetCaseCondition, 2, 2, kPointer),
    ROW(ScriptSentenceSwitch_GetCaseSentenceNumber, 2, 2, kInt),
    ROW(ScriptSentenceSwitch_GetCaseSentence, 3, 3, kPointer),
    ROW(ScriptSentenceSwitch_GetDefaultCaseSentenceNumber, 1, 1, kInt),
    ROW(ScriptSentenceSwitch_GetDefaultCaseSentence, 2, 2, kPointer),
    ROW(ScriptSentenceFor_GetBeginExpression, 1, 1, kPointer),
    ROW(ScriptSentenceFor_GetCondition, 1, 1, kPointer),
    ROW(ScriptSentenceFor_GetSentenceNumber, 1, 1, kInt),
    ROW(ScriptSentenceFor_GetSentence, 2, 2, kPointer),
    ROW(ScriptSentenceRepeat_GetExpression, 1, 1, kPointer),
    ROW(ScriptSentenceRepeat_GetCondition, 1, 1, kPointer),
    ROW(ScriptSentenceRepeat_GetSentenceNumber, 1, 1, kInt),
    ROW(ScriptSentenceRepeat_GetSentence, 2, 2, kPointer),
    ROW(ScriptSentenceCallState_GetName, 1, 1, kText),
    ROW(ScriptSentenceAssignation_GetExpression, 1, 1, kPointer),
    ROW(ScriptSentenceAssignation_GetValue, 1, 1, kPointer),
    ROW(ScriptSentenceCall_IsFunc, 1, 1, kBool),
    ROW(ScriptSentenceCall_IsVirtualized, 1, 1, kBool),
    ROW(ScriptSentenceCall_IsImported, 1, 1, kBool),
    ROW(ScriptSentenceCall_IsMacro, 1, 1, kInt),
    ROW(ScriptSentenceCall_GetName, 1, 1, kText),
    ROW(ScriptSentenceCall_GetParamNumber, 1, 1, kInt),
    ROW(ScriptSentenceCall_GetParam, 2, 2, kPointer),
    ROW(ScriptSentenceCall_GetMacroValue, 1, 1, kPointer),
    ROW(ScriptSentenceCall_GetFunction, 1, 1, kPointer),
    ROW(ScriptSentenceCall_GetRetType, 1, 1, kList),
    ROW(ScriptSentenceNative_GetCode, 1, 1, kText),
};
#undef ROW

using native_args::ConstantRow;
const ConstantRow kConstants[] = {
    // Registered in this order; PRIVATE is 1 and PROTECTED 2.
    {"SCRIPT_SAFETYPE_PUBLIC", SCRIPT_SAFETYPE_PUBLIC},
    {"SCRIPT_SAFETYPE_PROTECTED", SCRIPT_SAFETYPE_PROTECTED},
    {"SCRIPT_SAFETYPE_PRIVATE", SCRIPT_SAFETYPE_PRIVATE},
    {"SCRIPT_SAFETYPE_HIDDEN", SCRIPT_SAFETYPE_HIDDEN},
    {"SCRIPT_REF_PROPERTY", SCRIPT_REF_PROPERTY},
    {"SCRIPT_REF_GLOBAL", SCRIPT_REF_GLOBAL},
    {"SCRIPT_REF_FUNCTION", SCRIPT_REF_FUNCTION},
    {"SCRIPT_REF_THIS", SCRIPT_REF_THIS},
    {"SCRIPT_REF_SENTENCE", SCRIPT_REF_SENTENCE},
    {"SCRIPT_SENTENCE_REPEAT", SCRIPT_SENTENCE_REPEAT},
    {"SCRIPT_SENTENCE_NOP", SCRIPT_SENTENCE_NOP},
    {"SCRIPT_SENTENCE_ASSIGNATION_NORMAL", SCRIPT_SENTENCE_ASSIGNATION_NORMAL},
    {"SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS", SCRIPT_SENTENCE_ASSIGNATION_PLUSPLUS},
    {"SCRIPT_SENTENCE_ASSIGNATION_MINUSMINUS", SCRIPT_SENTENCE_ASSIGNATION_MINUSMINUS},
    {"SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL", SCRIPT_SENTENCE_ASSIGNATION_PLUSEQUAL},
    {"SCRIPT_SENTENCE_ASSIGNATION_MINUSEQUAL", SCRIPT_SENTENCE_ASSIGNATION_MINUSEQUAL},
    {"SCRIPT_SENTENCE_ASSIGNATION_MULEQUAL", SCRIPT_SENTENCE_ASSIGNATION_MULEQUAL},
    {"SCRIPT_SENTENCE_ASSIGNATION_DIVEQUAL", SCRIPT_SENTENCE_ASSIGNATION_DIVEQUAL},
    {"SCRIPT_SENTENCE_ASSIGNATION_BOREQUAL", SCRIPT_SENTENCE_ASSIGNATION_BOREQUAL},
    {"SCRIPT_SENTENCE_ASSIGNATION_BANDEQUAL", SCRIPT_SENTENCE_ASSIGNATION_BANDEQUAL},
    {"SCRIPT_SENTENCE_ASSIGNATION_LSHEQUAL", SCRIPT_SENTENCE_ASSIGNATION_LSHEQUAL},
    {"SCRIPT_SENTENCE_ASSIGNATION_RSHEQUAL", SCRIPT_SENTENCE_ASSIGNATION_RSHEQUAL},
    {"SCRIPT_SENTENCE_ASSIGNATION_BXOREQUAL", SCRIPT_SENTENCE_ASSIGNATION_BXOREQUAL},
    {"SCRIPT_SENTENCE_ASSIGNATION_LOREQUAL", SCRIPT_SENTENCE_ASSIGNATION_LOREQUAL},
    {"SCRIPT_SENTENCE_ASSIGNATION_LANDEQUAL", SCRIPT_SENTENCE_ASSIGNATION_LANDEQUAL},
    {"SCRIPT_SENTENCE_ASSIGNATION_MODEQUAL", SCRIPT_SENTENCE_ASSIGNATION_MODEQUAL},
    {"SCRIPT_SENTENCE_ASSIGNATION_POWEQUAL", SCRIPT_SENTENCE_ASSIGNATION_POWEQUAL},
    {"SCRIPT_SENTENCE_CALL", SCRIPT_SENTENCE_CALL},
    {"SCRIPT_SENTENCE_IFELSE", SCRIPT_SENTENCE_IFELSE},
    {"SCRIPT_SENTENCE_FOR", SCRIPT_SENTENCE_FOR},
    {"SCRIPT_SENTENCE_BREAK", SCRIPT_SENTENCE_BREAK},
    {"SCRIPT_SENTENCE_CONTINUE", SCRIPT_SENTENCE_CONTINUE},
    {"SCRIPT_SENTENCE_EXIT", SCRIPT_SENTENCE_EXIT},
    {"SCRIPT_SENTENCE_DOWHILE", SCRIPT_SENTENCE_DOWHILE},
    {"SCRIPT_SENTENCE_SWITCH", SCRIPT_SENTENCE_SWITCH},
    {"SCRIPT_SENTENCE_RETURN", SCRIPT_SENTENCE_RETURN},
    {"SCRIPT_SENTENCE_BLOCK", SCRIPT_SENTENCE_BLOCK},
    {"SCRIPT_SENTENCE_CALL_CALL", SCRIPT_SENTENCE_CALL_CALL},
    {"SCRIPT_SENTENCE_CALL_IMPLEMENTS", SCRIPT_SENTENCE_CALL_IMPLEMENTS},
    {"SCRIPT_SENTENCE_CALL_CHANGE", SCRIPT_SENTENCE_CALL_CHANGE},
    {"SCRIPT_SENTENCE_CALL_STATE", SCRIPT_SENTENCE_CALL_STATE},
    {"SCRIPT_SENTENCE_CALL_SET", SCRIPT_SENTENCE_CALL_SET},
    {"SCRIPT_SENTENCE_CALL_GET", SCRIPT_SENTENCE_CALL_GET},
    {"SCRIPT_SENTENCE_CALL_INSTANCEOF", SCRIPT_SENTENCE_CALL_INSTANCEOF},
    {"SCRIPT_SENTENCE_CALL_SIZEOF", SCRIPT_SENTENCE_CALL_SIZEOF},
    {"SCRIPT_SENTENCE_CALL_TYPEOF", SCRIPT_SENTENCE_CALL_TYPEOF},
    {"SCRIPT_SENTENCE_CALLSTATE", SCRIPT_SENTENCE_CALLSTATE},
    {"SCRIPT_SENTENCE_BREAKSTATE", SCRIPT_SENTENCE_BREAKSTATE},
    {"SCRIPT_SENTENCE_VALUEIFELSE", SCRIPT_SENTENCE_VALUEIFELSE},
    {"SCRIPT_SENTENCE_SELECT", SCRIPT_SENTENCE_SELECT},
    {"SCRIPT_SENTENCE_CAST", SCRIPT_SENTENCE_CAST},
    {"SCRIPT_SENTENCE_NATIVE", SCRIPT_SENTENCE_NATIVE},
    {"SCRIPT_OP_NOP", SCRIPT_OP_NOP},
    {"SCRIPT_OP_NOP1", SCRIPT_OP_NOP1},
    {"SCRIPT_OP_NOP2", SCRIPT_OP_NOP2},
    {"SCRIPT_OP_ADD", SCRIPT_OP_ADD},
    {"SCRIPT_OP_SUB", SCRIPT_OP_SUB},
    {"SCRIPT_OP_MUL", SCRIPT_OP_MUL},
    {"SCRIPT_OP_DIV", SCRIPT_OP_DIV},
    {"SCRIPT_OP_EQUAL", SCRIPT_OP_EQUAL},
    {"SCRIPT_OP_EQUAL_CS", SCRIPT_OP_EQUAL_CS},
    {"SCRIPT_OP_GREAT", SCRIPT_OP_GREAT},
    {"SCRIPT_OP_LESS", SCRIPT_OP_LESS},
    {"SCRIPT_OP_GREATEQUAL", SCRIPT_OP_GREATEQUAL},
    {"SCRIPT_OP_LESSEQUAL", SCRIPT_OP_LESSEQUAL},
    {"SCRIPT_OP_NOTEQUAL", SCRIPT_OP_NOTEQUAL},
    {"SCRIPT_OP_LOGAND", SCRIPT_OP_LOGAND},
    {"SCRIPT_OP_LOGOR", SCRIPT_OP_LOGOR},
    {"SCRIPT_OP_LOGNOT", SCRIPT_OP_LOGNOT},
    {"SCRIPT_OP_MOD", SCRIPT_OP_MOD},
    {"SCRIPT_OP_XOR", SCRIPT_OP_XOR},
    {"SCRIPT_OP_AND", SCRIPT_OP_AND},
    {"SCRIPT_OP_OR", SCRIPT_OP_OR},
    {"SCRIPT_OP_NOT", SCRIPT_OP_NOT},
    {"SCRIPT_OP_RSHIFT", SCRIPT_OP_RSHIFT},
    {"SCRIPT_OP_LSHIFT", SCRIPT_OP_LSHIFT},
    {"SCRIPT_OP_IN", SCRIPT_OP_IN},
    {"SCRIPT_OP_POW", SCRIPT_OP_POW},
};

static_assert(sizeof(kNatives) / sizeof(kNatives[0]) == 141);
static_assert(sizeof(kConstants) / sizeof(kConstants[0]) == 78);

}  // namespace
}  // namespace script_reflection

void RegisterScriptReflectionNatives(NativeLibrary* library) {
  native_args::RegisterRows(library, script_reflection::kNatives);
  native_args::RegisterConstants(library, script_reflection::kConstants);
}
