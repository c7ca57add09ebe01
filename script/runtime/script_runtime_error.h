// Runtime errors raised by the runtime's own checks (typed slots). They go to
// the context's report by code (QEN_ScriptContext::ReportError) as errors.
#pragma once

class QEN_ScriptContext;
class QEN_String;

constexpr int kScriptErrorTypeMismatch = 24;

void ReportScriptRuntimeError(QEN_ScriptContext* context, int code, const QEN_String& text1,
                              const QEN_String& text2);
