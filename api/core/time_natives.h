// The time natives that need no game object: the split of a millisecond
// count and the wall clock.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace time_natives {

QEN_ScriptValue* GetTimeInfo(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* GetLocalTime(QEN_Array* arguments, QEN_ScriptContext* context);

}  // namespace time_natives
