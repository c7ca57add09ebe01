#include "script/runtime/qen_script_sentence.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "foundation/core/log.h"
#include "foundation/files/file.h"
#include "script/runtime/native_library.h"
#include "script/runtime/program_handles.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_class_scope.h"
#include "script/runtime/script_compact_loop.h"
#include "script/runtime/script_record_io.h"

namespace {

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
  value = NewScopeValue(scope);
  return value && value->Load(stream, scope);
}

}  // namespace

int DeleteSentenceCallback(void* sentence, void*) {
  delete static_cast<QEN_ScriptSentence*>(sentence);
  return 0;
}

// ---- Source positions ----

struct ScriptSourceNames {
  QEN_String path;
  QEN_String file;
  QEN_String function;
  // Positions may be freed on another thread than the one that made them.
  std::atomic<int32_t> references{1};
};

namespace {

const QEN_String kNoName;

// The same text in the same width: what a saved record would write alike.
bool SameText(const QEN_String& a, const QEN_String& b) {
  if (a.GetLength() != b.GetLength() || a.IsWide() != b.IsWide()) return false;
  if (a.IsEmpty()) return true;
  size_t unit = a.IsWide() ? sizeof(char16_t) : 1;
  return std::memcmp(a.GetText(), b.GetText(), static_cast<size_t>(a.GetLength()) * unit) == 0;
}

// A narrow text against a name held: what reading the text into a string gives.
bool SameCText(const QEN_String& held, const char* text) {
  if (held.IsWide()) return false;
  size_t length = std::strlen(text);
  return static_cast<size_t>(held.GetLength()) == length && std::memcmp(held.CStr(), text, length) == 0;
}

ScriptSourceNames* ShareNames(ScriptSourceNames* names) {
  if (names) names->references.fetch_add(1, std::memory_order_relaxed);
  return names;
}

void DropNames(ScriptSourceNames* names) {
  if (names && names->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete names;
}

}  // namespace

ScriptDebugInfo::ScriptDebugInfo(const QEN_String& path, const QEN_String& file, const QEN_String& function,
                                 int32_t line, int32_t column)
    : line(line), column(column) {
  SetNames(path, file, function);
}

ScriptDebugInfo::ScriptDebugInfo(const ScriptDebugInfo& other)
    : line(other.line), column(other.column), names_(ShareNames(other.names_)) {}

ScriptDebugInfo& ScriptDebugInfo::operator=(const ScriptDebugInfo& other) {
  if (&other == this) return *this;
  ScriptSourceNames* kept = ShareNames(other.names_);
  DropNames(names_);
  names_ = kept;
  line = other.line;
  column = other.column;
  return *this;
}

ScriptDebugInfo::~ScriptDebugInfo() { DropNames(names_); }

const QEN_String& ScriptDebugInfo::PathName() const { return names_ ? names_->path : kNoName; }
const QEN_String& ScriptDebugInfo::FileName() const { return names_ ? names_->file : kNoName; }
const QEN_String& ScriptDebugInfo::FunctionName() const { return names_ ? names_->function : kNoName; }

bool ScriptDebugInfo::SameNames(const QEN_String& path, const QEN_String& file, const QEN_String& function) const {
  return SameText(PathName(), path) && SameText(FileName(), file) && SameText(FunctionName(), function);
}

bool ScriptDebugInfo::ShareNamesOf(const ScriptDebugInfo& like, const char* path, const char* file,
                                   const char* function) {
  if (&like == this || !like.names_ || !SameCText(like.names_->path, path) || !SameCText(like.names_->file, file) ||
      !SameCText(like.names_->function, function))
    return false;
  ScriptSourceNames* kept = ShareNames(like.names_);
  DropNames(names_);
  names_ = kept;
  return true;
}

bool ScriptDebugInfo::SetNames(const QEN_String& path, const QEN_String& file, const QEN_String& function,
                               ScriptDebugInfo* like) {
  if (like && like != this && like->names_ && like->SameNames(path, file, function)) {
    ScriptSourceNames* kept = ShareNames(like->names_);
    DropNames(names_);
    names_ = kept;
    return true;
  }
  if (!(names_ && SameNames(path, file, function))) {
    DropNames(names_);
    names_ = new (std::nothrow) ScriptSourceNames();
    if (!names_) return false;
    names_->path = path;
    names_->file = file;
    names_->function = function;
  }
  if (like && like != this) {
    ScriptSourceNames* kept = ShareNames(names_);
    DropNames(like->names_);
    like->names_ = kept;
  }
  return true;
}

// ---- Base ----

QEN_ScriptSentence::~QEN_ScriptSentence() {
  ForgetProgramHandle(this);
  delete debug_info;
}

void QEN_ScriptSentence::CopyDebugInfo(const QEN_ScriptSentence& other) {
  if (&other == this) return;
  delete debug_info;
  debug_info = other.debug_info ? new (std::nothrow) ScriptDebugInfo(*other.debug_info) : nullptr;
}

void QEN_ScriptSentence::Save(File& stream, ScriptClassScope*) const {
  stream.WriteByte(static_cast<uint8_t>(kind));
  stream.WriteByte(debug_info ? 1 : 0);
  if (!debug_info) return;
  stream.WriteSizedString(debug_info->PathName());
  stream.WriteSizedString(debug_info->FileName());
  stream.WriteSizedString(debug_info->FunctionName());
  stream.WriteInt(debug_info->line);
  stream.WriteInt(debug_info->column);
}

bool QEN_ScriptSentence::Load(File& stream, ScriptClassScope* scope) {
  uint8_t has_debug;
  if (!ScriptReadByte(stream, has_debug)) return false;
  if (!has_debug) return true;
  delete debug_info;
  debug_info = new (std::nothrow) ScriptDebugInfo();
  if (!debug_info) return false;
  // Neighbouring records of a class name the same function: they share its
  // names, compared where they are read with no text made per record.
  thread_local std::string read[3];
  for (std::string& text : read)
    if (!ScriptReadSizedText(stream, text)) return false;
  QEN_Script* script = ScopeScript(scope);
  ScriptDebugInfo* like = script ? script->SharedSourceNames() : nullptr;
  if (!(like && debug_info->ShareNamesOf(*like, read[0].c_str(), read[1].c_str(), read[2].c_str())) &&
      !debug_info->SetNames(QEN_String(read[0].c_str()), QEN_String(read[1].c_str()), QEN_String(read[2].c_str()),
                            like))
    return false;
  return ScriptReadInt(stream, debug_info->line) && ScriptReadInt(stream, debug_info->column);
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
  if (arguments) arguments->DeleteExpressions();
  delete arguments;
  ReleaseScriptValue(result);
}

void QEN_ScriptSentenceCall::ResetArgumentSlots() {
  argument_values.Items().Free();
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
    if (!ReadExpressions(stream, scope, count, arguments->Items())) return false;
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
    if (id != 0 && scope) scope->AddCallFixup(static_cast<uint64_t>(id), this);
    return true;
  }
  // Nothing could run a call to a missing native: the class is refused rather
  // than left to fail later.
  NativeFunction* native = FindScopeNative(scope, name);
  if (!native) return false;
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

// ---- Control flow ----

namespace {

constexpr uint32_t kMinSentenceRecord = 2;    // kind byte and debug flag
constexpr uint32_t kMinBranchRecord = 8;      // condition flag, leaf kind, a body count
constexpr uint32_t kMinFlagRecord = 1;

bool LoadExpression(File& stream, QEN_ScriptExpression*& node, ScriptClassScope* scope) {
  delete node;
  node = ReadExpression(stream, scope);
  return node != nullptr;
}

bool LoadCondition(File& stream, ScriptCondition*& condition, ScriptClassScope* scope) {
  delete condition;
  condition = new (std::nothrow) ScriptCondition();
  return condition && condition->Load(stream, scope);
}

void SaveCondition(File& stream, const ScriptCondition* condition, ScriptClassScope* scope) {
  if (condition) {
    condition->Save(stream, scope);
  } else {
    ScriptCondition().Save(stream, scope);
  }
}

int DeleteBranchCallback(void* branch, void*) {
  delete static_cast<ScriptIfBranch*>(branch);
  return 0;
}

int DeleteSentenceArrayCallback(void* array, void*) {
  DeleteSentenceArray(static_cast<QEN_Array*>(array));
  return 0;
}

}  // namespace

void DeleteSentenceArray(QEN_Array* array) {
  if (!array) return;
  array->Free(DeleteSentenceCallback);
  delete array;
}

void SaveSentenceList(File& stream, const QEN_Array& array, ScriptClassScope* scope) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < array.GetCount(); ++i)
    if (array.Get(static_cast<int32_t>(i))) ++count;
  stream.WriteInt(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < array.GetCount(); ++i) {
    auto* sentence = static_cast<const QEN_ScriptSentence*>(array.Get(static_cast<int32_t>(i)));
    if (sentence) sentence->Save(stream, scope);
  }
}

