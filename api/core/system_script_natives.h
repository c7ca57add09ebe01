// System natives over the script engine itself: packages, run-time globals,
// constants, classes and functions, code run from text, the error record,
// the scene's name tables, plug-in libraries and the garbage level. They take
// their rows in the System family's table (system_natives.cpp).
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace system_script {

QEN_ScriptValue* AddKinEvent(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* AddScriptPackage(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* RemoveScriptPackage(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* FindScriptClass(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* AddSceneFloorID(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* AddScriptGlobal(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* AddScriptConstant(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* AddScriptClass(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* RunScriptExpr(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* RunScriptBlock(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* GetScriptError(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* ClearScriptError(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* AliasScriptFunction(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* AddScriptGlobalFunction(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* PushGarbageCollection(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* PopGarbageCollection(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* LoadDLL(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* UnloadDLL(QEN_Array* a, QEN_ScriptContext* c);
QEN_ScriptValue* IsDLL(QEN_Array* a, QEN_ScriptContext* c);

}  // namespace system_script
