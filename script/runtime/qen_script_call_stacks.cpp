// QEN_Script: the frame stacks that script function calls run on, and the
// entries through which the compiler serves run-time compiles.
#include <new>

#include "script/runtime/qen_script.h"
#include "script/runtime/script_frame.h"

namespace {
QEN_Script::RuntimeCompilers g_runtime_compilers;
}  // namespace

QEN_Array* QEN_Script::AcquireCallStackSlow() {
  if (call_depth_ < kFrameStackPoolSize && !call_stack_pool_)
    call_stack_pool_ = new (std::nothrow) QEN_Array[kFrameStackPoolSize];
  QEN_Array* stack = call_depth_ < kFrameStackPoolSize && call_stack_pool_ ? &call_stack_pool_[call_depth_]
                                                                          : new (std::nothrow) QEN_Array(0, 8);
  if (stack) ++call_depth_;
  return stack;
}

void QEN_Script::ReleaseCallStackSlow(QEN_Array* stack) {
  if (!stack) return;
  while (!stack->IsEmpty()) ScriptFrame::Delete(static_cast<ScriptFrame*>(stack->Pop()));
  bool pooled = call_stack_pool_ && stack >= call_stack_pool_ && stack < call_stack_pool_ + kFrameStackPoolSize;
  if (!pooled) delete stack;
  if (call_depth_ > 0) --call_depth_;
}

void QEN_Script::FreeCallStackPool() {
  if (call_depth_ != 0) return;  // a call still runs on it
  delete[] call_stack_pool_;
  call_stack_pool_ = nullptr;
}

void QEN_Script::SetRuntimeCompilers(const RuntimeCompilers& compilers) { g_runtime_compilers = compilers; }

QEN_ScriptExpression* QEN_Script::CompileRuntimeExpression(const QEN_String& text, QEN_ScriptContext* context) {
  auto entry = g_runtime_compilers.compile_expression;
  return entry ? entry(this, text, context) : nullptr;
}

QEN_ScriptSentence* QEN_Script::CompileRuntimeBlock(const QEN_String& text, QEN_ScriptContext* context) {
  auto entry = g_runtime_compilers.compile_block;
  return entry ? entry(this, text, context) : nullptr;
}

bool QEN_Script::AddRuntimeCode(const QEN_String& text, QEN_ScriptContext* context) {
  auto entry = g_runtime_compilers.add_code;
  return entry ? entry(this, text, context) : false;
}
