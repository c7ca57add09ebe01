// QEN_ScriptContext: the built-in pseudo calls (_call, _implements, _change,
// _state, _set, _unset, _clear, _get, _instanceof, _sizeof, _typeof, _eval,
// _run). Each answers with a new temporary, or TYPE_INT 0 when it fails.
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"

namespace {

QEN_String NameArgument(const QEN_ScriptSentenceCall* call) {
  QEN_String name;
  if (QEN_ScriptValue* value = call->argument_values.GetCount() ? call->argument_values.GetValue(0) : nullptr)
    value->GetString(name);
  return name;
}

QEN_String DecimalText(int64_t n) {
  QEN_String text;
  text.Format("%lld", static_cast<long long>(n));
  return text;
}

// A class global of the class, its bases and the classes it is nested in.
QEN_ScriptObjectProperty* FindClassGlobalAnywhere(QEN_ScriptObject* script_class, const QEN_String& name) {
  for (QEN_ScriptObject* scope = script_class; scope; scope = scope->GetOuterClass()) {
    if (QEN_ScriptObjectProperty* own = scope->FindGlobal(name)) return own;
    for (uint32_t i = 0; i < scope->GetBaseCount(); ++i) {
      if (QEN_ScriptObjectProperty* found = FindClassGlobalAnywhere(scope->GetBase(i), name)) return found;
    }
  }
  return nullptr;
}

}  // namespace

QEN_ScriptValue* QEN_ScriptContext::ExecutePseudoCall(QEN_Array* frames, QEN_ScriptSentenceCall* call) {
  int32_t kind = call->kind;
  QEN_ScriptContext* evaluator = running_context_ ? running_context_ : this;
  // _sizeof and _typeof look at their argument expression themselves.
  if (kind != SCRIPT_SENTENCE_CALL_SIZEOF && kind != SCRIPT_SENTENCE_CALL_TYPEOF &&
      !EvaluateCallArguments(frames, call, evaluator))
    return NewTempInt(0);
  QEN_ScriptValue* result = nullptr;
  switch (kind) {
    case SCRIPT_SENTENCE_CALL_CALL:
      return PseudoCallFunction(frames, call);
    case SCRIPT_SENTENCE_CALL_IMPLEMENTS:
      return NewTempInt(Implements(NameArgument(call)));
    case SCRIPT_SENTENCE_CALL_CHANGE:
      return NewTempInt(ChangeState(frames, NameArgument(call)) ? 1 : 0);
    case SCRIPT_SENTENCE_CALL_STATE:
      if ((result = NewTempValue()) != nullptr)
        result->SetString(current_state_ ? current_state_->GetName() : QEN_String());
      return result;
    case SCRIPT_SENTENCE_CALL_SET:
      return PseudoSet(frames, call);
    case SCRIPT_SENTENCE_CALL_UNSET: {
      bool removed = DelProperty(NameArgument(call));
      if ((result = NewTempValue()) != nullptr) result->SetBool(removed ? 1 : 0);
      return result;
    }
    case SCRIPT_SENTENCE_CALL_CLEAR:
      ClearProperties();
      if ((result = NewTempValue()) != nullptr) result->SetBool(1);
      return result;
    case SCRIPT_SENTENCE_CALL_GET:
      return PseudoGet(frames, call);
    case SCRIPT_SENTENCE_CALL_INSTANCEOF:
      return NewTempInt(class_ ? class_->GetDerivationDistanceByName(NameArgument(call)) : 0);
    case SCRIPT_SENTENCE_CALL_SIZEOF:
    case SCRIPT_SENTENCE_CALL_TYPEOF: {
      QEN_ScriptExpression* argument = call->GetArgumentCount() ? call->arguments->GetExpression(0) : nullptr;
      QEN_ScriptValue* value = nullptr;
      if (argument && argument->IsLeaf())
        value = argument->Value() ? evaluator->ExecuteValue(frames, argument->Value(), nullptr, false) : nullptr;
      else if (argument)
        value = evaluator->ExecuteExpression(frames, argument);
      if (!value) return NewTempInt(0);
      return NewTempInt(kind == SCRIPT_SENTENCE_CALL_SIZEOF ? value->GetSize() : value->GetType());
    }
    case SCRIPT_SENTENCE_CALL_EVAL:
      return PseudoEvaluate(frames, call);
    case SCRIPT_SENTENCE_CALL_RUN: {
      if (RunBlock(NameArgument(call))) return NewTempInt(1);
      QEN_String text = script_ ? QEN_String(script_->GetErrorRecord().text) : QEN_String();
      ReportError(frames, SCRIPT_ERROR_TEXT, text.CStr(), nullptr, false);
      return NewTempInt(0);
    }
    default:
      return nullptr;
  }
}

