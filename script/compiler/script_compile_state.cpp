// QEN_Script's accessors of the running compile's state.
#include "script/compiler/script_compile_state.h"

#include "script/runtime/qen_script.h"

void QEN_Script::SuspendTokenRecording(bool on) { compile_->recording_suspended = on ? 1 : 0; }
QEN_ScriptObject* QEN_Script::GetTopClass() const { return compile_->top_class; }
int32_t QEN_Script::GetConditionalDepth() const { return compile_->conditional_depth; }
bool QEN_Script::IsRuntimeCompile() const { return compile_->runtime_compile != 0; }
bool QEN_Script::IsScanningMacroArguments() const { return compile_->macro_argument_scan != 0; }
void QEN_Script::SetMacroArgumentScan(bool on) { compile_->macro_argument_scan = on ? 1 : 0; }
QEN_ScriptObjectFunction* QEN_Script::GetCurrentFunction() const { return compile_->current_function; }
void QEN_Script::SetCurrentFunction(QEN_ScriptObjectFunction* function) { compile_->current_function = function; }
bool QEN_Script::GetInsideBody() const { return compile_->inside_body != 0; }
void QEN_Script::SetInsideBody(bool on) { compile_->inside_body = on ? 1 : 0; }
bool QEN_Script::GetHasReturn() const { return compile_->has_return != 0; }
void QEN_Script::SetHasReturn(bool on) { compile_->has_return = on ? 1 : 0; }
uint32_t QEN_Script::GetImplicitExternalCount() const { return compile_->implicit_externals.GetCount(); }
int32_t QEN_Script::GetMemberMask() const { return compile_->member_mask; }
void QEN_Script::SetMemberMask(int32_t mask) { compile_->member_mask = mask; }
int32_t QEN_Script::GetSectionFlags() const { return compile_->section_flags; }
uint32_t QEN_Script::GetPendingCallCount() const { return compile_->pending_calls.GetCount(); }
