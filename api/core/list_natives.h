// The list, search, sort and path natives: Path_Split, List_Revert,
// List_ApplyFunction, indexof, indexvalid and qsort.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace list_natives {

#define KOLVEN_LIST_NATIVE(name) QEN_ScriptValue* name(QEN_Array* arguments, QEN_ScriptContext* context)
KOLVEN_LIST_NATIVE(Path_Split);
KOLVEN_LIST_NATIVE(List_Revert);
KOLVEN_LIST_NATIVE(List_ApplyFunction);
KOLVEN_LIST_NATIVE(indexof);
KOLVEN_LIST_NATIVE(indexvalid);
KOLVEN_LIST_NATIVE(qsort);
#undef KOLVEN_LIST_NATIVE

}  // namespace list_natives
