// QEN_ScriptContext: the call machinery and the frame loop. Script functions
// run on frame stacks of their own (from the script's pool) through the same
// frame loop as states; natives and plug-in functions take the evaluated
// argument values; the pseudo calls join in script_context_pseudo_calls.cpp.
#include <new>

#include "foundation/core/log.h"
#include "script/runtime/native_library.h"
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_compact_loop.h"
#include "script/runtime/script_frame.h"
#include "script/runtime/script_host.h"

namespace {

ScriptFrame* Top(QEN_Array* frames) {
  if (!frames || frames->IsEmpty()) return nullptr;
  return static_cast<ScriptFrame*>(frames->Get(static_cast<int32_t>(frames->GetCount() - 1)));
}

QEN_String CountText(uint32_t n) { return QEN_String(static_cast<unsigned int>(n)); }

// The result local of a function: the recorded index, else the local named
// "__#hiddenvar#__" and the function's name (functions built without the index).
QEN_ScriptObjectProperty* ResultLocal(QEN_ScriptContext* context, QEN_ScriptObjectFunction* function,
                                      ScriptFrame* frame) {
  if (function->result_local >= 0 && static_cast<uint32_t>(function->result_local) < frame->local_count)
    return &frame->locals[function->result_local];
  auto* declaration = static_cast<QEN_ScriptObjectProperty*>(
      function->locals.Find(QEN_String("__#hiddenvar#__") + function->name));
  if (declaration) return context->GetPropertySlot(declaration->GetPropertyIndex(), frame->locals, frame->local_count);
  return nullptr;
}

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
    ReportError(GetFrames(), SCRIPT_ERROR_TEXT, text.CStr(), nullptr, true);
    return nullptr;
  }
  return CallFunction(function, arguments, argument_expressions, caller);
}

// ---- Calling a script function ----

void QEN_ScriptContext::BindArguments(QEN_Array* stack, ScriptFrame* frame, QEN_ScriptObjectFunction* function,
                                      QEN_ScriptList* arguments) {
  uint32_t argument_count = arguments->GetCount();
  uint32_t parameters = function->GetArgumentCount();
  uint32_t n = frame->local_count;
  if (!parameters) {
    if (function->max_args != SCRIPT_ANY_ARGUMENTS && argument_count > function->max_args) {
      ReportError(stack, SCRIPT_ERROR_PARAM_NUMBER, function->name.CStr(), "Not defined as (...)", false);
      return;
    }
    for (uint32_t i = 0; i < argument_count && n >= argument_count; ++i) {
      if (QEN_ScriptValue* argument = arguments->GetValue(i)) frame->locals[n - argument_count + i].Assign(*argument);
    }
    return;
  }
  for (uint32_t i = 0; i < argument_count && i < parameters && i < n; ++i) {
    if (QEN_ScriptValue* argument = arguments->GetValue(i)) frame->locals[i].Assign(*argument);
  }
  // A parameter not passed starts as a fresh slot does: empty, or its
  // default. The shared locals stack still holds what an earlier call left
  // there, and whether that call wrote its slots depends on how it ran.
  for (uint32_t i = argument_count; i < parameters && i < n; ++i) {
    ScriptArgument* parameter = function->GetArgument(i);
    QEN_ScriptValue* initial =
        parameter && parameter->default_value ? ExecuteValue(stack, parameter->default_value, nullptr, false) : nullptr;
    if (initial)
      frame->locals[i].Assign(*initial);
    else
      frame->locals[i].Clear();
  }
  for (uint32_t i = parameters; i < argument_count; ++i) {
    if (n < argument_count || n - argument_count + i >= n) {
      QEN_String needed;
      needed.Format("needed %d instead of %d", static_cast<int>(argument_count), static_cast<int>(n));
      ReportError(stack, SCRIPT_ERROR_PARAM_NUMBER, function->name.CStr(), needed.CStr(), false);
      return;
    }
    if (QEN_ScriptValue* argument = arguments->GetValue(i)) frame->locals[n - argument_count + i].Assign(*argument);
  }
}