bool ReadSentenceList(File& stream, QEN_Array& array, ScriptClassScope* scope) {
  uint32_t count;
  if (!ScriptReadCount(stream, count, kMinSentenceRecord)) {
    ScriptLogBadRecord("sentence list");
    return false;
  }
  array.Free(DeleteSentenceCallback);
  if (count == 0) return true;
  array.Reset(count);
  for (uint32_t i = 0; i < count; ++i) {
    QEN_ScriptSentence* sentence = ReadSentence(stream, scope);
    if (!sentence) return false;
    if (array.Push(sentence) < 0) {
      delete sentence;
      return false;
    }
  }
  return true;
}

ScriptCondition::~ScriptCondition() {
  ForgetProgramHandle(this);
  delete expression;
}

void ScriptCondition::Save(File& stream, ScriptClassScope* scope) const {
  stream.WriteByte(negate ? 1 : 0);
  SaveExpressionOrEmptyLeaf(stream, expression, scope);
}

bool ScriptCondition::Load(File& stream, ScriptClassScope* scope) {
  uint8_t flag;
  if (!ScriptReadByte(stream, flag)) return false;
  negate = flag ? 1 : 0;
  return LoadExpression(stream, expression, scope);
}

ScriptIfBranch::~ScriptIfBranch() {
  ForgetProgramHandle(this);
  delete condition;
  body.Free(DeleteSentenceCallback);
}

