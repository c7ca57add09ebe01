// QEN_ScriptContext::ExecuteSentence: one sentence on the frame stack being
// run. Sentences that own blocks push frames for the frame loop to run; jump
// sentences pop frames or move a program counter. Whenever evaluating part of
// a sentence stopped the context (an error, a state change), the sentence
// pushes nothing more: the frames it would push onto are gone.
#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_object_function.h"
#include "script/runtime/qen_script_object_property.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_compact_loop.h"
#include "script/runtime/script_frame.h"

namespace {

ScriptFrame* CurrentFrame(QEN_Array* frames) {
  if (!frames || frames->IsEmpty()) return nullptr;
  return static_cast<ScriptFrame*>(frames->Get(static_cast<int32_t>(frames->GetCount() - 1)));
}

// Truth by the value's own type: narrow integers compare after conversion to
// that type, floating values are true unless exactly zero (NaN is true).
bool TruthOf(const QEN_ScriptValue& value) {
  switch (value.GetType()) {
    case TYPE_BOOL: return value.GetBool();
    case TYPE_UBYTE: return value.GetUByte() != 0;
    case TYPE_BYTE: return value.GetByte() != 0;
    case TYPE_USHORT: return value.GetUShort() != 0;
    case TYPE_SHORT: return value.GetShort() != 0;
    case TYPE_UINT: return value.GetUInt() != 0;
    case TYPE_ULONG: return value.GetULong() != 0;
    case TYPE_LONG: return value.GetLong() != 0;
    case TYPE_FLOAT: return !(value.GetFloat() == 0.0f);
    case TYPE_DOUBLE: return !(value.GetDouble() == 0.0);
    default: return value.GetInt() != 0;
  }
}

}  // namespace

bool QEN_ScriptContext::ExecuteCondition(QEN_Array* frames, ScriptCondition* condition) {
  if (!condition) return false;
  int plain;
  QEN_ScriptValue* value = EvaluateForTruth(frames, condition->expression, &plain);
  if (plain >= 0) return condition->negate ? plain == 0 : plain != 0;
  return ConditionOutcome(frames, condition, value);
}

bool QEN_ScriptContext::ConditionOutcome(QEN_Array* frames, const ScriptCondition* condition,
                                         const QEN_ScriptValue* value) {
  if (!value) {
    ReportError(frames, SCRIPT_ERROR_TEXT,
                "ExecuteCondition -> Execute Expression -> Value is null! You are not returning a value in a function",
                nullptr, false);
    return false;
  }
  bool truth = TruthOf(*value);
  return condition->negate ? !truth : truth;
}

void QEN_ScriptContext::PushBlockFrame(QEN_Array* frames, QEN_Array* block, int32_t repeat_count,
                                       ScriptCondition* condition) {
  ScriptFrame* frame = ScriptFrame::New();
  if (!frame) return;
  frame->block = block;
  frame->repeat_count = repeat_count;
  frame->repeat_condition = condition;
  if (frames->Push(frame) < 0) ScriptFrame::Delete(frame);
}

void QEN_ScriptContext::ExecuteSentence(QEN_Array* frames, QEN_ScriptSentence* sentence) {
  if (!sentence || !frames) return;
  source_position_ = sentence->debug_info;
  int32_t kind = sentence->kind;
  if (IsAssignationKind(kind)) {
    ExecuteAssignation(frames, SentenceAs<QEN_ScriptSentenceAssignation>(sentence));
    return;
  }
  if (IsCallKind(kind)) {
    if (auto* call = SentenceAs<QEN_ScriptSentenceCall>(sentence)) ExecuteCall(frames, call);
    return;
  }
  switch (kind) {
    case SCRIPT_SENTENCE_REPEAT:
    case SCRIPT_SENTENCE_DOWHILE:
      ExecuteRepeat(frames, sentence);
      break;
    case SCRIPT_SENTENCE_BLOCK:
      if (auto* block = SentenceAs<QEN_ScriptSentenceBlock>(sentence)) PushBlockFrame(frames, &block->body, 0, nullptr);
      break;
    case SCRIPT_SENTENCE_FOR:
      ExecuteFor(frames, sentence);
      break;
    case SCRIPT_SENTENCE_IFELSE:
      ExecuteIfElse(frames, sentence);
      break;
    case SCRIPT_SENTENCE_SWITCH:
      ExecuteSwitch(frames, sentence);
      break;
    case SCRIPT_SENTENCE_SELECT:
      ExecuteSelect(frames, sentence);
      break;
    case SCRIPT_SENTENCE_BREAK:
      ExecuteBreak(frames);
      break;
    case SCRIPT_SENTENCE_CONTINUE:
      ExecuteContinue(frames);
      break;
    case SCRIPT_SENTENCE_EXIT:
      PopFramesAbove(frames, 0);
      ClearFrames();
      break;
    case SCRIPT_SENTENCE_RETURN:
      ExecuteReturn(frames, sentence);
      break;
    case SCRIPT_SENTENCE_CALLSTATE:
      ExecuteCallState(frames, sentence);
      break;
    case SCRIPT_SENTENCE_BREAKSTATE:
      PopFramesAbove(frames, 1);
      current_state_ = nullptr;
      leave_ = 1;
      stop_ = 1;
      break;
    case SCRIPT_SENTENCE_CAST:
      if (auto* cast = SentenceAs<QEN_ScriptSentenceCast>(sentence)) ExecuteExpression(frames, cast->expression);
      break;
    default:
      break;  // nop, the ternary, native text and unknown kinds do nothing
  }
}

