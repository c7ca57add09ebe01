#include "script/runtime/qen_script_expression.h"

#include <new>

#include "foundation/files/file.h"
#include "script/runtime/program_handles.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_type.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_class_scope.h"
#include "script/runtime/script_record_io.h"

QEN_ScriptExpression::~QEN_ScriptExpression() { ForgetProgramHandle(this); }

int DeleteExpressionCallback(void* node, void*) {
  delete static_cast<QEN_ScriptExpression*>(node);
  return 0;
}

// ---- Leaf ----

QEN_ScriptExpressionNOP::~QEN_ScriptExpressionNOP() {
  if (owns_value_ && value_) ReleaseScriptValue(value_);
}

void QEN_ScriptExpressionNOP::SetValue(QEN_ScriptValue* value) {
  value_ = value;
  // A queued value already has an owner that will release it.
  owns_value_ = value && !value->IsQueued() ? 1 : 0;
}

void QEN_ScriptExpressionNOP::GetType(QEN_ScriptType& out) const {
  out.ClearExpressions();
  out.type_code = value_ ? value_->GetType() : 0;
  out.element_type_code = 0;
  if (value_)
    value_->GetPointerClass(out.class_name);
  else
    out.class_name = QEN_String();
}

bool QEN_ScriptExpressionNOP::IsConstant() const { return value_ && value_->IsConstant(); }

bool QEN_ScriptExpressionNOP::IsVariable() const {
  if (!value_) return false;
  uint8_t ref = value_->GetRefKind();
  if (ref == SCRIPT_REF_PROPERTY || ref == SCRIPT_REF_GLOBAL) {
    const QEN_ScriptObjectProperty* property = value_->GetReferencedProperty();
    if (property && property->IsExternal()) return true;
  }
  return (value_->GetFlags() & SCRIPT_FLAG_EXTERNAL) != 0;
}

void QEN_ScriptExpressionNOP::Save(File& stream, ScriptClassScope* scope) const {
  stream.WriteByte(SCRIPT_OP_NOP);
  if (value_) {
    value_->Save(stream, scope);
  } else {
    QEN_ScriptValue empty;
    empty.Save(stream, scope);
  }
}

bool QEN_ScriptExpressionNOP::Load(File& stream, ScriptClassScope* scope) {
  QEN_ScriptValue* value = NewScopeValue(scope);
  if (!value) return false;
  if (owns_value_ && value_) ReleaseScriptValue(value_);
  value_ = value;
  owns_value_ = 1;  // a loaded value belongs to its leaf
  return value->Load(stream, scope);
}

// ---- Operator ----

QEN_ScriptExpressionOP::~QEN_ScriptExpressionOP() {
  delete left_;
  delete right_;
}

void QEN_ScriptExpressionOP::GetType(QEN_ScriptType& out) const {
  if (!right_) {
    if (left_) {
      left_->GetType(out);
    } else {
      out.ClearExpressions();
      out.type_code = TYPE_UNDEFINED;
      out.element_type_code = 0;
      out.class_name = QEN_String();
    }
    return;
  }
  if (!left_) {
    right_->GetType(out);
    return;
  }
  QEN_ScriptType left_type, right_type;
  left_->GetType(left_type);
  right_->GetType(right_type);
  // A tie goes to the right child.
  if (left_type.type_code > right_type.type_code)
    left_->GetType(out);
  else
    right_->GetType(out);
}

// A missing child is neither constant nor variable.
bool QEN_ScriptExpressionOP::IsConstant() const {
  return left_ && right_ && left_->IsConstant() && right_->IsConstant();
}

bool QEN_ScriptExpressionOP::IsVariable() const {
  return (left_ && left_->IsVariable()) || (right_ && right_->IsVariable());
}

void QEN_ScriptExpressionOP::Save(File& stream, ScriptClassScope* scope) const {
  stream.WriteByte(kind_);
  stream.WriteByte(left_ ? 1 : 0);
  if (left_) left_->Save(stream, scope);
  stream.WriteByte(right_ ? 1 : 0);
  if (right_) right_->Save(stream, scope);
}

bool QEN_ScriptExpressionOP::Load(File& stream, ScriptClassScope* scope) {
  uint8_t has;
  if (!ScriptReadByte(stream, has)) return false;
  if (has) {
    delete left_;
    left_ = ReadExpression(stream, scope);
    if (!left_) return false;
  }
  if (!ScriptReadByte(stream, has)) return false;
  if (has) {
    delete right_;
    right_ = ReadExpression(stream, scope);
    if (!right_) return false;
  }
  return true;
}

// ---- Readers and cloning ----

QEN_ScriptExpression* ReadExpression(File& stream, ScriptClassScope* scope) {
  ScriptRecordDepth depth;
  uint8_t kind;
  if (!depth.Ok() || !ScriptReadByte(stream, kind) || kind > SCRIPT_OP_LAST) {
    ScriptLogBadRecord("expression");
    return nullptr;
  }
  QEN_ScriptExpression* node = nullptr;
  if (kind == SCRIPT_OP_NOP) {
    auto* leaf = new (std::nothrow) QEN_ScriptExpressionNOP();
    if (leaf) leaf->SetOwnsValue(true);
    node = leaf;
  } else {
    node = new (std::nothrow) QEN_ScriptExpressionOP(kind);
  }
  if (node && !node->Load(stream, scope)) {
    delete node;
    node = nullptr;
  }
  return node;
}

bool ReadExpressions(File& stream, ScriptClassScope* scope, uint32_t count, QEN_Array& into) {
  for (uint32_t i = 0; i < count; ++i) {
    QEN_ScriptExpression* node = ReadExpression(stream, scope);
    if (!node) return false;
    if (into.Push(node) < 0) {
      delete node;
      return false;
    }
  }
  return true;
}

QEN_ScriptExpression* CloneScriptExpression(const QEN_ScriptExpression* node,
                                            QEN_ScriptContext* context, QEN_Script* script) {
  if (!node) return nullptr;
  if (node->IsLeaf()) {
    auto* leaf = new (std::nothrow) QEN_ScriptExpressionNOP();
    if (!leaf) return nullptr;
    const QEN_ScriptValue* source = node->Value();
    if (source) {
      QEN_ScriptValue* value = context   ? context->NewValue()
                               : script  ? script->NewValue()
                                         : NewScriptValueFor(nullptr);
      if (value) {
        value->Assign(*source);
        leaf->SetValue(value);
      }
    }
    return leaf;
  }
  auto* op = new (std::nothrow) QEN_ScriptExpressionOP(node->GetKind());
  if (!op) return nullptr;
  op->SetLeft(CloneScriptExpression(node->Left(), context, script));
  op->SetRight(CloneScriptExpression(node->Right(), context, script));
  return op;
}