// By-reference parameters: a caller's variable passed by name takes the
// parameter's final value. Only plain references can be written back.
void QEN_ScriptContext::CopyCallArgumentsBack(QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments,
                                              QEN_ScriptList* expressions, QEN_ScriptObjectProperty* locals,
                                              uint32_t local_count, QEN_ScriptContext* caller) {
  uint32_t count = arguments->GetCount();
  if (expressions->GetCount() < count) count = expressions->GetCount();
  QEN_ScriptContext* resolver = caller ? caller : this;
  for (uint32_t i = 0; i < count && i < function->GetArgumentCount() && i < local_count; ++i) {
    ScriptArgument* parameter = function->GetArgument(i);
    if (!parameter || !parameter->by_reference) continue;
    QEN_ScriptExpression* expression = expressions->GetExpression(i);
    if (!expression || !expression->IsLeaf()) continue;
    QEN_ScriptValue* leaf = expression->Value();
    uint8_t ref = leaf ? leaf->GetRefKind() : SCRIPT_REF_NONE;
    if (ref != SCRIPT_REF_PROPERTY && ref != SCRIPT_REF_GLOBAL) continue;
    QEN_ScriptValue* variable = nullptr;
    const QEN_Array& records = leaf->GetAddresses();
    auto* first = records.IsEmpty() ? nullptr : static_cast<QEN_ScriptAddress*>(records.Get(0));
    if (ref == SCRIPT_REF_GLOBAL) {
      variable = first && first->property ? first->property : leaf->GetReferencedProperty();
    } else if (first && records.GetCount() == 1) {
      if (first->property && !first->property->IsConstant() && !(first->property->GetFlags() & SCRIPT_FLAG_GLOBAL))
        variable = resolver->GetPropertySlot(first->property->GetPropertyIndex());
      else
        variable = resolver->FindVariable(resolver->GetFrames(), first->name, true, true);
    } else if (first) {
      ScriptResolved resolved;
      if (resolver->ResolveAccessChain(resolver->GetFrames(), records, &resolved, true, true)) variable = resolved.slot;
    }
    if (!variable) {
      QEN_String text = QEN_String("Arg <") + parameter->name + "> by reference not found";
      ReportError(GetFrames(), SCRIPT_ERROR_TEXT, text.CStr(), nullptr, true);
      continue;
    }
    variable->Assign(locals[i]);
  }
}

QEN_ScriptValue* QEN_ScriptContext::CallFunction(QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments,
                                                 QEN_ScriptList* argument_expressions, QEN_ScriptContext* caller) {
  return RunFunction(function, arguments, argument_expressions, caller, this);
}

