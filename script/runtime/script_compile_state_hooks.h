// The compiler library makes and frees the compile state QEN_Script holds from
// its construction on (the runtime does not know the state's layout).
#pragma once

struct ScriptCompileState;

void SetCompileStateHooks(ScriptCompileState* (*make)(), void (*drop)(ScriptCompileState*));