QEN_ScriptSentenceRepeat::~QEN_ScriptSentenceRepeat() {
  DeleteCompactLoop(compact);
  delete count;
  body.Free(DeleteSentenceCallback);
  delete condition;
}

void QEN_ScriptSentenceRepeat::Save(File& stream, ScriptClassScope* scope) const {
  QEN_ScriptSentence::Save(stream, scope);
  SaveOptionalExpression(stream, count, scope);
  stream.WriteByte(condition ? 1 : 0);
  if (condition) condition->Save(stream, scope);
  SaveSentenceList(stream, body, scope);
}

bool QEN_ScriptSentenceRepeat::Load(File& stream, ScriptClassScope* scope) {
  uint8_t has_condition;
  if (!QEN_ScriptSentence::Load(stream, scope) || !LoadOptionalExpression(stream, count, scope) ||
      !ScriptReadByte(stream, has_condition))
    return false;
  if (has_condition && !LoadCondition(stream, condition, scope)) return false;
  return ReadSentenceList(stream, body, scope);
}

QEN_ScriptSentenceIfElse::~QEN_ScriptSentenceIfElse() {
  branches.Free(DeleteBranchCallback);
  else_body.Free(DeleteSentenceCallback);
}

void QEN_ScriptSentenceIfElse::Save(File& stream, ScriptClassScope* scope) const {
  QEN_ScriptSentence::Save(stream, scope);
  uint32_t count = 0;
  for (uint32_t i = 0; i < branches.GetCount(); ++i)
    if (branches.Get(static_cast<int32_t>(i))) ++count;
  stream.WriteInt(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < branches.GetCount(); ++i) {
    auto* branch = static_cast<const ScriptIfBranch*>(branches.Get(static_cast<int32_t>(i)));
    if (!branch) continue;
    SaveCondition(stream, branch->condition, scope);
    SaveSentenceList(stream, branch->body, scope);
  }
  SaveSentenceList(stream, else_body, scope);
}

