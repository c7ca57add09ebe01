// QEN_ScriptContext: states and the run loop. One update runs the current
// state's block from its first sentence to its end; a state change frees the
// state frames and takes effect at the next update. Code compiled at run time
// (_run, _eval, added code) goes through the compiler the script attached.
#include <new>
#include <vector>

#include "script/runtime/qen_script.h"
#include "script/runtime/qen_script_context.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_object_body.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "script/runtime/script_frame.h"

void QEN_ScriptContext::Run() {
  if (!current_state_) return;
  void* profile = nullptr;
  if (script_ && script_->GetProfiling()) {
    QEN_String name = (class_ ? class_->GetResourceName() : QEN_String()) + "::" + current_state_->GetName();
    profile = ProfileBegin(current_state_, name, true);
  }
  // Listed with the calls in progress, so that an error's stack trace starts
  // at the state's sentence.
  const bool listed = script_ && script_->GetValueCounting();
  QEN_Array* frames = GetFrames();
  if (listed) script_->PushFrameStack(frames, this, source_position_);
  ExecuteFrames(frames);
  if (listed) script_->PopFrameStack();
  if (profile) ProfileEnd(profile);
}

namespace {

bool g_in_update_pass = false;
// The contexts whose state ran in the pass now on: their marks are cleared
// when it ends, so a context needs one bit rather than a pass number.
std::vector<QEN_ScriptContext*>& PassRuns() {
  static std::vector<QEN_ScriptContext*> runs;
  return runs;
}

}  // namespace

QEN_ScriptContext::UpdatePass::UpdatePass() { g_in_update_pass = true; }

QEN_ScriptContext::UpdatePass::~UpdatePass() {
  for (QEN_ScriptContext* context : PassRuns()) context->ran_this_pass_ = 0;
  PassRuns().clear();
  g_in_update_pass = false;
}

void QEN_ScriptContext::ForgetPassRun() {
  if (!ran_this_pass_) return;
  ran_this_pass_ = 0;
  // The latest runs are the likeliest to end within the pass.
  std::vector<QEN_ScriptContext*>& runs = PassRuns();
  for (size_t i = runs.size(); i-- > 0;) {
    if (runs[i] == this) {
      runs[i] = runs.back();
      runs.pop_back();
      return;
    }
  }
}

bool QEN_ScriptContext::RunOncePerPass() {
  if (run_->depth > 0) return false;
  if (g_in_update_pass) {
    if (ran_this_pass_) return false;
    // Without room on the list the run cannot be noted: the state runs anyway.
    try {
      PassRuns().push_back(this);
      ran_this_pass_ = 1;
    } catch (const std::bad_alloc&) {
    }
  }
  Run();
  return true;
}

bool QEN_ScriptContext::SetState(QEN_Array*, QEN_ScriptObjectState* state) {
  if (!class_ || !state) return false;
  if (state == current_state_) return true;  // the running state is not restarted
  // Inside a function the outermost call ends the update when it returns.
  if (!current_function_) SetFlags(true, true, true);
  PopFramesAbove(frames_, 0);
  current_state_ = state;
  ScriptFrame* frame = ScriptFrame::New();
  if (!frame) return true;
  frame->block = &state->sentences;
  frame->local_names = &state->locals;
  frame->AllocateLocals(false, this, state->ordered_locals.GetCount());
  QEN_Array* frames = GetFrames();
  if (!frames || frames->Push(frame) < 0) ScriptFrame::Delete(frame);
  return true;
}

bool QEN_ScriptContext::ChangeState(QEN_Array* frames, const QEN_String& name) {
  if (!class_) return false;
  QEN_ScriptObjectState* state = class_->GetStateByName(name);
  for (uint32_t i = 0; !state && i < class_->GetBaseCount(); ++i) state = class_->GetBase(i)->FindState(name);
  if (!state) {
    ReportError(frames, SCRIPT_ERROR_STATE_NOT_FOUND, name.CStr(), nullptr, true);
    return false;
  }
  return SetState(frames, state);
}

void QEN_ScriptContext::PopFramesAbove(QEN_Array* frames, uint32_t keep) {
  while (frames && frames->GetCount() > keep) ScriptFrame::Delete(static_cast<ScriptFrame*>(frames->Pop()));
}

void QEN_ScriptContext::ClearFrames() {
  PopFramesAbove(frames_, 0);
  SetFlags(true, true, true);
  current_state_ = nullptr;
}

void QEN_ScriptContext::AbortRun() {
  DropStateFrames();
  break_ = 1;
  stop_ = 1;
  if (run_->depth > 0) failed_ = 1;
  source_position_ = nullptr;
}

void QEN_ScriptContext::DropStateFrames() {
  if (run_->depth == 0) {
    PopFramesAbove(frames_, 0);
    return;
  }
  if (!frames_ || frames_->IsEmpty()) return;
  if (!extras_) extras_ = std::make_unique<Extras>();
  if (!extras_->dropped_frames) extras_->dropped_frames = new QEN_Array(0, 8);
  while (!frames_->IsEmpty()) extras_->dropped_frames->Push(frames_->Pop());
}

void QEN_ScriptContext::ReleaseDroppedFrames() {
  if (run_->depth > 0) return;
  failed_ = 0;
  QEN_Array* dropped = extras_ ? extras_->dropped_frames : nullptr;
  while (dropped && !dropped->IsEmpty()) {
    auto* frame = static_cast<ScriptFrame*>(dropped->Pop());
    if (frame->locals && frame->locals == run_->locals) SetCurrentLocals(nullptr, nullptr, 0);
    ScriptFrame::Delete(frame);
  }
}

void QEN_ScriptContext::Reset() {
  AbortRun();
  SetFlags(false, false, false);
}

bool QEN_ScriptContext::RunBlock(const QEN_String& text) {
  if (!script_) return false;
  QEN_ScriptSentence* block = script_->CompileRuntimeBlock(QEN_String("{") + text + "}", this);
  if (!block) return false;
  QEN_Array stack(0, 8);
  uint8_t saved_break = break_, saved_leave = leave_, saved_stop = stop_;
  ExecuteSentence(&stack, block);
  ExecuteFrames(&stack);
  break_ = saved_break;
  leave_ = saved_leave;
  stop_ = saved_stop;
  PopFramesAbove(&stack, 0);
  delete block;
  return true;
}

QEN_ScriptValue* QEN_ScriptContext::Evaluate(QEN_Array* frames, const QEN_String& text) {
  if (!script_) return nullptr;
  QEN_ScriptExpression* expression = script_->CompileRuntimeExpression(text, this);
  if (!expression) return nullptr;
  QEN_ScriptContext* saved = running_context_;
  running_context_ = this;
  QEN_ScriptValue* value = ExecuteExpression(frames, expression);
  running_context_ = saved;
  // A leaf's value dies with the expression: the caller gets a temporary copy.
  QEN_ScriptValue* result = value ? NewTempValue() : nullptr;
  if (result) result->Assign(*value);
  delete expression;
  return result;
}

bool QEN_ScriptContext::AddCode(const QEN_String& text) { return script_ && script_->AddRuntimeCode(text, this); }