void QEN_ScriptContext::ExecuteRepeat(QEN_Array* frames, QEN_ScriptSentence* sentence) {
  auto* repeat = SentenceAs<QEN_ScriptSentenceRepeat>(sentence);
  if (!repeat) return;
  if (compact_form_ && RunCompactLoop(this, frames, sentence)) return;
  if (sentence->kind == SCRIPT_SENTENCE_DOWHILE) {
    PushBlockFrame(frames, &repeat->body, 0, repeat->condition);
    if (ScriptFrame* frame = CurrentFrame(frames)) frame->loop = 1;
    return;
  }
  if (repeat->condition && !ExecuteCondition(frames, repeat->condition)) return;
  int32_t extra = 0;
  if (repeat->count) {
    // A count that gives no value runs the body once, as any count of 1 or less.
    QEN_ScriptValue* count = ExecuteExpression(frames, repeat->count);
    int32_t n = count ? count->GetInt() : 1;
    extra = n > 1 ? n - 1 : 0;
  }
  if (stop_) return;
  PushBlockFrame(frames, &repeat->body, extra, repeat->condition);
  if (ScriptFrame* frame = CurrentFrame(frames)) frame->loop = 1;
}

void QEN_ScriptContext::ExecuteFor(QEN_Array* frames, QEN_ScriptSentence* sentence) {
  auto* loop = SentenceAs<QEN_ScriptSentenceFor>(sentence);
  if (!loop) return;
  if (loop->initial) {
    ExecuteSentence(frames, loop->initial);
    source_position_ = sentence->debug_info;
  }
  if (stop_) return;
  if (compact_form_ && RunCompactLoop(this, frames, sentence)) return;
  if (loop->condition && !ExecuteCondition(frames, loop->condition)) return;
  if (stop_) return;
  PushBlockFrame(frames, &loop->body, 0, loop->condition);
  if (ScriptFrame* frame = CurrentFrame(frames)) frame->loop = 1;
}

void QEN_ScriptContext::ExecuteIfElse(QEN_Array* frames, QEN_ScriptSentence* sentence) {
  auto* choice = SentenceAs<QEN_ScriptSentenceIfElse>(sentence);
  if (!choice) return;
  QEN_Array* body = &choice->else_body;
  for (uint32_t i = 0; i < choice->branches.GetCount(); ++i) {
    auto* branch = static_cast<ScriptIfBranch*>(choice->branches.Get(static_cast<int32_t>(i)));
    if (!branch) continue;
    bool holds = ExecuteCondition(frames, branch->condition);
    if (stop_) return;
    if (holds) {
      body = &branch->body;
      break;
    }
  }
  if (!body->IsEmpty()) PushBlockFrame(frames, body, 0, nullptr);
}

void QEN_ScriptContext::ExecuteSwitch(QEN_Array* frames, QEN_ScriptSentence* sentence) {
  auto* choice = SentenceAs<QEN_ScriptSentenceSwitch>(sentence);
  if (!choice) return;
  int32_t match = -1;
  for (uint32_t i = 0; i < choice->case_values.GetCount() && match < 0; ++i) {
    auto* test = static_cast<QEN_ScriptExpression*>(choice->case_values.Get(static_cast<int32_t>(i)));
    if (!test) continue;
    // The case node compares its empty left side with the selector.
    test->SetLeft(choice->selector);
    QEN_ScriptValue* outcome = ExecuteExpression(frames, test);
    test->SetLeft(nullptr);
    if (stop_) return;
    if (outcome && outcome->GetInt() != 0) match = static_cast<int32_t>(i);
  }
  PushBlockFrame(frames, nullptr, -1, nullptr);
  if (ScriptFrame* sentinel = CurrentFrame(frames)) sentinel->loop = 1;
  PushBlockFrame(frames, &choice->default_body, 0, nullptr);
  if (match < 0) return;
  for (int32_t j = static_cast<int32_t>(choice->case_bodies.GetCount()) - 1; j >= match; --j)
    PushBlockFrame(frames, static_cast<QEN_Array*>(choice->case_bodies.Get(j)), 0, nullptr);
}

