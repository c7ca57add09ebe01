// QEN_ScriptContext: the call machinery and the frame loop, as far as
// expressions need them (operator functions, accessors, `_operator_get`,
// calls inside expressions). Script functions run on frame stacks of their
// own through the same frame loop as states; ExecuteSentence runs the
// sentences a function body needs to give its result, and is where the other
// sentence kinds, the pseudo calls and state changes join.
#include <new>

#include "foundation/log.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_frame.h"

namespace {

constexpr uint16_t kRecursionWarningDepth = 100;

ScriptFrame* Top(QEN_Array* frames) {
  if (!frames || frames->IsEmpty()) return nullptr;
  return static_cast<ScriptFrame*>(frames->Get(static_cast<int32_t>(frames->GetCount() - 1)));
}

QEN_String CountText(uint32_t n) { return QEN_String(static_cast<unsigned int>(n)); }

}  // namespace

// ---- Function lookup ----

QEN_ScriptObjectFunction* QEN_ScriptContext::FindFunction(const QEN_String& name, int32_t n) {
  return class_ ? class_->FindFunction(name, n) : nullptr;
}

QEN_ScriptObjectFunction* QEN_ScriptContext::FindFunctionByArgs(const QEN_String& name,
                                                                const QEN_ScriptList* arguments) {
  return FindFunction(name, arguments ? static_cast<int32_t>(arguments->GetCount()) : -1);
}

QEN_ScriptValue* QEN_ScriptContext::CallFunctionByName(const QEN_String& name, QEN_ScriptList* arguments,
                                                       QEN_ScriptList* argument_expressions,
                                                       QEN_ScriptContext* caller) {
  if (!class_) return nullptr;
  QEN_ScriptObjectFunction* function = FindFunctionByArgs(name, arguments);
  if (!function) {
    QEN_String text = QEN_String("Function <") + name + "> with args number <" +
                      CountText(arguments ? arguments->GetCount() : 0) + "> not found!";
    ReportError(&frames_, SCRIPT_ERROR_TEXT, text.CStr(), nullptr, true);
    return nullptr;
  }
  return CallFunction(function, arguments, argument_expressions, caller);
}

// ---- Calling a script function ----