bool QEN_ScriptSentenceIfElse::Load(File& stream, ScriptClassScope* scope) {
  uint32_t count;
  if (!QEN_ScriptSentence::Load(stream, scope) || !ScriptReadCount(stream, count, kMinBranchRecord))
    return false;
  branches.Free(DeleteBranchCallback);
  for (uint32_t i = 0; i < count; ++i) {
    auto* branch = new (std::nothrow) ScriptIfBranch();
    if (!branch) return false;
    if (branches.Push(branch) < 0) {
      delete branch;
      return false;
    }
    if (!LoadCondition(stream, branch->condition, scope) || !ReadSentenceList(stream, branch->body, scope))
      return false;
  }
  return ReadSentenceList(stream, else_body, scope);
}

QEN_ScriptSentenceFor::~QEN_ScriptSentenceFor() {
  DeleteCompactLoop(compact);
  delete initial;
  delete condition;
  body.Free(DeleteSentenceCallback);
}

void QEN_ScriptSentenceFor::Save(File& stream, ScriptClassScope* scope) const {
  QEN_ScriptSentence::Save(stream, scope);
  stream.WriteByte(initial ? 1 : 0);
  if (initial) initial->Save(stream, scope);
  SaveCondition(stream, condition, scope);
  SaveSentenceList(stream, body, scope);
}

bool QEN_ScriptSentenceFor::Load(File& stream, ScriptClassScope* scope) {
  uint8_t has_initial;
  if (!QEN_ScriptSentence::Load(stream, scope) || !ScriptReadByte(stream, has_initial)) return false;
  if (has_initial) {
    delete initial;
    initial = ReadSentence(stream, scope);
    if (!initial) return false;
  }
  return LoadCondition(stream, condition, scope) && ReadSentenceList(stream, body, scope);
}

QEN_ScriptSentenceSwitch::~QEN_ScriptSentenceSwitch() {
  delete selector;
  case_values.Free(DeleteExpressionCallback);
  case_bodies.Free(DeleteSentenceArrayCallback);
  default_body.Free(DeleteSentenceCallback);
}

void QEN_ScriptSentenceSwitch::Save(File& stream, ScriptClassScope* scope) const {
  QEN_ScriptSentence::Save(stream, scope);
  SaveExpressionOrEmptyLeaf(stream, selector, scope);
  stream.WriteInt(static_cast<int32_t>(case_values.GetCount()));
  for (uint32_t i = 0; i < case_values.GetCount(); ++i)
    SaveOptionalExpression(stream, static_cast<QEN_ScriptExpression*>(case_values.Get(static_cast<int32_t>(i))),
                           scope);
  stream.WriteInt(static_cast<int32_t>(case_bodies.GetCount()));
  for (uint32_t i = 0; i < case_bodies.GetCount(); ++i) {
    auto* body = static_cast<const QEN_Array*>(case_bodies.Get(static_cast<int32_t>(i)));
    stream.WriteByte(body ? 1 : 0);
    if (body) SaveSentenceList(stream, *body, scope);
  }
  SaveSentenceList(stream, default_body, scope);
}