void QEN_ScriptContext::ExecuteSelect(QEN_Array* frames, QEN_ScriptSentence* sentence) {
  auto* choice = SentenceAs<QEN_ScriptSentenceSwitch>(sentence);
  if (!choice) return;
  QEN_ScriptValue* selector = ExecuteExpression(frames, choice->selector);
  if (stop_) return;
  PushBlockFrame(frames, nullptr, -1, nullptr);
  if (ScriptFrame* sentinel = CurrentFrame(frames)) sentinel->loop = 1;
  // A selector without a value takes the default body.
  QEN_Array* chosen = &choice->default_body;
  uint32_t count = choice->case_bodies.GetCount();
  for (uint32_t i = selector ? static_cast<uint32_t>(selector->GetInt()) : count; i < count; ++i) {
    auto* body = static_cast<QEN_Array*>(choice->case_bodies.Get(static_cast<int32_t>(i)));
    if (!body) break;
    if (!body->IsEmpty()) {
      chosen = body;
      break;
    }
  }
  PushBlockFrame(frames, chosen, 0, nullptr);
}

void QEN_ScriptContext::ExecuteBreak(QEN_Array* frames) {
  while (frames->GetCount() > 1) {
    auto* frame = static_cast<ScriptFrame*>(frames->Pop());
    bool loop = frame->IsLoop();
    ScriptFrame::Delete(frame);
    if (loop) return;
  }
}

void QEN_ScriptContext::ExecuteContinue(QEN_Array* frames) {
  while (frames->GetCount() > 1) {
    ScriptFrame* frame = CurrentFrame(frames);
    if (frame->IsLoop() && frame->block) {
      // The last sentence is the step of a for, or the nop closing other loops.
      uint32_t count = frame->block->GetCount();
      frame->program_counter = count ? static_cast<int32_t>(count - 1) : 0;
      return;
    }
    ScriptFrame::Delete(static_cast<ScriptFrame*>(frames->Pop()));
  }
}

void QEN_ScriptContext::ExecuteReturn(QEN_Array* frames, QEN_ScriptSentence* sentence) {
  auto* sentence_return = SentenceAs<QEN_ScriptSentenceReturn>(sentence);
  QEN_ScriptObjectFunction* function = current_function_;
  if (function && function->return_type.type_code != TYPE_VOID) {
    // The index the function recorded; the name only for functions built without it.
    QEN_ScriptObjectProperty* result_local = nullptr;
    const ScriptRunning* run = run_;
    if (function->result_local >= 0 && run->locals && static_cast<uint32_t>(function->result_local) < run->local_count)
      result_local = &run->locals[function->result_local];
    else
      result_local = FindVariable(frames, QEN_String("__#hiddenvar#__") + function->name, true, true);
    if (sentence_return && sentence_return->expression) {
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
  if (ScriptFrame* bottom = CurrentFrame(frames)) bottom->program_counter = 0;
  leave_ = 1;
}

void QEN_ScriptContext::ExecuteCallState(QEN_Array* frames, QEN_ScriptSentence* sentence) {
  auto* call = SentenceAs<QEN_ScriptSentenceCallState>(sentence);
  // A state calling itself would run its own frames again without end.
  if (!call || !call->state || call->state == current_state_) return;
  QEN_ScriptObjectState* saved_state = current_state_;
  ScriptFrame* top = CurrentFrame(frames);
  int32_t counter = top ? top->program_counter : 0;
  uint8_t saved_break = break_, saved_leave = leave_, saved_stop = stop_;
  if (!SetState(frames, call->state)) return;
  ExecuteFrames(frames);
  if (current_state_ != call->state) return;  // the called state changed the state
  if (!frames_ || frames_->IsEmpty()) {
    // A runtime error unwound the state: the calling state stays current
    // without frames, and nothing runs until the state changes.
    current_state_ = saved_state;
    return;
  }
  SetState(frames, saved_state);
  if (ScriptFrame* restored = CurrentFrame(frames)) restored->program_counter = counter;
  break_ = saved_break;
  leave_ = saved_leave;
  stop_ = saved_stop;
}