QEN_ScriptValue* QEN_ScriptContext::CallFunction(QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments,
                                                 QEN_ScriptList* argument_expressions, QEN_ScriptContext* caller) {
  if (!function || function->sentences.IsEmpty()) return nullptr;
  void* profile = script_ && script_->GetProfiling() ? ProfileBegin(function, function->name, true) : nullptr;
  uint8_t access = function->flags & SCRIPT_FUNCTION_ACCESS_MASK;
  bool allowed = access == SCRIPT_SAFETYPE_PUBLIC || access == SCRIPT_SAFETYPE_HIDDEN ||
                 (access == SCRIPT_SAFETYPE_PRIVATE ? function->owner_class == class_ && caller == this
                                                    : caller == this);
  if (!allowed) {
    ReportError(&frames_, access == SCRIPT_SAFETYPE_PRIVATE ? SCRIPT_ERROR_PRIVATE_FUNCTION : SCRIPT_ERROR_PROTECTED_FUNCTION,
                function->name.CStr(), nullptr, true);
    if (profile) ProfileEnd(profile);
    return nullptr;
  }

  QEN_ScriptObjectFunction* saved_function = current_function_;
  QEN_ScriptObjectProperty* saved_locals = current_locals_;
  QEN_HashTable* saved_names = current_local_names_;
  uint32_t saved_count = current_local_count_;
  QEN_ScriptObjectState* state_before = current_state_;
  current_function_ = function;

  uint32_t argument_count = arguments ? arguments->GetCount() : 0;
  uint32_t parameters = function->GetArgumentCount();
  uint32_t local_count = function->ordered_locals.GetCount();
  bool variadic = function->max_args == SCRIPT_ANY_ARGUMENTS;
  if (variadic && arguments && argument_count > parameters) local_count += argument_count - parameters;

  QEN_Array stack(0, 8);
  ScriptFrame* frame = ScriptFrame::New();
  if (frame) {
    frame->block = &function->sentences;
    frame->local_names = &function->locals;
    frame->AllocateLocals(true, this, local_count);
    if (stack.Push(frame) < 0) {
      ScriptFrame::Delete(frame);
      frame = nullptr;
    }
  }
  if (frame) {
    SetCurrentLocals(frame->locals, &function->locals, frame->local_count);
    uint32_t n = frame->local_count;
    if (arguments) {
      if (parameters) {
        for (uint32_t i = 0; i < argument_count && i < parameters && i < n; ++i) {
          if (QEN_ScriptValue* argument = arguments->GetValue(i)) frame->locals[i].Assign(*argument);
        }
        for (uint32_t i = argument_count; i < parameters && i < n; ++i) {
          ScriptArgument* parameter = function->GetArgument(i);
          if (!parameter || !parameter->default_value) continue;
          QEN_ScriptValue* initial = ExecuteValue(&stack, parameter->default_value, nullptr, false);
          if (initial) frame->locals[i].Assign(*initial);
        }
        for (uint32_t i = parameters; i < argument_count; ++i) {
          uint32_t slot = n - argument_count + i;
          if (n < argument_count || slot >= n) {
            QEN_String needed;
            needed.Format("needed %d instead of %d", static_cast<int>(argument_count), static_cast<int>(n));
            ReportError(&stack, SCRIPT_ERROR_PARAM_NUMBER, function->name.CStr(), needed.CStr(), false);
            break;
          }
          if (QEN_ScriptValue* argument = arguments->GetValue(i)) frame->locals[slot].Assign(*argument);
        }
      } else if (!variadic && argument_count > function->max_args) {
        ReportError(&stack, SCRIPT_ERROR_PARAM_NUMBER, function->name.CStr(), "Not defined as (...)", false);
      } else {
        for (uint32_t i = 0; i < argument_count && n >= argument_count; ++i) {
          if (QEN_ScriptValue* argument = arguments->GetValue(i))
            frame->locals[n - argument_count + i].Assign(*argument);
        }
      }
    }
    if (++function->recursion_depth == kRecursionWarningDepth)
      ReportError(&stack, SCRIPT_ERROR_RECURSION, function->name.CStr(), nullptr, true);
    if (!stop_) ExecuteFrames(&stack);
    leave_ = stop_;
    --function->recursion_depth;
  }

  QEN_ScriptValue* result = nullptr;
  if (frame && function->return_type.type_code != TYPE_VOID) {
    QEN_ScriptObjectProperty* result_local = nullptr;
    auto* declaration = static_cast<QEN_ScriptObjectProperty*>(
        function->locals.Find(QEN_String("__#hiddenvar#__") + function->name));
    if (declaration)
      result_local = GetPropertySlot(declaration->GetPropertyIndex(), frame->locals, frame->local_count);
    else if (function->result_local >= 0 && static_cast<uint32_t>(function->result_local) < frame->local_count)
      result_local = &frame->locals[function->result_local];
    if (result_local && (result = NewValue()) != nullptr) {
      result->Assign(*result_local);
      RegisterTemp(result);
    }
  }

  current_locals_ = saved_locals;
  current_local_names_ = saved_names;
  current_local_count_ = saved_count;
  while (!stack.IsEmpty()) ScriptFrame::Delete(static_cast<ScriptFrame*>(stack.Pop()));
  current_function_ = saved_function;
  if (profile) ProfileEnd(profile);
  if (!current_function_ && current_state_ != state_before) SetFlags(true, true, true);
  return result;
}

// ---- Call sentences ----