bool QEN_ScriptSentenceSwitch::Load(File& stream, ScriptClassScope* scope) {
  uint32_t count;
  if (!QEN_ScriptSentence::Load(stream, scope) || !LoadExpression(stream, selector, scope) ||
      !ScriptReadCount(stream, count, kMinFlagRecord))
    return false;
  case_values.Free(DeleteExpressionCallback);
  for (uint32_t i = 0; i < count; ++i) {
    QEN_ScriptExpression* node = nullptr;
    if (!LoadOptionalExpression(stream, node, scope)) return false;
    if (case_values.Push(node) < 0) {
      delete node;
      return false;
    }
  }
  if (!ScriptReadCount(stream, count, kMinFlagRecord)) return false;
  case_bodies.Free(DeleteSentenceArrayCallback);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t present;
    if (!ScriptReadByte(stream, present)) return false;
    QEN_Array* body = nullptr;
    if (present) {
      body = new (std::nothrow) QEN_Array(0, 8);
      if (!body) return false;
    }
    if (case_bodies.Push(body) < 0) {
      DeleteSentenceArray(body);
      return false;
    }
    if (body && !ReadSentenceList(stream, *body, scope)) return false;
  }
  return ReadSentenceList(stream, default_body, scope);
}

QEN_ScriptSentenceReturn::~QEN_ScriptSentenceReturn() { delete expression; }

void QEN_ScriptSentenceReturn::Save(File& stream, ScriptClassScope* scope) const {
  QEN_ScriptSentence::Save(stream, scope);
  SaveOptionalExpression(stream, expression, scope);
}

bool QEN_ScriptSentenceReturn::Load(File& stream, ScriptClassScope* scope) {
  return QEN_ScriptSentence::Load(stream, scope) && LoadOptionalExpression(stream, expression, scope);
}

QEN_ScriptSentenceBlock::~QEN_ScriptSentenceBlock() { body.Free(DeleteSentenceCallback); }

void QEN_ScriptSentenceBlock::Save(File& stream, ScriptClassScope* scope) const {
  QEN_ScriptSentence::Save(stream, scope);
  SaveSentenceList(stream, body, scope);
}

bool QEN_ScriptSentenceBlock::Load(File& stream, ScriptClassScope* scope) {
  return QEN_ScriptSentence::Load(stream, scope) && ReadSentenceList(stream, body, scope);
}

void QEN_ScriptSentenceCallState::Save(File& stream, ScriptClassScope* scope) const {
  QEN_ScriptSentence::Save(stream, scope);
  stream.WriteSizedString(state ? state->GetName() : QEN_String());
}

bool QEN_ScriptSentenceCallState::Load(File& stream, ScriptClassScope* scope) {
  QEN_String name;
  if (!QEN_ScriptSentence::Load(stream, scope) || !ScriptReadSizedString(stream, name)) return false;
  state = scope ? scope->FindScopeState(name) : nullptr;
  return true;
}

void QEN_ScriptSentenceNative::Save(File& stream, ScriptClassScope* scope) const {
  QEN_ScriptSentence::Save(stream, scope);
  stream.WriteSizedString(code);
}

bool QEN_ScriptSentenceNative::Load(File& stream, ScriptClassScope* scope) {
  return QEN_ScriptSentence::Load(stream, scope) && ScriptReadSizedString(stream, code);
}

// ---- Type of a sentence used as a value ----

