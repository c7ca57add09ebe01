#include "script/runtime/qen_script_type.h"

#include <new>

#include "foundation/files/file.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_runtime_error.h"
#include "script/runtime/script_record_io.h"

QEN_ScriptType::QEN_ScriptType(int32_t type_code, const QEN_String& class_name)
    : type_code(type_code), class_name(class_name) {}

QEN_ScriptType::QEN_ScriptType(int32_t type_code, int32_t element_type_code, const QEN_String& class_name)
    : type_code(type_code), element_type_code(element_type_code), class_name(class_name) {}

QEN_ScriptType::QEN_ScriptType(const QEN_ScriptType& other)
    : type_code(other.type_code), element_type_code(other.element_type_code), class_name(other.class_name) {
  SetExpressions(other.expressions);
}

QEN_ScriptType& QEN_ScriptType::operator=(const QEN_ScriptType& other) {
  Assign(other);
  return *this;
}

QEN_ScriptType::~QEN_ScriptType() { ClearExpressions(); }

void QEN_ScriptType::ClearExpressions() {
  if (!expressions) return;
  expressions->Free(DeleteExpressionCallback);
  delete expressions;
  expressions = nullptr;
}

void QEN_ScriptType::SetExpressions(const QEN_Array* list) {
  if (list == expressions && list) return;
  ClearExpressions();
  if (!list) return;
  // Leaf values of the copies come from the current script's allocator.
  QEN_Script* script = QEN_Script::GetCurrent();
  for (uint32_t i = 0; i < list->GetCount(); ++i) {
    auto* node = static_cast<const QEN_ScriptExpression*>(list->Get(static_cast<int32_t>(i)));
    QEN_ScriptExpression* clone = CloneScriptExpression(node, nullptr, script);
    if (!clone) continue;
    if (!expressions) expressions = new (std::nothrow) QEN_Array(0, 8);
    if (!expressions || expressions->Push(clone) < 0) delete clone;
  }
}

void QEN_ScriptType::Assign(const QEN_ScriptType& other) {
  if (&other == this) return;
  type_code = other.type_code;
  element_type_code = other.element_type_code;
  class_name = other.class_name;
  SetExpressions(other.expressions);
}

void QEN_ScriptType::Save(File& stream, ScriptClassScope* scope) const {
  stream.WriteByte(static_cast<uint8_t>(type_code));
  stream.WriteByte(static_cast<uint8_t>(element_type_code));
  uint32_t count = 0;
  for (uint32_t i = 0; i < GetExpressionCount(); ++i)
    if (expressions->Get(static_cast<int32_t>(i))) ++count;
  stream.WriteInt(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < GetExpressionCount(); ++i) {
    auto* node = static_cast<const QEN_ScriptExpression*>(expressions->Get(static_cast<int32_t>(i)));
    if (node) node->Save(stream, scope);
  }
  stream.WriteSizedString(class_name);
}

bool QEN_ScriptType::Load(File& stream, ScriptClassScope* scope) {
  ClearExpressions();
  uint8_t code, element;
  uint32_t count;
  if (!ScriptReadByte(stream, code) || !ScriptReadByte(stream, element) ||
      !ScriptReadCount(stream, count, 3)) {
    ScriptLogBadRecord("type");
    return false;
  }
  type_code = code;
  element_type_code = element;
  if (count) {
    expressions = new (std::nothrow) QEN_Array(count, 8);
    if (!expressions) return false;
    if (!ReadExpressions(stream, scope, count, *expressions)) return false;
  }
  if (!ScriptReadSizedString(stream, class_name)) {
    ScriptLogBadRecord("type");
    return false;
  }
  return true;
}

// ---- Compatibility and text ----

namespace {

bool IsListCode(int32_t code) { return code == TYPE_LIST || code == TYPE_LIST_VALUES; }

// Class names must agree only when both are given.
bool ClassNamesAgree(const QEN_String& a, const QEN_String& b) {
  return a.IsEmpty() || b.IsEmpty() || a.CompareNoCase(b) == 0;
}

const char* const kScalarTypeTexts[] = {"@undefined", "bool",  "ubyte", "byte", "ushort", "short",
                                         "uint",       "int",   "ulong", "long", "float",  "double"};

}  // namespace