QEN_ScriptValue* QEN_ScriptContext::RunFunction(QEN_ScriptObjectFunction* function, QEN_ScriptList* arguments,
                                                QEN_ScriptList* argument_expressions, QEN_ScriptContext* caller,
                                                QEN_ScriptContext* step_owner) {
  if (!function || function->sentences.IsEmpty()) return nullptr;
  void* profile = script_ && script_->GetProfiling() ? ProfileBegin(function, function->name, true) : nullptr;
  uint8_t access = function->flags & SCRIPT_FUNCTION_ACCESS_MASK;
  bool allowed = access == SCRIPT_SAFETYPE_PUBLIC || access == SCRIPT_SAFETYPE_HIDDEN ||
                 (access == SCRIPT_SAFETYPE_PRIVATE ? function->owner_class == class_ && caller == this
                                                    : caller == this);
  // A runaway recursion ends here instead of exhausting the native stack.
  int32_t depth = script_ ? script_->GetCallDepth() : function->recursion_depth;
  if (allowed && depth >= QEN_Script::kMaxCallDepth) {
    ReportError(GetFrames(), SCRIPT_ERROR_STACK_OVERBOUND, nullptr, nullptr, false);
    allowed = false;
  } else if (!allowed) {
    ReportError(GetFrames(),
                access == SCRIPT_SAFETYPE_PRIVATE ? SCRIPT_ERROR_PRIVATE_FUNCTION : SCRIPT_ERROR_PROTECTED_FUNCTION,
                function->name.CStr(), nullptr, true);
  }
  if (allowed && compact_form_ && arguments) {
    QEN_ScriptValue* result = nullptr;
    if (RunCompactFunction(this, function, arguments, step_owner, &result)) return result;
  }
  QEN_Array* stack = nullptr;
  if (allowed) stack = script_ ? script_->AcquireCallStack() : new (std::nothrow) QEN_Array(0, 8);
  ScriptRunning* run = stack ? MakeRunning() : nullptr;
  if (!run) {
    if (stack) {
      if (script_)
        script_->ReleaseCallStack(stack);
      else
        delete stack;
    }
    if (profile) ProfileEnd(profile);
    return nullptr;
  }
  ++run->holds;

  QEN_ScriptObjectFunction* saved_function = current_function_;
  QEN_ScriptObjectProperty* saved_locals = run->locals;
  QEN_HashTable* saved_names = run->local_names;
  uint32_t saved_count = run->local_count;
  QEN_ScriptObjectState* state_before = current_state_;
  // The caller's sentence goes on after the call: its later warnings name it.
  ScriptDebugInfo* saved_position = source_position_;
  current_function_ = function;
  bool debug = script_ && script_->GetValueCounting();
  if (debug) script_->PushFrameStack(stack, this, saved_position);

  uint32_t argument_count = arguments ? arguments->GetCount() : 0;
  uint32_t parameters = function->GetArgumentCount();
  uint32_t local_count = function->ordered_locals.GetCount();
  if (function->max_args == SCRIPT_ANY_ARGUMENTS && arguments && argument_count > parameters)
    local_count += argument_count - parameters;

  ScriptFrame* frame = ScriptFrame::New();
  if (frame) {
    frame->block = &function->sentences;
    frame->local_names = &function->locals;
    frame->AllocateLocals(true, this, local_count);
    if (stack->Push(frame) < 0) {
      ScriptFrame::Delete(frame);
      frame = nullptr;
    }
  }
  QEN_ScriptValue* result = nullptr;
  if (frame) {
    run->SetLocals(frame->locals, &function->locals, frame->local_count);
    // Flags left by a frame loop that has ended (an update that changed
    // state, failed or exited) say nothing about this call. A stop raised by
    // the loop running now, or by the binding below, keeps the body out.
    if (run->depth == 0) SetFlags(false, false, false);
    if (arguments) {
      // Every parameter given, no more: each takes its argument.
      uint32_t given = arguments->GetCount();
      if (given == parameters && given <= frame->local_count) {
        QEN_ScriptValue** items = reinterpret_cast<QEN_ScriptValue**>(arguments->Items().GetItems());
        for (uint32_t i = 0; i < given; ++i)
          if (items[i]) frame->locals[i].Assign(*items[i]);
      } else {
        BindArguments(stack, frame, function, arguments);
      }
    }
    if (++function->recursion_depth == QEN_ScriptObjectFunction::kRecursionWarningDepth)
      ReportError(stack, SCRIPT_ERROR_RECURSION, function->name.CStr(), nullptr, true);
    if (!stop_) ExecuteFrames(stack);
    leave_ = stop_;
    --function->recursion_depth;
    // exit empties the call's stack, its frame and locals with it.
    if (stack->IsEmpty() || stack->Get(0) != frame) frame = nullptr;

    if (frame && function->return_type.type_code != TYPE_VOID) {
      QEN_ScriptObjectProperty* result_local = ResultLocal(this, function, frame);
      if (result_local && (result = NewValue()) != nullptr) {
        result->Assign(*result_local);
        RegisterCallResult(result, step_owner);
      }
    }
  }

  run->SetLocals(saved_locals, saved_names, saved_count);
  if (frame && frame->locals && arguments && argument_expressions && function->by_reference_count > 0)
    CopyCallArgumentsBack(function, arguments, argument_expressions, frame->locals, frame->local_count, caller);
  if (debug) script_->PopFrameStack();
  // Emptied here, a pooled stack goes back without a call.
  while (!stack->IsEmpty()) ScriptFrame::Delete(static_cast<ScriptFrame*>(stack->Pop()));
  if (script_)
    script_->ReleaseCallStack(stack);
  else
    delete stack;
  current_function_ = saved_function;
  source_position_ = saved_position;
  if (profile) ProfileEnd(profile);
  if (!current_function_ && current_state_ != state_before) SetFlags(true, true, true);
  ReleaseDroppedFrames();
  if (!--run->holds) ReleaseRunningIfIdle();
  return result;
}

void QEN_ScriptContext::RegisterCallResult(QEN_ScriptValue* result, QEN_ScriptContext* step_owner) {
  // A call from another object's sentence is read within that sentence: its
  // step frees the result, instead of the release list holding one value per
  // call until the next flush.
  bool borrowed = !run_->temps.HasMarks() && step_owner && step_owner->run_->temps.HasMarks();
  (borrowed ? step_owner : this)->RegisterTemp(result);
}

// ---- Call sentences ----

