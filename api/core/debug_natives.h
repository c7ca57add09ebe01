// Debug natives that the core slots register.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

QEN_ScriptValue* DebugLog(QEN_Array* arguments, QEN_ScriptContext* context);