bool QEN_ScriptType::IsCompatible(const QEN_ScriptType& other) const {
  int32_t a = other.type_code;
  int32_t b = type_code;
  if (a != b && !(IsListCode(a) && IsListCode(b))) return false;
  if (a == TYPE_LIST) {
    if (element_type_code != other.element_type_code) return false;
    if (element_type_code == TYPE_POINTER && !ClassNamesAgree(class_name, other.class_name)) return false;
    return GetExpressionCount() == other.GetExpressionCount();
  }
  if (a == TYPE_POINTER) return ClassNamesAgree(class_name, other.class_name);
  return true;
}

QEN_String& QEN_ScriptType::ToText(QEN_String& out) const {
  auto with_class = [&](const char* word) {
    out = word;
    if (!class_name.IsEmpty()) {
      out += "(";
      out += class_name;
      out += ")";
    }
  };
  if (type_code >= 0 && type_code <= TYPE_DOUBLE) {
    out = kScalarTypeTexts[type_code];
    return out;
  }
  switch (type_code) {
    case TYPE_POINTER:
      with_class("pointer");
      break;
    case TYPE_STRING:
      out = "string";
      break;
    case TYPE_LIST:
    case TYPE_LIST_VALUES: {
      QEN_String inner;
      if (class_name.IsEmpty()) QEN_ScriptType(element_type_code, QEN_String()).ToText(inner);
      out = "list(";
      out += class_name.IsEmpty() ? inner : class_name;
      out += ")";
      break;
    }
    case TYPE_BUFFER:
      out = "buffer";
      break;
    case TYPE_OBJECT:
      with_class("object");
      break;
    case TYPE_VOID:
      out = "void";
      break;
    case TYPE_VALUE:
      out = "@value";
      break;
    default:
      out = QEN_String();
      break;
  }
  return out;
}

// ---- Typed assignment check ----

namespace {

uint8_t ListElementCode(const QEN_ScriptValue& value) {
  const QEN_ScriptList* list = value.GetList();
  return list ? static_cast<uint8_t>(list->element_type.type_code) : 0;
}

bool TypedValuesAgree(const QEN_ScriptValue& target, const QEN_ScriptValue& source) {
  uint8_t a = target.GetType();
  uint8_t b = source.GetType();
  if (a != b) return IsListCode(a) && IsListCode(b);
  QEN_String ta, tb;
  switch (a) {
    case TYPE_LIST:
    case TYPE_LIST_VALUES:
      return ListElementCode(target) == ListElementCode(source);
    case TYPE_POINTER:
      return ClassNamesAgree(target.GetPointerClass(ta), source.GetPointerClass(tb));
    case TYPE_OBJECT:
      return ClassNamesAgree(target.GetObjectClass(ta), source.GetObjectClass(tb));
    default:
      return true;
  }
}

QEN_String TypeTextOf(const QEN_ScriptValue& value) {
  QEN_ScriptType type(value.GetType(), QEN_String());
  if (value.GetType() == TYPE_POINTER) value.GetPointerClass(type.class_name);
  if (value.GetType() == TYPE_OBJECT) value.GetObjectClass(type.class_name);
  if (value.IsList()) type.element_type_code = ListElementCode(value);
  QEN_String text;
  type.ToText(text);
  return text;
}

}  // namespace

bool CheckTypedAssignment(const QEN_ScriptValue& target, const QEN_ScriptValue& source,
                          QEN_ScriptContext* context) {
  if (target.GetType() == TYPE_VOID || source.GetType() == TYPE_VOID) return true;
  if (!(target.GetFlags2() & SCRIPT_FLAG2_TYPED)) return true;
  if (TypedValuesAgree(target, source)) return true;
  if (context) {
    ReportScriptRuntimeError(context, SCRIPT_ERROR_TYPE_MISMATCH, TypeTextOf(target), TypeTextOf(source));
  }
  return false;
}
