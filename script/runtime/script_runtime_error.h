// Runtime errors raised by the runtime's own checks (typed slots). They go to
// the context's error report; until the interpreter's report by code is in
// place they travel through the game's script error reporter.
#pragma once

class QEN_ScriptContext;
class QEN_String;

constexpr int kScriptErrorTypeMismatch = 24;

void ReportScriptRuntimeError(QEN_ScriptContext* context, int code, const QEN_String& text);