namespace {

void SetPlainType(QEN_ScriptType& out, int32_t code) {
  out.ClearExpressions();
  out.type_code = code;
  out.element_type_code = 0;
  out.class_name = QEN_String();
}

int32_t PseudoCallType(int32_t kind) {
  switch (kind) {
    case SCRIPT_SENTENCE_CALL_IMPLEMENTS:
    case SCRIPT_SENTENCE_CALL_CHANGE:
    case SCRIPT_SENTENCE_CALL_SET:
    case SCRIPT_SENTENCE_CALL_INSTANCEOF:
    case SCRIPT_SENTENCE_CALL_SIZEOF:
    case SCRIPT_SENTENCE_CALL_TYPEOF:
    case SCRIPT_SENTENCE_CALL_RUN:
      return TYPE_INT;
    case SCRIPT_SENTENCE_CALL_STATE:
      return TYPE_STRING;
    case SCRIPT_SENTENCE_CALL_UNSET:
    case SCRIPT_SENTENCE_CALL_CLEAR:
      return TYPE_BOOL;
    case SCRIPT_SENTENCE_CALL_GET:
    case SCRIPT_SENTENCE_CALL_EVAL:
      return TYPE_VALUE;
    default:
      return TYPE_VOID;
  }
}

void ExpressionType(const QEN_ScriptExpression* node, QEN_ScriptType& out) {
  if (node)
    node->GetType(out);
  else
    SetPlainType(out, TYPE_VOID);
}

}  // namespace

void QEN_ScriptSentence::GetType(QEN_ScriptType& out) const {
  // The class is checked as well as the kind: a hand-made sentence may carry
  // a kind its class does not have.
  if (auto* assignation = dynamic_cast<const QEN_ScriptSentenceAssignation*>(this)) {
    if (assignation->expression)
      assignation->expression->GetType(out);
    else
      SetPlainType(out, assignation->target ? static_cast<int32_t>(assignation->target->GetType()) : 0);
    return;
  }
  auto* call = dynamic_cast<const QEN_ScriptSentenceCall*>(this);
  if (call && (kind == SCRIPT_SENTENCE_CALL || kind == SCRIPT_SENTENCE_CALL_CALL)) {
    out.Assign(call->declared_type);
    return;
  }
  if (auto* ret = dynamic_cast<const QEN_ScriptSentenceReturn*>(this)) {
    ExpressionType(ret->expression, out);
    return;
  }
  if (auto* ternary = dynamic_cast<const QEN_ScriptSentenceValueIfElse*>(this)) {
    ExpressionType(ternary->if_true, out);
    return;
  }
  if (auto* cast = dynamic_cast<const QEN_ScriptSentenceCast*>(this)) {
    out.Assign(cast->target_type);
    return;
  }
  SetPlainType(out, PseudoCallType(kind));
}

// ---- Reader ----

namespace {

// The class of each sentence kind; 0 and kinds above 47 have none.
QEN_ScriptSentence* MakeSentence(int32_t kind) {
  switch (kind) {
    case SCRIPT_SENTENCE_NOP:
    case SCRIPT_SENTENCE_BREAK:
    case SCRIPT_SENTENCE_CONTINUE:
    case SCRIPT_SENTENCE_EXIT:
    case SCRIPT_SENTENCE_BREAKSTATE:
      return new (std::nothrow) QEN_ScriptSentence(kind);
    case SCRIPT_SENTENCE_REPEAT:
    case SCRIPT_SENTENCE_DOWHILE:
      return new (std::nothrow) QEN_ScriptSentenceRepeat(kind);
    case SCRIPT_SENTENCE_IFELSE:
      return new (std::nothrow) QEN_ScriptSentenceIfElse();
    case SCRIPT_SENTENCE_FOR:
      return new (std::nothrow) QEN_ScriptSentenceFor();
    case SCRIPT_SENTENCE_SWITCH:
    case SCRIPT_SENTENCE_SELECT:
      return new (std::nothrow) QEN_ScriptSentenceSwitch(kind);
    case SCRIPT_SENTENCE_RETURN:
      return new (std::nothrow) QEN_ScriptSentenceReturn();
    case SCRIPT_SENTENCE_BLOCK:
      return new (std::nothrow) QEN_ScriptSentenceBlock();
    case SCRIPT_SENTENCE_CALLSTATE:
      return new (std::nothrow) QEN_ScriptSentenceCallState();
    case SCRIPT_SENTENCE_NATIVE:
      return new (std::nothrow) QEN_ScriptSentenceNative();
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