QEN_ScriptValue* QEN_ScriptContext::ExecuteCall(QEN_Array* frames, QEN_ScriptSentenceCall* call) {
  if (!call) return nullptr;
  QEN_ScriptContext* evaluator = running_context_ ? running_context_ : this;
  uint32_t count = call->GetArgumentCount();
  // The argument values of this execution; not owned (temporaries of the step).
  auto evaluate_arguments = [&](QEN_ScriptContext* by) -> bool {
    call->argument_values.items.Clear();
    for (uint32_t i = 0; i < count; ++i) {
      QEN_ScriptValue* value = by->ExecuteExpression(frames, call->arguments->GetExpression(i));
      if (!value) {
        ReportError(frames, SCRIPT_ERROR_NULL_ARGUMENT, call->name.CStr(), CountText(i).CStr(), false);
        return false;
      }
      call->argument_values.Push(value);
    }
    return true;
  };

  if (!(call->flags & SCRIPT_CALL_SCRIPT_FUNCTION)) {
    void* profile = script_ && script_->GetProfiling() ? ProfileBegin(call->target, call->name, true) : nullptr;
    QEN_ScriptValue* result = nullptr;
    if (!evaluate_arguments(this)) {
      result = NewTempInt(0);
    } else if (call->flags & SCRIPT_CALL_PLUGIN) {
      auto plugin = reinterpret_cast<ScriptPluginFunction>(call->target);
      auto* records = count ? new (std::nothrow) ScriptExternValue[count]() : nullptr;
      ScriptExternValue outcome{};
      if (plugin && (records || !count)) {
        for (uint32_t i = 0; i < count; ++i) ExportValue(*call->argument_values.GetValue(i), records[i]);
        plugin(records, static_cast<int32_t>(count), &outcome);
        for (uint32_t i = 0; i < count; ++i) FreeScriptExternValue(records[i]);
        result = ImportValue(outcome);
        RegisterTemp(result);
        FreeScriptExternValue(outcome);
      }
      delete[] records;
    } else if (!call->target) {
      ReportError(frames, SCRIPT_ERROR_FUNCTION_NOT_EXISTS, call->name.CStr(), CountText(count).CStr(), false);
    } else {
      auto native = reinterpret_cast<NativeCallback>(call->target);
      result = native(&call->argument_values.items, this);
      if (result) RegisterTemp(result);
    }
    if (profile) ProfileEnd(profile);
    return result;
  }

  auto* function = static_cast<QEN_ScriptObjectFunction*>(call->target);
  if (!function) {
    if (!class_) {
      ReportError(frames, SCRIPT_ERROR_TEXT, "Script Object is NULL", nullptr, false);
      return NewTempInt(0);
    }
    function = class_->FindFunction(call->name, static_cast<int32_t>(count));
    if (!function || !function->Admits(static_cast<int32_t>(count))) {
      if (call->kind != SCRIPT_SENTENCE_CALL) return nullptr;  // pseudo calls join here
      QEN_String name = class_->GetResourceName() + "::" + call->name;
      ReportError(frames, SCRIPT_ERROR_FUNCTION_NOT_EXISTS, name.CStr(), CountText(count).CStr(), false);
      return NewTempInt(0);
    }
  } else if (!(call->flags & SCRIPT_CALL_DIRECT) && function->table_entry && function->table_entry->value) {
    // A later override registered under the same entry is the one reached.
    function = static_cast<QEN_ScriptObjectFunction*>(function->table_entry->value);
  }
  if (!evaluate_arguments(evaluator)) return NewTempInt(0);
  QEN_ScriptValue* result = CallFunction(function, &call->argument_values, call->arguments, evaluator);
  if (result && result->GetType() == TYPE_LIST && result->GetList()) {
    QEN_ScriptList* items = EvaluateListItems(frames, *result->GetList());
    result = NewTempValue();
    if (result) result->SetListValuesPointer(items);
  }
  return result;
}

// ---- The frame loop ----