// _call(name [, list]): a function of the class by name, its arguments from a list.
QEN_ScriptValue* QEN_ScriptContext::PseudoCallFunction(QEN_Array* frames, QEN_ScriptSentenceCall* call) {
  QEN_String name = NameArgument(call);
  QEN_ScriptList* arguments = nullptr;
  if (call->argument_values.GetCount() == 2) {
    QEN_ScriptValue* list = call->argument_values.GetValue(1);
    if (!list || !list->IsList()) {
      ReportError(frames, SCRIPT_ERROR_ARGUMENTS_NOT_LIST, name.CStr(), nullptr, false);
      return NewTempInt(0);
    }
    if (list->GetType() == TYPE_LIST_VALUES) {
      arguments = list->GetList();
    } else if (list->GetList()) {
      // The evaluated items live in a temporary of this step.
      QEN_ScriptValue* holder = NewTempValue();
      QEN_ScriptList* items = EvaluateListItems(frames, *list->GetList());
      if (holder && items) holder->SetListValuesPointer(items);
      else if (items) {
        for (uint32_t i = 0; i < items->GetCount(); ++i) ReleaseScriptValue(items->GetValue(i));
        delete items;
        items = nullptr;
      }
      arguments = items;
    }
  }
  uint32_t count = arguments ? arguments->GetCount() : 0;
  // Found once per class and name; another class or name looks again.
  QEN_ScriptObjectFunction* function = nullptr;
  auto* cached = static_cast<QEN_ScriptObjectFunction*>(call->cached_function);
  if (class_ && call->cached_class == class_->GetSerial() && call->cached_name == name &&
      !(cached && cached->removed)) {
    function = cached;
  } else if (class_) {
    function = class_->FindFunction(name, arguments ? static_cast<int32_t>(count) : -1);
    call->cached_class = function ? class_->GetSerial() : -1;
    call->cached_function = function;
    call->cached_name = name;
  }
  if (!function) {
    ReportError(frames, SCRIPT_ERROR_FUNCTION_NOT_EXISTS, name.CStr(), DecimalText(count).CStr(), false);
    return NewTempInt(0);
  }
  if (function->GetArgumentCount() &&
      (arguments ? !function->Admits(static_cast<int32_t>(count)) : function->min_args > 0)) {
    ReportError(frames, SCRIPT_ERROR_LESS_ARGUMENTS, name.CStr(),
                DecimalText(function->GetArgumentCount()).CStr(), false);
    return NewTempInt(0);
  }
  QEN_ScriptContext* evaluator = running_context_ ? running_context_ : this;
  QEN_ScriptValue* outcome = CallFunction(function, arguments, nullptr, evaluator);
  QEN_ScriptValue* result = NewTempValue();
  if (result && outcome) result->Assign(*outcome);
  return result;
}

