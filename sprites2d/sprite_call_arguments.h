// The argument list a sprite's move or draw function gets, one per arity,
// refilled for every call instead of built per sprite per frame. A call copies
// its arguments before it runs, so a nested call may refill the list. It lives
// as long as the process: a function may delete the last manager while it runs.
#pragma once
#include "script/runtime/qen_script_list.h"
#include "script/runtime/qen_script_value.h"

template <int N>
struct SpriteCallArguments {
  static SpriteCallArguments& Get() {
    static SpriteCallArguments arguments;
    return arguments;
  }
  QEN_ScriptValue values[N];
  QEN_ScriptList list;

 private:
  SpriteCallArguments() {
    for (QEN_ScriptValue& v : values) list.Push(&v);
  }
};
