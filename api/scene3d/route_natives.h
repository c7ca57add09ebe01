// Routes a script asks a scene's route planner for and walks frame by frame,
// and the physics actor's own method. The core registration lists them.
#pragma once
#include "script/runtime/native_library.h"

namespace route_natives {

QEN_ScriptValue* Route_Start(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Route_End(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Route_Move(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Route_GetPoint(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Route_GetNumPoints(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Route_GetCurIndex(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* Route_IsCompleted(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* PhyActor_Init(QEN_Array* a, QEN_ScriptContext* c);

}  // namespace route_natives