bool QEN_ScriptContext::EvaluateCallArguments(QEN_Array* frames, QEN_ScriptSentenceCall* call,
                                              QEN_ScriptContext* by) {
  call->argument_values.Forget();
  const uint8_t stopped_before = by->stop_;
  for (uint32_t i = 0; i < call->GetArgumentCount(); ++i) {
    QEN_ScriptValue* value = by->ExecuteExpression(frames, call->arguments->GetExpression(i));
    if (!value) {
      ReportError(frames, SCRIPT_ERROR_NULL_ARGUMENT, call->name.CStr(), CountText(i).CStr(), false);
      return false;
    }
    // An error in an argument freed the run's frames, and with them the
    // locals earlier arguments may be: the call is not made.
    if (by->stop_ && !stopped_before) {
      call->argument_values.Forget();
      return false;
    }
    call->argument_values.Push(value);
  }
  return true;
}

QEN_ScriptValue* QEN_ScriptContext::CallNativeTarget(QEN_Array* frames, QEN_ScriptSentenceCall* call) {
  void* profile = script_ && script_->GetProfiling() ? ProfileBegin(call->target, call->name, true) : nullptr;
  uint32_t count = call->GetArgumentCount();
  QEN_ScriptValue* result = nullptr;
  if (!EvaluateCallArguments(frames, call, this)) {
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
      if (result) RegisterTemp(result);
      FreeScriptExternValue(outcome);
    }
    delete[] records;
  } else if (!call->target) {
    ReportError(frames, SCRIPT_ERROR_FUNCTION_NOT_EXISTS, call->name.CStr(), CountText(count).CStr(), false);
  } else {
    auto native = reinterpret_cast<NativeCallback>(call->target);
    result = native(&call->argument_values.Items(), this);
    if (result) RegisterTemp(result);
  }
  if (profile) ProfileEnd(profile);
  return result;
}

// A script function another object published as a global native.
QEN_ScriptValue* QEN_ScriptContext::CallExportedFunction(QEN_Array* frames, QEN_ScriptSentenceCall* call) {
  if (!EvaluateCallArguments(frames, call, running_context_ ? running_context_ : this)) return NewTempInt(0);
  auto* record = static_cast<NativeFunction*>(call->target);
  QEN_ScriptContext* owner = record ? record->owner_context : nullptr;
  if (!owner || !record->function) return nullptr;
  return owner->CallFunction(record->function, &call->argument_values, nullptr, nullptr);
}

// The script function an unlinked call reaches: a lookup by name cached with
// the class serial. Pseudo calls resolve to null. Sets *failed after reporting.
QEN_ScriptObjectFunction* QEN_ScriptContext::ResolveCallTarget(QEN_Array* frames, QEN_ScriptSentenceCall* call,
                                                               bool* failed) {
  QEN_ScriptObjectFunction* function = nullptr;
  if (!class_) {
    ReportError(frames, SCRIPT_ERROR_TEXT, "Script Object is NULL", nullptr, false);
    *failed = true;
    return nullptr;
  }
  auto count = static_cast<int32_t>(call->GetArgumentCount());
  if (call->kind == SCRIPT_SENTENCE_CALL_CALL) {
    // _call keeps the cache for the function it names.
    function = class_->FindFunction(call->name, count);
    return function && function->Admits(count) ? function : nullptr;
  }
  auto* cached = static_cast<QEN_ScriptObjectFunction*>(call->cached_function);
  if (call->cached_class == class_->GetSerial() && !(cached && cached->removed)) return cached;
  function = class_->FindFunction(call->name, count);
  if ((!function && call->kind == SCRIPT_SENTENCE_CALL) || (function && !function->Admits(count))) {
    QEN_String name = class_->GetResourceName() + "::" + call->name;
    ReportError(frames, SCRIPT_ERROR_FUNCTION_NOT_EXISTS, name.CStr(), CountText(count).CStr(), false);
    *failed = true;
    return nullptr;
  }
  call->cached_class = class_->GetSerial();
  call->cached_function = function;
  return function;
}

