#include "script/runtime/qen_script_sentence.h"

#include <new>

#include "foundation/file.h"
#include "foundation/log.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_class_scope.h"
#include "script/runtime/script_record_io.h"

namespace {

QEN_Script* ScopeScript(ScriptClassScope* scope) {
  QEN_Script* script = scope ? scope->GetScopeScript() : nullptr;
  return script ? script : QEN_Script::GetCurrent();
}

QEN_ScriptValue* NewLoadedValue(ScriptClassScope* scope) {
  QEN_Script* script = ScopeScript(scope);
  return script ? script->NewValue() : new (std::nothrow) QEN_ScriptValue();
}

void SaveExpressionOrEmptyLeaf(File& stream, const QEN_ScriptExpression* node, ScriptClassScope* scope) {
  if (node) {
    node->Save(stream, scope);
  } else {
    QEN_ScriptExpressionNOP().Save(stream, scope);
  }
}

void SaveOptionalExpression(File& stream, const QEN_ScriptExpression* node, ScriptClassScope* scope) {
  stream.WriteByte(node ? 1 : 0);
  if (node) node->Save(stream, scope);
}

bool LoadOptionalExpression(File& stream, QEN_ScriptExpression*& node, ScriptClassScope* scope) {
  uint8_t has;
  if (!ScriptReadByte(stream, has)) return false;
  if (!has) return true;
  delete node;
  node = ReadExpression(stream, scope);
  return node != nullptr;
}

bool LoadValue(File& stream, QEN_ScriptValue*& value, ScriptClassScope* scope) {
  ReleaseScriptValue(value);
  value = NewLoadedValue(scope);
  return value && value->Load(stream, scope);
}

}  // namespace

int DeleteSentenceCallback(void* sentence, void*) {
  delete static_cast<QEN_ScriptSentence*>(sentence);
  return 0;
}

// ---- Base ----

QEN_ScriptSentence::~QEN_ScriptSentence() { delete debug_info; }

void QEN_ScriptSentence::CopyDebugInfo(const QEN_ScriptSentence& other) {
  if (&other == this) return;
  delete debug_info;
  debug_info = other.debug_info ? new (std::nothrow) ScriptDebugInfo(*other.debug_info) : nullptr;
}

void QEN_ScriptSentence::Save(File& stream, ScriptClassScope*) const {
  stream.WriteByte(static_cast<uint8_t>(kind));
  stream.WriteByte(debug_info ? 1 : 0);
  if (!debug_info) return;
  stream.WriteSizedString(debug_info->path);
  stream.WriteSizedString(debug_info->file);
  stream.WriteSizedString(debug_info->function);
  stream.WriteInt(debug_info->line);
  stream.WriteInt(debug_info->column);
}

bool QEN_ScriptSentence::Load(File& stream, ScriptClassScope*) {
  uint8_t has_debug;
  if (!ScriptReadByte(stream, has_debug)) return false;
  if (!has_debug) return true;
  delete debug_info;
  debug_info = new (std::nothrow) ScriptDebugInfo();
  if (!debug_info) return false;
  return ScriptReadSizedString(stream, debug_info->path) && ScriptReadSizedString(stream, debug_info->file) &&
         ScriptReadSizedString(stream, debug_info->function) && ScriptReadInt(stream, debug_info->line) &&
         ScriptReadInt(stream, debug_info->column);
}

// ---- Assignation ----

QEN_ScriptSentenceAssignation::~QEN_ScriptSentenceAssignation() {
  ReleaseScriptValue(target);
  delete expression;
}

void QEN_ScriptSentenceAssignation::Save(File& stream, ScriptClassScope* scope) const {
  QEN_ScriptSentence::Save(stream, scope);
  if (target) {
    target->Save(stream, scope);
  } else {
    QEN_ScriptValue().Save(stream, scope);
  }
  SaveOptionalExpression(stream, expression, scope);
}

bool QEN_ScriptSentenceAssignation::Load(File& stream, ScriptClassScope* scope) {
  return QEN_ScriptSentence::Load(stream, scope) && LoadValue(stream, target, scope) &&
         LoadOptionalExpression(stream, expression, scope);
}

// ---- Call ----

QEN_ScriptSentenceCall::~QEN_ScriptSentenceCall() {
  if (arguments) arguments->items.Clear(DeleteExpressionCallback);
  delete arguments;
  ReleaseScriptValue(result);
}

void QEN_ScriptSentenceCall::ResetArgumentSlots() {
  argument_values.items.Free();
  for (uint32_t i = 0; i < GetArgumentCount(); ++i) argument_values.Push(nullptr);
}

void QEN_ScriptSentenceCall::Save(File& stream, ScriptClassScope* scope) const {
  QEN_ScriptSentence::Save(stream, scope);
  stream.WriteSizedString(name);
  declared_type.Save(stream, scope);
  stream.WriteInt(static_cast<int32_t>(flags));
  stream.WriteByte(call_mode);
  uint32_t count = 0;
  for (uint32_t i = 0; i < GetArgumentCount(); ++i)
    if (arguments->GetExpression(i)) ++count;
  stream.WriteInt(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < GetArgumentCount(); ++i) {
    const QEN_ScriptExpression* node = arguments->GetExpression(i);
    if (node) node->Save(stream, scope);
  }
  stream.WriteByte(result ? 1 : 0);
  if (result) result->Save(stream, scope);
  if (flags & SCRIPT_CALL_SCRIPT_FUNCTION) {
    int64_t id = 0;
    if (target) id = scope ? scope->GetFunctionId(target) : static_cast<int64_t>(reinterpret_cast<intptr_t>(target));
    stream.WriteLong(id);
  }
}

