// The time natives: the main loop's rates and frame time and the game clock
// (read through the native host), the split of a millisecond count and the
// wall clock.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace time_natives {

QEN_ScriptValue* GetTimeInfo(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* GetLocalTime(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* GetFPS(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* GetFTime(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* GetTime(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* GetHiResTime(QEN_Array* arguments, QEN_ScriptContext* context);

}  // namespace time_natives