QEN_ScriptValue* QEN_ScriptContext::ExecuteCall(QEN_Array* frames, QEN_ScriptSentenceCall* call) {
  // A sentence that met an error calls nothing more on its way out.
  if (!call || IsUnwindingError()) return nullptr;
  if (call->call_mode == 2 || call->call_mode == 3) {
    // A cached first result, or the value a native name is an alias of.
    const QEN_ScriptValue* source = call->call_mode == 2 ? call->result : static_cast<QEN_ScriptValue*>(call->target);
    QEN_ScriptValue* copy = NewTempValue();
    if (copy && source) copy->Assign(*source);
    return copy;
  }
  if (call->call_mode == 4) return CallExportedFunction(frames, call);

  QEN_ScriptValue* result = nullptr;
  if (!(call->flags & SCRIPT_CALL_SCRIPT_FUNCTION)) {
    result = CallNativeTarget(frames, call);
  } else {
    bool failed = false;
    // A linked function, or the override now registered under its entry.
    auto* function = static_cast<QEN_ScriptObjectFunction*>(call->target);
    if (!function || function->removed) {
      function = ResolveCallTarget(frames, call, &failed);
      if (failed) return NewTempInt(0);
    } else if (!(call->flags & SCRIPT_CALL_DIRECT) && function->table_entry && function->table_entry->value) {
      function = static_cast<QEN_ScriptObjectFunction*>(function->table_entry->value);
    }
    QEN_ScriptContext* evaluator = running_context_ ? running_context_ : this;
    if (function) {
      if (!EvaluateCallArguments(frames, call, evaluator)) return NewTempInt(0);
      result = RunFunction(function, &call->argument_values, call->arguments, evaluator, evaluator);
    } else if (call->kind != SCRIPT_SENTENCE_CALL) {
      void* profile = script_ && script_->GetProfiling() ? ProfileBegin(call, call->name, true) : nullptr;
      result = ExecutePseudoCall(frames, call);
      if (profile) ProfileEnd(profile);
    }
    if (result && result->GetType() == TYPE_LIST && result->GetList()) {
      QEN_ScriptList* items = EvaluateListItems(frames, *result->GetList());
      result = NewTempValue();
      if (result) result->SetListValuesPointer(items);
      else delete items;
    }
  }
  if (call->call_mode == 1 && result) {
    // Pure natives with constant arguments: later executions copy this result.
    QEN_ScriptValue* cached = NewScriptValueFor(nullptr);
    if (cached) {
      cached->Assign(*result);
      ReleaseScriptValue(call->result);
      call->result = cached;
      call->call_mode = 2;
    }
  }
  return result;
}

// ---- The frame loop ----

bool QEN_ScriptContext::RunIdleFrame() {
  // Few contexts ever wait: the count lives in the extras.
  Extras* extras = MakeExtras();
  if (extras) ++extras->idle_depth;
  const bool quit = RunScriptIdleFrame();
  if (extras) --extras->idle_depth;
  return quit;
}

void QEN_ScriptContext::ExecuteFrames(QEN_Array* frames) {
  if (!frames || frames->IsEmpty()) return;
  ScriptRunning* run = MakeRunning();
  if (!run) return;
  ++run->holds;
  QEN_Script* script = script_;
  QEN_ScriptContext* saved_current = script ? script->GetCurrentContext() : nullptr;
  if (script) script->SetCurrentContext(this);
  QEN_ScriptContext* saved_running = running_context_;
  running_context_ = this;
  ++run->depth;
  SetFlags(false, false, false);
  while (!stop_) {
    ScriptFrame* frame = Top(frames);
    if (!frame) break;
    OpenStep(run);
    if (frame->locals) run->SetLocals(frame->locals, frame->local_names, frame->local_count);
    bool quit = false;
    if (frame->block && static_cast<uint32_t>(frame->program_counter) < frame->block->GetCount()) {
      auto* sentence = static_cast<QEN_ScriptSentence*>(frame->block->Get(frame->program_counter));
      if (!(script && script->GetSentenceHooks()) || SentenceHook(frames, sentence)) {
        ++frame->program_counter;
        ExecuteSentence(frames, sentence);
      }
    } else if (!break_) {
      frame->program_counter = 0;
      if (frame->repeat_condition) {
        if (!ExecuteCondition(frames, frame->repeat_condition)) leave_ = 1;
      } else if (frame->repeat_count > 0) {
        --frame->repeat_count;
      } else {
        leave_ = 1;
      }
      if (!leave_ && !stop_ && background_) {
        // A looping block lets the engine run one frame each time it restarts.
        quit = RunIdleFrame();
      }
    } else {
      frame->program_counter = 0;
      leave_ = 1;
      if (frame->IsLoop()) {
        frame->repeat_count = 0;
        frame->repeat_condition = nullptr;
        frame->loop = 0;
        break_ = 0;
      }
    }
    if (quit) {
      CloseStep(run);
      break;
    }
    if (leave_ && frames->GetCount() > 1 && Top(frames) == frame) {
      frames->Pop();
      ScriptFrame::Delete(frame);
      leave_ = 0;
    }
    CloseStep(run);
    if (leave_) break;
  }
  --run->depth;
  running_context_ = saved_running;
  if (script) script->SetCurrentContext(saved_current);
  ReleaseDroppedFrames();
  if (!--run->holds) ReleaseRunningIfIdle();
}