// _set(name, value): 1 an existing property, 2 a new dynamic one, 0 a class global.
QEN_ScriptValue* QEN_ScriptContext::PseudoSet(QEN_Array* frames, QEN_ScriptSentenceCall* call) {
  QEN_String name = NameArgument(call);
  QEN_ScriptValue* value = call->argument_values.GetCount() > 1 ? call->argument_values.GetValue(1) : nullptr;
  if (!value) return NewTempInt(0);
  if (QEN_ScriptObjectProperty* property = FindProperty(name)) {
    property->Assign(*value);
    return NewTempInt(1);
  }
  if (FindClassGlobalAnywhere(class_, name)) {
    ReportError(frames, SCRIPT_ERROR_CONSTANT_DECLARED, name.CStr(), nullptr, false);
    return NewTempInt(0);
  }
  // Adding a slot may move this context's slots, the value among them.
  if (value->GetContext() == this) {
    QEN_ScriptValue* copy = NewTempValue();
    if (!copy) return NewTempInt(0);
    copy->Assign(*value);
    value = copy;
  }
  QEN_ScriptObjectProperty* added = AddProperty(name);
  if (!added) return NewTempInt(0);
  added->Assign(*value);
  return NewTempInt(2);
}

// _get(index | "@" | name): a variadic extra argument, their count, or a
// property or global by name.
QEN_ScriptValue* QEN_ScriptContext::PseudoGet(QEN_Array* frames, QEN_ScriptSentenceCall* call) {
  QEN_ScriptValue* argument = call->argument_values.GetCount() ? call->argument_values.GetValue(0) : nullptr;
  if (!argument) return NewTempInt(0);
  QEN_ScriptObjectFunction* function = current_function_;
  uint32_t declared = function ? function->ordered_locals.GetCount() : 0;
  bool variadic = function && function->max_args == SCRIPT_ANY_ARGUMENTS;
  const ScriptRunning* run = run_;
  uint32_t extra = variadic && run->local_count > declared ? run->local_count - declared : 0;
  QEN_ScriptValue* result = nullptr;
  uint8_t type = argument->GetType();
  if (type >= TYPE_UBYTE && type <= TYPE_DOUBLE) {
    int64_t index = argument->GetLong();
    if (!function || index < 0 || static_cast<uint64_t>(index) >= extra || !run->locals) {
      ReportError(frames, SCRIPT_ERROR_UNKNOWN_PARAM, DecimalText(index).CStr(), nullptr, true);
      return NewTempInt(0);
    }
    if ((result = NewTempValue()) != nullptr) result->Assign(run->locals[declared + index]);
    return result;
  }
  QEN_String name;
  argument->GetString(name);
  bool counts = name.GetLength() > 0 && (name.IsWide() ? name.GetWideText()[0] == u'@' : name.At(0) == '@');
  if (type == TYPE_STRING && counts) {
    if ((result = NewTempValue()) != nullptr) result->SetUInt(extra);
    return result;
  }
  // The property, the class global, the package's global, the engine-wide one.
  QEN_ScriptValue* found = class_ ? FindVariable(frames, name, true, false) : FindProperty(name);
  if (!found) {
    ReportError(frames, SCRIPT_ERROR_UNKNOWN_PROPERTY, name.CStr(), nullptr, true);
    return NewTempInt(0);
  }
  if ((result = NewTempValue()) != nullptr) result->Assign(*found);
  return result;
}

// _eval(text): the value of an expression compiled now.
QEN_ScriptValue* QEN_ScriptContext::PseudoEvaluate(QEN_Array* frames, QEN_ScriptSentenceCall* call) {
  QEN_String text = NameArgument(call);
  if (text.IsEmpty()) return NewTempInt(0);
  QEN_ScriptValue* value = Evaluate(frames, text);
  if (value) {
    QEN_ScriptValue* result = NewTempValue();
    if (result) result->Assign(*value);
    return result;
  }
  if (script_ && script_->HasCompileError()) {
    QEN_String message(script_->GetErrorRecord().text);
    ReportError(frames, SCRIPT_ERROR_TEXT, message.CStr(), nullptr, true);
  }
  return NewTempInt(0);
}
