#include "script/runtime/qen_script_type.h"

#include <new>

#include "foundation/file.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_expression.h"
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
    for (uint32_t i = 0; i < count; ++i) {
      QEN_ScriptExpression* node = ReadExpression(stream, scope);
      if (!node) return false;
      if (expressions->Push(node) < 0) {
        delete node;
        return false;
      }
    }
  }
  if (!ScriptReadSizedString(stream, class_name)) {
    ScriptLogBadRecord("type");
    return false;
  }
  return true;
}
