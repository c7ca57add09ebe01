// The regular-expression natives: a compiled pattern behind a handle, matched
// against whole texts, searched for and replaced.
#pragma once

class QEN_Array;
class QEN_ScriptContext;
class QEN_ScriptValue;

namespace regex_natives {

#define KOLVEN_REGEX_NATIVE(name) QEN_ScriptValue* name(QEN_Array* arguments, QEN_ScriptContext* context)
KOLVEN_REGEX_NATIVE(Regex_New);
KOLVEN_REGEX_NATIVE(Regex_Delete);
KOLVEN_REGEX_NATIVE(Regex_Match);
KOLVEN_REGEX_NATIVE(Regex_Search);
KOLVEN_REGEX_NATIVE(Regex_Replace);
#undef KOLVEN_REGEX_NATIVE

}  // namespace regex_natives
