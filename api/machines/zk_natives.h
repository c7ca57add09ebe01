// The machine natives: scripts create, build, operate, watch and delete
// emulated computers. Machine families plug their constructors in by name.
#pragma once
#include <cstdint>

#include "script/runtime/native_library.h"

class ZK_Machine;

namespace zk_natives {

using MachineMaker = ZK_Machine* (*)();

// The families ZK_New knows, in the order it tries them.
inline constexpr const char* kMachineFamilies[] = {"MSX", "ZX", "CPC", "C64"};

// Installs (or, with null, removes) the constructor of one of the families
// above; false for any other name.
bool SetMachineMaker(const char* family, MachineMaker maker);

QEN_ScriptValue* ZK_New(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* ZK_CreateMachine(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* ZK_Delete(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* ZK_DoAction(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* ZK_AddEvent(QEN_Array* arguments, QEN_ScriptContext* context);
QEN_ScriptValue* ZK_RemoveEvent(QEN_Array* arguments, QEN_ScriptContext* context);

}  // namespace zk_natives