bool QEN_ScriptSentenceCall::Load(File& stream, ScriptClassScope* scope) {
  int32_t saved_flags;
  uint32_t count;
  if (!QEN_ScriptSentence::Load(stream, scope) || !ScriptReadSizedString(stream, name) ||
      !declared_type.Load(stream, scope) || !ScriptReadInt(stream, saved_flags) ||
      !ScriptReadByte(stream, call_mode) || !ScriptReadCount(stream, count, 3))
    return false;
  flags = static_cast<uint32_t>(saved_flags);
  if (count) {
    if (!arguments) arguments = new (std::nothrow) QEN_ScriptList();
    if (!arguments) return false;
    for (uint32_t i = 0; i < count; ++i) {
      QEN_ScriptExpression* node = ReadExpression(stream, scope);
      if (!node) return false;
      if (arguments->Push(node) < 0) {
        delete node;
        return false;
      }
    }
  }
  uint8_t has_result;
  if (!ScriptReadByte(stream, has_result)) return false;
  if (has_result && !LoadValue(stream, result, scope)) return false;
  ResetArgumentSlots();
  target = nullptr;
  if (flags & SCRIPT_CALL_SCRIPT_FUNCTION) {
    int64_t id;
    if (!ScriptReadLong(stream, id)) return false;
    // Resolved by the class loader once the outermost class is complete.
    if (id != 0 && scope) scope->AddCallFixup(static_cast<uint32_t>(id), this);
    return true;
  }
  QEN_Script* script = ScopeScript(scope);
  NativeFunction* native = script ? script->FindNative(name, -1) : nullptr;
  if (!native) {
    // Nothing could run this call: the class is refused rather than left to fail later.
    Log("Compiled class -> native function <%s> is not registered!", name.CStr());
    return false;
  }
  target = native->target;
  return true;
}

// ---- Ternary ----

QEN_ScriptSentenceValueIfElse::~QEN_ScriptSentenceValueIfElse() {
  delete condition;
  delete if_true;
  delete if_false;
}

void QEN_ScriptSentenceValueIfElse::Save(File& stream, ScriptClassScope* scope) const {
  QEN_ScriptSentence::Save(stream, scope);
  SaveExpressionOrEmptyLeaf(stream, condition, scope);
  SaveExpressionOrEmptyLeaf(stream, if_true, scope);
  SaveExpressionOrEmptyLeaf(stream, if_false, scope);
}

bool QEN_ScriptSentenceValueIfElse::Load(File& stream, ScriptClassScope* scope) {
  if (!QEN_ScriptSentence::Load(stream, scope)) return false;
  QEN_ScriptExpression** parts[] = {&condition, &if_true, &if_false};
  for (QEN_ScriptExpression** part : parts) {
    delete *part;
    *part = ReadExpression(stream, scope);
    if (!*part) return false;
  }
  return true;
}

// ---- Cast ----

QEN_ScriptSentenceCast::~QEN_ScriptSentenceCast() { delete expression; }

void QEN_ScriptSentenceCast::Save(File& stream, ScriptClassScope* scope) const {
  QEN_ScriptSentence::Save(stream, scope);
  target_type.Save(stream, scope);
  SaveOptionalExpression(stream, expression, scope);
}

bool QEN_ScriptSentenceCast::Load(File& stream, ScriptClassScope* scope) {
  return QEN_ScriptSentence::Load(stream, scope) && target_type.Load(stream, scope) &&
         LoadOptionalExpression(stream, expression, scope);
}

// ---- Reader ----

namespace {

// The class of each sentence kind; statement shapes not listed here have no
// reader yet.
QEN_ScriptSentence* MakeSentence(int32_t kind) {
  switch (kind) {
    case SCRIPT_SENTENCE_NOP:
    case SCRIPT_SENTENCE_BREAK:
    case SCRIPT_SENTENCE_CONTINUE:
    case SCRIPT_SENTENCE_EXIT:
    case SCRIPT_SENTENCE_BREAKSTATE:
      return new (std::nothrow) QEN_ScriptSentence(kind);
    case SCRIPT_SENTENCE_VALUEIFELSE:
      return new (std::nothrow) QEN_ScriptSentenceValueIfElse();
    case SCRIPT_SENTENCE_CAST:
      return new (std::nothrow) QEN_ScriptSentenceCast();
    default:
      if (IsAssignationKind(kind)) return new (std::nothrow) QEN_ScriptSentenceAssignation(kind);
      if (IsCallKind(kind)) return new (std::nothrow) QEN_ScriptSentenceCall(kind);
      return nullptr;
  }
}

}  // namespace

QEN_ScriptSentence* ReadSentence(File& stream, ScriptClassScope* scope) {
  ScriptRecordDepth depth;
  uint8_t kind;
  if (!depth.Ok() || !ScriptReadByte(stream, kind)) {
    ScriptLogBadRecord("sentence");
    return nullptr;
  }
  QEN_ScriptSentence* sentence = MakeSentence(kind);
  if (!sentence) {
    Log("Compiled class -> no sentence of kind %d!", kind);
    return nullptr;
  }
  sentence->kind = kind;
  if (!sentence->Load(stream, scope)) {
    ScriptLogBadRecord("sentence");
    delete sentence;
    return nullptr;
  }
  return sentence;
}