void QEN_ScriptContext::ExecuteFrames(QEN_Array* frames) {
  if (!frames || frames->IsEmpty()) return;
  QEN_Script* script = script_;
  QEN_ScriptContext* saved_current = script ? script->GetCurrentContext() : nullptr;
  if (script) script->SetCurrentContext(this);
  QEN_ScriptContext* saved_running = running_context_;
  running_context_ = this;
  ++run_depth_;
  SetFlags(false, false, false);
  while (!stop_) {
    ScriptFrame* frame = Top(frames);
    if (!frame) break;
    PushTemporaries();
    if (frame->locals) SetCurrentLocals(frame->locals, frame->local_names, frame->local_count);
    if (frame->block && static_cast<uint32_t>(frame->program_counter) < frame->block->GetCount()) {
      auto* sentence = static_cast<QEN_ScriptSentence*>(frame->block->Get(frame->program_counter));
      if (!(script && script->GetValueCounting()) || SentenceHook(frames, sentence)) {
        ++frame->program_counter;
        ExecuteSentence(frames, sentence);
      }
    } else if (!break_) {
      frame->program_counter = 0;
      if (frame->repeat_condition) {
        QEN_ScriptValue* truth = ExecuteExpression(frames, frame->repeat_condition->expression);
        bool holds = truth && truth->GetBool();
        if (holds == (frame->repeat_condition->negate != 0)) leave_ = 1;
      } else if (frame->repeat_count > 0) {
        --frame->repeat_count;
      } else {
        leave_ = 1;
      }
    } else {
      frame->program_counter = 0;
      leave_ = 1;
      if (frame->repeat_count || frame->repeat_condition) {
        frame->repeat_count = 0;
        frame->repeat_condition = nullptr;
        break_ = 0;
      }
    }
    if (leave_ && frames->GetCount() > 1 && Top(frames) == frame) {
      frames->Pop();
      ScriptFrame::Delete(frame);
      leave_ = 0;
    }
    PopTemporaries();
    if (leave_) break;
  }
  --run_depth_;
  running_context_ = saved_running;
  if (script) script->SetCurrentContext(saved_current);
}

void QEN_ScriptContext::ExecuteSentence(QEN_Array* frames, QEN_ScriptSentence* sentence) {
  if (!sentence) return;
  source_position_ = sentence->debug_info;
  switch (sentence->kind) {
    case SCRIPT_SENTENCE_RETURN: {
      auto* sentence_return = static_cast<QEN_ScriptSentenceReturn*>(sentence);
      QEN_ScriptObjectFunction* function = current_function_;
      if (function && function->return_type.type_code != TYPE_VOID) {
        QEN_ScriptObjectProperty* result_local =
            FindVariable(frames, QEN_String("__#hiddenvar#__") + function->name, true, true);
        if (sentence_return->expression) {
          QEN_ScriptValue* value = ExecuteExpression(frames, sentence_return->expression);
          if (!value)
            ReportError(frames, SCRIPT_ERROR_VOID_VALUE, nullptr, nullptr, false);
          else if (result_local)
            result_local->Assign(*value);
        } else if (result_local) {
          result_local->SetInt(0);
        }
      }
      PopFramesAbove(frames, 1);
      if (ScriptFrame* bottom = Top(frames)) bottom->program_counter = 0;
      leave_ = 1;
      break;
    }
    case SCRIPT_SENTENCE_CALL:
      ExecuteCall(frames, static_cast<QEN_ScriptSentenceCall*>(sentence));
      break;
    default:
      break;  // the remaining kinds arrive with sentence execution
  }
}

void QEN_ScriptContext::PopFramesAbove(QEN_Array* frames, uint32_t keep) {
  while (frames && frames->GetCount() > keep) ScriptFrame::Delete(static_cast<ScriptFrame*>(frames->Pop()));
}

void QEN_ScriptContext::ClearFrames() {
  PopFramesAbove(&frames_, 0);
  SetFlags(true, true, true);
  current_state_ = nullptr;
}
