// Debug natives that the core slots register.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace debug_natives {
QEN_ScriptValue* DebugMsg(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugGetMsg(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugLog(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugObj(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugTrace(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugTraceAll(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugBreakpoint(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugRun(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugAddWatch(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugRemoveWatch(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugStackTrace(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugGetMemInfo(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugProfileStart(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugProfileEnd(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugLeaksStart(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugLeaksEnd(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugReport(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugOpenConsole(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugCloseConsole(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugShowInfo(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugBuffer(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugAssert(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* DebugAction(QEN_Array* arguments, QEN_ScriptContext* context);
}  // namespace debug_natives
